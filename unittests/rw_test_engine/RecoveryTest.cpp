// The recovery of a failed transfer on the virtual clock: timeout classes, the fixture, the sense
// requests with their 10 s waits, the redo budget and the retry line.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/OpsFixture.h"
#include "rw_test_engine/Recovery.h"
#include "rw_test_engine/Summary.h"

namespace {

using ops_test::kSata;

// Each Start gives a fresh setup. Every Recover call then builds a new Recovery over the same
// replies_, stats_, waitClock_ and settings_. So lines, the redo count in stats_ and the pass
// timer carry over from one Recover call to the next within a test, and the budget tests depend on
// that.
class RecoveryTest : public ops_test::OpsTest {
protected:
    // A brand drive on SATA answering the sense request with `senseWord`, `failingRequests` of
    // which fail first.
    void Start(std::optional<uint16_t> senseWord, int failingRequests = 0, bool write = false) {
        // The drive's vendor sense word is set before Use, so the simulated drive answers the
        // sense request with it from the first request on.
        sim::DriveConfig drive = ops_test::BrandDrive();
        drive.vendor.senseWord = senseWord;
        std::vector<sim::Fault> faults;
        // Zero failing requests adds no fault. Otherwise a single fault is limited by vuRequest to
        // the vendor request and fails its first failingRequests occurrences.
        if (failingRequests) {
            sim::Fault f = ops_test::AtaError(0xFF, 0xFC, failingRequests);
            f.vuRequest = 0x1A00;
            faults.push_back(f);
        }
        Use(kSata, drive, faults);
        // Clearing the replies and replacing stats_ means no line and no redo count survive from
        // an earlier Start in the same test.
        replies_.clear();
        stats_ = std::make_unique<TEST_STATS>();
        // The 0x80000-byte buffer matches the length Recover passes, which becomes "Len: 0x400" in
        // kRetryLine (0x80000 / 512 = 0x400).
        ASSERT_TRUE(device_->ResizeReadBuffers(0x80000));
        // This LBA text is what the retry line prints after "0x".
        device_->LbaText = "2000";
        // The read/write switch picks both rows, so the same cases cover the read and the write
        // tests.
        settings_.timeoutRow = write ? ResultRow::WriteFileCommandTimeoutFailed : ResultRow::ReadFileCommandTimeoutFailed;
        settings_.failRow = write ? ResultRow::WriteFileCommandFailed : ResultRow::ReadFileCommandFailed;
        settings_.deviceHandle = handle_;
        settings_.route = route_;
        settings_.sectorSize = 512;
        // The fixture state and count point at plain members, so a test sets a power-cycle state
        // by assignment; polling stays off and the lock null until a test turns them on.
        settings_.fixture = {0, nullptr, &fixtureState_, &fixtureCount_, nullptr};
        // The pass timer is running before any recovery, so tests can tell an ending, which stops
        // it, from a redo, which leaves it running.
        passTimer_.Start(true);
    }
    // Error 23 is only the default code the cases pass; the timeout case passes its own codes.
    RecoveryOutcome Recover(uint32_t error = 23) {
        Recovery recovery(*device_, replies_, *stats_, waitClock_, settings_);
        return recovery.Recover(error, 0x80000, passTimer_);
    }
    // The lines since `from`, as "text|colour".
    std::vector<std::string> Lines(size_t from = 0) const {
        // A non-white line gets "|not white" appended, so a colour mismatch shows up in a plain
        // vector comparison.
        std::vector<std::string> out;
        for (size_t i = from; i < replies_.size(); ++i)
            out.push_back(std::string(replies_[i].Text.c_str()) + (replies_[i].Colour == ReplyWhite ? "" : "|not white"));
        return out;
    }

