// Files and volumes: files in a volume's host folder, the volume's injected file faults, the
// sharing rules, drive letters and free space, host paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "unittests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Read and write access with read and write sharing, so a test can open the test file a second
// time while a handle is still open.
constexpr DWORD kFileReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kFileShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// A fault of the given kind with every other field left at its default. Callers set the byte
// range, the number of firings, the error, the size or the delay as the kind needs.
sim::Fault VolumeFault(const char* kind) {
    sim::Fault fault;
    fault.kind = kind;
    return fault;
}

// A machine with volume C on disk 0 and volume R on no disk, optionally with one fault on C.
std::shared_ptr<sim::Machine> FileMachineWith(const sim::Fault* fault = nullptr) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    sim::MachineBuilder builder;
    // R is given DRIVE_RAMDISK explicitly. C is given no type, and DrivesTypesAndFreeSpace expects
    // DRIVE_FIXED for it.
    builder.Disk(0, sim::BusType::Sata, drive).Volume('C', 0).Volume('R', -1, DRIVE_RAMDISK);
    // R's free space, then its total, 3 GiB and 8 GiB. GetDiskFreeSpaceExA reports these back as
    // its free and total counts.
    builder.VolumeSpace('R', 3ull << 30, 8ull << 30);
    // The fault is added only when one is given. Tests that need a second fault, or one added
    // later, add it themselves.
    if (fault != nullptr) builder.VolumeFault('C', *fault);
    return builder.Build();
}

// The host folder backing the volume of the current machine. A ScopedMachine must be in place and
// the letter must name a volume, because the FindVolume result is dereferenced without a check.
fs::path FolderOf(char letter) { return sim::TheMachine().FindVolume(letter)->Folder(); }

// Opens C:\Test.tmp, which lives in C's host folder. With the default CREATE_ALWAYS, an existing
// file is truncated.
HANDLE OpenTestFile(DWORD disposition = CREATE_ALWAYS, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA("C:\\Test.tmp", kFileReadWrite, kFileShareReadWrite, nullptr, disposition, flags, nullptr);
}

// Byte i is the low eight bits of i * 7 + 1, so nearby bytes differ. For example 0 gives 1, 1
// gives 8, and 40 gives 25 (281 mod 256).
std::vector<uint8_t> FilePattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

// The test file holding `data`, its position back at the beginning.
HANDLE TestFileHolding(const std::vector<uint8_t>& data, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    // Failures go through ADD_FAILURE rather than an assertion, so the handle is still returned,
    // possibly INVALID_HANDLE_VALUE, and the calling test goes on. In
    // SeekFaultsFailOrLandElsewhere the rewind to 0 lies outside both seek ranges, so preparing
    // the file spends neither fault.
    HANDLE file = OpenTestFile(CREATE_ALWAYS, flags);
    DWORD done = 0;
    if (file == INVALID_HANDLE_VALUE || !WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &done, nullptr) ||
        SetFilePointer(file, 0, nullptr, FILE_BEGIN) != 0)
        ADD_FAILURE() << "the test file cannot be prepared";
    return file;
}

class VolumeFiles : public ::testing::Test {
protected:
    // Installs the virtual clock for the length of each test. As a member it exists before the
    // test body builds its ScopedMachine. DelayTakesVirtualTime relies on it to see a file-delay
    // fault advance GetTickCount64 by exactly its delay.
    sim::ScopedVirtualClock clock_;
};

