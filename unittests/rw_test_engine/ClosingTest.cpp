// The closing stage shared by the tests: statistics, the pass check's limits in their order, the
// fixture override and power-off, the summary blocks and the hand-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/Clock.h"
#include "rw_test_engine/PassCheck.h"
#include "rw_test_engine/Summary.h"

namespace {

// Flattens a message list to its texts, so a whole summary can be compared in one EXPECT_EQ and
// gtest prints the lines that differ.
std::vector<std::string> Texts(const MessageList& m) {
    std::vector<std::string> out;
    for (const auto& r : m) out.push_back(r.Text.c_str());
    return out;
}

TEST(TransferStats, StrictExtremesAndNoRateAtZeroSeconds) {
    TRANSFER_STATS s;
    s.Count(true, 0x80000, 0.5);     // 1024 KB/s
    s.Count(true, 0x80000, 0.5);     // a tie keeps the first
    s.Count(true, 0x3000, 0.25);     // 48 KB/s, the slowest
    s.Count(false, 0x80000, 9.0);    // a failure counts only as one
    s.Count(true, 0x80000, 0.0);     // 0 s: into the times, not the rates
    EXPECT_EQ(s.commands, 5u);
    EXPECT_EQ(s.failed, 1u);
    EXPECT_EQ(s.maxSeconds, 0.5);
    EXPECT_EQ(s.minSeconds, 0.0);
    EXPECT_EQ(s.sumSeconds, 1.25);
    // The zero-second command would be an infinite rate, so leaving it out of the rates keeps the
    // fastest at 1024.
    EXPECT_EQ(s.maxRateKBps, 1024.0);
    EXPECT_EQ(s.maxRateMiB, 0.5);
    EXPECT_EQ(s.minRateKBps, 48.0);
    EXPECT_EQ(s.minRateMiB, 0.01171875);
    EXPECT_EQ(s.FailureRatePercent(), 20.0);
    EXPECT_EQ(s.AverageMs(), 312.5);

    // With only a failure counted, the shortest time and the slowest rate keep their starting
    // values, and the average time has no good command to divide by, so it is 0.
    TRANSFER_STATS none(kSeqReadShortestStartSeconds);
    none.Count(false, 512, 1.0);
    EXPECT_EQ(none.minSeconds, 9999.0);
    EXPECT_EQ(none.minRateKBps, 99999999.0);
    EXPECT_EQ(none.AverageMs(), 0.0);
    none.Average();
    EXPECT_EQ(none.averageKBps, 0.0) << "no byte moved";
}

// Average divides by the stopwatch total from Begin and End, not by summed command times: 4 << 20
// bytes is 4096 KiB, and 4096 / 2.0 s = 2048 KB/s.
TEST(TransferStats, AveragesFromTheStopwatchTotal) {
    sim::ScopedVirtualClock clock;
    TRANSFER_STATS s;
    s.Begin();
    clock->Sleep(2000);
    EXPECT_EQ(s.End(), 2.0);
    s.bytes = 4 << 20;
    s.Average();
    EXPECT_EQ(s.averageKBps, 2048.0);
    EXPECT_EQ(s.totalMiB, 4.0);
}

// Statistics whose averages the pass check computes to the given rate (KB/s over 1 s).
void Judged(TEST_STATS& t, double avgKBps, double maxKBps, double minKBps, double maxMs, double minMs) {
    // Bytes are avgKBps KiB, so over the 1 s stopwatch the caller sets, 1000 becomes 1024000 bytes
    // and an average of exactly 1000 KB/s.
    t.write.bytes = static_cast<uint64_t>(avgKBps * 1024);
    t.write.maxRateKBps = maxKBps, t.write.minRateKBps = minKBps;
    // The limits are in milliseconds but the statistics keep seconds, so 20 ms is stored as 0.02.
    t.write.maxSeconds = maxMs / 1000.0, t.write.minSeconds = minMs / 1000.0;
}

TEST(PassCheck, TheEightLimitsInTheirOrder) {
    sim::ScopedVirtualClock clock;
    // limits run average upper and lower, fastest upper and lower, slowest upper and lower,
    // longest upper, shortest lower, with 0 as no limit; commandRates turns the fastest and
    // slowest checks on; row is the expected result row.
    struct Case {
        const char* name;
        PassLimits limits;
        bool commandRates;
        uint8_t row;
    };
    // Figures: average 1000 KB/s, fastest 2000, slowest 500, longest 20 ms, shortest 5 ms.
    const Case cases[] = {
        {"no limits", {}, true, 1},
        {"every limit met, equal values pass", {1000, 1000, 2000, 2000, 500, 500, 20, 5}, true, 1},
        {"average above its upper limit", {999, 0, 0, 0, 0, 0, 0, 0}, true, 50},
        {"average below its lower limit", {0, 1001, 0, 0, 0, 0, 0, 0}, true, 49},
        {"fastest above", {0, 0, 1999, 0, 0, 0, 0, 0}, true, 50},
        {"fastest below", {0, 0, 0, 2001, 0, 0, 0, 0}, true, 49},
        {"slowest above", {0, 0, 0, 0, 499, 0, 0, 0}, true, 50},
        {"slowest below", {0, 0, 0, 0, 0, 501, 0, 0}, true, 49},
        {"longest above", {0, 0, 0, 0, 0, 0, 19, 0}, true, 52},
        {"shortest below", {0, 0, 0, 0, 0, 0, 0, 6}, true, 51},
        {"the average wins over the access time", {999, 0, 0, 0, 0, 0, 19, 0}, true, 50},
        {"an upper limit below the lower one: upper first", {10, 5000, 0, 0, 0, 0, 0, 0}, true, 50},
        {"the random read skips the command rates", {0, 0, 1999, 2001, 499, 501, 0, 0}, false, 1},
        {"a negative limit is a huge one", PassLimits::From(0, 0, 0, 0, 0, 0, -1, 0), true, 1},
        {"a negative lower limit always fails", PassLimits::From(0, -1, 0, 0, 0, 0, 0, 0), true, 49},
    };
    // Each case judges the same figures in a fresh TEST_STATS: row 1 is a pass, 50 a rate above
    // its upper limit, 49 below its lower, 52 the longest time above and 51 the shortest below,
    // and the first failing limit in that order decides.
    for (const Case& c : cases) {
        TEST_STATS t;
        Judged(t, 1000, 2000, 500, 20, 5);
        // The stopwatch supplies the seconds the average is computed over; the virtual clock makes
        // them exactly 1.0.
        t.write.Begin();
        clock->Sleep(1000);
        t.write.End();
        DiskDevice device("");
        PassCheckInput in;
        in.limits = c.limits;
        in.commandRates = c.commandRates;
        EXPECT_EQ(PassCheck(device, t, t.write, &t.readBack, in), c.row) << c.name;
        // The average is filled in every case, including those where an earlier limit already
        // decided the row.
        EXPECT_EQ(t.write.averageKBps, 1000.0) << c.name;
    }
}

// The fixture's state and count are read and changed through the pointers in in.fixture, passed
// with the lock; state 22 counts as a power-cycled drive, state 11 with count 0 does not.
TEST(PassCheck, FixtureOverrideAndPowerOff) {
    sim::ScopedVirtualClock clock;
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    int32_t state = 22, count = 0;
    MessageList fixtureLines{{"fixture", ReplyWhite}};
    DiskDevice device("");

    PassCheckInput in;
    in.limits.avgRateLowerKBps = 1;   // would fail a run without bytes
    in.fixture = {1, &lock, &state, &count, &fixtureLines};
    in.powerOffRequest = 1;
    in.printerPort = 0x12378;
    {
        TEST_STATS t;
        t.result = ResultRow::UserCancel;
        EXPECT_EQ(PassCheck(device, t, t.write, nullptr, in), 1) << "a power-cycled drive passes; no limit is tested";
        EXPECT_TRUE(t.powerOffMessages.empty()) << "no power-off after the override";
    }
    {
        state = 11;
        TEST_STATS t;
        // The override does not apply, so the failure's own row, 13, comes back.
        t.result = ResultRow::WriteFileCommandFailed;
        EXPECT_EQ(PassCheck(device, t, t.write, nullptr, in), 13) << "state 11 with count 0 is no power cycle";
    }
    {
        TEST_STATS t;
        EXPECT_EQ(PassCheck(device, t, t.write, nullptr, in), 49) << "the limit fails after the power-off request";
        ASSERT_FALSE(t.powerOffMessages.empty());
        MessageList summary;
        AppendSummaryTail(summary, t, 1, in.fixture);
        EXPECT_EQ(summary.size(), t.powerOffMessages.size()) << "state 11 with count 0 merges nothing";
        // A nonzero count at state 11 makes the tail append the fixture lines, then reset the
        // count to 0 and empty the list, so a second call would not repeat them.
        state = 11, count = 3;
        AppendSummaryTail(summary, t, 1, in.fixture);
        EXPECT_EQ(summary.back().Text, "fixture");
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(fixtureLines.empty());
    }
    DeleteCriticalSection(&lock);
}

// A run with no commands prints the untouched starting values, 3600000.00 ms for the shortest time
// and 99999999.00 KB/s for the slowest rate; failure rates print 0.00% instead of dividing by
// zero, and an unset end date prints empty.
TEST(Summary, AWriteRunWithoutCommands) {
    TEST_STATS t;
    t.startDate = "2026-03-14 09:26:53";
    MessageList m;
    AppendWriteSummary(m, t);
    AppendReadBackSummary(m, t);
    AppendSummaryDates(m, t, true);
    const std::vector<std::string> expected = {
        "Total Write Commands : 0",
        "  Total Write Failed : 0",
        " Write Error Message : ",
        "  Write Failure Rate : 0.00%",
        "         Retry Count : 0",
        "      SenseKey Retry : 0",
        "            SenseKey : 0xFFFF",
        "       Valid Command :",
        "               Count = 0",
        "                 Max = 0.00 ms",
        "                 Min = 3600000.00 ms",
        "             Average = 0.00 ms",
        "    Total Write Data :                 0.00 MB",
        "       Transfer Rate :                 0.00 KB/s",
        " Max. Tx. Write Data :                 0.00 MB",
        "  Max. Transfer Rate :                 0.00 KB/s",
        " Min. Tx. Write Data :                 0.00 MB",
        "  Min. Transfer Rate :          99999999.00 KB/s",
        " Total Read Commands : 0",
        "   Total Read Failed : 0",
        "  Read Error Message : ",
        "Total Compare Failed : 0",
        "   Read Failure Rate : 0.00%",
        "       Valid Command :",
        "               Count = 0",
        "                 Max = 0.00 ms",
        "                 Min = 3600000.00 ms",
        "             Average = 0.00 ms",
        "     Total Read Data :                 0.00 MB",
        "       Transfer Rate :                 0.00 KB/s",
        "  Max. Tx. Read Data :                 0.00 MB",
        "  Max. Transfer Rate :                 0.00 KB/s",
        "  Min. Tx. Read Data :                 0.00 MB",
        "  Min. Transfer Rate :          99999999.00 KB/s",
        "          Start Date : 2026-03-14 09:26:53",
        "            End Date : ",
    };
    EXPECT_EQ(Texts(m), expected);
    // Labels are aqua, each Valid Command heading yellow, the Count, Max, Min and Average lines
    // under it white, and the two dates sky blue; the array needs one entry per expected line.
    const int32_t colours[] = {ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyYellow,
                               ReplyWhite, ReplyWhite, ReplyWhite, ReplyWhite, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua,
                               ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua, ReplyYellow,
                               ReplyWhite, ReplyWhite, ReplyWhite, ReplyWhite, ReplyAqua, ReplyAqua, ReplyAqua, ReplyAqua,
                               ReplyAqua, ReplyAqua, ReplySkyBlue, ReplySkyBlue};
    for (size_t i = 0; i < m.size(); ++i) EXPECT_EQ(m[i].Colour, colours[i]) << expected[i];
}

// 1 failure in 8 is 12.50%, the valid count is 8 - 1 = 7, an LBA error count past 32 bits prints
// whole, and a valid sense key prints as four hex digits, 0x0070.
TEST(Summary, ReadBlocksOfTheRandomAndTheSequentialRead) {
    TEST_STATS random;
    random.read.commands = 8, random.read.failed = 1, random.read.errorText = "Error Code : <23> -- x";
    random.lbaErrors = 5000000000ull;   // printed in full
    random.senseKeyValid = true, random.lastSenseKey = 0x70;
    random.lastTransferBytes = 524288;
    MessageList m;
    AppendReadSummary(m, random, true);
    AppendSummaryDates(m, random, false);
    const std::vector<std::string> texts = Texts(m);
    ASSERT_EQ(texts.size(), 24u);
    EXPECT_EQ(texts[0], "Total Read Commands : 8");
    EXPECT_EQ(texts[1], "       Total Failed : 1");
    EXPECT_EQ(texts[2], "      Error Message : Error Code : <23> -- x");
    EXPECT_EQ(texts[3], "       Failure Rate : 12.50%");
    EXPECT_EQ(texts[5], "    Check Lba Error : 5000000000");
    EXPECT_EQ(texts[9], "           SenseKey : 0x0070");
    EXPECT_EQ(texts[10], "      Valid Command :");
    EXPECT_EQ(texts[11], "              Count = 7");
    EXPECT_EQ(texts[13], "                Min = 3600000.00 ms");
    EXPECT_EQ(texts[20], " Min. Transfer Rate :          99999999.00 KB/s");
    EXPECT_EQ(texts[21], "    ReadBuffer Size : 524288 Bytes");
    EXPECT_EQ(texts[22], "         Start Date : ");
    EXPECT_EQ(texts[23], "           End Date : ");

    // Built and printed with kSeqReadShortestStartSeconds and without dates, the sequential block
    // has 21 lines, one fewer than the random read's 22.
    TEST_STATS seq(kSeqReadShortestStartSeconds);
    MessageList s;
    AppendReadSummary(s, seq, false, kSeqReadShortestStartSeconds);
    ASSERT_EQ(s.size(), 21u);
    EXPECT_EQ(s[13].Text, "                Min = 0.00 ms") << "an unset 9999.0 prints as 0";
}

// Flag 0 only replaces the two rates with the run's averages; flag 1 adds the run to the totals:
// bytes 100 + 4096 = 4196, failures 1 + 2 = 3, seconds 2.0 + 1.5 = 3.5, the 1.5 coming from the
// stopwatch.
TEST(Summary, HandOverReplacesRatesAndAddsOnRequest) {
    sim::ScopedVirtualClock clock;
    REPLY_LIST reply;
    // Starting totals: 100 bytes, 1 failed command, 2.0 s, and the two rates 5.0 and 6.0 that the
    // hand-over replaces.
    reply.totals.randomWrite = {100, 1, 2.0, 5.0, 6.0};
    TEST_STATS t;
    t.write.bytes = 4096, t.write.failed = 2, t.write.averageKBps = 40.0, t.readBack.averageKBps = 30.0;
    t.write.Begin();
    clock->Sleep(1500);
    t.write.End();
    HandOverWrite(reply.totals.randomWrite, t, 0);
    EXPECT_EQ(reply.totals.randomWrite.bytes, 100u);
    EXPECT_EQ(reply.totals.randomWrite.writeRateKBps, 40.0);
    EXPECT_EQ(reply.totals.randomWrite.readBackRateKBps, 30.0);
    HandOverWrite(reply.totals.randomWrite, t, 1);
    EXPECT_EQ(reply.totals.randomWrite.bytes, 4196u);
    EXPECT_EQ(reply.totals.randomWrite.failedCommands, 3u);
    EXPECT_EQ(reply.totals.randomWrite.seconds, 3.5);

    // Into empty sequential-read totals, the 512 bytes, 1 failure and 7.0 KB/s of the one
    // TRANSFER_STATS arrive unchanged.
    t.read.bytes = 512, t.read.failed = 1, t.read.averageKBps = 7.0;
    HandOverRead(reply.totals.seqRead, t.read, 1);
    EXPECT_EQ(reply.totals.seqRead.bytes, 512u);
    EXPECT_EQ(reply.totals.seqRead.rateKBps, 7.0);
    EXPECT_EQ(reply.totals.seqRead.failedCommands, 1u);
}

}  // namespace
