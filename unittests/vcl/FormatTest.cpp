// Formatting and conversions: Format's printf conversions at the full width of the argument,
// integer and float texts in the class library's manner, independent of the C locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace {

// Scoped enum with an explicit value, so the %d case below shows that Format prints an enum class
// argument as its underlying integer, here "3".
enum class Colour { Red = 3 };

// Each result is computed while the array is built, before any comparison runs, so one conversion
// that throws ends the whole test rather than a single case.
struct Case {
    const char* expected;
    AnsiString actual;
};

// Cases carry no name, so a failure reports its index in the array: "case 0" is the first entry.
void ExpectAll(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) EXPECT_EQ(c->actual, AnsiString(c->expected)) << "case " << (c - begin);
}

TEST(FormatTest, IntegerConversions) {
    // Conversions follow the argument's own width rather than the length prefix. An int64_t under
    // plain %X keeps all 16 digits, while -1 as int and as short both give eight F's, the short
    // being widened to int. A negative width from * left-justifies, as '-' would.
    const Case cases[] = {
        {"42", Format("%d", 42)},
        {"-7", Format("%i", -7)},
        {"   42|42   |", Format("%5d|%-5d|", 42, 42)},
        {"-0042", Format("%05d", -42)},
        {"+5 5", Format("%+d% d", 5, 5)},
        {"007|", Format("%.3d|%.0d", 7, 0)},
        {"4294967295 4294967295", Format("%u %u", 4294967295u, -1)},
        {"ff FF 0xff 0000BEEF 001F", Format("%x %X %#x %08X %.4X", 255, 255, 255, 0xBEEF, 0x1F)},
        {"0A 7F ", Format("%.2X %.2X ", static_cast<uint8_t>(0x0A), static_cast<unsigned char>(0x7F))},
        {"10 010", Format("%o %#o", 8, 8)},
        // 64-bit values keep every digit, whatever the length prefix says.
        {"123456789ABCDEF0", Format("%X", static_cast<int64_t>(0x123456789ABCDEF0LL))},
        {"123456789ABCDEF0", Format("%I64X", static_cast<uint64_t>(0x123456789ABCDEF0ULL))},
        {"FFFFFFFFFFFFFFFF FFFFFFFF FFFFFFFF", Format("%I64X %X %X", int64_t{-1}, -1, static_cast<short>(-1))},
        {"9000000000 -9000000000", Format("%I64d %lld", int64_t{9000000000LL}, -9000000000LL)},
        {"18446744073709551615", Format("%I64u", std::numeric_limits<uint64_t>::max())},
        {"4000000000 3000000000", Format("%d %ld", 4000000000u, 3000000000L)},
        {"1099511627776", Format("%lu", 1UL << 40)},
        {"ffffffffff", Format("%I64x", int64_t{0xFFFFFFFFFFLL})},
        {"3", Format("%d", Colour::Red)},
        {"A|  A", Format("%c|%3c", 'A', 65)},
        {"   42|7   |", Format("%*d|%-*d|", 5, 42, 4, 7)},
        {"42   |", Format("%*d|", -5, 42)},
        {"0000000000001234", Format("%p", reinterpret_cast<void*>(0x1234))},
        {"100%", Format("%d%%", 100)},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatTest, TextConversions) {
    const char unterminated[8] = {'S', 'A', 'M', 'P', 'L', 'E', '4', '2'};  // no NUL: "%.8s" stops
    const std::string text = "std";
    // %s takes a C string, std::string or AnsiString alike; a null char pointer prints "(null)", a
    // char prints as one character, and a lone % with nothing after it stays as text.
    const Case cases[] = {
        {"c-str std ansi", Format("%s %s %s", "c-str", text, AnsiString("ansi"))},
        {"ab    |    ab", Format("%-6s|%6s", "ab", "ab")},
        {"ab", Format("%.2s", "abcdef")},
        {"SAMPLE42", Format("%.8s", unterminated)},
        {"SAMPL", Format("%.5s", unterminated)},
        {"an", Format("%.2s", AnsiString("ansi"))},
        {"(null)", Format("%s", static_cast<const char*>(nullptr))},
        {"x", Format("%s", 'x')},
        {"a  b", Format("%s%3s", "a", "b")},
        {"lone %", Format("lone %")},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

TEST(FormatTest, FloatConversions) {
    // %f also takes an integer (3 gives "3.000000"). A trailing lone % is printed literally, so
    // "%3.2f%" and "%3.2f%%" both give "12.50%".
    const Case cases[] = {
        {"3.141590", Format("%f", 3.14159)},
        {"0.12 0.38 12.35", Format("%.2f %.2f %.2f", 0.125, 0.375, 12.345)},  // exact ties go to even
        {"12.50%", Format("%3.2f%%", 12.5)},
        {"12.50%", Format("%3.2f%", 12.5)},
        {"             1234.50", Format("%20.2f", 1234.5)},
        {"1.234568e+04 1.234568E+04", Format("%e %E", 12345.678, 12345.678)},
        {"0.0001 1e-05 1E+20 3.14", Format("%g %g %G %.3g", 0.0001, 0.00001, 1e20, 3.14159)},
        {"+2.0 -0001.50", Format("%+.1f %08.2f", 2.0, -1.5)},
        {"3.000000", Format("%f", 3)},
        {"2.3", Format("%.*f", 1, 2.26)},
        {"inf -INF nan", Format("%f %F %f", INFINITY, -INFINITY, NAN)},
        {"0x1p+0", Format("%a", 1.0)},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

// A misfit or missing argument raises EConvertError whose message quotes the whole format string.
// An unknown letter, %n and a width with no conversion ("%5") are also refused, although a bare
// trailing % is not.
TEST(FormatTest, MisfitOrMissingArgumentsThrowConvertError) {
    // FAIL after the call marks a missing exception; the catch then checks the exact message text.
    try {
        Format("%s", 5);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Format '%s' invalid or incompatible with argument");
    }
    try {
        Format("%d %d", 1);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "No argument for format '%d %d'");
    }
    EXPECT_THROW(Format("%d", "text"), EConvertError);
    EXPECT_THROW(Format("%f", "text"), EConvertError);
    EXPECT_THROW(Format("%c", "text"), EConvertError);
    EXPECT_THROW(Format("%y", 1), EConvertError);
    EXPECT_THROW(Format("%n", 1), EConvertError);
    EXPECT_THROW(Format("%5"), EConvertError);
}

// The digit count is a minimum that never truncates: 0x12345 with 2 gives five digits and 0 with 0
// still gives "0". Negative values print at their type's width, 8 digits for int and 16 for
// int64_t.
TEST(ConversionTest, IntToStrAndIntToHex) {
    // INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in int.
    EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::max()), "9223372036854775807");
    const Case cases[] = {
        {"1F", IntToHex(0x1F, 2)},
        {"001F", IntToHex(0x1F, 4)},
        {"12345", IntToHex(0x12345, 2)},
        {"0", IntToHex(0, 0)},
        {"FFFFFFFF", IntToHex(-1, 2)},
        {"FFFFFFFFFFFFFFFF", IntToHex(int64_t{-1}, 4)},
        {"FEDCBA9876543210", IntToHex(uint64_t{0xFEDCBA9876543210ULL}, 1)},
        {"00000000DEADBEEF", IntToHex(uint64_t{0xDEADBEEF}, 16)},
        {"0A", IntToHex(static_cast<uint8_t>(10), 2)},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

TEST(ConversionTest, StrToIntAcceptsDecimalAndHexadecimal) {
    struct Good {
        const char* text;
        int value;
    } goods[] = {
        {"0", 0},           {"-2147483648", -2147483647 - 1}, {"2147483647", 2147483647}, {"+7", 7},
        {"  12", 12},       {"$FF", 255},                     {"0x7FFFFFFF", 0x7FFFFFFF}, {"0xFFFFFFFF", -1},
        {"0x80000000", -2147483647 - 1}, {"-0x10", -16},      {"x1a", 26},                 {"0X00000002", 2},
    };
    for (const Good& g : goods) EXPECT_EQ(StrToInt(g.text), g.value) << g.text;

    // Rejected: empty or blank texts, a trailing blank, decimal overflow either way, nine hex
    // digits, prefixes or signs without digits, and trailing letters.
    const char* bads[] = {"", " ", "abc", "12 ", "2147483648", "-2147483649", "0x100000000", "1.5", "0x", "-", "12a",
                          "$"};
    for (const char* bad : bads) {
        EXPECT_THROW(StrToInt(bad), EConvertError) << bad;
        // The Def variant returns the given default for every text that StrToInt rejects.
        EXPECT_EQ(StrToIntDef(bad, -99), -99) << bad;
    }
    try {
        StrToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the offending text, and the exception reports its class name.
        EXPECT_EQ(e.Message, "'abc' is not a valid integer value");
        EXPECT_EQ(e.ClassName(), "EConvertError");
    }

    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    // At 64 bits hexadecimal wraps the same way; 0xFFFFFFFF fits and so stays positive.
    EXPECT_EQ(StrToInt64("0xFFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(StrToInt64("0xFFFFFFFF"), 0xFFFFFFFFLL);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    EXPECT_EQ(StrToInt64Def("nope", 5), 5);
}

// Only a point is a decimal separator. Surrounding blanks are allowed, but a comma, hexadecimal, a
// bare exponent or a doubled sign throws.
TEST(ConversionTest, StrToFloatUsesThePoint) {
    EXPECT_DOUBLE_EQ(StrToFloat("12.5"), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat(" -2.0 "), -2.0);
    EXPECT_DOUBLE_EQ(StrToFloat("1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(StrToFloat(".5"), 0.5);
    for (const char* bad : {"12,5", "abc", "", "1e", "--1", "1.2.3", "0x10"})
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    EXPECT_DOUBLE_EQ(StrToFloatDef("x", 2.5), 2.5);
}

TEST(ConversionTest, FloatToStrF) {
    // Precision rounds to that many significant digits before the decimal count applies: 123.456
    // at precision 4 becomes 123.5, printed "123.50". A value whose integer part has more digits
    // than the precision, such as the 11 digits of 12345678901 against 10, switches ffFixed to
    // exponent form. -0.001 rounds to zero and loses its sign.
    const Case cases[] = {
        {"12.50", FloatToStrF(12.5, ffFixed, 10, 2)},
        {"100.00", FloatToStrF(100.0, ffFixed, 10, 2)},
        {"0.00", FloatToStrF(0.0, ffFixed, 10, 2)},
        {"0.00", FloatToStrF(-0.001, ffFixed, 10, 2)},
        {"-0.50", FloatToStrF(-0.5, ffFixed, 10, 2)},
        {"2.67", FloatToStrF(2.675, ffFixed, 10, 2)},  // 2.67499999... in binary
        {"100.00", FloatToStrF(99.999, ffFixed, 10, 2)},
        {"123.50", FloatToStrF(123.456, ffFixed, 4, 2)},  // rounded to 4 significant digits first
        {"1", FloatToStrF(0.5, ffFixed, 1, 0)},
        {"1.23456789E10", FloatToStrF(12345678901.0, ffFixed, 10, 2)},
        {"1,234,567.89", FloatToStrF(1234567.891, ffNumber, 15, 2)},
        {"999.00", FloatToStrF(999.0, ffNumber, 15, 2)},
        {"($1.00)", FloatToStrF(-1.0, ffCurrency, 15, 2)},
        {"1.5E20", FloatToStrF(1.5e20, ffGeneral, 15, 0)},
        {"0.0001", FloatToStrF(0.0001, ffGeneral, 15, 0)},
        {"1E-5", FloatToStrF(0.00001, ffGeneral, 15, 0)},
        {"123.5", FloatToStrF(123.456, ffGeneral, 4, 0)},
        {"123456789012345", FloatToStrF(123456789012345.0, ffGeneral, 15, 0)},
        {"1E15", FloatToStrF(1e15, ffGeneral, 15, 0)},
        {"3.3333E-01", FloatToStrF(1.0 / 3.0, ffExponent, 5, 2)},
        {"1.23E+4", FloatToStrF(12345.0, ffExponent, 3, 0)},
        {"NAN INF -INF", FloatToStrF(NAN, ffFixed, 10, 2) + " " + FloatToStr(INFINITY) + " " +
                             FloatToStr(-INFINITY)},
        {"0.1", FloatToStr(0.1)},
        {"-2.5", FloatToStr(-2.5)},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

TEST(ConversionTest, FormatFloatPictures) {
    // In a picture, 0 forces a digit, # is optional, a comma groups thousands, quotes hold literal
    // text and semicolons separate the positive, negative and zero sections. 2.5 under "0" gives
    // 3, so halves round away from zero here, unlike Format's ties to even.
    const Case cases[] = {
        {"3.14", FormatFloat("0.00", 3.14159)},
        {"1,234,567.80", FormatFloat("#,##0.00", 1234567.8)},
        {".5", FormatFloat("#.##", 0.5)},
        {"3", FormatFloat("0", 2.5)},
        {"007", FormatFloat("000", 7)},
        {"1.25 1.2", FormatFloat("0.0#", 1.25) + " " + FormatFloat("0.0#", 1.2)},
        {"1.23E+04", FormatFloat("0.00E+00", 12345)},
        {"(5.00)", FormatFloat("0.00;(0.00)", -5)},
        {"-5.00", FormatFloat("0.00", -5)},
        {"Zero", FormatFloat("0.00;;Zero", 0)},
        {"Temp: 41 C", FormatFloat("'Temp: '0' C'", 41)},
        {"1.5", FormatFloat("", 1.5)},
    };
    ExpectAll(std::begin(cases), std::end(cases));
}

// Under a locale with a decimal comma the texts keep their point.
TEST(ConversionTest, LocaleDoesNotChangeTheDecimalPoint) {
    // The name is copied because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool comma = false;
    // Locale names are spelled differently from system to system; the first one accepted is kept.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            comma = true;
            break;
        }
    }
    // These checks run whether or not a comma locale was found; only the closing log line tells
    // the two cases apart.
    EXPECT_EQ(FloatToStrF(12.5, ffFixed, 10, 2), "12.50");
    EXPECT_EQ(Format("%3.2f%%", 12.5), "12.50%");
    EXPECT_EQ(FloatToStr(0.25), "0.25");
    EXPECT_DOUBLE_EQ(StrToFloat("2.0"), 2.0);
    // Restoring the saved locale keeps later tests under the locale they started with.
    std::setlocale(LC_ALL, previous.c_str());
    if (!comma) GTEST_LOG_(INFO) << "no comma locale installed; checked under the C locale";
}

}  // namespace
