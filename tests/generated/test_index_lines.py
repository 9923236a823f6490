#!/usr/bin/env python3
"""The checker's line encodings against the format's worked examples and edge cases, one table
per encoding: a fault in index_lines.py would make the checker blame the plug-in wrongly, or
pass it wrongly."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import index_lines as L  # noqa: E402
from tagged_page import tagged_page  # noqa: E402

# (entries, index part)
FIELDS = [
    ([], b""),
    ([b"01a", b"03c"], b'"a";;"c"'),
    ([b"03c"], b';;"c"'),
    ([b"02b", b"01a"], b';"b""a"'),
    ([b"00x", b"01y"], b'"x""y"'),
    ([b"01a", b"7x", b"03c"], b'"a"'),
    ([b"123"], b';;;;;;;;;;;"3"'),
    ([b'01"'], b'""""'),
    ([b"01Invoice", b"02", b'05Say "hi"'], b'"Invoice";"";;;"Say ""hi"""'),
    ([b"01a;b\r\nc"], b'"a;b\r\nc"'),
    ([b"\xb01x"], b""),
]

# (text, extra fields)
EXTRA = [
    (b"alpha;beta", b';"alpha";"beta"'),
    (b"alpha;", b';"alpha"'),
    (b";beta", b';"";"beta"'),
    (b"a;;b", b';"a";"";"b"'),
    (b"", b""),
    (b'say "x"', b';"say "x""'),
]


def block(**at):
    """A 512-byte tag block with the given bytes at the given positions (p120=b"250 ")."""
    b = bytearray(512)
    for key, value in at.items():
        b[int(key[1:]):int(key[1:]) + len(value)] = value
    return bytes(b[:512])


def page_of(b):
    return tagged_page(b)


WORKED = block(p7=b"123 ", p110=b"    12345", p120=b"250 ", p131=b"100 ", p142=b"2 ", p155=b"1", p157=b"0",
               p205=b"    INV042", p256=b"alpha;beta:gamma\0")

# (value A, value B, side, side text, tag value or None, the line without CR LF)
LINES = [
    (12, 3, 1, b"000000004201234", WORKED,
     b'"I06v";"01";"0000000012";"0000000001";"0000000003";"0000000001";"01234";"   INV042 ";"    12345 ";'
     b'"0000000250";"0000000100";"0000000002";"0000000123";"F";"1";"0";"0";"alpha";"beta"'),
    (0, 0, 0, b"0123456789", None,
     b'"I06v";"01";"0000000000";"0000000000";"0000000000";"0000000000";"     ";"          ";"          ";'
     b'"0000000000";"0000000000";"0000000000";"0000000000";"R";"0";"0";"0"'),
]

# (tag block, field at: number read there)
NUMBERS = [
    (block(p120=b"-5"), 120, 4294967291),
    (block(p120=b"99999999999"), 120, 2147483647),
    (block(p120=b"-99999999999"), 120, 2147483648),
    (block(p120=b"2147483647"), 120, 2147483647),
    (block(p120=b"-2147483648"), 120, 2147483648),
    (block(p131=b" \t+42x"), 131, 42),
    (block(p142=b"- 5"), 142, 0),
    (block(p7=b"abc"), 7, 0),
    (block(p505=b"     123"), 505, 12),
    (block(p505=b"       1"), 505, 0),
    (block(p508=b"  12"), 508, 12),
]

# (tag block, first, last, field)
TEXTS = [
    (block(p205=b"ABCDEFGHIJ"), 205, 214, b"ABCDEFGHIJ"),
    (block(p110=b"         "), 110, 118, b"          "),
    (block(p110=b"\0abc"), 110, 118, b"          "),
    (block(p205=b"\tA"), 205, 214, b"       \tA "),
    (block(p110=b"123456789"), 110, 118, b"123456789 "),
]