    RecoverySettings settings_;
    std::unique_ptr<TEST_STATS> stats_;
    HiTimer waitClock_, passTimer_;
    int32_t fixtureState_ = 0, fixtureCount_ = 0;
};

// Sector count 0x400 is the 0x80000-byte transfer divided by the 512-byte sector size set in
// Start.
const std::string kRetryLine = "Retry Lba: 0x2000 , Len: 0x400 (Sectors)";

// Each of the four codes is run for reads and for writes. The result is preset to DriveSeekFailed
// and a cancel is pending, so the checks show that the recovery replaces the row, clears the
// cancel, writes no line and spends no virtual time.
TEST_F(RecoveryTest, TimeoutCodesEndAtOnceWithTheirClass) {
    for (uint32_t code : {121u, 1460u, 1121u, 258u}) {
        for (bool write : {false, true}) {
            Start(0, 0, write);
            stats_->result = ResultRow::DriveSeekFailed;
            device_->AbortFlag = 1;
            const int64_t start = clock_->Counter();
            EXPECT_EQ(Recover(code), RecoveryOutcome::End);
            EXPECT_EQ(stats_->result, write ? 108 : 107) << code;
            EXPECT_TRUE(replies_.empty());
            // Zero seconds on the virtual clock shows no 10 s wait was taken before ending.
            EXPECT_EQ(Since(start), 0.0);
            EXPECT_EQ(device_->AbortFlag, 0) << "an ending drops a cancel";
            EXPECT_FALSE(passTimer_.Running());
        }
    }
    EXPECT_FALSE(Recovery::IsTimeoutCode(0)) << "a short transfer that succeeded is never a timeout";
}

// The expected outcomes: state 22 ends even with count 0, state 11 ends only with a nonzero count,
// and state 21 with count 5 redoes like a plain failure.
TEST_F(RecoveryTest, APowerCycledDriveEndsTheTestWithoutALine) {
    struct Case {
        int32_t state, count;
        bool ends;
    };
    for (const Case c : {Case{22, 0, true}, Case{11, 1, true}, Case{11, 0, false}, Case{21, 5, false}}) {
        Start(0, 0, true);
        // The lock lives on the stack of each iteration and is deleted at its end, so the fixture
        // pointer is replaced on every pass.
        CRITICAL_SECTION lock;
        InitializeCriticalSection(&lock);
        settings_.fixture.pollFixtureState = 1;
        settings_.fixture.lock = &lock;
        fixtureState_ = c.state, fixtureCount_ = c.count;
        EXPECT_EQ(Recover(), c.ends ? RecoveryOutcome::End : RecoveryOutcome::Redo) << c.state << "/" << c.count;
        if (c.ends) {
            EXPECT_EQ(stats_->result, 13);
            EXPECT_TRUE(replies_.empty());
        }
        DeleteCriticalSection(&lock);
    }
}

// stats_ is not reset between the four calls, so retryCount climbs 1, 2, 3 and the fourth call
// finds the budget spent. It then ends with row 12, writes no line and takes no wait.
TEST_F(RecoveryTest, PlainRedosWaitTenSecondsAndEndAfterThreeInTheWholeTest) {
    Start(0);
    device_->AbortFlag = 1;
    for (int redo = 1; redo <= 3; ++redo) {
        const int64_t start = clock_->Counter();
        const size_t from = replies_.size();
        ASSERT_EQ(Recover(), RecoveryOutcome::Redo);
        EXPECT_EQ(Since(start), 10.0);
        EXPECT_EQ(Lines(from), (std::vector<std::string>{"Delay 10 Sec.", kRetryLine}));
        // The count equals the loop index because each redo adds exactly one.
        EXPECT_EQ(stats_->retryCount, redo);
        EXPECT_EQ(device_->AbortFlag, 1) << "a redo keeps a pending cancel";
        EXPECT_TRUE(passTimer_.Running()) << "a redo keeps the time limit counting";
    }
    const size_t from = replies_.size();
    EXPECT_EQ(Recover(), RecoveryOutcome::End);
    EXPECT_EQ(stats_->result, 12);
    EXPECT_TRUE(Lines(from).empty());
    EXPECT_TRUE(Commands().empty()) << "no sense request without senseRetry";
}

// With senseRetry on, the drive is sent two commands, FF/FC and FF/FD. The zero word is logged as
// a white sense-key line ahead of the wait and the retry line.
TEST_F(RecoveryTest, AZeroSenseWordLeadsToARedo) {
    Start(0);
    settings_.senseRetry = 1;
    const int64_t start = clock_->Counter();
    ASSERT_EQ(Recover(), RecoveryOutcome::Redo);
    EXPECT_EQ(Since(start), 10.0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"SenseKey : 0x0000", "Delay 10 Sec.", kRetryLine}));
    EXPECT_TRUE(stats_->senseKeyValid);
    EXPECT_EQ(stats_->lastSenseKey, 0);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC", "FF/FD"}));
    // With the budget spent, a zero word ends the test without a sense-key line.
    stats_->retryCount = 3;
    const size_t from = replies_.size();
    EXPECT_EQ(Recover(), RecoveryOutcome::End);
    EXPECT_EQ(stats_->result, 12);
    EXPECT_TRUE(Lines(from).empty());
}

// A nonzero word ends at once: only its sense-key line, row 13, the word kept as lastSenseKey, and
// no redo counted.
TEST_F(RecoveryTest, ASenseWordOf0204EndsWithItsLine) {
    Start(0x0402, 0, true);
    settings_.senseRetry = 1;
    EXPECT_EQ(Recover(), RecoveryOutcome::End);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"SenseKey : 0x0402"}));
    EXPECT_EQ(stats_->result, 13);
    EXPECT_EQ(stats_->lastSenseKey, 0x0402);
    EXPECT_EQ(stats_->retryCount, 0);
}

