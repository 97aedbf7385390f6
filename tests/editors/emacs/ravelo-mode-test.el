;;; ravelo-mode-test.el --- ravelo-mode and eglot on ravelo-check --lsp, in Emacs  -*- lexical-binding: t; -*-

;; emacs --batch -l ravelo-mode-test.el RAVELO-CHECK HELP-FILE MODE-FOLDER
;;
;; Opens help files in a scratch folder as a user does: the mode and the
;; coding system chosen from the content, the faces of headers and their
;; errors; then, on HELP-FILE (code page 437, CR LF, with mistakes), eglot
;; with RAVELO-CHECK: the diagnostics flymake shows against `--json''s,
;; the outline, a definition, a hover and a rename saved to the file.
;; Every mismatch is printed; any ends Emacs with status 1.  Without
;; eglot the test is skipped (status 77), or fails where CI is set.

;;; Code:

(require 'cl-lib)
(require 'subr-x)

(defvar ravelo-check-program)
(defvar ravelo-test-mismatches 0)

(defun ravelo-test-expect (ok format-string &rest args)
  "Count and print a mismatch, FORMAT-STRING with ARGS, unless OK."
  (unless ok
    (cl-incf ravelo-test-mismatches)
    (message "MISMATCH: %s" (apply #'format format-string args)))
  ok)

(defun ravelo-test-wait (predicate seconds)
  "PREDICATE's value once it is non-nil, waiting up to SECONDS for it."
  (let ((until (+ (float-time) seconds)) value)
    (while (and (not (setq value (funcall predicate))) (< (float-time) until))
      (accept-process-output nil 0.05))
    value))

(defun ravelo-test-bytes (file)
  "FILE's bytes, as a unibyte string."
  (with-temp-buffer
    (set-buffer-multibyte nil)
    (insert-file-contents-literally file)
    (buffer-string)))

(defun ravelo-test-write-bytes (file bytes)
  "Write BYTES, a unibyte string, to FILE as they are."
  (let ((coding-system-for-write 'no-conversion))
    (write-region bytes nil file nil 'quiet)))

(defun ravelo-test-position (line column)
  "The buffer position of LINE and COLUMN, both from 1, in characters."
  (save-excursion
    (goto-char (point-min))
    (forward-line (1- line))
    (+ (point) (1- column))))

(unless (require 'eglot nil t)
  (if (member (getenv "CI") '(nil ""))
      (progn (message "eglot is not installed (Debian: elpa-eglot): the Emacs test is skipped")
             (kill-emacs 77))
    (message "eglot is not installed (Debian: elpa-eglot), and CI must run the Emacs test")
    (kill-emacs 1)))

(let* ((program (expand-file-name (nth 0 command-line-args-left)))
       (fixture (expand-file-name (nth 1 command-line-args-left)))
       (mode-folder (expand-file-name (nth 2 command-line-args-left)))
       (dir (file-name-as-directory (make-temp-file "ravelo-emacs-" t)))
       (file (expand-file-name "Cafe.txt" dir))
       (original (ravelo-test-bytes fixture)))
  (setq command-line-args-left nil)
  (add-hook 'kill-emacs-hook (lambda () (delete-directory dir t)))
  (add-to-list 'load-path mode-folder)
  (require 'ravelo-mode)
  ;; The scratch folder is eglot's project.
  (add-hook 'project-find-functions
            (lambda (d) (when (file-in-directory-p d dir) (cons 'transient dir))))

  ;; The mode and the coding system come from the file's content: a
  ;; header among the first 200 lines of a .txt file.  Each file that is
  ;; a help text is saved back as it was read.
  (let ((text (concat (make-string 199 ?\n) "{{ Late, 1, 1, 0}\n\xCD\xBB\n")))
    (dolist (c `(("Help.txt" ,text ravelo-mode cp437-unix)
                 ("Late.txt" ,(concat "\n" text) nil nil)
                 ("UPPER.TXT" "{{ Up, 1, 1, 0}\r\n\xB0\xB1\xB2\r\n" ravelo-mode cp437-dos)
                 ("Mixed.txt" "{{ A, 1, 1, 0}\r\ntext\n\xB0\r\nlast" ravelo-mode cp437-unix)
                 ("table.c" "int a[][4] = {{ 1, 2, 3, 4}};\n/* \xCD */\n" nil nil)))
      (pcase-let ((`(,name ,bytes ,mode ,coding) c)
                  (path nil))
        (setq path (expand-file-name name dir))
        (ravelo-test-write-bytes path bytes)
        (with-current-buffer (find-file-noselect path)
          (ravelo-test-expect (eq (eq major-mode 'ravelo-mode) (eq mode 'ravelo-mode))
                              "%s opens in %s" name major-mode)
          (if coding
              (ravelo-test-expect (eq buffer-file-coding-system coding)
                                  "%s is read as %s, not %s" name buffer-file-coding-system coding)
            (ravelo-test-expect (not (eq (coding-system-base buffer-file-coding-system) 'cp437))
                                "%s is read as %s" name buffer-file-coding-system))
          (when mode
            (set-buffer-modified-p t)
            (save-buffer)
            (ravelo-test-expect (equal (ravelo-test-bytes path) bytes)
                                "%s is saved as other bytes: %S" name (ravelo-test-bytes path)))
          (kill-buffer)))))

  (copy-file fixture file)
  (with-current-buffer (find-file-noselect file)
    (ravelo-test-expect (eq major-mode 'ravelo-mode) "%s opens in %s" file major-mode)
    (ravelo-test-expect (eq buffer-file-coding-system 'cp437-dos)
                        "%s is read as %s" file buffer-file-coding-system)
    (ravelo-test-expect (save-excursion (goto-char (point-min)) (search-forward "║  Café Müller" nil t))
                        "the box and the accents of code page 437 are not shown")

    ;; What the faces show: each piece, where it stands, and its face.
    (font-lock-ensure)
    (dolist (c '(("{{ Main menu" 0 font-lock-keyword-face)
                 ("Main menu" 0 font-lock-function-name-face)
                 ("menu, 1, 1, 2}" 6 font-lock-constant-face)
                 ("menu, 1, 1, 2}" 12 font-lock-constant-face)
                 ("{{Lead" 2 font-lock-keyword-face)
                 ("{{Lead" 3 font-lock-function-name-face)
                 ("4x" 0 font-lock-warning-face)
                 ("4x" 1 font-lock-warning-face)
                 ("300" 0 font-lock-constant-face)
                 ("{{ Boxed" 3 font-lock-function-name-face)
                 ("{{ Open header, 2, 5" 19 font-lock-warning-face)
                 ("<<<<<<< HEAD" 8 font-lock-warning-face)
                 (">>>>>>> other" 0 font-lock-warning-face)
                 ("Prices in" 0 nil)))
      (pcase-let* ((`(,piece ,offset ,face) c)
                   (at (save-excursion (goto-char (point-min)) (search-forward piece) (match-beginning 0)))
                   (shown (get-text-property (+ at offset) 'face)))
        (ravelo-test-expect (if face (if (listp shown) (memq face shown) (eq shown face)) (null shown))
                            "%S at %d shows as %S, not %S" piece offset shown face)))

    ;; eglot as M-x eglot starts it, with the program built.
    (setq ravelo-check-program program)
    (call-interactively #'eglot)
    (let ((server (ravelo-test-wait #'eglot-current-server 10)))
      (unless server
        (message "MISMATCH: eglot did not start %s" program)
        (kill-emacs 1))

      ;; The diagnostics flymake shows, against --json's of the file.
      (let* ((shown (ravelo-test-wait (lambda () (flymake-start) (flymake-diagnostics)) 20))
             (json (with-temp-buffer
                     (let ((coding-system-for-read 'utf-8))
                       (call-process program nil t nil "--json" file))
                     (json-parse-string (buffer-string) :object-type 'plist :array-type 'list)))
             (from-json
              (mapcar (lambda (f)
                        (format "%d:%d %s %s: %s" (plist-get f :line) (plist-get f :column)
                                (plist-get f :severity) (plist-get f :check) (plist-get f :message)))
                      json))
             (from-emacs
              (mapcar (lambda (d)
                        (let* ((lsp (alist-get 'eglot-lsp-diag (flymake-diagnostic-data d)))
                               (start (plist-get (plist-get lsp :range) :start))
                               (severity (pcase (flymake-diagnostic-type d)
                                           ('eglot-error "error") ('eglot-warning "warning")
                                           ('eglot-note "note") (other other))))
                          (ravelo-test-expect
                           (equal (flymake-diagnostic-text d)
                                  (format "ravelo-check [%s]: %s" (plist-get lsp :code) (plist-get lsp :message)))
                           "flymake shows %S" (flymake-diagnostic-text d))
                          (format "%d:%d %s %s: %s" (1+ (plist-get start :line)) (1+ (plist-get start :character))
                                  severity (plist-get lsp :code) (plist-get lsp :message))))
                      shown))
             (key (lambda (s) (mapcar #'string-to-number (split-string (car (split-string s " ")) ":"))))
             (before (lambda (a b) (let ((ka (funcall key a)) (kb (funcall key b)))
                                     (or (< (car ka) (car kb))
                                         (and (= (car ka) (car kb))
                                              (or (< (cadr ka) (cadr kb))
                                                  (and (= (cadr ka) (cadr kb)) (string< a b)))))))))
        (message "Emacs shows %d diagnostics:\n  %s" (length shown)
                 (string-join (sort (copy-sequence from-emacs) before) "\n  "))
        (ravelo-test-expect (> (length json) 5) "--json gives %d diagnostics" (length json))
        (ravelo-test-expect (equal (sort from-emacs before) (sort from-json before))
                            "flymake's diagnostics are not --json's:\n  %s" (string-join from-json "\n  "))
        ;; Where flymake marks each one inside its line: its column, in
        ;; characters of code page 437.
        (dolist (f json)
          (let ((line (plist-get f :line)) (column (plist-get f :column)))
            (when (< column (save-excursion (goto-char (point-min)) (forward-line (1- line))
                                            (- (line-end-position) (point) -1)))
              (ravelo-test-expect
               (cl-some (lambda (d) (= (flymake-diagnostic-beg d) (ravelo-test-position line column))) shown)
               "flymake marks nothing at %d:%d" line column)))))

      ;; The outline: the menu tree.
      (let* ((symbols (jsonrpc-request server :textDocument/documentSymbol
                                       (list :textDocument (eglot--TextDocumentIdentifier))))
             (tree (cl-labels ((walk (list) (mapcar (lambda (s)
                                                      (let ((children (walk (plist-get s :children))))
                                                        (if children (cons (plist-get s :name) children)
                                                          (plist-get s :name))))
                                                    list)))
                     (walk symbols))))
        (message "The outline: %S" tree)
        ;; Each topic under its stored name, as the viewer's outline shows it.
        (ravelo-test-expect (equal tree '(("Main menu" "Café prices and"
                                           ("Opening hours" "Staff" "Boxed" "Big order")
                                           "ead")))
                            "the outline is %S" tree)
        (let ((range (plist-get (aref symbols 0) :selectionRange)))
          (ravelo-test-expect (equal (mapcar (lambda (end) (list (plist-get (plist-get range end) :line)
                                                                 (plist-get (plist-get range end) :character)))
                                             '(:start :end))
                                     '((0 0) (0 22)))
                              "Main menu's header is at %S" range)))

      ;; M-x imenu: every topic of the outline, at its header.
      (let* ((index (funcall imenu-create-index-function))
             (leaves (cl-labels ((walk (entry) (if (consp (cdr entry)) (mapcan #'walk (cdr entry))
                                                 (list (cons (car entry) (cdr entry))))))
                       (mapcan #'walk index)))
             (names (sort (mapcar #'car leaves) #'string<)))
        (message "imenu: %S" index)
        (ravelo-test-expect (equal names (sort (list "Main menu" "Café prices and" "Opening hours" "Staff"
                                                     "Boxed" "Big order" "ead")
                                               #'string<))
                            "imenu lists %S" names)
        (dolist (leaf leaves)
          (ravelo-test-expect (save-excursion (goto-char (cdr leaf)) (looking-at-p "{{"))
                              "imenu puts %s at no header" (car leaf))))

      ;; Definition on the Main menu's next menu, 2: the topics of menu 2.
      (goto-char (point-min))
      (search-forward "Main menu, 1, 1, ")
      (let* ((found (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)))
             (lines (mapcar (lambda (x) (xref-location-line (xref-item-location x))) found)))
        (message "Definitions of menu 2: %S" (mapcar #'xref-item-summary found))
        (ravelo-test-expect (equal lines '(5 7 10)) "the topics of menu 2 are on lines %S" lines)
        (ravelo-test-expect (string-prefix-p "{{ Café prices" (xref-item-summary (car found)))
                            "the first topic of menu 2 is %S" (xref-item-summary (car found))))

      ;; Hover on a header whose name is longer than the 15 characters
      ;; stored: its record as ravelo writes it, the size counting each CR.
      (goto-char (point-min))
      (search-forward "{{ Café")
      (let* ((hover (jsonrpc-request server :textDocument/hover (eglot--TextDocumentPositionParams)))
             (text (plist-get (plist-get hover :contents) :value)))
        (message "Hover: %s" text)
        (dolist (part '("Topic        \"Café prices and\"" "Menu number  2" "Menu order   1" "Next menu    0"
                        "Line number  5" "Size         46" "\"Café prices and\" is stored, \" more\" is left out"))
          (ravelo-test-expect (and text (string-search part text)) "the hover does not say %S" part)))

      ;; Rename menu 2 to 4, from the Main menu's next menu, as eglot does
      ;; it; the file saved holds the new numbers and nothing else changed.
      (goto-char (point-min))
      (search-forward "Main menu, 1, 1, ")
      (let* ((prepared (jsonrpc-request server :textDocument/prepareRename (eglot--TextDocumentPositionParams)))
             (edit (jsonrpc-request server :textDocument/rename
                                    (append (eglot--TextDocumentPositionParams) '(:newName "4"))))
             (edits (cadr (plist-get edit :changes)))
             (refused (condition-case err
                          (progn (jsonrpc-request server :textDocument/rename
                                                  (append (eglot--TextDocumentPositionParams) '(:newName "3")))
                                 nil)
                        (jsonrpc-error (alist-get 'jsonrpc-error-message (cddr err)))))
             (expected original))
        (message "prepareRename: %S\nrename's edits: %S\nrename to 3: %s" prepared edits refused)
        (ravelo-test-expect (equal (plist-get prepared :placeholder) "2") "prepareRename gives %S" prepared)
        (ravelo-test-expect (and refused (string-search "in use already" refused))
                            "renaming menu 2 to 3 is not refused: %S" refused)
        ;; The edits on the file's bytes: each line ends in CR LF, and each
        ;; character is one byte.
        (let ((starts (cons 0 (let (l (i 0))
                                (while (setq i (string-search "\n" original i))
                                  (push (cl-incf i) l))
                                (nreverse l)))))
          (ravelo-test-expect (= (length edits) 4) "the rename makes %d edits" (length edits))
          (dolist (e (sort (append edits nil)
                           (lambda (a b) (> (plist-get (plist-get (plist-get a :range) :start) :line)
                                            (plist-get (plist-get (plist-get b :range) :start) :line)))))
            (let* ((range (plist-get e :range))
                   (from (+ (nth (plist-get (plist-get range :start) :line) starts)
                            (plist-get (plist-get range :start) :character)))
                   (to (+ (nth (plist-get (plist-get range :end) :line) starts)
                          (plist-get (plist-get range :end) :character))))
              (ravelo-test-expect (equal (substring expected from to) "2") "an edit replaces %S"
                                  (substring expected from to))
              (setq expected (concat (substring expected 0 from)
                                     (encode-coding-string (plist-get e :newText) 'cp437)
                                     (substring expected to))))))
        (eglot-rename "4")
        (save-buffer)
        (let ((saved (ravelo-test-bytes file)))
          (ravelo-test-expect (equal saved expected) "the file saved after the rename is %S" saved)
          (ravelo-test-expect (string-search "\r\n\xBA  Caf\x82 M\x81ller" saved)
                              "the file saved is no longer code page 437 with CR LF")))

      ;; Typing: a character that code page 437 has not, and a letter in a
      ;; number, each shown where it stands once eglot has sent the change.
      (goto-char (point-min))
      (search-forward "Too many to count")
      (insert "€")
      (search-backward "{{ Big order, 3, 3")
      (forward-char (length "{{ Big order, 3, 3"))
      (insert "y")
      (let* (last-seen
             (wanted (quote (("not-in-code-page-437" 17 18) ("number-expected" 16 19))))
             (found (ravelo-test-wait
                     (lambda ()
                       ;; Emacs idle: eglot sends the change then.  In batch
                       ;; Emacs is never idle, so its idle timers are run here.
                       (mapc #'timer-event-handler (copy-sequence timer-idle-list))
                       (flymake-start)
                       (let ((codes (mapcar (lambda (d)
                                              (let ((lsp (alist-get 'eglot-lsp-diag (flymake-diagnostic-data d))))
                                                (list (plist-get lsp :code)
                                                      (line-number-at-pos (flymake-diagnostic-beg d))
                                                      (save-excursion (goto-char (flymake-diagnostic-beg d))
                                                                      (1+ (current-column))))))
                                            (flymake-diagnostics))))
                         (setq last-seen codes)
                         (and (cl-every (lambda (w) (member w codes)) wanted) codes)))
                     20)))
        (message "After typing, Emacs shows: %S" found)
        (ravelo-test-expect found "after typing, flymake shows %S, not %S" last-seen wanted))

      (eglot-shutdown server)))

  (kill-emacs (if (zerop ravelo-test-mismatches) 0 1)))

;;; ravelo-mode-test.el ends here
