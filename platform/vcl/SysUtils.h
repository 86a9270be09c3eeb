// The class library's SysUtils unit: exceptions, formatting and conversions, dates and times,
// file names and the file helpers.
#pragma once

#include <cstdint>

#include "platform/vcl/System.h"

namespace Sysutils {

// ---- exceptions ----

// The class library's exception: a message and the class's name. It does not derive from
// std::exception: a handler tells class-library exceptions from all others by this type.
class Exception : public TObject {
public:
    explicit Exception(const AnsiString& msg) : Message(msg) {}
    explicit Exception(const char* msg) : Message(msg) {}
    Exception(const AnsiString& msg, int helpContext) : Message(msg), HelpContext(helpContext) {}
    // ClassName() is TObject's: the dynamic class's own name, so that a subclass declared
    // without VCL_DECLARE_EXCEPTION still reports itself.

    AnsiString Message;
    int HelpContext = 0;
};

// Declares a class-library exception class that reports its own name.
#define VCL_DECLARE_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        ::System::AnsiString ClassName() const override { return #Name; } \
    }

VCL_DECLARE_EXCEPTION(EAbort, Exception);
VCL_DECLARE_EXCEPTION(EConvertError, Exception);
VCL_DECLARE_EXCEPTION(EExternal, Exception);
VCL_DECLARE_EXCEPTION(EIntError, EExternal);
VCL_DECLARE_EXCEPTION(EDivByZero, EIntError);
VCL_DECLARE_EXCEPTION(ERangeError, EIntError);
VCL_DECLARE_EXCEPTION(EIntOverflow, EIntError);
VCL_DECLARE_EXCEPTION(EMathError, EExternal);
VCL_DECLARE_EXCEPTION(EZeroDivide, EMathError);
VCL_DECLARE_EXCEPTION(EOverflow, EMathError);
VCL_DECLARE_EXCEPTION(EInvalidOp, EMathError);
VCL_DECLARE_EXCEPTION(EAccessViolation, EExternal);
VCL_DECLARE_EXCEPTION(EHeapException, Exception);
VCL_DECLARE_EXCEPTION(EOutOfMemory, EHeapException);
VCL_DECLARE_EXCEPTION(EInvalidPointer, EHeapException);
VCL_DECLARE_EXCEPTION(EInvalidCast, Exception);
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VCL_DECLARE_EXCEPTION(EArgumentException, Exception);
VCL_DECLARE_EXCEPTION(ENotSupportedException, Exception);

// A file error, with the error number.
class EInOutError : public Exception {
public:
    using Exception::Exception;
    EInOutError(const AnsiString& msg, int errorCode) : Exception(msg), ErrorCode(errorCode) {}
    AnsiString ClassName() const override { return "EInOutError"; }
    int ErrorCode = 0;
};

// A failed system call, with the Windows error number.
class EOSError : public Exception {
public:
    using Exception::Exception;
    EOSError(const AnsiString& msg, uint32_t errorCode) : Exception(msg), ErrorCode(errorCode) {}
    AnsiString ClassName() const override { return "EOSError"; }
    uint32_t ErrorCode = 0;
};

// Throws EAbort, the silent exception that message loops do not report.
[[noreturn]] void Abort();

// ---- formatting ----

// printf conversions (%d %i %u %x %X %o %c %s %f %F %e %E %g %G %a %A %p %%, flags, width,
// precision, '*'), with length prefixes ("%I64d", "%lld", "%ld", "%hd", ...) accepted and
// ignored: an integer is printed at the full width of the type it is passed in. "%s" takes
// const char*, std::string or AnsiString. Floating point always uses '.'. A conversion without
// an argument, or with an argument of an unfitting kind, throws EConvertError.
template <class... A>
AnsiString Format(const AnsiString& format, const A&... args) {
    return AnsiString(System::detail::FormatText(format.c_str(), static_cast<size_t>(format.Length()),
                                                 {System::detail::MakeArg(System::detail::Unwrap(args))...}));
}

AnsiString IntToStr(int value);
AnsiString IntToStr(unsigned int value);
AnsiString IntToStr(long value);
AnsiString IntToStr(unsigned long value);
AnsiString IntToStr(long long value);
AnsiString IntToStr(unsigned long long value);

// Upper-case hexadecimal of at least `digits` digits; a negative value is shown in the
// two's complement of its type (IntToHex(-1, 2) = "FFFFFFFF").
AnsiString IntToHex(int value, int digits);
AnsiString IntToHex(unsigned int value, int digits);
AnsiString IntToHex(long value, int digits);
AnsiString IntToHex(unsigned long value, int digits);
AnsiString IntToHex(long long value, int digits);
AnsiString IntToHex(unsigned long long value, int digits);

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "x" (up to the type's
// width, so "0xFFFFFFFF" is -1); leading blanks are skipped. A text that is not a number
// throws EConvertError "'abc' is not a valid integer value".
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int defaultValue);
bool TryStrToInt(const AnsiString& text, int& value);
int64_t StrToInt64(const AnsiString& text);
int64_t StrToInt64Def(const AnsiString& text, int64_t defaultValue);
bool TryStrToInt64(const AnsiString& text, int64_t& value);

