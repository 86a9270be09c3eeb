// Soak of the secure format: the drive library's secure erase, run a few hundred times on drives
// behind each bus with up to three random faults of the security commands, IDENTIFY, S.M.A.R.T.,
// the route and the open, on the virtual clock, now and then on a drive the user did not choose. Every run must end within its bounds with a row
// its faults can give, erase the whole medium exactly when it passes, close what it opened, and
// never leave the drive locked: after a power cycle its security is off, unless a fault kept
// DISABLE PASSWORD itself from ever reaching the drive.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

#include "Soak.h"
#include "support/OpsFixture.h"
#include "device/DiskDevice.h"
#include "device/Message.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32_testing.h"

namespace {

namespace R = ResultRow;

constexpr uint64_t kSectors = 4096;
using ops_test::kPath;
using ops_test::TailFor;

constexpr sim::BusType kBuses[] = {sim::BusType::Sata, sim::BusType::Usb, sim::BusType::Scsi, sim::BusType::Raid};
const char* const kBusNames[] = {"SATA", "USB", "SCSI", "RAID"};

// The security commands and the two that come before them.
constexpr int kOpcodes[] = {0xEC, 0xB0, 0xF1, 0xF3, 0xF4, 0xF6};
constexpr int kDisablePassword = 0xF6;

struct EraseRun {
    int bus = 0;
    sim::DriveConfig drive;
    std::vector<sim::Fault> faults;
    std::string description;
    bool otherDrive = false;   // the drive the user chose is not the one at the path

    bool Has(const char* kind) const {
        for (const sim::Fault& f : faults)
            if (f.kind == kind) return true;
        return false;
    }

