#!/usr/bin/env python3
"""Puts every page kind of the corpus into documents, as the first page and as a later page,
and checks each result with a TIFF reader of its own (standard library only, nothing shared
with the component): every tag by content, and every pointer followed (image blocks, old-style
JPEG streams and tables, every pointed-at directory with its own blocks and the directories
linked after it, a maker note's own directory) and compared byte for byte; the number of
pages by the reader's chain and by libtiff's; and the decoded pixels through libtiff
(tiffinfo -D) and ImageMagick.

  check_corpus.py BUILD_DOCUMENT CORPUS_DIR WORK_DIR

Each kind has the outcome that the component owes it. Kinds in AWAITING are those the
component does not reach yet: they are run and reported, and fail nothing.
"""
import hashlib, os, shutil, struct, subprocess, sys

# Outcomes: "whole" (every tag and the data as they stand), "turned" (wide uncompressed
# samples put into the document's other byte order: tags and pixels equal, each sample's
# bytes reversed), "counts" (no StripByteCounts in the page: the document's page has the
# ones libtiff computes), "refused" (a negative result, the document or the name's earlier
# file left as it was).
#
# kind: (outcome as the first page, [(page that begins the document, outcome as the second)])
LE, BE = "le_gray8.tif", "be_gray8.tif"
KINDS = {
    "le_gray8.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "be_gray8.tif": ("whole", [(LE, "whole")]),
    "le_rgb8.tif": ("whole", [(LE, "whole")]),
    "le_bilevel1.tif": ("whole", [(BE, "whole")]),
    "le_gray16.tif": ("whole", [(LE, "whole"), (BE, "turned")]),
    "be_gray16.tif": ("whole", [(LE, "turned"), (BE, "whole")]),
    "le_int32.tif": ("whole", [(BE, "turned")]),
    "be_float32.tif": ("whole", [(LE, "turned")]),
    "be_rgb16_planar2.tif": ("whole", [(LE, "turned")]),
    "le_palette8.tif": ("whole", [(BE, "whole")]),
    "be_icc_xmp.tif": ("whole", [(LE, "whole")]),
    "le_exif_gps.tif": ("whole", [(LE, "whole")]),
    "be_exif_gps.tif": ("whole", [(LE, "whole")]),
    "le_subifds.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "be_odd_types.tif": ("whole", [(LE, "whole")]),
    "le_unknown_types.tif": ("whole", [(LE, "whole")]),
    "le_ifd_first.tif": ("whole", [(LE, "whole")]),
    "le_no_counts.tif": ("counts", [(LE, "counts")]),
    "be_planar2_no_counts.tif": ("counts", [(BE, "counts")]),
    "le_lzw_no_counts.tif": ("refused", [(LE, "refused")]),
    "le_bigtiff.tif": ("whole", [(LE, "whole")]),
    "be_bigtiff_lzw_tiles.tif": ("whole", [(LE, "whole")]),
    "bigtiff_past_4g.tif": ("refused", [(LE, "refused")]),   # made here, sparse
    "le_g3_1d.tif": ("whole", [(LE, "whole")]),
    "be_g3_2d.tif": ("whole", [(LE, "whole")]),
    "le_g4.tif": ("whole", [(BE, "whole")]),
    "le_lzw_pred2_rgb8.tif": ("whole", [(LE, "whole")]),
    "le_lzw_tiles.tif": ("whole", [(BE, "whole")]),
    "le_planar2_lzw_rgb8.tif": ("whole", [(LE, "whole")]),
    "le_deflate_pred2_gray16.tif": ("whole", [(LE, "whole"), (BE, "refused")]),
    "be_deflate_pred2_gray16.tif": ("whole", [(LE, "refused"), (BE, "whole")]),
    "le_deflate_pred3_float32.tif": ("whole", [(BE, "refused")]),
    "le_jpeg_tables_rgb.tif": ("whole", [(BE, "whole")]),
    "le_ojpeg_interchange.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "le_ojpeg_tables.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "be_ojpeg_interchange.tif": ("whole", [(BE, "whole"), (LE, "whole")]),
    "be_ojpeg_tables.tif": ("whole", [(LE, "whole")]),
    "le_ojpeg_ycbcr.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "be_ojpeg_ycbcr.tif": ("whole", [(BE, "whole"), (LE, "whole")]),
    "le_ojpeg_no_length.tif": ("whole", [(BE, "whole")]),
    "le_free_lists.tif": ("whole", [(LE, "whole")]),
    "le_global_parameters.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "be_maker_note.tif": ("whole", [(LE, "whole")]),
    "le_subifds_depth_at_bound.tif": ("whole", [(LE, "whole")]),
    "le_subifds_depth_past_bound.tif": ("refused", [(LE, "refused")]),
    "le_subifds_at_bound.tif": ("whole", [(LE, "whole")]),       # made here, 9 MB
    "le_subifds_past_bound.tif": ("refused", [(LE, "refused")]),
    "le_subifds_twice.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "le_subifd_chain.tif": ("whole", [(LE, "whole")]),
    # Its SubIFD cannot be kept (compressed, no byte counts): the pointer is left out.
    "le_subifd_lzw_no_counts.tif": ("whole", [(LE, "whole")]),
    # The tag whose value runs past the end is left out, as readers leave it out.
    "le_xmp_past_eof.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    "le_exif_value_past_eof.tif": ("whole", [(LE, "whole")]),
    "le_datetime_past_bound.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
    # Entries that point at nothing are data, kept as they stand.
    "le_count0_pointers.tif": ("whole", [(LE, "whole"), (BE, "whole")]),
}
# Pages that libtiff reads with errors that stop ImageMagick (tags of a type the format does
# not define): their pixels are those of the same page without such tags.
PIXELS_OF = {"le_unknown_types.tif": "le_gray8.tif"}
# The page appended after the kind when it goes in, so that the chain goes on past it.
AFTER = "le_rgb8.tif"

