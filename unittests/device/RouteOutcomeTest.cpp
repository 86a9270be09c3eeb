// The outcome rows of every pass-through route, each reached through a fault of the simulated
// drive or of its driver stack; the refusals that send nothing; the lines each route leaves.
#include "RouteFixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "support/FailingAllocation.h"
#include "platform/win32/win32_testing.h"

namespace route_test {
namespace {

sim::Fault Kind(const char* kind) {
    sim::Fault f;
    f.kind = kind;
    return f;
}

// One column per route form, in the order of kAllRoutes:
//   IDE, ATA, ATA dev, direct, direct dev, SCSI, SCSI direct, CMD_IDE, CMD_IDE dev, LSILOGIC.
using Rows = std::array<uint8_t, 10>;

struct FaultCase {
    const char* fault;
    std::function<void(std::vector<sim::Fault>&, sim::DriveConfig&)> setup;
    Cmd command;
    Rows rows;
};

std::vector<FaultCase> FaultTable() {
    const Cmd read = ReadDma(16, 1);
    const Cmd identify = Identify();
    return {
        {"none", [](auto&, auto&) {}, read, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"ioctl error (route fault, 1117)",
         [](auto& f, auto&) {
             sim::Fault x = Kind("route");
             x.error = 1117;
             f.push_back(x);
         },
         read, {30, 34, 34, 39, 39, 153, 165, 98, 98, 98}},
        {"drive never answers (port driver fails the request)", [](auto& f, auto&) { f.push_back(Kind("timeout")); },
         read, {30, 34, 34, 39, 39, 153, 165, 98, 98, 98}},
        {"reply 61 s late with a 60 s timeout (data arrived)",
         [](auto& f, auto&) {
             sim::Fault x = Kind("late");
             x.delayMs = 61000;
             f.push_back(x);
         },
         read, {1, 38, 38, 43, 43, 157, 169, 102, 102, 102}},
        {"ATA error UNC on the sector",
         [](auto& f, auto&) {
             sim::Fault x = Kind("ata-error");
             x.lbaFirst = x.lbaLast = 16;
             x.errorReg = 0x40;
             f.push_back(x);
         },
         read, {31, 35, 35, 40, 40, 158, 170, 99, 99, 170}},
        {"no data", [](auto& f, auto&) { f.push_back(Kind("no-data")); }, read,
         {32, 36, 36, 41, 41, 155, 167, 100, 100, 100}},
        {"wrong bytes-returned count",
         [](auto& f, auto&) {
             sim::Fault x = Kind("bytes-returned");
             x.bytesReturned = 7;
             f.push_back(x);
         },
         // Only the counted bytes come back: the buffered SCSI and LSILOGIC data never arrive,
         // while the direct SCSI data already lie in RBuf (and no SCSI route checks the count).
         read, {32, 36, 36, 41, 41, 155, 1, 100, 100, 100}},
        {"SCSI status BUSY from the bridge",
         [](auto& f, auto&) {
             sim::Fault x = Kind("scsi-status");
             x.scsiStatus = 0x08;
             f.push_back(x);
         },
         read, {1, 1, 1, 1, 1, 158, 170, 1, 1, 170}},
        {"unsigned IDENTIFY", [](auto&, auto& d) { d.identifySigned = false; }, identify,
         {1, 1, 1, 1, 1, 155, 167, 100, 100, 100}},
        {"IDENTIFY signed with a bad checksum", [](auto&, auto& d) { d.identifyChecksumBad = true; }, identify,
         {32, 36, 36, 41, 41, 155, 167, 100, 100, 100}},
        {"IDENTIFY aborted (ERR, no data)",
         [](auto& f, auto&) {
             sim::Fault x = Kind("ata-error");
             x.opcode = 0xEC;
             f.push_back(x);
         },
         identify, {32, 36, 36, 41, 41, 158, 170, 99, 99, 170}},
    };
}

class RouteOutcome : public RouteTest {};

TEST_F(RouteOutcome, RouteByFaultTable) {
    for (const FaultCase& c : FaultTable()) {
        for (size_t i = 0; i < std::size(kAllRoutes); ++i) {
            const R r = kAllRoutes[i];
            std::vector<sim::Fault> faults;
            sim::DriveConfig drive = Drive();
            c.setup(faults, drive);
            Use(r, faults, drive);
            MessageList replies;
            const uint8_t row = Run(r, c.command, replies);
            EXPECT_EQ(row, c.rows[i]) << c.fault << " / " << Name(r);
            // A failed call always leaves the red line with the system error text.
            const bool failedCall = row == 30 || row == 34 || row == 39 || row == 153 || row == 165 || row == 98;
            bool errorLine = false;
            for (const auto& line : replies)
                if (line.Colour == ReplyRed && std::string(line.Text.c_str()).rfind("Error Code : <", 0) == 0)
                    errorLine = true;
            EXPECT_EQ(errorLine, failedCall) << c.fault << " / " << Name(r);
        }
    }
}

TEST_F(RouteOutcome, FailedCallLineNamesTheSystemError) {
    sim::Fault f = Kind("route");
    f.error = 1117;
    Use(R::Ata, {f});
    MessageList replies;
    ASSERT_EQ(Run(R::Ata, ReadDma(16, 1), replies), 34);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0].Colour, ReplyRed);
    EXPECT_EQ(std::string(replies[0].Text.c_str()).rfind("Error Code : <1117> -- ", 0), 0u) << replies[0].Text.c_str();
}

