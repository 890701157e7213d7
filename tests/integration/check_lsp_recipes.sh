#!/usr/bin/env bash
# The README's language-server set-ups, as written, in the real editors: each ```lua block
# of "Editors: the language server" as Neovim's init.lua and its ```elisp block loaded
# into Emacs with eglot, with nestcheck on PATH as an installed one would be. The editor
# opens a copy of examples/broken.c and must show the diagnostics of
# tests/lsp/broken_expected_modern.txt (line and severity), then a file that only --modern reads
# as one warning (so the set-up passes --modern), from one server for both files. A
# Neovim block that needs a newer Neovim than the one installed (its paragraph says
# "Neovim 0.N and later") is only compiled, and is a skipped part; one block at least must
# run on the Neovim installed.
#
# Usage: check_lsp_recipes.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=lsp_recipes
source "$(dirname "$0")/common.sh"
take_program "$@"
"$nestcheck" --lsp </dev/null 2>&1 | grep -q 'no language server' &&
    skip "this build has no language server (nlohmann-json3-dev): its set-ups not tried"
command -v python3 >/dev/null 2>&1 || skip "python3 is not installed: the README's blocks were not read"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The blocks: lua-N.lua with lua-N.version (the Neovim it needs, "0.7"), and eglot.el.
PYTHONDONTWRITEBYTECODE=1 python3 - "$top/README.md" "$work" <<'PY' || fail "could not read the README's set-ups"
import re, sys
readme, work = sys.argv[1:3]
text = open(readme, encoding="utf-8").read()
section = text.split("### Editors: the language server", 1)[1].split("\n## ", 1)[0]
blocks = re.findall(r"((?:[^\n]*\n){0,3})```(lua|elisp)\n(.*?)```\n", section, re.S)
luas = elisps = 0
for before, language, body in blocks:
    if language == "lua":
        luas += 1
        version = re.search(r"Neovim \(?(\d+\.\d+)", before)
        if not version:
            sys.exit(f"no 'Neovim 0.N' before lua block {luas}")
        open(f"{work}/lua-{luas}.lua", "w").write(body)
        open(f"{work}/lua-{luas}.version", "w").write(version.group(1) + "\n")
    else:
        elisps += 1
        if "eglot" in body:
            open(f"{work}/eglot.el", "w").write(body)
if luas < 1 or elisps < 1:
    sys.exit(f"{luas} lua and {elisps} elisp blocks in the section")
PY

mkdir "$work/bin" "$work/files"
ln -s "$nestcheck" "$work/bin/nestcheck"
export PATH="$work/bin:$PATH" HOME=$work XDG_CONFIG_HOME=$work XDG_DATA_HOME=$work XDG_STATE_HOME=$work
cp "$top/examples/broken.c" "$work/files/broken.c"
printf 'int f(int a)\n{\n    g(a, // it'"'"'s\n      b\n      );\n    return a;\n}\n' >"$work/files/today.c"
# What the editor must show: "FILE LINE SEVERITY" (1 error, 2 warning), and one server.
{
    grep -v '^#' "$top/tests/lsp/broken_expected_modern.txt" | awk '{ print "broken.c", $1, $2 }' | sort
    echo "today.c 5 2"
    echo "servers 1"
} >"$work/want.txt"

failed=0
compare() {  # compare WHAT GOT_FILE
    if diff "$work/want.txt" "$2" >"$work/diff.txt"; then
        echo "$1: shows what the server says, from one server"
    else
        echo "$1 (< expected, > shown):"; cat "$work/diff.txt"; failed=1
    fi
}

