#!/usr/bin/env python3
"""Reads a finished batch folder the way an export application does.

  export_reader.py [--first-image N | --settings INI] [--json] BATCH

BATCH is the batch folder, or the argument that the plug-in gives its export
application at batch end: PLOXA,<path of INDEX.DAT>,<number>.

It reads INDEX.DAT (one line per document: the document's multi-page TIFF and
its index values), every document file, IMAGES.DAT (one line per stored side)
and, for each of those lines, the side's single-page copy. It prints what it
found, one "ERROR:" line per inconsistency and a verdict; exit status 0 when the
batch is consistent, 1 when not, 2 for a bad argument.

Which copy belongs to an IMAGES.DAT line: line k (from 1) is the k-th side
stored, and its copy is named after the image number first + k - 1, where
first is the batch's first image number. The plug-in stores the batch's last
image number in the settings file (LastImage) before it starts the export
application, so first = LastImage - lines + 1 (--settings). --first-image gives
it directly. With neither, it is found from the folder's file names (and, when
copies are missing, from which copies are the images of their pages).

A damaged batch is read as far as it can be: a last line that a crash cut short
is dropped, and is an error (the export application runs once the batch has
ended, and an ended batch's files end with whole lines; export-check says the
same); a document that is missing or cut short hides where
the next document's pages begin, so no IMAGES.DAT line from its first page on is
given to a page (a warning names them), rather than to the wrong one.

A document file and a copy share one naming pattern, so with numbering from 1
the first copies' names are taken by the document files: such a copy is
reported as replaced, not as missing.

Python 3 standard library only. Files are found beside INDEX.DAT by their
names, so a batch folder that was moved or copied (to a server, or this
example's sample) reads as well.
"""
import argparse
import hashlib
import json
import os
import re
import struct
import sys

# --- the two index files ----------------------------------------------------


def split_crlf_lines(data, quote_aware):
    """Lines of `data`, each ended by CR LF. With quote_aware, a CR or LF inside
    double quotes belongs to the field (INDEX.DAT doubles its inner quotes, so
    they pair up). Gives (lines, cut, None) or (None, None, error). A last line
    without its CR LF (a crash cut it short) is left out of lines and given as
    cut: (its text, whether it ends inside double quotes)."""
    lines, current, quoted, i = [], bytearray(), False, 0
    while i < len(data):
        c = data[i]
        if c == 0x22 and quote_aware:
            quoted = not quoted
        if not quoted and c == 0x0D and i + 1 < len(data) and data[i + 1] == 0x0A:
            lines.append(bytes(current))
            current = bytearray()
            i += 2
            continue
        if not quoted and c == 0x0D and i + 1 == len(data):
            break   # cut between its CR and its LF
        if not quoted and c in (0x0D, 0x0A):
            return None, None, "line %d has a bare CR or LF (lines end with CR LF)" % (len(lines) + 1)
        current.append(c)
        i += 1
    if quoted and data.endswith(b"\r\n"):
        # Whole lines that a quote never closed: no crash cuts a file at a line's end.
        return None, None, "line %d does not end with CR LF (a quote is never closed)" % (len(lines) + 1)
    cut = (bytes(current), quoted) if i < len(data) or current else None
    return lines, cut, None


def cut_line_error(path, lines, cut, quote_aware):
    """The error for a last line that a crash cut short, which the reading drops."""
    where = ""
    if quote_aware and cut[1]:
        where = ", inside a quoted value"
    elif not quote_aware:
        where = ", in field %d" % (cut[0].count(b'";"') + 1)
    return "%s line %d is cut short (no CR LF at its end%s): dropped" % (path, len(lines) + 1, where)


