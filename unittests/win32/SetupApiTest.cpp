// The configuration manager and SetupAPI over a small device tree: navigation, instance IDs,
// status, typed properties and the failures of absent or oversized ones, machine connections,
// configurations and resource descriptors byte by byte, device information sets, interfaces and
// their paths, the class image list and UUID texts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_setup_testing.h"

namespace {

// Builds a tree node with its instance ID and parent ID; an empty parent puts the node under the
// root. The enumerator name is the ID up to the first backslash: "PCI\VEN_FACE..." gives "PCI",
// reported as 4 bytes with its zero; an ID without a backslash is taken whole, since find returns
// npos.
sim::DeviceNodePlan Node(const std::string& id, const std::string& parent = "") {
    sim::DeviceNodePlan n;
    n.data.instanceId = id;
    n.parent = parent;
    n.data.properties[sim::devprop::kEnumeratorName] = sim::PropertyText(id.substr(0, id.find('\\')));
    return n;
}

// Instance ID of the controller; lookups match it without regard to case.
const char* const kController = "PCI\\VEN_FACE&DEV_0001\\3&1&0&F8";

// Root → controller (two disk children: disk 0 and one without a drive) and a legacy node whose
// instance ID cannot be read.
std::shared_ptr<sim::Machine> SmallTree() {
    using namespace sim;
    // The controller holds the typed properties PropertiesByTypeAndTheirFailures reads and the
    // allocated and boot configurations the resource tests walk.
    DeviceNodePlan controller = Node(kController);
    auto& p = controller.data.properties;
    // "msahci" plus its zero is the 7-byte length both property APIs report.
    p[devprop::kService] = PropertyText("msahci");
    p[devprop::kClass] = PropertyText("hdc");
    p[devprop::kClassGuid] = PropertyText(guids::kHdcClass);
    p[devprop::kUiNumber] = PropertyNumber(2);
    // Read back as the multi-string "a\0bb\0ccc\0" with a closing zero: 2 + 3 + 4 bytes plus 1
    // give the reported length 10.
    p[devprop::kHardwareId] = PropertyList({"a", "bb", "ccc"});
    p[devprop::kBusTypeGuid] = PropertyGuid("{c8ebdfb0-b510-11d0-80e5-00a0c92542e3}");
    // 1500 characters plus the zero need 1501 bytes, more than the 1024- and 64-byte buffers the
    // tests offer.
    p[devprop::kDeviceDesc] = PropertyText(std::string(1500, 'x'));   // too long for a 1024-byte buffer
    // Six descriptors in the order the walk expects: two port ranges, a 2048-byte memory range,
    // IRQ 14, DMA channel 2, and a third port range, the one whose data read is expected to fail.
    controller.data.allocated = std::vector<ResourcePlan>{
        {restype::kIo, 0x1F0, 0x1F7, kPortFlags, 0},          {restype::kIo, 0x3F6, 0x3F6, kPortFlags, 0},
        {restype::kMemory, 0xF000, 0xF7FF, kMemoryFlags32, 0}, {restype::kIrq, 14, 14, 0, 0},
        {restype::kDma, 2, 2, 0, 0},                           {restype::kIo, 0x170, 0x177, kPortFlags, 0x13}};
    // A boot configuration that exists but holds no descriptors; no basic one is given, so asking
    // for it finds none.
    controller.data.boot = std::vector<ResourcePlan>{};

    DeviceNodePlan disk0 = Node("IDE\\DiskAcme\\5&1a2b&0&0.0.0", kController);
    // Only this disk node is tied to a drive, disk 0, so it alone exposes the disk interface and
    // opens as physical drive 0.
    disk0.data.disk = 0;
    disk0.data.properties[devprop::kClass] = PropertyText("DiskDrive");
    disk0.data.properties[devprop::kClassGuid] = PropertyText(guids::kDiskDriveClass);
    disk0.data.properties[devprop::kFriendlyName] = PropertyText("Acme Disk");
    DeviceNodePlan empty = Node("IDE\\DiskReader\\5&1a2b&0&0.1.0", kController);
    empty.data.properties[devprop::kClassGuid] = PropertyText(guids::kDiskDriveClass);
    // The drive-less reader, whose status request fails with CR_NO_SUCH_DEVNODE while its ID and
    // class still read.
    empty.data.statusError = CR_NO_SUCH_DEVNODE;
    // No parent, so a second child of the root, after the controller; its device-ID request fails
    // with CR_REGISTRY_ERROR.
    DeviceNodePlan legacy = Node("ROOT\\LEGACY_X\\0000");
    legacy.data.deviceIdError = CR_REGISTRY_ERROR;

    DriveConfig drive;
    drive.sectors = 8192;
    return MachineBuilder()
        .Disk(0, BusType::Sata, drive)
        .Volume('C', 0)
        .TreeNode(controller)
        .TreeNode(disk0)
        .TreeNode(empty)
        .TreeNode(legacy)
        .Build();
}

// Records a failed lookup as a test failure and then returns 0, so the caller goes on with an
// invalid node.
DEVINST Locate(const char* id) {
    DEVINST d = 0;
    EXPECT_EQ(CM_Locate_DevNodeA(&d, const_cast<char*>(id), 0), CR_SUCCESS) << id;
    return d;
}

class ConfigManager : public ::testing::Test {
protected:
    sim::ScopedVirtualClock clock_;
    // Members build in declaration order, so the virtual clock is installed before the tree is
    // built and removed after it is gone.
    sim::ScopedMachine machine_{SmallTree()};
};

TEST_F(ConfigManager, WalksTheTreeInOrder) {
    // `none` starts at 77 so the check after a failed sibling request shows the output is set to 0
    // on failure.
    DEVINST root = 0, controller = 0, legacy = 0, disk = 0, reader = 0, none = 77;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), CR_SUCCESS);
    ASSERT_EQ(CM_Get_Child(&controller, root, 0), CR_SUCCESS);
    EXPECT_EQ(controller, Locate("pci\\ven_face&dev_0001\\3&1&0&f8"));   // IDs match without regard to case
    // Root children come in the order the nodes were added: controller, then legacy.
    ASSERT_EQ(CM_Get_Sibling(&legacy, controller, 0), CR_SUCCESS);
    EXPECT_EQ(CM_Get_Sibling(&none, legacy, 0), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(none, 0u);
    ASSERT_EQ(CM_Get_Child_Ex(&disk, controller, 0, nullptr), CR_SUCCESS);
    ASSERT_EQ(CM_Get_Sibling_Ex(&reader, disk, 0, nullptr), CR_SUCCESS);
    // A disk node is a leaf.
    EXPECT_EQ(CM_Get_Child(&none, disk, 0), CR_NO_SUCH_DEVNODE);
    DEVINST parent = 0;
    ASSERT_EQ(CM_Get_Parent(&parent, reader, 0), CR_SUCCESS);
    EXPECT_EQ(parent, controller);
    EXPECT_EQ(CM_Get_Parent(&parent, root, 0), CR_NO_SUCH_DEVNODE);

    // Each call in the table runs while the array is initialized, in order, before any result is
    // compared.
    const struct {
        CONFIGRET got;
        CONFIGRET want;
    } failures[] = {
        {CM_Get_Child(nullptr, root, 0), CR_INVALID_POINTER},
        {CM_Get_Child(&none, root, 1), CR_INVALID_FLAG},
        {CM_Get_Child(&none, 0xBAD, 0), CR_INVALID_DEVNODE},
        {CM_Locate_DevNodeA(&none, const_cast<char*>("PCI\\NO\\SUCH"), 0), CR_NO_SUCH_DEVNODE},
        {CM_Locate_DevNodeA(&none, nullptr, 0x8), CR_INVALID_FLAG},
        {CM_Get_Child_Ex(&none, root, 0, reinterpret_cast<HMACHINE>(0x1234)), CR_INVALID_POINTER},
    };
    for (const auto& f : failures) EXPECT_EQ(f.got, f.want);
}

