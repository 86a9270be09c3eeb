#!/usr/bin/env bash
# The speed figures in one run (bench/speed/): the diagnostic scan's random write test on its test
# file beside fio's buffered random writes of the same file, size and block size; the sector
# checker beside memcpy; a sequential raw read through each pass-through route of a memory-backed
# drive beside memcpy; drive scans of machines with 1, 8 and 32 disks. Prints every figure with its
# goal at the end. Arguments go to the benchmark program (--benchmark_filter=Scan runs the scans).
# The test file and fio's file go to $QUILLBOX_SPEED_DIR (default: build/bench/speed-volume).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh fio
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target bench_speed
echo "Machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
exec ./build/bench/bench_speed "$@"
