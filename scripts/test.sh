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
# What the normal build needs comes first; the rest (the display and its tools, the fonts, clang
# for the sanitizer half), most of a fresh machine's install, comes in while the normal half builds,
# and is waited for before either half's suites or the sanitizer build. Its output goes to
# build/deps.log and is shown when it has ended.
deps=""
deps_log=build/deps.log
if ((!suites_only)); then
  ./scripts/deps.sh --build
  mkdir -p build
  if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    ./scripts/deps.sh </dev/null >"$deps_log" 2>&1 &
    deps=$!
  else
    # sudo would ask for a password, which an install in the background cannot.
    ./scripts/deps.sh
  fi
fi
wait_for_deps() {
  [[ -n $deps ]] || return 0
  local status=0
  wait "$deps" || status=$?
  deps=""
  if ((status != 0)); then
    cat "$deps_log"
    echo "$0: scripts/deps.sh failed: the packages of the tests and the sanitizer build are missing" >&2
    exit 1
  fi
  cat "$deps_log"
}
jobs=$(nproc)
# CTest runs two of the normal build's tests a core: many of them spend much of their time
# waiting for a display, a started program or its window, and a core would idle in that time.
# The sanitizer build's tests keep a core busy each.
normal_tests_at_once=$((jobs * 2))

# Configures and builds one half.
build_half() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

# Runs one half's suites; the CTest output is kept in DIR/ctest.log as well, for the summary.
run_suites() {
  local dir=$1 at_once=$2
  [[ -f $dir/CTestTestfile.cmake ]] || { echo "$0: no build in $dir/ to run the suites of" >&2; return 1; }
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

# The benchmarks, the tour and the window probe, which no test runs, are left out of the normal
# build's "all". The sanitizer build's debug information is the line tables alone: the
# sanitizers' reports name every frame's function, file and line from them, and the build takes
# about a tenth less time than with -g.
normal_options=(-DCMAKE_BUILD_TYPE=Release -DQUILLBOX_TOOLS_IN_ALL=OFF)
sanitizer_options=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQUILLBOX_SANITIZE=ON -DQUILLBOX_BENCH=OFF
                   -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
# A build-asan/ configured with another compiler (g++ made it before) starts afresh: when the
# compiler of an existing build changes, CMake deletes its cache and configures again without the
# options given, which would leave a build without the sanitizers.
if ((!suites_only)) && [[ -f build-asan/CMakeCache.txt ]] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build-asan/CMakeCache.txt; then
  rm -rf build-asan/CMakeCache.txt build-asan/CMakeFiles
fi

# The sanitizer half builds beside the normal half's suites, at a lower priority: those suites
# leave the cores idle while their tests wait for a display or a window, and the build takes that
# time, not the tests'. Its output goes to build-asan/build.log and is shown when it fails. It is
# a session of its own, ended with this script (an interrupt included).
sanitizer_build=""
stop_sanitizer_build() {
  if [[ -n $sanitizer_build ]]; then
    kill -TERM -- "-$sanitizer_build" 2>/dev/null || true
    wait "$sanitizer_build" 2>/dev/null || true
    sanitizer_build=""
  fi
}
# An install that is under way is let finish (dpkg stopped halfway leaves packages to repair).
trap 'stop_sanitizer_build; [[ -z $deps ]] || wait "$deps" 2>/dev/null || true' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

failed=()
sanitizer_built=0
rm -f build/ctest.log build-asan/ctest.log
echo "== normal build =="
if ((suites_only)); then
  run_suites build "$normal_tests_at_once" || failed+=(build)
elif build_half build "${normal_options[@]}"; then
  wait_for_deps
  mkdir -p build-asan
  setsid nice -n 10 bash -c "$(declare -f build_half); jobs=$jobs; build_half \"\$@\"" build_half \
    build-asan "${sanitizer_options[@]}" >build-asan/build.log 2>&1 &
  sanitizer_build=$!
  echo "(the sanitizer half builds meanwhile, its output in build-asan/build.log)"
  run_suites build "$normal_tests_at_once" || failed+=(build)
else
  failed+=(build)
fi
wait_for_deps
echo "== sanitizer build (ASan + UBSan) =="
if ((suites_only)); then
  sanitizer_built=1
elif [[ -n $sanitizer_build ]]; then
  status=0
  wait "$sanitizer_build" || status=$?
  sanitizer_build=""
  if ((status == 0)); then
    sanitizer_built=1
    tail -n 1 build-asan/build.log
  else
    cat build-asan/build.log
  fi
elif build_half build-asan "${sanitizer_options[@]}"; then
  sanitizer_built=1
fi
if ((sanitizer_built)); then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suites build-asan "$jobs" ||
    failed+=(build-asan)
else
  failed+=(build-asan)
fi
if ((${#failed[@]})); then
  for dir in "${failed[@]}"; do
    if [[ $dir == build ]]; then half="the normal build (build/)"; else half="the sanitizer build (build-asan/)"; fi
    echo "FAILED: $half: its build or a suite failed (see above)."
    failures_of "$dir"
  done
  exit 1
fi
echo "All suites passed."
