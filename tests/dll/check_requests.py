#!/usr/bin/env python3
"""The wineserver requests that one side of a batch costs, counted, not timed.

  check_requests.py --wine-run WINE-RUN --host capture-host.exe --plugin salvenor.dll
                    --component imageprocess.dll --samples DIR --work DIR

Plays the same batch (G4 sides on duplex sheets, one document, both index files) with two
numbers of sides (10 and 110) under a wineserver that traces every request (WINEDEBUG=+server), with
and without a COM apartment on the host's thread; the difference over the extra sides is
what a side costs. Fails when a side needs more requests than the most listed in
MOST_PER_SIDE. The figures are Wine's (wine-8.0): another Wine may need other bounds.
"""
import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "bench"))
import server_requests  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from host_run import windows_form  # noqa: E402

# With an apartment: the copy (CopyFileA: 6), the source's tag for IMAGES.DAT (3), the
# component's lookup and creation (CLSIDFromProgID 3, CoCreateInstance 9) and its append
# (page and document opened, read, closed: 6). Without one, CoInitialize and CoUninitialize
# make and destroy the apartment's window for every side (43 more).
MOST_PER_SIDE = {True: 27, False: 70}
# Wine's message queue makes a few requests now and then, whatever the batch (select,
# set_queue_mask: 3 to 5 over 20 sides on a loaded machine). Over 100 extra sides they are a
# fraction of a request a side, within the allowance of half a request a side, which still
# fails a batch whose sides each need one request more.
SIDES = (10, 110)
STRAY = (SIDES[1] - SIDES[0]) // 2


def winpath(path):
    return windows_form(path, "wine")


def script(sides):
    page = "${SAMPLES}\\g4_a4_200dpi_p1.tif"
    lines = ["mkdir ${ROOT}\\out",
             'write ${ROOT}\\s.ini "[OutputSPTIF]\\r\\nDocIndex=<1>\\r\\nImgIndex=<1>\\r\\nResetType=<2>\\r\\n'
             'LastImage=<10000000>\\r\\n"', "settings ${ROOT}\\s.ini", "strict on", "appopen",
             "process startbtc root=${ROOT}\\out batch=B", "process startdoc"]
    for i in range(0, sides, 2):
        lines.append('process xferimg valueA=1 valueB=%d side0=0 text0="00000000000" image0=%s'
                     ' side1=1 text1="00000000001" image1=%s' % (i // 2 + 1, page, page))
    # No export application: the end's one box is the same for every size.
    lines += ["process enddoc 01:DOC-1", "answer ok", "process endbtc"]
    return "".join(line + "\n" for line in lines)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--wine-run", "--host", "--plugin", "--component", "--samples", "--work"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    env = dict(os.environ, SALVENOR_WINEPREFIX=os.path.join(work, "prefix"), SALVENOR_COMPONENT=args.component)
    # The prefix made and the component registered first: only the batches are traced.
    subprocess.run([args.wine_run, "--timeout", "120", "regsvr32", "/s", winpath(args.component)], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    failures = 0
    for apartment in (True, False):
        counts = {}
        for sides in SIDES:
            run = os.path.join(work, "run-%d" % sides)
            shutil.rmtree(run, ignore_errors=True)
            os.makedirs(run)
            with open(os.path.join(run, "batch.script"), "w", newline="\n") as f:
                f.write(script(sides))
            argv = [args.host, "--plugin", winpath(args.plugin), "--root", winpath(run), "--samples",
                    winpath(args.samples), "--transcript", winpath(os.path.join(run, "transcript"))]
            argv += ["--com-apartment"] if apartment else []
            status, counts[sides] = server_requests.traced_run(
                args.wine_run, argv + [winpath(os.path.join(run, "batch.script"))],
                os.path.join(work, "trace-%d.txt" % sides), env=env, timeout=120)
            folder = os.path.join(run, "out", "B")
            names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            if status != 0 or len(names) != sides + 3:
                print("FAIL: the batch of %d sides did not play whole (exit %d, %d files)" %
                      (sides, status, len(names)))
                return 1
        extra = SIDES[1] - SIDES[0]
        total, by_name = server_requests.per_side(counts[SIDES[0]], counts[SIDES[1]], extra)
        bound = MOST_PER_SIDE[apartment]
        ok = total <= bound * extra + STRAY
        what = "with an apartment" if apartment else "without an apartment"
        print("%s %s: %.2f requests per side (at most %d): %s" % (
            "ok" if ok else "FAIL", what, total / extra, bound,
            ", ".join("%s %.2f" % item for item in sorted(by_name.items(), key=lambda item: -item[1]))))
        failures += not ok
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
