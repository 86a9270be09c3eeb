// The records through which every read/write test receives its parameters and returns its
// results, and the two presets of the DIAGNOSTIC SCAN.
//
// The window owns one PARAM_LIST and one REPLY_LIST. It fills both on the main thread and starts
// one DiskAccess thread that borrows them; the thread hands PARAM_LIST's values on by value (the
// tests never write the record) and the REPLY_LIST fields by address. Records that hold pointers
// keep their field order, not their 32-bit size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "device/DriveTypes.h"   // _ACCESS_STEP, with its byte layout checked there
#include "device/Message.h"      // _MESSAGE_REPLY, MessageList
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

// The value of PARAM_LIST.testKind that selects each test.
namespace TestKind {
constexpr int32_t SeqRead = 1;
constexpr int32_t SeqWrite = 2;
constexpr int32_t RandomRead = 3;
constexpr int32_t RandomWrite = 4;
}  // namespace TestKind

// The parameters of one test. A u8 switch counts as on only when it is exactly 1, except
// continueOnError, which counts when it is not 0 (SwitchOn below).
struct PARAM_LIST {
    int32_t testKind = 0;             // 1 seq read, 2 seq write, 3 random read, 4 random write
    int32_t startLba = 0;             // widened with its sign to 64 bits before the tests see it
    int32_t endLba = 0;               // 0 or beyond the target: the target's last LBA
    int32_t transferKiB = 0;          // bytes per command / 1024, when transferSectors is not above 0
    int32_t sizeLimitMiB = 0;         // 0 none
    int32_t timeLimitSeconds = 0;     // 0 none
    int32_t commandsPerPass = 0;      // random tests, compared unsigned
    int32_t passCount = 0;            // compared signed, passes numbered from 1
    uint8_t skipReadBack = 0;
    int32_t transferSectors = 0;      // sectors of S per command; above 0 it replaces transferKiB
    int32_t avgRateUpperKBps = 0;     // the eight limits of the pass check; 0 none
    int32_t avgRateLowerKBps = 0;
    int32_t maxRateUpperKBps = 0;
    int32_t maxRateLowerKBps = 0;
    int32_t minRateUpperKBps = 0;
    int32_t minRateLowerKBps = 0;
    uint8_t continueOnError = 0;      // on when not 0
    int32_t accessTimeUpperMs = 0;
    int32_t accessTimeLowerMs = 0;
    uint8_t fillRandomWords = 0;
    uint8_t fillRandomSector = 0;
    uint8_t usePassThrough = 0;
    int32_t commandTimeoutSeconds = 0;  // 0 means 60
    uint8_t bufferedPassThrough = 0;
    uint8_t flushEachChunk = 0;
    uint8_t flushWithAtaCommand = 0;
    uint8_t forceUnitAccess = 0;
    uint8_t checksumOn = 0;
    uint8_t lbaStampOn = 0;
    uint8_t verifyLba = 0;
    uint8_t flushAfterWrite = 0;
    uint8_t continueSequence = 0;
    uint8_t randomLength = 0;
    int32_t maxRandomSectors = 0;     // 512-byte sectors; 0 means 10240
    uint8_t recordSteps = 0;
    uint8_t replaySteps = 0;
    uint8_t tagOn = 0;
    int32_t tagValue = 0;
    uint8_t saveCommandLog = 0;
    double commandDelayMs = 0.0;
    uint8_t timeStampOn = 0;
    uint8_t verifyTimeStamp = 0;
    uint8_t powerOffRequest = 0;
    int32_t printerPort = 0;          // the tests pass its low 16 bits
    int32_t powerOffArgument = 0;
    uint8_t pollFixtureState = 0;
    double replayFraction = 0.0;
    int32_t readLimitMiB = 0;         // 0 none
    int32_t writeLimitMiB = 0;        // 0 none
    AnsiString commandLogPath;        // empty after trimming: no log
    AnsiString testFileName;          // empty after trimming: the raw device
    int64_t testFileKiB = 0;          // 0 keeps an existing file's size, else all free space
    uint8_t senseRetry = 0;
    uint8_t accumulateTotals = 0;
    CRITICAL_SECTION* dumpLock = nullptr;     // the window's first test lock
    CRITICAL_SECTION* fixtureLock = nullptr;  // the window's second test lock
};

// A u8 switch of PARAM_LIST: on only when exactly 1.
inline bool SwitchOn(uint8_t value) { return value == 1; }

// The running totals of one write test kind and of one read test kind.
struct TEST_WRITE_TOTALS {
    uint64_t bytes = 0;               // written bytes, added with accumulateTotals
    uint64_t failedCommands = 0;      // failed write commands, added with accumulateTotals
    double seconds = 0.0;             // write stopwatch total, added with accumulateTotals
    double writeRateKBps = 0.0;       // replaced at the end of every run
    double readBackRateKBps = 0.0;    // replaced at the end of every run
};
struct TEST_READ_TOTALS {
    uint64_t bytes = 0;
    uint64_t failedCommands = 0;
    double seconds = 0.0;
    double rateKBps = 0.0;
};

// Running totals, one group per test kind; the data limits read the bytes of these groups.
struct TEST_TOTALS {
    TEST_WRITE_TOTALS seqWrite;
    TEST_READ_TOTALS seqRead;
    TEST_WRITE_TOTALS randomWrite;
    TEST_READ_TOTALS randomRead;

    // Bytes of the two read groups, and of the two write groups.
    uint64_t ReadBytes() const { return seqRead.bytes + randomRead.bytes; }
    uint64_t WriteBytes() const { return seqWrite.bytes + randomWrite.bytes; }
};

// The completion closure of a test run: a method of the window bound to the window object,
// called once on the main thread after the test thread has ended.
using TTestDoneEvent = std::function<void()>;

// The outputs of one test run. Progress fields are written on the main thread only (through the
// device's SyncHook); the fixture fields only under PARAM_LIST.fixtureLock.
struct REPLY_LIST {
    MessageList messages;                   // every line of the run, the summary last
    MessageList fixtureMessages;            // written by a party outside the tests
    std::vector<_ACCESS_STEP> seqSteps;     // sequential write -> sequential read
    std::vector<_ACCESS_STEP> randomSteps;  // random write -> random read
    TEST_TOTALS totals;
    int32_t fixtureState = 0;
    int32_t fixtureCount = 0;
    uint64_t currentLba = 0;
    double progressPercent = 0.0;
    int32_t currentPass = 0;
    uint64_t lastWriteOffset = 0;
    uint32_t lastWriteLength = 0;
    uint8_t result = 0;                     // a row of the result table; 0 until the thread stores it
    TTestDoneEvent onDone;
};

// The window's reset before every run: both message lists and both step lists emptied, the
// totals and every number zero, result 0. The completion closure is left for the caller to set.
void ResetReply(REPLY_LIST& reply);

// The presets of the DIAGNOSTIC SCAN: the random read test of the raw device, and the random
// write test in "Test.tmp" on the disk's first volume. Every other field is 0 or empty.
PARAM_LIST ReadScanPreset(CRITICAL_SECTION* dumpLock, CRITICAL_SECTION* fixtureLock);
PARAM_LIST WriteScanPreset(CRITICAL_SECTION* dumpLock, CRITICAL_SECTION* fixtureLock);
