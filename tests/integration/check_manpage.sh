#!/usr/bin/env bash
# Renders the manual page the build made with every formatter it knows and fails on any
# warning: groff with all warnings on, and mandoc's lint mode. A formatter that is not
# installed is a skipped part. Also checks that the page has the sections a command's
# page is expected to have and that configure left no placeholder in it.
#
# Usage: check_manpage.sh NESTCHECK_BINARY BUILD_DIR   (MANPAGE=FILE checks another page)
set -u
name=manpage
source "$(dirname "$0")/common.sh"
build=${2:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
page=${MANPAGE:-$build/nestcheck.1}
[ -f "$page" ] || fail "no page at $page (configure makes it from docs/nestcheck.1.in)"
failed=0

if command -v groff >/dev/null 2>&1; then
    out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
    if [ -n "$out" ]; then
        echo "groff -ww reports:"; echo "$out"; failed=1
    fi
else
    skip_part groff "groff is not installed (Debian package groff-base): its warnings not tried"
fi
if command -v mandoc >/dev/null 2>&1; then
    # -W all: style messages too (long source lines, and the like).
    if ! out=$(mandoc -Tlint -W all "$page" 2>&1) || [ -n "$out" ]; then
        echo "mandoc -Tlint reports:"; echo "$out"; failed=1
    fi
else
    skip_part mandoc "mandoc is not installed: its lint mode not tried"
fi

if grep -n '@[A-Za-z_]*@' "$page"; then
    echo "configure left a placeholder in the page"; failed=1
fi

# Every section a manual page of a command is expected to have.
for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' DIAGNOSTICS EXAMPLES COPYRIGHT; do
    if ! grep -q "^\.SH $section\$" "$page"; then
        echo "the page has no section $section"; failed=1
    fi
done

[ "$failed" -eq 0 ] || fail "see above"
finish
