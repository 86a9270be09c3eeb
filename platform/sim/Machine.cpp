/*
 * Implements the simulated machine's accessors and its start-up. Disks and volumes wrap shared
 * Impl objects and answer from them, drawing injected faults from their FaultSet, where each Take
 * consumes one firing of the first fault of a kind that a predicate accepts. The registry keeps
 * normalized lower-case key paths under one mutex and, once KeepUserHiveIn has named a file,
 * rewrites that file after changes below HKEY_CURRENT_USER. A machine is built by parsing a
 * description (text, file or the embedded default) and assembling it. One machine at a time is
 * installed process-wide behind a mutex, with an atomic pointer that readers use without locking.
 */
#include "platform/sim/Machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/sim/MachineImpl.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/Util.h"

// The embedded default description and its byte count; Default reads exactly this many bytes as
// text.
extern const unsigned char quillbox_default_machine[];
extern const std::size_t quillbox_default_machine_size;

namespace sim {

namespace {

using util::Lower;

// Compares without regard to case by lowering both sides; library names and registry value names
// are matched this way.
bool SameText(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

// Default error numbers of injected failures that name none.
constexpr ErrorNumber kErrorAccessDenied = 5, kErrorCrc = 23, kErrorSeek = 25,
                      kErrorWriteFault = 29, kErrorDiskFull = 112;

// A fault whose error is 0 names no number, so the kind's default is used.
ErrorNumber ErrorOr(const Fault& f, ErrorNumber fallback) { return f.error != 0 ? f.error : fallback; }

// The error number of the first fault of `kind` that `match` accepts (consuming one firing), or 0.
template <class Pred>
ErrorNumber TakeError(FaultSet& faults, const char* kind, Pred match, ErrorNumber fallback) {
    Fault f;
    return faults.Take(kind, match, f) ? ErrorOr(f, fallback) : 0;
}

// Accepts every fault, for kinds that carry neither a range nor an IOCTL code to match.
auto AnyFault() {
    return [](const Fault&) { return true; };
}

// An "ioctl" fault whose ioctl is 0 meets every code; any other value meets only that code.
auto IoctlOf(uint32_t code) {
    return [code](const Fault& f) { return f.ioctl == 0 || f.ioctl == code; };
}

// Declared here so that Disk::RawFault can use it; it is defined with the volume code, which
// shares it.
FileFaultEffect FileFaultOf(FaultSet& faults, FileOp op, uint64_t offset, uint64_t length);

}  // namespace

// The switch names every enumerator; the trailing return only covers a value outside them, such as
// one cast from an integer.
const char* BusTypeName(BusType bus) {
    switch (bus) {
    case BusType::Sata: return "SATA";
    case BusType::Ide: return "IDE";
    case BusType::Scsi: return "SCSI";
    case BusType::Raid: return "RAID";
    case BusType::Usb: return "USB";
    case BusType::Sas: return "SAS";
    case BusType::Iscsi: return "iSCSI";
    case BusType::Nvme: return "NVMe";
    case BusType::Other: return "Other";
    }
    return "Other";
}

// None of these fails to load or to give a module handle, since loadError is 0 and
// moduleHandleFails is false.
std::vector<Library> DefaultLibraries() {
    return {
        {"fmifs.dll", {"FormatEx", "EnableVolumeCompression"}, 0, false},
        {"Shell32.dll", {"SHFormatDrive", "ShellExecuteA"}, 0, false},
        {"kernel32.dll", {"GetNativeSystemInfo", "GetProductInfo", "IsWow64Process", "GetVersionExA"}, 0, false},
    };
}

// ---- disk ----

Disk::Disk(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

int Disk::Number() const { return impl_->number; }

BusType Disk::Bus() const { return impl_->bus; }

AtaDrive& Disk::Drive() { return *impl_->drive; }

// Example with no description geometry, 512-byte sectors and 1,000,000,000,000 bytes:
// 1,953,125,000 sectors / (255 × 63 = 16,065) gives 121,576 cylinders, and the partial last
// cylinder is dropped.
Geometry Disk::DriveGeometry() const {
    Geometry g;
    if (impl_->geometry) {
        g = *impl_->geometry;
    } else {
        g.bytesPerSector = impl_->drive->SectorSize();
    }
    // A nonzero cylinder count from the description is kept as is; only 0 is derived.
    if (g.cylinders == 0) {
        const uint64_t perCylinder = uint64_t{g.tracksPerCylinder} * g.sectorsPerTrack;
        const uint64_t bytes = impl_->drive->SectorCount() * impl_->drive->SectorSize();
        // A zero in tracks, sectors per track or bytes per sector leaves cylinders at 0 instead of
        // dividing by zero.
        if (perCylinder != 0 && g.bytesPerSector != 0)
            g.cylinders = static_cast<int64_t>(bytes / g.bytesPerSector / perCylinder);
    }
    return g;
}

// Consumes one firing of the first "ioctl" fault that meets this code, failing by default with
// kErrorInvalidFunction.
ErrorNumber Disk::IoctlError(uint32_t ioctlCode) {
    return TakeError(impl_->faults, "ioctl", IoctlOf(ioctlCode), kErrorInvalidFunction);
}

// Any "open" fault meets, failing with access denied (5) unless it names a number.
ErrorNumber Disk::OpenError() { return TakeError(impl_->faults, "open", AnyFault(), kErrorAccessDenied); }

FileFaultEffect Disk::RawFault(FileOp op, uint64_t offset, uint64_t length) {
    // A raw handle sees faults only when seeking or reading; any other operation gets an empty
    // effect whose Any() is false.
    if (op != FileOp::Seek && op != FileOp::Read) return {};
    return FileFaultOf(impl_->faults, op, offset, length);
}

DriverStack& Disk::Stack() { return *impl_->stack; }

FaultSet& Disk::Faults() { return impl_->faults; }

const BridgeConfig& Disk::Bridge() const { return impl_->bridge; }

// ---- volume ----

Volume::Volume(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

char Volume::Letter() const { return impl_->letter; }

std::string Volume::Root() const { return std::string(1, impl_->letter) + ":\\"; }

int Volume::DiskNumber() const { return impl_->disk; }

uint32_t Volume::DriveType() const { return impl_->driveType; }

const std::filesystem::path& Volume::Folder() const { return impl_->folder; }

// The description's figures are used only when both free and total are given, and then
// free-to-caller equals total free. Otherwise the host folder is asked: f_bavail counts blocks
// open to unprivileged callers and f_bfree all free blocks, each times the fragment size. On
// failure the outputs are left untouched.
bool Volume::Space(uint64_t& freeToCaller, uint64_t& total, uint64_t& totalFree) const {
    if (impl_->freeBytes && impl_->totalBytes) {
        freeToCaller = totalFree = *impl_->freeBytes;
        total = *impl_->totalBytes;
        return true;
    }
    struct statvfs st {};
    if (::statvfs(impl_->folder.c_str(), &st) != 0) return false;
    freeToCaller = uint64_t{st.f_bavail} * st.f_frsize;
    totalFree = uint64_t{st.f_bfree} * st.f_frsize;
    total = uint64_t{st.f_blocks} * st.f_frsize;
    return true;
}

namespace {

// One error kind for FileFaultOf: the operation it hits and its default number.
struct FileFaultRule {
    const char* kind;
    FileOp op;
    bool byRange;           // meets only operations that touch [offsetFirst, offsetLast]
    ErrorNumber error;      // default error number
};

// Each operation has at most one entry. SetEnd and Seek have none; their errors come from
// "disk-full" and "seek-error".
const FileFaultRule kFileFaultRules[] = {
    {"file-open-error", FileOp::Open, false, kErrorAccessDenied},
    {"file-read-error", FileOp::Read, true, kErrorCrc},
    {"file-write-error", FileOp::Write, true, kErrorWriteFault},
    {"file-flush-error", FileOp::Flush, false, kErrorWriteFault},
    {"file-delete-error", FileOp::Delete, false, kErrorAccessDenied},
};

// Whether a volume's hold meets the file operation `op`: the one its `operation` names (a read
// or a write when it names none), within its range but for an open, which has no offset.
template <class Touches>
bool HoldMeets(const Fault& hold, FileOp op, Touches touches) {
    const std::string& named = hold.operation;
    if (named == "open") return op == FileOp::Open;
    const bool meets = named.empty()    ? op == FileOp::Read || op == FileOp::Write
                       : named == "read"  ? op == FileOp::Read
                       : named == "write" ? op == FileOp::Write
                                          : named == "resize" && op == FileOp::SetEnd;
    return meets && touches(hold);
}

// The file faults of `faults` that meet one operation at [offset, offset + length).
FileFaultEffect FileFaultOf(FaultSet& faults, FileOp op, uint64_t offset, uint64_t length) {
    FileFaultEffect effect;
    // The range is inclusive. Offset 1000 and length 24 give last 1023, so a fault over [1023,
    // 2000] touches and one from 1024 does not. A zero length counts as the single byte at offset.
    const uint64_t last = length == 0 ? offset : offset + length - 1;
    auto touches = [&](const Fault& f) { return offset <= f.offsetLast && last >= f.offsetFirst; };
    Fault f;

    // A seek error wins; a shift is consumed only when no error fired, so one seek never both
    // fails and lands elsewhere. Holds, delays and the rule table do not apply to seeks.
    if (op == FileOp::Seek) {
        effect.error = TakeError(faults, "seek-error", touches, kErrorSeek);
        if (effect.error == 0 && faults.Take("seek-shift", touches, f)) effect.seekShift = f.shiftBytes;
        return effect;
    }

    // A matching hold is consumed and handed to HoldUntilReleased before any other fault is looked
    // at, so the delay and errors below come after it.
    if (faults.Take("hold", [&](const Fault& x) { return HoldMeets(x, op, touches); }, f)) HoldUntilReleased(f);
    // Any "file-delay" fault meets, whatever the operation or range. The delay stays in the effect
    // even when an error follows.
    if (faults.Take("file-delay", AnyFault(), f)) effect.delayMs = f.delayMs;

    for (const FileFaultRule& rule : kFileFaultRules) {
        if (rule.op != op) continue;
        effect.error = TakeError(faults, rule.kind, [&](const Fault& x) { return !rule.byRange || touches(x); },
                                 rule.error);
        if (effect.error != 0) {
            // A failed operation moves no bytes.
            effect.allowedBytes = 0;
            return effect;
        }
    }
    // The disk is full from offsetFirst on: a write stops there, a file cannot grow past it.
    if (op == FileOp::Write &&
        faults.Take("disk-full", [&](const Fault& x) { return offset + length > x.offsetFirst; }, f)) {
        effect.error = ErrorOr(f, kErrorDiskFull);
        // With the disk full from 4096, a 200-byte write at 4000 passes 96 bytes and then fails
        // with 112. A write starting at or past 4096 passes none.
        effect.allowedBytes = f.offsetFirst > offset ? f.offsetFirst - offset : 0;
        return effect;
    }
    // For SetEnd, offset is the new end of file. Growing to exactly offsetFirst is allowed,
    // growing past it fails, and length plays no part.
    if (op == FileOp::SetEnd && faults.Take("disk-full", [&](const Fault& x) { return offset > x.offsetFirst; }, f)) {
        effect.error = ErrorOr(f, kErrorDiskFull);
        return effect;
    }
    // Short transfers are looked at only when no error has fired; the allowance never exceeds the
    // requested length.
    if (op == FileOp::Write && faults.Take("short-write", touches, f))
        effect.allowedBytes = std::min(length, f.allowedBytes);
    if (op == FileOp::Read && faults.Take("short-read", touches, f))
        effect.allowedBytes = std::min(length, f.allowedBytes);
    // Corruption can combine with a short read in the same call; the caller applies it with
    // CorruptRead.
    if (op == FileOp::Read && faults.Take("file-corrupt", touches, f)) {
        effect.corrupt = true;
        effect.corruptFirst = f.offsetFirst;
        effect.corruptLast = f.offsetLast;
        effect.corruptByte = f.byteOffset;
    }
    return effect;
}

}  // namespace

// The flipped bytes sit at fixed file offsets, so a read split in any way sees the same damage.
// Example: offset 1000, length 600, corruptByte -1 gives a position of 256 in each block. The
// block at 512 gives 768, which lies before the data. The block at 1024 gives 1280, so data[280]
// is inverted. The block at 1536 gives 1792, which lies past the end. A corruptByte of 512 or more
// wraps modulo 512.
void FileFaultEffect::CorruptRead(uint64_t offset, uint8_t* data, uint64_t length) const {
    if (!corrupt || length == 0) return;
    constexpr uint64_t kBlock = 512;
    const uint64_t inBlock = corruptByte >= 0 ? static_cast<uint64_t>(corruptByte) % kBlock : kBlock / 2;
    // Starts at the 512-byte block that holds offset, which may begin before the data.
    for (uint64_t block = offset / kBlock * kBlock; block < offset + length; block += kBlock) {
        const uint64_t at = block + inBlock;
        if (at >= offset && at < offset + length && at >= corruptFirst && at <= corruptLast) data[at - offset] ^= 0xFF;
    }
}

FileFaultEffect Volume::FileFault(FileOp op, uint64_t offset, uint64_t length) {
    // Unlike RawFault, a volume file sees every operation's kinds: holds, delays, errors,
    // disk-full, short transfers and corruption.
    return FileFaultOf(impl_->faults, op, offset, length);
}

ErrorNumber Volume::OpenError() { return TakeError(impl_->faults, "open", AnyFault(), kErrorAccessDenied); }

ErrorNumber Volume::IoctlError(uint32_t ioctlCode) {
    return TakeError(impl_->faults, "ioctl", IoctlOf(ioctlCode), kErrorInvalidFunction);
}

FaultSet& Volume::Faults() { return impl_->faults; }

// ---- registry ----

namespace {

// Lower case, abbreviated hives spelled out, no trailing backslash.
std::string NormalKey(const std::string& key) {
    // Example: "HKCU\\Software\\" becomes "hkey_current_user\\software". A longer name such as
    // "hkcux" is not expanded, because the short name must end the key or be followed by a
    // backslash.
    std::string k = Lower(key);
    while (!k.empty() && k.back() == '\\') k.pop_back();
    static const std::pair<const char*, const char*> kHives[] = {
        {"hklm", "hkey_local_machine"}, {"hkcu", "hkey_current_user"}, {"hkcr", "hkey_classes_root"},
        {"hku", "hkey_users"}, {"hkcc", "hkey_current_config"}};
    for (const auto& [shortName, longName] : kHives) {
        const std::size_t n = std::strlen(shortName);
        if (k.compare(0, n, shortName) == 0 && (k.size() == n || k[n] == '\\')) return longName + k.substr(n);
    }
    return k;
}

// A linear search without regard to case. Since the map orders names case-sensitively, the first
// match is the lowest in that order.
template <class Map>
auto FindName(Map& values, const std::string& name) {
    return std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
}

}  // namespace

// Only the first stored key at or after k is checked: true when it is k itself or begins with k
// followed by a backslash.
bool Registry::KeyExists(const std::string& key) const {
    const std::string k = NormalKey(key);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = keys_.lower_bound(k);
    if (it == keys_.end()) return false;
    return it->first == k || it->first.compare(0, k.size() + 1, k + "\\") == 0;
}

// keys_[k] inserts an empty value map when the key is absent. The hive file is rewritten only when
// the key was really added.
void Registry::CreateKey(const std::string& key) {
    const std::string k = NormalKey(key);
    std::lock_guard<std::mutex> lock(mutex_);
    const bool added = keys_.find(k) == keys_.end();
    keys_[k];
    if (added) SaveUserHiveLocked(k);
}

// Returns a copy of the value; names match without regard to case.
std::optional<RegistryValue> Registry::Get(const std::string& key, const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = keys_.find(NormalKey(key));
    if (it == keys_.end()) return std::nullopt;
    const auto v = FindName(it->second, name);
    if (v == it->second.end()) return std::nullopt;
    return v->second;
}

// Creates the key when it is absent. An existing name keeps its stored spelling and only its value
// is replaced. The hive file is rewritten after every Set, even one that stores an identical
// value.
void Registry::Set(const std::string& key, const std::string& name, RegistryValue value) {
    const std::string k = NormalKey(key);
    std::lock_guard<std::mutex> lock(mutex_);
    auto& values = keys_[k];
    const auto v = FindName(values, name);
    if (v != values.end())
        v->second = std::move(value);
    else
        values.emplace(name, std::move(value));
    SaveUserHiveLocked(k);
}

// Removes one value, never the key. Returns false when the key or the name is absent, and rewrites
// the hive file only on success.
bool Registry::Delete(const std::string& key, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = keys_.find(NormalKey(key));
    if (it == keys_.end()) return false;
    const auto v = FindName(it->second, name);
    if (v == it->second.end()) return false;
    it->second.erase(v);
    SaveUserHiveLocked(it->first);
    return true;
}

namespace {
const std::string kUserHive = "hkey_current_user";
// Takes normalized keys only. The hive name must end the key or be followed by a backslash, so
// "hkey_current_userx" is not in the hive.
bool InUserHive(const std::string& key) {
    return key.compare(0, kUserHive.size(), kUserHive) == 0 && (key.size() == kUserHive.size() || key[kUserHive.size()] == '\\');
}
}  // namespace

// The file is remembered even when it cannot be opened, so the next change below HKEY_CURRENT_USER
// creates it. Values in the file replace same-named values from the description. Keys outside the
// hive and entries that are not objects are skipped. An exception partway leaves whatever was
// already merged.
void Registry::KeepUserHiveIn(const std::filesystem::path& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    userHiveFile_ = file;
    std::ifstream in(file);
    if (!in) return;
    try {
        const nlohmann::json doc = nlohmann::json::parse(in);
        for (const auto& [key, values] : doc.items()) {
            const std::string k = NormalKey(key);
            if (!InUserHive(k) || !values.is_object()) continue;
            auto& stored = keys_[k];
            for (const auto& [name, v] : values.items()) {
                RegistryValue value;
                // at() throws when "type" or "data" is missing, and get() throws on a wrong JSON
                // type; both end the load in the catch below.
                value.type = v.at("type").get<uint32_t>();
                value.data = v.at("data").get<std::vector<uint8_t>>();
                const auto old = FindName(stored, name);
                if (old != stored.end()) stored.erase(old);
                stored.emplace(name, std::move(value));
            }
        }
    } catch (const std::exception&) {
        // A damaged file gives a fresh start; the next change writes it whole again.
    }
}

// Called with mutex_ held. It rewrites the whole hive, not just the changed key. Every failure is
// silent, and the registry keeps working in memory.
void Registry::SaveUserHiveLocked(const std::string& changedKey) const {
    if (userHiveFile_.empty() || !InUserHive(changedKey)) return;
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [key, values] : keys_) {
        if (!InUserHive(key)) continue;
        nlohmann::json& out = doc[key] = nlohmann::json::object();
        for (const auto& [name, value] : values) out[name] = {{"type", value.type}, {"data", value.data}};
    }
    // Written beside and renamed over, so that a run that ends midway leaves the old file whole.
    std::error_code ec;
    std::filesystem::create_directories(userHiveFile_.parent_path(), ec);
    // rename replaces the target in one step when both names are on one file system; a failed
    // rename is ignored through ec.
    const std::filesystem::path temporary = userHiveFile_.string() + ".new";
    {
        // The inner scope closes the stream, flushing it, before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return;
        out << doc.dump(2) << '\n';
        if (!out) return;
    }
    std::filesystem::rename(temporary, userHiveFile_, ec);
}

std::vector<std::string> Registry::ValueNames(const std::string& key) const {
    // Names come out in the map's case-sensitive order, with their stored spelling; an absent key
    // gives an empty list.
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = keys_.find(NormalKey(key));
    if (it != keys_.end())
        for (const auto& v : it->second) names.push_back(v.first);
    return names;
}

// ---- machine ----

Machine::Impl::~Impl() {
    // The volumes are released before their temporary folders are deleted, and errors from the
    // deletion are ignored.
    volumes.clear();
    for (const auto& folder : temporaryFolders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
}

Machine::Machine(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<Machine> Machine::FromJson(const std::string& text) {
    std::error_code ec;
    // current_path(ec) gives an empty path on failure, so relative paths then stay relative.
    return FromJson(text, std::filesystem::current_path(ec));
}

std::shared_ptr<Machine> Machine::FromJson(const std::string& text, const std::filesystem::path& baseFolder) {
    // Parsing and assembly are separate steps; either may throw, and nothing is built when one
    // does.
    return AssembleMachine(ParseDescription(text, baseFolder));
}

namespace {

// No description comes near this size: a larger file is not one (a device, a log named by mistake).
constexpr std::uintmax_t kLargestDescription = 16u << 20;

// What a path that is not a regular file is, in the words of its error.
std::string NotAFileReason(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a description file";
    if (S_ISFIFO(mode)) return "is a pipe, not a description file";
    if (S_ISSOCK(mode)) return "is a socket, not a description file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a description file";
    return "is not a regular file";
}

// The whole text of a description file. Only a regular file of a sensible size is read: a pipe
// would block the start and a device such as /dev/zero would be read without end. The file is
// opened without waiting (a pipe with no writer), then looked at through its own handle.
std::string ReadDescriptionFile(const std::filesystem::path& file) {
    // O_NOCTTY keeps a terminal from becoming the controlling one, O_CLOEXEC keeps the handle from
    // started programs, and fstat on the handle checks the very file that is read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw DescriptionError("file", std::string("cannot be read: ") + std::strerror(errno));
    // Closes the handle on every return and throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw DescriptionError("file", std::string("cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw DescriptionError("file", NotAFileReason(st.st_mode));
    const std::string tooLarge = "is larger than " + std::to_string(kLargestDescription >> 20) +
                                 " MiB, more than any description";
    // The size is checked up front; the loop checks again in case the file grew.
    if (static_cast<std::uintmax_t>(st.st_size) > kLargestDescription) throw DescriptionError("file", tooLarge);
    // Read to its end, which may have moved since: never past the bound.
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw DescriptionError("file", std::string("cannot be read: ") + std::strerror(errno));
        if (n == 0) break;
        text.append(block, static_cast<size_t>(n));
        if (text.size() > kLargestDescription) throw DescriptionError("file", tooLarge);
    }
    return text;
}

}  // namespace

std::shared_ptr<Machine> Machine::FromFile(const std::filesystem::path& file) {
    const std::string text = ReadDescriptionFile(file);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    // The folder of the absolute path, or of the path as given when making it absolute fails.
    return FromJson(text, (ec ? file : absolute).parent_path());
}

std::shared_ptr<Machine> Machine::Default() {
    const std::string text(reinterpret_cast<const char*>(quillbox_default_machine), quillbox_default_machine_size);
    // An empty base folder leaves relative paths of the default description as they are.
    return FromJson(text, std::filesystem::path());
}

const VersionInfo& Machine::Version() const { return impl_->version; }
uint16_t Machine::UserLanguage() const { return impl_->userLanguage; }
bool Machine::Online() const { return impl_->online; }

std::optional<std::string> Machine::HostAddress(const std::string& host) const {
    // The host map has its own mutex, separate from the machine's list lock. Names are lowered, so
    // "Example.COM" and "example.com" share an entry.
    std::lock_guard<std::mutex> lock(impl_->hostMap->mutex);
    const auto it = impl_->hostMap->hosts.find(util::Lower(host));
    if (it == impl_->hostMap->hosts.end()) return std::nullopt;
    return it->second;
}

void Machine::MapHost(const std::string& host, const std::string& address) {
    if (!address.empty() && !IsLoopbackAddress(address))
        throw DescriptionError("network.hosts." + host, "expected a loopback address with a port");
    std::lock_guard<std::mutex> lock(impl_->hostMap->mutex);
    if (address.empty())
        impl_->hostMap->hosts.erase(util::Lower(host));
    else
        impl_->hostMap->hosts[util::Lower(host)] = address;
}

bool IsLoopbackAddress(const std::string& address) {
    unsigned a = 0, b = 0, c = 0, d = 0, port = 0;
    char tail = 0;
    if (std::sscanf(address.c_str(), "%u.%u.%u.%u:%u%c", &a, &b, &c, &d, &port, &tail) != 5) return false;
    // %u skips leading spaces and accepts signs, so any space, '+' or '-' rejects the text; this
    // keeps "127.0.0.-1:80" out.
    return a == 127 && b < 256 && c < 256 && d < 256 && port >= 1 && port <= 65535 &&
           address.find_first_of(" +-") == std::string::npos;
}
const std::string& Machine::ComputerName() const { return impl_->computerName; }
const std::string& Machine::WindowsDirectory() const { return impl_->windowsDirectory; }
int Machine::TimeZoneBiasMinutes() const { return impl_->timeZoneBias; }

Disk* Machine::FindDisk(int number) {
    // Readers share the list lock; the pointers returned are owned by the Impl and outlive the
    // lock.
    std::shared_lock<std::shared_mutex> lock(impl_->listMutex);
    for (const auto& d : impl_->disks)
        if (d->Number() == number) return d.get();
    return nullptr;
}

std::vector<Disk*> Machine::Disks() {
    std::shared_lock<std::shared_mutex> lock(impl_->listMutex);
    std::vector<Disk*> out;
    for (const auto& d : impl_->disks) out.push_back(d.get());
    return out;
}

Volume* Machine::FindVolume(char letter) {
    // A lower-case letter is raised before comparing with the stored letters.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::shared_lock<std::shared_mutex> lock(impl_->listMutex);
    for (const auto& v : impl_->volumes)
        if (v->Letter() == upper) return v.get();
    return nullptr;
}

std::vector<Volume*> Machine::Volumes() {
    std::shared_lock<std::shared_mutex> lock(impl_->listMutex);
    std::vector<Volume*> out;
    for (const auto& v : impl_->volumes) out.push_back(v.get());
    return out;
}

const Library* Machine::FindLibrary(const std::string& name) const {
    // The first library whose name matches without regard to case, searched without any lock.
    for (const Library& l : impl_->libraries)
        if (SameText(l.name, name)) return &l;
    return nullptr;
}

Registry& Machine::Reg() { return impl_->registry; }

Machine::Impl& Machine::Internals() { return *impl_; }

// ---- the installed machine ----

namespace {

std::mutex& InstallMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<Machine>& Installed() {
    static std::shared_ptr<Machine> machine;
    return machine;
}

// Mirrors Installed().get() for readers that take no lock; it is stored only while InstallMutex is
// held.
std::atomic<Machine*> gCurrent{nullptr};

}  // namespace

Machine& TheMachine() {
    // When a machine is installed, it is returned without locking. Otherwise the check is repeated
    // under the lock, so racing first callers build the default only once.
    if (Machine* m = gCurrent.load(std::memory_order_acquire)) return *m;
    std::lock_guard<std::mutex> lock(InstallMutex());
    if (!Installed()) {
        Installed() = Machine::Default();
        gCurrent.store(Installed().get(), std::memory_order_release);
    }
    return *Installed();
}

// Never builds one: null until TheMachine or InstallMachine has run, or after null is installed.
Machine* CurrentMachine() { return gCurrent.load(std::memory_order_acquire); }

std::shared_ptr<Machine> InstallMachine(std::shared_ptr<Machine> machine) {
    std::lock_guard<std::mutex> lock(InstallMutex());
    // The previous machine goes back to the caller, who decides how long it lives.
    std::shared_ptr<Machine> previous = std::move(Installed());
    Installed() = std::move(machine);
    gCurrent.store(Installed().get(), std::memory_order_release);
    return previous;
}

std::shared_ptr<Machine> LoadStartupMachine() {
    const char* env = std::getenv("QUILLBOX_MACHINE");
    const bool fromFile = env != nullptr && *env != '\0';
    // Error messages name the variable's text as given, even after it is made absolute below.
    const std::string name = fromFile ? env : "<embedded default>";
    // A relative description is taken against the folder the program was started in; the
    // variable is set to the absolute path, so that a program this one starts (its working
    // folder is its own) reads the same description.
    if (fromFile && !std::filesystem::path(name).is_absolute()) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
        if (!ec) ::setenv("QUILLBOX_MACHINE", absolute.c_str(), 1);
        // Read again so FromFile gets the absolute path, or the original text when making it
        // absolute failed.
        env = std::getenv("QUILLBOX_MACHINE");
    }
    std::shared_ptr<Machine> machine;
    try {
        machine = fromFile ? Machine::FromFile(env) : Machine::Default();
    } catch (const DescriptionError& e) {
        // A description error names its place; any other exception is reported with the place
        // "file".
        std::fprintf(stderr, "%s: %s: %s\n", name.c_str(), e.Place().c_str(), e.what());
        std::exit(2);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: file: %s\n", name.c_str(), e.what());
        std::exit(2);
    }
    // A program's current-user registry lives on between its runs (autorun and the like).
    std::filesystem::path state = machine->Internals().userStateFile;
    // A state file named by the description wins. Otherwise XDG_STATE_HOME is used, then
    // HOME/.local/state, and with neither set nothing persists. Example: computer name
    // "DESKTOP-01" gives registry-desktop-01.json.
    if (state.empty()) {
        const char* xdg = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        std::filesystem::path folder;
        if (xdg != nullptr && *xdg != '\0')
            folder = xdg;
        else if (home != nullptr && *home != '\0')
            folder = std::filesystem::path(home) / ".local" / "state";
        if (!folder.empty()) state = folder / "quillbox" / ("registry-" + Lower(machine->ComputerName()) + ".json");
    }
    // The saved hive is merged before installing, so the machine goes live with it.
    if (!state.empty()) machine->Reg().KeepUserHiveIn(state);
    InstallMachine(machine);
    return machine;
}

// machine_ is declared before previous_, so it is already set when InstallMachine runs. Each
// object reinstalls what it replaced, so nested scopes must end in reverse order.
ScopedMachine::ScopedMachine(std::shared_ptr<Machine> machine)
    : machine_(std::move(machine)), previous_(InstallMachine(machine_)) {}

ScopedMachine::~ScopedMachine() { InstallMachine(previous_); }

}  // namespace sim
