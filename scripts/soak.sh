#!/usr/bin/env bash
# The soaks of the diagnostic scan and the secure format, run longer than CI runs them.
#   scripts/soak.sh [seed] [runs] [first]     e.g. scripts/soak.sh 7 5000
# Each run draws its faults from the seed and its index, so one failing run is run again alone
# with the seed, 1 run and its index as the first. Set QUILLBOX_SOAK_FULL_FILE=1 to give the
# scan's random write its full 512 MiB test file (CI uses 4 MiB). Builds into build/ (Release);
# set SOAK_BUILD=build-asan for the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${SOAK_BUILD:-build}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$dir" --target soak_tests -j "$(nproc)" >/dev/null
export QUILLBOX_SOAK_SEED=${1:-$(date +%s)}
export QUILLBOX_SOAK_RUNS=${2:-2000}
export QUILLBOX_SOAK_FIRST=${3:-0}
echo "soak: seed $QUILLBOX_SOAK_SEED, $QUILLBOX_SOAK_RUNS runs from $QUILLBOX_SOAK_FIRST"
QUILLBOX_HEADLESS=1 "$dir/unittests/soak_tests"