# Cases that the component does not reach yet, as (kind, "first") or (kind, BEGINNING PAGE).
AWAITING = set()

SIZES = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 6: 1, 7: 1, 8: 2, 9: 4, 10: 8, 11: 4, 12: 8, 13: 4,
         16: 8, 17: 8, 18: 8}
UNIT = {5: 4, 10: 4}           # a rational is two longs
NUMBERS = {3, 4, 13, 16, 18}   # unsigned integers whose width may change (SHORT, LONG, IFD, LONG8, IFD8)
BLOCKS = {273: 279, 324: 325}
DIRECTORIES = {330, 400, 34665, 34853, 40965}   # and any tag of type IFD or IFD8
IFD_TYPES = {13, 18}
MAKER_NOTE = 37500
PAST = "past the end"   # the value of an entry whose value lies past the end of the file
TABLES = {519: "q", 520: "h", 521: "h"}
FREE_LISTS = {288, 289}  # the source file's free space: left out of the document


class Reader:
    """A TIFF file: header, directories and their entries, classic or BigTIFF."""

    def __init__(self, data):
        self.b = data
        self.o = {b"II": "<", b"MM": ">"}[data[:2]]
        version = self.u(2, 2)
        if version not in (42, 43):
            raise ValueError("version %d" % version)
        self.big = version == 43
        self.first = self.u(8, 8) if self.big else self.u(4, 4)
        self.read = {}

    def u(self, at, width):
        if at < 0 or at + width > len(self.b):
            raise ValueError("read of %d bytes at %d past the end (%d)" % (width, at, len(self.b)))
        return int.from_bytes(self.b[at:at + width], "little" if self.o == "<" else "big")

    def directory(self, at):
        """{tag: (type, count, value bytes or None for an unknown type, field bytes)}, next."""
        if at not in self.read:
            self.read[at] = self.read_directory(at)
        return self.read[at]

    def read_directory(self, at):
        n = self.u(at, 8 if self.big else 2)
        if n == 0 or n > 4096:
            raise ValueError("directory at %d with %d entries" % (at, n))
        size, head, width = (20, 8, 8) if self.big else (12, 2, 4)
        entries = {}
        for i in range(n):
            e = at + head + size * i
            tag, typ, count = self.u(e, 2), self.u(e + 2, 2), self.u(e + 4, width)
            field = self.b[e + 4 + width:e + 4 + 2 * width]
            if tag in entries:
                raise ValueError("tag %d twice in the directory at %d" % (tag, at))
            value = None
            if typ in SIZES and (typ < 16 or self.big):
                length = SIZES[typ] * count
                where = e + 4 + width if length <= width else self.u(e + 4 + width, width)
                value = PAST if where + length > len(self.b) else self.b[where:where + length]
            entries[tag] = (typ, count, value, field)
        nxt = self.u(at + head + size * n, width)
        return entries, nxt

    def chain(self):
        seen, at, out = set(), self.first, []
        while at:
            if at in seen or len(out) > 1000:
                raise ValueError("directory loop at %d" % at)
            seen.add(at)
            entries, nxt = self.directory(at)
            out.append((at, entries))
            at = nxt
        return out

    def units(self, typ, value):
        """The value as numbers of its byte-order unit (floats by their bits)."""
        if value is None or value is PAST:
            return None
        w = UNIT.get(typ, SIZES[typ])
        if w == 1:
            return list(value)
        return [int.from_bytes(value[i:i + w], "little" if self.o == "<" else "big")
                for i in range(0, len(value), w)]

    def numbers(self, entry):
        typ, _, value, _ = entry
        if typ not in NUMBERS:
            raise ValueError("type %d where offsets or counts belong" % typ)
        if value is PAST:
            raise ValueError("offsets or counts past the end")
        return self.units(typ, value)


