// Geometry, capacity class, free space, physical drive paths and drive letters, the file
// pointer move and the format-library entry points, each error reached through a fault of the
// simulated machine.
#include <filesystem>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

// These request codes aim ioctl faults at the geometry request and the device-number request.
constexpr uint32_t kGeometryIoctl = IOCTL_DISK_GET_DRIVE_GEOMETRY;
constexpr uint32_t kDeviceNumberIoctl = IOCTL_STORAGE_GET_DEVICE_NUMBER;

// A disk whose geometry multiplies out to `totalBytes` (512-byte sectors).
sim::MachineBuilder DiskOfBytes(uint64_t totalBytes) {
    sim::DriveConfig drive;
    drive.sectors = totalBytes / 512;
    sim::Geometry geometry;
    // The cylinders hold the whole sector count, with one track and one sector per track, so the
    // product gives totalBytes back, e.g. 256060514304 / 512 = 500118192 cylinders.
    geometry.cylinders = static_cast<int64_t>(totalBytes / 512);
    geometry.tracksPerCylinder = 1;
    geometry.sectorsPerTrack = 1;
    geometry.bytesPerSector = 512;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, drive).DiskGeometry(0, geometry);
    return builder;
}

class VolumeTest : public DeviceTest {};

TEST(CapacityClassOf, BandsAreInclusiveAndEverythingElseIsMinusOne) {
    // Each band includes both its ends: 64000000000 and 65000000000 both give 64, while
    // 63999999999 and 65000000001 give -1. 1025000000000 is the top of the 1024 band, and zero
    // gives -1.
    const std::pair<uint64_t, int32_t> cases[] = {
        {500107862016ULL, -1}, {256060514304ULL, 256}, {65000000000ULL, 64},  {64000000000ULL, 64},
        {63999999999ULL, -1},  {65000000001ULL, -1},   {120034123776ULL, 120}, {128035676160ULL, 128},
        {250059350016ULL, 250}, {512110190592ULL, 512}, {768000000000ULL, 768}, {1025000000000ULL, 1024},
        {1025000000001ULL, -1}, {0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(DiskDevice::CapacityClassOf(c.first), c.second) << c.first;
}

TEST_F(VolumeTest, CapacityClassReadsTheGeometryOfTheDrive) {
    UseMachine(DiskOfBytes(256060514304ULL));
    auto d = NewDevice();
    DISK_GEOMETRY reply{};
    int32_t cls = 0;
    // CapacityClass opens the drive by path, fills both the device's Geometry and the caller's
    // reply, and returns 1 with class 256.
    EXPECT_EQ(d->CapacityClass("\\\\.\\PhysicalDrive0", &reply, &cls), 1);
    EXPECT_EQ(cls, 256);
    EXPECT_EQ(d->Geometry.Cylinders, 500118192u);
    EXPECT_EQ(d->Geometry.BytesPerSector, 512u);
    EXPECT_EQ(d->Geometry.TotalBytes, 256060514304ULL);
    EXPECT_EQ(reply.BytesPerSector, 512u);
}

TEST_F(VolumeTest, GeometryFailuresClearTheGeometry) {
    struct Case {
        const char* name;
        sim::Fault fault;
        uint8_t result;
    };
    sim::Fault open{"open"};
    open.error = ERROR_ACCESS_DENIED;
    sim::Fault ioctl{"ioctl"};
    ioctl.ioctl = kGeometryIoctl;
    ioctl.error = ERROR_NOT_READY;
    // An open fault gives 10 and a failed geometry request gives 0; both set the class to -1.
    const Case cases[] = {{"open fails", open, 10}, {"request fails", ioctl, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(DiskOfBytes(65000000000ULL).DiskFault(0, c.fault));
        auto d = NewDevice();
        // A stale total is planted so that the request-failure case shows it cleared to 0; the
        // open-failure case does not check it.
        d->Geometry.TotalBytes = 123;   // left from an earlier request
        int32_t cls = 0;
        EXPECT_EQ(d->CapacityClass("\\\\.\\PhysicalDrive0", nullptr, &cls), c.result);
        EXPECT_EQ(cls, -1);
        if (c.result == 0) {
            EXPECT_EQ(d->Geometry.TotalBytes, 0u);
        }
    }
}

TEST_F(VolumeTest, GeometryByHandleAndThePhysicalDrivePath) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::MachineBuilder builder;
    builder.Disk(3, sim::BusType::Sata, drive);
    sim::Fault numberFails{"ioctl"};
    numberFails.ioctl = kDeviceNumberIoctl;
    // With remaining = 1 the device-number fault fires once, so the first PhysicalDrivePath call
    // fails and the second answers.
    numberFails.remaining = 1;
    builder.DiskFault(3, numberFails);
    UseMachine(builder);

    auto d = NewDevice();
    HANDLE h = CreateFileA("\\\\.\\PhysicalDrive3", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY reply{};
    EXPECT_EQ(d->GetGeometry(h, &reply), 1);
    EXPECT_EQ(d->Geometry.TotalBytes, d->Geometry.Cylinders * d->Geometry.TracksPerCylinder *
                                          d->Geometry.SectorsPerTrack * d->Geometry.BytesPerSector);
    EXPECT_GT(d->Geometry.TotalBytes, 0u);

    std::string path = "unchanged";
    // On failure the output string keeps its previous text.
    EXPECT_FALSE(d->PhysicalDrivePath(h, &path));   // the one injected failure
    EXPECT_EQ(path, "unchanged");
    EXPECT_TRUE(d->PhysicalDrivePath(h, &path));
    EXPECT_EQ(path, "\\\\.\\PhysicalDrive3");
    CloseHandle(h);

    // A closed handle answers nothing.
    EXPECT_EQ(d->GetGeometry(h, &reply), 0);
    // Once the handle is closed, the geometry request answers 0 and the total is cleared.
    EXPECT_EQ(d->Geometry.TotalBytes, 0u);
}

TEST_F(VolumeTest, ReportFreeSpaceListsEachAnsweringVolumeAndTheTotal) {
    sim::MachineBuilder builder = OneDiskMachine();
    // C has 3 GiB free and D has 5 MiB plus 7 bytes. E is added, then its folder is removed below
    // so it gives no answer.
    builder.VolumeSpace('C', 3ULL << 30, 100ULL << 30)
        .Volume('D', 0)
        .VolumeSpace('D', (5ULL << 20) + 7, 10ULL << 30)
        .Volume('E', 0);
    UseMachine(builder);
    // Volume E's folder disappears: it no longer answers.
    std::filesystem::remove_all(Machine().FindVolume('E')->Folder());

    auto d = NewDevice();
    MessageList replies;
    uint64_t freeBytes = 99;
    EXPECT_EQ(d->ReportFreeSpace(replies, {"C:\\", "D:\\", "E:\\"}, &freeBytes), 1);
    // 3221225472 + 5242887 = 3226468359 bytes.
    const uint64_t sum = (3ULL << 30) + (5ULL << 20) + 7;
    EXPECT_EQ(freeBytes, sum);
    ASSERT_EQ(replies.size(), 4u);
    // The heading lists every given root, E included, but E gets no line of its own.
    EXPECT_EQ(replies[0].Text, "Hard Drive Letter : <C:> <D:> <E:>");
    EXPECT_EQ(replies[0].Colour, ReplyAqua);
    EXPECT_EQ(replies[1].Text, "Disk <C:> free size = 3221225472 (Bytes) : 3072 (Mb) : 3 (Gb)");
    EXPECT_EQ(replies[1].Colour, ReplyWhite);
    // Mb and Gb round down: 5242887 bytes give 5 Mb and 0 Gb, and the total 3226468359 gives 3077
    // Mb and 3 Gb.
    EXPECT_EQ(replies[2].Text, "Disk <D:> free size = 5242887 (Bytes) : 5 (Mb) : 0 (Gb)");
    EXPECT_EQ(replies[3].Text, "Disk <C:> <D:> <E:> free size = 3226468359 (Bytes) : 3077 (Mb) : 3 (Gb)");
    EXPECT_EQ(replies[3].Colour, ReplyAqua);
}

TEST_F(VolumeTest, ReportFreeSpaceWithoutVolumes) {
    auto d = NewDevice();
    MessageList replies;
    uint64_t freeBytes = 99;
    // An empty root list returns 132, zeroes the total and gives a single red line.
    EXPECT_EQ(d->ReportFreeSpace(replies, {}, &freeBytes), 132);
    EXPECT_EQ(freeBytes, 0u);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Text, "No logical drives");
    EXPECT_EQ(replies[0].Colour, ReplyRed);
}

TEST_F(VolumeTest, LettersOfDiskListsTheVolumesOfOnePhysicalDrive) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::MachineBuilder builder;
    sim::Fault openFails{"open"};
    // Of the volumes on disk 0, only C, E and the RAM disk R count. F is a CD-ROM, G lies on no
    // disk and H cannot be opened.
    builder.Disk(0, sim::BusType::Sata, drive)
        .Disk(1, sim::BusType::Usb, drive)
        .Volume('C', 0)
        .Volume('D', 1, DRIVE_REMOVABLE)
        .Volume('E', 0)
        .Volume('F', 0, DRIVE_CDROM)      // not a fixed, removable or RAM disk
        .Volume('G', -1)                  // on no disk: no device number
        .Volume('H', 0)
        .VolumeFault('H', openFails)      // cannot be opened as a device
        .Volume('R', 0, DRIVE_RAMDISK);
    UseMachine(builder);
    auto d = NewDevice();

    d->LettersOfDisk("\\\\.\\PhysicalDrive0");
    // DriveLetters keeps four entries across both disks; the second is D on PhysicalDrive1 with
    // type 2, DRIVE_REMOVABLE.
    EXPECT_EQ(d->DiskLetters, (std::vector<std::string>{"C:\\", "E:\\", "R:\\"}));
    ASSERT_EQ(d->DriveLetters.size(), 4u);
    EXPECT_EQ(d->DriveLetters[1].PhysicalDrivePath, "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(d->DriveLetters[1].Root, "D:\\");
    EXPECT_EQ(d->DriveLetters[1].DriveType, 2);

    d->LettersOfDisk("\\\\.\\PhysicalDrive1");
    EXPECT_EQ(d->DiskLetters, (std::vector<std::string>{"D:\\"}));
    // A drive number with no volumes gives an empty list.
    d->LettersOfDisk("\\\\.\\PhysicalDrive7");
    EXPECT_TRUE(d->DiskLetters.empty());
    // The match is exact.
    d->LettersOfDisk("\\\\.\\physicaldrive0");
    // The lower-case path finds nothing.
    EXPECT_TRUE(d->DiskLetters.empty());
}

TEST_F(VolumeTest, SeekAnswersTheDistanceOrMinusOne) {
    auto d = NewDevice();
    HANDLE h = CreateFileA("C:\\Test.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Seek returns the distance it was given, 4096.
    EXPECT_EQ(d->Seek(h, FILE_BEGIN, 4096), 4096);
    // The distance, not the new position.
    EXPECT_EQ(d->Seek(h, FILE_CURRENT, 0), 0);
    // A move before the start gives -1, and so does any move on a closed handle.
    EXPECT_EQ(d->Seek(h, FILE_BEGIN, -1), -1);
    CloseHandle(h);
    EXPECT_EQ(d->Seek(h, FILE_BEGIN, 0), -1);
}

TEST_F(VolumeTest, FormatLibraryFaultsShowOneBoxEach) {
    // Builds a simulated library with the given name and export list.
    auto library = [](const char* name, std::vector<std::string> exports) {
        sim::Library l;
        l.name = name;
        l.exports = std::move(exports);
        return l;
    };
    // loadError makes the load step fail, and moduleHandleFails makes the module-handle step fail
    // after loading.
    sim::Library fmifsLoadFails = library("fmifs.dll", {"FormatEx", "EnableVolumeCompression"});
    fmifsLoadFails.loadError = ERROR_MOD_NOT_FOUND;
    sim::Library fmifsNoHandle = library("fmifs.dll", {"FormatEx", "EnableVolumeCompression"});
    fmifsNoHandle.moduleHandleFails = true;
    sim::Library shellNoHandle = library("Shell32.dll", {"SHFormatDrive"});
    shellNoHandle.moduleHandleFails = true;

    struct Case {
        const char* name;
        sim::MachineBuilder builder;
        const char* box;   // null: no box
        bool fmifsLoaded, shellLoaded;
    };
    // Each case disturbs one library while the other loads normally. A missing
    // EnableVolumeCompression shows no box, yet all three fmifs members still end null.
    const Case cases[] = {
        {"no fmifs", sim::MachineBuilder().WithoutLibrary("fmifs.dll"), "LoadLibrary:\nfmifs.dll not found.", false,
         true},
        {"fmifs load fault", sim::MachineBuilder().Library(fmifsLoadFails), "LoadLibrary:\nfmifs.dll not found.",
         false, true},
        {"fmifs module handle", sim::MachineBuilder().Library(fmifsNoHandle),
         "GetModuleHandle:\nCan't get module handle of fmifs.dll.", false, true},
        {"no FormatEx", sim::MachineBuilder().Library(library("fmifs.dll", {"EnableVolumeCompression"})),
         "GetFunctionHandle:\nCan't get function handle of FormatEx.", false, true},
        {"no EnableVolumeCompression", sim::MachineBuilder().Library(library("fmifs.dll", {"FormatEx"})), nullptr,
         false, true},
        {"no Shell32", sim::MachineBuilder().WithoutLibrary("Shell32.dll"), "LoadLibrary:\nShell32.dll not found.",
         true, false},
        {"Shell32 module handle", sim::MachineBuilder().Library(shellNoHandle),
         "GetModuleHandle:\nCan't get module handle of Shell32.dll.", true, false},
        {"no SHFormatDrive", sim::MachineBuilder().Library(library("Shell32.dll", {"ShellExecuteA"})),
         "GetFunctionHandle:\nCan't get function handle of SHFormatDrive.", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseMachine(c.builder);
        auto d = NewDevice();
        // The boxes are taken right after construction, so they come from that construction alone.
        const auto boxes = win32::testing::TakeMessageBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
            // All the error boxes share one caption and carry the error icon flag.
            EXPECT_EQ(boxes[0].caption, "Error FS 002");
            EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // The module and its entries are set or null together, for fmifs.dll and for Shell32.dll
        // alike.
        EXPECT_EQ(d->FmifsModule != nullptr, c.fmifsLoaded);
        EXPECT_EQ(d->FormatExEntry != nullptr, c.fmifsLoaded);
        EXPECT_EQ(d->EnableVolumeCompressionEntry != nullptr, c.fmifsLoaded);
        EXPECT_EQ(d->Shell32Module != nullptr, c.shellLoaded);
        EXPECT_EQ(d->SHFormatDriveEntry != nullptr, c.shellLoaded);
    }
}

TEST_F(VolumeTest, ALibraryReleasedAfterAFailedStepIsNotReleasedAgain) {
    // This device holds its own load of fmifs.dll across the machine change.
    auto holder = NewDevice();   // holds fmifs.dll
    sim::Library partial;
    partial.name = "fmifs.dll";
    partial.exports = {"FormatEx"};
    UseMachine(sim::MachineBuilder().Library(partial));
    NewDevice().reset();   // loads, fails at EnableVolumeCompression, releases, is destroyed
    // The module is still present after the failed device is gone, so it released its load only
    // once and left the holder's. Once the holder goes, the module is gone too.
    EXPECT_NE(GetModuleHandleA("fmifs.dll"), nullptr);
    holder.reset();
    EXPECT_EQ(GetModuleHandleA("fmifs.dll"), nullptr);
}

}  // namespace
}  // namespace device_test