// A reply that looks like the data-missing preset is data missing on every route; one
// non-zero byte at position 4 or later is data that arrived.
TEST_F(RouteOutcome, DataMissingPresetAgainstRealData) {
    const Rows missing = {32, 36, 36, 41, 41, 155, 167, 100, 100, 100};
    for (size_t i = 0; i < std::size(kAllRoutes); ++i) {
        const R r = kAllRoutes[i];
        for (int nonZeroAt : {-1, 4, 511}) {
            Use(r);
            std::vector<uint8_t> sector(512, 0);
            std::fill(sector.begin(), sector.begin() + 4, 0xCF);
            if (nonZeroAt >= 0) sector[nonZeroAt] = 1;
            Ata().WriteSectors(16, 1, sector.data());
            MessageList replies;
            EXPECT_EQ(Run(r, ReadDma(16, 1), replies), nonZeroAt < 0 ? missing[i] : 1)
                << Name(r) << " non-zero byte at " << nonZeroAt;
        }
    }
}

// Refusals send nothing: no request reaches the driver and the drive's command log stays empty.
TEST_F(RouteOutcome, RefusalsSendNothing) {
    Cmd ide513 = Identify();
    ide513.length = 513;
    Cmd scsi16385 = ReadDma(16, 33);   // 16,896 bytes
    scsi16385.length = 16385;
    Cmd writeLong = WriteDma(16, 33);
    writeLong.length = 16385;
    Cmd readExt = ReadDmaExt();
    struct Refusal {
        R route;
        Cmd command;
        bool nullBuffer;
        uint8_t row;
        const char* redLine;
    };
    const std::vector<Refusal> refusals = {
        {R::Ide, ide513, false, 29, nullptr},
        {R::Ide, WriteDma(16, 1), false, 33, nullptr},   // no data out on this route
        {R::Ide, readExt, false, 29, nullptr},            // no previous task file on this route
        {R::Scsi, scsi16385, false, 162, "Data length bigger than 16K"},
        {R::Scsi, writeLong, false, 162, "Data length bigger than 16K"},
        {R::ScsiDirect, writeLong, false, 164, "Data length bigger than 16K"},
        {R::Ata, ReadDma(16, 1), true, 105, nullptr},
        {R::Direct, ReadDma(16, 1), true, 105, nullptr},
        {R::CmdIde, ReadDma(16, 1), true, 105, nullptr},
    };
    for (const Refusal& x : refusals) {
        Use(x.route);
        win32::testing::ScopedIoctlRecorder recorder;
        MessageList replies;
        uint8_t row = 0;
        if (x.nullBuffer) {
            const Cmd& c = x.command;
            const SCSI_ADDRESS a = Address();
            DiskDevice& d = *device_;
            if (x.route == R::Ata)
                row = d.AtaPassThrough(handle_, replies, nullptr, nullptr, nullptr, c.previous, c.current, 1, c.length,
                                       0, 0, 60, 0);
            if (x.route == R::Direct)
                row = d.AtaPassThroughDirect(handle_, replies, nullptr, nullptr, nullptr, c.previous, c.current, 1,
                                             c.length, 0, 0, 60, 0);
            if (x.route == R::CmdIde)
                row = d.ScsiMiniport(handle_, replies, nullptr, nullptr, nullptr, c.previous, c.current, 1, c.length,
                                     0, 0, 60, &a, 0, 0, nullptr, 0);
        } else {
            row = Run(x.route, x.command, replies);
        }
        EXPECT_EQ(row, x.row) << Name(x.route);
        EXPECT_EQ(recorder.Count(), 0u) << Name(x.route);
        EXPECT_TRUE(Ata().CommandLog().empty()) << Name(x.route);
        if (x.redLine) {
            ASSERT_EQ(replies.size(), 1u) << Name(x.route);
            EXPECT_TRUE(HasLine(replies, x.redLine, ReplyRed)) << Name(x.route);
        } else {
            EXPECT_TRUE(replies.empty()) << Name(x.route);
        }
    }
    // The largest transfers that fit are sent.
    Use(R::Scsi);
    MessageList replies;
    EXPECT_EQ(Run(R::Scsi, ReadDma(16, 32), replies), 1);   // 16,384 bytes
    Use(R::ScsiDirect);
    EXPECT_EQ(Run(R::ScsiDirect, WriteDma(16, 32), replies), 1);
    Cmd ide512 = Identify();
    Use(R::Ide);
    EXPECT_EQ(Run(R::Ide, ide512, replies), 1);
}

