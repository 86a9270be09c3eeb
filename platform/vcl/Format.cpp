// Formatted texts: the printf-style engine behind Format and AnsiString::sprintf, and the
// class library's float texts (FloatToStrF, FloatToStr, FormatFloat). Everything here is
// locale-independent: std::to_chars never looks at the C locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace System {
namespace detail {

namespace {

// One parsed conversion specification, filled by FormatText and read by the padding and formatting
// helpers.
struct Directive {
    // Flags '-', '+', ' ', '#' and '0'; repeating a flag only sets the same field again.
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;  // -1: not given
    char conv = 0;
};

// Both errors quote the whole format text, not just the failing directive, and leave FormatText by
// exception.
[[noreturn]] void InvalidFormat(const char* format, size_t length) {
    throw Sysutils::EConvertError(AnsiString("Format '") + AnsiString(std::string(format, length)) +
                                  "' invalid or incompatible with argument");
}

[[noreturn]] void MissingArgument(const char* format, size_t length) {
    throw Sysutils::EConvertError(AnsiString("No argument for format '") + AnsiString(std::string(format, length)) +
                                  "'");
}

// Pads with spaces to the field width and never truncates: width 3 with "12345" gives "12345".
void Pad(std::string& out, const std::string& body, const Directive& directive) {
    const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    if (body.size() >= width) {
        out += body;
    } else if (directive.left) {
        out += body;
        out.append(width - body.size(), ' ');
    } else {
        out.append(width - body.size(), ' ');
        out += body;
    }
}

// Sign or prefix, then zeros up to the width when the '0' flag asks for them, then the digits.
void PadNumber(std::string& out, const std::string& prefix, const std::string& digits, const Directive& directive,
               bool zeroAllowed) {
    const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
    const size_t length = prefix.size() + digits.size();
    // Zero fill applies only when right-aligned, when the caller allows it, and when there is
    // room. For example, "%05d" of -42 is prefix "-", then "00", then "42", giving "-0042".
    // Otherwise spaces are used.
    if (directive.zero && !directive.left && zeroAllowed && length < width) {
        out += prefix;
        out.append(width - length, '0');
        out += digits;
        return;
    }
    Pad(out, prefix + digits, directive);
}

// The buffer holds the 64 binary digits of the largest value with room to spare; upper case only
// affects the hex letters a to f.
std::string Digits(unsigned long long value, int base, bool upper) {
    char buffer[72];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    std::string s(buffer, result.ptr);
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void FormatInteger(std::string& out, unsigned long long magnitude, bool negative, const Directive& directive) {
    const char conv = directive.conv;
    const int base = (conv == 'x' || conv == 'X') ? 16 : (conv == 'o' ? 8 : 10);
    std::string digits = Digits(magnitude, base, conv == 'X');
    // With a precision, digits are zero-padded on the left to that count, and precision 0 with
    // value 0 prints no digits, as in C: "%.3d" of 7 gives "007", and "%.0d" of 0 gives "".
    if (directive.precision >= 0) {
        if (directive.precision == 0 && magnitude == 0) digits.clear();
        if (digits.size() < static_cast<size_t>(directive.precision))
            digits.insert(0, static_cast<size_t>(directive.precision) - digits.size(), '0');
    }
    std::string prefix;
    if (conv == 'd' || conv == 'i') {
        if (negative)
            prefix = "-";
        else if (directive.plus)
            prefix = "+";
        else if (directive.space)
            prefix = " ";
    } else if (directive.alt) {
        // With '#', octal output is made to start with 0 without doubling an existing one. Hex
        // output gets 0x or 0X only for a nonzero value.
        if (conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, 1, '0');
        if ((conv == 'x' || conv == 'X') && magnitude != 0) prefix = conv == 'x' ? "0x" : "0X";
    }
    // The '0' flag is ignored once a precision is given, so "%08.3d" of 7 gives five spaces and
    // "007".
    PadNumber(out, prefix, digits, directive, directive.precision < 0);
}

void FormatFloating(std::string& out, double value, const Directive& directive) {
    const char conv = directive.conv;
    // Upper-case conversions are formatted in lower case and the body is uppercased afterwards,
    // which also covers nan, inf and the exponent letter.
    const bool upper = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
    // Uses signbit rather than value < 0, so -0.0 gets its minus sign.
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    std::string prefix = negative ? "-" : (directive.plus ? "+" : (directive.space ? " " : ""));
    std::string body;
    bool finite = true;
    if (std::isnan(value)) {
        body = "nan";
        finite = false;
    } else if (std::isinf(value)) {
        body = "inf";
        finite = false;
    } else {
        // Precision defaults to 6 and is capped at 1000. The extra 400 characters cover the up to
        // 309 integer digits that fixed notation gives the largest double.
        const int precision = directive.precision < 0 ? 6 : (directive.precision > 1000 ? 1000 : directive.precision);
        std::vector<char> buffer(static_cast<size_t>(precision) + 400);
        char* first = buffer.data();
        char* last = first + buffer.size();
        std::to_chars_result r{};
        switch (conv) {
            case 'f': case 'F': r = std::to_chars(first, last, magnitude, std::chars_format::fixed, precision); break;
            case 'e': case 'E':
                r = std::to_chars(first, last, magnitude, std::chars_format::scientific, precision);
                break;
            case 'g': case 'G':
                // As in C, %g with precision 0 means one significant digit.
                r = std::to_chars(first, last, magnitude, std::chars_format::general, precision == 0 ? 1 : precision);
                break;
            default:  // 'a', 'A'
                // Without a precision, the hex form is the shortest one that represents the value
                // exactly.
                r = directive.precision < 0 ? std::to_chars(first, last, magnitude, std::chars_format::hex)
                                       : std::to_chars(first, last, magnitude, std::chars_format::hex, precision);
                break;
        }
        body.assign(first, r.ptr);
        // '#' forces a decimal point even when there are no fraction digits, placed before any
        // exponent letter: "%#.0e" of 3.0 becomes "3.e+00".
        if (directive.alt && body.find('.') == std::string::npos) {
            const size_t e = body.find_first_of("ep");
            body.insert(e == std::string::npos ? body.size() : e, 1, '.');
        }
        // to_chars writes no 0x for the hex form, so it goes into the prefix after any sign.
        if (conv == 'a' || conv == 'A') prefix += "0x";
    }
    if (upper)
        for (char& c : body) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper && (conv == 'A')) prefix = prefix.substr(0, prefix.size() - 2) + "0X";
    // Infinity and NaN never get zero fill, only spaces.
    PadNumber(out, prefix, body, directive, finite);
}

// '*' widths and precisions and %c accept only these two argument kinds.
bool IsInteger(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Signed || a.kind == FormatArg::Kind::Unsigned;
}

long long IntegerValue(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Signed ? a.i : static_cast<long long>(a.u);
}

}  // namespace

// Walks the format once, copying plain text and consuming arguments left to right as each '*' and
// conversion needs them. Surplus arguments are ignored, and running out throws through take.
std::string FormatText(const char* format, size_t length, std::initializer_list<FormatArg> args) {
    std::string out;
    // A null format gives an empty text and consumes no arguments.
    if (!format) return out;
    const FormatArg* next = args.begin();
    const FormatArg* end = args.end();
    auto take = [&]() -> const FormatArg& {
        if (next == end) MissingArgument(format, length);
        return *next++;
    };

    size_t i = 0;
    while (i < length) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= length) {  // a lone '%' at the end stands for itself
            out += '%';
            break;
        }
        // "%%" gives one '%' and uses no argument.
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Directive directive;
        for (; i < length; ++i) {
            const char f = format[i];
            if (f == '-') directive.left = true;
            else if (f == '+') directive.plus = true;
            else if (f == ' ') directive.space = true;
            else if (f == '#') directive.alt = true;
            else if (f == '0') directive.zero = true;
            else break;
        }
        // A '*' width takes the next argument. A negative value means left alignment, as in C, and
        // the size is clamped to 100000 rather than rejected: -8 gives width 8 with the '-' flag.
        if (i < length && format[i] == '*') {
            ++i;
            const FormatArg& w = take();
            if (!IsInteger(w)) InvalidFormat(format, length);
            long long width = IntegerValue(w);
            if (width < 0) {
                directive.left = true;
                width = -width;
            }
            directive.width = static_cast<int>(width > 100000 ? 100000 : width);
        } else {
            // Literal widths over 100000 are rejected with an error, unlike '*' values, which are
            // clamped.
            while (i < length && format[i] >= '0' && format[i] <= '9') {
                directive.width = directive.width * 10 + (format[i++] - '0');
                if (directive.width > 100000) InvalidFormat(format, length);
            }
        }
        if (i < length && format[i] == '.') {
            ++i;
            // A '.' with no digits means precision 0: "%.f" of 3.7 prints "4".
            directive.precision = 0;
            if (i < length && format[i] == '*') {
                ++i;
                const FormatArg& p = take();
                if (!IsInteger(p)) InvalidFormat(format, length);
                const long long precision = IntegerValue(p);
                // A negative '*' precision counts as not given, as in C.
                directive.precision = precision < 0 ? -1 : static_cast<int>(precision > 100000 ? 100000 : precision);
            } else {
                while (i < length && format[i] >= '0' && format[i] <= '9') {
                    directive.precision = directive.precision * 10 + (format[i++] - '0');
                    if (directive.precision > 100000) InvalidFormat(format, length);
                }
            }
        }
        // Length prefixes name the C type; the argument already knows its own width.
        while (i < length) {
            // The size prefixes I64 and I32 are skipped as whole tokens and single letters one at
            // a time, so "%I64d" and "%lld" both reach 'd'.
            if (format[i] == 'I' && i + 2 < length &&
                ((format[i + 1] == '6' && format[i + 2] == '4') || (format[i + 1] == '3' && format[i + 2] == '2'))) {
                i += 3;
            } else if (std::strchr("hlLqjztIw", format[i]) && format[i] != '\0') {
                ++i;
            } else {
                break;
            }
        }
        // A directive that runs to the end of the format without a conversion letter is an error.
        if (i >= length) InvalidFormat(format, length);
        directive.conv = format[i++];