def parse_index_line(line):
    """MIRSAK;<folder>\\<8+ digits>.TIF;<slots>. Each slot is empty or a quoted
    text with inner quotes doubled. Gives ((document, slots), None) or (None, error);
    an empty slot is None."""
    head = b"MIRSAK;"
    if not line.startswith(head):
        return None, "does not begin with MIRSAK;"
    end = line.find(b".TIF;", len(head))
    if end < 0:
        return None, "has no document file ending in .TIF;"
    document = line[len(head):end + 4]
    name = windows_name(document)
    if len(name) == len(document) or len(name) < 12 or not name[:-4].isdigit():
        return None, "document file %s is not <folder>\\<8 digits>.TIF" % text(document)
    slots, i = [], end + 5
    while i < len(line):
        if line[i:i + 1] == b'"':
            value, i = bytearray(), i + 1
            while True:
                if i >= len(line):
                    return None, "slot %d has no closing quote" % (len(slots) + 1)
                if line[i:i + 2] == b'""':
                    value += b'"'
                    i += 2
                elif line[i:i + 1] == b'"':
                    i += 1
                    break
                else:
                    value.append(line[i])
                    i += 1
            slots.append(bytes(value))
        else:
            slots.append(None)
        if i == len(line):
            break
        if line[i:i + 1] != b";":
            return None, "slot %d is followed by '%s', not ';'" % (len(slots), text(line[i:i + 1]))
        i += 1
        if i == len(line):
            return None, "ends with an empty slot (nothing follows the last slot that has an entry)"
    return (document, slots), None


IMAGE_FIELDS = [  # name, width, kind: "n" a ten-digit number, else the allowed values or None
    ("tag", 4, {"I06v"}), ("version", 2, {"01"}), ("valueA", 10, "n"), ("sideNumber", 10, "n"),
    ("valueB", 10, "n"), ("sideNumberAgain", 10, "n"), ("sideCode", 5, None), ("tag205", 10, None),
    ("tag110", 10, None), ("tag120", 10, "n"), ("tag131", 10, "n"), ("tag142", 10, "n"),
    ("tag7", 10, "n"), ("frontOrRear", 1, {"F", "R"}), ("tag155", 1, {"0", "1"}),
    ("tag157", 1, {"0", "1"}), ("last", 1, {"0"}),
]


def parse_image_line(line):
    """The 17 quoted fixed fields (165 characters), then ;"..." extra fields,
    nothing escaped. Gives (fields, None) or (None, error); fields is a dict
    with the list "extra"."""
    fields, at = {}, 0
    for number, (name, width, kind) in enumerate(IMAGE_FIELDS, 1):
        where = "field %d" % number
        if number > 1:
            if line[at:at + 1] != b";":
                return None, where + " is not preceded by ';'"
            at += 1
        if at + width + 2 > len(line) or line[at:at + 1] != b'"' or line[at + width + 1:at + width + 2] != b'"':
            return None, "%s is not a quoted text of %d characters" % (where, width)
        value = text(line[at + 1:at + 1 + width])
        if kind == "n" and not all(c in "0123456789" for c in value):
            return None, '%s "%s" is not a ten-digit number' % (where, value)
        if isinstance(kind, set) and value not in kind:
            return None, '%s has the unexpected value "%s"' % (where, value)
        fields[name] = int(value) if kind == "n" else value
        at += width + 2
    del fields["sideNumberAgain"]
    # An extra field runs to the next ";" between quotes, or to the line's end:
    # a field may itself hold quotes.
    extra = []
    while at < len(line):
        if line[at:at + 2] != b';"':
            return None, 'extra field %d does not begin with ;"' % (len(extra) + 1)
        close = line.find(b'";"', at + 2)
        stop = len(line) - 1 if close < 0 else close
        if stop < at + 2 or line[stop:stop + 1] != b'"':
            return None, "extra field %d has no closing quote" % (len(extra) + 1)
        extra.append(text(line[at + 2:stop]))
        at = stop + 1
    fields["extra"] = extra
    return fields, None


# --- TIFF files ---------------------------------------------------------------

TYPE_SIZES = {1: 1, 2: 1, 6: 1, 7: 1, 3: 2, 8: 2, 4: 4, 9: 4, 11: 4, 13: 4, 5: 8, 10: 8, 12: 8}
MAX_BLOCKS = 1 << 20


