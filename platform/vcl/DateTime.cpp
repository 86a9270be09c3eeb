// Dates and times of SysUtils: TDateTime counts days since 1899-12-30 with the time of day as
// the fraction. The local time comes from the Win32 layer's GetLocalTime, so every time the
// system shows has the one clock of the platform layer behind it.
#include <cctype>
#include <cmath>
#include <string>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_util.h"

namespace Sysutils {

namespace {

// 24 × 60 × 60 × 1000 milliseconds. Split and the FILETIME conversions scale day fractions by it.
constexpr int64_t kMsPerDay = 86400000;
// Days from 1601-01-01 (the FILETIME origin) to 1899-12-30 (day 0 of TDateTime).
constexpr int64_t kFileTimeDayOffset = 109205;

// Indexed by month - 1 for "mmm" and "mmmm".
const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Indexed by DayOfWeek - 1, so Sunday comes first to match DayOfWeek's 1 = Sunday.
const char* const kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// English (United States) formats, as the class library's defaults for that locale.
const char* const kShortDateFormat = "M/d/yyyy";
// "dddddd" (six or more d's) expands to this format. "ddddd" expands to kShortDateFormat.
const char* const kLongDateFormat = "dddd, MMMM d, yyyy";
// "t" expands to the short time format, and "tt" and "c" to the long one.
const char* const kShortTimeFormat = "h:mm AMPM";
const char* const kLongTimeFormat = "h:mm:ss AMPM";

using win32::util::CivilFromDays;
using win32::util::DaysFromCivil;
using win32::util::DaysInMonth;

// A TDateTime day is the civil day number minus this, so 1899-12-31 gives 1.
constexpr int64_t kDay0 = DaysFromCivil(1899, 12, 30);

// Whole days and milliseconds of the day of a TDateTime.
void Split(double dt, int64_t& days, int64_t& ms) {
    // Rounds the whole value to milliseconds before splitting, so 0.99999999999 becomes day 1 at
    // 00:00 rather than day 0 at 23:59:59.999+. For example, 1.5 gives total 129600000: day 1 and
    // 43200000 ms (noon).
    if (dt >= 0) {
        const int64_t total = std::llround(dt * static_cast<double>(kMsPerDay));
        days = total / kMsPerDay;
        ms = total % kMsPerDay;
    } else {
        // Before day 0 the fraction still counts forward from midnight.
        days = static_cast<int64_t>(dt);
        // Truncation goes toward zero, so -1.25 gives day -1 and 0.25 × 86400000 = 21600000 ms
        // (06:00). The clamp keeps a fraction that rounds up to a whole day within that day.
        ms = std::llround(std::fabs(dt - static_cast<double>(days)) * static_cast<double>(kMsPerDay));
        if (ms >= kMsPerDay) ms = kMsPerDay - 1;
    }
}

// Pads with leading zeros up to `digits` and never cuts, so Number(5, 2) is "05" and Number(2024,
// 2) stays "2024".
std::string Number(int64_t value, int digits) {
    std::string s = std::to_string(value);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return s;
}

// Only `s` is upper-cased, so `word` must be given in upper case. It returns false when `s` ends
// before `word` does.
bool StartsWithIC(const std::string& s, size_t at, const char* word) {
    for (size_t k = 0; word[k]; ++k) {
        if (at + k >= s.size()) return false;
        if (std::toupper(static_cast<unsigned char>(s[at + k])) != word[k]) return false;
    }
    return true;
}

// Expands the format run by run. `depth` stops nested expansions (c, t, ddddd) after two levels
// below the caller's format.
void AppendDateTime(std::string& out, const std::string& format, double dt, int depth) {
    if (depth > 2) return;
    unsigned short year, month, day, hour, minute, second, ms;
    DecodeDate(dt, year, month, day);
    DecodeTime(dt, hour, minute, second, ms);
    // Remembers the last letter token so that an m run after an h run means minutes. Punctuation
    // between them does not reset it: in "h:mm" the mm is 'N'.
    char lastToken = ' ';
    size_t i = 0;
    const size_t n = format.size();
    while (i < n) {
        const char c = format[i];
        char token = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // A run of the same letter, case ignored.
        size_t count = 1;
        // Only letters form runs. Any other character is handled alone, with count 1.
        if (std::isalpha(static_cast<unsigned char>(c))) {
            while (i + count < n && std::toupper(static_cast<unsigned char>(format[i + count])) == token) ++count;
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        switch (token) {
            case 'Y':
                // "y" and "yy" give the last two digits (2024 → "24"). Three or more y's give four
                // digits.
                out += count <= 2 ? Number(year % 100, 2) : Number(year, 4);
                break;
            case 'M':
                // "m" gives 7, "mm" gives 07, "mmm" the short name and "mmmm" or more the long
                // name.
                if (count <= 2) out += Number(month, static_cast<int>(count));
                else out += count == 3 ? kShortMonthNames[month - 1] : kLongMonthNames[month - 1];
                break;
            case 'D':
                // "d" and "dd" give the day number, "ddd" and "dddd" the day names, "ddddd" the
                // short date, and more d's the long date.
                if (count <= 2) out += Number(day, static_cast<int>(count));
                else if (count == 3) out += kShortDayNames[DayOfWeek(dt) - 1];
                else if (count == 4) out += kLongDayNames[DayOfWeek(dt) - 1];
                else AppendDateTime(out, count == 5 ? kShortDateFormat : kLongDateFormat, dt, depth + 1);
                break;
            case 'H': {
                // A 12-hour clock when an am/pm specifier follows before the next hour.
                bool twelve = false, quoted = false;
                // Looks ahead for an am/pm specifier, skipping quoted text and stopping at the
                // next h. So "h:mm AMPM" uses a 12-hour clock, while "hh:nn" stays 24-hour.
                for (size_t p = i + count; p < n; ++p) {
                    const char f = format[p];
                    if (f == '\'' || f == '"') quoted = !quoted;
                    if (quoted) continue;
                    if (f == 'h' || f == 'H') break;
                    if (f == 'a' || f == 'A') {
                        twelve = StartsWithIC(format, p, "AM/PM") || StartsWithIC(format, p, "A/P") ||
                                 StartsWithIC(format, p, "AMPM");
                        break;
                    }
                }
                int h = hour;
                // 0 becomes 12 and 13 becomes 1, while 12 stays 12.
                if (twelve) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
                out += Number(h, count >= 2 ? 2 : 1);
                break;
            }
            case 'N':
                out += Number(minute, count >= 2 ? 2 : 1);
                break;
            case 'S':
                out += Number(second, count >= 2 ? 2 : 1);
                break;
            case 'Z':
                // "z" gives unpadded milliseconds (5 → "5"). "zz" or more pads to three digits
                // ("005").
                out += Number(ms, count >= 2 ? 3 : 1);
                break;
            case 'T':
                AppendDateTime(out, count == 1 ? kShortTimeFormat : kLongTimeFormat, dt, depth + 1);
                break;
            case 'C':
                AppendDateTime(out, kShortDateFormat, dt, depth + 1);
                // The time is appended only when the value is not exactly midnight.
                if (hour != 0 || minute != 0 || second != 0 || ms != 0) {
                    out += ' ';
                    AppendDateTime(out, kLongTimeFormat, dt, depth + 1);
                }
                break;
            case 'A':
                // The output keeps the format's own case: at 15:00, "am/pm" gives "pm" and "A/P"
                // gives "P", while "AMPM" always gives upper case. `count` is set to the whole
                // specifier's length, because the letter run counted only the a's.
                if (StartsWithIC(format, i, "AM/PM")) {
                    out += format.substr(hour < 12 ? i : i + 3, 2);
                    count = 5;
                } else if (StartsWithIC(format, i, "A/P")) {
                    out += format[hour < 12 ? i : i + 2];
                    count = 3;
                } else if (StartsWithIC(format, i, "AMPM")) {
                    out += hour < 12 ? "AM" : "PM";
                    count = 4;
                } else {
                    // A lone 'a' is copied as text, and count 1 lets any following a's be read
                    // again.
                    out += c;
                    count = 1;
                }
                break;
            case '"':
            case '\'': {
                // Quoted text is copied without its quotes. An unclosed quote copies the rest of
                // the format.
                const size_t close = format.find(c, i + 1);
                out += format.substr(i + 1, (close == std::string::npos ? n : close) - i - 1);
                count = (close == std::string::npos ? n : close + 1) - i;
                break;
            }
            // Separators are fixed characters here, not locale settings.
            case '/':
                out += '/';
                break;
            case ':':
                out += ':';
                break;
            default:
                // Unknown letters are copied as many times as their run is long.
                out.append(count, c);
                break;
        }
        i += count;
    }
}

}  // namespace

bool IsLeapYear(unsigned short year) { return win32::util::IsLeapYear(year); }

bool TryEncodeDate(unsigned short year, unsigned short month, unsigned short day, TDateTime& result) {
    // Accepts years 1–9999 and days up to the month's length, leap years included. On failure
    // `result` is left untouched.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // For example, 1900-01-01 gives 2.
    result = TDateTime(static_cast<double>(DaysFromCivil(year, month, day) - kDay0));
    return true;
}

TDateTime EncodeDate(unsigned short year, unsigned short month, unsigned short day) {
    TDateTime result;
    if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
    return result;
}

bool TryEncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short millisecond,
                   TDateTime& result) {
    // Each part must be in range, so 24:00 is rejected.
    if (hour >= 24 || minute >= 60 || second >= 60 || millisecond >= 1000) return false;
    // For example, 12:00:00.000 is 43200000 ms, which gives 0.5.
    const int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    result = TDateTime(static_cast<double>(ms) / static_cast<double>(kMsPerDay));
    return true;
}

TDateTime EncodeTime(unsigned short hour, unsigned short minute, unsigned short second, unsigned short millisecond) {
    TDateTime result;
    if (!TryEncodeTime(hour, minute, second, millisecond, result)) throw EConvertError("Invalid argument to time encode");
    return result;
}

void DecodeDate(const TDateTime& dt, unsigned short& year, unsigned short& month, unsigned short& day) {
    int64_t days, ms;
    Split(dt.Val, days, ms);
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kDay0, y, m, d);
    year = static_cast<unsigned short>(y);
    month = static_cast<unsigned short>(m);
    day = static_cast<unsigned short>(d);
}

