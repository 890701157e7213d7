#!/usr/bin/env bash
# The GitHub workflows of examples/ (code scanning, annotations), tried as far as a
# machine without GitHub can: each file must parse as YAML, check out the project at the
# top of the workspace and nestcheck's source beside it in .nestcheck-src/, and each of its
# `run:` steps is then run by hand, as the runner would (bash -eo pipefail, in the
# workspace, ${{ github.workspace }} replaced), in a scratch "user repository" holding a
# copy of this source tree in .nestcheck-src/: the install step must configure, build and
# install nestcheck from that source (sudo stands for a DESTDIR install), the SARIF step
# must write a log of the project's files, the annotations step must pass on warnings and
# fail on errors, and the problem matcher it names must exist there and read every line
# it prints. The `uses:` actions (checkout, upload-sarif) cannot run here: they are only
# named in the output.
#
# Usage: check_workflows.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=workflows
source "$(dirname "$0")/common.sh"
take_program "$@"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed: the workflows were not read"
python3 -c 'import yaml' 2>/dev/null || skip "python3 has no yaml module (python3-yaml): the workflows were not read"
command -v git >/dev/null 2>&1 || skip "git is not installed: no user repository to try the workflows in"
command -v cmake >/dev/null 2>&1 || fail "cmake is not installed"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The user's repository: a clean file and one with a warning, committed.
ws=$scratch/workspace
mkdir -p "$ws/src"
cp "$top/examples/clean.c" "$ws/src/clean.c"
printf 'int f(void)\n{\n    return 0;\n    }\n' >"$ws/src/warn.c"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost \
       GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost
(cd "$ws" && git -c init.defaultBranch=main init -q && git add -A && git commit -q -m project) ||
    fail "could not make the user repository"

# nestcheck's source as the second checkout leaves it: this tree's files, without its builds.
mkdir "$ws/.nestcheck-src"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$top" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$ws/.nestcheck-src") ||
        fail "could not copy the source tree"
else
    (cd "$top" && tar --exclude='./build*' -cf - .) | (cd "$ws/.nestcheck-src" && tar -xf -) || fail "could not copy the source tree"
fi

# sudo for the install step: the same command into a root of its own.
mkdir "$scratch/bin"
printf '#!/bin/sh\nDESTDIR=%s exec "$@"\n' "$scratch/root" >"$scratch/bin/sudo"
chmod +x "$scratch/bin/sudo"
export PATH="$scratch/bin:$scratch/root/usr/local/bin:$PATH"

# Each workflow's steps as files: steps.txt has a line a step ("uses ACTION [PATH]" or
# "run N"), run-N.sh the script of a run step.
read_workflow() {  # read_workflow FILE DIR
    mkdir -p "$2"
    python3 - "$1" "$2" "$ws" <<'PY'
import os, sys, yaml
path, out, workspace = sys.argv[1:4]
with open(path) as f:
    flow = yaml.safe_load(f)
problems = []
jobs = flow.get("jobs") or {}
if len(jobs) != 1:
    problems.append(f"{len(jobs)} jobs, expected one")
steps = next(iter(jobs.values())).get("steps", []) if jobs else []
lines, checkouts = [], []
for i, step in enumerate(steps):
    if "uses" in step:
        with_ = step.get("with") or {}
        lines.append(f"uses {step['uses']} {with_.get('path', '.')}")
        if step["uses"].startswith("actions/checkout@"):
            checkouts.append((with_.get("repository"), with_.get("path")))
    elif "run" in step:
        with open(os.path.join(out, f"run-{i}.sh"), "w") as f:
            f.write(step["run"].replace("${{ github.workspace }}", workspace))
        lines.append(f"run {i}")
    else:
        problems.append(f"step {i + 1} neither uses an action nor runs a command")
# The project at the top of the workspace first, then nestcheck's source in .nestcheck-src.
if checkouts[:1] != [(None, None)]:
    problems.append(f"the first checkout is not the project's at the top of the workspace: {checkouts[:1]}")
if len(checkouts) != 2 or checkouts[1][1] != ".nestcheck-src" or not checkouts[1][0]:
    problems.append(f"no second checkout of nestcheck's repository into .nestcheck-src: {checkouts[1:]}")
with open(os.path.join(out, "steps.txt"), "w") as f:
    f.write("".join(l + "\n" for l in lines))
for p in problems:
    print(f"{os.path.basename(path)}: {p}")
sys.exit(1 if problems else 0)
PY
}