def in_file(offset, length, size):
    return 0 <= offset <= size and length <= size - offset


def read_tiff(path):
    """The pages of the classic TIFF at `path`, each a dict (width, length, the
    value of tag 33535, a digest of its image data), or an error text. Every
    directory of the chain, its values and its image data must lie in the file."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return None, "missing or unreadable"
    if len(data) < 8 or data[:2] not in (b"II", b"MM"):
        return None, "not a valid multi-page TIFF"
    o = "<" if data[:2] == b"II" else ">"
    if struct.unpack(o + "H", data[2:4])[0] != 42:
        return None, "not a valid multi-page TIFF"
    offset = struct.unpack(o + "I", data[4:8])[0]
    pages, most = [], len(data) // 14 + 1   # a directory takes 14 bytes at least: more must loop
    while offset != 0:
        if len(pages) >= most:
            return None, "not a valid multi-page TIFF"
        page, offset = read_directory(data, o, offset)
        if page is None:
            return None, "not a valid multi-page TIFF"
        pages.append(page)
    return (pages, None) if pages else (None, "not a valid multi-page TIFF")


def read_directory(data, o, at):
    """One directory: (page, next offset), or (None, 0) when it is broken."""
    size = len(data)
    if at < 8 or not in_file(at, 2, size):
        return None, 0
    count = struct.unpack(o + "H", data[at:at + 2])[0]
    if count == 0 or not in_file(at + 2, 12 * count, size):
        return None, 0
    end = at + 2 + 12 * count
    if not in_file(end, 4, size):
        return None, 0   # its link cut off: the last 4 bytes of a document cut short
    next_offset = struct.unpack(o + "I", data[end:end + 4])[0]
    entries = {}
    for i in range(count):
        tag, typ, n = struct.unpack(o + "HHI", data[at + 2 + 12 * i:at + 10 + 12 * i])
        unit = TYPE_SIZES.get(typ, 0)
        if unit == 0:
            continue   # an unknown type: readers skip it
        place = at + 10 + 12 * i
        if n * unit > 4:
            place = struct.unpack(o + "I", data[place:place + 4])[0]
            if not in_file(place, n * unit, size):
                return None, 0
        entries.setdefault(tag, (typ, n, data[place:place + n * unit]))   # the first one counts

    def unsigned(tag):
        typ, n, raw = entries[tag]
        if typ == 3:
            return list(struct.unpack(o + "%dH" % n, raw))
        if typ == 4:
            return list(struct.unpack(o + "%dI" % n, raw))
        return None

    layout = (273, 279) if 273 in entries else (324, 325)   # strips, else tiles
    if layout[0] not in entries or layout[1] not in entries:
        return None, 0
    offsets, lengths = unsigned(layout[0]), unsigned(layout[1])
    if not offsets or lengths is None or len(offsets) != len(lengths) or len(offsets) > MAX_BLOCKS:
        return None, 0
    digest = hashlib.sha256()
    for start, length in zip(offsets, lengths):
        if length and not in_file(start, length, size):
            return None, 0
        digest.update(data[start:start + length])
    dimension = {}
    for tag in (256, 257):
        values = unsigned(tag) if tag in entries else None
        dimension[tag] = values[0] if values and len(values) == 1 else 0
    return {"width": dimension[256], "length": dimension[257],
            "tag33535": entries[33535][2] if 33535 in entries else b"",
            "image": digest.hexdigest()}, next_offset


# --- paths and the first image number -------------------------------------------


def text(raw):
    return raw.decode("latin-1")


def windows_name(path):
    """The last part of a Windows-style path."""
    return path[max(path.rfind(b"\\"), path.rfind(b"/")) + 1:]


def local_path(windows_path):
    """A path as the plug-in wrote it, as this system opens it."""
    return windows_path if os.name == "nt" else windows_path.replace("\\", "/")


def image_name(number):
    """The copy's name: image numbers are 32-bit and unsigned, and start again at 0."""
    return "%08d.TIF" % (number % 2 ** 32)


