"""The benchmark's presentation: the tables of its figures, its goals and the
plot data of the one-folder curves."""
import os

from play import KINDS, SHAPES

WINDOW = 100  # sides per point of the per-side curves


def per_side(written, k, window=None):
    """ms per side: over sides 2..k from side 1's write (start-up out), or over the
    `window` sides before k."""
    first = k - window if window else 1
    while first not in written and first < k:
        first += 1
    if k not in written or first >= k:
        return float("nan")
    return (written[k] - written[first]) * 1000 / (k - first)


def curve(written, window=WINDOW):
    points = []
    last = max(written) if written else 0
    for k in range(window, last + 1, window):
        value = per_side(written, k, window)
        if value == value:
            points.append((k, value))
    return points


def goal(label, value, op, target):
    ok = value >= target if op == ">=" else value <= target
    if value != value:
        ok = False
    print("%-86s %8.2f %s %-5s %s" % (label, value, op, target, "PASS" if ok else
                                      "MISS" if value == value else "MISS (not measured)"))
    return ok

def batch_tables(bench, page_of, r):
    """The batches against their double copies, and every run's seconds."""
    native, native_pinned, wine, tiffcp = r["native"], r["native_pinned"], r["wine"], r["tiffcp"]
    pair, native_pair = r["pair"], r["native_pair"]
    print()
    print("== batches (times: medians of %d runs, start-up with the same events and no sides subtracted;" % bench.reps)
    print("   MB = 10^6 bytes of source; copy = the double copy: cp natively, CopyFileA under Wine)")
    print("   the double copy of each batch's bytes is run in turn with it: 'x copy' is the copy's time")
    print("   over the batch's; cp's own two process starts are subtracted as the batch's start-up is;")
    print("   pinned: the wineserver and every Wine process on CPUs %s; natively capture-host and cp on CPUs %s"
          % (pair, native_pair))
    print("%-54s %6s %9s %9s %9s %10s %8s %9s" % ("batch", "sides", "seconds", "start-up", "ms/side", "MB/s",
                                                  "x copy", "peak MiB"))

    def row(label, result, page):
        sides = result["sides"]
        mb = sides * os.path.getsize(page) / 1e6
        print("%-54s %6d %9.3f %9.3f %9.3f %10.1f %8.2f %9.1f" % (
            label, sides, result["secs"], result["startup"], result["secs"] * 1000 / sides, mb / result["secs"],
            result["copy"] / result["secs"], result["peak"] / 1024))

    def copy_row(label, result):
        print("%-54s %6d %9.3f %9.3f %9.3f" % (label, result["sides"], result["copy"], result["copy_startup"],
                                              result["copy"] * 1000 / result["sides"]))

    for kind in KINDS:
        name = kind[0]
        for shape, shape_label in SHAPES:
            row("native %s, %s" % (name, shape_label), native[name, shape], page_of[name])
        for shape, shape_label in SHAPES:
            row("native %s, %s, pinned" % (name, shape_label), native_pinned[name, shape], page_of[name])
        for pin in ("unpinned", "pinned"):
            for shape, shape_label in SHAPES:
                for apartment in (True, False):
                    if (pin, name, shape, apartment) in wine:
                        row("Wine %s, %s%s%s" % (name, shape_label, ", apartment" if apartment else "",
                                                 ", pinned" if pin == "pinned" else ""),
                            wine[pin, name, shape, apartment], page_of[name])
        copy_row("double copy %s native (cp, beside 1 document)" % name, native[name, "one"])
        copy_row("double copy %s native (cp, beside 1 document), pinned" % name, native_pinned[name, "one"])
        copy_row("double copy %s wine (CopyFileA, one folder)" % name, wine["unpinned", name, "one", True])
        copy_row("double copy %s wine (CopyFileA, one folder), pinned" % name, wine["pinned", name, "one", True])
        sides = native[name, "one"]["sides"]
        print("%-54s %6d %9.3f %9s %9.3f" % ("tiffcp -a %s, 1 process per page (per side)" % name, sides,
                                             tiffcp[name] * sides, "", tiffcp[name] * 1000))
    print("   every run's seconds (with start-up; then the start-up runs; then the double copy's runs):")
    for key, result in (list(native.items()) + [(k + ("pinned",), v) for k, v in native_pinned.items()] +
                        list(wine.items())):
        print("     %-37s %s / %s / %s" % (" ".join(str(k) for k in key), " ".join("%.3f" % s for s in result["all"]),
                                           " ".join("%.3f" % s for s in result["all_startup"]),
                                           " ".join("%.3f" % s for s in result["copy_all"])))


