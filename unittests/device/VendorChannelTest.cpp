// The vendor-unique channel: the two commands of a request, the write buffer kept for the
// caller, the data phase's count and direction, a failing command phase, the path form's single
// open, another maker's drive, and the channel over the routes the callers use.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/OpsFixture.h"

namespace ops_test {
namespace {

const VuCommandBlock kHardwarePage{0x21, 0x00};

class VendorChannelTest : public OpsTest {
protected:
    void SetUp() override { Use(kSata); }
    // Marks the write buffer's first bytes so that a restore can be seen.
    void MarkWriteBuffer() {
        for (uint32_t i = 0; i < 1024; ++i) device_->WBuf[i] = static_cast<uint8_t>(0xA0 ^ i);
    }
    bool WriteBufferMarked(uint32_t from, uint32_t to) const {
        for (uint32_t i = from; i < to; ++i)
            if (device_->WBuf[i] != static_cast<uint8_t>(0xA0 ^ i)) return false;
        return true;
    }
};

TEST_F(VendorChannelTest, ADataInRequestIsTwoCommandsAndKeepsTheWriteBuffer) {
    MarkWriteBuffer();
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    ASSERT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512), ResultRow::ExecutionPass);

    const std::vector<sim::CommandLogEntry> log = Drive().CommandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].current.command, 0xFF);
    EXPECT_EQ(log[0].current.features, 0xFC);
    EXPECT_EQ(log[0].current.count, 1);
    EXPECT_EQ(log[0].current.device, 0x40);
    EXPECT_EQ(log[0].dir, sim::DataDir::Out);
    EXPECT_EQ(log[0].dataBytes, 512u);
    EXPECT_EQ(log[1].current.features, 0xFD);
    EXPECT_EQ(log[1].current.count, 1);
    EXPECT_EQ(log[1].dir, sim::DataDir::In);
    EXPECT_EQ(log[1].dataBytes, 512u);

    // The reply is the hardware page; the list is empty; the caller's bytes are back.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device_->RBuf)), "BRAMBLE");
    EXPECT_TRUE(replies_.empty());
    EXPECT_TRUE(WriteBufferMarked(0, 1024));
}

TEST_F(VendorChannelTest, DataPhaseCountAndDirectionFollowLengthAndDirection) {
    struct Case {
        int32_t direction;
        uint32_t length;
        uint8_t count;
        sim::DataDir dir;
        uint32_t bytes;
    };
    const Case cases[] = {
        {1, 0, 0, sim::DataDir::None, 0},      // length 0: the data phase goes out without data
        {2, 512, 0, sim::DataDir::None, 0},    // no direction: count 0, no data
        {1, 1000, 1, sim::DataDir::In, 1000},  // the remainder is dropped from the count only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " length " << c.length);
        Drive().ClearCommandLog();
        MarkWriteBuffer();
        EXPECT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, c.direction, c.length),
                  ResultRow::ExecutionPass);
        const std::vector<sim::CommandLogEntry> log = Drive().CommandLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].current.features, 0xFD);
        EXPECT_EQ(log[1].current.count, c.count);
        EXPECT_EQ(log[1].dir, c.dir);
        EXPECT_EQ(log[1].dataBytes, c.bytes);
        // The caller's first `length` bytes are back; the rest of the sector holds the request.
        EXPECT_TRUE(WriteBufferMarked(0, std::min(c.length, 512u)));
        if (c.length < 512) {
            EXPECT_EQ(device_->WBuf[c.length], c.length == 0 ? 0x21 : 0);
            EXPECT_EQ(device_->WBuf[511], 0);
        }
    }
}

TEST_F(VendorChannelTest, AFailedCommandPhaseSendsNothingMoreAndKeepsItsLines) {
    Use(kSata, BrandDrive(), {AtaError(0xFF, 0xFC)});
    MarkWriteBuffer();
    const uint8_t result = device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512);
    EXPECT_EQ(result, 40);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC"}));
    EXPECT_TRUE(WriteBufferMarked(0, 512));
    EXPECT_FALSE(replies_.empty());
    EXPECT_EQ(replies_.back().Text.Pos(" In :"), 1);
}

TEST_F(VendorChannelTest, AFailedDataPhaseReturnsItsResultWithItsLines) {
    Use(kSata, BrandDrive(), {AtaError(0xFF, 0xFD)});
    EXPECT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512), 40);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC", "FF/FD"}));
    EXPECT_FALSE(replies_.empty());
}

TEST_F(VendorChannelTest, AnotherMakersDriveRefusesAtOnce) {
    sim::DriveConfig other;
    other.sectors = 1 << 20;
    Use(kSata, other);
    const int64_t start = clock_->Counter();
    EXPECT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512), 40);
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC"}));
    EXPECT_LT(Since(start), 1.0);
}

TEST_F(VendorChannelTest, BufferedIsIgnored) {
    route_.buffered = 1;
    win32::testing::ScopedIoctlRecorder recorder;
    ASSERT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512), ResultRow::ExecutionPass);
    for (const auto& call : recorder.Take()) EXPECT_EQ(call.code, IOCTL_ATA_PASS_THROUGH_DIRECT);
}

TEST_F(VendorChannelTest, ARequestLongerThanTheWriteBufferIsRefused) {
    const uint32_t tooLong = device_->WBufSize + 512;
    EXPECT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, tooLong), ResultRow::CommandSyntaxError);
    EXPECT_TRUE(Drive().CommandLog().empty());
    EXPECT_TRUE(Has("DiskDevice-VU Data Length Error : " + std::to_string(tooLong), ReplyRed));
}

TEST_F(VendorChannelTest, PathFormOpensOnceAndClearsTheList) {
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    ASSERT_EQ(device_->VU(AnsiString(kPath), replies_, route_, kHardwarePage, 1, 512), ResultRow::ExecutionPass);
    EXPECT_TRUE(replies_.empty());
    EXPECT_EQ(win32::testing::OpenHandleCount(), 1u);   // the fixture's own handle only

    Close();
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, BrandDrive()).DiskFault(0, OpenFault()));
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    const int64_t start = clock_->Counter();
    EXPECT_EQ(device_->VU(AnsiString(kPath), replies_, route_, kHardwarePage, 1, 512), ResultRow::OpenDeviceFailed);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"earlier"}));   // untouched: no line, no retry
    EXPECT_EQ(Since(start), 0.0);
}

// The hardware-page request over every route the callers use.
class VendorChannelRouteTest : public OpsTest, public ::testing::WithParamInterface<Route> {};

TEST_P(VendorChannelRouteTest, TheHardwarePageArrives) {
    Use(GetParam());
    ASSERT_EQ(device_->VU(handle_, replies_, route_, kHardwarePage, 1, 512), ResultRow::ExecutionPass);
    EXPECT_TRUE(replies_.empty());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device_->RBuf)), "BRAMBLE");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(device_->RBuf) + 16), "2.0");
    EXPECT_EQ(Commands(), (std::vector<std::string>{"FF/FC", "FF/FD"}));
}

INSTANTIATE_TEST_SUITE_P(Routes, VendorChannelRouteTest, ::testing::ValuesIn(kAllRoutes), RouteName);

}  // namespace
}  // namespace ops_test
