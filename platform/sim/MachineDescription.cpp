// The JSON machine description (docs/machine-description.md): a strict reader that names the
// place of every problem (bad JSON by line and column, unknown fields, missing or ill-typed
// values by their path such as "disks[1].drive.model").
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>

#include "platform/sim/DescriptionReader.h"
#include "platform/sim/MachineDescription_Tree.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/VendorDescription.h"

namespace sim {

namespace {

using nlohmann::json;

using namespace reader;

// ---- sections ----

VersionInfo ReadWindows(const json& j, const std::string& place) {
    // Fields left out keep VersionInfo's defaults, since the optional reads write only fields that
    // are present.
    const Object o(j, place, {"major", "minor", "build", "platformId", "servicePack", "servicePackMajor",
                              "servicePackMinor", "suiteMask", "productType", "productInfo", "architecture"});
    VersionInfo v;
    o.Unsigned("major", v.major);
    o.Unsigned("minor", v.minor);
    o.Unsigned("build", v.build);
    o.Unsigned("platformId", v.platformId);
    // The number derived from the text is read first so that an explicit servicePackMajor, read
    // next, overrides it: "Service Pack 2" with servicePackMajor 3 gives 3.
    if (o.Find("servicePack")) {
        o.Text("servicePack", v.servicePack);
        v.servicePackMajor = ServicePackNumber(v.servicePack);
    }
    o.Unsigned("servicePackMajor", v.servicePackMajor);
    o.Unsigned("servicePackMinor", v.servicePackMinor);
    o.Unsigned("suiteMask", v.suiteMask);
    o.Unsigned("productType", v.productType);
    o.Unsigned("productInfo", v.productInfo);
    // The architecture must be one of the three listed names.
    if (const json* a = o.Find("architecture"))
        v.architecture = Choice<std::string>(*a, o.At("architecture"), {{"x86", "x86"}, {"x64", "x64"}, {"ia64", "ia64"}});
    return v;
}

RegistryValue ReadRegistryValue(const json& j, const std::string& place) {
    // A bare string is REG_SZ text, a bare number a 32-bit REG_DWORD; anything else must be an
    // object with type and value.
    if (j.is_string()) return RegistryText(j.get<std::string>());
    if (j.is_number()) return RegistryNumber(Unsigned(j, place, 0xFFFFFFFF));
    const Object o(j, place, {"type", "value"});
    const uint32_t type = Choice<uint32_t>(o.Need("type"), o.At("type"),
                                           {{"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4},
                                            {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11}});
    const json& value = o.Need("value");
    const std::string at = o.At("value");
    RegistryValue v;
    switch (type) {
    case 1:
    case 2: return RegistryText(Text(value, at), type);
    case 4: return RegistryNumber(Unsigned(value, at, 0xFFFFFFFF));
    // REG_QWORD is written as eight bytes and takes any 64-bit value.
    case 11: return RegistryNumber(Unsigned(value, at), 8, 11);
    // REG_MULTI_SZ: each string ends in a zero and one more zero ends the list, so ["a", "b"]
    // gives a 0 b 0 0 and an empty list a single 0.
    case 7:
        v.type = 7;
        for (std::size_t i = 0; i < List(value, at).size(); ++i) {
            const std::string s = Text(value[i], Index(at, i));
            v.data.insert(v.data.end(), s.begin(), s.end());
            v.data.push_back(0);
        }
        v.data.push_back(0);
        break;
    // Choice admits only the six listed types, so this case is reached by REG_BINARY alone.
    default:  // REG_BINARY: a list of byte values
        v.type = 3;
        v.data = Bytes(value, at);
    }
    return v;
}

// Each key yields a value-less entry first, so a key given as an empty object is still created,
// then one entry per value in the order items() gives them.
std::vector<RegistryPlan> ReadRegistry(const json& j, const std::string& place) {
    if (!j.is_object()) Fail(place, "expected an object of keys");
    std::vector<RegistryPlan> out;
    for (const auto& key : j.items()) {
        const std::string keyPlace = place + "[\"" + key.key() + "\"]";
        if (!key.value().is_object()) Fail(keyPlace, "expected an object of values");
        out.push_back({key.key(), "", std::nullopt});
        for (const auto& value : key.value().items())
            out.push_back({key.key(), value.key(), ReadRegistryValue(value.value(), keyPlace + "[\"" + value.key() + "\"]")});
    }
    return out;
}

// Merges into the libraries already in the list. Names match without case, "present": false
// removes the match, and a new name is appended with no exports. Given exports replace the old
// list, while omitted fields keep their old values.
void ReadLibraries(const json& j, const std::string& place, std::vector<Library>& libraries) {
    for (std::size_t i = 0; i < List(j, place).size(); ++i) {
        const Object o(j[i], Index(place, i), {"name", "exports", "loadError", "moduleHandleFails", "present"});
        const std::string name = Text(o.Need("name"), o.At("name"));
        auto it = std::find_if(libraries.begin(), libraries.end(), [&](const Library& l) {
            return std::equal(l.name.begin(), l.name.end(), name.begin(), name.end(),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                          std::tolower(static_cast<unsigned char>(b)); });
        });
        bool present = true;
        o.Bool("present", present);
        if (!present) {
            if (it != libraries.end()) libraries.erase(it);
            continue;
        }
        if (it == libraries.end()) it = libraries.insert(libraries.end(), Library{name, {}, 0, false});
        if (const json* e = o.Find("exports")) {
            it->exports.clear();
            for (std::size_t k = 0; k < List(*e, o.At("exports")).size(); ++k)
                it->exports.push_back(Text((*e)[k], Index(o.At("exports"), k)));
        }
        o.Unsigned("loadError", it->loadError);
        o.Bool("moduleHandleFails", it->moduleHandleFails);
    }
}

// What a fault's owner is called in the line that refuses a field.
const char* OwnerName(unsigned owner) {
    // Only an owner that is exactly the drive or the volume bit gets its own name; any mix, such
    // as kOwnerDisk | kOwnerDrive, reads as a disk.
    return owner == kOwnerDrive ? "a drive" : owner == kOwnerVolume ? "a volume" : "a disk";
}

// The faults of a list whose faults stand on `owners` (FaultOwner bits).
std::vector<PlacedFault> ReadFaults(const json& j, const std::string& place, unsigned owners) {
    // A seek lands at most this far (2^62 bytes) from where it was sent.
    constexpr int64_t kMaxShift = int64_t{1} << 62;
    std::vector<PlacedFault> out;
    for (std::size_t i = 0; i < List(j, place).size(); ++i) {
        const std::string at = Index(place, i);
        if (!j[i].is_object()) Fail(at, "expected an object");
        // The kind is read before the field checks, because which fields are allowed depends on
        // it.
        const auto kindField = j[i].find("kind");
        if (kindField == j[i].end()) Fail(Join(at, "kind"), "missing required value");
        const std::string kindName = Text(*kindField, Join(at, "kind"));
        const FaultKind* kind = FindFaultKind(kindName);
        if (kind == nullptr) Fail(Join(at, "kind"), "unknown fault kind \"" + kindName + "\"");

        // The fields this kind may carry, then the ones it must.
        const std::string fields = std::string(" ") + kind->fields + " ";
        // A kind that does not apply here is refused later, by its owner.
        const unsigned owner = kind->owners & owners;
        // owner is the overlap of the kind's owners with this list's. A hold on a disk list gives
        // kOwnerDrive, so its volume-only fields are refused. An overlap of 0 skips the owner
        // check and leaves CheckFault to refuse the kind itself.
        for (const auto& item : j[i].items()) {
            if (item.key() == "kind") continue;
            if (fields.find(" " + item.key() + " ") == std::string::npos)
                Fail(Join(at, item.key()), std::string("unknown field for a fault of kind \"") + kind->name + "\"");
            if (owner != 0 && !FaultFieldApplies(*kind, owner, item.key()))
                Fail(Join(at, item.key()), std::string("a fault of kind \"") + kind->name + "\" on " +
                                               OwnerName(owner) + " does not use this field");
        }
        // A kind has at most one required field: a "delay" without delayMs fails here.
        const std::string required = kind->required;
        if (!required.empty() && j[i].find(required) == j[i].end())
            Fail(Join(at, required), "missing required value");

        // The Object lists every field of every kind; the per-kind checks above have already
        // narrowed what this fault may carry.
        const Object o(j[i], at, {"kind", "error", "ioctl", "opcode", "features", "request", "lba", "lbaFirst", "lbaLast",
                                  "offsetFirst", "offsetLast", "status", "errorReg", "delayMs", "allowedBytes",
                                  "shiftBytes", "remaining", "byteOffset", "route", "bytesReturned", "scsiStatus", "senseKey", "asc",
                                  "ascq", "after", "afterMs", "armFile", "heldFile", "releaseFile", "operation"});
        Fault f;
        f.kind = kindName;
        o.Unsigned("error", f.error);
        o.Unsigned("ioctl", f.ioctl);
        o.Signed("opcode", f.opcode, 0, 255);
        o.Signed("features", f.features, 0, 255);
        o.Signed("request", f.vuRequest, 0, 0xFFFF);
        // lba is a one-LBA range: lba 100 sets both lbaFirst and lbaLast to 100, and mixing it
        // with either bound fails.
        if (o.Find("lba") && (o.Find("lbaFirst") || o.Find("lbaLast")))
            Fail(o.At("lba"), "give either lba or lbaFirst/lbaLast");
        o.Unsigned("lba", f.lbaFirst);
        if (o.Find("lba")) f.lbaLast = f.lbaFirst;
        o.Unsigned("lbaFirst", f.lbaFirst);
        o.Unsigned("lbaLast", f.lbaLast);
        o.Unsigned("offsetFirst", f.offsetFirst);
        o.Unsigned("offsetLast", f.offsetLast);
        o.Unsigned("status", f.status);
        o.Unsigned("errorReg", f.errorReg);
        o.Unsigned("delayMs", f.delayMs);
        o.Unsigned("allowedBytes", f.allowedBytes);
        // A shift may move a seek by at most 2^62 bytes either way.
        o.Signed("shiftBytes", f.shiftBytes, -kMaxShift, kMaxShift);
        // remaining must be at least 1.
        o.Signed("remaining", f.remaining, 1, std::numeric_limits<int64_t>::max());
        // byteOffset lies between 0 and 4095.
        o.Signed("byteOffset", f.byteOffset, 0, 4095);
        o.Text("route", f.route);
        o.Unsigned("bytesReturned", f.bytesReturned);
        o.Unsigned("scsiStatus", f.scsiStatus);
        // senseKey fits four bits, 0 to 0x0F.
        o.Unsigned("senseKey", f.senseKey, 0x0F);
        o.Unsigned("asc", f.asc);
        o.Unsigned("ascq", f.ascq);
        o.Unsigned("after", f.after);
        o.Unsigned("afterMs", f.afterMs, kMaxAfterMs);
        o.Text("armFile", f.armFile);
        o.Text("heldFile", f.heldFile);
        o.Text("releaseFile", f.releaseFile);
        o.Text("operation", f.operation);
        out.push_back({f, at});
    }
    return out;
}

SmartAttribute ReadAttribute(const json& j, const std::string& place) {
    const Object o(j, place, {"id", "flags", "current", "worst", "threshold", "raw", "vendor"});
    SmartAttribute a;
    // id is required and lies in 0 to 255; CheckDrive later refuses 0.
    a.id = static_cast<uint8_t>(Unsigned(o.Need("id"), o.At("id"), 255));
    o.Unsigned("flags", a.flags);
    o.Unsigned("current", a.current);
    // worst is copied from current before the optional read, so it defaults to current when not
    // given.
    a.worst = a.current;
    o.Unsigned("worst", a.worst);
    o.Unsigned("threshold", a.threshold);
    // raw fits six bytes, up to 0xFFFFFFFFFFFF.
    o.Unsigned("raw", a.raw, 0xFFFFFFFFFFFFULL);
    o.Unsigned("vendor", a.vendor);
    return a;
}

void ReadSecurity(const json& j, const std::string& place, DriveConfig& c) {
    const Object o(j, place, {"supported", "frozen", "locked", "password", "level", "masterPassword",
                              "masterPasswordId", "eraseTimeMinutes", "enhancedErase", "enhancedEraseTimeMinutes",
                              "eraseSeconds"});
    // This only reads; whether supported, locked, frozen and the passwords agree is checked by
    // CheckDrive at assembly.
    o.Bool("supported", c.securitySupported);
    o.Bool("frozen", c.securityFrozen);
    o.Bool("locked", c.securityLocked);
    o.Text("password", c.userPassword);
    // "maximum" sets securityMaximum and "high" clears it.
    if (const json* l = o.Find("level"))
        c.securityMaximum = Choice<bool>(*l, o.At("level"), {{"high", false}, {"maximum", true}});
    o.Text("masterPassword", c.masterPassword);
    o.Unsigned("masterPasswordId", c.masterPasswordId);
    o.Unsigned("eraseTimeMinutes", c.eraseTimeMinutes);
    o.Bool("enhancedErase", c.enhancedEraseSupported);
    o.Unsigned("enhancedEraseTimeMinutes", c.enhancedEraseTimeMinutes);
    o.Unsigned("eraseSeconds", c.eraseSeconds);
}

DriveConfig ReadDrive(const json& j, const std::string& place) {
    const Object o(j, place, {"model", "serial", "firmware", "sectors", "bytes", "logicalSectorSize",
                              "worldWideName", "rotationRate", "supports48", "identifySigned", "identifyChecksumBad",
                              "productIdentifier", "store", "security", "smart", "vendor"});
    DriveConfig c;
    o.Text("model", c.model);
    o.Text("serial", c.serial);
    o.Text("firmware", c.firmware);
    // The sector size is read before bytes, so the conversion below uses the size given here.
    o.Unsigned("logicalSectorSize", c.logicalSectorSize);
    if (o.Find("sectors") && o.Find("bytes")) Fail(o.At("bytes"), "give either sectors or bytes");
    o.Unsigned("sectors", c.sectors);
    // Example: 1048576 bytes at 512 gives 2048 sectors, while 1000 bytes fails as not a whole
    // number of sectors. A sector size of 0 gives 0 sectors, which assembly then refuses.
    if (const json* b = o.Find("bytes")) {
        const uint64_t bytes = Unsigned(*b, o.At("bytes"));
        if (c.logicalSectorSize != 0 && bytes % c.logicalSectorSize != 0)
            Fail(o.At("bytes"), "not a whole number of " + std::to_string(c.logicalSectorSize) + "-byte sectors");
        c.sectors = c.logicalSectorSize != 0 ? bytes / c.logicalSectorSize : 0;
    }
    o.Unsigned("worldWideName", c.worldWideName);
    o.Unsigned("rotationRate", c.rotationRate);
    o.Bool("supports48", c.supports48);
    o.Bool("identifySigned", c.identifySigned);
    o.Bool("identifyChecksumBad", c.identifyChecksumBad);
    if (const json* p = o.Find("productIdentifier")) {
        const std::string text = Text(*p, o.At("productIdentifier"));
        // The length is checked here, before SetProductIdentifier takes the text.
        if (text.size() > 8) Fail(o.At("productIdentifier"), "longer than 8 characters");
        SetProductIdentifier(c, text);
    }
    o.Text("store", c.storeFile);
    if (const json* s = o.Find("security")) ReadSecurity(*s, o.At("security"), c);
    if (const json* v = o.Find("vendor")) ReadVendorDescription(*v, o.At("vendor"), c.vendor);
    if (const json* s = o.Find("smart")) {
        const Object smart(*s, o.At("smart"), {"enabled", "attributes"});
        smart.Bool("enabled", c.smartEnabled);
        if (const json* list = smart.Find("attributes"))
            for (std::size_t i = 0; i < List(*list, smart.At("attributes")).size(); ++i)
                c.smart.push_back(ReadAttribute((*list)[i], Index(smart.At("attributes"), i)));
    }
    return c;
}

DiskPlan ReadDisk(const json& j, const std::string& place) {
    const Object o(j, place, {"number", "bus", "geometry", "drive", "faults", "bridge", QUILLBOX_DISK_TREE_FIELDS});
    DiskPlan d;
    d.place = place;
    // number is required and lies in 0 to 255.
    d.number = static_cast<int>(Signed(o.Need("number"), o.At("number"), 0, 255));
    if (const json* b = o.Find("bus"))
        d.bus = Choice<BusType>(*b, o.At("bus"),
                                {{"SATA", BusType::Sata}, {"IDE", BusType::Ide}, {"SCSI", BusType::Scsi},
                                 {"RAID", BusType::Raid}, {"USB", BusType::Usb}, {"SAS", BusType::Sas},
                                 {"iSCSI", BusType::Iscsi}, {"NVMe", BusType::Nvme}, {"Other", BusType::Other}});
    if (const json* dr = o.Find("drive")) d.drive = ReadDrive(*dr, o.At("drive"));
    if (const json* g = o.Find("geometry")) {
        const Object go(*g, o.At("geometry"),
                        {"cylinders", "mediaType", "tracksPerCylinder", "sectorsPerTrack", "bytesPerSector"});
        Geometry geo;
        // The drive is read first, so bytesPerSector defaults to the drive's logical sector size
        // unless the geometry gives one.
        geo.bytesPerSector = d.drive.logicalSectorSize;
        go.Signed("cylinders", geo.cylinders, 0, std::numeric_limits<int64_t>::max());
        go.Unsigned("mediaType", geo.mediaType);
        go.Unsigned("tracksPerCylinder", geo.tracksPerCylinder);
        go.Unsigned("sectorsPerTrack", geo.sectorsPerTrack);
        go.Unsigned("bytesPerSector", geo.bytesPerSector);
        d.geometry = geo;
    }
    if (const json* f = o.Find("faults")) d.faults = ReadFaults(*f, o.At("faults"), kOwnerDisk | kOwnerDrive);
    if (const json* b = o.Find("bridge")) {
        const Object bo(*b, o.At("bridge"), {"noDataOut", "ignoreTransferLength", "fixedSense"});
        bo.Bool("noDataOut", d.bridge.noDataOut);
        bo.Bool("ignoreTransferLength", d.bridge.ignoreTransferLength);
        bo.Bool("fixedSense", d.bridge.fixedSense);
    }
    // The tree-related disk fields, admitted by QUILLBOX_DISK_TREE_FIELDS above, are read from the
    // same object.
    ReadDiskHardware(j, place, d);
    return d;
}

VolumePlan ReadVolume(const json& j, const std::string& place) {
    const Object o(j, place, {"letter", "disk", "type", "folder", "freeBytes", "totalBytes", "faults"});
    VolumePlan v;
    v.place = place;
    const std::string letter = Text(o.Need("letter"), o.At("letter"));
    // Accepts one letter, optionally followed by a colon, in either case: "c:" and "C" both give
    // 'C', while "CD" or "1" fail.
    if (letter.empty() || letter.size() > 2 || (letter.size() == 2 && letter[1] != ':') ||
        !std::isalpha(static_cast<unsigned char>(letter[0])))
        Fail(o.At("letter"), "expected a drive letter such as \"C\" or \"C:\"");
    v.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    // A null disk counts as absent and leaves the plan's default.
    if (const json* d = o.Find("disk"); d != nullptr && !d->is_null())
        v.disk = static_cast<int>(Signed(*d, o.At("disk"), 0, 255));
    if (const json* t = o.Find("type"))
        v.driveType = Choice<uint32_t>(*t, o.At("type"),
                                       {{"removable", 2}, {"fixed", 3}, {"remote", 4}, {"cdrom", 5}, {"ramdisk", 6}});
    if (const json* f = o.Find("folder")) v.folder = Text(*f, o.At("folder"));
    // freeBytes and totalBytes are read independently; assembly checks that they come together.
    if (const json* f = o.Find("freeBytes")) v.freeBytes = Unsigned(*f, o.At("freeBytes"));
    if (const json* t = o.Find("totalBytes")) v.totalBytes = Unsigned(*t, o.At("totalBytes"));
    if (const json* f = o.Find("faults")) v.faults = ReadFaults(*f, o.At("faults"), kOwnerVolume);
    return v;
}

// Each entry's faults are read as volume faults; the name is optional.
std::vector<HostFilePlan> ReadHostFiles(const json& j, const std::string& place) {
    std::vector<HostFilePlan> out;
    for (std::size_t i = 0; i < List(j, place).size(); ++i) {
        const Object o(j[i], Index(place, i), {"name", "faults"});
        HostFilePlan h;
        h.place = Index(place, i);
        o.Text("name", h.name);
        if (const json* f = o.Find("faults")) h.faults = ReadFaults(*f, o.At("faults"), kOwnerVolume);
        out.push_back(std::move(h));
    }
    return out;
}

// "line L, column C" of a byte offset in the text (both counted from 1).
std::string LineAndColumn(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// nlohmann's message without its "[json.exception...] parse error at line L, column C: " head.
std::string ParseMessage(const std::string& what) {
    const std::size_t colon = what.find(": ");
    std::string m = colon == std::string::npos ? what : what.substr(colon + 2);
    const std::string prefix = "syntax error while parsing ";
    if (m.compare(0, prefix.size(), prefix) == 0) m = "syntax error in " + m.substr(prefix.size());
    return m;
}

// "network": {"hosts": {"www.example.test": "127.0.0.1:8080", ...}}: the machine's name
// resolution for the HTTP components.
void ReadNetwork(const json& j, const std::string& place, MachinePlan& plan) {
    // Hosts are checked as loopback addresses here and again at assembly, which also covers hosts
    // given to the builder.
    const Object o(j, place, {"hosts"});
    const json* hosts = o.Find("hosts");
    if (hosts == nullptr) return;
    if (!hosts->is_object()) Fail(o.At("hosts"), "expected an object of host names and addresses");
    for (const auto& [name, address] : hosts->items()) {
        const std::string at = Join(o.At("hosts"), name);
        const std::string text = reader::Text(address, at);
        if (!IsLoopbackAddress(text)) Fail(at, "expected a loopback address with a port, such as \"127.0.0.1:8080\"");
        plan.hosts[name] = text;
    }
}

// Finds where a parse stopped: a reader of the JSON events that accepts every value and keeps
// the position of the first error. The document parser reports a number beyond a double's range
// by an exception that carries no position; this second pass over the text finds it.
class ErrorLocator : public json::json_sax_t {
public:
    // Position and text read at the first reported error; they stay 0 and empty if no error is
    // reported.
    std::size_t byte = 0;
    std::string token;

    // Every event is accepted, so the parse runs on to the first error.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // Returning false stops the parse at that first error.
    bool parse_error(std::size_t position, const std::string& last, const json::exception&) override {
        byte = position;
        token = last;
        return false;
    }
};

}  // namespace

MachinePlan ParseDescription(const std::string& text, const std::filesystem::path& baseFolder) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // byte is 1-based: the position of the character that broke the parse.
        Fail(LineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1), ParseMessage(e.what()));
    } catch (const json::exception&) {
        // A number too large for a double ("1E400"): the place of the number, and the number.
        ErrorLocator locator;
        json::sax_parse(text, &locator);
        // The token ends at byte, so its start is byte minus its length: a 5-character token with
        // byte 11 gives offset 6. A token longer than byte gives offset 0.
        const std::size_t end = locator.byte, length = locator.token.size();
        Fail(LineAndColumn(text, end > length ? end - length : 0),
             "number out of range: " + (locator.token.empty() ? std::string("?") : locator.token));
    }
    MachinePlan plan;
    // Stores, folders, fault files and the state file given as relative paths are later resolved
    // against this folder.
    plan.baseFolder = baseFolder;
    const Object o(doc, "", {"windows", "userLanguage", "online", "computerName", "windowsDirectory",
                             "timeZoneBias", "registry", "libraries", "disks", "volumes", "hostFiles",
                             "deviceTree", "system", "network", "userStateFile"});
    if (const json* w = o.Find("windows")) plan.version = ReadWindows(*w, "windows");
    o.Unsigned("userLanguage", plan.userLanguage);
    o.Bool("online", plan.online);
    if (const json* n = o.Find("network")) ReadNetwork(*n, "network", plan);
    // Besides an empty name, one made only of spaces and tabs is refused just below.
    o.Text("computerName", plan.computerName);
    // Windows has no machine without a name, and the programs name things after it.
    if (plan.computerName.find_first_not_of(" \t") == std::string::npos) Fail(o.At("computerName"), "must not be empty");
    o.Text("userStateFile", plan.userStateFile);
    o.Text("windowsDirectory", plan.windowsDirectory);
    // The bias lies within a day either way, -1440 to 1440 minutes.
    o.Signed("timeZoneBias", plan.timeZoneBias, -24 * 60, 24 * 60);
    // A registry section replaces the plan's registry entries, while libraries merge into the ones
    // already in the plan.
    if (const json* r = o.Find("registry")) plan.registry = ReadRegistry(*r, "registry");
    if (const json* l = o.Find("libraries")) ReadLibraries(*l, "libraries", plan.libraries);
    // Each disk and volume is placed by its index, such as "disks[1]", and assembly messages name
    // it by that place.
    if (const json* d = o.Find("disks"))
        for (std::size_t i = 0; i < List(*d, "disks").size(); ++i) plan.disks.push_back(ReadDisk((*d)[i], Index("disks", i)));
    if (const json* v = o.Find("volumes"))
        for (std::size_t i = 0; i < List(*v, "volumes").size(); ++i)
            plan.volumes.push_back(ReadVolume((*v)[i], Index("volumes", i)));
    if (const json* h = o.Find("hostFiles")) plan.hostFiles = ReadHostFiles(*h, "hostFiles");
    // The tree sections are read from the whole document, after disks and volumes are in the plan.
    ReadTreeSections(doc, plan);
    return plan;
}

}  // namespace sim