def component_table(bench, r):
    """The component's starts and appends against copies, and one side's pieces under Wine."""
    compared, appends, pieces = r["compared"], r["appends"], r["pieces"]
    print()
    print("== component (us, medians of 31): StartMultiTiff and AppendMultiTiff (to a one-page document)")
    print("   against a copy of the same page (CopyFileA under Wine, the C++ library's file copy natively)")
    print("%-22s %9s %9s %9s %8s %8s" % ("", "start", "append", "copy", "start/c", "append/c"))
    for kind in KINDS:
        for mode in ("native", "wine"):
            c = compared[mode, kind[0]]
            if c:
                print("%-22s %9.1f %9.1f %9.1f %8.2f %8.2f" % ("%s %s" % (mode, kind[0]), c["start"], c["append"],
                                                           c["copy"], c["start"] / c["copy"],
                                                           c["append"] / c["copy"]))
            else:
                print("%-22s not measured: this bench-append has no --compare" % ("%s %s" % (mode, kind[0])))
    for mode in ("native", "wine"):
        a = appends[mode]
        if a:
            print("%s G4, %d appends to one document: first %.1f us, last %.1f us; medians of the first and last"
                  " %d: %.1f / %.1f us" % (mode, bench.n, a["first"], a["last"], a["window"], a["first31"],
                                           a["last31"]))
    print("Wine, one G4 side's pieces (us, mean of 200): copy %.0f, source opened and its tag read %.0f, COM"
          " init+create+release+uninit %.0f, all with the append %.0f; create+release in a kept apartment %.0f,"
          " append through a kept object %.0f" % tuple(
              pieces.get(k, float("nan")) for k in ("copy", "tag", "com-cycle", "side", "create", "append")))


