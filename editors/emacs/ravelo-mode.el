;;; ravelo-mode.el --- Major mode for ravelo help text files  -*- lexical-binding: t; -*-

;; Version: 1.0
;; Package-Requires: ((emacs "27.1"))
;; Keywords: languages, help

;;; Commentary:

;; Help text files for ravelo end in .txt like any text: a file is one
;; when a line among its first 200 opens a topic header ("{{", a name and
;; three numbers, "}").  Such a file is code page 437 text, as the help
;; viewer shows it, so it is read as code page 437 from its bytes, before
;; anything is decoded, and saved back byte for byte: its line ends are
;; kept as they were read, and no final newline is added.
;;
;; The mode shows topic headers, their names and numbers, and their
;; errors: a header that the line ends inside, a number field that holds
;; more than digits and blanks, and the lines of a merge conflict.
;;
;; With eglot, ravelo-check's language server (`ravelo-check --lsp')
;; gives the diagnostics, the menu tree as the outline, definitions and
;; renaming of menu numbers, and each topic's index record on hover:
;;
;;   (add-hook 'ravelo-mode-hook #'eglot-ensure)

;;; Code:

(defgroup ravelo nil
  "Help text files for ravelo."
  :group 'languages
  :prefix "ravelo-")

(defcustom ravelo-check-program "ravelo-check"
  "The ravelo-check program that eglot starts as the language server."
  :type 'string)

;;;###autoload
(defconst ravelo--file-name-regexp "\\.\\(?:txt\\|TXT\\)\\'"
  "The names that help text files have.")

(defconst ravelo--header-regexp "{{[^}\n]*,[^}\n]*,[^}\n]*,[^}\n]*}"
  "A topic header: \"{{\", a name and three numbers, closed by \"}\".")

(defun ravelo--help-text-p ()
  "Whether a line among the first 200 from point opens a topic header."
  (let ((limit (save-excursion (forward-line 200) (point))))
    (save-excursion (re-search-forward ravelo--header-regexp limit t))))

;;;###autoload
(defun ravelo-coding-system-for-file (arguments)
  "Return the coding system to read a help text file in.
For `file-coding-system-alist', which calls this for `insert-file-contents'.
ARGUMENTS are those of `find-operation-coding-system'.  For a help text
file, code page 437, with CR LF line ends when every line ends so and
with the line ends left as they are otherwise (then a CR shows as ^M);
nil for any other file.  The decision is made on the file's bytes."
  (when (eq (car arguments) 'insert-file-contents)
    (let ((target (cadr arguments)))
      (with-temp-buffer
        (set-buffer-multibyte nil)
        (if (consp target)
            ;; The bytes are in a buffer already (an archive's member).
            (insert (with-current-buffer (cdr target)
                      (buffer-substring-no-properties (point-min) (point-max))))
          ;; Help files are smaller than 65,536 bytes: ravelo refuses more.
          (ignore-errors (insert-file-contents-literally target nil 0 65536)))
        (goto-char (point-min))
        (when (ravelo--help-text-p)
          (if (and (search-forward "\r\n" nil t)
                   (progn (goto-char (point-min))
                          (not (re-search-forward "[^\r]\n\\|\\`\n\\|\r[^\n]\\|\r\\'" nil t))))
              'cp437-dos
            'cp437-unix))))))

;;;###autoload
(add-to-list 'file-coding-system-alist
             (cons ravelo--file-name-regexp #'ravelo-coding-system-for-file))

;;;###autoload
(defun ravelo-help-buffer-p ()
  "Whether the current buffer visits a help text file.
For `magic-mode-alist': the file's name ends in .txt and a line among
its first 200 opens a topic header."
  (and buffer-file-name
       (string-match-p ravelo--file-name-regexp buffer-file-name)
       (save-excursion
         (save-restriction
           (widen)
           (goto-char (point-min))
           (ravelo--help-text-p)))))

;;;###autoload
(add-to-list 'magic-mode-alist '(ravelo-help-buffer-p . ravelo-mode))

(defun ravelo--field-face ()
  "The face of the number field just matched: a number, or an error."
  (if (string-match-p "\\`[0-9 \t]*\\'" (match-string 1))
      'font-lock-constant-face
    'font-lock-warning-face))

(defconst ravelo-font-lock-keywords
  `(;; The lines of a merge conflict.
    ("^\\(?:<<<<<<<\\|=======\\|>>>>>>>\\)\\(?: .*\\)?$" 0 'font-lock-warning-face)
    ;; A header that the line ends inside.
    ("{{[^}\n]*$" 0 'font-lock-warning-face)
    ;; A header: the character after "{{" is passed by, the name runs to
    ;; the first comma, each number field after a comma.
    ("{{[^}\n]?\\([^,}\n]*\\)[^}\n]*}"
     (0 'font-lock-keyword-face)
     (1 'font-lock-function-name-face t)
     (",[ \t]*\\([^,}\n]*\\)"
      (progn (goto-char (match-end 1)) (match-end 0))
      (goto-char (match-end 0))
      (1 (ravelo--field-face) t))))
  "What `ravelo-mode' shows of help text files.")

;;;###autoload
(define-derived-mode ravelo-mode text-mode "Ravelo"
  "Major mode for ravelo help text files.
Topic headers, their names and numbers stand out; a header that the line
ends inside, a number field with more than digits and blanks, and merge
conflict markers show as errors.  The file is kept in code page 437 and
saved as it was read, without a final newline added.  With eglot,
`ravelo-check-program' serves the buffer as a language server."
  (setq-local font-lock-defaults '(ravelo-font-lock-keywords t))
  (setq-local require-final-newline nil))

;;;###autoload
(defun ravelo-eglot-contact (&optional _interactive)
  "Return the command for eglot to run ravelo-check's language server.
The program is `ravelo-check-program'."
  (list ravelo-check-program "--lsp"))

(defvar eglot-server-programs)

;;;###autoload
(with-eval-after-load 'eglot
  (add-to-list 'eglot-server-programs '(ravelo-mode . ravelo-eglot-contact)))

(provide 'ravelo-mode)

;;; ravelo-mode.el ends here
