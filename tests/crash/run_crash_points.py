#!/usr/bin/env python3
"""A simulated crash at every call that changes a file, over the generated batches (native).

The native host's crash point (platform/posix/crash_point.cpp) ends the process with SIGKILL
right after the K-th call that changes a file (SALVENOR_CRASH_AT=K), or in the middle of it
with the part of its effect that a kill may leave (K/part; what each call leaves is listed in
README.md). A first run lists those calls; then every
batch is played once for each crash, and each state that it leaves is checked as a restarted
host would find it:

- every INDEX.DAT and IMAGES.DAT line that ends in CR LF is whole: what the file holds up to
  its last CR LF is the start of what the batch gives that file;
- every document reads as a prefix of its pages (page by page against the batch's own
  document), a copy is its image or the start of it;
- the settings file is old or new: as it was, or as one whole call of the batch left it;
- nothing changed but the folders that the batch made and the settings file;
- a new batch under another name then runs whole (one side, no box before EndBtc, its copy,
  its document, its index lines).

  run_crash_points.py --host CAPTURE-HOST --export EXPORT-CHECK --samples DIR --corpus DIR
                      --work DIR [--batches N] [--seed S] [--first I] [--jobs J]
                      [--keep DIR] [CASE.script...]

Batches with faults that need a mount namespace or another user (a full disk, an unreadable
source) are skipped and counted. A batch with a failing state is kept in --keep as
crash_<seed>_<index>.script, with the crash point of its first failing state.
"""
import argparse
import multiprocessing
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "generated"))
sys.path.insert(0, os.path.join(HERE, "..", "corpus"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
import batch_gen  # noqa: E402
from run_batches import Runner, faults_of, label_of  # noqa: E402  the generated batches' own setup
from check_corpus import Reader, compare  # noqa: E402  the tests' own TIFF reader
from host_run import host_command, host_form, make_absolute  # noqa: E402

SPARE = re.compile(r"[0-9A-F]{8}\.new$|\.[0-9A-F]{8}\.new$")
NOTE_MAGIC = b"MTIFLAST"
PROFILE_WRITES = ("writeProfileString", "replaceProfileString")
RESTART_BATCH = "AFTERCRASH"


def snapshot(root):
    """Every folder (None) and file (its bytes) under root, by path."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            state[os.path.join(folder, name)] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as f:
                state[os.path.join(folder, name)] = f.read()
    return state


def is_index(path):
    return os.path.basename(path).upper() in ("INDEX.DAT", "IMAGES.DAT")


def pages(data):
    reader = Reader(data)
    return reader, [at for at, _ in reader.chain()]


def page_prefix(data, reference):
    """Problems of `data` as a document whose pages are the first pages of `reference`."""
    try:
        doc, chain = pages(data)
        ref, ref_chain = pages(reference)
    except (ValueError, KeyError, IndexError) as e:
        return ["not a readable TIFF (%s)" % e]
    if not chain or len(chain) > len(ref_chain):
        return ["%d pages, the batch's document has %d" % (len(chain), len(ref_chain))]
    found = []
    for i, at in enumerate(chain):
        try:
            compare(ref, ref_chain[i], doc, at, "whole", "page %d" % (i + 1), found)
        except (ValueError, KeyError, IndexError) as e:
            found.append("page %d: %s" % (i + 1, e))
    return found


class Calls:
    """The calls that change a file, from the crash point's list."""

    def __init__(self, data):
        self.calls = []
        # Paths as os.walk names them: the bytes of the names, without "." or empty names (a
        # batch named "." is its root's own folder).
        for line in os.fsdecode(data).splitlines():
            number, operation, rest = line.split(" ", 2)
            path, kind = rest.rsplit(" ", 1)
            self.calls.append((int(number), operation, os.path.normpath(path) if path else path, kind == "part"))

    def folders(self):
        return [path for _, operation, path, _ in self.calls if operation == "createFolder"]

    def settings(self):
        return {path for _, operation, path, _ in self.calls if operation in PROFILE_WRITES}


class Batch:
    def __init__(self, args, slot, text):
        self.a = args
        self.text = text
        self.runner = Runner(args, slot)
        self.work = self.runner.work
        self.root = os.path.join(self.work, "root")
        self.script = os.path.join(self.work, "crash.script")
        with open(self.script, "w", encoding="latin-1", newline="\n") as f:
            f.write(text)

    def prepare(self):
        self.runner.clean(self.root)
        os.makedirs(self.root)
        return self.runner.setup(self.root, faults_of(self.text))

    def play(self, env, script, at=None, log=None):
        v = env.values
        transcript = os.path.join(self.work, "crash.transcript")
        if os.path.exists(transcript):
            os.remove(transcript)
        host_args = ["--root", v["ROOT"], "--samples", v["SAMPLES"], "--export", v["EXPORT"],
                     "--set", "CORPUS=" + v["CORPUS"], "--set", "EXPORTLOG=" + v["EXPORTLOG"],
                     "--transcript", host_form(transcript, "native"), host_form(script, "native")]
        environment = dict(os.environ)
        for variable in ("EXPORT_CHECK_EXIT", "EXPORT_CHECK_LOG", "SALVENOR_CRASH_AT", "SALVENOR_CRASH_LOG"):
            environment.pop(variable, None)
        if at is not None:
            environment["SALVENOR_CRASH_AT"] = at
        if log is not None:
            environment["SALVENOR_CRASH_LOG"] = log
        run = subprocess.run(host_command(self.a, host_args, timeout=60), env=environment,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        out = open(transcript, "rb").read().decode("latin-1") if os.path.exists(transcript) else ""
        return run.returncode, out

    def restart_problems(self, env, settings_line):
        """Problems of a new batch under another name played on the state left."""
        restart = os.path.join(self.work, "restart.script")
        with open(restart, "w", encoding="latin-1", newline="\n") as f:
            f.write("%s\nappopen\nprocess startbtc root=\"${ROOT}\" batch=\"%s\"\nprocess startdoc\n"
                    "process xferimg valueA=0 valueB=0 side0=1 text0=\"1\" image0=\"${SAMPLES}\\\\%s\"\n"
                    "process enddoc 01:R\nprocess endbtc\nappclose\n" % (settings_line, RESTART_BATCH, self.a.sample))
        code, out = self.play(env, restart)
        problems = []
        results = re.findall(r"^> (process \w+).*\n((?:  .*\n)*)= (-?\d+)", out, re.M)
        for event, boxes, result in results:
            if event == "process endbtc":
                break
            if result != "1" or boxes.strip():
                problems.append("the new batch's %s gave %s%s" % (event, result, " with a box" if boxes.strip() else ""))
        if len(results) < 5:
            problems.append("the new batch did not play to its end (exit %d)" % code)
        folder = os.path.join(self.root, RESTART_BATCH)
        sample = open(os.path.join(self.a.samples, self.a.sample), "rb").read()
        names = os.listdir(folder) if os.path.isdir(folder) else []
        tifs = [n for n in names if n.upper().endswith(".TIF")]
        if not tifs:
            problems.append("the new batch left no copy and no document")
        for name in tifs:
            data = open(os.path.join(folder, name), "rb").read()
            if data != sample and page_prefix(data, sample):
                problems.append("the new batch's %s is neither its image nor a document of it" % name)
        for name in names:
            if is_index(name):
                data = open(os.path.join(folder, name), "rb").read()
                if data.count(b"\r\n") != 1 or not data.endswith(b"\r\n"):
                    problems.append("the new batch's %s is not one whole line" % name)
        return problems


def contiguous_versions(path, states, start):
    """The contents of path in states[start:] until it is gone (a later batch may make it again)."""
    versions = []
    for state in states[start:]:
        if path not in state:
            if versions:
                break
            continue
        versions.append(state[path])
    return versions


def script_paths(text, env):
    """What the script's own file commands make or remove: paths, and trees."""
    own, trees = set(), set()
    for line in text.splitlines():
        words = line.split(" ", 2)
        if len(words) < 2 or words[0] not in ("mkdir", "write", "remove", "readonly"):
            continue
        path = env.unix(words[1].strip('"'))
        own.add(path)
        if words[0] == "remove":
            trees.add(path)
        while words[0] == "mkdir" and os.path.dirname(path) != path:
            path = os.path.dirname(path)
            own.add(path)
    return own, trees


def settings_spare(path, settings_file):
    """Whether path is the new file of a settings replacement that a kill stopped before it took
    the file's name: a leftover that the docs name, like a document's spare file."""
    folder, name = os.path.split(settings_file)
    return os.path.dirname(path) == folder and re.fullmatch(r"\.%s\.[0-9A-Za-z]{6}" % re.escape(name),
                                                             os.path.basename(path)) is not None


def state_problems(state, before, after_states, k, initial, calls, settings, own=(), own_trees=()):
    """Problems of the state left by the crash at call k (1-based), against the state before
    the call (`before`) and the states after each whole call (after_states[j] after call j + 1;
    the last one, the batch's end)."""
    problems = []
    folders = calls.folders()
    for path in sorted(set(state) | set(initial)):
        old, new = initial.get(path, False), state.get(path, False)
        if old == new:
            continue
        if path in settings:
            # Whole writes of the settings: a call that names the file in another way (opened and
            # written as a plain file) leaves no version of it.
            allowed = {initial.get(path), after_states[-1].get(path)} | {
                s.get(path) for s, c in zip(after_states, calls.calls) if c[1] in PROFILE_WRITES or c[2] != path}
            if new is False and path not in initial:
                continue
            if new not in allowed:
                problems.append("the settings file %s is neither as it was%s nor as a whole write left it (%d bytes)"
                                % (path, " (missing)" if path not in initial else "", len(new) if new else 0))
            continue
        if path in own or any(path.startswith(f + os.sep) for f in own_trees):
            continue
        if any(settings_spare(path, s) for s in settings):
            continue
        if not any(path == f or path.startswith(f + os.sep) for f in folders):
            problems.append("%s changed outside the batch folders and the settings file" % path)
            continue
        if new is False or new is None:
            continue
        versions = ([before[path]] if path in before else []) + contiguous_versions(path, after_states, k - 1)
        versions = [v for v in versions if v is not None]
        if new in versions or SPARE.search(path):
            continue
        if is_index(path):
            whole = new[:new.rfind(b"\r\n") + 2] if b"\r\n" in new else b""
            if not any(v.startswith(whole) for v in versions):
                problems.append("%s: a line that ends in CR LF is not whole" % path)
            continue
        # The copy that the crash stopped may be cut short; nothing else may.
        crashed = calls.calls[k - 1]
        if crashed[1] == "copyFileNoOverwrite" and crashed[2] == path and any(v.startswith(new) for v in versions):
            continue
        found = None
        for v in versions:
            if v[8:16] == NOTE_MAGIC:
                p = page_prefix(new, v)
                if not p:
                    found = []
                    break
                found = found or p
        if found is None:
            found = ["neither a document of the batch nor one of its copies"]
        if found:
            problems.append("%s: %s" % (path, "; ".join(found[:2])))
    return problems


def check_batch(args, slot, index, text):
    """(states checked, failing states [(crash point, problems)], skipped)"""
    batch = Batch(args, slot, text)
    env = batch.prepare()
    if env is None:
        return 0, [], True
    log = os.path.join(batch.work, "crash.log")
    if os.path.exists(log):
        os.remove(log)
    batch.play(env, batch.script, log=log)
    calls = Calls(open(log, "rb").read() if os.path.exists(log) else b"")
    # What the script made itself before the plug-in's first change.
    env = batch.prepare()
    batch.play(env, batch.script, at="1/before")
    initial = snapshot(batch.root)
    settings_lines = [l for l in text.splitlines() if l.startswith("settings ")]
    settings_line = settings_lines[-1] if settings_lines else "settings ${ROOT}\\capture.ini"
    settings = calls.settings() | {env.unix(l.split(" ", 1)[1].strip().strip('"')) for l in settings_lines}
    own, own_trees = script_paths(text, env)
    points = []
    for number, _, _, part in calls.calls:
        if part:
            points.append(("%d/part" % number, number))
        points.append(("%d" % number, number))
    states = {}
    restarts = {}
    for at, number in points:
        env = batch.prepare()
        code, _ = batch.play(env, batch.script, at=at)
        if code not in (-9, 137):
            restarts[at] = ["the crash point %s did not end the host (exit %d)" % (at, code)]
        states[at] = snapshot(batch.root)
        restarts.setdefault(at, batch.restart_problems(env, settings_line))
    env = batch.prepare()
    batch.play(env, batch.script)
    end = snapshot(batch.root)
    batch.runner.clean(batch.root)
    after = [states["%d" % c[0]] for c in calls.calls] + [end]
    failing = []
    for at, number in points:
        before = after[number - 2] if number >= 2 else initial
        problems = state_problems(states[at], before, after, number, initial, calls, settings, own, own_trees) + \
            restarts[at]
        if problems:
            what = calls.calls[number - 1]
            failing.append(("%s (%s %s)" % (at, what[1], what[2]), problems))
    return len(points), failing, False


def check_item(item):
    """One batch in a worker process, with a work folder of its own."""
    args, index, text = item
    try:
        return (index, text) + check_batch(args, os.getpid(), index, text)
    except OSError as e:
        print("batch %s not played: %s" % (index, e), file=sys.stderr)
        return index, text, 0, [], True
    except Exception as e:  # the runner's own fault: named, and the other batches go on
        return index, text, 0, [("(the runner)", ["the runner failed: %r" % e])], False


def scripts(args):
    """(name, text) of each batch to play."""
    if args.cases:
        return [(os.path.basename(path), open(path, encoding="latin-1").read()) for path in args.cases]
    indices = range(args.first, args.first + args.batches)
    return [(i, batch_gen.generate(args.seed, i, "native").text()) for i in indices]


def main():
    p = argparse.ArgumentParser()
    for name in ("host", "export", "samples", "corpus", "work"):
        p.add_argument("--" + name, required=True)
    for name, default in (("batches", 10), ("seed", 1), ("first", 0), ("jobs", 1)):
        p.add_argument("--" + name, type=int, default=default)
    p.add_argument("--keep", default="")
    p.add_argument("--sample", default="g4_a4_200dpi_p1.tif", help="the new batch's image, in --samples")
    p.add_argument("--show", type=int, default=3, help="problems shown per failing state")
    p.add_argument("--known-ok", action="store_true",
                   help="a state whose problems all match KNOWN does not fail the run")
    p.add_argument("cases", nargs="*")
    args = p.parse_args()
    args.mode, args.plugin, args.wine_run = "native", "", ""
    make_absolute(args, "host", "export", "samples", "corpus", "work", "keep")
    os.environ["GENERATED_NAMESPACE"] = "0"
    os.makedirs(args.work, exist_ok=True)
    start = time.time()
    items = scripts(args)
    with multiprocessing.Pool(max(1, min(args.jobs, len(items)))) as pool:
        results = pool.map(check_item, [(args, index, text) for index, text in items], chunksize=1)
    states = sum(r[2] for r in results)
    skipped = sum(1 for r in results if r[4])
    failed_states = 0
    new = 0
    for index, text, count, failing, _ in sorted(results, key=lambda r: str(r[0])):
        if not failing:
            continue
        failed_states += len(failing)
        unknown = [f for f in failing if not all(known(p) for p in f[1])]
        new += len(unknown)
        print("FAILED: batch %s (seed %d): %d of %d crash states" % (index, args.seed, len(failing), count))
        for at, problems in (unknown or failing)[:args.show]:
            print("  crash at %s:" % at)
            for problem in problems[:args.show]:
                print("    " + (known(problem) + ": " if known(problem) else "") + problem)
        if args.keep and not args.cases:
            os.makedirs(args.keep, exist_ok=True)
            name = os.path.join(args.keep, "crash_%d_%s.script" % (args.seed, index))
            with open(name, "w", encoding="latin-1", errors="replace", newline="\n") as f:
                f.write("# Generated batch %s of seed %d; first failing crash state %s: %s\n"
                        % (index, args.seed, failing[0][0], failing[0][1][0][:150]))
                f.write(text)
            print("  kept as " + name)
    print("%d crash states checked over %d batches (seed %d, from %d), %d skipped, %d failing (%d with a new "
          "problem), in %.0f s" % (states, len(items) - skipped, args.seed, args.first, skipped, failed_states, new,
                                    time.time() - start))
    for index, text, count, failing, _ in results:
        shows = re.findall(r"^# shows: (.*)$", text, re.M)
        if shows and not any(shows[0] in p for _, problems in failing for p in problems + [known(p) or "" for p in problems]):
            print("%s no longer shows %r: its mend has landed; take it out of KNOWN" % (index, shows[0]))
    return 1 if new or (failed_states and not args.known_ok) else 0


# Problems found and not yet mended here, by what they say: a state all of whose problems
# match one is counted, and with --known-ok does not fail the run.
KNOWN = []


def known(problem):
    return label_of(problem, KNOWN)


if __name__ == "__main__":
    sys.exit(main())
