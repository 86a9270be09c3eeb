// The vendor-unique channel of a simulated brand drive (opcode FFh): the command phase latches one
// request, the data phase answers it; the pages of every request; the drive's refusals; the
// faults of each phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "DriveTestUtil.h"
#include "brand/BrandValues.h"
#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"

using namespace sim;
using namespace simtest;

namespace {

// Little-endian 32-bit read of four bytes, e.g. 01 02 03 04 gives 0x04030201. The top byte is cast
// first, because the promoted int shifted left by 24 would overflow for bytes of 0x80 or more. The
// caller must keep at+4 within the buffer.
uint32_t Le32(const std::vector<uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Takes n bytes starting at at and cuts them at the first NUL. If there is none, it keeps all n
// bytes, so a 9-byte read of an 8-byte name ending in a zero gives the 8 characters.
std::string Field(const std::vector<uint8_t>& b, std::size_t at, std::size_t n = 16) {
    std::string s(reinterpret_cast<const char*>(&b[at]), n);
    return s.substr(0, s.find('\0'));
}

// The two commands of one request as the channel sends them, with their replies.
struct Exchange {
    // Both replies are kept, so a test can tell which phase failed. reply is the 512-byte page as
    // received.
    AtaReply command, data;
    std::vector<uint8_t> reply;
};

// The fixture's clock_ lives as long as each test, so delays and timeouts run on virtual time,
// which FaultsOfEachPhase reads.
class VendorChannel : public testing::Test {
protected:
    // A 4096-sector drive carrying the given vendor configuration, by default the Bramble one.
    static DriveConfig Brand(VendorConfig vendor = BrambleVendor()) {
        DriveConfig c;
        c.sectors = 4096;
        c.vendor = std::move(vendor);
        return c;
    }

    // Sends one sector with the request code in byte 0 and the subcode in byte 1. A smaller
    // sectorBytes lets a test send a short command sector. The guard keeps a 1-byte sector from
    // writing past its end.
    static AtaReply CommandPhase(AtaDrive& drive, brand::VuRequest request, uint32_t sectorBytes = 512) {
        std::vector<uint8_t> sector(sectorBytes, 0);
        sector[0] = request.code;
        if (sectorBytes > 1) sector[1] = request.subcode;
        AtaCommand c = NonData(brand::kVuOpcode, brand::kVuCommandPhase);
        c.current.count = 1;
        c.current.device = 0x40;
        c.dir = DataDir::Out;
        c.data = sector.data();
        c.dataBytes = sectorBytes;
        return drive.Execute(c);
    }

    // With a buffer, asks for one 512-byte sector, prefilled with 0xCF so bytes the drive never
    // wrote stay recognisable. A reply whose first four bytes read 0xCFCFCFCF means nothing
    // arrived. With nullptr, the data phase carries no data at all.
    static AtaReply DataPhase(AtaDrive& drive, std::vector<uint8_t>* reply, uint32_t timeoutSeconds = 60) {
        AtaCommand c = NonData(brand::kVuOpcode, brand::kVuDataPhase);
        c.current.device = 0x40;
        c.timeoutSeconds = timeoutSeconds;
        if (reply != nullptr) {
            reply->assign(512, 0xCF);
            c.current.count = 1;
            c.dir = DataDir::In;
            c.data = reply->data();
            c.dataBytes = 512;
        }
        return drive.Execute(c);
    }

    // The data phase is sent even when the command phase failed, so tests can check that it then
    // aborts too.
    static Exchange Request(AtaDrive& drive, brand::VuRequest request) {
        Exchange x;
        x.command = CommandPhase(drive, request);
        x.data = DataPhase(drive, &x.reply);
        return x;
    }

    ScopedVirtualClock clock_;
};

}  // namespace

// The vendor config chooses the values the query pages must echo. The hardware page holds the
// platform name at byte 0, its version at byte 16, and the key/value slots at their offsets. Every
// byte from 224 to 511, 288 in all, must be zero.
TEST_F(VendorChannel, EveryRequestAnswersItsPage) {
    VendorConfig v = BrambleVendor("KS3A0256");
    v.temperature = 255;
    v.sataSpeed = 2;
    v.reservedSpace = 87;
    AtaDrive drive(Brand(v));

    const Exchange hw = Request(drive, brand::kHardwarePageRequest);
    EXPECT_EQ(Status(hw.command), ata::kStatusGood);
    EXPECT_EQ(Status(hw.data), ata::kStatusGood);
    EXPECT_EQ(hw.data.bytesTransferred, 512u);
    EXPECT_EQ(Field(hw.reply, 0), "BRAMBLE");
    EXPECT_EQ(Field(hw.reply, 16), "2.0");
    for (int k = 0; k < brand::kHwSlotCount; ++k) {
        EXPECT_EQ(Field(hw.reply, brand::HwSlotKeyOffset(k)), brand::kHwSlotKeyWords[k]) << k;
        EXPECT_EQ(Field(hw.reply, brand::HwSlotValueOffset(k)), brand::kBrambleFixturePage.slotValues[k]) << k;
    }
    EXPECT_EQ(std::count(hw.reply.begin() + 224, hw.reply.end(), 0), 512 - 224);

    const struct {
        brand::VuRequest request;
        uint32_t value;
    } queries[] = {{brand::kTemperatureRequest, 255}, {brand::kSataSpeedRequest, 2}, {brand::kReservedSpaceRequest, 87}};
    // Each query page starts with the magic in bytes 0-3, echoes the request's code and subcode in
    // bytes 4 and 5, and carries its value as a little-endian word at byte 16.
    for (const auto& q : queries) {
        const Exchange x = Request(drive, q.request);
        EXPECT_EQ(Le32(x.reply, 0), brand::kQueryMagic) << q.request.Id();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(x.reply.data()), 4), "BrMb");
        EXPECT_EQ(Le32(x.reply, 16), q.value) << q.request.Id();
        EXPECT_EQ(x.reply[4], q.request.code);
        EXPECT_EQ(x.reply[5], q.request.subcode);
    }

    const Exchange fw = Request(drive, brand::kFirmwareNameRequest);
    EXPECT_EQ(Field(fw.reply, 0, 9), "KS3A0256");

    // With no failed command since power-on, the sense page is all zeros.
    const Exchange sense = Request(drive, brand::kSenseRequest);
    EXPECT_EQ(Status(sense.data), ata::kStatusGood);
    EXPECT_EQ(sense.reply, std::vector<uint8_t>(512, 0));  // no error since power-on
}

