#!/usr/bin/env bash
# Measures the toolbox's start-up time: from the start of the Orventa process to its window
# shown with DRIVE STATUS painted, on the embedded default machine (bench/bench_startup.cpp).
# Without a display a virtual one (Xvfb) is started for the measurement.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j 4 --target bench_startup Orventa
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/bench/bench_startup "$@"
fi
exec ./build/bench/bench_startup "$@"
