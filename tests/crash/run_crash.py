#!/usr/bin/env python3
"""A long native batch killed with SIGKILL at random moments (seeded, so every run kills at
the same moments). After each kill the batch folder must hold only what a crash may leave:

- every document reads in libtiff without an error, and each of its pages equals its side's
  image (tags by content, image data byte for byte); a document still being built holds the
  pages appended so far;
- every other .TIF is the copy of its image byte for byte, except that the newest copy may be
  cut short;
- INDEX.DAT and IMAGES.DAT are the start of the whole batch's files: whole lines, the last one
  perhaps cut; every whole line of INDEX.DAT names a document that holds all its pages.

  run_crash.py --host CAPTURE-HOST --export EXPORT-CHECK --samples DIR --work DIR
               [--kills 50] [--seed 13] [--sides 400]
"""
import argparse, os, random, shutil, signal, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "resources"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from run_resources import make_script  # noqa: E402  the long batch of the resource test
from host_run import make_absolute, windows_form  # noqa: E402
from batch_state import Judge, index_problems, libtiff_problems, plan  # noqa: E402


# Faults of the component that these tests find and that it does not mend yet, by name:
# "start-truncates" (StartMultiTiff emptying the name before writing the document, so that a
# crash left the document being begun empty or cut, and the earlier copy under the name gone)
# was one, mended since.
AWAITING = set()


def check_folder(judge, batch, reference):
    """Problems of the batch folder, and facts for the summary."""
    if not os.path.isdir(batch):
        return [], {"no folder": 1}
    index = {}
    problems = []
    for name in ("INDEX.DAT", "IMAGES.DAT"):
        path = os.path.join(batch, name)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        p, whole = index_problems(data, reference[name], name)
        problems += p
        index[name] = (data, whole)
    copies = [int(f[:-4]) for f in os.listdir(batch) if f.endswith(".TIF") and f[:-4].isdigit()]
    last_image = max(copies) if copies else 0
    found, facts, pages_of, cut = judge.judge(batch, last_image, index["INDEX.DAT"][1] + 1)
    problems += found
    if "start-truncates" not in AWAITING:
        problems += cut
    for what in cut:
        print("    awaiting the component (start-truncates): " + what)
    facts["index lines"] = index["INDEX.DAT"][1]
    facts["image lines"] = index["IMAGES.DAT"][1]
    facts["cut lines"] = sum(1 for data, _ in index.values() if data and not data.endswith(b"\r\n"))
    for k, line in enumerate(index["INDEX.DAT"][0].split(b"\r\n")[:index["INDEX.DAT"][1]]):
        n = k + 1
        if pages_of.get(n) != len(judge.documents[n - 1]):
            problems.append("INDEX.DAT line %d names document %d, which does not hold all its pages" % (n, n))
    documents = sorted(os.path.join(batch, "%08d.TIF" % n) for n in pages_of)
    problems += libtiff_problems(documents, decode=False)
    # Decode the documents that were being built, and the newest whole one.
    newest = [os.path.join(batch, "%08d.TIF" % n) for n in pages_of
              if pages_of[n] != len(judge.documents[n - 1])]
    if pages_of:
        newest.append(os.path.join(batch, "%08d.TIF" % max(pages_of)))
    problems += libtiff_problems(sorted(set(newest)), decode=True)
    return problems, facts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--kills", type=int, default=50)
    parser.add_argument("--seed", type=int, default=13)
    parser.add_argument("--sides", type=int, default=400)
    args = parser.parse_args()
    # The host runs in a folder of its own: paths given relative to here must still name the files.
    make_absolute(args, "host", "export", "samples", "work")
    work = args.work
    root = os.path.join(work, "root")
    lines, _, _ = make_script(args.sides, args.sides)
    lines = [line for line in lines if not line.startswith("resources")]
    script = os.path.join(work, "batch.script")
    os.makedirs(work, exist_ok=True)
    with open(script, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))
    judge = Judge(args.samples, plan(lines))
    command = [args.host, "--root", windows_form(root, "native"), "--samples", windows_form(args.samples, "native"),
               "--export", windows_form(args.export, "native"), "--transcript", os.path.join(work, "transcript"), script]
    batch = os.path.join(root, "out", "B0001")

    def fresh():
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(root)

    # The whole batch three times: the shortest time sets the range of the kills (a busy
    # machine makes single runs slow), the last run's index files are the reference.
    spans = []
    for _ in range(3):
        fresh()
        started = time.monotonic()
        whole = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        spans.append(time.monotonic() - started)
        if whole.returncode != 0:
            print("FAILED: the whole batch exits %d" % whole.returncode)
            return 1
    span = min(spans)
    reference = {name: open(os.path.join(batch, name), "rb").read() for name in ("INDEX.DAT", "IMAGES.DAT")}
    problems, facts = check_folder(judge, batch, reference)
    if problems or facts.get("documents") != len(judge.documents):
        print("FAILED: the whole batch does not pass the check:", problems[:5], facts)
        return 1
    print("whole batch: %d sides in %d documents, %.2f s" % (len(judge.sides), len(judge.documents), span))

    rng = random.Random(args.seed)
    failures = 0
    totals = {}
    for k in range(1, args.kills + 1):
        fresh()
        delay = rng.uniform(0.0, span)
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        process.send_signal(signal.SIGKILL)
        process.wait()
        problems, facts = check_folder(judge, batch, reference)
        for name, value in facts.items():
            totals[name] = totals.get(name, 0) + value
        summary = ", ".join("%s %d" % item for item in sorted(facts.items()))
        print("kill %2d at %.3f s: %s%s" % (k, delay, summary, "" if not problems else "  FAILED"))
        for p in problems[:6]:
            print("    " + p)
        failures += bool(problems)
    shutil.rmtree(root, ignore_errors=True)
    print("%d kills, %d with a broken folder; over all kills: %s"
          % (args.kills, failures, ", ".join("%s %d" % item for item in sorted(totals.items()))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