def swap_samples(data, width):
    return b"".join(data[i:i + width][::-1] for i in range(0, len(data), width))


def table_bytes(reader, kind, at):
    if kind == "q":
        return reader.b[at:at + 64]
    counts = reader.b[at:at + 16]
    return reader.b[at:at + 16 + sum(counts)]


def expected_counts(reader, entries):
    """StripByteCounts as libtiff computes them for an uncompressed page without them."""
    n = lambda tag, default: reader.numbers(entries[tag])[0] if tag in entries else default
    width, length = n(256, 0), n(257, 0)
    bits = reader.numbers(entries[258])[0] if 258 in entries else 1
    spp, rows = n(277, 1), min(n(278, 2 ** 32 - 1), length)
    planar = n(284, 1)
    row = (width * bits * (spp if planar == 1 else 1) + 7) // 8
    per_plane = [row * min(rows, length - r) for r in range(0, length, rows)]
    return per_plane * (spp if planar == 2 else 1)


def keepable(reader, at):
    """Whether the directory at `at` can go into a document: it reads, and its image blocks
    lie in the file with counts that are given or can be computed (uncompressed)."""
    try:
        entries, _ = reader.directory(at)
        for otag, ctag in BLOCKS.items():
            if otag not in entries:
                continue
            offsets = reader.numbers(entries[otag])
            compression = reader.numbers(entries[259])[0] if 259 in entries else 1
            if ctag not in entries:
                return compression == 1
            counts = reader.numbers(entries[ctag])
            return len(counts) == len(offsets) and all(
                c == 0 or o + c <= len(reader.b) for o, c in zip(offsets, counts))
        return True
    except (ValueError, KeyError):
        return False


def note_entries(reader, value):
    """A maker note's own directory, as {tag: (type, count, value bytes)}: behind a TIFF
    header of its own in its first 16 bytes (offsets counted from that header), or at its
    start (offsets into the file). None when the note holds no directory."""
    o, at, base, space = reader.o, 0, None, reader.b
    for start in range(0, min(len(value) - 8, 16) + 1, 2):
        if value[start:start + 4] in (b"II*\0", b"MM\0*"):
            o = "<" if value[start:start + 2] == b"II" else ">"
            at = struct.unpack(o + "I", value[start + 4:start + 8])[0] + start
            base, space = start, value
            break
    if at + 2 > len(value):
        return None
    n = struct.unpack(o + "H", value[at:at + 2])[0]
    if n == 0 or n > 200 or at + 2 + 12 * n + 4 > len(value):
        return None
    out = {}
    for i in range(n):
        e = at + 2 + 12 * i
        tag, typ, count = struct.unpack(o + "HHI", value[e:e + 8])
        if typ not in SIZES or typ >= 16:
            return None
        length = SIZES[typ] * count
        if length <= 4:
            out[tag] = (typ, count, value[e + 8:e + 8 + length])
            continue
        where = struct.unpack(o + "I", value[e + 8:e + 12])[0] + (base or 0)
        if where + length > len(space):
            return None
        out[tag] = (typ, count, space[where:where + length])
    return out


