// Legacy IDE channels and AHCI ports in scans: ports from the channel's own configuration, from
// its parent's (native mode, one block for two channels), the fixed legacy ports of a channel
// without resources, the master flag, the channel number, bus-master ranges and the port and
// device pieces of the drive line.
#include "DiscoveryFixture.h"

namespace {

using namespace discovery_test;

const char* const kPciIde = "PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9";

sim::ResourcePlan IoRange(uint64_t base, uint64_t end) { return {sim::restype::kIo, base, end, sim::kPortFlags, 0}; }

sim::DeviceNodePlan Channel(int index, int uiNumber = -1) {
    sim::DeviceNodePlan n = Controller("PCIIDE\\IDECHANNEL\\4&1&0&" + std::to_string(index), "hdc", "atapi", kPciIde);
    SetNumber(n, sim::devprop::kAddress, static_cast<uint32_t>(index));
    if (uiNumber >= 0) SetNumber(n, sim::devprop::kUiNumber, static_cast<uint32_t>(uiNumber));
    return n;
}

sim::DeviceNodePlan IdeDisk(int disk, int channel, int uiNumber) {
    sim::DeviceNodePlan n = DiskNode("IDE\\DiskPlain\\5&1&0&" + std::to_string(channel) + "." + std::to_string(uiNumber) +
                                         ".0",
                                     "PCIIDE\\IDECHANNEL\\4&1&0&" + std::to_string(channel), disk);
    SetNumber(n, sim::devprop::kUiNumber, static_cast<uint32_t>(uiNumber));
    return n;
}

// Disks 0..n-1 on the IDE bus, each at port = its number, with volume C on disk 0.
sim::MachineBuilder IdeDisks(int count) {
    sim::MachineBuilder b;
    for (int i = 0; i < count; ++i) b.Disk(i, sim::BusType::Ide, PlainSsd());
    b.Volume('C', 0);
    return b;
}

TEST_F(DiscoveryTest, LegacyChannelsWithTheirOwnPorts) {
    UseMachine(IdeDisks(3));   // generated: primary master and slave, secondary master
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 3u);
    const struct {
        const char* line;
        uint64_t command, control;
        uint8_t master;
    } expected[] = {{"ATA  [01F0/A0] PLAIN SSD 64GB PS100", 0x1F0, 0x3F6, 1},
                    {"ATA  [01F0/B0] PLAIN SSD 64GB PS100", 0x1F0, 0x3F6, 0},
                    {"ATA  [0170/A0] PLAIN SSD 64GB PS100", 0x170, 0x376, 1}};
    for (size_t i = 0; i < 3; ++i) {
        const _HARD_DRIVE& d = drives[i];
        EXPECT_EQ(d.ListLine, expected[i].line);
        EXPECT_EQ(d.IdePortsFound, 1);
        EXPECT_EQ(d.IdeCommandBase, expected[i].command);
        EXPECT_EQ(d.IdeControlBase, expected[i].control);
        EXPECT_EQ(d.IdeControlPortCount, 1);
        EXPECT_EQ(d.IsMaster, expected[i].master);
        EXPECT_EQ(d.IdeChannelValid, 1);   // command blocks at or below 1F0h
        EXPECT_EQ(d.IdeChannelNumber, 0);
        EXPECT_EQ(d.ChannelService, "atapi");
        EXPECT_EQ(d.SataPath, 0);
        EXPECT_EQ(d.BusMasterFound, 0);
    }
    EXPECT_EQ(drives[0].PortPath, "0-0-0-0");
    EXPECT_EQ(drives[1].PortPath, "0-1-0-0");
    EXPECT_EQ(drives[2].PortPath, "1-0-0-0");
}

