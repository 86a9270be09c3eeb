// SysUtils: integer texts and conversions, string helpers, file names and the file helpers.
// Formatting of floats is in Format.cpp, dates and times in DateTime.cpp.
#include "platform/vcl/SysUtils.h"

#include <charconv>
#include <limits>
#include <string>

#include "platform/win32/win32.h"

namespace Sysutils {

void Abort() { throw EAbort("Operation aborted"); }

// ---- integer texts ----

AnsiString IntToStr(int value) { return AnsiString(value); }
AnsiString IntToStr(unsigned int value) { return AnsiString(value); }
AnsiString IntToStr(long value) { return AnsiString(value); }
AnsiString IntToStr(unsigned long value) { return AnsiString(value); }
AnsiString IntToStr(long long value) { return AnsiString(value); }
AnsiString IntToStr(unsigned long long value) { return AnsiString(value); }

namespace {

// to_chars gives lower-case digits with no padding, so they are raised and zeros put in front;
// digits only widens: Hex(0x1F, 4) is "001F", Hex(0x12345, 2) is "12345".
AnsiString Hex(unsigned long long value, int digits) {
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string s(buffer, r.ptr);
    for (char& c : s)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (digits > 0 && s.size() < static_cast<size_t>(digits)) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return AnsiString(std::move(s));
}

}  // namespace

// The int goes through uint32_t before widening, so -1 gives "FFFFFFFF", not sixteen F's.
AnsiString IntToHex(int value, int digits) { return Hex(static_cast<uint32_t>(value), digits); }
AnsiString IntToHex(unsigned int value, int digits) { return Hex(value, digits); }
// Through unsigned long, a negative long shows as many hex digits as long holds.
AnsiString IntToHex(long value, int digits) {
    return Hex(static_cast<unsigned long long>(static_cast<unsigned long>(value)), digits);
}
AnsiString IntToHex(unsigned long value, int digits) { return Hex(value, digits); }
AnsiString IntToHex(long long value, int digits) { return Hex(static_cast<unsigned long long>(value), digits); }
AnsiString IntToHex(unsigned long long value, int digits) { return Hex(value, digits); }

namespace {

// The class library's integer reading: blanks, an optional sign, then decimal digits or
// hexadecimal digits after "$", "x" or "0x". Hexadecimal may use the type's full unsigned
// range (and so wraps to negative values); decimal must fit the signed type.
template <class T>
bool ParseInteger(const std::string& s, T& result) {
    using U = std::make_unsigned_t<T>;
    // Only spaces and tabs are skipped, and only before the sign; a trailing blank fails the text.
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    bool hex = false;
    // The sign comes before the hex mark, so "-$10" gives -16.
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Nothing after blanks, sign or hex mark fails, so "", "-" and "0x" are not integers.
    if (i >= n) return false;
    U value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const char c = s[i];
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            // The top four bits must be clear before each shift: for 32 bits "FFFFFFFF" is
            // accepted and "100000000" refused.
            if (value > (std::numeric_limits<U>::max() >> 4)) return false;
            value = static_cast<U>((value << 4) | digit);
        }
    } else {
        // A negative decimal may reach one past the signed maximum, so "-2147483648" fits 32 bits
        // and "2147483648" does not.
        const U limit = negative ? static_cast<U>(static_cast<U>(std::numeric_limits<T>::max()) + 1)
                                 : static_cast<U>(std::numeric_limits<T>::max());
        for (; i < n; ++i) {
            const char c = s[i];
            if (c < '0' || c > '9') return false;
            const unsigned digit = static_cast<unsigned>(c - '0');
            // value <= (limit - digit) / 10 keeps value * 10 + digit within limit without
            // overflow: limit 2147483647, value 214748364 and digit 8 give 214748363, so it fails.
            if (value > (limit - digit) / 10) return false;
            value = static_cast<U>(value * 10 + digit);
        }
    }
    // Negating in unsigned arithmetic wraps instead of overflowing: 0x80000000 stays 0x80000000,
    // the 32-bit minimum.
    if (negative) value = static_cast<U>(U(0) - value);
    result = static_cast<T>(value);
    return true;
}

[[noreturn]] void NotAnInteger(const AnsiString& text) {
    throw EConvertError("'" + text + "' is not a valid integer value");
}

