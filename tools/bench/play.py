"""Plays the benchmark's batches: the page kinds, the script of a batch, and a
Bench that runs a program (natively or under Wine), checks a batch folder and
keeps a failed one. The timing, counting and presentation modules build on it."""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "wine"))
from host_run import host_form, windows_form  # noqa: E402

# Page kinds: name, file under the pages folder, sides as a fraction of N (the
# large pages in fewer sides, so that a batch stays at a few hundred MB).
KINDS = [("G4", "g4_a4_200dpi_p1.tif", 1), ("JPEG", "jpeg_a4_200dpi.tif", 5), ("gray", "gray8_a4_200dpi.tif", 10)]
SHAPES = [("one", "1 document"), ("two", "two-page documents")]
FIRST_IMAGE = 10000001  # image numbers far above the document numbers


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
        command += ["--transcript", host_form(os.path.join(work, "transcript"), mode)]
        if apartment:
            command.append("--com-apartment")
        return command + [host_form(script, mode)]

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


def stop_wine():
    """Ends the benchmark prefix's wineserver and display, whatever happened."""
    def option(name):
        return sys.argv[sys.argv.index(name) + 1] if name in sys.argv[:-1] else ""

    runner = os.path.join(option("--bin"), "wine-run.sh")
    if option("--bin") and option("--bench") and os.path.exists(runner):
        prefix = os.path.join(os.path.abspath(option("--bench")), "wineprefix")
        subprocess.run([runner, "--stop"], env=dict(os.environ, SALVENOR_WINEPREFIX=prefix))
