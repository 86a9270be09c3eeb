// The class library's System unit: the string type (`AnsiString`, with `UnicodeString` and
// `String` as aliases; text is UTF-8 bytes), `TObject`, `TDateTime`, properties and closures,
// and the random generator (`RandSeed`, `Randomize`, `Random`).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace System {

class AnsiString;

namespace detail {

// One argument of a formatted text, captured without C varargs: its kind, and for integers the
// width of the type it came in, so that a conversion prints the value at its full width.
struct FormatArg {
    enum class Kind : uint8_t { Signed, Unsigned, Float, Text, Pointer };
    Kind kind = Kind::Signed;
    uint8_t bits = 32;      // width of the integer type the value came in
    bool isChar = false;    // came in as a char: "%s" prints it as a character
    long long i = 0;
    unsigned long long u = 0;
    long double f = 0;
    const char* text = nullptr;  // Text: the characters (may be null: "(null)")
    size_t size = 0;             // Text: the length, or npos for a NUL-terminated text
    const void* pointer = nullptr;  // Pointer and Text: the address
};

// Formats `format` (printf conversions plus "%I64d" and friends) with the arguments.
// Throws EConvertError for a conversion without an argument or of an unfitting kind.
std::string FormatText(const char* format, size_t length, std::initializer_list<FormatArg> args);

template <class T>
FormatArg IntegerArg(T value) {
    FormatArg a;
    // Narrower types count as int, as C's argument promotion makes them.
    a.bits = static_cast<uint8_t>(sizeof(T) < sizeof(int) ? sizeof(int) * 8 : sizeof(T) * 8);
    if (std::is_signed<T>::value) {
        a.kind = FormatArg::Kind::Signed;
        a.i = static_cast<long long>(value);
    } else {
        a.kind = FormatArg::Kind::Unsigned;
        a.u = static_cast<unsigned long long>(value);
    }
    return a;
}

inline FormatArg MakeArg(bool v) { return IntegerArg<unsigned char>(v ? 1 : 0); }
inline FormatArg MakeArg(char v) {
    FormatArg a = IntegerArg(v);
    a.isChar = true;
    return a;
}
inline FormatArg MakeArg(signed char v) { return IntegerArg(v); }
inline FormatArg MakeArg(unsigned char v) { return IntegerArg(v); }
inline FormatArg MakeArg(short v) { return IntegerArg(v); }
inline FormatArg MakeArg(unsigned short v) { return IntegerArg(v); }
inline FormatArg MakeArg(int v) { return IntegerArg(v); }
inline FormatArg MakeArg(unsigned int v) { return IntegerArg(v); }
inline FormatArg MakeArg(long v) { return IntegerArg(v); }
inline FormatArg MakeArg(unsigned long v) { return IntegerArg(v); }
inline FormatArg MakeArg(long long v) { return IntegerArg(v); }
inline FormatArg MakeArg(unsigned long long v) { return IntegerArg(v); }
inline FormatArg MakeArg(wchar_t v) { return IntegerArg(v); }
inline FormatArg MakeArg(char16_t v) { return IntegerArg(v); }
inline FormatArg MakeArg(char32_t v) { return IntegerArg(v); }
inline FormatArg MakeArg(float v) {
    FormatArg a;
    a.kind = FormatArg::Kind::Float;
    a.f = v;
    return a;
}
inline FormatArg MakeArg(double v) {
    FormatArg a;
    a.kind = FormatArg::Kind::Float;
    a.f = v;
    return a;
}
inline FormatArg MakeArg(long double v) {
    FormatArg a;
    a.kind = FormatArg::Kind::Float;
    a.f = v;
    return a;
}
inline FormatArg TextArg(const char* text, size_t size) {
    FormatArg a;
    a.kind = FormatArg::Kind::Text;
    a.text = text;
    a.size = size;
    a.pointer = text;
    return a;
}
inline FormatArg MakeArg(const char* v) { return TextArg(v, std::string::npos); }
inline FormatArg MakeArg(const unsigned char* v) {
    return TextArg(reinterpret_cast<const char*>(v), std::string::npos);
}
inline FormatArg MakeArg(const signed char* v) {
    return TextArg(reinterpret_cast<const char*>(v), std::string::npos);
}
inline FormatArg MakeArg(const std::string& v) { return TextArg(v.data(), v.size()); }
inline FormatArg MakeArg(const AnsiString& v);
inline FormatArg MakeArg(std::string_view v) { return TextArg(v.data(), v.size()); }
inline FormatArg MakeArg(std::nullptr_t) {
    FormatArg a;
    a.kind = FormatArg::Kind::Pointer;
    return a;
}
inline FormatArg MakeArg(const void* v) {
    FormatArg a;
    a.kind = FormatArg::Kind::Pointer;
    a.pointer = v;
    return a;
}
template <class T, std::enable_if_t<std::is_enum<T>::value, int> = 0>
FormatArg MakeArg(T v) {
    return MakeArg(static_cast<std::underlying_type_t<T>>(v));
}

// A property (see TProperty below) is passed as the value it reads; everything else as it is.
template <class T, class = void>
struct IsProperty : std::false_type {};
template <class T>
struct IsProperty<T, std::void_t<typename T::PropertyValueType>> : std::true_type {};

template <class T, std::enable_if_t<!IsProperty<T>::value, int> = 0>
const T& Unwrap(const T& v) {
    return v;
}
template <class T, std::enable_if_t<IsProperty<T>::value, int> = 0>
typename T::PropertyValueType Unwrap(const T& v) {
    return static_cast<typename T::PropertyValueType>(v);
}

}  // namespace detail

