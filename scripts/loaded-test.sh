#!/usr/bin/env bash
# The loaded check: runs README command 2 (scripts/test.sh) while busy loops keep every core
# busy, as on a developer's machine doing other work, several runs in a row. The tests wait on
# events of the program's virtual clock, never on the host's time, so each must pass here as on a
# quiet machine; a run that fails stops the check and is named.
#
#   ./scripts/loaded-test.sh [--suites] [--runs N] [--load N] [--slowest N]
#
#   --suites     run only the two halves' suites (ctest) of the existing build/ and build-asan/,
#                not the whole command (install, builds and suites)
#   --runs N     runs in a row, stopping at the first that fails (default 3)
#   --load N     busy loops per core (default 1): a loop of the shell itself, no other program
#   --slowest N  the slowest tests of each half named at the end (default 5)
#
# The loops are started for the runs and always ended by this script, also when a run fails or
# the check is interrupted (Ctrl-C); each also ends by itself once this script is gone. At the end
# it prints, for every run: passed or failed, its minutes, the tests that failed, the slowest tests
# of each half, and every test that took over half of CTest's limit of 300 s (test.sh's). Each
# run's whole output stays in build/loaded-test/run-<n>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=3
load=1
slowest=5
suites=0
usage() { echo "usage: $0 [--suites] [--runs N] [--load N] [--slowest N]" >&2; exit 2; }
number() { [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "$0: $1 takes a number above 0" >&2; usage; }; }
while (($#)); do
  case $1 in
    --suites) suites=1; shift ;;
    --runs) number "$1" "${2:-}"; runs=$2; shift 2 ;;
    --load) number "$1" "${2:-}"; load=$2; shift 2 ;;
    --slowest) number "$1" "${2:-}"; slowest=$2; shift 2 ;;
    *) usage ;;
  esac
done
limit=300   # CTest's limit of a test in scripts/test.sh, in seconds
cores=$(nproc)
if ((suites)); then
  for dir in build build-asan; do
    [[ -f $dir/CTestTestfile.cmake ]] || { echo "$0: --suites needs the existing builds; $dir/ has none" >&2; exit 2; }
  done
  what="the suites of build/ and build-asan/ (scripts/test.sh --suites)"
  command=(./scripts/test.sh --suites)
else
  # What is missing is installed before the load starts, where sudo may ask for a password.
  ./scripts/deps.sh
  what="command 2 (scripts/test.sh)"
  command=(./scripts/test.sh)
fi
logs=build/loaded-test
mkdir -p "$logs"
rm -f "$logs"/run-*.log

# Job control: the run and each loop are groups of their own, so that an interrupt reaches this
# script first, which then ends the run's whole group (test programs, their displays) and the loops.
set -m
loops=()
run_pid=""
busy_loop() {
  local parent=$1 i
  while kill -0 "$parent" 2>/dev/null; do
    for ((i = 0; i < 100000; i++)); do :; done
  done
}
stop_loops() {
  local pid
  for pid in "${loops[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  loops=()
}
interrupted() {
  trap - INT TERM HUP
  echo "$0: interrupted; ending the run and the busy loops" >&2
  if [[ -n $run_pid ]]; then
    kill -"$1" -- "-$run_pid" 2>/dev/null || true
    wait "$run_pid" 2>/dev/null || true
  fi
  stop_loops
  exit $((128 + $(kill -l "$1")))
}
trap stop_loops EXIT
trap 'interrupted INT' INT
trap 'interrupted TERM' TERM
trap 'interrupted HUP' HUP

for ((i = 0; i < cores * load; i++)); do
  busy_loop $$ &
  loops+=($!)
  disown $!
done
echo "== loaded check: $what, $runs run(s), $load busy loop(s) on each of $cores cores =="

declare -a outcome minutes
failed_run=0
for ((run = 1; run <= runs; run++)); do
  echo "== run $run of $runs =="
  start=$SECONDS
  status=0
  bash -o pipefail -c '"$@" 2>&1 | tee "$0"' "$logs/run-$run.log" "${command[@]}" &
  run_pid=$!
  wait "$run_pid" || status=$?
  run_pid=""
  minutes[run]=$(awk -v s=$((SECONDS - start)) 'BEGIN { printf "%.1f", s / 60 }')
  if ((status == 0)); then
    outcome[run]=passed
  else
    outcome[run]="FAILED (status $status)"
    failed_run=$run
    break
  fi
done
stop_loops

# The figures of each run, from CTest's lines in its output: "  12/1053 Test  #40: Suite.Name
# ....   Passed   3.21 sec" (or ***Failed, ***Timeout, ***Exception: ...).
echo
echo "== loaded check: $what, $load busy loop(s) on each of $cores cores =="
for ((r = 1; r <= ${#outcome[@]}; r++)); do
  echo "run $r: ${outcome[r]}, ${minutes[r]} min"
  awk -v slowest="$slowest" -v half_limit=$((limit / 2)) '
    function report(   n, i, j, t, line, sep) {
      if (half == "") return
      if (count == 0) { printf "  %s: no test ran\n", half; return }
      n = 0
      for (name in secs) order[++n] = name
      for (i = 2; i <= n; i++) {   # by time, longest first
        t = order[i]
        for (j = i - 1; j >= 1 && secs[order[j]] < secs[t]; j--) order[j + 1] = order[j]
        order[j + 1] = t
      }
      printf "  %s: %d tests, %d failed; slowest:", half, count, nfailed
      sep = " "
      for (i = 1; i <= n && i <= slowest; i++) { printf "%s%s %.0f s", sep, order[i], secs[order[i]]; sep = ", " }
      printf "\n"
      if (nfailed) printf "    failed: %s\n", failures
      line = ""
      for (i = 1; i <= n && secs[order[i]] > half_limit; i++) line = line (line == "" ? " " : ", ") sprintf("%s (%.0f s)", order[i], secs[order[i]])
      if (line != "") printf "    over %d s (half of the limit):%s\n", half_limit, line
      delete secs; delete order; count = 0; nfailed = 0; failures = ""
    }
    /^== normal build ==/ { report(); half = "normal build" }
    /^== sanitizer build/ { report(); half = "sanitizer build" }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && / sec$/ {
      name = $0; sub(/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      t = $(NF - 1) + 0
      secs[name] = t; count++
      if ($0 !~ / Passed +[0-9.]+ sec$/) {
        nfailed++
        how = $0; sub(/^.*\*\*\*/, "", how); sub(/ +[0-9.]+ sec$/, "", how)
        failures = failures (failures == "" ? "" : ", ") name " (" how ")"
      }
    }
    END { report() }' "$logs/run-$r.log"
done
if ((failed_run)); then
  echo "The loaded check FAILED in run $failed_run of $runs (its output: $logs/run-$failed_run.log)."
  exit 1
fi
echo "The loaded check passed: $runs run(s) in a row."
