// The transfer buffers of a test's loop (see TransferBuffers.h).
#include "rw_test_engine/TransferBuffers.h"

#include "device/Message.h"

// The write buffer is tried first, so when both would fail the result is 16. A read failure leaves
// the write buffer already resized to `length`.
uint8_t SizeTransferBuffers(DiskDevice& device, BufferUse use, uint32_t length) {
    if (use.write && !device.ResizeWriteBuffer(length)) return ResultRow::AllocateWriteBufferFailed;
    if (use.read && !device.ResizeReadBuffers(length)) return ResultRow::AllocateReadBufferFailed;
    return ResultRow::ExecutionPass;
}

// Uses the same order as SizeTransferBuffers; slot 0 is the write buffer.
uint8_t KeepTransferBuffers(DiskDevice& device, BufferUse use, uint32_t length) {
    if (use.write && !device.ResizeSlot(length, 0)) return ResultRow::AllocateWriteBufferFailed;
    if (use.read && !device.ReallocReadBuffers(length, 0)) return ResultRow::AllocateReadBufferFailed;
    return ResultRow::ExecutionPass;
}
