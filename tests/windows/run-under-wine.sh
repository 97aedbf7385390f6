#!/usr/bin/env bash
# Runs the Windows build under Wine: its unit tests through ctest, then the
# real ravelo.exe and ravelo-check.exe against the Linux build's programs,
# and colorpick.exe and ravelo-view.exe on the console against the Linux
# programs in a tmux pane.
# For every fixture the index file, the report, the exit status and the
# console's rows (or ravelo-check's diagnostics) must be the Linux build's,
# byte for byte. Besides: a read-only index is kept and a hidden one stays
# hidden, a run ended while its new index is pending (Ctrl+C, or killed)
# leaves the old index alone and nothing beside it, names outside ASCII
# work (a printer file's too), each index name with "\" or a drive goes
# where the system reads it, every device name is no regular file, and,
# when a local print spooler runs, a report reaches it through Wine's
# spooler.
#
# Usage: run-under-wine.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR SOURCE_DIR
#
# One Wine server serves the whole run: started alone, every Wine program
# would start its own and keep ctest's output pipe open for seconds after
# it ends. Wine runs without a display, in a prefix of its own that goes
# at the end, and never offers to install Mono or Gecko.
set -u
windows_build="$(realpath "$1")"
linux_build="$(realpath "$2")"
source_dir="$(realpath "$3")"
ravelo_exe="$windows_build/compiler/ravelo.exe"
check_exe="$windows_build/checker/ravelo-check.exe"
ravelo_linux="$linux_build/compiler/ravelo"
check_linux="$linux_build/checker/ravelo-check"

work="$(mktemp -d /tmp/ravelo_wine.XXXXXX)"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The same language on both sides, and names in UTF-8, which Wine then
# reads as the Unix file names.
export LC_ALL=C.UTF-8

