#!/usr/bin/env python3
"""Short batches on a small file system that fills at a chosen moment and gets its space
back: a size-limited tmpfs mounted for the test in a mount namespace of its own, as in
run_disk_full.py. A filler file takes all but a few pages of it before the script starts,
and the script removes the filler when the disk is to have room again.

  run_full_disk_cases.py --host CAPTURE-HOST --samples DIR --work DIR
                         [--mode wine --plugin DLL --wine-run SCRIPT] [CASE...]

Cases:
  index_cut   an INDEX.DAT line that the full disk cuts is taken back whole, so that the
              line written once there is room again follows a whole line
  copy_cut    a copy cut short by the full disk leaves no file under the image's name, so
              that the next side, once there is room, is copied under that name
  short_copy  (no filler) an image that cannot be read to the size that its file system
              gives it (a kernel file that says 4096 bytes and gives fewer) makes a
              failed copy, which leaves no file under the image's name
  settings_lf, settings_page
              (no page free) EndBtc's write of the settings file, which lies on the full
              disk, leaves the old file or the new one, byte for byte, with nothing beside
              it: a file of LF-only lines (Wine's own writer rewrites it with CR LF, so it
              grows and is cut) and a CR LF file that ends on a page, whose new value is one
              character longer (the platform's writer drops its last LF)

When no namespace or no tmpfs can be made, the test says why and exits 77 (CTest: skipped).
"""
import argparse, os, re, subprocess, sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "wine"))
from host_run import add_host_arguments, host_command, host_form, make_absolute, windows_form  # noqa: E402
from run_disk_full import boxes, in_own_namespace, on_tmpfs  # noqa: E402

PAGE = 4096
SIZE_KB = 512
LONG_FIELD = 1900  # two such lines fit in one page, the third crosses into the next


def fill(mnt, spare_pages):
    """Takes every page of the file system but `spare_pages` with mnt/filler."""
    path = os.path.join(mnt, "filler")
    block = b"\0" * 65536
    with open(path, "wb", buffering=0) as f:
        for size in (65536, PAGE, 1):
            while True:
                try:
                    f.write(block[:size])
                except OSError:
                    break
        f.truncate(max(0, f.tell() - spare_pages * PAGE))


def index_cut_script():
    lines = ["strict on", "settings ${SETTINGS}", "appopen",
             "process startbtc root=${ROOT} batch=B1"]
    for n, letter in enumerate("ABC", 1):
        lines += ["process startdoc", "process enddoc 01:%s%s" % (letter, "x" * LONG_FIELD)]
        if letter == "C":
            lines.insert(len(lines) - 1, "answer ok")
    # No export application is set: the batch end's box is the one expected.
    lines += ["remove ${ROOT}\\filler", "process startdoc", "process enddoc 01:D", "answer ok", "process endbtc"]
    return lines


def index_cut_judge(mnt, transcript):
    failures = []
    seen = [text for _, text in boxes(transcript)]
    written = [t for t in seen if t.endswith("INDEX.DAT : Write file failed")]
    if len(written) != 1:
        failures.append("expected one INDEX.DAT write failure, saw boxes %s" % seen)
    data = open(os.path.join(mnt, "B1", "INDEX.DAT"), "rb").read()
    if not data.endswith(b"\r\n"):
        failures.append("INDEX.DAT ends in a cut line")
    documents = []
    for line in data.split(b"\r\n")[:-1]:
        if line.count(b"MIRSAK;") != 1 or not line.startswith(b"MIRSAK;"):
            failures.append("a line that is not one whole line: %r" % line[:120])
            continue
        m = re.search(rb"\\(\d{8})\.TIF;\"([A-D])", line)
        documents.append((int(m.group(1)), m.group(2).decode()) if m else None)
    if documents != [(1, "A"), (2, "B"), (4, "D")]:
        failures.append("INDEX.DAT's documents are %s, not 1, 2 and 4 (3's line did not fit)" % documents)
    return failures


