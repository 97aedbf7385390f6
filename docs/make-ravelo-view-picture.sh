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
source "$here/terminal-picture.sh"
picture_begin ravelo-view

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

# What the terminal runs: ravelo-view in the folder of the help file.
cat >"$work/run.sh" <<SCRIPT
cd "$work"
"$build/viewer/ravelo-view" --window 23 --bar 3 Myhelp.txt
sleep 60
SCRIPT
picture_start_terminal 25

press Return
sleep 0.3
press Down
sleep 1
import -window "$window" "$output"
press q
echo "wrote $output"
