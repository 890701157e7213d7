#!/usr/bin/env bash
# Hostile file names: a name that holds a line end, a carriage return, an escape
# sequence or a colon before a digit cannot forge a diagnostic line, send a control byte
# to the terminal or read as another location, in the default and the gnu output; and
# an absolute name given with two leading slashes is the SARIF URI of the same file.
#   names.sh NESTCHECK
set -u
nc=${1:?usage: names.sh NESTCHECK}
case $nc in /*) ;; *) nc=$PWD/$nc ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
cd "$work" || exit 1

# The reproducer of the fault: a name that is itself a gnu diagnostic and a line end.
forged=$(printf 'x.c:1: error: fake\ny')
printf 'if (a = b) x;\n' > "$forged"
printf 'int v;\n' > "$(printf 'esc\033[31mred\r.c')"
# ESC, CR and the forged line itself must not reach the output, in either format; each
# diagnostic stays one line: gnu gives two lines for the forged name's two records,
# the default output its two lines, the summary detail and a blank, then the OK line
# of the other file and its blank.
for format in gnu classic; do
    args=(); [ $format = gnu ] && args=(--format=gnu)
    "$nc" "${args[@]}" x.c* esc* > "out.$format"
    status=$?
    [ $status -eq 2 ] || fail "$format: status $status, wanted 2"
    if LC_ALL=C grep -q $'[\033\r]' "out.$format"; then fail "$format: a control byte reached the output"; fi
    if grep -q '^x\.c:1: error: fake$' "out.$format"; then fail "$format: the forged line was printed"; fi
    if grep -q '^y' "out.$format"; then fail "$format: a name was cut into two lines"; fi
done
[ "$(wc -l < out.gnu)" -eq 2 ] || fail "gnu: $(wc -l < out.gnu) lines, wanted 2"
[ "$(wc -l < out.classic)" -eq 6 ] || fail "classic: $(wc -l < out.classic) lines, wanted 6"
grep -qxF 'x.c\x3a1\x3a error\x3a fake\ny:1:7: error: Assignment instead of equals in conditional, line 1. [assignment-in-condition]' out.gnu ||
    fail "gnu: the forged name is not escaped as the manual says"
grep -qxF 'esc\x1b[31mred\r.c:  OK' out.classic || fail "classic: the escape sequence is not escaped"
[ $failures -eq 0 ] && ok "names that forge lines or hold control bytes are escaped"

# A name without those bytes prints as given, byte for byte, in both formats.
plain='dir with blanks:and colons\back\slash.c'
printf ')\n' > "$plain"
[ "$("$nc" "$plain" | head -1)" = "$plain: *Muddle detected at unmatched closing ) line 1." ] ||
    fail "classic: a plain name was changed"
[ "$("$nc" --format=gnu "$plain" | head -1)" = "$plain:1:1: error: Muddle detected at unmatched closing ) line 1. [unmatched-closer]" ] ||
    fail "gnu: a plain name was changed"

# //path: the URI of the file /path, not of a host named by its first part.
printf ')\n' > abs.c
uri=$("$nc" --format=sarif "/$work/abs.c" | grep -o '"uri": "[^"]*"' | head -1)
[ "$uri" = "\"uri\": \"file://$work/abs.c\"" ] || fail "sarif: //path gave $uri"
[ $failures -eq 0 ] && ok "plain names as given; //path as the file: URI of /path"

[ $failures -eq 0 ] && echo "PASS names" || echo "FAIL names: $failures"
exit $((failures > 0))
