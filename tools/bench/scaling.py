"""One folder of many sides: when each side was written, for the plug-in
natively and under Wine, cp and CopyFileA double copies, and tiffcp -a at
documents of growing length."""
import os
import shutil
import subprocess
import sys
import time

from play import FIRST_IMAGE, KINDS, make_script, median
from timing import copy_wine


def watched(bench, command, parent, name, cwd=None):
    """Runs command while side_times.py watches parent/name; returns the
    seconds of each side's first write, by side number (1, 2, ...)."""
    out = os.path.join(bench.dir, "runs", "watch-%s.txt" % name)
    watcher = subprocess.Popen([sys.executable, os.path.join(bench.root, "tools", "bench", "side_times.py"),
                                parent, name, out], stdout=subprocess.PIPE)
    if watcher.stdout.readline().strip() != b"ready":
        bench.fail("side_times.py did not start")
    _, status, _ = bench.run(command, cwd=cwd)
    time.sleep(0.3)  # the last events
    watcher.terminate()
    watcher.wait(timeout=60)
    if status != 0:
        bench.fail("%s exit status %d: %s" % (os.path.basename(command[0]), status, bench.last_stderr.strip()[-300:]))
    written = {}
    with open(out) as f:
        for line in f:
            if line.startswith("# overflow"):
                bench.fail("the file events overflowed")
            if line.startswith("#"):
                continue
            seconds, entry = line.split()
            if entry.endswith(".TIF") and entry[:-4].isdigit() and int(entry[:-4]) >= FIRST_IMAGE:
                written.setdefault(int(entry[:-4]) - FIRST_IMAGE + 1, float(seconds))
    os.remove(out)
    return written

def scaling_runs(bench):
    """One folder of S sides (G4, one document): the plug-in natively and
    under Wine (with and without the apartment), cp and CopyFileA double
    copies, and tiffcp -a at documents of growing length."""
    sides = bench.scaling
    page_name = KINDS[0][1]
    page = os.path.join(bench.pages, page_name)
    series = {}
    script = os.path.join(bench.dir, "scripts", "scaling.script")
    with open(script, "w", newline="\n") as f:
        f.write(make_script("one", page_name, sides))
    # Under Wine the usual GUI host only: without the apartment every side costs
    # the same fixed COM set-up more (the batch rows show it), which a longer run would not add to.
    for label, mode, apartment in (("native", "native", False), ("wine-apartment", "wine", True)):
        work = os.path.join(bench.dir, "runs", "scaling-" + label)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(os.path.join(work, "out"))
        print("   plug-in, %s, %d sides" % (label, sides), flush=True)
        # The script's mkdir of out is then a no-op.
        series[label] = watched(bench, bench.host_command(mode, work, script, apartment),
                                     os.path.join(work, "out"), "BENCH")
        folder = os.path.join(work, "out", "BENCH")
        if not os.path.isdir(folder) or len([n for n in os.listdir(folder) if n.endswith(".TIF")]) != sides + 1:
            bench.fail("scaling batch (%s) is not whole" % label)
        shutil.rmtree(work, ignore_errors=True)
    # cp into two folders, each watched.
    base = os.path.join(bench.dir, "runs", "scaling-cp")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(os.path.join(base, "src"))
    names = ["%08d.TIF" % (FIRST_IMAGE + i) for i in range(sides)]
    for name in names:
        os.symlink(page, os.path.join(base, "src", name))
    print("   cp, %d sides to two folders" % sides, flush=True)
    cp = []
    for dst in ("dst1", "dst2"):
        os.makedirs(os.path.join(base, dst))
        cp.append(watched(bench, ["cp", "--"] + names + ["../" + dst + "/"], base, dst,
                               cwd=os.path.join(base, "src")))
    series["cp1"], series["cp2"] = cp
    shutil.rmtree(base, ignore_errors=True)
    print("   CopyFileA under Wine, %d sides to two folders" % sides, flush=True)
    copy = copy_wine(bench, page, sides, label="scaling-copyfile", one_folder=False)
    for key, column in (("copyfile1", 0), ("copyfile2", 1)):
        total = 0.0
        series[key] = {}
        for i, pair in enumerate(copy["per_side"], start=1):
            total += pair[column]
            series[key][i] = total
    series["tiffcp"] = tiffcp_points(bench, page, sides)
    return series

def tiffcp_points(bench, page, sides):
    """tiffcp -a of one page onto documents of growing length: the median of
    5 appends at each length (the documents are made in one tiffcp each)."""
    base = os.path.join(bench.dir, "runs", "tiffcp-points")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    doc = os.path.join(base, "doc.tif")
    points = {}
    have = 0
    print("   tiffcp -a at documents of up to %d pages" % sides, flush=True)
    for length in sorted({1, sides // 100, sides // 10, sides // 4, sides // 2, 3 * sides // 4, sides - 5}):
        if length <= have:
            continue
        more = length - have
        status = subprocess.run(["tiffcp"] + (["-a"] if have else []) + [page] * more + [doc],
                                stderr=subprocess.DEVNULL).returncode
        if status != 0:
            bench.fail("tiffcp could not make %d pages" % length)
            break
        times = []
        for _ in range(5):
            t0 = time.perf_counter()
            subprocess.run(["tiffcp", "-a", page, doc], stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - t0)
        have = length + 5
        points[length + 3] = median(times)
    shutil.rmtree(base, ignore_errors=True)
    return points
