// Devices by name: opening drives and volumes, the geometry and device-number requests with
// injected failures and wrong sizes, and raw sector transfers through the drive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"

namespace {

// Every open in these tests shares both read and write, so one test's open is never refused
// because of another handle from the same test, except where a test passes share mode 0 on
// purpose.
constexpr DWORD kDevReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kDevShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Only the kind is set here; each test fills in the fields that kind uses, such as error,
// remaining, range or delay.
sim::Fault DeviceFault(const char* kind) {
    sim::Fault fault;
    fault.kind = kind;
    return fault;
}

// Disks 0 and 3, volume C on disk 3, volume R on no disk; one fault on disk 3 if given.
std::shared_ptr<sim::Machine> MachineWith(const sim::Fault* diskFault = nullptr) {
    // 1 << 21 sectors of 512 bytes is 1,073,741,824 bytes. The length check and the end-of-medium
    // read below are built on this figure.
    sim::DriveConfig drive;
    drive.sectors = 1 << 21;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, drive).Disk(3, sim::BusType::Usb, drive).Volume('C', 3);
    // Disk index -1 attaches volume R to no disk, so R can be opened by name but answers no disk
    // request.
    builder.Volume('R', -1, DRIVE_RAMDISK);
    // The fault goes to disk 3 only, so disk 0 always stays free of injected faults in machines
    // built here.
    if (diskFault != nullptr) builder.DiskFault(3, *diskFault);
    return builder.Build();
}

HANDLE Open(const char* path, DWORD access = kDevReadWrite) {
    return CreateFileA(path, access, kDevShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr);
}

class Devices : public ::testing::Test {
protected:
    // A virtual clock is held for each test. The alarm test schedules through this member, and the
    // transfer test measures fault delays in counts of sim::TheClock().
    sim::ScopedVirtualClock clock_;
};

