// Devices opened by a name of the device tree: "\\.\HCDn" for USB host controller n, and the
// symbolic names of device interfaces ("\\?\ide#disk...#{53f56307-...}", "\\.\USB#ROOT_HUB20#...
// #{f18a0e88-...}"), matched without regard to case. A disk interface opens the disk as
// "\\.\PhysicalDriveN" does, a volume interface the volume; any other interface, a hub or a host
// controller opens as a device of the tree that answers the USB requests.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/sim/HotPlug.h"
#include "platform/win32/win32_tree.h"
#include "platform/win32/win32_util.h"

namespace win32::detail {

namespace {

using util::Lower;

}  // namespace

// Runs the machine's due device changes before handing out the tree, so each lookup through it
// sees arrivals and removals whose time has come.
sim::DeviceTree& CurrentTree() {
    sim::Machine& machine = sim::TheMachine();
    sim::RunDueDeviceChanges(machine);
    return sim::TreeOf(machine);
}

// A null fault set means no faults. The filter accepts a fault with ioctl 0 for any request,
// otherwise only one whose ioctl equals code; a matching fault with error 0 yields fallback, so an
// "open" fault without an error makes OpenTreeDevice return ERROR_ACCESS_DENIED.
DWORD TakeUsbFault(sim::FaultSet* faults, const char* kind, DWORD code, DWORD fallback) {
    if (faults == nullptr) return 0;
    sim::Fault f;
    if (!faults->Take(kind, [code](const sim::Fault& x) { return x.ioctl == 0 || x.ioctl == code; }, f)) return 0;
    return f.error != 0 ? f.error : fallback;
}

bool GuidFromText(const std::string& text, GUID& guid) {
    const std::string g = sim::NormalGuid(text);
    // NormalGuid returns empty for text it cannot read as a GUID; guid is then left untouched.
    if (g.empty()) return false;
    const sim::DevProperty bytes = sim::PropertyGuid(g);
    // The bytes of the GUID property built from the normalised text become the GUID exactly as
    // they lie.
    std::memcpy(&guid, bytes.data.data(), sizeof(GUID));
    return true;
}

std::string GuidText(const GUID& g) {
    char text[40];
    // A brace, 32 hex digits, four hyphens and a brace make 38 characters, so with the terminating
    // zero the text fits in 40; %x gives the lower case the tree uses.
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

std::string PropertyString(const sim::DevNode& node, uint32_t property) {
    const auto it = node.data.properties.find(property);
    // REG_EXPAND_SZ is accepted as well as REG_SZ; any other type yields an empty string, as an
    // absent property does.
    if (it == node.data.properties.end() || (it->second.type != REG_SZ && it->second.type != REG_EXPAND_SZ)) return "";
    const auto& d = it->second.data;
    // Stops at the first zero byte, or at the end of the data when there is none.
    return std::string(d.begin(), std::find(d.begin(), d.end(), 0));
}

TreeDeviceObject::TreeDeviceObject(DWORD access, DWORD share, DWORD flags, std::string shareKey, uint32_t devInst)
    : DeviceObject(access, share, flags, std::move(shareKey)), devInst_(devInst) {}

// Looked up on each call rather than kept, so a device removed since opening yields null and
// Present turns false.
std::shared_ptr<const sim::DevNode> TreeDeviceObject::NodeNow() const { return CurrentTree().Node(devInst_); }

DWORD TreeDeviceObject::IoctlError(DWORD code) {
    const auto node = NodeNow();
    // A device that has left, or one without USB fault sets, has no injected error.
    if (!node || !node->usbFaults) return 0;
    // Port 0 holds the faults of the controller or hub itself; a matching fault without its own
    // error reports ERROR_GEN_FAILURE.
    return TakeUsbFault(node->usbFaults->Of(0), "ioctl", code, ERROR_GEN_FAILURE);
}

// No data flows through a tree device: done is cleared and the call fails with
// ERROR_INVALID_FUNCTION; Write does the same.
DWORD TreeDeviceObject::Read(uint64_t, void*, DWORD, DWORD& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}

DWORD TreeDeviceObject::Write(uint64_t, const void*, DWORD, DWORD& done) {
    done = 0;
    return ERROR_INVALID_FUNCTION;
}

bool ResolveTreeDevice(const std::string& name, ResolvedPath& r) {
    sim::DeviceTree& tree = CurrentTree();
    const std::string lower = Lower(name);
    // Only four characters, "hcd" in any case plus one digit, name a controller: "HCD3" gives
    // number 3, while "hcd10" is five long and falls through to the interface lookup.
    if (lower.size() == 4 && lower.compare(0, 3, "hcd") == 0 && std::isdigit(static_cast<unsigned char>(lower[3]))) {
        const int number = lower[3] - '0';
        const uint32_t node = tree.FindUsbController(number);
        // Node 0 means the tree has no controller of that number.
        if (node == 0) return false;
        r.kind = ResolvedPath::Kind::Device;
        r.devInst = node;
        r.shareKey = "device:hcd" + std::to_string(number);
        return true;
    }
    const auto found = tree.FindInterface(name);
    if (!found) return false;
    // The interface may be found while its node is gone from the tree; the name then does not
    // resolve.
    const auto node = tree.Node(found->node);
    if (!node) return false;
    // A disk interface resolves only while the machine still has the disk its node names, and gets
    // a share key of the physical-drive form for that disk number.
    if (found->guid == sim::guids::kDiskInterface) {
        if (sim::TheMachine().FindDisk(node->data.disk) == nullptr) return false;
        r.kind = ResolvedPath::Kind::Disk;
        r.diskNumber = node->data.disk;
        r.shareKey = "device:physicaldrive" + std::to_string(node->data.disk);
        return true;
    }
    // A volume interface resolves only while the machine has its volume; the drive letter is
    // appended to the key as one character.
    if (found->guid == sim::guids::kVolumeInterface) {
        if (sim::TheMachine().FindVolume(node->data.volume) == nullptr) return false;
        r.kind = ResolvedPath::Kind::Volume;
        r.letter = node->data.volume;
        r.shareKey = std::string("device:volume") + node->data.volume;
        return true;
    }
    // Everything else, hubs and controllers found by interface included, is keyed by node number,
    // so two opens of the same node share one key.
    r.kind = ResolvedPath::Kind::Device;
    r.devInst = found->node;
    r.shareKey = "device:node" + std::to_string(found->node);
    return true;
}

DWORD OpenTreeDevice(const ResolvedPath& path, DWORD access, DWORD share, DWORD flags,
                     std::shared_ptr<IoObject>& device) {
    // The node is fetched again at open time; a device removed since ResolveTreeDevice gives
    // ERROR_FILE_NOT_FOUND.
    const auto node = CurrentTree().Node(path.devInst);
    if (!node) return ERROR_FILE_NOT_FOUND;
    if (node->usbFaults) {
        // Code 0 stands for opening, so of port 0's "open" faults only those with ioctl 0 match;
        // one without its own error denies access.
        if (DWORD e = TakeUsbFault(node->usbFaults->Of(0), "open", 0, ERROR_ACCESS_DENIED)) return e;
    }
    // The object keeps only the node number and looks the node up again through NodeNow.
    device = std::make_shared<TreeDeviceObject>(access, share, flags, path.shareKey, path.devInst);
    return 0;
}

}  // namespace win32::detail