// Channels without resources under a controller without resources: a channel whose UI number
// is 0 gets the legacy ports of its index (from its address); one numbered otherwise gets none.
TEST_F(DiscoveryTest, LegacyPortsOfAChannelWithoutResources) {
    sim::MachineBuilder b = IdeDisks(3);
    b.TreeNode(Controller(kPciIde, "hdc", "pciide"))
        .TreeNode(Channel(0, 0))
        .TreeNode(IdeDisk(0, 0, 0))
        .TreeNode(Channel(1, 0))
        .TreeNode(IdeDisk(1, 1, 0))
        .TreeNode(Channel(2, 5))
        .TreeNode(IdeDisk(2, 2, 0));
    UseMachine(b);
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].ListLine, "ATA  [01F0/A0] PLAIN SSD 64GB PS100");
    EXPECT_EQ(drives[0].IdeControlBase, 0x3F6u);
    EXPECT_EQ(drives[0].ChannelService, "atapi");
    EXPECT_EQ(drives[1].ListLine, "ATA  [0170/B0] PLAIN SSD 64GB PS100");
    EXPECT_EQ(drives[1].IdeControlBase, 0x376u);
    EXPECT_EQ(drives[1].IdeChannelValid, 1);
    EXPECT_EQ(drives[1].IdeChannelNumber, 0);
    EXPECT_EQ(drives[2].IdePortsFound, 0);
    EXPECT_EQ(drives[2].IdeChannelNumber, 5);
    EXPECT_EQ(drives[2].ListLine, "ATA  [AHCI/P0] PLAIN SSD 64GB PS100");
}

// Native mode: both channels' blocks and a bus-master range on the controller.
TEST_F(DiscoveryTest, NativeModePortsFromTheParent) {
    sim::DeviceNodePlan controller = Controller(kPciIde, "hdc", "pciide");
    controller.data.allocated = std::vector<sim::ResourcePlan>{
        IoRange(0xD000, 0xD007), IoRange(0xD100, 0xD103), IoRange(0xD008, 0xD00F), IoRange(0xD104, 0xD107),
        {sim::restype::kMemory, 0xF000, 0xF7FF, sim::kMemoryFlags32, 0}};
    sim::MachineBuilder b = IdeDisks(2);
    b.TreeNode(controller).TreeNode(Channel(0)).TreeNode(IdeDisk(0, 0, 0)).TreeNode(Channel(1)).TreeNode(IdeDisk(1, 1, 1));
    UseMachine(b);
    const std::vector<_HARD_DRIVE> drives = Scan();
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].ListLine, "ATA  [D000/A0] PLAIN SSD 64GB PS100");
    const _HARD_DRIVE& d = drives[1];
    EXPECT_EQ(d.ListLine, "ATA  [D008/B0] PLAIN SSD 64GB PS100");
    EXPECT_EQ(d.IdeControlBase, 0xD104u);
    EXPECT_EQ(d.IdeControlPortCount, 4);
    EXPECT_EQ(d.BusMasterFound, 1);
    EXPECT_EQ(d.BusMasterBase, 0xF000u);
    EXPECT_EQ(d.BusMasterLength, 2048u);
    EXPECT_EQ(d.ChannelService, "pciide");
    EXPECT_EQ(d.IdeChannelValid, 0);   // no UI number, and D008h lies above 1F0h
}

// A disk enumerated on a SCSI adapter takes the channel of its SCSI path id: path 1 gets the
// adapter's second command block; path 2 with two blocks (an index equal to their number) gets no
// ports.
TEST_F(DiscoveryTest, ChannelOfADiskOnAScsiAdapterIsItsPathId) {
    const char* const kAdapter = "PCI\\VEN_FACE&DEV_0A05\\3&1&0&F0";
    for (const uint8_t pathId : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(pathId));
        sim::DeviceNodePlan adapter = Controller(kAdapter, "SCSIAdapter", "SI3124");
        adapter.data.allocated = std::vector<sim::ResourcePlan>{IoRange(0x1F0, 0x1F7), IoRange(0x3F6, 0x3F6), IoRange(0x170, 0x177),
                                                                IoRange(0x376, 0x376)};
        sim::DiskHardwarePlan placed;
        placed.scsiAddress = sim::ScsiAddressPlan{8, 2, pathId, 0, 0};
        sim::MachineBuilder b;
        b.Disk(0, sim::BusType::Scsi, PlainSsd())
            .DiskHardware(0, placed)
            .Volume('C', 0)
            .TreeNode(adapter)
            .TreeNode(DiskNode("SCSI\\Disk&Ven_PLAIN\\5&1&0&000100", kAdapter, 0));
        UseMachine(b);
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.DiskEnumeratorName, "SCSI");
        EXPECT_EQ(d.IdeChannel, pathId);
        if (pathId == 1) {
            EXPECT_EQ(d.IdePortsFound, 1);
            EXPECT_EQ(d.IdeCommandBase, 0x170u);
            EXPECT_EQ(d.IdeControlBase, 0x376u);
            EXPECT_EQ(d.IdeControlPortCount, 1);
            EXPECT_EQ(d.ChannelService, "SI3124");
        } else {
            EXPECT_EQ(d.IdePortsFound, 0);
            EXPECT_EQ(d.IdeCommandBase, 0u);
            EXPECT_EQ(d.IdeControlBase, 0u);
        }
        EXPECT_EQ(d.ListLine,
                  pathId == 1 ? "SCSI [0170/A0] PLAIN SSD 64GB PS100" : "SCSI [----/--] PLAIN SSD 64GB PS100");
    }
}

