// The security feature set of the simulated drive as a state machine: sequences of commands,
// each with the outcome it must have, and the state the drive ends in.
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

enum class Act { Set, SetMaximum, SetMaster, Unlock, UnlockMaster, Prepare, Erase, EraseMaster, Freeze, Disable,
                 Identify, Power };

struct Step {
    Act act;
    const char* password;
    bool ok;
};

// Builds the 512-byte security data block: byte 0 flags the master password for the three master
// acts, byte 1 set to 0x01 asks for the maximum security level, and the password is copied from
// byte 2 onward into a zero-filled buffer. A password is therefore zero-padded and must stay under
// 511 bytes. Prepare, Freeze and Identify return early and send no block, and Power sends no
// command at all, returning a default reply.
AtaReply Send(AtaDrive& drive, Act act, const char* password) {
    std::vector<uint8_t> block(512, 0);
    // Only the three master acts set byte 0; every user-password act leaves it zero.
    const bool master = act == Act::SetMaster || act == Act::UnlockMaster || act == Act::EraseMaster;
    block[0] = master ? 1 : 0;
    if (act == Act::SetMaximum) block[1] = 0x01;  // word 0 bit 8
    std::memcpy(&block[2], password, std::strlen(password));
    uint8_t opcode = 0;
    switch (act) {
    case Act::Set: case Act::SetMaximum: case Act::SetMaster: opcode = ata::kSecuritySetPassword; break;
    case Act::Unlock: case Act::UnlockMaster: opcode = ata::kSecurityUnlock; break;
    case Act::Erase: case Act::EraseMaster: opcode = ata::kSecurityEraseUnit; break;
    case Act::Disable: opcode = ata::kSecurityDisablePassword; break;
    case Act::Prepare: return drive.Execute(NonData(ata::kSecurityErasePrepare));
    case Act::Freeze: return drive.Execute(NonData(ata::kSecurityFreezeLock));
    case Act::Identify: {
        std::vector<uint8_t> id(512);
        return drive.Execute(Command(ata::kIdentify, 0, 0, DataDir::In, &id));
    }
    // A power cycle is not a command, so its empty reply carries no status; the test loop skips
    // checking it.
    case Act::Power: drive.PowerCycle(); return AtaReply{};
    }
    // Only Set, SetMaximum, SetMaster, Unlock, UnlockMaster, Erase, EraseMaster and Disable reach
    // this point. Each is sent as a PIO-out command carrying the block, with a 120-second timeout.
    // EraseEraseLongerThanTheTimeoutStillCompletes depends on that timeout.
    AtaCommand c = NonData(opcode);
    c.dir = DataDir::Out;
    c.data = block.data();
    c.dataBytes = 512;
    c.timeoutSeconds = 120;
    return drive.Execute(c);
}

// One named scenario: steps run in order on a fresh drive, and end is the security state the drive
// must report after the last step.
struct Sequence {
    const char* name;
    std::vector<Step> steps;
    SecurityState end;
};

}  // namespace

