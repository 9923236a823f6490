#!/usr/bin/env python3
"""Checks that the Messages table of docs/install.md lists exactly the boxes that the sources show.

  check_messages.py SOURCE_DIR          compare the table with the sources
  check_messages.py --self-test SOURCE_DIR
                                        show that a changed message, caption or row is caught

Every call of ShowInfo (caption "Information"), of the platform table's messageBox
and of MessageBoxA/W in the product's folders (every top-level folder but
NOT_SOURCES) is read: the string literals of its text argument (each branch of a ?:
counts), its caption when the caption is a literal, and its style (icon and buttons). Each table row gives a caption (a `code`
span, or prose for a caption computed at run time), the text in a `code` span, where
\\n stands for a line break, and the box in the words of BOX_WORDS. Every (caption,
text, box) of the sources must have a row and every row must match a call. A call
whose text is not a literal is an error: its message cannot be documented.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import doc_table_check as shared  # noqa: E402

# Every top-level folder holds the product's sources but these (the stand-ins for the
# host and the export application show no boxes of the plug-in's).
NOT_SOURCES = {"build", "cmake", "docs", "examples", "host", "samples", "scripts", "tests", "tools"}
TABLE_HEADING = "## Messages"
SHOW_INFO_CAPTION = "Information"
# Message box styles and how the table's Box column names them.
BOX_WORDS = {0x00: "OK, no icon", 0x05: "Retry and Cancel, no icon", 0x40: "information, OK"}

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "?": "?", "a": "\a"}


def strip_comments(text):
    """Blanks out comments, keeping string and character literals and line numbers."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = len(text) if end < 0 else end
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = len(text) if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < len(text) and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def decode_literal(body):
    """The bytes of a C string literal's body, as text."""
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        nxt = body[i + 1]
        if nxt == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif nxt in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]).group(0) != "0":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES[nxt])
            i += 2
    return "".join(out)


def call_arguments(text, start):
    """The top-level arguments of the call whose '(' is at `start`, and the end offset."""
    depth = 0
    args = []
    current = []
    i = start
    while i < len(text):
        c = text[i]
        if c in "\"'":
            j = i + 1
            while text[j] != c:
                j += 2 if text[j] == "\\" else 1
            current.append(text[i:j + 1])
            i = j + 1
            continue
        if c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args, i
            current.append(c)
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    raise ValueError("unbalanced call")


def literals(argument):
    """Each string literal of an argument; adjacent literals are joined."""
    pieces = []
    for m in re.finditer(r'"((?:[^"\\]|\\.)*)"(\s*"((?:[^"\\]|\\.)*)")*', argument):
        joined = "".join(decode_literal(b) for b in re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(0)))
        pieces.append(joined)
    return pieces


def plain_literal(argument):
    """The text of an argument that is nothing but a string literal, else None."""
    if re.fullmatch(r'(\s*"(?:[^"\\]|\\.)*"\s*)+', argument):
        return literals(argument)[0]
    return None


CALL = re.compile(r"\b(ShowInfo|messageBox|MessageBox[AW]?)\s*\(")


VALUES_HEADER = os.path.join("platform", "include", "platform", "win32_values.h")


def style_value(argument, content, named=""):
    """The number that a style argument stands for: literals and constants (of the same
    file or of the Win32 values header, `named`) joined by '|'."""
    value = 0
    for part in argument.split("|"):
        part = part.strip()
        if re.fullmatch(r"0[xX][0-9A-Fa-f]+|\d+", part):
            value |= int(part, 0)
            continue
        pattern = r"\b%s\s*=\s*(0[xX][0-9A-Fa-f]+|\d+)\b" % re.escape(part)
        m = re.search(pattern, content) or re.search(pattern, named)
        if not m:
            return None
        value |= int(m.group(1), 0)
    return value


def box_words(argument, content, where, errors, named=""):
    value = style_value(argument, content, named)
    if value is None:
        errors.append("%s: style %s cannot be read" % (where, argument))
    elif value not in BOX_WORDS:
        errors.append("%s: style 0x%X has no words in BOX_WORDS" % (where, value))
    return BOX_WORDS.get(value)


# The one message of the events' record check, shown with the event's name in place
# of %s for every event of the list in EVENTS_HEADER that reads a record.
INVALID_RECORD_TEXT = "Invalid struture (OBAP, %s)"
EVENTS_HEADER = os.path.join("plugin", "records", "include", "records", "events.h")
EVENT_LINE = re.compile(r'X\(\s*EVENT_\w+\s*,\s*\d+\s*,\s*"[^"]*"\s*,\s*(\w+)\s*,\s*(\w+)')


def checked_events(files):
    content = "".join(c for path, c in files if path == EVENTS_HEADER)
    return [m.group(1) for m in EVENT_LINE.finditer(content) if m.group(2) != "NoRecord"]


