#!/usr/bin/env bash
# Runs the shell recipes the README gives: the quick start's run on the examples, which
# must print what the README shows; one run over a repository's files, whose status is
# the worst of the run and whose output is that of the files checked one after another;
# the find | xargs run for long lists, with the meaning of xargs' exit status; and the
# Makefile lint targets of examples/lint.mk and of the README, in a project with no C
# file too.
#
# Usage: check_recipes.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=recipes
source "$(dirname "$0")/common.sh"
nestcheck=${1:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
[ -x "$nestcheck" ] || fail "no program at $nestcheck"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
ln -s "$(absolute "$nestcheck")" "$scratch/bin/nestcheck"
export PATH="$scratch/bin:$PATH"

# The README's quick start: its first command's run of the program (the part after the
# build) prints the text the README shows, which is examples/expected-output-modern.txt
# too (examples/expected-output.txt is the same run without --modern).
awk '/^## Quick start/ { q = 1 } q && /^## Usage/ { q = 0 } q' "$top/README.md" >"$scratch/quick.md"
first=$(awk '/^```sh$/ { getline; print; exit }' "$scratch/quick.md")
shown=$(awk '/^```text$/ { t = 1; next } t && /^```$/ { exit } t' "$scratch/quick.md")
run=${first##*&& }
case $run in ./build/nestcheck\ *) ;; *) fail "the quick start's first command does not end in a run of ./build/nestcheck: $first" ;; esac
[ -n "$shown" ] || fail "the quick start shows no output"
[ "$shown" = "$(cat "$top/examples/expected-output-modern.txt")" ] || fail "the quick start shows other output than examples/expected-output-modern.txt"
got=$(cd "$top" && bash -c "${run/.\/build\/nestcheck/$(absolute "$nestcheck")}")
if [ "$got" != "$shown" ]; then
    echo "--- the README shows"; printf '%s\n' "$shown"; echo "--- got"; printf '%s\n' "$got"
    fail "the quick start's command prints other output than the README shows"
fi

# A tree of many clean files, with names that need -print0, and a file named like an
# option (find's ./ prefix keeps it a file name).
tree=$scratch/tree
mkdir -p "$tree/src/sub dir"
for i in $(seq 1 200); do cp "$top/examples/clean.c" "$tree/src/file$i.c"; done
cp "$top/examples/clean.c" "$tree/src/sub dir/with blank.c"
cp "$top/examples/clean.c" "$tree/src/-v.h"

xargs_run() {
    (cd "$tree" && find . -name '*.[ch]' -print0 | xargs -0 nestcheck) >"$scratch/out.txt"
}
xargs_run; status=$?
[ "$status" -eq 0 ] || fail "xargs exited $status over a clean tree"
oks=$(grep -c ':  OK$' "$scratch/out.txt")
[ "$oks" -eq 202 ] || fail "expected 202 OK lines, got $oks"

printf 'int f(void)\n{\n    return 0;\n    }\n' >"$tree/src/warn.c"
xargs_run; status=$?
[ "$status" -eq 123 ] || fail "xargs exited $status with a warning in the tree, not 123"
cp "$top/examples/broken.c" "$tree/src/sub dir/broken.c"
xargs_run; status=$?
[ "$status" -eq 123 ] || fail "xargs exited $status with an error in the tree, not 123"
grep -q '^./src/sub dir/broken.c: \*Missing closer detected line 17:$' "$scratch/out.txt" \
    || fail "the xargs run lost or garbled broken.c's diagnostics"
(cd "$tree" && find . -name '*.[ch]' -print0 | xargs -0 -n 1 nestcheck) >"$scratch/each.txt"
cmp -s "$scratch/out.txt" "$scratch/each.txt" || fail "the xargs run's reports are not those of the files one by one, in order"

# One run over the files of a git repository.
if command -v git >/dev/null 2>&1; then
    repo=$scratch/repo
    mkdir -p "$repo/src/lib"
    for i in $(seq 1 300); do cp "$top/examples/clean.c" "$repo/src/lib/file$i.c"; done
    one_run() {
        (cd "$repo" && git init -q . 2>/dev/null && git add -A && nestcheck $(git ls-files '*.[ch]')) >"$scratch/one.txt"
    }
    one_run; status=$?
    [ "$status" -eq 0 ] || fail "one run exited $status over a clean repository"
    printf 'int f(void)\n{\n    return 0;\n    }\n' >"$repo/src/lib/warn.c"
    one_run; status=$?
    [ "$status" -eq 1 ] || fail "one run exited $status with a warning in the repository, not 1"
    cp "$top/examples/broken.c" "$repo/src/broken.c"
    one_run; status=$?
    [ "$status" -eq 2 ] || fail "one run exited $status with an error in the repository, not 2"
    (cd "$repo" && for f in $(git ls-files '*.[ch]'); do nestcheck "$f"; done) >"$scratch/each.txt"
    cmp -s "$scratch/one.txt" "$scratch/each.txt" || fail "one run's reports are not those of the files one by one, in order"
fi

# The Makefile targets, as examples/lint.mk has them and as the README gives them.
command -v make >/dev/null 2>&1 || skip "make is not installed (the xargs recipe passed)"
awk '/^```make$/ { inside = 1; next } /^```$/ { inside = 0 } inside' "$top/README.md" >"$scratch/readme.mk"
grep -q '^lint:' "$scratch/readme.mk" || fail "the README has no make block with a lint rule"

# as_idle_terminal COMMAND...: runs it with standard input open but sending nothing, as a
# terminal nobody types at, for at most 10 seconds.
as_idle_terminal() {
    local idle sleeper status
    exec {idle}< <(exec sleep 600)
    sleeper=$!
    timeout 10 "$@" <&"$idle"
    status=$?
    exec {idle}<&-
    kill "$sleeper" 2>/dev/null
    return "$status"
}

for rules in examples/lint.mk README; do
    proj=$scratch/proj-${rules##*/}
    mkdir -p "$proj/src"
    if [ "$rules" = README ]; then cp "$scratch/readme.mk" "$proj/Makefile"; else cp "$top/$rules" "$proj/Makefile"; fi
    # No file matches: nothing may read standard input.
    for target in lint lint-errors; do
        as_idle_terminal make -s -C "$proj" "$target" >"$scratch/make.log" 2>&1
        status=$?
        [ "$status" -ne 124 ] || fail "$rules: make $target with no C file waits on standard input"
        [ "$status" -eq 0 ] || { cat "$scratch/make.log"; fail "$rules: make $target with no C file exits $status"; }
    done
    cp "$top/examples/clean.c" "$proj/src/clean.c"
    make -s -C "$proj" lint >/dev/null </dev/null || fail "$rules: make lint fails on a clean project"
    printf 'int f(void)\n{\n    return 0;\n    }\n' >"$proj/src/warn.c"
    make -s -C "$proj" lint >/dev/null 2>&1 </dev/null && fail "$rules: make lint passes with a warning"
    make -s -C "$proj" lint-errors >/dev/null </dev/null || fail "$rules: make lint-errors fails on warnings only"
    cp "$top/examples/broken.c" "$proj/src/broken.c"
    make -s -C "$proj" lint-errors >/dev/null 2>&1 </dev/null && fail "$rules: make lint-errors passes with an error"
done
pass
