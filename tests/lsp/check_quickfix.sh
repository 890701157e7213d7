#!/usr/bin/env bash
# A real editor applying nestcheck's quick fixes: Neovim's built-in client
# (neovim_quickfix.lua) or Emacs with eglot (emacs_quickfix.el) opens a copy of
# missing_braces.c with `nestcheck --lsp --modern`, takes the code action offered on the
# line of each error in turn, as a user does, and saves the file. The saved file must be
# missing_braces_fixed.c, which nestcheck --modern reads as clean; each error must have
# been fixed by one action, and the last list received must be empty. What the client
# received is printed.
#
# Usage: check_quickfix.sh neovim|emacs NESTCHECK_BINARY
set -u
client=${1:?usage: $0 neovim|emacs NESTCHECK_BINARY}
nestcheck=${2:?usage: $0 neovim|emacs NESTCHECK_BINARY}
name=lsp_quickfix_$client
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=client_start.sh
. "$here/client_start.sh"
cp "$here/missing_braces.c" "$work/"
export NESTCHECK=$nestcheck SOURCE=$work/missing_braces.c HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work

case $client in
neovim)
    command -v nvim >/dev/null 2>&1 || skip "nvim is not installed (apt-get install neovim)"
    (cd "$work" && timeout 120 nvim --headless -u NONE -i NONE -n -c "luafile $here/neovim_quickfix.lua") \
        >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    ;;
emacs)
    command -v emacs >/dev/null 2>&1 || skip "emacs is not installed (apt-get install emacs-nox)"
    emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1 || skip "eglot is not installed (apt-get install elpa-eglot)"
    (cd "$work" && timeout 120 emacs --batch -l "$here/emacs_quickfix.el") >"$work/out.txt" 2>"$work/err.txt"
    status=$?
    ;;
*) fail "no client $client" ;;
esac

echo "--- what $client received"
cat "$work/out.txt"
[ $status -eq 0 ] || { echo "--- its standard error"; tail -n 30 "$work/err.txt"; fail "$client ended with status $status"; }

# The errors of the first list, each applied once, and a last list without any.
errors=$(grep -c '^RECEIVED 1 [0-9]* 1 ' "$work/out.txt")
applied=$(grep -c '^APPLIED ' "$work/out.txt")
[ "$errors" -eq 2 ] || fail "the first list has $errors errors, not 2"
[ "$applied" -eq "$errors" ] || fail "$applied quick fixes applied for $errors errors"
last=$(sed -n 's/^RECEIVED \([0-9]*\) .*/\1/p' "$work/out.txt" | tail -n 1)
[ "$last" -le "$applied" ] || fail "the list after the last fix is not empty"
grep -q '^server exit status 0$' "$work/out.txt" || fail "the server did not exit with status 0"
diff "$here/missing_braces_fixed.c" "$work/missing_braces.c" ||
    fail "the saved file is not missing_braces_fixed.c (< wanted, > saved)"
"$nestcheck" --modern "$work/missing_braces.c" >"$work/check.txt" || { cat "$work/check.txt"; fail "nestcheck --modern does not read the fixed file as clean"; }
echo "PASS $name"
