// Faults injected into a simulated drive: each kind on a small drive with that one fault.
#include <gtest/gtest.h>

#include <numeric>

#include "DriveTestUtil.h"
#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"

using namespace sim;
using namespace simtest;

namespace {

// Each test gets a fresh 4096-sector drive whose sectors 0 to 63 hold the value sector+1 in every
// byte. clock_ is declared before drive_, so it is constructed first and outlives the drive.
class DriveFault : public testing::Test {
protected:
    DriveFault() : drive_(Config()) {
        std::vector<uint8_t> pattern(64 * 512);
        // Byte i lies in sector i / 512, so sector 0 holds 1 and sector 19 holds 20. The values 1
        // to 64 never equal the 0xCF fill that Read uses.
        for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i / 512 + 1);
        drive_.WriteSectors(0, 64, pattern.data());
    }
    static DriveConfig Config() {
        DriveConfig c;
        c.sectors = 4096;
        return c;
    }
    AtaReply Read(uint64_t lba, uint32_t count, std::vector<uint8_t>& buf) {
        // Any sector the drive does not transfer keeps the 0xCF fill, which the tests check for.
        buf.assign(count * 512, 0xCF);
        AtaCommand c = Command(ata::kReadDmaExt, lba, count, DataDir::In, &buf, true);
        // With a 10 s timeout, the timeout tests expect the clock to move 11 s, one second past
        // it.
        c.timeoutSeconds = 10;
        return drive_.Execute(c);
    }
    Fault Make(const char* kind) {
        Fault f;
        f.kind = kind;
        return f;
    }

    ScopedVirtualClock clock_;
    AtaDrive drive_;
};

}  // namespace

// A read of 16 sectors from LBA 16 covers 16 to 31. Sectors 16 to 19 arrive (4 × 512 bytes), and
// the transfer stops at sector 20, the first one in the fault range.
TEST_F(DriveFault, AtaErrorInAnLbaRangeStopsTheTransferThere) {
    Fault f = Make("ata-error");
    f.lbaFirst = 20;
    f.lbaLast = 29;
    f.errorReg = ata::kErrorUnc;
    drive_.Faults().Add(f);
    std::vector<uint8_t> buf;

    EXPECT_EQ(Status(Read(0, 16, buf)), ata::kStatusGood);  // before the range: untouched
    const AtaReply r = Read(16, 16, buf);
    EXPECT_EQ(Status(r), 0x51);
    EXPECT_EQ(Error(r), ata::kErrorUnc);
    EXPECT_EQ(r.bytesTransferred, 4u * 512);
    EXPECT_EQ(buf[4 * 512 - 1], 20);       // sector 19 arrived
    EXPECT_EQ(buf[4 * 512], 0xCF);         // sector 20 did not
    EXPECT_EQ(r.current.lbaLow, 20);       // the registers name the failing sector
    // The previous registers carry LBA bits 24 and up. They are zero here because 20 fits in the
    // low byte.
    EXPECT_EQ(r.previous.lbaLow, 0);
    EXPECT_EQ(Status(Read(30, 4, buf)), ata::kStatusGood);
}

// With remaining = 2 the fault fires on two commands. After that the fault list is empty and
// IDENTIFY succeeds.
TEST_F(DriveFault, AtaErrorByOpcodeFiresTheGivenNumberOfTimes) {
    Fault f = Make("ata-error");
    f.opcode = ata::kIdentify;
    f.remaining = 2;
    f.status = 0x41;
    drive_.Faults().Add(f);
    std::vector<uint8_t> id(512);
    for (int i = 0; i < 2; ++i) {
        const AtaReply r = drive_.Execute(Command(ata::kIdentify, 0, 0, DataDir::In, &id));
        EXPECT_EQ(Status(r), 0x41);
        // Only the status is set on the fault, yet the reply's error register still reads 0x04.
        EXPECT_EQ(Error(r), 0x04);
        EXPECT_EQ(r.bytesTransferred, 0u);
    }
    EXPECT_EQ(Status(drive_.Execute(Command(ata::kIdentify, 0, 0, DataDir::In, &id))), ata::kStatusGood);
    EXPECT_TRUE(drive_.Faults().All().empty());
}

// Setting features narrows the fault to one SMART subcommand, so the read-data subcommand passes.
TEST_F(DriveFault, AtaErrorByFeaturesHitsOneSmartSubCommand) {
    Fault f = Make("ata-error");
    f.opcode = ata::kSmart;
    f.features = ata::kSmartReadThresholds;
    drive_.Faults().Add(f);
    std::vector<uint8_t> page(512);
    EXPECT_EQ(Status(drive_.Execute(Smart(ata::kSmartReadData, &page))), ata::kStatusGood);
    EXPECT_EQ(Status(drive_.Execute(Smart(ata::kSmartReadThresholds, &page))), 0x51);
}

// The read of LBA 96 to 103 includes sector 100, so it times out with nothing transferred. A read
// of 0 to 7 misses it.
TEST_F(DriveFault, TimeoutMovesTheClockPastTheCommandsTimeout) {
    Fault f = Make("timeout");
    f.lbaFirst = f.lbaLast = 100;
    drive_.Faults().Add(f);
    std::vector<uint8_t> buf;
    const int64_t before = clock_->Counter();
    const AtaReply r = Read(96, 8, buf);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.bytesTransferred, 0u);
    EXPECT_EQ(clock_->Counter() - before, 11 * kCounterFrequency);
    EXPECT_FALSE(Read(0, 8, buf).timedOut);
}