TEST_F(Devices, OpenByName) {
    sim::ScopedMachine machine(MachineWith());
    const struct {
        const char* path;
        long error;   // 0: opens
    } cases[] = {
        {"\\\\.\\PhysicalDrive0", 0},
        {"\\\\.\\physicaldrive3", 0},
        {"\\\\.\\PHYSICALDRIVE1", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\PhysicalDrive", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\C:", 0},
        {"\\\\.\\r:", 0},
        {"\\\\.\\Q:", ERROR_FILE_NOT_FOUND},
        {"\\\\.\\Scsi0:", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // The error is cleared before each case, so a code left over from the case before cannot
        // satisfy the expectation.
        SetLastError(0);
        HANDLE device = Open(c.path);
        if (c.error == 0) {
            EXPECT_NE(device, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_TRUE(CloseHandle(device));
        } else {
            EXPECT_EQ(device, INVALID_HANDLE_VALUE) << c.path;
            EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.path;
        }
    }
    // Closing INVALID_HANDLE_VALUE must fail and set ERROR_INVALID_HANDLE. Closing a null handle
    // must also fail.
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(Devices, InjectedOpenError) {
    sim::Fault fault = DeviceFault("open");
    fault.error = ERROR_ACCESS_DENIED;
    // With remaining = 1 the fault meets only the first open. The second open of the same drive
    // therefore succeeds.
    fault.remaining = 1;
    sim::ScopedMachine machine(MachineWith(&fault));
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive3"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE device = Open("\\\\.\\PhysicalDrive3");
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    CloseHandle(device);
}

TEST_F(Devices, ExclusiveOpenShutsOthersOut) {
    sim::ScopedMachine machine(MachineWith());
    // Share mode 0 asks for the drive alone. The later open with full sharing then meets a sharing
    // violation while this handle lives.
    HANDLE first = CreateFileA("\\\\.\\PhysicalDrive0", kDevReadWrite, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("\\\\.\\PhysicalDrive0"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A handle without data access only queries, and shares with everything.
    HANDLE query = Open("\\\\.\\PhysicalDrive0", 0);
    // Access 0 opens even while the exclusive handle is held.
    EXPECT_NE(query, INVALID_HANDLE_VALUE);
    CloseHandle(query);
    CloseHandle(first);
}

TEST_F(Devices, GeometryOfADiskAndOfItsVolume) {
    sim::ScopedMachine machine(MachineWith());
    // Volume C sits on disk 3, so the disk path and the volume path must both report this same
    // geometry.
    const sim::Geometry expected = sim::TheMachine().FindDisk(3)->DriveGeometry();
    for (const char* path : {"\\\\.\\PhysicalDrive3", "\\\\.\\C:"}) {
        HANDLE device = Open(path, 0);
        ASSERT_NE(device, INVALID_HANDLE_VALUE);
        DISK_GEOMETRY geometry{};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                    &returned, nullptr))
            << path;
        EXPECT_EQ(returned, sizeof(DISK_GEOMETRY));
        EXPECT_EQ(geometry.Cylinders.QuadPart, expected.cylinders);
        // The media type is expected to be FixedMedia even for the USB disk.
        EXPECT_EQ(geometry.MediaType, FixedMedia);
        EXPECT_EQ(geometry.TracksPerCylinder, expected.tracksPerCylinder);
        EXPECT_EQ(geometry.SectorsPerTrack, expected.sectorsPerTrack);
        EXPECT_EQ(geometry.BytesPerSector, 512u);
        CloseHandle(device);
    }
}

TEST_F(Devices, DeviceNumbers) {
    sim::ScopedMachine machine(MachineWith());
    const struct {
        const char* path;
        DWORD number, partition;
    } cases[] = {{"\\\\.\\PhysicalDrive0", 0, 0}, {"\\\\.\\PhysicalDrive3", 3, 0}, {"\\\\.\\C:", 3, 1}};
    for (const auto& c : cases) {
        HANDLE device = Open(c.path, 0);
        STORAGE_DEVICE_NUMBER number{};
        DWORD returned = 0;
        ASSERT_TRUE(DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                    &returned, nullptr));
        // 12 bytes is the three DWORDs of STORAGE_DEVICE_NUMBER: type, device number and partition
        // number.
        EXPECT_EQ(returned, 12u);
        EXPECT_EQ(number.DeviceType, FILE_DEVICE_DISK);
        EXPECT_EQ(number.DeviceNumber, c.number) << c.path;
        // Partition 0 stands for the whole drive. Volume C reports partition 1 of disk 3.
        EXPECT_EQ(number.PartitionNumber, c.partition) << c.path;
        CloseHandle(device);
    }
    // A volume on no disk has no device number and no geometry.
    HANDLE ramdisk = Open("\\\\.\\R:", 0);
    STORAGE_DEVICE_NUMBER number{};
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(ramdisk, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                 &returned, nullptr));
    // The number request fails with ERROR_INVALID_FUNCTION. The geometry request that follows is
    // only expected to fail; its error code is not checked.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    EXPECT_FALSE(DeviceIoControl(ramdisk, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                 &returned, nullptr));
    CloseHandle(ramdisk);
}

TEST_F(Devices, InjectedRequestErrorMeetsOnlyItsCode) {
    sim::Fault fault = DeviceFault("ioctl");
    fault.ioctl = IOCTL_DISK_GET_DRIVE_GEOMETRY;
    fault.error = ERROR_NOT_READY;
    sim::ScopedMachine machine(MachineWith(&fault));
    // Through the disk and through its volume alike.
    for (const char* path : {"\\\\.\\PhysicalDrive3", "\\\\.\\C:"}) {
        HANDLE device = Open(path, 0);
        DISK_GEOMETRY geometry{};
        STORAGE_DEVICE_NUMBER number{};
        // The count starts at 5 so the test can see that the failed request resets it to 0.
        DWORD returned = 5;
        EXPECT_FALSE(DeviceIoControl(device, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                     &returned, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
        EXPECT_EQ(returned, 0u);
        // The fault is keyed to the geometry code. The device-number request on the same handle
        // therefore still succeeds.
        EXPECT_TRUE(DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                                    &returned, nullptr));
        CloseHandle(device);
    }
}

TEST_F(Devices, RequestArgumentsChecked) {
    sim::ScopedMachine machine(MachineWith());
    HANDLE device = Open("\\\\.\\PhysicalDrive0", 0);
    uint8_t buffer[64] = {};
    DWORD returned = 0;
    // Each case breaks one rule of the request: a buffer too small, a null count pointer, a null
    // buffer with a size, an unknown code, or a request that needs read access on a handle opened
    // with access 0. Each case names the error it must set.
    const struct {
        const char* what;
        DWORD code;
        void* out;
        DWORD outSize;
        DWORD* returned;
        long error;
    } cases[] = {
        {"geometry, 23 bytes", IOCTL_DISK_GET_DRIVE_GEOMETRY, buffer, 23, &returned, ERROR_INSUFFICIENT_BUFFER},
        {"geometry, no buffer", IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &returned, ERROR_INSUFFICIENT_BUFFER},
        {"number, 11 bytes", IOCTL_STORAGE_GET_DEVICE_NUMBER, buffer, 11, &returned, ERROR_INSUFFICIENT_BUFFER},
        {"no count", IOCTL_STORAGE_GET_DEVICE_NUMBER, buffer, 12, nullptr, ERROR_INVALID_PARAMETER},
        {"null with a size", IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 12, &returned, ERROR_NOACCESS},
        {"unknown code", CTL_CODE(FILE_DEVICE_DISK, 0x7ff, METHOD_BUFFERED, FILE_ANY_ACCESS), buffer, 64, &returned,
         ERROR_INVALID_FUNCTION},
        {"read access wanted", IOCTL_DISK_GET_LENGTH_INFO, buffer, 64, &returned, ERROR_ACCESS_DENIED},
    };
    // No input buffer is passed in any case, so only the output side decides the outcome.
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(DeviceIoControl(device, c.code, nullptr, 0, c.out, c.outSize, c.returned, nullptr)) << c.what;
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.what;
    }
    CloseHandle(device);

    // Reopened with GENERIC_READ, the length request that was denied above now succeeds.
    device = Open("\\\\.\\PhysicalDrive0", GENERIC_READ);
    GET_LENGTH_INFORMATION length{};
    ASSERT_TRUE(DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                                nullptr));
    // (1 << 21) × 512 = 1,073,741,824 bytes, the drive size set in MachineWith.
    EXPECT_EQ(length.Length.QuadPart, (1ll << 21) * 512);
    CloseHandle(device);
    // The handle was closed on the line above, so the same request must now fail with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(DeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof length, &returned,
                                 nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(Devices, FileHandleAnswersNoRequest) {
    sim::ScopedMachine machine(MachineWith());
    // This creates an ordinary file on volume C. A disk request on that file handle fails with
    // ERROR_INVALID_FUNCTION.
    HANDLE file = CreateFileA("C:\\File.bin", kDevReadWrite, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DISK_GEOMETRY geometry{};
    DWORD returned = 0;
    EXPECT_FALSE(DeviceIoControl(file, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry,
                                 &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    CloseHandle(file);
}

TEST_F(Devices, RawSectorsThroughTheDrive) {
    sim::ScopedMachine machine(MachineWith());
    HANDLE device = Open("\\\\.\\PhysicalDrive0");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> data(0x20000 * 2 + 1024);   // more than one command's worth
    // Each byte mixes its index with its sector number (i >> 9), so a sector written at the wrong
    // place or in the wrong order would not compare equal.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ (i >> 9));
    LARGE_INTEGER at{};
    // The transfer starts at sector 8, byte offset 4096. The pointer must be a whole number of
    // sectors.
    at.QuadPart = 8 * 512;
    ASSERT_TRUE(SetFilePointerEx(device, at, nullptr, FILE_BEGIN));
    DWORD done = 0;
    // The buffer holds 0x20000 × 2 + 1024 = 263,168 bytes, which is 514 sectors in one call.
    ASSERT_TRUE(WriteFile(device, data.data(), static_cast<DWORD>(data.size()), &done, nullptr));
    EXPECT_EQ(done, data.size());

    std::vector<uint8_t> medium(data.size());
    // Reading straight from the simulated drive, past the handle, confirms the write landed on
    // sectors 8 to 521.
    sim::TheMachine().FindDisk(0)->Drive().ReadSectors(8, static_cast<uint32_t>(data.size() / 512), medium.data());
    EXPECT_EQ(medium, data);

    std::vector<uint8_t> back(data.size());
    // The pointer moved forward with the write, so it is reset before the bytes are read back.
    ASSERT_TRUE(SetFilePointerEx(device, at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(ReadFile(device, back.data(), static_cast<DWORD>(back.size()), &done, nullptr));
    EXPECT_EQ(done, back.size());
    EXPECT_EQ(back, data);
    EXPECT_TRUE(FlushFileBuffers(device));

    // Whole sectors only; at the end of the medium nothing is left to read.
    EXPECT_FALSE(ReadFile(device, back.data(), 100, &done, nullptr));
    // After the read-back the pointer sits on a sector boundary. A 100-byte read still fails with
    // ERROR_INVALID_PARAMETER because 100 is not a whole sector.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    at.QuadPart = (1ll << 21) * 512;
    ASSERT_TRUE(SetFilePointerEx(device, at, nullptr, FILE_BEGIN));
    // At exactly the end of the medium, a one-sector read succeeds and moves 0 bytes.
    EXPECT_TRUE(ReadFile(device, back.data(), 512, &done, nullptr));
    EXPECT_EQ(done, 0u);
    CloseHandle(device);
}

TEST_F(Devices, RawReadMeetsTheDrivesFaults) {
    sim::Fault unc = DeviceFault("ata-error");
    // Sector 100 alone carries an ATA error.
    unc.lbaFirst = 100;
    unc.lbaLast = 100;
    unc.errorReg = 0x40;
    sim::Fault slow = DeviceFault("timeout");
    // Sector 200 alone times out.
    slow.lbaFirst = 200;
    slow.lbaLast = 200;
    sim::MachineBuilder builder;
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    builder.Disk(0, sim::BusType::Sata, drive).DiskFault(0, unc).DiskFault(0, slow);
    sim::ScopedMachine machine(builder.Build());

    HANDLE device = Open("\\\\.\\PhysicalDrive0");
    std::vector<uint8_t> buffer(4096);
    DWORD done = 0;
    const struct {
        int64_t lba;
        long error;
    } cases[] = {{96, ERROR_CRC}, {200, ERROR_SEM_TIMEOUT}, {300, 0}};
    for (const auto& c : cases) {
        LARGE_INTEGER at{};
        at.QuadPart = c.lba * 512;
        ASSERT_TRUE(SetFilePointerEx(device, at, nullptr, FILE_BEGIN));
        SetLastError(0);
        EXPECT_EQ(ReadFile(device, buffer.data(), 4096, &done, nullptr), c.error == 0 ? TRUE : FALSE) << c.lba;
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.lba;
    }
    CloseHandle(device);
}

// Raw transfers come down the disk's driver stack as the route "raw": a fault of the stack meets
// ReadFile, WriteFile and FlushFileBuffers as it meets a pass-through request.
TEST_F(Devices, RawTransfersMeetTheDriverStacksFaults) {
    // remaining = 1 makes each fault meet a single operation.
    auto stackFault = [](const char* kind, const char* route) {
        sim::Fault f = DeviceFault(kind);
        f.route = route;
        f.remaining = 1;
        return f;
    };
    // An empty route matches any route, and with no error given the transfer fails with
    // ERROR_IO_DEVICE.
    sim::Fault anyRoute = stackFault("route", "");
    sim::Fault rawRoute = stackFault("route", "raw");
    rawRoute.error = ERROR_CRC;
    // A fault on the "ata" route never meets the raw route, so both transfers run in full.
    sim::Fault otherRoute = stackFault("route", "ata");
    sim::Fault count = stackFault("bytes-returned", "raw");
    count.bytesReturned = 1024;
    sim::Fault late = stackFault("late", "");
    // 61,000 ms of added delay must show on the clock while the transfer still succeeds.
    late.delayMs = 61000;
    sim::Fault lateElsewhere = stackFault("late", "");
    lateElsewhere.delayMs = 5000;
    // A range around sector 9999 misses sectors 0 to 7 used here, so no delay may appear.
    lateElsewhere.lbaFirst = lateElsewhere.lbaLast = 9999;
    const struct {
        const char* name;
        sim::Fault fault;
        BOOL ok;
        long error;
        DWORD done;
        int64_t lateMs;
    } cases[] = {
        {"route, any", anyRoute, FALSE, ERROR_IO_DEVICE, 0, 0},
        {"route raw, chosen error", rawRoute, FALSE, ERROR_CRC, 0, 0},
        {"route of another request", otherRoute, TRUE, 0, 4096, 0},
        {"bytes-returned", count, TRUE, 0, 1024, 0},
        {"late", late, TRUE, 0, 4096, 61000},
        {"late on other sectors", lateElsewhere, TRUE, 0, 4096, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ScopedMachine machine(MachineWith(&c.fault));
        for (bool write : {false, true}) {
            // The single use of the fault is spent by the read pass. Clearing and re-adding it
            // gives the write pass the same fault afresh.
            sim::TheMachine().FindDisk(3)->Faults().Clear();
            sim::TheMachine().FindDisk(3)->Faults().Add(c.fault);
            HANDLE device = Open("\\\\.\\PhysicalDrive3");
            ASSERT_NE(device, INVALID_HANDLE_VALUE);
            std::vector<uint8_t> buffer(4096, 0x5A);
            // The count starts at 77 so the test sees it overwritten: with 0 on failure, or with
            // the count the case expects.
            DWORD done = 77;
            SetLastError(0);
            const int64_t before = sim::TheClock().Counter();
            const BOOL ok = write ? WriteFile(device, buffer.data(), 4096, &done, nullptr)
                                  : ReadFile(device, buffer.data(), 4096, &done, nullptr);
            EXPECT_EQ(ok, c.ok) << (write ? "WriteFile" : "ReadFile");
            EXPECT_EQ(GetLastError(), DWORD(c.error));
            EXPECT_EQ(done, c.done);
            // Dividing by 10,000 turns counter counts into the milliseconds of lateMs. A 61,000 ms
            // delay is therefore 610,000,000 counts.
            EXPECT_GE((sim::TheClock().Counter() - before) / 10'000, c.lateMs);
            if (c.lateMs == 0) {
                // With no added delay, the transfer must take under a second of clock time.
                EXPECT_LT((sim::TheClock().Counter() - before) / 10'000, 1000);
            }
            CloseHandle(device);
        }
    }
    // The flush of a raw handle is a command down the same stack.
    sim::ScopedMachine machine(MachineWith(&anyRoute));
    HANDLE device = Open("\\\\.\\PhysicalDrive3");
    // anyRoute has one use. The first flush meets it and fails; the second flush succeeds.
    EXPECT_FALSE(FlushFileBuffers(device));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
    EXPECT_TRUE(FlushFileBuffers(device));
    CloseHandle(device);
}

// The positioning and read faults of a raw handle: a seek that fails or lands elsewhere, a read
// that moves fewer bytes (whole sectors) and succeeds.
TEST_F(Devices, RawHandleSeekAndShortReadFaults) {
    sim::Fault failing = DeviceFault("seek-error");
    // Only a seek to exactly byte 51,200 (sector 100) fails.
    failing.offsetFirst = failing.offsetLast = 512 * 100;
    failing.error = ERROR_SECTOR_NOT_FOUND;
    sim::Fault drifting = DeviceFault("seek-shift");
    drifting.offsetFirst = drifting.offsetLast = 512 * 200;
    // A seek to sector 200 lands 8 sectors earlier, at sector 192. The read that follows must then
    // see the byte written at 192.
    drifting.shiftBytes = -512 * 8;
    sim::Fault shortRead = DeviceFault("short-read");
    shortRead.offsetFirst = 512 * 300;
    // From sector 300 on, a read may move at most 1500 bytes.
    shortRead.allowedBytes = 1500;
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::ScopedMachine machine(sim::MachineBuilder()
                                   .Disk(0, sim::BusType::Sata, drive)
                                   .DiskFault(0, failing)
                                   .DiskFault(0, drifting)
                                   .DiskFault(0, shortRead)
                                   .Build());
    std::vector<uint8_t> sector(512);
    for (int lba : {192, 300}) {
        // Each test sector is filled with its own number cast to a byte, so the first byte read
        // shows which sector was reached.
        sector.assign(512, static_cast<uint8_t>(lba));
        sim::TheMachine().FindDisk(0)->Drive().WriteSectors(lba, 1, sector.data());
    }
    HANDLE device = Open("\\\\.\\PhysicalDrive0");
    LARGE_INTEGER to{}, at{};
    to.QuadPart = 512 * 100;
    // The seek fails with the injected error rather than moving the pointer.
    EXPECT_FALSE(SetFilePointerEx(device, to, &at, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SECTOR_NOT_FOUND));

    to.QuadPart = 512 * 200;
    ASSERT_TRUE(SetFilePointerEx(device, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 512 * 192);
    DWORD done = 0;
    std::vector<uint8_t> back(4096);
    ASSERT_TRUE(ReadFile(device, back.data(), 512, &done, nullptr));
    EXPECT_EQ(back[0], 192);

    to.QuadPart = 512 * 300;
    ASSERT_TRUE(SetFilePointerEx(device, to, &at, FILE_BEGIN));
    EXPECT_TRUE(ReadFile(device, back.data(), 4096, &done, nullptr));
    EXPECT_EQ(done, 1024u);   // 1500 bytes allowed: two whole sectors
    EXPECT_EQ(back[0], 44);   // 300 as a byte
    CloseHandle(device);
}

// A clock alarm lets a test act while an operation runs: here it stops a loop of raw reads, each
// of which takes a second on the clock, between the second and the third read.
TEST_F(Devices, ClockAlarmActsBetweenTheWaitsOfAnOperation) {
    sim::Fault slow = DeviceFault("delay");
    // With a 1000 ms delay on every transfer of disk 3, each raw read costs one second of clock
    // time.
    slow.delayMs = 1000;
    sim::ScopedMachine machine(MachineWith(&slow));
    HANDLE device = Open("\\\\.\\PhysicalDrive3");
    std::atomic<bool> cancel{false};
    std::thread::id alarmThread;
    // The alarm falls due at 1500 ms. The first read ends at 1000 ms, and the second read's wait
    // passes 1500 ms, so the callback sets cancel during that read. The loop sees cancel before a
    // third read.
    clock_->AlarmAfter(1500, [&] {
        cancel = true;
        alarmThread = std::this_thread::get_id();
    });
    int reads = 0;
    std::vector<uint8_t> buffer(512);
    DWORD done = 0;
    // The reads run on their own thread so the test can check which thread ran the callback. reads
    // < 10 bounds the loop if the alarm never fires.
    std::thread worker([&] {
        while (!cancel && reads < 10 && ReadFile(device, buffer.data(), 512, &done, nullptr)) ++reads;
    });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    // Exactly 2 reads complete, since the third is never started.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(alarmThread, workerId);   // the thread whose wait passed the alarm's time
    CloseHandle(device);
}

TEST_F(Devices, AVolumeDeviceMovesNoSectors) {
    sim::ScopedMachine machine(MachineWith());
    HANDLE volume = Open("\\\\.\\C:");
    uint8_t sector[512];
    DWORD done = 0;
    // A volume handle moves no raw sectors. Even a whole-sector read fails with
    // ERROR_INVALID_FUNCTION.
    EXPECT_FALSE(ReadFile(volume, sector, 512, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    CloseHandle(volume);
}

}  // namespace
