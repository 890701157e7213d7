#!/usr/bin/env python3
"""What each profile reports on a body of C: the share of files with an error, the share
with a warning, and the warning lines printed per file, without and with --modern.

    bench/profiles.py NESTCHECK [TREE [LIST0]]

TREE defaults to the tree bench/run prepares (~/.cache/nestcheck-bench/tree), LIST0 to
its NUL-separated list of files. A file has an error when its report ends in a summary
(errors and imbalances lead to one, warnings alone never do), and a warning when a
warning line or the warning notice is printed. Warning lines are those printed, so the
nine-message limit is in; the figures with the limit lifted need a program built with a
larger MESSAGE_LIMIT.
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

NOTICE = b"Further warning messages being suppressed."


def outcomes(program, tree, names, options):
    """(has error, warning lines, notice) for every file, in order."""
    def run(chunk):
        out = subprocess.run([program] + options + [os.fsdecode(n) for n in chunk], cwd=tree,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        reports = out.split(b"\n\n")  # each file's report ends with an empty line
        assert reports[-1] == b"" and len(reports) - 1 == len(chunk), "unexpected output"
        result = []
        for name, report in zip(chunk, reports):
            prefix = name + b": "
            lines = report.split(b"\n")
            warnings = sum(1 for l in lines if l.startswith(prefix) and not l.startswith(prefix + b"*")
                           and l != prefix + b" OK")
            result.append((any(l.endswith(b"Summary:") for l in lines), warnings, NOTICE in lines))
        return result
    chunks = [names[i:i + 200] for i in range(0, len(names), 200)]
    with ThreadPoolExecutor(os.cpu_count() or 4) as pool:
        return [r for rs in pool.map(run, chunks) for r in rs]


def main():
    program = os.path.abspath(sys.argv[1])
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "nestcheck-bench")
    tree = sys.argv[2] if len(sys.argv) > 2 else os.path.join(cache, "tree")
    listing = sys.argv[3] if len(sys.argv) > 3 else os.path.join(cache, "tree.list0")
    with open(listing, "rb") as f:
        names = [n for n in f.read().split(b"\0") if n]
    print(f"{len(names)} files; warning lines as printed")
    print(f"{'profile':10} {'with an error':>14} {'with a warning':>15} {'warnings per file':>18}")
    for label, options in (("default", []), ("--modern", ["--modern"])):
        got = outcomes(program, tree, names, options)
        n = len(got)
        errors = sum(1 for e, _, _ in got if e)
        warned = sum(1 for _, w, notice in got if w or notice)
        lines = sum(w for _, w, _ in got)
        print(f"{label:10} {100 * errors / n:13.1f}% {100 * warned / n:14.1f}% {lines / n:18.2f}")


if __name__ == "__main__":
    main()
