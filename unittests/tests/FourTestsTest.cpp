// The four read/write tests side by side: the rules they share, each kind run on the same small
// range of the simulated drive with the same parameters.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace engine_test {
namespace {

constexpr uint64_t kStart = 0x100;

struct Kind {
    const char* name;
    int32_t testKind;
    uint8_t (*entry)(DiskDevice&, const TestDrive&, const PARAM_LIST&, REPLY_LIST&);
    bool writes;
};

const Kind kKinds[] = {
    {"sequential read", TestKind::SeqRead, CommandRunner::SeqRead, false},
    {"sequential write", TestKind::SeqWrite, CommandRunner::SeqWrite, true},
    {"random read", TestKind::RandomRead, CommandRunner::RadnomRead, false},
    {"random write", TestKind::RandomWrite, CommandRunner::RandomWrite, true},
};

class FourTestsTest : public EngineTest {
protected:
    // Ten sectors from LBA 100h in transfers of four: three commands a pass for every kind (two
    // whole transfers and the last partial one; three drawn commands).
    static PARAM_LIST Params(const Kind& kind) {
        PARAM_LIST p;
        p.testKind = kind.testKind;
        p.startLba = kStart;
        p.endLba = kStart + 9;
        p.transferSectors = 4;
        p.passCount = 1;
        p.commandsPerPass = 3;
        p.fillRandomWords = 1;
        return p;
    }
    uint8_t Run(const Kind& kind, const PARAM_LIST& params) {
        UseMachine(EngineMachine());
        reply_ = REPLY_LIST();
        Drive().ClearCommandLog();
        return kind.entry(*device_, drive_, params, reply_);
    }
    static sim::AtaDrive& Drive() { return sim::TheMachine().FindDisk(0)->Drive(); }
    // The kind's own medium commands: the writes of a write test (its read-backs left out), the
    // reads of a read test.
    static int Commands(const Kind& kind) {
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
    for (const Kind& kind : kKinds) {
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
    for (const Kind& kind : kKinds) {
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
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        device_->Abort();
        EXPECT_EQ(Run(kind, Params(kind)), ResultRow::ExecutionPass) << Lines();
        EXPECT_EQ(Commands(kind), 3);
    }
}

}  // namespace
}  // namespace engine_test
