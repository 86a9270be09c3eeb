// The EEPROM read of a simulated brand drive (opcode E4h): the register key, the key read that
// opens the EEPROM for one page read, the identity page's fields, and the read faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriveTestUtil.h"
#include "brand/BrandValues.h"
#include "platform/sim/AtaDrive.h"

using namespace sim;
using namespace simtest;

namespace {

class Eeprom : public testing::Test {
protected:
    static DriveConfig Brand() {
        DriveConfig c;
        c.sectors = 4096;
        c.serial = "KV3A26190004170";
        c.worldWideName = 0x5001020304050607ULL;
        c.vendor = BrambleVendor();
        c.vendor.eepromPcba = "PCBA-7731-02";
        return c;
    }

    // An E4h read with the key (LBA low, mid, high) and features; 512 bytes in.
    static AtaReply Read(AtaDrive& drive, uint8_t features, std::vector<uint8_t>& page,
                         const uint8_t* key = brand::kEepromRegisterKey) {
        page.assign(512, 0xCF);
        AtaCommand c = NonData(brand::kEepromOpcode, features);
        c.current.lbaLow = key[0];
        c.current.lbaMid = key[1];
        c.current.lbaHigh = key[2];
        c.dir = DataDir::In;
        c.data = page.data();
        c.dataBytes = 512;
        return drive.Execute(c);
    }

    static std::string Text(const std::vector<uint8_t>& page, std::size_t at) {
        std::string s(reinterpret_cast<const char*>(&page[at]), brand::kEepromTextBytes);
        return s.substr(0, s.find('\0'));
    }
};

}  // namespace

TEST_F(Eeprom, KeyReadThenIdentityPage) {
    AtaDrive drive(Brand());
    std::vector<uint8_t> key, page;
    ASSERT_EQ(Status(Read(drive, brand::kEepromKeyRead, key)), ata::kStatusGood);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.data()), 4), "EeKy");
    EXPECT_EQ(key[4], brand::kEepromPageCount);
    EXPECT_EQ(key[6] | key[7] << 8, 512);

    const AtaReply r = Read(drive, brand::kEepromIdentityPage, page);
    ASSERT_EQ(Status(r), ata::kStatusGood);
    EXPECT_EQ(r.bytesTransferred, 512u);
    EXPECT_EQ(page[0], 1);
    EXPECT_EQ(page[3], 2);  // page size 512, little-endian
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 184, page.begin() + 192),
              (std::vector<uint8_t>{0x50, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    EXPECT_EQ(Text(page, 192), "KV3A26190004170");  // the drive's serial when the EEPROM names none
    EXPECT_EQ(Text(page, 224), "PCBA-7731-02");
    EXPECT_EQ(page[183], 0xFF);                      // unused bytes are unprogrammed
    EXPECT_EQ(page[256], 0xFF);
}

TEST_F(Eeprom, DescribedFieldsAndRawPage) {
    DriveConfig c = Brand();
    c.vendor.eepromWorldWideName = 0;
    c.vendor.eepromSerial = std::string(32, 'S');  // no room for a terminator
    AtaDrive drive(c);
    std::vector<uint8_t> key, page;
    Read(drive, brand::kEepromKeyRead, key);
    Read(drive, brand::kEepromIdentityPage, page);
    EXPECT_EQ(std::vector<uint8_t>(page.begin() + 184, page.begin() + 192), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&page[192]), 32), std::string(32, 'S'));
    EXPECT_EQ(page[224], 'P');

    c.vendor.eepromPage = std::vector<uint8_t>(256, 0x20);
    AtaDrive raw(c);
    Read(raw, brand::kEepromKeyRead, key);
    Read(raw, brand::kEepromIdentityPage, page);
    EXPECT_EQ(page[200], 0x20);
    EXPECT_EQ(page[300], 0xFF);
}

TEST_F(Eeprom, Refusals) {
    AtaDrive drive(Brand());
    std::vector<uint8_t> page;
    const uint8_t wrong[3] = {0x5A, 0xC3, 0x72};

    // A page read needs a key read right before it, once per page.
    EXPECT_EQ(Error(Read(drive, brand::kEepromIdentityPage, page)), ata::kErrorAbrt);
    EXPECT_EQ(page, std::vector<uint8_t>(512, 0xCF));
    Read(drive, brand::kEepromKeyRead, page);
    EXPECT_EQ(Status(Read(drive, brand::kEepromIdentityPage, page)), ata::kStatusGood);
    EXPECT_EQ(Error(Read(drive, brand::kEepromIdentityPage, page)), ata::kErrorAbrt);
    // A wrong key aborts either read and closes the EEPROM.
    EXPECT_EQ(Error(Read(drive, brand::kEepromKeyRead, page, wrong)), ata::kErrorAbrt);
    Read(drive, brand::kEepromKeyRead, page);
    EXPECT_EQ(Error(Read(drive, brand::kEepromIdentityPage, page, wrong)), ata::kErrorAbrt);
    EXPECT_EQ(Error(Read(drive, brand::kEepromIdentityPage, page)), ata::kErrorAbrt);
    // Pages beyond the EEPROM; other pages are unprogrammed.
    Read(drive, brand::kEepromKeyRead, page);
    EXPECT_EQ(Error(Read(drive, brand::kEepromPageCount, page)), ata::kErrorAbrt);
    Read(drive, brand::kEepromKeyRead, page);
    ASSERT_EQ(Status(Read(drive, 2, page)), ata::kStatusGood);
    EXPECT_EQ(page[0], 2);
    EXPECT_EQ(page[200], 0xFF);

    // A drive that expects another key refuses this system's key; another maker's drive aborts.
    DriveConfig c = Brand();
    c.vendor.eepromKey = {0x11, 0x22, 0x33};
    AtaDrive otherKey(c);
    EXPECT_EQ(Error(Read(otherKey, brand::kEepromKeyRead, page)), ata::kErrorAbrt);
    c.vendor.enabled = false;
    AtaDrive otherMaker(c);
    EXPECT_EQ(Error(Read(otherMaker, brand::kEepromKeyRead, page, c.vendor.eepromKey.data())), ata::kErrorAbrt);
}

TEST_F(Eeprom, ReadsFailTheGivenNumberOfTimes) {
    struct Case {
        uint8_t features;
        int times;
    };
    for (const Case& k : {Case{brand::kEepromKeyRead, 4}, Case{brand::kEepromIdentityPage, 3}}) {
        SCOPED_TRACE(int(k.features));
        AtaDrive drive(Brand());
        Fault f{"ata-error"};
        f.opcode = brand::kEepromOpcode;
        f.features = k.features;
        f.remaining = k.times;
        drive.Faults().Add(f);
        std::vector<uint8_t> key, page;
        // The reader's loop: every attempt starts again with the key read.
        int failures = 0;
        for (;;) {
            if (Status(Read(drive, brand::kEepromKeyRead, key)) != ata::kStatusGood) {
                ++failures;
                continue;
            }
            if (Status(Read(drive, brand::kEepromIdentityPage, page)) != ata::kStatusGood) {
                ++failures;
                continue;
            }
            break;
        }
        EXPECT_EQ(failures, k.times);
        EXPECT_EQ(Text(page, 224), "PCBA-7731-02");
    }
}
