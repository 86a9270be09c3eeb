// Reader of the device-tree sections of a machine description, with the same strictness as the
// rest of it: unknown fields, ill-typed values and contradictions are errors naming their place.
#include "platform/sim/MachineDescription_Tree.h"

#include <algorithm>
#include <cctype>

#include "platform/sim/DescriptionReader.h"

namespace sim {

namespace {

using nlohmann::json;

using namespace reader;

// Maps a registry type name to its standard Windows number, such as "REG_DWORD" to 4. Both a
// non-string value and an unlisted name end at Fail, and no return follows it.
uint32_t RegistryType(const json& j, const std::string& place) {
    static const std::pair<const char*, uint32_t> types[] = {
        {"REG_NONE", 0}, {"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4},
        {"REG_DWORD_BIG_ENDIAN", 5}, {"REG_LINK", 6}, {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11}};
    if (j.is_string())
        for (const auto& [name, type] : types)
            if (j.get<std::string>() == name) return type;
    Fail(place, "expected a registry type such as \"REG_SZ\"");
}

// A value converted to a property of `type`: a text, a number, a list of texts, a GUID text or
// a list of bytes for binary data.
DevProperty Convert(const json& j, uint32_t type, const std::string& place) {
    // The cases are chosen by registry type number: 1 and 2 give text, 4 a 32-bit number, 11 a
    // 64-bit number, 7 a text list. Any other number falls to the default, which takes either a
    // GUID text or raw bytes.
    switch (type) {
    case 1:
    case 2: {
        DevProperty p = PropertyText(Text(j, place));
        // PropertyText's own type is overwritten so that REG_EXPAND_SZ (2) keeps its number
        // instead of becoming plain text.
        p.type = type;
        return p;
    }
    // The cap of 0xFFFFFFFF makes a larger value an error rather than letting the cast silently
    // cut it.
    case 4: return PropertyNumber(static_cast<uint32_t>(Unsigned(j, place, 0xFFFFFFFF)));
    case 11: {
        DevProperty p;
        p.type = 11;
        const uint64_t v = Unsigned(j, place);
        // The bytes are stored lowest first. For example, 0x0102 becomes 02 01 00 00 00 00 00 00.
        for (int i = 0; i < 8; ++i) p.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return p;
    }
    case 7: {
        std::vector<std::string> texts;
        // Each element is read with its own indexed place, so an error names the exact list entry.
        for (std::size_t i = 0; i < List(j, place).size(); ++i) texts.push_back(Text(j[i], Index(place, i)));
        return PropertyList(texts);
    }
    default:
        if (j.is_string()) {
            DevProperty p = PropertyGuid(j.get<std::string>());
            // An empty result from PropertyGuid is treated as a text that is not a GUID.
            if (p.data.empty()) Fail(place, "expected a GUID text or a list of bytes");
            p.type = type;
            return p;
        }
        DevProperty p;
        p.type = type;
        p.data = Bytes(j, place);
        return p;
    }
}

// Keys must be known property names. A value can take one of three forms: null removes the
// property, an object gives an explicit type, and any other value is converted with the property's
// registered type.
void ReadProperties(const json& j, const std::string& place, DeviceNodeData& node) {
    if (!j.is_object()) Fail(place, "expected an object of properties");
    for (const auto& item : j.items()) {
        const std::string at = Join(place, item.key());
        const devprop::Name* name = devprop::FindName(item.key());
        if (name == nullptr) Fail(at, "unknown property");
        const json& v = item.value();
        if (v.is_null()) {
            // Erasing lets a description drop a property set earlier, such as the enumerator name
            // that ReadNodeData fills in before calling here.
            node.properties.erase(name->number);
            continue;
        }
        if (v.is_object()) {
            const Object o(v, at, {"type", "value", "bytes"});
            const uint32_t t = RegistryType(o.Need("type"), o.At("type"));
            // Both present or both absent make the two tests equal, so exactly one of value or
            // bytes must be given.
            if ((o.Find("value") != nullptr) == (o.Find("bytes") != nullptr)) Fail(at, "give either value or bytes");
            if (const json* bytes = o.Find("bytes")) {
                DevProperty p;
                p.type = t;
                // Raw bytes are stored under the given type unchanged, with no conversion.
                p.data = Bytes(*bytes, o.At("bytes"));
                node.properties[name->number] = p;
            } else {
                node.properties[name->number] = Convert(*o.Find("value"), t, o.At("value"));
            }
            continue;
        }
        node.properties[name->number] = Convert(v, name->type, at);
    }
}

// Each list entry becomes one ResourcePlan. IRQ and DMA entries carry a single number, and the
// other types carry a base and end range.
std::vector<ResourcePlan> ReadResources(const json& j, const std::string& place) {
    std::vector<ResourcePlan> out;
    for (std::size_t i = 0; i < List(j, place).size(); ++i) {
        const std::string at = Index(place, i);
        const Object o(j[i], at, {"type", "base", "end", "number", "flags", "readError"});
        ResourcePlan r;
        r.type = Choice<uint32_t>(o.Need("type"), o.At("type"),
                                  {{"memory", restype::kMemory}, {"io", restype::kIo}, {"dma", restype::kDma},
                                   {"irq", restype::kIrq}, {"busNumber", restype::kBusNumber}});
        // IRQ and DMA are single numbers, so base and end are set to the same value. Their default
        // flags are 0.
        const bool numbered = r.type == restype::kIrq || r.type == restype::kDma;
        if (numbered) {
            if (o.Find("base") || o.Find("end")) Fail(at, "an IRQ or DMA descriptor takes \"number\"");
            o.Unsigned("number", r.base, 0xFFFFFFFF);
            r.end = r.base;
            r.flags = 0;
        } else {
            if (o.Find("number")) Fail(o.At("number"), "a range takes \"base\" and \"end\"");
            o.Unsigned("base", r.base);
            // End starts equal to base, so an entry that gives only base describes a range of one
            // unit.
            r.end = r.base;
            o.Unsigned("end", r.end);
            // The range is inclusive, which makes base equal to end valid and end below base an
            // error.
            if (r.end < r.base) Fail(o.At("end"), "lies before base");
            // Memory and I/O ranges get their own default flags, and bus numbers get 0. An
            // explicit "flags" read just below replaces any of these defaults.
            r.flags = r.type == restype::kMemory ? kMemoryFlags32 : r.type == restype::kIo ? kPortFlags : 0;
        }
        o.Unsigned("flags", r.flags);
        o.Unsigned("readError", r.readError);
        out.push_back(r);
    }
    return out;
}

// The ports argument says whether the owner has ports. Hub faults may name a port, and controller
// faults may not.
std::vector<UsbFaultPlan> ReadUsbFaults(const json& j, const std::string& place, bool ports) {
    std::vector<UsbFaultPlan> out;
    for (std::size_t i = 0; i < List(j, place).size(); ++i) {
        const std::string at = Index(place, i);
        const Object o(j[i], at, {"kind", "ioctl", "error", "remaining", "port"});
        UsbFaultPlan f;
        o.Text("kind", f.fault.kind);
        if (f.fault.kind != "open" && f.fault.kind != "ioctl")
            Fail(o.At("kind"), "a USB fault is of kind \"open\" or \"ioctl\"");
        o.Unsigned("ioctl", f.fault.ioctl);
        o.Unsigned("error", f.fault.error);
        if (const json* r = o.Find("remaining")) {
            // Zero is rejected, so a given count allows at least one failure. The 64-bit cast
            // keeps the full unsigned range.
            f.fault.remaining = static_cast<int64_t>(Unsigned(*r, o.At("remaining")));
            if (f.fault.remaining == 0) Fail(o.At("remaining"), "must be from 1");
        }
        if (o.Find("port") && !ports) Fail(o.At("port"), "a controller has no ports");
        // A port is limited to 255. A nonzero port is allowed only on "ioctl" faults, since
        // opening is not a request addressed to a port.
        o.Unsigned("port", f.port, 255);
        if (f.port != 0 && f.fault.kind == "open") Fail(o.At("port"), "opening is no request of a port");
        out.push_back(f);
    }
    return out;
}

// Speed names map in order to 0 through 3, from low to super.
uint8_t Speed(const json& j, const std::string& place) {
    return Choice<uint8_t>(j, place, {{"low", 0}, {"full", 1}, {"high", 2}, {"super", 3}});
}

// Fills one USB device plan field by field. Absent keys keep UsbDevicePlan's defaults, except the
// language list, which is replaced as a whole when given.
UsbDevicePlan ReadUsbDevice(const json& j, const std::string& place) {
    const Object o(j, place, {"port", "status", "speed", "address", "configurationValue", "vendorId", "productId",
                              "bcdDevice", "bcdUsb", "class", "subClass", "protocol", "maxPacketSize0",
                              "manufacturer", "product", "serial", "configurationName", "interfaceName", "function",
                              "deviceDescriptor", "configuration", "languages", "strings"});
    UsbDevicePlan u;
    o.Unsigned("port", u.port, 255);
    // Port 0 is rejected, so a device's port lies from 1 to 255.
    if (u.port < 1) Fail(o.At("port"), "ports are counted from 1");
    o.Unsigned("status", u.status);
    if (const json* s = o.Find("speed")) u.speed = Speed(*s, o.At("speed"));
    // The cap of 127 matches USB's 7-bit device addresses.
    o.Unsigned("address", u.address, 127);
    o.Unsigned("configurationValue", u.configurationValue);
    o.Unsigned("vendorId", u.vendorId);
    o.Unsigned("productId", u.productId);
    o.Unsigned("bcdDevice", u.bcdDevice);
    o.Unsigned("bcdUsb", u.bcdUsb);
    o.Unsigned("class", u.deviceClass);
    o.Unsigned("subClass", u.deviceSubClass);
    o.Unsigned("protocol", u.deviceProtocol);
    o.Unsigned("maxPacketSize0", u.maxPacketSize0);
    o.Text("manufacturer", u.manufacturer);
    o.Text("product", u.product);
    o.Text("serial", u.serial);
    o.Text("configurationName", u.configurationName);
    o.Text("interfaceName", u.interfaceName);
    if (const json* f = o.Find("function")) {
        u.function = Text(*f, o.At("function"));
        // Only these three function names are accepted, and any other text is an error.
        if (u.function != "massStorage" && u.function != "hub" && u.function != "other")
            Fail(o.At("function"), "expected one of \"massStorage\", \"hub\", \"other\"");
    }
    if (const json* d = o.Find("deviceDescriptor")) u.deviceDescriptor = Bytes(*d, o.At("deviceDescriptor"));
    if (const json* c = o.Find("configuration")) u.configuration = Bytes(*c, o.At("configuration"));
    if (const json* l = o.Find("languages")) {
        // The default languages are cleared first so that the given list replaces them instead of
        // extending them.
        u.languages.clear();
        for (std::size_t i = 0; i < List(*l, o.At("languages")).size(); ++i)
            u.languages.push_back(static_cast<uint16_t>(Unsigned((*l)[i], Index(o.At("languages"), i), 0xFFFF)));
    }
    if (const json* s = o.Find("strings")) {
        for (std::size_t i = 0; i < List(*s, o.At("strings")).size(); ++i) {
            const std::string at = Index(o.At("strings"), i);
            const Object so((*s)[i], at, {"index", "text", "bytes"});
            UsbStringPlan sp;
            so.Unsigned("index", sp.index);
            // USB string descriptor 0 holds the supported languages, so that list comes from
            // "languages" and the string indexes start at 1.
            if (sp.index == 0) Fail(so.At("index"), "string 0 is the language list (\"languages\")");
            // Each string is given either as text or as raw descriptor bytes, never both and never
            // neither.
            if ((so.Find("text") != nullptr) == (so.Find("bytes") != nullptr)) Fail(at, "give either text or bytes");
            so.Text("text", sp.text);
            if (const json* b = so.Find("bytes")) sp.bytes = Bytes(*b, so.At("bytes"));
            u.strings.push_back(sp);
        }
    }
    return u;
}

// Reads the fields that the root and every other node share. The enumerator name is set before the
// properties are read, so an explicit property can replace or erase it.
DeviceNodeData ReadNodeData(const Object& o, const std::string& place) {
    DeviceNodeData d;
    o.Text("instanceId", d.instanceId);
    // An instance ID is mandatory, so an absent ID and an empty one are both errors.
    if (d.instanceId.empty()) Fail(o.At("instanceId"), "missing required value");
    o.Unsigned("status", d.status);
    o.Unsigned("problem", d.problem);
    o.Unsigned("statusError", d.statusError);
    o.Unsigned("deviceIdError", d.deviceIdError);
    // The enumerator name is the instance ID's first part, as Windows derives it, unless given.
    d.properties[devprop::kEnumeratorName] = PropertyText(d.instanceId.substr(0, d.instanceId.find('\\')));
    if (const json* p = o.Find("properties")) ReadProperties(*p, o.At("properties"), d);
    if (const json* r = o.Find("resources")) d.allocated = ReadResources(*r, o.At("resources"));
    if (const json* r = o.Find("bootResources")) d.boot = ReadResources(*r, o.At("bootResources"));
    if (const json* i = o.Find("interfaces")) {
        for (std::size_t k = 0; k < List(*i, o.At("interfaces")).size(); ++k) {
            // GUIDs are normalised before storing, and an empty result marks an entry that is not
            // a GUID.
            const std::string g = NormalGuid(Text((*i)[k], Index(o.At("interfaces"), k)));
            if (g.empty()) Fail(Index(o.At("interfaces"), k), "expected a GUID text");
            d.interfaces.push_back(g);
        }
    }
    // Disk and partOfDisk are capped at 255 and stored as int.
    if (const json* disk = o.Find("disk")) d.disk = static_cast<int>(Unsigned(*disk, o.At("disk"), 255));
    if (const json* part = o.Find("partOfDisk")) d.partOfDisk = static_cast<int>(Unsigned(*part, o.At("partOfDisk"), 255));
    if (const json* v = o.Find("volume")) {
        const std::string letter = Text(*v, o.At("volume"));
        // This accepts "C" or "C:" in either case. "c:" is stored as 'C', while "CD" or "1" fail.
        if (letter.empty() || letter.size() > 2 || (letter.size() == 2 && letter[1] != ':') ||
            !std::isalpha(static_cast<unsigned char>(letter[0])))
            Fail(o.At("volume"), "expected a drive letter such as \"C\" or \"C:\"");
        d.volume = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    }
    if (const json* c = o.Find("usbController")) {
        const Object co(*c, o.At("usbController"), {"number", "faults"});
        UsbControllerPlan u;
        // The controller number is limited to 0 through 9.
        co.Unsigned("number", u.number, 9);
        // False is passed here because a controller has no ports, so its faults may not name one.
        if (const json* f = co.Find("faults")) u.faults = ReadUsbFaults(*f, co.At("faults"), false);
        d.usbController = u;
    }
    if (const json* h = o.Find("usbHub")) {
        const Object ho(*h, o.At("usbHub"), {"ports", "busPowered", "characteristics", "portStates", "faults"});
        UsbHubPlan u;
        ho.Unsigned("ports", u.ports, 255);
        ho.Bool("busPowered", u.busPowered);
        ho.Unsigned("characteristics", u.characteristics);
        if (const json* ps = ho.Find("portStates")) {
            for (std::size_t i = 0; i < List(*ps, ho.At("portStates")).size(); ++i) {
                // Each port state is read as an object holding only "port" and "status".
                const Object po((*ps)[i], Index(ho.At("portStates"), i), {"port", "status"});
                UsbPortPlan p;
                po.Unsigned("port", p.port, 255);
                po.Unsigned("status", p.status);
                u.portStates.push_back(p);
            }
        }
        if (const json* f = ho.Find("faults")) u.faults = ReadUsbFaults(*f, ho.At("faults"), true);
        d.usbHub = u;
    }
    if (const json* u = o.Find("usbDevice")) d.usbDevice = ReadUsbDevice(*u, o.At("usbDevice"));
    (void)place;
    return d;
}

// This one key list serves both the root and the child nodes, so adding a node field here makes
// both accept it. Child nodes add "parent" and "repeatsId".
#define QUILLBOX_NODE_FIELDS                                                                                  \
    "instanceId", "status", "problem", "statusError", "deviceIdError", "properties", "resources", "bootResources", \
        "interfaces", "disk", "partOfDisk", "volume", "usbController", "usbHub", "usbDevice"

// Reads the device tree section. Setting "given" marks the section as present, even when every key
// inside it is absent.
DeviceTreePlan ReadDeviceTree(const json& j, const std::string& place) {
    const Object o(j, place, {"root", "nodes", "classImages", "connectError", "reenumerateError"});
    DeviceTreePlan t;
    t.given = true;
    // This default root ID is used only when the description has no "root" object.
    t.root.instanceId = "HTREE\\ROOT\\0";
    if (const json* r = o.Find("root")) {
        const Object ro(*r, o.At("root"), {QUILLBOX_NODE_FIELDS});
        // The root object must name its instance ID, even though the default root has one.
        if (!ro.Find("instanceId")) Fail(ro.At("instanceId"), "missing required value");
        t.root = ReadNodeData(ro, o.At("root"));
    }
    if (const json* n = o.Find("nodes")) {
        for (std::size_t i = 0; i < List(*n, o.At("nodes")).size(); ++i) {
            const std::string at = Index(o.At("nodes"), i);
            const Object no((*n)[i], at, {QUILLBOX_NODE_FIELDS, "parent", "repeatsId"});
            DeviceNodePlan plan;
            // Each node keeps its own place, which allows errors found later, such as a missing
            // parent, to name the entry they came from.
            plan.place = at;
            no.Text("parent", plan.parent);
            no.Bool("repeatsId", plan.repeatsId);
            plan.data = ReadNodeData(no, at);
            t.nodes.push_back(std::move(plan));
        }
    }
    if (const json* c = o.Find("classImages")) {
        if (!c->is_object()) Fail(o.At("classImages"), "expected an object of class GUIDs");
        for (const auto& item : c->items()) {
            // Error places for object keys use the form name["key"], because an index would not
            // identify them.
            const std::string at = o.At("classImages") + "[\"" + item.key() + "\"]";
            const std::string g = NormalGuid(item.key());
            if (g.empty()) Fail(at, "expected a class GUID");
            // Keys are normalised, so two spellings of the same GUID share one entry and the later
            // one wins. The cap of 0x7FFFFFFF keeps the int cast non-negative.
            t.classImages[g] = static_cast<int>(Unsigned(item.value(), at, 0x7FFFFFFF));
        }
    }
    o.Unsigned("connectError", t.connectError);
    o.Unsigned("reenumerateError", t.reenumerateError);
    return t;
}

// "5.1.2600.2180" into four numbers.
void ReadVersion(const std::string& text, const std::string& place, uint16_t (&version)[4]) {
    // At the end of each part, at moves past the dot. On the last part dot is npos, so at wraps to
    // 0, but the loop ends there.
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.', at);
        const std::string part = text.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        // Each part needs 1 to 5 digits and a value of at most 65535, and exactly four parts are
        // allowed. "1.2.3" fails at the third part because no dot follows it, and "1.2.3.4.5"
        // fails at the fourth because a dot follows it.
        if (part.empty() || part.size() > 5 || !std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) ||
            std::stoul(part) > 0xFFFF || (i < 3 && dot == std::string::npos) || (i == 3 && dot != std::string::npos))
            Fail(place, "expected a version such as \"5.1.2600.2180\"");
        version[i] = static_cast<uint16_t>(std::stoul(part));
        at = dot + 1;
    }
}

// Reads machine-wide facts: system metrics, processor values and per-file version records.
SystemFacts ReadSystem(const json& j, const std::string& place) {
    const Object o(j, place, {"metrics", "processors", "processorLevel", "processorRevision", "fileVersions"});
    SystemFacts s;
    if (const json* m = o.Find("metrics")) {
        if (!m->is_object()) Fail(o.At("metrics"), "expected an object of metrics");
        for (const auto& item : m->items()) {
            const std::string at = o.At("metrics") + "[\"" + item.key() + "\"]";
            int index = -1;
            // A metric key is either a known name or a plain number of at most five digits. The
            // digit limit keeps stoi from overflowing.
            const auto named = MetricNames().find(item.key());
            if (named != MetricNames().end()) {
                index = named->second;
            } else if (!item.key().empty() && std::all_of(item.key().begin(), item.key().end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
                       item.key().size() < 6) {
                index = std::stoi(item.key());
            } else {
                Fail(at, "expected a metric number or a name such as \"SM_MEDIACENTER\"");
            }
            // Metric values may be negative, so they are read as plain integers, not through
            // Unsigned.
            if (!item.value().is_number_integer()) Fail(at, "expected a number");
            s.metrics[index] = item.value().get<int>();
        }
    }
    o.Unsigned("processors", s.processors, 64);
    // The processor count is checked to lie from 1 to 64, and zero is rejected.
    if (s.processors == 0) Fail(o.At("processors"), "a machine has at least one processor");
    o.Unsigned("processorLevel", s.processorLevel);
    o.Unsigned("processorRevision", s.processorRevision);
    if (const json* f = o.Find("fileVersions")) {
        for (std::size_t i = 0; i < List(*f, o.At("fileVersions")).size(); ++i) {
            const std::string at = Index(o.At("fileVersions"), i);
            const Object fo((*f)[i], at, {"path", "version", "text", "language", "codePage"});
            FileVersionPlan v;
            fo.Text("path", v.path);
            if (v.path.empty()) Fail(fo.At("path"), "missing required value");
            std::string version;
            fo.Text("version", version);
            if (version.empty()) Fail(fo.At("version"), "missing required value");
            // The version text is required and must split into four numbers, which are stored in
            // v.version.
            ReadVersion(version, fo.At("version"), v.version);
            fo.Text("text", v.fileVersionText);
            fo.Unsigned("language", v.language);
            fo.Unsigned("codePage", v.codePage);
            s.fileVersions.push_back(v);
        }
    }
    return s;
}

// Marks a storage text as given. Null means the text is given as absent, which differs both from
// an empty text and from omitting the key.
StorageText ReadStorageText(const json& j, const std::string& place) {
    StorageText t;
    t.given = true;
    if (j.is_null()) {
        t.absent = true;
    } else {
        t.text = Text(j, place);
    }
    return t;
}

}  // namespace

// Unlike the other readers, this one looks up its keys directly in the disk object, and it checks
// the keys only of its nested objects. Fields that are absent keep the values already held in
// plan.
void ReadDiskHardware(const json& disk, const std::string& place, DiskPlan& plan) {
    DiskHardwarePlan& hw = plan.hardware;
    auto at = [&](const char* key) { return Join(place, key); };
    if (const auto s = disk.find("storage"); s != disk.end()) {
        const Object o(*s, at("storage"), {"busType", "removableMedia", "deviceType", "deviceTypeModifier",
                                           "commandQueueing", "vendor", "product", "revision", "serial",
                                           "rawProperties"});
        o.Unsigned("busType", hw.busType, 0xFF);
        // Only a present key assigns removableMedia, so an absent one leaves the plan's prior
        // value untouched.
        if (const json* r = o.Find("removableMedia")) hw.removableMedia = Bool(*r, o.At("removableMedia"));
        o.Unsigned("deviceType", hw.deviceType);
        o.Unsigned("deviceTypeModifier", hw.deviceTypeModifier);
        o.Bool("commandQueueing", hw.commandQueueing);
        if (const json* t = o.Find("vendor")) hw.vendor = ReadStorageText(*t, o.At("vendor"));
        if (const json* t = o.Find("product")) hw.product = ReadStorageText(*t, o.At("product"));
        if (const json* t = o.Find("revision")) hw.revision = ReadStorageText(*t, o.At("revision"));
        if (const json* t = o.Find("serial")) hw.serial = ReadStorageText(*t, o.At("serial"));
        if (const json* r = o.Find("rawProperties")) hw.rawProperties = Bytes(*r, o.At("rawProperties"));
    }
    if (const auto a = disk.find("scsiAddress"); a != disk.end()) {
        const Object o(*a, at("scsiAddress"), {"length", "port", "path", "target", "lun"});
        ScsiAddressPlan s;
        o.Unsigned("length", s.length);
        o.Unsigned("port", s.port);
        o.Unsigned("path", s.path);
        o.Unsigned("target", s.target);
        o.Unsigned("lun", s.lun);
        hw.scsiAddress = s;
    }
    if (const auto t = disk.find("arrivesAtMs"); t != disk.end()) hw.arrivesAtMs = Unsigned(*t, at("arrivesAtMs"));
    if (const auto t = disk.find("leavesAtMs"); t != disk.end()) hw.leavesAtMs = Unsigned(*t, at("leavesAtMs"));
    // The check applies only when both times are given, and leaving must come strictly later. For
    // example, arriving at 500 and leaving at 500 is an error.
    if (hw.arrivesAtMs && hw.leavesAtMs && *hw.leavesAtMs <= *hw.arrivesAtMs)
        Fail(at("leavesAtMs"), "a disk leaves after it arrives");
}

// Both sections are optional. Their key names are passed as the starting places, so an error reads
// like "deviceTree.nodes[2]".
void ReadTreeSections(const json& top, MachinePlan& plan) {
    if (const auto t = top.find("deviceTree"); t != top.end()) plan.deviceTree = ReadDeviceTree(*t, "deviceTree");
    if (const auto s = top.find("system"); s != top.end()) plan.system = ReadSystem(*s, "system");
}

}  // namespace sim
