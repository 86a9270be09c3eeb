#!/usr/bin/env bash
# Checks that the folders keep their layers (the map of docs/architecture.md):
# - no file under platform/ includes a file of the system (device/, discovery/, toolbox/, rw_test_engine/,
#   companion/, shared/);
# - no file of the class library (platform/vcl) includes the simulated machine (platform/sim):
#   it reaches the machine only through the Win32 layer;
# - the programs' entry points include no header of the simulated machine: the platform's
#   start-up brings the machine up;
# - no file outside platform/sim includes an internal header of the simulation (*Impl.h): the
#   Win32 layer and the tests use its public headers;
# - the drive library, discovery and the read/write test engine (device/, discovery/, rw_test_engine/)
#   include only the core of the class library (the headers listed in `core` below), never its
#   GUI part, and the core includes nothing of the GUI part;
# - the class library's GUI part does not include its display backend (platform/vcl/fltk): the
#   backend registers itself;
# - in the toolbox, only the scan job's source (toolbox/ScanJob.cpp) includes the read/write test
#   engine (rw_test_engine/): every other window file reaches drives through device/ and discovery/, and
#   the window's files, which include the job's header, do not rebuild when an engine record
#   changes;
# - no file outside the drive library reads its raw IDENTIFY page (DiskDevice::IdentifyData): the
#   summary (_IDENTIFY, IdentifyCapacityBytes) says what the page says.
# - no file of the system outside discovery/ compares a bus label with "SCSI", "iSCSI", "USB",
#   "SAS" or "RAID": discovery has the one rule for the route flags of a drive record
#   (BusFlagsOf, SetBusFlags, RouteTailOf).
# Usage: check-layers.sh [source folder]. Prints each offending include; fails when there is one.
#        check-layers.sh --self-test: shows on a small tree with one fault of each kind that the
#        check finds every one.
set -u

if [ "${1:-}" = "--self-test" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/platform/sim" "$tree/platform/vcl/fltk" "$tree/platform/win32" "$tree/toolbox" \
             "$tree/companion" "$tree/device" "$tree/discovery" "$tree/rw_test_engine" "$tree/unittests/sim"
    printf '#include "brand/BrandValues.h"\n#include "device/BrandValues.h"\n' > "$tree/platform/sim/Drive.h"
    printf '#include "platform/sim/MachineImpl.h"\n' > "$tree/platform/sim/Machine.cpp"
    printf '#include "platform/win32/win32.h"\n#include <platform/sim/Clock.h>\n' > "$tree/platform/vcl/Timer.cpp"
    printf '#include "platform/win32/win32.h"\n  #  include "platform/sim/Machine.h"\n' > "$tree/toolbox/Orventa.cpp"
    printf '#include "platform/vcl/Forms.h"\n' > "$tree/companion/Quillbox_check.cpp"
    printf '#include "platform/sim/Machine.h"\n#include "platform/sim/AtaDriveImpl.h"\n' > "$tree/platform/win32/win32_x.cpp"
    printf '#include "platform/sim/MachineImpl.h"\n' > "$tree/unittests/sim/MachineTest.cpp"
    printf '#include "platform/vcl/Core.h"\n#include "platform/vcl/SysUtils.h"\n' > "$tree/device/Disk.h"
    printf '#include "platform/vcl/Core.h"\n#include "platform/vcl/Forms.h"\n' > "$tree/discovery/Scan.cpp"
    printf '#include "platform/vcl/Classes.h"\n#include "platform/vcl/ExtCtrls.h"\n' > "$tree/rw_test_engine/Run.cpp"
    printf '#include "platform/vcl/System.h"\n#include "platform/vcl/Controls.h"\n' > "$tree/platform/vcl/Classes.cpp"
    printf '#include "platform/vcl/Graphics.h"\n#include "platform/vcl/fltk/FltkPaint.h"\n' > "$tree/platform/vcl/Display.cpp"
    printf '#include "platform/vcl/Display.h"\n' > "$tree/platform/vcl/fltk/FltkDisplay.cpp"
    printf '#include "rw_test_engine/Records.h"\n' > "$tree/toolbox/ScanJob.h"
    printf '#include "toolbox/ScanJob.h"\n#include "rw_test_engine/DiskAccess.h"\n' > "$tree/toolbox/ScanJob.cpp"
    printf '#include "toolbox/ScanJob.h"\n#include "rw_test_engine/DiskAccess.h"\n' > "$tree/toolbox/SecureFormatJob.cpp"
    printf 'int f(DiskDevice& d) { return d.IdentifyData[0]; }\n' > "$tree/toolbox/Status.cpp"
    printf 'const uint8_t* p = device->IdentifyData;\nauto page = drive.IdentifyData();\n' > "$tree/rw_test_engine/Size.cpp"
    printf 'IdentifyData = RBuf;\n' > "$tree/device/DiskDevice_Identify.cpp"
    printf 'if (drive.BusType == "USB") usb = 1;\n' > "$tree/companion/MainForm.cpp"
    printf 'bool raid = "RAID" != label;\nbool sata = label == "SATA";\n' > "$tree/toolbox/Route.cpp"
    printf 'if (label.compare("SAS") == 0) sas = 1;\n' > "$tree/rw_test_engine/Bus.cpp"
    printf 'if (busType == "SCSI") flags.isScsi = 1;\n' > "$tree/discovery/HardDrive.cpp"
    out=$("$0" "$tree")
    status=$?
    echo "$out"
    expected=("platform includes the system: platform/sim/Drive.h:2:"
              "class library includes the simulation: platform/vcl/Timer.cpp:2:"
              "entry point includes the simulation: toolbox/Orventa.cpp:2:"
              "internal header of the simulation included: platform/win32/win32_x.cpp:2:"
              "includes the class library's GUI part: discovery/Scan.cpp:2:"
              "includes the class library's GUI part: rw_test_engine/Run.cpp:2:"
              "class library's core includes its GUI part: platform/vcl/Classes.cpp:2:"
              "class library includes its display backend: platform/vcl/Display.cpp:2:"
              "toolbox includes the engine outside the scan job: toolbox/SecureFormatJob.cpp:2:"
              "toolbox includes the engine outside the scan job: toolbox/ScanJob.h:1:"
              "raw IDENTIFY page read outside the drive library: toolbox/Status.cpp:1:"
              "raw IDENTIFY page read outside the drive library: rw_test_engine/Size.cpp:1:"
              "bus label tested outside discovery: companion/MainForm.cpp:1:"
              "bus label tested outside discovery: toolbox/Route.cpp:1:"
              "bus label tested outside discovery: rw_test_engine/Bus.cpp:1:")
    [ "$status" -ne 0 ] || { echo "self-test: the check passed a broken tree"; exit 1; }
    [ "$(echo "$out" | wc -l)" -eq "${#expected[@]}" ] || {
        echo "self-test: expected exactly ${#expected[@]} findings"; exit 1; }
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
    grep -HnE "${include}(device|discovery|toolbox|rw_test_engine|companion|shared)/" $files)

