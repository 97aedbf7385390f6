#!/usr/bin/env bash
# Runs examples/Makefile as an author does, in a copy of the examples folder
# with the built ravelo and ravelo-check first on the PATH: edits followed by
# make, a header error, a warning, the two indexes make trusts wrongly (a
# hand run of ravelo on a text with errors, an older text put back with
# cp -p) that `make check` finds, make -j8 and make without -k over many
# files, and vim's :make (skipped without vim, except in CI). The README's
# rule must be the Makefile's.
# Usage: examples_makefile.sh RAVELO RAVELO_CHECK SOURCE_DIR
set -u
source_dir="$(realpath "$3")"
work="$(realpath "$(mktemp -d /tmp/examples_makefile.XXXXXX)")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$1")" "$work/bin/ravelo"
ln -s "$(realpath "$2")" "$work/bin/ravelo-check"
export PATH="$work/bin:$PATH"
# The test's own make must not take the flags of a make that runs ctest.
unset MAKEFLAGS MFLAGS MAKELEVEL
export LC_ALL=C

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

# run DIR ARGS...: make in DIR; its output (both streams) in $work/out, its
# status in $status.
run() {
  local dir="$1"
  shift
  (cd "$dir" && make "$@" >"$work/out" 2>&1)
  status=$?
}
show() { sed 's/^/     | /' "$work/out"; }

# newer FILE: FILE's time moves past its index's (same-tick writes have
# equal times, and make would then trust the index).
newer() {
  local index="${1%.txt}.hnx"
  touch "$1"
  while [ -e "$index" ] && ! [ "$1" -nt "$index" ]; do touch "$1"; done
}

# A help text of two topics in menu 1: write_help FILE HEADER2 TEXT2 gives
# the second topic's header and text (a bad header, an empty text).
write_help() {
  printf '{{ Contents, 1, 1, 0}\nThe first topic.\n{{ %s}\n%s' "$2" "$3" >"$1"
}

# The README's rule is the Makefile's, comments and blank lines left out.
sed -n '/^    \.DELETE_ON_ERROR:$/,/^    \.PHONY: all check$/p' "$source_dir/README.md" |
  sed 's/^    //' | grep -v '^$' >"$work/readme_rule"
grep -v -e '^#' -e '^$' "$source_dir/examples/Makefile" >"$work/makefile_rule"
if [ -s "$work/readme_rule" ] && cmp -s "$work/readme_rule" "$work/makefile_rule"; then
  ok "the README shows the Makefile's rule"
else
  fail "the README's rule differs from examples/Makefile"
  diff "$work/readme_rule" "$work/makefile_rule"
fi

# Edits followed by make: each make compiles what changed, and the index is
# the one ravelo writes for the text now.
help="$work/help"
mkdir "$help"
cp "$source_dir/examples/Makefile" "$source_dir/examples/Texted.txt" "$help/"
cp -p "$help/Texted.txt" "$work/Texted.old"
run "$help"
if [ "$status" = 0 ] && [ -f "$help/Texted.hnx" ] && grep -qx 'ravelo-check --no-index Texted.txt' "$work/out"; then
  ok "make checks and compiles the example"
else
  fail "make on the example: status $status"; show
fi
run "$help"
grep -q "Nothing to be done" "$work/out" && ok "a second make does nothing" || { fail "second make"; show; }
sed -i 's/the small text editor/the text editor/' "$help/Texted.txt"
cmp -s "$help/Texted.txt" "$work/Texted.old" && fail "the edit changed nothing"
newer "$help/Texted.txt"
run "$help"
run_status=$status
run "$help" check
if [ "$run_status" = 0 ] && [ "$status" = 0 ]; then
  ok "make after an edit compiles it again, and make check agrees"
else
  fail "make after an edit: status $run_status, make check: status $status"; show
fi

# cp -p of the older text: make trusts the index, make check says it is out
# of date, and the text touched is compiled again.
touch -d 2001-01-01 "$work/Texted.old"
cp -p "$work/Texted.old" "$help/Texted.txt"
run "$help"
trusted=$status
run "$help" check
if [ "$trusted" = 0 ] && [ "$status" != 0 ] &&
   grep -q '^Texted.txt:[0-9]*:[0-9]*: error: Texted.hnx is out of date: run ravelo' "$work/out"; then
  ok "make check finds the index of a newer text after cp -p"