// '.' as the decimal point whatever the locale; blanks around the number are allowed.
// Failure throws EConvertError "'abc' is not a valid floating point value".
double StrToFloat(const AnsiString& text);
double StrToFloatDef(const AnsiString& text, double defaultValue);
bool TryStrToFloat(const AnsiString& text, double& value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// The class library's float texts, locale-independent ('.' decimal point, ',' thousands):
// ffGeneral: shortest text of at most `precision` significant digits (fixed while the value
//   has at most `precision` integer digits and is at least 0.0001, else "1.5E20");
// ffExponent: "d.dddE+dd" with `precision` digits and at least `digits` exponent digits;
// ffFixed: `digits` decimals of the value rounded to `precision` significant digits;
// ffNumber: as ffFixed with thousands separators; ffCurrency: as ffNumber after "$".
AnsiString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
AnsiString FloatToStr(double value);  // ffGeneral, 15 digits
// A subset of the class library's format pictures: ';' sections, '0', '#', '.', ',',
// "E+00" exponents and quoted literals before or after the digits.
AnsiString FormatFloat(const AnsiString& format, double value);

// ---- strings ----

AnsiString Trim(const AnsiString& s);
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);
AnsiString UpperCase(const AnsiString& s);
AnsiString LowerCase(const AnsiString& s);
AnsiString AnsiUpperCase(const AnsiString& s);
AnsiString AnsiLowerCase(const AnsiString& s);
int CompareStr(const AnsiString& a, const AnsiString& b);
int CompareText(const AnsiString& a, const AnsiString& b);  // ASCII case ignored
bool SameText(const AnsiString& a, const AnsiString& b);
int AnsiCompareStr(const AnsiString& a, const AnsiString& b);
int AnsiCompareText(const AnsiString& a, const AnsiString& b);
bool AnsiSameText(const AnsiString& a, const AnsiString& b);
AnsiString QuotedStr(const AnsiString& s);
int LastDelimiter(const AnsiString& delimiters, const AnsiString& s);
bool IsDelimiter(const AnsiString& delimiters, const AnsiString& s, int index);

// ---- dates and times ----

TDateTime Now();   // local time of the layer's clock
TDateTime Date();  // today, local
TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day);
TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                     unsigned short millisecond);
bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day, TDateTime& result);
bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second,
                   unsigned short millisecond, TDateTime& result);
void DecodeDate(const TDateTime& dt, unsigned short& year, unsigned short& month, unsigned short& day);
void DecodeTime(const TDateTime& dt, unsigned short& hour, unsigned short& minute,
                unsigned short& second, unsigned short& millisecond);
int DayOfWeek(const TDateTime& dt);  // 1 = Sunday
bool IsLeapYear(unsigned short year);
// The FILETIME count (100 ns since 1601-01-01) as a TDateTime, and back.
TDateTime FileTimeToDateTime(int64_t fileTime);
int64_t DateTimeToFileTime(const TDateTime& dt);

// Specifiers (case does not matter): d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes when
// right after an hour), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p ampm, '/' and ':'
// separators; text in '...' or "..." is copied. English (United States) names and formats.
AnsiString FormatDateTime(const AnsiString& format, const TDateTime& dt);
AnsiString DateTimeToStr(const TDateTime& dt);
AnsiString DateToStr(const TDateTime& dt);
AnsiString TimeToStr(const TDateTime& dt);

// ---- file names (Windows paths: '\' separates folders, ':' ends a drive; '/' is accepted) ----

AnsiString ExtractFilePath(const AnsiString& fileName);   // up to and including the last '\'
AnsiString ExtractFileDir(const AnsiString& fileName);    // the same without the last '\'
AnsiString ExtractFileName(const AnsiString& fileName);
AnsiString ExtractFileExt(const AnsiString& fileName);    // ".txt", or empty
AnsiString ExtractFileDrive(const AnsiString& fileName);  // "C:", or empty
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
AnsiString IncludeTrailingBackslash(const AnsiString& path);
AnsiString ExcludeTrailingPathDelimiter(const AnsiString& path);
AnsiString ExcludeTrailingBackslash(const AnsiString& path);

// Through the Win32 layer, so that Windows paths resolve as the system's other file calls do.
bool FileExists(const AnsiString& fileName);
bool DirectoryExists(const AnsiString& directory);
bool CreateDir(const AnsiString& directory);
bool ForceDirectories(const AnsiString& directory);

}  // namespace Sysutils

#include "platform/vcl/StringTable.h"

using namespace Sysutils;
