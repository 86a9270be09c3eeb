// Fuzz target: the EEPROM parse. The input's first four bytes choose the platform code (the
// fuzzer finds the brand's codes by itself), the rest is the identity page as a drive sends it
// (512 bytes: a shorter page is padded with FFh, as an erased EEPROM reads).
#include <algorithm>
#include <cstring>
#include <vector>

#include "device/DiskDevice.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    static DiskDevice device("");
    fuzz::Input input(data, size);
    const int32_t platformCode = input.Take<int32_t>();
    std::vector<uint8_t> page = input.Bytes(512);
    page.resize(512, 0xFF);
    _EEPROM_TABLE table;
    device.ParseEEPROM(platformCode, page.data(), table);
    return 0;
}