    // True when faults may keep DISABLE PASSWORD from ever reaching the drive: both of its
    // attempts rejected or never completed, or the route failing. (A late reply still reaches
    // the drive; the handle is open before SET PASSWORD, so an open fault cannot.)
    bool MayKeepPassword() const {
        int64_t failures = 0;
        for (const sim::Fault& f : faults) {
            if (f.kind == "route") return true;
            if (f.opcode != kDisablePassword || (f.kind != "ata-error" && f.kind != "timeout")) continue;
            if (f.remaining < 0) return true;
            failures += f.remaining;
        }
        return failures >= 2;
    }
};

sim::Fault SecureFault(const char* kind, int opcode, int64_t remaining) {
    sim::Fault f;
    f.kind = kind;
    f.opcode = opcode;
    f.remaining = remaining;
    return f;
}

EraseRun DrawRun(std::mt19937_64& g) {
    EraseRun run;
    run.bus = static_cast<int>(soak::Draw(g, 0, 3));
    run.drive.sectors = kSectors;
    run.description = std::string(kBusNames[run.bus]) + "; ";
    if (soak::Chance(g, 0.05)) {
        run.drive.securityFrozen = true;
        run.description += "frozen; ";
    }
    if (soak::Chance(g, 0.05)) {
        run.otherDrive = true;
        run.description += "another drive was chosen; ";
    }
    if (soak::Chance(g, 0.2)) {
        run.drive.eraseSeconds = static_cast<uint32_t>(soak::Draw(g, 1, 400));   // word 89 announces 240 s
        run.description += "erase takes " + std::to_string(run.drive.eraseSeconds) + " s; ";
    }
    const uint64_t count = soak::Draw(g, 0, 3);
    for (uint64_t i = 0; i < count; ++i) {
        const int opcode = kOpcodes[soak::Draw(g, 0, 5)];
        const int64_t remaining = soak::Chance(g, 0.5) ? -1 : static_cast<int64_t>(soak::Draw(g, 1, 3));
        sim::Fault f;
        switch (soak::Draw(g, 0, 6)) {
        case 0:
        case 1:
            f = SecureFault("ata-error", opcode, remaining);
            if (opcode == 0xB0) f.features = 0xD0;
            if (opcode == 0xF4 && soak::Chance(g, 0.5)) f.lbaFirst = soak::Draw(g, 1, kSectors - 1);  // stops midway
            break;
        case 2:
            f = SecureFault("timeout", opcode, remaining);
            break;
        case 3:
            f = SecureFault("late", opcode, remaining);   // the drive acts, its reply comes too late
            f.delayMs = static_cast<uint32_t>(soak::Draw(g, 1000, 130000));
            break;
        case 4:
            f = SecureFault(opcode == 0xEC || opcode == 0xB0 ? "no-data" : "delay", opcode, remaining);
            f.delayMs = static_cast<uint32_t>(soak::Draw(g, 1, 5000));
            break;
        case 5:
            f = SecureFault("open", -1, static_cast<int64_t>(soak::Draw(g, 1, 5)));
            f.error = 5;
            break;
        default:
            f = SecureFault("route", -1, remaining);   // the bus's own route fails
            f.error = soak::Chance(g, 0.3) ? 121 : 1117;
            break;
        }
        run.description += f.kind + (f.opcode >= 0 ? " on " + std::to_string(f.opcode) : std::string()) + " x" +
                           std::to_string(f.remaining) + "; ";
        run.faults.push_back(f);
    }
    return run;
}

bool SectorIsZero(sim::AtaDrive& drive, uint64_t lba) {
    std::vector<uint8_t> s(512, 0xEE);
    drive.ReadSectors(lba, 1, s.data());
    return s == std::vector<uint8_t>(512, 0);
}

// One erase on a machine drawn from `g`: its outcome, and the virtual seconds it took.
std::string EraseOnce(std::mt19937_64& g, double& virtualSeconds) {
    const EraseRun run = DrawRun(g);
    SCOPED_TRACE(run.description);

    sim::ScopedVirtualClock clock;
    sim::MachineBuilder builder;
    builder.Disk(0, kBuses[run.bus], run.drive);
    for (const sim::Fault& f : run.faults) builder.DiskFault(0, f);
    sim::ScopedMachine machine(builder.Build());
    const std::unique_ptr<DiskDevice> device = std::make_unique<DiskDevice>("");
    sim::AtaDrive& drive = sim::TheMachine().FindDisk(0)->Drive();
    const std::vector<uint8_t> data(512, 0x77);
    drive.WriteSectors(0, 1, data.data());
    drive.WriteSectors(kSectors - 1, 1, data.data());
    const size_t handles = win32::testing::OpenHandleCount();

    const int64_t start = clock->Counter();
    MessageList replies;
    const AnsiString serial = run.otherDrive ? "SIM0000000002" : run.drive.serial.c_str();
    const uint8_t row =
        device->SecureErase(AnsiString(kPath), replies, TailFor(kBuses[run.bus]), serial, run.drive.model.c_str());
    virtualSeconds = static_cast<double>(clock->Counter() - start) / sim::kCounterFrequency;

    // Without a fault: the refusal of a frozen drive or of one not chosen, a pass, or a failure
    // of an erase that takes longer than IDENTIFY announces.
    if (run.faults.empty()) {
        if (run.drive.securityFrozen || run.otherDrive) {
            EXPECT_EQ(row, R::ExecutionFail);
        } else {
            EXPECT_EQ(row == R::ExecutionPass, run.drive.eraseSeconds <= 240) << "row " << int(row);
        }
    }
    if (row != R::ExecutionPass) {
        EXPECT_FALSE(replies.empty()) << "a failure says why";
    }
    if (row == R::OpenDeviceFailed) {
        EXPECT_TRUE(run.Has("open")) << "10 without an open fault";
    }
    if (row == R::ExecutionFail) {
        EXPECT_TRUE(run.drive.securityFrozen || run.otherDrive) << "0 without a frozen or another drive";
    }
    if (run.otherDrive) {
        for (const sim::CommandLogEntry& e : drive.CommandLog())
            EXPECT_TRUE(e.current.command == 0xEC) << "a command beyond IDENTIFY to a drive not chosen";
    }
    // A pass erased the whole medium.
    if (row == R::ExecutionPass) {
        EXPECT_TRUE(SectorIsZero(drive, 0) && SectorIsZero(drive, kSectors - 1)) << "passed without erasing";
    }
    EXPECT_EQ(win32::testing::OpenHandleCount(), handles) << "handles left open";

    drive.PowerCycle();
    const sim::SecurityState after = drive.Security();
    if (!run.MayKeepPassword()) {
        EXPECT_NE(after, sim::SecurityState::Locked) << "the drive was left locked";
        EXPECT_NE(after, sim::SecurityState::Enabled) << "a password was left set";
    }
    return "row " + std::to_string(row) + (after == sim::SecurityState::Locked ? ", locked" : "");
}

// The soak in four parts that CTest runs side by side; run alone (scripts/soak.sh) the parts run
// one after the other, the same runs.
class SecureSoakPart : public ::testing::TestWithParam<int> {};

constexpr int kSecureParts = 4;

// Bounds: an erase may be allowed 240 s twice and any command's reply may come over 2 minutes late,
// all well under an hour of virtual time.
TEST_P(SecureSoakPart, NoEraseEverLeavesTheDriveLocked) {
    soak::RunSoak("secure soak", 500, static_cast<uint64_t>(GetParam()), kSecureParts, 3600.0, EraseOnce);
}

INSTANTIATE_TEST_SUITE_P(SecureSoak, SecureSoakPart, ::testing::Range(0, kSecureParts),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Part" + std::to_string(info.param + 1) + "Of" + std::to_string(kSecureParts);
                         });

}  // namespace
