// The generic ATA command: refusals of data arguments that contradict the opcode, register
// placement, the 48-bit mark, protocol and direction as a SAT command block shows them, the
// timeout, and the route that the route values choose, observed in the requests that reach
// the simulated machine and in its drive's command log.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

using win32::testing::IoctlRecord;
using win32::testing::ScopedIoctlRecorder;

// One command, with the route values; everything else 0 as the callers pass it.
struct Cmd {
    int command = 0, features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0;
    uint8_t device = 0;
    int inLength = 0, outLength = 0;
    int skipChecks = 0, force48 = 0, force28 = 0;
    int timeout = 60, buffered = 0, isScsi = 0, usePortIo = 0, isUsbOrSas = 0, isRaid = 0;
    uint32_t os = 11;
};

class AtaCommandTest : public DeviceTest {
protected:
    void SetUp() override { Reopen(); }

    void Reopen() {
        Close();
        device_ = NewDevice();
        OpenDrive();
        if (HasFatalFailure()) return;
        Drive().ClearCommandLog();
    }
    void Use(const sim::MachineBuilder& builder) {
        Close();
        UseMachine(builder);
        Reopen();
    }
    sim::AtaDrive& Drive() { return Machine().FindDisk(0)->Drive(); }

    uint8_t Send(const Cmd& c) {
        return device_->ATA(handle_, replies_, prevOut_, curOut_, 0, 0, 0, c.command, c.features, c.count, c.lbaLow,
                            c.lbaMid, c.lbaHigh, c.device, c.inLength, c.outLength, 0, 0, c.timeout, c.buffered,
                            c.isScsi, c.usePortIo, &address_, 0, c.os, 0, c.force48, c.isUsbOrSas, c.force28,
                            c.isRaid, c.skipChecks, 2);
    }

    std::unique_ptr<DiskDevice> device_;
    MessageList replies_;
    uint8_t prevOut_[8] = {}, curOut_[8] = {};
    SCSI_ADDRESS address_{sizeof(SCSI_ADDRESS), 1, 0, 0, 0};
};

sim::MachineBuilder Bus(sim::BusType bus, bool xp = false) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::MachineBuilder builder;
    if (xp) builder.Version(5, 1, 2600, "Service Pack 2");   // both the IDE and the ATA pass-through requests exist
    builder.Disk(0, bus, drive);
    return builder;
}

// ---- the data check ----

TEST_F(AtaCommandTest, RefusalsWriteOneRedLineAndSendNothing) {
    struct Case {
        Cmd cmd;
        const char* line;
    };
    auto c = [](int command, int count, int in, int out) {
        Cmd k;
        k.command = command;
        k.count = count;
        k.inLength = in;
        k.outLength = out;
        return k;
    };
    const Case cases[] = {
        {c(0xEC, 0, 256, 0), "Parameter Error - Data Length Error [ IN(512) ]"},
        {c(0xEC, 0, 0, 0), "Parameter Error : Add IN()"},
        {c(0xEC, 0, 0, 512), "Parameter Error : OUT() -> IN()"},
        {c(0xE7, 0, 0, 512), "Parameter Error : Delete OUT()"},
        {c(0xE7, 0, 512, 0), "Parameter Error : Delete IN()"},
        {c(0x30, 1, 512, 0), "Parameter Error : IN() -> OUT()"},
        {c(0x30, 1, 512, 512), "Parameter Error : IN() -> OUT()"},   // IN wins when both are given
        {c(0x30, 1, 0, 0), "Parameter Error : Add OUT()"},
        {c(0x35, 8, 0, 512), "Parameter Error - Data Length Error [ OUT(4096) ]"},
        {c(0x25, 0, 512, 0), "Parameter Error - Data Length Error [ IN(33554432) ]"},
        {c(0xC8, 0x100, 512, 0), "Parameter Error - Data Length Error [ IN(131072) ]"},
        {c(0xF1, 0, 0, 0), "Parameter Error : Add OUT()"},
        // A length longer than the opcode moves is refused as a shorter one is.
        {c(0xEC, 0, 1024, 0), "Parameter Error - Data Length Error [ IN(512) ]"},
        {c(0xF4, 0, 0, 1024), "Parameter Error - Data Length Error [ OUT(512) ]"},
        {c(0x35, 8, 0, 8192), "Parameter Error - Data Length Error [ OUT(4096) ]"},
        {c(0xC8, 1, 131072, 0), "Parameter Error - Data Length Error [ IN(512) ]"},
    };
    ScopedIoctlRecorder recorder;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        replies_.clear();
        EXPECT_EQ(Send(k.cmd), ResultRow::CommandSyntaxError);
        ASSERT_EQ(replies_.size(), 1u);
        EXPECT_EQ(replies_[0].Text, AnsiString(k.line));
        EXPECT_EQ(replies_[0].Colour, ReplyRed);
    }
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_TRUE(Drive().CommandLog().empty());
}

