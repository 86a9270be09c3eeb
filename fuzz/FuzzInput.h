// What the fuzz targets share: a reader that takes typed values and byte runs off the front of
// the fuzzer's input (zeros once it is used up), and the set-up every target needs once per
// process (the virtual clock, so that no simulated wait costs real time).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sim/Clock.h"

namespace fuzz {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Left() const { return size_ - at_; }

    template <class T>
    T Take() {
        T value{};
        const size_t n = std::min(sizeof(T), Left());
        if (n != 0) std::memcpy(&value, data_ + at_, n);
        at_ += n;
        return value;
    }
    // Up to `count` bytes.
    std::vector<uint8_t> Bytes(size_t count) {
        const size_t n = std::min(count, Left());
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }
    // A run whose length is the next byte.
    std::vector<uint8_t> Run() { return Bytes(Take<uint8_t>()); }
    std::vector<uint8_t> Rest() { return Bytes(Left()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Installs the virtual clock for the life of the process.
inline void UseVirtualClock() { static sim::ScopedVirtualClock clock; }

}  // namespace fuzz
