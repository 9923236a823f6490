#!/usr/bin/env python3
"""page-check.exe under Wine on every page of the fixtures and the corpus, and a file that
does not exist, against the native page-check on the same pages: each page's report, and the
exit code, must be the same.

  check_page_check_wine.py NATIVE_PAGE_CHECK PAGE_CHECK_EXE WINE_RUN FIXTURES_DIR
"""
import glob, os, re, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
from check_corpus_wine import win  # noqa: E402


def reports(text):
    """The report of each page, by the page's file name."""
    out, name = {}, None
    for line in text.replace("\r", "").splitlines():
        m = re.match(r"page-check: (.*)$", line)
        if m:
            name = re.split(r"[\\/]", m.group(1))[-1]
            out[name] = []
        elif name is not None:
            out[name].append(line)
    return out


def main():
    native, exe, wine_run, fixtures = sys.argv[1:5]
    if not os.path.exists(native):
        print("SKIP: no native page-check at %s to compare with" % native)
        return 77
    pages = sorted(glob.glob(os.path.join(fixtures, "*.tif")) + glob.glob(os.path.join(fixtures, "corpus", "*.tif")))
    pages.append(os.path.join(fixtures, "no such page.tif"))
    n = subprocess.run([native] + pages, stdout=subprocess.PIPE)
    try:
        w = subprocess.run([wine_run, "--timeout", "240", exe] + [win(p) for p in pages], stdout=subprocess.PIPE)
    finally:
        subprocess.run([wine_run, "--stop"])
    a, b = reports(n.stdout.decode(errors="replace")), reports(w.stdout.decode(errors="replace"))
    failures = []
    if len(a) != len(pages):
        failures.append("native page-check reported %d of %d pages" % (len(a), len(pages)))
    for name in sorted(set(a) | set(b)):
        if a.get(name) != b.get(name):
            failures.append("%s: native %s, Wine %s" % (name, a.get(name), b.get(name)))
    if n.returncode != w.returncode:
        failures.append("exit codes: native %d, Wine %d" % (n.returncode, w.returncode))
    kept = sum(1 for r in a.values() if r and all(l.endswith(": kept") for l in r if l.startswith("  as ")))
    for f in failures[:20]:
        print("FAILED: " + f)
    print("%d pages (%d kept every way), exit %d: Wine and native %s"
          % (len(pages), kept, n.returncode, "agree" if not failures else "differ in %d" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
