// Choosing, opening, sizing and cleaning up the target of a read/write test.
#include "rw_test_engine/TestTarget.h"

#include <limits>
#include <string>

#include "platform/vcl/SysUtils.h"

namespace {

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Unbuffered, with the sequential-scan hint (or the random-access hint), normal attributes.
constexpr DWORD kTestFileSequential = 0x28000080;
constexpr DWORD kTestFileRandom = 0x30000080;
constexpr double kRetryWaitSeconds = 3.0;
constexpr uint64_t kMiB = 1048576;

// The first line of a marker file.
const char kMarkerSignature[] = "QuillBox read/write test file";

// Treats control characters, the blank and DEL as trimmable. The unsigned cast keeps bytes above
// 0x7F, so accented letters in a name survive the trim.
bool IsTrimmed(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

AnsiString Decimal(int64_t value) { return AnsiString(static_cast<long long>(value)); }

// The retry loop of both opens. `firstFailureLine` is the red line of the first failure.
uint8_t OpenLoop(DiskDevice& device, MessageList& replies, HANDLE* handle, const AnsiString& path,
                 int32_t retries, const AnsiString& testName, const AnsiString& firstFailureLine,
                 DWORD disposition, DWORD flags) {
    // The timer only paces the waits between attempts. n counts the retries already made, so at
    // most retries + 1 CreateFile calls happen. With retries 3 and no success there are four
    // attempts and three waits of 3 s, then "Total CreateFile Retry Count : 3" in red and
    // OpenDeviceFailed.
    HiTimer wait;
    int32_t n = 0;
    // A cancel reports the retries made so far only when at least one was made.
    const auto cancelled = [&] {
        if (n > 0) replies.push_back({"CreateFile Retry Count : " + Decimal(n), ReplyRed});
        return ResultRow::UserCancel;
    };
    for (;;) {
        *handle = CreateFileA(path.c_str(), kReadWrite, kShareReadWrite, nullptr, disposition, flags, nullptr);
        if (*handle != INVALID_HANDLE_VALUE) {
            if (n > 0) replies.push_back({"Total CreateFile Retry Count : " + Decimal(n), ReplyYellow});
            return ResultRow::ExecutionPass;
        }
        // The path line and "Starting Retry ..." appear once, around the first failure; every
        // failure adds its own error-code line.
        if (n == 0) replies.push_back({firstFailureLine, ReplyRed});
        replies.push_back({testName + " - CreateFile Error Code : " + DiskDevice::LastErrorText(), ReplyRed});
        if (n == 0) replies.push_back({"Starting Retry ...", ReplyYellow});
        // Checked before the abort flag, so a retry count of 0 or below fails after the first
        // attempt without waiting.
        if (n >= retries) {
            replies.push_back({"Total CreateFile Retry Count : " + Decimal(n), ReplyRed});
            return ResultRow::OpenDeviceFailed;
        }
        // The abort flag is read both before and after the wait, so a cancel during the 3 s wait
        // ends the loop without another attempt.
        if (device.AbortFlag == 1) return cancelled();
        wait.WaitSeconds(kRetryWaitSeconds);
        if (device.AbortFlag == 1) return cancelled();
        ++n;
        replies.push_back({"Retry [" + Decimal(n) + "] .. ", ReplyYellow});
    }
}

// The free bytes of a volume root; a failing query counts 0.
uint64_t FreeBytesOf(const AnsiString& root) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExA(root.c_str(), &available, &total, &free)) return 0;
    return free.QuadPart;
}

// Example: 1073741824 bytes prints 1024 (Mb), 2097152 (Sectors) and 0x200000. The sector figures
// always divide by 512, and the hex one keeps only the low 32 bits.
AnsiString FileSizeLine(uint64_t size) {
    return Format("File Size = %I64d (Bytes) : %I64d (Mb) : %I64d (Sectors) : 0x%X (Sectors)",
                  static_cast<int64_t>(size), static_cast<int64_t>(size / kMiB), static_cast<int64_t>(size / 512),
                  static_cast<uint32_t>(size / 512));
}

