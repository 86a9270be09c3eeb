// Small helpers for tests of the simulated drive: task files for 28- and 48-bit commands and
// word access to IDENTIFY data.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sim/AtaDrive.h"

namespace simtest {

// A command addressing `lba` with `count` sectors (the count register value, 0 meaning the
// maximum), moving data through `buffer` in direction `dir`.
inline sim::AtaCommand Command(uint8_t opcode, uint64_t lba, uint32_t count, sim::DataDir dir,
                               std::vector<uint8_t>* buffer, bool ext = false) {
    sim::AtaCommand c;
    c.current.command = opcode;
    c.current.count = static_cast<uint8_t>(count);
    c.current.lbaLow = static_cast<uint8_t>(lba);
    c.current.lbaMid = static_cast<uint8_t>(lba >> 8);
    c.current.lbaHigh = static_cast<uint8_t>(lba >> 16);
    if (ext) {
        c.is48 = true;
        c.current.device = 0x40;
        c.previous.count = static_cast<uint8_t>(count >> 8);
        c.previous.lbaLow = static_cast<uint8_t>(lba >> 24);
        c.previous.lbaMid = static_cast<uint8_t>(lba >> 32);
        c.previous.lbaHigh = static_cast<uint8_t>(lba >> 40);
    } else {
        c.current.device = static_cast<uint8_t>(0x40 | ((lba >> 24) & 0x0F));
    }
    c.dir = dir;
    if (buffer != nullptr) {
        c.data = buffer->data();
        c.dataBytes = static_cast<uint32_t>(buffer->size());
    }
    return c;
}

inline sim::AtaCommand NonData(uint8_t opcode, uint8_t features = 0) {
    sim::AtaCommand c;
    c.current.command = opcode;
    c.current.features = features;
    return c;
}

inline sim::AtaCommand Smart(uint8_t features, std::vector<uint8_t>* buffer = nullptr) {
    sim::AtaCommand c = NonData(sim::ata::kSmart, features);
    c.current.lbaMid = sim::ata::kSmartLbaMid;
    c.current.lbaHigh = sim::ata::kSmartLbaHigh;
    if (buffer != nullptr) {
        c.dir = sim::DataDir::In;
        c.data = buffer->data();
        c.dataBytes = static_cast<uint32_t>(buffer->size());
    }
    return c;
}

inline uint16_t Word(const std::vector<uint8_t>& data, int n) {
    return static_cast<uint16_t>(data[2 * n] | data[2 * n + 1] << 8);
}

inline uint8_t Status(const sim::AtaReply& r) { return r.current.command; }
inline uint8_t Error(const sim::AtaReply& r) { return r.current.features; }

}  // namespace simtest
