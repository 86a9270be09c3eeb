// Fuzz target: the IDENTIFY summary. The input is the 512-byte IDENTIFY block a drive sends
// (a shorter input is padded with zeros, the rest of a longer one is ignored); the summary
// reads it from the read buffer as it does after an IDENTIFY DEVICE, and the checksum and the
// buffer text read it as the acceptance rule does.
#include <algorithm>
#include <cstring>

#include "device/DiskDevice.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    static DiskDevice device("");
    if (!device.ResizeReadBuffers(512)) return 0;
    uint8_t* block = device.GetReadBuffer();
    std::memset(block, 0, 512);
    std::memcpy(block, data, std::min<size_t>(size, 512));
    MessageList replies;
    _IDENTIFY identify;
    device.IdentifyTable(replies, &identify);
    DiskDevice::IdentifyChecksum(replies, block, static_cast<uint32_t>(std::min<size_t>(size, 512)));
    DiskDevice::IsDataMissing(block, 512);
    device.GetBufferText();
    return 0;
}
