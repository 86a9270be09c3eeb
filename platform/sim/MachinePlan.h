// The plain description of a machine, filled either by the JSON parser or by MachineBuilder,
// and assembled into a Machine in one place, so both ways meet the same checks (numbers and
// letters used twice, a volume on an absent disk, impossible drives, faults on the wrong part).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/DeviceTreePlan.h"
#include "platform/sim/Machine.h"

namespace sim {

// A fault with the place that described it ("disks[0].faults[1]").
struct PlacedFault {
    Fault fault;
    std::string place;
};

struct DiskPlan {
    std::string place;                 // "disks[0]" in a description, "disk 0" from the builder
    int number = 0;
    BusType bus = BusType::Sata;
    std::optional<Geometry> geometry;  // cylinders 0: derived from the drive's capacity
    DriveConfig drive;
    BridgeConfig bridge;               // quirks of the disk's SCSI-to-ATA translator
    std::vector<PlacedFault> faults;   // disk kinds ("open", "ioctl") and drive kinds together
    DiskHardwarePlan hardware;         // storage descriptor, SCSI address, arrival (DeviceTreePlan.h)
};

struct VolumePlan {
    std::string place;
    char letter = 'C';
    int disk = -1;                     // -1: on no simulated disk
    uint32_t driveType = 3;            // DRIVE_FIXED
    std::filesystem::path folder;      // empty: the default folder for the letter
    bool temporaryFolder = false;      // a fresh folder removed with the machine
    std::optional<uint64_t> freeBytes, totalBytes;
    std::vector<PlacedFault> faults;
};

// Faults of host files outside every volume whose name contains `name` (empty: every one).
struct HostFilePlan {
    std::string place;
    std::string name;
    std::vector<PlacedFault> faults;   // volume file kinds
};

struct RegistryPlan {
    std::string key;
    std::string name;                  // value name ("" the default value)
    std::optional<RegistryValue> value;  // absent: the key alone
};

struct MachinePlan {
    VersionInfo version;
    uint16_t userLanguage = 0x0409;
    bool online = true;
    std::map<std::string, std::string> hosts;  // network host map: name → "127.0.0.1:port"
    std::string computerName = "WORKSTATION-01";
    // Where a program keeps the current user's registry between runs (relative to the
    // description's folder); empty: the user's state folder.
    std::string userStateFile;
    std::string windowsDirectory = "C:\\Windows";
    int timeZoneBias = 0;
    std::vector<RegistryPlan> registry;
    std::vector<Library> libraries = DefaultLibraries();
    std::vector<DiskPlan> disks;
    std::vector<VolumePlan> volumes;
    std::vector<HostFilePlan> hostFiles;
    DeviceTreePlan deviceTree;         // the device tree (DeviceTreePlan.h)
    SystemFacts system;                // metrics, processors, file versions
    std::filesystem::path baseFolder;  // relative folders and store files resolve against it
};

// Where a fault kind may stand.
enum FaultOwner : unsigned { kOwnerDisk = 1, kOwnerDrive = 2, kOwnerVolume = 4 };

struct FaultKind {
    const char* name;
    unsigned owners;       // FaultOwner bits
    const char* fields;    // description fields besides "kind", blank separated
    const char* required;  // fields that must be given
};

// The table of fault kinds; null when `name` is none of them.
const FaultKind* FindFaultKind(const std::string& name);
const std::vector<FaultKind>& FaultKinds();
// Whether a fault of `kind` on `owner` (FaultOwner bits) uses the description field `field`:
// one of the kind's fields that is not for another owner only (a hold's command match is for a
// drive, its file range and operation for a volume).
bool FaultFieldApplies(const FaultKind& kind, unsigned owner, const std::string& field);

// Checks the description and builds the machine; throws DescriptionError.
std::shared_ptr<Machine> AssembleMachine(MachinePlan plan);
// The host-file part of that (HostFiles.cpp).
void AssembleHostFiles(const MachinePlan& plan, Machine::Impl& machine);

// Parses a JSON description into a plan; throws DescriptionError.
MachinePlan ParseDescription(const std::string& text, const std::filesystem::path& baseFolder);

// Registry values as the machine stores them: a text with its terminating zero (REG_SZ,
// REG_EXPAND_SZ), a number in `bytes` little-endian bytes (REG_DWORD 4, REG_QWORD 8).
RegistryValue RegistryText(const std::string& text, uint32_t type = 1);
RegistryValue RegistryNumber(uint64_t number, int bytes = 4, uint32_t type = 4);

// The service pack number in a text such as "Service Pack 3" (0 when there is none).
uint16_t ServicePackNumber(const std::string& text);

}  // namespace sim
