" nestcheck with Vim's :make. Source this file (or copy it into ~/.vim/after/ftplugin/c.vim),
" then :make, :copen, :cnext. Errors (the lines with "*") get type E, warnings type W;
" the quickfix text is nestcheck's whole line. The line an entry points at: the one the
" message names; for "lines A, B" messages B (the closer), for else messages the else.
setlocal makeprg=nestcheck\ %
let &l:errorformat = join([
      \ '%+E%f: *Line %l: Comment close without open%.%#',
      \ '%+E%f: *%.%#"else" line %l.',
      \ '%+E%f: *Error: %.%#',
      \ '%+E%f: *%.%#line %l%.%#',
      \ '%+W%f: Nested comment: line %l\,%.%#',
      \ '%+W%f: %.%#"else" line %l.',
      \ '%+W%f: %.%#lines %*\d\, %l%[;\,] indents%.%#',
      \ '%+W%f: %.%#line %l.',
      \ '%-G%.%#',
      \ ], ',')