TEST_F(ConfigManager, DeviceIdsAndStatus) {
    const DEVINST disk = Locate("IDE\\DiskAcme\\5&1a2b&0&0.0.0");
    const std::string id = "IDE\\DiskAcme\\5&1a2b&0&0.0.0";
    char buffer[64];
    ULONG length = 0;
    ASSERT_EQ(CM_Get_Device_ID_Size(&length, disk, 0), CR_SUCCESS);
    // The size counts characters only, not the terminating zero.
    EXPECT_EQ(length, id.size());
    // Room for the zero; exactly the characters (no zero); too few (cut).
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_EQ(CM_Get_Device_IDA(disk, buffer, sizeof buffer, 0), CR_SUCCESS);
    EXPECT_EQ(std::string(buffer), id);
    std::memset(buffer, '#', sizeof buffer);
    // A buffer of exactly the character count succeeds without writing the zero, so the byte after
    // the ID keeps its '#'.
    ASSERT_EQ(CM_Get_Device_ID_ExA(disk, buffer, static_cast<ULONG>(id.size()), 0, nullptr), CR_SUCCESS);
    EXPECT_EQ(buffer[id.size()], '#');
    std::memset(buffer, '#', sizeof buffer);
    // Five bytes fail with CR_BUFFER_SMALL yet still receive the first five characters,
    // unterminated; the sixth byte keeps its '#'.
    EXPECT_EQ(CM_Get_Device_IDA(disk, buffer, 5, 0), CR_BUFFER_SMALL);
    EXPECT_EQ(std::string(buffer, 6), "IDE\\D#");

    // A node whose ID cannot be read, and one whose status cannot.
    DEVINST root = 0, controller = 0, legacy = 0;
    // The legacy node is reached by its position in the tree rather than through Locate.
    CM_Locate_DevNodeA(&root, nullptr, 0);
    CM_Get_Child(&controller, root, 0);
    CM_Get_Sibling(&legacy, controller, 0);
    EXPECT_EQ(CM_Get_Device_IDA(legacy, buffer, sizeof buffer, 0), CR_REGISTRY_ERROR);
    ULONG status = 0, problem = 0;
    ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, disk, 0), CR_SUCCESS);
    EXPECT_EQ(status, DN_DRIVER_LOADED | DN_STARTED | DN_DISABLEABLE | DN_NT_ENUMERATOR | DN_NT_DRIVER);
    EXPECT_EQ(problem, 0u);
    const DEVINST reader = Locate("IDE\\DiskReader\\5&1a2b&0&0.1.0");
    EXPECT_EQ(CM_Get_DevNode_Status_Ex(&status, &problem, reader, 0, nullptr), CR_NO_SUCH_DEVNODE);
    EXPECT_EQ(CM_Get_DevNode_Status(nullptr, &problem, disk, 0), CR_INVALID_POINTER);
}

