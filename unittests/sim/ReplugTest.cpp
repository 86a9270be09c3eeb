// A drive pulled out and plugged in again: the removal is complete and heard before the same drive
// (identity, sectors, faults) comes back with its volumes, nodes and storage facts; the power
// cycle between clears a frozen security state and locks a drive with a password.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/DeviceTree.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "unittests/support/RealTime.h"

using namespace sim;

namespace {

class ReplugTest : public ::testing::Test {
protected:
    ReplugTest() {
        DriveConfig system;
        system.model = "KORVANE KS3 256GB";
        system.serial = "SYS0000000001";
        system.sectors = 1 << 20;
        DriveConfig frozen = system;
        frozen.model = "KORVANE KS2 128GB";
        frozen.serial = "FRZ0000000002";
        frozen.securityFrozen = true;
        machine = MachineBuilder()
                      .Disk(0, BusType::Sata, system)
                      .Volume('C', 0)
                      .Disk(1, BusType::Usb, frozen)
                      .Volume('E', 1)
                      .Volume('F', 1)
                      .Build();
    }
    ScopedVirtualClock clock_;
    std::shared_ptr<Machine> machine;
};

std::string SerialOf(Disk& disk) {
    const std::vector<uint8_t> id = disk.Drive().IdentifyData();
    std::string s;
    for (int i = 20; i < 40; i += 2) {
        s += static_cast<char>(id[i + 1]);
        s += static_cast<char>(id[i]);
    }
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST_F(ReplugTest, RemovalThenArrivalOfTheSameDriveWithItsVolumesAndNodes) {
    Disk& before = *machine->FindDisk(1);
    uint8_t sector[512];
    std::memset(sector, 0xA5, sizeof sector);
    before.Drive().WriteSectors(1000, 1, sector);
    DeviceTree& tree = TreeOf(*machine);
    const size_t nodes = tree.NodeCount();
    const auto facts = tree.Storage(1);
    ASSERT_TRUE(facts.has_value());
    ASSERT_EQ(before.Drive().Security(), SecurityState::Frozen);

    struct Heard {
        DeviceChange change;
        bool diskPresent, volumePresent;
        size_t nodes;
    };
    std::vector<Heard> heard;
    AddDeviceChangeListener(*machine, [&](const DeviceChange& c) {
        heard.push_back({c, machine->FindDisk(1) != nullptr, machine->FindVolume('E') != nullptr, tree.NodeCount()});
    });
    ASSERT_TRUE(ReplugDisk(*machine, 1));

    const uint32_t letters = (1u << ('E' - 'A')) | (1u << ('F' - 'A'));
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[0].change.arrival);
    EXPECT_EQ(heard[0].change.disks, std::vector<int>{1});
    EXPECT_EQ(heard[0].change.unitMask, letters);
    EXPECT_FALSE(heard[0].diskPresent);  // the removal is complete when it is heard
    EXPECT_FALSE(heard[0].volumePresent);
    EXPECT_LT(heard[0].nodes, nodes);
    EXPECT_TRUE(heard[1].change.arrival);
    EXPECT_EQ(heard[1].change.disks, std::vector<int>{1});
    EXPECT_EQ(heard[1].change.unitMask, letters);
    EXPECT_TRUE(heard[1].diskPresent);
    EXPECT_EQ(heard[1].nodes, nodes);

    Disk* after = machine->FindDisk(1);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(SerialOf(*after), "FRZ0000000002");
    EXPECT_EQ(after->Drive().Config().model, "KORVANE KS2 128GB");
    uint8_t read[512] = {};
    after->Drive().ReadSectors(1000, 1, read);
    EXPECT_EQ(std::memcmp(read, sector, sizeof read), 0);
    EXPECT_EQ(after->Drive().Security(), SecurityState::Disabled);  // no longer frozen
    EXPECT_EQ(machine->FindVolume('E')->DiskNumber(), 1);
    EXPECT_EQ(machine->FindVolume('F')->DiskNumber(), 1);
    ASSERT_TRUE(tree.Storage(1).has_value());
    EXPECT_EQ(tree.Storage(1)->busType, facts->busType);
    EXPECT_EQ(tree.Storage(1)->serial, facts->serial);
    // The system disk never moved.
    EXPECT_EQ(SerialOf(*machine->FindDisk(0)), "SYS0000000001");
    EXPECT_NE(machine->FindVolume('C'), nullptr);
}

TEST_F(ReplugTest, ASetPasswordLocksTheDriveAgainAndAnAbsentDiskIsNoReplug) {
    DriveConfig locked;
    locked.serial = "PWD0000000003";
    locked.sectors = 1 << 16;
    locked.userPassword = "secret";
    PlugDevices(*machine, MachineBuilder().Disk(3, BusType::Sata, locked).Plan());
    // A password set and the drive unlocked: re-plugged, it comes back locked.
    ASSERT_EQ(machine->FindDisk(3)->Drive().Security(), SecurityState::Enabled);
    ASSERT_TRUE(ReplugDisk(*machine, 3));
    EXPECT_EQ(machine->FindDisk(3)->Drive().Security(), SecurityState::Locked);

    int heard = 0;
    AddDeviceChangeListener(*machine, [&](const DeviceChange&) { ++heard; });
    EXPECT_FALSE(ReplugDisk(*machine, 7));
    EXPECT_EQ(heard, 0);
}

}  // namespace

// A program's threads look disks and volumes up (a test reading the raw drive, a file opened on
// a volume) while another thread plugs and unplugs devices: the look-ups see a whole list every
// time, and a disk found before its removal stays usable.
TEST_F(ReplugTest, LookUpsOnAnotherThreadWhileDevicesArriveAndLeave) {
    Disk* const kept = machine->FindDisk(0);
    std::atomic<bool> done{false};
    std::atomic<int> lookUps{0};
    std::thread reader([&] {
        while (!done.load()) {
            EXPECT_EQ(machine->FindDisk(0), kept);
            EXPECT_NE(machine->FindVolume('c'), nullptr);
            (void)machine->FindDisk(3);
            for (Disk* d : machine->Disks()) EXPECT_GE(d->Number(), 0);
            EXPECT_GE(machine->Volumes().size(), 1u);
            lookUps.fetch_add(1);
        }
    });
    DriveConfig stick;
    stick.model = "KORVANE KS2 64GB";
    stick.serial = "STK0000000003";
    stick.sectors = 1 << 16;
    for (int round = 0; round < 50; ++round) {
        PlugDevices(*machine, MachineBuilder().Disk(3, BusType::Usb, stick).Volume('G', 3).Plan());
        ASSERT_TRUE(ReplugDisk(*machine, 1));
        ASSERT_TRUE(UnplugDisk(*machine, 3));
    }
    EXPECT_TRUE(test_support::WaitFor([&] { return lookUps.load() > 0; })) << "the reader looked up nothing";
    done = true;
    reader.join();
    EXPECT_EQ(machine->FindDisk(3), nullptr);
    EXPECT_NE(machine->FindDisk(1), nullptr);
}
