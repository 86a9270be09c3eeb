// The flush and the stop sequence (see Flush.h).
#include "rw_test_engine/Flush.h"


namespace {
constexpr int32_t kFlushCache = 0xE7;
}

Flush::Flush(DiskDevice& device, MessageList& messages, uint8_t flushWithAtaCommand, HANDLE deviceHandle,
             HANDLE targetHandle, const RouteTail& route, uint8_t fillRandomSector)
    : device_(device), messages_(messages), ata_(flushWithAtaCommand == 1), deviceHandle_(deviceHandle),
      targetHandle_(targetHandle), route_(route), fillRandomSector_(fillRandomSector) {
    // These change the member copy only; the caller's route tail keeps its values.
    route_.timeoutSeconds = 0;
    route_.buffered = 0;
    route_.isScsi = 0;
    route_.usePortIo = 0;
}

uint8_t Flush::Run(uint8_t* result) {
    if (!ata_) {
        FlushFileBuffers(targetHandle_);
        return ResultRow::ExecutionPass;
    }
    // The list length before the command, so the lines of a successful FLUSH CACHE can be cut off
    // again.
    const size_t before = messages_.size();
    const uint8_t row = device_.ATA(deviceHandle_, messages_, route_, kFlushCache, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    fillRandomSector_);
    if (row == ResultRow::ExecutionPass) {
        if (messages_.size() > before) messages_.resize(before);
    } else if (result && *result == ResultRow::ExecutionPass) {
        *result = row;
    }
    return row;
}

void StopSequence(DiskDevice& device, Flush* flush, HiTimer& passTimer) {
    // Run is called without a result pointer, so a failed flush here adds its lines but never
    // changes the row the caller sets.
    if (flush) flush->Run();
    device.AbortFlag = 0;
    passTimer.Stop();
}
