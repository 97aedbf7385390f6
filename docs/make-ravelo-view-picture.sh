#!/usr/bin/env bash
# Makes docs/ravelo-view.png: ravelo-view in a real terminal emulator (xterm
# on a virtual X server), 80 columns by 25 rows, on the README's Quick start
# file in the colours 23 (window) and 3 (bar), after Return and Down: the
# topic "Contents" with the entries of its menu under it, the bar on "Keys".
# Needs the Debian packages xvfb, xterm, xdotool, imagemagick (import) and
# fonts-dejavu-core, and a build of ravelo and ravelo-view.
# Usage: docs/make-ravelo-view-picture.sh [BUILD_DIR [OUTPUT_PNG]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(realpath "${1:-$here/../build}")"
output="$(realpath -m "${2:-$here/ravelo-view.png}")"
for tool in Xvfb xterm xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d /tmp/ravelo-view-picture.XXXXXX)"
xvfb_pid=""
xterm_pid=""
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The Quick start file, compiled.
cat >"$work/Myhelp.txt" <<'HELP'
{{ Contents, 1, 1, 2}
My program's help

  Choose a subject and press Return.

{{ Starting, 2, 1, 0}
Starting my program

  Type myprog and the name of a file.

{{ Keys, 2, 2, 0}
Keys

  F1 shows this help; Esc leaves it.
HELP
(cd "$work" && "$build/compiler/ravelo" Myhelp.txt >/dev/null)

# A display number nobody uses, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# What the terminal runs: ravelo-view in the folder of the help file; the
# window id tells import which window to take.
cat >"$work/run.sh" <<SCRIPT
echo "\$WINDOWID" > "$work/window"
cd "$work"
"$build/viewer/ravelo-view" --window 23 --bar 3 Myhelp.txt
sleep 60
SCRIPT
env LANG=C.UTF-8 COLORTERM=truecolor TERM=xterm-256color \
  xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 12 -bg black -fg '#aaaaaa' -b 6 \
  -xrm 'XTerm*allowSendEvents: true' -e sh "$work/run.sh" &
xterm_pid=$!
for _ in $(seq 100); do [ -s "$work/window" ] && break; sleep 0.05; done
window="$(cat "$work/window")"
sleep 1

# xterm takes the keys that xdotool sends to its window (allowSendEvents);
# xdotool's complaint about the virtual server's input focus is noise.
press() { xdotool key --window "$window" "$@" 2>/dev/null; }
press Return
sleep 0.3
press Down
sleep 1
import -window "$window" "$output"
press q
echo "wrote $output"
