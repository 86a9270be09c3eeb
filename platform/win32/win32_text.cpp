// Text conversion between UTF-16 and the machine's code pages: the ANSI and OEM code page
// (Windows-1252 here) and UTF-8.
#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_util.h"

namespace {

// Characters 0x80-0x9F of Windows-1252; 0 marks the five bytes that have none (they map to
// the control characters of the same number).
const char16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t From1252(unsigned char c) {
    // Bytes below 0x80 and from 0xA0 up map to the same code point. Bytes 0x80-0x9F go through the
    // table, so 0x80 becomes U+20AC, while the five gaps keep their own value.
    if (c < 0x80 || c >= 0xA0) return c;
    return kHigh1252[c - 0x80] != 0 ? kHigh1252[c - 0x80] : c;
}

// The byte of a character in Windows-1252; -1 when it has none.
int To1252(char32_t c) {
    // Inverse of From1252: U+2019 is found at index 18 and gives 0x92, and a gap's own code point
    // such as U+0081 gives back its byte, so every byte survives a round trip. Other characters
    // above 0xFF give -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh1252[i] == c || (kHigh1252[i] == 0 && c == char32_t(0x80 + i))) return 0x80 + i;
    return -1;
}

size_t WideLength(LPCWSTR text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    (void)dwFlags;
    // Any code page but CP_UTF8 is treated as Windows-1252, OEM included, and dwFlags is ignored.
    // The output is built in full before the buffer is looked at, so a call with cbMultiByte 0
    // returns the size needed.
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cbMultiByte < 0 || (lpMultiByteStr == nullptr && cbMultiByte != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (CodePage == CP_UTF8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A length of -1 counts the terminating zero, which is then converted and counted like any
    // other character.
    const size_t count = cchWideChar < 0 ? WideLength(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string out;
    bool usedDefault = false;
    for (size_t i = 0; i < count; ++i) {
        char32_t c = lpWideCharStr[i];
        // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. A lone surrogate stays as it is; it becomes U+FFFD in UTF-8, or the
        // default character in Windows-1252.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && lpWideCharStr[i + 1] >= 0xDC00 && lpWideCharStr[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[++i] - 0xDC00);
        if (CodePage == CP_UTF8) {
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            win32::util::AppendUtf8(out, c);
        } else {
            const int b = To1252(c);
            if (b < 0) {
                usedDefault = true;
                // Only the first byte of lpDefaultChar is used.
                out += lpDefaultChar != nullptr ? *lpDefaultChar : '?';
            } else {
                out += static_cast<char>(b);
            }
        }
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(out.size());
    // A buffer that is too small gets nothing written, and the call returns 0.
    if (out.size() > static_cast<size_t>(cbMultiByte)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return static_cast<int>(out.size());
}

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    (void)dwFlags;
    // Any code page but CP_UTF8 is decoded as Windows-1252, and dwFlags is ignored. As in
    // WideCharToMultiByte, the full output is built before the buffer size is checked.
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cchWideChar < 0 || (lpWideCharStr == nullptr && cchWideChar != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t count = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const auto* in = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    std::u16string out;
    for (size_t i = 0; i < count;) {
        char32_t c = in[i];
        size_t length = 1;
        if (CodePage == CP_UTF8 && c >= 0x80) {
            // The lead byte sets the sequence length, and a stray continuation byte 0x80-0xBF
            // gives length 0. An unknown lead, a sequence cut off by count, or a byte not of the
            // form 10xxxxxx yields U+FFFD and moves on one byte, so the following bytes are read
            // afresh.
            length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
            bool valid = length != 0 && i + length <= count;
            for (size_t k = 1; valid && k < length; ++k) valid = (in[i + k] & 0xC0) == 0x80;
            if (!valid) {
                c = 0xFFFD;
                length = 1;
            } else {
                // Worked case: E2 82 AC keeps 0x2 from the lead, then (0x2 << 6) | 0x02 = 0x82,
                // then (0x82 << 6) | 0x2C = 0x20AC.
                c &= length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
                for (size_t k = 1; k < length; ++k) c = (c << 6) | (in[i + k] & 0x3F);
            }
        } else if (CodePage != CP_UTF8) {
            c = From1252(in[i]);
        }
        // Code points above 0xFFFF are split into a surrogate pair: 0x1F600 gives D83D then DE00,
        // so the count returned is in UTF-16 units, not characters.
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    if (cchWideChar == 0) return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(cchWideChar)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
    return static_cast<int>(out.size());
}
