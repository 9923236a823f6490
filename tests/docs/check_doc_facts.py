#!/usr/bin/env python3
"""Checks facts that the documents state about the code against the code.

  check_doc_facts.py SOURCE_DIR              compare the documents with the sources
  check_doc_facts.py --self-test SOURCE_DIR  show that a changed fact is caught

- docs/install.md: every GUID it writes is the component's class or type library
  (component/com/server.h), and both are there; so is the ProgID.
- docs/file-formats.md: the IMAGES.DAT table's positions (fields 7 to 16) are the offsets
  that output/image_index.cpp reads, and the text says that positions count from 0, as the
  code's offsets do.
- docs/component.md: the sentence that lists the win32 build's file calls names exactly the
  Win32 file calls of component/file_layer_win32.cpp.
- docs/install.md: the exit codes of the setup and of the uninstaller in their tables are those
  that cmake/installer.nsi and cmake/uninstaller.nsi give, and the table of what to do after
  an exit code names only the setup's.
- docs/file-formats.md: export-check's exit code for an interrupted batch is the code's, and
  both documents name the variable that closes its box as the code reads it.
"""
import os
import re
import sys

from doc_table_check import planted_failures, run_check

GUID = re.compile(r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}")
# Win32 calls on files and handles, whichever of them the file layer may use.
FILE_CALLS = {"CreateFileA", "CreateFileW", "ReadFile", "WriteFile", "SetFilePointer", "SetFilePointerEx",
              "GetFileSize", "GetFileSizeEx", "SetEndOfFile", "FlushFileBuffers", "SetFileInformationByHandle",
              "MoveFileA", "MoveFileW", "MoveFileExA", "MoveFileExW", "ReplaceFileA", "ReplaceFileW",
              "DeleteFileA", "DeleteFileW", "CloseHandle", "CopyFileA", "CopyFileW", "LockFileEx",
              "GetFullPathNameA", "GetFullPathNameW"}
SOURCES = {"server": "component/com/server.h", "image_index": "output/image_index.cpp",
           "file_layer": "component/file_layer_win32.cpp", "installer": "cmake/installer.nsi",
           "uninstaller": "cmake/uninstaller.nsi", "batch_check": "tools/export-check/batch_check.h",
           "verdict_box": "tools/export-check/verdict_box.cpp"}
DOCS = {"install": "docs/install.md", "formats": "docs/file-formats.md", "component": "docs/component.md"}


def component_ids(files, docs):
    server = files["server"]
    clsid = re.search(r'#define IMAGEPROCESS_CLSID_TEXT L"(\{[^"]+\})"', server)
    libid = re.search(r'#define IMAGEPROCESS_LIBID_TEXT L"(\{[^"]+\})"', server)
    progid = re.search(r'#define IMAGEPROCESS_PROGID L"([^"]+)"', server)
    if not (clsid and libid and progid):
        return ["server.h: the class, type library or ProgID define is not found"]
    problems = []
    known = {clsid.group(1).upper(), libid.group(1).upper()}
    written = {g.upper() for g in GUID.findall(docs["install"])}
    for guid in sorted(written - known):
        problems.append("install.md writes the GUID %s, which is neither the component's class nor its "
                        "type library" % guid)
    for name, guid in (("class", clsid.group(1)), ("type library", libid.group(1))):
        if guid.upper() not in written:
            problems.append("install.md does not write the component's %s %s" % (name, guid))
    if progid.group(1) not in docs["install"]:
        problems.append("install.md does not name the ProgID %s" % progid.group(1))
    return problems


def code_positions(image_index):
    """{IMAGES.DAT field number: set of offsets} as BuildImageIndexLine reads them."""
    body = image_index[image_index.index("size_t BuildImageIndexLine("):]
    side = image_index[image_index.index("void SideCode("):image_index.index("void BlockText(")]
    first = int(re.search(r"sideText\[(\d+)\]", side).group(1))
    width = int(re.search(r"while \(n < (\d+)", side).group(1))
    positions = {7: {first, first + width - 1}, 14: {first}}
    for variable, field in (("field8", 8), ("field9", 9)):
        m = re.search(r"BlockText\(tagBlock, (\d+), (\d+), %s\)" % variable, body)
        positions[field] = {int(m.group(1)), int(m.group(2))}
    numbers = [int(n) for n in re.findall(r"BlockNumber\(tagBlock, (\d+)\)", body)]
    for field, at in zip((10, 11, 12, 13), numbers):
        positions[field] = {at}
    flags = [int(n) for n in re.findall(r"Flag\(tagBlock\[(\d+)\]\)", body)]
    for field, at in zip((15, 16), flags):
        positions[field] = {at}
    return positions