class Page:
    """What is shared while one source page is compared with its copy: which document
    directory each source directory became (a directory named twice is copied once)."""

    def __init__(self):
        self.copies = {}


def compare_directory(src, s_at, doc, d_at, outcome, where, problems, page, depth=0):
    """One pointed-at directory, once per source directory, then the directories linked after it."""
    if s_at in page.copies:
        if page.copies[s_at] != d_at:
            problems.append("%s: a directory named twice is copied twice" % where)
        return
    page.copies[s_at] = d_at
    if depth > 64:
        problems.append("%s: directories linked too deep" % where)
        return
    try:
        compare(src, s_at, doc, d_at, outcome, where, problems, page, depth)
        _, s_next = src.directory(s_at)
        _, d_next = doc.directory(d_at)
    except ValueError as e:
        problems.append("%s: %s" % (where, e))
        return
    if s_next and keepable(src, s_next):
        if not d_next:
            problems.append("%s: the directory linked after it is lost" % where)
        else:
            compare_directory(src, s_next, doc, d_next, outcome, where + "+next", problems, page, depth + 1)
    elif d_next:
        problems.append("%s: a directory linked after it that the source does not have" % where)


def compare_pointers(src, entry, doc, dentry, outcome, what, problems, page, depth):
    """A tag that points at directories: the ones that can be kept, in order, each compared;
    one that cannot be read is left out with its pointer."""
    s_list = src.numbers(entry)
    if not s_list:
        # An entry that points at nothing is data: it stays as it stands.
        if dentry is None or dentry[:2] != entry[:2]:
            problems.append(what + ": an entry of count 0 not kept as it stands")
        return
    kept = [at for at in s_list if at == 0 or keepable(src, at)]
    if not any(kept):
        kept = []
    if dentry is None:
        if kept:
            problems.append(what + " lost")
        return
    d_list = doc.numbers(dentry)
    if len(d_list) != len(kept):
        problems.append("%s: %d directories, expected %d" % (what, len(d_list), len(kept)))
        return
    for i, (so, do) in enumerate(zip(kept, d_list)):
        if (so == 0) != (do == 0):
            problems.append("%s[%d]: a pointer of 0 changed" % (what, i))
        elif so:
            compare_directory(src, so, doc, do, "turned" if outcome == "turned" else "whole",
                              "%s[%d]" % (what, i), problems, page, depth + 1)


