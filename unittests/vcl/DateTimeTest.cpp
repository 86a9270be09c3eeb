// Dates and times, the random generator on a virtual clock, exception class names and the
// file helpers through the Win32 layer.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <vector>
#include <type_traits>

#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace {

// Adds the day number from EncodeDate to the fraction of a day from EncodeTime. Either part throws
// EConvertError when out of range, so a bad literal fails the test that uses it.
TDateTime At(unsigned short y, unsigned short mo, unsigned short d, unsigned short h, unsigned short mi,
             unsigned short s, unsigned short ms) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

TEST(DateTimeTest, FormatDateTimeSpecifiers) {
    // These moments test padding (9:05:07.045 has a one-digit hour, minute and second), the
    // 12-hour clock after noon (21:30), and hour 0, which a 12-hour format shows as 12.
    const TDateTime morning = At(2026, 3, 4, 9, 5, 7, 45);
    const TDateTime evening = At(2026, 12, 31, 21, 30, 0, 0);
    const TDateTime midnight = At(2026, 3, 4, 0, 15, 0, 0);
    struct Case {
        const char* format;
        TDateTime dt;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", morning, "2026-03-04 09:05:07"},
        {"yyyymmddhhnnss", morning, "20260304090507"},
        {"mmddhhnnsszzz", morning, "0304090507045"},
        {"yy/m/d h:n:s.z", morning, "26/3/4 9:5:7.45"},
        {"YYYY-MM-DD HH:NN", morning, "2026-03-04 09:05"},
        {"hh:mm", morning, "09:05"},  // minutes right after an hour
        {"h:mm am/pm", morning, "9:05 am"},
        {"h:mm AM/PM", evening, "9:30 PM"},
        {"hh a/p", midnight, "12 a"},
        {"h ampm", evening, "9 PM"},
        {"hh", evening, "21"},
        {"ddd dddd mmm mmmm", morning, "Wed Wednesday Mar March"},
        {"'yyyy' \"mm\" yyyy", morning, "yyyy mm 2026"},
        {"c", morning, "3/4/2026 9:05:07 AM"},
        {"c", EncodeDate(2026, 3, 4), "3/4/2026"},
        {"", evening, "12/31/2026 9:30:00 PM"},
        {"ddddd", morning, "3/4/2026"},
        {"dddddd", morning, "Wednesday, March 4, 2026"},
        {"t|tt", morning, "9:05 AM|9:05:07 AM"},
        {"yyyy-mm-dd hh:nn:ss.zzz", At(1999, 12, 31, 23, 59, 59, 999), "1999-12-31 23:59:59.999"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.dt), c.text) << c.format;
}

TEST(DateTimeTest, EncodeAndDecode) {
    // Day 0 is 1899-12-30, so 1899-12-31 is day 1 and 1900-01-01 is day 2; noon is half a day.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // 2000 is a leap year as a multiple of 400 and 2001 is not, so 2001's 29 February must raise
    // the conversion error with this exact message.
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    try {
        EncodeDate(2001, 2, 29);
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Invalid argument to date encode");
    }
    // Month 13, hour 24 and minute 60 are each one past the largest value accepted.
    EXPECT_THROW(EncodeDate(2026, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(1, 60, 0, 0), EConvertError);

    unsigned short y, mo, d, h, mi, s, ms;
    // The last millisecond of a leap day would show any rounding into the next day or any loss of
    // the 29th.
    const TDateTime dt = At(2024, 2, 29, 23, 59, 59, 999);
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}), (std::vector<int>{2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 3, 4)), 4);  // Wednesday; Sunday is 1
    // Day 0 fell on a Saturday, the seventh day when Sunday counts as 1.
    EXPECT_EQ(DayOfWeek(0.0), 7);
    EXPECT_EQ(TDateTime(2026, 3, 4).FormatString("yyyy-mm-dd"), "2026-03-04");
    // FILETIME of 2026-03-14 09:26:53.589 UTC and back.
    const int64_t fileTime = 134179540135890000LL;
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", FileTimeToDateTime(fileTime)), "2026-03-14 09:26:53.589");
    // The round trip must give back the exact 100-ns count, so the conversion keeps milliseconds
    // without drift.
    EXPECT_EQ(DateTimeToFileTime(FileTimeToDateTime(fileTime)), fileTime);
}

TEST(DateTimeTest, NowIsLocalTimeOfTheLayersClock) {
    // The virtual clock makes Now predictable. A bias of -120 minutes puts local time two hours
    // ahead of UTC, so 23:30 UTC on the 14th reads 01:30 on the 15th.
    sim::ScopedVirtualClock clock;
    clock->SetUtc(2026, 3, 14, 23, 30, 0, 250);
    sim::ScopedMachine machine(sim::MachineBuilder().TimeZoneBias(-120).Build());  // UTC+2
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Now()), "2026-03-15 01:30:00.250");
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2026, 3, 15));
    clock->Sleep(1000);
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", Now()), "01:30:01.250");
}