// The port-I/O route sends nothing and answers 0: an accepted call reaches it without a line.
TEST_F(AtaCommandTest, AcceptedCallsReachTheRouteWithoutALine) {
    auto c = [](int command, int count, int in, int out, int skip = 0) {
        Cmd k;
        k.command = command;
        k.count = count;
        k.inLength = in;
        k.outLength = out;
        k.skipChecks = skip;
        k.usePortIo = 1;
        return k;
    };
    const Cmd cases[] = {
        c(0xEC, 0, 512, 0),  c(0xEC, 0, 512, 512),   // IN wins, OUT ignored
        c(0xB0, 0, 512, 0),  c(0xB0, 0, 0, 0),       c(0xFF, 0, 4096, 0), c(0xFF, 0, 0, 100),
        c(0xE7, 0, 0, 0),    c(0x25, 8, 4096, 0),    c(0xC8, 0, 131072, 0),
        c(0xE7, 0, 512, 0, 1), c(0xEC, 0, 256, 0, 1),  // no checks asked
    };
    for (const Cmd& k : cases) {
        SCOPED_TRACE(k.command);
        replies_.clear();
        EXPECT_EQ(Send(k), ResultRow::ExecutionFail);
        EXPECT_TRUE(replies_.empty());
    }
    EXPECT_TRUE(Drive().CommandLog().empty());
}

// ---- registers ----

TEST_F(AtaCommandTest, A48BitCommandSplitsItsRegistersOverBothTaskFiles) {
    Cmd k;
    k.command = 0x25;                 // READ DMA EXT of LBA 0x123456789ABC, 8 sectors
    k.features = 0xA1B2;
    k.count = 8;
    k.lbaLow = 0x9ABC;
    k.lbaMid = 0x5678;
    k.lbaHigh = 0x1234;
    k.device = 0x40;
    k.inLength = 4096;
    k.usePortIo = 1;
    Send(k);
    const uint8_t current[8] = {0xB2, 0x08, 0xBC, 0x9A, 0x78, 0x40, 0x25, 0x00};
    const uint8_t previous[8] = {0xA1, 0x00, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, std::memcmp(&device_->CurrentTaskFile, current, 8));
    EXPECT_EQ(0, std::memcmp(&device_->PreviousTaskFile, previous, 8));
}

TEST_F(AtaCommandTest, A28BitCommandKeepsLowBytesAndTheVendorOpcodeSetsTheLbaBit) {
    Cmd k;
    k.command = 0xB0;
    k.features = 0x1D0;               // only the low bytes count
    k.count = 0x201;
    k.lbaLow = 0x1FE;
    k.lbaMid = 0x24F;
    k.lbaHigh = 0x3C2;
    k.device = 0xA0;
    k.inLength = 512;
    k.usePortIo = 1;
    Send(k);
    const uint8_t current[8] = {0xD0, 0x01, 0xFE, 0x4F, 0xC2, 0xA0, 0xB0, 0x00};
    const uint8_t zero[8] = {};
    EXPECT_EQ(0, std::memcmp(&device_->CurrentTaskFile, current, 8));
    EXPECT_EQ(0, std::memcmp(&device_->PreviousTaskFile, zero, 8));

    Cmd vu;
    vu.command = 0xFF;
    vu.inLength = 512;
    vu.usePortIo = 1;
    Send(vu);
    EXPECT_EQ(device_->CurrentTaskFile.bDriveHeadReg, 0x40);
    EXPECT_EQ(device_->CurrentTaskFile.bCommandReg, 0xFF);
}

