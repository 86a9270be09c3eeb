#!/usr/bin/env bash
# README command 1: builds the programs and starts the toolbox, Orventa, on the embedded default
# machine (or on the description that QUILLBOX_MACHINE names). Orventa starts the companion,
# Quillbox_check, by itself when it finds disks but none of the brand's drives. Without a
# display, a virtual one is started and a screenshot of the window is saved under screenshots/.
set -euo pipefail
# A description named relative to the folder the command was given in stays that file.
if [ -n "${QUILLBOX_MACHINE:-}" ] && [ "${QUILLBOX_MACHINE#/}" = "$QUILLBOX_MACHINE" ]; then
  QUILLBOX_MACHINE="$PWD/$QUILLBOX_MACHINE"
  export QUILLBOX_MACHINE
fi
cd "$(dirname "$0")/.."
./scripts/deps.sh imagemagick
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target Orventa Quillbox_check
program=./build/toolbox/Orventa
if [ -z "${DISPLAY:-}" ]; then
  # No display: a virtual one, and a screenshot of what the program shows.
  exec ./scripts/screenshot-run.sh "$program" screenshots/Orventa.png
fi
exec "$program"
