#!/usr/bin/env python3
"""The example export reader against export-check and against its committed sample.

  run_reader_check.py --reader READER.py --host CAPTURE-HOST --export EXPORT-CHECK
                      --samples DIR --work DIR --sample DIR CASE.script...

1. The committed sample batch (DIR/B0001, settings DIR/capture.ini) must read
   exactly as DIR/expected-reading.txt says.
2. Every case script is played natively in a fresh root; for every batch folder
   it leaves with an INDEX.DAT, export-check and the reader are both run on
   PLOXA,<INDEX.DAT>,0, and what they report must agree: the lines of INDEX.DAT,
   each document with its pages (or its failure), the pages in all, the lines of
   IMAGES.DAT, the number of errors and the exit status.
3. The demo batch, as it stands (continuous numbering), with numbering from 0 and
   from 1, and numbered continuously across 2**31 and up to 2**32 - 1 (a table of cases), must
   read as consistent, with every IMAGES.DAT line's copy found, in the reader and in
   export-check; the copies whose names are the documents' own must read as replaced.
4. The demo batch spoilt in one way each (a table of cases): the reader and
   export-check must agree, and export-check's verdict must be the expected one.
5. The demo batch damaged in one way each (cut last lines, missing or cut documents,
   missing copies; a table of cases): the reader's reading must be the one its row gives.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from host_run import add_host_arguments, host_command, windows_form  # noqa: E402


def play(args, script, root):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    env = {k: v for k, v in os.environ.items() if k not in ("EXPORT_CHECK_EXIT", "EXPORT_CHECK_LOG")}
    form = lambda p: windows_form(p, args.mode)
    command = host_command(args, ["--root", form(root), "--samples", form(args.samples), "--export",
                                  form(args.export), "--set", "EXPORTLOG=" + root + ".exportlog",
                                  "--transcript", root + ".transcript", script])
    return subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT).returncode


def batches(root):
    return sorted(folder for folder, _, files in os.walk(root) if "INDEX.DAT" in files)


def file_name(path):
    """A document by its file name: both read it beside INDEX.DAT, whatever folder the
    line names (export-check shows the path it read, the reader the path written)."""
    return re.split(r"[\\/]", path)[-1]


def export_check_figures(export, index_path):
    """What export-check reports, in the reader's terms."""
    run = subprocess.run([export, "PLOXA,%s,0" % index_path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=60)
    out = run.stdout.decode("latin-1").splitlines()
    figures = {"exit": run.returncode, "lines": None, "documents": [], "pages": None, "image_lines": None,
               "errors": sum(1 for line in out if line.startswith("ERROR: "))}
    in_documents = False
    for line in out:
        if m := re.fullmatch(r"index: .*, (\d+) lines", line):
            figures["lines"] = int(m.group(1))
        elif line.startswith("documents: "):
            in_documents = True
        elif line.startswith("pages: "):
            figures["pages"], in_documents = int(line[7:]), False
        elif in_documents and (m := re.fullmatch(r"  (.*): (\d+) pages", line)):
            figures["documents"].append([file_name(m.group(1)), int(m.group(2))])
        elif in_documents and (m := re.fullmatch(r"ERROR: document (.*) is (missing or unreadable|not a valid multi-page TIFF)", line)):
            figures["documents"].append([file_name(m.group(1)), None])
        elif m := re.fullmatch(r"image lines: (\d+) \(.*\)", line):
            figures["image_lines"] = int(m.group(1))
    return figures, "\n".join(out)


def reader_reading(reader, index_path, extra=()):
    run = subprocess.run([sys.executable, reader, "--json", *extra, "PLOXA,%s,0" % index_path],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    try:
        reading = json.loads(run.stdout)
    except ValueError:
        print(run.stdout.decode("latin-1"))
        raise
    return run.returncode, reading


def reader_figures(code, reading):
    return {"exit": code, "lines": reading["lines"], "pages": reading["pages"] if reading["lines"] is not None else None,
            "documents": [[d["file"], d["pages"]] for d in reading["documents"]],
            "image_lines": reading["image_lines"], "errors": len(reading["errors"])}


def check_sample(reader, sample):
    run = subprocess.run([sys.executable, reader, "--settings", "capture.ini", "B0001"], cwd=sample,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    actual = run.stdout.decode("latin-1")
    with open(os.path.join(sample, "expected-reading.txt"), encoding="latin-1", newline="") as f:
        expected = f.read()
    if actual == expected and run.returncode == 0:
        print("sample: reads as expected-reading.txt says")
        return True
    import difflib
    print("sample: the reading differs from expected-reading.txt (exit %d):" % run.returncode)
    sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True), "expected", "actual"))
    return False


