;;; emacs_start.el --- what the eglot tests share  -*- lexical-binding: t -*-
;; Every diagnostics notification eglot receives is kept, newest first, in
;; `nestcheck-test-received'; `nestcheck-test-fail' prints why and exits 1.
;; (load (expand-file-name "emacs_start.el" (file-name-directory load-file-name)) nil t)
(require 'eglot)
(require 'cl-lib)

(defvar nestcheck-test-received nil "Diagnostics notifications, newest first.")

(defun nestcheck-test-fail (why)
  (princ (format "FAIL: %s\n" why))
  (kill-emacs 1))

(advice-add 'eglot-handle-notification :before
            (lambda (_server method &rest params)
              (when (eq method 'textDocument/publishDiagnostics)
                (push params nestcheck-test-received))))