def compare(src, s_at, doc, d_at, outcome, where, problems, page=None, depth=0):
    """Compares the source directory at s_at with the document's at d_at, with everything
    that their offsets point at."""
    page = page or Page()
    S, _ = src.directory(s_at)
    D, _ = doc.directory(d_at)
    bits = src.numbers(S[258])[0] if 258 in S else 1
    for tag, (typ, count, value, _) in D.items():
        if value is PAST:
            problems.append("%s: tag %d: the document's value lies past its end" % (where, tag))
    for tag, entry in sorted(S.items()):
        typ, count, value, field = entry
        what = "%s: tag %d" % (where, tag)
        if value is None:
            # A type that the format does not define: it may be dropped, never changed.
            if tag in D and D[tag][:2] != (typ, count):
                problems.append(what + " of unknown type changed")
            continue
        if value is PAST:
            # Readers leave such a tag out and read the rest; so must the document.
            if tag in D:
                problems.append(what + ": a value past the end of the file kept")
            continue
        if tag in FREE_LISTS:
            if tag in D:
                problems.append(what + ": a free-space list kept")
            continue
        if tag in DIRECTORIES or typ in IFD_TYPES:
            compare_pointers(src, entry, doc, D.get(tag), outcome, what, problems, page, depth)
            continue
        if tag not in D:
            problems.append(what + " lost")
            continue
        dt, dcount, dvalue, _ = D[tag]
        if dcount != count:
            problems.append("%s: count %d, the source has %d" % (what, dcount, count))
            continue
        if tag in BLOCKS:
            s_offs, d_offs = src.numbers(entry), doc.numbers(D[tag])
            ctag = BLOCKS[tag]
            s_cnt = src.numbers(S[ctag]) if ctag in S else expected_counts(src, S)
            if ctag not in D:
                problems.append("%s: no byte counts" % where)
                continue
            d_cnt = doc.numbers(D[ctag])
            compressed = (src.numbers(S[259])[0] if 259 in S else 1) != 1
            if ctag not in S and (outcome != "counts" and depth == 0 or compressed):
                problems.append("%s: counts added to a page that should be refused" % where)
            if d_cnt != s_cnt:
                problems.append("%s: block counts %s, expected %s" % (where, d_cnt[:4], s_cnt[:4]))
                continue
            for i, (so, do, c) in enumerate(zip(s_offs, d_offs, s_cnt)):
                expected = src.b[so:so + c]
                if outcome == "turned":
                    expected = swap_samples(expected, max(bits // 8, 1))
                if doc.b[do:do + c] != expected:
                    problems.append("%s: block %d differs" % (where, i))
                    break
            if outcome == "turned" and bits > 8 and s_offs and \
                    src.b[s_offs[0]:s_offs[0] + s_cnt[0]] == doc.b[d_offs[0]:d_offs[0] + s_cnt[0]]:
                problems.append("%s: samples not turned" % where)
        elif tag in (279, 325, 514):
            if doc.numbers(D[tag]) != src.numbers(entry):
                problems.append(what + " differs")
        elif tag == 513:
            so, do = src.numbers(entry)[0], doc.numbers(D[tag])[0]
            # Without its length the stream runs to the end of the file; the document's
            # page then says how long it is.
            length = src.numbers(S[514])[0] if 514 in S else len(src.b) - so
            if 514 not in S and (514 not in D or doc.numbers(D[514]) != [length]):
                problems.append(what + ": no JPEGInterchangeFormatLength of %d bytes" % length)
            if length == 0 or doc.b[do:do + length] != src.b[so:so + length]:
                problems.append(what + ": the JPEG interchange stream differs")
        elif tag in TABLES:
            for i, (so, do) in enumerate(zip(src.numbers(entry), doc.numbers(D[tag]))):
                if table_bytes(doc, TABLES[tag], do) != table_bytes(src, TABLES[tag], so):
                    problems.append("%s: table %d differs" % (what, i))
        else:
            if dt != typ and not (typ in (16, 17, 18) and dt in NUMBERS):
                problems.append("%s: type %d, the source has %d" % (what, dt, typ))
            elif src.units(typ, value) != doc.units(dt, dvalue):
                problems.append(what + " value differs")
            elif tag == MAKER_NOTE:
                # Its own directory read in both: what its offsets reach must be the same.
                s_note, d_note = note_entries(src, value), note_entries(doc, dvalue)
                if s_note is not None and s_note != d_note:
                    problems.append(what + ": the maker note's own directory reads differently")
    for tag in D:
        if tag not in S and not (outcome == "counts" and tag in (279, 325)) and not (tag == 514 and 513 in S) \
                and not (tag in (279, 325) and depth > 0):
            problems.append("%s: tag %d added" % (where, tag))


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def pixels(path, index):
    r = run(["convert", "-quiet", "%s[%d]" % (path, index), "-depth", "16", "rgba:-"])
    if r.returncode != 0 or not r.stdout:
        return "unreadable: " + r.stderr.decode(errors="replace").strip()[:200]
    return hashlib.sha1(r.stdout).hexdigest()


def libtiff_messages(path):
    """tiffinfo -D decodes every page; its messages without the file's name, and the number
    of pages it reads (the directories it shows within a page, SubIFDs and EXIF, not counted)."""
    r = run(["tiffinfo", "-D", path])
    text = r.stderr.decode(errors="replace").replace(path, "FILE")
    lines = {l for l in text.splitlines() if l.strip()}
    pages = sum(1 for l in r.stdout.decode(errors="replace").splitlines() if l.startswith("=== TIFF directory "))
    return r.returncode, lines, pages


def magick_pages(path):
    r = run(["identify", "-quiet", path])
    return len([l for l in r.stdout.decode(errors="replace").splitlines() if l.strip()])


def make_past_4g(path):
    """A BigTIFF whose strip and directory lie past 4 GiB in a sparse file; False when the
    file system cannot hold it sparse."""
    o, at = "<", (1 << 32) + 64
    strip = bytes(range(64)) * 30
    entries = [(256, 3, 1, 48), (257, 3, 1, 40), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 16, 1, at), (277, 3, 1, 1), (278, 3, 1, 40), (279, 16, 1, len(strip))]
    ifd = at + len(strip)
    with open(path, "wb") as f:
        f.write(b"II" + struct.pack(o + "HHHQ", 43, 8, 0, ifd))
        f.seek(at)
        f.write(strip)
        f.write(struct.pack(o + "Q", len(entries)))
        for tag, typ, count, value in entries:
            f.write(struct.pack(o + "HHQQ", tag, typ, count, value))
        f.write(struct.pack(o + "Q", 0))
    st = os.stat(path)
    if st.st_blocks * 512 > 64 * 1024 * 1024:
        os.remove(path)
        return False
    return True


def made_by_the_checkers(corpus):
    """The corpus kinds too large to keep in the corpus folder: {name: maker}, from its
    make_corpus.py."""
    if corpus not in sys.path:
        sys.path.insert(0, corpus)
    import make_corpus
    return make_corpus.MADE_BY_THE_CHECKERS


def write_checkers_kinds(corpus, folder):
    for name, make in made_by_the_checkers(corpus).items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())


