"""What a batch folder may hold after the plug-in stopped at any moment: shared by the crash
test (SIGKILL at random moments) and the disk-full test.

The script is a long batch (tests/resources makes it); from its lines the documents and the
side images of each are known, so every file of the folder can be judged against what it
must be: a document begun for document n (a prefix of its pages, each equal to its side's
image), or the single-page copy of image n (the image byte for byte).
"""
import os, re, subprocess, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus"))
from check_corpus import Reader, compare  # noqa: E402  the test's own TIFF reader


def plan(lines):
    """[[image name of each side, in order] for each document], from the script's lines."""
    documents = []
    for line in lines:
        if line.startswith("process startdoc"):
            documents.append([])
        elif line.startswith("process xferimg"):
            for word in line.split():
                m = re.match(r"image[01]=.*\\(.+)$", word)
                if m:
                    documents[-1].append(m.group(1))
    return documents


class Judge:
    def __init__(self, samples, documents):
        self.samples = samples
        self.documents = documents
        self.sides = [image for doc in documents for image in doc]   # image n is sides[n - 1]
        self.bytes = {name: open(os.path.join(samples, name), "rb").read() for name in set(self.sides)}
        self.readers = {name: Reader(data) for name, data in self.bytes.items()}

    def document_pages(self, path, n, subsequence=False):
        """Problems of the file as document n; the number of its pages. Its pages are the
        first of the document's sides or, with `subsequence`, some of them in order (sides
        whose append failed are missing)."""
        data = open(path, "rb").read()
        try:
            doc = Reader(data)
            chain = doc.chain()
        except (ValueError, KeyError) as e:
            return ["not a readable TIFF: %s" % e], 0
        expected = self.documents[n - 1] if n <= len(self.documents) else []
        if len(chain) > len(expected):
            return ["%d pages, document %d has %d" % (len(chain), n, len(expected))], len(chain)
        problems = []
        side = 0
        for i, (at, _) in enumerate(chain):
            while True:
                if side >= len(expected):
                    return problems + ["page %d equals none of the sides left" % (i + 1)], len(chain)
                src = self.readers[expected[side]]
                side += 1
                found = []
                try:
                    compare(src, src.first, doc, at, "whole", "page %d" % (i + 1), found)
                except (ValueError, KeyError) as e:
                    found.append("page %d: %s" % (i + 1, e))
                if not found or not subsequence:
                    problems += found
                    break
        return problems, len(chain)

    def judge(self, folder, last_image, open_document=0, subsequence=False):
        """Classifies every .TIF of the folder. Returns (problems, facts), where facts counts
        documents (whole and in progress), copies, and a newest copy cut short."""
        facts = {"documents": 0, "open documents": 0, "copies": 0, "cut copies": 0, "cut documents": 0,
                 "spare files": 0}
        cut = []
        problems = []
        for name in sorted(os.listdir(folder)):
            if name in ("INDEX.DAT", "IMAGES.DAT") or name.upper().endswith(".TIF"):
                continue
            # The file that a document is written to before it takes its name, left by a stop
            # in the middle of StartMultiTiff.
            # Its name is the document's with the process number and ".new" written over it.
            m = re.match(r"^[0-9A-F]{8}\.new$", name)
            if m and open_document:
                facts["spare files"] += 1
            else:
                problems.append("%s: a file that the batch does not make" % name)
        pages_of = {}
        names = sorted(f for f in os.listdir(folder) if f.upper().endswith(".TIF"))
        for name in names:
            path = os.path.join(folder, name)
            m = re.match(r"^(\d{8,})\.TIF$", name)
            if not m:
                problems.append("%s: a TIFF that is neither a document nor a copy" % name)
                continue
            n = int(m.group(1))
            data = open(path, "rb").read()
            image = self.sides[n - 1] if 0 < n <= len(self.sides) else None
            # Where copies failed (a full disk) image numbers no longer follow the sides.
            if (image is not None and data == self.bytes[image]) or \
                    (subsequence and data in self.bytes.values()):
                facts["copies"] += 1
                continue
            doc_problems, pages = self.document_pages(path, n, subsequence)
            if not doc_problems and pages >= 1:
                full = len(self.documents[n - 1])
                facts["documents" if pages == full else "open documents"] += 1
                pages_of[n] = pages
                continue
            if image is not None and n == last_image and self.bytes[image].startswith(data):
                facts["cut copies"] += 1   # the copy being written when it stopped
                continue
            what = "%s: %s" % (name, "; ".join(doc_problems[:3]) or "no pages")
            if n == open_document:
                facts["cut documents"] += 1   # neither the copy it replaced nor a document
                cut.append(what)
            else:
                problems.append(what)
        return problems, facts, pages_of, cut


def libtiff_problems(paths, decode):
    """tiffinfo's errors and warnings on the files, except unknown-tag warnings."""
    if not paths:
        return []
    r = subprocess.run(["tiffinfo"] + (["-D"] if decode else []) + paths,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = [l for l in r.stderr.decode(errors="replace").splitlines()
             if l.strip() and "Unknown field" not in l]
    if r.returncode != 0 and not lines:
        lines = ["tiffinfo exits %d" % r.returncode]
    return lines


def index_problems(data, reference, name):
    """The file must be the start of the whole batch's file: whole CR LF lines, the last one
    perhaps cut. Returns problems and the number of whole lines."""
    if not reference.startswith(data):
        return ["%s is not the start of the whole batch's %s" % (name, name)], 0
    return [], data.count(b"\r\n")
