#!/bin/sh
# Runs one editor's test on copies of the help file with mistakes:
#   run_editor_test.sh nvim|vim-ale RAVELO_CHECK SOURCE_DIR
# Neovim gets the file as it is (LF line ends, a NUL, no line end after
# the last line) and with CR LF line ends; Vim with ALE gets it without the
# NUL and with a line end after the last line, since ALE sends a NUL as a
# line break and always ends the text with one; each with LF line ends and
# with CR LF. Exits 77 (skipped) when
# the editor is missing, except in CI, where that fails.
set -eu
editor=$1
check=$2
source=$3
fixture=$source/checker/testdata/Mistakes.txt
runtime=$source/editors/vim

missing() {
  echo "$1 is not installed"
  if [ -n "${CI:-}" ]; then exit 1; fi
  exit 77
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run_nvim() {
  cp "$1" "$work/original.txt"
  cp "$1" "$work/Mistakes.txt"
  ORIGINAL_FILE="$work/original.txt" RAVELO_CHECK="$check" HELP_FILE="$work/Mistakes.txt" \
    timeout 120 nvim --headless -u NONE -i NONE --cmd "set rtp^=$runtime" \
    -c "luafile $source/tests/editors/nvim_test.lua" </dev/null
}

run_vim_ale() {
  cp "$1" "$work/Mistakes.txt"
  RAVELO_CHECK="$check" HELP_FILE="$work/Mistakes.txt" \
    timeout 120 vim -Nu NONE -i NONE -es --cmd "set rtp^=$runtime" \
    -S "$source/tests/editors/vim_ale_test.vim" </dev/null
}

case $editor in
  nvim)
    command -v nvim >/dev/null || missing nvim
    run_nvim "$fixture"
    sed 's/$/\r/' "$fixture" > "$work/crlf.txt"
    run_nvim "$work/crlf.txt"
    ;;
  vim-ale)
    command -v vim >/dev/null || missing vim
    [ -d /usr/share/vim-ale ] || [ -d "${HOME:-/nonexistent}/.vim/pack" ] || missing ALE
    { tr -d '\000' < "$fixture"; echo; } > "$work/lf.txt"
    run_vim_ale "$work/lf.txt"
    # CR LF line ends, which Vim holds and ALE sends as LF alone.
    sed 's/$/\r/' "$work/lf.txt" > "$work/crlf.txt"
    run_vim_ale "$work/crlf.txt"
    ;;
  *)
    echo "unknown editor $editor" >&2
    exit 2
    ;;
esac
echo "$editor: the diagnostics are ravelo-check --json's"
