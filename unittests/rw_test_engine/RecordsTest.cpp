// The records of the read/write tests: the two scan presets and the reply reset.
#include <gtest/gtest.h>

#include "rw_test_engine/Records.h"

namespace {

// The presets only store these addresses; the tests compare pointers and never enter or initialize
// the sections.
CRITICAL_SECTION dumpLock;
CRITICAL_SECTION fixtureLock;

// Every field that neither preset names is 0, false or empty in both.
void ExpectUnnamedFieldsZero(const PARAM_LIST& p) {
    // ORing fields tests them all in one expectation. A failure therefore does not say which field
    // was nonzero.
    EXPECT_EQ(p.startLba | p.endLba | p.transferSectors, 0);
    EXPECT_EQ(p.avgRateUpperKBps | p.avgRateLowerKBps | p.maxRateUpperKBps | p.maxRateLowerKBps |
                  p.minRateUpperKBps | p.minRateLowerKBps | p.accessTimeUpperMs | p.accessTimeLowerMs,
              0);
    EXPECT_EQ(p.skipReadBack | p.continueOnError | p.fillRandomSector | p.usePassThrough |
                  p.bufferedPassThrough | p.flushEachChunk | p.flushWithAtaCommand | p.forceUnitAccess |
                  p.checksumOn | p.lbaStampOn | p.verifyLba | p.continueSequence | p.randomLength |
                  p.recordSteps | p.replaySteps | p.tagOn | p.saveCommandLog | p.timeStampOn |
                  p.verifyTimeStamp | p.powerOffRequest | p.pollFixtureState | p.senseRetry |
                  p.accumulateTotals,
              0);
    EXPECT_EQ(p.commandTimeoutSeconds | p.maxRandomSectors | p.tagValue | p.printerPort | p.powerOffArgument |
                  p.readLimitMiB | p.writeLimitMiB,
              0);
    EXPECT_EQ(p.commandDelayMs, 0.0);
    EXPECT_TRUE(p.commandLogPath.IsEmpty());
}

// The read preset has a 60-second time limit and no size limit. It has no test file, so it reads
// the raw device.
TEST(ScanPresets, ReadScanRunsTheRandomReadOnTheRawDevice) {
    PARAM_LIST p = ReadScanPreset(&dumpLock, &fixtureLock);
    EXPECT_EQ(p.testKind, TestKind::RandomRead);
    EXPECT_EQ(p.transferKiB, 512);
    EXPECT_EQ(p.sizeLimitMiB, 0);
    EXPECT_EQ(p.timeLimitSeconds, 60);
    EXPECT_EQ(p.commandsPerPass, 300);
    EXPECT_EQ(p.passCount, 1);
    EXPECT_EQ(p.fillRandomWords, 0);
    EXPECT_EQ(p.flushAfterWrite, 0);
    EXPECT_EQ(p.replayFraction, 1.0);
    EXPECT_TRUE(p.testFileName.IsEmpty());
    EXPECT_EQ(p.testFileKiB, 0);
    EXPECT_EQ(p.dumpLock, &dumpLock);
    EXPECT_EQ(p.fixtureLock, &fixtureLock);
    ExpectUnnamedFieldsZero(p);
}

// The write preset is bounded by 512 MiB instead of time. Its test file is also 524288 KiB, the
// same 512 MiB. It fills words randomly and flushes after writing.
TEST(ScanPresets, WriteScanRunsTheRandomWriteInTestTmp) {
    PARAM_LIST p = WriteScanPreset(&dumpLock, &fixtureLock);
    EXPECT_EQ(p.testKind, TestKind::RandomWrite);
    EXPECT_EQ(p.transferKiB, 512);
    EXPECT_EQ(p.sizeLimitMiB, 512);
    EXPECT_EQ(p.timeLimitSeconds, 0);
    EXPECT_EQ(p.commandsPerPass, 300);
    EXPECT_EQ(p.passCount, 1);
    EXPECT_EQ(p.skipReadBack, 0);
    EXPECT_EQ(p.fillRandomWords, 1);
    EXPECT_EQ(p.flushAfterWrite, 1);
    EXPECT_EQ(p.replayFraction, 1.0);
    EXPECT_EQ(p.testFileName, "Test.tmp");
    EXPECT_EQ(p.testFileKiB, 524288);
    EXPECT_EQ(p.dumpLock, &dumpLock);
    EXPECT_EQ(p.fixtureLock, &fixtureLock);
    ExpectUnnamedFieldsZero(p);
}

// Every list and counter is given a nonzero value first, so a field the reset skipped would fail
// its check.
TEST(ReplyReset, EmptiesListsAndZeroesNumbersButKeepsTheClosure) {
    REPLY_LIST reply;
    int calls = 0;
    reply.onDone = [&calls] { ++calls; };
    reply.messages.push_back({"line", ReplyRed});
    reply.fixtureMessages.push_back({"fixture", ReplyWhite});
    reply.seqSteps.resize(2);
    reply.randomSteps.resize(3);
    reply.totals.seqWrite.bytes = 7;
    reply.totals.randomRead.rateKBps = 1.5;
    reply.fixtureState = 22;
    reply.fixtureCount = 4;
    reply.currentLba = 99;
    reply.progressPercent = 50.0;
    reply.currentPass = 2;
    reply.lastWriteOffset = 4096;
    reply.lastWriteLength = 512;
    reply.result = 1;

    ResetReply(reply);

    EXPECT_TRUE(reply.messages.empty());
    EXPECT_TRUE(reply.fixtureMessages.empty());
    EXPECT_TRUE(reply.seqSteps.empty());
    EXPECT_TRUE(reply.randomSteps.empty());
    EXPECT_EQ(reply.totals.seqWrite.bytes, 0u);
    EXPECT_EQ(reply.totals.randomRead.rateKBps, 0.0);
    EXPECT_EQ(reply.fixtureState, 0);
    EXPECT_EQ(reply.fixtureCount, 0);
    EXPECT_EQ(reply.currentLba, 0u);
    EXPECT_EQ(reply.progressPercent, 0.0);
    EXPECT_EQ(reply.currentPass, 0);
    EXPECT_EQ(reply.lastWriteOffset, 0u);
    EXPECT_EQ(reply.lastWriteLength, 0u);
    EXPECT_EQ(reply.result, 0);
    // Asserting before the call stops the test instead of invoking an empty closure. The single
    // call proves the original closure survived the reset.
    ASSERT_TRUE(reply.onDone);
    reply.onDone();
    EXPECT_EQ(calls, 1);
}

// Distinct values per group show that ReadBytes sums only the two read groups (1 + 2) and
// WriteBytes only the write groups (10 + 20).
TEST(TestTotals, DataLimitsReadTheBytesOfTheirTwoGroups) {
    TEST_TOTALS totals;
    totals.seqRead.bytes = 1;
    totals.randomRead.bytes = 2;
    totals.seqWrite.bytes = 10;
    totals.randomWrite.bytes = 20;
    EXPECT_EQ(totals.ReadBytes(), 3u);
    EXPECT_EQ(totals.WriteBytes(), 30u);
}

TEST(AccessStep, KeepsItsByteLayout) {
    // The size is fixed at 32 bytes at compile time. A default step is zeroed, with an empty time
    // string.
    static_assert(sizeof(_ACCESS_STEP) == 32, "offset 0, length 8, time text 12..25");
    _ACCESS_STEP step;
    EXPECT_EQ(step.Offset, 0u);
    EXPECT_EQ(step.Length, 0u);
    EXPECT_EQ(step.Time[0], '\0');
}

TEST(Switches, CountOnlyWhenExactlyOne) {
    // Only the value 1 counts as on; 2 and 255 are off, just like 0.
    EXPECT_TRUE(SwitchOn(1));
    EXPECT_FALSE(SwitchOn(0));
    EXPECT_FALSE(SwitchOn(2));
    EXPECT_FALSE(SwitchOn(255));
}

}  // namespace