// An integer text read as T: the value, or an EConvertError naming the text.
template <class T>
T StrToInteger(const AnsiString& text) {
    T value = 0;
    if (!ParseInteger<T>(text.str(), value)) NotAnInteger(text);
    return value;
}

// An integer text read as T, or `defaultValue` when it is none.
template <class T>
T StrToIntegerDef(const AnsiString& text, T defaultValue) {
    T value = 0;
    return ParseInteger<T>(text.str(), value) ? value : defaultValue;
}

}  // namespace

// The Try forms leave `value` as it was when the text is no integer.
bool TryStrToInt(const AnsiString& text, int& value) { return ParseInteger<int32_t>(text.str(), value); }
int StrToInt(const AnsiString& text) { return StrToInteger<int32_t>(text); }
int StrToIntDef(const AnsiString& text, int defaultValue) { return StrToIntegerDef<int32_t>(text, defaultValue); }

bool TryStrToInt64(const AnsiString& text, int64_t& value) { return ParseInteger<int64_t>(text.str(), value); }
int64_t StrToInt64(const AnsiString& text) { return StrToInteger<int64_t>(text); }
int64_t StrToInt64Def(const AnsiString& text, int64_t defaultValue) {
    return StrToIntegerDef<int64_t>(text, defaultValue);
}

bool TryStrToFloat(const AnsiString& text, double& value) {
    // Every byte at or below a space counts as a blank at either end, so tabs and line breaks
    // around the number are dropped.
    const std::string& s = text.str();
    size_t begin = 0, end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
    // Checked by hand first: sign, digits, '.', digits, optional exponent; nothing else.
    size_t i = begin;
    bool negative = false;
    if (i < end && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The sign is taken off here and applied after from_chars, which accepts no leading '+'.
    const size_t numberStart = i;
    size_t digits = 0;
    while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < end && s[i] == '.') {
        ++i;
        while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass but "." fails.
    if (digits == 0) return false;
    if (i < end && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < end && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < end && s[i] >= '0' && s[i] <= '9') ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    // Leftover text such as "1,5" or "0x10" fails before from_chars runs.
    if (i != end) return false;
    double v = 0;
    const auto r = std::from_chars(s.data() + numberStart, s.data() + end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr != s.data() + end) return false;
    value = negative ? -v : v;
    return true;
}

double StrToFloat(const AnsiString& text) {
    double value = 0;
    if (!TryStrToFloat(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return value;
}

double StrToFloatDef(const AnsiString& text, double defaultValue) {
    double value = 0;
    return TryStrToFloat(text, value) ? value : defaultValue;
}

// ---- strings ----

AnsiString Trim(const AnsiString& s) { return s.Trim(); }
AnsiString TrimLeft(const AnsiString& s) { return s.TrimLeft(); }
AnsiString TrimRight(const AnsiString& s) { return s.TrimRight(); }
AnsiString UpperCase(const AnsiString& s) { return s.UpperCase(); }
AnsiString LowerCase(const AnsiString& s) { return s.LowerCase(); }
AnsiString AnsiUpperCase(const AnsiString& s) { return s.UpperCase(); }
AnsiString AnsiLowerCase(const AnsiString& s) { return s.LowerCase(); }
// The plain and Ansi forms share AnsiCompare and AnsiCompareIC, so they give the same results.
int CompareStr(const AnsiString& a, const AnsiString& b) { return a.AnsiCompare(b); }
int CompareText(const AnsiString& a, const AnsiString& b) { return a.AnsiCompareIC(b); }
bool SameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }
int AnsiCompareStr(const AnsiString& a, const AnsiString& b) { return a.AnsiCompare(b); }
int AnsiCompareText(const AnsiString& a, const AnsiString& b) { return a.AnsiCompareIC(b); }
bool AnsiSameText(const AnsiString& a, const AnsiString& b) { return CompareText(a, b) == 0; }

// Each apostrophe is doubled and the whole is enclosed: it's becomes 'it''s'.
AnsiString QuotedStr(const AnsiString& s) {
    std::string r = "'";
    for (char c : s.str()) {
        r += c;
        if (c == '\'') r += '\'';
    }
    return AnsiString(r + "'");
}

int LastDelimiter(const AnsiString& delimiters, const AnsiString& s) { return s.LastDelimiter(delimiters); }
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index) {
    return s.IsDelimiter(delimiters, index);
}

// ---- file names ----

namespace {

// ':' splits names like a folder delimiter, but only '\' and '/' count as a trailing folder
// delimiter.
const AnsiString kPathDelimiters = "\\/:";
const AnsiString kFolderDelimiters = "\\/";

bool EndsWithFolderDelimiter(const AnsiString& path) {
    return !path.IsEmpty() && path.IsDelimiter(kFolderDelimiters, path.Length());
}

}  // namespace

AnsiString ExtractFilePath(const AnsiString& fileName) {
    // "C:\dir\file.txt" gives "C:\dir\"; a name with no delimiter gives an empty path.
    return fileName.SubString(1, fileName.LastDelimiter(kPathDelimiters));
}

AnsiString ExtractFileDir(const AnsiString& fileName) {
    int i = fileName.LastDelimiter(kPathDelimiters);
    // "C:\dir\file" gives "C:\dir", but a root ("C:\", "\") keeps its delimiter.
    if (i > 1 && fileName.IsDelimiter(kFolderDelimiters, i) && !fileName.IsDelimiter(kPathDelimiters, i - 1)) --i;
    return fileName.SubString(1, i);
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    // With no delimiter the position is 0, so the whole name is returned.
    return fileName.SubString(fileName.LastDelimiter(kPathDelimiters) + 1, fileName.Length());
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    // '.' is searched with the delimiters, so a dot counts only when no delimiter follows it:
    // "C:\a.b\file" gives empty, "x.tar.gz" gives ".gz".
    const int i = fileName.LastDelimiter(kPathDelimiters + ".");
    if (i > 0 && fileName[i] == '.') return fileName.SubString(i, fileName.Length());
    return AnsiString();
}

AnsiString ExtractFileDrive(const AnsiString& fileName) {
    // Only a letter-colon prefix counts; "\\server\share" gives empty.
    if (fileName.Length() >= 2 && fileName[2] == ':') return fileName.SubString(1, 2);
    return AnsiString();
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    int i = fileName.LastDelimiter(kPathDelimiters + ".");
    // With no extension, i is one past the end, so the whole name is kept and extension appended;
    // an empty extension removes the old one.
    if (i == 0 || fileName[i] != '.') i = fileName.Length() + 1;
    return fileName.SubString(1, i - 1) + extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    // An empty path becomes "\" and "C:" becomes "C:\".
    return EndsWithFolderDelimiter(path) ? path : path + "\\";
}

AnsiString IncludeTrailingBackslash(const AnsiString& path) { return IncludeTrailingPathDelimiter(path); }

AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path) {
    // Removes one delimiter only; a path ending in two keeps the first.
    return EndsWithFolderDelimiter(path) ? path.SubString(1, path.Length() - 1) : path;
}