void DecodeTime(const TDateTime& dt, unsigned short& hour, unsigned short& minute, unsigned short& second,
                unsigned short& millisecond) {
    int64_t days, ms;
    Split(dt.Val, days, ms);
    // Split gives the milliseconds of the day, which are then cut into hour, minute, second and
    // millisecond.
    hour = static_cast<unsigned short>(ms / 3600000);
    minute = static_cast<unsigned short>(ms / 60000 % 60);
    second = static_cast<unsigned short>(ms / 1000 % 60);
    millisecond = static_cast<unsigned short>(ms % 1000);
}

// In C++, days % 7 is negative for dates before day 0, hence the +7. The +6 makes day 0 come out
// as 7. Day 1, a Sunday, gives (1 + 13) % 7 = 0, which is 1.
int DayOfWeek(const TDateTime& dt) {
    int64_t days, ms;
    Split(dt.Val, days, ms);
    // Day 0, 1899-12-30, was a Saturday (7).
    return static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
}

// FILETIME counts 100 ns ticks since 1601, and /10000 gives milliseconds, dropping smaller ticks.
// A value of exactly 109205 days gives 0.0.
TDateTime FileTimeToDateTime(int64_t fileTime) {
    const int64_t ms = fileTime / 10000;
    const int64_t days = ms / kMsPerDay - kFileTimeDayOffset;
    return TDateTime(static_cast<double>(days) +
                     static_cast<double>(ms % kMsPerDay) / static_cast<double>(kMsPerDay));
}

