#!/usr/bin/env python3
"""run_bench.py: the runs, tables and goals of scripts/bench, which builds the
programs, copies them to BIN and calls this (see docs/benchmark.md). The runs are
played by play.py, timed by timing.py and scaling.py, counted by counts.py and
shown by plot.py; each imports only those below it.

  run_bench.py --root REPO --bench DIR --bin DIR [--sides N] [--scaling S] [--reps R]

Exit status: 0 when every goal is met, 1 when one is missed, 3 when a run failed.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import counts  # noqa: E402
import plot  # noqa: E402
import scaling  # noqa: E402
import timing  # noqa: E402
from play import KINDS, SHAPES, Bench, quiet_pair, stop_wine, winpath  # noqa: E402


def native_runs(bench, page_of, r):
    print("== native capture-host (Release), %d runs of each batch, of its events without sides and of the"
          " cp double copy, in turn" % bench.reps, flush=True)
    r["native"], r["tiffcp"] = {}, {}
    for kind in KINDS:
        for shape, _ in SHAPES:
            r["native"][kind[0], shape] = timing.batch(bench, "native", kind, shape)
        sides = r["native"][kind[0], "one"]["sides"]
        # The larger pages over half their sides: their time is the data's, not the chain's.
        pages = sides if kind[0] == "G4" else max(2, sides // 2)
        print("   %s: tiffcp -a, %d pages" % (kind[0], pages), flush=True)
        r["tiffcp"][kind[0]] = timing.tiffcp(bench, page_of[kind[0]], pages)
    # Again with capture-host (and the export application it starts) and both cp on the two
    # quietest CPUs: a busy machine's other work then moves the batch and its copy alike.
    r["native_pair"] = quiet_pair()
    print("== native again, capture-host and cp on CPUs %s" % r["native_pair"], flush=True)
    bench.native_pin = ["taskset", "-c", r["native_pair"]]
    r["native_pinned"] = {}
    for kind in KINDS:
        for shape, _ in SHAPES:
            r["native_pinned"][kind[0], shape] = timing.batch(bench, "native", kind, shape)
    bench.native_pin = []


def wine_runs(bench, r):
    status = bench.run(bench.wine("regsvr32", "/s", winpath("wine", os.path.join(bench.bin, "imageprocess.dll"))))[1]
    if status != 0:
        bench.fail("regsvr32 exit status %d" % status)
    print("== counts per side: wineserver requests under Wine, system calls natively", flush=True)
    r["wine_counts"], r["native_counts"] = counts.wine_counts(bench, KINDS[0][1]), counts.native_counts(bench, KINDS[0][1])
    # Both shapes for G4; the larger pages in one document only, to keep the run short.
    # Unpinned, then with the wineserver and every client on the two quietest CPUs.
    r["wine"] = {}
    r["pair"] = pair = quiet_pair()
    for pin in ("unpinned", "pinned"):
        print("== capture-host.exe under Wine, with and without --com-apartment, and the CopyFileA double copy,"
              " in turn, %s" % ("on CPUs " + pair if pin == "pinned" else "unpinned"), flush=True)
        bench.serve(pair if pin == "pinned" else None)
        for kind in KINDS:
            for shape, _ in SHAPES[:2 if kind[0] == "G4" else 1]:
                for apartment in (True, False):
                    r["wine"][pin, kind[0], shape, apartment] = timing.batch(bench, "wine", kind, shape, apartment)
    bench.serve(None)


def component_runs(bench, page_of, r):
    print("== component: starts and appends against copies of the same page", flush=True)
    r["appends"], r["compared"] = {}, {}
    for mode in ("native", "wine"):
        r["appends"][mode] = timing.appends(bench, mode, page_of["G4"], bench.n)
        for kind in KINDS:
            r["compared"][mode, kind[0]] = timing.compare(bench, mode, page_of[kind[0]])
    r["pieces"] = timing.pieces(bench, page_of["G4"])
    r["series"] = None
    if bench.scaling:
        print("== one folder of %d sides" % bench.scaling, flush=True)
        r["series"] = scaling.scaling_runs(bench)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--bench", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--sides", type=int, default=1000)
    parser.add_argument("--scaling", type=int, default=10000)
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    bench = Bench(args)
    started = time.perf_counter()
    page_of = {kind[0]: os.path.join(bench.pages, kind[1]) for kind in KINDS}
    results = {}
    native_runs(bench, page_of, results)
    wine_runs(bench, results)
    component_runs(bench, page_of, results)

    plot.batch_tables(bench, page_of, results)
    print()
    counts.print_counts(results["wine_counts"], results["native_counts"])
    plot.component_table(bench, results)
    if results["series"]:
        plot.scaling_table(bench, results["series"])
        plot.write_plot_data(bench, results["series"])
    met = plot.goals(bench, results)
    print("whole benchmark: %.0f s" % (time.perf_counter() - started))
    if bench.failed:
        print("some runs failed: the figures above are not to be trusted", file=sys.stderr)
        return 3
    return 0 if met else 1


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        stop_wine()
