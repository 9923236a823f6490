#!/usr/bin/env python3
"""The corpus's documents made under Wine through COM (com_ops.exe, in one process) and by
the native build (build_document --ops), from the same list of operations: every result
must have the sign that the kind's outcome asks for and be the same in both builds, and every
document the same file byte for byte. The native corpus test judges the native documents'
content, so this shows that the real DLL writes the same.

  check_corpus_wine.py BUILD_DOCUMENT COM_OPS WINE_RUN CORPUS_DIR WORK_DIR
"""
import os, shutil, subprocess, sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from host_run import windows_form  # noqa: E402
from check_corpus import AFTER, AWAITING, KINDS, made_by_the_checkers, write_checkers_kinds  # noqa: E402

EARLIER = b"an earlier image's copy under the same name"


def win(path):
    return windows_form(path, "wine")


def operations(corpus, folder, made):
    """[(op, doc, page, expected sign)] and the documents' names; the sign is None where the
    component does not reach the kind's outcome yet (AWAITING)."""
    ops, docs = [], []
    here = made_by_the_checkers(corpus)
    page = lambda name: os.path.join(made if name in here else corpus, name)
    for kind, (first, laters) in KINDS.items():
        if kind == "bigtiff_past_4g.tif":
            continue   # a sparse file of 4 GiB made by the native test only
        doc = os.path.join(folder, "first_" + kind.replace(".tif", ".TIF"))
        docs.append(doc)
        ops.append(("start", doc, page(kind),
                    None if (kind, "first") in AWAITING else first != "refused"))
        if first != "refused":
            ops.append(("append", doc, os.path.join(corpus, AFTER), None if (kind, "first") in AWAITING else True))
        for begin, outcome in laters:
            doc = os.path.join(folder, "%s+%s" % (begin[:-4], kind.replace(".tif", ".TIF")))
            docs.append(doc)
            ops.append(("start", doc, os.path.join(corpus, begin), True))
            ops.append(("append", doc, page(kind),
                        None if (kind, begin) in AWAITING else outcome != "refused"))
            ops.append(("append", doc, os.path.join(corpus, AFTER), True))
    return ops, docs


def prepare(folder, ops, docs, form):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for doc in docs:
        if os.path.basename(doc).startswith("first_"):
            open(doc, "wb").write(EARLIER)
    path = os.path.join(folder, "ops.txt")
    with open(path, "w", newline="\n") as f:
        for op, doc, page, _ in ops:
            f.write("%s\t%s\t%s\n" % (op, form(doc), form(page)))
    return path


def main():
    build, com_ops, wine_run, corpus, work = sys.argv[1:6]
    if not os.path.exists(build):
        print("SKIP: no native build_document at %s to compare with" % build)
        return 77
    native_dir, wine_dir = os.path.join(work, "native"), os.path.join(work, "wine")
    made = os.path.join(work, "kinds")
    shutil.rmtree(made, ignore_errors=True)
    os.makedirs(made)
    write_checkers_kinds(corpus, made)
    ops_n, docs_n = operations(corpus, native_dir, made)
    ops_w, docs_w = operations(corpus, wine_dir, made)
    native_ops = prepare(native_dir, ops_n, docs_n, os.path.abspath)
    wine_ops = prepare(wine_dir, ops_w, docs_w, win)
    native = subprocess.run([build, "--ops", native_ops], stdout=subprocess.PIPE).stdout.decode().split()
    try:
        r = subprocess.run([wine_run, "--timeout", "240", com_ops, win(wine_ops)], stdout=subprocess.PIPE)
        wine = r.stdout.decode(errors="replace").replace("\r", "").splitlines()
    finally:
        subprocess.run([wine_run, "--stop"])
    failures = []
    if len(native) != len(ops_n) or len(wine) != len(ops_w):
        failures.append("%d native and %d Wine results for %d operations" % (len(native), len(wine), len(ops_n)))
    for (op, doc, page, ok), n, w in zip(ops_n, native, wine):
        what = "%s %s %s" % (op, os.path.basename(doc), os.path.basename(page))
        if n != w:
            failures.append("%s: native %s, Wine %s" % (what, n, w))
        try:
            if ok is not None and (int(w) >= 0) != ok:
                failures.append("%s: Wine gives %s, expected %s" % (what, w, "success" if ok else "a refusal"))
        except ValueError:
            failures.append("%s: Wine gives %s" % (what, w))
    for dn, dw in zip(docs_n, docs_w):
        a = open(dn, "rb").read() if os.path.exists(dn) else None
        b = open(dw, "rb").read() if os.path.exists(dw) else None
        if a != b:
            failures.append("%s: the Wine document differs from the native one" % os.path.basename(dn))
    for folder in (native_dir, wine_dir):
        extra = sorted(set(os.listdir(folder)) - {os.path.basename(d) for d in docs_n} - {"ops.txt"})
        if extra:
            failures.append("left in %s: %s" % (folder, extra[:5]))
    for f in failures[:20]:
        print("FAILED: " + f)
    print("%d operations on %d documents under Wine and natively: %s"
          % (len(ops_n), len(docs_n), "the same" if not failures else "%d differences" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