// The inverse of FileTimeToDateTime, exact to the millisecond that Split rounds to.
int64_t DateTimeToFileTime(const TDateTime& dt) {
    int64_t days, ms;
    Split(dt.Val, days, ms);
    return ((days + kFileTimeDayOffset) * kMsPerDay + ms) * 10000;
}

// Adds the date's whole days and the time's fraction. EncodeDate and EncodeTime throw
// EConvertError if GetLocalTime reports a value out of range.
TDateTime Now() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return TDateTime(EncodeDate(st.wYear, st.wMonth, st.wDay).Val +
                     EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds).Val);
}

// The time part is 0, which is midnight.
TDateTime Date() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay);
}

AnsiString FormatDateTime(const AnsiString& format, const TDateTime& dt) {
    std::string out;
    // An empty format acts as "c".
    AppendDateTime(out, format.IsEmpty() ? std::string("c") : format.str(), dt.Val, 0);
    return AnsiString(std::move(out));
}

// "c" gives the short date, plus the long time when not midnight.
AnsiString DateTimeToStr(const TDateTime& dt) { return FormatDateTime("c", dt); }
AnsiString DateToStr(const TDateTime& dt) { return FormatDateTime("ddddd", dt); }
AnsiString TimeToStr(const TDateTime& dt) { return FormatDateTime("tt", dt); }

}  // namespace Sysutils