// The class library's string: a byte string (UTF-8 text) with 1-based indexing.
class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* text);                 // null gives an empty string
    AnsiString(const char* text, int length);
    AnsiString(const std::string& text) : s_(text) {}
    AnsiString(std::string&& text) : s_(std::move(text)) {}
    AnsiString(char c) : s_(1, c) {}
    AnsiString(int value);
    AnsiString(unsigned int value);
    AnsiString(long value);
    AnsiString(unsigned long value);
    AnsiString(long long value);
    AnsiString(unsigned long long value);
    AnsiString(double value);                     // as FloatToStr: 15 significant digits

    // Never null; "" for an empty string.
    const char* c_str() const { return s_.c_str(); }
    const char* data() const { return s_.data(); }
    int Length() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    operator std::string() const { return s_; }
    const std::string& str() const { return s_; }

    // 1-based; an index outside 1..Length() throws ERangeError.
    char& operator[](int index);
    char operator[](int index) const;

    // 1-based position of the first occurrence; 0 when absent or when `sub` is empty.
    int Pos(const AnsiString& sub) const;
    int AnsiPos(const AnsiString& sub) const { return Pos(sub); }
    // As the class library's Copy: index below 1 counts as 1, a count past the end is cut,
    // an index past the end or a count below 1 gives an empty string.
    AnsiString SubString(int index, int count) const;
    // Remove every character up to and including ' ' (0x20) at the ends.
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;
    // ASCII letters only; other bytes (UTF-8 sequences) are kept.
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    // Inserts `text` before position `index` (below 1: at the front; past the end: appended).
    AnsiString& Insert(const AnsiString& text, int index);
    // Removes up to `count` characters from position `index`; nothing when outside the string.
    AnsiString& Delete(int index, int count);
    // Cuts or extends (with NUL bytes) to `length` characters.
    AnsiString& SetLength(int length);
    AnsiString& Unique() { return *this; }
    // 1-based position of the last character that is one of `delimiters`; 0 when none.
    int LastDelimiter(const AnsiString& delimiters) const;
    bool IsDelimiter(const AnsiString& delimiters, int index) const;

    int ToInt() const;                            // StrToInt: throws EConvertError
    int ToIntDef(int defaultValue) const;
    double ToDouble() const;                      // StrToFloat: '.' as the decimal point

    int AnsiCompare(const AnsiString& other) const;    // <0, 0, >0 by bytes
    int AnsiCompareIC(const AnsiString& other) const;  // ASCII case ignored

    static AnsiString StringOfChar(char c, int count);

    // Formatting members (printf conversions, see Format in SysUtils): sprintf and printf
    // replace the content, cat_sprintf and cat_printf append; printf forms return the length.
    template <class... A>
    AnsiString& sprintf(const char* format, const A&... args);
    template <class... A>
    int printf(const char* format, const A&... args);
    template <class... A>
    AnsiString& cat_sprintf(const char* format, const A&... args);
    template <class... A>
    int cat_printf(const char* format, const A&... args);

    AnsiString& operator+=(const AnsiString& other) {
        s_ += other.s_;
        return *this;
    }
    AnsiString& operator+=(const char* other) {
        if (other) s_ += other;
        return *this;
    }
    AnsiString& operator+=(char c) {
        s_ += c;
        return *this;
    }

    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.s_ == b.s_; }
    friend bool operator!=(const AnsiString& a, const AnsiString& b) { return a.s_ != b.s_; }
    friend bool operator<(const AnsiString& a, const AnsiString& b) { return a.s_ < b.s_; }
    friend bool operator>(const AnsiString& a, const AnsiString& b) { return a.s_ > b.s_; }
    friend bool operator<=(const AnsiString& a, const AnsiString& b) { return a.s_ <= b.s_; }
    friend bool operator>=(const AnsiString& a, const AnsiString& b) { return a.s_ >= b.s_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.s_ == (b ? b : ""); }
    friend bool operator!=(const AnsiString& a, const char* b) { return !(a == b); }
    friend bool operator==(const char* a, const AnsiString& b) { return b == a; }
    friend bool operator!=(const char* a, const AnsiString& b) { return !(b == a); }

    friend AnsiString operator+(const AnsiString& a, const AnsiString& b) {
        AnsiString r(a);
        r.s_ += b.s_;
        return r;
    }
    friend AnsiString operator+(const AnsiString& a, const char* b) {
        AnsiString r(a);
        r += b;
        return r;
    }
    friend AnsiString operator+(const char* a, const AnsiString& b) {
        AnsiString r(a);
        r.s_ += b.s_;
        return r;
    }
    friend AnsiString operator+(const AnsiString& a, char b) {
        AnsiString r(a);
        r.s_ += b;
        return r;
    }
    friend AnsiString operator+(char a, const AnsiString& b) {
        AnsiString r(a);
        r.s_ += b.s_;
        return r;
    }