TEST_F(ConfigManager, PropertiesByTypeAndTheirFailures) {
    const DEVINST controller = Locate(kController);
    struct Case {
        ULONG property;
        ULONG bufferSize;
        CONFIGRET result;
        // type stays 0 when the call fails before reporting one; length is *pulLength after the
        // call, which for a refused property code is the buffer size passed in.
        ULONG type;      // when the result gives one
        ULONG length;    // *pulLength afterwards
    } cases[] = {
        {CM_DRP_SERVICE, 1024, CR_SUCCESS, REG_SZ, 7},
        {CM_DRP_UI_NUMBER, 1024, CR_SUCCESS, REG_DWORD, 4},
        {CM_DRP_HARDWAREID, 1024, CR_SUCCESS, REG_MULTI_SZ, 10},
        {CM_DRP_BUSTYPEGUID, 1024, CR_SUCCESS, REG_BINARY, 16},
        {CM_DRP_ENUMERATOR_NAME, 1024, CR_SUCCESS, REG_SZ, 4},
        {CM_DRP_FRIENDLYNAME, 1024, CR_NO_SUCH_VALUE, 0, 0},
        {CM_DRP_ADDRESS, 1024, CR_NO_SUCH_VALUE, 0, 0},
        {CM_DRP_DEVICEDESC, 1024, CR_BUFFER_SMALL, REG_SZ, 1501},
        {CM_DRP_SERVICE, 3, CR_BUFFER_SMALL, REG_SZ, 7},
        {CM_DRP_SERVICE, 0, CR_BUFFER_SMALL, REG_SZ, 7},
        {0x04, 1024, CR_INVALID_PROPERTY, 0, 1024},
        {CM_DRP_MAX + 1, 1024, CR_INVALID_PROPERTY, 0, 1024},
        {0, 1024, CR_INVALID_PROPERTY, 0, 1024},
    };
    // A fresh zeroed buffer for each case; a bufferSize of 0 passes a null buffer.
    for (const Case& c : cases) {
        std::vector<char> buffer(1024, 0);
        ULONG type = 0, length = c.bufferSize;
        const CONFIGRET r = CM_Get_DevNode_Registry_Property_ExA(controller, c.property, &type,
                                                                  c.bufferSize ? buffer.data() : nullptr, &length, 0,
                                                                  nullptr);
        EXPECT_EQ(r, c.result) << c.property << "/" << c.bufferSize;
        EXPECT_EQ(type, c.type) << c.property;
        // On CR_BUFFER_SMALL the length becomes the size needed, such as 7 for "msahci" with a
        // 3-byte or absent buffer, and the type is still given.
        EXPECT_EQ(length, c.length) << c.property << "/" << c.bufferSize;
        if (c.property == CM_DRP_HARDWAREID) {
            EXPECT_EQ(std::memcmp(buffer.data(), "a\0bb\0ccc\0", 10), 0);
        }
        if (c.property == CM_DRP_UI_NUMBER) {
            // The REG_DWORD value 2 is little-endian, so its first byte is 2.
            EXPECT_EQ(buffer[0], 2);
        }
    }
    // A null buffer with a nonzero length is refused, and so is a null length pointer.
    ULONG length = 8;
    EXPECT_EQ(CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_SERVICE, nullptr, nullptr, &length, 0),
              CR_INVALID_POINTER);
    EXPECT_EQ(CM_Get_DevNode_Registry_PropertyA(controller, CM_DRP_SERVICE, nullptr, nullptr, nullptr, 0),
              CR_INVALID_POINTER);
}

