// The storage requests a probe sends to a disk found in the device tree: the storage device
// descriptor with its bus type and texts, the SCSI address, their injected failures, and the
// drive-letter map's device numbers; then hot plug as re-enumeration sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens for read and write with shared read and write access; a path that names no device gives
// INVALID_HANDLE_VALUE, which HotPlugIsSeenByTheNextEnumeration checks after the unplug.
HANDLE OpenDisk(const char* path) { return CreateFileA(path, kReadWrite, kShare, nullptr, OPEN_EXISTING, 0, nullptr); }

// The 256-byte descriptor as QueryStorageDescriptor reads it; empty when the request fails.
std::vector<uint8_t> Descriptor(HANDLE h, DWORD outSize = 256, DWORD* returned = nullptr) {
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    // The vector is always 256 bytes whatever outSize is, so outSize only limits how much the call
    // may write; with outSize 20 the result is still 256 bytes long and its tail stays zero.
    // outSize must not exceed 256.
    std::vector<uint8_t> out(256, 0);
    DWORD got = 0;
    // Any failure gives an empty result and leaves `returned` as the caller set it; the caller
    // reads GetLastError for the cause.
    if (!DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out.data(), outSize, &got, nullptr))
        return {};
    if (returned != nullptr) *returned = got;
    return out;
}

// Copies the fixed part of the descriptor out of the bytes; they must hold at least
// sizeof(STORAGE_DEVICE_DESCRIPTOR), so pass only a non-empty Descriptor result.
STORAGE_DEVICE_DESCRIPTOR Header(const std::vector<uint8_t>& bytes) {
    STORAGE_DEVICE_DESCRIPTOR d;
    std::memcpy(&d, bytes.data(), sizeof d);
    return d;
}

std::string TextAt(const std::vector<uint8_t>& bytes, DWORD offset) {
    // Offset 0 means the descriptor carries no such text and becomes "(none)" for the case tables;
    // any other offset is read as a zero-terminated string inside the 256-byte buffer.
    return offset == 0 ? "(none)" : std::string(reinterpret_cast<const char*>(bytes.data() + offset));
}

// Disk 0 SATA holding C:, disk 1 USB holding E:, disk 2 RAID with given storage facts, disk 3
// SATA without volumes; one injected fault on disk 1 if given.
std::shared_ptr<sim::Machine> Machine(const sim::Fault* usbFault = nullptr) {
    sim::DriveConfig drive;
    // Model, firmware and serial are shared by all four disks, so the tests tell the buses apart
    // by how each one reports the same texts.
    drive.sectors = 1 << 20;
    drive.model = "ACME FAST 7";
    drive.firmware = "AF071234";
    drive.serial = "SER-7";
    sim::DiskHardwarePlan raid;
    // Disk 2's descriptor facts replace the generated ones: DescriptorBusTypesAndTexts expects
    // BusTypeRAID, removable media, no vendor text (given as absent) and the serial with its
    // surrounding spaces kept.
    raid.busType = 8;
    raid.removableMedia = true;
    raid.vendor.given = raid.vendor.absent = true;
    raid.serial.given = true;
    raid.serial.text = "  RAID SERIAL  ";
    sim::ScsiAddressPlan address;
    // An address request that succeeds with Length 0 and port 5; ports generated for the other
    // disks follow the highest given one, so disk 0 gets 6.
    address.length = 0;
    address.port = 5;
    raid.scsiAddress = address;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, drive).Disk(1, sim::BusType::Usb, drive).Disk(2, sim::BusType::Raid, drive);
    b.Disk(3, sim::BusType::Sata, drive).DiskHardware(2, raid).Volume('C', 0).Volume('E', 1);
    // The injected failure belongs to disk 1, and E: lives on disk 1, so requests sent through E:
    // meet it too.
    if (usbFault != nullptr) b.DiskFault(1, *usbFault);
    return b.Build();
}

class Storage : public ::testing::Test {
protected:
    sim::ScopedVirtualClock clock_;
};

