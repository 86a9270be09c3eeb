// Assembly of a machine from its plain description: every check that a description and a
// builder share, then the disks, drives, volumes and their folders.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "platform/sim/DescriptionPlace.h"
#include "platform/sim/DriverStack.h"
#include "platform/sim/HotPlug.h"
#include "platform/sim/MachineImpl.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/Util.h"

namespace sim {

namespace {

using reader::Fail;
using reader::Join;

// The per-user scratch folder: TMPDIR, or /tmp when TMPDIR is unset or empty, joined with a name
// that ends in the numeric user id, so different users on one host get different folders. It only
// forms a path and creates nothing.
std::filesystem::path UserScratch() {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    return base / ("quillbox-" + std::to_string(::getuid()));
}

// Refuses drive settings that no drive could have; each Fail names the offending field joined
// under place, so the same checks serve builder places such as "disk 0.drive" and description
// places such as "disks[0].drive".
void CheckDrive(const DriveConfig& c, const std::string& place) {
    if (c.logicalSectorSize != 512 && c.logicalSectorSize != 4096)
        Fail(Join(place, "logicalSectorSize"), "must be 512 or 4096");
    if (c.sectors == 0) Fail(Join(place, "sectors"), "a drive needs at least one sector");
    // The 48-bit limit still admits exactly 2^48 sectors. Without 48-bit support the cap is
    // 0x0FFFFFFF, so 0x10000000 sectors fails on such a drive while 0x0FFFFFFF passes.
    if (c.sectors > (uint64_t{1} << 48)) Fail(Join(place, "sectors"), "more sectors than 48-bit addressing reaches");
    if (!c.supports48 && c.sectors > 0x0FFFFFFF)
        Fail(Join(place, "sectors"), "more sectors than 28-bit addressing reaches on a drive without 48-bit support");
    // These limits count the string's bytes through size(), so a multi-byte character counts more
    // than once.
    if (c.model.size() > 40) Fail(Join(place, "model"), "longer than 40 characters");
    if (c.serial.size() > 20) Fail(Join(place, "serial"), "longer than 20 characters");
    if (c.firmware.size() > 8) Fail(Join(place, "firmware"), "longer than 8 characters");
    if (c.smart.size() > 30) Fail(Join(place, "smart.attributes"), "more than 30 attributes");
    // The index in the message is the attribute's position in the list, so it matches
    // "smart.attributes[i]" in a description.
    for (std::size_t i = 0; i < c.smart.size(); ++i)
        if (c.smart[i].id == 0)
            Fail(Join(place, "smart.attributes[" + std::to_string(i) + "].id"), "attribute id 0 marks an empty entry");
    if (c.userPassword.size() > 32) Fail(Join(place, "security.password"), "longer than 32 bytes");
    if (c.masterPassword.size() > 32) Fail(Join(place, "security.masterPassword"), "longer than 32 bytes");
    // A lock needs a user password; a master password alone does not satisfy this check.
    if (c.securityLocked && c.userPassword.empty())
        Fail(Join(place, "security.locked"), "a drive cannot be locked without a password");
    // Without the security feature set, any lock, freeze or user password is refused, while a
    // master password alone passes.
    if (!c.securitySupported && (c.securityLocked || c.securityFrozen || !c.userPassword.empty()))
        Fail(Join(place, "security"), "security state given for a drive without the security feature set");
    CheckVendorConfig(c.vendor, Join(place, "vendor"));
}

// Checks one fault against the owner bits of the list it came from; owner is a FaultOwner mask and
// ownerName only shapes the message. Example: "ata-error" (drive only) checked with kOwnerVolume
// fails because kOwnerDrive & kOwnerVolume is 0, while on a disk list, checked with kOwnerDisk |
// kOwnerDrive, it passes.
void CheckFault(const PlacedFault& pf, unsigned owner, const char* ownerName) {
    const Fault& f = pf.fault;
    const FaultKind* kind = FindFaultKind(f.kind);
    if (kind == nullptr) Fail(Join(pf.place, "kind"), "unknown fault kind \"" + f.kind + "\"");
    // Fail on an unknown kind must not return, since kind is dereferenced on this line.
    if ((kind->owners & owner) == 0)
        Fail(Join(pf.place, "kind"), "fault kind \"" + f.kind + "\" does not apply to " + ownerName);
    // Ranges are inclusive: lbaFirst equal to lbaLast is a one-sector range and passes.
    if (f.lbaFirst > f.lbaLast) Fail(Join(pf.place, "lbaLast"), "lies before lbaFirst");
    if (f.offsetFirst > f.offsetLast) Fail(Join(pf.place, "offsetLast"), "lies before offsetFirst");
    if (f.kind == "hold" && f.releaseFile.empty()) Fail(Join(pf.place, "releaseFile"), "names no file");
    if (!f.operation.empty()) {
        // Disk lists are checked with kOwnerDisk | kOwnerDrive, which never equals kOwnerVolume,
        // so any operation on a disk's fault fails here whatever its kind.
        if (f.kind != "hold" || owner != kOwnerVolume)
            Fail(Join(pf.place, "operation"), "only a volume's hold names a file operation");
        if (!IsHoldOperation(f.operation))
            Fail(Join(pf.place, "operation"),
                 "expected one of \"read\", \"write\", \"open\", \"resize\", not \"" + f.operation + "\"");
        // An open hold must keep the full 0 to UINT64_MAX span; the message names offsetFirst when
        // that bound moved, otherwise offsetLast.
        if (f.operation == "open" && (f.offsetFirst != 0 || f.offsetLast != UINT64_MAX))
            Fail(Join(pf.place, f.offsetFirst != 0 ? "offsetFirst" : "offsetLast"),
                 "an open has no offset: a hold of opens takes no range");
    }
    // The parsed route is thrown away: this only checks that a non-empty name is one RouteFromName
    // knows.
    Route route;
    if (!f.route.empty() && !RouteFromName(f.route, route))
        Fail(Join(pf.place, "route"), "unknown route \"" + f.route + "\"");
}

// A hold's files, named relative to the description's folder.
template <class Resolve>
void ResolveFaultFiles(Fault& f, Resolve resolve) {
    // Only non-empty names are resolved, so an unset file stays empty instead of turning into the
    // base folder itself.
    if (!f.armFile.empty()) f.armFile = resolve(f.armFile).string();
    if (!f.heldFile.empty()) f.heldFile = resolve(f.heldFile).string();
    if (!f.releaseFile.empty()) f.releaseFile = resolve(f.releaseFile).string();
}

// Made straight in the temporary folder, with no parent of its own that would stay behind once
// the machine removes it.
std::filesystem::path MakeTemporaryFolder(char letter) {
    const std::filesystem::path user = UserScratch();
    // The pattern is a sibling of the scratch folder in its parent: a scratch folder "/tmp/<name>"
    // gives "/tmp/<name>-volume-C-XXXXXX". mkdtemp creates the folder and overwrites the six X in
    // this buffer, so the filled pattern is the returned path.
    std::string pattern =
        (user.parent_path() / (user.filename().string() + "-volume-" + letter + "-XXXXXX")).string();
    // The error carries errno from mkdtemp; AssembleMachine's catch turns it into a description
    // error at the volume's folder field.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::filesystem::filesystem_error(
        "cannot make a temporary volume folder", user.parent_path(), std::error_code(errno, std::generic_category()));
    return pattern;
}

}  // namespace

