#!/usr/bin/env bash
# Applies the regular expressions of .github/nestcheck-problem-matcher.json to the real
# output of the program on every input of the golden cases, every fragment of the
# diagnostics guide (as a named file and on standard input) and the examples.
#
# Each output line is first classified on its own, from the catalogue of messages below:
# - a diagnostic of a named file must be matched by exactly one matcher, whose severity
#   is the diagnostic's, with the file as named, the whole message text, and the line
#   the message points at (see LINE CHOICE);
# - every other line (OK lines, "Summary:", detail lines, suppression notices, the
#   can't-access line, stack listings, diagnostics of standard input, which name no
#   file) must be matched by none;
# - a line that fits neither is reported, so that a new message cannot slip past.
# Every matcher must match some line. The expressions are tried as written and again
# ignoring case, since the Actions runner may apply them either way.
#
# LINE CHOICE: a message that names one line points there. "Mismatched indent on closing"
# and "Indent of comment close" point at the second line (the closer); "Dangling else"
# and "Wrong indent for else" at the else; "Nested comment" at the inner opener (its first
# line); "Missing closing X opened line N" at N, the opener that lacks its closer. The
# end-of-file string error names no line and becomes an annotation of the whole file.
#
# The same inputs in --format=gnu are read by .github/nestcheck-gnu-problem-matcher.json
# and by the gcc-style pattern that problem matchers for compilers commonly use.
#
# Usage: check_problem_matcher.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=problem_matcher
source "$(dirname "$0")/common.sh"
take_program "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

PYTHONDONTWRITEBYTECODE=1 python3 - "$nestcheck" "$top" "$work" <<'PY' || fail "see above"
import glob, json, os, re, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "integration"))
import cases

nestcheck, top, work = sys.argv[1:4]
with open(os.path.join(top, ".github", "nestcheck-problem-matcher.json")) as f:
    matchers = json.load(f)["problemMatcher"]

classify = cases.classify


compiled = [(m["owner"], m["severity"], m["pattern"][0], flags,
             re.compile(m["pattern"][0]["regexp"], flags))
            for m in matchers for flags in (0, re.IGNORECASE)]
used = {m["owner"]: 0 for m in matchers}
problems, checked = [], 0


def check_output(label, output, names):
    global checked
    for line in output.decode("latin-1").split("\n"):
        kind = classify(line, names)
        for flags in (0, re.IGNORECASE):
            hits = [(owner, sev, pat, rx.match(line)) for owner, sev, pat, f, rx in compiled
                    if f == flags and rx.match(line)]
            where = f"{label}: {line!r}" + (" (ignoring case)" if flags else "")
            if kind[0] == "unknown":
                problems.append(f"{where}: not a known line; add it to the catalogue")
                break
            if kind[0] == "other":
                if hits:
                    problems.append(f"{where}: matched by {hits[0][0]} but is no diagnostic")
                continue
            _, severity, name, message, number = kind
            if len(hits) != 1:
                problems.append(f"{where}: matched by {len(hits)} matchers: "
                                f"{[h[0] for h in hits]}")
                continue
            owner, sev, pat, m = hits[0]
            got = (sev, m.group(pat["file"]), m.group(pat["message"]),
                   m.group(pat["line"]) if "line" in pat else None)
            want = (severity, name, message, number)
            if got != want:
                problems.append(f"{where}: {owner} gives {got}, expected {want}")
            elif not flags:
                used[owner] += 1
                checked += 1


def run(label, directory, args, stdin=b"", walked=()):
    # The arguments go to the program as the bytes the case holds; walked: the names that
    # --recursive finds, which the arguments do not show.
    out = subprocess.run([a.encode("latin-1") for a in args], executable=nestcheck,
                         cwd=directory, input=stdin,
                         stdout=subprocess.PIPE).stdout
    check_output(label, out, list(args[1:]) + list(walked))


# The gnu format, read by the matcher shipped for it and by the gcc-style pattern in
# common use (file:line:column: with the column optional, then error or warning). Every
# "FILE:LINE[:COLUMN]: error|warning: TEXT [rule-id]" line must give that file, line,
# column, severity, text and rule id to the shipped matcher, and the gcc-style pattern
# the same with the rule id in the text, as compilers' [-W...] are; note lines none;
# file-level lines ("FILE: error: TEXT [rule-id]") the shipped matcher only.
with open(os.path.join(top, ".github", "nestcheck-gnu-problem-matcher.json")) as f:
    gnu_pattern = json.load(f)["problemMatcher"][0]["pattern"][0]