files=$(sources platform/vcl)
[ -n "$files" ] && report "class library includes the simulation" < <(
    grep -HnE "${include}platform/sim/" $files)

for entry in toolbox/Orventa.cpp companion/Quillbox_check.cpp; do
    [ -f "$entry" ] || continue
    report "entry point includes the simulation" < <(grep -HnE "${include}platform/sim/" "$entry")
done

# The internal headers of the simulation (the state behind its handles) stay inside it.
files=$(sources device discovery rw_test_engine toolbox companion shared platform/win32 platform/vcl fuzz bench)
[ -n "$files" ] && report "internal header of the simulation included" < <(
    grep -HnE "${include}platform/sim/[A-Za-z_]*Impl\.h" $files)

# The core of the class library: what the drive library, discovery and the engine may include.
core='(Core|System|SysUtils|Classes|SyncObjs|MessageLoop|StringList|StringTable)\.h'
files=$(sources device discovery rw_test_engine)
[ -n "$files" ] && report "includes the class library's GUI part" < <(
    grep -HnE "${include}platform/vcl/" $files | grep -vE ":[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]platform/vcl/${core}[\">]")
files=$(for unit in System SysUtils Classes SyncObjs MessageLoop StringList StringTable DateTime Format Core; do
            sources platform/vcl -maxdepth 1 | grep -E "^platform/vcl/${unit}\.(h|cpp)$"
        done)
[ -n "$files" ] && report "class library's core includes its GUI part" < <(
    grep -HnE "${include}platform/vcl/" $files | grep -vE ":[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]platform/vcl/${core}[\">]")

# The display backend registers itself with the GUI part; the class library never names it.
files=$(find platform/vcl -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null | sort)
[ -n "$files" ] && report "class library includes its display backend" < <(
    grep -HnE "${include}platform/vcl/fltk/" $files)

# The toolbox reaches the engine through its scan job's source alone.
files=$(sources toolbox | grep -vE '^toolbox/ScanJob\.cpp$')
[ -n "$files" ] && report "toolbox includes the engine outside the scan job" < <(
    grep -HnE "${include}rw_test_engine/" $files)

# The drive library's raw IDENTIFY page stays inside it (a simulated drive's IdentifyData() call
# is another thing).
files=$(sources discovery rw_test_engine toolbox companion shared)
[ -n "$files" ] && report "raw IDENTIFY page read outside the drive library" < <(
    grep -HnE '(\.|->)IdentifyData([^(A-Za-z0-9_]|$)' $files)

# A bus label's route flags have one rule, in discovery (a comparison of the text either way round,
# or through a comparing call).
bus='"(i?SCSI|USB|SAS|RAID)"'
files=$(sources device rw_test_engine toolbox companion shared)
[ -n "$files" ] && report "bus label tested outside discovery" < <(
    grep -HnE "(==|!=)[[:space:]]*${bus}|${bus}[[:space:]]*(==|!=)|(compare|strcmp|strcasecmp|_stricmp|SameText|CompareText|CompareStr|AnsiSameText)[[:space:]]*\\(([^)]*,)?[[:space:]]*${bus}" $files)

if [ "$found" -eq 0 ]; then
    echo "layers kept"
fi
exit "$found"