TEST_F(ConfigManager, MachineConnections) {
    // Connections opened by this test are counted against the number already open.
    const size_t open = win32::testing::ConnectedMachineCount();
    HMACHINE local = nullptr, named = nullptr, other = nullptr;
    EXPECT_EQ(CM_Connect_MachineA(nullptr, &local), CR_SUCCESS);
    // "\\workstation-01" connects; "\\FILESERVER" is well-formed but unavailable; the same name
    // without its leading backslashes is invalid, and a failed connect leaves the handle null.
    EXPECT_EQ(CM_Connect_MachineA("\\\\workstation-01", &named), CR_SUCCESS);
    EXPECT_EQ(CM_Connect_MachineA("\\\\FILESERVER", &other), CR_MACHINE_UNAVAILABLE);
    EXPECT_EQ(CM_Connect_MachineA("WORKSTATION-01", &other), CR_INVALID_MACHINENAME);
    EXPECT_EQ(other, nullptr);
    // Two connections succeeded, local and named.
    EXPECT_EQ(win32::testing::ConnectedMachineCount(), open + 2);
    DEVINST root = 0, child = 0;
    ASSERT_EQ(CM_Locate_DevNode_ExA(&root, nullptr, 0, named), CR_SUCCESS);
    EXPECT_EQ(CM_Get_Child_Ex(&child, root, 0, named), CR_SUCCESS);
    EXPECT_EQ(CM_Disconnect_Machine(named), CR_SUCCESS);
    // Once disconnected the handle is refused, both for tree calls and for a second disconnect.
    EXPECT_EQ(CM_Get_Child_Ex(&child, root, 0, named), CR_INVALID_POINTER);   // a connection that ended
    EXPECT_EQ(CM_Disconnect_Machine(named), CR_INVALID_POINTER);
    EXPECT_EQ(CM_Disconnect_Machine(local), CR_SUCCESS);
    // Disconnecting both brings the count back, so none is left open.
    EXPECT_EQ(win32::testing::ConnectedMachineCount(), open);
}

TEST(ConfigManagerFaults, RefusedConnectionAndFailedReenumeration) {
    sim::ScopedVirtualClock clock;
    sim::DeviceTreePlan tree;
    // Connecting fails with CR_ACCESS_DENIED and re-enumeration with CR_FAILURE, while locating
    // the root still succeeds.
    tree.connectError = CR_ACCESS_DENIED;
    tree.reenumerateError = CR_FAILURE;
    sim::ScopedMachine machine(sim::MachineBuilder().Tree(tree).Build());
    // Starts non-null so the check shows a refused connection clears the output.
    HMACHINE m = reinterpret_cast<HMACHINE>(0x99);
    EXPECT_EQ(CM_Connect_MachineA(nullptr, &m), CR_ACCESS_DENIED);
    EXPECT_EQ(m, nullptr);
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
    EXPECT_EQ(CM_Reenumerate_DevNode(root, CM_REENUMERATE_SYNCHRONOUS), CR_FAILURE);
    // An unknown flag is reported as CR_INVALID_FLAG rather than as the planned CR_FAILURE.
    EXPECT_EQ(CM_Reenumerate_DevNode(root, 0x10), CR_INVALID_FLAG);
}