def scaling_table(bench, series):
    """One folder of many sides: ms per side at three lengths."""
    print()
    print("== one folder, G4, one document (ms per side; 'to k': sides 2..k, 'at k': the %d sides before k;" % WINDOW)
    print("   Wine: the host in an apartment; CopyFileA x1: the first of the two copies of each side;")
    print("   own wine = the plug-in minus that one CopyFileA into a folder filled alike, as the plug-in")
    print("   makes one new name a side)")
    header = "%-7s" % "sides"
    for label in ("native", "cp x2", "wine apt", "CopyFileA x2", "CopyFileA x1", "own wine"):
        header += " %14s" % label
    print(header + "   (to k / at k)")
    for k in (bench.scaling // 10, bench.scaling // 2, bench.scaling):
        cells = []

        def both(fn):
            return (fn(None), fn(WINDOW))

        def pair(written):
            return both(lambda w: per_side(written, k, w))

        def double(a, b):
            return both(lambda w: per_side(series[a], k, w) + per_side(series[b], k, w))

        def own(label, copy):
            return both(lambda w: per_side(series[label], k, w) - per_side(series[copy], k, w))

        for value in (pair(series["native"]), double("cp1", "cp2"), pair(series["wine-apartment"]),
                      double("copyfile1", "copyfile2"), pair(series["copyfile1"]),
                      own("wine-apartment", "copyfile1")):
            cells.append("%6.3f/%-7.3f" % value)
        print("%-7d %s" % (k, " ".join(cells)))
    points = " ".join("%d:%.1f" % (k, v * 1000) for k, v in sorted(series["tiffcp"].items()))
    print("tiffcp -a of one page onto a document of k pages (ms, median of 5): " + points)


def goals(bench, r):
    """Prints each goal and whether it is met; True when all are."""
    native, native_pinned, wine, tiffcp = r["native"], r["native_pinned"], r["wine"], r["tiffcp"]
    wine_counts, compared, appends, pieces = r["wine_counts"], r["compared"], r["appends"], r["pieces"]
    print()
    print("== goals")
    met = True
    for results, pin in ((native, "unpinned"), (native_pinned, "pinned")):
        for kind in KINDS:
            name = kind[0]
            for shape, shape_label in SHAPES:
                result = results[name, shape]
                met &= goal("native %s, %s, %s: speed / speed of the double copy (cp)" % (name, shape_label, pin),
                            result["copy"] / result["secs"], ">=", 0.9)
    for pin in ("unpinned", "pinned"):
        for kind in KINDS:
            for shape, shape_label in SHAPES:
                result = wine.get((pin, kind[0], shape, True))
                if result:
                    met &= goal("Wine in an apartment, %s, %s, %s: speed / CopyFileA double copy" % (
                        kind[0], shape_label, pin), result["copy"] / result["secs"], ">=", 0.7)
    met &= goal("Wine in an apartment: wineserver requests per side (G4)", wine_counts["apartment"][0], "<=", 27)
    for kind in KINDS:
        for mode in ("native", "wine"):
            c = compared[mode, kind[0]]
            for op in ("start", "append"):
                met &= goal("component %s %s: %s / copy of the same page" % (mode, kind[0], op),
                            c[op] / c["copy"] if c else float("nan"), "<=", 1.2)
    for mode in ("native", "wine"):
        a = appends[mode]
        met &= goal("component %s G4: append %d / first append (medians of %d)" % (
            mode, bench.n, a["window"] if a else 0), a["last31"] / a["first31"] if a else float("nan"), "<=", 1.5)
    for kind in KINDS:
        result = native[kind[0], "one"]
        met &= goal("native %s, 1 document: tiffcp -a per page / batch time per side" % kind[0],
                    tiffcp[kind[0]] / (result["secs"] / result["sides"]), ">=", 20)
    for mode, results in (("native", native), ("Wine", {k[1:3]: v for k, v in wine.items()
                                                         if k[0] == "unpinned" and not k[3]})):
        growth = (results["gray", "one"]["peak"] - results["G4", "one"]["peak"]) / 1024
        met &= goal("%s peak memory, gray batch - G4 batch (MiB)" % mode, growth, "<=", 8)
    # Without an apartment the COM cycle that the plug-in must make for every side is most of
    # the difference: the figure is shown beside its cost, with no target.
    copy_us = wine["unpinned", "G4", "one", True]["copy"] * 1e6 / wine["unpinned", "G4", "one", True]["sides"]
    for pin in ("unpinned", "pinned"):
        for kind in KINDS:
            for shape, shape_label in SHAPES:
                result = wine.get((pin, kind[0], shape, False))
                if result:
                    print("%-86s %8.2f   (figure)" % ("Wine no apartment, %s, %s, %s: speed / CopyFileA double copy" % (
                        kind[0], shape_label, pin), result["copy"] / result["secs"]))
    print("   without an apartment the COM cycle of every side (CoInitialize, CLSIDFromProgID, CoCreateInstance,"
          " Release, CoUninitialize) costs %.0f us and %.0f requests more than in one, against %.0f us and"
          " %.0f requests for the CopyFileA double copy of a G4 side" % (
              pieces.get("com-cycle", float("nan")) - pieces.get("create", float("nan")),
              wine_counts["no apartment"][0] - wine_counts["apartment"][0], copy_us, wine_counts["CopyFileA x2"][0]))
    return met


def write_plot_data(bench, series):
    data = os.path.join(bench.dir, "plot")
    os.makedirs(data, exist_ok=True)
    for name, written in (("native", series["native"]), ("wine-apartment", series["wine-apartment"])):
        with open(os.path.join(data, name + ".dat"), "w") as f:
            f.writelines("%d %.4f\n" % point for point in curve(written))
    for name, a, b in (("cp", "cp1", "cp2"), ("copyfile", "copyfile1", "copyfile2")):
        one, two = dict(curve(series[a])), dict(curve(series[b]))
        with open(os.path.join(data, name + ".dat"), "w") as f:
            f.writelines("%d %.4f\n" % (k, one[k] + two[k]) for k in sorted(one) if k in two)
    with open(os.path.join(data, "tiffcp.dat"), "w") as f:
        f.writelines("%d %.4f\n" % (k, v * 1000) for k, v in sorted(series["tiffcp"].items()))
