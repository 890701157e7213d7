;;; emacs_client.el --- Emacs with eglot against `nestcheck --lsp'  -*- lexical-binding: t -*-
;; Opens a broken file, waits for its diagnostics, makes the buffer clean and waits for the
;; empty list. Prints each list as "RECEIVED WHAT LINE SEVERITY CODE MESSAGE" rows (lines
;; from 1) and exits 0, or 1 with the reason.
;; NESTCHECK=... SOURCE=... CLEAN=... emacs --batch -l this-file   (Debian's site start-up
;; puts the packages of elpa-eglot on the load path)
(load (expand-file-name "emacs_start.el" (file-name-directory load-file-name)) nil t)

(defun nestcheck-test-wait (count what)
  (let ((deadline (+ (float-time) 30)))
    (while (and (< (length nestcheck-test-received) count) (< (float-time) deadline))
      (accept-process-output nil 0.05)))
  (when (< (length nestcheck-test-received) count)
    (nestcheck-test-fail (format "no diagnostics %s within 30 s" what)))
  (let* ((params (car nestcheck-test-received))
         (diagnostics (plist-get params :diagnostics)))
    (princ (format "publishDiagnostics %s: %d diagnostics, version %s\n"
                   what (length diagnostics) (plist-get params :version)))
    (cl-loop for d across diagnostics
             do (princ (format "RECEIVED %s %d %d %s %s\n" what
                               (1+ (plist-get (plist-get (plist-get d :range) :start) :line))
                               (plist-get d :severity) (plist-get d :code) (plist-get d :message))))
    params))

(let* ((program (getenv "NESTCHECK"))
       (source (getenv "SOURCE"))
       (clean (getenv "CLEAN")))
  (setq eglot-server-programs `((c-mode . (,program "--lsp"))))
  (setq eglot-send-changes-idle-time 0.1)
  (find-file source)
  (c-mode)
  (apply #'eglot (eglot--guess-contact))
  (unless (eglot-current-server) (nestcheck-test-fail "eglot did not connect"))
  (nestcheck-test-wait 1 "open")
  ;; What Emacs itself made of them: flymake's diagnostics in the buffer.
  (flymake-start)
  (accept-process-output nil 0.2)
  (dolist (d (sort (flymake-diagnostics) (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b)))))
    (princ (format "SHOWN %d %s\n" (line-number-at-pos (flymake-diagnostic-beg d)) (flymake-diagnostic-type d))))
  (erase-buffer)
  (insert-file-contents clean)
  ;; eglot sends changes from an idle timer, and a batch session is never idle.
  (eglot--signal-textDocument/didChange)
  (nestcheck-test-wait 2 "change")
  (unless (= 0 (length (plist-get (car nestcheck-test-received) :diagnostics)))
    (nestcheck-test-fail "the clean buffer still has diagnostics"))
  ;; shutdown and exit by hand: eglot-shutdown deletes the process straight after exit,
  ;; which would hide the status the server ends with.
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
