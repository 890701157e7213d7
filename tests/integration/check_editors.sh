#!/usr/bin/env bash
# Tries the editor integrations of examples/editors/ on the real output of the program
# for every fragment of the diagnostics guide and the examples: Vim's errorformat
# (examples/editors/nestcheck.vim) through :cgetfile, and the Emacs compilation-mode
# regexp (examples/editors/nestcheck.el) through compilation-mode's own parser, alone and
# on top of every entry compilation-mode comes with. Every diagnostic line must become one
# entry with the file, the line it points at and its type (error or warning); no other
# line may become one. An editor that is not installed is a skipped part (SKIP vim,
# SKIP emacs); nothing is installed here. The same inputs in --format=gnu are then read
# with each editor's defaults, no setup at all, and in Emacs with nestcheck.el loaded too
# (its entry must leave them to the gnu entry). Last, :make and nestcheck-modern run the
# program themselves on a file that --modern reads as one warning: Vim's :make runs
# --modern unless g:nestcheck_modern is 0, Emacs's nestcheck-modern command --modern.
#
# Usage: check_editors.sh NESTCHECK_BINARY BUILD_DIR
set -u
name=editors
source "$(dirname "$0")/common.sh"
take_program "$@"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus: the output for each guide fragment and for the examples, one after the
# other, and for each of its lines what an editor should make of it:
# "FILE|LINE|E" or "FILE|LINE|W" (LINE 0 when the message names none), or "-".
PYTHONDONTWRITEBYTECODE=1 python3 - "$nestcheck" "$top" "$work" <<'PY' || fail "could not build the corpus"
import os, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "integration"))
import cases
nestcheck, top, work = sys.argv[1:4]
out, want = [], []
def run(directory, args):
    text = subprocess.run(args, executable=nestcheck, cwd=directory,
                          stdout=subprocess.PIPE).stdout.decode("latin-1")
    for line in text.split("\n")[:-1]:
        kind = cases.classify(line, args[1:])
        out.append(line)
        if kind[0] == "unknown":
            sys.exit(f"unknown output line {line!r}")
        if kind[0] == "diag":
            want.append(f"{kind[2]}|{kind[4] or 0}|{'E' if kind[1] == 'error' else 'W'}")
        else:
            want.append("-")
d = os.path.join(work, "src")
os.mkdir(d)
for fragment in cases.guide_fragments(os.path.join(top, "docs", "diagnostics.md")):
    if cases.formats_named(fragment.options):
        continue  # shown in another format: the gnu corpus below reads it
    with open(os.path.join(d, "example.c"), "wb") as f:
        f.write(fragment)
    run(d, ["nestcheck"] + fragment.options + ["example.c"])
os.symlink(os.path.join(top, "examples"), os.path.join(d, "examples"))
run(d, ["nestcheck", "examples/clean.c", "examples/broken.c"])
with open(os.path.join(work, "output.txt"), "w", encoding="latin-1") as f:
    f.write("".join(l + "\n" for l in out))
with open(os.path.join(work, "want.txt"), "w", encoding="latin-1") as f:
    f.write("".join(l + "\n" for l in want))
PY

compare() {  # compare EDITOR GOT_FILE
    if ! diff <(paste -d'\t' "$work/want.txt" "$work/output.txt") \
              <(paste -d'\t' "$2" "$work/output.txt") >"$work/diff.txt"; then
        echo "$1 reads the output differently (< expected, > got; entry, then the line):"
        cat "$work/diff.txt"
        return 1
    fi
}

failed=0
if command -v vim >/dev/null 2>&1 && vim --version | grep -q '+quickfix'; then
    cat >"$work/try.vim" <<VIM
source $top/examples/editors/nestcheck.vim
cgetfile $work/output.txt
let lines = readfile('$work/output.txt')
let got = map(copy(lines), '"-"')
" Entries carry the whole output line as their text; put each at the line it came from.
let next = 0
for e in getqflist()
  while next < len(lines) && lines[next] !=# e.text | let next += 1 | endwhile
  if next < len(lines)
    let got[next] = (e.valid ? bufname(e.bufnr) : '?') . '|' . e.lnum . '|' . e.type
    let next += 1
  else
    call add(got, 'entry with no line of its own: ' . e.text)
  endif
