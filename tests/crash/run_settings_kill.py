#!/usr/bin/env python3
"""The host killed with SIGKILL while EndBtc writes the settings file: at a seeded random
moment within the write, measured first by a run that is not killed. After each kill the
settings file must be the old one or the new one, byte for byte: never empty, cut or mixed.
A file that a kill leaves beside it is counted and removed, not judged.

The settings file holds the host's own sections (SIZE KiB of them) before the plug-in's, so
that its write takes long enough to be hit.

  run_settings_kill.py --host CAPTURE-HOST --samples DIR --work DIR
                       [--mode wine --plugin DLL [--wine-run SCRIPT]]
                       [--kills 12] [--seed 5] [--size-kb 2048]

CTest makes 12 kills in each build; a longer run is the same command with --kills 200.
"""
import argparse, os, random, shutil, signal, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from host_run import add_host_arguments, host_command, host_form, make_absolute, windows_form  # noqa: E402

NAME = "settings.ini"


def old_settings(size_kb):
    lines = ["[Host]"]
    size = 8
    while size < size_kb * 1024:
        lines.append("Key%05d=<the host's own value %05d>" % (len(lines), len(lines)))
        size += len(lines[-1]) + 2
    lines += ["[OutputSPTIF]", "DocIndex=<1>", "ImgIndex=<1>", "ResetType=<2>", "LastImage=<41>"]
    return "".join(line + "\r\n" for line in lines).encode()


SCRIPT = ["settings ${SETTINGS}", "appopen", "process startbtc root=${ROOT} batch=B1", "process startdoc",
          "process xferimg side0=1 text0=\"00000000000\" image0=${SAMPLES}\\gray8_small.tif",
          "process enddoc 01:A", "answer ok", "process endbtc"]


def state(folder):
    """What the settings folder shows: its names, and the settings file's identity and size."""
    try:
        names = tuple(sorted(os.listdir(folder)))
        st = os.stat(os.path.join(folder, NAME))
        return names, st.st_ino, st.st_size, st.st_mtime_ns
    except OSError:
        return None


def children(pid):
    try:
        return [int(p) for p in open("/proc/%d/task/%d/children" % (pid, pid)).read().split()]
    except OSError:
        return []


def plugin_process(pid):
    """The process that runs the plug-in, below `pid`: the deepest one whose command line
    names capture-host (natively the host under `timeout`; under Wine the Windows process that
    wine-run.sh's `timeout` starts, which `wine` became). None once it has ended."""
    found = None
    for child in children(pid):
        try:
            line = open("/proc/%d/cmdline" % child, "rb").read()
        except OSError:
            continue
        below = plugin_process(child)
        if below is not None:
            return below
        if b"capture-host" in line:
            found = child
    return found


class Run:
    def __init__(self, args):
        self.args = args
        self.root = os.path.join(args.work, "root")
        self.folder = os.path.join(args.work, "settings")
        self.settings = os.path.join(self.folder, NAME)
        self.script = os.path.join(args.work, "endbtc.script")
        self.old = old_settings(args.size_kb)
        with open(self.script, "w", newline="\n") as f:
            f.write("".join(line + "\n" for line in SCRIPT))

    def fresh(self):
        for path in (self.root, self.folder):
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
        with open(self.settings, "wb") as f:
            f.write(self.old)

    def start(self):
        mode = self.args.mode
        command = host_command(self.args, [
            "--root", windows_form(self.root, mode), "--samples", windows_form(self.args.samples, mode),
            "--set", "SETTINGS=" + windows_form(self.settings, mode),
            "--transcript", host_form(os.path.join(self.args.work, "transcript"), mode),
            host_form(self.script, mode)])
        return subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def play(self, delay=None):
        """One run, killed `delay` seconds after the settings folder first changes (None: not
        killed). Gives the seconds from that change until the folder was still again."""
        self.fresh()
        before = state(self.folder)
        started = self.start()
        seen, last, changed_at, killed = before, None, None, False
        while started.poll() is None:
            now = state(self.folder)
            t = time.perf_counter()
            if now != seen:
                seen, last = now, t
                if changed_at is None:
                    changed_at = t
            if delay is not None and changed_at is not None and not killed and t >= changed_at + delay:
                pid = plugin_process(started.pid)
                if pid is not None:
                    os.kill(pid, signal.SIGKILL)
                killed = True
        started.wait()
        if state(self.folder) != seen:
            last = time.perf_counter()
        return (last - changed_at) if changed_at is not None else None

    def judge(self):
        data = open(self.settings, "rb").read() if os.path.exists(self.settings) else None
        beside = [n for n in os.listdir(self.folder) if n != NAME]
        if data == self.old:
            return "old", beside
        if data == self.new:
            return "new", beside
        return ("missing" if data is None else "damaged (%d bytes)" % len(data)), beside


def main():
    parser = argparse.ArgumentParser()
    add_host_arguments(parser)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--kills", type=int, default=12)
    parser.add_argument("--seed", type=int, default=5)
    parser.add_argument("--size-kb", type=int, default=2048)
    args = parser.parse_args()
    make_absolute(args, "host", "plugin", "wine_run", "samples", "work")
    os.makedirs(args.work, exist_ok=True)
    run = Run(args)
    window = run.play()
    run.new = open(run.settings, "rb").read()
    if window is None or run.new == run.old:
        print("FAILED: the run that is not killed did not write the settings file")
        return 1
    print("the settings write takes %.2f ms (%d bytes)" % (window * 1000, len(run.old)))
    rng = random.Random(args.seed)
    counts, left = {}, 0
    for k in range(args.kills):
        delay = rng.uniform(0, window * 1.2)
        run.play(delay)
        outcome, beside = run.judge()
        counts[outcome] = counts.get(outcome, 0) + 1
        left += 1 if beside else 0
        if outcome not in ("old", "new"):
            print("kill %d, %.3f ms into the write: the settings file is %s" % (k + 1, delay * 1000, outcome))
    damaged = sum(n for outcome, n in counts.items() if outcome not in ("old", "new"))
    print("%d kills (%s): %d old, %d new, %d damaged or missing; %d left a file beside it" %
          (args.kills, args.mode, counts.get("old", 0), counts.get("new", 0), damaged, left))
    return 1 if damaged else 0


if __name__ == "__main__":
    sys.exit(main())