        switch (directive.conv) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
                const FormatArg& a = take();
                unsigned long long magnitude = 0;
                bool negative = false;
                const bool isSignedConv = directive.conv == 'd' || directive.conv == 'i';
                if (a.kind == FormatArg::Kind::Signed) {
                    if (isSignedConv) {
                        negative = a.i < 0;
                        // Negating in unsigned arithmetic gives the most negative 64-bit value its
                        // magnitude 9223372036854775808 without signed overflow.
                        magnitude = negative ? 0ULL - static_cast<unsigned long long>(a.i)
                                             : static_cast<unsigned long long>(a.i);
                    } else {
                        // The two's complement at the argument's own width: "%X" of int -1
                        // is FFFFFFFF, of a 64-bit -1 sixteen Fs.
                        magnitude = static_cast<unsigned long long>(a.i);
                        // At 64 bits the shift would be undefined, so the full value is kept.
                        if (a.bits < 64) magnitude &= (1ULL << a.bits) - 1;
                    }
                } else if (a.kind == FormatArg::Kind::Unsigned) {
                    magnitude = a.u;
                } else if (a.kind == FormatArg::Kind::Pointer) {
                    // A pointer given to an integer conversion prints its address as an unsigned
                    // number, so %d of a pointer is never negative.
                    magnitude = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.pointer));
                } else {
                    InvalidFormat(format, length);
                }
                FormatInteger(out, magnitude, negative, directive);
                break;
            }
            case 'c': {
                const FormatArg& a = take();
                if (!IsInteger(a)) InvalidFormat(format, length);
                // Only the low byte of the integer is printed; the width pads it, and the
                // precision has no effect.
                Pad(out, std::string(1, static_cast<char>(IntegerValue(a) & 0xFF)), directive);
                break;
            }
            case 's': {
                const FormatArg& a = take();
                std::string body;
                if (a.kind == FormatArg::Kind::Text) {
                    // A null text prints "(null)", which the precision then cuts like any other
                    // text: "%.3s" gives "(nu".
                    if (!a.text) {
                        body = "(null)";
                    } else {
                        size_t n;
                        // A known size wins. Without one, a precision bounds the scan through
                        // strnlen, so the text need not be null-terminated within that many
                        // characters.
                        if (a.size != std::string::npos)
                            n = a.size;
                        else if (directive.precision >= 0)
                            n = strnlen(a.text, static_cast<size_t>(directive.precision));
                        else
                            n = std::strlen(a.text);
                        body.assign(a.text, n);
                    }
                    if (directive.precision >= 0 && body.size() > static_cast<size_t>(directive.precision))
                        body.resize(static_cast<size_t>(directive.precision));
                } else if (a.isChar) {
                    body.assign(1, static_cast<char>(a.i));
                } else {
                    InvalidFormat(format, length);
                }
                Pad(out, body, directive);
                break;
            }
            case 'p': {
                const FormatArg& a = take();
                unsigned long long value;
                if (a.kind == FormatArg::Kind::Pointer || a.kind == FormatArg::Kind::Text)
                    value = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a.pointer));
                else if (IsInteger(a))
                    value = static_cast<unsigned long long>(IntegerValue(a));
                else
                    InvalidFormat(format, length);
                // As Windows prints it: every digit of the address, upper case.
                std::string digits = Digits(value, 16, true);
                // Zero-fills to two digits per pointer byte, e.g. 16 on a 64-bit build: 0x1A2B
                // prints as 0000000000001A2B.
                digits.insert(0, sizeof(void*) * 2 > digits.size() ? sizeof(void*) * 2 - digits.size() : 0, '0');
                Pad(out, digits, directive);
                break;
            }
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
                const FormatArg& a = take();
                double value;
                // Integers are converted to double, so %f accepts them; values above 2^53 may lose
                // precision.
                if (a.kind == FormatArg::Kind::Float)
                    value = static_cast<double>(a.f);
                else if (a.kind == FormatArg::Kind::Signed)
                    value = static_cast<double>(a.i);
                else if (a.kind == FormatArg::Kind::Unsigned)
                    value = static_cast<double>(a.u);
                else
                    InvalidFormat(format, length);
                FormatFloating(out, value, directive);
                break;
            }
            default:
                InvalidFormat(format, length);
        }
    }
    return out;
}

}  // namespace detail
}  // namespace System

