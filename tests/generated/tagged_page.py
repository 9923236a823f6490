"""A small single-page TIFF (2 x 2, 8-bit gray, uncompressed) whose first directory carries a
tag 33535 value of any bytes: the generator's sources with varied IMAGES.DAT tag blocks."""
import struct

TAG = 33535


def tagged_page(value, big_endian=False):
    """The file's bytes; `value` is stored out of line (at least 5 bytes), with type UNDEFINED."""
    assert len(value) > 4
    e = ">" if big_endian else "<"
    pixels = b"\x00\x40\x80\xff"
    value_at = 8 + len(pixels)
    ifd = value_at + len(value) + (len(value) & 1)
    entries = [(256, 3, 1, 2), (257, 3, 1, 2), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
               (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, 2), (279, 4, 1, len(pixels))]
    entries.append((TAG, 7, len(value), value_at))
    out = (b"MM\0*" if big_endian else b"II*\0") + struct.pack(e + "I", ifd) + pixels + value
    out += b"\0" * (len(value) & 1)
    out += struct.pack(e + "H", len(entries))
    for number, typ, count, v in entries:
        if typ == 3:
            out += struct.pack(e + "HHIHH", number, typ, count, v, 0)
        else:
            out += struct.pack(e + "HHII", number, typ, count, v)
    return out + struct.pack(e + "I", 0)