endfor
call writefile(got, '$work/vim.txt')
qall!
VIM
    (cd "$work/src" && vim -es -u NONE -i NONE -N -S "$work/try.vim" </dev/null)
    if [ -f "$work/vim.txt" ] && compare vim "$work/vim.txt"; then
        echo "vim: every line read as expected"
    else
        failed=1
    fi
else
    skip_part vim "vim with +quickfix is not installed: neither Vim's errorformat nor its default on the gnu output tried"
fi

# What compilation-mode makes of the current buffer, one string a line: "FILE|LINE|TYPE"
# with TYPES naming its types 0 (info), 1 and 2 (error), or "-" for a line that is no
# entry (left out when ONLY-ENTRIES). Each Emacs part below loads it.
cat >"$work/entries.el" <<'ELISP'
(defun nestcheck-test-entries (types only-entries &optional columns)
  (compilation--ensure-parse (point-max))
  (goto-char (point-min))
  (let ((got nil))
    (while (not (eobp))
      (let* ((msg (get-text-property (point) 'compilation-message))
             (loc (and msg (compilation--message->loc msg))))
        (cond (loc (push (concat (format "%s|%s" (caar (compilation--loc->file-struct loc))
                                         (or (compilation--loc->line loc) 0))
                                 (if columns (format "|%s" (or (compilation--loc->col loc) 0)) "")
                                 (format "|%c" (aref types (compilation--message->type msg))))
                         got))
              ((not only-entries) (push "-" got))))
      (forward-line 1))
    (nreverse got)))
ELISP

if command -v emacs >/dev/null 2>&1; then
    # With nestcheck's entry alone, then as a user has it: loaded on top of every entry
    # compilation-mode comes with, none of which may take a line from it or add one.
    for alist in alone with-defaults; do
        if [ "$alist" = alone ]; then only="(setq compilation-error-regexp-alist '(nestcheck))"; else only=""; fi
        cat >"$work/try.el" <<ELISP
(load "$work/entries.el" nil t)
(load "$top/examples/editors/nestcheck.el" nil t)
$only
(let ((default-directory "$work/src/") (got nil))
  (with-temp-buffer
    (insert-file-contents "$work/output.txt")
    (compilation-mode)
    (setq got (nestcheck-test-entries "IWE" nil)))
  (with-temp-file "$work/emacs.txt"
    (insert (mapconcat #'identity got "\n") "\n")))
ELISP
        rm -f "$work/emacs.txt"
        emacs --batch -Q -l "$work/try.el" </dev/null 2>"$work/emacs.log" || cat "$work/emacs.log"
        if [ -f "$work/emacs.txt" ] && compare "emacs ($alist)" "$work/emacs.txt"; then
            echo "emacs: every line read as expected (nestcheck.el, its entry $alist)"
        else
            failed=1
        fi
    done
else
    skip_part emacs "emacs is not installed: neither the compilation-mode regexp nor its default on the gnu output tried"
fi

# --format=gnu needs no setup at all: the same inputs in gnu form, read with Vim's default
# errorformat and Emacs's default compilation-error-regexp-alist. Each "FILE:LINE: KIND:"
# or "FILE:LINE:COLUMN: KIND:" line must become an entry at FILE, LINE and COLUMN (Emacs
# also gives it its type: error, warning, or info for a note); the file-level lines
# ("FILE: error: ...") become none.
PYTHONDONTWRITEBYTECODE=1 python3 - "$nestcheck" "$top" "$work" <<'PY' || fail "could not build the gnu corpus"
import os, re, subprocess, sys
sys.path.insert(0, os.path.join(sys.argv[2], "tests", "integration"))
import cases
nestcheck, top, work = sys.argv[1:4]
located = re.compile(r"^(.*?):(\d+)(?::(\d+))?: (error|warning|note): ")
out, want_vim, want_emacs = [], [], []
def run(directory, args):
    text = subprocess.run(args, executable=nestcheck, cwd=directory,
                          stdout=subprocess.PIPE).stdout.decode("latin-1")
    for line in text.split("\n")[:-1]:
        out.append(line)
        m = located.match(line)
        column = m.group(3) or "0" if m else ""
        want_vim.append(f"{m.group(1)}|{m.group(2)}|{column}" if m else "-")
        want_emacs.append(f"{m.group(1)}|{m.group(2)}|{column}|{'EWI'['ewn'.index(m.group(4)[0])]}" if m else "-")
d = os.path.join(work, "gnu")
os.mkdir(d)
for fragment in cases.guide_fragments(os.path.join(top, "docs", "diagnostics.md")):
    with open(os.path.join(d, "example.c"), "wb") as f:
        f.write(fragment)
    options = [o for o in fragment.options if not o.startswith("--format")]
    run(d, ["nestcheck", "--format=gnu"] + options + ["example.c"])
    run(d, ["nestcheck", "--format=gnu"] + options + ["missing.c", "example.c"])
os.symlink(os.path.join(top, "examples"), os.path.join(d, "examples"))
run(d, ["nestcheck", "--format=gnu", "examples/clean.c", "examples/broken.c"])
for name, lines in (("gnu-output", out), ("gnu-vim-want", want_vim), ("gnu-emacs-want", want_emacs)):
    with open(os.path.join(work, name + ".txt"), "w", encoding="latin-1") as f:
        f.write("".join(l + "\n" for l in lines))
PY

compare_gnu() {  # compare_gnu EDITOR WANT_FILE GOT_FILE
    if ! diff <(paste -d'\t' "$2" "$work/gnu-output.txt") \
              <(paste -d'\t' "$3" "$work/gnu-output.txt") >"$work/diff.txt"; then
        echo "$1 reads the gnu output differently (< expected, > got; entry, then the line):"
        cat "$work/diff.txt"
        return 1
    fi
}

if command -v vim >/dev/null 2>&1 && vim --version | grep -q '+quickfix'; then
    cat >"$work/gnu.vim" <<VIM
cgetfile $work/gnu-output.txt
let lines = readfile('$work/gnu-output.txt')
let got = map(copy(lines), '"-"')
" Vim's default errorformat keeps the whole line as the text of an entry it cannot read.
let next = 0
for e in getqflist()
  let line = e.valid ? bufname(e.bufnr) . ':' . e.lnum . (e.col ? ':' . e.col : '') . ':' . e.text : e.text
  while next < len(lines) && lines[next] !=# line | let next += 1 | endwhile
  if next < len(lines)
    let got[next] = e.valid ? bufname(e.bufnr) . '|' . e.lnum . '|' . e.col : '-'
    let next += 1
  else
    call add(got, 'entry with no line of its own: ' . e.text)
  endif
endfor
call writefile(got, '$work/gnu-vim.txt')
qall!
VIM
    (cd "$work/gnu" && vim -es -u NONE -i NONE -N -S "$work/gnu.vim" </dev/null)
    if [ -f "$work/gnu-vim.txt" ] && compare_gnu vim "$work/gnu-vim-want.txt" "$work/gnu-vim.txt"; then
        echo "vim: the gnu output read as expected with the default errorformat"
    else
        failed=1
    fi
fi

if command -v emacs >/dev/null 2>&1; then
    # As compilation-mode comes, then with nestcheck.el loaded, which must leave the gnu
    # lines to compilation-mode's own gnu entry (errors stay errors, in the right file).
    for setup in defaults nestcheck.el; do
        if [ "$setup" = defaults ]; then load=""; else load="(load \"$top/examples/editors/nestcheck.el\" nil t)"; fi
        cat >"$work/gnu.el" <<ELISP
(load "$work/entries.el" nil t)
$load
(let ((default-directory "$work/gnu/") (got nil))
  (with-temp-buffer
    (insert-file-contents "$work/gnu-output.txt")
    (compilation-mode)
    (setq got (nestcheck-test-entries "IWE" nil t)))
  (with-temp-file "$work/gnu-emacs.txt"
    (insert (mapconcat #'identity got "\n") "\n")))
ELISP
        rm -f "$work/gnu-emacs.txt"
        emacs --batch -Q -l "$work/gnu.el" </dev/null 2>"$work/gnu-emacs.log" || cat "$work/gnu-emacs.log"
        if [ -f "$work/gnu-emacs.txt" ] && compare_gnu "emacs ($setup)" "$work/gnu-emacs-want.txt" "$work/gnu-emacs.txt"; then
            echo "emacs: the gnu output read as expected ($setup)"
        else
            failed=1
        fi
    done
fi

# The --modern variants, with the program on PATH as an installed one would be: one
# warning entry, for the ')' on line 5 (the original rules report the apostrophe too).
mkdir "$work/bin" "$work/modern"
ln -s "$nestcheck" "$work/bin/nestcheck"
export PATH="$work/bin:$PATH"
printf 'int f(int a)\n{\n    g(a, // it'"'"'s\n      b\n      );\n    return a;\n}\n' >"$work/modern/today.c"
want_modern='today.c|5|W'
if command -v vim >/dev/null 2>&1 && vim --version | grep -q '+quickfix'; then
    # --modern unless g:nestcheck_modern is 0; the original rules give an error as well.
    want_default='today.c|3|E
today.c|5|W'
    for setting in unset 1 0; do
        if [ "$setting" = unset ]; then let=""; else let="let g:nestcheck_modern = $setting"; fi
        if [ "$setting" = 0 ]; then want=$want_default; else want=$want_modern; fi
        cat >"$work/modern.vim" <<VIM
$let
edit today.c
source $top/examples/editors/nestcheck.vim
silent make
call writefile(map(filter(getqflist(), 'v:val.valid'), 'bufname(v:val.bufnr) . "|" . v:val.lnum . "|" . v:val.type'), '$work/modern-vim.txt')
qall!
VIM
        rm -f "$work/modern-vim.txt"
        (cd "$work/modern" && vim -es -u NONE -i NONE -N -S "$work/modern.vim" </dev/null >/dev/null 2>&1)
        if [ "$(cat "$work/modern-vim.txt" 2>/dev/null)" = "$want" ]; then
            if [ "$setting" = 0 ]; then ran="the original rules"; else ran="--modern"; fi
            echo "vim: :make with g:nestcheck_modern $setting runs $ran"
        else
            echo "vim: :make with g:nestcheck_modern $setting gave: $(cat "$work/modern-vim.txt" 2>/dev/null)"; failed=1
        fi
    done
fi
if command -v emacs >/dev/null 2>&1; then
    cat >"$work/modern.el" <<ELISP
(load "$work/entries.el" nil t)
(load "$top/examples/editors/nestcheck.el" nil t)
(setq compilation-error-regexp-alist '(nestcheck))
(find-file "$work/modern/today.c")
(let ((buf (nestcheck-modern)) (got nil))
  (while (get-buffer-process buf) (accept-process-output nil 0.1))
  (with-current-buffer buf
    (setq got (nestcheck-test-entries "WWE" t)))
  (with-temp-file "$work/modern-emacs.txt"
    (insert (mapconcat #'identity got "\n"))))
ELISP
    emacs --batch -Q -l "$work/modern.el" </dev/null 2>"$work/modern-emacs.log" || cat "$work/modern-emacs.log"
    if [ "$(cat "$work/modern-emacs.txt" 2>/dev/null)" = "$want_modern" ]; then
        echo "emacs: nestcheck-modern runs --modern"
    else
        echo "emacs: nestcheck-modern gave: $(cat "$work/modern-emacs.txt" 2>/dev/null)"; failed=1
    fi
fi

[ "$failed" -eq 0 ] || fail "an editor reads the output wrongly"
finish