TEST_F(Storage, DescriptorBusTypesAndTexts) {
    sim::ScopedMachine machine(Machine());
    const struct {
        const char* path;
        int bus;
        const char* vendor;
        const char* product;
        const char* revision;
        const char* serial;
        BOOLEAN removable;
    } cases[] = {
        {"\\\\.\\PhysicalDrive0", BusTypeSata, "(none)", "ACME FAST 7", "AF071234", "SER-7", 0},
        {"\\\\.\\C:", BusTypeSata, "(none)", "ACME FAST 7", "AF071234", "SER-7", 0},
        {"\\\\.\\PhysicalDrive1", BusTypeUsb, "ACME    ", "FAST 7          ", "1234", "SER-7", 0},
        {"\\\\.\\E:", BusTypeUsb, "ACME    ", "FAST 7          ", "1234", "SER-7", 0},
        {"\\\\.\\PhysicalDrive2", BusTypeRAID, "(none)", "FAST 7          ", "1234", "  RAID SERIAL  ", 1},
    };
    for (const auto& c : cases) {
        // Volume paths are opened as well as physical drives; a volume's requests are answered by
        // the disk holding it, so C: and E: must match disks 0 and 1.
        HANDLE h = OpenDisk(c.path);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << c.path;
        DWORD returned = 0;
        const std::vector<uint8_t> bytes = Descriptor(h, 256, &returned);
        ASSERT_FALSE(bytes.empty()) << c.path;
        const STORAGE_DEVICE_DESCRIPTOR d = Header(bytes);
        // Size equal to the returned count shows the whole descriptor, texts included, was written
        // within the 256 bytes.
        EXPECT_EQ(d.Size, returned) << c.path;
        EXPECT_EQ(d.Version, d.Size) << c.path;
        EXPECT_EQ(d.BusType, c.bus) << c.path;
        EXPECT_EQ(d.RemovableMedia, c.removable) << c.path;
        EXPECT_EQ(d.DeviceType, 0);
        // The same drive texts come back differently per bus: SATA gives no vendor and the whole
        // model as product, USB splits the model into a space-padded vendor and product, RAID
        // shows the same product, and both keep only the last four firmware characters as
        // revision.
        EXPECT_EQ(TextAt(bytes, d.VendorIdOffset), c.vendor) << c.path;
        EXPECT_EQ(TextAt(bytes, d.ProductIdOffset), c.product) << c.path;
        EXPECT_EQ(TextAt(bytes, d.ProductRevisionOffset), c.revision) << c.path;
        EXPECT_EQ(TextAt(bytes, d.SerialNumberOffset), c.serial) << c.path;
        CloseHandle(h);
    }
}

TEST_F(Storage, DescriptorSizesAndRefusedQueries) {
    sim::ScopedMachine machine(Machine());
    HANDLE h = OpenDisk("\\\\.\\PhysicalDrive0");
    // The header alone tells the whole size; a short buffer gets the first bytes.
    DWORD returned = 0;
    // An 8-byte output holds just the header, whose Size already gives the full descriptor length,
    // so a caller can size its buffer from it.
    const std::vector<uint8_t> header = Descriptor(h, 8, &returned);
    EXPECT_EQ(returned, 8u);
    const DWORD size = Header(Descriptor(h)).Size;
    EXPECT_EQ(reinterpret_cast<const STORAGE_DESCRIPTOR_HEADER*>(header.data())->Size, size);
    // A 20-byte output succeeds with 20 returned: the copy is cut, not refused.
    EXPECT_EQ(Descriptor(h, 20, &returned).size(), 256u);
    EXPECT_EQ(returned, 20u);
    // Seven bytes cannot hold the header, so this request fails instead.
    EXPECT_TRUE(Descriptor(h, 7).empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    STORAGE_PROPERTY_QUERY query{};
    uint8_t out[64];
    DWORD got = 0;
    // An 8-byte input is shorter than the query structure.
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, 8, out, sizeof out, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
    // An exists query succeeds without writing any bytes.
    query.QueryType = PropertyExistsQuery;
    EXPECT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out, &got, nullptr));
    EXPECT_EQ(got, 0u);
    query.PropertyId = StorageDeviceTrimProperty;
    query.QueryType = PropertyStandardQuery;
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, out, sizeof out, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    CloseHandle(h);
}

