#!/usr/bin/env python3
"""Counts the wineserver requests of one Windows program under Wine.

  server_requests.py TRACE        the requests of the first process in a +server trace

A trace of WINEDEBUG=+server is written by a wineserver that the traced program started
itself; it holds every process of the prefix (wineboot, services, the export application),
so only the requests of the first process and of the threads it made are counted.
`traced_run` stops the prefix's wineserver first so that the program starts its own.
"""
import collections
import os
import re
import subprocess
import sys

REQUEST = re.compile(r"^([0-9a-f]{4,8}): ([a-z_0-9]+)\( ?(.*)$")
REPLY = re.compile(r"^([0-9a-f]{4,8}): ([a-z_0-9]+)\(\) = (\S+)(.*)$")


def count(lines):
    """Counter of request names of the first process (by its threads)."""
    ours = set()
    asked_thread = set()  # threads of ours that asked for a thread in their own process
    counts = collections.Counter()
    for line in lines:
        reply = REPLY.match(line)
        if reply:
            tid, name, _, rest = reply.groups()
            if tid in asked_thread and name == "new_thread":
                asked_thread.discard(tid)
                made = re.search(r"\btid=([0-9a-f]+)", rest)
                if made:
                    ours.add(made.group(1))
            continue
        request = REQUEST.match(line)
        if not request:
            continue
        tid, name, rest = request.groups()
        if not ours and name == "init_first_thread":
            ours.add(tid)
        if tid not in ours:
            continue
        counts[name] += 1
        # -1 (ffffffff) is the current process: a thread of the program's own.
        if name == "new_thread" and re.match(r"process=ffffffff\b", rest):
            asked_thread.add(tid)
    return counts


def count_file(path):
    with open(path, encoding="latin-1") as f:
        return count(f)


def traced_run(wine_run, argv, trace, env=None, timeout=600):
    """Runs argv under wine-run.sh with a wineserver of its own that traces every request;
    returns (exit status, Counter of the program's requests)."""
    env = dict(env or os.environ)
    subprocess.run([wine_run, "--stop"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env["SALVENOR_WINEDEBUG"] = "+server"
    # Output to a file: Wine writes to a device such as /dev/null through a request a call.
    with open(trace, "wb") as errors, open(trace + ".out", "wb") as output:
        status = subprocess.run([wine_run, "--timeout", str(timeout)] + list(argv), env=env,
                                stdout=output, stderr=errors).returncode
    # The traced server must not serve the next run.
    subprocess.run([wine_run, "--stop"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return status, count_file(trace)


def per_side(small, large, sides):
    """Requests per side from the runs of two batch sizes `sides` apart: everything a run does
    once (Wine's start, the batch's own events) is the same in both and drops out."""
    names = set(small) | set(large)
    by_name = {name: (large[name] - small[name]) / sides for name in names}
    return sum(large.values()) - sum(small.values()), {k: v for k, v in by_name.items() if v}


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    counts = count_file(sys.argv[1])
    print("total %d" % sum(counts.values()))
    for name, n in counts.most_common():
        print("%-32s %d" % (name, n))