// The fault-kind table: each row gives the name, the owners it may stand on, the space-separated
// fields it accepts and the one field it requires (empty for none). It is a function-local static
// built once, so the pointers FindFaultKind returns stay valid for the rest of the program.
const std::vector<FaultKind>& FaultKinds() {
    static const std::vector<FaultKind> kinds = {
        {"open", kOwnerDisk | kOwnerVolume, "error remaining", ""},
        {"ioctl", kOwnerDisk | kOwnerVolume, "ioctl error remaining", ""},
        {"route", kOwnerDisk, "route error remaining", "route"},
        {"late", kOwnerDisk, "route opcode features lba lbaFirst lbaLast delayMs remaining", "delayMs"},
        {"bytes-returned", kOwnerDisk, "route opcode features lba lbaFirst lbaLast bytesReturned remaining",
         "bytesReturned"},
        {"scsi-status", kOwnerDisk, "route opcode features lba lbaFirst lbaLast scsiStatus senseKey asc ascq remaining",
         ""},
        {"ata-error", kOwnerDrive, "opcode features request lba lbaFirst lbaLast status errorReg remaining", ""},
        {"timeout", kOwnerDrive, "opcode features request lba lbaFirst lbaLast remaining", ""},
        {"delay", kOwnerDrive, "opcode features request lba lbaFirst lbaLast delayMs remaining", "delayMs"},
        {"corrupt", kOwnerDrive, "opcode features request lba lbaFirst lbaLast byteOffset remaining", ""},
        {"no-data", kOwnerDrive, "opcode features request lba lbaFirst lbaLast remaining", ""},
        {"zero-data", kOwnerDrive, "opcode features request lba lbaFirst lbaLast remaining", ""},
        {"bad-magic", kOwnerDrive, "request remaining", ""},
        {"file-open-error", kOwnerVolume, "error remaining", ""},
        {"file-read-error", kOwnerVolume, "error offsetFirst offsetLast remaining", ""},
        {"file-write-error", kOwnerVolume, "error offsetFirst offsetLast remaining", ""},
        {"file-flush-error", kOwnerVolume, "error remaining", ""},
        {"file-delete-error", kOwnerVolume, "error remaining", ""},
        {"short-write", kOwnerVolume, "allowedBytes offsetFirst offsetLast remaining", "allowedBytes"},
        {"disk-full", kOwnerVolume, "error offsetFirst remaining", ""},
        {"file-delay", kOwnerVolume, "delayMs remaining", "delayMs"},
        {"file-corrupt", kOwnerVolume, "byteOffset offsetFirst offsetLast remaining", ""},
        {"seek-error", kOwnerDisk | kOwnerVolume, "error offsetFirst offsetLast remaining", ""},
        {"seek-shift", kOwnerDisk | kOwnerVolume, "shiftBytes offsetFirst offsetLast remaining", "shiftBytes"},
        {"short-read", kOwnerDisk | kOwnerVolume, "allowedBytes offsetFirst offsetLast remaining", "allowedBytes"},
        {"hold", kOwnerDrive | kOwnerVolume,
         "opcode features request lba lbaFirst lbaLast offsetFirst offsetLast operation after afterMs armFile heldFile "
         "releaseFile remaining",
         "releaseFile"},
    };
    return kinds;
}

