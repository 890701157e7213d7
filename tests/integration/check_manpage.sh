#!/usr/bin/env bash
# Renders the manual page with every formatter at hand and fails on any warning:
# groff with all warnings on, and mandoc's lint mode. Also checks that the version on the
# page's title line is the project's version.
#
# Usage: check_manpage.sh NESTCHECK_BINARY BUILD_DIR   (neither is needed; kept for a
# uniform calling convention)
set -u
name=manpage
here=$(cd "$(dirname "$0")" && pwd)
page=${MANPAGE:-$here/../../docs/nestcheck.1}
top=$here/../..
fail=0
ran=0

if [ ! -f "$page" ]; then echo "FAIL $name: no page at $page"; exit 1; fi

if command -v groff >/dev/null 2>&1; then
    ran=1
    out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$out" ]; then
        echo "groff -ww reports:"; echo "$out"; fail=1
    fi
fi
if command -v mandoc >/dev/null 2>&1; then
    ran=1
    # -W all: style messages too (long source lines, and the like).
    if ! out=$(mandoc -Tlint -W all "$page" 2>&1) || [ -n "$out" ]; then
        echo "mandoc -Tlint reports:"; echo "$out"; fail=1
    fi
fi
if [ "$ran" -eq 0 ]; then
    echo "FAIL $name: neither groff nor mandoc is installed"; exit 1
fi

# The title line names "nestcheck VERSION"; it must follow the project's version.
want=$(sed -n 's/^project(nestcheck VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
got=$(sed -n 's/^\.TH NESTCHECK 1 [^ ]* "nestcheck \([^"]*\)".*/\1/p' "$page")
if [ -n "$want" ] && [ "$want" != "$got" ]; then
    echo "the page's title line names version '$got', the project is at '$want'"; fail=1
fi

# Every section a manual page of a command is expected to have.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' DIAGNOSTICS EXAMPLES; do
    if ! grep -q "^\.SH $section\$" "$page"; then
        echo "the page has no section $section"; fail=1
    fi
done

if [ "$fail" -eq 0 ]; then echo "PASS $name"; else echo "FAIL $name"; fi
exit "$fail"