TEST_F(Storage, ScsiAddressesAndTheirFailures) {
    sim::Fault failing;
    // Fails IOCTL_SCSI_GET_ADDRESS on disk 1 with ERROR_NOT_SUPPORTED, here both times it is sent;
    // the other disks answer normally.
    failing.kind = "ioctl";
    failing.ioctl = IOCTL_SCSI_GET_ADDRESS;
    failing.error = ERROR_NOT_SUPPORTED;
    sim::ScopedMachine machine(Machine(&failing));
    const struct {
        const char* path;
        BOOL ok;
        ULONG length;
        UCHAR port;
    } cases[] = {
        {"\\\\.\\PhysicalDrive0", TRUE, 8, 6},   // generated ports follow the highest given one
        {"\\\\.\\PhysicalDrive2", TRUE, 0, 5},   // a request that succeeds with a Length of 0
        {"\\\\.\\PhysicalDrive1", FALSE, 0, 9},  // the injected failure
        {"\\\\.\\E:", FALSE, 0, 9},              // passed on to the same disk
    };
    for (const auto& c : cases) {
        HANDLE h = OpenDisk(c.path);
        SCSI_ADDRESS a;
        // The buffer is both input and output; filling it with 9 first means a Length of 0 or a
        // port of 5 or 6 can only have been written by the call.
        std::memset(&a, 9, sizeof a);
        DWORD got = 0;
        EXPECT_EQ(DeviceIoControl(h, IOCTL_SCSI_GET_ADDRESS, &a, sizeof a, &a, sizeof a, &got, nullptr), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(got, 8u);
            EXPECT_EQ(a.Length, c.length) << c.path;
            EXPECT_EQ(a.PortNumber, c.port) << c.path;
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << c.path;
        }
        CloseHandle(h);
    }
    // Each generated disk has an address of its own; the output must hold all 8 bytes.
    HANDLE h0 = OpenDisk("\\\\.\\PhysicalDrive0"), h3 = OpenDisk("\\\\.\\PhysicalDrive3");
    SCSI_ADDRESS a0{}, a3{};
    DWORD got = 0;
    // No input buffer is needed; only the output is read.
    ASSERT_TRUE(DeviceIoControl(h0, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &a0, sizeof a0, &got, nullptr));
    ASSERT_TRUE(DeviceIoControl(h3, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &a3, sizeof a3, &got, nullptr));
    EXPECT_NE(a0.PortNumber, a3.PortNumber);
    // Seven bytes, one short of the eight the address takes.
    EXPECT_FALSE(DeviceIoControl(h0, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &a0, 7, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    CloseHandle(h0);
    CloseHandle(h3);
}

TEST_F(Storage, AFailingStorageQueryAndADeviceWithoutDisk) {
    sim::Fault failing;
    failing.kind = "ioctl";
    failing.ioctl = IOCTL_STORAGE_QUERY_PROPERTY;
    // The failure fires for a single request and then lets the real answer through; with no error
    // given it reports ERROR_INVALID_FUNCTION.
    failing.remaining = 1;
    sim::ScopedMachine machine(Machine(&failing));
    HANDLE h = OpenDisk("\\\\.\\PhysicalDrive1");
    EXPECT_TRUE(Descriptor(h).empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(Descriptor(h).empty());   // the fault fired once
    CloseHandle(h);
    // A USB host controller is no disk.
    HANDLE hcd = CreateFileA("\\\\.\\HCD0", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hcd, INVALID_HANDLE_VALUE);
    // The host-controller handle opens but refuses the storage query as an unknown function.
    EXPECT_TRUE(Descriptor(hcd).empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
    CloseHandle(hcd);
}

// ---- hot plug seen through the Win32 layer ----

std::vector<std::string> DiskPaths() {
    std::vector<std::string> paths;
    // Only present devices exposing the disk interface are listed, in the order the set enumerates
    // them.
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVINTERFACE_DISK, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_DISK, i, &data); ++i) {
        // 512 bytes is taken as room enough for a disk path; cbSize must be the size of the fixed
        // structure, not of the block.
        char block[512];
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block);
        detail->cbSize = sizeof *detail;
        EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof block, nullptr, nullptr));
        paths.push_back(detail->DevicePath);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

TEST_F(Storage, HotPlugIsSeenByTheNextEnumeration) {
    sim::ScopedMachine machine(sim::Machine::Default());
    // The default machine exposes three disk interfaces before anything is plugged.
    ASSERT_EQ(DiskPaths().size(), 3u);
    // Drive-letter mask before the plug, bit 0 standing for A:.
    const DWORD drives = GetLogicalDrives();

    sim::DriveConfig stick;
    stick.model = "ACME STICK 32";
    stick.serial = "STK32";
    stick.sectors = 1 << 16;
    // Plugs disk 4 with volume G: into the running machine.
    sim::PlugDevices(*machine, sim::MachineBuilder().Disk(4, sim::BusType::Usb, stick).Volume('G', 4).Plan());
    DEVINST root = 0;
    ASSERT_EQ(CM_Locate_DevNodeA(&root, nullptr, 0), CR_SUCCESS);
    // The root is re-enumerated before the disks are listed again, and that second listing must
    // show four.
    ASSERT_EQ(CM_Reenumerate_DevNode(root, 0), CR_SUCCESS);
    const std::vector<std::string> paths = DiskPaths();
    ASSERT_EQ(paths.size(), 4u);
    // G: adds bit 'G' - 'A' = 6, that is 0x40, to the earlier mask.
    EXPECT_EQ(GetLogicalDrives(), drives | (1u << ('G' - 'A')));
    // The plugged disk is expected last in enumeration order.
    const std::string stickPath = paths.back();
    // The interface path is lower-cased, with the model split into vendor "acme" and product
    // "stick 32" and the space turned into an underscore.
    EXPECT_NE(stickPath.find("usbstor#disk&ven_acme&prod_stick_32"), std::string::npos) << stickPath;
    HANDLE h = OpenDisk(stickPath.c_str());
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    STORAGE_DEVICE_NUMBER number{};
    DWORD got = 0;
    ASSERT_TRUE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr));
    // The device number is the disk number given to Disk(4).
    EXPECT_EQ(number.DeviceNumber, 4u);
    EXPECT_EQ(Header(Descriptor(h)).BusType, BusTypeUsb);

    // Pulled out: the handle fails, the path no longer opens, the enumeration no longer lists it.
    ASSERT_TRUE(sim::UnplugDisk(*machine, 4));
    // The handle opened before the unplug can still be closed, but its requests now fail.
    EXPECT_FALSE(DeviceIoControl(h, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
    CloseHandle(h);
    EXPECT_EQ(OpenDisk(stickPath.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(DiskPaths().size(), 3u);
    EXPECT_EQ(GetLogicalDrives(), drives);
}

}  // namespace
