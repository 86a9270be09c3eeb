#!/usr/bin/env bash
# Fuzzes one target for a chosen time: builds the libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer on) in build-fuzz/ and runs TARGET from its seed corpus and its
# regression inputs. New inputs it finds go to build-fuzz/corpus/TARGET/, crashing inputs to
# build-fuzz/findings/TARGET/; a crashing input worth keeping goes to fuzz/regressions/TARGET/
# once it is mended, so that every test run replays it.
#
#   ./scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#   targets: description identify eeprom firmware-revision passthrough usb-descriptors
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ ! -d "fuzz/corpus/$1" ]; then
  echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]" >&2
  echo "targets: $(ls fuzz/corpus | tr '\n' ' ')" >&2
  exit 2
fi
target=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
./scripts/deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLBOX_FUZZ=ON \
  -DQUILLBOX_SANITIZE=ON -DQUILLBOX_TESTS=OFF -DQUILLBOX_BENCH=OFF >/dev/null
binary=fuzz_${target//-/_}
cmake --build build-fuzz -j "${JOBS:-4}" --target "$binary"
mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
seeds=("fuzz/corpus/$target")
[ -d "fuzz/regressions/$target" ] && seeds+=("fuzz/regressions/$target")
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "build-fuzz/fuzz/$binary" -max_total_time="$seconds" -artifact_prefix="build-fuzz/findings/$target/" "$@" \
  "build-fuzz/corpus/$target" "${seeds[@]}"