// The class library's generator, values worked out by hand from the seed of 09:26:53.589 UTC:
// seed = 34013589, then seed = seed * 0x08088405 + 1 (mod 2^32) per draw.
TEST(RandomTest, RandomizeSeedsFromUtcTimeOfDayAndDrawsAsTheClassLibrary) {
    sim::ScopedVirtualClock clock;
    clock->SetUtc(2026, 3, 14, 9, 26, 53, 589);
    // The seed is the count of milliseconds since UTC midnight: 9 h 26 min 53.589 s is 32400000 +
    // 1560000 + 53589 = 34013589.
    Randomize();
    EXPECT_EQ(RandSeed.load(), 34013589u);
    EXPECT_EQ(Random(100), 35);
    EXPECT_EQ(Random(100), 33);
    EXPECT_EQ(Random(100), 87);

    // Reseeding within the same millisecond gives the same seed, so the sequence starts over;
    // these draws use a range near 2^31.
    Randomize();  // the same millisecond: the same sequence
    EXPECT_EQ(Random(0x7FFFFFFF), 768470516);
    EXPECT_EQ(Random(0x7FFFFFFF), 727710153);
    EXPECT_EQ(Random(0x7FFFFFFF), 1878509295);

    // Setting the seed directly repeats the starting state for the fractional draw, whose expected
    // value is a 32-bit count over 2^32.
    RandSeed = 34013589u;
    EXPECT_DOUBLE_EQ(Random(), 1536941034.0 / 4294967296.0);
    EXPECT_EQ(Random(0), 0);

    clock->Sleep(1);
    Randomize();
    // One millisecond later the seed is one higher: 34013590.
    EXPECT_EQ(RandSeed.load(), 34013590u);
    // Local time does not matter, UTC does; a new day starts from 0.
    clock->SetUtc(2026, 3, 15, 0, 0, 0, 0);
    // At 00:00:00.000 UTC the count since midnight is 0, whatever the local zone.
    Randomize();
    EXPECT_EQ(RandSeed.load(), 0u);
}

// This class only inherits the base constructors; it shows that a class declared in the test
// itself reports its own name, not Exception's.
class EDriveFault : public Exception {
public:
    using Exception::Exception;
};

namespace inner {
// An empty class in a nested namespace, whose ClassName is expected without the namespace.
class TWidget : public TObject {};
}  // namespace inner

TEST(ExceptionTest, EachClassReportsItsOwnName) {
    // Exception does not derive from std::exception, so a catch of std::exception would miss
    // these; the loop catches Exception instead.
    static_assert(!std::is_base_of<std::exception, Exception>::value, "class-library exceptions stand apart");
    struct Case {
        const char* name;
        std::function<void()> raise;
    } cases[] = {
        {"Exception", [] { throw Exception("m"); }},
        {"EConvertError", [] { throw EConvertError("m"); }},
        {"EAccessViolation", [] { throw EAccessViolation("m"); }},
        {"EOutOfMemory", [] { throw EOutOfMemory("m"); }},
        {"EInOutError", [] { throw EInOutError("m", 5); }},
        {"EAbort", [] { Abort(); }},
        {"EThread", [] { throw EThread("m"); }},
        {"EZeroDivide", [] { throw EZeroDivide("m"); }},
        {"EDivByZero", [] { throw EDivByZero("m"); }},
        {"EInvalidOperation", [] { throw EInvalidOperation("m"); }},
        {"ERangeError", [] { throw ERangeError("m"); }},
        {"EDriveFault", [] { throw EDriveFault("m"); }},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            // A case whose lambda returns without throwing is reported by name, and the loop goes
            // on.
            ADD_FAILURE() << c.name << " not thrown";
        } catch (const Exception& e) {  // caught through the base, as the operations catch
            EXPECT_EQ(e.ClassName(), c.name);
        }
    }
    EXPECT_EQ(inner::TWidget().ClassName(), "TWidget");
    // ClassNameIs ignores case, so the lower-case name matches.
    EXPECT_TRUE(EConvertError("x").ClassNameIs("econverterror"));
    EXPECT_EQ(EConvertError("the message").Message, "the message");
    EXPECT_EQ(EInOutError("m", 32).ErrorCode, 32);
}

TEST(FileHelperTest, ForceDirectoriesOnAVolumeOfTheMachine) {
    // The machine has only volume C, and the helpers work on its file system, which starts without
    // the Quill folder.
    sim::ScopedMachine machine(sim::MachineBuilder().Volume('C').Build());
    EXPECT_FALSE(DirectoryExists("C:\\Quill\\Log\\Deep"));
    // ForceDirectories makes every missing level and accepts a trailing backslash; the lower-case
    // lookup then shows that paths are compared without regard to case.
    EXPECT_TRUE(ForceDirectories("C:\\Quill\\Log\\Deep\\"));
    EXPECT_TRUE(DirectoryExists("C:\\Quill\\Log\\Deep"));
    EXPECT_TRUE(DirectoryExists("c:\\quill\\log"));
    EXPECT_FALSE(FileExists("C:\\Quill\\Log"));
    EXPECT_TRUE(ForceDirectories("C:\\Quill"));  // already there
    EXPECT_FALSE(FileExists("C:\\Quill\\none.txt"));
    // An empty path raises EInOutError rather than counting as done.
    EXPECT_THROW(ForceDirectories(""), EInOutError);
}

}  // namespace
