#!/usr/bin/env bash
# The ThreadSanitizer build: builds into build-tsan/ (Debug, -DQUILLBOX_TSAN=ON, no benchmarks)
# and runs the suites under it. Not part of command 2: run it after a change that touches threads.
#   scripts/tsan.sh              every suite
#   scripts/tsan.sh <regex>      the tests whose names match (ctest -R), e.g. 'Scan|DiskAccess'
# TSan stops at the first race it reports (halt_on_error) and prints both threads' stacks.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLBOX_TSAN=ON -DQUILLBOX_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
args=(-j "$jobs" --output-on-failure --no-tests=error --timeout 600)
[ $# -gt 0 ] && args+=(-R "$1")
(cd build-tsan && ctest "${args[@]}")
echo "ThreadSanitizer: suites passed."