// One command block on the parent for its channels: the disk's UI number decides master and
// slave when the parent has exactly two children (as far as the walk has come: the disk's own
// channel is the last of them); otherwise the record keeps its master flag.
TEST_F(DiscoveryTest, OneParentBlockForTwoChannels) {
    for (bool third : {false, true}) {
        sim::DeviceNodePlan controller = Controller(kPciIde, "hdc", "pciide");
        controller.data.allocated = std::vector<sim::ResourcePlan>{IoRange(0x1F0, 0x1F7), IoRange(0x3F6, 0x3F6)};
        sim::MachineBuilder b = IdeDisks(1);
        b.TreeNode(controller).TreeNode(Channel(0)).TreeNode(Channel(1));
        if (third) b.TreeNode(Channel(2));
        b.TreeNode(IdeDisk(0, third ? 2 : 1, 1));
        UseMachine(b);
        const _HARD_DRIVE d = ScanOne();
        EXPECT_EQ(d.IdeCommandBase, 0x1F0u);
        EXPECT_EQ(d.IsMaster, third ? 1 : 0) << third;
        EXPECT_EQ(d.IdeChannelValid, 1);
    }
}

// AHCI device pieces: the disk's UI number after "P" (cut to two characters in the line), P0
// when none was read; "AHCI" in the channel's service names the port even for another label.
TEST_F(DiscoveryTest, AhciPortPieces) {
    const char* const kAhci = "PCI\\VEN_FACE&DEV_0A01\\3&1&0&FA";
    sim::DeviceNodePlan disk = DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAhci, 0);
    SetNumber(disk, sim::devprop::kUiNumber, 12);
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0).TreeNode(Controller(kAhci, "hdc", "msahci")).TreeNode(disk);
    UseMachine(b);
    _HARD_DRIVE d = ScanOne();
    EXPECT_EQ(d.ListLine, "SATA [AHCI/P1] PLAIN SSD 64GB PS100");
    EXPECT_EQ(d.ListDevice, "P12");
    EXPECT_EQ(d.ListPort, "AHCI");
    EXPECT_EQ(d.ListBus, "SATA");
    EXPECT_EQ(d.SataPath, 1);

    sim::DeviceNodePlan storahci = Controller(kAhci, "hdc", "storahci");
    SetNumber(storahci, sim::devprop::kUiNumber, 3);
    sim::DiskHardwarePlan raid;
    raid.busType = BusTypeRAID;
    sim::MachineBuilder c;
    c.Disk(0, sim::BusType::Sata, PlainSsd())
        .DiskHardware(0, raid)
        .Volume('C', 0)
        .TreeNode(storahci)
        .TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", kAhci, 0));
    UseMachine(c);
    d = ScanOne();
    EXPECT_EQ(d.ChannelService, "storahci");
    EXPECT_EQ(d.ListLine, "RAID [AHCI/P0] Test Disk PS100");   // the LSILOGIC route does not reach a SATA disk
    EXPECT_EQ(d.SataPath, 1);
}

}  // namespace