// The walk of an allocated configuration as a caller reads it: one 68-byte buffer, the packed
// port/memory header over every descriptor.
TEST_F(ConfigManager, ResourceDescriptorsOfTheAllocatedConfiguration) {
    // Handles opened by the walk are counted against the number open before it.
    const size_t before = win32::testing::OpenConfigHandleCount();
    const DEVINST controller = Locate(kController);
    LOG_CONF conf = 0;
    ASSERT_EQ(CM_Get_First_Log_Conf(&conf, controller, ALLOC_LOG_CONF), CR_SUCCESS);
    ASSERT_NE(conf, 0u);
    struct Seen {
        RESOURCEID type;
        CONFIGRET read;
        std::vector<uint8_t> data;
    };
    std::vector<Seen> seen;
    // The first step starts from the configuration handle itself; each later step starts from the
    // previous descriptor, which is freed once its successor is in hand; the configuration handle
    // is freed only with CM_Free_Log_Conf_Handle.
    RES_DES current = conf, next = 0;
    RESOURCEID type = 0;
    // The walk ends at the first call that does not succeed, after the sixth descriptor.
    while (CM_Get_Next_Res_Des(&next, current, ResType_All, &type, 0) == CR_SUCCESS) {
        Seen s;
        s.type = type;
        // 68 bytes filled with 0xEE: any byte the read does not write keeps that value.
        s.data.assign(68, 0xEE);
        s.read = CM_Get_Res_Des_Data(next, s.data.data(), 68, 0);
        seen.push_back(s);
        if (current != conf) {
            EXPECT_EQ(CM_Free_Res_Des_Handle(current), CR_SUCCESS);
        }
        current = next;
    }
    // The last descriptor is the one handle the loop did not free.
    EXPECT_EQ(CM_Free_Res_Des_Handle(current), CR_SUCCESS);
    EXPECT_EQ(CM_Free_Log_Conf_Handle(conf), CR_SUCCESS);
    // Back to the starting count: every handle the walk opened was freed.
    EXPECT_EQ(win32::testing::OpenConfigHandleCount(), before);

    ASSERT_EQ(seen.size(), 6u);
    const RESOURCEID types[] = {ResType_IO, ResType_IO, ResType_Mem, ResType_IRQ, ResType_DMA, ResType_IO};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(seen[i].type, types[i]) << i;
    IO_DES io;
    std::memcpy(&io, seen[0].data.data(), sizeof io);
    // IOD_Count 0: only the header is filled, no range list follows it.
    EXPECT_EQ(io.IOD_Count, 0u);
    EXPECT_EQ(io.IOD_Type, IOType_Range);
    EXPECT_EQ(io.IOD_Alloc_Base, 0x1F0u);
    EXPECT_EQ(io.IOD_Alloc_End, 0x1F7u);
    EXPECT_EQ(io.IOD_DesFlags, fIOD_IO | fIOD_16_BIT_DECODE);
    EXPECT_EQ(seen[0].data[sizeof(IO_DES)], 0xEE);   // nothing beyond the header is written
    MEM_DES mem;
    std::memcpy(&mem, seen[2].data.data(), sizeof mem);
    EXPECT_EQ(mem.MD_Type, MType_Range);
    // 0xF7FF - 0xF000 + 1 = 0x800 = 2048 bytes.
    EXPECT_EQ(mem.MD_Alloc_End - mem.MD_Alloc_Base + 1, 2048u);
    EXPECT_EQ(mem.MD_Flags & fMD_32, fMD_32);
    IRQ_DES irq;
    std::memcpy(&irq, seen[3].data.data(), sizeof irq);
    EXPECT_EQ(irq.IRQD_Alloc_Num, 14u);
    DMA_DES dma;
    std::memcpy(&dma, seen[4].data.data(), sizeof dma);
    EXPECT_EQ(dma.DD_Alloc_Chan, 2u);
    // The sixth descriptor is still reached by the walk, but reading its data fails.
    EXPECT_EQ(seen[5].read, CR_FAILURE);   // the descriptor whose data read fails
}

