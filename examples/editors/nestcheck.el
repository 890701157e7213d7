;;; nestcheck.el --- compilation-mode support for nestcheck output  -*- lexical-binding: t -*-

;; Load this file (or copy the form into your init file), then M-x compile RET
;; nestcheck *.c RET and move through the diagnostics with M-g n / M-g p.
;; Lines with "*" after the file name are errors, the others warnings. The line an
;; entry points at: the one the message names; for "lines A, B" messages B (the
;; closer), for else messages the else, for a nested comment the inner opener, for a
;; missing closer the line it was detected at; the end-of-file string error points at
;; the file. M-x nestcheck-modern checks the current buffer's file with --modern, the
;; profile for today's C (// comments, directives, #if 0 and #if 1, continuation lines).

(require 'compile)

(add-to-list
 'compilation-error-regexp-alist-alist
 `(nestcheck
   ;; The file name holds no ": ", and a warning begins with one of the warning messages,
   ;; so that the gnu format's "FILE:LINE[:COL]: error: TEXT" lines are left to the gnu entry of
   ;; compilation-mode, which reads them as errors, warnings and notes of FILE.
   ,(concat "^\\(?1:\\(?:[^:\n]\\|:[^ \n]\\)+\\): "
            "\\(?:\\*\t?"
            "\\(?:Line \\(?3:[0-9]+\\): Comment close without open"
            "\\|.*\"else\" line \\(?3:[0-9]+\\)\\.$"
            "\\|Error: '\"' quoted string not ended by end of file\\.$"
            "\\|Missing closer detected line \\(?3:[0-9]+\\): "
            "\\|.* line \\(?3:[0-9]+\\)\\(?:[.:]\\| unclosed by end of file\\.\\)?$"
            "\\)"
            "\\|\\(?2:\\)"
            "\\(?:Nested comment: line \\(?3:[0-9]+\\),"
            "\\|Wrong indent for else.*\"else\" line \\(?3:[0-9]+\\)\\.$"
            "\\|\\(?:Mismatched indent on closing\\|Indent of comment close\\)"
            ".* lines [0-9]+, \\(?3:[0-9]+\\)[;,] indents "
            "\\|\\(?:Indent jumps backwards\\|Warning: '\"' quoted string not ended by end of"
            "\\|Suppression comment not understood,\\|Suppression ignore-file after the first line of code,\\)"
            " line \\(?3:[0-9]+\\)\\.$"
            "\\)\\)")
   1 3 nil (2 . nil)))
(add-to-list 'compilation-error-regexp-alist 'nestcheck)

(defun nestcheck-modern ()
  "Check the current buffer's file with nestcheck --modern under compilation-mode."
  (interactive)
  (compile (concat "nestcheck --modern "
                   (shell-quote-argument (file-name-nondirectory buffer-file-name)))))

(provide 'nestcheck)
;;; nestcheck.el ends here
