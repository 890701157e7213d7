#!/usr/bin/env bash
# Installs the build into a staging DESTDIR, checks that the program and the manual page
# land under the prefix, and runs the installed program on the examples.
#
# Usage: check_install.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=install
source "$(dirname "$0")/common.sh"
build=${2:?usage: $0 NESTCHECK_BINARY BUILD_DIR}
[ -f "$build/cmake_install.cmake" ] || fail "$build is not a configured build directory"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/usr/local

DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 \
    || { cat "$stage.log"; rm -f "$stage.log"; fail "cmake --install failed"; }
rm -f "$stage.log"

bin=$stage$prefix/bin/nestcheck
page=$stage$prefix/share/man/man1/nestcheck.1
[ -x "$bin" ] || fail "no executable at $prefix/bin/nestcheck"
[ -f "$page" ] || fail "no manual page at $prefix/share/man/man1/nestcheck.1"
cmp -s "$page" "$build/nestcheck.1" || fail "the installed manual page differs from the one the build made"
[ -f "$stage$prefix/share/doc/nestcheck/copyright" ] || fail "no copyright file in $prefix/share/doc/nestcheck"

# Nothing but the program, the page and the documentation is installed.
extra=$(cd "$stage$prefix" && find . -type f ! -path ./bin/nestcheck \
            ! -path ./share/man/man1/nestcheck.1 ! -path './share/doc/nestcheck/*')
[ -z "$extra" ] || fail "unexpected installed files: $extra"

check_examples "$bin"

# The page is found where man looks for it under the prefix.
if command -v man >/dev/null 2>&1; then
    MANWIDTH=80 man -M "$stage$prefix/share/man" nestcheck 2>/dev/null | grep -q '^NAME' \
        || fail "man does not find the page under $prefix/share/man"
else
    skip_part man "man is not installed (Debian package man-db): the installed page not looked up"
fi
finish
