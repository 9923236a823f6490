#!/usr/bin/env python3
"""Writes the hand-made seeds of tests/fuzz/corpus/. Run again after a change;
each seed's name says what it exercises."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))


def tiff(entries, data=b"", big=False, next_ifd=0, ifd_at=None):
    """A one-directory TIFF: `entries` are (tag, type, count, value-or-offset),
    `data` lies between the header and the directory (offsets from 8)."""
    e = ">" if big else "<"
    ifd = ifd_at if ifd_at is not None else 8 + len(data)
    head = (b"MM\0*" if big else b"II*\0") + struct.pack(e + "I", ifd)
    body = head + data
    body += b"\0" * max(0, ifd - len(body))
    body += struct.pack(e + "H", len(entries))
    for tag, typ, count, value in entries:
        if typ == 3 and count == 1:
            body += struct.pack(e + "HHIHH", tag, typ, count, value, 0)
        else:
            body += struct.pack(e + "HHII", tag, typ, count, value)
    return body + struct.pack(e + "I", next_ifd)


def page(strip=b"\xf0\x0f\xaa\x55", extra=(), width=16, length=2, big=False):
    entries = [(256, 3, 1, width), (257, 3, 1, length), (258, 3, 1, 1), (259, 3, 1, 1),
               (262, 3, 1, 0), (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, length),
               (279, 4, 1, len(strip))] + list(extra)
    return tiff(sorted(entries), strip, big=big)


def tag_block():
    """The worked example's tag 33535 value: 512 bytes."""
    b = bytearray(512)
    def put(at, text):
        b[at:at + len(text)] = text
    put(7, b"123 ")
    put(110, b"    12345")
    put(120, b"250 ")
    put(131, b"100 ")
    put(142, b"2 ")
    put(155, b"1")
    put(157, b"0")
    put(205, b"    INV042")
    put(256, b"alpha;beta:gamma")
    return bytes(b)


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fixtures():
    """The small TIFF fixtures of tests/fixtures, by name (the samples are too big)."""
    folder = os.path.join(here, "..", "fixtures")
    found = {}
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(".tif") and os.path.getsize(path) <= 4096:
                with open(path, "rb") as f:
                    found[name[:-4]] = f.read()
    return found


