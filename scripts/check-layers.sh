#!/usr/bin/env bash
# Checks that the folders keep their layers (the map of README.md):
# - no file under platform/ includes a file of the system (device/, discovery/, toolbox/, tests/,
#   companion/, shared/);
# - no file of the class library (platform/vcl) includes the simulated machine (platform/sim):
#   it reaches the machine only through the Win32 layer;
# - the programs' entry points include no header of the simulated machine: the platform's
#   start-up brings the machine up.
# Usage: check-layers.sh [source folder]. Prints each offending include; fails when there is one.
#        check-layers.sh --self-test: shows on a small tree with one fault of each kind that the
#        check finds all three.
set -u

if [ "${1:-}" = "--self-test" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/platform/sim" "$tree/platform/vcl" "$tree/toolbox" "$tree/companion"
    printf '#include "brand/BrandValues.h"\n#include "device/BrandValues.h"\n' > "$tree/platform/sim/Drive.h"
    printf '#include "platform/win32/win32.h"\n#include <platform/sim/Clock.h>\n' > "$tree/platform/vcl/Timer.cpp"
    printf '#include "platform/win32/win32.h"\n  #  include "platform/sim/Machine.h"\n' > "$tree/toolbox/Orventa.cpp"
    printf '#include "platform/vcl/Forms.h"\n' > "$tree/companion/Quillbox_check.cpp"
    out=$("$0" "$tree")
    status=$?
    echo "$out"
    expected=("platform includes the system: platform/sim/Drive.h:2:"
              "class library includes the simulation: platform/vcl/Timer.cpp:2:"
              "entry point includes the simulation: toolbox/Orventa.cpp:2:")
    [ "$status" -ne 0 ] || { echo "self-test: the check passed a broken tree"; exit 1; }
    [ "$(echo "$out" | wc -l)" -eq 3 ] || { echo "self-test: expected exactly three findings"; exit 1; }
    for line in "${expected[@]}"; do
        grep -qF "$line" <<< "$out" || { echo "self-test: not found: $line"; exit 1; }
    done
    echo "self-test passed"
    exit 0
fi

root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]'
found=0

report() {  # $1: what is wrong; stdin: grep -n lines (file:line:text)
    while IFS= read -r line; do
        echo "$1: $line"
        found=1
    done
}

sources() {  # the C++ files under the folders named
    find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) 2>/dev/null | sort
}

files=$(sources platform)
[ -n "$files" ] && report "platform includes the system" < <(
    grep -HnE "${include}(device|discovery|toolbox|tests|companion|shared)/" $files)

files=$(sources platform/vcl)
[ -n "$files" ] && report "class library includes the simulation" < <(
    grep -HnE "${include}platform/sim/" $files)

for entry in toolbox/Orventa.cpp companion/Quillbox_check.cpp; do
    [ -f "$entry" ] || continue
    report "entry point includes the simulation" < <(grep -HnE "${include}platform/sim/" "$entry")
done

if [ "$found" -eq 0 ]; then
    echo "layers kept"
fi
exit "$found"