# Neovim: the block as init.lua; the probe opens both files and writes what it shows.
cat >"$work/probe.lua" <<'LUA'
local shown = {}
for _, file in ipairs({ 'broken.c', 'today.c' }) do
  vim.cmd('edit ' .. file)
  local buf = vim.api.nvim_get_current_buf()
  vim.wait(30000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  for _, d in ipairs(vim.diagnostic.get(buf)) do
    table.insert(shown, string.format('%s %d %d', file, d.lnum + 1, d.severity))
  end
end
table.sort(shown)
table.insert(shown, 'servers ' .. #vim.lsp.get_active_clients())
vim.fn.writefile(shown, os.getenv('SHOWN'))
vim.cmd('qall!')
LUA
if command -v nvim >/dev/null 2>&1; then
    have=$(nvim --version | sed -n '1s/^NVIM v\([0-9]*\.[0-9]*\).*/\1/p')
    ran=0
    for version_file in "$work"/lua-*.version; do
        block=${version_file%.version}.lua
        needs=$(cat "$version_file")
        label="neovim $needs block"
        if [ "$(printf '%s\n%s\n' "$needs" "$have" | sort -V | head -n 1)" != "$needs" ]; then
            # Still Lua that this Neovim compiles.
            (cd "$work/files" && timeout 60 nvim --headless -u NONE -i NONE -n \
                -c "lua assert(loadfile('$block'))" -c 'qall!') >"$work/nvim.log" 2>&1 ||
                { cat "$work/nvim.log"; echo "$label: is not Lua this Neovim compiles"; failed=1; }
            skip_part neovim_newer "the Neovim $needs set-up needs Neovim $needs, $have is installed: it was only compiled"
            continue
        fi
        ran=$((ran + 1))
        rm -f "$work/shown.txt"
        (cd "$work/files" && SHOWN=$work/shown.txt timeout 120 nvim --headless -u "$block" -i NONE -n \
            -c "luafile $work/probe.lua") >"$work/nvim.log" 2>&1
        if [ -f "$work/shown.txt" ]; then compare "$label (Neovim $have)" "$work/shown.txt"
        else cat "$work/nvim.log"; echo "$label: Neovim showed nothing"; failed=1; fi
    done
    [ $ran -gt 0 ] || { echo "neovim: no set-up in the README for the installed Neovim $have"; failed=1; }
else
    skip_part neovim "nvim is not installed (apt-get install neovim): the Neovim set-ups not tried"
fi

# Emacs with eglot: the block loaded as an init file would be; eglot-ensure connects when
# the command that opened the file ends, which batch Emacs runs by hand.
if ! command -v emacs >/dev/null 2>&1; then
    skip_part eglot "emacs is not installed (apt-get install emacs-nox elpa-eglot): the eglot set-up not tried"
elif ! emacs --batch --eval "(require 'eglot)" >/dev/null 2>&1; then
    skip_part eglot "eglot is not installed (apt-get install elpa-eglot): the eglot set-up not tried"
else
    cat >"$work/probe.el" <<ELISP
(load "$work/eglot.el" nil t)
(let ((shown nil))
  (dolist (file '("broken.c" "today.c"))
    (find-file (expand-file-name file "$work/files/"))
    (run-hooks 'post-command-hook)
    (let ((deadline (+ (float-time) 30)))
      (while (and (null (flymake-diagnostics)) (< (float-time) deadline))
        (accept-process-output nil 0.05)
        (when (bound-and-true-p flymake-mode) (flymake-start))))
    (dolist (d (flymake-diagnostics))
      (push (format "%s %d %d" file (line-number-at-pos (flymake-diagnostic-beg d))
                    (if (eq (flymake-diagnostic-type d) 'eglot-error) 1 2))
            shown)))
  (setq shown (sort shown #'string<))
  (with-temp-file "$work/shown-emacs.txt"
    (insert (mapconcat #'identity shown "\n") "\n"
            (format "servers %d\n" (length (delete-dups (delq nil (mapcar (lambda (b) (with-current-buffer b (eglot-current-server))) (buffer-list))))))))
  (kill-emacs 0))
ELISP
    (cd "$work/files" && timeout 120 emacs --batch -l "$work/probe.el") >"$work/emacs.log" 2>&1
    if [ -f "$work/shown-emacs.txt" ]; then compare "eglot ($(emacs --version | head -n 1))" "$work/shown-emacs.txt"
    else tail -n 20 "$work/emacs.log"; echo "eglot: Emacs showed nothing"; failed=1; fi
fi

[ "$failed" -eq 0 ] || fail "a set-up of the README does not show the server's diagnostics"
finish
