# Helpers shared by the integration checks; sourced, not run.
# Each check sets $name before sourcing this file and takes the program and the build
# directory as its two arguments.

fail() { echo "FAIL $name: $*"; exit 1; }
skip() { echo "SKIP $name: $*"; exit 0; }
pass() { echo "PASS $name"; exit 0; }

# Absolute path of an existing file or directory.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Runs PROGRAM on the two example files from the top of the source tree and compares
# its output and exit status with examples/expected-output.txt.
check_examples() {
    local program=$1 got
    got=$(cd "$top" && { "$program" examples/clean.c examples/broken.c; echo "exit status $?"; })
    if [ "$got" != "$(cat "$top/examples/expected-output.txt")" ]; then
        echo "--- expected"; cat "$top/examples/expected-output.txt"
        echo "--- got"; printf '%s\n' "$got"
        fail "$program does not print what examples/expected-output.txt says"
    fi
}