TEST_F(VolumeFiles, RoundTripThroughTheVolumeFolder) {
    sim::ScopedMachine machine(FileMachineWith());
    HANDLE file = OpenTestFile(CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING | FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(fs::exists(FolderOf('C') / "Test.tmp"));

    const std::vector<uint8_t> data = FilePattern(4096);
    DWORD written = 0;
    // 4096 bytes at offset 0 are whole sectors on a sector boundary, which FILE_FLAG_NO_BUFFERING
    // requires (see UnbufferedTransfersMustBeSectorAligned).
    ASSERT_TRUE(WriteFile(file, data.data(), 4096, &written, nullptr));
    EXPECT_EQ(written, 4096u);

    LARGE_INTEGER to{}, at{};
    to.QuadPart = 1024;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
    EXPECT_EQ(at.QuadPart, 1024);
    std::vector<uint8_t> back(2048);
    DWORD read = 0;
    // Reading 2048 bytes from 1024 leaves the position at 3072, the size that SetEndOfFile gives
    // below.
    ASSERT_TRUE(ReadFile(file, back.data(), 2048, &read, nullptr));
    EXPECT_EQ(read, 2048u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 1024));

    // The end moves to the position; reading at the end gives nothing.
    ASSERT_TRUE(SetEndOfFile(file));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(file, &size));
    EXPECT_EQ(size.QuadPart, 3072);
    // Preset to 7, so the check proves that GetFileSize writes 0 into the high part for a file
    // under 4 GiB.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(file, &high), 3072u);
    EXPECT_EQ(high, 0u);
    ASSERT_TRUE(ReadFile(file, back.data(), 512, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(FlushFileBuffers(file));

    EXPECT_TRUE(CloseHandle(file));
    // The name differs in case from the one created, and DeleteFileA still finds it.
    EXPECT_TRUE(DeleteFileA("C:\\TEST.TMP"));
    EXPECT_FALSE(fs::exists(FolderOf('C') / "Test.tmp"));
}

TEST_F(VolumeFiles, NamesMatchWithoutRegardToCase) {
    sim::ScopedMachine machine(FileMachineWith());
    ASSERT_TRUE(CreateDirectoryA("C:\\Log", nullptr));
    // A lower-case drive letter, forward slashes and a folder name in another case all resolve to
    // the folder just made.
    HANDLE file = CreateFileA("c:/LOG/Run.log", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(fs::exists(FolderOf('C') / "Log" / "Run.log"));

    // A file just written through the volume reports only FILE_ATTRIBUTE_ARCHIVE. A folder, with
    // or without a trailing backslash, and the root report FILE_ATTRIBUTE_DIRECTORY.
    EXPECT_EQ(GetFileAttributesA("C:\\log\\RUN.LOG"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributesA("C:\\LOG\\"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA("C:\\"), FILE_ATTRIBUTE_DIRECTORY);
    // "." and ".." are resolved before the lookup: log\.\..\Log names the Log folder again.
    file = CreateFileA("C:\\log\\.\\..\\Log\\run.LOG", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    // Cleared, so the check proves that CreateDirectoryA itself set ERROR_ALREADY_EXISTS for a
    // name that differs only in case.
    SetLastError(0);
    EXPECT_FALSE(CreateDirectoryA("C:\\LOG", nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
}

TEST_F(VolumeFiles, OpenErrors) {
    sim::ScopedMachine machine(FileMachineWith());
    // Exists.bin is written straight into C's host folder, so CreateFileA must find files it did
    // not create.
    std::ofstream(FolderOf('C') / "Exists.bin") << "x";
    // Each path and disposition, with the error CreateFileA must leave. A missing folder gives
    // ERROR_PATH_NOT_FOUND even with OPEN_ALWAYS. TRUNCATE_EXISTING without GENERIC_WRITE and a
    // disposition of 0 both give ERROR_INVALID_PARAMETER. The root itself gives
    // ERROR_ACCESS_DENIED. A letter with no volume and an empty path give ERROR_PATH_NOT_FOUND,
    // and a UNC path gives ERROR_BAD_NETPATH.
    const struct {
        const char* path;
        DWORD access;
        DWORD disposition;
        long error;
    } cases[] = {
        {"C:\\Missing.bin", GENERIC_READ, OPEN_EXISTING, ERROR_FILE_NOT_FOUND},
        {"C:\\NoFolder\\File.bin", GENERIC_READ, OPEN_ALWAYS, ERROR_PATH_NOT_FOUND},
        {"C:\\Exists.bin", GENERIC_WRITE, CREATE_NEW, ERROR_FILE_EXISTS},
        {"C:\\Exists.bin", GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
        {"C:\\Exists.bin", GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
        {"C:\\", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
        {"Q:\\File.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
        {"\\\\server\\share\\File.bin", GENERIC_READ, OPEN_EXISTING, ERROR_BAD_NETPATH},
        {"", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Cleared each time, so a case that sets no error cannot pass on the previous case's
        // number.
        SetLastError(0);
        EXPECT_EQ(CreateFileA(c.path, c.access, 0, nullptr, c.disposition, 0, nullptr), INVALID_HANDLE_VALUE) << c.path;
        EXPECT_EQ(GetLastError(), DWORD(c.error)) << c.path;
    }
}

TEST_F(VolumeFiles, UnbufferedTransfersMustBeSectorAligned) {
    sim::ScopedMachine machine(FileMachineWith());
    HANDLE file = OpenTestFile(CREATE_ALWAYS, FILE_FLAG_NO_BUFFERING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(1024);
    DWORD written = 0;
    // A count of 100 is not a whole sector, and the offset 12 below is not on a sector boundary.
    // Either one makes an unbuffered WriteFile fail with ERROR_INVALID_PARAMETER, while the seek
    // to 12 itself succeeds.
    EXPECT_FALSE(WriteFile(file, data.data(), 100, &written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    LARGE_INTEGER to{};
    to.QuadPart = 12;
    ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
    EXPECT_FALSE(WriteFile(file, data.data(), 512, &written, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(file);
}

TEST_F(VolumeFiles, FilePointerMoves) {
    sim::ScopedMachine machine(FileMachineWith());
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(100);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, data.data(), 100, &written, nullptr));

    LARGE_INTEGER to{}, at{};
    // FILE_END counts from the size: 100 - 10 = 90. A move of 0 from FILE_CURRENT only reads the
    // position back.
    to.QuadPart = -10;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_END));
    EXPECT_EQ(at.QuadPart, 90);
    to.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, 90);
    // 90 - 91 = -1, before the start, so the move fails with ERROR_NEGATIVE_SEEK.
    to.QuadPart = -91;
    EXPECT_FALSE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));

    // Beyond 4 GiB only with the high part.
    LONG high = 1;
    // The low part 16 and the high part 1 combine to (1 << 32) + 16. The return is the new low
    // part, and `high` is written back with the new high part.
    EXPECT_EQ(SetFilePointer(file, 16, &high, FILE_BEGIN), 16u);
    EXPECT_EQ(high, 1);
    to.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, (1ll << 32) + 16);
    // A position whose low part is 0xFFFFFFFF is told from a failure by NO_ERROR.
    SetLastError(ERROR_CRC);
    high = 0;
    EXPECT_EQ(SetFilePointer(file, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(NO_ERROR));
    CloseHandle(file);
}

// The positioning faults of a test file: a seek to the range fails with its number (the position
// stays), or lands elsewhere and the next read starts there.
TEST_F(VolumeFiles, SeekFaultsFailOrLandElsewhere) {
    // Fires on seeks to offset 4096 twice, failing with ERROR_IO_DEVICE. A third seek there
    // succeeds.
    sim::Fault failing = VolumeFault("seek-error");
    failing.offsetFirst = failing.offsetLast = 4096;
    failing.error = ERROR_IO_DEVICE;
    failing.remaining = 2;
    // Fires once on a seek to 8192 and moves the landing position 512 bytes further on.
    sim::Fault drifting = VolumeFault("seek-shift");
    drifting.offsetFirst = drifting.offsetLast = 8192;
    drifting.shiftBytes = 512;
    drifting.remaining = 1;
    sim::ScopedMachine machine(sim::MachineBuilder().Volume('C').VolumeFault('C', failing).VolumeFault('C', drifting).Build());
    const std::vector<uint8_t> data = FilePattern(16384);
    HANDLE file = TestFileHolding(data);
    DWORD done = 0;

    LARGE_INTEGER to{}, at{};
    to.QuadPart = 4096;
    // The -1 preset shows that the failed call leaves its output untouched.
    at.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
    EXPECT_EQ(at.QuadPart, -1);
    // SetFilePointer spends the second firing and reports failure as INVALID_SET_FILE_POINTER,
    // with the fault's error.
    EXPECT_EQ(SetFilePointer(file, 4096, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
    to.QuadPart = 0;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_CURRENT));
    EXPECT_EQ(at.QuadPart, 0);   // where it was
    to.QuadPart = 4096;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));   // both firings spent
    EXPECT_EQ(at.QuadPart, 4096);

    to.QuadPart = 8192;
    ASSERT_TRUE(SetFilePointerEx(file, to, &at, FILE_BEGIN));
    // The seek lands at 8704, and the read then starts there rather than at 8192.
    EXPECT_EQ(at.QuadPart, 8192 + 512);
    std::vector<uint8_t> back(512);
    ASSERT_TRUE(ReadFile(file, back.data(), 512, &done, nullptr));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin() + 8192 + 512));
    CloseHandle(file);
}

TEST_F(VolumeFiles, ShortReadSucceedsWithFewerBytes) {
    sim::Fault fault = VolumeFault("short-read");
    fault.allowedBytes = 100;
    // Only offsetFirst is set for the range. The first read covers 0 to 511, before the range, and
    // returns all 512 bytes. The second starts at 512, returns only 100 and still succeeds.
    fault.offsetFirst = 512;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    const std::vector<uint8_t> data = FilePattern(1024);
    HANDLE file = TestFileHolding(data);
    std::vector<uint8_t> back(512);
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(file, back.data(), 512, &done, nullptr));
    EXPECT_EQ(done, 512u);   // before the range
    EXPECT_TRUE(ReadFile(file, back.data(), 512, &done, nullptr));
    EXPECT_EQ(done, 100u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + 100, data.begin() + 512));
    CloseHandle(file);
}

TEST_F(VolumeFiles, CorruptedDataReadFromTheFile) {
    sim::Fault fault = VolumeFault("file-corrupt");
    // The range 1024 to 2047 covers two 512-byte blocks. The read sees one changed byte in the
    // middle of each, at 1280 and 1792, and the one at 1280 comes back as the bitwise complement
    // of what was written.
    fault.offsetFirst = 1024;
    fault.offsetLast = 2047;
    fault.remaining = 1;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    const std::vector<uint8_t> data = FilePattern(4096);
    HANDLE file = TestFileHolding(data, FILE_FLAG_NO_BUFFERING);
    std::vector<uint8_t> back(4096);
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(file, back.data(), 4096, &done, nullptr));
    EXPECT_EQ(done, 4096u);   // the call succeeds
    std::vector<size_t> differing;
    for (size_t i = 0; i < back.size(); ++i)
        if (back[i] != data[i]) differing.push_back(i);
    EXPECT_EQ(differing, (std::vector<size_t>{1024 + 256, 1536 + 256}));   // the middle of each block
    EXPECT_EQ(back[1280], static_cast<uint8_t>(~data[1280]));

    // The file itself is intact: the next read (the fault spent) gives the data written.
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    ASSERT_TRUE(ReadFile(file, back.data(), 4096, &done, nullptr));
    EXPECT_EQ(back, data);
    CloseHandle(file);
}

TEST_F(VolumeFiles, ReadErrorInItsByteRange) {
    sim::Fault fault = VolumeFault("file-read-error");
    // The first 4096-byte read from 0 ends at 4095 and succeeds. The next starts at 4096 and
    // fails. With no error set on the fault, the failure reads ERROR_CRC and reports 0 bytes done.
    fault.offsetFirst = 4096;
    fault.offsetLast = 8191;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(16384);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, data.data(), 16384, &done, nullptr));
    std::vector<uint8_t> back(4096);

    // The write left the position at 16384, so it is rewound before reading.
    ASSERT_TRUE(SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0);
    EXPECT_TRUE(ReadFile(file, back.data(), 4096, &done, nullptr));
    EXPECT_EQ(done, 4096u);
    EXPECT_FALSE(ReadFile(file, back.data(), 4096, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CRC));
    EXPECT_EQ(done, 0u);
    CloseHandle(file);
}

TEST_F(VolumeFiles, WriteErrorWithItsNumber) {
    sim::Fault fault = VolumeFault("file-write-error");
    fault.error = ERROR_IO_DEVICE;
    // The first write covers 0 to 511 and succeeds. The second starts at 512 and fails with the
    // fault's ERROR_IO_DEVICE, writing nothing, so the host file stays at 512 bytes.
    fault.offsetFirst = 512;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(512);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, data.data(), 512, &done, nullptr));
    EXPECT_FALSE(WriteFile(file, data.data(), 512, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_DEVICE));
    EXPECT_EQ(done, 0u);
    CloseHandle(file);
    EXPECT_EQ(fs::file_size(FolderOf('C') / "Test.tmp"), 512u);
}

