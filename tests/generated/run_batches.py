#!/usr/bin/env python3
"""Plays generated batches through capture-host and checks what each one leaves behind.

  run_batches.py --mode native|wine --host HOST --export EXPORT-CHECK --samples DIR
                 --corpus DIR --work DIR [--plugin DLL --wine-run SCRIPT]
                 [--batches N] [--seed S] [--first I] [--jobs J] [--keep DIR]
                 [--no-shrink] [CASE.script...]

Without case files it plays batches I to I+N-1 of seed S (batch_gen.py), J at a time; with
them it plays those scripts (kept regression cases). A batch whose checker finds problems is
shrunk to a short script that shows the same kind of problem (delta debugging over its
lines), written to --keep as gen_<seed>_<index>.script, and makes the exit status 1.

Faults that need the runner: a full disk is a tmpfs mounted at ${ROOT}\\full in a mount
namespace of the run's own (root, or an unprivileged user namespace; without one such
batches are skipped and counted); an unreadable source needs a host that is not root, so
natively such batches run the host as user nobody.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "crash"))
import batch_check  # noqa: E402
import batch_gen  # noqa: E402
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from host_run import add_host_arguments, host_command, host_form, make_absolute, windows_form  # noqa: E402
from run_disk_full import namespace_prefix  # noqa: E402

NOBODY = 65534


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def faults_of(text):
    return [l[len("# fault: "):].strip() for l in text.split("\n") if l.startswith("# fault: ")]


class Runner:
    def __init__(self, args, slot):
        self.a = args
        self.slot = slot
        self.work = os.path.join(args.work, "w%d" % slot)
        os.makedirs(self.work, exist_ok=True)
        self.prefix = os.path.join(self.work, "wineprefix")
        if args.mode == "wine":
            # A fresh prefix for every run, made by wine-run.sh at the first batch.
            shutil.rmtree(self.prefix, ignore_errors=True)
        self.namespace = os.environ.get("GENERATED_NAMESPACE") == "1"
        self.skipped = 0
        self.plays = 0
        self.persistent = False

    def values(self, root):
        m = self.a.mode
        return {"ROOT": windows_form(root, m), "SAMPLES": windows_form(self.a.samples, m),
                "CORPUS": windows_form(self.a.corpus, m), "EXPORT": windows_form(self.a.export, m),
                "EXPORTLOG": windows_form(os.path.join(self.work, "export.log"), m) if m == "wine"
                else os.path.join(self.work, "export.log")}

    def setup(self, root, faults):
        """Makes the runner's files; False when a fault cannot be made here."""
        env = batch_check.Env(self.values(root), self.a.mode, faults)
        for fault in faults:
            w = fault.split()
            if w[0] in ("unreadable", "readonly"):
                path = env.unix(w[1])
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.copyfile(env.unix(w[2]), path)
                os.chmod(path, 0 if w[0] == "unreadable" else 0o444)
            elif w[0] == "disk-full":
                if not self.namespace:
                    return None
                mnt = os.path.join(root, "full")
                os.makedirs(mnt, exist_ok=True)
                if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%sk,mode=0777" % w[1], "tmpfs", mnt]).returncode:
                    return None
                with open(os.path.join(mnt, "filler"), "wb") as f:
                    f.write(b"\0" * (int(w[2]) * 1024))
        return env

    def clean(self, root):
        full = os.path.join(root, "full")
        if os.path.ismount(full):
            subprocess.run(["umount", "-l", full])
        shutil.rmtree(root, ignore_errors=True)

    def run_host(self, env, faults, root, text, transcript):
        """One host process over the script `text`: its transcript, then "exit N"."""
        script = os.path.join(self.work, "case.script")
        with open(script, "w", encoding="latin-1", newline="\n") as f:
            f.write(text)
        if os.path.exists(transcript):
            os.remove(transcript)
        v = env.values
        m = self.a.mode
        host_args = ["--root", v["ROOT"], "--samples", v["SAMPLES"], "--export", v["EXPORT"],
                     "--set", "CORPUS=" + v["CORPUS"], "--set", "EXPORTLOG=" + v["EXPORTLOG"],
                     "--transcript", host_form(transcript, m), host_form(script, m)]
        if "apartment" in faults:
            host_args.insert(0, "--com-apartment")
        environment = dict(os.environ)
        for variable in ("EXPORT_CHECK_EXIT", "EXPORT_CHECK_LOG"):
            environment.pop(variable, None)
        if m == "wine":
            environment["SALVENOR_WINEPREFIX"] = self.prefix
        command = host_command(self.a, host_args, timeout=120 if m == "wine" else 60)
        if m == "native" and any(f.startswith("unreadable") for f in faults):
            for folder, dirs, files in os.walk(root):
                for name in dirs + files:
                    os.lchown(os.path.join(folder, name), NOBODY, NOBODY)
            os.chown(root, NOBODY, NOBODY)
            os.chmod(self.work, 0o777)
            command = ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"] + command
        run = subprocess.run(command, env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if m == "wine" and not self.persistent:
            # The prefix is made now: its wineserver stays up between the batches, until
            # wine-run.sh --stop ends it.
            self.persistent = True
            subprocess.Popen(["wineserver", "-p"], env=dict(environment, WINEPREFIX=self.prefix),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        return (read(transcript) or b"").decode("latin-1") + "exit %d\n" % run.returncode

    def play(self, text):
        """Problems of one script, or None when it cannot be played here."""
        self.plays += 1
        # A root of its own for each batch: a wineserver that still holds a folder of the
        # last one open never meets it again.
        root = os.path.join(self.work, "root%d" % (self.plays % 2))
        self.clean(root)
        os.makedirs(root)
        faults = faults_of(text)
        env = self.setup(root, faults)
        if env is None:
            self.clean(root)
            self.skipped += 1
            return None
        before = {}
        for folder, dirs, files in os.walk(root):
            for name in dirs:
                before[os.path.join(folder, name)] = None
            for name in files:
                before[os.path.join(folder, name)] = read(os.path.join(folder, name))
        transcript = os.path.join(self.work, "case.transcript")
        log = os.path.join(self.work, "export.log")
        if os.path.exists(log):
            os.remove(log)
        out = ""
        # A line "# host run" ends one host process and starts the next over the same files.
        for part in re.split(r"(?m)^# host run\n", text):
            out += self.run_host(env, faults, root, part, transcript)
        log_text = read(log)
        results = batch_check.check_all(text, out, env, before,
                                        log_text.decode("latin-1") if log_text is not None else None, read)
        problems = min(results, key=len) if results[-1] else []
        # A known fault read by another variant of the model names the batch's fault.
        labels = [known(r[0]) for r in results if r and known(r[0])]
        if problems and labels and not known(problems[0]):
            problems = ["%s (as another reading of the batch shows)" % next(
                r[0] for r in results if r and known(r[0]))] + problems
        self.last_transcript = out
        self.clean(root)
        return problems


# Faults of the plug-in that are known and being mended; a batch whose first problem is one
# of them is counted under it, and the rest are new.
KNOWN = []


def label_of(problem, table):
    """The label of the first (pattern, label) of table whose pattern the problem matches, or None."""
    return next((label for pattern, label in table if re.search(pattern, problem)), None)


def known(problem):
    return label_of(problem, KNOWN)


def signature(problem):
    """The kind of a problem: its words without numbers, paths and quoted texts."""
    text = re.sub(r"^event \d+ .*? --: ", "", problem)
    text = re.sub(r"\[[^\]]*\]|\{.*\}", "_", text)
    text = re.sub(r"/tmp\S*|'[^']*'|\"[^\"]*\"|\$\{[A-Z]+\}[^ :,]*|\d+", "_", text)
    return text[:80]


def shrink(runner, text, want, budget):
    """Delta debugging over the script's lines: the shortest script found whose problems still
    have the signature `want`."""
    lines = text.split("\n")
    lines = [l for l in lines if l.strip()]

    def fails(candidate):
        problems = runner.play("\n".join(candidate) + "\n")
        # A script that the host cannot play to its end (a placeholder whose fit line went)
        # shows nothing of the plug-in.
        return problems is not None and not any("did not play the script" in p for p in problems) and \
            any(signature(p) == want for p in problems)

    n = 2
    while len(lines) >= 2 and budget > 0:
        chunk = max(1, len(lines) // n)
        reduced = False
        for start in range(0, len(lines), chunk):
            candidate = lines[:start] + lines[start + chunk:]
            budget -= 1
            if candidate and fails(candidate):
                lines = candidate
                n = max(n - 1, 2)
                reduced = True
                break
            if budget <= 0:
                break
        if not reduced:
            if chunk == 1:
                break
            n = min(n * 2, len(lines))
    return "\n".join(lines) + "\n"


def work_slot(args, slot, indices, queue):
    runner = Runner(args, slot)
    found = []
    errors = 0
    for index, text in indices:
        try:
            problems = runner.play(text)
        except OSError as e:
            # The runner's own files (the machine's disk, not a batch's): the batch is
            # counted as not played.
            errors += 1
            print("batch %s not played: %s" % (index, e), file=sys.stderr)
            time.sleep(1)
            continue
        if problems:
            found.append((index, text, problems, runner.last_transcript))
    queue.put((runner.plays - errors, runner.skipped + errors, found))


def main():
    p = argparse.ArgumentParser()
    add_host_arguments(p)
    p.add_argument("--export", required=True)
    p.add_argument("--samples", required=True)
    p.add_argument("--corpus", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--batches", type=int, default=100)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--first", type=int, default=0)
    p.add_argument("--jobs", type=int, default=1)
    p.add_argument("--keep", default="")
    p.add_argument("--no-shrink", action="store_true")
    p.add_argument("--shrink-budget", type=int, default=400)
    p.add_argument("--show", type=int, default=3, help="problems shown per failing batch")
    p.add_argument("--known-ok", action="store_true",
                   help="a batch whose first problem is a known fault (KNOWN) does not fail the run")
    p.add_argument("cases", nargs="*")
    args = p.parse_args()
    make_absolute(args, "host", "export", "samples", "corpus", "work", "plugin", "wine_run", "keep")
    if os.environ.get("GENERATED_NAMESPACE") is None:
        prefix = namespace_prefix()
        if prefix is not None:
            os.environ["GENERATED_NAMESPACE"] = "1"
            return subprocess.run(prefix + [sys.executable, os.path.abspath(__file__)] + sys.argv[1:]).returncode
        os.environ["GENERATED_NAMESPACE"] = "0"
    os.makedirs(args.work, exist_ok=True)
    start = time.time()
    if args.cases:
        items = [(os.path.basename(c), open(c, encoding="latin-1").read()) for c in args.cases]
    else:
        items = [(i, batch_gen.generate(args.seed, i, args.mode).text())
                 for i in range(args.first, args.first + args.batches)]
    import multiprocessing
    queue = multiprocessing.Queue()
    jobs = max(1, min(args.jobs, len(items)))
    procs = [multiprocessing.Process(target=work_slot, args=(args, s, items[s::jobs], queue)) for s in range(jobs)]
    for proc in procs:
        proc.start()
    results = []
    while len(results) < len(procs):
        try:
            results.append(queue.get(timeout=5))
        except Exception:
            if not any(proc.is_alive() for proc in procs) and queue.empty():
                print("a worker ended without its results")
                return 2
    for proc in procs:
        proc.join()
    skipped = sum(r[1] for r in results)
    found = sorted((f for r in results for f in r[2]), key=lambda f: str(f[0]))
    kinds = {}
    for index, text, problems, _ in found:
        sig = known(problems[0]) or signature(problems[0])
        kinds.setdefault(sig, []).append(index)
    runner = Runner(args, jobs)
    shown = set()
    for index, text, problems, transcript in found:
        print("FAILED: batch %s (seed %d): %d problems" % (index, args.seed, len(problems)))
        for problem in problems[:args.show]:
            print("  " + problem)
        want = signature(problems[0])
        label = known(problems[0]) or want
        if args.no_shrink or args.cases or label in shown:
            continue
        shown.add(label)
        small = shrink(runner, text, want, args.shrink_budget)
        print("  shrunk to %d lines:" % len(small.strip().split("\n")))
        for line in small.strip().split("\n"):
            print("    | " + line[:200])
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            name = os.path.join(args.keep, "gen_%d_%s.script" % (args.seed, index))
            with open(name, "w", encoding="latin-1", newline="\n") as f:
                f.write("# Generated batch %s of seed %d (%s), shrunk: %s\n" % (index, args.seed, args.mode, problems[0][:150]))
                f.write(small)
            print("  kept as " + name)
    if args.mode == "wine":
        for s in range(jobs + 1):
            env = dict(os.environ, SALVENOR_WINEPREFIX=os.path.join(args.work, "w%d" % s, "wineprefix"))
            subprocess.run([args.wine_run, "--stop"], env=env)
    print("kinds of problem (by each failing batch's first problem):")
    for sig, where in sorted(kinds.items(), key=lambda kv: -len(kv[1])):
        print("  %6d x %s (first: batch %s)" % (len(where), sig, where[0]))
    print("%d batches played (%s, seed %d, from %d), %d skipped (no namespace for a full disk, or not played), %d failed, in %.0f s" % (
        len(items) - skipped, args.mode, args.seed, args.first, skipped, len(found), time.time() - start))
    new = sum(1 for f in found if not known(f[2][0]))
    print("%d failed with a known fault, %d with a new one" % (len(found) - new, new))
    if args.cases:
        failed = {str(f[0]) for f in found}
        for name, text in items:
            shows = re.findall(r"^# shows: (.*)$", text, re.M)
            if shows and name not in failed:
                print("%s no longer shows %r: its mend has landed; take it out of KNOWN" % (name, shows[0]))
    return 1 if new or (found and not args.known_ok) else 0


if __name__ == "__main__":
    sys.exit(main())