namespace Sysutils {

namespace {

// A decimal value 0.d1d2d3... x 10^exponent; no digits means zero.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    // Zero is represented only by empty digits, which StripZeros enforces, so callers test IsZero
    // rather than the exponent.
    bool IsZero() const { return digits.empty(); }
};

// Trailing zeros carry no value in this form. Removing them keeps the digit count equal to the
// significant places that General and FloatToStrF count. An all-zero result becomes positive zero
// with exponent 0.
void StripZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) {
        d.exponent = 0;
        d.negative = false;
    }
}

// 18 significant digits of the value, as the class library's extended conversion gives.
Decimal ToDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    // Zero, including -0.0, becomes the canonical empty Decimal, so no "-0" appears later.
    if (magnitude == 0.0) {
        d.negative = false;
        return d;
    }
    char buffer[64];
    // Scientific form with 17 decimals gives 18 significant digits. For 1234.5 the text is
    // "1.23450000000000000e+03". The leading digit and the digits after the point form the digits,
    // and the exponent 3 + 1 = 4 places the value at 0.12345 x 10^4.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    const std::string text(buffer, r.ptr);  // d.ddddde+XX
    const size_t e = text.find('e');
    d.digits = text.substr(0, 1) + text.substr(2, e - 2);
    d.exponent = std::stoi(text.substr(e + 1)) + 1;
    StripZeros(d);
    return d;
}

