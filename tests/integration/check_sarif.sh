#!/usr/bin/env bash
# The SARIF logs of the program through a real validator, the SARIF Multitool from npm,
# with its own rules and those for GitHub's ingestion: the log of every golden case (run
# with --format=sarif), the log of --modern's fixes (which, applied, must leave a clean
# file), the log of the code-scanning workflow in examples/, and the log of a real tree
# (the kernel sources the benchmarks prepare, or Debian's linux-source). Any result of
# level error fails the check; warnings are listed.
#
# Usage: check_sarif.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=sarif
source "$(dirname "$0")/common.sh"
take_program "$@"
command -v python3 >/dev/null || skip "python3 is not installed"
if command -v sarif-multitool >/dev/null 2>&1; then
    validator=(sarif-multitool)
elif command -v npx >/dev/null 2>&1; then
    validator=(npx -y @microsoft/sarif-multitool)
else
    skip "the SARIF Multitool is not installed (npm install -g @microsoft/sarif-multitool)"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"

# Every golden case, its directory left in place so that the log's URIs name real files.
PYTHONDONTWRITEBYTECODE=1 python3 - "$nestcheck" "$top" "$work" <<'PY' || fail "could not run the golden cases"
import glob, os, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "integration"))
import cases
nestcheck, top, work = sys.argv[1:4]
count = 0
for path in sorted(glob.glob(os.path.join(top, "tests", "golden", "*.cases"))):
    for case in cases.read_cases(path):
        args = case.arguments()
        if not cases.prints_report(args) or cases.has_project_file(case):
            continue
        formats = cases.formats_named(args)
        if formats and formats[-1] != "sarif":
            continue
        if not formats:
            args = ["--format=sarif"] + args
        count += 1
        d = os.path.join(work, "cases", str(count))
        os.makedirs(d)
        case.materialise(d)
        out = subprocess.run([a.encode("latin-1") for a in ["nestcheck"] + args], executable=nestcheck,
                             cwd=d, input=case.stdin, stdout=subprocess.PIPE).stdout
        if not out:
            continue  # an option that is not known: nothing is checked, nothing written
        with open(os.path.join(work, "logs", f"case{count}.sarif"), "wb") as f:
            f.write(out)
print(f"{count} golden cases in SARIF")
PY

# The fixes of --modern, applied as a SARIF consumer applies them (every replacement of
# the log against the text it was made for, the last first), leave a file that nestcheck
# --modern reads as clean: the log of the language server's fixture is in the lot too.
cp "$top/tests/lsp/missing_braces.c" "$work/fixes.c"
(cd "$work" && "$nestcheck" --modern --format=sarif fixes.c >"$work/logs/fixes.sarif")
python3 - "$work/logs/fixes.sarif" "$work/fixes.c" <<'PY' || fail "the SARIF fixes do not make the file clean"
import json, sys
log, path = sys.argv[1:3]
lines = open(path, encoding="utf-8").read().split("\n")
edits = []
for result in json.load(open(log))["runs"][0]["results"]:
    for fix in result.get("fixes", []):
        for change in fix["artifactChanges"]:
            assert change["artifactLocation"]["uri"] == "fixes.c", change
            for r in change["replacements"]:
                region = r["deletedRegion"]
                assert (region["startLine"], region["startColumn"]) == (region["endLine"], region["endColumn"]), region
                edits.append((region["startLine"], region["startColumn"], r["insertedContent"]["text"]))
if len(edits) != 2:
    sys.exit(f"{len(edits)} replacements in the log, not 2")
for line, column, text in sorted(edits, reverse=True):
    lines[line - 1] = lines[line - 1][:column - 1] + text + lines[line - 1][column - 1:]
open(path, "w", encoding="utf-8").write("\n".join(lines))
PY
"$nestcheck" --modern "$work/fixes.c" >"$work/fixed.txt" || { cat "$work/fixed.txt"; fail "the file with the SARIF fixes applied is not clean"; }

# The workflow's own command, run at the top of the tree as the workflow runs it.
workflow=$top/examples/github-code-scanning.yml
command_line=$(sed -n 's/^ *run: *\(nestcheck .*--format=sarif .*\)$/\1/p' "$workflow" | head -n 1)
[ -n "$command_line" ] || fail "no 'run: nestcheck ... --format=sarif ...' line in $workflow"
(cd "$top" && PATH=$(dirname "$nestcheck"):$PATH bash -c "$command_line" </dev/null) ||
    [ $? -le 2 ] || fail "the workflow's command failed: $command_line"
[ -f "$top/nestcheck.sarif" ] || fail "the workflow's command wrote no nestcheck.sarif"
mv "$top/nestcheck.sarif" "$work/logs/workflow.sarif"

# A real tree: C files of the kernel sources, checked in one run.
tree=""
for candidate in "${XDG_CACHE_HOME:-$HOME/.cache}/nestcheck-bench/tree" /usr/src/linux-source-*/; do
    [ -d "$candidate" ] && { tree=$candidate; break; }
done
if [ -n "$tree" ]; then
    (cd "$tree" && find . -name '*.c' -print0 | sort -z | head -z -n 3000 |
        xargs -0 "$nestcheck" --format=sarif >"$work/logs/tree.sarif")
    echo "real tree: 3000 files of $tree"
fi

(cd "$work/logs" && "${validator[@]}" validate --rule-kind '"Sarif;Gh"' --output "$work/verdict.sarif" \
    ./*.sarif >"$work/validator.log" 2>&1)
[ -f "$work/verdict.sarif" ] || { cat "$work/validator.log"; fail "the validator wrote no verdict"; }
python3 - "$work/verdict.sarif" <<'PY' || fail "the validator found errors"
import collections, json, sys
verdict = json.load(open(sys.argv[1]))
results = verdict["runs"][0].get("results", [])
levels = collections.Counter(r.get("level", "warning") for r in results)
errors = [r for r in results if r.get("level", "warning") == "error"]
for r in errors[:40]:
    print("error", r["ruleId"], r["message"].get("text") or r["message"].get("arguments"))
for rule, n in collections.Counter(r["ruleId"] for r in results if r not in errors).items():
    print(f"warning {rule}: {n}")
print(f"validator: {levels.get('error', 0)} errors, {len(results) - len(errors)} warnings and notes")
sys.exit(1 if errors else 0)
PY
[ -n "$tree" ] || skip "every golden case's log is valid; no kernel tree to check a real tree's (bench/run prepare makes one)"
pass
