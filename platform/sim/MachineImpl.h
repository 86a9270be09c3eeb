// Inside the simulated machine: the state behind the Machine, Disk and Volume handles.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <vector>

#include "platform/sim/DeviceTree.h"
#include "platform/sim/DriverStack.h"
#include "platform/sim/Machine.h"

namespace sim {

struct Disk::Impl {
    int number = 0;
    BusType bus = BusType::Sata;
    std::optional<Geometry> geometry;  // cylinders 0: derived from the capacity
    std::unique_ptr<AtaDrive> drive;
    FaultSet faults;                   // "open", "ioctl", the driver stack's and the raw handle's kinds
    BridgeConfig bridge;
    std::unique_ptr<DriverStack> stack;  // built once the drive is
};

struct Volume::Impl {
    char letter = 'C';
    int disk = -1;
    uint32_t driveType = 3;
    std::filesystem::path folder;
    std::optional<uint64_t> freeBytes, totalBytes;
    FaultSet faults;
};

struct Machine::Impl {
    ~Impl();

    VersionInfo version;
    uint16_t userLanguage = 0x0409;
    bool online = true;
    // The network host map (lower-case names), read by the HTTP components on any thread.
    struct HostMap {
        std::mutex mutex;
        std::map<std::string, std::string> hosts;
    };
    std::shared_ptr<HostMap> hostMap = std::make_shared<HostMap>();
    std::string computerName;
    std::filesystem::path userStateFile;  // resolved; empty: the default place
    std::string windowsDirectory;
    int timeZoneBias = 0;
    Registry registry;
    std::vector<Library> libraries;
    // The disk and volume lists change on the thread that plugs or unplugs devices while a
    // program's threads look disks and volumes up: a change holds `listMutex` exclusively, a
    // look-up from outside the hot-plug code holds it shared. A removed object stays allocated
    // (retired) until the machine goes, so a pointer handed out before the change stays valid.
    mutable std::shared_mutex listMutex;
    std::vector<std::unique_ptr<Disk>> disks;      // in number order
    std::vector<std::unique_ptr<Volume>> volumes;  // in letter order
    std::vector<std::filesystem::path> temporaryFolders;  // removed with the machine

    // Host-file fault rules (HostFiles.cpp): the files whose name contains `name` (compared
    // without regard to case; empty: every host file) meet the faults of `files`.
    struct HostFileRule {
        std::string name;
        std::unique_ptr<Volume> files;
    };
    std::vector<HostFileRule> hostFiles;

    // The device tree with the USB topology and storage facts, and the system facts (DeviceTree.h).
    std::shared_ptr<DeviceTree> deviceTree;
    std::shared_ptr<SystemFacts> systemFacts;
};

}  // namespace sim
