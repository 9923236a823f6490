#!/usr/bin/env python3
"""Checks the Settings table of docs/install.md against the settings in the sources.

  check_settings.py SOURCE_DIR              compare the table with the sources
  check_settings.py --self-test SOURCE_DIR  show that a changed key, section or default is caught

The rows of PLUGIN_SETTINGS (config/include/config/settings_keys.h) are read: an
integer row as read with ReadSettingInt and its default, a text row as read with
the default "". So is every other call of ReadSetting, ReadSettingInt, WriteSetting
and WriteSettingInt (the store's own calls that pass a `section` and `key`, or a
table row's, on are skipped; any other section or key that is not a literal is an
error). Each key must have a row (a `section` and one or more `key`s in its first two cells). A key read with ReadSettingInt must show that
default in the Default column; a text key read with the default "" must show
"empty". A row whose Effect says "not used" names keys that no call may touch; every
other row's keys must be used by some call.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing is written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_messages as shared  # noqa: E402
import doc_table_check as table_check  # noqa: E402

TABLE_HEADING = "## Settings"
CALL = re.compile(r"\b(ReadSettingInt|ReadSetting|WriteSettingInt|WriteSetting)\s*\(")
KEYS_HEADER = os.path.join("config", "include", "config", "settings_keys.h")
ROW = re.compile(r"\bX\(\s*(SETTING_\w+)\s*,\s*(\"[^\"]*\")\s*,\s*(\"[^\"]*\")\s*,\s*(SETTING_INTEGER|SETTING_TEXT)\s*,"
                 r"\s*([^)]*?)\s*\)")


def table_rows(files, found, errors):
    """Adds the rows of PLUGIN_SETTINGS to `found`."""
    rows = 0
    for path, content in files:
        if path != KEYS_HEADER:
            continue
        text = shared.strip_comments(content)
        for m in ROW.finditer(text):
            rows += 1
            where = "%s:%d" % (path, text.count("\n", 0, m.start()) + 1)
            section, key = shared.plain_literal(m.group(2)), shared.plain_literal(m.group(3))
            entry = found.setdefault((section, key), {"int_default": None, "text_default": None, "where": []})
            entry["where"].append(where)
            if m.group(4) == "SETTING_TEXT":
                entry["text_default"] = ""
            elif re.fullmatch(r"-?\d+", m.group(5)):
                entry["int_default"] = int(m.group(5))
            else:
                errors.append("%s: the default of %s is not a number: %s" % (where, key, m.group(5)))
    if rows == 0:
        errors.append("no PLUGIN_SETTINGS rows in %s" % KEYS_HEADER)


def source_settings(files):
    """{(section, key): {"int_default": n or None, "text_default": s or None, "where": [...]}}, errors."""
    found = {}
    errors = []
    table_rows(files, found, errors)
    for path, content in files:
        text = shared.strip_comments(content)
        for m in CALL.finditer(text):
            where = "%s:%d" % (path, text.count("\n", 0, m.start()) + 1)
            args, _ = shared.call_arguments(text, m.end() - 1)
            if len(args) < 2 or "const char*" in args[0]:
                continue  # a declaration or a definition
            if args[:2] == ["section", "key"] or args[0].endswith(".section"):
                continue  # the store passing its own arguments, or a table row's, on
            section, key = shared.plain_literal(args[0]), shared.plain_literal(args[1])
            if section is None or key is None:
                errors.append("%s: %s with a section or key that is not a literal" % (where, m.group(1)))
                continue
            entry = found.setdefault((section, key), {"int_default": None, "text_default": None, "where": []})
            entry["where"].append(where)
            if m.group(1) == "ReadSettingInt":
                if not re.fullmatch(r"-?\d+", args[2]):
                    errors.append("%s: the default of %s is not a number: %s" % (where, key, args[2]))
                else:
                    entry["int_default"] = int(args[2])
            elif m.group(1) == "ReadSetting":
                entry["text_default"] = shared.plain_literal(args[2])
    return found, errors


def table_settings(markdown):
    """{(section, key): (default cell, unused)} and errors."""
    lines = markdown.splitlines()
    if TABLE_HEADING not in lines:
        return {}, ["docs/install.md has no '%s' heading" % TABLE_HEADING]
    rows = {}
    errors = []
    header = None
    for line in lines[lines.index(TABLE_HEADING) + 1:]:
        if line.startswith("## ") or line.startswith("### "):
            break
        if not line.startswith("|"):
            if header is not None:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if header is None:
            header = cells
            if cells[:2] != ["Section", "Key"] or not any(c.startswith("Default") for c in cells):
                errors.append("the Settings table must begin with the columns Section, Key, ..., Default ...")
                return rows, errors
            continue
        if set(cells[0]) <= set("-: "):
            continue
        section = re.fullmatch(r"`([^`]+)`", cells[0])
        keys = re.findall(r"`([^`]+)`", cells[1])
        if section is None or not keys:
            errors.append("settings row without a `section` and `key`: %s" % line)
            continue
        default = cells[next(i for i, c in enumerate(header) if c.startswith("Default"))]
        unused = "not used" in cells[-1]
        for key in keys:
            rows[(section.group(1), key)] = (default, unused)
    if not rows:
        errors.append("the Settings table has no rows")
    return rows, errors


def checked_row(key, entry, row):
    """What a Settings row says against the key's use in the sources."""
    section, name = key
    default, unused = row
    where = ", ".join(entry["where"])
    errors = []
    if unused:
        errors.append("[%s] %s is used by %s but the table says it is not used" % (section, name, where))
    if entry["int_default"] is not None and not re.match(r"%d\b" % entry["int_default"], default):
        errors.append("[%s] %s: the default is %d, the table says %r" % (section, name, entry["int_default"], default))
    if entry["text_default"] == "" and not default.startswith("empty"):
        errors.append("[%s] %s: the default is the empty text, the table says %r" % (section, name, default))
    return errors


def compare(files, markdown):
    found, errors = source_settings(files)
    rows, table_errors = table_settings(markdown)
    return table_check.compare_with_table(
        found, rows, errors + table_errors, "settings", check_row=checked_row, optional=lambda row: row[1],
        used_not_listed=lambda key, entry: "[%s] %s is used by %s but not in the Settings table"
        % (key[0], key[1], ", ".join(entry["where"])),
        listed_not_used=lambda key: "[%s] %s is in the Settings table but no call uses it" % key)


def self_test(files, markdown):
    cases = [
        ("a default changed", [(p, c.replace('"ResetType", SETTING_INTEGER, 1)', '"ResetType", SETTING_INTEGER, 0)'))
                               for p, c in files], markdown),
        ("a key renamed", [(p, c.replace('"ImgIndex"', '"ImageIndex"')) for p, c in files], markdown),
        ("a section renamed", [(p, c.replace('"OutputSCP", "ExportApplication"', '"OutputSCX", "ExportApplication"'))
                               for p, c in files], markdown),
        ("an unused key read", files + [("config/planted.cpp",
                                         'void f() { ReadSetting("OutputSCP", "Password", "", b, 9, p); }\n')], markdown),
        ("a row removed", files, "\n".join(l for l in markdown.splitlines() if not l.startswith("| `OutputSPTIF` | `LastImage`"))),
    ]
    return table_check.planted_failures(compare, files, markdown, cases)


def main(argv):
    return table_check.run(argv, __doc__, shared.read_sources, compare, self_test, "Settings")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