AnsiString ExcludeTrailingBackslash(const AnsiString& path) { return ExcludeTrailingPathDelimiter(path); }

// ---- files ----

bool FileExists(const AnsiString& fileName) {
    if (fileName.IsEmpty()) return false;
    // The last error is restored after the probe, so the check leaves the caller's error number as
    // it was.
    const DWORD lastError = GetLastError();
    const DWORD attributes = GetFileAttributesA(fileName.c_str());
    SetLastError(lastError);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const AnsiString& directory) {
    if (directory.IsEmpty()) return false;
    const DWORD lastError = GetLastError();
    const DWORD attributes = GetFileAttributesA(directory.c_str());
    SetLastError(lastError);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// CreateDirectoryA fails if the folder exists or its parent is missing; ForceDirectories makes the
// parents first.
bool CreateDir(const AnsiString& directory) { return CreateDirectoryA(directory.c_str(), nullptr) != FALSE; }

bool ForceDirectories(const AnsiString& directory) {
    if (directory.IsEmpty()) throw EInOutError("Unable to create directory");
    const AnsiString dir = ExcludeTrailingPathDelimiter(directory);
    // A drive ("C:") or a root needs no creating.
    if (dir.Length() < 3 || DirectoryExists(dir) || ExtractFilePath(dir) == dir) return true;
    // The parent goes first: "C:\a\b" makes "C:\a" then "C:\a\b"; ExtractFilePath keeps the
    // trailing '\', which the next call strips, and "C:" ends the recursion.
    return ForceDirectories(ExtractFilePath(dir)) && CreateDir(dir);
}

}  // namespace Sysutils
