# Helpers shared by the integration checks; sourced, not run.
# Each check sets $name before sourcing this file and takes the program and the build
# directory as its two arguments.

fail() { echo "FAIL $name: $*"; exit 1; }
skip() { echo "SKIP $name: $*"; exit 0; }
pass() { echo "PASS $name"; exit 0; }

# A part of a check that could not run is reported at the very end, once every part that
# did run has passed: CTest marks a test skipped when a SKIP line appears anywhere in its
# output, whatever the exit status, so an early SKIP line would hide a later FAIL.
skipped_parts=()
skip_part() { skipped_parts+=("$1: $2"); }   # skip_part PART WHY
finish() {
    [ ${#skipped_parts[@]} -gt 0 ] || pass
    local part
    for part in "${skipped_parts[@]}"; do echo "SKIP $part"; done
    exit 0
}

# Absolute path of an existing file or directory.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }

# take_program "$@": the program under test, the check's first argument, as an absolute
# path in $nestcheck, so that the check may run it from any directory.
take_program() {
    nestcheck=${1:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
    [ -x "$nestcheck" ] || fail "no program at $nestcheck"
    nestcheck=$(absolute "$nestcheck")
}

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Runs PROGRAM on the two example files from the top of the source tree and compares
# its output and exit status with examples/expected-output.txt, and those of the run with
# --modern with examples/expected-output-modern.txt.
check_examples() {
    local program=$1 got modern expected
    for modern in "" --modern; do
        expected=$top/examples/expected-output${modern:+-modern}.txt
        got=$(cd "$top" && { "$program" $modern examples/clean.c examples/broken.c; echo "exit status $?"; })
        if [ "$got" != "$(cat "$expected")" ]; then
            echo "--- expected"; cat "$expected"
            echo "--- got"; printf '%s\n' "$got"
            fail "$program ${modern:+$modern }does not print what ${expected#$top/} says"
        fi
    done
}