else
  fail "cp -p of an older text: make $trusted, make check $status"; show
fi
newer "$help/Texted.txt"
run "$help"
run "$help" check
[ "$status" = 0 ] && ok "make after touch mends it" || { fail "make after touch"; show; }

# A header error: the rule stops at the checker's diagnostic, before
# ravelo, and the index that the text had is gone.
write_help "$help/Bad.txt" "Save, 1, 2, 0" "Saves the file.
"
run "$help"
[ "$status" = 0 ] && [ -f "$help/Bad.hnx" ] || { fail "Bad.txt before its error"; show; }
write_help "$help/Bad.txt" "Save, 1, x, 0" "Saves the file.
"
newer "$help/Bad.txt"
run "$help"
if [ "$status" != 0 ] && ! [ -e "$help/Bad.hnx" ] &&
   [ "$(grep -A1 -x 'ravelo-check --no-index Bad.txt' "$work/out" | tail -n1)" = \
     'Bad.txt:3:13: error: number expected: a letter ("x") in the menu order; only digits and spaces may stand there' ] &&
   ! grep -q -e 'Ravelo error' -e '^ravelo Bad.txt' "$work/out"; then
  ok "a header error stops the rule at the checker's diagnostic, with no index"
else
  fail "a header error: status $status"; show
fi

# A hand run of ravelo on it writes the index (status 1): make trusts it,
# make check reports the error.
(cd "$help" && ravelo Bad.txt >/dev/null 2>&1)
hand=$?
run "$help"
trusted=$status
run "$help" check
if [ "$hand" = 1 ] && [ -f "$help/Bad.hnx" ] && [ "$trusted" = 0 ] && [ "$status" != 0 ] &&
   grep -q '^Bad.txt:3:13: error: number expected' "$work/out"; then
  ok "make check finds the index ravelo wrote by hand for a text with errors"
else
  fail "hand-run ravelo: ravelo $hand, make $trusted, make check $status"; show
fi
rm "$help/Bad.txt" "$help/Bad.hnx"

# A warning: shown, and the index written (status 0); make check counts it
# as an error.
write_help "$help/Warn.txt" "Empty, 1, 2, 0" ""
run "$help"
if [ "$status" = 0 ] && [ -f "$help/Warn.hnx" ] &&
   grep -q '^Warn.txt:3:1: warning: the topic "Empty" has no text' "$work/out"; then
  ok "a warning is shown and the index written"
else
  fail "a warning: status $status"; show
fi
run "$help" check
[ "$status" != 0 ] && grep -q '^Warn.txt:3:1: error: .*\[-Werror=empty-topic\]' "$work/out" &&
  ok "make check counts the warning as an error" || { fail "make check on a warning"; show; }

# Many files: clean ones, ones with two warnings, ones with two errors.
many="$work/many"
mkdir "$many" "$work/alone"
cp "$source_dir/examples/Makefile" "$many/"
wide="$(printf '%090d' 0)"
for n in $(seq 10 33); do
  case $((n % 3)) in
    0) write_help "$many/F$n.txt" "Topic $n, 1, 2, 0" "Text $n.
" ;;
    1) write_help "$many/F$n.txt" "Topic $n, 1, 2, 0" "$wide
$wide $n
" ;;
    2) printf '{{ Contents, 1, 1, 0}\nText.\n{{ Topic %s, 1, x, 0}\nMore.\n{{ Last, 1, 3, y}\nEnd.\n' "$n" >"$many/F$n.txt" ;;
  esac
done
# Each file's diagnostics from a run of its own, and the index ravelo writes
# for it alone (for a text without errors).
for text in "$many"/F*.txt; do
  name="$(basename "$text")"
  (cd "$many" && ravelo-check --no-index "$name" 2>&1) >"$work/alone/${name%.txt}.diag"
  cp "$text" "$work/alone/"
  (cd "$work/alone" && ravelo "$name" >/dev/null 2>&1)