// Each sequence checks the status of each step, then the final state. A refused step must also
// report ABRT in the error register. Sequences encode the drive's rules. ERASE UNIT is accepted
// only straight after ERASE PREPARE, so an IDENTIFY in between makes it fail. Five wrong unlocks
// expire the attempt count, after which even the right password and an erase are refused until a
// power cycle. A frozen drive refuses everything except another FREEZE LOCK.
TEST(AtaDriveSecurity, CommandSequences) {
    const std::vector<Sequence> sequences = {
        {"set then disable", {{Act::Set, "pw", true}, {Act::Disable, "pw", true}}, SecurityState::Disabled},
        {"disable with a wrong password", {{Act::Set, "pw", true}, {Act::Disable, "no", false}}, SecurityState::Enabled},
        {"erase needs prepare", {{Act::Set, "pw", true}, {Act::Erase, "pw", false}, {Act::Prepare, "", true},
                                 {Act::Erase, "pw", true}}, SecurityState::Disabled},
        {"prepare must come directly before erase", {{Act::Set, "pw", true}, {Act::Prepare, "", true},
                                                     {Act::Identify, "", true}, {Act::Erase, "pw", false}},
         SecurityState::Enabled},
        {"erase with a wrong password", {{Act::Set, "pw", true}, {Act::Prepare, "", true}, {Act::Erase, "xx", false}},
         SecurityState::Enabled},
        {"erase without a password set", {{Act::Prepare, "", true}, {Act::Erase, "", false}}, SecurityState::Disabled},
        {"master password erases", {{Act::Set, "pw", true}, {Act::Prepare, "", true}, {Act::EraseMaster, "", true}},
         SecurityState::Disabled},
        {"power cycle locks, unlock opens", {{Act::Set, "pw", true}, {Act::Power, "", true}, {Act::Unlock, "no", false},
                                             {Act::Unlock, "pw", true}}, SecurityState::Enabled},
        {"power cycle locks", {{Act::Set, "pw", true}, {Act::Power, "", true}}, SecurityState::Locked},
        {"locked refuses set, disable and freeze", {{Act::Set, "pw", true}, {Act::Power, "", true},
                                                    {Act::Set, "pw", false}, {Act::Disable, "pw", false},
                                                    {Act::Freeze, "", false}}, SecurityState::Locked},
        {"locked drive can be erased", {{Act::Set, "pw", true}, {Act::Power, "", true}, {Act::Prepare, "", true},
                                        {Act::Erase, "pw", true}}, SecurityState::Disabled},
        {"five failed unlocks expire the count",
         {{Act::Set, "pw", true}, {Act::Power, "", true}, {Act::Unlock, "a", false}, {Act::Unlock, "b", false},
          {Act::Unlock, "c", false}, {Act::Unlock, "d", false}, {Act::Unlock, "e", false}, {Act::Unlock, "pw", false},
          {Act::Prepare, "", true}, {Act::Erase, "pw", false}},
         SecurityState::CountExpired},
        {"a power cycle resets the count",
         {{Act::Set, "pw", true}, {Act::Power, "", true}, {Act::Unlock, "a", false}, {Act::Unlock, "b", false},
          {Act::Unlock, "c", false}, {Act::Unlock, "d", false}, {Act::Unlock, "e", false}, {Act::Power, "", true},
          {Act::Unlock, "pw", true}},
         SecurityState::Enabled},
        {"frozen refuses everything but freeze",
         {{Act::Freeze, "", true}, {Act::Set, "pw", false}, {Act::Prepare, "", false}, {Act::Erase, "pw", false},
          {Act::Disable, "pw", false}, {Act::Unlock, "pw", false}, {Act::Freeze, "", true}},
         SecurityState::Frozen},
        {"a power cycle unfreezes", {{Act::Freeze, "", true}, {Act::Power, "", true}, {Act::Set, "pw", true}},
         SecurityState::Enabled},
        {"frozen with a password comes back locked", {{Act::Set, "pw", true}, {Act::Freeze, "", true},
                                                      {Act::Disable, "pw", false}, {Act::Power, "", true}},
         SecurityState::Locked},
        {"maximum level: the master password does not unlock",
         {{Act::SetMaximum, "pw", true}, {Act::Power, "", true}, {Act::UnlockMaster, "", false}},
         SecurityState::Locked},
        {"high level: the master password unlocks",
         {{Act::Set, "pw", true}, {Act::Power, "", true}, {Act::UnlockMaster, "", true}}, SecurityState::Enabled},
        {"a new master password", {{Act::SetMaster, "boss", true}, {Act::Set, "pw", true}, {Act::Prepare, "", true},
                                   {Act::EraseMaster, "", false}, {Act::Prepare, "", true},
                                   {Act::EraseMaster, "boss", true}}, SecurityState::Disabled},
    };
    // A new drive per sequence keeps password, lock, freeze and attempt-count state from leaking
    // between scenarios.
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        DriveConfig c;
        c.sectors = 1024;
        AtaDrive drive(c);
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            const AtaReply r = Send(drive, step.act, step.password);
            // Power steps have no status to compare, so their ok flag is ignored.
            if (step.act == Act::Power) continue;
            EXPECT_EQ(Status(r), step.ok ? ata::kStatusGood : ata::kStatusError) << "step " << i;
            if (!step.ok) {
                EXPECT_EQ(Error(r), ata::kErrorAbrt) << "step " << i;
            }
        }
        EXPECT_EQ(drive.Security(), s.end);
    }
}

// Traces IDENTIFY word 128 as the state changes, on a drive that also advertises enhanced erase.
// Setting a maximum-level password turns 0x0021 into 0x0123, adding bits 1 and 8. The power cycle
// adds bit 2 (0x0127) as the drive comes back locked. Five wrong unlocks add bit 4 (0x0137) once
// the count expires. Word 85 bit 1 must also be set once a password exists.
TEST(AtaDriveSecurity, IdentifyWord128FollowsTheState) {
    DriveConfig c;
    c.sectors = 1024;
    c.enhancedEraseSupported = true;
    AtaDrive drive(c);
    EXPECT_EQ(Word(drive.IdentifyData(), 128), 0x0021);
    Send(drive, Act::SetMaximum, "pw");
    EXPECT_EQ(Word(drive.IdentifyData(), 128), 0x0123);
    EXPECT_TRUE(Word(drive.IdentifyData(), 85) & 0x0002);
    drive.PowerCycle();
    EXPECT_EQ(Word(drive.IdentifyData(), 128), 0x0127);
    for (int i = 0; i < 5; ++i) Send(drive, Act::Unlock, "wrong");
    EXPECT_EQ(Word(drive.IdentifyData(), 128), 0x0137);
}

