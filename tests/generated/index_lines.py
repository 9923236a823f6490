"""The bytes of INDEX.DAT and IMAGES.DAT lines, written from the format's rules, not from the
plug-in's code: the checker's one home for them.

From the format's rules:
- an INDEX.DAT line is "MIRSAK;", the document file ("%s\\%08lu.TIF"), ";", the encoded index
  slots and CR LF; an entry that does not begin with two ASCII digits ends the list; a position
  above the current one is reached with semicolons, any other adds none and the current position
  does not advance past a written field; every '"' of a text is doubled, nothing else escaped;
- an IMAGES.DAT line is the 17 fixed fields of the format text, the extra fields and CR LF;
  field 7 and the F/R mark come from the side text's characters from position 10; the two texts
  are cut from the tag block at 205-214 and 110-118 (stop at a zero byte, leading blanks
  dropped, one blank added, right-aligned in ten and cut to ten); the four numbers at 120, 131,
  142 and 7 skip white space, take a sign and digits, and are written as the unsigned value of
  their 32 bits; the flags are '1' only for the character '1'; the extra text runs from 256 to
  the first ':' or zero byte and never past 511, and is split at ';' into quoted fields, an
  empty last piece left out;
- the tag block is the first 512 bytes of tag 33535 of the first directory of a little-endian
  file, zeros after them; all zeros for another file; a directory of 100 or more entries is not
  searched, only the entries that the file holds whole are, the first match counts, its count is
  taken as bytes and its value offset always as an offset.

The project's own choices (the format leaves them open):
- a number beyond the 32-bit signed range stops at its nearer limit (2147483647 or
  -2147483648), as the standard library's reading of a long does; the format only says that the
  number is a 32-bit signed value;
- an INDEX.DAT line longer than 2,099 bytes is refused whole (nothing of it is written).
"""

MASK = 0xFFFFFFFF
INDEX_LINE_LIMIT = 2099
TAG = 33535
BLOCK = 512
WHITE = b" \t\n\v\f\r"


# --- INDEX.DAT ---------------------------------------------------------------------------------
def encode_fields(entries):
    """The index part of an INDEX.DAT line from the entries' bytes, in their order."""
    out, current = [], 1
    for entry in entries:
        if len(entry) < 2 or not (48 <= entry[0] <= 57 and 48 <= entry[1] <= 57):
            break
        n = (entry[0] - 48) * 10 + entry[1] - 48
        if n > current:
            out.append(b";" * (n - current))
            current = n
        out.append(b'"' + entry[2:].replace(b'"', b'""') + b'"')
    return b"".join(out)


def index_line(folder, doc_number, entries):
    """The whole INDEX.DAT line of a document, CR LF included (`folder` as bytes)."""
    return b"MIRSAK;%s\\%08d.TIF;" % (folder, doc_number & MASK) + encode_fields(entries) + b"\r\n"


# --- the tag block -----------------------------------------------------------------------------
def tag_block(data):
    """The 512 bytes of tag 33535 as the plug-in reads them from a source's bytes (None: a file
    that cannot be opened)."""
    block = bytearray(BLOCK)
    if data is None or len(data) < 8 or data[:4] != b"II*\0":
        return bytes(block)
    at = int.from_bytes(data[4:8], "little")
    if at + 2 > len(data):
        return bytes(block)
    count = int.from_bytes(data[at:at + 2], "little")
    if count >= 100:
        return bytes(block)
    for i in range(count):
        e = at + 2 + 12 * i
        if e + 12 > len(data):
            break
        if int.from_bytes(data[e:e + 2], "little") == TAG:
            n = int.from_bytes(data[e + 4:e + 8], "little")
            where = int.from_bytes(data[e + 8:e + 12], "little")
            value = data[where:where + min(n, BLOCK)]
            block[:len(value)] = value
            break
    return bytes(block)


# --- IMAGES.DAT --------------------------------------------------------------------------------
def block_text(block, first, last):
    text = block[first:last + 1].split(b"\0")[0].lstrip(b" ") + b" "
    return text.rjust(10)[:10]


def block_number(block, at):
    """The number at `at`, as the unsigned value of its 32 bits."""
    i = at
    while i < BLOCK and block[i] in WHITE:
        i += 1
    sign = 1
    if i < BLOCK and block[i] in b"+-":
        sign = -1 if block[i] == ord("-") else 1
        i += 1
    value = 0
    while i < BLOCK and 48 <= block[i] <= 57:
        value = value * 10 + block[i] - 48
        i += 1
    value = max(-(1 << 31), min((1 << 31) - 1, sign * value))
    return value & MASK


def extra_text(block):
    if block[256] in (0, ord(":")):
        return b""
    return block[256:BLOCK].split(b"\0")[0].split(b":")[0]


def quoted_fields(text):
    """The extra fields of a text: a field per piece between ';', an empty last piece left out."""
    if not text:
        return b""
    pieces = text.split(b";")
    if pieces[-1] == b"":
        pieces = pieces[:-1]
    return b"".join(b';"' + piece + b'"' for piece in pieces)


def side_code(text):
    """Field 7 and field 14 from the side's text (bytes)."""
    code = text[10:15].rjust(5) if len(text) > 10 else b"     "
    mark = b"F" if text[10:11] == b"0" else b"R"
    return code, mark


def image_line(value_a, value_b, side, text, source):
    """The IMAGES.DAT line of a side, CR LF included: `text` the side's text (bytes), `source`
    the bytes of its source (None when it cannot be opened)."""
    block = tag_block(source)
    code, mark = side_code(text)

    def flag(at):
        return b"1" if block[at] == ord("1") else b"0"

    fixed = b'"I06v";"01";"%010d";"%010d";"%010d";"%010d";"%s";"%s";"%s";"%010d";"%010d";"%010d";"%010d";' \
        b'"%s";"%s";"%s";"0"' % (
            value_a & MASK, side & MASK, value_b & MASK, side & MASK, code, block_text(block, 205, 214),
            block_text(block, 110, 118), block_number(block, 120), block_number(block, 131),
            block_number(block, 142), block_number(block, 7), mark, flag(155), flag(157))
    return fixed + quoted_fields(extra_text(block)) + b"\r\n"