// Keeps `keep` significant digits, rounding half away from zero.
void RoundTo(Decimal& d, int keep) {
    // Nothing to do when the value already has at most keep digits.
    if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
    // A negative keep rounds everything away to zero. Keep 0 falls through and can round up to the
    // next power of ten: 0.6 (digits "6", exponent 0) becomes digits "1", exponent 1, i.e. 1.
    if (keep < 0) {
        d.digits.clear();
        StripZeros(d);
        return;
    }
    // Only the first dropped digit decides, so 0.245 kept to two digits gives 0.25. Because the
    // sign is stored apart, this rounds half away from zero.
    const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.digits[static_cast<size_t>(i)];
        } else {
            d.digits.insert(0, 1, '1');
            ++d.exponent;
        }
    }
    StripZeros(d);
}

// Positions outside the stored digits read as '0'. This supplies the zeros between the last digit
// and the decimal point and the leading zeros of small fractions.
char DigitAt(const Decimal& d, int position) {
    return position >= 0 && position < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(position)]
                                                                          : '0';
}

// The integer part is the first exponent digits: 1234.5 ("12345", exponent 4) gives "1234". A
// value below 1 gives "0".
std::string IntegerPart(const Decimal& d) {
    if (d.exponent <= 0) return "0";
    std::string s;
    for (int p = 0; p < d.exponent; ++p) s += DigitAt(d, p);
    return s;
}

