// DiskDevice: operations that ask the system about a disk and its volumes rather than send ATA
// commands: geometry and total size, the nominal capacity class, free space and its report
// lines, physical drive paths, the volume roots of one physical drive, a file-pointer move, and
// the format-library entry points loaded at construction.
#include <cstring>

#include "device/DiskDevice.h"

namespace {

// PathFromDevice appends the decimal device number to this, so device number 1 gives
// "\\.\PhysicalDrive1", the form LettersOfDisk compares against.
const char* const kPhysicalDrivePrefix = "\\\\.\\PhysicalDrive";
const char* const kFormatBoxTitle = "Error FS 002";

// Nominal capacity classes: total bytes within [lowest, highest], inclusive.
struct CapacityBand {
    int32_t capacityClass;
    uint64_t lowest;
    uint64_t highest;
};
// Each band is 10^9 bytes wide above its nominal size and no two overlap, so at most one matches;
// e.g. 256,060,514,304 bytes falls in the 256 band, while 300,000,000,000 matches none and gives
// -1.
constexpr CapacityBand kCapacityBands[] = {
    {64, 64000000000ULL, 65000000000ULL},
    {120, 120000000000ULL, 121000000000ULL},
    {128, 128000000000ULL, 129000000000ULL},
    {250, 250000000000ULL, 251000000000ULL},
    {256, 256000000000ULL, 257000000000ULL},
    {512, 512000000000ULL, 513000000000ULL},
    {768, 768000000000ULL, 769000000000ULL},
    {1024, 1024000000000ULL, 1025000000000ULL},
};

// "<C:>" from a root such as "C:\".
AnsiString BracketedDrive(const std::string& root) { return AnsiString("<") + AnsiString(root.substr(0, 2)) + ">"; }

// Megabytes and gigabytes are binary and truncated: 5,368,709,120 bytes prints 5120 (Mb) and 5
// (Gb).
AnsiString FreeSpaceLine(const AnsiString& volumes, uint64_t bytes) {
    return Format("Disk %s free size = %I64d (Bytes) : %I64d (Mb) : %I64d (Gb)", volumes,
                  static_cast<int64_t>(bytes), static_cast<int64_t>(bytes / 1048576ULL),
                  static_cast<int64_t>(bytes / 1073741824ULL));
}

// The caller owns the returned handle and must close it; failure gives INVALID_HANDLE_VALUE.
HANDLE OpenForReadWrite(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// ---- geometry ----

uint8_t DiskDevice::GetGeometry(HANDLE handle, DISK_GEOMETRY* geometry) {
    DISK_GEOMETRY local{};
    // A null `geometry` still needs a buffer for the reply, so the local one takes it.
    DISK_GEOMETRY* reply = geometry ? geometry : &local;
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, reply, sizeof(DISK_GEOMETRY),
                                    &returned, nullptr);
    // Cleared before the result is checked, so a failed query never leaves an earlier drive's
    // geometry behind.
    Geometry = _GEOMETRY{};
    if (!ok) return ResultRow::ExecutionFail;

    Geometry.Cylinders = static_cast<uint64_t>(reply->Cylinders.QuadPart);
    Geometry.TracksPerCylinder = reply->TracksPerCylinder;
    Geometry.SectorsPerTrack = reply->SectorsPerTrack;
    Geometry.BytesPerSector = reply->BytesPerSector;
    // The total is the product of all four fields; e.g. 1000 cylinders x 255 tracks x 63 sectors x
    // 512 bytes = 8,225,280,000 bytes.
    Geometry.TotalBytes =
        Geometry.Cylinders * Geometry.TracksPerCylinder * Geometry.SectorsPerTrack * Geometry.BytesPerSector;
    // Any zero field makes the total 0, which counts as a failure with the geometry cleared again.
    if (Geometry.TotalBytes == 0) {
        Geometry = _GEOMETRY{};
        return ResultRow::ExecutionFail;
    }
    return ResultRow::ExecutionPass;
}

uint8_t DiskDevice::GetGeometry(const AnsiString& path, DISK_GEOMETRY* geometry) {
    try {
        HANDLE handle = OpenForReadWrite(path.c_str());
        if (handle == INVALID_HANDLE_VALUE) return ResultRow::OpenDeviceFailed;
        uint8_t result = ResultRow::ExceptionOccur;
        try {
            result = GetGeometry(handle, geometry);
        } catch (...) {
            CloseHandle(handle);
            throw;
        }
        CloseHandle(handle);
        return result;
    } catch (...) {
        return ResultRow::ExceptionOccur;
    }
}

int32_t DiskDevice::CapacityClassOf(uint64_t totalBytes) {
    for (const CapacityBand& band : kCapacityBands) {
        if (totalBytes >= band.lowest && totalBytes <= band.highest) return band.capacityClass;
    }
    return -1;
}

// `out` refers to the caller's variable, or to a local one when the pointer is null. It is -1
// unless the geometry query passes and the total falls in a band.
uint8_t DiskDevice::CapacityClass(const AnsiString& path, DISK_GEOMETRY* geometry, int32_t* capacityClass) {
    int32_t local = -1;
    int32_t& out = capacityClass ? *capacityClass : local;
    try {
        const uint8_t result = GetGeometry(path, geometry);
        // Reads the Geometry member that GetGeometry(path) has just filled.
        out = result == ResultRow::ExecutionPass ? CapacityClassOf(Geometry.TotalBytes) : -1;
        return result;
    } catch (...) {
        out = -1;
        return ResultRow::ExceptionOccur;
    }
}

// ---- free space ----

uint8_t DiskDevice::ReportFreeSpace(MessageList& replies, const std::vector<std::string>& roots,
                                    uint64_t* freeBytes) {
    uint64_t local = 0;
    // Same nullable-output pattern; the total is zeroed first, so an empty list reports 0.
    uint64_t& total = freeBytes ? *freeBytes : local;
    try {
        total = 0;
        if (roots.empty()) {
            replies.push_back(_MESSAGE_REPLY{"No logical drives", ReplyRed});
            return ResultRow::NoPrimaryOrLogicalDrive;
        }

        AnsiString volumes;
        // Roots "C:\" and "D:\" build "<C:> <D:> ", which Trim turns into "<C:> <D:>".
        for (const std::string& root : roots) volumes += BracketedDrive(root) + " ";
        volumes = volumes.Trim();
        replies.push_back(_MESSAGE_REPLY{
            volumes.IsEmpty() ? AnsiString("Hard Drive Letter : NULL") : "Hard Drive Letter : " + volumes, ReplyAqua});

        for (const std::string& root : roots) {
            ULARGE_INTEGER toCaller, totalBytes, totalFree;
            toCaller.QuadPart = totalBytes.QuadPart = totalFree.QuadPart = 0;
            // The volume's own free bytes, not the caller's quota; a volume that does not
            // answer is left out of the sum and gets no line.
            if (!GetDiskFreeSpaceExA(root.c_str(), &toCaller, &totalBytes, &totalFree)) continue;
            total += totalFree.QuadPart;
            replies.push_back(_MESSAGE_REPLY{FreeSpaceLine(BracketedDrive(root), totalFree.QuadPart), ReplyWhite});
        }

        // The closing total covers only the volumes that answered, even though its label lists
        // every root.
        replies.push_back(_MESSAGE_REPLY{FreeSpaceLine(volumes, total), ReplyAqua});
        return ResultRow::ExecutionPass;
    } catch (...) {
        // Lines already appended stay in the list, and the total may hold a partial sum.
        return ResultRow::ExecutionFail;
    }
}

// ---- physical drives and their volumes ----

bool DiskDevice::PhysicalDrivePath(HANDLE handle, std::string* path) {
    STORAGE_DEVICE_NUMBER number{};
    DWORD returned = 0;
    if (!DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &returned,
                         nullptr)) {
        return false;
    }
    // A null `path` only tests whether the handle answers the device-number query.
    if (path) *path = std::string(kPhysicalDrivePrefix) + std::to_string(number.DeviceNumber);
    return true;
}

