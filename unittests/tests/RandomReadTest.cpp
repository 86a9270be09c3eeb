// The random read test on the simulated machine: the diagnostic scan's random loop, its failures
// and set-up edge cases, the replay of recorded write extents with its checks, and the recovery of
// a failed replayed read.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "platform/vcl/MessageLoop.h"
#include "tests/DiskAccess.h"
#include "platform/sim/VendorChannel.h"
#include "tests/SectorStamp.h"

namespace engine_test {
namespace {

sim::Fault DriveFault(const char* kind, uint64_t lbaFirst = 0, uint64_t lbaLast = UINT64_MAX) {
    sim::Fault f;
    f.kind = kind;
    f.lbaFirst = lbaFirst;
    f.lbaLast = lbaLast;
    return f;
}

sim::Fault Delay(uint32_t ms) {
    sim::Fault f = DriveFault("delay");
    f.delayMs = ms;
    return f;
}

class RandomReadTest : public EngineTest {
protected:
    RandomReadTest() {
        params_.testKind = TestKind::RandomRead;
        params_.transferKiB = 64;
        params_.commandsPerPass = 10;
        params_.passCount = 1;
    }
    uint8_t Run() { return CommandRunner::RadnomRead(*device_, drive_, params_, reply_); }

    sim::AtaDrive& Drive(int number = 0) { return (*machine_)->FindDisk(number)->Drive(); }
    // Data-in and data-out commands the drive has seen.
    size_t DriveCommands(sim::DataDir dir) {
        size_t n = 0;
        for (const sim::CommandLogEntry& e : Drive().CommandLog()) n += e.dir == dir;
        return n;
    }
    // The lines of the test body: after the entry point's last white "  " line.
    std::vector<std::string> BodyLines() const {
        std::vector<std::string> texts = Texts(reply_.messages);
        for (size_t i = texts.size(); i-- > 0;)
            if (texts[i] == "  ") return std::vector<std::string>(texts.begin() + i + 1, texts.end());
        return texts;
    }
    std::vector<std::string> Reds() const {
        std::vector<std::string> out;
        for (const _MESSAGE_REPLY& m : reply_.messages)
            if (m.Colour == ReplyRed) out.push_back(m.Text.c_str());
        return out;
    }
    bool HasLine(const std::string& text) const {
        for (const _MESSAGE_REPLY& m : reply_.messages)
            if (text == m.Text.c_str()) return true;
        return false;
    }
    // The summary's first line ("Total Read Commands : n"), or -1 without a summary.
    int64_t SummaryCommands() const {
        for (const _MESSAGE_REPLY& m : reply_.messages) {
            const std::string t = m.Text.c_str();
            if (t.rfind("Total Read Commands : ", 0) == 0) return std::stoll(t.substr(22));
        }
        return -1;
    }

    PARAM_LIST params_;
};

// ---- the diagnostic scan ----

TEST_F(RandomReadTest, DiagnosticScanOnAOneTebibyteBrandDriveReadsForSixtySeconds) {
    sim::DriveConfig drive;
    drive.sectors = 1ull << 31;   // 1 TiB, sparse
    drive.vendor = sim::BrambleVendor();
    UseMachine(EngineMachine(drive).DiskFault(0, Delay(70)));
    _HARD_DRIVE record;
    record.DevicePath = "\\\\.\\PhysicalDrive0";
    record.BusType = "SATA";
    PARAM_LIST params = ReadScanPreset(nullptr, nullptr);
    int done = 0;
    reply_.onDone = [&] { ++done; };
    const int64_t start = clock_->Counter();
    new DiskAccess(&record, device_.get(), &params, &reply_);
    // The main thread serves the test's progress without idling, so that only the drive moves the
    // virtual clock.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done == 0 && std::chrono::steady_clock::now() < limit) {
        vcl::ProcessPending();
        std::this_thread::yield();
    }
    ASSERT_EQ(done, 1);

    EXPECT_EQ(reply_.result, ResultRow::ExecutionPass);
    // 70 ms a command: the 858th passes 60 s; the batch of 300 runs three times, the third cut short.
    EXPECT_EQ(DriveCommands(sim::DataDir::In), 1u + 858u) << "IDENTIFY, then the reads";
    EXPECT_EQ(DriveCommands(sim::DataDir::Out), 0u);
    EXPECT_NEAR(Seconds() - static_cast<double>(start) / sim::kCounterFrequency, 60.13, 1e-6) << "IDENTIFY and 858 reads";
    EXPECT_EQ(reply_.progressPercent, 100.0);
    const std::vector<std::string> lines = BodyLines();
    const std::vector<std::string> expected = {
        "Total Read Commands : 858",
        "       Total Failed : 0",
        "      Error Message : ",
        "       Failure Rate : 0.00%",
        "     Checksum Error : 0",
        "    Check Lba Error : 0",
        "   Check Time Error : 0",
        "        Retry Count : 0",
        "     SenseKey Retry : 0",
        "           SenseKey : 0xFFFF",
        "      Valid Command :",
        "              Count = 858",
        "                Max = 70.00 ms",
        "                Min = 70.00 ms",
        "            Average = 70.00 ms",
        "    Total Read Data :               429.00 MB",
        "      Transfer Rate :              7314.29 KB/s",
        " Max. Tx. Read Data :                 0.50 MB",
        " Max. Transfer Rate :              7314.29 KB/s",
        " Min. Tx. Read Data :                 0.50 MB",
        " Min. Transfer Rate :              7314.29 KB/s",
        "    ReadBuffer Size : 524288 Bytes",
    };
    ASSERT_EQ(lines.size(), expected.size() + 2);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
    EXPECT_EQ(lines[expected.size()].rfind("         Start Date : ", 0), 0u);
    EXPECT_EQ(lines[expected.size() + 1].rfind("           End Date : ", 0), 0u);
    EXPECT_NEAR(reply_.totals.randomRead.rateKBps, 512 / 0.07, 1e-6);
    EXPECT_EQ(reply_.totals.randomRead.bytes, 0u) << "the scan does not accumulate totals";
}

}  // namespace
}  // namespace engine_test
