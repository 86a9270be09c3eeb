// DiskDevice: the vendor-unique channel of the brand's drives. A request is two ATA commands of
// opcode FFh: the command phase (features FCh) sends a 512-byte sector holding the fourteen
// command-block bytes, the data phase (features FDh) moves the request's data. The caller's
// first `length` bytes of the write buffer are kept aside while the command sector occupies it.
#include <cstring>

#include "brand/BrandValues.h"
#include "device/DiskDevice.h"
#include "device/PathOpen.h"

namespace {

constexpr int32_t kDataOut = 0, kDataIn = 1;

// The caller's route, always with direct (unbuffered) requests.
RouteTail Unbuffered(const RouteTail& route) {
    RouteTail r = route;
    r.buffered = 0;
    return r;
}

}  // namespace

uint8_t DiskDevice::VuFF(HANDLE handle, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
                         int32_t direction, uint32_t length) {
    // Whether the caller's bytes were set aside, so that an exception still puts them back.
    bool saved = false;
    try {
        // The command sector needs the write buffer, the caller's bytes its save area; a request
        // longer than either is refused before anything is touched.
        if (WBuf == nullptr || WBufSave == nullptr || WBufSize < brand::kVuSectorBytes) {
            return ResultRow::AllocateWriteBufferFailed;
        }
        if (length > WBufSize || length > WBufSaveSize) {
            replies.push_back(_MESSAGE_REPLY{AnsiString("DiskDevice-VU Data Length Error : ") +
                                                 IntToStr(static_cast<unsigned long long>(length)),
                                             ReplyRed});
            return ResultRow::CommandSyntaxError;
        }
        const RouteTail unbuffered = Unbuffered(route);

        // 1-2. Keep the caller's bytes, then build the command sector.
        std::memcpy(WBufSave, WBuf, length);
        saved = true;
        std::memset(WBuf, 0, brand::kVuSectorBytes);
        std::memcpy(WBuf, block.data(), block.size());

        // 3. The data phase's direction, length and sector count (a remainder is dropped).
        int32_t inLength = 0, outLength = 0;
        int32_t sectorCount = 0;
        if (direction == kDataOut) {
            outLength = static_cast<int32_t>(length);
            sectorCount = static_cast<int32_t>(length / brand::kVuSectorBytes);
        } else if (direction == kDataIn) {
            inLength = static_cast<int32_t>(length);
            sectorCount = static_cast<int32_t>(length / brand::kVuSectorBytes);
        }

        // 4. Command phase: one sector out.
        uint8_t result = ATA(handle, replies, unbuffered, brand::kVuOpcode, brand::kVuCommandPhase, 1, 0, 0, 0, 0, 0,
                             static_cast<int32_t>(brand::kVuSectorBytes));

        // 5. The caller's bytes back, whatever the command phase gave.
        std::memcpy(WBuf, WBufSave, length);
        saved = false;

        // 6. Data phase.
        if (result == ResultRow::ExecutionPass) {
            result = ATA(handle, replies, unbuffered, brand::kVuOpcode, brand::kVuDataPhase, sectorCount, 0, 0, 0, 0,
                         inLength, outLength);
            if (result == ResultRow::ExecutionPass) replies.clear();
        }
        return result;
    } catch (...) {
        if (saved) std::memcpy(WBuf, WBufSave, length);
        return ReportException(replies, "DiskDevice-VU(HANDLE)");
    }
}

uint8_t DiskDevice::VuFF(const AnsiString& path, MessageList& replies, const RouteTail& route,
                         const VuCommandBlock& block, int32_t direction, uint32_t length) {
    pathform::PathForm form = pathform::Once();
    form.openThrew = [&] {
        LastError = _MESSAGE_REPLY{"DiskDevice-VU Exception Error", ReplyRed};
        replies.push_back(LastError);
        return ResultRow::ExceptionOccur;
    };
    form.runThrew = [&] {
        LastError = _MESSAGE_REPLY{"DiskDevice-VU(AnsiString) Exception Error", ReplyRed};
        replies.push_back(LastError);
        return ResultRow::ExceptionOccur;
    };
    return pathform::RunOnPath(path, replies, form,
                               [&](HANDLE handle) { return VuFF(handle, replies, route, block, direction, length); });
}

uint8_t DiskDevice::VU(HANDLE handle, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
                       int32_t direction, uint32_t length) {
    return VuFF(handle, replies, route, block, direction, length);
}

uint8_t DiskDevice::VU(const AnsiString& path, MessageList& replies, const RouteTail& route,
                       const VuCommandBlock& block, int32_t direction, uint32_t length) {
    return VuFF(path, replies, route, block, direction, length);
}
