#!/usr/bin/env python3
"""The DLLs load on the oldest Windows supported: their headers name it as the version they
need, and every call they import is one that it exports.
  check_windows_version.py OBJDUMP ALLOWED_LIST DLL...
"""
import re
import subprocess
import sys

# PE32 (x86): Windows XP SP3 is 5.1; PE32+ (x86-64): XP x64 is 5.2.
WANTED_VERSION = {"PE32": (5, 1), "PE32+": (5, 2)}
HEADER_FIELDS = ("MajorOSystemVersion", "MinorOSystemVersion", "MajorSubsystemVersion", "MinorSubsystemVersion")


def read_allowed(path):
    allowed = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                dll, name = line.split()
                allowed.add((dll.lower(), name))
    return allowed


def parse(text):
    """(kind, header fields, [(dll, function)]) from `objdump -p`."""
    kind = None
    header = {}
    imports = []
    dll = None
    for line in text.splitlines():
        m = re.match(r"^Magic\s+\S+\s+\((PE32\+?)\)", line)
        if m:
            kind = m.group(1)
        m = re.match(r"^(\w+)\s+(\d+)$", line)
        if m and m.group(1) in HEADER_FIELDS:
            header[m.group(1)] = int(m.group(2))
        m = re.match(r"^\s*DLL Name:\s*(\S+)", line)
        if m:
            dll = m.group(1).lower()
            continue
        if dll is not None:
            # "\t<hint-rva>\t<ordinal>  <name>" in the table of one DLL; anything else ends it
            m = re.match(r"^\t[0-9a-f]+\t\s*\d+\s+(\S+)$", line)
            if m:
                imports.append((dll, m.group(1)))
            elif line.strip() == "" or not line.startswith("\t"):
                if not line.strip().startswith("vma:"):
                    dll = None
    return kind, header, imports


def check(objdump, allowed, path):
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    kind, header, imports = parse(text)
    problems = []
    if kind not in WANTED_VERSION:
        return [f"{path}: not a PE32 or PE32+ file ({kind})"]
    major, minor = WANTED_VERSION[kind]
    want = {"MajorOSystemVersion": major, "MinorOSystemVersion": minor,
            "MajorSubsystemVersion": major, "MinorSubsystemVersion": minor}
    for field, value in want.items():
        if header.get(field) != value:
            problems.append(f"{path}: {field} is {header.get(field)}, expected {value}")
    if not imports:
        problems.append(f"{path}: no import found (objdump's layout changed?)")
    for dll, name in imports:
        if (dll, name) not in allowed:
            problems.append(f"{path}: imports {dll} {name}, which is not in the list of calls that "
                            f"Windows XP has: look it up at run time, or add it after checking")
    dlls = sorted({d for d, _ in imports})
    print(f"{path}: {kind}, needs Windows {major}.{minor}, {len(imports)} imports from {', '.join(dlls)}")
    return problems


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, allowed_path, dlls = argv[1], argv[2], argv[3:]
    allowed = read_allowed(allowed_path)
    problems = []
    for path in dlls:
        problems += check(objdump, allowed, path)
    for p in problems:
        print("FAIL " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
