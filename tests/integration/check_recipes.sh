#!/usr/bin/env bash
# Runs the shell recipes the README gives: one run over a repository's files, whose
# status is the worst of the run and whose output is that of the files checked one after
# another; the find | xargs run for long lists, with the meaning of xargs' exit status;
# and the Makefile lint targets of examples/lint.mk.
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

# The Makefile targets.
command -v make >/dev/null 2>&1 || skip "make is not installed (the xargs recipe passed)"
proj=$scratch/proj
mkdir "$proj" && cp "$top/examples/lint.mk" "$proj/Makefile"
cp "$top/examples/clean.c" "$proj/clean.c"
make -s -C "$proj" lint >/dev/null || fail "make lint fails on a clean project"
printf 'int f(void)\n{\n    return 0;\n    }\n' >"$proj/warn.c"
make -s -C "$proj" lint >/dev/null 2>&1 && fail "make lint passes with a warning"
make -s -C "$proj" lint-errors >/dev/null || fail "make lint-errors fails on warnings only"
cp "$top/examples/broken.c" "$proj/broken.c"
make -s -C "$proj" lint-errors >/dev/null 2>&1 && fail "make lint-errors passes with an error"
pass
