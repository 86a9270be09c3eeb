// The simulated Windows machine behind the Win32 layer: version facts, registry, libraries,
// disks (each a simulated ATA drive behind a bus), volumes backed by host folders, the
// network state and the user's language. Built from a JSON description or, in tests, by
// MachineBuilder. The Win32 layer asks it questions; it knows nothing of the Win32 layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sim/AtaDrive.h"
#include "platform/sim/Fault.h"
#include "platform/sim/SatTranslator.h"

namespace sim {

class DriverStack;

// Windows error number (ERROR_SUCCESS = 0).
using ErrorNumber = uint32_t;

// A description that cannot be used: where in it, and what is wrong.
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(std::string place, const std::string& what)
        : std::runtime_error(what), place_(std::move(place)) {}
    const std::string& Place() const { return place_; }

private:
    std::string place_;
};

struct VersionInfo {
    uint32_t major = 6, minor = 1, build = 7601;
    uint32_t platformId = 2;                 // VER_PLATFORM_WIN32_NT
    std::string servicePack = "Service Pack 1";
    uint16_t servicePackMajor = 1, servicePackMinor = 0;
    uint16_t suiteMask = 0x0100;             // VER_SUITE_SINGLEUSERTS
    uint8_t productType = 1;                 // VER_NT_WORKSTATION
    uint32_t productInfo = 0x30;             // GetProductInfo: PRODUCT_PROFESSIONAL
    std::string architecture = "x64";        // "x86", "x64", "ia64"
};

enum class BusType { Sata, Ide, Scsi, Raid, Usb, Sas, Iscsi, Nvme, Other };

// The bus as a description writes it: "SATA", "IDE", "SCSI", "RAID", "USB", "SAS", "iSCSI",
// "NVMe", "Other".
const char* BusTypeName(BusType bus);

struct Geometry {
    int64_t cylinders = 0;
    uint32_t mediaType = 12;                 // FixedMedia
    uint32_t tracksPerCylinder = 255;
    uint32_t sectorsPerTrack = 63;
    uint32_t bytesPerSector = 512;
};

// Operations on an open file or raw disk handle. A seek's offset is the position it was sent to.
enum class FileOp { Open, Read, Write, SetEnd, Flush, Delete, Seek };

// What an injected file fault does to one operation on a volume file, a host file or (the
// positioning and read kinds) a raw disk handle.
struct FileFaultEffect {
    ErrorNumber error = 0;         // the operation fails with this number (0: it does not fail)
    uint64_t allowedBytes = UINT64_MAX;  // a short write or read stops after this many bytes
    uint32_t delayMs = 0;          // time the operation takes on the clock
    int64_t seekShift = 0;         // a seek lands this many bytes away from where it was sent
    // Data read from [corruptFirst, corruptLast] come back with one byte inverted in every
    // 512-byte block of the file (the byte at corruptByte of the block; -1: the middle).
    bool corrupt = false;
    uint64_t corruptFirst = 0, corruptLast = UINT64_MAX;
    int32_t corruptByte = -1;

    bool Any() const {
        return error != 0 || allowedBytes != UINT64_MAX || delayMs != 0 || seekShift != 0 || corrupt;
    }
    // Applies a "file-corrupt" effect to `length` bytes read from file offset `offset`.
    void CorruptRead(uint64_t offset, uint8_t* data, uint64_t length) const;
};

class Disk {
public:
    int Number() const;
    BusType Bus() const;
    AtaDrive& Drive();
    // Geometry as IOCTL_DISK_GET_DRIVE_GEOMETRY reports it: given by the description, or
    // derived from the drive's capacity (255 heads, 63 sectors per track).
    Geometry DriveGeometry() const;
    // An injected failure of an IOCTL on this disk (kind "ioctl"), or 0.
    ErrorNumber IoctlError(uint32_t ioctlCode);
    // An injected failure of opening this disk (kind "open"), or 0.
    ErrorNumber OpenError();
    // The injected fault of positioning (FileOp::Seek) or reading (FileOp::Read) a raw handle of
    // the disk at byte `offset`: "seek-error", "seek-shift", "short-read".
    FileFaultEffect RawFault(FileOp op, uint64_t offset, uint64_t length);
    FaultSet& Faults();
    // The disk's driver stack, built with the disk: every request and every raw transfer of a
    // handle of the disk passes through it (DriverStack.h).
    DriverStack& Stack();
    // The quirks of the disk's SCSI-to-ATA translator (USB, SAS and RAID disks; DriverStack.h).
    const BridgeConfig& Bridge() const;