// Fraction digits start at position exponent, which may be negative: 0.00123 ("123", exponent -2)
// with 4 decimals reads positions -2 to 1 and gives "0012".
std::string FractionPart(const Decimal& d, int decimals) {
    std::string s;
    for (int i = 0; i < decimals; ++i) s += DigitAt(d, d.exponent + i);
    return s;
}

// Puts a comma before each group of three digits counted from the right: "1234567" gives
// "1,234,567".
std::string GroupThousands(const std::string& integer) {
    std::string s;
    const size_t n = integer.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) s += ',';
        s += integer[i];
    }
    return s;
}

// Zero-pads only the digits, after the sign: exponent -5 with 3 minimum digits gives "-005".
std::string ExponentText(int exponent, bool alwaysSign, int minDigits) {
    std::string s = exponent < 0 ? "-" : (alwaysSign ? "+" : "");
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    return s + digits;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

AnsiString General(double value, int precision, int digits) {
    Decimal d = ToDecimal(value);
    RoundTo(d, precision);
    if (d.IsZero()) return "0";
    std::string s = d.negative ? "-" : "";
    // Uses fixed notation while the decimal exponent fits the precision and the value is at least
    // 0.0001, and scientific notation otherwise. For example, 0.0001 (exponent -3) gives "0.0001",
    // while 1e16 at precision 15 gives "1E16". The exponent is written for the d.ddd form, hence
    // exponent - 1.
    if (d.exponent > precision || d.exponent < -3) {
        s += d.digits[0];
        if (d.digits.size() > 1) s += "." + d.digits.substr(1);
        s += "E" + ExponentText(d.exponent - 1, false, Clamp(digits, 0, 4));
        return s;
    }
    s += IntegerPart(d);
    const int decimals = static_cast<int>(d.digits.size()) - d.exponent;
    // Only the significant digits follow the point, so 2.5 prints "2.5", not padded to the
    // precision.
    if (decimals > 0) s += "." + FractionPart(d, decimals);
    return s;
}

AnsiString Exponent(double value, int precision, int digits) {
    Decimal d = ToDecimal(value);
    RoundTo(d, precision);
    std::string s = d.negative ? "-" : "";
    std::string mantissa = d.digits;
    // The mantissa always shows precision digits, padded with zeros: 1.5 with precision 4 and
    // digits 2 gives "1.500E+00", and zero gives "0.000E+00".
    mantissa.resize(static_cast<size_t>(precision), '0');
    s += mantissa[0];
    if (precision > 1) s += "." + mantissa.substr(1);
    s += "E" + ExponentText(d.IsZero() ? 0 : d.exponent - 1, true, Clamp(digits, 0, 4));
    return s;
}

}  // namespace

