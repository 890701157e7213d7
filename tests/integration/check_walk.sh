#!/usr/bin/env bash
# --recursive on the system's files: in a scratch git repository git says which files
# count (.gitignore holds; files not yet added count too), hidden directories and
# symbolic links to directories are left out, a symbolic link to a file is checked; the
# same tree outside any work tree, and with no git on PATH, checks every file; the order is
# that of `find | LC_ALL=C sort`, and the reports those of that list through xargs.
#
# Usage: check_walk.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=walk
source "$(dirname "$0")/common.sh"
take_program "$@"
command -v git >/dev/null 2>&1 || skip "git is not installed"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

# A tree with a fault in every C file, so that each file has a report of its own.
tree() {  # tree DIRECTORY
    mkdir -p "$1/src/a" "$1/src/a-b" "$1/.hidden" "$1/build" "$1/elsewhere"
    for f in src/main.c src/a/x.c src/a/x.h src/a-b/y.c src/Z.c .hidden/h.c build/gen.c elsewhere/e.c \
             untracked.c; do
        printf ')\n' >"$1/$f"
    done
    printf 'not C\n' >"$1/src/notes.txt"
    ln -s ../elsewhere "$1/src/linked"      # a directory through a link: not followed
    ln -s ../elsewhere/e.c "$1/src/l.c"     # a file through a link: checked
    printf 'build/\n' >"$1/.gitignore"
}

repo=$work/repo
tree "$repo"
(cd "$repo" && git -c init.defaultBranch=main init -q && git add src elsewhere .gitignore .hidden build -f &&
    git rm -q --cached -r build && git -c user.name=t -c user.email=t@t commit -q -m tree) ||
    fail "could not make the scratch repository"
names() { sed -n 's/^\(.*\): \*Muddle detected.*/\1/p'; }

# In the work tree: what git keeps or would add, .gitignore'd build/ left out.
got=$(cd "$repo" && "$nestcheck" --recursive . | names)
want=$(printf '%s\n' ./elsewhere/e.c ./src/Z.c ./src/a-b/y.c ./src/a/x.c ./src/a/x.h ./src/l.c ./src/main.c ./untracked.c)
[ "$got" = "$want" ] || fail "in the work tree: got
$got
wanted
$want"

# A directory inside the work tree, named from its top and from inside it.
got=$(cd "$repo" && "$nestcheck" --recursive src | names)
[ "$got" = "$(printf '%s\n' src/Z.c src/a-b/y.c src/a/x.c src/a/x.h src/l.c src/main.c)" ] || fail "src from the top: $got"
got=$(cd "$repo/src" && "$nestcheck" --recursive a | names)
[ "$got" = "$(printf '%s\n' a/x.c a/x.h)" ] || fail "a from inside src: $got"
# A directory git ignores, named, is walked whole.
got=$(cd "$repo" && "$nestcheck" --recursive build | names)
[ "$got" = "build/gen.c" ] || fail "the ignored build/ named: $got"

# Outside any work tree (a copy without .git), and without git: every file but the hidden ones.
plain=$work/plain
tree "$plain"
want=$(cd "$plain" && find . -name '*.[ch]' -not -path '*/.*' | LC_ALL=C sort)
got=$(cd "$plain" && "$nestcheck" --recursive . | names)
[ "$got" = "$want" ] || fail "outside a work tree: got
$got
wanted (find | sort)
$want"
got=$(cd "$repo" && PATH=/nonexistent "$nestcheck" --recursive . | names)
want=$(cd "$repo" && find . -name '*.[ch]' -not -path '*/.*' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "without git: got
$got
wanted
$want"

# The whole reports, and the status, are those of the sorted list through xargs.
one=$(cd "$plain" && "$nestcheck" --recursive --modern .; echo "status $?")
many=$(cd "$plain" && find . -name '*.[ch]' -not -path '*/.*' | LC_ALL=C sort | xargs "$nestcheck" --modern; echo "status $?")
[ "${one%status*}" = "${many%status*}" ] || fail "the reports differ from find | sort | xargs"
[ "${one##*status }" = 2 ] || fail "status ${one##*status }, wanted 2"
pass