// The fault fails four requests. The recovery takes three 10 s waits between them, then gives up
// with row 12 and no valid sense key.
TEST_F(RecoveryTest, FourFailedSenseRequestsGiveThreeRetryLinesAndTheFFFFForm) {
    Start(0, 4);
    settings_.senseRetry = 1;
    const int64_t start = clock_->Counter();
    EXPECT_EQ(Recover(), RecoveryOutcome::End);
    EXPECT_EQ(Since(start), 30.0) << "three waits between four requests";
    EXPECT_EQ(stats_->result, 12);
    EXPECT_EQ(stats_->senseRetryCount, 3);
    EXPECT_FALSE(stats_->senseKeyValid);
    std::vector<std::string> own;
    for (const _MESSAGE_REPLY& r : replies_) {
        const std::string text = r.Text.c_str();
        // Only the recovery's own lines are filtered out here; the other lines in replies_ come
        // from the failed requests themselves.
        if (text.rfind("Request Sense Key Retry Seq. = ", 0) == 0 || text == "Delay 10 Sec.") {
            own.push_back(text);
            EXPECT_EQ(r.Colour, ReplyWhite);
        }
    }
    EXPECT_EQ(own, (std::vector<std::string>{"Request Sense Key Retry Seq. = 1", "Delay 10 Sec.",
                                             "Request Sense Key Retry Seq. = 2", "Delay 10 Sec.",
                                             "Request Sense Key Retry Seq. = 3", "Delay 10 Sec."}));
    EXPECT_GT(replies_.size(), own.size()) << "the failed requests' own lines, appended again each time";
    // The write summary is built from the same stats_. Its sixth and seventh lines carry the sense
    // retry count and the 0xFFFF form used when no key was read.
    MessageList summary;
    AppendWriteSummary(summary, *stats_);
    EXPECT_EQ(summary[5].Text, "      SenseKey Retry : 3");
    EXPECT_EQ(summary[6].Text, "            SenseKey : 0xFFFF");

    // A later request that succeeds empties the kept lines: nothing is appended again.
    const size_t from = replies_.size();
    // The fault has used up its four failures, so this request succeeds with word 0 and the call
    // redoes. The budget here is separate from senseRetryCount.
    EXPECT_EQ(Recover(), RecoveryOutcome::Redo);
    EXPECT_EQ(Lines(from), (std::vector<std::string>{"SenseKey : 0x0000", "Delay 10 Sec.", kRetryLine}));
}

// With flushFirst set, the only drive command is the single E7/00 issued before the decision. A
// redo follows because senseRetry is off.
TEST_F(RecoveryTest, TheWriteTestsFlushBeforeTheyDecide) {
    Start(0, 0, true);
    Flush flush(*device_, replies_, 1, handle_, handle_, route_, 0);
    settings_.flushFirst = &flush;
    EXPECT_EQ(Recover(), RecoveryOutcome::Redo);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"E7/00"}));
}

TEST_F(RecoveryTest, TheDecisionAfterAFailedCommand) {
    Start(0, 0, true);
    Flush flush(*device_, replies_, 1, handle_, handle_, route_, 0);
    settings_.flushFirst = &flush;
    Recovery recovery(*device_, replies_, *stats_, waitClock_, settings_);
    device_->AbortFlag = 1;
    // In the first two calls the first argument is the continueOnError case and the second the
    // pass-through case, as the assertion messages name them.
    EXPECT_EQ(recovery.AfterFailedCommand(true, true, 121, 0x80000, passTimer_), RecoveryOutcome::GoOn);
    EXPECT_TRUE(Commands().empty()) << "continueOnError: no flush, no wait, no line";
    EXPECT_EQ(device_->AbortFlag, 1);
    stats_->result = 4;   // the route's row
    // Unlike the continueOnError call, this ending flushes (E7/00), clears the pending cancel and
    // stops the pass timer.
    EXPECT_EQ(recovery.AfterFailedCommand(false, true, 121, 0x80000, passTimer_), RecoveryOutcome::End);
    EXPECT_EQ(stats_->result, 4) << "pass-through: the route's row, never a timeout class";
    EXPECT_EQ(Commands(), (std::vector<std::string>{"E7/00"}));
    EXPECT_EQ(device_->AbortFlag, 0);
    EXPECT_FALSE(passTimer_.Running());
    // A non-pass-through ending with code 258 is given row 108, and still adds no reply line.
    EXPECT_EQ(recovery.AfterFailedCommand(false, false, 258, 0x80000, passTimer_), RecoveryOutcome::End);
    EXPECT_EQ(stats_->result, 108);
    EXPECT_TRUE(replies_.empty());
}

}  // namespace
