#!/usr/bin/env bash
# Makes docs/colorpick.png: colorpick in a real terminal emulator (xterm on
# a virtual X server), 80 columns by 24 rows, after the keys Right, Tab and
# Down, so that the window colour is 23 and the bar colour 3; and
# docs/colorpick-result.png: the same terminal after Escape, the shell's
# screen back and the two numbers written below it.
# Needs the Debian packages xvfb, xterm, xdotool, imagemagick (import) and
# fonts-dejavu-core, and a build of colorpick.
# Usage: docs/make-colorpick-picture.sh [COLORPICK_BINARY [OUTPUT_PNG]]
# (the second picture is named after the first, with "-result").
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
colorpick="$(realpath "${1:-$here/../build/colorpick/colorpick}")"
output="$(realpath -m "${2:-$here/colorpick.png}")"
result="${output%.png}-result.png"
for tool in Xvfb xterm xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d /tmp/colorpick-picture.XXXXXX)"
xvfb_pid=""
xterm_pid=""
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display number nobody uses, chosen by the server itself.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(cat "$work/display")"

# What the terminal runs: a command line as a user would see it, then
# colorpick, then the next prompt; the window id tells import which window
# to take.
cat >"$work/run.sh" <<SCRIPT
echo "\$WINDOWID" > "$work/window"
printf '\$ colorpick\n'
"$colorpick"
printf '\$ '
sleep 60
SCRIPT
env LANG=C.UTF-8 COLORTERM=truecolor TERM=xterm-256color \
  xterm -geometry 80x24+0+0 -fa 'DejaVu Sans Mono' -fs 12 -bg black -fg '#aaaaaa' -b 6 \
  -xrm 'XTerm*allowSendEvents: true' -e sh "$work/run.sh" &
xterm_pid=$!
for _ in $(seq 100); do [ -s "$work/window" ] && break; sleep 0.05; done
window="$(cat "$work/window")"
sleep 1

# xterm takes the keys that xdotool sends to its window (allowSendEvents);
# xdotool's complaint about the virtual server's input focus is noise.
press() { xdotool key --window "$window" "$@" 2>/dev/null; }
press Right Tab Down
sleep 1
import -window "$window" "$output"
press Escape
sleep 1
import -window "$window" "$result"
echo "wrote $output and $result"