# run_steps DIR: runs every run step of a workflow in the workspace; stops at the first
# that fails and prints its output. Each step's output is in DIR/out-N.txt. At a low
# priority: the install step's build is the heaviest thing in the suite, and the tests
# that run beside it include races between threads.
run_steps() {
    local dir=$1 kind n
    while read -r kind n _; do
        [ "$kind" = run ] || continue
        (cd "$ws" && nice -n 10 bash --noprofile --norc -eo pipefail "$dir/run-$n.sh") >"$dir/out-$n.txt" 2>&1 ||
            { tail -n 30 "$dir/out-$n.txt"; return 1; }
    done <"$dir/steps.txt"
}

for flow in code-scanning annotations; do
    file=$top/examples/github-$flow.yml
    [ -f "$file" ] || fail "no examples/github-$flow.yml"
    read_workflow "$file" "$scratch/$flow" || fail "github-$flow.yml does not read as a workflow"
    echo "github-$flow.yml: not run here: $(sed -n 's/^uses \([^ ]*\).*/\1/p' "$scratch/$flow/steps.txt" | sort -u | tr '\n' ' ')"
done

# Code scanning: the install step builds nestcheck from .nestcheck-src/, the check writes the
# SARIF log of the project's files with their paths in the repository.
run_steps "$scratch/code-scanning" || fail "a run step of github-code-scanning.yml failed (output above)"
[ -x "$scratch/root/usr/local/bin/nestcheck" ] || fail "the install step installed no nestcheck"
python3 - "$ws/nestcheck.sarif" <<'PY' || fail "the code-scanning step wrote no usable SARIF log"
import json, sys
log = json.load(open(sys.argv[1]))
results = log["runs"][0]["results"]
where = sorted({r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"] for r in results})
assert where == ["src/warn.c"], where
print(f"github-code-scanning.yml: {len(results)} result(s) in {where}")
PY

# Annotations: passes on warnings, fails on errors; the matcher it names exists and reads
# every diagnostic line it prints as an annotation of a file of the project.
check_annotations() {  # check_annotations WANT_STATUS
    local dir=$scratch/annotations n status
    n=$(sed -n 's/^run //p' "$dir/steps.txt" | tail -n 1)
    (cd "$ws" && bash --noprofile --norc -eo pipefail "$dir/run-$n.sh") >"$dir/out.txt" 2>&1
    status=$?
    if [ "$1" = pass ] && [ $status -ne 0 ]; then cat "$dir/out.txt"; fail "the annotations step failed on warnings only"; fi
    if [ "$1" = fail ] && [ $status -eq 0 ]; then cat "$dir/out.txt"; fail "the annotations step passed with an error"; fi
    python3 - "$dir/out.txt" "$ws" <<'PY' || fail "the annotations step's matcher does not read its output"
import json, os, re, sys
out, workspace = sys.argv[1:3]
lines = open(out).read().splitlines()
adds = [l[len("::add-matcher::"):] for l in lines if l.startswith("::add-matcher::")]
assert len(adds) == 1 and os.path.isfile(adds[0]), f"matcher not found: {adds}"
pattern = json.load(open(adds[0]))["problemMatcher"][0]["pattern"][0]
rx = re.compile(pattern["regexp"])
annotations = 0
for line in lines:
    if line.startswith("::"):
        continue
    m = rx.match(line)
    if re.match(r"^[^:]+:\d+(:\d+)?: note: ", line):  # what a warning's note points at: no annotation
        assert not m, f"a note read as an annotation: {line!r}"
        continue
    assert m, f"no annotation for {line!r}"
    assert os.path.isfile(os.path.join(workspace, m.group(pattern["file"]))), f"no file {m.group(pattern['file'])!r}"
    annotations += 1
assert annotations, "no annotation at all"
print(f"github-annotations.yml: {annotations} annotation(s) read by {os.path.relpath(adds[0], workspace)}")
PY
}
run_steps "$scratch/annotations" || fail "a run step of github-annotations.yml failed on warnings only (output above)"
check_annotations pass
cp "$top/examples/broken.c" "$ws/src/broken.c"
(cd "$ws" && git add src/broken.c && git commit -q -m broken) || fail "could not commit broken.c"
check_annotations fail
pass
