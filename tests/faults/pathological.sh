#!/usr/bin/env bash
# Pathological but legal inputs of about 100 MB each, streamed through a pipe: each
# must give its exact output and status, and peak memory must stay that of a tiny
# input (within 8 MB). With FIGURES=1 the elapsed time and peak memory of each run
# are printed as well (from /usr/bin/time).
#   pathological.sh NESTCHECK
set -u
nc=${1:?usage: pathological.sh NESTCHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
size=$((100 * 1024 * 1024))

measure=()
[ -x /usr/bin/time ] && measure=(/usr/bin/time -f '%e %M' -o "$work/time")

baseline=0
if [ ${#measure[@]} -gt 0 ]; then
    printf 'x;\n' | "${measure[@]}" "$nc" >/dev/null 2>&1
    baseline=$(tail -1 "$work/time" | cut -d' ' -f2)
fi

# check NAME STATUS GENERATOR...: runs the generator into the checker and compares
# with $work/expected. The checker's options are in $options.
options=()
check() {
    local name=$1 expected_status=$2
    shift 2
    "$@" | timeout 300 "${measure[@]}" "$nc" "${options[@]}" >"$work/actual" 2>"$work/err"
    local status=${PIPESTATUS[1]}
    local figures="" rss=0
    if [ ${#measure[@]} -gt 0 ]; then
        figures=$(tail -1 "$work/time")
        rss=${figures#* }
    fi
    if [ "$status" -ne "$expected_status" ] || ! cmp -s "$work/expected" "$work/actual"; then
        echo "FAIL: $name: status $status (expected $expected_status), output:"
        head -20 "$work/actual"
        head -5 "$work/err"
        failures=$((failures + 1))
    elif [ ${#measure[@]} -gt 0 ] && [ $((rss - baseline)) -gt 8192 ]; then
        echo "FAIL: $name: peak memory $rss KB against $baseline KB for a tiny input"
        failures=$((failures + 1))
    else
        echo "ok: $name${FIGURES:+ (seconds, peak KB: $figures)}"
    fi
}

repeat_byte() { head -c "$2" /dev/zero | tr '\0' "$1"; }
endless() { yes "$1" | tr -d '\n'; }
muddles() {
    for _ in 1 2 3 4 5 6 7 8 9; do printf '*Muddle detected at unmatched closing %s line 1.\n' "$1"; done
    printf 'Other error messages being suppressed.\n*Summary:\n\t%d too few opening %s.\n\n' "$2" "$3"
}

# Openers without end: the 64th stops the run, so the endless input must end too.
printf '****stack overflow, line 1.\n' >"$work/expected"
check "endless '('" 3 endless '('

muddles ')' "$size" parentheses >"$work/expected"
check "100 MB of ')'" 2 repeat_byte ')' "$size"

muddles '}' "$size" braces >"$work/expected"
check "100 MB of '}'" 2 repeat_byte '}' "$size"

printf ' OK\n\n' >"$work/expected"
long_line() { endless 'x = f(y); ' | head -c "$size"; printf '\n'; }
check "a single line of 100 MB" 0 long_line

printf '*Muddle detected at unmatched closing } line 10000001.\n*Summary:\n\t1 too few opening braces.\n\n' >"$work/expected"
empty_lines() { repeat_byte '\n' 10000000; printf '}\n'; }
check "10 million empty lines" 2 empty_lines

printf ' OK\n\n' >"$work/expected"
flat_if_else() { yes 'if (a) x; else if (b) { y; } else z;' | head -c "$size" | sed '$d'; }
check "100 MB of if/else-if/else statements" 0 flat_if_else

# Twenty ifs nested without braces, each one line and four columns deeper, ended by
# one statement: every ';' unwinds all twenty.
nested_ifs() {
    awk -v size="$size" 'BEGIN {
        for (d = 0; d < 20; d++) { b = b sprintf("%" (4 * d + 6) "s\n", "if (a)") }
        b = b sprintf("%82s\n", "x;")
        for (n = 0; n < size; n += length(b)) printf "%s", b
    }'
}
check "100 MB of ifs nested twenty deep" 0 nested_ifs

# Else-if chains of 60, the longest the stack holds, one after another.
else_if_chains() {
    awk -v size="$size" 'BEGIN {
        b = "if (a) x;\n"
        for (i = 0; i < 60; i++) b = b "else if (b) x;\n"
        b = b "else x;\n"
        for (n = 0; n < size; n += length(b)) printf "%s", b
    }'
}
check "100 MB of else-if chains of 60" 0 else_if_chains

# Under --modern: an else-if chain of any length holds one else entry, so that chains of
# 1,000 branches never fill the stack; conditional groups keep the state at their #if and
# after their first branch, for the 64 outermost only, so that eleven million groups
# nested in one another take no more memory than a few; each group's #else branch starts
# again from the state at its #if.
options=(--modern)
printf ' OK\n\n' >"$work/expected"
long_else_if_chains() {
    awk -v size="$size" 'BEGIN {
        b = "void f(int x)\n{\n\tif (x == 0) {\n\t\tx = 1;\n"
        for (i = 1; i < 1000; i++) b = b "\t} else if (x == " i ") {\n\t\tx = 1;\n"
        b = b "\t}\n}\n"
        for (n = 0; n < size; n += length(b)) printf "%s", b
    }'
}
check "100 MB of else-if chains of 1,000 (--modern)" 0 long_else_if_chains

alternatives() {
    awk -v size="$size" 'BEGIN {
        b = "#ifdef A\n\tif (a) {\n#elif B\n\twhile (b) {\n#else\n\t{\n#endif\n\t\tx;\n\t}\n"
        for (n = 0; n < size; n += length(b)) printf "%s", b
    }'
}
check "100 MB of groups whose branches each open a brace (--modern)" 0 alternatives

# The 64 outermost open groups are named at the end, innermost first.
awk 'BEGIN { for (l = 64; l >= 1; l--) printf "*Unclosed conditional at EOF: #ifdef opened on line %d.\n", l
             printf "*Summary:\n\tPossible error(s), but no net delimiter imbalance.\n\n" }' >"$work/expected"
nested_groups() { yes '#ifdef A' | head -c "$size"; }
check "100 MB of conditional groups nested in one another (--modern)" 2 nested_groups

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
# Told after the verdict: a SKIP line makes CTest report the test skipped.
[ ${#measure[@]} -gt 0 ] \
    || echo "SKIP memory: /usr/bin/time is not installed (Debian package time), peak memory not measured"
