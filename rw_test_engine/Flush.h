// The flush of a write test, and the stop sequence with which a failure ends its command loop.
//
// With flushWithAtaCommand the flush is the ATA command FLUSH CACHE on the device handle; else
// FlushFileBuffers on the target handle, which has no code and no lines (its failure is ignored).
// A FLUSH CACHE that succeeds changes neither the result nor the message list: its own task-file
// lines are taken out again. One that fails leaves its lines; whether its code becomes the test's
// is the caller's (the sequential write sets it while the result is still 1, the random write
// never).
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/HiTimer.h"
#include "device/RouteTail.h"

class Flush {
public:
    // `route` is the drive's route tail; the flush sends with timeout 0 (60 s), unbuffered, without
    // the miniport and port routes, and with `fillRandomSector` (no effect: FLUSH CACHE moves no data).
    Flush(DiskDevice& device, MessageList& messages, uint8_t flushWithAtaCommand, HANDLE deviceHandle,
          HANDLE targetHandle, const RouteTail& route, uint8_t fillRandomSector);

    // One flush; returns FLUSH CACHE's row, or 1 for FlushFileBuffers. When `result` is given, a
    // failed FLUSH CACHE's row becomes *result while *result is still 1.
    uint8_t Run(uint8_t* result = nullptr);

private:
    DiskDevice& device_;
    MessageList& messages_;
    bool ata_;
    HANDLE deviceHandle_, targetHandle_;
    RouteTail route_;
    uint8_t fillRandomSector_;
};

// The stop sequence that ends a command loop after a failure: the flush (when given), AbortFlag
// cleared (a cancel asked for meanwhile is dropped and the failure's row stands), the pass
// stopwatch stopped. The caller then sets its row.
void StopSequence(DiskDevice& device, Flush* flush, HiTimer& passTimer);