    // Implementation detail shared with the machine.
    struct Impl;
    explicit Disk(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

class Volume {
public:
    char Letter() const;                       // 'C'
    std::string Root() const;                  // "C:\\"
    int DiskNumber() const;                    // -1: on no simulated disk
    uint32_t DriveType() const;                // DRIVE_FIXED 3, DRIVE_REMOVABLE 2, DRIVE_RAMDISK 6, ...
    const std::filesystem::path& Folder() const;  // host folder holding the volume's files
    // Free bytes, total bytes and free bytes to the caller, from the description or the host.
    bool Space(uint64_t& freeToCaller, uint64_t& total, uint64_t& totalFree) const;
    FileFaultEffect FileFault(FileOp op, uint64_t offset, uint64_t length);
    ErrorNumber OpenError();   // failure of opening "\\.\C:"
    // An injected failure of an IOCTL sent to the volume (kind "ioctl"), or 0.
    ErrorNumber IoctlError(uint32_t ioctlCode);
    FaultSet& Faults();

    struct Impl;
    explicit Volume(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> impl_;
};

// A system library (fmifs.dll, Shell32.dll, ...) and what it exports.
struct Library {
    std::string name;                      // file name, compared without regard to case
    std::vector<std::string> exports;
    ErrorNumber loadError = 0;             // LoadLibraryA fails with this number
    bool moduleHandleFails = false;        // GetModuleHandleA fails after a successful load
};

// The libraries of every machine unless its description says otherwise: fmifs.dll (FormatEx,
// EnableVolumeCompression), Shell32.dll (SHFormatDrive) and kernel32.dll.
std::vector<Library> DefaultLibraries();

// The machine's registry: keys by full path ("HKEY_LOCAL_MACHINE\\SYSTEM\\..."), each with
// named values (REG_SZ as text, REG_DWORD as a number, REG_BINARY as bytes).
struct RegistryValue {
    uint32_t type = 1;                     // REG_SZ 1, REG_DWORD 4, REG_BINARY 3, ...
    std::vector<uint8_t> data;
};

class Registry {
public:
    bool KeyExists(const std::string& key) const;
    void CreateKey(const std::string& key);
    std::optional<RegistryValue> Get(const std::string& key, const std::string& name) const;
    void Set(const std::string& key, const std::string& name, RegistryValue value);
    bool Delete(const std::string& key, const std::string& name);
    std::vector<std::string> ValueNames(const std::string& key) const;

    // Keeps the current user's keys (HKEY_CURRENT_USER and below) in a file between runs: loads
    // what the file holds over the description's values, and writes the file again after every
    // change below HKEY_CURRENT_USER. A file that cannot be read is ignored (a fresh start); one
    // that cannot be written leaves the registry working in memory.
    void KeepUserHiveIn(const std::filesystem::path& file);

private:
    void SaveUserHiveLocked(const std::string& changedKey) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::map<std::string, RegistryValue>> keys_;  // lower-case key paths
    std::filesystem::path userHiveFile_;
};

class Machine {
public:
    // Parses a description; throws DescriptionError naming the place and the problem
    // (bad JSON, unknown field, missing required value, a contradiction).
    static std::shared_ptr<Machine> FromJson(const std::string& text);
    // The same, with relative paths of the description (volume folders, sector store files)
    // resolved against `baseFolder`.
    static std::shared_ptr<Machine> FromJson(const std::string& text,
                                             const std::filesystem::path& baseFolder);
    // Reads and parses a description file; a file that cannot be read, that is not a regular
    // file (a folder, a pipe, a device) or that is larger than any description is a
    // DescriptionError with the place "file". Relative paths resolve against the file's folder.
    static std::shared_ptr<Machine> FromFile(const std::filesystem::path& file);
    // The embedded default: a Windows 7 SP1 x64 desktop with three drives.
    static std::shared_ptr<Machine> Default();

    const VersionInfo& Version() const;
    uint16_t UserLanguage() const;             // GetUserDefaultLangID, 0x0409 by default
    bool Online() const;                       // InternetGetConnectedState
    // The machine's name resolution: the loopback "address:port" that a host name maps to (the
    // description's network hosts, names compared without regard to case), or nothing when the
    // name is not in the map (it then resolves as the host resolves it).
    std::optional<std::string> HostAddress(const std::string& host) const;
    // Maps a host name to a loopback "address:port" (tests serving on an ephemeral port); an empty
    // address removes the name. Throws DescriptionError for an address that is not loopback.
    void MapHost(const std::string& host, const std::string& address);
    const std::string& ComputerName() const;
    const std::string& WindowsDirectory() const;
    int TimeZoneBiasMinutes() const;           // local time = UTC - bias

    Disk* FindDisk(int number);
    std::vector<Disk*> Disks();
    Volume* FindVolume(char letter);
    std::vector<Volume*> Volumes();            // in letter order
    const Library* FindLibrary(const std::string& name) const;
    Registry& Reg();
    // The injected fault of an operation on a host file outside every volume (the executable's
    // folder: logs, downloads, buffer dumps), by the host-file rules whose name text the file's
    // name contains (HostFiles.cpp).
    FileFaultEffect HostFileFault(FileOp op, const std::filesystem::path& file, uint64_t offset, uint64_t length);

    struct Impl;
    explicit Machine(std::shared_ptr<Impl> impl);
    Impl& Internals();

private:
    std::shared_ptr<Impl> impl_;
};

// The machine the Win32 layer serves (the embedded default until one is installed).
// Installing returns the previous one.
Machine& TheMachine();
std::shared_ptr<Machine> InstallMachine(std::shared_ptr<Machine> machine);
// The machine in use when one was installed or made already; null before (makes none).
Machine* CurrentMachine();

// Start-up of a program: the description named by QUILLBOX_MACHINE, else the embedded default.
// A description that cannot be read or is invalid ends the process with one line on standard
// error naming the file, the place in it and what is wrong, and exit status 2.
std::shared_ptr<Machine> LoadStartupMachine();

// Whether a text is a loopback address with a port, "127.x.y.z:port" (port 1-65535), the only
// places a host name of a description may map to.
bool IsLoopbackAddress(const std::string& address);

// Installs a machine for the lifetime of the object (tests).
class ScopedMachine {
public:
    explicit ScopedMachine(std::shared_ptr<Machine> machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;
    Machine& operator*() { return *machine_; }
    Machine* operator->() { return machine_.get(); }

private:
    std::shared_ptr<Machine> machine_;
    std::shared_ptr<Machine> previous_;
};

}  // namespace sim
