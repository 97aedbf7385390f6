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
source "$here/terminal-picture.sh"
picture_begin colorpick

# What the terminal runs: a command line as a user would see it, then
# colorpick, then the next prompt.
cat >"$work/run.sh" <<SCRIPT
printf '\$ colorpick\n'
"$colorpick"
printf '\$ '
sleep 60
SCRIPT
picture_start_terminal 24

press Right Tab Down
sleep 1
import -window "$window" "$output"
press Escape
sleep 1
import -window "$window" "$result"
echo "wrote $output and $result"
