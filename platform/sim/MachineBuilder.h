// A small fluent builder of simulated machines for tests:
//
//   sim::DriveConfig cfg;
//   cfg.sectors = 1 << 20;
//   sim::ScopedMachine machine(sim::MachineBuilder()
//       .Version(5, 1, 2600, "Service Pack 3")
//       .Disk(0, sim::BusType::Sata, cfg)
//       .DiskFault(0, sim::Fault{"ata-error"})
//       .Volume('C', 0)
//       .Build());
//
// It starts from a Windows 7 SP1 x64 workstation, English (United States), on line, with the
// default libraries and no disks or volumes. Volumes get fresh temporary folders that are
// removed with the machine unless VolumeFolder names one. Build() applies the same checks as a
// description and throws DescriptionError on a contradiction.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sim/MachinePlan.h"

namespace sim {

class MachineBuilder {
public:
    MachineBuilder() = default;

    // Version facts: NT platform (9x for 4.10 and 4.90), the service pack number from its text.
    MachineBuilder& Version(uint32_t major, uint32_t minor, uint32_t build, const std::string& servicePack = "");
    MachineBuilder& Windows(const VersionInfo& version);
    MachineBuilder& UserLanguage(uint16_t language);
    MachineBuilder& Online(bool online);
    // The network host map: `host` resolves to the loopback "address:port".
    MachineBuilder& Host(const std::string& host, const std::string& address);
    MachineBuilder& ComputerName(const std::string& name);
    MachineBuilder& WindowsDirectory(const std::string& folder);
    MachineBuilder& TimeZoneBias(int minutes);

    MachineBuilder& RegistryKey(const std::string& key);
    MachineBuilder& RegistryValue(const std::string& key, const std::string& name, sim::RegistryValue value);
    MachineBuilder& RegistryText(const std::string& key, const std::string& name, const std::string& text);
    MachineBuilder& RegistryNumber(const std::string& key, const std::string& name, uint32_t number);

    // Adds a library or replaces the one of the same name (fmifs.dll with a load fault, ...).
    MachineBuilder& Library(const sim::Library& library);
    MachineBuilder& WithoutLibrary(const std::string& name);

    MachineBuilder& Disk(int number, BusType bus, const DriveConfig& drive = {});
    MachineBuilder& DiskGeometry(int number, const Geometry& geometry);
    // Quirks of the disk's SCSI-to-ATA translator (all off unless given).
    MachineBuilder& DiskBridge(int number, const BridgeConfig& bridge);
    // A fault of the disk ("open", "ioctl") or of its drive (ATA kinds).
    MachineBuilder& DiskFault(int number, const Fault& fault);

    // driveType: DRIVE_REMOVABLE 2, DRIVE_FIXED 3, DRIVE_REMOTE 4, DRIVE_CDROM 5, DRIVE_RAMDISK 6.
    MachineBuilder& Volume(char letter, int disk = -1, uint32_t driveType = 3);
    MachineBuilder& VolumeSpace(char letter, uint64_t freeBytes, uint64_t totalBytes);
    MachineBuilder& VolumeFolder(char letter, const std::filesystem::path& folder);
    MachineBuilder& VolumeFault(char letter, const Fault& fault);
    // A file fault (volume file kinds) of host files outside every volume whose name contains
    // `name` (empty: every one), such as the buffer dumps beside the executable.
    MachineBuilder& HostFileFault(const std::string& name, const Fault& fault);

    // The device tree (DeviceTreePlan.h; MachineBuilder_Tree.cpp). A builder that adds no node
    // gets a tree generated from its disks and volumes; TreeNode makes the tree the given one.
    MachineBuilder& Tree(const DeviceTreePlan& tree);
    MachineBuilder& TreeNode(const DeviceNodePlan& node);
    // A disk's storage descriptor, SCSI address and arrival or departure time.
    MachineBuilder& DiskHardware(int number, const DiskHardwarePlan& hardware);
    MachineBuilder& System(const SystemFacts& facts);
    // The plan as built so far (for sim::PlugDevices).
    const MachinePlan& Plan() const;

    std::shared_ptr<Machine> Build() const;

private:
    DiskPlan& DiskNumbered(int number);
    VolumePlan& VolumeLettered(char letter);

    MachinePlan plan_;
};

}  // namespace sim
