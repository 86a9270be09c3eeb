// The buffers of a test's transfer loop: the write buffer (slot 0) and the read buffers, sized to
// each transfer's length as the loop goes, and set back to a length, contents kept, when a failed
// command is redone or the transfers are left.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"

// Which buffers a test uses: a write test the write buffer and, unless it skips the read-backs,
// the read buffers; a read test the read buffers alone.
struct BufferUse {
    bool write;
    bool read;
};

// Sizes the buffers in use to `length` bytes (growing them when smaller). 1, else the row of the
// buffer that could not be sized: 16 (write, tried first) or 15 (read).
uint8_t SizeTransferBuffers(DiskDevice& device, BufferUse use, uint32_t length);

// Sets the lengths of the buffers in use to `length` bytes, keeping their contents. 1, else 16 or
// 15 as above.
uint8_t KeepTransferBuffers(DiskDevice& device, BufferUse use, uint32_t length);
