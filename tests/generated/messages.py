"""The plug-in's message boxes as docs/install.md's table of messages lists them.

Each row gives a caption and a text in backticks; %s stands for any text, %08lu for a number
of eight or more digits and \\n for a line break. A caption that the table describes in words
(the file's or the folder's path) is any caption.
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
INSTALL = os.path.join(HERE, "..", "..", "docs", "install.md")


def pattern(text):
    out = []
    for piece in re.split(r"(%s|%08lu|\\n)", text):
        out.append({"%s": ".*", "%08lu": r"\d{8,}", "\\n": "\n"}.get(piece, re.escape(piece)))
    return re.compile("".join(out), re.S)


def table(path=INSTALL):
    """[(caption pattern or None, text pattern, text as the table gives it)]."""
    rows, inside = [], False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.strip() == "## Messages"
                continue
            if not inside or not line.startswith("| "):
                continue
            cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
            if len(cells) < 2 or not cells[1].startswith("`"):
                continue
            caption = cells[0][1:-1] if cells[0].startswith("`") else None
            text = cells[1][1:-1]
            rows.append((re.compile(re.escape(caption)) if caption else None, pattern(text), text))
    if not rows:
        raise RuntimeError("no table of messages in %s" % path)
    return rows


ROWS = table()


def known(caption, text):
    """The row's text when the box is one of the table's, else None."""
    for cap, pat, raw in ROWS:
        if (cap is None or cap.fullmatch(caption)) and pat.fullmatch(text):
            return raw
    return None