finish() {
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$WINEPREFIX"
setsid -f wineserver -p
if ! wineboot -i >"$work/wineboot.log" 2>&1; then
  echo "wineboot failed:"; cat "$work/wineboot.log"; exit 1
fi

failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

echo "== unit tests under Wine"
# With many programs starting at once, Wine now and then fails one before
# its first line of output (seen as a test failed in no time with nothing
# printed, which passes alone): a failed test gets one more run.
if ! ctest --test-dir "$windows_build" --output-on-failure --timeout 300 -j"$(nproc)" --repeat until-pass:2; then
  failed=1
fi

echo "== ravelo.exe and ravelo-check.exe against the Linux build"

# fresh_sides NAME FILE: empty working folders for the two builds, each
# holding a copy of FILE as NAME.
fresh_sides() {
  local side
  for side in linux windows; do
    rm -rf "$work/$side"
    mkdir -p "$work/$side"
    cp "$2" "$work/$side/$1"
  done
}

# run_both NAME FILE [ARGS...]: compiles FILE (copied in as NAME) with both
# builds, each in a directory of its own, with the reports to the file
# $printer (report.prn unless set), and compares everything they leave. The
# help file is the first argument.
run_both() {
  local name="$1" file="$2"
  shift 2
  fresh_sides "$name" "$file"
  (cd "$work/linux" && RAVELO_PRINTER="${printer:-report.prn}" "$ravelo_linux" "$name" "$@" </dev/null >console.txt 2>&1
   echo $? >status)
  (cd "$work/windows" && RAVELO_PRINTER="${printer:-report.prn}" wine "$ravelo_exe" "$name" "$@" </dev/null >console.txt 2>&1
   echo $? >status)
  local what
  for what in status console.txt "${name%.*}.hnx" report.prn; do
    if [ -e "$work/linux/$what" ] || [ -e "$work/windows/$what" ]; then
      if ! cmp -s "$work/linux/$what" "$work/windows/$what"; then
        fail "ravelo $name $*${printer:+ (RAVELO_PRINTER=$printer)}: $what differs"
        diff <(od -c "$work/linux/$what" 2>&1) <(od -c "$work/windows/$what" 2>&1) | head -20
        return
      fi
    fi
  done
  ok "ravelo $name $*${printer:+ (RAVELO_PRINTER=$printer)}: status $(cat "$work/linux/status"), index, report and console rows as on Linux"
}

# check_both NAME FILE [ARGS...]: ravelo-check on FILE beside the index
# ravelo made of it, with both builds: status, standard output and
# diagnostics the same.
check_both() {
  local name="$1" file="$2"
  shift 2
  fresh_sides "$name" "$file"
  local side
  for side in linux windows; do
    (cd "$work/$side" && "$ravelo_linux" "$name" </dev/null >/dev/null 2>&1)
  done
  (cd "$work/linux" && "$check_linux" "$@" "$name" </dev/null >out.txt 2>err.txt; echo $? >status)
  (cd "$work/windows" && wine "$check_exe" "$@" "$name" </dev/null >out.txt 2>err.txt; echo $? >status)
  local what
  for what in status out.txt err.txt; do
    if ! cmp -s "$work/linux/$what" "$work/windows/$what"; then
      fail "ravelo-check $* $name: $what differs"
      diff "$work/linux/$what" "$work/windows/$what" | head -20
      return
    fi
  done
  ok "ravelo-check${*:+ $*} $name: status $(cat "$work/linux/status"), output as on Linux"
}

fixtures="$work/fixtures"
mkdir -p "$fixtures"
# Line ends and bytes that a text-mode stream would change: LF alone, a
# byte 0x1A (the end of a text file to the C run-time), CR LF.
printf 'Lines that end in LF alone\n{{ One, 1, 1, 0}\nText\x1a with a stop byte\n{{ Two, 1, 2, 0}\nMore\n' \
  >"$fixtures/bytes.txt"
: >"$fixtures/empty.txt"
# The most topics an index holds, and one more.
for count in 250 251; do
  for ((i = 0; i < count; ++i)); do printf '{{ Topic%d, 1, %d, 0}\r\ntext\r\n' "$i" "$((i % 100))"; done \
    >"$fixtures/topics$count.txt"
done

cases=("$source_dir/examples/Texted.txt" "$source_dir/checker/testdata/Mistakes.txt"
       "$source_dir"/tests/fuzz/corpus/help_scan/* "$source_dir"/tests/fuzz/corpus/report/*
       "$source_dir"/tests/fuzz/corpus/ravelo_check/* "$fixtures"/*)
for file in "${cases[@]}"; do
  base="$(basename "$file")"
  name="${base%.txt}.txt"
  run_both "$name" "$file"
  run_both "$name" "$file" -pu -ps
  if [ -x "$check_exe" ]; then
    check_both "$name" "$file"
    check_both "$name" "$file" --json
  fi
done
run_both "Texted.txt" "$source_dir/examples/Texted.txt" -ps -pu
# ravelo-check's repairs, their diff and the CI formats: the same words,
# status and bytes written as on Linux (the repaired file through the
# Windows file layer).
if [ -x "$check_exe" ]; then
  printf '\xef\xbb\xbf{{Main, 1, 1, 0}\r\nCaf\xc3\xa9 open {\n{ Keys, 1, 2, 0}\rtext\x1a' \
    >"$fixtures/repairs.txt"
  for options in "--fix" "--fix --diff"; do
    # shellcheck disable=SC2086
    check_both repairs.txt "$fixtures/repairs.txt" $options
    if cmp -s "$work/linux/repairs.txt" "$work/windows/repairs.txt"; then ok "ravelo-check $options: the file as on Linux"
    else fail "ravelo-check $options: the file differs from Linux's"; fi
  done
  for format in github sarif; do
    check_both Mistakes.txt "$source_dir/checker/testdata/Mistakes.txt" --format=$format
  done
fi
# Printers that are refused or cannot be opened, as on Linux: the index
# file itself, the file the console goes to, a folder that does not exist
# (the printer prompt, which the end of input answers with Escape).
for printer in Texted.hnx console.txt missing/report.prn; do
  run_both "Texted.txt" "$source_dir/examples/Texted.txt" -ps
done
unset printer
# A device: NUL takes the report.
rm -rf "$work/windows"; mkdir -p "$work/windows"; cp "$source_dir/examples/Texted.txt" "$work/windows/"
(cd "$work/windows" && RAVELO_PRINTER=NUL wine "$ravelo_exe" Texted.txt -ps </dev/null >console.txt; echo $? >status)
if [ "$(cat "$work/windows/status")" = 0 ] && grep -q "Ravelo printing" "$work/windows/console.txt"; then
  ok "the report to the device NUL"
else
  fail "the report to the device NUL"; cat "$work/windows/console.txt"
fi

# Without arguments: the usage message and its status.
(cd "$work/linux" && "$ravelo_linux" </dev/null >usage.txt; echo $? >>usage.txt)
(cd "$work/windows" && wine "$ravelo_exe" </dev/null >usage.txt; echo $? >>usage.txt)
if cmp -s "$work/linux/usage.txt" "$work/windows/usage.txt"; then ok "ravelo: usage"; else fail "ravelo: usage"; fi
if [ -x "$check_exe" ]; then
  for side in linux windows; do (cd "$work/$side" && "$ravelo_linux" Texted.txt >/dev/null); done
  # An ASCII table on both sides: Wine's code page in the C locale is not UTF-8.
  (cd "$work/linux" && LC_ALL=C "$check_linux" --dump Texted.hnx >dump.txt; echo $? >>dump.txt)
  (cd "$work/windows" && LC_ALL=C wine "$check_exe" --dump Texted.hnx >dump.txt; echo $? >>dump.txt)
  if cmp -s "$work/linux/dump.txt" "$work/windows/dump.txt"; then ok "ravelo-check --dump"; else
    fail "ravelo-check --dump"; diff "$work/linux/dump.txt" "$work/windows/dump.txt" | head; fi
fi

# Standard output closed at the start (a handle the process does not
# have): the help and the version cannot be written there, so the status
# and the message are those of a full disk, as on Linux. ravelo-check's
# run-time refuses the first write, before any error number is kept, so
# its message ends after "standard output".
for side in linux windows; do rm -rf "$work/$side"; mkdir -p "$work/$side"; done
for option in --help --version; do
  ("$ravelo_linux" "$option" >&-; echo $?) >"$work/linux/closed.txt" 2>&1
  (wine "$ravelo_exe" "$option" >&-; echo $?) >"$work/windows/closed.txt" 2>&1
  if cmp -s "$work/linux/closed.txt" "$work/windows/closed.txt"; then ok "ravelo $option, standard output closed"
  else fail "ravelo $option, standard output closed"; diff "$work/linux/closed.txt" "$work/windows/closed.txt"; fi
  if [ -x "$check_exe" ]; then
    (wine "$check_exe" "$option" >&-; echo $?) >"$work/windows/closed.txt" 2>&1
    if [ "$(cat "$work/windows/closed.txt")" = $'ravelo-check: cannot write to standard output\n2' ]; then
      ok "ravelo-check $option, standard output closed"
    else fail "ravelo-check $option, standard output closed"; cat "$work/windows/closed.txt"; fi
  fi
done

# Files ravelo-check cannot read: the same words and status.
for side in linux windows; do rm -rf "$work/$side"; mkdir -p "$work/$side/folder"; done
(cd "$work/linux" && "$check_linux" missing.txt folder; echo $? ) >"$work/linux/out.txt" 2>&1
(cd "$work/windows" && wine "$check_exe" missing.txt folder; echo $? ) >"$work/windows/out.txt" 2>&1
if cmp -s "$work/linux/out.txt" "$work/windows/out.txt"; then ok "ravelo-check on a missing file and a directory"
else fail "ravelo-check on a missing file and a directory"; diff "$work/linux/out.txt" "$work/windows/out.txt"; fi

# Colours on a console: Wine makes a console of the terminal in a tmux
# pane, and ravelo-check colours its severities there by itself (off a
# console, above, it wrote none, as on Linux).
if [ -x "$check_exe" ] && command -v tmux >/dev/null 2>&1; then
  rm -rf "$work/windows"; mkdir -p "$work/windows"
  cp "$source_dir/checker/testdata/Mistakes.txt" "$work/windows/"
  socket="ravelo-wine-$$"
  # A pane's command ends by setting the pane's title: tmux takes in a
  # pane's output in order, so once the title shows, the pane shows all the
  # command wrote (the status file says nothing of what tmux has read).
  mark_ended="printf '\\033]2;ended\\033\\\\'"
  pane_ended() { [ "$(tmux -L "$socket" display -p '#{pane_title}' 2>/dev/null)" = ended ]; }
  tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 50 \
    "cd '$work/windows' && wine '$check_exe' Mistakes.txt; echo \"status \$?\" >status; $mark_ended; sleep 60"
  for _ in $(seq 1 300); do pane_ended && break; sleep 0.1; done
  pane="$(tmux -L "$socket" capture-pane -e -p -S -50)"
  tmux -L "$socket" kill-server
  if [ "$(cat "$work/windows/status" 2>/dev/null)" = "status 1" ] && grep -qF $'\e[1m\e[31merror:' <<<"$pane"; then
    ok "ravelo-check colours its errors on a console"
  else
    fail "ravelo-check on a console: $(cat "$work/windows/status" 2>/dev/null)"; echo "$pane" | head -5
  fi
  # ravelo on a console writes its progress as on a terminal: the screen
  # shows what it shows on Linux.
  for side in linux windows; do
    rm -rf "$work/$side"; mkdir -p "$work/$side"; cp "$source_dir/examples/Texted.txt" "$work/$side/"
    run="$ravelo_linux"; [ "$side" = windows ] && run="wine '$ravelo_exe'"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 10 \
      "cd '$work/$side' && $run Texted.txt; echo \"status \$?\" >status; $mark_ended; sleep 60"
    for _ in $(seq 1 300); do pane_ended && break; sleep 0.1; done
    tmux -L "$socket" capture-pane -p | sed '/^$/d' >"$work/$side/screen.txt"
    tmux -L "$socket" kill-server
  done
  if cmp -s "$work/linux/screen.txt" "$work/windows/screen.txt" && cmp -s "$work/linux/status" "$work/windows/status"; then
    ok "ravelo on a console: \"$(tail -n 1 "$work/windows/screen.txt")\" as on a Linux terminal"
  else
    fail "ravelo on a console"; diff "$work/linux/screen.txt" "$work/windows/screen.txt"
  fi
  # The printer prompt reads its keys from the console: Escape gives up
  # (Wine's console holds a lone ESC until the next key, so it is pressed
  # twice), and Ctrl+C is the console's control event, which ends the run
  # as Windows ends it.
  for keys in "Escape Escape" C-c; do
    rm -rf "$work/windows"; mkdir -p "$work/windows"; cp "$source_dir/examples/Texted.txt" "$work/windows/"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 10 \
      "cd '$work/windows' && RAVELO_PRINTER=missing/report.prn wine '$ravelo_exe' Texted.txt -ps; echo \"status \$?\" >status; sleep 60"
    for _ in $(seq 1 300); do
      tmux -L "$socket" capture-pane -p | grep -q "Printer error" && break
      sleep 0.1
    done
    # shellcheck disable=SC2086  # the keys are words
    tmux -L "$socket" send-keys $keys
    for _ in $(seq 1 300); do [ -s "$work/windows/status" ] && break; sleep 0.1; done
    tmux -L "$socket" kill-server
    want="status 1"; [ "$keys" = C-c ] && want="status 58"
    if [ "$(cat "$work/windows/status" 2>/dev/null)" = "$want" ]; then
      ok "the printer prompt on a console, $keys: $want"
    else
      fail "the printer prompt on a console, $keys: $(cat "$work/windows/status" 2>/dev/null)"
    fi
  done
else
  echo "skip the programs on a console: no tmux"
fi

# ravelo-view without a console, and colorpick's answers without one: the
# same output, diagnostics and status as on Linux. The colours come in on
# standard input from a pipe and from a file, in colorpick's forms.
view_linux="$linux_build/viewer/ravelo-view"
view_both() {
  local input="$1"
  shift
  for side in linux windows; do
    rm -rf "$work/$side"; mkdir -p "$work/$side"; cp "$source_dir/examples/Texted.txt" "$work/$side/"
    (cd "$work/$side" && "$ravelo_linux" Texted.txt </dev/null >/dev/null)
    printf "$input" >"$work/$side/colors.txt"
  done
  (cd "$work/linux" && "$view_linux" "$@" <colors.txt >out.txt 2>err.txt; echo $? >status)
  (cd "$work/windows" && wine "$windows_build/viewer/ravelo-view.exe" "$@" <colors.txt >out.txt 2>err.txt; echo $? >status)
  for what in status out.txt err.txt; do
    if ! cmp -s "$work/linux/$what" "$work/windows/$what"; then
      fail "ravelo-view $*: $what differs"; diff "$work/linux/$what" "$work/windows/$what" | head -10; return
    fi
  done
  ok "ravelo-view $*: status $(cat "$work/linux/status"), output as on Linux"
}
if [ -x "$windows_build/viewer/ravelo-view.exe" ]; then
  view_both "" --print Texted.txt
  view_both "" --print --topic Files Texted.txt
  view_both "" --outline Texted.txt
  view_both "" --print --topic Nowhere Texted.txt
  view_both "" --print Missing.txt
  view_both "" --colors - --print Texted.txt
  view_both 'set WINDOW_COLOR=23\r\nset BAR_COLOR=3\r\n' --colors - --print Texted.txt
  view_both '$WINDOW_COLOR = 23\n$BAR_COLOR = 3\n' --colors colors.txt --outline Texted.txt
  # From a pipe: read to its end.
  rm -rf "$work/windows"; mkdir -p "$work/windows"; cp "$source_dir/examples/Texted.txt" "$work/windows/"
  (cd "$work/windows" && "$ravelo_linux" Texted.txt </dev/null >/dev/null
   printf 'Window color = 23\nBar color = 3\n' | wine "$windows_build/viewer/ravelo-view.exe" --colors - --outline Texted.txt \
     >out.txt 2>&1; echo $? >status)
  if [ "$(cat "$work/windows/status")" = 0 ] && cmp -s "$work/windows/out.txt" <(cd "$work/windows" && "$view_linux" --outline Texted.txt); then
    ok "ravelo-view --colors - from a pipe"
  else
    fail "ravelo-view --colors - from a pipe"; cat "$work/windows/out.txt"
  fi
  for option in --version --help --shell=zsh; do
    ("$linux_build/colorpick/colorpick" "$option" </dev/null; echo $?) >"$work/linux/out.txt" 2>&1
    (wine "$windows_build/colorpick/colorpick.exe" "$option" </dev/null; echo $?) >"$work/windows/out.txt" 2>&1
    if cmp -s "$work/linux/out.txt" "$work/windows/out.txt"; then ok "colorpick $option as on Linux"
    else fail "colorpick $option"; diff "$work/linux/out.txt" "$work/windows/out.txt"; fi
  done
fi

# colorpick and ravelo-view on the console: tests/windows/console_driver.exe
# runs each on the console it shares under Wine (a tmux pane gives Wine
# its console), types the keys into the console's input and reads the
# cells and attributes back after each; screen_dump records the Linux
# program in a tmux pane the same way. The records, the exit status and
# the standard output must be the same, and the console is given back as
# it was (the driver notes it in its record when it is not).
driver_exe="$windows_build/tests/windows/console_driver.exe"
screen_dump="$linux_build/tests/windows/screen_dump"
colorpick_exe="$windows_build/colorpick/colorpick.exe"
view_exe="$windows_build/viewer/ravelo-view.exe"
# on_console NAME KEYS LINUX_PROGRAM WINDOWS_PROGRAM [ARGS...]: both
# programs run with ARGS in folders holding Texted.txt and its index (and
# the files named in $console_files, for the keys' save= steps).
on_console() {
  local name="$1" keys="$2" linux_program="$3" windows_program="$4"
  shift 4
  local side
  for side in linux windows; do
    rm -rf "$work/$side"; mkdir -p "$work/$side"; cp "$source_dir/examples/Texted.txt" "$work/$side/"
    # shellcheck disable=SC2086  # the names are words
    [ -n "${console_files:-}" ] && cp $console_files "$work/$side/"
    (cd "$work/$side" && "$ravelo_linux" Texted.txt </dev/null >/dev/null)
  done
  (cd "$work/linux" && "$screen_dump" screens.txt stdout.txt "$keys" "$linux_program" "$@")
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
    "cd '$work/windows' && wine '$driver_exe' screens.txt stdout.txt '$keys' '$windows_program' $*; $mark_ended; sleep 60"
  for _ in $(seq 1 600); do pane_ended && break; sleep 0.1; done
  tmux -L "$socket" kill-server
  local what
  for what in screens.txt stdout.txt; do
    if ! cmp -s "$work/linux/$what" "$work/windows/$what"; then
      fail "$name on the console, keys $keys: $what differs from Linux"
      diff "$work/linux/$what" "$work/windows/$what" | head -30
      return
    fi
  done
  if grep -q '^== .*: the file was not changed$' "$work/windows/screens.txt"; then
    fail "$name on the console, keys $keys: $(grep '^== .*: the file was not changed$' "$work/windows/screens.txt")"
    return
  fi
  ok "$name on the console, keys $keys: $(grep -c '^== ' "$work/windows/screens.txt") records of screens and status as on Linux"
}
if [ -x "$driver_exe" ] && [ -x "$screen_dump" ] && command -v tmux >/dev/null 2>&1; then
  socket="ravelo-wine-$$"
  mark_ended="printf '\\033]2;ended\\033\\\\'"
  pane_ended() { [ "$(tmux -L "$socket" display -p '#{pane_title}' 2>/dev/null)" = ended ]; }
  # The README's keys: the result is the same, and so is each screen.
  on_console colorpick Right,Tab,Down,Escape "$linux_build/colorpick/colorpick" "$colorpick_exe"
  on_console "colorpick --shell=cmd" Left,Up,Up,Tab,Right,Return,Escape \
    "$linux_build/colorpick/colorpick" "$colorpick_exe" --shell=cmd
  # Down two menus and back, and the end.
  on_console ravelo-view Return,Down,Return,Down,Escape,Escape,q \
    "$linux_build/viewer/ravelo-view" "$view_exe" Texted.txt
  on_console "ravelo-view at a topic" PageDown,End,Home,Escape \
    "$linux_build/viewer/ravelo-view" "$view_exe" --window 30 --bar 71 --topic Files Texted.txt
  # A new window size (the driver sets the console's, tmux the pane's): the
  # screen moves to its new place, and ravelo-view lays its window out anew.
  on_console "colorpick resized" Right,size=90x30,Down,size=80x5,Tab,Escape \
    "$linux_build/colorpick/colorpick" "$colorpick_exe"
  on_console "ravelo-view resized" Return,size=100x30,Down,Return,size=60x20,Escape,q \
    "$linux_build/viewer/ravelo-view" "$view_exe" Texted.txt
  # --watch: the help file saved as editors save it (a new file renamed over
  # it), with a topic's text edited, with a header broken, removed, and with
  # the topic on the screen renamed away; each time the screen shows it as
  # on Linux. Windows polls for plain --watch too (Linux is told by inotify).
  watch_files="$work/watch"
  mkdir -p "$watch_files"
  sed 's/F5  Find /F5  Search/' "$source_dir/examples/Texted.txt" >"$watch_files/edited.txt"
  sed 's/{{ Blocks, 3, 2, 0}/{{ Blocks, 3, 2/' "$watch_files/edited.txt" >"$watch_files/broken.txt"
  sed 's/{{ Key summary, 2, 2, 0}/{{ Keys, 2, 2, 0}/' "$watch_files/edited.txt" >"$watch_files/renamed.txt"
  console_files="$watch_files/edited.txt $watch_files/broken.txt $watch_files/renamed.txt"
  on_console "ravelo-view --watch=poll" \
    'Return,Down,Return,save=Texted.txt<edited.txt,save=Texted.txt<broken.txt,remove=Texted.txt,save=Texted.txt<edited.txt,Escape,Escape,q' \
    "$linux_build/viewer/ravelo-view" "$view_exe" --watch=poll Texted.txt
  on_console "ravelo-view --watch" \
    'Return,Down,Return,save=Texted.txt<edited.txt,save=Texted.txt<renamed.txt,Return,Escape,Escape,q' \
    "$linux_build/viewer/ravelo-view" "$view_exe" --watch Texted.txt
  unset console_files
  # Ctrl+C is the console's control event: the program ends as Windows
  # ends it, and the one restore path gives the console back.
  for program in "$colorpick_exe" "$view_exe"; do
    rm -rf "$work/windows"; mkdir -p "$work/windows"; cp "$source_dir/examples/Texted.txt" "$work/windows/"
    (cd "$work/windows" && "$ravelo_linux" Texted.txt </dev/null >/dev/null)
    args=""; [ "$program" = "$view_exe" ] && args=Texted.txt
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
      "cd '$work/windows' && wine '$driver_exe' screens.txt stdout.txt Down,C-c '$program' $args; $mark_ended; sleep 60"
    for _ in $(seq 1 600); do pane_ended && break; sleep 0.1; done
    tmux -L "$socket" kill-server
    if [ "$(tail -n 1 "$work/windows/screens.txt" 2>/dev/null)" = "== status 3221225786" ]; then
      ok "$(basename "$program") ended by Ctrl+C on the console: status 0xC000013A, the console given back"
    else
      fail "$(basename "$program") ended by Ctrl+C: $(grep '^== ' "$work/windows/screens.txt" 2>/dev/null | tail -n 3)"
    fi
  done
else
  echo "skip colorpick and ravelo-view on the console: no driver, screen_dump or tmux"
fi

# A help file and an index named outside ASCII: the W calls see the names
# the user typed.
run_both "Über-ñame.txt" "$source_dir/examples/Texted.txt"
if [ -e "$work/windows/Über-ñame.hnx" ]; then ok "a name outside ASCII"; else fail "a name outside ASCII"; fi

# A printer file named outside ASCII: the variable is read in UTF-16,
# not in the ANSI code page, and the report in it is Linux's.
for side in linux windows; do
  rm -rf "$work/$side"; mkdir -p "$work/$side"; cp "$source_dir/examples/Texted.txt" "$work/$side/"
done
(cd "$work/linux" && RAVELO_PRINTER=report.prn "$ravelo_linux" Texted.txt -pu </dev/null >/dev/null)
(cd "$work/windows" && RAVELO_PRINTER='rapport é€.txt' wine "$ravelo_exe" Texted.txt -pu </dev/null >console.txt
 echo $? >status)
if [ "$(cat "$work/windows/status")" = 0 ] && cmp -s "$work/linux/report.prn" "$work/windows/rapport é€.txt"; then
  ok "a printer file named outside ASCII"
else
  fail "a printer file named outside ASCII"; cat "$work/windows/console.txt"; ls "$work/windows"
fi

# The help file and its index are one file (a link): refused as on Linux.
for side in linux windows; do
  rm -rf "$work/$side"; mkdir -p "$work/$side"
  cp "$source_dir/examples/Texted.txt" "$work/$side/Texted.txt"
  ln "$work/$side/Texted.txt" "$work/$side/Texted.hnx"
done
(cd "$work/linux" && "$ravelo_linux" Texted.txt </dev/null >console.txt; echo $? >>console.txt)
(cd "$work/windows" && wine "$ravelo_exe" Texted.txt </dev/null >console.txt; echo $? >>console.txt)
if cmp -s "$work/linux/console.txt" "$work/windows/console.txt" &&
   cmp -s "$work/windows/Texted.txt" "$source_dir/examples/Texted.txt"; then
  ok "a help file that is its own index is refused: $(head -n 1 "$work/windows/console.txt")"
else
  fail "a help file that is its own index"; cat "$work/linux/console.txt" "$work/windows/console.txt"
fi

# A read-only index is kept: the run says so and the file stays as it was
# (Wine shows a file without write permission as read-only).
rm -rf "$work/windows"; mkdir -p "$work/windows"
cp "$source_dir/examples/Texted.txt" "$work/windows/"
echo "old index" >"$work/windows/Texted.hnx"
chmod 444 "$work/windows/Texted.hnx"
(cd "$work/windows" && wine "$ravelo_exe" Texted.txt </dev/null >console.txt; echo $? >status)
if grep -q "index file cannot be created." "$work/windows/console.txt" && [ "$(cat "$work/windows/status")" = 1 ] &&
   [ "$(cat "$work/windows/Texted.hnx")" = "old index" ] &&
   [ "$(ls "$work/windows")" = "$(printf 'Texted.hnx\nTexted.txt\nconsole.txt\nstatus')" ]; then
  ok "a read-only index is kept"
else
  fail "a read-only index"; cat "$work/windows/console.txt"; ls -l "$work/windows"
fi

# A hidden index stays hidden when a run replaces it, as a Windows user may
# hide one; the attribute is set and read with the system's own attrib.
rm -rf "$work/windows"; mkdir -p "$work/windows"
cp "$source_dir/examples/Texted.txt" "$work/windows/"
echo "old index" >"$work/windows/Texted.hnx"
(cd "$work/windows" && wine cmd /c attrib +h Texted.hnx && wine "$ravelo_exe" Texted.txt </dev/null >console.txt
 echo $? >status)
attributes="$(cd "$work/windows" && wine cmd /c attrib Texted.hnx | tr -d '\000' | sed 's/[A-Za-z]:\\.*//')"
if [ "$(cat "$work/windows/status")" = 0 ] && [ "$(cat "$work/windows/Texted.hnx")" != "old index" ] &&
   grep -q H <<<"$attributes"; then
  ok "a hidden index is replaced and stays hidden"
else
  fail "a hidden index: status $(cat "$work/windows/status"), attributes '$attributes'"
fi

# Index names: on Windows "\" ends a folder as "/" does, and a drive's ":"
# ends one, so a dot in a folder's name is never taken. Each name's index
# goes where the name says, nothing else in the tree changes (the index
# d.hnx of another help file least of all), and ravelo-check then reads
# that index and finds it up to date.
names="$work/names"
rm -rf "$names"; mkdir -p "$names/run/d.x" "$names/run/v1.2" "$names/run/sub"
printf '{{ Main, 1, 1, 0}\r\nmain help\r\n' >"$names/run/d.txt"
(cd "$names/run" && "$ravelo_linux" d.txt >/dev/null)
for help in d.x/h v1.2/a a x p.txt; do printf '{{ Other, 1, 1, 0}\r\nother\r\n' >"$names/run/$help"; done
cp "$names/run/p.txt" "$names/reference.txt"
(cd "$names" && "$ravelo_linux" reference.txt >/dev/null)
# Every file of the tree but the index expected, with its checksum.
tree_but() { (cd "$names/run" && find . -type f ! -path "./$1" -exec md5sum {} + | sort); }
# The folder a run starts in (under run/), the name as typed, and the index
# it must give (from run/); Z: is the drive of the current folder.
while read -r folder name index; do
  rm -f "$names/run/$index"
  before="$(tree_but "$index")"
  (cd "$names/run/$folder" && wine "$ravelo_exe" "$name" </dev/null >"$names/console.txt" 2>&1
   echo $? >"$names/status")
  (cd "$names/run/$folder" && wine "$check_exe" "$name" </dev/null >"$names/check.txt" 2>&1
   echo $? >>"$names/status")
  if [ "$(cat "$names/status")" = $'0\n0' ] && cmp -s "$names/run/$index" "$names/reference.hnx" &&
     [ ! -s "$names/check.txt" ] && [ "$(tree_but "$index")" = "$before" ]; then
    ok "index name: $name in $folder gives $index, and ravelo-check reads it"
  else
    fail "index name: $name in $folder: want $index; status $(tr '\n' ' ' <"$names/status")"
    cat "$names/console.txt" "$names/check.txt"; diff <(echo "$before") <(tree_but "$index")
  fi
done <<'EOF'
. d.x\h d.x/h.hnx
. v1.2\a v1.2/a.hnx
sub ..\a a.hnx
. .\x x.hnx
. Z:x x.hnx
sub ..\d.x/h d.x/h.hnx
. p.txt p.hnx
EOF

# Device names, in any case and with any extension: not regular files, as
# NUL is, whether or not the device opens (CON without a console, LPT1
# without the port).
rm -rf "$work/windows"; mkdir -p "$work/windows"
for device in CON con.txt 'CON .txt' 'CONIN$' 'CONOUT$' PRN AUX NUL COM1 com9.txt LPT1 Lpt9.hnx; do
  (cd "$work/windows" && wine "$check_exe" "$device" </dev/null >out.txt 2>&1; echo $? >>out.txt
   wine "$ravelo_exe" "$device" </dev/null >console.txt 2>&1; echo $? >>console.txt)
  want="$(printf 'ravelo-check: %s: not a regular file; ravelo refuses it ("help file not found")\n2' "$device")"
  if [ "$(cat "$work/windows/out.txt")" = "$want" ] &&
     [ "$(cat "$work/windows/console.txt")" = "$(printf 'Ravelo... help file not found.\n1')" ]; then
    ok "the device name $device: not a regular file"
  else
    fail "the device name $device"; cat "$work/windows/out.txt" "$work/windows/console.txt"
  fi
done
[ "$(ls "$work/windows")" = "$(printf 'console.txt\nout.txt')" ] || fail "device names: files left: $(ls "$work/windows")"

# A run ended while its new index is pending: the messages of 250 broken
# headers fill a small output pipe that nobody reads, so the run waits with
# its index unfinished; then it gets Ctrl+C (Wine turns SIGINT into the
# console's control event) or is killed outright. Either way the old index
# stays and nothing is left beside it.
for how in INT KILL; do
  rm -rf "$work/windows"; mkdir -p "$work/windows"
  for ((i = 0; i < 250; ++i)); do printf '{{ Broken}\r\n'; done >"$work/windows/help.txt"
  echo "old index" >"$work/windows/help.hnx"
  result="$(cd "$work/windows" && python3 - "$ravelo_exe" "$how" <<'EOF'
import fcntl, os, signal, subprocess, sys, time
exe, how = sys.argv[1], sys.argv[2]
reader, writer = os.pipe()
fcntl.fcntl(writer, 1031, 4096)  # F_SETPIPE_SZ: one page
run = subprocess.Popen(["wine", exe, "help.txt"], stdin=subprocess.DEVNULL, stdout=writer)
os.close(writer)
pending = False
for _ in range(1500):
    if any(n.startswith("help.hnx.") for n in os.listdir(".")):
        pending = True
        break
    time.sleep(0.02)
run.send_signal(signal.SIGINT if how == "INT" else signal.SIGKILL)
status = run.wait()
os.close(reader)
# The system deletes the pending file when the ended run's handles are
# closed, which Wine's server does on its own time once the process is gone.
for _ in range(500):
    if not any(n.startswith("help.hnx.") for n in os.listdir(".")):
        break
    time.sleep(0.02)
print("pending" if pending else "never-pending", status, " ".join(sorted(os.listdir("."))))
EOF
)"
  # Ctrl+C ends a Windows program with STATUS_CONTROL_C_EXIT (0xC000013A).
  want_status=58
  [ "$how" = KILL ] && want_status=-9
  if [ "$result" = "pending $want_status help.hnx help.txt" ] && [ "$(cat "$work/windows/help.hnx")" = "old index" ]; then
    ok "SIG$how while the index is pending: the old index stays, nothing beside it"
  else
    fail "SIG$how while the index is pending: $result"
  fi
done

# The language server: one session (a file on disk in code page 437, its
# diagnostics, outline, hover and definition, shutdown and exit) gives the
# same bytes and status from both builds.
lsp_message() {
  local body="$1" LC_ALL=C
  printf 'Content-Length: %d\r\n\r\n%s' "${#body}" "$body"
}
mkdir -p "$work/lsp"
printf '{{ Main, 1, 1, 2}\r\n\311\315\273 caf\202 {\n{{ Keys, 3, 1, 0}\r\ntext\r\n' >"$work/lsp/Lsp.txt"
lsp_uri="file://$work/lsp/Lsp.txt"
lsp_doc="{\"uri\": \"$lsp_uri\"}"
{
  lsp_message '{"jsonrpc": "2.0", "id": 1, "method": "initialize", "params": {"capabilities": {}}}'
  lsp_message "{\"jsonrpc\": \"2.0\", \"method\": \"textDocument/didOpen\", \"params\": {\"textDocument\": {\"uri\": \"$lsp_uri\", \"languageId\": \"ravelo-help\", \"version\": 1, \"text\": \"{{ Main, 1, 1, 2}\\r\\n\\u2554\\u2550\\u2557 caf\\u00e9 {\\n{{ Keys, 3, 1, 0}\\r\\ntext\\r\\n\"}}}"
  lsp_message "{\"jsonrpc\": \"2.0\", \"id\": 2, \"method\": \"textDocument/documentSymbol\", \"params\": {\"textDocument\": $lsp_doc}}"
  lsp_message "{\"jsonrpc\": \"2.0\", \"id\": 3, \"method\": \"textDocument/hover\", \"params\": {\"textDocument\": $lsp_doc, \"position\": {\"line\": 2, \"character\": 4}}}"
  lsp_message "{\"jsonrpc\": \"2.0\", \"id\": 4, \"method\": \"textDocument/definition\", \"params\": {\"textDocument\": $lsp_doc, \"position\": {\"line\": 2, \"character\": 10}}}"
  lsp_message '{"jsonrpc": "2.0", "id": 5, "method": "shutdown"}'
  lsp_message '{"jsonrpc": "2.0", "method": "exit"}'
} >"$work/lsp/session.in"
(cd "$work/lsp" && "$check_linux" --lsp <session.in >linux.out 2>/dev/null; echo $? >linux.status)
(cd "$work/lsp" && wine "$check_exe" --lsp <session.in >windows.out 2>/dev/null; echo $? >windows.status)
if cmp -s "$work/lsp/linux.out" "$work/lsp/windows.out" && cmp -s "$work/lsp/linux.status" "$work/lsp/windows.status" &&
   grep -q 'uncounted-line' "$work/lsp/linux.out"; then
  ok "ravelo-check --lsp: a session's answers and status $(cat "$work/lsp/linux.status") as on Linux"
else
  fail "ravelo-check --lsp: the session differs from Linux's"
  diff <(tr '{' '\n' <"$work/lsp/linux.out") <(tr '{' '\n' <"$work/lsp/windows.out") | head -20
fi
# The Windows spooler: Wine hands the job to the local CUPS server, which
# keeps each job's document; the report in it must be the bytes the file
# printer gets. The help file's name is the job's title, this run's own.
if lpstat -r 2>/dev/null | grep -q 'is running' && lpstat -d 2>/dev/null | grep -q 'destination:'; then
  title="wine-spool-$$-$RANDOM.txt"
  rm -rf "$work/windows"; mkdir -p "$work/windows"
  cp "$source_dir/examples/Texted.txt" "$work/windows/$title"
  (cd "$work/windows" && RAVELO_PRINTER=report.prn "$ravelo_linux" "$title" -ps </dev/null >/dev/null)
  last_job() { lpstat -W all -o 2>/dev/null | sed -n 's/^[^ ]*-\([0-9][0-9]*\) .*/\1/p' | sort -n | tail -1; }
  before="$(last_job)"
  (cd "$work/windows" && wine "$ravelo_exe" "$title" -ps </dev/null >console.txt; echo $? >status)
  found=""
  for _ in $(seq 1 100); do
    for id in $(lpstat -W all -o 2>/dev/null | sed -n 's/^[^ ]*-\([0-9][0-9]*\) .*/\1/p'); do
      [ "$id" -gt "${before:-0}" ] || continue
      doc="$(printf '/var/spool/cups/d%05d-001' "$id")"
      if [ -f "$doc" ] && cmp -s "$doc" "$work/windows/report.prn"; then found=$id; fi
    done
    [ -n "$found" ] && break
    sleep 0.1
  done
  if [ -n "$found" ] && [ "$(cat "$work/windows/status")" = 0 ]; then
    ok "the report through Wine's spooler: job $found holds the report's bytes"
  else
    fail "the report through Wine's spooler: no job with the report's bytes"; cat "$work/windows/console.txt"
  fi
else
  echo "skip the spooler: no local print spooler with a default destination"
fi

# examples/build.cmd, run by cmd with the programs on the PATH: the text
# with errors is checked and not compiled, the other compiled, and the
# status says that one failed.
if [ -x "$check_exe" ]; then
  rm -rf "$work/windows"; mkdir -p "$work/windows"
  cp "$source_dir/examples/build.cmd" "$source_dir/examples/Texted.txt" "$source_dir/checker/testdata/Mistakes.txt" "$work/windows/"
  path="$(winepath -w "$windows_build/compiler" 2>/dev/null);$(winepath -w "$windows_build/checker" 2>/dev/null)"
  (cd "$work/windows" && WINEPATH="$path" wine cmd /c build.cmd </dev/null >console.txt 2>&1; echo $? >status)
  rm -rf "$work/linux"; mkdir -p "$work/linux"; cp "$source_dir/examples/Texted.txt" "$work/linux/"
  (cd "$work/linux" && "$ravelo_linux" Texted.txt </dev/null >/dev/null)
  if [ "$(cat "$work/windows/status")" = 1 ] && cmp -s "$work/linux/Texted.hnx" "$work/windows/Texted.hnx" &&
     [ ! -e "$work/windows/Mistakes.hnx" ] && grep -q '^Mistakes.txt:[0-9]*:[0-9]*: error:' "$work/windows/console.txt"; then
    ok "examples/build.cmd: Mistakes.txt checked and left, Texted.txt compiled as on Linux, status 1"
  else
    fail "examples/build.cmd: status $(cat "$work/windows/status")"; ls "$work/windows"; tail -5 "$work/windows/console.txt"
  fi
fi

# The zip (cpack -G ZIP in the Windows build), when it was made: its one
# folder holds the four programs, which need no DLL beyond the system's,
# the README, the licence when the source has one, and the manual pages as
# text; the programs unpacked from it run, and its ravelo writes the Linux
# index.
zips=("$windows_build"/ravelo-*-win64.zip)
if [ -f "${zips[0]}" ]; then
  zip_file="${zips[0]}"
  top="$(basename "$zip_file" .zip)"
  rm -rf "$work/zip"; mkdir -p "$work/zip"
  if ! (cd "$work/zip" && unzip -q "$zip_file"); then
    fail "the zip $(basename "$zip_file") does not unpack"
  else
    want="colorpick.exe doc/colorpick.1.txt doc/ravelo-check.1.txt doc/ravelo-view.1.txt doc/ravelo.1.txt doc/ravelo.5.txt README.md ravelo-check.exe ravelo-view.exe ravelo.exe"
    [ -f "$source_dir/LICENSE" ] && want="LICENSE $want"
    have="$(cd "$work/zip/$top" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
    if [ "$have" = "$(tr ' ' '\n' <<<"$want" | LC_ALL=C sort | tr '\n' ' ')" ]; then
      ok "the zip holds $top/ with: $want"
    else
      fail "the zip's contents: $have"
    fi
    # The system's own DLLs only: nothing of the compiler's run-time.
    for exe in "$work/zip/$top"/*.exe; do
      dlls="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u | tr '\n' ' ')"
      extra="$(tr ' ' '\n' <<<"$dlls" | grep -vxE 'KERNEL32.DLL|MSVCRT.DLL|SHELL32.DLL|ADVAPI32.DLL|USER32.DLL|WINSPOOL.DRV|' || true)"
      if [ -z "$extra" ]; then ok "$(basename "$exe") from the zip needs only $dlls"
      else fail "$(basename "$exe") from the zip needs $extra"; fi
    done
    for program in ravelo ravelo-check colorpick ravelo-view; do
      version="$(wine "$work/zip/$top/$program.exe" --version </dev/null 2>&1 | tr -d '\r')"
      if [[ "$version" =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]]; then ok "$program.exe from the zip: $version"
      else fail "$program.exe from the zip --version: $version"; fi
    done
    for side in linux windows; do
      rm -rf "$work/$side"; mkdir -p "$work/$side"; cp "$source_dir/examples/Texted.txt" "$work/$side/"
    done
    (cd "$work/linux" && "$ravelo_linux" Texted.txt </dev/null >console.txt 2>&1)
    (cd "$work/windows" && wine "$work/zip/$top/ravelo.exe" Texted.txt </dev/null >console.txt 2>&1
     wine "$work/zip/$top/ravelo-view.exe" --outline Texted.txt </dev/null >outline.txt 2>&1; echo $? >status)
    if cmp -s "$work/linux/Texted.hnx" "$work/windows/Texted.hnx" && cmp -s "$work/linux/console.txt" "$work/windows/console.txt" &&
       [ "$(cat "$work/windows/status")" = 0 ] &&
       cmp -s "$work/windows/outline.txt" <(cd "$work/linux" && "$view_linux" --outline Texted.txt); then
      ok "ravelo.exe from the zip writes the Linux index of the example, and ravelo-view.exe outlines it"
    else
      fail "the zip's ravelo.exe and ravelo-view.exe on the example"; cat "$work/windows/console.txt" "$work/windows/outline.txt"
    fi
  fi
else
  echo "skip the zip: none in $windows_build (cpack -G ZIP makes it)"
fi

exit "$failed"
