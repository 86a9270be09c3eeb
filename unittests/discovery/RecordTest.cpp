// The drive record's defaults and the port ranges of a devnode's allocated configuration: command
// and control blocks, memory ranges, descriptors of other types, a failing descriptor read and
// the release of every handle.
#include <optional>

#include "DiscoveryFixture.h"
#include "platform/win32/win32_setup_testing.h"

namespace {

using namespace discovery_test;

TEST_F(DiscoveryTest, NewRecordDefaultsKeepTheOsTexts) {
    _HARD_DRIVE drive;
    drive.OsName = "Windows 7";
    drive.OsShortName = "Windows 7 short";
    drive.OsProcessor = "x64";
    drive.CustomerCode = 13;
    drive.NonRotating = 0;
    drive.NominalCapacity = 256;
    drive.ModelNumber = "old";
    drive.DriveLetters = {"C:\\"};
    drive.IdeCommandBase = 0x1F0;
    drive.CurrentTaskFile.bCommandReg = 0xEC;
    drive.IdentifySummary.valid = 1;
    drive.UsbNode.DriverKey = "key";
    Enumerator().InitHardDrive(drive);
    EXPECT_EQ(drive.OsName, "Windows 7");
    EXPECT_EQ(drive.OsShortName, "Windows 7 short");
    EXPECT_EQ(drive.OsProcessor, "x64");
    EXPECT_EQ(drive.CustomerCode, 255);
    EXPECT_EQ(drive.NonRotating, 1);
    EXPECT_EQ(drive.NominalCapacity, -1);
    EXPECT_EQ(drive.ModelNumber, "");
    EXPECT_TRUE(drive.DriveLetters.empty());
    EXPECT_EQ(drive.IdeCommandBase, 0u);
    EXPECT_EQ(drive.CurrentTaskFile.bCommandReg, 0);
    EXPECT_EQ(drive.IdentifySummary.valid, 0);
    EXPECT_EQ(drive.UsbNode.DriverKey, "");
    EXPECT_EQ(drive.UsbNode.Hub, INVALID_HANDLE_VALUE);
}

sim::ResourcePlan Io(uint64_t base, uint64_t end) { return {sim::restype::kIo, base, end, sim::kPortFlags, 0}; }
sim::ResourcePlan Memory(uint64_t base, uint64_t end) { return {sim::restype::kMemory, base, end, sim::kMemoryFlags32, 0}; }

struct Ranges {
    bool found = false;
    _PORT_RANGE_LIST list;
};

class PortResources : public DiscoveryTest {
protected:
    // The ranges of one node's allocated configuration (none when `resources` is absent).
    Ranges Read(std::optional<std::vector<sim::ResourcePlan>> resources) {
        sim::DeviceNodePlan node = Controller("PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9", "hdc", "pciide");
        node.data.allocated = std::move(resources);
        UseMachine(sim::MachineBuilder().TreeNode(node));
        DEVINST devnode = 0;
        EXPECT_EQ(CM_Locate_DevNodeA(&devnode, const_cast<char*>("PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9"), 0), CR_SUCCESS);
        Ranges r;
        r.found = Enumerator().ReadIdePortResources(devnode, ALLOC_LOG_CONF, r.list);
        EXPECT_EQ(win32::testing::OpenConfigHandleCount(), 0u);   // the configuration and every descriptor released
        return r;
    }
};

TEST_F(PortResources, CommandAndControlBlocks) {
    // An 8-port command block, its 1-port control block and a 16-port range (ignored).
    Ranges r = Read(std::vector<sim::ResourcePlan>{Io(0x1F0, 0x1F7), Io(0x3F6, 0x3F6), Io(0xFF00, 0xFF0F)});
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.list.count, 1u);
    EXPECT_EQ(r.list.commandRanges[0].base, 0x1F0u);
    EXPECT_EQ(r.list.commandRanges[0].end, 0x1F7u);
    EXPECT_EQ(r.list.controlRanges[0].base, 0x3F6u);
    EXPECT_EQ(r.list.memoryRange.base, 0u);

    // Two channels; a 4-port control block; a later control block replaces an earlier one.
    r = Read(std::vector<sim::ResourcePlan>{Io(0x1F0, 0x1F7), Io(0x3F6, 0x3F6), Io(0x170, 0x177), Io(0x376, 0x376),
                                            Io(0x374, 0x377)});
    EXPECT_EQ(r.list.count, 2u);
    EXPECT_EQ(r.list.commandRanges[1].base, 0x170u);
    EXPECT_EQ(r.list.controlRanges[1].base, 0x374u);
    EXPECT_EQ(r.list.controlRanges[1].end, 0x377u);

    // A control block before any command block is ignored.
    r = Read(std::vector<sim::ResourcePlan>{Io(0x3F6, 0x3F6), Io(0x1F0, 0x1F7)});
    EXPECT_EQ(r.list.count, 1u);
    EXPECT_EQ(r.list.controlRanges[0].base, 0u);

    // At most eight command blocks are kept.
    std::vector<sim::ResourcePlan> many;
    for (uint64_t i = 0; i < 10; ++i) many.push_back(Io(0xD000 + 16 * i, 0xD007 + 16 * i));
    r = Read(many);
    EXPECT_EQ(r.list.count, 8u);
    EXPECT_EQ(r.list.commandRanges[7].base, 0xD070u);
}

TEST_F(PortResources, MemoryRangesAndOtherDescriptors) {
    // 2 KiB of 32-bit memory is a bus-master range; 1000 bytes is not; interrupt, DMA and bus
    // number descriptors carry no ranges, whatever their bytes would read as.
    Ranges r = Read(std::vector<sim::ResourcePlan>{{sim::restype::kIrq, 14, 14, 0, 0},
                                                   {sim::restype::kDma, 2, 2, 0, 0},
                                                   {sim::restype::kBusNumber, 1, 8, 0, 0},
                                                   Memory(0xF7E16000, 0xF7E167FF),
                                                   Memory(0xF8000000, 0xF80003E7)});
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.list.count, 0u);
    EXPECT_EQ(r.list.memoryRange.base, 0xF7E16000u);
    EXPECT_EQ(r.list.memoryRange.end, 0xF7E167FFu);

    // A descriptor whose data cannot be read ends the walk with what was found before it.
    std::vector<sim::ResourcePlan> broken = {Io(0x1F0, 0x1F7), Io(0x170, 0x177), Io(0x3F6, 0x3F6)};
    broken[1].readError = CR_FAILURE;
    r = Read(broken);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.list.count, 1u);
    EXPECT_EQ(r.list.controlRanges[0].base, 0u);

    // No such configuration; an empty one.
    EXPECT_FALSE(Read(std::nullopt).found);
    EXPECT_FALSE(Read(std::vector<sim::ResourcePlan>{}).found);
}

}  // namespace