def table_positions(formats):
    """{field number: set of numbers in its content cell}, values in backquotes and the tag's
    own number left out."""
    section = formats[formats.index("## IMAGES.DAT"):]
    found = {}
    for line in section.splitlines():
        m = re.match(r"\| (\d+) \| (\d+) \| (.*) \|$", line)
        if m and 7 <= int(m.group(1)) <= 16:
            content = re.sub(r"`[^`]*`", "", m.group(3)).replace("33535", "")
            found[int(m.group(1))] = {int(n) for n in re.findall(r"\d+", content)}
    return found


def image_positions(files, docs):
    try:
        code = code_positions(files["image_index"])
    except (AttributeError, ValueError) as error:
        return ["image_index.cpp: the offsets cannot be read (%s)" % error]
    table = table_positions(docs["formats"])
    problems = []
    for field in range(7, 17):
        if table.get(field) != code.get(field):
            problems.append("file-formats.md's IMAGES.DAT field %d gives the positions %s, the code reads %s"
                            % (field, sorted(table.get(field, ())), sorted(code.get(field, ()))))
    if "Positions count from 0" not in docs["formats"]:
        problems.append("file-formats.md does not say that positions count from 0")
    return problems


def file_calls(files, docs):
    # Comments left out; a call looked up by its name (GetProcAddress) counts by that name.
    code = re.sub(r"//[^\n]*", "", files["file_layer"])
    called = {name for name in FILE_CALLS if re.search(r"\b%s\b" % name, code)}
    m = re.search(r"in the win32 build (`[^.]*?)\(`component/file_layer_\*\.cpp`\)", docs["component"], re.S)
    if not m:
        return ["component.md has no sentence that lists the win32 build's file calls"]
    listed = {name for name in re.findall(r"`(\w+)`", m.group(1)) if name in FILE_CALLS}
    problems = []
    for name in sorted(called - listed):
        problems.append("component.md does not list %s, which the win32 file layer calls" % name)
    for name in sorted(listed - called):
        problems.append("component.md lists %s, which the win32 file layer does not call" % name)
    return problems


def nsis_codes(script):
    """The exit codes that an NSIS script gives: SetErrorLevel N, and the codes put into $R0 (for
    its Refuse and Stop functions) and $3 (the uninstaller's last code); 0 when it ends well."""
    code = re.sub(r";[^\n]*", "", script)
    return {0} | {int(n) for n in re.findall(r"^\s*(?:SetErrorLevel|StrCpy \$R0|StrCpy \$3) (\d+)\s*$", code, re.M)}


def exit_code_table(install, section, header="| exit code | meaning |"):
    """The codes of the first table with `header` in the section of install.md that `section` begins."""
    start = install.find("\n" + section + "\n")
    if start < 0:
        return None
    end = install.find("\n## ", start + 1)
    text = install[start:end if end > 0 else len(install)]
    at = text.find(header)
    if at < 0:
        return None
    codes = set()
    for line in text[at:].splitlines()[2:]:
        m = re.match(r"\s*\| (\d+) \|", line)
        if not m:
            break
        codes.add(int(m.group(1)))
    return codes


def exit_codes(files, docs):
    problems = []
    setup = nsis_codes(files["installer"])
    for program, key, section, header in (
            ("setup", "installer", "## Installing with the installer", "| exit code | meaning |"),
            ("uninstaller", "uninstaller", "## Unregistering and uninstalling", "| exit code | meaning |"),
            ("setup", None, "## Upgrading", "| exit code | what to do |")):
        table = exit_code_table(docs["install"], section, header)
        code = nsis_codes(files[key]) if key else setup
        if table is None:
            problems.append("install.md has no table '%s' under '%s'" % (header, section))
        elif key and table != code:
            problems.append("install.md's exit codes of the %s are %s, the script gives %s"
                            % (program, sorted(table), sorted(code)))
        elif not key and not table <= code:
            problems.append("install.md's Upgrading table tells what to do after %s, which the setup never gives"
                            % sorted(table - code))
    return problems


