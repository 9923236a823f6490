#!/usr/bin/env python3
"""A batch whose folder lies on a small file system that fills in mid-batch: a size-limited
tmpfs mounted for the test in a mount namespace of its own (as root, or unprivileged through
a user namespace), so that it is gone whatever happens to the test.

The batch is played twice on a fresh file system of the same size, so it fills at the same
side both times: once to its end, after which every document must hold only whole pages
(each equal to one of its document's sides, in order) and every message box must be one of
the plug-in's own; and once cancelled after the same sides, after which AbortBtc must have
removed the batch folder.

  run_disk_full.py --host CAPTURE-HOST --samples DIR --export PROGRAM --work DIR
                   [--size-kb 2048] [--sides 120] [--mode wine --plugin DLL --wine-run SCRIPT]

When no namespace or no tmpfs can be made, the test says why and exits 77 (CTest: skipped).
"""
import argparse, os, re, shutil, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "resources"))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from run_resources import make_script  # noqa: E402  the long batch of the resource test
from host_run import add_host_arguments, host_command, host_form, make_absolute, windows_form  # noqa: E402
from batch_state import Judge, libtiff_problems, plan  # noqa: E402

SKIPPED = 77

# The boxes that a full disk may bring, as the plug-in words them (caption, text).
MESSAGES = [
    ("Information", r"Copy .+\\nto .+\\nfailed"),
    ("Information", r".+\\(INDEX|IMAGES)\.DAT : Write file failed"),
    ("Information", r"Saving of multi-TIFF Failed"),
    ("Information", r"Creation of multi-TIFF Failed"),
    ("Information", r".+\\(INDEX|IMAGES)\.DAT : Close file failed"),
]


