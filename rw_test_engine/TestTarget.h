// The target of a read/write test: the raw drive, or a test file on one of its volumes.
//
// Every entry point chooses, sizes, opens and cleans up its target the same way; only its test
// name and whether it writes differ. The device handle (the drive's device path) carries the
// pass-through commands, FLUSH CACHE and sense requests; the target handle (the test file, or the
// device handle itself on the raw drive) carries positioning, ReadFile, WriteFile and
// FlushFileBuffers.
//
// A test file is ours only while a marker file beside it (its path + ".rwtest") names it. A file
// without our marker is the user's: a write test refuses it, a read test reads it as it is, and
// nothing here ever resizes, writes or deletes it. A leftover of a crashed run still carries its
// marker and is simply reused, and removed at the end.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/RouteTail.h"
#include "rw_test_engine/Records.h"

// Whether a test writes its target.
enum class TestAccess { Read, Write };

// A test-file name or log path trimmed of blanks and control characters at both ends.
AnsiString TrimTestName(const AnsiString& name);
// The volume form: the first ':' is the second character ("D:\t.bin", "C:x.tmp").
bool IsVolumeForm(const AnsiString& name);

// The marker of our test files: a signature line and the test file's path.
AnsiString MarkerPathOf(const AnsiString& testFile);
bool WriteTestFileMarker(const AnsiString& testFile);
// True when the marker beside `testFile` exists and names it.
bool CarriesOurMarker(const AnsiString& testFile);

// The test file rules beyond the sizing table.
struct TestFileRules {
    // A user's file read by a read test: its size is the file's, it is never resized, and no
    // free-space shortage refuses it.
    bool keepAsIs = false;
    // Write our marker just before a new test file is created (row 92 when it cannot be); it is
    // removed again when the file is then not created.
    bool writeMarker = false;
};

namespace CommandRunner {

// Opens `path` for reading and writing (shared), with up to `retries` more attempts 3.0 s apart.
// 1 opened, 2 cancelled (the device's AbortFlag before or after a wait), 10 retries used up,
// 119 an exception. `*handle` is INVALID_HANDLE_VALUE unless 1.
uint8_t OpenWithRetry(DiskDevice& device, MessageList& replies, HANDLE* handle, const AnsiString& path,
                      int32_t retries, const AnsiString& testName);

// Opens or creates the test file `fileName` (volume form only, else 0) and sizes it. `*size`:
// the wanted KiB in (0: keep an existing file's size, else take all free space), the final bytes
// out. accessHint 1 opens for random access instead of sequential scan. 1 ready; 0 not of the
// volume form or not resizable; 2, 10, 119 as OpenWithRetry; 92 the marker cannot be written;
// 133 not enough space (before anything is created for a new file). The handle belongs to the
// caller whenever it is valid.
uint8_t PrepareTestFile(DiskDevice& device, MessageList& replies, HANDLE* handle, const AnsiString& fileName,
                        uint64_t* size, uint8_t accessHint, int32_t retries, const AnsiString& testName,
                        const TestFileRules& rules = {});

}  // namespace CommandRunner

// The drive values of an entry point, taken from the drive record: its device path, instance
// identifier and route values (task-file outputs, IDE ports, master flag, SCSI address, OS
// version and the three bus flags). The entry point fills the route's timeout itself.
struct TestDrive {
    AnsiString devicePath;
    AnsiString diskInstanceId;
    RouteTail route;
};

// One entry point's target from choice to clean-up. The destructor closes what is open and
// deletes a test file that is ours.
class TestTarget {
public:
    TestTarget(DiskDevice& device, const TestDrive& drive, MessageList& replies, const AnsiString& testName,
               TestAccess access);
    ~TestTarget();
    TestTarget(const TestTarget&) = delete;
    TestTarget& operator=(const TestTarget&) = delete;

    // Chooses the raw drive or the test file from the given name. 1 to go on; otherwise the
    // entry point's result: 0 when the volume look-up fails (2 when it was cancelled) or, for a
    // write test, the disk has no volume (a read test then reads the raw drive).
    uint8_t Choose(const AnsiString& testFileName);
    // Sizes and opens the chosen target: IDENTIFY size of the raw drive, device open, geometry,
    // the checks of the sector size and the pass-through route, the test file. 1 to run the test.
    uint8_t Open(const PARAM_LIST& params);
    // Closes both handles (the raw drive's once) and deletes a test file that carries our
    // marker, then the marker. Runs once; the destructor calls it too.
    void Close();

    bool OnTestFile() const { return !path_.IsEmpty(); }
    const AnsiString& Path() const { return path_; }
    HANDLE DeviceHandle() const { return deviceHandle_; }
    HANDLE TargetHandle() const { return targetHandle_; }
    uint32_t SectorSize() const { return sectorSize_; }
    uint64_t Bytes() const { return bytes_; }
    // The raw drive's size came from the disk geometry, IDENTIFY having given none.
    bool SizeFromGeometry() const { return sizeFromGeometry_; }
    const DISK_GEOMETRY& Geometry() const { return geometry_; }

private:
    void SizeRawDrive(const PARAM_LIST& params);
    uint8_t CheckRoute(const PARAM_LIST& params);
    uint8_t PrepareFile(const PARAM_LIST& params);

    DiskDevice& device_;
    const TestDrive& drive_;
    MessageList& replies_;
    AnsiString testName_;
    TestAccess access_;

    AnsiString path_;                          // the test file, empty for the raw drive
    HANDLE deviceHandle_ = INVALID_HANDLE_VALUE;
    HANDLE targetHandle_ = INVALID_HANDLE_VALUE;
    DISK_GEOMETRY geometry_{};
    uint32_t sectorSize_ = 0;
    uint64_t bytes_ = 0;
    bool sizeFromGeometry_ = false;
};
