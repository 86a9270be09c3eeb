// Small helpers of the Win32 layer that the class-library layer shares: UTF-8 encoding, lower
// case and the proleptic Gregorian calendar in days. Not part of the Win32 names the system's
// code calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/Util.h"

namespace win32::util {

using sim::util::CivilFromDays;
using sim::util::DaysFromCivil;
using sim::util::DaysInMonth;
using sim::util::IsLeapYear;
using sim::util::Lower;

// Appends the UTF-8 bytes of one code point.
inline void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace win32::util
