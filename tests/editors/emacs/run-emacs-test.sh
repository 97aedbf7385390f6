#!/bin/sh
# Runs ravelo-mode-test.el in Emacs in batch: EMACS RAVELO-CHECK HELP-FILE
# MODE-FOLDER. Without Emacs (or, in the test, without eglot) the test is
# skipped with status 77, but fails where CI is set: there the editor must
# be installed.
emacs=$1
shift
if [ -z "$emacs" ] || ! command -v "$emacs" >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "emacs is not installed (Debian: emacs-nox elpa-eglot), and CI must run the Emacs test"
    exit 1
  fi
  echo "emacs is not installed (Debian: emacs-nox elpa-eglot): the Emacs test is skipped"
  exit 77
fi
exec "$emacs" --batch -l "$(dirname "$0")/ravelo-mode-test.el" "$@"
