#!/usr/bin/env python3
"""side_times.py PARENT NAME OUT: when each file in the folder PARENT/NAME was
last written, from the kernel's file events (inotify), so that scripts/bench
can draw the time per side of a batch without timing inside the programs.

Prints "ready" once it watches. NAME may exist already (a copy's destination)
or be made later (the plug-in's batch folder): the times are then from its
making. Ends on SIGTERM or SIGINT and writes OUT: one line per file closed
after writing, "SECONDS NAME", SECONDS since the watch began (or since NAME was
made), in the order of the events; a file written twice has two lines.
A first line "# missed N" counts files that were written before the watch
could see them, "# overflow" tells that the kernel dropped events.
"""
import ctypes
import os
import select
import signal
import struct
import sys
import time

IN_CLOSE_WRITE = 0x00000008
IN_CREATE = 0x00000100
IN_ONLYDIR = 0x01000000
IN_Q_OVERFLOW = 0x00004000
HEADER = struct.Struct("iIII")


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    parent, name, out = sys.argv[1:]
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        print("side_times: no inotify", file=sys.stderr)
        return 1
    target = os.path.join(parent, name)
    start = time.perf_counter()
    folder_wd = -1
    parent_wd = libc.inotify_add_watch(fd, parent.encode(), IN_CREATE | IN_ONLYDIR)
    if parent_wd < 0:
        print("side_times: cannot watch %s" % parent, file=sys.stderr)
        return 1
    missed = 0

    def watch_folder():
        nonlocal folder_wd, missed
        folder_wd = libc.inotify_add_watch(fd, target.encode(), IN_CLOSE_WRITE | IN_ONLYDIR)
        if folder_wd >= 0:
            missed = len(os.listdir(target))

    if os.path.isdir(target):
        watch_folder()
    events = []
    overflow = False
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    signal.signal(signal.SIGINT, lambda *_: stop.append(1))
    print("ready", flush=True)
    while not stop:
        try:
            ready, _, _ = select.select([fd], [], [], 0.2)
        except InterruptedError:
            continue
        if not ready:
            continue
        try:
            data = os.read(fd, 1 << 20)
        except BlockingIOError:
            continue
        now = time.perf_counter()
        offset = 0
        while offset < len(data):
            wd, mask, _, length = HEADER.unpack_from(data, offset)
            entry = data[offset + HEADER.size:offset + HEADER.size + length].split(b"\0", 1)[0].decode()
            offset += HEADER.size + length
            if mask & IN_Q_OVERFLOW:
                overflow = True
            elif wd == parent_wd and entry == name and folder_wd < 0:
                start = now
                watch_folder()
            elif wd == folder_wd and mask & IN_CLOSE_WRITE:
                events.append((now - start, entry))
    with open(out, "w") as f:
        f.write("# missed %d\n" % missed)
        if overflow:
            f.write("# overflow\n")
        for seconds, entry in events:
            f.write("%.6f %s\n" % (seconds, entry))
    return 0


if __name__ == "__main__":
    sys.exit(main())