def last_image(settings_path):
    """LastImage of section OutputSPTIF, written as <n>; None when absent. It is stored
    signed, so numbers from 2**31 on are stored negative: read back as 32-bit unsigned."""
    try:
        with open(settings_path, "rb") as f:
            content = text(f.read())
    except OSError:
        return None
    section = None
    for raw in content.splitlines():
        line = raw.strip()
        if line.startswith("["):
            section = line[1:line.find("]")].strip().lower() if "]" in line else None
        elif section == "outputsptif" and "=" in line:
            key, value = (part.strip() for part in line.split("=", 1))
            match = re.fullmatch(r"<(-?\d+)>", value)
            if key.lower() == "lastimage" and match:
                return int(match.group(1)) % 2 ** 32
    return None


def infer_first_image(folder, result, by_name, copies):
    """The first image number found from the folder: (number, how) or (None, why not).
    First the one number for which the copies' names and the documents' names together
    make up the folder's .TIF files. When copies are missing no number does; then, of the
    numbers whose names hold every copy there is, the one under which the most copies are
    the images of their pages."""
    count = len(result["images"])
    try:
        names = {n for n in os.listdir(folder) if re.fullmatch(r"\d{8,}\.TIF", n)}
    except OSError:
        return None, "the folder cannot be listed"
    fits = [int(n[:-4]) for n in sorted(names)
            if {image_name(int(n[:-4]) + k) for k in range(count)} | set(by_name) == names]
    if len(fits) == 1:
        return fits[0], "found from the folder's names"
    numbers = sorted(int(n[:-4]) for n in names - set(by_name))
    if not numbers or numbers[-1] - numbers[0] >= count:
        return None, "the folder's names fit no first image number"
    scores = {}
    for first in range(max(0, numbers[-1] - count + 1), numbers[0] + 1):
        states = (copy_state(folder, by_name, image, image_name(first + image["line"] - 1), copies)
                  for image in result["images"])
        scores[first] = sum(1 for state in states if state == SAME_IMAGE)
    best = max(scores.values(), default=0)
    winners = [first for first, score in scores.items() if score == best]
    if best == 0 or len(winners) != 1:
        return None, "%d numbers fit the folder's names, and its copies' images tell none apart" % len(scores)
    return winners[0], "found from the folder's names and its copies' images: %d of %d lines' copies are " \
        "the images of their pages" % (best, count)


# --- the reading ----------------------------------------------------------------


