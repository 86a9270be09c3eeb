#!/usr/bin/env bash
# README command 2: installs what is missing, builds, and runs every suite twice: once in the
# normal build (g++) and once under AddressSanitizer and UndefinedBehaviorSanitizer (clang++:
# it compiles this build in about half the time g++ takes, and its programs start faster, as
# its sanitizers' own data is not instrumented; two compilers also see the code). The sanitizer
# build runs even when the normal build's suites fail; the end says which half failed, and the
# status is non-zero when either did.
#
#   ./scripts/test.sh             # install what is missing, build both halves, run their suites
#   ./scripts/test.sh --suites    # run the suites of the existing build/ and build-asan/ alone
set -euo pipefail
cd "$(dirname "$0")/.."
suites_only=0
case "${1:-}" in
  "") ;;
  --suites) suites_only=1 ;;
  *) echo "usage: $0 [--suites]" >&2; exit 2 ;;
esac
((suites_only)) || ./scripts/deps.sh
jobs=$(nproc)
# CTest runs two of the normal build's tests a core: many of them spend much of their time
# waiting for a display, a started program or its window, and a core would idle in that time.
# The sanitizer build's tests keep a core busy each.
normal_tests_at_once=$((jobs * 2))

# Builds and runs one half (with --suites, runs the suites of its existing build); its CTest
# output is kept in DIR/ctest.log as well, for the summary.
run_suite() {
  local dir=$1 at_once=$2; shift 2
  rm -f "$dir/ctest.log"
  if ((suites_only)); then
    [[ -f $dir/CTestTestfile.cmake ]] || { echo "$0: no build in $dir/ to run the suites of" >&2; return 1; }
  else
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs" || return 1
  fi
  (cd "$dir" && ctest -j "$at_once" --output-on-failure --no-tests=error --timeout 300 | tee ctest.log)
}

# What failed in a half: the tests CTest lists (with how each failed), or the build.
failures_of() {
  local dir=$1
  if [[ -s "$dir/ctest.log" ]] && grep -q "The following tests FAILED:" "$dir/ctest.log"; then
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$dir/ctest.log" |
      grep -v "The following tests FAILED:\|^Errors while running CTest"
  elif [[ ! -s "$dir/ctest.log" ]] && ((suites_only)); then
    echo "        it has no build to run the suites of"
  elif [[ ! -s "$dir/ctest.log" ]]; then
    echo "        its build failed before the suites ran"
  fi
}

failed=()
echo "== normal build =="
# The benchmarks, the tour and the window probe, which no test runs, are left out of its "all".
run_suite build "$normal_tests_at_once" -DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TOOLS_IN_ALL=OFF || failed+=(build)
echo "== sanitizer build (ASan + UBSan) =="
# A build-asan/ configured with another compiler (g++ made it before) starts afresh: when the
# compiler of an existing build changes, CMake deletes its cache and configures again without the
# options given, which would leave a build without the sanitizers.
if ((!suites_only)) && [[ -f build-asan/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build-asan/CMakeCache.txt; then
  rm -rf build-asan/CMakeCache.txt build-asan/CMakeFiles
fi
# Its debug information is the line tables alone: the sanitizers' reports name every frame's
# function, file and line from them, and the build takes about a tenth less time than with -g.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan "$jobs" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQUILLBOX_SANITIZE=ON \
    -DQUILLBOX_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only ||
  failed+=(build-asan)
if ((${#failed[@]})); then
  for dir in "${failed[@]}"; do
    if [[ $dir == build ]]; then half="the normal build (build/)"; else half="the sanitizer build (build-asan/)"; fi
    echo "FAILED: $half: its build or a suite failed (see above)."
    failures_of "$dir"
  done
  exit 1
fi
echo "All suites passed."