class Checker:
    def __init__(self, build, corpus, work):
        self.build, self.corpus, self.work = build, corpus, work
        self.info = {}

    def page(self, name):
        made_here = name == "bigtiff_past_4g.tif" or name in made_by_the_checkers(self.corpus)
        return os.path.join(self.work if made_here else self.corpus, name)

    def source_facts(self, name):
        if name not in self.info:
            path = self.page(name)
            reference = self.page(PIXELS_OF.get(name, name))
            self.info[name] = (pixels(reference, 0), libtiff_messages(path)[1])
        return self.info[name]

    def check_document(self, doc_path, names, outcomes):
        """The document holds exactly the pages `names`, each checked by its outcome."""
        problems = []
        data = open(doc_path, "rb").read()
        try:
            doc = Reader(data)
            if doc.big:
                problems.append("the document is a BigTIFF")
            chain = doc.chain()
        except (ValueError, KeyError) as e:
            return ["document unreadable: %s" % e]
        if len(chain) != len(names):
            return ["%d pages, expected %d" % (len(chain), len(names))]
        first_order = Reader(open(self.page(names[0]), "rb").read()).o
        if doc.o != first_order:
            problems.append("the document's byte order is not its first page's")
        code, messages, libtiff_pages = libtiff_messages(doc_path)
        allowed = set()
        for n in names:
            allowed |= self.source_facts(n)[1]
        if code != 0:
            problems.append("tiffinfo -D exits %d" % code)
        if libtiff_pages != len(names):
            problems.append("libtiff reads %d pages, expected %d" % (libtiff_pages, len(names)))
        if magick_pages(doc_path) != len(names):
            problems.append("ImageMagick reads %d pages, expected %d" % (magick_pages(doc_path), len(names)))
        for m in sorted(messages - allowed):
            problems.append("libtiff: " + m)
        for i, (name, outcome) in enumerate(zip(names, outcomes)):
            src = Reader(open(self.page(name), "rb").read())
            try:
                compare(src, src.first, doc, chain[i][0], outcome, "page %d (%s)" % (i + 1, name), problems)
            except (ValueError, KeyError) as e:
                problems.append("page %d (%s): %s" % (i + 1, name, e))
            got = pixels(doc_path, i)
            if got != self.source_facts(name)[0]:
                problems.append("page %d (%s): decoded pixels differ (%s)" % (i + 1, name, got[:60]))
        return problems

    def build_doc(self, *args):
        return run([self.build] + list(args)).returncode

    def first(self, kind, outcome):
        doc = os.path.join(self.work, "first", kind.replace(".tif", ".TIF"))
        earlier = b"an earlier image's copy under the same name"
        open(doc, "wb").write(earlier)
        if outcome == "refused":
            code = self.build_doc(doc, self.page(kind))
            problems = [] if code != 0 else ["the page was taken"]
            if open(doc, "rb").read() != earlier:
                problems.append("the earlier file under the name was changed")
            return problems
        if self.build_doc(doc, self.page(kind), self.page(AFTER)) != 0:
            return ["StartMultiTiff or the append after it failed"]
        return self.check_document(doc, [kind, AFTER], [outcome, "whole"])

    def later(self, kind, begin, outcome):
        doc = os.path.join(self.work, "later", "%s+%s" % (begin[:-4], kind.replace(".tif", ".TIF")))
        if self.build_doc(doc, self.page(begin)) != 0:
            return ["StartMultiTiff of %s failed" % begin]
        before = open(doc, "rb").read()
        code = self.build_doc("--append", doc, self.page(kind))
        if outcome == "refused":
            problems = [] if code != 0 else ["the page was taken"]
            if open(doc, "rb").read() != before:
                problems.append("the document changed")
            if self.build_doc("--append", doc, self.page(AFTER)) != 0:
                problems.append("the document takes no page afterwards")
            else:
                problems += self.check_document(doc, [begin, AFTER], ["whole", "whole"])
            return problems
        if code != 0:
            return ["AppendMultiTiff refused the page"]
        if self.build_doc("--append", doc, self.page(AFTER)) != 0:
            return ["AppendMultiTiff of the page after it failed"]
        return self.check_document(doc, [begin, kind, AFTER], ["whole", outcome, "whole"])


