/*
 * Implements the System unit's out-of-line members: 1-based AnsiString operations over a
 * std::string, TObject class names from runtime type information, a shared 32-bit linear
 * congruential generator, and TDateTime members that hand their work to Sysutils. String arguments
 * out of range are clamped or give an empty result, except operator[], which throws ERangeError.
 * Every random draw advances RandSeed through a compare-and-swap loop, so concurrent callers never
 * reuse a step.
 */
#include "platform/vcl/System.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <typeinfo>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"

namespace System {

namespace {

// Control bytes and space count as blank. The unsigned cast keeps bytes 0x80 and up, which are
// UTF-8 sequences, from comparing as negative and being trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The ASCII mapping ignores the locale, so multibyte UTF-8 bytes pass through unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// ---- AnsiString ----

AnsiString::AnsiString(const char* text) : s_(text ? text : "") {}

// A null pointer or a length of zero or less leaves the string empty. Otherwise exactly `length`
// bytes are copied, embedded NULs included, so `text` must hold at least that many.
AnsiString::AnsiString(const char* text, int length) {
    if (text && length > 0) s_.assign(text, static_cast<size_t>(length));
}

AnsiString::AnsiString(int value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned int value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(long long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(unsigned long long value) : s_(std::to_string(value)) {}
AnsiString::AnsiString(double value) : s_(Sysutils::FloatToStr(value).str()) {}

char& AnsiString::operator[](int index) {
    if (index < 1 || index > Length())
        throw Sysutils::ERangeError(Sysutils::Format("String index out of range (%d).  Must be >= 1 and <= %d",
                                                     index, Length()));
    // The check above keeps index - 1 within 0..Length()-1, so index 1 maps to s_[0].
    return s_[static_cast<size_t>(index - 1)];
}

char AnsiString::operator[](int index) const {
    if (index < 1 || index > Length())
        throw Sysutils::ERangeError(Sysutils::Format("String index out of range (%d).  Must be >= 1 and <= %d",
                                                     index, Length()));
    return s_[static_cast<size_t>(index - 1)];
}

int AnsiString::Pos(const AnsiString& sub) const {
    if (sub.IsEmpty()) return 0;
    const size_t at = s_.find(sub.s_);
    // This turns the 0-based find result into a 1-based position: "b" in "abc" is found at 1 and
    // returned as 2.
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString AnsiString::SubString(int index, int count) const {
    const int len = Length();
    if (index < 1) index = 1;
    if (index > len || count < 1) return AnsiString();
    // For example, "Hello".SubString(4, 10) has len 5 and available 2, so count is cut to 2 and
    // the result is "lo". SubString(0, 2) is read as index 1 and gives "He".
    const int available = len - index + 1;
    if (count > available) count = available;
    return AnsiString(s_.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count)));
}

AnsiString AnsiString::Trim() const { return TrimLeft().TrimRight(); }

AnsiString AnsiString::TrimLeft() const {
    size_t i = 0;
    while (i < s_.size() && IsBlank(s_[i])) ++i;
    // When every byte is blank, i reaches size() and substr yields an empty string.
    return AnsiString(s_.substr(i));
}

AnsiString AnsiString::TrimRight() const {
    size_t n = s_.size();
    while (n > 0 && IsBlank(s_[n - 1])) --n;
    // n stops just past the last non-blank byte, or at 0 for all-blank input.
    return AnsiString(s_.substr(0, n));
}

AnsiString AnsiString::UpperCase() const {
    std::string r(s_);
    for (char& c : r) c = AsciiUpper(c);
    return AnsiString(std::move(r));
}

AnsiString AnsiString::LowerCase() const {
    std::string r(s_);
    for (char& c : r) c = AsciiLower(c);
    return AnsiString(std::move(r));
}

AnsiString& AnsiString::Insert(const AnsiString& text, int index) {
    if (index < 1) index = 1;
    // Clamping to Length()+1 makes a too-large index append: "ab".Insert("x", 9) gives "abx".
    if (index > Length() + 1) index = Length() + 1;
    s_.insert(static_cast<size_t>(index - 1), text.s_);
    return *this;
}

AnsiString& AnsiString::Delete(int index, int count) {
    const int len = Length();
    // Unlike SubString, an index below 1 is not clamped here, so nothing is deleted.
    if (index < 1 || index > len || count <= 0) return *this;
    const int available = len - index + 1;
    if (count > available) count = available;
    s_.erase(static_cast<size_t>(index - 1), static_cast<size_t>(count));
    return *this;
}

AnsiString& AnsiString::SetLength(int length) {
    // A negative length empties the string; growing pads with NUL bytes.
    s_.resize(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    return *this;
}

int AnsiString::LastDelimiter(const AnsiString& delimiters) const {
    // The scan runs from the end, so the first hit is the last delimiter: "a.b.c" with "." returns
    // 4.
    for (int i = Length(); i >= 1; --i) {
        if (delimiters.s_.find(s_[static_cast<size_t>(i - 1)]) != std::string::npos) return i;
    }
    return 0;
}

bool AnsiString::IsDelimiter(const AnsiString& delimiters, int index) const {
    if (index < 1 || index > Length()) return false;
    return delimiters.s_.find(s_[static_cast<size_t>(index - 1)]) != std::string::npos;
}

int AnsiString::ToInt() const { return Sysutils::StrToInt(*this); }
int AnsiString::ToIntDef(int defaultValue) const { return Sysutils::StrToIntDef(*this, defaultValue); }
double AnsiString::ToDouble() const { return Sysutils::StrToFloat(*this); }

int AnsiString::AnsiCompare(const AnsiString& other) const {
    const int c = s_.compare(other.s_);
    // std::string::compare may return any magnitude, so it is reduced to -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int AnsiString::AnsiCompareIC(const AnsiString& other) const {
    // Both sides are upper-cased copies, so only ASCII letters fold.
    return UpperCase().AnsiCompare(other.UpperCase());
}

AnsiString AnsiString::StringOfChar(char c, int count) {
    return AnsiString(std::string(count > 0 ? static_cast<size_t>(count) : 0, c));
}

std::ostream& operator<<(std::ostream& out, const AnsiString& s) { return out << s.str(); }

int Pos(const AnsiString& sub, const AnsiString& s) { return s.Pos(sub); }

AnsiString StringOfChar(char c, int count) { return AnsiString::StringOfChar(c, count); }

// ---- TObject ----

AnsiString TObject::ClassName() const {
    // TObject is polymorphic, so typeid(*this) names the dynamic type and derived classes report
    // their own names.
    const char* mangled = typeid(*this).name();
    int status = 0;
    // On success (status 0) the result is malloc'd and freed below. On failure the mangled name is
    // used, and free(nullptr) does nothing.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    // Drop template arguments, then namespaces and enclosing classes.
    const size_t angle = name.find('<');
    // Template arguments are cut first because they can contain "::" themselves:
    // "System::TProperty<A::B, int>" becomes "System::TProperty" and then "TProperty".
    if (angle != std::string::npos) name.erase(angle);
    const size_t colons = name.rfind("::");
    if (colons != std::string::npos) name.erase(0, colons + 2);
    return AnsiString(name);
}

bool TObject::ClassNameIs(const AnsiString& name) const {
    return ClassName().AnsiCompareIC(name) == 0;
}

// ---- random generator ----

std::atomic<uint32_t> RandSeed{0};

namespace {

// One step of the generator, atomic so that threads drawing at once each get their own value.
uint32_t NextSeed() {
    // A failed compare_exchange_weak reloads seed with the current value, so next is recomputed
    // from the latest state.
    uint32_t seed = RandSeed.load();
    uint32_t next;
    do {
        next = seed * 0x08088405u + 1u;
    } while (!RandSeed.compare_exchange_weak(seed, next));
    return next;
}

}  // namespace

void Randomize() {
    // FILETIME counts 100 ns from a midnight, so the time of day is the remainder of a day.
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // One millisecond is 10000 ticks of 100 ns.
    const int64_t ms = static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000);
    // 86400000 is the number of milliseconds in a day, so the seed is milliseconds since UTC
    // midnight.
    RandSeed.store(static_cast<uint32_t>(ms % 86400000LL));
}

int Random(int range) {
    // For a positive range, the high 32 bits of range * seed fall in [0, range): range 10 with
    // seed 0x80000000 gives 5.
    const uint64_t product = static_cast<uint64_t>(static_cast<uint32_t>(range)) * NextSeed();
    return static_cast<int>(static_cast<uint32_t>(product >> 32));
}

// Dividing by 2^32 keeps the result below 1.
double Random() { return static_cast<double>(NextSeed()) / 4294967296.0; }

// ---- TDateTime ----

TDateTime::TDateTime(unsigned short year, unsigned short month, unsigned short day)
    : Val(Sysutils::EncodeDate(year, month, day).Val) {}

TDateTime::TDateTime(unsigned short hour, unsigned short minute, unsigned short second,
                     unsigned short millisecond)
    : Val(Sysutils::EncodeTime(hour, minute, second, millisecond).Val) {}

TDateTime TDateTime::CurrentDateTime() { return Sysutils::Now(); }
TDateTime TDateTime::CurrentDate() { return Sysutils::Date(); }
TDateTime TDateTime::CurrentTime() {
    const double now = Sysutils::Now().Val;
    // Subtracting the truncated whole days leaves only the time-of-day fraction: 45000.75 becomes
    // 0.75, which is 18:00.
    return TDateTime(now - static_cast<double>(static_cast<int64_t>(now)));
}

AnsiString TDateTime::FormatString(const AnsiString& format) const { return Sysutils::FormatDateTime(format, *this); }
AnsiString TDateTime::DateString() const { return Sysutils::DateToStr(*this); }
AnsiString TDateTime::TimeString() const { return Sysutils::TimeToStr(*this); }
AnsiString TDateTime::DateTimeString() const { return Sysutils::DateTimeToStr(*this); }

void TDateTime::DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const {
    // Decoding into locals lets callers pass null for any part they don't need; only non-null
    // pointers are written.
    unsigned short y = 0, m = 0, d = 0;
    Sysutils::DecodeDate(*this, y, m, d);
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = d;
}

void TDateTime::DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                           unsigned short* millisecond) const {
    unsigned short h = 0, n = 0, s = 0, z = 0;
    Sysutils::DecodeTime(*this, h, n, s, z);
    if (hour) *hour = h;
    if (minute) *minute = n;
    if (second) *second = s;
    if (millisecond) *millisecond = z;
}

}  // namespace System