// When a + b would pass 2^64 - 1, the sum stops there instead of wrapping to a small number that a
// size check would accept.
uint64_t SaturatingSum(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

bool ReadWholeFile(const AnsiString& path, std::string* text) {
    // Opens for reading only and shares reads and writes, so a marker that another handle holds
    // open can still be read.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char chunk[512];
    DWORD got = 0;
    bool ok = true;
    // The loop stops on a read error, and the result is then false, or when a read returns 0 bytes
    // at the end of the file. text keeps whatever arrived before a failure.
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != FALSE) && got > 0) {
        text->append(chunk, got);
        if (text->size() > 4096) break;  // a marker is short; anything longer is not one
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

// Trims both ends; a name made only of trimmable characters becomes empty.
AnsiString TrimTestName(const AnsiString& name) {
    const std::string& s = name.c_str();
    size_t first = 0, last = s.size();
    while (first < last && IsTrimmed(s[first])) ++first;
    while (last > first && IsTrimmed(s[last - 1])) --last;
    return AnsiString(s.substr(first, last - first));
}

// Only the position of the first colon is checked: "D:\t.bin" and "D:t.bin" both pass, while
// "t.bin" and "DD:\t.bin" do not.
bool IsVolumeForm(const AnsiString& name) {
    const std::string s = name.c_str();
    return s.find(':') == 1;
}

// The marker sits beside the test file: "D:\t.bin" has "D:\t.bin.rwtest".
AnsiString MarkerPathOf(const AnsiString& testFile) { return testFile + ".rwtest"; }

// Writes two CRLF-ended lines, the signature and the test file's path. CREATE_ALWAYS replaces any
// older marker, and a failed or short write deletes the partial one, so no marker is left that the
// compare would reject.
bool WriteTestFileMarker(const AnsiString& testFile) {
    const std::string text = std::string(kMarkerSignature) + "\r\n" + testFile.c_str() + "\r\n";
    HANDLE file = CreateFileA(MarkerPathOf(testFile).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    if (!ok) DeleteFileA(MarkerPathOf(testFile).c_str());
    return ok;
}

// A marker counts only when its whole text equals what WriteTestFileMarker writes for this path; a
// missing, unreadable or longer marker fails.
bool CarriesOurMarker(const AnsiString& testFile) {
    std::string text;
    if (!ReadWholeFile(MarkerPathOf(testFile), &text)) return false;
    const std::string expected = std::string(kMarkerSignature) + "\r\n" + testFile.c_str() + "\r\n";
    // Paths name files without regard to case, as the system's volumes do.
    return AnsiString(text).LowerCase() == AnsiString(expected).LowerCase();
}

namespace CommandRunner {

// Opens an existing device path with default flags. An exception thrown inside the loop becomes
// whatever result ReportException returns.
uint8_t OpenWithRetry(DiskDevice& device, MessageList& replies, HANDLE* handle, const AnsiString& path,
                      int32_t retries, const AnsiString& testName) {
    try {
        return OpenLoop(device, replies, handle, path, retries, testName, "Device Path : " + path, OPEN_EXISTING, 0);
    } catch (...) {
        return device.ReportException(replies, "CommandRunner-" + testName + "(CreateFile)");
    }
}

// On entry *size is the wanted size in KiB, 0 for none; on a pass it holds the file's final size
// in bytes. The free-space line prints before any check, then the file is opened or created,
// checked against the free space and resized where needed.
uint8_t PrepareTestFile(DiskDevice& device, MessageList& replies, HANDLE* handle, const AnsiString& fileName,
                        uint64_t* size, uint8_t accessHint, int32_t retries, const AnsiString& testName,
                        const TestFileRules& rules) {
    const AnsiString name = TrimTestName(fileName);
    // A name without a drive letter fails here with no message.
    if (!IsVolumeForm(name)) return ResultRow::ExecutionFail;

    // AnsiString counts from 1, so this takes the first three characters: "D:\" of "D:\t.bin".
    const AnsiString root = name.SubString(1, 3);
    // With a failed query freeBytes is 0. A new file with a wanted size then fails as not enough,
    // and one without a wanted size gets size 0.
    const uint64_t freeBytes = FreeBytesOf(root);
    replies.push_back({Format("Disk %s free size = %I64d (Bytes) : %I64d (Mb)", root, static_cast<int64_t>(freeBytes),
                              static_cast<int64_t>(freeBytes / kMiB)),
                       ReplyRed});

    // The wanted size; a KiB count too large for 64-bit bytes can never fit.
    const uint64_t wantedKiB = *size;
    const bool sizeWanted = wantedKiB != 0 && !rules.keepAsIs;
    // Example: 1048576 KiB gives 1073741824 bytes. A count above 2^64 / 1024 saturates to 2^64 -
    // 1, which no free space can reach.
    const uint64_t wanted = wantedKiB > std::numeric_limits<uint64_t>::max() / 1024
                                ? std::numeric_limits<uint64_t>::max()
                                : wantedKiB * 1024;
    const auto notEnough = [&] {
        replies.push_back({"Disk size is not enough !", ReplyRed});
        return ResultRow::DiskSizeIsNotEnough;
    };

    const bool exists = FileExists(name);
    DWORD disposition;
    if (exists) {
        replies.push_back({"File exist ! ", ReplyAqua});
        replies.push_back({"Open File : " + name, ReplyAqua});
        disposition = OPEN_EXISTING;
    } else {
        replies.push_back({"File do not exist ! ", ReplyAqua});
        replies.push_back({"Create File : " + name, ReplyAqua});
        disposition = CREATE_ALWAYS;
        // A new file is checked before anything is written, so a refused size leaves neither
        // marker nor file behind.
        if (sizeWanted && wanted > freeBytes) return notEnough();
    }

    bool markerWritten = false;
    try {
        // The marker goes first, so a file that the open creates is already known as ours; Close
        // and the next run rely on this to delete or reuse it.
        if (!exists && rules.writeMarker) {
            if (!WriteTestFileMarker(name)) {
                replies.push_back({"Unable To Write File : " + MarkerPathOf(name), ReplyRed});
                return ResultRow::UnableToWriteFile;
            }
            markerWritten = true;
        }
        const uint8_t opened =
            OpenLoop(device, replies, handle, name, retries, testName, "File Path : " + name, disposition,
                     accessHint == 1 ? kTestFileRandom : kTestFileSequential);
        if (opened != ResultRow::ExecutionPass) {
            // The marker is removed only when the file never came into being. If the file exists,
            // the marker stays with it, so the file is still recognised as ours.
            if (markerWritten && !FileExists(name)) DeleteFileA(MarkerPathOf(name).c_str());
            return opened;
        }

        uint64_t existing = 0;
        if (exists) {
            LARGE_INTEGER length{};
            if (GetFileSizeEx(*handle, &length)) existing = static_cast<uint64_t>(length.QuadPart);
            // An existing file can grow into its own space plus the free space. Example: with 1
            // GiB free, a 2 GiB file and 4 GiB wanted, 3 GiB < 4 GiB, so there is not enough.
            if (sizeWanted && SaturatingSum(freeBytes, existing) < wanted) return notEnough();
        }

        uint64_t finalSize;
        bool sizeLine = true;
        bool resize = true;
        // A new file takes the wanted size or all the free space, and a kept file keeps its size.
        // A wanted size that differs from the existing one is printed and applied, while an equal
        // one is neither. An existing non-empty file without a wanted size keeps its length, and
        // an empty one grows to the free space.
        if (!exists) {
            finalSize = sizeWanted ? wanted : freeBytes;
        } else if (rules.keepAsIs) {
            finalSize = existing;
            resize = false;
        } else if (sizeWanted) {
            finalSize = wanted;
            sizeLine = resize = wanted != existing;
        } else if (existing > 0) {
            finalSize = existing;
            resize = false;
        } else {
            finalSize = freeBytes;
        }
        *size = finalSize;
        if (sizeLine) replies.push_back({FileSizeLine(finalSize), ReplyAqua});
        if (resize) {
            // Sizes beyond the signed 64-bit range cannot be passed to Seek. SetEndOfFile then
            // cuts or extends the file at the pointer the seek left.
            const bool moved = finalSize <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) &&
                               device.Seek(*handle, FILE_BEGIN, static_cast<int64_t>(finalSize)) >= 0;
            if (!moved || !SetEndOfFile(*handle)) {
                replies.push_back({"Resize file error !", ReplyRed});
                return ResultRow::ExecutionFail;
            }
        }
        return ResultRow::ExecutionPass;
    } catch (...) {
        return device.ReportException(replies, "CommandRunner-" + testName + "(CreateFile)");
    }
}

}  // namespace CommandRunner

// ---- TestTarget ----

TestTarget::TestTarget(DiskDevice& device, const TestDrive& drive, MessageList& replies, const AnsiString& testName,
                       TestAccess access)
    : device_(device), drive_(drive), replies_(replies), testName_(testName), access_(access) {}

// Exceptions from Close are swallowed, so the destructor never throws.
TestTarget::~TestTarget() {
    try {
        Close();
    } catch (...) {
    }
}

// Every call first clears the previous choice. An empty name leaves path_ empty, which means the
// raw drive. A volume-form name is taken as it is, and any other name gets the disk's first
// DiskLetters entry put in front of it.
uint8_t TestTarget::Choose(const AnsiString& testFileName) {
    const AnsiString name = TrimTestName(testFileName);
    path_ = AnsiString();
    if (name.IsEmpty()) return ResultRow::ExecutionPass;
    if (IsVolumeForm(name)) {
        path_ = name;
        return ResultRow::ExecutionPass;
    }

    // Any other name goes into the root of the disk's first volume.
    HANDLE probe = INVALID_HANDLE_VALUE;
    // The device handle serves only to find the physical drive and is closed before the letters
    // are looked up.
    const uint8_t opened = CommandRunner::OpenWithRetry(device_, replies_, &probe, drive_.devicePath, 3, testName_);
    if (opened != ResultRow::ExecutionPass) {
        // The window expects "User Cancel" for a cancel, whatever step it came in.
        return opened == ResultRow::UserCancel ? ResultRow::UserCancel : ResultRow::ExecutionFail;
    }
    std::string physicalDrive;
    const bool known = device_.PhysicalDrivePath(probe, &physicalDrive);
    CloseHandle(probe);
    if (!known) return ResultRow::ExecutionFail;
    // LettersOfDisk fills device_.DiskLetters, which the next lines read.
    device_.LettersOfDisk(physicalDrive);
    if (device_.DiskLetters.empty()) {
        // A disk without a volume: a read test reads the raw drive, a write test has nowhere to go.
        return access_ == TestAccess::Read ? ResultRow::ExecutionPass : ResultRow::ExecutionFail;
    }
    path_ = AnsiString(device_.DiskLetters.front()) + name;
    return ResultRow::ExecutionPass;
}

// Order matters. The raw size comes from IDENTIFY before the device is opened, CheckRoute needs
// the geometry's sector size, and the final size check needs the sectorSize_ that CheckRoute sets.
uint8_t TestTarget::Open(const PARAM_LIST& params) {
    if (!OnTestFile()) SizeRawDrive(params);

    const uint8_t opened = CommandRunner::OpenWithRetry(device_, replies_, &deviceHandle_, drive_.devicePath, 3,
                                                        testName_);
    if (opened != ResultRow::ExecutionPass) return opened;
    if (device_.GetGeometry(deviceHandle_, &geometry_) != ResultRow::ExecutionPass)
        return ResultRow::GetDiskGeometryFailed;
    const uint8_t checked = CheckRoute(params);
    if (checked != ResultRow::ExecutionPass) return checked;

    if (OnTestFile()) {
        const uint8_t prepared = PrepareFile(params);
        if (prepared != ResultRow::ExecutionPass) return prepared;
    } else {
        // Used only when IDENTIFY gave nothing. Example: 1000 cylinders × 255 tracks × 63 sectors
        // × 512 bytes = 8225280000 bytes.
        if (bytes_ == 0) {
            bytes_ = static_cast<uint64_t>(geometry_.Cylinders.QuadPart) * geometry_.TracksPerCylinder *
                     geometry_.SectorsPerTrack * geometry_.BytesPerSector;
            sizeFromGeometry_ = true;
        }
        // The raw drive is tested through the device handle itself; Close skips the second
        // CloseHandle for this shared handle.
        targetHandle_ = deviceHandle_;
    }
    // A target that cannot hold one sector leaves nothing to test.
    if (bytes_ < sectorSize_) return ResultRow::DiskSizeIsNotEnough;
    return ResultRow::ExecutionPass;
}

// The raw drive's size from IDENTIFY: its sector count times the logical sector size it
// announces. A failed or empty answer leaves 0, and the geometry decides.
void TestTarget::SizeRawDrive(const PARAM_LIST& params) {
    // Works on a copy of the drive's route, so the overrides (the test's timeout, no buffering, no
    // port I/O) leave drive_ unchanged. The answer is written into the device's own
    // IdentifySummary.
    RouteTail route = drive_.route;
    route.timeoutSeconds = params.commandTimeoutSeconds;
    route.buffered = 0;
    route.usePortIo = 0;
    _IDENTIFY& summary = device_.IdentifySummary;
    const uint8_t identified = device_.Identify(drive_.devicePath, replies_, route, &summary);
    // Reset first, so a failed IDENTIFY cannot leave the size from an earlier Open.
    bytes_ = 0;
    if (identified == ResultRow::ExecutionPass && summary.valid == 1) {
        bytes_ = IdentifyCapacityBytes(summary);
    } else {
        replies_.push_back({"Get Disk Total Sectors Fail ! Use Windows Disk Size for Access.", ReplyYellow});
    }
    replies_.push_back({"  ", ReplyWhite});
}

// S is the geometry's bytes per sector. Pass-through commands address the drive in 512-byte
// sectors at drive LBAs: they can serve neither a test file nor another sector size.
uint8_t TestTarget::CheckRoute(const PARAM_LIST& params) {
    const uint32_t s = geometry_.BytesPerSector;
    // The sector size must be a power of two of at least 512. 512 and 4096 pass; 520 fails because
    // 520 & 519 is not 0, and 256 fails as too small.
    if (s < 512 || (s & (s - 1)) != 0) return ResultRow::GetDiskGeometryFailed;
    sectorSize_ = s;
    if (!SwitchOn(params.usePassThrough)) return ResultRow::ExecutionPass;
    AnsiString reason;
    if (OnTestFile())
        reason = "pass-through with a test file";
    else if (s != 512)
        reason = "pass-through with " + AnsiString(s) + "-byte sectors";
    else
        return ResultRow::ExecutionPass;
    // The line is the result table's text for ParameterListError, then " : " and the reason, such
    // as "pass-through with 4096-byte sectors".
    replies_.push_back({AnsiString(ResultMessageTable[ResultRow::ParameterListError].Message) + " : " + reason,
                        ReplyRed});
    return ResultRow::ParameterListError;
}

uint8_t TestTarget::PrepareFile(const PARAM_LIST& params) {
    TestFileRules rules;
    // Three cases: a file without our marker, no file at all, and our own file, which keeps the
    // default rules and may be resized.
    if (FileExists(path_) && !CarriesOurMarker(path_)) {
        // The user's file: never written, resized or deleted.
        if (access_ == TestAccess::Write) {
            replies_.push_back({"Test File Exists : " + path_, ReplyRed});
            return ResultRow::OperationIsNotAllowedInCurrentState;
        }
        rules.keepAsIs = true;
    } else if (!FileExists(path_)) {
        // A marker without its file is left over from a crashed run.
        DeleteFileA(MarkerPathOf(path_).c_str());
        rules.writeMarker = true;
    }
    // testFileKiB is a KiB count. PrepareTestFile hands back bytes, which become bytes_ only on a
    // pass; access hint 0 selects the sequential flags, and there are 3 retries.
    uint64_t size = static_cast<uint64_t>(params.testFileKiB);
    const uint8_t prepared =
        CommandRunner::PrepareTestFile(device_, replies_, &targetHandle_, path_, &size, 0, 3, testName_, rules);
    if (prepared == ResultRow::ExecutionPass) bytes_ = size;
    return prepared;
}

void TestTarget::Close() {
    if (deviceHandle_ != INVALID_HANDLE_VALUE) CloseHandle(deviceHandle_);
    if (targetHandle_ != INVALID_HANDLE_VALUE && targetHandle_ != deviceHandle_) CloseHandle(targetHandle_);
    deviceHandle_ = targetHandle_ = INVALID_HANDLE_VALUE;
    // Both handles are closed before the file is deleted, and the marker is read before anything
    // goes. path_ is cleared at the end, so a later Close starts with an empty path.
    if (OnTestFile() && CarriesOurMarker(path_)) {
        // Only our own file goes; a failed deletion keeps the marker, so the next run reuses it.
        if (!FileExists(path_) || DeleteFileA(path_.c_str())) DeleteFileA(MarkerPathOf(path_).c_str());
    }
    path_ = AnsiString();
}