def main():
    build, corpus, work = sys.argv[1:4]
    shutil.rmtree(work, ignore_errors=True)
    for d in ("first", "later"):
        os.makedirs(os.path.join(work, d))
    checker = Checker(build, corpus, work)
    kinds = dict(KINDS)
    write_checkers_kinds(corpus, work)
    if not make_past_4g(os.path.join(work, "bigtiff_past_4g.tif")):
        print("SKIP bigtiff_past_4g.tif: this file system does not keep a 4 GiB sparse file sparse")
        del kinds["bigtiff_past_4g.tif"]
    failed, awaiting_ok, results = [], [], []
    for kind, (first_outcome, laters) in kinds.items():
        cases = [((kind, "first"), first_outcome, lambda: checker.first(kind, first_outcome))]
        for begin, outcome in laters:
            cases.append(((kind, begin), outcome,
                          lambda begin=begin, outcome=outcome: checker.later(kind, begin, outcome)))
        for key, outcome, check in cases:
            problems = check()
            label = "%s as %s" % (kind, "the first page" if key[1] == "first" else "a page after " + key[1])
            waiting = key in AWAITING
            status = ("ok" if not problems else "FAIL") + (" (awaiting the component)" if waiting else "")
            results.append((label, outcome, status))
            print("%-78s %-8s %s" % (label, outcome, status))
            for p in problems[:8]:
                print("    " + p)
            if problems and not waiting:
                failed.append(label)
            if not problems and waiting:
                awaiting_ok.append(label)
    for label in awaiting_ok:
        print("NOTE: %s now passes: take it out of AWAITING" % label)
    unknown = [k for k in AWAITING if k[0] not in KINDS]
    if unknown:
        print("AWAITING names kinds that do not exist: %s" % unknown)
        failed.append("AWAITING")
    print("%d cases, %d failed, %d awaiting the component" % (len(results), len(failed), len(AWAITING)))
    if os.path.exists(os.path.join(work, "bigtiff_past_4g.tif")):
        os.remove(os.path.join(work, "bigtiff_past_4g.tif"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
