#!/usr/bin/env bash
# Uses the hooks of .pre-commit-hooks.yaml from a scratch git repository through
# pre-commit, as another project would: a clean file commits, a broken one is refused,
# and a file with warnings only is refused by "nestcheck" but let through by
# "nestcheck-errors"; the options of a project's .nestcheck apply to the plain hook.
# Skipped only when pre-commit is not installed.
#
# Usage: check_precommit.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=precommit
source "$(dirname "$0")/common.sh"
nestcheck=${1:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
[ -x "$nestcheck" ] || fail "no program at $nestcheck"
command -v pre-commit >/dev/null 2>&1 || skip "pre-commit is not installed (Debian package pre-commit)"
command -v git >/dev/null 2>&1 || fail "git is not installed"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The program on PATH under its own name, as an installed one would be.
mkdir "$scratch/bin"
ln -s "$(absolute "$nestcheck")" "$scratch/bin/nestcheck"
export PATH="$scratch/bin:$PATH"
export PRE_COMMIT_HOME="$scratch/cache" GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost
g() { git -c init.defaultBranch=main -c commit.gpgsign=false "$@"; }

# A hook repository holding this tree's .pre-commit-hooks.yaml as it is now, committed.
hooks=$scratch/hooks
mkdir "$hooks" && cp "$top/.pre-commit-hooks.yaml" "$hooks/"
(cd "$hooks" && g init -q && g add .pre-commit-hooks.yaml && g commit -q -m hooks) \
    || fail "could not make the hook repository"
rev=$(cd "$hooks" && git rev-parse HEAD)

# The project that uses them.
repo=$scratch/project
mkdir "$repo" && cd "$repo" && g init -q || fail "git init failed"
use_hook() {
    cat >.pre-commit-config.yaml <<YAML
repos:
-   repo: $hooks
    rev: $rev
    hooks:
    -   id: $1
YAML
    g add .pre-commit-config.yaml
}
use_hook nestcheck
pre-commit install >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "pre-commit install failed"; }

commit() {  # commit FILE... ; prints pre-commit's output into $scratch/commit.log
    g add "$@" && g commit -q -m "add $*" >"$scratch/commit.log" 2>&1
}

cp "$top/examples/clean.c" clean.c
commit clean.c || { cat "$scratch/commit.log"; fail "the commit of a clean file was refused"; }
grep -q 'nestcheck.*Passed' "$scratch/commit.log" || { cat "$scratch/commit.log"; fail "the hook did not run on clean.c"; }

cp "$top/examples/broken.c" broken.c
if commit broken.c; then cat "$scratch/commit.log"; fail "the commit of broken.c went through"; fi
grep -q 'broken.c: \*Missing closer detected line 17:' "$scratch/commit.log" \
    || { cat "$scratch/commit.log"; fail "the refusal does not show nestcheck's diagnostics"; }
[ "$(git log --oneline | wc -l)" -eq 1 ] || fail "a commit was made although the hook failed"
g reset -q

# Headers are checked too.
printf 'struct s {\n    int x;\n' >broken.h
if commit broken.h; then cat "$scratch/commit.log"; fail "the commit of broken.h went through"; fi
g reset -q && rm broken.h

# A file with a warning only: refused by nestcheck, accepted by nestcheck-errors.
printf 'int f(void)\n{\n    return 0;\n    }\n' >warn.c
if commit warn.c; then cat "$scratch/commit.log"; fail "nestcheck let a file with a warning through"; fi
g reset -q
use_hook nestcheck-errors
commit warn.c || { cat "$scratch/commit.log"; fail "nestcheck-errors refused a file with warnings only"; }
cp "$top/examples/broken.c" broken.c
if commit broken.c; then cat "$scratch/commit.log"; fail "nestcheck-errors let broken.c through"; fi
g reset -q && rm broken.c

# Today's C: refused by the default profile, committed by the --modern hooks, which still
# refuse a real fault (and, for nestcheck-modern, a warning).
printf 'int f(int a)\n{\n#if 0\n    {\n#endif\n    return a; // it'"'"'s a\n}\n' >today.c
use_hook nestcheck
if commit today.c; then cat "$scratch/commit.log"; fail "nestcheck let today.c through"; fi
g reset -q
use_hook nestcheck-modern
commit today.c || { cat "$scratch/commit.log"; fail "nestcheck-modern refused today.c"; }
grep -q 'nestcheck --modern.*Passed' "$scratch/commit.log" || { cat "$scratch/commit.log"; fail "the --modern hook did not run"; }
printf 'int g(void)\n{\n    return 0; // ok\n    }\n' >warn2.c
if commit warn2.c; then cat "$scratch/commit.log"; fail "nestcheck-modern let a file with a warning through"; fi
g reset -q
cp "$top/examples/broken.c" broken.c
if commit broken.c; then cat "$scratch/commit.log"; fail "nestcheck-modern let broken.c through"; fi
g reset -q
use_hook nestcheck-modern-errors
commit warn2.c || { cat "$scratch/commit.log"; fail "nestcheck-modern-errors refused a file with warnings only"; }
if commit broken.c; then cat "$scratch/commit.log"; fail "nestcheck-modern-errors let broken.c through"; fi
grep -q 'broken.c: \*Missing closer detected line 16: the } of the block opened line 14 belongs after line 15\.' "$scratch/commit.log" \
    || { cat "$scratch/commit.log"; fail "the --modern refusal does not show nestcheck's diagnostics"; }
g reset -q

# The plain hook with the project's own .nestcheck at the top of the repository, which
# pre-commit runs in: its --modern and its rule switched off apply to every commit.
use_hook nestcheck
printf -- '--modern\n--disable=mismatched-indent\n' >.nestcheck
commit .nestcheck || { cat "$scratch/commit.log"; fail "the commit of .nestcheck was refused"; }
printf 'int h(int a)\n{\n#if 0\n    {\n#endif\n    return a; // it'"'"'s a\n    }\n' >project.c
commit project.c || { cat "$scratch/commit.log"; fail "the hook did not take its options from .nestcheck"; }
if commit broken.c; then cat "$scratch/commit.log"; fail "with .nestcheck the hook let broken.c through"; fi
g reset -q
pass
