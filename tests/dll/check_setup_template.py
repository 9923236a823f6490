#!/usr/bin/env python3
"""Reads the SETUP dialog template back from a built module (the resource
directory of a PE file) or from a compiled resource file (.res), and compares
it field by field with the table below.
    check_setup_template.py salvenor.dll | RESOURCES.res [setup_ids.h]
The control ids come from the dialog's header of ids (in this tree's config/
by default); a template control without an id has 0xFFFF.
"""
import os
import re
import struct
import sys

IDS_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "..", "..", "config", "include", "config", "setup_ids.h")


def read_ids(path):
    """The NAME -> number pairs of the header's #define lines."""
    ids = {}
    with open(path) as header:
        for line in header:
            match = re.match(r"\s*#define\s+(ID_\w+)\s+(-?\d+)\s*$", line)
            if match:
                ids[match.group(1)] = int(match.group(2)) & 0xFFFF
    return ids


LANGUAGE = 0x040C  # French (France)
DIALOG = dict(style=0x80C800C0, ex_style=0, x=0, y=0, cx=270, cy=207,
              menu=None, window_class=None, caption="Configuration ",
              point_size=8, face="MS Sans Serif")
BUTTON, EDIT, STATIC = 0x80, 0x81, 0x82
# id, class, text, x, y, cx, cy, style
CONTROLS = [
    ("ID_DOC_INDEX", BUTTON, "Produce document index file", 12, 5, 105, 10, 0x58030003),
    ("ID_IMG_INDEX", BUTTON, "Produce image index file", 12, 20, 93, 10, 0x58010003),
    ("ID_NONE", STATIC, "Image numbering starts from", 12, 36, 89, 8, 0x50020000),
    ("ID_RESET_0", BUTTON, "0", 11, 50, 20, 10, 0x50020009),
    ("ID_RESET_1", BUTTON, "1", 11, 63, 20, 10, 0x50000009),
    ("ID_CONTINUOUS", BUTTON, "Continuous", 11, 76, 51, 10, 0x50000009),
    ("ID_NEXT_LABEL", STATIC, "Next image number", 11, 90, 62, 8, 0x50020000),
    ("ID_NEXT_NUMBER", EDIT, "", 79, 88, 53, 12, 0x50832080),
    ("ID_OK", BUTTON, "OK", 177, 13, 50, 14, 0x50010001),
    ("ID_CANCEL", BUTTON, "Cancel", 177, 32, 50, 14, 0x50010000),
    ("ID_NONE", BUTTON, "", 0, 105, 270, 100, 0x50000007),
    ("ID_EXPORT_PATH", EDIT, "", 2, 135, 241, 13, 0x50810080),
    ("ID_NONE", STATIC, "Application d'export vers HF", 2, 123, 89, 8, 0x50020202),
    ("ID_BROWSE", BUTTON, "...", 243, 134, 21, 13, 0x50010000),
]


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("template ends early at %d" % self.at)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values if len(values) > 1 else values[0]

    def align(self, n):
        self.at = (self.at + n - 1) // n * n

    def text(self):
        chars = []
        while True:
            c = self.take("<H")
            if c == 0:
                return "".join(chars)
            chars.append(chr(c))

    def sz_or_ord(self):
        first = self.take("<H")
        if first == 0:
            return None
        if first == 0xFFFF:
            return self.take("<H")
        self.at -= 2
        return self.text()


def resources(data):
    r = Reader(data)
    while r.at + 8 <= len(data):
        start = r.at
        data_size, header_size = r.take("<II")
        kind = r.sz_or_ord()
        name = r.sz_or_ord()
        r.align(4)
        _, _, language, _, _ = r.take("<IHHII")
        body = data[start + header_size:start + header_size + data_size]
        yield kind, name, language, body
        r.at = start + header_size + data_size
        r.align(4)