// The literal is split after \xC8 because a hex escape keeps consuming hex digits. Written as one
// piece, it would swallow the following C, D, E and F.
TEST_F(VendorChannel, TulipPageAndRawPageAndHighBytes) {
    AtaDrive tulip(Brand(TulipVendor("AB\xC8" "CDEFG")));
    const Exchange hw = Request(tulip, brand::kHardwarePageRequest);
    EXPECT_EQ(Field(hw.reply, 0), "TULIP");
    EXPECT_EQ(Field(hw.reply, 16), "1.3");
    EXPECT_EQ(Field(hw.reply, brand::HwSlotValueOffset(5)), "0");
    const Exchange fw = Request(tulip, brand::kFirmwareNameRequest);
    EXPECT_EQ(fw.reply[2], 0xC8);  // the drive sends its bytes as they are
    EXPECT_EQ(Field(fw.reply, 0, 9), "AB\xC8" "CDEFG");

    // A raw hardwarePage replaces the built page byte for byte: its 11 bytes lead the reply and
    // the remaining 501 are zero.
    VendorConfig raw = BrambleVendor();
    raw.hardwarePage = {'x', 'x', 'B', 'r', 'a', 'm', 'b', 'l', 'e', 'y', 'y'};
    AtaDrive odd(Brand(raw));
    const Exchange page = Request(odd, brand::kHardwarePageRequest);
    EXPECT_EQ(Field(page.reply, 0), "xxBrambleyy");
    EXPECT_EQ(std::count(page.reply.begin() + 11, page.reply.end(), 0), 512 - 11);
}