// What the ATA pass-through request carries: the task files at 24 and 32, the flags with the
// 48-bit mark and the DMA mark, and the timeout.
TEST_F(AtaCommandTest, TheBufferedAtaRequestCarriesTheMarksAndTheTimeout) {
    struct Case {
        Cmd cmd;
        uint16_t flags;
        uint32_t timeout;
    };
    auto c = [](int command, int count, int in, int force48, int force28, int timeout) {
        Cmd k;
        k.command = command;
        k.count = count;
        k.inLength = in;
        k.force48 = force48;
        k.force28 = force28;
        k.timeout = timeout;
        k.buffered = 1;
        return k;
    };
    const Case cases[] = {
        {c(0xEC, 0, 512, 0, 0, 60), 0x02, 60},
        {c(0x25, 8, 4096, 0, 0, 60), 0x02 | 0x08 | 0x10, 60},
        {c(0x25, 8, 4096, 0, 1, 60), 0x02 | 0x10, 60},          // 28-bit forced
        {c(0xC8, 8, 4096, 1, 0, 60), 0x02 | 0x08 | 0x10, 60},   // 48-bit forced
        {c(0xC8, 8, 4096, 1, 1, 60), 0x02 | 0x08 | 0x10, 60},   // forcing 48 wins
        {c(0xEC, 0, 512, 0, 0, 0), 0x02, 60},                   // below 1 means 60
        {c(0xEC, 0, 512, 0, 0, -5), 0x02, 60},
        {c(0xEC, 0, 512, 0, 0, 7), 0x02, 7},
    };
    ScopedIoctlRecorder recorder;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.cmd.command << " flags " << k.flags);
        replies_.clear();
        Send(k.cmd);
        const IoctlRecord r = recorder.Last();
        ASSERT_EQ(r.code, IOCTL_ATA_PASS_THROUGH);
        ASSERT_GE(r.input.size(), 44u);
        uint16_t flags;
        uint32_t timeout;
        std::memcpy(&flags, &r.input[2], 2);
        std::memcpy(&timeout, &r.input[12], 4);
        EXPECT_EQ(flags, k.flags);
        EXPECT_EQ(timeout, k.timeout);
        EXPECT_EQ(r.input[32 + 6], k.cmd.command);
    }
}