def pe_resources(data):
    """(type, name, language, bytes) of every resource in a PE file."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = optional + optional_size
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for virtual_size, virtual_address, raw_size, raw_pointer in spans:
            if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
                return raw_pointer + rva - virtual_address
        raise ValueError("RVA %#x outside every section" % rva)

    base = offset(resource_rva)

    def entries(at):
        named, ids = struct.unpack_from("<12xHH", data, base + at)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            if name & 0x80000000:
                length = struct.unpack_from("<H", data, base + (name & 0x7FFFFFFF))[0]
                start = base + (name & 0x7FFFFFFF) + 2
                name = data[start:start + 2 * length].decode("utf-16-le")
            yield name, target

    for kind, to_names in entries(0):
        for name, to_languages in entries(to_names & 0x7FFFFFFF):
            for language, leaf in entries(to_languages & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                start = offset(rva)
                yield kind, name, language, data[start:start + size]


def parse_dialog(body):
    r = Reader(body)
    style, ex_style, count, x, y, cx, cy = r.take("<IIHhhhh")
    dialog = dict(style=style, ex_style=ex_style, x=x, y=y, cx=cx, cy=cy)
    if (style & 0xFFFF0000) == 0xFFFF0000 or body[:4] == b"\x01\x00\xff\xff":
        raise ValueError("extended template")
    dialog["menu"] = r.sz_or_ord()
    dialog["window_class"] = r.sz_or_ord()
    dialog["caption"] = r.text()
    if style & 0x40:  # DS_SETFONT
        dialog["point_size"] = r.take("<H")
        dialog["face"] = r.text()
    controls = []
    for _ in range(count):
        r.align(4)
        c_style, c_ex, cx_, cy_, cw, ch, cid = r.take("<IIhhhhH")
        c_class = r.sz_or_ord()
        c_text = r.sz_or_ord()
        extra = r.take("<H")
        r.at += extra
        controls.append(dict(id=cid, window_class=c_class, text=c_text if c_text is not None else "",
                             x=cx_, y=cy_, cx=cw, cy=ch, style=c_style, ex_style=c_ex, extra=extra))
    return dialog, controls


def main():
    data = open(sys.argv[1], "rb").read()
    ids = read_ids(sys.argv[2] if len(sys.argv) > 2 else IDS_HEADER)
    listing = pe_resources(data) if data[:2] == b"MZ" else resources(data)
    found = [(n, lang, body) for kind, n, lang, body in listing if kind == 5]
    failures = []
    setup = [f for f in found if isinstance(f[0], str) and f[0].upper() == "SETUP"]
    if len(setup) != 1:
        print("expected one SETUP dialog, found:", [(n, hex(l)) for n, l, _ in found])
        return 1
    name, language, body = setup[0]
    if language != LANGUAGE:
        failures.append("language %#x, expected %#x" % (language, LANGUAGE))
    dialog, controls = parse_dialog(body)
    for key, want in DIALOG.items():
        if dialog.get(key) != want:
            failures.append("dialog %s = %r, expected %r" % (key, dialog.get(key), want))
    if len(controls) != len(CONTROLS):
        failures.append("%d controls, expected %d" % (len(controls), len(CONTROLS)))
    for i, (want, got) in enumerate(zip(CONTROLS, controls)):
        name, cls, text, x, y, cx, cy, style = want
        if name not in ids:
            failures.append("control %d: %s is not in the header of ids" % (i, name))
            continue
        cid = ids[name]
        expected = dict(id=cid, window_class=cls, text=text, x=x, y=y, cx=cx, cy=cy, style=style,
                        ex_style=0, extra=0)
        for key, value in expected.items():
            if got[key] != value:
                failures.append("control %d (id %d) %s = %r, expected %r" % (i, cid, key, got[key], value))
    for failure in failures:
        print("FAIL", failure)
    if not failures:
        print("SETUP template: %d fields of the dialog and %d controls as expected" % (len(DIALOG), len(controls)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