// Opens the volume as "\\.\" plus the root's first two characters, e.g. "\\.\C:". On success it
// appends an entry to DriveLetters through LetterScratch, which keeps the values of the last entry
// added.
bool DiskDevice::PhysicalDrivePath(const char* root) {
    if (!root || std::strlen(root) < 2) return false;
    const std::string volumePath = std::string("\\\\.\\") + std::string(root, 2);
    HANDLE handle = OpenForReadWrite(volumePath.c_str());
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::string drivePath;
    const bool ok = PhysicalDrivePath(handle, &drivePath);
    CloseHandle(handle);
    if (!ok) return false;

    LetterScratch.PhysicalDrivePath = drivePath;
    LetterScratch.Root = root;
    LetterScratch.DriveType = static_cast<int>(GetDriveTypeA(root));
    DriveLetters.push_back(LetterScratch);
    return true;
}

bool DiskDevice::EnumLogicalDrives() {
    // A failed listing leaves an empty map rather than the previous one.
    DriveLetters.clear();
    // With a zero-length buffer the call returns the size needed, including the final NUL; 0 means
    // failure.
    const DWORD length = GetLogicalDriveStringsA(0, nullptr);
    if (length == 0) return false;
    HANDLE heap = GetProcessHeap();
    if (!heap) return false;
    // One extra zeroed byte guarantees the list ends in two NULs, even if the second call fills
    // the whole buffer.
    char* list = static_cast<char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, length + 1));
    if (!list) return false;
    const DWORD written = GetLogicalDriveStringsA(length, list);

    // `written` excludes the final NUL and is 0 on failure, so a failed second call leaves an
    // empty range and still returns true.
    const char* end = list + (written < length ? written : length);
    // The list is NUL-separated roots ending in an empty string, e.g. "C:\", NUL, "D:\", NUL, NUL;
    // each step skips a root and its NUL.
    for (const char* root = list; root < end && *root; root += std::strlen(root) + 1) {
        const UINT type = GetDriveTypeA(root);
        // Only removable, fixed and RAM-disk roots are mapped; a root whose physical drive cannot
        // be found is left out without a line.
        if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_RAMDISK) PhysicalDrivePath(root);
    }
    HeapFree(heap, 0, list);
    return true;
}

