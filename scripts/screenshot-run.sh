#!/usr/bin/env bash
# Usage: scripts/screenshot-run.sh <program> <png> [seconds]
# Runs a program of the project on an X display and saves a screenshot of what it shows once it
# has settled (after [seconds], default 3, or when it ends by itself), cropped to the windows.
# Without a display (DISPLAY unset) a virtual one (Xvfb, 1280x800x24) is started for the run and
# stopped afterwards; it does not reset when its last client leaves, so that a program that
# looks at the display before it opens its window still finds it. The program is ended after the
# screenshot. When the program ends before the screenshot, or the screenshot shows nothing, one
# line says so on standard error and the status is 1.
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 <program> <png> [seconds]" >&2
  exit 2
fi
program=$1
png=$2
settle=${3:-3}
mkdir -p "$(dirname "$png")"

xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$program_pid" ] && wait "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display number and writes it to the pipe once it accepts connections.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
  echo "Started a virtual display $DISPLAY (Xvfb)."
fi
unset QUILLBOX_HEADLESS

"$program" &
program_pid=$!
for ((i = 0; i < settle * 10; i++)); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$program_pid" 2>/dev/null; then
  status=0
  wait "$program_pid" || status=$?
  program_pid=""
  echo "$(basename "$program") ended (status $status) before its window could be saved; no screenshot." >&2
  exit 1
fi
# The whole screen, cropped to what is drawn on the black root window.
xwd -root -silent | convert xwd:- -trim +repage "$png"
size=$(identify -format '%w %h' "$png" 2>/dev/null || echo "0 0")
read -r width height <<<"$size"
if ((width <= 1 || height <= 1)); then
  rm -f "$png"
  echo "The screen showed nothing of $(basename "$program") (a ${width}x${height} picture); no screenshot." >&2
  exit 1
fi
echo "Screenshot saved: $(cd "$(dirname "$png")" && pwd)/$(basename "$png")"