done
run "$many" -j8 -k
# Each diagnostic line with the file of the command it came out under.
awk '/^ravelo-check --no-index / { under = $3; next }
     /^ravelo / { under = $2; next }
     /^F[0-9]+\.txt:[0-9]+:[0-9]+: / { print under "\t" $0 }' "$work/out" >"$work/under"
bad=0
for text in "$many"/F*.txt; do
  name="$(basename "$text")"
  base="${name%.txt}"
  if ! diff -q <(awk -F'\t' -v f="$name" '$1 == f { print $2 }' "$work/under") "$work/alone/$base.diag" >/dev/null; then
    echo "     $name: its diagnostics under its command differ from its own run"; bad=1
  fi
  if ! grep -q ': error: ' "$work/alone/$base.diag"; then
    cmp -s "$many/$base.hnx" "$work/alone/$base.hnx" || { echo "     $base.hnx is not ravelo's"; bad=1; }
  elif [ -e "$many/$base.hnx" ]; then
    echo "     $base.hnx of a text with errors"; bad=1
  fi
done
if [ "$status" = 2 ] && [ "$bad" = 0 ]; then
  ok "make -j8 -k: every file's diagnostics under its own command, every index ravelo's"
else
  fail "make -j8 -k over many files: status $status"; show
fi

# Without -k make stops at the first file with an error (F10 has warnings,
# F11 errors, F12 is clean): the files after it are not compiled.
rm -f "$many"/*.hnx
run "$many"
if [ "$status" = 2 ] && [ -f "$many/F10.hnx" ] && ! [ -e "$many/F11.hnx" ] && ! [ -e "$many/F12.hnx" ] &&
   ! grep -q 'F12.txt' "$work/out"; then
  ok "make without -k stops at the first file with an error"
else
  fail "make without -k: status $status"; show
fi

# vim's :make, with the errorformat line the README gives, in the help's
# folder and from the one above it (make -C, whose directory lines vim
# follows): the quickfix list holds the help files' diagnostics at their
# files, lines and columns, nothing of make's, and :make goes to the first.
if ! command -v vim >/dev/null 2>&1; then
  # CI installs vim: there the case must run.
  if [ -n "${CI:-}" ]; then fail "vim is not installed"; else echo "skip vim's :make: vim is not installed"; fi
else
  setting="$(grep -m1 '^    :set errorformat^=' "$source_dir/README.md" | sed 's/^    //')"
  [ -n "$setting" ] || fail "the README gives no errorformat line for :make"
  editor="$work/editor"
  mkdir "$editor"
  cp "$source_dir/examples/Makefile" "$source_dir/examples/Texted.txt" "$editor/"
  cp "$many/F14.txt" "$many/F17.txt" "$editor/"
  (cd "$editor" && ravelo-check --no-index F14.txt F17.txt 2>&1) |
    awk -F: -v dir="$editor" '{ print "1 " dir "/" $1 " " $2 " " $3 }' >"$work/want_qf"
  head -n1 "$work/want_qf" | sed 's/^1 /cursor /' >>"$work/want_qf"
  for place in "$editor|make -k" "$work|make -k -C editor"; do
    dir="${place%%|*}" command="${place#*|}"
    cat >"$work/make.vim" <<EOF
$setting
silent $command
let lines = []
for entry in getqflist()
  if entry.valid
    call add(lines, '1 ' . fnamemodify(bufname(entry.bufnr), ':p') . ' ' . entry.lnum . ' ' . entry.col)
  endif
endfor
call add(lines, 'cursor ' . expand('%:p') . ' ' . line('.') . ' ' . col('.'))
call writefile(lines, '$work/got_qf')
qall!
EOF
    rm -f "$work/got_qf" "$editor"/*.hnx
    (cd "$dir" && timeout 60 vim -Nu NONE -i NONE -es -S "$work/make.vim" </dev/null >/dev/null 2>&1)
    if [ "$(wc -l <"$work/want_qf")" -ge 3 ] && diff "$work/want_qf" "$work/got_qf"; then
      ok "vim's :$command lists each diagnostic at its file, line and column, and goes to the first"
    else
      fail "vim's :$command"; cat "$work/got_qf" 2>/dev/null
    fi
  done
fi

exit "$failed"