private:
    std::string s_;
};

using UnicodeString = AnsiString;
using String = AnsiString;

std::ostream& operator<<(std::ostream& out, const AnsiString& s);

// 1-based position of `sub` in `s`; 0 when absent or when `sub` is empty.
int Pos(const AnsiString& sub, const AnsiString& s);
AnsiString StringOfChar(char c, int count);

namespace detail {
inline FormatArg MakeArg(const AnsiString& v) { return TextArg(v.data(), static_cast<size_t>(v.Length())); }
}  // namespace detail

template <class... A>
AnsiString& AnsiString::sprintf(const char* format, const A&... args) {
    s_ = detail::FormatText(format, format ? std::char_traits<char>::length(format) : 0,
                            {detail::MakeArg(detail::Unwrap(args))...});
    return *this;
}
template <class... A>
int AnsiString::printf(const char* format, const A&... args) {
    sprintf(format, args...);
    return Length();
}
template <class... A>
AnsiString& AnsiString::cat_sprintf(const char* format, const A&... args) {
    s_ += detail::FormatText(format, format ? std::char_traits<char>::length(format) : 0,
                             {detail::MakeArg(detail::Unwrap(args))...});
    return *this;
}
template <class... A>
int AnsiString::cat_printf(const char* format, const A&... args) {
    const int before = Length();
    cat_sprintf(format, args...);
    return Length() - before;
}

// The root of the class library's classes.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject() = default;

    // The name of the object's class, without namespaces ("TTimer", "EConvertError").
    virtual AnsiString ClassName() const;
    bool ClassNameIs(const AnsiString& name) const;
};

