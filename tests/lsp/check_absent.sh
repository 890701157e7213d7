#!/usr/bin/env bash
# A build without the language server: `nestcheck --lsp` (with or without -q and --modern)
# writes one line on standard error naming the package the server needs, nothing on
# standard output, and exits 2; --help and --version still answer.
#
# Usage: check_absent.sh NESTCHECK_BINARY
set -u
nestcheck=${1:?usage: $0 NESTCHECK_BINARY}
fail() { echo "FAIL lsp_absent: $*"; exit 1; }
want='nestcheck: --lsp: this build has no language server; it needs nlohmann-json when nestcheck is built (Debian package nlohmann-json3-dev)'
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for options in "--lsp" "--lsp -q --modern" "-q --lsp"; do
    # shellcheck disable=SC2086
    printf 'Content-Length: 2\r\n\r\n{}' | "$nestcheck" $options >"$work/out" 2>"$work/err"
    status=$?
    [ $status -eq 2 ] || fail "$options: status $status, not 2"
    [ ! -s "$work/out" ] || fail "$options: wrote to standard output: $(head -c 200 "$work/out")"
    [ "$(cat "$work/err")" = "$want" ] || fail "$options: standard error is: $(cat "$work/err")"
done
"$nestcheck" --lsp --help >"$work/out" 2>"$work/err" || fail "--lsp --help exits $?"
grep -q '^  --lsp            not in this build' "$work/out" || fail "--lsp --help does not say the server is not in this build"
"$nestcheck" --lsp --version >/dev/null 2>&1 || fail "--lsp --version exits $?"
echo "PASS lsp_absent"
