# What the picture scripts (docs/make-colorpick-picture.sh and
# docs/make-ravelo-view-picture.sh) share: a real terminal emulator, xterm,
# on a virtual X server, and the keys sent to it. Sourced by them, not run.
# Needs the Debian packages xvfb, xterm, xdotool, imagemagick (import) and
# fonts-dejavu-core.

for tool in Xvfb xterm xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

# A scratch folder named after the picture ($1 of picture_begin), removed at
# the end with the terminal and the server.
xvfb_pid=""
xterm_pid=""
picture_cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
picture_begin() {
  work="$(mktemp -d "/tmp/$1-picture.XXXXXX")"
  trap picture_cleanup EXIT
}

# Starts the server on a display number nobody uses, chosen by the server
# itself, and then xterm, 80 columns by $1 rows, running "$work/run.sh";
# $window is its window id, which tells import which window to take.
picture_start_terminal() {
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  env LANG=C.UTF-8 COLORTERM=truecolor TERM=xterm-256color \
    xterm -geometry "80x$1+0+0" -fa 'DejaVu Sans Mono' -fs 12 -bg black -fg '#aaaaaa' -b 6 \
    -xrm 'XTerm*allowSendEvents: true' \
    -e sh -c 'echo "$WINDOWID" > "$0/window"; exec sh "$0/run.sh"' "$work" &
  xterm_pid=$!
  for _ in $(seq 100); do [ -s "$work/window" ] && break; sleep 0.05; done
  window="$(cat "$work/window")"
  sleep 1
}

# xterm takes the keys that xdotool sends to its window (allowSendEvents);
# xdotool's complaint about the virtual server's input focus is noise.
press() { xdotool key --window "$window" "$@" 2>/dev/null; }
