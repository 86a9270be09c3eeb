// The four read/write tests side by side: the rules they share, each kind run on the same small
// range of the simulated drive with the same parameters.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "EngineFixture.h"
#include "rw_test_engine/RunState.h"

namespace engine_test {
namespace {

constexpr uint64_t kFirstLba = 0x100;

struct EngineKind {
    const char* name;
    int32_t testKind;
    uint8_t (*entry)(DiskDevice&, const TestDrive&, const PARAM_LIST&, REPLY_LIST&);
    bool writes;
};

const EngineKind kKinds[] = {
    {"sequential read", TestKind::SeqRead, CommandRunner::SeqRead, false},
    {"sequential write", TestKind::SeqWrite, CommandRunner::SeqWrite, true},
    {"random read", TestKind::RandomRead, CommandRunner::RadnomRead, false},
    {"random write", TestKind::RandomWrite, CommandRunner::RandomWrite, true},
};

class FourTestsTest : public EngineTest {
protected:
    // Ten sectors from LBA 100h in transfers of four: three commands a pass for every kind (two
    // whole transfers and the last partial one; three drawn commands).
    static PARAM_LIST Params(const EngineKind& kind) {
        PARAM_LIST p;
        p.testKind = kind.testKind;
        p.startLba = kFirstLba;
        p.endLba = kFirstLba + 9;
        p.transferSectors = 4;
        p.passCount = 1;
        p.commandsPerPass = 3;
        p.fillRandomWords = 1;
        return p;
    }
    uint8_t Run(const EngineKind& kind, const PARAM_LIST& params) {
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        Drive().ClearCommandLog();
        return kind.entry(*device_, drive_, params, reply_);
    }
    static sim::AtaDrive& Drive() { return sim::TheMachine().FindDisk(0)->Drive(); }
    // The kind's own medium commands: the writes of a write test (its read-backs left out), the
    // reads of a read test.
    static int Commands(const EngineKind& kind) {
        int n = 0;
        for (const sim::CommandLogEntry& e : Drive().CommandLog())
            n += e.current.command == (kind.writes ? 0x35 : 0x25);
        return n;
    }
    std::string Lines() const { return ::testing::PrintToString(Texts(reply_.messages)); }
};

// A time limit is an unsigned number: -1 is a very long limit, never one that is already over.
// A round that took no time on a clock that stands would take none again: under a time limit it
// runs once. A test that would loop on is stopped by a cancel after many publications.
TEST_F(FourTestsTest, TimeLimitsAreUnsignedAndEndOnAClockThatStands) {
    for (const EngineKind& kind : kKinds) {
        for (const int32_t limit : {-1, 60}) {
            SCOPED_TRACE(std::string(kind.name) + ", time limit " + std::to_string(limit));
            PARAM_LIST params = Params(kind);
            params.timeLimitSeconds = limit;
            int published = 0;
            device_->SyncHook = [&](TThreadMethod method) {
                method();
                if (++published == 5000) device_->Abort();
            };
            const int64_t start = clock_->Counter();
            EXPECT_EQ(Run(kind, params), ResultRow::ExecutionPass) << Lines();
            EXPECT_EQ(Commands(kind), 3) << "every command of one round, and no more";
            EXPECT_EQ(clock_->Counter(), start);
            EXPECT_EQ(reply_.progressPercent, 100.0);
            device_->SyncHook = nullptr;
        }
    }
}

// The command log opens at its path exactly as passed (a blank before the volume is no volume
// path: 89); the trimmed path only decides whether there is a log. With the log asked for and a
// blank path the command's log-line fields are still filled (the random read's loop, which logs
// nothing, aside).
TEST_F(FourTestsTest, TheCommandLogOpensAtItsPathAsPassedAndFillsItsFieldsWithoutAPath) {
    for (const EngineKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        PARAM_LIST params = Params(kind);
        params.saveCommandLog = 1;
        params.commandLogPath = " C:\\four.log";
        EXPECT_EQ(Run(kind, params), ResultRow::UnableToSaveFile) << Lines();
        EXPECT_EQ(Commands(kind), 0);

        params.commandLogPath = " \t ";
        device_ = std::make_unique<DiskDevice>("");
        EXPECT_EQ(Run(kind, params), ResultRow::ExecutionPass) << Lines();
        if (kind.testKind != TestKind::RandomRead) {
            // The last command's lengths: the sequential tests' last partial transfer of two sectors.
            const char* sectors = kind.testKind == TestKind::RandomWrite ? "4" : "2";
            EXPECT_EQ(device_->LenText, sectors);
            EXPECT_EQ(device_->ActLenText, sectors);
            EXPECT_FALSE(device_->HeadBytesText.IsEmpty());
        }
    }
}

// A cancel asked for after an earlier test had ended is dropped when the next test starts.
TEST_F(FourTestsTest, ACancelLeftOverFromAnEarlierTestIsDroppedAtTheStart) {
    for (const EngineKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        device_->Abort();
        EXPECT_EQ(Run(kind, Params(kind)), ResultRow::ExecutionPass) << Lines();
        EXPECT_EQ(Commands(kind), 3);
    }
}

// ---- one run state ----

std::string RouteText(const RouteTail& r) {
    std::ostringstream out;
    out << static_cast<const void*>(r.previousTaskFileOut) << ' ' << static_cast<const void*>(r.currentTaskFileOut)
        << ' ' << r.ideCommandBase << ' ' << r.ideControlBase << ' ' << int(r.isMaster) << ' ' << r.timeoutSeconds
        << ' ' << r.buffered << ' ' << r.isScsi << ' ' << r.usePortIo << ' ' << r.scsiAddress << ' ' << r.osVersion
        << ' ' << r.isUsbOrSas << ' ' << r.isRaid;
    return out.str();
}

// Every setting of a run that the kind does not decide, as one text.
std::string SettingsText(const RunSettings& s) {
    std::ostringstream out;
    const FixtureLink& f = s.fixture;
    out << "fixture " << int(f.pollFixtureState) << ' ' << f.lock << ' ' << f.state << ' ' << f.count << ' '
        << f.messages << '\n';
    const RecoverySettings& r = s.recoverySettings;
    out << "recovery " << int(r.senseRetry) << ' ' << r.fixture.state << ' ' << r.deviceHandle << ' '
        << RouteText(r.route) << ' ' << r.sectorSize << ' ' << r.flushFirst << '\n';
    const PassThroughRoute& t = s.route;
    out << "route " << t.deviceHandle << ' ' << RouteText(t.route) << ' ' << int(t.buffered) << ' ' << int(t.large48)
        << ' ' << t.timeoutSeconds << ' ' << int(t.flushEachChunk) << ' ' << int(t.forceUnitAccess) << ' '
        << int(t.fillRandomSector) << '\n';
    const PassCheckInput& c = s.passCheck;
    const PassLimits& l = c.limits;
    out << "pass check " << l.avgRateUpperKBps << ' ' << l.avgRateLowerKBps << ' ' << l.maxRateUpperKBps << ' '
        << l.maxRateLowerKBps << ' ' << l.minRateUpperKBps << ' ' << l.minRateLowerKBps << ' ' << l.accessTimeUpperMs
        << ' ' << l.accessTimeLowerMs << ' ' << c.fixture.state << ' ' << int(c.powerOffRequest) << ' ' << c.dumpLock
        << ' ' << c.printerPort << ' ' << c.powerOffArgument << '\n';
    out << "time limit " << s.timeLimitSeconds << '\n';
    return out.str();
}

// The four kinds make the same settings from the same parameters and target; only the recovery's
// rows and whether the pass check judges the command rates are the kind's.
TEST_F(FourTestsTest, TheFourKindsGetTheSameSettingsFromTheSameParameters) {
    struct Case {
        const char* name;
        uint64_t targetBytes;
        void (*set)(PARAM_LIST&);
        int32_t timeout;          // of the transfers and of the recovery's sense request
        uint8_t large48;
        uint32_t timeLimit;
    };
    const Case cases[] = {
        {"the defaults: a timeout of 0 is 60 s", 1ull << 30, [](PARAM_LIST&) {}, 60, 0, 0},
        {"every switch on, limits negative", 1ull << 30,
         [](PARAM_LIST& p) {
             p.commandTimeoutSeconds = 7;
             p.timeLimitSeconds = -1;
             p.senseRetry = p.pollFixtureState = p.bufferedPassThrough = p.flushEachChunk = p.forceUnitAccess = 1;
             p.powerOffRequest = 1;
             p.printerPort = 0x378;
             p.powerOffArgument = 4;
             p.avgRateUpperKBps = -1, p.avgRateLowerKBps = 2, p.maxRateUpperKBps = 3, p.maxRateLowerKBps = 4;
             p.minRateUpperKBps = 5, p.minRateLowerKBps = 6, p.accessTimeUpperMs = 7, p.accessTimeLowerMs = -8;
         },
         7, 0, UINT32_MAX},
        {"above 128 GB the commands are 48-bit", 128'034'708'480ull, [](PARAM_LIST& p) { p.timeLimitSeconds = 60; },
         60, 1, 60},
    };
    CRITICAL_SECTION lock;
    InitializeCriticalSection(&lock);
    drive_.route.osVersion = 11;
    drive_.route.isScsi = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string first;
        for (const EngineKind& kind : kKinds) {
            SCOPED_TRACE(kind.name);
            PARAM_LIST params = Params(kind);
            params.fixtureLock = params.dumpLock = &lock;
            c.set(params);
            TestRun run{*device_, reinterpret_cast<HANDLE>(0x10), reinterpret_cast<HANDLE>(0x20), 512, c.targetBytes,
                        false, false, "", drive_, params, reply_};
            const RunKind& runKind = kind.testKind == TestKind::SeqRead      ? kSeqReadKind
                                     : kind.testKind == TestKind::SeqWrite   ? kSeqWriteKind
                                     : kind.testKind == TestKind::RandomRead ? kRandomReadKind
                                                                             : kRandomWriteKind;
            const RunSettings s = RunSettingsOf(run, runKind);
            const std::string text = SettingsText(s);
            if (first.empty()) first = text;
            EXPECT_EQ(text, first);
            EXPECT_EQ(s.route.timeoutSeconds, c.timeout);
            EXPECT_EQ(s.route.route.timeoutSeconds, c.timeout);
            EXPECT_EQ(s.recoverySettings.route.timeoutSeconds, c.timeout);
            EXPECT_EQ(s.route.large48, c.large48);
            EXPECT_EQ(s.timeLimitSeconds, c.timeLimit);
            EXPECT_EQ(s.route.route.osVersion, 11u);
            EXPECT_EQ(s.recoverySettings.timeoutRow, kind.writes ? ResultRow::WriteFileCommandTimeoutFailed
                                                                 : ResultRow::ReadFileCommandTimeoutFailed);
            EXPECT_EQ(s.recoverySettings.failRow,
                      kind.writes ? ResultRow::WriteFileCommandFailed : ResultRow::ReadFileCommandFailed);
            EXPECT_EQ(s.passCheck.commandRates, kind.testKind != TestKind::RandomRead);
        }
    }
    DeleteCriticalSection(&lock);
}

}  // namespace
}  // namespace engine_test