// Direction and SAT protocol as the ATA PASS-THROUGH command block of the SCSI route shows
// them (bytes 28 onward of the SCSI pass-through request).
TEST_F(AtaCommandTest, TheSatCommandBlockShowsProtocolAndDirection) {
    Use(Bus(sim::BusType::Usb));
    struct Case {
        Cmd cmd;
        uint8_t operation, protocolByte, directionByte, sptDirection;
        uint32_t length;
        uint8_t senseLength;
    };
    auto c = [](int command, int features, int count, int in, int out) {
        Cmd k;
        k.command = command;
        k.features = features;
        k.count = count;
        k.inLength = in;
        k.outLength = out;
        k.isUsbOrSas = 1;
        k.buffered = 1;
        return k;
    };
    const Case cases[] = {
        {c(0xEC, 0, 0, 512, 0), 0xA1, 4 * 2, 0x0E, 1, 512, 64},        // PIO in
        {c(0xB0, 0xD0, 0, 512, 0), 0xA1, 4 * 2, 0x0E, 1, 512, 32},     // open, data in: PIO in
        {c(0xB0, 0xD8, 0, 0, 0), 0xA1, 3 * 2, 0x00, 2, 0, 32},         // open, no data
        {c(0xFF, 0, 0, 0, 512), 0xA1, 5 * 2, 0x06, 0, 512, 32},        // vendor-unique out: PIO out
        {c(0xE7, 0, 0, 0, 0), 0xA1, 3 * 2, 0x00, 2, 0, 32},            // no data
        {c(0xC8, 0, 8, 4096, 0), 0xA1, 6 * 2, 0x0E, 1, 4096, 32},      // DMA in
        {c(0x25, 0, 8, 4096, 0), 0x85, 6 * 2 + 1, 0x0E, 1, 4096, 32},  // DMA in, 48-bit
        {c(0x60, 8, 0, 4096, 0), 0x85, 12 * 2 + 1, 0x0E, 1, 4096, 32}, // FPDMA in
    };
    ScopedIoctlRecorder recorder;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.cmd.command);
        replies_.clear();
        Send(k.cmd);
        const IoctlRecord r = recorder.Last();
        ASSERT_EQ(r.code, IOCTL_SCSI_PASS_THROUGH);
        ASSERT_GE(r.input.size(), 112u);
        uint32_t length;
        std::memcpy(&length, &r.input[12], 4);
        EXPECT_EQ(r.input[8], k.sptDirection);
        EXPECT_EQ(length, k.length);
        EXPECT_EQ(r.input[28 + 0], k.operation);
        EXPECT_EQ(r.input[28 + 1], k.protocolByte);
        EXPECT_EQ(r.input[28 + 2], k.directionByte);
    }
}

// The IDE request carries neither data out nor the previous task file: what the data check made
// data-out, or what is forced to 48 bits, is refused with the route's rows before sending.
TEST_F(AtaCommandTest, TheIdeRouteRefusesWhatItCannotCarry) {
    Use(Bus(sim::BusType::Sata, true));
    struct Case {
        int command, features, count, in, out, force48;
        uint8_t row;
    };
    const Case cases[] = {
        {0xFF, 0, 0, 0, 512, 0, 33},      // vendor-unique data out
        {0xB0, 0xD6, 1, 0, 512, 0, 33},   // S.M.A.R.T. WRITE LOG
        {0x30, 0, 1, 0, 512, 0, 33},      // a data-out opcode
        {0xEC, 0, 0, 512, 0, 1, 29},      // forced 48-bit
        {0x25, 0, 1, 512, 0, 0, 29},      // a 48-bit opcode
    };
    ScopedIoctlRecorder recorder;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.command << " " << k.features);
        Cmd c;
        c.command = k.command;
        c.features = k.features;
        c.count = k.count;
        c.inLength = k.in;
        c.outLength = k.out;
        c.force48 = k.force48;
        c.os = 5;
        EXPECT_EQ(Send(c), k.row);
    }
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_TRUE(Drive().CommandLog().empty());

    Cmd vendorIn;   // data in is carried
    vendorIn.command = 0xFF;
    vendorIn.inLength = 512;
    vendorIn.os = 5;
    Send(vendorIn);
    EXPECT_EQ(recorder.Last().code, IOCTL_IDE_PASS_THROUGH);
}

// ---- the route ----

struct RouteCase {
    const char* name;
    sim::BusType bus;
    bool xp;
    int buffered, isScsi, usePortIo, isUsbOrSas, isRaid;
    uint32_t os;
    DWORD code;              // 0: nothing is sent
    const char* signature;   // miniport signature, or null
};

void PrintTo(const RouteCase& rc, std::ostream* out) { *out << rc.name; }