TEST_F(RouteOutcome, IdeWithoutDataTouchesNoBuffer) {
    Use(R::Ide);
    std::fill(device_->RBuf, device_->RBuf + 512, 0x5A);
    Cmd flush;
    flush.current = Regs(0, 0, 0, 0, 0, 0xA0, 0xE7);
    MessageList replies;
    EXPECT_EQ(Run(R::Ide, flush, replies), 1);
    EXPECT_EQ(std::count(device_->RBuf, device_->RBuf + 512, 0x5A), 512);
    EXPECT_EQ(Texts(replies),
              std::vector<std::string>{" In : STS=0x50, ERR=0x00, SC=0x00, SN=0x00, CL=0x00, CH=0x00, DEV=0xa0"});
}

// Allocation failures where they are reachable: TempBuf (137), RBuf (15), WBuf (16).
TEST_F(RouteOutcome, AllocationFailures) {
    Cmd big = ReadDmaExt();   // 1,024 sectors: more than the buffers hold from the start
    big.current.bSectorCountReg = 0x00;
    big.previous.bSectorCountReg = 0x04;
    big.length = 1024 * 512;
    Cmd bigWrite = big;
    bigWrite.current.bCommandReg = 0x35;
    bigWrite.direction = 0;
    struct Case {
        R route;
        Cmd command;
        bool readBufferGone;   // RBuf released beforehand, so that sizing it allocates
        int failNth;           // fail the n-th allocation (0: every allocation above 100 bytes)
        uint8_t row;
    };
    const std::vector<Case> cases = {
        {R::Ata, big, false, 0, 137},
        {R::AtaDev, big, false, 0, 137},
        {R::AtaDev, bigWrite, false, 2, 16},      // TempBuf grows, then the write buffer fails
        {R::AtaDev, ReadDma(16, 1), true, 0, 15},
        {R::DirectDev, big, false, 0, 15},
        {R::DirectDev, bigWrite, false, 0, 16},
        {R::Scsi, ReadDma(16, 1), true, 0, 15},
        {R::ScsiDirect, big, false, 0, 15},
        {R::ScsiDirect, WriteDma(16, 1), false, 0, 1},   // fits the write buffer: nothing to allocate
        {R::CmdIde, big, false, 0, 137},
        {R::CmdIdeDev, ReadDma(16, 1), true, 0, 15},
        {R::CmdIdeDev, bigWrite, false, 2, 16},
        {R::Lsi, big, false, 0, 137},
        {R::Lsi, ReadDma(16, 1), true, 0, 15},
        {R::Ide, Identify(), true, 0, 15},
    };
    for (const Case& c : cases) {
        Use(c.route);
        buffer_.resize(c.command.length + 16);
        device_test::ScopedNothrowFailures failures;
        if (c.readBufferGone) {
            device_test::FailNothrowArraysAbove(100);
            ASSERT_FALSE(device_->ResizeReadBuffers(1 << 20));
        }
        if (c.failNth > 0) {
            device_test::ResetNothrowFailures();
            device_test::FailNthNothrowArray(c.failNth);
        } else {
            device_test::FailNothrowArraysAbove(100);
        }
        MessageList replies;
        uint8_t previous[8], current[8];
        std::memset(previous, 0xEE, 8);
        std::memset(current, 0xEE, 8);
        EXPECT_EQ(Run(c.route, c.command, replies, previous, current), c.row) << Name(c.route);
        device_test::ResetNothrowFailures();
        // Pre-send refusals hand nothing back, except the SCSI routes' 15 and 16 (the given task
        // files) and the direct device-buffer route's (zeros).
        const bool refusedBeforeSending = Ata().CommandLog().empty();
        if (!refusedBeforeSending) continue;
        const uint8_t* expected = nullptr;
        static const uint8_t zeros[8] = {};
        if (c.route == R::Scsi || c.route == R::ScsiDirect) expected = reinterpret_cast<const uint8_t*>(&c.command.current);
        if (c.route == R::DirectDev) expected = zeros;
        if (expected) {
            EXPECT_EQ(std::memcmp(current, expected, 8), 0) << Name(c.route);
        } else {
            EXPECT_EQ(std::count(current, current + 8, 0xEE), 8) << Name(c.route);
        }
    }
}

}  // namespace
}  // namespace route_test
