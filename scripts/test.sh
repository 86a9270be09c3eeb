#!/usr/bin/env bash
# README command 2: installs what is missing, builds, and runs every suite twice: once in the
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer. The sanitizer
# build runs even when the normal build's suites fail; the end says which half failed, and the
# status is non-zero when either did.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null &&
    cmake --build "$dir" -j "$jobs" &&
    (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --timeout 300)
}

failed=()
echo "== normal build =="
run_suite build -DCMAKE_BUILD_TYPE=Release || failed+=("the normal build (build/)")
echo "== sanitizer build (ASan + UBSan) =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLBOX_SANITIZE=ON -DQUILLBOX_BENCH=OFF ||
  failed+=("the sanitizer build (build-asan/)")
if ((${#failed[@]})); then
  for half in "${failed[@]}"; do
    echo "FAILED: $half: its build or a suite failed (see above)."
  done
  exit 1
fi
echo "All suites passed."