def copy_cut_script():
    return ["strict on", "settings ${SETTINGS}", "appopen",
            "process startbtc root=${ROOT} batch=B1",
            "process startdoc",
            # The copy cannot fit; the side's page, from its source, cannot either.
            "answer ok 2",
            "process xferimg side0=1 text0=\"00000000000\" image0=${SAMPLES}\\g4_a4_200dpi_p1.tif",
            "remove ${ROOT}\\filler",
            "process xferimg side0=2 text0=\"00000000000\" image0=${SAMPLES}\\gray8_small.tif",
            "process enddoc 01:A", "answer ok", "process endbtc"]


def copy_cut_judge(mnt, transcript):
    failures = []
    seen = [text for _, text in boxes(transcript)]
    copies = [t for t in seen if t.startswith("Copy ")]
    if len(copies) != 1 or "g4_a4_200dpi_p1.tif" not in copies[0]:
        failures.append("expected the big side's copy alone to fail, saw boxes %s" % seen)
    if seen[:2] != [copies[0] if copies else "", "Saving of multi-TIFF Failed"] or len(seen) != 3:
        failures.append("expected the copy box and the document's start box, saw %s" % seen)
    batch = os.path.join(mnt, "B1")
    names = sorted(os.listdir(batch))
    if names != ["00000001.TIF", "IMAGES.DAT", "INDEX.DAT"]:
        failures.append("the batch folder holds %s" % names)
    sample = open(os.path.join(SAMPLES, "gray8_small.tif"), "rb").read()
    document = open(os.path.join(batch, "00000001.TIF"), "rb").read() if "00000001.TIF" in names else b""
    # The document begun by the second side: its one page is that side's image.
    if not document.startswith(b"II") or len(document) < len(sample) // 2:
        failures.append("00000001.TIF is not the document begun by the second side (%d bytes)" % len(document))
    images = open(os.path.join(batch, "IMAGES.DAT"), "rb").read()
    if images.count(b"\r\n") != 1:
        failures.append("IMAGES.DAT holds %d lines, not the second side's one" % images.count(b"\r\n"))
    return failures


# A file whose size says more than it gives: the kernel's files do.
SHORT_SOURCE = "/sys/kernel/mm/transparent_hugepage/enabled"


def short_copy_script():
    return ["strict on", "settings ${SETTINGS}", "appopen",
            "process startbtc root=${ROOT} batch=B1", "process startdoc",
            # The copy fails; the side's page, from its source, is not a TIFF.
            "answer ok 2", "process xferimg side0=1 text0=\"00000000000\" image0=${SHORT}",
            "process enddoc 01:A", "answer ok", "process endbtc"]


def short_copy_judge(mnt, transcript):
    failures = []
    seen = [text for _, text in boxes(transcript)]
    if len(seen) != 3 or not seen[0].startswith("Copy ") or seen[1] != "Saving of multi-TIFF Failed":
        failures.append("expected the copy box, then the document's start box, saw %s" % seen)
    names = sorted(os.listdir(os.path.join(mnt, "B1")))
    if names != ["IMAGES.DAT", "INDEX.DAT"]:
        failures.append("the batch folder holds %s: a short copy was left under the image's name" % names)
    return failures


def settings_file(break_line, last_image, size=None):
    """A host's settings file whose lines end with `break_line`, the plug-in's section last;
    the host's own section padded so that the file is `size` bytes, when given."""
    tail = "".join(line + break_line for line in ["[OutputSPTIF]", "DocIndex=<0>", "ImgIndex=<0>",
                                                   "ResetType=<0>", "LastImage=<%s>" % last_image])
    lines = ["[Host]"] + ["Key%04d=<the host's own value %04d>" % (n, n) for n in range(1, 190)]
    text = "".join(line + break_line for line in lines)
    if size is not None:
        pad = size - len(text) - len(tail) - len("Pad=" + break_line)
        text += "Pad=" + "p" * pad + break_line
    return (text + tail).encode()


# Numbering from 0, a batch without sides stores -1: as long as 41 (the LF-only file grows by
# Wine's CR LF alone), one character longer than 9 (the file that ends on a page grows past it).
SETTINGS_FILES = {"settings_lf": (settings_file("\n", 41, 2 * PAGE - 100), b"<41>"),
                  "settings_page": (settings_file("\r\n", 9, 2 * PAGE), b"<9>")}


