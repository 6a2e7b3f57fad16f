;;; lsp_eglot_test.el --- Emacs's eglot against `pinlore-cli lsp', in batch  -*- lexical-binding: t -*-
;; The shell script around it gives the program, the tree and the file, and
;; checks the library afterwards. Written for eglot 1.9 on Emacs 28.
(require 'package)
(package-initialize)
(require 'eglot)
(require 'cl-lib)

(defvar pl-cli (getenv "PINLORE_CLI"))
(defvar pl-tree (file-name-as-directory (getenv "LSP_TREE")))
(defvar pl-file (getenv "LSP_FILE"))

(defun pl-check (condition what)
  (unless condition (error "%s" what)))

(defun pl-at (line) (list :line line :character 0))

(defun pl-run ()
  (setq eglot-connect-timeout 60
        eglot-sync-connect t
        eglot-autoreconnect nil
        eglot-confirm-server-initiated-edits nil)
  (let* ((buffer (find-file-noselect pl-file))
         (server nil))
    (with-current-buffer buffer
      (pl-check (derived-mode-p 'c-mode) (format "the file opened in %s" major-mode))
      (setq server (eglot '(c-mode) (project-current nil pl-tree) 'eglot-lsp-server (list pl-cli "lsp") "c"))
      (pl-check (and server (eglot-managed-p)) "eglot did not take the buffer")
      (let* ((uri (eglot--path-to-uri pl-file))
             (symbols (jsonrpc-request server :workspace/symbol '(:query "LOOP")))
             (first (and (> (length symbols) 0) (aref symbols 0))))
        (pl-check (and (= (length symbols) 1) (equal (plist-get first :name) "Loop")
                       (equal (plist-get (plist-get first :location) :uri) uri)
                       (= 1 (plist-get (plist-get (plist-get (plist-get first :location) :range) :start) :line)))
                  (format "workspace/symbol: %S" symbols))
        (let* ((actions (jsonrpc-request server :textDocument/codeAction
                                         (list :textDocument (list :uri uri)
                                               :range (list :start (pl-at 2) :end (pl-at 2))
                                               :context (list :diagnostics []))))
               (add (cl-find "Add marker above" actions
                             :key (lambda (a) (plist-get a :title)) :test #'equal)))
          (pl-check add (format "no Add marker above among %S" actions))
          (eglot--apply-workspace-edit (plist-get add :edit)))
        ;; The new line stands above line 3, of the type of the marker above
        ;; it; its title is typed over by hand, then the file saved.
        (goto-char (point-min))
        (forward-line 2)
        (let ((line (buffer-substring (line-beginning-position) (line-end-position))))
          (pl-check (string-match-p (regexp-quote "<-C->New marker</-C-><-T->Flow\\</-T->") line)
                    (format "the new marker line: %S" line)))
        (pl-check (search-forward "<-C->New marker</-C->" (line-end-position) t) "no title to type over")
        (replace-match "<-C->Written in emacs</-C->" t t)
        (save-buffer)
        (let ((found nil) (deadline (+ (float-time) 30)))
          (while (and (not found) (< (float-time) deadline))
            (let ((hits (jsonrpc-request server :workspace/symbol '(:query "written IN"))))
              (if (> (length hits) 0)
                  (setq found (aref hits 0))
                (sleep-for 0.2))))
          (pl-check (and found (= 2 (plist-get (plist-get (plist-get (plist-get found :location) :range)
                                                           :start)
                                                :line)))
                    (format "the saved marker: %S" found))))
      (eglot-shutdown server))))

(condition-case err
    (progn (pl-run)
           (princ "emacs: every step passed\n")
           (kill-emacs 0))
  (error (princ (format "FAIL: %s\n" (error-message-string err)) #'external-debugging-output)
         (kill-emacs 1)))