// NaN and infinities ignore the format and digit counts. Precision is clamped to 1 to 18, the
// number of significant digits ToDecimal supplies.
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    precision = Clamp(precision, 1, 18);
    switch (format) {
        case ffGeneral: return General(value, precision, digits);
        case ffExponent: return Exponent(value, precision, digits);
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            digits = Clamp(digits, 0, 18);
            Decimal d = ToDecimal(value);
            // A value with more integer digits than the precision falls back to General with no
            // minimum exponent width: 1e20 at precision 15 gives "1E20".
            if (d.exponent > precision) return General(value, precision, 0);
            // Keeps whichever is fewer, the precision in significant digits or the digits up to
            // the requested decimals. For example, 3.14159 with digits 2 keeps 1 + 2 = 3 digits,
            // "314", and prints "3.14".
            RoundTo(d, std::min(precision, d.exponent + digits));
            std::string integer = IntegerPart(d);
            if (format != ffFixed) integer = GroupThousands(integer);
            std::string number = integer;
            if (digits > 0) number += "." + FractionPart(d, digits);
            // Currency puts negatives in parentheses with the dollar sign inside: -5 with digits 2
            // gives "($5.00)". A value that rounds to zero has already lost its sign through
            // StripZeros, so -0.001 prints without a minus.
            if (format == ffCurrency) return d.negative ? "($" + number + ")" : "$" + number;
            return (d.negative ? "-" : "") + number;
        }
    }
    // Reached only for a format value outside the enumerators handled above.
    return General(value, precision, digits);
}

// Uses 15 significant digits and no minimum exponent width: 0.1 gives "0.1", and 1e-5 gives
// "1E-5".
AnsiString FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }

namespace {

// The parsed form of one FormatFloat section: the literal text around the number, the placeholder
// counts, and the exponent style.
struct Picture {
    std::string prefix, suffix;
    int integerZeros = 0;   // '0' placeholders before the decimal point
    int integerPlaces = 0;  // all placeholders before the decimal point
    int fractionMin = 0;    // fraction digits always shown (up to the last '0')
    int fractionMax = 0;    // fraction digits at most shown
    bool thousands = false;
    bool scientific = false, exponentSign = false;
    int exponentDigits = 0;
    bool hasDigits = false;
};

// Scans one section left to right. Quoted text and any character that is not a placeholder go to
// the prefix before the first placeholder or point, and to the suffix after it. A literal between
// placeholders therefore ends up after the whole number, as does everything after an exponent
// marker.
Picture ParsePicture(const std::string& section) {
    Picture p;
    bool afterPoint = false, seenDigits = false, done = false;
    for (size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"' || c == '\'') {
            // An unclosed quote makes the rest of the section literal text.
            const size_t close = section.find(c, i + 1);
            const std::string literal =
                section.substr(i + 1, (close == std::string::npos ? section.size() : close) - i - 1);
            (seenDigits ? p.suffix : p.prefix) += literal;
            i = close == std::string::npos ? section.size() : close;
            continue;
        }
        if (!done && (c == '0' || c == '#')) {
            seenDigits = p.hasDigits = true;
            if (afterPoint) {
                ++p.fractionMax;
                // fractionMin follows the last '0', so in "0.0#0#" fractionMin is 3 and
                // fractionMax is 4.
                if (c == '0') p.fractionMin = p.fractionMax;
            } else {
                ++p.integerPlaces;
                if (c == '0') ++p.integerZeros;
            }
        } else if (!done && c == '.' ) {
            afterPoint = true;
            seenDigits = p.hasDigits = true;
        } else if (!done && c == ',' && seenDigits) {
            if (!afterPoint) p.thousands = true;
        } else if (!done && seenDigits && (c == 'E' || c == 'e') && i + 1 < section.size() &&
                   (section[i + 1] == '+' || section[i + 1] == '-')) {
            // E+ or E- ends the number. '+' asks for a sign on positive exponents too, and the
            // zeros that follow set the minimum exponent digits, so "0.00E+00" gives 2.
            p.scientific = true;
            p.exponentSign = section[i + 1] == '+';
            i += 2;
            while (i < section.size() && section[i] == '0') {
                ++p.exponentDigits;
                ++i;
            }
            // Steps back one so that the loop's increment lands on the first character after the
            // exponent zeros.
            --i;
            done = true;
        } else {
            (seenDigits ? p.suffix : p.prefix) += c;
        }
    }
    return p;
}

