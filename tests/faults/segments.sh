#!/usr/bin/env bash
# Large files checked in segments on other threads: the real program, on a file of a few
# MB built of functions (some with errors and warnings, some left open, '}' lines inside
# comments and strings), gives the output it gives on one processor, where it checks in
# one piece; the same through standard input; and standard input is read from where it
# stands, not from the start of the file behind it.
#   segments.sh NESTCHECK
set -u
nc=${1:?usage: segments.sh NESTCHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

one_cpu() {
    if command -v taskset >/dev/null 2>&1; then
        taskset -c "$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')" "$@"
    else
        "$@"  # no taskset: both runs alike, which still checks determinism
    fi
}
command -v taskset >/dev/null 2>&1 \
    || skipped="SKIP one_processor: taskset is not installed (Debian package util-linux), no run was kept to one processor"

for i in $(seq 1 4000); do
    case $((i % 53)) in
    7)  printf 'void f%d(void)\n{\n\tfoo(a,\n\t    b\n\t   );\n}\n' "$i" ;;
    11) printf 'void f%d(void)\n{\n\tif (a = 1)\n\t\tb;\n\telse\n\t c;\n}\n' "$i" ;;
    19) printf 'void f%d(void)\n{\n\tx = '"'"'ab'"'"';\n}\n' "$i" ;;
    23) printf '/* a comment\n}\n */\nchar *s = "a\\\n}\n";\n' ;;
    31) printf 'void f%d(void)\n{\n\t{\n}\n' "$i" ;;
    37) printf '}\n' ;;
    *)  printf 'int f%d(int a)\n{\n\tif (a) {\n\t\treturn g(a[1], "}");\n\t}\n\twhile (a--)\n\t\th();\n\treturn 0;\n}\n' "$i" ;;
    esac
done >"$work/part.c"
for i in 1 2 3 4 5 6 7 8; do cat "$work/part.c"; done >"$work/big.c"

check() {  # check WHAT EXPECTED ACTUAL
    if cmp -s "$2" "$3"; then
        echo "ok: $1"
    else
        echo "FAIL: $1"
        diff "$2" "$3" | head -20
        failures=$((failures + 1))
    fi
}

for opts in "" "-q"; do
    one_cpu "$nc" $opts "$work/big.c" "$work/part.c" >"$work/one" 2>&1; echo "status $?" >>"$work/one"
    "$nc" $opts "$work/big.c" "$work/part.c" >"$work/many" 2>&1; echo "status $?" >>"$work/many"
    check "named files${opts:+ with $opts}: in segments as in one piece" "$work/one" "$work/many"
done

"$nc" <"$work/big.c" >"$work/stdin" 2>&1; echo "status $?" >>"$work/stdin"
one_cpu "$nc" <"$work/big.c" >"$work/stdin_one" 2>&1; echo "status $?" >>"$work/stdin_one"
check "standard input" "$work/stdin_one" "$work/stdin"

# Standard input that a shell has already read part of.
tail -c +1001 "$work/big.c" | one_cpu "$nc" >"$work/tail" 2>&1; echo "status $?" >>"$work/tail"
{ head -c 1000 >/dev/null; "$nc"; } <"$work/big.c" >"$work/offset" 2>&1; echo "status $?" >>"$work/offset"
check "standard input read from where it stands" "$work/tail" "$work/offset"

[ "$failures" -eq 0 ] || exit 1
# Told after the verdict: a SKIP line makes CTest report the test skipped.
[ -z "${skipped:-}" ] || echo "$skipped"