class AtaRouteTest : public AtaCommandTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(AtaRouteTest, IdentifyTakesTheChosenRoute) {
    const RouteCase& rc = GetParam();
    Use(Bus(rc.bus, rc.xp));
    Cmd k;
    k.command = 0xEC;
    k.inLength = 512;
    k.buffered = rc.buffered;
    k.isScsi = rc.isScsi;
    k.usePortIo = rc.usePortIo;
    k.isUsbOrSas = rc.isUsbOrSas;
    k.isRaid = rc.isRaid;
    k.os = rc.os;
    ScopedIoctlRecorder recorder;
    const uint8_t result = Send(k);
    const std::vector<IoctlRecord> sent = recorder.Take();
    if (rc.code == 0) {
        EXPECT_EQ(result, ResultRow::ExecutionFail);
        EXPECT_TRUE(sent.empty());
        EXPECT_TRUE(replies_.empty());
        EXPECT_TRUE(Drive().CommandLog().empty());
        return;
    }
    EXPECT_EQ(result, ResultRow::ExecutionPass);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, rc.code);
    if (rc.signature != nullptr) {
        ASSERT_GE(sent[0].input.size(), 12u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0].input[4]), 8), rc.signature);
    }
    const auto log = Drive().CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].current.command, 0xEC);
    // The reply landed in the read buffer: a signed IDENTIFY page.
    EXPECT_EQ(device_->RBuf[510], 0xA5);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, AtaRouteTest,
    ::testing::Values(
        RouteCase{"UsbBuffered", sim::BusType::Usb, false, 1, 0, 0, 1, 0, 11, IOCTL_SCSI_PASS_THROUGH, nullptr},
        RouteCase{"UsbDirect", sim::BusType::Usb, false, 0, 0, 0, 1, 0, 11, IOCTL_SCSI_PASS_THROUGH_DIRECT, nullptr},
        RouteCase{"UsbOnXpIsNotIde", sim::BusType::Usb, true, 0, 0, 0, 1, 0, 5, IOCTL_SCSI_PASS_THROUGH_DIRECT,
                  nullptr},
        RouteCase{"SasBuffered", sim::BusType::Sas, false, 1, 0, 0, 1, 0, 11, IOCTL_SCSI_PASS_THROUGH, nullptr},
        RouteCase{"RaidBuffered", sim::BusType::Raid, false, 1, 0, 0, 0, 1, 11, IOCTL_SCSI_MINIPORT, "LSILOGIC"},
        RouteCase{"RaidDirect", sim::BusType::Raid, false, 0, 0, 0, 0, 1, 11, IOCTL_SCSI_MINIPORT, "LSILOGIC"},
        RouteCase{"IdeOnXpDirect", sim::BusType::Sata, true, 0, 0, 0, 0, 0, 5, IOCTL_IDE_PASS_THROUGH, nullptr},
        RouteCase{"IdeOnXpBuffered", sim::BusType::Sata, true, 1, 0, 0, 0, 0, 5, IOCTL_IDE_PASS_THROUGH, nullptr},
        // Code 6 (XP with SP2) is the first that the IDE request no longer carries.
        RouteCase{"AtaOnXpSp2Direct", sim::BusType::Sata, true, 0, 0, 0, 0, 0, 6, IOCTL_ATA_PASS_THROUGH_DIRECT,
                  nullptr},
        RouteCase{"AtaOnXpSp2Buffered", sim::BusType::Sata, true, 1, 0, 0, 0, 0, 6, IOCTL_ATA_PASS_THROUGH, nullptr},
        RouteCase{"IdeEvenWithScsiFlag", sim::BusType::Ide, true, 1, 1, 0, 0, 0, 4, IOCTL_IDE_PASS_THROUGH,
                  nullptr},
        RouteCase{"CmdIde", sim::BusType::Scsi, false, 0, 1, 0, 0, 0, 11, IOCTL_SCSI_MINIPORT, "CMD_IDE "},
        RouteCase{"CmdIdeBufferedHasNoRoute", sim::BusType::Scsi, false, 1, 1, 0, 0, 0, 11, 0, nullptr},
        RouteCase{"AtaBuffered", sim::BusType::Sata, false, 1, 0, 0, 0, 0, 11, IOCTL_ATA_PASS_THROUGH, nullptr},
        RouteCase{"AtaDirect", sim::BusType::Sata, false, 0, 0, 0, 0, 0, 11, IOCTL_ATA_PASS_THROUGH_DIRECT, nullptr},
        RouteCase{"PortIo", sim::BusType::Sata, false, 0, 0, 1, 0, 0, 11, 0, nullptr}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace device_test
