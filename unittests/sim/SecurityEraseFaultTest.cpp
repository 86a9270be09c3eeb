// The secure-erase sequence as the system sends it (SET PASSWORD, ERASE PREPARE before every ERASE
// UNIT, DISABLE PASSWORD after a failure) against a drive with one injected fault: what the drive
// answers, what stays of the medium, and whether the drive comes back locked after a power cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DriveTestUtil.h"
#include "platform/sim/AtaDrive.h"
#include "platform/sim/Clock.h"

using namespace sim;
using namespace simtest;

namespace {

constexpr uint64_t kSectors = 4096;

AtaReply Secure(AtaDrive& drive, uint8_t opcode, const char* password) {
    if (opcode == ata::kSecurityErasePrepare) return drive.Execute(NonData(opcode));
    std::vector<uint8_t> block(512, 0);
    std::memcpy(&block[2], password, std::strlen(password));
    AtaCommand c = NonData(opcode);
    c.dir = DataDir::Out;
    c.data = block.data();
    c.dataBytes = 512;
    c.timeoutSeconds = 120;
    return drive.Execute(c);
}

// The system's sequence: each command up to two attempts, a PREPARE before every ERASE UNIT, and
// DISABLE PASSWORD when anything fails after the password was set. True when the erase succeeded.
bool SecureEraseSequence(AtaDrive& drive) {
    const char* pw = "tamarind";
    auto twice = [&](auto send) { return Status(send()) == ata::kStatusGood || Status(send()) == ata::kStatusGood; };
    if (!twice([&] { return Secure(drive, ata::kSecuritySetPassword, pw); })) return false;
    const bool erased = twice([&] {
        const AtaReply prepare = Secure(drive, ata::kSecurityErasePrepare, "");
        return Status(prepare) == ata::kStatusGood ? Secure(drive, ata::kSecurityEraseUnit, pw) : prepare;
    });
    if (!erased) Secure(drive, ata::kSecurityDisablePassword, pw);
    return erased;
}

bool SectorIsZero(AtaDrive& drive, uint64_t lba) {
    std::vector<uint8_t> s(512, 0xEE);
    drive.ReadSectors(lba, 1, s.data());
    return s == std::vector<uint8_t>(512, 0);
}

}  // namespace

TEST(SecurityEraseFault, SequenceAgainstOneFault) {
    struct Case {
        const char* name;
        int opcode;
        int64_t remaining;
        uint64_t lbaFirst, lbaLast;   // a range on ERASE UNIT: where the erase stops
        bool erased;                  // the sequence reports success
        bool lowZero, highZero;       // sectors 0 and kSectors - 1 read as zeros afterwards
    };
    const uint64_t all = UINT64_MAX;
    const std::vector<Case> cases = {
        {"no fault", -1, 0, 0, all, true, true, true},
        {"SET PASSWORD rejected once", ata::kSecuritySetPassword, 1, 0, all, true, true, true},
        {"SET PASSWORD rejected always", ata::kSecuritySetPassword, -1, 0, all, false, false, false},
        {"ERASE PREPARE rejected always", ata::kSecurityErasePrepare, -1, 0, all, false, false, false},
        {"ERASE UNIT rejected once", ata::kSecurityEraseUnit, 1, 0, 0, true, true, true},
        {"ERASE UNIT rejected always", ata::kSecurityEraseUnit, -1, 0, 0, false, false, false},
        {"erase fails midway", ata::kSecurityEraseUnit, -1, 1024, all, false, true, false},
        {"erase fails midway without a range", ata::kSecurityEraseUnit, -1, 0, all, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DriveConfig c;
        c.sectors = kSectors;
        AtaDrive drive(c);
        const std::vector<uint8_t> data(512, 0x77);
        drive.WriteSectors(0, 1, data.data());
        drive.WriteSectors(kSectors - 1, 1, data.data());
        if (k.opcode >= 0) {
            Fault f{"ata-error"};
            f.opcode = k.opcode;
            f.remaining = k.remaining == 0 ? -1 : k.remaining;
            f.lbaFirst = k.lbaFirst;
            f.lbaLast = k.lbaLast;
            drive.Faults().Add(f);
        }
        EXPECT_EQ(SecureEraseSequence(drive), k.erased);
        EXPECT_EQ(SectorIsZero(drive, 0), k.lowZero);
        EXPECT_EQ(SectorIsZero(drive, kSectors - 1), k.highZero);
        // Success or failure, the sequence leaves no password: the drive is not locked later.
        drive.PowerCycle();
        EXPECT_EQ(drive.Security(), SecurityState::Disabled);
    }
}

TEST(SecurityEraseFault, WithoutTheDisableTheDriveComesBackLocked) {
    DriveConfig c;
    c.sectors = kSectors;
    AtaDrive drive(c);
    Fault prepare{"ata-error"};
    prepare.opcode = ata::kSecurityErasePrepare;
    drive.Faults().Add(prepare);
    ASSERT_EQ(Status(Secure(drive, ata::kSecuritySetPassword, "tamarind")), ata::kStatusGood);
    EXPECT_EQ(Status(Secure(drive, ata::kSecurityErasePrepare, "")), ata::kStatusError);
    drive.PowerCycle();
    EXPECT_EQ(drive.Security(), SecurityState::Locked);
    std::vector<uint8_t> buf(512);
    EXPECT_EQ(Error(drive.Execute(Command(ata::kReadDma, 0, 1, DataDir::In, &buf))), ata::kErrorAbrt);
    // An ERASE UNIT retried without a fresh PREPARE is refused by the drive.
    drive.Faults().Clear();
    Secure(drive, ata::kSecurityErasePrepare, "");
    Fault once{"ata-error"};
    once.opcode = ata::kSecurityEraseUnit;
    once.lbaFirst = once.lbaLast = 0;
    once.remaining = 1;
    drive.Faults().Add(once);
    EXPECT_EQ(Status(Secure(drive, ata::kSecurityEraseUnit, "tamarind")), ata::kStatusError);
    EXPECT_EQ(Error(Secure(drive, ata::kSecurityEraseUnit, "tamarind")), ata::kErrorAbrt);
    EXPECT_EQ(drive.Security(), SecurityState::Locked);
}