def read_batch(index_path, first_image=None, settings=None):
    """Everything read from the batch whose INDEX.DAT is `index_path` (as the plug-in
    wrote it): a dict that report() prints."""
    result = {"index": index_path, "lines": None, "documents": [], "pages": None, "image_lines": None,
              "first_image": None, "first_image_from": None, "images": [], "errors": [], "warnings": [],
              "cut_image_line": False}
    errors = result["errors"]
    folder = os.path.dirname(local_path(index_path)) or "."
    try:
        with open(local_path(index_path), "rb") as f:
            data = f.read()
    except OSError:
        errors.append("cannot read the document index " + index_path)
        return result
    lines, cut, why = split_crlf_lines(data, True)
    if lines is None:
        errors.append("%s: %s" % (index_path, why))
        return result
    if cut:
        errors.append(cut_line_error(index_path, lines, cut, True))
    result["lines"] = len(lines)

    documents, by_name = result["documents"], {}
    for number, line in enumerate(lines, 1):
        parsed, why = parse_index_line(line)
        if parsed is None:
            errors.append("%s line %d %s" % (index_path, number, why))
            continue
        written, slots = parsed
        name = text(windows_name(written))
        if name in by_name:   # a file named twice is one document
            by_name[name]["lines"].append(number)
            continue
        # Errors name the file read, beside INDEX.DAT, not the path written (of the batch
        # folder where it was made, which a moved copy no longer is).
        document = {"number": len(documents) + 1, "lines": [number], "path": text(written), "file": name,
                    "read": os.path.join(folder, name),
                    "slots": [None if s is None else text(s) for s in slots], "pages": None, "page_list": []}
        pages, why = read_tiff(document["read"])
        if pages is None:
            errors.append("document %s is %s" % (document["read"], why))
        else:
            document["pages"], document["page_list"] = len(pages), pages
        documents.append(document)
        by_name[name] = document
    result["pages"] = sum(d["pages"] or 0 for d in documents)

    images_path = index_path[:max(index_path.rfind("\\"), index_path.rfind("/")) + 1] + "IMAGES.DAT"
    try:
        with open(local_path(images_path), "rb") as f:
            data = f.read()
    except OSError:
        return result
    lines, cut, why = split_crlf_lines(data, False)
    if lines is None:
        errors.append("%s: %s" % (images_path, why))
        return result
    if cut:
        errors.append(cut_line_error(images_path, lines, cut, False))
        result["cut_image_line"] = True
    result["image_lines"] = len(lines)
    owners = page_owners(documents, len(lines), result["warnings"])
    for number, line in enumerate(lines, 1):
        fields, why = parse_image_line(line)
        if fields is None:
            errors.append("%s line %d: %s" % (images_path, number, why))
        document, page = owners[number - 1] if number <= len(owners) else (None, None)
        result["images"].append({"line": number, "fields": fields, "document": document and document["number"],
                                 "page": page, "copy": None, "copy_state": None})
    if len(lines) != result["pages"]:
        errors.append("the documents hold %d pages but IMAGES.DAT has %d image lines" % (result["pages"], len(lines)))
    find_copies(result, folder, by_name, first_image, settings)
    return result


def page_owners(documents, count, warnings):
    """(document, page) of each IMAGES.DAT line that can be told. Line k is the k-th side
    stored: the pages of the documents in their order. A document whose pages cannot be
    counted (missing, cut short) hides where the next one begins, so no line from there
    on is given to a page, and a warning says which."""
    owners = []
    for d in documents:
        if d["pages"] is None:
            if len(owners) < count:
                first = len(owners) + 1
                span = "line %d" % first if first == count else "lines %d to %d" % (first, count)
                warnings.append("IMAGES.DAT %s: not given to any page, since the pages of document %d (%s) "
                                "cannot be counted" % (span, d["number"], d["read"]))
            break
        owners += [(d, p) for p in range(1, d["pages"] + 1)]
    return owners


SAME_IMAGE = "single page, the same image as its page"


def copy_state(folder, by_name, image, name, copies):
    """What the file `name` is as the copy of an IMAGES.DAT line; copies caches each
    file's reading by name."""
    if name in by_name:
        return "replaced by document %d" % by_name[name]["number"]
    if name not in copies:
        copies[name] = read_tiff(os.path.join(folder, name))
    pages, why = copies[name]
    if pages is None:
        return why
    if len(pages) != 1:
        return "%d pages, not one" % len(pages)
    if image["document"] is None:
        return "single page"
    owner = by_name_number(by_name, image["document"])["page_list"][image["page"] - 1]
    same = owner["image"] == pages[0]["image"] and owner["tag33535"] == pages[0]["tag33535"]
    return SAME_IMAGE if same else "single page, but not the image of its page"


