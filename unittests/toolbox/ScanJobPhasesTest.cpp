// The scan job's two phases without a window, on a simulated drive whose reads are slow (so that
// the read test ends by its time limit): a read test that passes is followed by the write test,
// with the gate's mode following the phases; a read test that fails, or one that passes while a
// close is held or the program ends, is not, and the gate is idle at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DiskEnumerator.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Forms.h"
#include "rw_test_engine/Records.h"
#include "toolbox/ScanJob.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

sim::Fault ReadFault(const char* kind, uint32_t delayMs = 0) {
    sim::Fault f;
    f.kind = kind;
    f.opcode = 0x25;
    f.delayMs = delayMs;
    return f;
}

class ScanJobPhases : public ::testing::Test {
protected:
    ScanJobPhases() { Application->ResetTerminated(); }
    ~ScanJobPhases() override { Application->ResetTerminated(); }

    // The brand drive with its volume C:, reads of 250 ms, and `fault` besides when given.
    void UseDrive(const sim::Fault* fault = nullptr) {
        sim::MachineBuilder builder;
        builder.Disk(0, sim::BusType::Sata, BrandDrive())
            .DiskFault(0, ReadFault("delay", 250))
            .Volume('C', 0)
            .VolumeSpace('C', 100ull << 30, 200ull << 30);
        if (fault != nullptr) builder.DiskFault(0, *fault);
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
        drives_.clear();
        DiskEnumerator enumerator;
        enumerator.ListAllDrives();
        enumerator.EnumerateDrives(drives_);
        ASSERT_EQ(drives_.size(), 1u);
    }
    // The scan, recording its ends in order.
    void StartScan() {
        job_.StartScan(
            drives_[0], &device_, [this] { ends_.push_back(job_.WriteFollows() ? "read, write follows" : "read"); },
            [this] { ends_.push_back("write"); });
    }
    bool Ends(size_t count) {
        return test_support::PumpPendingUntil([&] { return ends_.size() >= count; });
    }
    // Until the running test has published some progress (it is under way), or the scan ended.
    bool UnderWay() {
        return test_support::PumpPendingUntil([&] { return job_.Reply().progressPercent > 0 || ends_.size() >= 2; });
    }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
    std::vector<_HARD_DRIVE> drives_;
    DiskDevice device_{""};
    BusyGate gate_;
    ScanJob job_{gate_};
    std::vector<std::string> ends_;
};

// The read test passes: the write test with the write preset follows at once, in write mode;
// its end (a cancel here) leaves the gate idle.
TEST_F(ScanJobPhases, AReadThatPassesIsFollowedByTheWrite) {
    UseDrive();
    StartScan();
    EXPECT_EQ(gate_.Mode(), bmReadScan);
    EXPECT_FALSE(gate_.MayStart());
    EXPECT_EQ(job_.Params().testKind, TestKind::RandomRead);
    ASSERT_TRUE(Ends(1));
    EXPECT_EQ(ends_, std::vector<std::string>{"read, write follows"});
    EXPECT_EQ(gate_.Mode(), bmWriteScan);
    EXPECT_TRUE(job_.Running());
    EXPECT_EQ(job_.Params().testKind, TestKind::RandomWrite);

    ASSERT_TRUE(UnderWay());
    EXPECT_TRUE(job_.Cancel());
    ASSERT_TRUE(Ends(2));
    EXPECT_EQ(ends_, (std::vector<std::string>{"read, write follows", "write"}));
    EXPECT_EQ(job_.Result(), ResultRow::UserCancel);
    EXPECT_FALSE(job_.Running());
    EXPECT_FALSE(job_.WriteFollows());
    EXPECT_EQ(gate_.Mode(), bmIdle);
}

// No write test after a read test that failed or was cancelled, nor after one that passed while
// a close was held or the program was ending: the scan ends with the read test, the gate idle.
TEST_F(ScanJobPhases, NoWriteAfterAFailedReadAHeldCloseOrTheProgramsEnd) {
    const sim::Fault readError = ReadFault("ata-error");
    const struct {
        const char* name;
        const sim::Fault* fault;
        std::function<void()> meanwhile;
        uint8_t row;
    } cases[] = {
        {"read error", &readError, nullptr, ResultRow::ReadFileCommandFailed},
        {"cancel", nullptr, [this] { ASSERT_TRUE(UnderWay()); job_.Cancel(); }, ResultRow::UserCancel},
        {"close held", nullptr, [this] { gate_.HoldClose(); }, ResultRow::ExecutionPass},
        {"program ends", nullptr, [] { Application->Terminate(); }, ResultRow::ExecutionPass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Application->ResetTerminated();
        gate_.ClearClose();
        ends_.clear();
        UseDrive(c.fault);
        StartScan();
        if (c.meanwhile) c.meanwhile();
        ASSERT_TRUE(Ends(1));
        EXPECT_EQ(ends_, std::vector<std::string>{"read"});
        EXPECT_EQ(job_.Result(), c.row);
        EXPECT_EQ(job_.Params().testKind, TestKind::RandomRead);
        EXPECT_FALSE(job_.Running());
        EXPECT_EQ(gate_.Mode(), bmIdle);
    }
}

}  // namespace
}  // namespace toolboxtest
