#!/usr/bin/env python3
"""What the language server costs at its sizes: the processor time of a configuration
change that rechecks many open documents, and the peak memory of a large document opened
and then changed.

    bench/lsp_limits.py NESTCHECK [--documents N,N...] [--megabytes M]

Processor time is the server's own (user and system, from /proc/PID/stat), counted from
just before the configuration change is sent to the arrival of the last document's list,
so opening the documents is not counted. Peak memory is the server's VmHWM (from
/proc/PID/status) after the first list of the large document has arrived, and again
after the list of its changed text (a new text of the same size)."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_client import Client  # noqa: E402

SMALL = "int f(int x)\n{\n    if (x)\n        g();\n      else\n        h();\n}\n"


def processor_seconds(pid):
    fields = open("/proc/%d/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_kb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def recheck(program, documents):
    c = Client(program, "-q")
    try:
        c.initialize()
        # In batches, reading the lists between them, so that neither side's pipe fills.
        for first in range(0, documents, 500):
            batch = range(first, min(documents, first + 500))
            for i in batch:
                c.open("file:///d%d.c" % i, SMALL)
            for _ in batch:
                c.diagnostics()
        before = processor_seconds(c.proc.pid)
        c.notify("workspace/didChangeConfiguration", {"settings": {"nestcheck": {"warnings": True}}})
        for _ in range(documents):
            c.diagnostics()
        return processor_seconds(c.proc.pid) - before
    finally:
        c.stop()


def large_document(program, megabytes):
    line = "    x = y + z; /* filler */\n"
    count = megabytes * 1_000_000 // len(line)
    text = "void f(void)\n{\n" + line * count + "}\n"
    c = Client(program)
    try:
        c.initialize()
        c.open("file:///big.c", text)
        c.diagnostics(timeout=600)
        opened = peak_kb(c.proc.pid)
        c.change("file:///big.c", text.replace("x = y", "x = z"), 2)
        c.diagnostics(timeout=600)
        return len(text), opened, peak_kb(c.proc.pid)
    finally:
        c.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("--documents", default="2500,20000")
    ap.add_argument("--megabytes", type=int, default=100)
    args = ap.parse_args()
    for n in [int(x) for x in args.documents.split(",") if x]:
        print("configuration change, %6d documents: %.2f s of processor time" % (n, recheck(args.program, n)))
    if args.megabytes:
        size, opened, changed = large_document(args.program, args.megabytes)
        print("document of %d MB: peak %d MB after opening (%.2f times the text), %d MB after a change (%.2f times)"
              % (size // 1_000_000, opened // 1000, opened * 1000 / size, changed // 1000, changed * 1000 / size))


if __name__ == "__main__":
    main()
