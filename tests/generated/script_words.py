"""The words of a capture-host script line and of its transcript, as the host reads them.

Placeholders stay in the texts (${ROOT}\\out): the transcript writes their values back as
placeholders, so the checker works with both in that form and expands them only to reach
the files.
"""
import re

ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "0": "\0", '"': '"', "\\": "\\", "$": "$"}


def words(line):
    """The line's words; a word that begins with '#' ends the line."""
    out, i, n = [], 0, len(line)
    while i < n:
        while i < n and line[i] in " \t":
            i += 1
        if i >= n:
            break
        if line[i] == "#":
            break
        word, quoted = [], False
        while i < n and (quoted or line[i] not in " \t"):
            ch = line[i]
            if ch == '"':
                quoted = not quoted
                i += 1
            elif quoted and ch == "\\" and i + 1 < n:
                nxt = line[i + 1]
                if nxt == "x":
                    word.append(chr(int(line[i + 2:i + 4], 16)))
                    i += 4
                else:
                    word.append(ESCAPES[nxt])
                    i += 2
            else:
                word.append(ch)
                i += 1
        out.append("".join(word))
    return out


def keys(ws):
    """KEY=VALUE words as a dict, and the other words in order."""
    kv, rest = {}, []
    for w in ws:
        m = re.match(r"^([A-Za-z@][A-Za-z0-9]*)=(.*)$", w, re.S)
        if m:
            kv[m.group(1)] = m.group(2)
        else:
            rest.append(w)
    return kv, rest


def unescape(text):
    """A quoted text of the transcript back to its characters."""
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                out.append(chr(int(text[i + 2:i + 4], 16)))
                i += 4
                continue
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\", '"': '"', "0": "\0"}.get(nxt, nxt))
            i += 2
            continue
        out.append(ch)
        i += 1
    return "".join(out)


BOX = re.compile(r'^  box caption="((?:[^"\\]|\\.)*)" text="((?:[^"\\]|\\.)*)".* answer=(\w+)')
LIST = re.compile(r'^  list "((?:[^"\\]|\\.)*)"$')


EXIT = re.compile(r"^exit (-?\d+)$")


def transcript_blocks(text):
    """[(command line, [(caption, text, answer)...], result or None, [preview line...])] in the
    order played; the runner's "exit N" after each host run is a block ("exit", [], N, [])."""
    blocks = []
    for line in text.split("\n"):
        m = EXIT.match(line)
        if m:
            blocks.append(["exit", [], m.group(1), []])
        elif line.startswith("> "):
            blocks.append([line[2:], [], None, []])
        elif not blocks:
            continue
        elif line.startswith("= "):
            blocks[-1][2] = line[2:]
        else:
            m = BOX.match(line)
            if m:
                blocks[-1][1].append((unescape(m.group(1)), unescape(m.group(2)), m.group(3)))
            m = LIST.match(line)
            if m:
                blocks[-1][3].append(unescape(m.group(1)))
    return [tuple(b) for b in blocks]