def namespace_prefix():
    """The command that runs a program in a mount namespace of its own, or None."""
    tries = [["unshare", "--mount", "--propagation", "private"]] if os.geteuid() == 0 else []
    tries.append(["unshare", "--user", "--map-root-user", "--mount", "--propagation", "private"])
    for prefix in tries:
        r = subprocess.run(prefix + ["true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if r.returncode == 0:
            return prefix
    return None


def in_own_namespace(args, inside, script):
    """Runs `inside(args)` when already in the test's own mount namespace, else the script
    again in one (its tmpfs then vanishes with it); SKIPPED where none can be made."""
    if args.inside:
        return inside(args)
    os.makedirs(args.work, exist_ok=True)
    prefix = namespace_prefix()
    if prefix is None:
        print("SKIP: no mount namespace can be made here (not root, and no unprivileged user namespaces)")
        return SKIPPED
    return subprocess.run(prefix + [sys.executable, os.path.abspath(script), "--inside"] + sys.argv[1:]).returncode


def boxes(transcript):
    return re.findall(r'box caption="([^"]*)" text="((?:[^"\\]|\\.)*)"', transcript)


def script_lines(sides, end):
    lines, _, _ = make_script(sides, sides)
    lines = [l for l in lines if not l.startswith("resources") and l != "strict on"]
    if end == "abort":
        at = lines.index("process endbtc")
        lines[at] = "process abort"
    return lines


def on_tmpfs(args, size_kb, body):
    """In the namespace: mounts a tmpfs of size_kb at work/mnt, returns body(args, mnt), and
    unmounts. Under Wine the prefix's wineserver is started in the namespace too (it opens
    the files), and stopped before the unmount."""
    mnt = os.path.join(args.work, "mnt")
    os.makedirs(mnt, exist_ok=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % size_kb, "tmpfs", mnt])
    if r.returncode != 0:
        print("SKIP: tmpfs cannot be mounted here (mount exits %d)" % r.returncode)
        return SKIPPED
    try:
        return body(args, mnt)
    finally:
        if args.mode == "wine":
            subprocess.run([args.wine_run, "--stop"])
        subprocess.run(["umount", mnt])


def inside(args):
    """In the namespace: play the two runs on the tmpfs and judge them."""
    return on_tmpfs(args, args.size_kb, play_both)


def play(args, mnt, end):
    for entry in os.listdir(mnt):
        shutil.rmtree(os.path.join(mnt, entry), ignore_errors=True)
    # A file of the run before that Wine still holds open for a moment keeps its blocks
    # taken, and this run would then fill the disk sooner: start on an empty one.
    deadline = time.time() + 20
    while shutil.disk_usage(mnt).used > 64 * 1024 and time.time() < deadline:
        time.sleep(0.1)
    lines = script_lines(args.sides, end)
    script = os.path.join(args.work, "disk_full_%s.script" % end)
    with open(script, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in lines))
    transcript = os.path.join(args.work, "disk_full_%s.transcript" % end)
    if os.path.exists(transcript):
        os.remove(transcript)
    mode = args.mode
    subprocess.run(host_command(args, ["--root", windows_form(mnt, mode), "--samples", windows_form(args.samples, mode),
                                       "--export", windows_form(args.export, mode),
                                       "--transcript", host_form(transcript, mode), host_form(script, mode)],
                                timeout=200),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    return lines, open(transcript, encoding="latin-1").read()


def play_both(args, mnt):
    failures = []
    lines, transcript = play(args, mnt, "end")
    seen = boxes(transcript)
    if not seen:
        failures.append("the file system did not fill: no message box (make --size-kb smaller)")
    kinds = {}
    for caption, text in seen:
        for k, (c, pattern) in enumerate(MESSAGES):
            if caption == c and re.fullmatch(pattern, text):
                kinds[k] = kinds.get(k, 0) + 1
                break
        else:
            failures.append("a box that is not the plug-in's own: %s / %s" % (caption, text))
    for k, count in sorted(kinds.items()):
        print("  %3d x %s" % (count, MESSAGES[k][1].replace("\\\\", "\\")))
    batch = os.path.join(mnt, "out", "B0001")
    judge = Judge(args.samples, plan(lines))
    found, facts, pages_of, cut = judge.judge(batch, 0, subsequence=True)
    failures += found + cut
    documents = [os.path.join(batch, "%08d.TIF" % n) for n in sorted(pages_of)]
    failures += libtiff_problems(documents, decode=True)
    for name in ("INDEX.DAT", "IMAGES.DAT"):
        path = os.path.join(batch, name)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        facts[name + " lines"] = data.count(b"\r\n")
        if data and not data.endswith(b"\r\n"):
            failures.append("%s ends in a cut line" % name)
    used = shutil.disk_usage(mnt)
    print("  full run: %s; %d of %d KiB used" % (", ".join("%s %d" % i for i in sorted(facts.items())),
                                              (used.total - used.free) // 1024, used.total // 1024))
    short = sum(1 for n, pages in pages_of.items() if pages < len(judge.documents[n - 1]))
    print("  %d documents, %d of them without the pages that did not fit" % (len(pages_of), short))
    if short == 0 and not any(k in kinds for k in (2, 3)):
        failures.append("no document append or start failed: the test did not reach the component")

    _, transcript = play(args, mnt, "abort")
    if os.path.exists(batch):
        failures.append("AbortBtc left the batch folder: %s" % sorted(os.listdir(batch))[:5])
    if len(boxes(transcript)) != len(seen):
        failures.append("the cancelled run showed %d boxes, the full run %d" % (len(boxes(transcript)), len(seen)))
    for f in failures:
        print("FAILED: " + f)
    print("disk full (%s): %s" % (args.mode, "passed" if not failures else "FAILED"))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    add_host_arguments(parser)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--size-kb", type=int, default=2048)
    parser.add_argument("--sides", type=int, default=120)
    parser.add_argument("--inside", action="store_true")
    args = parser.parse_args()
    make_absolute(args, "work", "host", "samples", "export", "plugin", "wine_run")
    return in_own_namespace(args, inside, __file__)


if __name__ == "__main__":
    sys.exit(main())