// A 2500 ms delay moves the counter by 25,000,000, which is 10,000 counts per millisecond. A delay
// of 10,001 ms exceeds the 10 s timeout, so the clock moves the same 11 s as a timeout.
TEST_F(DriveFault, DelayTakesItsTimeOrTimesOut) {
    Fault f = Make("delay");
    f.delayMs = 2500;
    drive_.Faults().Add(f);
    std::vector<uint8_t> buf;
    int64_t before = clock_->Counter();
    EXPECT_EQ(Status(Read(0, 1, buf)), ata::kStatusGood);
    EXPECT_EQ(clock_->Counter() - before, 25'000'000);

    drive_.Faults().Clear();
    f.delayMs = 10'001;  // longer than the 10 s timeout
    drive_.Faults().Add(f);
    before = clock_->Counter();
    EXPECT_TRUE(Read(0, 1, buf).timedOut);
    EXPECT_EQ(clock_->Counter() - before, 11 * kCounterFrequency);
}

// Reading LBA 2 to 5 puts sectors 3 and 4 at buffer sectors 1 and 2. In each of those, only byte
// 256 is inverted: byte 255 keeps 4, and the sectors outside the range keep 3 and 6.
TEST_F(DriveFault, CorruptInvertsOneByteOfEachSectorInTheRange) {
    Fault f = Make("corrupt");
    f.lbaFirst = 3;
    f.lbaLast = 4;
    drive_.Faults().Add(f);
    std::vector<uint8_t> buf;
    EXPECT_EQ(Status(Read(2, 4, buf)), ata::kStatusGood);
    EXPECT_EQ(buf[0 * 512 + 256], 3);
    EXPECT_EQ(buf[1 * 512 + 256], static_cast<uint8_t>(~4));
    EXPECT_EQ(buf[1 * 512 + 255], 4);
    EXPECT_EQ(buf[2 * 512 + 256], static_cast<uint8_t>(~5));
    EXPECT_EQ(buf[3 * 512 + 256], 6);
    std::vector<uint8_t> stored(512);
    drive_.ReadSectors(3, 1, stored.data());
    EXPECT_EQ(stored[256], 4);  // the medium itself is intact
}

// The fault changes byte 100 of IDENTIFY data. The 0xA5 signature at byte 510 stays, but the 512
// bytes no longer sum to 0 mod 256.
TEST_F(DriveFault, CorruptIdentifyBreaksItsChecksum) {
    Fault f = Make("corrupt");
    f.opcode = ata::kIdentify;
    f.byteOffset = 100;
    drive_.Faults().Add(f);
    std::vector<uint8_t> id(512);
    drive_.Execute(Command(ata::kIdentify, 0, 0, DataDir::In, &id));
    EXPECT_EQ(id[510], 0xA5);
    EXPECT_NE(std::accumulate(id.begin(), id.end(), 0u) % 256, 0u);
}

// The reply reports success with zero bytes moved, and the buffer keeps its 0xCF fill.
TEST_F(DriveFault, NoDataLeavesTheBufferUntouched) {
    Fault f = Make("no-data");
    f.opcode = ata::kReadDmaExt;
    drive_.Faults().Add(f);
    std::vector<uint8_t> buf;
    const AtaReply r = Read(0, 4, buf);
    EXPECT_EQ(Status(r), ata::kStatusGood);
    EXPECT_EQ(r.bytesTransferred, 0u);
    EXPECT_EQ(buf, std::vector<uint8_t>(4 * 512, 0xCF));
}

// Sector 4095 is set to 0x99 first, so the test can show that the failed erase reached sector 0
// but not the last sector. The password stays, and security stays Enabled.
TEST_F(DriveFault, EraseFailingMidwayKeepsThePassword) {
    Fault f = Make("ata-error");
    f.opcode = ata::kSecurityEraseUnit;
    drive_.Faults().Add(f);
    std::vector<uint8_t> last(512, 0x99);
    drive_.WriteSectors(4095, 1, last.data());

    std::vector<uint8_t> block(512, 0);
    block[2] = 'p';
    AtaCommand set = NonData(ata::kSecuritySetPassword);
    set.dir = DataDir::Out;
    set.data = block.data();
    set.dataBytes = 512;
    drive_.Execute(set);
    drive_.Execute(NonData(ata::kSecurityErasePrepare));
    AtaCommand erase = set;
    erase.current.command = ata::kSecurityEraseUnit;
    const AtaReply r = drive_.Execute(erase);
    EXPECT_EQ(Status(r), 0x51);
    EXPECT_EQ(drive_.Security(), SecurityState::Enabled);
    std::vector<uint8_t> in(512, 0xFF);
    drive_.ReadSectors(0, 1, in.data());
    EXPECT_EQ(in, std::vector<uint8_t>(512, 0));   // the lower half was erased
    drive_.ReadSectors(4095, 1, in.data());
    EXPECT_EQ(in, last);                            // the upper half was not
}

// A frozen drive reports bit 0x0008 in IDENTIFY word 128 and aborts SECURITY SET PASSWORD.
TEST(DriveFaultConfig, FrozenSecurityStateFromTheDescription) {
    DriveConfig c;
    c.sectors = 1024;
    c.securityFrozen = true;
    AtaDrive drive(c);
    EXPECT_EQ(drive.Security(), SecurityState::Frozen);
    EXPECT_TRUE(Word(drive.IdentifyData(), 128) & 0x0008);
    std::vector<uint8_t> block(512, 0);
    AtaCommand set = NonData(ata::kSecuritySetPassword);
    set.dir = DataDir::Out;
    set.data = block.data();
    set.dataBytes = 512;
    EXPECT_EQ(Error(drive.Execute(set)), ata::kErrorAbrt);
}
