"""What the checks of docs/install.md's tables share: the comparison of what the sources use
with the table's rows, the run of planted faults and the command line."""
import os
import sys


def compare_with_table(found, rows, errors, kind, used_not_listed, listed_not_used, check_row=None, order=None,
                       optional=lambda row: False):
    """The differences between `found` ({key: where the sources use it}) and the table's `rows`
    ({key: row}), after `errors` (those of reading both): a key that the sources use and the
    table does not list, used_not_listed(key, where); a row that no source uses and that is not
    `optional`, listed_not_used(key); and check_row(key, where, row)'s for a key in both. Keys
    in the order `order` gives."""
    if not found:
        errors.append("no %s calls found in the sources" % kind)
    for key in sorted(found, key=order):
        if key not in rows:
            errors.append(used_not_listed(key, found[key]))
        elif check_row is not None:
            errors += check_row(key, found[key], rows[key])
    for key in sorted(set(rows) - set(found), key=order):
        if not optional(rows[key]):
            errors.append(listed_not_used(key))
    return errors


def planted_failures(compare, files, markdown, cases):
    """The true inputs must agree; each (label, files, markdown) case must be reported."""
    failures = []
    if compare(files, markdown):
        failures.append("the true sources and table do not agree")
    for label, case_files, case_markdown in cases:
        if case_files == files and case_markdown == markdown:
            failures.append("%s: the case changes nothing (the planted fault no longer applies)" % label)
        elif not compare(case_files, case_markdown):
            failures.append("%s: not reported" % label)
    return failures


def run_check(argv, usage, read_inputs, compare, self_test, name, agreed):
    """SOURCE_DIR or --self-test SOURCE_DIR: `read_inputs(root)` gives (sources, documents);
    prints each problem, or "<name>: <agreed>" as the verdict; exit 1 with any, 2 on a bad call."""
    args = argv[1:]
    selftest = args[:1] == ["--self-test"]
    if selftest:
        args = args[1:]
    if len(args) != 1:
        print(usage, file=sys.stderr)
        return 2
    files, docs = read_inputs(args[0])
    problems = self_test(files, docs) if selftest else compare(files, docs)
    for p in problems:
        print("ERROR: " + p)
    if not problems:
        print("%s: %s" % ("self-test" if selftest else name, agreed))
    return 1 if problems else 0


def run(argv, usage, read_sources, compare, self_test, table):
    """A check of one of docs/install.md's tables against the sources."""
    def read_inputs(root):
        with open(os.path.join(root, "docs", "install.md"), encoding="utf-8") as f:
            return read_sources(root), f.read()

    return run_check(argv, usage, read_inputs, compare, self_test, table.lower(),
                     "the %s table and the sources agree" % table)