TEST_F(ConfigManager, ConfigurationsByKindTypeAndBufferSize) {
    const DEVINST controller = Locate(kController), disk = Locate("IDE\\DiskAcme\\5&1a2b&0&0.0.0");
    LOG_CONF conf = 0;
    // With a null output the call only answers whether an allocated configuration exists.
    EXPECT_EQ(CM_Get_First_Log_Conf(nullptr, controller, ALLOC_LOG_CONF), CR_SUCCESS);   // exists
    // The disk node has no allocated configuration, and the controller has no basic one.
    EXPECT_EQ(CM_Get_First_Log_Conf(&conf, disk, ALLOC_LOG_CONF), CR_NO_MORE_LOG_CONF);
    EXPECT_EQ(CM_Get_First_Log_Conf(&conf, controller, BASIC_LOG_CONF), CR_NO_MORE_LOG_CONF);
    EXPECT_EQ(CM_Get_First_Log_Conf(&conf, controller, 0x8), CR_INVALID_FLAG);

    // The boot configuration is there and empty.
    ASSERT_EQ(CM_Get_First_Log_Conf(&conf, controller, BOOT_LOG_CONF), CR_SUCCESS);
    RES_DES rd = 0;
    RESOURCEID type = 0;
    // The boot configuration holds no descriptor and is the only one of its kind.
    EXPECT_EQ(CM_Get_Next_Res_Des(&rd, conf, ResType_All, &type, 0), CR_NO_MORE_RES_DES);
    LOG_CONF other = 0;
    EXPECT_EQ(CM_Get_Next_Log_Conf(&other, conf, 0), CR_NO_MORE_LOG_CONF);
    EXPECT_EQ(CM_Free_Log_Conf_Handle(conf), CR_SUCCESS);

    // Only the memory descriptors; its size; a buffer too small; handles of the wrong kind.
    ASSERT_EQ(CM_Get_First_Log_Conf_Ex(&conf, controller, ALLOC_LOG_CONF, nullptr), CR_SUCCESS);
    // With a specific type the type pointer may be null; the controller has a single memory
    // descriptor.
    ASSERT_EQ(CM_Get_Next_Res_Des(&rd, conf, ResType_Mem, nullptr, 0), CR_SUCCESS);
    RES_DES after = 0;
    EXPECT_EQ(CM_Get_Next_Res_Des(&after, rd, ResType_Mem, nullptr, 0), CR_NO_MORE_RES_DES);
    // With ResType_All the type pointer is required.
    EXPECT_EQ(CM_Get_Next_Res_Des(&after, conf, ResType_All, nullptr, 0), CR_INVALID_POINTER);
    // 0x55 is refused as a resource ID.
    EXPECT_EQ(CM_Get_Next_Res_Des(&after, conf, 0x55, &type, 0), CR_INVALID_RESOURCEID);
    ULONG size = 0;
    ASSERT_EQ(CM_Get_Res_Des_Data_Size(&size, rd, 0), CR_SUCCESS);
    // The data is exactly one MEM_DES, so the 20-byte buffer below is refused.
    EXPECT_EQ(size, sizeof(MEM_DES));
    uint8_t small[20];
    EXPECT_EQ(CM_Get_Res_Des_Data(rd, small, sizeof small, 0), CR_BUFFER_SMALL);
    EXPECT_EQ(CM_Get_Res_Des_Data(rd, nullptr, 68, 0), CR_INVALID_POINTER);
    // Each free call refuses a handle of the other kind, and a descriptor handle freed once is
    // refused afterwards, by free and by data reads alike.
    EXPECT_EQ(CM_Free_Log_Conf_Handle(rd), CR_INVALID_LOG_CONF);
    EXPECT_EQ(CM_Free_Res_Des_Handle(conf), CR_INVALID_RES_DES);
    EXPECT_EQ(CM_Free_Res_Des_Handle(rd), CR_SUCCESS);
    EXPECT_EQ(CM_Free_Res_Des_Handle(rd), CR_INVALID_RES_DES);
    EXPECT_EQ(CM_Get_Res_Des_Data(rd, small, sizeof small, 0), CR_INVALID_RES_DES);
    EXPECT_EQ(CM_Free_Log_Conf_Handle(conf), CR_SUCCESS);
}

// ---- SetupAPI ----

class SetupApi : public ConfigManager {
protected:
    // Every SetupApi test must destroy each device information set it opens; the count at teardown
    // must equal the count when the fixture was built.
    void TearDown() override { EXPECT_EQ(win32::testing::OpenDeviceInfoSetCount(), sets_); }
    // Read at construction, after ConfigManager's members have built the tree.
    size_t sets_ = win32::testing::OpenDeviceInfoSetCount();
};

std::vector<std::string> InstanceIds(HDEVINFO set) {
    std::vector<std::string> ids;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // Indexes rise from 0 until the enumeration fails.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        char id[200];
        DWORD needed = 0;
        EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &info, id, sizeof id, &needed));
        // The needed size counts the terminating zero.
        EXPECT_EQ(needed, std::strlen(id) + 1);
        ids.push_back(id);
    }
    // The loop must end on ERROR_NO_MORE_ITEMS, not on another failure; an empty set yields no IDs
    // and this same error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    return ids;
}