# (tag block, extra text)
EXTRA_TEXT = [
    (block(p256=b":alpha"), b""),
    (block(p256=b"alpha;beta:gamma"), b"alpha;beta"),
    (b"\0" * 256 + b"y" * 256, b"y" * 256),
    (block(p256=b"a;b\0:c"), b"a;b"),
]


def tiff(entries, values=b"", big=False, ifd_at=None):
    """A bare little-endian file: header, the value bytes at 8, then the directory."""
    e = ">" if big else "<"
    at = ifd_at if ifd_at is not None else 8 + len(values)
    out = (b"MM\0*" if big else b"II*\0") + struct.pack(e + "I", at) + values
    out += struct.pack(e + "H", len(entries))
    for tag, count, offset in entries:
        out += struct.pack(e + "HHII", tag, 7, count, offset)
    return out + b"\0\0\0\0"


VALUE = b"V" * 16
# (file bytes or None, the block's first bytes)
BLOCKS = [
    (None, b""),
    (b"", b""),
    (b"II*\0\x08\0\0", b""),
    (tagged_page(VALUE), VALUE),
    (tagged_page(VALUE, big_endian=True), b""),
    (tiff([(1, 1, 0)] * 98 + [(L.TAG, 16, 8)], VALUE), VALUE),
    (tiff([(1, 1, 0)] * 99 + [(L.TAG, 16, 8)], VALUE), b""),
    (tiff([(L.TAG, 4, 8), (L.TAG, 16, 12)], VALUE), b"VVVV"),
    (tiff([(L.TAG, 16, 100000)], VALUE), b""),
    (tiff([(L.TAG, 600, 8)], b"Z" * 600), b"Z" * 512),
    (tiff([(L.TAG, 16, 8)], VALUE)[:-10], b""),
    (tiff([(L.TAG, 16, 8)], VALUE, ifd_at=4000), b""),
]


def main():
    failures = []

    def same(what, got, want):
        if got != want:
            failures.append("%s: %r, expected %r" % (what, got, want))

    for entries, want in FIELDS:
        same("encode_fields(%r)" % entries, L.encode_fields(entries), want)
    same("index_line", L.index_line(b"C:\\Scans\\B0001", 3, FIELDS[8][0]),
         b'MIRSAK;C:\\Scans\\B0001\\00000003.TIF;"Invoice";"";;;"Say ""hi"""\r\n')
    same("index_line of document 100000000", L.index_line(b"C:\\B", 100000000, []), b"MIRSAK;C:\\B\\100000000.TIF;\r\n")
    for text, want in EXTRA:
        same("quoted_fields(%r)" % text, L.quoted_fields(text), want)
    for a, b, side, text, value, want in LINES:
        source = page_of(value) if value is not None else None
        line = L.image_line(a, b, side, text, source)
        same("image_line(%d, %d, %d, %r)" % (a, b, side, text), line, want + b"\r\n")
        if len(line) - 2 < 165:
            failures.append("the fixed part is %d characters, not 165" % (len(line) - 2))
    for text, code, mark in [(b"0123456789", b"     ", b"R"), (b"00000000000", b"    0", b"F"),
                             (b"000000000010000000", b"10000", b"R"), (b"", b"     ", b"R")]:
        same("side_code(%r)" % text, L.side_code(text), (code, mark))
    for b, at, want in NUMBERS:
        same("block_number at %d of %r" % (at, b[at:at + 12]), L.block_number(b, at), want)
    for b, first, last, want in TEXTS:
        same("block_text(%d, %d) of %r" % (first, last, b[first:last + 1]), L.block_text(b, first, last), want)
    for b, want in EXTRA_TEXT:
        same("extra_text of %r" % b[256:270], L.extra_text(b), want)
    for k, (data, want) in enumerate(BLOCKS):
        got = L.tag_block(data)
        same("tag_block case %d" % k, (len(got), got[:len(want)], got[len(want):].count(0)),
             (512, want, 512 - len(want)))
    for f in failures:
        print("FAIL " + f)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
