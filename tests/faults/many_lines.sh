#!/usr/bin/env bash
# Line numbers past 2^31 and 2^32, from more than four thousand million lines streamed
# through a pipe (about 4.3 GB, made on the fly: nothing is written to disk), then past
# 2^31 inside a comment and inside a string literal, and an indentation past 2^31. The
# diagnostics must carry the exact numbers, and memory must stay what it is for a
# small input.
#   many_lines.sh NESTCHECK
set -u
nc=${1:?usage: many_lines.sh NESTCHECK}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Line 1 opens a brace. Lines 2 to 2^31 are empty. Line 2^31 + 1 closes the brace at
# indentation 2; then empty lines up to line 2^32; line 2^32 + 1 holds an unmatched
# brace and line 2^32 + 2 opens a comment that is never closed.
generate() {
    printf '{\n'
    head -c $((2 ** 31 - 1)) /dev/zero | tr '\0' '\n'
    printf '  }\n'
    head -c $((2 ** 31 - 1)) /dev/zero | tr '\0' '\n'
    printf '}\n/* never closed\n'
}

cat >"$work/expected" <<'EOF'
Mismatched indent on closing } lines 1, 2147483649; indents 0, 2.
*Muddle detected at unmatched closing } line 4294967297.
*Comment opened line 4294967298 unclosed by end of file.
*Summary:
	1 too few opening braces.

EOF

measure=()
if [ -x /usr/bin/time ]; then measure=(/usr/bin/time -f %M -o "$work/rss"); fi

generate | timeout 300 "${measure[@]}" "$nc" >"$work/actual" 2>"$work/err"
status=${PIPESTATUS[1]}
if [ "$status" -ne 2 ] || ! cmp -s "$work/expected" "$work/actual"; then
    echo "FAIL: more than 2^32 lines: status $status (expected 2), output:"
    head -20 "$work/actual"
    head -5 "$work/err"
    failures=$((failures + 1))
else
    echo "ok: line numbers 2147483649, 4294967297 and 4294967298 printed exactly"
fi

# same GENERATOR STATUS: runs the generator into the checker, compares with $work/expected.
same() {
    "$1" | timeout 300 "$nc" >"$work/actual" 2>"$work/err"
    local status=${PIPESTATUS[1]}
    if [ "$status" -ne "$2" ] || ! cmp -s "$work/expected" "$work/actual"; then
        echo "FAIL: $1: status $status (expected $2), output:"
        head -20 "$work/actual"
        head -5 "$work/err"
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}

# A comment from line 2 to line 2^31 + 1, closed at indentation 2, and a brace after it.
comment_lines() {
    printf 'x;\n/* start\n'
    head -c $((2 ** 31 - 2)) /dev/zero | tr '\0' '\n'
    printf '  */ }\n'
}
cat >"$work/expected" <<'EOF'
Indent of comment close doesn't match open: lines 2, 2147483649, indents 0, 2
*Muddle detected at unmatched closing } line 2147483649.
*Summary:
	1 too few opening braces.

EOF
same comment_lines 2

# A string literal from line 1 to line 2^31 + 1, and a brace on the line after it.
string_lines() {
    printf 's = "'
    head -c $((2 ** 31)) /dev/zero | tr '\0' '\n'
    printf '";\n}\n'
}
cat >"$work/expected" <<'EOF'
Warning: '"' quoted string not ended by end of line 1.
*Muddle detected at unmatched closing } line 2147483650.
*Summary:
	1 too few opening braces.

EOF
same string_lines 2

# 2^28 tabs: indentation 2^31.
deep_indent() {
    printf '{\n'
    head -c $((2 ** 28)) /dev/zero | tr '\0' '\t'
    printf '}\n'
}
printf 'Mismatched indent on closing } lines 1, 2; indents 0, 2147483648.\n OK\n\n' >"$work/expected"
same deep_indent 1

# Memory: the same as for 1000 lines of the same shape, within 8 MB.
if [ ${#measure[@]} -gt 0 ]; then
    big=$(tail -1 "$work/rss")
    { printf '{\n'; head -c 999 /dev/zero | tr '\0' '\n'; printf '  }\n}\n/* x\n'; } |
        "${measure[@]}" "$nc" >/dev/null 2>&1
    small=$(tail -1 "$work/rss")
    if [ $((big - small)) -gt 8192 ]; then
        echo "FAIL: memory grows with the input: $big KB against $small KB for 1000 lines"
        failures=$((failures + 1))
    else
        echo "ok: peak memory $big KB (1000 lines: $small KB)"
    fi
else
    # Told after the verdict: a SKIP line makes CTest report the test skipped.
    skipped="SKIP memory: /usr/bin/time is not installed (Debian package time), peak memory not measured"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
[ -z "${skipped:-}" ] || echo "$skipped"
