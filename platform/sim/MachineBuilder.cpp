/*
 * Gathers a machine's settings into plan_ through chained setters that each return *this, and
 * checks nothing until Build hands the plan to AssembleMachine, which applies the same checks as a
 * JSON description. The setters that refine a disk or volume look up an entry that Disk or Volume
 * already added, through DiskNumbered or VolumeLettered, so those must be called first or a
 * DescriptionError is thrown. Each disk and volume carries a place such as "disk 0" or "volume C:"
 * that Build's error messages use, and fault places extend it with the fault's index in its list.
 */
#include "platform/sim/MachineBuilder.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <strings.h>

namespace sim {

MachineBuilder& MachineBuilder::Version(uint32_t major, uint32_t minor, uint32_t build,
                                        const std::string& servicePack) {
    VersionInfo& v = plan_.version;
    v.major = major;
    v.minor = minor;
    v.build = build;
    // Platform id 1 for versions 4.10 and 4.90 and 2 for all others. Fields not set here, such as
    // suiteMask, keep their earlier values, because v refers to the plan's version.
    v.platformId = (major == 4 && (minor == 10 || minor == 90)) ? 1 : 2;
    v.servicePack = servicePack;
    v.servicePackMajor = ServicePackNumber(servicePack);
    // servicePackMinor is reset to 0 on every call.
    v.servicePackMinor = 0;
    return *this;
}

MachineBuilder& MachineBuilder::Windows(const VersionInfo& version) {
    // Replaces the whole version, platform id and service pack numbers included, with nothing
    // derived.
    plan_.version = version;
    return *this;
}

MachineBuilder& MachineBuilder::UserLanguage(uint16_t language) {
    plan_.userLanguage = language;
    return *this;
}

MachineBuilder& MachineBuilder::Online(bool online) {
    plan_.online = online;
    return *this;
}

MachineBuilder& MachineBuilder::Host(const std::string& host, const std::string& address) {
    // The same host name replaces the earlier address; the address is only checked when Build
    // runs.
    plan_.hosts[host] = address;
    return *this;
}

MachineBuilder& MachineBuilder::ComputerName(const std::string& name) {
    plan_.computerName = name;
    return *this;
}

MachineBuilder& MachineBuilder::WindowsDirectory(const std::string& folder) {
    plan_.windowsDirectory = folder;
    return *this;
}

MachineBuilder& MachineBuilder::TimeZoneBias(int minutes) {
    plan_.timeZoneBias = minutes;
    return *this;
}

MachineBuilder& MachineBuilder::RegistryKey(const std::string& key) {
    // An entry with no value, so Build creates only the key.
    plan_.registry.push_back({key, "", std::nullopt});
    return *this;
}

MachineBuilder& MachineBuilder::RegistryValue(const std::string& key, const std::string& name,
                                              sim::RegistryValue value) {
    plan_.registry.push_back({key, name, std::move(value)});
    return *this;
}

MachineBuilder& MachineBuilder::RegistryText(const std::string& key, const std::string& name,
                                             const std::string& text) {
    // Uses the free RegistryText with its default type, like a bare string in a description.
    return RegistryValue(key, name, sim::RegistryText(text));
}

MachineBuilder& MachineBuilder::RegistryNumber(const std::string& key, const std::string& name, uint32_t number) {
    return RegistryValue(key, name, sim::RegistryNumber(number));
}

MachineBuilder& MachineBuilder::Library(const sim::Library& library) {
    // Removing any library of the same name first, compared without case, makes this a replacement
    // instead of a second entry.
    WithoutLibrary(library.name);
    plan_.libraries.push_back(library);
    return *this;
}

MachineBuilder& MachineBuilder::WithoutLibrary(const std::string& name) {
    auto& libs = plan_.libraries;
    // strcasecmp compares ASCII letters without case; every match is removed.
    libs.erase(std::remove_if(libs.begin(), libs.end(),
                              [&](const sim::Library& l) { return ::strcasecmp(l.name.c_str(), name.c_str()) == 0; }),
               libs.end());
    return *this;
}

MachineBuilder& MachineBuilder::Disk(int number, BusType bus, const DriveConfig& drive) {
    DiskPlan d;
    // Calling Disk twice with one number adds two entries: Build refuses the duplicate, and the
    // refining setters edit only the first.
    d.place = "disk " + std::to_string(number);
    d.number = number;
    d.bus = bus;
    d.drive = drive;
    plan_.disks.push_back(std::move(d));
    return *this;
}

MachineBuilder& MachineBuilder::DiskGeometry(int number, const Geometry& geometry) {
    DiskNumbered(number).geometry = geometry;
    return *this;
}

MachineBuilder& MachineBuilder::DiskBridge(int number, const BridgeConfig& bridge) {
    DiskNumbered(number).bridge = bridge;
    return *this;
}

MachineBuilder& MachineBuilder::DiskFault(int number, const Fault& fault) {
    DiskPlan& d = DiskNumbered(number);
    // The index is the list's size before the push, so the first fault becomes faults[0].
    d.faults.push_back({fault, d.place + ".faults[" + std::to_string(d.faults.size()) + "]"});
    return *this;
}

MachineBuilder& MachineBuilder::Volume(char letter, int disk, uint32_t driveType) {
    VolumePlan v;
    // Stored in upper case, so later lookups with 'c' or 'C' find this volume; a letter outside A
    // to Z is only refused at Build.
    v.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    v.place = std::string("volume ") + v.letter + ":";
    v.disk = disk;
    v.driveType = driveType;
    // Gets a fresh temporary folder unless VolumeFolder later names one.
    v.temporaryFolder = true;
    plan_.volumes.push_back(std::move(v));
    return *this;
}

MachineBuilder& MachineBuilder::VolumeSpace(char letter, uint64_t freeBytes, uint64_t totalBytes) {
    VolumePlan& v = VolumeLettered(letter);
    // Both values are set together, so Build's pairing check passes; free above total is still
    // refused there.
    v.freeBytes = freeBytes;
    v.totalBytes = totalBytes;
    return *this;
}

MachineBuilder& MachineBuilder::VolumeFolder(char letter, const std::filesystem::path& folder) {
    VolumePlan& v = VolumeLettered(letter);
    v.folder = folder;
    // Clearing the flag makes Build create this folder and keep it, instead of making a temporary
    // one.
    v.temporaryFolder = false;
    return *this;
}

MachineBuilder& MachineBuilder::VolumeFault(char letter, const Fault& fault) {
    VolumePlan& v = VolumeLettered(letter);
    v.faults.push_back({fault, v.place + ".faults[" + std::to_string(v.faults.size()) + "]"});
    return *this;
}

// AssembleMachine takes the plan by value, so building leaves plan_ unchanged and the builder can
// build again.
std::shared_ptr<Machine> MachineBuilder::Build() const { return AssembleMachine(plan_); }

// Returns the first disk with this number.
DiskPlan& MachineBuilder::DiskNumbered(int number) {
    for (DiskPlan& d : plan_.disks)
        if (d.number == number) return d;
    throw DescriptionError("disk " + std::to_string(number), "the builder has no such disk yet");
}

VolumePlan& MachineBuilder::VolumeLettered(char letter) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (VolumePlan& v : plan_.volumes)
        if (v.letter == upper) return v;
    throw DescriptionError(std::string("volume ") + upper + ":", "the builder has no such volume yet");
}

}  // namespace sim
