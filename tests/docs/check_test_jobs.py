#!/usr/bin/env python3
"""Checks what README.md says about how many tests run at a time against the test presets
and scripts/test.

  check_test_jobs.py SOURCE_DIR              compare README.md with the sources
  check_test_jobs.py --self-test SOURCE_DIR  show that a changed number or option is caught

README's `ctest --preset P` lines must give each preset's number of jobs ("N tests at a
time" where CMakePresets.json sets jobs N, "one test at a time" where it sets none), and
README must name the options that scripts/test's usage line lists (`--jobs N`, `JOBS=N`).
"""
import json
import os
import re
import sys

from doc_table_check import planted_failures, run_check

WORDS = {"one": 1, "two": 2, "three": 3, "four": 4}


def preset_jobs(presets_text):
    """{test preset name: jobs, or 1 when it sets none}."""
    presets = json.loads(presets_text)["testPresets"]
    return {p["name"]: p.get("execution", {}).get("jobs", 1) for p in presets}


def readme_jobs(readme, names):
    """{preset: jobs} from the README's `ctest --preset P` lines: P and every other preset
    of `names` that the comment names before its number."""
    found = {}
    for line in readme.splitlines():
        m = re.match(r"ctest --preset (\S+)\s+#\s*(.*)", line)
        if not m:
            continue
        count = re.search(r"\b(\d+|one|two|three|four) tests? at a time", m.group(2))
        if not count:
            continue
        jobs = int(count.group(1)) if count.group(1).isdigit() else WORDS[count.group(1)]
        named = [m.group(1)] + [w for w in re.findall(r"[\w-]+", m.group(2)[:count.start()]) if w in names]
        for name in named:
            found[name] = jobs
    return found


def usage_options(script):
    """The options named in scripts/test's usage line."""
    m = re.search(r'usage\(\) \{ echo "usage: ([^"]*)"', script)
    if not m:
        return None
    return re.findall(r"--[a-z-]+ N|[A-Z]+=N", m.group(1))


def compare(files, readme):
    presets, script = files
    problems = []
    jobs_of = preset_jobs(presets)
    documented = readme_jobs(readme, set(jobs_of))
    for name, jobs in sorted(jobs_of.items()):
        if name == "fuzz":
            continue  # scripts/test and scripts/fuzz run it; README gives no ctest line for it
        if name not in documented:
            problems.append("README.md gives no number of tests at a time for the %s preset" % name)
        elif documented[name] != jobs:
            problems.append("README.md says %d tests at a time for the %s preset, CMakePresets.json %d"
                            % (documented[name], name, jobs))
    options = usage_options(script)
    if not options:
        problems.append("scripts/test has no usage line that names its options")
    for option in options or []:
        if option not in readme:
            problems.append("README.md does not name scripts/test's %s" % option)
    return problems


def self_test(files, readme):
    presets, script = files
    cases = [
        ("a preset's jobs changed", (presets.replace('"jobs": 4', '"jobs": 3', 1), script), readme),
        ("the README's number changed", files, readme.replace("4 tests at a time", "6 tests at a time", 1)),
        ("the win32 line left out", files, re.sub(r"ctest --preset win32 .*\n", "", readme, count=1)),
        ("an option that README does not name", (presets, script.replace("usage: scripts/test [--jobs N]", "usage: scripts/test [--jobs N] [--keep N]", 1)),
         readme),
    ]
    return planted_failures(compare, files, readme, cases)


def read_inputs(root):
    texts = []
    for name in ("CMakePresets.json", os.path.join("scripts", "test"), "README.md"):
        with open(os.path.join(root, name), encoding="utf-8") as f:
            texts.append(f.read())
    return (texts[0], texts[1]), texts[2]


if __name__ == "__main__":
    sys.exit(run_check(sys.argv, __doc__.strip().splitlines()[2], read_inputs, compare, self_test, "test jobs",
                       "README.md's tests at a time and scripts/test's options agree with the sources"))
