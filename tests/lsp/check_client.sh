#!/usr/bin/env bash
# A real editor's LSP client against `nestcheck --lsp`: Neovim's built-in client
# (neovim_client.lua) or Emacs with eglot (emacs_client.el). The client opens a copy of
# examples/broken.c, must receive the diagnostics in broken_expected.txt (line, severity,
# rule id) and show them in the editor, then, with the buffer made clean, an empty list,
# and see the server exit with status 0. What the client received is printed.
#
# Usage: check_client.sh neovim|emacs NESTCHECK_BINARY
set -u
client=${1:?usage: $0 neovim|emacs NESTCHECK_BINARY}
nestcheck=${2:?usage: $0 neovim|emacs NESTCHECK_BINARY}
name=lsp_$client
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
# shellcheck source=client_start.sh
. "$here/client_start.sh"
cp "$top/examples/broken.c" "$top/examples/clean.c" "$work/"
export NESTCHECK=$nestcheck SOURCE=$work/broken.c CLEAN=$work/clean.c HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work

case $client in
neovim)
    command -v nvim >/dev/null 2>&1 || skip "nvim is not installed (apt-get install neovim)"
    (cd "$work" && timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $here/neovim_client.lua") \
        >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    # Neovim's own severity numbers are the protocol's.
    shown() { sed -n 's/^SHOWN //p' "$work/out.txt"; }
    ;;
emacs)
    command -v emacs >/dev/null 2>&1 || skip "emacs is not installed (apt-get install emacs-nox)"
    emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1 || skip "eglot is not installed (apt-get install elpa-eglot)"
    (cd "$work" && timeout 120 emacs --batch -l "$here/emacs_client.el") >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    shown() { sed -n 's/^SHOWN //p' "$work/out.txt" | sed 's/ eglot-error$/ 1/; s/ eglot-warning$/ 2/; s/ eglot-note$/ 3/'; }
    ;;
*) fail "no client $client" ;;
esac

echo "--- what $client received"
cat "$work/out.txt"
[ $status -eq 0 ] || { echo "--- its standard error"; tail -n 30 "$work/err.txt"; fail "$client ended with status $status"; }

sed -n 's/^RECEIVED open \([0-9]*\) \([0-9]*\) \([^ ]*\) .*/\1 \2 \3/p' "$work/out.txt" | sort -n >"$work/got.txt"
grep -v '^#' "$here/broken_expected.txt" | sort -n >"$work/want.txt"
diff "$work/want.txt" "$work/got.txt" >"$work/diff.txt" ||
    { cat "$work/diff.txt"; fail "the diagnostics received differ from broken_expected.txt (< expected, > received)"; }
diff <(cut -d' ' -f1,2 "$work/want.txt") <(shown | sort -n) >"$work/diff.txt" ||
    { cat "$work/diff.txt"; fail "the editor shows other diagnostics than it received (< received, > shown)"; }
grep -q '^publishDiagnostics change: 0 diagnostics' "$work/out.txt" || fail "no empty list after the buffer was made clean"
grep -q '^server exit status 0$' "$work/out.txt" || fail "the server did not exit with status 0"
echo "PASS $name"