def settings_script():
    return ["strict on", "settings ${SETTINGS}", "appopen", "process startbtc root=${ROOT} batch=B1",
            "answer ok", "process endbtc"]


def settings_judge(name):
    def judge(mnt, transcript):
        failures = []
        data = open(os.path.join(mnt, "settings.ini"), "rb").read()
        old, stored = SETTINGS_FILES[name]
        if data not in (old, old.replace(b"LastImage=" + stored, b"LastImage=<-1>")):
            failures.append("the settings file is neither the old one nor the new one: %d bytes, the old one %d" %
                            (len(data), len(old)))
        names = sorted(os.listdir(mnt))
        if names != ["B1", "filler", "settings.ini"]:
            failures.append("the full disk holds %s" % names)
        seen = [text for _, text in boxes(transcript)]
        if seen != ["Error CreateProcessEx"]:
            failures.append("expected the batch end's box alone, saw %s" % seen)
        return failures
    return judge


CASES = {
    "index_cut": (index_cut_script, index_cut_judge, 1),
    "copy_cut": (copy_cut_script, copy_cut_judge, 8),
    "short_copy": (short_copy_script, short_copy_judge, None),
    "settings_lf": (settings_script, settings_judge("settings_lf"), 0),
    "settings_page": (settings_script, settings_judge("settings_page"), 0),
}


def short_source_usable():
    try:
        return os.stat(SHORT_SOURCE).st_size > len(open(SHORT_SOURCE, "rb").read())
    except OSError:
        return False
SAMPLES = ""


def play(args, mnt, name):
    script_of, judge, spare = CASES[name]
    for entry in os.listdir(mnt):
        subprocess.run(["rm", "-rf", os.path.join(mnt, entry)])
    settings = os.path.join(args.work, name + ".ini")
    with open(settings, "w", newline="") as f:
        f.write("[OutputSPTIF]\r\nDocIndex=<1>\r\nImgIndex=<1>\r\nResetType=<1>\r\n")
    if name in SETTINGS_FILES:
        settings = os.path.join(mnt, "settings.ini")
        with open(settings, "wb") as f:
            f.write(SETTINGS_FILES[name][0])
    if spare is not None:
        fill(mnt, spare)
    script = os.path.join(args.work, name + ".script")
    with open(script, "w", newline="\n") as f:
        f.write("".join(line + "\n" for line in script_of()))
    transcript = os.path.join(args.work, name + ".transcript")
    if os.path.exists(transcript):
        os.remove(transcript)
    mode = args.mode
    run = subprocess.run(host_command(args, ["--root", windows_form(mnt, mode), "--samples", windows_form(args.samples, mode),
                                             "--set", "SETTINGS=" + windows_form(settings, mode),
                                             "--set", "SHORT=" + windows_form(SHORT_SOURCE, mode),
                                             "--transcript", host_form(transcript, mode), host_form(script, mode)],
                                      timeout=200),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    text = open(transcript, encoding="latin-1").read()
    if run.returncode != 0:
        return ["capture-host exits %d; its transcript ends: %s" % (run.returncode, text.strip().splitlines()[-2:])]
    return judge(mnt, text)


def play_cases(args, mnt):
    status = 0
    for name in args.cases or sorted(CASES):
        if name == "short_copy" and not short_source_usable():
            print("%s (%s): skipped: %s is not a file that gives less than its size here" %
                  (name, args.mode, SHORT_SOURCE))
            continue
        failures = play(args, mnt, name)
        for f in failures:
            print("FAILED: %s: %s" % (name, f))
        print("%s (%s): %s" % (name, args.mode, "passed" if not failures else "FAILED"))
        status = status or (1 if failures else 0)
    return status


def inside(args):
    return on_tmpfs(args, SIZE_KB, play_cases)


def main():
    global SAMPLES
    parser = argparse.ArgumentParser()
    add_host_arguments(parser)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--inside", action="store_true")
    parser.add_argument("cases", nargs="*", choices=[[]] + sorted(CASES))
    args = parser.parse_args()
    make_absolute(args, "work", "host", "samples", "plugin", "wine_run")
    SAMPLES = args.samples
    return in_own_namespace(args, inside, __file__)


if __name__ == "__main__":
    sys.exit(main())
