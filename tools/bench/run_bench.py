#!/usr/bin/env python3
"""run_bench.py: the runs, tables and goals of scripts/bench, which builds the
programs, copies them to BIN and calls this (see docs/benchmark.md).

  run_bench.py --root REPO --bench DIR --bin DIR [--sides N] [--scaling S] [--reps R]

Exit status: 0 when every goal is met, 1 when one is missed, 3 when a run failed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wine"))
from host_run import windows_form  # noqa: E402

# Page kinds: name, file under the pages folder, sides as a fraction of N (the
# large pages in fewer sides, so that a batch stays at a few hundred MB).
KINDS = [("G4", "g4_a4_200dpi_p1.tif", 1), ("JPEG", "jpeg_a4_200dpi.tif", 5), ("gray", "gray8_a4_200dpi.tif", 10)]
SHAPES = [("one", "1 document"), ("two", "two-page documents")]
FIRST_IMAGE = 10000001  # image numbers far above the document numbers
WINDOW = 100  # sides per point of the per-side curves


def winpath(mode, path):
    return windows_form(path, mode)


def median(values):
    return statistics.median(values) if values else float("nan")


def make_script(shape, page, sides, with_sides=True):
    """The events of one batch: both index files, export-check as the export
    application told to exit at once (only the plug-in is timed). Without sides
    the same events carry no images: the start-up that is subtracted."""
    p = "${SAMPLES}\\" + page
    lines = ["mkdir ${ROOT}\\out",
             'write ${ROOT}\\bench.ini "[OutputSPTIF]\\r\\nDocIndex=<1>\\r\\nImgIndex=<1>\\r\\nResetType=<2>\\r\\n'
             'LastImage=<%d>\\r\\n[OutputSCP]\\r\\nExportApplication=<${EXPORT}>\\r\\n"' % (FIRST_IMAGE - 1),
             'env EXPORT_CHECK_EXIT "0"', "settings ${ROOT}\\bench.ini", "strict on", "appopen",
             "process startbtc root=${ROOT}\\out batch=BENCH export=1"]

    def side(k, number, name):
        return ' side%d=%d text%d="0000000000%d" image%d=%s' % (k, number, k, k, k, name) if with_sides else ""

    if shape == "one":
        lines.append("process startdoc")
        for i in range(0, sides - 1, 2):
            lines.append("process xferimg valueA=1 valueB=%d%s%s" % (i // 2 + 1, side(0, 0, p), side(1, 1, p)))
        if sides % 2:
            lines.append("process xferimg valueA=1 valueB=%d%s" % (sides // 2 + 1, side(0, 0, p)))
        lines.append("process enddoc 01:DOC-1 02:bench")
    else:
        for doc, i in enumerate(range(0, sides, 2), start=1):
            lines.append("process startdoc")
            lines.append("process xferimg valueA=%d valueB=1%s" % (doc, side(0, 0, p)))
            if i + 1 < sides:
                lines.append("process xferimg valueA=%d valueB=2%s" % (doc, side(0, 0, p)))
            lines.append("process enddoc 01:DOC-%d 02:bench" % doc)
    lines.append("process endbtc")
    return "".join(line + "\n" for line in lines)


class Bench:
    def __init__(self, args):
        self.root = os.path.abspath(args.root)
        self.dir = os.path.abspath(args.bench)
        self.bin = os.path.abspath(args.bin)
        self.pages = os.path.join(self.dir, "pages")
        self.reps = args.reps
        self.n = args.sides
        self.scaling = args.scaling
        self.failed = False
        self.env = dict(os.environ)
        self.env.update(SALVENOR_WINEPREFIX=os.path.join(self.dir, "wineprefix"),
                        SALVENOR_COMPONENT=os.path.join(self.bin, "imageprocess.dll"))
        self.env.pop("EXPORT_CHECK_LOG", None)
        self.pin = []  # taskset's words before every Wine program and the wineserver
        self.native_pin = []  # and before capture-host and cp natively

    def fail(self, text):
        print("FAILED: " + text, file=sys.stderr)
        self.failed = True

    # --- processes
    def run(self, command, stdout=None, cwd=None):
        """Runs a command; returns (seconds, exit status, peak resident memory in KiB
        of the largest process it made)."""
        # Messages go to a file: a wineserver that a Wine run starts keeps a pipe open.
        # GNU time takes the peak memory: a child of this process counts the copy
        # of Python that it was before it ran the program.
        peak_file = os.path.join(self.dir, "peak.txt")
        with open(os.path.join(self.dir, "stderr.txt"), "w+b") as errors:
            t0 = time.perf_counter()
            status = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command,
                                    stdout=stdout or subprocess.DEVNULL, stderr=errors, env=self.env,
                                    cwd=cwd).returncode
            seconds = time.perf_counter() - t0
            errors.seek(0)
            self.last_stderr = errors.read().decode("latin-1")
        try:
            with open(peak_file) as f:
                peak = int(f.read().split()[-1])
        except (OSError, ValueError, IndexError):
            peak = 0
        return seconds, status, peak

    def wine(self, *arguments):
        return self.pin + [os.path.join(self.bin, "wine-run.sh"), "--timeout", "900"] + list(arguments)

    def serve(self, cpus=None):
        """One wineserver kept for all runs, on the CPUs given (with every client) or on any."""
        runner = os.path.join(self.bin, "wine-run.sh")
        subprocess.run([runner, "--stop"], env=self.env)
        self.pin = ["taskset", "-c", cpus] if cpus else []
        # The prefix and display first (wine-run.sh makes them), then the kept server.
        self.run(self.wine("cmd", "/c", "exit"))
        subprocess.run([runner, "--stop"], env=self.env)
        subprocess.run(self.pin + ["wineserver", "-p"], env=dict(self.env, WINEPREFIX=self.env["SALVENOR_WINEPREFIX"],
                                                                WINEARCH="win32"))

    def host_command(self, mode, work, script, apartment=False):
        if mode == "native":
            command = self.native_pin + ["timeout", "-k", "5", "600", os.path.join(self.bin, "capture-host")]
            export = os.path.join(self.bin, "export-check")
        else:
            command = self.wine(os.path.join(self.bin, "capture-host.exe"),
                                "--plugin", winpath("wine", os.path.join(self.bin, "salvenor.dll")))
            export = os.path.join(self.bin, "export-check.exe")
        command += ["--root", winpath(mode, work), "--samples", winpath(mode, self.pages),
                    "--export", winpath(mode, export)]
        # The host opens its own files by the operating system's names.
        own = (lambda path: winpath("wine", path)) if mode == "wine" else (lambda path: path)
        command += ["--transcript", own(os.path.join(work, "transcript"))]
        if apartment:
            command.append("--com-apartment")
        return command + [own(script)]

    # --- checks
    def check_batch(self, mode, shape, sides, work, page):
        folder = os.path.join(work, "out", "BENCH")
        docs = 1 if shape == "one" else (sides + 1) // 2
        problems = []
        try:
            names = os.listdir(folder)
        except OSError:
            names = []
        tifs = [name for name in names if name.endswith(".TIF")]
        if len(tifs) != sides + docs:
            problems.append("%d files (not %d)" % (len(tifs), sides + docs))
        size = os.path.getsize(page)
        wrong = [name for name in tifs if int(name[:-4]) >= FIRST_IMAGE and
                 os.path.getsize(os.path.join(folder, name)) != size]
        if wrong:
            problems.append("%d side copies of the wrong size" % len(wrong))
        info = subprocess.run(["tiffinfo", os.path.join(folder, "00000001.TIF")], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode("latin-1")
        pages = info.count("TIFF Directory")
        if pages != (sides if shape == "one" else min(2, sides)):
            problems.append("document 1 has %d pages" % pages)
        for index, expected in (("IMAGES.DAT", sides), ("INDEX.DAT", docs)):
            try:
                with open(os.path.join(folder, index), "rb") as f:
                    lines = f.read().count(b"\n")
            except OSError:
                lines = 0
            if lines != expected:
                problems.append("%s has %d lines" % (index, lines))
        if mode == "native" and not problems:
            with open(os.path.join(work, "export-check.log"), "wb") as log:
                status = subprocess.run(["timeout", "300", os.path.join(self.bin, "export-check"),
                                         "PLOXA,%s,1" % os.path.join(folder, "INDEX.DAT")],
                                        stdout=log, stderr=log).returncode
            if status != 0:
                problems.append("export-check failed (see %s/export-check.log)" % work)
        if problems:
            self.fail("batch wrong (%s, %s): %s" % (mode, shape, "; ".join(problems)))
        return not problems

    def keep_failed(self, work, label):
        kept = work + ".failed-" + label
        shutil.rmtree(kept, ignore_errors=True)
        shutil.copytree(work, kept, symlinks=True)
        with open(os.path.join(kept, "stderr"), "w") as f:
            f.write(self.last_stderr)
        print("   kept in " + kept, file=sys.stderr)

    # --- a batch, timed
    def batch(self, mode, kind, shape, apartment=False, sides=None):
        """reps runs of the batch, of the same events without sides and of the double copy
        of the same bytes, taken in turn, each in a fresh folder; returns the seconds with
        the start-up out, the start-up, the peak KiB, the copy's seconds and every run's."""
        name, page, divisor = kind
        sides = sides or max(2, self.n // divisor)
        tag = "%s-%s-%s%s" % (mode, name, shape, "-apartment" if apartment else "")
        scripts = {}
        for with_sides in (True, False):
            path = os.path.join(self.dir, "scripts", "%s-%s-%d%s.script" % (shape, name, sides, "" if with_sides else "-empty"))
            if not os.path.exists(path):
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", newline="\n") as f:
                    f.write(make_script(shape, page, sides, with_sides))
            scripts[with_sides] = path
        times = {True: [], False: []}
        copy_times, copy_startups = [], []
        peak = 0
        for k in range(self.reps):
            copy = self.copy_native_once(page, sides) if mode == "native" else self.copy_wine_once(page, sides)
            copy_times.append(copy[0])
            copy_startups.append(copy[1])
            for with_sides in (False, True):
                work = os.path.join(self.dir, "runs", tag + ("" if with_sides else "-empty"))
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(work)
                seconds, status, rss = self.run(self.host_command(mode, work, scripts[with_sides], apartment))
                ok = status == 0
                if not ok:
                    self.fail("%s (run %d) exit status %d" % (tag, k + 1, status))
                if with_sides:
                    ok = self.check_batch(mode, shape, sides, work, os.path.join(self.pages, page)) and ok
                    peak = max(peak, rss)
                    if rss == 0:
                        self.fail("%s: no peak memory measured" % tag)
                if not ok:
                    self.keep_failed(work, str(k + 1))
                times[with_sides].append(seconds)
                if with_sides:
                    shutil.rmtree(work, ignore_errors=True)
        startup = median(times[False])
        return {"secs": median(times[True]) - startup, "startup": startup, "peak": peak, "sides": sides,
                "all": times[True], "all_startup": times[False],
                "copy": median(copy_times) - median(copy_startups), "copy_startup": median(copy_startups),
                "copy_all": copy_times}

    # --- the double copy
    def copy_native_once(self, page_name, sides):
        """cp of the side's bytes into two folders (one cp per folder), and the same two cp
        processes copying one empty file each: their own start. Returns (seconds, start)."""
        page = os.path.join(self.pages, page_name)
        base = os.path.join(self.dir, "runs", "copy-native")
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
                seconds, status, _ = self.run(self.native_pin + ["timeout", "300", "cp", "--"] + sources +
                                              ["../" + dst + "/"], cwd=src)
                if status != 0:
                    self.fail("cp exit status %d" % status)
                total += seconds
            if sources is names:
                copied = sum(os.path.getsize(os.path.join(base, d, name)) for d in ("dst1", "dst2") for name in names)
                if copied != 2 * sides * size:
                    self.fail("cp copied %d bytes" % copied)
            result.append(total)
        shutil.rmtree(base, ignore_errors=True)
        return result[0], result[1]

    def copy_wine_once(self, page_name, sides):
        """bench-copy.exe: CopyFileA twice a side into one folder, as the plug-in's copy and
        page go into one; its own clock, so no start is in it. Returns (seconds, 0)."""
        return self.copy_wine(os.path.join(self.pages, page_name), sides)["secs"], 0.0

    def copy_wine(self, page, sides, label="copy-wine", one_folder=True):
        """bench-copy.exe: CopyFileA twice a side, into one folder as the plug-in's copy
        and page go into one (or into two folders that each fill as the batch folder
        does); its own times (Wine's start-up is not in them). Returns the run's seconds
        and its per-side times."""
        base = os.path.join(self.dir, "runs", label)
        size = os.path.getsize(page)
        folders = ["dst"] if one_folder else ["dst1", "dst2"]
        shutil.rmtree(base, ignore_errors=True)
        for d in folders:
            os.makedirs(os.path.join(base, d))
        out = os.path.join(base, "times.txt")
        both = [winpath("wine", os.path.join(base, folders[0])), winpath("wine", os.path.join(base, folders[-1]))]
        with open(out, "wb") as f:
            _, status, _ = self.run(self.wine(os.path.join(self.bin, "bench-copy.exe"), winpath("wine", page),
                                              *both, str(sides)), stdout=f)
        if status != 0:
            self.fail("bench-copy.exe exit status %d: %s" % (status, self.last_stderr.strip()))
        per_side = []
        with open(out, "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                words = line.split()
                if len(words) == 4 and words[0] == "side":
                    per_side.append((float(words[2]) / 1e6, float(words[3]) / 1e6))
        copied = sum(os.path.getsize(os.path.join(base, d, name)) for d in folders
                     for name in os.listdir(os.path.join(base, d)))
        if len(per_side) != sides or copied != 2 * sides * size:
            self.fail("bench-copy.exe made %d sides, %d bytes" % (len(per_side), copied))
        shutil.rmtree(base, ignore_errors=True)
        return {"secs": sum(a + b for a, b in per_side), "per_side": per_side}

    def tiffcp(self, page, pages):
        """tiffcp -a, one process per page, building a document of `pages` pages."""
        base = os.path.join(self.dir, "runs", "tiffcp")
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        doc = os.path.join(base, "doc.tif")
        t0 = time.perf_counter()
        for i in range(pages):
            status = subprocess.run(["timeout", "60", "tiffcp"] + (["-a"] if i else []) + [page, doc],
                                    stderr=subprocess.DEVNULL).returncode
            if status != 0:
                self.fail("tiffcp -a failed at page %d" % (i + 1))
                break
        seconds = time.perf_counter() - t0
        info = subprocess.run(["tiffinfo", doc], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        if info.count(b"TIFF Directory") != pages:
            self.fail("tiffcp made %d pages, not %d" % (info.count(b"TIFF Directory"), pages))
        shutil.rmtree(base, ignore_errors=True)
        return seconds / pages

    def bench_append(self, mode, *arguments):
        """bench-append natively or under Wine; returns its output lines, or None."""
        if mode == "native":
            command = ["timeout", "600", os.path.join(self.bin, "bench-append")] + list(arguments)
        else:
            command = self.wine(os.path.join(self.bin, "bench-append.exe"), *arguments)
        out = os.path.join(self.dir, "bench-append.txt")
        with open(out, "wb") as f:
            _, status, _ = self.run(command, stdout=f)
        with open(out, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        os.remove(out)
        return status, lines

    def appends(self, mode, page, count):
        """bench-append DOCUMENT PAGE COUNT: every append to one growing document."""
        base = os.path.join(self.dir, "runs", "appends-" + mode)
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        doc = os.path.join(base, "doc.tif")
        status, lines = self.bench_append(mode, winpath(mode, doc) if mode == "wine" else doc,
                                          winpath(mode, page) if mode == "wine" else page, str(count))
        shutil.rmtree(base, ignore_errors=True)
        if status != 0:
            self.fail("bench-append (%s) exit status %d: %s" % (mode, status, self.last_stderr.strip()))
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
            self.fail("bench-append (%s): %d pages, %d appends" % (mode, pages, len(appended)))
            return None
        window = 31 if count >= 62 else 1
        return {"first": appended[0], "last": appended[-1], "first31": median(appended[:window]),
                "last31": median(appended[-window:]), "window": window}

    def compare(self, mode, page, rounds=31):
        """bench-append --compare: medians of a copy of the page, a start with it and
        an append of it, in turn; None when this bench-append has no --compare."""
        base = os.path.join(self.dir, "runs", "compare-" + mode)
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        status, lines = self.bench_append(mode, "--compare", winpath(mode, base) if mode == "wine" else base,
                                          winpath(mode, page) if mode == "wine" else page, str(rounds))
        shutil.rmtree(base, ignore_errors=True)
        if status == 2:
            return None
        if status != 0:
            self.fail("bench-append --compare (%s) exit status %d: %s" % (mode, status, self.last_stderr.strip()))
            return None
        result = {}
        for line in lines:
            words = line.split()
            if len(words) == 2 and words[0] in ("copy", "start", "append"):
                result[words[0]] = float(words[1])
        if len(result) != 3:
            self.fail("bench-append --compare (%s) printed %s" % (mode, lines))
            return None
        return result

    def pieces(self, page):
        base = os.path.join(self.dir, "runs", "side")
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        with open(os.path.join(base, "out.txt"), "wb") as f:
            _, status, _ = self.run(self.wine(os.path.join(self.bin, "bench-side.exe"), winpath("wine", base),
                                              winpath("wine", page), "200"), stdout=f)
        if status != 0:
            self.fail("bench-side.exe exit status %d" % status)
        result = {}
        with open(os.path.join(base, "out.txt"), "rb") as f:
            for line in f.read().decode("latin-1").splitlines():
                words = line.split()
                if len(words) == 2:
                    result[words[0]] = float(words[1])
        shutil.rmtree(base, ignore_errors=True)
        return result

    # --- one folder of many sides: when each side was written
    def watched(self, command, parent, name, cwd=None):
        """Runs command while side_times.py watches parent/name; returns the
        seconds of each side's first write, by side number (1, 2, ...)."""
        out = os.path.join(self.dir, "runs", "watch-%s.txt" % name)
        watcher = subprocess.Popen([sys.executable, os.path.join(self.root, "tools", "bench", "side_times.py"),
                                    parent, name, out], stdout=subprocess.PIPE)
        if watcher.stdout.readline().strip() != b"ready":
            self.fail("side_times.py did not start")
        _, status, _ = self.run(command, cwd=cwd)
        time.sleep(0.3)  # the last events
        watcher.terminate()
        watcher.wait(timeout=60)
        if status != 0:
            self.fail("%s exit status %d: %s" % (os.path.basename(command[0]), status, self.last_stderr.strip()[-300:]))
        written = {}
        with open(out) as f:
            for line in f:
                if line.startswith("# overflow"):
                    self.fail("the file events overflowed")
                if line.startswith("#"):
                    continue
                seconds, entry = line.split()
                if entry.endswith(".TIF") and entry[:-4].isdigit() and int(entry[:-4]) >= FIRST_IMAGE:
                    written.setdefault(int(entry[:-4]) - FIRST_IMAGE + 1, float(seconds))
        os.remove(out)
        return written

    def scaling_runs(self):
        """One folder of S sides (G4, one document): the plug-in natively and
        under Wine (with and without the apartment), cp and CopyFileA double
        copies, and tiffcp -a at documents of growing length."""
        sides = self.scaling
        page_name = KINDS[0][1]
        page = os.path.join(self.pages, page_name)
        series = {}
        script = os.path.join(self.dir, "scripts", "scaling.script")
        with open(script, "w", newline="\n") as f:
            f.write(make_script("one", page_name, sides))
        # Under Wine the usual GUI host only: without the apartment every side costs
        # the same fixed COM set-up more (the batch rows show it), which a longer run would not add to.
        for label, mode, apartment in (("native", "native", False), ("wine-apartment", "wine", True)):
            work = os.path.join(self.dir, "runs", "scaling-" + label)
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(os.path.join(work, "out"))
            print("   plug-in, %s, %d sides" % (label, sides), flush=True)
            # The script's mkdir of out is then a no-op.
            series[label] = self.watched(self.host_command(mode, work, script, apartment),
                                         os.path.join(work, "out"), "BENCH")
            folder = os.path.join(work, "out", "BENCH")
            if not os.path.isdir(folder) or len([n for n in os.listdir(folder) if n.endswith(".TIF")]) != sides + 1:
                self.fail("scaling batch (%s) is not whole" % label)
            shutil.rmtree(work, ignore_errors=True)
        # cp into two folders, each watched.
        base = os.path.join(self.dir, "runs", "scaling-cp")
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(os.path.join(base, "src"))
        names = ["%08d.TIF" % (FIRST_IMAGE + i) for i in range(sides)]
        for name in names:
            os.symlink(page, os.path.join(base, "src", name))
        print("   cp, %d sides to two folders" % sides, flush=True)
        cp = []
        for dst in ("dst1", "dst2"):
            os.makedirs(os.path.join(base, dst))
            cp.append(self.watched(["cp", "--"] + names + ["../" + dst + "/"], base, dst,
                                   cwd=os.path.join(base, "src")))
        series["cp1"], series["cp2"] = cp
        shutil.rmtree(base, ignore_errors=True)
        print("   CopyFileA under Wine, %d sides to two folders" % sides, flush=True)
        copy = self.copy_wine(page, sides, label="scaling-copyfile", one_folder=False)
        for key, column in (("copyfile1", 0), ("copyfile2", 1)):
            total = 0.0
            series[key] = {}
            for i, pair in enumerate(copy["per_side"], start=1):
                total += pair[column]
                series[key][i] = total
        series["tiffcp"] = self.tiffcp_points(page, sides)
        return series

    def tiffcp_points(self, page, sides):
        """tiffcp -a of one page onto documents of growing length: the median of
        5 appends at each length (the documents are made in one tiffcp each)."""
        base = os.path.join(self.dir, "runs", "tiffcp-points")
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
                self.fail("tiffcp could not make %d pages" % length)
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


def quiet_pair():
    """The two CPUs that were idle the most over one second, as taskset's list."""
    def idle():
        with open("/proc/stat") as f:
            return {w[0]: int(w[4]) + int(w[5]) for w in (line.split() for line in f)
                    if w[0].startswith("cpu") and w[0] != "cpu"}
    before = idle()
    time.sleep(1)
    after = idle()
    quiet = sorted(before, key=lambda cpu: before[cpu] - after[cpu])[:2]
    return ",".join(sorted(cpu[3:] for cpu in quiet))


# --- presentation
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


def main():
    # Beside this file; it takes the script maker from here, so it is imported once this is whole.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import counts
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

    print("== native capture-host (Release), %d runs of each batch, of its events without sides and of the"
          " cp double copy, in turn" % bench.reps, flush=True)
    native, tiffcp = {}, {}
    for kind in KINDS:
        for shape, _ in SHAPES:
            native[kind[0], shape] = bench.batch("native", kind, shape)
        sides = native[kind[0], "one"]["sides"]
        # The larger pages over half their sides: their time is the data's, not the chain's.
        pages = sides if kind[0] == "G4" else max(2, sides // 2)
        print("   %s: tiffcp -a, %d pages" % (kind[0], pages), flush=True)
        tiffcp[kind[0]] = bench.tiffcp(page_of[kind[0]], pages)
    # Again with capture-host (and the export application it starts) and both cp on the two
    # quietest CPUs: a busy machine's other work then moves the batch and its copy alike.
    native_pair = quiet_pair()
    print("== native again, capture-host and cp on CPUs %s" % native_pair, flush=True)
    bench.native_pin = ["taskset", "-c", native_pair]
    native_pinned = {}
    for kind in KINDS:
        for shape, _ in SHAPES:
            native_pinned[kind[0], shape] = bench.batch("native", kind, shape)
    bench.native_pin = []

    status = bench.run(bench.wine("regsvr32", "/s", winpath("wine", os.path.join(bench.bin, "imageprocess.dll"))))[1]
    if status != 0:
        bench.fail("regsvr32 exit status %d" % status)
    print("== counts per side: wineserver requests under Wine, system calls natively", flush=True)
    wine_counts, native_counts = counts.wine_counts(bench, KINDS[0][1]), counts.native_counts(bench, KINDS[0][1])

    # Both shapes for G4; the larger pages in one document only, to keep the run short.
    # Unpinned, then with the wineserver and every client on the two quietest CPUs.
    wine = {}
    pair = quiet_pair()
    for pin in ("unpinned", "pinned"):
        print("== capture-host.exe under Wine, with and without --com-apartment, and the CopyFileA double copy,"
              " in turn, %s" % ("on CPUs " + pair if pin == "pinned" else "unpinned"), flush=True)
        bench.serve(pair if pin == "pinned" else None)
        for kind in KINDS:
            for shape, _ in SHAPES[:2 if kind[0] == "G4" else 1]:
                for apartment in (True, False):
                    wine[pin, kind[0], shape, apartment] = bench.batch("wine", kind, shape, apartment)
    bench.serve(None)

    print("== component: starts and appends against copies of the same page", flush=True)
    appends, compared = {}, {}
    for mode in ("native", "wine"):
        appends[mode] = bench.appends(mode, page_of["G4"], bench.n)
        for kind in KINDS:
            compared[mode, kind[0]] = bench.compare(mode, page_of[kind[0]])
    pieces = bench.pieces(page_of["G4"])

    series = None
    if bench.scaling:
        print("== one folder of %d sides" % bench.scaling, flush=True)
        series = bench.scaling_runs()

    # --- tables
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
    print()
    counts.print_counts(wine_counts, native_counts)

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

    if series:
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
        write_plot_data(bench, series)

    # --- goals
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
    print("whole benchmark: %.0f s" % (time.perf_counter() - started))
    if bench.failed:
        print("some runs failed: the figures above are not to be trusted", file=sys.stderr)
        return 3
    return 0 if met else 1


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


def stop_wine():
    """Ends the benchmark prefix's wineserver and display, whatever happened."""
    def option(name):
        return sys.argv[sys.argv.index(name) + 1] if name in sys.argv[:-1] else ""

    runner = os.path.join(option("--bin"), "wine-run.sh")
    if option("--bin") and option("--bench") and os.path.exists(runner):
        prefix = os.path.join(os.path.abspath(option("--bench")), "wineprefix")
        subprocess.run([runner, "--stop"], env=dict(os.environ, SALVENOR_WINEPREFIX=prefix))


if __name__ == "__main__":
    try:
        sys.exit(main())
    finally:
        stop_wine()