// The config starts the drive locked with a user password, so no SET PASSWORD or power cycle is
// needed. While locked, the media read aborts but IDENTIFY still succeeds. After the unlock, the
// same read completes.
TEST(AtaDriveSecurity, LockedDriveRefusesTheMedium) {
    DriveConfig c;
    c.sectors = 1024;
    c.userPassword = "pw";
    c.securityLocked = true;
    AtaDrive drive(c);
    EXPECT_EQ(drive.Security(), SecurityState::Locked);
    std::vector<uint8_t> buf(512);
    EXPECT_EQ(Error(drive.Execute(Command(ata::kReadDma, 0, 1, DataDir::In, &buf))), ata::kErrorAbrt);
    EXPECT_EQ(Status(Send(drive, Act::Identify, "")), ata::kStatusGood);
    EXPECT_EQ(Status(Send(drive, Act::Unlock, "pw")), ata::kStatusGood);
    EXPECT_EQ(Status(drive.Execute(Command(ata::kReadDma, 0, 1, DataDir::In, &buf))), ata::kStatusGood);
}

// Marks the first and last of 2^20 sectors with 0x77 before the erase, so zeros there show that
// the whole range was cleared. The virtual clock is installed after those writes, so the counter
// difference covers only the security commands. It must equal exactly the configured 30 erase
// seconds.
TEST(AtaDriveSecurity, EraseUnitZeroesTheWholeMedium) {
    DriveConfig c;
    c.sectors = 1 << 20;
    c.eraseSeconds = 30;
    AtaDrive drive(c);
    std::vector<uint8_t> data(512, 0x77);
    drive.WriteSectors(0, 1, data.data());
    drive.WriteSectors(c.sectors - 1, 1, data.data());
    ScopedVirtualClock clock;
    const int64_t before = clock->Counter();
    Send(drive, Act::Set, "pw");
    Send(drive, Act::Prepare, "");
    const AtaReply r = Send(drive, Act::Erase, "pw");
    EXPECT_EQ(Status(r), ata::kStatusGood);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(clock->Counter() - before, 30 * kCounterFrequency);
    std::vector<uint8_t> in(512, 0xFF);
    drive.ReadSectors(0, 1, in.data());
    EXPECT_EQ(in, std::vector<uint8_t>(512, 0));
    drive.ReadSectors(c.sectors - 1, 1, in.data());
    EXPECT_EQ(in, std::vector<uint8_t>(512, 0));
}

// The erase needs 600 s but is sent with a 120-second timeout. The reply reports a timeout after
// 121 virtual seconds. The drive still finishes the erase, so its state ends Disabled.
TEST(AtaDriveSecurity, EraseLongerThanTheTimeoutStillCompletes) {
    DriveConfig c;
    c.sectors = 1024;
    c.eraseSeconds = 600;
    AtaDrive drive(c);
    ScopedVirtualClock clock;
    const int64_t before = clock->Counter();
    Send(drive, Act::Set, "pw");
    Send(drive, Act::Prepare, "");
    const AtaReply r = Send(drive, Act::Erase, "pw");  // sent with a 120 s timeout
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(clock->Counter() - before, 121 * kCounterFrequency);
    EXPECT_EQ(drive.Security(), SecurityState::Disabled);
}

// With the feature set off, each security act listed aborts, and the drive stays Disabled.
TEST(AtaDriveSecurity, SecurityNotSupportedAborts) {
    DriveConfig c;
    c.sectors = 1024;
    c.securitySupported = false;
    AtaDrive drive(c);
    for (Act a : {Act::Set, Act::Unlock, Act::Prepare, Act::Erase, Act::Freeze, Act::Disable})
        EXPECT_EQ(Error(Send(drive, a, "pw")), ata::kErrorAbrt);
    EXPECT_EQ(drive.Security(), SecurityState::Disabled);
}

// A SET PASSWORD carrying only 256 of the 512 bytes is aborted and leaves the drive without a
// password.
TEST(AtaDriveSecurity, DataBlockMustArriveInFull) {
    DriveConfig c;
    c.sectors = 1024;
    AtaDrive drive(c);
    std::vector<uint8_t> block(256, 0);
    AtaCommand cmd = NonData(ata::kSecuritySetPassword);
    cmd.dir = DataDir::Out;
    cmd.data = block.data();
    cmd.dataBytes = 256;
    EXPECT_EQ(Error(drive.Execute(cmd)), ata::kErrorAbrt);
    EXPECT_EQ(drive.Security(), SecurityState::Disabled);
}
