;;; emacs_quickfix.el --- eglot's quick fixes from `nestcheck --lsp --modern'  -*- lexical-binding: t -*-
;; Opens a file with missing braces; on the line of each error in turn asks for the
;; quick fixes as the user does (eglot-code-actions, kind "quickfix"), which eglot applies
;; when there is one; then saves the buffer. Prints "RECEIVED N LINE SEVERITY CODE" rows
;; for each list and "APPLIED" rows, and exits 0, or 1 with the reason.
;; NESTCHECK=... SOURCE=... emacs --batch -l this-file
(load (expand-file-name "emacs_start.el" (file-name-directory load-file-name)) nil t)

(defun nestcheck-test-wait (count)
  (let ((deadline (+ (float-time) 30)))
    (while (and (< (length nestcheck-test-received) count) (< (float-time) deadline))
      (accept-process-output nil 0.05)))
  (when (< (length nestcheck-test-received) count)
    (nestcheck-test-fail (format "no diagnostics list %d within 30 s" count)))
  (let ((diagnostics (plist-get (car nestcheck-test-received) :diagnostics)))
    (cl-loop for d across diagnostics
             do (princ (format "RECEIVED %d %d %d %s\n" count
                               (1+ (plist-get (plist-get (plist-get d :range) :start) :line))
                               (plist-get d :severity) (plist-get d :code))))
    diagnostics))

(let* ((program (getenv "NESTCHECK"))
       (source (getenv "SOURCE"))
       (lists 1)
       (diagnostics nil))
  (setq eglot-server-programs `((c-mode . (,program "--lsp" "--modern"))))
  (setq eglot-send-changes-idle-time 0.1)
  (find-file source)
  (c-mode)
  (apply #'eglot (eglot--guess-contact))
  (unless (eglot-current-server) (nestcheck-test-fail "eglot did not connect"))
  (setq diagnostics (nestcheck-test-wait lists))
  (cl-loop repeat 5
           for error = (cl-find-if (lambda (d) (eql (plist-get d :severity) 1)) diagnostics)
           while error
           do (let ((line (1+ (plist-get (plist-get (plist-get error :range) :start) :line))))
                (flymake-start)
                (accept-process-output nil 0.2)
                (goto-char (point-min))
                (forward-line (1- line))
                (let ((before (buffer-string)))
                  (eglot-code-actions (line-beginning-position) (line-end-position) "quickfix" t)
                  (when (equal before (buffer-string))
                    (nestcheck-test-fail (format "the quick fix of line %d changed nothing" line))))
                (princ (format "APPLIED on line %d\n" line))
                ;; eglot sends changes from an idle timer, and a batch session is never idle.
                (eglot--signal-textDocument/didChange)
                (setq lists (1+ lists))
                (setq diagnostics (nestcheck-test-wait lists))))
  (save-buffer)
  (let* ((server (eglot-current-server))
         (process (jsonrpc--process server))
         (deadline (+ (float-time) 10)))
    (setf (eglot--shutdown-requested server) t)
    (jsonrpc-request server :shutdown nil)
    (jsonrpc-notify server :exit nil)
    (while (and (process-live-p process) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (princ (format "server exit status %s\n" (process-exit-status process)))
    (unless (equal (process-exit-status process) 0)
      (nestcheck-test-fail "the server did not exit with status 0")))
  (kill-emacs 0))