# The demo batch numbered in other ways: name, the settings' text replaced in the script
# (None: as it stands), the first image number. Continuous numbering across 2**31 stores a
# LastImage that is negative as a signed number.
NUMBERINGS = [
    ("demo", None, 100),
    ("demo-numbering-0", ("ResetType=<2>", "ResetType=<0>"), 0),
    ("demo-numbering-1", ("ResetType=<2>", "ResetType=<1>"), 1),
    ("demo-across-2^31", ("LastImage=<99>", "LastImage=<2147483645>"), 2147483646),
    ("demo-up-to-2^32-1", ("LastImage=<99>", "LastImage=<-6>"), 4294967291),
]


def check_demo(args, script, name, replace, first):
    """The demo batch must read as consistent, every copy found, and export-check must say
    so too; `replace` changes its settings (None: as the script stands)."""
    if replace is not None:
        with open(script, encoding="latin-1") as f:
            text = f.read()
        assert replace[0] in text, "the demo script no longer holds " + replace[0]
        script = os.path.join(args.work, name + ".script")
        with open(script, "w", encoding="latin-1") as f:
            f.write(text.replace(replace[0], replace[1]))
    root = os.path.join(args.work, name)
    play(args, script, root)
    found = batches(root)
    if len(found) != 1:
        print("%s: %d batch folders, not one" % (name, len(found)))
        return False
    index = os.path.join(found[0], "INDEX.DAT").replace("/", "\\")
    code, reading = reader_reading(args.reader, index, ["--settings", os.path.join(root, "capture.ini")])
    problems = list(reading["errors"]) + list(reading["warnings"])
    if code != 0 or reading["lines"] != 3 or reading["image_lines"] != 5:
        problems.append("exit %d, %s index lines, %s image lines (3 and 5 expected)"
                        % (code, reading["lines"], reading["image_lines"]))
    checked, checker_output = export_check_figures(args.export, index)
    if checked["exit"] != 0:
        problems.append("export-check's verdict:\n    " + checker_output.replace("\n", "\n    "))
    if reading["first_image"] != first:
        problems.append("first image number %s, not %d" % (reading["first_image"], first))
    for image in reading["images"]:
        number = (first + image["line"] - 1) % 2 ** 32
        replaced = 1 <= number <= 3   # the documents' own names
        state = image["copy_state"] or ""
        if replaced != state.startswith("replaced by document %d" % number) or \
                (not replaced and state != "single page, the same image as its page"):
            problems.append("image line %d: copy %s %s" % (image["line"], image["copy"], state))
    for problem in problems:
        print("%s: %s" % (name, problem))
    print("%s: %s" % (name, "read as expected" if not problems else "FAILED"))
    return not problems


SAME = "single page, the same image as its page"


def cut_document(folder):
    with open(os.path.join(folder, "00000002.TIF"), "r+b") as f:
        f.truncate(300)