// Rebuilds the whole drive-letter map first, then keeps the roots whose drive path matches exactly
// as a string, so the argument must take the "\\.\PhysicalDriveN" form.
void DiskDevice::LettersOfDisk(const std::string& physicalDrivePath) {
    EnumLogicalDrives();
    DiskLetters.clear();
    for (const _DRIVE_NAME_LETTER& entry : DriveLetters) {
        if (entry.PhysicalDrivePath == physicalDrivePath) DiskLetters.push_back(entry.Root);
    }
}

int64_t DiskDevice::Seek(HANDLE handle, uint32_t moveMethod, int64_t distance) {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    // Gives back the requested distance, not the new file position; -1 when the move fails.
    return SetFilePointerEx(handle, move, nullptr, moveMethod) ? distance : -1;
}

// ---- format-library entry points ----

bool DiskDevice::LoadFormatLibrary() {
    FmifsModule = LoadLibraryA("fmifs.dll");
    if (!FmifsModule) {
        MessageBoxA(nullptr, "LoadLibrary:\nfmifs.dll not found.", kFormatBoxTitle, MB_OK | MB_ICONERROR);
        return false;
    }
    // A library released after a failed step is not released again, and none of its
    // addresses stays stored.
    auto release = [this] {
        FreeLibrary(FmifsModule);
        FmifsModule = nullptr;
        FormatExEntry = nullptr;
        EnableVolumeCompressionEntry = nullptr;
    };
    // GetModuleHandleA finds the module already loaded above without taking another reference, so
    // only the LoadLibraryA reference is ever freed.
    HMODULE module = GetModuleHandleA("fmifs.dll");
    if (!module) {
        release();
        MessageBoxA(nullptr, "GetModuleHandle:\nCan't get module handle of fmifs.dll.", kFormatBoxTitle,
                    MB_OK | MB_ICONERROR);
        return false;
    }
    FormatExEntry = GetProcAddress(module, "FormatEx");
    if (!FormatExEntry) {
        release();
        MessageBoxA(nullptr, "GetFunctionHandle:\nCan't get function handle of FormatEx.", kFormatBoxTitle,
                    MB_OK | MB_ICONERROR);
        return false;
    }
    EnableVolumeCompressionEntry = GetProcAddress(module, "EnableVolumeCompression");
    // A missing EnableVolumeCompression also releases the library, but shows no message box.
    if (!EnableVolumeCompressionEntry) {
        release();
        return false;
    }
    return true;
}

bool DiskDevice::LoadShellFormat() {
    Shell32Module = LoadLibraryA("Shell32.dll");
    if (!Shell32Module) {
        MessageBoxA(nullptr, "LoadLibrary:\nShell32.dll not found.", kFormatBoxTitle, MB_OK | MB_ICONERROR);
        return false;
    }
    auto release = [this] {
        FreeLibrary(Shell32Module);
        Shell32Module = nullptr;
        SHFormatDriveEntry = nullptr;
    };
    // As in LoadFormatLibrary, this looks up the module already loaded by LoadLibraryA, and only
    // that reference is released on failure.
    HMODULE module = GetModuleHandleA("Shell32.dll");
    if (!module) {
        release();
        MessageBoxA(nullptr, "GetModuleHandle:\nCan't get module handle of Shell32.dll.", kFormatBoxTitle,
                    MB_OK | MB_ICONERROR);
        return false;
    }
    SHFormatDriveEntry = GetProcAddress(module, "SHFormatDrive");
    if (!SHFormatDriveEntry) {
        release();
        MessageBoxA(nullptr, "GetFunctionHandle:\nCan't get function handle of SHFormatDrive.", kFormatBoxTitle,
                    MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}