// A field applies when it appears in the kind's field list and kOwnersOnly does not reserve it to
// an owner missing from owner. Both lists are padded with spaces for whole-word matches, so "lba"
// does not match inside "lbaFirst".
bool FaultFieldApplies(const FaultKind& kind, unsigned owner, const std::string& field) {
    // The fields that only one owner of a kind uses: a hold matches a drive's commands, and a
    // volume's file operations by their kind and range.
    static const struct {
        const char* kind;
        unsigned owner;
        const char* fields;
    } kOwnersOnly[] = {
        {"hold", kOwnerDrive, "opcode features request lba lbaFirst lbaLast"},
        {"hold", kOwnerVolume, "offsetFirst offsetLast operation"},
    };
    const std::string word = " " + field + " ";
    if ((" " + std::string(kind.fields) + " ").find(word) == std::string::npos) return false;
    // Example: "opcode" on a hold with owner kOwnerVolume matches the drive row, whose bit is
    // absent from kOwnerVolume, so it is refused; with owner kOwnerDrive | kOwnerVolume neither
    // row excludes anything.
    for (const auto& only : kOwnersOnly)
        if (kind.name == std::string(only.kind) && (only.owner & owner) == 0 &&
            (" " + std::string(only.fields) + " ").find(word) != std::string::npos)
            return false;
    return true;
}

// Linear, case-sensitive search by exact name; nullptr for an unknown name.
const FaultKind* FindFaultKind(const std::string& name) {
    for (const FaultKind& k : FaultKinds())
        if (name == k.name) return &k;
    return nullptr;
}

