#!/usr/bin/env python3
"""Latency of the language server: the time from a didChange leaving the client to its
publishDiagnostics arriving, on a 10,000-line file and on a 1 MB file, over many
changes; prints the median and the worst of each (and the 90th percentile).

    bench/lsp_latency.py NESTCHECK [--changes N] [--csv PATH]

Each change is sent only after the previous publication arrived, so every sample is one
whole check: the server reads and parses the message, checks the text, maps the records
and writes the list. The messages are framed before the clock starts, so the client's own
JSON encoding is not counted. The texts are generated C (functions, nested blocks,
comments, strings); each change breaks a different line, so every list differs."""
import argparse
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lsp"))
from lsp_client import Client, frame  # noqa: E402


def generated_c(min_lines=None, min_bytes=None):
    lines = []
    n = 0
    while (min_lines and len(lines) < min_lines) or (min_bytes and sum(map(len, lines)) + len(lines) < min_bytes):
        lines += [
            "/* f%d: counts the words of a string, as a checker sees it. */" % n,
            "static int f%d(const char *s, int limit)" % n,
            "{",
            "    int n = 0, in_word = 0;",
            "    while (*s != '\\0' && n < limit) {",
            "        if (*s == ' ' || *s == '\\n') {",
            "            in_word = 0;",
            "        } else if (!in_word) {",
            "            in_word = 1;",
            "            n++;",
            "        }",
            "        s++;",
            "    }",
            "    printf(\"%%d words in { braces }\\n\", n);",
            "    return n;",
            "}",
            "",
        ]
        n += 1
    if min_lines:
        lines = lines[:min_lines]
    return lines


def percentile(samples, p):
    s = sorted(samples)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def measure(program, name, lines, changes):
    uri = "file:///bench/%s.c" % name
    c = Client(program)
    try:
        c.initialize()
        c.open(uri, "\n".join(lines) + "\n", 0)
        c.diagnostics(uri, timeout=120)
        # Each change removes the closing brace of a different function.
        closers = [i for i, l in enumerate(lines) if l == "}"]
        frames = []
        for v in range(1, changes + 1):
            broken = list(lines)
            broken[closers[(v * 7919) % len(closers)]] = ""
            frames.append(frame({"jsonrpc": "2.0", "method": "textDocument/didChange", "params": {
                "textDocument": {"uri": uri, "version": v},
                "contentChanges": [{"text": "\n".join(broken) + "\n"}]}}))
        samples = []
        for v, f in enumerate(frames, 1):
            t0 = time.perf_counter()
            c.write(f)
            got = c.diagnostics(uri, timeout=120)
            samples.append(time.perf_counter() - t0)
            assert got["version"] == v and got["diagnostics"], got
        c.shutdown_and_exit()
    finally:
        c.stop()
    size = len("\n".join(lines)) + 1
    return {"name": name, "lines": len(lines), "bytes": size, "changes": changes,
            "median_ms": statistics.median(samples) * 1e3, "p90_ms": percentile(samples, 90) * 1e3,
            "worst_ms": max(samples) * 1e3, "best_ms": min(samples) * 1e3}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("nestcheck")
    ap.add_argument("--changes", type=int, default=200)
    ap.add_argument("--csv")
    a = ap.parse_args()
    program = os.path.abspath(a.nestcheck)
    rows = [measure(program, "10000-lines", generated_c(min_lines=10000), a.changes),
            measure(program, "1-MB", generated_c(min_bytes=1_000_000), a.changes)]
    print("%-12s %7s %9s %8s %10s %8s %10s %9s" % ("file", "lines", "bytes", "changes", "median ms", "p90 ms", "worst ms", "best ms"))
    for r in rows:
        print("%-12s %7d %9d %8d %10.2f %8.2f %10.2f %9.2f" % (
            r["name"], r["lines"], r["bytes"], r["changes"], r["median_ms"], r["p90_ms"], r["worst_ms"], r["best_ms"]))
    print("time from didChange written to publishDiagnostics read; cpu: %s (%d cores)" % (
        next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?"),
        os.cpu_count()))
    if a.csv:
        with open(a.csv, "w") as f:
            f.write(",".join(rows[0]) + "\n")
            for r in rows:
                f.write(",".join(str(v) for v in r.values()) + "\n")


if __name__ == "__main__":
    main()
