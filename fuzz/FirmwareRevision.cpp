// Fuzz target: the firmware-revision decoder. The input is the revision text (trimmed as the
// callers trim it, and as it stands), any bytes included.
#include <string>

#include "discovery/DiskEnumerator.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    static DiskEnumerator enumerator;
    const AnsiString text(std::string(reinterpret_cast<const char*>(data), size));
    enumerator.DecodeFirmwareRevision(text);
    enumerator.DecodeFirmwareRevision(text.Trim());
    return 0;
}