// Splits on ';' outside quotes and keeps the quotes in each section for ParsePicture. The result
// always has at least one section, which may be empty.
std::vector<std::string> Sections(const std::string& format) {
    std::vector<std::string> sections(1);
    char quote = 0;
    for (char c : format) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            sections.emplace_back();
            continue;
        }
        sections.back() += c;
    }
    return sections;
}

std::string ApplyPicture(const Picture& p, double value, bool withSign) {
    Decimal d = ToDecimal(value);
    std::string number;
    if (p.scientific) {
        // The integer placeholders fix how many digits stand before the point, and the exponent is
        // adjusted to match. For example, 1234.5 with "00.00E+00" rounds to "1235" and prints
        // "12.35E+02".
        const int integerDigits = p.integerPlaces > 0 ? p.integerPlaces : 1;
        RoundTo(d, integerDigits + p.fractionMax);
        const int exponent = d.IsZero() ? 0 : d.exponent - integerDigits;
        for (int i = 0; i < integerDigits; ++i) number += DigitAt(d, i);
        std::string fraction;
        for (int i = 0; i < p.fractionMax; ++i) fraction += DigitAt(d, integerDigits + i);
        while (static_cast<int>(fraction.size()) > p.fractionMin && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) number += "." + fraction;
        number += "E" + ExponentText(exponent, p.exponentSign, p.exponentDigits);
    } else {
        // Rounds to the fraction places counted from the point: 3.14159 with "0.00" keeps 1 + 2 =
        // 3 digits and prints "3.14".
        RoundTo(d, d.exponent + p.fractionMax);
        // Below 1 the integer part is empty unless '0' placeholders ask for zeros: 0.5 with "#.00"
        // gives ".50", and with "0.00" gives "0.50".
        std::string integer = d.exponent > 0 ? IntegerPart(d) : "";
        if (static_cast<int>(integer.size()) < p.integerZeros)
            integer.insert(0, static_cast<size_t>(p.integerZeros) - integer.size(), '0');
        if (p.thousands) integer = GroupThousands(integer);
        std::string fraction = FractionPart(d, p.fractionMax);
        while (static_cast<int>(fraction.size()) > p.fractionMin && fraction.back() == '0') fraction.pop_back();
        number = integer;
        if (!fraction.empty()) number += "." + fraction;
    }
    // A value that rounded to zero prints no minus sign. withSign is false when the negative
    // section supplies its own text.
    if (withSign && d.negative && !d.IsZero()) number.insert(0, 1, '-');
    return p.prefix + number + p.suffix;
}

}  // namespace

AnsiString FormatFloat(const AnsiString& format, double value) {
    // An empty format and non-finite values fall back to FloatToStr.
    if (format.IsEmpty()) return FloatToStr(value);
    if (std::isnan(value) || std::isinf(value)) return FloatToStr(value);
    const std::vector<std::string> sections = Sections(format.str());
    std::string section = sections[0];
    bool withSign = true;
    // The second section serves negatives and formats the magnitude without a minus; the third
    // serves zero. Empty sections fall back to the first. The zero test uses the unrounded value,
    // so a tiny value that rounds to 0 still uses the first section.
    if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
        section = sections[1];
        withSign = false;
        value = -value;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
        section = sections[2];
    }
    const Picture picture = ParsePicture(section);
    // A section with no digit placeholder or point prints only its literal text, whatever the
    // value.
    if (!picture.hasDigits) return picture.prefix + picture.suffix;
    return ApplyPicture(picture, value, withSign);
}

}  // namespace Sysutils