// Event types: closures, so that a handler can be a bound method or a lambda.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TThreadMethod = std::function<void()>;

// Binds a method to its object, as the class library's method closures do:
// `timer->OnTimer = Closure(this, &TfrmMain::tmrRefreshTimer);`
template <class C, class R, class... A>
std::function<R(A...)> Closure(C* object, R (C::*method)(A...)) {
    return [object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); };
}

// A property in the class library's manner: reading calls the owner's getter, assigning calls
// its setter, so `timer->Interval = 10;` restarts the timer as the class library does.
template <class Owner, class T, T (Owner::*Getter)() const, void (Owner::*Setter)(T)>
class TProperty {
public:
    using PropertyValueType = T;
    explicit TProperty(Owner* owner) : owner_(owner) {}
    TProperty(const TProperty&) = delete;
    TProperty& operator=(const TProperty& other) { return *this = static_cast<T>(other); }
    operator T() const { return (owner_->*Getter)(); }
    T operator()() const { return (owner_->*Getter)(); }
    TProperty& operator=(T value) {
        (owner_->*Setter)(std::move(value));
        return *this;
    }
    template <class V>
    TProperty& operator+=(const V& v) {
        return *this = static_cast<T>(static_cast<T>(*this) + v);
    }
    template <class V>
    TProperty& operator-=(const V& v) {
        return *this = static_cast<T>(static_cast<T>(*this) - v);
    }

private:
    Owner* owner_;
};

template <class Owner, class T, T (Owner::*Getter)() const>
class TReadOnlyProperty {
public:
    using PropertyValueType = T;
    explicit TReadOnlyProperty(Owner* owner) : owner_(owner) {}
    TReadOnlyProperty(const TReadOnlyProperty&) = delete;
    TReadOnlyProperty& operator=(const TReadOnlyProperty&) = delete;
    operator T() const { return (owner_->*Getter)(); }
    T operator()() const { return (owner_->*Getter)(); }

private:
    Owner* owner_;
};

// Declares a property member: VCL_PROPERTY(TTimer, unsigned, Interval, GetInterval, SetInterval);
#define VCL_PROPERTY(Owner, Type, Name, Getter, Setter) \
    ::System::TProperty<Owner, Type, &Owner::Getter, &Owner::Setter> Name { this }
#define VCL_READONLY_PROPERTY(Owner, Type, Name, Getter) \
    ::System::TReadOnlyProperty<Owner, Type, &Owner::Getter> Name { this }

// Days since 1899-12-30; the fraction is the time of day.
class TDateTime {
public:
    double Val = 0.0;

    TDateTime() = default;
    TDateTime(double value) : Val(value) {}
    TDateTime(unsigned short year, unsigned short month, unsigned short day);  // EncodeDate
    TDateTime(unsigned short hour, unsigned short minute, unsigned short second,
              unsigned short millisecond);                                   // EncodeTime
    operator double() const { return Val; }

    static TDateTime CurrentDateTime();
    static TDateTime CurrentDate();
    static TDateTime CurrentTime();

    AnsiString FormatString(const AnsiString& format) const;
    AnsiString DateString() const;
    AnsiString TimeString() const;
    AnsiString DateTimeString() const;
    void DecodeDate(unsigned short* year, unsigned short* month, unsigned short* day) const;
    void DecodeTime(unsigned short* hour, unsigned short* minute, unsigned short* second,
                    unsigned short* millisecond) const;
};

// The class library's random generator: a 32-bit linear congruential generator.
extern std::atomic<uint32_t> RandSeed;
// Seeds from the layer's clock: the UTC time of day in milliseconds.
void Randomize();
// seed = seed * 0x08088405 + 1 (mod 2^32); yields the high 32 bits of seed * range.
int Random(int range);
// seed advanced as above; yields seed / 2^32 in [0, 1).
double Random();

}  // namespace System

namespace std {
template <>
struct hash<System::AnsiString> {
    size_t operator()(const System::AnsiString& s) const noexcept { return hash<string>()(s.str()); }
};
}  // namespace std

using namespace System;