// The steps share one drive and depend on each other's latched request, so their order matters.
TEST_F(VendorChannel, ProtocolRefusals) {
    AtaDrive drive(Brand());
    std::vector<uint8_t> reply;

    // A data phase with no request latched.
    EXPECT_EQ(Error(DataPhase(drive, &reply)), ata::kErrorAbrt);
    // An unknown request aborts in the command phase and latches nothing.
    EXPECT_EQ(Error(CommandPhase(drive, {0x21, 0x01})), ata::kErrorAbrt);
    // Aborting here shows that the refused request latched nothing.
    EXPECT_EQ(Error(DataPhase(drive, &reply)), ata::kErrorAbrt);
    // A command sector shorter than 512 bytes.
    EXPECT_EQ(Error(CommandPhase(drive, brand::kTemperatureRequest, 256)), ata::kErrorAbrt);
    // Features other than the two phases.
    EXPECT_EQ(Error(drive.Execute(NonData(brand::kVuOpcode, 0x00))), ata::kErrorAbrt);
    // One request, one data phase.
    EXPECT_EQ(Status(Request(drive, brand::kTemperatureRequest).data), ata::kStatusGood);
    // A completed data phase consumes the request, so a second one has nothing to answer.
    EXPECT_EQ(Error(DataPhase(drive, &reply)), ata::kErrorAbrt);
    // A data phase without data (length 0) completes and uses up the request.
    EXPECT_EQ(Status(CommandPhase(drive, brand::kTemperatureRequest)), ata::kStatusGood);
    // A zero-length data phase still succeeds and consumes the latched request, as the abort that
    // follows shows.
    const AtaReply none = DataPhase(drive, nullptr);
    EXPECT_EQ(Status(none), ata::kStatusGood);
    EXPECT_EQ(none.bytesTransferred, 0u);
    EXPECT_EQ(Error(DataPhase(drive, &reply)), ata::kErrorAbrt);
    // A power cycle forgets a latched request.
    EXPECT_EQ(Status(CommandPhase(drive, brand::kTemperatureRequest)), ata::kStatusGood);
    // The request latched just before is forgotten across the power cycle.
    drive.PowerCycle();
    EXPECT_EQ(Error(DataPhase(drive, &reply)), ata::kErrorAbrt);
}

// With no vendor configuration, both phases abort, and the reply buffer keeps its 0xCF fill
// because nothing was transferred.
TEST_F(VendorChannel, AnotherMakersDriveAbortsBothPhases) {
    DriveConfig other;
    other.sectors = 4096;
    AtaDrive drive(other);
    const Exchange x = Request(drive, brand::kHardwarePageRequest);
    EXPECT_EQ(Status(x.command), ata::kStatusError);
    EXPECT_EQ(Error(x.command), ata::kErrorAbrt);
    EXPECT_EQ(Error(x.data), ata::kErrorAbrt);
    EXPECT_EQ(x.reply, std::vector<uint8_t>(512, 0xCF));
}

// A fault at LBA 100 makes the READ DMA EXT fail with UNC in the error register. The sense page
// reports that error in byte 0 and the status in byte 1. A second sense request then reads zero,
// so the error is reported only once.
TEST_F(VendorChannel, SenseReportsTheLastFailedCommandOnce) {
    DriveConfig c = Brand();
    AtaDrive drive(c);
    Fault unc{"ata-error"};
    unc.lbaFirst = unc.lbaLast = 100;
    unc.errorReg = ata::kErrorUnc;
    drive.Faults().Add(unc);
    std::vector<uint8_t> buf(512);
    ASSERT_EQ(Status(drive.Execute(Command(ata::kReadDmaExt, 100, 1, DataDir::In, &buf, true))), 0x51);
    // The channel's own commands leave the remembered error alone.
    Request(drive, brand::kTemperatureRequest);

    const Exchange first = Request(drive, brand::kSenseRequest);
    EXPECT_EQ(first.reply[0], ata::kErrorUnc);
    EXPECT_EQ(first.reply[1], 0x51);
    const Exchange second = Request(drive, brand::kSenseRequest);
    EXPECT_EQ(second.reply[0] | second.reply[1] << 8, 0);

    // A configured senseWord answers in place of a remembered error, little-endian: 0x0402 gives
    // byte 0 = 0x02 and byte 1 = 0x04.
    c.vendor.senseWord = 0x0402;
    AtaDrive fixed(c);
    const Exchange word = Request(fixed, brand::kSenseRequest);
    EXPECT_EQ(word.reply[0], 0x02);
    EXPECT_EQ(word.reply[1], 0x04);
}