def export_check_facts(files, docs):
    problems = []
    interrupted = re.search(r"kBatchInterrupted = (\d+)", files["batch_check"])
    if not interrupted or "`batch INTERRUPTED`, exit %s" % interrupted.group(1) not in docs["formats"]:
        problems.append("file-formats.md does not give export-check's exit code for an interrupted batch, %s"
                        % (interrupted and interrupted.group(1)))
    variable = re.search(r'getenv\("(EXPORT_CHECK_BOX\w*)"\)', files["verdict_box"])
    for key in ("install", "formats"):
        if not variable or "`%s`" % variable.group(1) not in docs[key]:
            problems.append("%s does not name the variable that closes export-check's box, %s"
                            % (DOCS[key], variable and variable.group(1)))
    return problems


def compare(files, docs):
    return (component_ids(files, docs) + image_positions(files, docs) + file_calls(files, docs) +
            exit_codes(files, docs) + export_check_facts(files, docs))


def self_test(files, docs):
    def docs_with(key, old, new):
        assert old in docs[key], "%s no longer holds %r" % (key, old)
        return dict(docs, **{key: docs[key].replace(old, new, 1)})

    def files_with(key, old, new):
        assert old in files[key], "%s no longer holds %r" % (key, old)
        return dict(files, **{key: files[key].replace(old, new, 1)})

    cases = [
        ("another class GUID in install.md", files,
         docs_with("install", "36908740-0E5C", "36908741-0E5C")),
        ("the class changed in the code", files_with("server", "CLSID_TEXT L\"{36908740", "CLSID_TEXT L\"{36908741"), docs),
        ("a tag position changed in the table", files, docs_with("formats", "bytes 205 to 214", "bytes 204 to 213")),
        ("a tag position changed in the code", files_with("image_index", "BlockNumber(tagBlock, 131)",
                                                          "BlockNumber(tagBlock, 132)"), docs),
        ("a description position changed in the table", files,
         docs_with("formats", "characters 10 to 14", "characters 11 to 15")),
        ("the counting from 0 left out", files, docs_with("formats", "Positions count from 0", "Positions count")),
        ("a file call that the list leaves out", files_with("file_layer", "DeleteFileA(path)",
                                                             "DeleteFileW(L\"\")"), docs),
        ("a file call listed but not made", files, docs_with("component", "`SetEndOfFile`", "`FlushFileBuffers`")),
        ("a setup exit code the table leaves out", files_with("installer", "StrCpy $R0 7", "StrCpy $R0 8"), docs),
        ("an uninstaller exit code the table gives but the script does not",
         files, docs_with("install", "  | 7 | `salvenor\\installed-files.txt` is missing", "  | 8 | `salvenor\\installed-files.txt` is missing")),
        ("what to do after an exit code the setup never gives", files,
         docs_with("install", "  | 6 | run the setup by hand", "  | 9 | run the setup by hand")),
        ("export-check's interrupted exit code changed", files_with("batch_check", "kBatchInterrupted = 3",
                                                                    "kBatchInterrupted = 4"), docs),
        ("the box's variable renamed", files_with("verdict_box", 'getenv("EXPORT_CHECK_BOX_SECONDS")',
                                                  'getenv("EXPORT_CHECK_BOX_TIME")'), docs),
    ]
    return planted_failures(compare, files, docs, cases)


def read_inputs(root):
    def read(relative):
        with open(os.path.join(root, relative), encoding="utf-8") as f:
            return f.read()

    return {key: read(path) for key, path in SOURCES.items()}, {key: read(path) for key, path in DOCS.items()}


if __name__ == "__main__":
    sys.exit(run_check(sys.argv, "usage: check_doc_facts.py [--self-test] SOURCE_DIR", read_inputs, compare, self_test,
                       "doc facts", "the documents' facts agree with the code"))
