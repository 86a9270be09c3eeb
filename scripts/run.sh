#!/usr/bin/env bash
# README command 1: builds the programs and starts them on the embedded default machine
# (or on the description that QUILLBOX_MACHINE names). Without a display, a virtual one is
# started and a screenshot of each window is saved under screenshots/.
#
# The toolbox has no window yet, so this starts the companion, Quillbox_check, whose dialog is
# finished; once the toolbox's main window exists, this starts Orventa instead (which starts the
# companion by itself when it finds disks but no brand drive).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target Orventa Quillbox_check
# Orventa, until its window exists, reports what the drive library sees of each drive.
./build/toolbox/Orventa
program=./build/companion/Quillbox_check
if [ -z "${DISPLAY:-}" ]; then
  # No display: a virtual one, and a screenshot of what the program shows.
  exec ./scripts/screenshot-run.sh "$program" screenshots/Quillbox_check.png
fi
exec "$program"