// Each case installs one fault on a fresh drive and sends a temperature request. The filters in
// make pick the phase (features) and the request a fault meets. The cases show that a fault keyed
// to 0x0D50 hits the temperature request, while one keyed to 0x0D53 leaves it untouched. A 5000 ms
// delay stays under the 60-second data-phase timeout. A 90000 ms delay times out, reports a
// timed-out status after 61000 ms, and delivers no bytes.
TEST_F(VendorChannel, FaultsOfEachPhase) {
    struct Case {
        const char* name;
        Fault fault;
        brand::VuRequest request;
        uint8_t commandStatus, dataStatus;
        bool dataSent;          // the data phase reached the drive's handler
        uint32_t magic;         // expected bytes 0-3 of a data-phase reply
        int64_t milliseconds;   // time the two commands take
    };
    // features and request both default to -1. The zero-data case shows that such a fault still
    // reaches the data phase.
    auto make = [](const char* kind, int features, int request = -1) {
        Fault f{kind};
        f.opcode = brand::kVuOpcode;
        f.features = features;
        f.vuRequest = request;
        return f;
    };
    Fault slow = make("delay", brand::kVuDataPhase);
    slow.delayMs = 5000;
    Fault tooSlow = make("delay", brand::kVuDataPhase);
    tooSlow.delayMs = 90000;
    const uint32_t good = brand::kQueryMagic;
    const std::vector<Case> cases = {
        {"command phase fails", make("ata-error", brand::kVuCommandPhase), brand::kTemperatureRequest, 0x51, 0x51, false, 0xCFCFCFCF, 0},
        {"data phase fails", make("ata-error", brand::kVuDataPhase), brand::kTemperatureRequest, 0x50, 0x51, false, 0xCFCFCFCF, 0},
        {"all-zero reply", make("zero-data", -1), brand::kTemperatureRequest, 0x50, 0x50, true, 0, 0},
        {"wrong page magic", make("bad-magic", -1, 0x0D50), brand::kTemperatureRequest, 0x50, 0x50, true, ~good, 0},
        {"wrong magic of another request", make("bad-magic", -1, 0x0D53), brand::kTemperatureRequest, 0x50, 0x50, true, good, 0},
        {"one request fails", make("ata-error", -1, 0x0D50), brand::kTemperatureRequest, 0x51, 0x51, false, 0xCFCFCFCF, 0},
        {"another request fails", make("ata-error", -1, 0x0D53), brand::kTemperatureRequest, 0x50, 0x50, true, good, 0},
        {"slow reply", slow, brand::kTemperatureRequest, 0x50, 0x50, true, good, 5000},
        {"reply slower than the timeout", tooSlow, brand::kTemperatureRequest, 0x50, 0xD0, false, 0xCFCFCFCF, 61000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AtaDrive drive(Brand());
        Fault f = k.fault;
        f.opcode = brand::kVuOpcode;
        drive.Faults().Add(f);
        const int64_t before = clock_->Counter();
        const Exchange x = Request(drive, k.request);
        EXPECT_EQ(Status(x.command), k.commandStatus);
        EXPECT_EQ(Status(x.data), k.dataStatus);
        EXPECT_EQ(Le32(x.reply, 0), k.magic);
        // The counter is converted to milliseconds by dividing by ticks per millisecond, so each
        // case's time is compared whole.
        EXPECT_EQ((clock_->Counter() - before) / (kCounterFrequency / 1000), k.milliseconds);
        EXPECT_EQ(x.data.bytesTransferred, k.dataSent ? 512u : 0u);
    }
}