def edit(name, old, new, count=1):
    def change(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        assert old in data, "%s does not hold %r" % (name, old)
        with open(path, "wb") as f:
            f.write(data.replace(old, new, count))
    return change


def remove(name):
    return lambda folder: os.remove(os.path.join(folder, name))


def drop_last_line(name):
    def change(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            lines = f.read().split(b"\r\n")
        with open(path, "wb") as f:
            f.write(b"\r\n".join(lines[:-2] + [b""]))
    return change


def append(name, data):
    def change(folder):
        with open(os.path.join(folder, name), "ab") as f:
            f.write(data)
    return change


def moved_from(original):
    """INDEX.DAT's lines name `original` as their folder, as in a copy of a batch made there."""
    def change(folder):
        path = os.path.join(folder, "INDEX.DAT")
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(re.sub(rb"^MIRSAK;[^;]*\\(\d{8,}\.TIF);", lambda m: b"MIRSAK;" + original.encode() + b"\\" +
                           m.group(1) + b";", data, flags=re.M))
    return change


def both(*changes):
    def change(folder):
        for c in changes:
            c(folder)
    return change


def repeat_first_line(folder):
    path = os.path.join(folder, "INDEX.DAT")
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "ab") as f:
        f.write(data[:data.index(b"\r\n") + 2])


def cut_end(name, count):
    def change(folder):
        path = os.path.join(folder, name)
        os.truncate(path, os.path.getsize(path) - count)
    return change


# The demo batch, spoilt in one way each: name, change, whether export-check must still find it consistent.
SPOILT = [
    # The last directory's link is the file's last 4 bytes: a cut of 1 to 4 leaves every page's data.
    ("the last document cut by 1 byte", cut_end("00000003.TIF", 1), False),
    ("the last document cut by 2 bytes", cut_end("00000003.TIF", 2), False),
    ("the last document cut by 3 bytes", cut_end("00000003.TIF", 3), False),
    ("the last document cut by 4 bytes", cut_end("00000003.TIF", 4), False),
    ("a middle document cut by 1 byte", cut_end("00000002.TIF", 1), False),
    ("a document cut short", cut_document, False),
    ("a document missing", remove("00000003.TIF"), False),
    ("no IMAGES.DAT", remove("IMAGES.DAT"), True),
    ("an IMAGES.DAT line less", drop_last_line("IMAGES.DAT"), False),
    ("an IMAGES.DAT number of eleven digits", edit("IMAGES.DAT", b'"0000000001";', b'"00000000001";'), False),
    ("an IMAGES.DAT flag that is not 0 or 1", edit("IMAGES.DAT", b'"F";"1";"0";"0"', b'"F";"2";"0";"0"'), False),
    ("an INDEX.DAT line ending in LF alone", edit("INDEX.DAT", b'"1250.00"\r\n', b'"1250.00"\n'), False),
    ("an INDEX.DAT line without its tag", edit("INDEX.DAT", b"MIRSAK;", b"MIRSAC;", 2), False),
    ("an INDEX.DAT slot without its closing quote", edit("INDEX.DAT", b'"FRM-3"\r\n', b'"FRM-3\r\n'), False),
    ("an INDEX.DAT line ending in an empty slot", edit("INDEX.DAT", b'"FRM-3"\r\n', b'"FRM-3";\r\n'), False),
    ("one document named by two lines", repeat_first_line, True),
]


# The demo batch (continuous numbering: copies 00000100.TIF to 00000104.TIF; documents of 2, 2
# and 1 pages) damaged in one way each, read by the reader alone: name, change, whether the
# settings file is given, and what the reading must show: "lines" and "image_lines" (counts),
# "errors" (how many), "warning" (a text that one warning holds), "owners" ((document, page) or
# None for each IMAGES.DAT line), "first_image", "copy" ({line: the start of its copy's state}).
DEMO_OWNERS = [(1, 1), (1, 2), (2, 1), (2, 2), (3, 1)]
DAMAGED = [
    ("INDEX.DAT's last line cut short", cut_end("INDEX.DAT", 2), True,
     {"lines": 2, "image_lines": 5, "errors": 2, "owners": DEMO_OWNERS[:4] + [None],
      "error": "INDEX.DAT line 3 is cut short (no CR LF at its end): dropped"}),
    ("INDEX.DAT's last line cut inside a quoted value", cut_end("INDEX.DAT", 4), True,
     {"lines": 2, "errors": 2, "owners": DEMO_OWNERS[:4] + [None],
      "error": "INDEX.DAT line 3 is cut short (no CR LF at its end, inside a quoted value): dropped"}),
    ("INDEX.DAT cut between the CR and the LF of its last line", cut_end("INDEX.DAT", 1), True,
     {"lines": 2, "errors": 2, "error": "INDEX.DAT line 3 is cut short"}),
    ("IMAGES.DAT's last line cut short", cut_end("IMAGES.DAT", 100), True,
     {"lines": 3, "image_lines": 4, "errors": 2, "owners": DEMO_OWNERS[:4], "first_image": 100,
      "copy": {1: SAME, 4: SAME}, "error": "IMAGES.DAT line 5 is cut short (no CR LF at its end, in field 8): dropped"}),
    # An ended batch whose files do not end with a whole line is damaged, as export-check says.
    ("IMAGES.DAT with an extra last line without CR LF", append("IMAGES.DAT", b'"I06v";"01";"00000'), True,
     {"lines": 3, "image_lines": 5, "errors": 1, "owners": DEMO_OWNERS,
      "error": "IMAGES.DAT line 6 is cut short (no CR LF at its end, in field 3): dropped"}),
    ("document 2 missing", remove("00000002.TIF"), True,
     {"lines": 3, "image_lines": 5, "errors": 2, "owners": DEMO_OWNERS[:2] + [None] * 3,
      "warning": "IMAGES.DAT lines 3 to 5: not given to any page, since the pages of document 2"}),
    ("document 2 cut short", cut_document, True,
     {"errors": 2, "owners": DEMO_OWNERS[:2] + [None] * 3, "warning": "IMAGES.DAT lines 3 to 5: not given"}),
    ("document 1 missing", remove("00000001.TIF"), True,
     {"owners": [None] * 5, "warning": "IMAGES.DAT lines 1 to 5: not given to any page"}),
    ("document 3 missing, without the settings", remove("00000003.TIF"), False,
     {"owners": DEMO_OWNERS[:4] + [None], "warning": "IMAGES.DAT line 5: not given to any page",
      "first_image": 100}),
    # A copy moved elsewhere: the errors name the files read, not the folder that INDEX.DAT names.
    ("a moved copy, document 3 missing", both(moved_from("C:\\Scans\\B0001"), remove("00000003.TIF")), True,
     {"errors": 2, "error": "document {folder}%s00000003.TIF is missing or unreadable" % os.sep,
      "warning": "the pages of document 3 ({folder}%s00000003.TIF) cannot be counted" % os.sep}),
    ("a middle copy missing, without the settings", remove("00000102.TIF"), False,
     {"errors": 0, "owners": DEMO_OWNERS, "first_image": 100, "copy": {3: "missing or unreadable", 4: SAME},
      "warning": "line 3's copy 00000102.TIF: missing or unreadable"}),
    ("the last copy missing, without the settings", remove("00000104.TIF"), False,
     {"errors": 0, "first_image": 100, "copy": {5: "missing or unreadable", 1: SAME},
      "warning": "line 5's copy 00000104.TIF: missing or unreadable"}),
    ("the first copy missing, without the settings", remove("00000100.TIF"), False,
     {"errors": 0, "first_image": 100, "copy": {1: "missing or unreadable", 5: SAME},
      "warning": "line 1's copy 00000100.TIF: missing or unreadable"}),
]


def damaged_problems(reading, code, expected, folder):
    """How the reading of a damaged batch differs from what is expected of it."""
    problems = []
    for key in ("lines", "image_lines", "first_image"):
        if key in expected and reading[key] != expected[key]:
            problems.append("%s %s, not %s" % (key, reading[key], expected[key]))
    if "errors" in expected and len(reading["errors"]) != expected["errors"]:
        problems.append("%d errors, not %d: %s" % (len(reading["errors"]), expected["errors"], reading["errors"]))
    if code != (1 if reading["errors"] else 0):
        problems.append("exit status %d with %d errors" % (code, len(reading["errors"])))
    for key in ("warning", "error"):
        text = expected.get(key, "").replace("{folder}", folder)
        if text and not any(text in w for w in reading[key + "s"]):
            problems.append("no %s holds %r: %s" % (key, text, reading[key + "s"]))
    if "owners" in expected:
        owners = [(i["document"], i["page"]) if i["document"] else None for i in reading["images"]]
        if owners != expected["owners"]:
            problems.append("the IMAGES.DAT lines' pages are %s, not %s" % (owners, expected["owners"]))
    for line, state in expected.get("copy", {}).items():
        image = next((i for i in reading["images"] if i["line"] == line), None)
        if image is None or not (image["copy_state"] or "").startswith(state):
            problems.append("line %d's copy is %s, not %s" % (line, image and image["copy_state"], state))
    return problems


def check_damaged(args, demo):
    """Each damaged demo batch reads as its row says."""
    ok = True
    for number, (what, change, with_settings, expected) in enumerate(DAMAGED, 1):
        root = os.path.join(args.work, "damaged-%d" % number)
        play(args, demo, root)
        folder = os.path.join(root, "out", "B0001")
        change(folder)
        index = os.path.join(folder, "INDEX.DAT").replace("/", "\\")
        extra = ["--settings", os.path.join(root, "capture.ini")] if with_settings else []
        code, reading = reader_reading(args.reader, index, extra)
        problems = damaged_problems(reading, code, expected, folder)
        print("damaged demo, %s: %s" % (what, "read as expected" if not problems else "FAILED\n  " + "\n  ".join(problems)))
        ok = ok and not problems
    return ok


def check_spoilt(args, demo):
    """Each spoilt demo batch: the reader and export-check agree, and the verdict is the expected one."""
    ok = True
    for number, (what, change, consistent) in enumerate(SPOILT, 1):
        root = os.path.join(args.work, "spoilt-%d" % number)
        play(args, demo, root)
        folder = os.path.join(root, "out", "B0001")
        change(folder)
        index = os.path.join(folder, "INDEX.DAT").replace("/", "\\")
        expected, checker_output = export_check_figures(args.export, index)
        code, reading = reader_reading(args.reader, index)
        actual = reader_figures(code, reading)
        problems = []
        if actual != expected:
            problems.append("the reader and export-check disagree:\n  export-check: %s\n  reader:       %s"
                            % (json.dumps(expected), json.dumps(actual)))
        if (expected["exit"] == 0) != consistent:
            problems.append("export-check's verdict is not the expected one:\n    "
                            + checker_output.replace("\n", "\n    "))
        print("spoilt demo, %s: %s" % (what, "agree, %s" % ("consistent" if consistent else "%d errors" % actual["errors"])
                                         if not problems else "FAILED\n  " + "\n  ".join(problems)))
        ok = ok and not problems
    return ok


def main():
    parser = argparse.ArgumentParser()
    add_host_arguments(parser)
    for option in ("--reader", "--export", "--samples", "--work", "--sample"):
        parser.add_argument(option, required=True)
    parser.add_argument("cases", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    args.reader, args.sample = os.path.abspath(args.reader), os.path.abspath(args.sample)
    ok = check_sample(args.reader, args.sample)
    compared = 0
    for case in args.cases:
        name = os.path.splitext(os.path.basename(case))[0]
        root = os.path.join(args.work, name)
        play(args, case, root)
        for folder in batches(root):
            index = os.path.join(folder, "INDEX.DAT").replace("/", "\\")
            expected, checker_output = export_check_figures(args.export, index)
            code, reading = reader_reading(args.reader, index)
            actual = reader_figures(code, reading)
            label = "%s %s" % (name, os.path.relpath(folder, root))
            compared += 1
            if actual != expected:
                ok = False
                print("%s: the reader and export-check disagree" % label)
                print("  export-check: %s\n  reader:       %s" % (json.dumps(expected), json.dumps(actual)))
                print("  export-check's output:\n    " + checker_output.replace("\n", "\n    "))
            else:
                print("%s: agree (%d lines, %d pages, %s image lines, %d errors)%s"
                      % (label, actual["lines"] or 0, actual["pages"] or 0, actual["image_lines"], actual["errors"],
                         "".join("\n  reader: WARNING: " + w for w in reading["warnings"])))
    if compared == 0:
        print("no case left a batch folder with an INDEX.DAT")
        ok = False
    demo = next((c for c in args.cases if os.path.basename(c) == "demo_batch.script"), None)
    if demo is None:
        print("demo_batch.script is not among the cases")
        ok = False
    else:
        for name, replace, first in NUMBERINGS:
            ok = check_demo(args, demo, name, replace, first) and ok
        ok = check_spoilt(args, demo) and ok
        ok = check_damaged(args, demo) and ok
    print("%d batch folders compared; %s" % (compared, "passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
