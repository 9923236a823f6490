#!/usr/bin/env python3
"""Plays one capture-host script and compares what it left with what is expected.

  run_script.py --mode native|wine --host CAPTURE-HOST --export EXPORT-CHECK
                --samples DIR --work DIR [--plugin DLL] [--wine-run SCRIPT]
                [--native-work DIR] [--wrapper "PROGRAM ARGS..."] [--host-option OPTION]...
                [--update] CASE.script

The case's expected outputs lie beside it: CASE.expected (the transcript, with
the exit status as its last line) and CASE.listing (every file and folder the
script left under ${ROOT}: name, size and SHA-256, each file's bytes taken with
the root, samples and export-check paths written back as ${ROOT}, ${SAMPLES} and
${EXPORT}, so that both builds give the same listing). ${EXPORTLOG} names a file
outside the root for EXPORT_CHECK_LOG (export-check's record of its argument). Under Wine the outputs
are also compared with those of the native run of the same case (--native-work).
A case whose first lines hold "# native-only: why" is skipped under Wine. One whose
first lines hold "# code-page: N" runs with that ANSI code page: capture-host's
--code-page N in both builds, and under Wine the locale whose code page is N. Names
in the listing are their bytes in that code page, each byte outside printable ASCII
(and the backslash) written as a backslash, x and its two hexadecimal digits.
--wrapper puts a program (valgrind and its options, split at blanks) before
the host command natively; its exit status is the run's. --host-option adds an
option of capture-host's own (such as --com-apartment): the outputs must then
be those the case expects without it.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from host_run import add_host_arguments, host_command, host_form, windows_form  # noqa: E402

SKIP = 77  # CTest's SKIP_RETURN_CODE


def normalised(data, values):
    for name, value in sorted(values.items(), key=lambda pair: -len(pair[1])):
        if value:
            data = data.replace(value.encode("latin-1"), ("${%s}" % name).encode())
    return data


# The locale under which Wine's ANSI code page is N.
WINE_LOCALES = {932: "ja_JP", 936: "zh_CN", 949: "ko_KR", 950: "zh_TW"}


def wine_locale(work, code_page):
    """The environment for a Wine run whose ANSI code page is `code_page`: its locale, made
    with localedef into the work folder (the machine need not have it), so that Wine's
    Unix side keeps file names in UTF-8 too. None, with the reason printed, when it
    cannot be made."""
    name = WINE_LOCALES[code_page]
    folder = os.path.join(os.path.abspath(work), "locales")
    if not os.path.isdir(os.path.join(folder, name + ".UTF-8")):
        os.makedirs(folder, exist_ok=True)
        made = subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, name + ".UTF-8")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if made.returncode not in (0, 1):  # 1: made, with warnings
            print("cannot make the locale %s.UTF-8: %s" % (name, made.stdout.decode("latin-1").strip()))
            return None
    return {"LOCPATH": folder, "LC_ALL": name + ".UTF-8"}


def shown_name(name, mode, code_page):
    """A name on disk as the plug-in's code page has it: natively its bytes are those the
    plug-in gave; under Wine they are UTF-8 and turn back into the code page's."""
    raw = os.fsencode(name)
    note = ""
    if mode == "wine" and code_page:
        try:
            raw = raw.decode("utf-8").encode("cp%d" % code_page)
        except UnicodeError:
            note = "(no name of code page %d, its UTF-8 bytes:) " % code_page
    return note + "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\x%02X" % b for b in raw)


def listing(root, values, mode="native", code_page=None):
    lines = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        relative = os.path.relpath(folder, root)
        prefix = "" if relative == "." else "\\".join(shown_name(part, mode, code_page)
                                                        for part in relative.split(os.sep)) + "\\"
        entries = [(name, True) for name in dirs] + [(name, False) for name in files]
        for name, is_folder in sorted(entries):
            if is_folder:
                lines.append("%s%s folder" % (prefix, shown_name(name, mode, code_page)))
            else:
                with open(os.path.join(folder, name), "rb") as f:
                    data = normalised(f.read(), values)
                lines.append("%s%s %d %s" % (prefix, shown_name(name, mode, code_page), len(data),
                                             hashlib.sha256(data).hexdigest()))
    return "".join(line + "\n" for line in sorted(lines))