gnu_matcher = re.compile(gnu_pattern["regexp"])
gcc_style = re.compile(r"^(.*?):(\d+):(\d*):?\s+(?:fatal\s+)?(warning|error):\s+(.*)$")
gnu_line = re.compile(r"^(.*?)(?::(\d+)(?::(\d+))?)?: (error|warning|note): (.*?)( \[[a-z-]+\])?$")
gnu_checked = 0


def check_gnu(label, output):
    global gnu_checked
    for line in output.decode("latin-1").split("\n"):
        if not line:
            continue
        m = gnu_line.match(line)
        if not m:
            problems.append(f"{label}: {line!r}: not a gnu line")
            continue
        name, number, column, severity, message, rule = m.groups()
        # A note of another line names no rule, nor a name that cannot be read (no rule
        # either in SARIF); every diagnostic, the notices too, does.
        no_rule = (severity == "note" and number is not None) or message.startswith("Can't access ")
        if (rule is None) != no_rule:
            problems.append(f"{label}: {line!r}: a diagnostic without its rule id, or a note of a line with one")
            continue
        ours, gcc = gnu_matcher.match(line), gcc_style.match(line)
        if not name:  # an empty argument names no file to annotate
            continue
        if severity == "note":
            if ours or gcc:
                problems.append(f"{label}: {line!r}: a note taken for a problem")
            continue
        got = ours and tuple(ours.group(gnu_pattern[k]) for k in ("file", "line", "column", "severity", "message", "code"))
        rule = rule or ""
        if got != (name, number, column, severity, message, rule[2:-1] or None):
            problems.append(f"{label}: {line!r}: the shipped gnu matcher gives {got}")
        if number is not None:
            g = gcc and (gcc.group(1), gcc.group(2), gcc.group(3) or None, gcc.group(4), gcc.group(5))
            if g != (name, number, column, severity, message + rule):
                problems.append(f"{label}: {line!r}: the gcc-style pattern gives {g}")
        gnu_checked += 1


# Cases that choose another output (or none) are for the gnu check, or for neither.
def default_output(args):
    formats = cases.formats_named(args)
    return cases.prints_report(args) and (not formats or formats[-1] == "classic")


count = 0
for path in sorted(glob.glob(os.path.join(top, "tests", "golden", "*.cases"))):
    for case in cases.read_cases(path):
        count += 1
        d = os.path.join(work, f"case{count}")
        os.mkdir(d)
        case.materialise(d)
        label = f"{os.path.basename(path)}: {case.name}"
        if cases.has_project_file(case):
            continue  # its options are in its .nestcheck, not in its arguments
        walked = [n for f, _ in case.files for n in (f, "./" + f)] if "--recursive" in case.arguments() else []
        if default_output(case.arguments()):
            run(label, d, ["nestcheck"] + case.arguments(), case.stdin, walked)
        if not any(a.startswith("--") for a in case.arguments()):
            out = subprocess.run([a.encode("latin-1") for a in ["nestcheck", "--format=gnu"] + case.arguments()],
                                 executable=nestcheck, cwd=d, input=case.stdin, stdout=subprocess.PIPE).stdout
            check_gnu(label + " (gnu)", out)
for i, fragment in enumerate(cases.guide_fragments(os.path.join(top, "docs", "diagnostics.md"))):
    d = os.path.join(work, f"fragment{i}")
    os.mkdir(d)
    with open(os.path.join(d, "example.c"), "wb") as f:
        f.write(fragment)
    # Each in the default output (a fragment the guide shows in another format too).
    options = [o for o in fragment.options if not o.startswith("--format")]
    run(f"guide fragment {i + 1}", d, ["nestcheck"] + options + ["example.c"])
    run(f"guide fragment {i + 1} on standard input", d, ["nestcheck"] + options, fragment)
    run(f"guide fragment {i + 1} with -v", d, ["nestcheck", "-v"] + options + ["example.c"])
run("examples", top, ["nestcheck", "examples/clean.c", "examples/broken.c"])

for owner, n in used.items():
    if n == 0:
        problems.append(f"matcher {owner} matched no diagnostic line")
for p in problems[:60]:
    print(p)
if len(problems) > 60:
    print(f"... and {len(problems) - 60} more")
print(f"{count} golden cases run, {checked} diagnostic lines annotated, "
      f"{gnu_checked} gnu lines read by both patterns, {len(problems)} problems")
sys.exit(1 if problems else 0)
PY
pass
