"""The timed runs of the benchmark, each a function over a Bench: a batch against
the double copy of its bytes, tiffcp -a, the component's starts and appends, the
pieces of one side under Wine."""
import os
import shutil
import subprocess
import time

from play import FIRST_IMAGE, make_script, median, winpath


def batch(bench, mode, kind, shape, apartment=False, sides=None):
    """reps runs of the batch, of the same events without sides and of the double copy
    of the same bytes, taken in turn, each in a fresh folder; returns the seconds with
    the start-up out, the start-up, the peak KiB, the copy's seconds and every run's."""
    name, page, divisor = kind
    sides = sides or max(2, bench.n // divisor)
    tag = "%s-%s-%s%s" % (mode, name, shape, "-apartment" if apartment else "")
    scripts = {}
    for with_sides in (True, False):
        path = os.path.join(bench.dir, "scripts", "%s-%s-%d%s.script" % (shape, name, sides, "" if with_sides else "-empty"))
        if not os.path.exists(path):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", newline="\n") as f:
                f.write(make_script(shape, page, sides, with_sides))
        scripts[with_sides] = path
    times = {True: [], False: []}
    copy_times, copy_startups = [], []
    peak = 0
    for k in range(bench.reps):
        copy = copy_native_once(bench, page, sides) if mode == "native" else copy_wine_once(bench, page, sides)
        copy_times.append(copy[0])
        copy_startups.append(copy[1])
        for with_sides in (False, True):
            work = os.path.join(bench.dir, "runs", tag + ("" if with_sides else "-empty"))
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            seconds, status, rss = bench.run(bench.host_command(mode, work, scripts[with_sides], apartment))
            ok = status == 0
            if not ok:
                bench.fail("%s (run %d) exit status %d" % (tag, k + 1, status))
            if with_sides:
                ok = bench.check_batch(mode, shape, sides, work, os.path.join(bench.pages, page)) and ok
                peak = max(peak, rss)
                if rss == 0:
                    bench.fail("%s: no peak memory measured" % tag)
            if not ok:
                bench.keep_failed(work, str(k + 1))
            times[with_sides].append(seconds)
            if with_sides:
                shutil.rmtree(work, ignore_errors=True)
    startup = median(times[False])
    return {"secs": median(times[True]) - startup, "startup": startup, "peak": peak, "sides": sides,
            "all": times[True], "all_startup": times[False],
            "copy": median(copy_times) - median(copy_startups), "copy_startup": median(copy_startups),
            "copy_all": copy_times}

# the double copy
def copy_native_once(bench, page_name, sides):
    """cp of the side's bytes into two folders (one cp per folder), and the same two cp
    processes copying one empty file each: their own start. Returns (seconds, start)."""
    page = os.path.join(bench.pages, page_name)
    base = os.path.join(bench.dir, "runs", "copy-native")
    src = os.path.join(base, "src")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(src)
    names = ["%08d.TIF" % (FIRST_IMAGE + i) for i in range(sides)]
    for name in names:
        os.symlink(page, os.path.join(src, name))
    open(os.path.join(src, "empty"), "wb").close()
    size = os.path.getsize(page)
    result = []
    for sources in (names, ["empty"]):
        total = 0.0
        for dst in ("dst1", "dst2"):
            shutil.rmtree(os.path.join(base, dst), ignore_errors=True)
            os.makedirs(os.path.join(base, dst))
            seconds, status, _ = bench.run(bench.native_pin + ["timeout", "300", "cp", "--"] + sources +
                                          ["../" + dst + "/"], cwd=src)
            if status != 0:
                bench.fail("cp exit status %d" % status)
            total += seconds
        if sources is names:
            copied = sum(os.path.getsize(os.path.join(base, d, name)) for d in ("dst1", "dst2") for name in names)
            if copied != 2 * sides * size:
                bench.fail("cp copied %d bytes" % copied)
        result.append(total)
    shutil.rmtree(base, ignore_errors=True)
    return result[0], result[1]

def copy_wine_once(bench, page_name, sides):
    """bench-copy.exe: CopyFileA twice a side into one folder, as the plug-in's copy and
    page go into one; its own clock, so no start is in it. Returns (seconds, 0)."""
    return copy_wine(bench, os.path.join(bench.pages, page_name), sides)["secs"], 0.0

def copy_wine(bench, page, sides, label="copy-wine", one_folder=True):
    """bench-copy.exe: CopyFileA twice a side, into one folder as the plug-in's copy
    and page go into one (or into two folders that each fill as the batch folder
    does); its own times (Wine's start-up is not in them). Returns the run's seconds
    and its per-side times."""
    base = os.path.join(bench.dir, "runs", label)
    size = os.path.getsize(page)
    folders = ["dst"] if one_folder else ["dst1", "dst2"]
    shutil.rmtree(base, ignore_errors=True)
    for d in folders:
        os.makedirs(os.path.join(base, d))
    out = os.path.join(base, "times.txt")
    both = [winpath("wine", os.path.join(base, folders[0])), winpath("wine", os.path.join(base, folders[-1]))]
    with open(out, "wb") as f:
        _, status, _ = bench.run(bench.wine(os.path.join(bench.bin, "bench-copy.exe"), winpath("wine", page),
                                          *both, str(sides)), stdout=f)
    if status != 0:
        bench.fail("bench-copy.exe exit status %d: %s" % (status, bench.last_stderr.strip()))
    per_side = []
    with open(out, "rb") as f:
        for line in f.read().decode("latin-1").splitlines():
            words = line.split()
            if len(words) == 4 and words[0] == "side":
                per_side.append((float(words[2]) / 1e6, float(words[3]) / 1e6))
    copied = sum(os.path.getsize(os.path.join(base, d, name)) for d in folders
                 for name in os.listdir(os.path.join(base, d)))
    if len(per_side) != sides or copied != 2 * sides * size:
        bench.fail("bench-copy.exe made %d sides, %d bytes" % (len(per_side), copied))
    shutil.rmtree(base, ignore_errors=True)
    return {"secs": sum(a + b for a, b in per_side), "per_side": per_side}

def tiffcp(bench, page, pages):
    """tiffcp -a, one process per page, building a document of `pages` pages."""
    base = os.path.join(bench.dir, "runs", "tiffcp")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    doc = os.path.join(base, "doc.tif")
    t0 = time.perf_counter()
    for i in range(pages):
        status = subprocess.run(["timeout", "60", "tiffcp"] + (["-a"] if i else []) + [page, doc],
                                stderr=subprocess.DEVNULL).returncode
        if status != 0:
            bench.fail("tiffcp -a failed at page %d" % (i + 1))
            break
    seconds = time.perf_counter() - t0
    info = subprocess.run(["tiffinfo", doc], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    if info.count(b"TIFF Directory") != pages:
        bench.fail("tiffcp made %d pages, not %d" % (info.count(b"TIFF Directory"), pages))
    shutil.rmtree(base, ignore_errors=True)
    return seconds / pages

def bench_append(bench, mode, *arguments):
    """bench-append natively or under Wine; returns its output lines, or None."""
    if mode == "native":
        command = ["timeout", "600", os.path.join(bench.bin, "bench-append")] + list(arguments)
    else:
        command = bench.wine(os.path.join(bench.bin, "bench-append.exe"), *arguments)
    out = os.path.join(bench.dir, "bench-append.txt")
    with open(out, "wb") as f:
        _, status, _ = bench.run(command, stdout=f)
    with open(out, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    os.remove(out)
    return status, lines

def appends(bench, mode, page, count):
    """bench-append DOCUMENT PAGE COUNT: every append to one growing document."""
    base = os.path.join(bench.dir, "runs", "appends-" + mode)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    doc = os.path.join(base, "doc.tif")
    status, lines = bench_append(bench, mode, winpath(mode, doc) if mode == "wine" else doc,
                                      winpath(mode, page) if mode == "wine" else page, str(count))
    shutil.rmtree(base, ignore_errors=True)
    if status != 0:
        bench.fail("bench-append (%s) exit status %d: %s" % (mode, status, bench.last_stderr.strip()))
    times = {}
    pages = 0
    for line in lines:
        words = line.split()
        if len(words) == 3 and words[0] == "append":
            times[int(words[1])] = float(words[2])
        elif len(words) == 2 and words[0] == "pages":
            pages = int(words[1])
    appended = [times[i] for i in sorted(times)]
    if pages != count + 1 or len(appended) != count:
        bench.fail("bench-append (%s): %d pages, %d appends" % (mode, pages, len(appended)))
        return None
    window = 31 if count >= 62 else 1
    return {"first": appended[0], "last": appended[-1], "first31": median(appended[:window]),
            "last31": median(appended[-window:]), "window": window}

def compare(bench, mode, page, rounds=31):
    """bench-append --compare: medians of a copy of the page, a start with it and
    an append of it, in turn; None when this bench-append has no --compare."""
    base = os.path.join(bench.dir, "runs", "compare-" + mode)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    status, lines = bench_append(bench, mode, "--compare", winpath(mode, base) if mode == "wine" else base,
                                      winpath(mode, page) if mode == "wine" else page, str(rounds))
    shutil.rmtree(base, ignore_errors=True)
    if status == 2:
        return None
    if status != 0:
        bench.fail("bench-append --compare (%s) exit status %d: %s" % (mode, status, bench.last_stderr.strip()))
        return None
    result = {}
    for line in lines:
        words = line.split()
        if len(words) == 2 and words[0] in ("copy", "start", "append"):
            result[words[0]] = float(words[1])
    if len(result) != 3:
        bench.fail("bench-append --compare (%s) printed %s" % (mode, lines))
        return None
    return result

def pieces(bench, page):
    base = os.path.join(bench.dir, "runs", "side")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    with open(os.path.join(base, "out.txt"), "wb") as f:
        _, status, _ = bench.run(bench.wine(os.path.join(bench.bin, "bench-side.exe"), winpath("wine", base),
                                          winpath("wine", page), "200"), stdout=f)
    if status != 0:
        bench.fail("bench-side.exe exit status %d" % status)
    result = {}
    with open(os.path.join(base, "out.txt"), "rb") as f:
        for line in f.read().decode("latin-1").splitlines():
            words = line.split()
            if len(words) == 2:
                result[words[0]] = float(words[1])
    shutil.rmtree(base, ignore_errors=True)
    return result
