# What the editor tests share, sourced with name and nestcheck set: fail and skip, the
# program by its absolute path (the editor runs in another directory), and a work
# directory removed at the end.
fail() { echo "FAIL $name: $*"; exit 1; }
skip() { echo "SKIP $name: $*"; exit 0; }

nestcheck=$(cd "$(dirname "$nestcheck")" && pwd)/$(basename "$nestcheck")
[ -x "$nestcheck" ] || fail "no program at $nestcheck"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