def compare(label, actual, expected_path, update):
    if update:
        with open(expected_path, "w", newline="\n") as f:
            f.write(actual)
        return True
    try:
        with open(expected_path, newline="") as f:
            expected = f.read()
    except FileNotFoundError:
        print("%s: no expected file %s" % (label, expected_path))
        return False
    if actual == expected:
        return True
    print("%s differs from %s:" % (label, expected_path))
    import difflib
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                               "expected", "actual"))
    return False


def main():
    parser = argparse.ArgumentParser()
    add_host_arguments(parser, mode_required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--native-work", default="")
    parser.add_argument("--wrapper", default="")
    parser.add_argument("--host-option", action="append", default=[])
    parser.add_argument("--update", action="store_true")
    parser.add_argument("script")
    args = parser.parse_args()

    case = os.path.splitext(os.path.abspath(args.script))[0]
    name = os.path.basename(case)
    with open(args.script, encoding="latin-1") as f:
        head = [next(f, "") for _ in range(5)]
    if args.mode == "wine" and any(line.startswith("# native-only:") for line in head):
        print("%s: native only (%s)" % (name, next(l for l in head if l.startswith("# native-only:"))[14:].strip()))
        return SKIP
    code_page = next((int(line[12:].strip()) for line in head if line.startswith("# code-page:")), None)

    if args.host_option and args.update:
        print("--update takes no --host-option: the expected outputs are those of the plain run")
        return 2
    # A run with an option of the host's own works in folders of its own.
    run_name = name + "".join("." + option.lstrip("-") for option in args.host_option)
    root = os.path.join(os.path.abspath(args.work), run_name)
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    transcript_path = os.path.join(os.path.abspath(args.work), run_name + ".transcript")
    values = {"ROOT": windows_form(root, args.mode), "SAMPLES": windows_form(args.samples, args.mode),
              "EXPORT": windows_form(args.export, args.mode)}
    # export-check's log lies outside ${ROOT}, named as the operating system
    # names it: export-check takes EXPORT_CHECK_LOG as it is.
    log_path = os.path.join(os.path.abspath(args.work), run_name + ".exportlog")
    if os.path.exists(log_path):
        os.remove(log_path)
    values["EXPORTLOG"] = host_form(log_path, args.mode)
    host_args = ["--root", values["ROOT"], "--samples", values["SAMPLES"], "--export", values["EXPORT"],
                 "--set", "EXPORTLOG=" + values["EXPORTLOG"],
                 "--transcript", host_form(transcript_path, args.mode)]
    host_args += args.host_option
    if code_page:
        host_args += ["--code-page", str(code_page)]
    host_args.append(host_form(args.script, args.mode))
    command = host_command(args, host_args, wrapper=args.wrapper.split())
    env = dict(os.environ)
    for variable in ("EXPORT_CHECK_EXIT", "EXPORT_CHECK_LOG"):
        env.pop(variable, None)
    if code_page and args.mode == "wine":
        locale = wine_locale(args.work, code_page)
        if locale is None:
            return 1
        env.update(locale)
    run = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    sys.stdout.write(run.stderr.decode("latin-1"))
    try:
        with open(transcript_path, "rb") as f:
            transcript = f.read().decode("latin-1")
    except FileNotFoundError:
        transcript = ""
    transcript += "exit %d\n" % run.returncode
    with open(transcript_path, "w", encoding="latin-1", newline="\n") as f:
        f.write(transcript)
    tree = listing(root, values, args.mode, code_page)
    with open(os.path.join(os.path.abspath(args.work), run_name + ".tree"), "w", newline="\n") as f:
        f.write(tree)

    ok = compare(name + " transcript", transcript, case + ".expected", args.update)
    ok = compare(name + " batch folders", tree, case + ".listing", args.update) and ok
    if args.mode == "wine" and args.native_work and not args.update:
        native = os.path.join(args.native_work, name)
        if os.path.exists(native + ".transcript"):
            ok = compare(name + " transcript (wine vs native)", transcript, native + ".transcript", False) and ok
            ok = compare(name + " batch folders (wine vs native)", tree, native + ".tree", False) and ok
        else:
            print("%s: no native run in %s to compare with" % (name, args.native_work))
    print("%s: %s" % (name, "passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