def find_copies(result, folder, by_name, first_image, settings):
    """Names and reads each IMAGES.DAT line's single-page copy."""
    count = result["image_lines"]
    if count == 0:
        return
    copies = {}
    if first_image is not None:
        result["first_image"], result["first_image_from"] = first_image, "given"
    elif settings is not None:
        last = last_image(settings)
        if last is None:
            result["warnings"].append("no LastImage in " + settings)
            return
        # A line cut short was written for a side that took its number too.
        numbered = count + (1 if result.get("cut_image_line") else 0)
        result["first_image"] = (last - numbered + 1) % 2 ** 32
        result["first_image_from"] = "LastImage %d in %s, less %d lines%s, plus 1" % (
            last, os.path.basename(settings), numbered, " (the one cut short included)" if numbered > count else "")
    else:
        first, how = infer_first_image(folder, result, by_name, copies)
        if first is None:
            result["warnings"].append("the first image number cannot be found (%s), so no copy is checked" % how)
            return
        result["first_image"], result["first_image_from"] = first, how
    for image in result["images"]:
        name = image_name(result["first_image"] + image["line"] - 1)
        image["copy"] = name
        image["copy_state"] = state = copy_state(folder, by_name, image, name, copies)
        if state.startswith("replaced"):
            continue
        if not state.startswith("single page") or "not the image" in state:
            result["warnings"].append("line %d's copy %s: %s" % (image["line"], name, state))


def by_name_number(by_name, number):
    return next(d for d in by_name.values() if d["number"] == number)


def report(result, out):
    """The reading as text, one fact a line."""
    w = out.write
    if result["lines"] is not None:
        w("index: %s, %d lines\n" % (result["index"], result["lines"]))
        for d in result["documents"]:
            pages = "%d pages" % d["pages"] if d["pages"] is not None else "unreadable"
            w("document %d (line %s): %s, %s\n" % (d["number"], ",".join(map(str, d["lines"])), d["path"], pages))
            for slot, value in enumerate(d["slots"], 1):
                w("  slot %d: %s\n" % (slot, "(empty)" if value is None else json.dumps(value)))
        w("documents: %d\npages: %d\n" % (len(result["documents"]), result["pages"]))
        if result["image_lines"] is None:
            w("image lines: no IMAGES.DAT\n")
        else:
            w("image lines: %d\n" % result["image_lines"])
    if result["first_image"] is not None:
        w("first image number: %d (%s)\n" % (result["first_image"], result["first_image_from"]))
    for image in result["images"]:
        owner = "document %d page %d" % (image["document"], image["page"]) if image["document"] else "no page"
        copy = "copy %s, %s" % (image["copy"], image["copy_state"]) if image["copy"] else "copy unknown"
        w("image line %d: %s; %s\n" % (image["line"], owner, copy))
        fields = image["fields"]
        if fields:
            w("  " + " ".join("%s=%s" % (k, json.dumps(v)) for k, v in fields.items()
                              if k not in ("tag", "version", "last")) + "\n")
    for warning in result["warnings"]:
        w("WARNING: %s\n" % warning)
    for error in result["errors"]:
        w("ERROR: %s\n" % error)
    w("batch INCONSISTENT: %d errors\n" % len(result["errors"]) if result["errors"] else "batch OK\n")


def as_json(result):
    documents = [{k: v for k, v in d.items() if k != "page_list"} for d in result["documents"]]
    return json.dumps(dict(result, documents=documents), indent=1)


def main(argv):
    parser = argparse.ArgumentParser(description="Reads a batch folder as an export application does.")
    choice = parser.add_mutually_exclusive_group()
    choice.add_argument("--first-image", type=int, help="the batch's first image number")
    choice.add_argument("--settings", help="the settings file whose LastImage the batch wrote")
    parser.add_argument("--json", action="store_true", help="print the reading as JSON")
    parser.add_argument("batch", help="the batch folder, or PLOXA,<INDEX.DAT path>,<number>")
    args = parser.parse_args(argv)

    if args.batch.startswith("PLOXA,"):
        index_path, _, number = args.batch[6:].rpartition(",")
        if not re.fullmatch(r"[+-]?\d+", number) or not args.batch[6:].count(","):
            print("ERROR: the argument is not PLOXA,<INDEX.DAT path>,<number>")
            return 2
        if not index_path:
            print("no document index: nothing to read")
            return 0
    else:
        index_path = os.path.join(args.batch, "INDEX.DAT")
    result = read_batch(index_path, args.first_image, args.settings)
    if args.json:
        print(as_json(result))
    else:
        report(result, sys.stdout)
    return 1 if result["errors"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
