" nestcheck with Vim's :make. Source this file (or copy it into ~/.vim/after/ftplugin/c.vim),
" then :make, :copen, :cnext. :make checks the current file with --modern, the profile for
" today's C (// comments, directives, #if 0 and #if 1, continuation lines); with
"   let g:nestcheck_modern = 0
" first, it keeps to the original rules. Errors (the lines with "*") get type E, warnings
" type W; the quickfix text is nestcheck's whole line. The line an entry points at: the one
" the message names; for "lines A, B" messages B (the closer), for else messages the else,
" for a missing closer the line it was detected at.
if get(g:, 'nestcheck_modern', 1)
  setlocal makeprg=nestcheck\ --modern\ %
else
  setlocal makeprg=nestcheck\ %
endif
let &l:errorformat = join([
      \ '%+E%f: *Line %l: Comment close without open%.%#',
      \ '%+E%f: *%.%#"else" line %l.',
      \ '%+E%f: *Error: %.%#',
      \ '%+E%f: *Missing closer detected line %l: %.%#',
      \ '%+E%f: *%.%#line %l%.%#',
      \ '%+W%f: Nested comment: line %l\,%.%#',
      \ '%+W%f: %.%#"else" line %l.',
      \ '%+W%f: %.%#lines %*\d\, %l%[;\,] indents%.%#',
      \ '%+W%f: %.%#line %l.',
      \ '%-G%.%#',
      \ ], ',')