TEST_F(SetupApi, DeviceSetsByClassEnumeratorAndInterface) {
    const struct {
        const GUID* guid;
        const char* enumerator;
        DWORD flags;
        std::vector<std::string> ids;
    } cases[] = {
        {&GUID_DEVCLASS_DISKDRIVE, nullptr, DIGCF_PRESENT,
         {"IDE\\DiskAcme\\5&1a2b&0&0.0.0", "IDE\\DiskReader\\5&1a2b&0&0.1.0"}},
        {&GUID_DEVCLASS_HDC, nullptr, DIGCF_PRESENT, {kController}},
        {&GUID_DEVCLASS_USB, nullptr, DIGCF_PRESENT, {}},
        {nullptr, "ide", DIGCF_ALLCLASSES, {"IDE\\DiskAcme\\5&1a2b&0&0.0.0", "IDE\\DiskReader\\5&1a2b&0&0.1.0"}},
        {nullptr, "root\\legacy_x\\0000", DIGCF_ALLCLASSES, {"ROOT\\LEGACY_X\\0000"}},
        {&GUID_DEVINTERFACE_DISK, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, {"IDE\\DiskAcme\\5&1a2b&0&0.0.0"}},
        {&GUID_DEVINTERFACE_DISK, "IDE\\DISKACME\\5&1A2B&0&0.0.0", DIGCF_DEVICEINTERFACE,
         {"IDE\\DiskAcme\\5&1a2b&0&0.0.0"}},
        {&GUID_DEVINTERFACE_DISK, "IDE", DIGCF_DEVICEINTERFACE, {}},
        {&GUID_DEVINTERFACE_USB_HUB, nullptr, DIGCF_DEVICEINTERFACE, {}},
    };
    // Class sets list nodes by class GUID; an enumerator matches without regard to case and may be
    // a whole instance ID; interface sets list only nodes exposing the interface, so the
    // drive-less reader is absent, and a partial instance ID such as "IDE" selects nothing.
    for (const auto& c : cases) {
        HDEVINFO set = SetupDiGetClassDevsA(c.guid, c.enumerator, nullptr, c.flags);
        ASSERT_NE(set, INVALID_HANDLE_VALUE);
        EXPECT_EQ(InstanceIds(set), c.ids) << (c.enumerator ? c.enumerator : "");
        EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    }
    // Every node, the root included.
    HDEVINFO all = SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_PRESENT);
    // Five nodes: root, controller, both disk nodes and the legacy node.
    EXPECT_EQ(InstanceIds(all).size(), 5u);
    SetupDiDestroyDeviceInfoList(all);
    // Cleared so the check below shows the error comes from this call.
    SetLastError(0);
    // A null class GUID without DIGCF_ALLCLASSES is refused.
    EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_PRESENT), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The set destroyed above is now an invalid handle.
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(all));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SetupApi, InterfaceDetailGivesAnOpenableDevicePath) {
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    // 28 is not the structure's size, so the call refuses the buffer.
    data.cbSize = 28;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &data));
    EXPECT_EQ(data.InterfaceClassGuid, GUID_DEVINTERFACE_DISK);
    EXPECT_EQ(data.Flags, SPINT_ACTIVE);
    // The set holds a single disk interface, at index 0.
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 1, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    // Fetched again so `data` holds a valid interface after the failed call.
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, 0, &data));

    // Expected path: the instance ID lower-cased with backslashes turned into '#', followed by the
    // disk interface GUID.
    const std::string path = "\\\\?\\ide#diskacme#5&1a2b&0&0.0.0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    DWORD needed = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &needed, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The detail block is the 4-byte cbSize field followed by the path and its zero.
    EXPECT_EQ(needed, 4 + path.size() + 1);
    std::vector<char> block(needed);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
    detail->cbSize = 5;   // the 32-bit size is refused by a 64-bit system
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // One byte short of the needed size still fails.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // The optional devinfo output is filled with the interface's node and class.
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, needed, nullptr, &info));
    EXPECT_EQ(std::string(detail->DevicePath), path);
    EXPECT_EQ(info.DevInst, Locate("IDE\\DiskAcme\\5&1a2b&0&0.0.0"));
    EXPECT_EQ(info.ClassGuid, GUID_DEVCLASS_DISKDRIVE);

    // The path, and the path the system builds from the instance ID, open physical drive 0.
    for (const char* p : {path.c_str(), "\\\\?\\IDE#DiskAcme#5&1a2b&0&0.0.0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"}) {
        HANDLE h = CreateFileA(p, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << p;
        STORAGE_DEVICE_NUMBER number{};
        DWORD got = 0;
        ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr));
        EXPECT_EQ(number.DeviceNumber, 0u);
        CloseHandle(h);
    }
    // A class path (not an interface) and the drive-less reader's path do not open.
    for (const char* p : {"\\\\?\\IDE#DiskAcme#5&1a2b&0&0.0.0#{4d36e96a-e325-11ce-bfc1-08002be10318}",
                          "\\\\?\\IDE#DiskReader#5&1a2b&0&0.1.0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}"}) {
        EXPECT_EQ(CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApi, PropertiesFailAsWindowsFailsThem) {
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_HDC, nullptr, nullptr, DIGCF_PRESENT);
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // The HDC class set holds only the controller, at index 0.
    ASSERT_TRUE(SetupDiEnumDeviceInfo(set, 0, &info));
    struct Case {
        DWORD property;
        DWORD size;
        // required is what the call writes to its required-size output.
        long error;      // 0: succeeds
        DWORD required;
    } cases[] = {
        {SPDRP_SERVICE, 64, 0, 7},
        {SPDRP_UI_NUMBER, 64, 0, 4},
        {SPDRP_FRIENDLYNAME, 64, ERROR_INVALID_DATA, 0},
        {SPDRP_SERVICE, 6, ERROR_INSUFFICIENT_BUFFER, 7},
        {SPDRP_DEVICEDESC, 64, ERROR_INSUFFICIENT_BUFFER, 1501},
        {0x03, 64, ERROR_INVALID_REG_PROPERTY, 0},
        {SPDRP_MAXIMUM_PROPERTY, 64, ERROR_INVALID_REG_PROPERTY, 0},
    };
    // A property the node lacks fails with ERROR_INVALID_DATA and 0 required bytes, where the
    // configuration-manager call gives CR_NO_SUCH_VALUE; a 6-byte buffer for the 7-byte service
    // fails but still reports 7.
    for (const Case& c : cases) {
        BYTE buffer[64] = {};
        DWORD type = 0, required = 0;
        const BOOL ok = SetupDiGetDeviceRegistryPropertyA(set, &info, c.property, &type, buffer, c.size, &required);
        EXPECT_EQ(ok != FALSE, c.error == 0) << c.property;
        if (c.error != 0) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.property;
        }
        EXPECT_EQ(required, c.required) << c.property;
    }
    SP_DEVINFO_DATA stranger = info;
    // A DevInst that is not in the set makes the devinfo data invalid for it.
    stranger.DevInst = 999;
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyA(set, &stranger, SPDRP_SERVICE, nullptr, nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    char small[8];
    // An 8-byte buffer cannot hold the controller ID; the required size counts its zero.
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &info, small, sizeof small, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, std::strlen(kController) + 1);
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(SetupApi, ClassImageListAndUuids) {
    const size_t lists = win32::testing::OpenClassImageListCount();
    SP_CLASSIMAGELIST_DATA images{};
    images.cbSize = 12;   // the 32-bit size is refused by a 64-bit system
    EXPECT_FALSE(SetupDiGetClassImageList(&images));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    images.cbSize = sizeof images;
    ASSERT_TRUE(SetupDiGetClassImageList(&images));
    // The list counts as open until destroyed.
    EXPECT_EQ(win32::testing::OpenClassImageListCount(), lists + 1);
    int index = -1;
    ASSERT_TRUE(SetupDiGetClassImageIndex(&images, &GUID_DEVCLASS_DISKDRIVE, &index));
    // The disk drive class has image index 3 in this list.
    EXPECT_EQ(index, 3);
    const GUID unknown = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    EXPECT_FALSE(SetupDiGetClassImageIndex(&images, &unknown, &index));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_CLASS));
    EXPECT_TRUE(SetupDiDestroyClassImageList(&images));
    // After destroy the list no longer answers lookups, and the open count falls back.
    EXPECT_FALSE(SetupDiGetClassImageIndex(&images, &GUID_DEVCLASS_DISKDRIVE, &index));
    EXPECT_EQ(win32::testing::OpenClassImageListCount(), lists);

    UUID uuid{};
    // Parses the form without braces; upper-case hex is accepted.
    EXPECT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>("4D36E967-E325-11CE-BFC1-08002BE10318")), &uuid),
              RPC_S_OK);
    EXPECT_EQ(uuid, GUID_DEVCLASS_DISKDRIVE);
    // Rejected: braces, one digit short, a wrong separator, and the empty string.
    for (const char* bad : {"{4d36e967-e325-11ce-bfc1-08002be10318}", "4d36e967-e325-11ce-bfc1-08002be1031",
                            "4d36e967xe325-11ce-bfc1-08002be10318", ""})
        EXPECT_EQ(UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(bad)), &uuid), RPC_S_INVALID_STRING_UUID)
            << bad;
    EXPECT_EQ(UuidFromStringA(nullptr, &uuid), RPC_S_OK);
    EXPECT_EQ(uuid, GUID{});
}

}  // namespace
