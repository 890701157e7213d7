#!/usr/bin/env bash
# Runs every C fragment of docs/diagnostics.md through the real program and checks that
# the lines the guide shows for it appear, in order, in what the program prints.
#
# Markup in the guide: a fenced block opened by ```c holds a fragment; the next fenced
# block must be opened by ```text and holds the expected lines. Each fragment is saved as
# example.c in an empty directory and checked with "nestcheck example.c", or with the
# options that follow "c" on the fence ("```c --modern": "nestcheck --modern example.c").
# Other fenced blocks are illustrations and are not run.
#
# Usage: check_diagnostics_guide.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=diagnostics_guide
nestcheck=${1:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
guide=${GUIDE:-$here/../../docs/diagnostics.md}

if [ ! -x "$nestcheck" ]; then echo "FAIL $name: no program at $nestcheck"; exit 1; fi
if [ ! -f "$guide" ]; then echo "FAIL $name: no guide at $guide"; exit 1; fi
nestcheck=$(cd "$(dirname "$nestcheck")" && pwd)/$(basename "$nestcheck")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$nestcheck" "$guide" "$work" <<'PY'
import os, re, subprocess, sys

nestcheck, guide, work = sys.argv[1:4]
fence = re.compile(r"^```(\S*)((?:\s+\S+)*)\s*$")

# Collect the fenced blocks with their language and the line where each starts.
blocks, current = [], None
with open(guide, encoding="utf-8") as f:
    for number, line in enumerate(f, 1):
        m = fence.match(line.rstrip("\n"))
        if current is None:
            if m:
                current = (m.group(1), number, [], m.group(2).split())
        elif line.rstrip("\n") == "```":
            blocks.append(current)
            current = None
        else:
            current[2].append(line)
if current is not None:
    sys.exit(f"{guide}:{current[1]}: fenced block never closed")

failures, pairs = [], 0
for i, (lang, start, body, options) in enumerate(blocks):
    if lang != "c":
        continue
    if i + 1 >= len(blocks) or blocks[i + 1][0] != "text":
        failures.append(f"{guide}:{start}: a c fragment must be followed by a text block")
        continue
    pairs += 1
    expected = [l.rstrip("\n") for l in blocks[i + 1][2]]
    case_dir = os.path.join(work, f"fragment{start}")
    os.mkdir(case_dir)
    with open(os.path.join(case_dir, "example.c"), "w", encoding="utf-8") as f:
        f.writelines(body)
    run = subprocess.run([nestcheck] + options + ["example.c"], cwd=case_dir,
                         stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    got = run.stdout.decode("latin-1").split("\n")
    # Every expected line must appear as a whole line, in the guide's order.
    pos, missing = 0, None
    for want in expected:
        while pos < len(got) and got[pos] != want:
            pos += 1
        if pos == len(got):
            missing = want
            break
        pos += 1
    if missing is not None:
        failures.append(f"{guide}:{start}: the fragment's output lacks the line {missing!r}"
                        f" (in order); the program printed:\n"
                        + "".join(f"    {l!r}\n" for l in got))

if pairs == 0:
    failures.append(f"{guide}: no c fragment found")
for f in failures:
    print(f)
print(f"{pairs} fragments run, {len(failures)} failed")
sys.exit(1 if failures else 0)
PY
status=$?
if [ "$status" -eq 0 ]; then echo "PASS $name"; else echo "FAIL $name"; fi
exit "$status"
