#!/usr/bin/env python3
"""Plays one long batch through capture-host and checks that the host process
ends it holding no more handles and little more memory than after a warm-up.

  run_resources.py --mode native|wine --host CAPTURE-HOST --samples DIR --work DIR
                   --export EXPORT-CHECK [--plugin DLL] [--wine-run SCRIPT] [--sides N] [--warmup N]
                   [--margin-kb N]

The script is made here: documents of one to four sheets, duplex and simplex,
both index files on, N sides in all, in ONE batch of one run. The figures
(capture-host's resources command, appended to a file) are taken after the
document in which side --warmup falls and after the last document, both while
the batch is open, so that the plug-in holds the same files at both points.
Every handle count must be equal at both points; every memory figure may grow
by --margin-kb at most.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from host_run import add_host_arguments, host_command, host_form, windows_form  # noqa: E402

IMAGES = ("g4_a4_200dpi_p1.tif", "g4_a4_200dpi_p2.tif")


def make_script(sides, warmup):
    """The script's lines, the number of documents, and the number of sides."""
    lines = [
        "mkdir ${ROOT}\\out",
        'write ${ROOT}\\capture.ini "[OutputSPTIF]\\r\\nDocIndex=<1>\\r\\nImgIndex=<1>\\r\\nResetType=<2>\\r\\n'
        'LastImage=<0>\\r\\n[OutputSCP]\\r\\nServerName=<srv01>\\r\\nExportApplication=<${EXPORT}>\\r\\n"',
        "settings ${ROOT}\\capture.ini",
        "strict on",
        "mode 1 0x10010",
        "appopen",
        "process startbtc root=${ROOT}\\out batch=B0001",
    ]
    side = 0
    document = 0
    warmed = False
    while side < sides:
        document += 1
        lines.append("process startdoc")
        for sheet in range(1, 1 + document % 4 + 1):
            if side >= sides:
                break
            duplex = (document + sheet) % 3 != 0 and side + 2 <= sides
            words = ["process xferimg", "valueA=%d" % document, "valueB=%d" % sheet]
            if duplex:
                words += ["side0=%d" % (side + 1), 'text0="00000000000"', "image0=${SAMPLES}\\" + IMAGES[0],
                          "side1=%d" % (side + 2), 'text1="00000000001"', "image1=${SAMPLES}\\" + IMAGES[1]]
                side += 2
            else:
                words += ["side0=%d" % (side + 1), 'text0="00000000000"',
                          "image0=${SAMPLES}\\" + IMAGES[document % 2]]
                side += 1
            lines.append(" ".join(words))
        lines.append('process enddoc 01:DOC-%06d 02:"Batch test" 03:%d.%02d' % (document, document, side % 100))
        if not warmed and side >= warmup:
            lines.append("resources ${FIGURES}")
            warmed = True
    lines += ["resources ${FIGURES}", "process endbtc", "appclose"]
    return lines, document, side


def figures(line):
    words = line.split()
    if not words or words[0] != "resources":
        raise ValueError("not a resources line: %r" % line)
    return {name: int(value) for name, value in (word.split("=", 1) for word in words[1:])}


def main():
    parser = argparse.ArgumentParser()
    add_host_arguments(parser, mode_required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--sides", type=int, default=3000)
    parser.add_argument("--warmup", type=int, default=100)
    parser.add_argument("--margin-kb", type=int, default=1024)
    parser.add_argument("--timeout", type=int, default=540)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    root = os.path.join(work, "root")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    lines, documents, sides = make_script(args.sides, args.warmup)
    script_path = os.path.join(work, "long_batch.script")
    with open(script_path, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))
    figures_path = os.path.join(work, "figures.txt")
    if os.path.exists(figures_path):
        os.remove(figures_path)
    transcript_path = os.path.join(work, "long_batch.transcript")
    host_args = ["--root", windows_form(root, args.mode), "--samples", windows_form(args.samples, args.mode),
                 "--export", windows_form(args.export, args.mode),
                 "--set", "FIGURES=" + windows_form(figures_path, args.mode),
                 "--transcript", host_form(transcript_path, args.mode), host_form(script_path, args.mode)]
    command = host_command(args, host_args, timeout=args.timeout)
    started = time.monotonic()
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    sys.stdout.write(run.stderr.decode("latin-1"))
    print("%d sides in %d documents, one batch: %.1f s (%s)" % (sides, documents, elapsed, args.mode))

    failures = []
    if run.returncode != 0:
        failures.append("capture-host exited with %d" % run.returncode)
    try:
        with open(transcript_path, encoding="latin-1") as f:
            transcript = f.read().splitlines()
    except FileNotFoundError:
        transcript = []
    # Every call of the plug-in must have succeeded: a run that stopped
    # early or was refused would measure nothing.
    results = [line for line in transcript if line.startswith("= ")]
    calls = sum(1 for line in lines if line.split()[0] in ("mode", "appopen", "process", "appclose"))
    bad = [line for line in results if line not in ("= 1", "= (none)")]
    if len(results) != calls or bad:
        failures.append("%d results for %d calls, %d not successful (first: %s)"
                        % (len(results), calls, len(bad), bad[0] if bad else "-"))
    # export-check, started at EndBtc, reads the whole batch back; under Wine
    # its output goes to a console of its own.
    if args.mode == "native" and b"batch OK" not in run.stdout:
        failures.append("export-check did not find the batch whole:\n" + run.stdout.decode("latin-1")[-2000:])
    batch = os.path.join(root, "out", "B0001")
    for name, expected in (("INDEX.DAT", documents), ("IMAGES.DAT", sides)):
        try:
            with open(os.path.join(batch, name), "rb") as f:
                count = f.read().count(b"\r\n")
        except FileNotFoundError:
            count = -1
        if count != expected:
            failures.append("%s has %d lines, expected %d" % (name, count, expected))

    try:
        with open(figures_path) as f:
            points = [figures(line) for line in f.read().splitlines()]
    except FileNotFoundError:
        points = []
    if len(points) != 2:
        failures.append("%d resource figures, expected 2 (after the warm-up and at the end)" % len(points))
    else:
        warm, end = points
        for name in sorted(warm):
            kind = "memory" if name.endswith("-kb") else "handles"
            print("  %-16s after %d sides: %8d   after %d sides: %8d   (%+d)"
                  % (name, args.warmup, warm[name], sides, end.get(name, -1), end.get(name, 0) - warm[name]))
            if name not in end:
                failures.append("%s missing at the end" % name)
            elif kind == "handles" and end[name] != warm[name]:
                failures.append("%s: %d after the warm-up, %d at the end" % (name, warm[name], end[name]))
            elif kind == "memory" and end[name] > warm[name] + args.margin_kb:
                failures.append("%s grew by %d KiB (at most %d)" % (name, end[name] - warm[name], args.margin_kb))
        if not any(not name.endswith("-kb") and value > 0 for name, value in warm.items()):
            failures.append("no handle count above 0: the figures count nothing")

    for failure in failures:
        print("FAILED: " + failure)
    if not failures:
        shutil.rmtree(root, ignore_errors=True)  # some hundred megabytes of images
    print("resources (%s): %s" % (args.mode, "passed" if not failures else "FAILED"))
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