def main():
    block = tag_block()
    for name, data in fixtures().items():
        write("fuzz_tiff_tag", "fixture-" + name, b"\xff\x82\x00\x00" + data)
        write("fuzz_multitiff", "page-fixture-" + name, b"\0" + data)
    for name in ("multi_ifd", "good_le", "ifd_self_loop"):
        if name in fixtures():
            write("fuzz_multitiff", "doc-fixture-" + name, b"\1" + fixtures()[name])
    tagged = tiff([(256, 3, 1, 16), (33535, 7, len(block), 8)], block)
    # fuzz_tiff_tag: tag (2 bytes), size selector (2 bytes), file.
    plain = b"\xff\x82\x00\x00"
    write("fuzz_tiff_tag", "tag-33535-512", plain + tagged)
    write("fuzz_tiff_tag", "size-5", b"\xff\x82\x80\x05" + tagged)
    write("fuzz_tiff_tag", "short-value", plain + tiff([(33535, 2, 6, 8)], b"hello\0"))
    write("fuzz_tiff_tag", "tag-twice", plain + tiff([(33535, 2, 2, 8), (33535, 2, 2, 10)], b"abcd"))
    ninety_nine = [(300 + i, 3, 1, i) for i in range(98)] + [(33535, 2, 4, 8)]
    write("fuzz_tiff_tag", "entries-99", plain + tiff(ninety_nine, b"last"))
    write("fuzz_tiff_tag", "entries-100", plain + tiff(ninety_nine + [(33536, 3, 1, 0)], b"last"))
    write("fuzz_tiff_tag", "value-beyond-end", plain + tiff([(33535, 7, 512, 0x7fffffff)]))
    write("fuzz_tiff_tag", "ifd-beyond-end", plain + b"II*\0\xff\xff\x00\x00")
    write("fuzz_tiff_tag", "big-endian", plain + tiff([(33535, 7, 4, 8)], b"abcd", big=True))
    write("fuzz_tiff_tag", "header-only-7", plain + b"II*\0\x08\x00\x00")
    write("fuzz_tiff_tag", "entries-cut", plain + tiff([(1, 3, 1, 0), (33535, 2, 4, 8)], b"abcd")[:-10])

    # fuzz_multitiff: mode byte (0 page, 1 existing document), file.
    good = page()
    write("fuzz_multitiff", "page-good", b"\0" + good)
    write("fuzz_multitiff", "page-tagged", b"\0" + page(extra=[(33535, 7, 4, 8)]))
    write("fuzz_multitiff", "page-big-endian", b"\0" + page(big=True))
    two_strips = tiff([(256, 3, 1, 8), (257, 3, 1, 2), (258, 3, 1, 1), (259, 3, 1, 1), (262, 3, 1, 0),
                       (273, 4, 2, 8), (277, 3, 1, 1), (278, 3, 1, 1), (279, 4, 2, 16)],
                      struct.pack("<IIII", 24, 25, 1, 1) + b"\x81\x7e")
    write("fuzz_multitiff", "page-two-strips", b"\0" + two_strips)
    write("fuzz_multitiff", "page-truncated", b"\0" + good[:-20])
    write("fuzz_multitiff", "doc-one-page", b"\1" + good)
    write("fuzz_multitiff", "doc-self-loop", b"\1" + tiff([(256, 3, 1, 1)], next_ifd=8))
    # The page kinds of the corpus: pointed-at tables and directories, both byte
    # orders, BigTIFF, pages without byte counts.
    corpus = os.path.join(here, "..", "fixtures", "corpus")
    if os.path.isdir(corpus):
        for name in sorted(os.listdir(corpus)):
            path = os.path.join(corpus, name)
            if name.endswith(".tif") and os.path.getsize(path) <= 8192:
                with open(path, "rb") as f:
                    write("fuzz_multitiff", "page-corpus-" + name[:-4], b"\0" + f.read())

    # fuzz_index_fields: the list without its final two NULs.
    write("fuzz_index_fields", "worked-example", b'01Invoice\x0002\x0005Say "hi"')
    write("fuzz_index_fields", "descending", b"02b\x0001a")
    write("fuzz_index_fields", "zero-and-stop", b"00x\x0001y\x007x\x0003c")
    write("fuzz_index_fields", "position-99", b"99" + b"q" * 40 + b"\x0012" + b'"' * 30)

    # fuzz_image_line: valueA, valueB, sideNumber, side byte, side text, NUL, block.
    head = struct.pack("<IIi", 12, 3, 1) + b"\0"
    write("fuzz_image_line", "worked-example", head + b"000000004201234\0" + block)
    neg = bytearray(block)
    neg[120:124] = b"-5  "
    neg[256:262] = b";;a;;\0"
    write("fuzz_image_line", "negative-and-empty-fields",
          struct.pack("<IIi", 0xffffffff, 0, -2) + b"\1" + b"0123456789\0" + bytes(neg))
    write("fuzz_image_line", "long-extra", head + b"00000000000\0" + block[:256] + b";" * 256)

    # fuzz_settings: choice byte, value, NUL, file.
    ini = (b"[OutputSPTIF]\r\nDocIndex=<1>\r\nImgIndex=<0>\r\nResetType=<2>\r\nLastImage=<-1>\r\n"
           b"[OutputSCP]\r\nExportApplication=<C:\\Program Files\\Export\\export.exe>\r\n"
           b"ServerName=srv\r\nUserName=\"  quoted  \"\r\n")
    write("fuzz_settings", "typical", b"\0C:\\new\\export.exe\0" + ini)
    write("fuzz_settings", "int-write", b"\1x\0" + ini)
    odd = (b"; comment\n  [ outputsptif ]  \ndocindex =  <<7>>  \nLastImage=<12\nnoequals\n"
           b"[OutputSCP] tail\nexportapplication=\"<  a b  >\"\nDup=first\ndup=second\n[outputscp]\nextra=1")
    write("fuzz_settings", "odd-lines-lf", b"\0  blanks and \"quotes\"  \0" + odd)
    write("fuzz_settings", "long-value", b"\0" + b"v" * 1021 + b"\0" + b"[OutputSCP]\rExportApplication=<" +
          b"w" * 3000 + b">\r")


if __name__ == "__main__":
    main()