def source_messages(files):
    """{(caption or None, text, box): [where, ...]} and a list of errors."""
    found = {}
    errors = []
    events = checked_events(files)
    show_info_box = None
    pending = []  # ShowInfo calls, whose box is the one ShowInfo itself shows
    named = "".join(content for path, content in files if path == VALUES_HEADER)
    for path, content in files:
        text = strip_comments(content)
        for m in CALL.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            where = "%s:%d" % (path, line)
            before = text[max(0, m.start() - 40):m.start()]
            args, _ = call_arguments(text, m.end() - 1)
            if re.search(r"\b(int|typedef)\s*\(?\s*\*?\s*$", before) or "const char*" in args[0]:
                continue  # a declaration or the definition, not a call
            if name == "ShowInfo":
                text_arg, caption, box = args[0], SHOW_INFO_CAPTION, None
            else:
                offset = 1 if name.startswith("MessageBox") else 0
                text_arg = args[offset]
                caption = plain_literal(args[offset + 1])
                box = None
            texts = literals(text_arg)
            if not texts:
                if name.startswith("MessageBox"):
                    continue  # the platform's wrapper, which shows what it is given
                if caption == SHOW_INFO_CAPTION and name == "messageBox":
                    # ShowInfo's own box: its texts are the ShowInfo calls.
                    show_info_box = box_words(args[2], content, where, errors, named)
                    continue
                errors.append("%s: %s with a text that is not a literal: %s" % (where, name, text_arg))
                continue
            if name != "ShowInfo":
                box = box_words(args[(1 if name.startswith("MessageBox") else 0) + 2], content, where, errors, named)
            for t in texts:
                if name == "ShowInfo" and t == INVALID_RECORD_TEXT:
                    if not events:
                        errors.append("%s: the record check's message, but no events in %s" % (where, EVENTS_HEADER))
                    pending += [(t.replace("%s", event), where) for event in events]
                elif name == "ShowInfo":
                    pending.append((t, where))
                else:
                    found.setdefault((caption, t, box), []).append(where)
    if pending and show_info_box is None:
        errors.append("the box that ShowInfo shows was not found")
    for t, where in pending:
        found.setdefault((SHOW_INFO_CAPTION, t, show_info_box), []).append(where)
    return found, errors


def table_messages(markdown):
    """{(caption or None, text)} of the Messages table and a list of errors."""
    errors = []
    lines = markdown.splitlines()
    try:
        start = lines.index(TABLE_HEADING)
    except ValueError:
        return set(), ["docs/install.md has no '%s' heading" % TABLE_HEADING]
    rows = set()
    in_table = False
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = True  # the header row
            if cells[:2] != ["Caption", "Text"]:
                errors.append("the Messages table must begin with the columns Caption and Text")
            continue
        if set(cells[0]) <= set("-: "):
            continue  # the separator row
        caption = re.fullmatch(r"`([^`]*)`", cells[0])
        text = re.fullmatch(r"`([^`]*)`", cells[1])
        if text is None:
            errors.append("table row without a `text`: %s" % line)
            continue
        rows.add((caption.group(1) if caption else None, text.group(1).replace("\\n", "\n"), cells[2]))
    if not rows:
        errors.append("the Messages table has no rows")
    return rows, errors


def read_sources(root):
    files = []
    folders = sorted(name for name in os.listdir(root)
                     if os.path.isdir(os.path.join(root, name)) and not name.startswith(".")
                     and not name.startswith("build") and name not in NOT_SOURCES)
    for folder in folders:
        base = os.path.join(root, folder)
        for dirpath, _, names in os.walk(base):
            for name in sorted(names):
                if name.endswith((".cpp", ".h", ".c")):
                    path = os.path.join(dirpath, name)
                    with open(path, encoding="latin-1") as f:
                        files.append((os.path.relpath(path, root), f.read()))
    return files


def shown(key):
    caption, text, box = key
    return "caption %s, text %r, box %r" % ("(computed)" if caption is None else repr(caption), text, box)


def compare(files, markdown):
    """The list of differences between the sources and the table."""
    found, errors = source_messages(files)
    rows, table_errors = table_messages(markdown)
    return shared.compare_with_table(
        found, dict.fromkeys(rows), errors + table_errors, "message", order=shown,
        used_not_listed=lambda key, where: "shown by %s but not in docs/install.md's Messages table: %s"
        % (", ".join(where), shown(key)),
        listed_not_used=lambda key: "in docs/install.md's Messages table but shown nowhere: %s" % shown(key))


def self_test(files, markdown):
    """Each planted difference must be reported; the true inputs must not be."""
    first_text_row = next(l for l in markdown.splitlines() if l.startswith("| `Information` | `"))
    planted_file = ("support/planted.cpp", 'void f() { ShowInfo("%s : Planted message", path); }\n')
    cases = [
        ("a row removed", files, markdown.replace(first_text_row + "\n", "", 1)),
        ("a message added", files + [planted_file], markdown),
        ("a text changed by one character",
         [(p, c.replace('"Saving of multi-TIFF Failed"', '"Saving of multi-TIFF failed"')) for p, c in files], markdown),
        ("a caption changed",
         [(p, c.replace('"Output Format : Sample single-page TIF"', '"Output Format"')) for p, c in files], markdown),
        ("a line break lost",
         [(p, c.replace('"Copy %s\\nto %s\\nfailed"', '"Copy %s to %s\\nfailed"')) for p, c in files], markdown),
        ("a box's buttons changed",
         [(p, c.replace("kBoxRetryCancel = 0x00000005;", "kBoxRetryCancel = 0x00000000;")) for p, c in files], markdown),
        ("ShowInfo's icon changed",
         [(p, c.replace("kBoxIconInformation = 0x00000040;", "kBoxIconInformation = 0x00000000;")) for p, c in files], markdown),
        ("a text that is not a literal",
         files + [("support/planted.cpp", "void f(const char* t) { ShowInfo(t); }\n")], markdown),
    ]
    return shared.planted_failures(compare, files, markdown, cases)


def main(argv):
    return shared.run(argv, __doc__, read_sources, compare, self_test, "Messages")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