TEST_F(VolumeFiles, ShortWriteSucceedsWithFewerBytes) {
    sim::Fault fault = VolumeFault("short-write");
    // With no offset set, the first write is cut to 100 bytes yet succeeds, and the host file
    // holds just those 100.
    fault.allowedBytes = 100;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(512);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, data.data(), 512, &done, nullptr));
    EXPECT_EQ(done, 100u);
    CloseHandle(file);
    EXPECT_EQ(fs::file_size(FolderOf('C') / "Test.tmp"), 100u);
}

TEST_F(VolumeFiles, DiskFullStopsWritesAndGrowth) {
    sim::Fault fault = VolumeFault("disk-full");
    // A 2048-byte write from 0 stops at offset 1024. The first 1024 bytes land and `done` reports
    // them, but the call still fails with ERROR_DISK_FULL.
    fault.offsetFirst = 1024;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<uint8_t> data = FilePattern(2048);
    DWORD done = 0;
    EXPECT_FALSE(WriteFile(file, data.data(), 2048, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(done, 1024u);
    EXPECT_EQ(fs::file_size(FolderOf('C') / "Test.tmp"), 1024u);

    LARGE_INTEGER to{};
    // Seeking to 1 MiB succeeds because it writes nothing. SetEndOfFile there would grow the file
    // past 1024, so it fails the same way.
    to.QuadPart = 1 << 20;
    ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    CloseHandle(file);
}

TEST_F(VolumeFiles, DelayTakesVirtualTime) {
    sim::Fault fault = VolumeFault("file-delay");
    fault.delayMs = 5000;
    fault.remaining = 1;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    // The open is the faulted operation. Under the fixture's virtual clock its 5000 ms show up as
    // exactly 5000 in GetTickCount64.
    const ULONGLONG before = GetTickCount64();
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetTickCount64() - before, 5000u);
    CloseHandle(file);
}

TEST_F(VolumeFiles, OpenAndDeleteFaults) {
    sim::Fault fault = VolumeFault("file-open-error");
    fault.remaining = 1;
    sim::ScopedMachine machine(FileMachineWith(&fault));
    // With no error set, the file-open-error fault fails the open with ERROR_ACCESS_DENIED. Its
    // one firing is then spent, so the next open succeeds.
    SetLastError(0);
    EXPECT_EQ(OpenTestFile(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE file = OpenTestFile();
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    sim::Fault deleteFault = VolumeFault("file-delete-error");
    deleteFault.error = ERROR_SHARING_VIOLATION;
    deleteFault.remaining = 1;
    // A fault can be added to a running machine's volume, not only through the builder.
    sim::TheMachine().FindVolume('C')->Faults().Add(deleteFault);
    EXPECT_FALSE(DeleteFileA("C:\\Test.tmp"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(DeleteFileA("C:\\Test.tmp"));
    // After the real delete the file is gone, so a third delete reports ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(DeleteFileA("C:\\Test.tmp"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(VolumeFiles, SharingRules) {
    sim::ScopedMachine machine(FileMachineWith());
    HANDLE first = CreateFileA("C:\\Shared.bin", kFileReadWrite, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // A second writer is refused; a reader that lets others write is refused too, since the
    // first handle writes.
    EXPECT_EQ(CreateFileA("C:\\shared.bin", GENERIC_WRITE, kFileShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // A reader that does not share write is refused, because the first handle already holds write
    // access.
    EXPECT_EQ(CreateFileA("C:\\Shared.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A reader sharing read and write is admitted. It asks only for read, which the first handle
    // shares, and it allows the write access that the first handle holds.
    HANDLE reader = CreateFileA("C:\\Shared.bin", GENERIC_READ, kFileShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    // While any handle is open, the delete fails with ERROR_SHARING_VIOLATION. Once both are
    // closed, it succeeds.
    EXPECT_FALSE(DeleteFileA("C:\\Shared.bin"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(reader);
    CloseHandle(first);
    EXPECT_TRUE(DeleteFileA("C:\\Shared.bin"));
}

TEST_F(VolumeFiles, AccessOfTheHandleIsEnforced) {
    sim::ScopedMachine machine(FileMachineWith());
    HANDLE file = CreateFileA("C:\\ReadOnly.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    uint8_t byte = 1;
    EXPECT_FALSE(WriteFile(file, &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // The handle lacks GENERIC_WRITE, so truncating and flushing are refused as well as writing.
    EXPECT_FALSE(SetEndOfFile(file));
    EXPECT_FALSE(FlushFileBuffers(file));
    CloseHandle(file);
    // After CloseHandle the value no longer names a handle, so a read fails with
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(ReadFile(file, &byte, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(VolumeFiles, DrivesTypesAndFreeSpace) {
    sim::ScopedMachine machine(FileMachineWith());
    char roots[16];
    // The list is "C:\", NUL, "R:\", NUL, then a closing NUL. The returned 8 leaves out that
    // closing NUL, which the 9-byte comparison includes through the literal's own terminator.
    EXPECT_EQ(GetLogicalDriveStringsA(sizeof roots, roots), 8u);
    EXPECT_EQ(std::string(roots, 9), std::string("C:\\\0R:\\\0", 9));
    EXPECT_EQ(GetLogicalDriveStringsA(8, roots), 9u);   // too small: the size needed
    // Bit n stands for the letter 'A' + n, so C is bit 2 and R is bit 17.
    EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 17));

    EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
    // Letter case and a missing backslash are accepted. A path below the root, such as C:\Windows,
    // counts as no root.
    EXPECT_EQ(GetDriveTypeA("r:"), DRIVE_RAMDISK);
    EXPECT_EQ(GetDriveTypeA("Q:\\"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeA("C:\\Windows"), DRIVE_NO_ROOT_DIR);

    ULARGE_INTEGER caller{}, total{}, free{};
    ASSERT_TRUE(GetDiskFreeSpaceExA("R:\\", &caller, &total, &free));
    EXPECT_EQ(free.QuadPart, 3ull << 30);
    EXPECT_EQ(total.QuadPart, 8ull << 30);
    // R's figures are the ones given to VolumeSpace. For C only a nonzero total is checked, with
    // null passed for the outputs that are not wanted.
    EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", nullptr, &total, nullptr));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_FALSE(GetDiskFreeSpaceExA("Q:\\", &caller, &total, &free));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST(HostFiles, PlainPathsAndTheExecutable) {
    char module[MAX_PATH];
    // GetModuleFileNameA(nullptr) names the running executable, the same path that /proc/self/exe
    // links to.
    const DWORD length = GetModuleFileNameA(nullptr, module, sizeof module);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(fs::path(module), fs::read_symlink("/proc/self/exe"));
    char tiny[4];
    // With room for 4 characters the name is cut to 3 plus a NUL. The call returns the buffer
    // size, 4, and sets ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, sizeof tiny), 4u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(tiny), std::string(module, 3));

    // A host folder with a name given in Windows style.
    const test_support::TempFolder host("win32-host");
    const fs::path& folder = host.Path();
    fs::create_directories(folder / "Log");
    // The path joins the host folder with backslashes and "log" in lower case, yet it reaches the
    // Log folder made above.
    const std::string windowsStyle = folder.string() + "\\log\\Out.txt";
    HANDLE file = CreateFileA(windowsStyle.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, "line\r\n", 6, &done, nullptr));
    CloseHandle(file);
    EXPECT_EQ(fs::file_size(folder / "Log" / "Out.txt"), 6u);

    char current[1024];
    const DWORD currentLength = GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(current, currentLength), fs::current_path().string());
    // With room for only 1 character, the call returns the length it needs including the NUL, one
    // more than the successful call returned.
    EXPECT_EQ(GetCurrentDirectoryA(1, current), currentLength + 1);
}

}  // namespace