// The text's bytes followed by one terminating zero: "ab" gives 'a' 'b' 0, and an empty text gives
// a single 0.
RegistryValue RegistryText(const std::string& text, uint32_t type) {
    RegistryValue v;
    v.type = type;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

// Writes the low bytes of number, least significant first: 0x1234 with bytes 4 gives 34 12 00 00.
// Bits above 8 * bytes are dropped.
RegistryValue RegistryNumber(uint64_t number, int bytes, uint32_t type) {
    RegistryValue v;
    v.type = type;
    for (int i = 0; i < bytes; ++i) v.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
    return v;
}

// Reads the number that starts at the first digit, and atoi stops at the next non-digit: "Service
// Pack 3" gives 3, "SP2a" gives 2, and text with no digit gives 0. The result is cut to 16 bits.
uint16_t ServicePackNumber(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(text[i]))) return static_cast<uint16_t>(std::atoi(text.c_str() + i));
    return 0;
}

// The plan is taken by value, so the sorting, path resolution and fault-file rewriting below leave
// the caller's copy untouched; MachineBuilder::Build relies on this to stay reusable.
std::shared_ptr<Machine> AssembleMachine(MachinePlan plan) {
    auto impl = std::make_shared<Machine::Impl>();
    impl->version = plan.version;
    impl->userLanguage = plan.userLanguage;
    impl->online = plan.online;
    for (const auto& [name, address] : plan.hosts) {
        if (name.empty()) Fail("network.hosts", "a host name is empty");
        if (!IsLoopbackAddress(address))
            Fail("network.hosts." + name, "expected a loopback address with a port, such as \"127.0.0.1:8080\"");
        // Names are stored lower-cased, so two names that differ only in case become one entry.
        impl->hostMap->hosts[util::Lower(name)] = address;
    }
    impl->computerName = plan.computerName;
    if (!plan.userStateFile.empty()) {
        const std::filesystem::path state(plan.userStateFile);
        // A relative state file is taken against the description's folder.
        impl->userStateFile = state.is_absolute() ? state : plan.baseFolder / state;
    }
    impl->windowsDirectory = plan.windowsDirectory;
    impl->timeZoneBias = plan.timeZoneBias;
    impl->libraries = plan.libraries;
    for (const RegistryPlan& r : plan.registry) {
        // The key is created even for entries with no value, so a key listed without values still
        // exists on the machine.
        impl->registry.CreateKey(r.key);
        if (r.value) impl->registry.Set(r.key, r.name, *r.value);
    }

    // Relative paths are joined to the base folder; absolute ones pass unchanged.
    auto resolve = [&](const std::filesystem::path& p) { return p.is_relative() ? plan.baseFolder / p : p; };

    // The stable sort by number puts equal numbers side by side, so comparing each disk with its
    // neighbour finds every duplicate.
    std::stable_sort(plan.disks.begin(), plan.disks.end(), [](const DiskPlan& a, const DiskPlan& b) { return a.number < b.number; });
    std::set<std::filesystem::path> stores;
    for (std::size_t i = 0; i < plan.disks.size(); ++i) {
        DiskPlan& d = plan.disks[i];
        if (d.number < 0) Fail(Join(d.place, "number"), "a disk number cannot be negative");
        if (i > 0 && plan.disks[i - 1].number == d.number)
            Fail(Join(d.place, "number"), "disk " + std::to_string(d.number) + " is described twice");
        CheckDrive(d.drive, Join(d.place, "drive"));
        if (!d.drive.storeFile.empty()) {
            d.drive.storeFile = resolve(d.drive.storeFile).string();
            // Store files are compared after lexical normalization, so "x/../a.img" and "a.img"
            // count as the same file; links are not followed.
            if (!stores.insert(std::filesystem::path(d.drive.storeFile).lexically_normal()).second)
                Fail(Join(d.place, "drive.store"), "another disk already keeps its sectors in this file");
        }
        // Faults are checked before anything is built, with disk and drive bits together, because
        // a disk's list holds faults of both.
        for (const PlacedFault& pf : d.faults) CheckFault(pf, kOwnerDisk | kOwnerDrive, "a disk");

        auto disk = std::make_shared<Disk::Impl>();
        disk->number = d.number;
        disk->bus = d.bus;
        disk->geometry = d.geometry;
        disk->bridge = d.bridge;
        // Any exception while making the drive is reported at drive.store.
        try {
            disk->drive = std::make_unique<AtaDrive>(d.drive);
        } catch (const std::exception& e) {
            Fail(Join(d.place, "drive.store"), e.what());
        }
        // The stack is made from the drive and the disk's fault list, so the drive must already
        // exist here.
        disk->stack = std::make_unique<DriverStack>(disk->bus, *disk->drive, disk->faults, disk->bridge, plan.version);
        for (PlacedFault& pf : d.faults) {
            ResolveFaultFiles(pf.fault, resolve);
            // kind is non-null because CheckFault refused unknown kinds above. Kinds that can
            // stand on a drive go to the drive's own list and the rest to the disk's: a hold goes
            // to the drive, a seek-error to the disk.
            const FaultKind* kind = FindFaultKind(pf.fault.kind);
            (kind->owners & kOwnerDrive ? disk->drive->Faults() : disk->faults).Add(pf.fault);
        }
        impl->disks.push_back(std::make_unique<Disk>(disk));
    }

    // Both the builder and the reader store letters in upper case, so sorting by letter puts a
    // repeated letter next to its twin for the check below.
    std::stable_sort(plan.volumes.begin(), plan.volumes.end(),
              [](const VolumePlan& a, const VolumePlan& b) { return a.letter < b.letter; });
    for (std::size_t i = 0; i < plan.volumes.size(); ++i) {
        VolumePlan& v = plan.volumes[i];
        if (v.letter < 'A' || v.letter > 'Z') Fail(Join(v.place, "letter"), "a drive letter is one of A to Z");
        if (i > 0 && plan.volumes[i - 1].letter == v.letter)
            Fail(Join(v.place, "letter"), std::string("volume ") + v.letter + ": is described twice");
        // -1 means the volume lies on no disk; any other value must be a number that some disk in
        // the plan carries.
        if (v.disk < -1) Fail(Join(v.place, "disk"), "a disk number cannot be negative");
        if (v.disk >= 0 && std::none_of(plan.disks.begin(), plan.disks.end(),
                                        [&](const DiskPlan& d) { return d.number == v.disk; }))
            Fail(Join(v.place, "disk"), "the machine has no disk " + std::to_string(v.disk));
        // Only the drive types 2 to 6 are accepted.
        if (v.driveType < 2 || v.driveType > 6) Fail(Join(v.place, "type"), "not a volume type");
        // Both space values or neither; when only freeBytes is given, the message points at the
        // missing totalBytes, and the other way round.
        if (v.freeBytes.has_value() != v.totalBytes.has_value())
            Fail(Join(v.place, v.freeBytes ? "totalBytes" : "freeBytes"), "freeBytes and totalBytes go together");
        if (v.freeBytes && *v.freeBytes > *v.totalBytes) Fail(Join(v.place, "freeBytes"), "more than totalBytes");
        for (const PlacedFault& pf : v.faults) CheckFault(pf, kOwnerVolume, "a volume");

        auto volume = std::make_shared<Volume::Impl>();
        volume->letter = v.letter;
        volume->disk = v.disk;
        volume->driveType = v.driveType;
        volume->freeBytes = v.freeBytes;
        volume->totalBytes = v.totalBytes;
        try {
            // A temporary folder is recorded on the machine for removal. A named or default folder
            // is created if missing and is not recorded. With no folder, the default is
            // <scratch>/volumes/<letter>, the same path for every machine of the same user.
            if (v.temporaryFolder) {
                volume->folder = MakeTemporaryFolder(v.letter);
                impl->temporaryFolders.push_back(volume->folder);
            } else {
                volume->folder = v.folder.empty() ? UserScratch() / "volumes" / std::string(1, v.letter)
                                                  : resolve(v.folder);
                std::filesystem::create_directories(volume->folder);
            }
        } catch (const std::exception& e) {
            Fail(Join(v.place, "folder"), std::string("cannot be made: ") + e.what());
        }
        for (PlacedFault& pf : v.faults) {
            ResolveFaultFiles(pf.fault, resolve);
            volume->faults.Add(pf.fault);
        }
        impl->volumes.push_back(std::make_unique<Volume>(volume));
    }
    // Host files and the device tree are attached last, once every disk and volume is in impl.
    AssembleHostFiles(plan, *impl);
    AttachDeviceTree(*impl, plan);
    return std::make_shared<Machine>(impl);
}

}  // namespace sim
