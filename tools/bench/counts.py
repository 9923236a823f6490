"""The benchmark's counts, which the load of the machine does not move: the wineserver
requests of one side under Wine (with and without a COM apartment on the host's thread)
against the CopyFileA double copy into one folder, and the system calls of one side
natively (strace -f -c) against the cp double copy. Each is the difference between runs
of SMALL and LARGE sides, over the extra sides: what a run does once drops out."""
import os
import shutil
import subprocess

import server_requests
from play import FIRST_IMAGE, make_script, winpath

SMALL, LARGE = 10, 50


def _script(bench, sides, page_name):
    path = os.path.join(bench.dir, "scripts", "count-%d.script" % sides)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(make_script("one", page_name, sides))
    return path


def _fresh(bench, name):
    work = os.path.join(bench.dir, "runs", name)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    return work


def _wine_batch(bench, sides, page_name, apartment):
    work = _fresh(bench, "count-wine")
    command = bench.host_command("wine", work, _script(bench, sides, page_name), apartment)
    # After wine-run.sh and its timeout; traced_run gives its own.
    at = command.index(os.path.join(bench.bin, "wine-run.sh"))
    status, counts = server_requests.traced_run(command[at], command[at + 3:], os.path.join(work, "..", "trace.txt"),
                                                env=bench.env)
    if status != 0 or not os.path.isfile(os.path.join(work, "out", "BENCH", "IMAGES.DAT")):
        bench.fail("counted Wine batch of %d sides (exit status %d)" % (sides, status))
    shutil.rmtree(work, ignore_errors=True)
    return counts


def _wine_copy(bench, sides, page):
    work = _fresh(bench, "count-copy")
    folder = winpath("wine", work)
    status, counts = server_requests.traced_run(
        os.path.join(bench.bin, "wine-run.sh"),
        [os.path.join(bench.bin, "bench-copy.exe"), winpath("wine", page), folder, folder, str(sides)],
        os.path.join(work, "..", "trace.txt"), env=bench.env)
    if status != 0 or len(os.listdir(work)) != 2 * sides:
        bench.fail("counted CopyFileA double copy of %d sides (exit status %d)" % (sides, status))
    shutil.rmtree(work, ignore_errors=True)
    return counts


def wine_counts(bench, page_name):
    """{label: (requests per side, {request: per side})}."""
    page = os.path.join(bench.pages, page_name)
    result = {}
    runs = (("apartment", lambda n: _wine_batch(bench, n, page_name, True)),
            ("no apartment", lambda n: _wine_batch(bench, n, page_name, False)),
            ("CopyFileA x2", lambda n: _wine_copy(bench, n, page)))
    for label, run in runs:
        total, by_name = server_requests.per_side(run(SMALL), run(LARGE), LARGE - SMALL)
        result[label] = (total / (LARGE - SMALL), by_name)
    return result


def _strace(bench, command, cwd=None):
    """System calls of command and every process it starts: {name: calls}, with 'total'."""
    out = os.path.join(bench.dir, "runs", "strace.txt")
    status = subprocess.run(["strace", "-f", "-c", "-o", out] + command, cwd=cwd, env=bench.env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    if status != 0:
        bench.fail("strace of %s: exit status %d" % (os.path.basename(command[0]), status))
    calls = {}
    with open(out) as f:
        for line in f:
            words = line.split()
            if len(words) >= 5 and words[0][0].isdigit() and words[3].isdigit():
                calls[words[-1]] = int(words[3])
    return calls


def _native_batch(bench, sides, page_name):
    work = _fresh(bench, "count-native")
    calls = _strace(bench, bench.host_command("native", work, _script(bench, sides, page_name)))
    shutil.rmtree(work, ignore_errors=True)
    return calls


def _native_copy(bench, sides, page):
    base = _fresh(bench, "count-cp")
    os.makedirs(os.path.join(base, "src"))
    names = ["%08d.TIF" % (FIRST_IMAGE + i) for i in range(sides)]
    for name in names:
        os.symlink(page, os.path.join(base, "src", name))
    calls = {}
    for dst in ("dst1", "dst2"):
        os.makedirs(os.path.join(base, dst))
        for name, n in _strace(bench, ["cp", "--"] + names + ["../" + dst + "/"], cwd=os.path.join(base, "src")).items():
            calls[name] = calls.get(name, 0) + n
    shutil.rmtree(base, ignore_errors=True)
    return calls


def native_counts(bench, page_name):
    """{label: (system calls per side, {call: per side})}."""
    page = os.path.join(bench.pages, page_name)
    result = {}
    for label, run in (("plug-in", lambda n: _native_batch(bench, n, page_name)),
                       ("cp x2", lambda n: _native_copy(bench, n, page))):
        small, large = run(SMALL), run(LARGE)
        extra = LARGE - SMALL
        by_name = {k: (large.get(k, 0) - small.get(k, 0)) / extra for k in set(small) | set(large) if k != "total"}
        result[label] = ((large.get("total", 0) - small.get("total", 0)) / extra,
                         {k: v for k, v in by_name.items() if v})
    return result


def print_counts(wine, native):
    def top(by_name, n=8):
        return ", ".join("%s %.1f" % item for item in sorted(by_name.items(), key=lambda item: -item[1])[:n])

    print("== counts per side (G4, 1 document; runs of %d and %d sides, the difference over %d sides)" % (
        SMALL, LARGE, LARGE - SMALL))
    print("   under Wine, wineserver requests (WINEDEBUG=+server, the program's own threads):")
    for label in ("apartment", "no apartment", "CopyFileA x2"):
        total, by_name = wine[label]
        print("   %-26s %7.2f   %s" % ("plug-in, " + label if label != "CopyFileA x2" else
                                      "CopyFileA double copy", total, top(by_name)))
    print("   natively, system calls (strace -f -c):")
    for label in ("plug-in", "cp x2"):
        total, by_name = native[label]
        print("   %-26s %7.2f   %s" % (label if label == "plug-in" else "cp double copy", total, top(by_name)))
