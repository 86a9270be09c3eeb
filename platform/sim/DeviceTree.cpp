/*
 * Keeps a device tree of nodes keyed by handle, along with storage facts per disk, class image
 * numbers, error codes and change listeners, all behind one mutex. Published nodes are const
 * shared pointers. AddNodes, RemoveDisk and SetRootData copy any node they change and swap the
 * copy in, so a node already handed out by Node never changes under its holder. AddNodes checks
 * every plan and the USB loops against a working copy, and it commits only when all checks pass.
 * The interface-name index is built lazily and dropped after every change to the nodes.
 * AssembleDeviceTree builds a tree from a machine plan: options first, then the root and nodes,
 * described or generated, then storage facts for each disk.
 */
#include "platform/sim/DeviceTree.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <set>

#include "platform/sim/DescriptionPlace.h"
#include "platform/sim/MachineImpl.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/Util.h"

namespace sim {

namespace {

using util::Lower;

using reader::Fail;

// These are the type codes written into DevProperty.type. The Property* builders below each set
// one, and the Names table pairs each property name with the code its value carries.
constexpr uint32_t kRegSz = 1, kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;

}  // namespace

// ---- property names, GUIDs, values ----

namespace devprop {

// The table is built once on first use and shared. FindName and FindNumber scan it in order, and
// the first match wins.
const std::vector<Name>& Names() {
    static const std::vector<Name> names = {
        {"DeviceDesc", kDeviceDesc, kRegSz},
        {"HardwareId", kHardwareId, kRegMultiSz},
        {"CompatibleIds", kCompatibleIds, kRegMultiSz},
        {"Service", kService, kRegSz},
        {"Class", kClass, kRegSz},
        {"ClassGuid", kClassGuid, kRegSz},
        {"Driver", kDriver, kRegSz},
        {"ConfigFlags", kConfigFlags, kRegDword},
        {"Mfg", kMfg, kRegSz},
        {"FriendlyName", kFriendlyName, kRegSz},
        {"LocationInformation", kLocationInformation, kRegSz},
        {"PhysicalDeviceObjectName", kPhysicalDeviceObjectName, kRegSz},
        {"Capabilities", kCapabilities, kRegDword},
        {"UiNumber", kUiNumber, kRegDword},
        {"UpperFilters", kUpperFilters, kRegMultiSz},
        {"LowerFilters", kLowerFilters, kRegMultiSz},
        {"BusTypeGuid", kBusTypeGuid, kRegBinary},
        {"LegacyBusType", kLegacyBusType, kRegDword},
        {"BusNumber", kBusNumber, kRegDword},
        {"EnumeratorName", kEnumeratorName, kRegSz},
        {"Security", kSecurity, kRegBinary},
        {"SecuritySds", kSecuritySds, kRegSz},
        {"DevType", kDevType, kRegDword},
        {"Exclusive", kExclusive, kRegDword},
        {"Characteristics", kCharacteristics, kRegDword},
        {"Address", kAddress, kRegDword},
        {"UiNumberDescFormat", kUiNumberDescFormat, kRegSz},
        {"DevicePowerData", kDevicePowerData, kRegBinary},
        {"RemovalPolicy", kRemovalPolicy, kRegDword},
        {"RemovalPolicyHwDefault", kRemovalPolicyHwDefault, kRegDword},
        {"RemovalPolicyOverride", kRemovalPolicyOverride, kRegDword},
        {"InstallState", kInstallState, kRegDword},
        {"LocationPaths", kLocationPaths, kRegMultiSz},
        {"BaseContainerId", kBaseContainerId, kRegSz},
    };
    return names;
}

// The match is exact and case-sensitive; an unknown name gives nullptr.
const Name* FindName(const std::string& name) {
    for (const Name& n : Names())
        if (name == n.name) return &n;
    return nullptr;
}

const Name* FindNumber(uint32_t number) {
    for (const Name& n : Names())
        if (number == n.number) return &n;
    return nullptr;
}

}  // namespace devprop

// Accepts 36 characters, or 38 with surrounding braces, with dashes at positions 8, 13, 18 and 23
// and hex digits everywhere else. Any other shape gives "". For example,
// "12345678-9ABC-DEF0-1234-56789ABCDEF0" becomes "{12345678-9abc-def0-1234-56789abcdef0}".
std::string NormalGuid(const std::string& text) {
    std::string t = text;
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36) return "";
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : std::isxdigit(static_cast<unsigned char>(t[i])) == 0) return "";
    }
    return "{" + Lower(t) + "}";
}

// The text gets one terminating zero byte: "ab" becomes 'a', 'b', 0.
DevProperty PropertyText(const std::string& text) {
    DevProperty p;
    p.type = kRegSz;
    p.data.assign(text.begin(), text.end());
    p.data.push_back(0);
    return p;
}

DevProperty PropertyNumber(uint32_t number) {
    DevProperty p;
    p.type = kRegDword;
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) p.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
    return p;
}

DevProperty PropertyList(const std::vector<std::string>& texts) {
    DevProperty p;
    p.type = kRegMultiSz;
    for (const std::string& t : texts) {
        p.data.insert(p.data.end(), t.begin(), t.end());
        p.data.push_back(0);
    }
    // Each text ends in a zero, and one more zero ends the list. {"a","b"} becomes a 0 b 0 0, and
    // an empty list is a single 0.
    p.data.push_back(0);
    return p;
}

// Data1 (32 bits), Data2, Data3 (16 bits) little-endian, then the eight bytes of Data4 in order.
DevProperty PropertyGuid(const std::string& guidText) {
    DevProperty p;
    p.type = kRegBinary;
    const std::string g = NormalGuid(guidText);
    // A text that is not a GUID gives the binary type with no data at all.
    if (g.empty()) return p;
    auto hex = [&](std::size_t at, int digits) { return std::stoull(g.substr(at, static_cast<std::size_t>(digits)), nullptr, 16); };
    // The offsets count into the braced normal form: Data1 starts after the '{' at 1, Data2 at 10
    // and Data3 at 15. The Data4 bytes start at 20 and 22, then at 25 onward after the dash at 24.
    // NormalGuid has already checked that every digit is hex, so stoull cannot throw here.
    const uint64_t d1 = hex(1, 8), d2 = hex(10, 4), d3 = hex(15, 4);
    for (int i = 0; i < 4; ++i) p.data.push_back(static_cast<uint8_t>(d1 >> (8 * i)));
    for (int i = 0; i < 2; ++i) p.data.push_back(static_cast<uint8_t>(d2 >> (8 * i)));
    for (int i = 0; i < 2; ++i) p.data.push_back(static_cast<uint8_t>(d3 >> (8 * i)));
    for (std::size_t at : {20u, 22u, 25u, 27u, 29u, 31u, 33u, 35u}) p.data.push_back(static_cast<uint8_t>(hex(at, 2)));
    return p;
}

// ClassImage normalizes its argument with NormalGuid before the lookup, so a key here is found
// only if it is in that braced lower-case form. SetOptions replaces the whole map when a plan
// supplies one.
const std::map<std::string, int>& DefaultClassImages() {
    static const std::map<std::string, int> images = {
        {guids::kComputerClass, 0},  {guids::kSystemClass, 1},   {guids::kHdcClass, 2},
        {guids::kDiskDriveClass, 3}, {guids::kScsiAdapterClass, 4}, {guids::kUsbClass, 5},
        {guids::kVolumeClass, 6},    {guids::kCdromClass, 7},    {guids::kDisplayClass, 8},
        {guids::kKeyboardClass, 9},  {guids::kMouseClass, 10},   {guids::kNetClass, 11},
        {guids::kHidClass, 12},      {guids::kProcessorClass, 13},
    };
    return images;
}

// These are the metric names a description may use, each with the number it maps to; the table is
// built once and shared.
const std::map<std::string, int>& MetricNames() {
    static const std::map<std::string, int> names = {
        {"SM_CXSCREEN", 0},      {"SM_CYSCREEN", 1},    {"SM_CXVSCROLL", 2},   {"SM_CYHSCROLL", 3},
        {"SM_CYCAPTION", 4},     {"SM_CXBORDER", 5},    {"SM_CYBORDER", 6},    {"SM_CXICON", 11},
        {"SM_CYICON", 12},       {"SM_CYMENU", 15},     {"SM_MOUSEPRESENT", 19}, {"SM_CMOUSEBUTTONS", 43},
        {"SM_CXSMICON", 49},     {"SM_CYSMICON", 50},   {"SM_CLEANBOOT", 67},  {"SM_CMONITORS", 80},
        {"SM_TABLETPC", 86},     {"SM_MEDIACENTER", 87}, {"SM_STARTER", 88},   {"SM_SERVERR2", 89},
        {"SM_REMOTESESSION", 0x1000},
    };
    return names;
}

// ---- USB faults ----

UsbFaults::UsbFaults(const std::vector<UsbFaultPlan>& faults) {
    // Faults are grouped by port, and a FaultSet is made on the first fault for a port. Later
    // faults on the same port go into that same set.
    for (const UsbFaultPlan& f : faults) {
        auto& set = sets_[f.port];
        if (!set) set = std::make_unique<FaultSet>();
        set->Add(f.fault);
    }
}

// A port with no faults gives nullptr.
FaultSet* UsbFaults::Of(int port) {
    const auto it = sets_.find(port);
    return it == sets_.end() ? nullptr : it->second.get();
}

// Backslashes and slashes both become '#', and then "#" and the GUID are appended.
// "USB\ROOT_HUB\0" with GUID G gives "USB#ROOT_HUB#0#G", so IDs that differ only in "/" versus "\"
// share a name.
std::string InterfaceName(const std::string& instanceId, const std::string& guid) {
    std::string name = instanceId;
    for (char& c : name)
        if (c == '\\' || c == '/') c = '#';
    return name + "#" + guid;
}

// ---- the tree ----

namespace {

using NodeMap = std::map<uint32_t, std::shared_ptr<const DevNode>>;

// Every node under `root`, depth first, parents before children, siblings in order.
std::vector<uint32_t> PreorderOf(const NodeMap& nodes, uint32_t root) {
    // Handles missing from the map are skipped. Children are pushed in reverse so that the first
    // child is popped, and listed, first.
    std::vector<uint32_t> order;
    std::vector<uint32_t> stack = {root};
    while (!stack.empty()) {
        const uint32_t h = stack.back();
        stack.pop_back();
        const auto it = nodes.find(h);
        if (it == nodes.end()) continue;
        order.push_back(h);
        const auto& children = it->second->children;
        for (auto c = children.rbegin(); c != children.rend(); ++c) stack.push_back(*c);
    }
    return order;
}

// A node offers the hub interface either through its usbHub data or by listing the interface
// itself. Only the first kind has ports to walk, which is why reached() in CheckUsbLoops looks at
// usbHub separately.
bool HasHubInterface(const DevNode& node) {
    return node.data.usbHub ||
           std::find(node.data.interfaces.begin(), node.data.interfaces.end(), guids::kUsbHubInterface) !=
               node.data.interfaces.end();
}

}  // namespace

// The root takes the first handle from next_ and the default instance ID. Class images start as
// the defaults until SetOptions supplies others.
DeviceTree::DeviceTree() {
    auto root = std::make_shared<DevNode>();
    root->handle = root_ = next_++;
    root->data.instanceId = "HTREE\\ROOT\\0";
    nodes_[root_] = root;
    classImages_ = DefaultClassImages();
}

DeviceTree::~DeviceTree() = default;

uint32_t DeviceTree::Root() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return root_;
}

// Returns the shared snapshot; later changes swap in new nodes rather than edit this one. Unknown
// handles give nullptr.
std::shared_ptr<const DevNode> DeviceTree::Node(uint32_t handle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = nodes_.find(handle);
    return it == nodes_.end() ? nullptr : it->second;
}

size_t DeviceTree::NodeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nodes_.size();
}

std::vector<uint32_t> DeviceTree::Preorder() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return PreorderOf(nodes_, root_);
}

// The match ignores case, and it only finds nodes reachable from the root. With a repeated ID, the
// first node in tree order is returned; 0 means none.
uint32_t DeviceTree::Locate(const std::string& instanceId) const {
    const std::string wanted = Lower(instanceId);
    std::lock_guard<std::mutex> lock(mutex_);
    for (uint32_t h : PreorderOf(nodes_, root_))
        if (Lower(nodes_.at(h)->data.instanceId) == wanted) return h;
    return 0;
}

namespace {

// Interfaces are deduplicated by GUID: the built-in kinds come first, then the explicit list. A
// disk node that also lists the disk interface still gets only one.
std::vector<DeviceInterface> InterfacesOf(const DevNode& node) {
    std::vector<DeviceInterface> out;
    auto add = [&](const std::string& guid) {
        for (const DeviceInterface& i : out)
            if (i.guid == guid) return;
        out.push_back({node.handle, guid, InterfaceName(node.data.instanceId, guid)});
    };
    const DeviceNodeData& d = node.data;
    if (d.disk >= 0) add(guids::kDiskInterface);
    if (d.volume != 0) add(guids::kVolumeInterface);
    if (d.usbController) add(guids::kUsbHostControllerInterface);
    if (d.usbHub) add(guids::kUsbHubInterface);
    if (d.usbDevice) add(guids::kUsbDeviceInterface);
    for (const std::string& g : d.interfaces) add(g);
    return out;
}

}  // namespace

std::vector<DeviceInterface> DeviceTree::Interfaces(uint32_t handle) const {
    const auto node = Node(handle);
    return node ? InterfacesOf(*node) : std::vector<DeviceInterface>{};
}

std::optional<DeviceInterface> DeviceTree::FindInterface(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The names of every interface, first node in tree order first, made again after a change.
    if (!interfaceIndex_) {
        interfaceIndex_.emplace();
        for (uint32_t h : PreorderOf(nodes_, root_))
            for (const DeviceInterface& i : InterfacesOf(*nodes_.at(h))) interfaceIndex_->emplace(Lower(i.name), i);
    }
    const auto found = interfaceIndex_->find(Lower(name));
    if (found == interfaceIndex_->end()) return std::nullopt;
    return found->second;
}

// Controllers are scanned in handle order, not tree order; 0 means no controller has that number.
uint32_t DeviceTree::FindUsbController(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [h, node] : nodes_)
        if (node->data.usbController && node->data.usbController->number == number) return h;
    return 0;
}

// Only direct children of the hub are looked at, matched by their USB device port. Each Node call
// takes the lock on its own, so the children are not read as one snapshot.
uint32_t DeviceTree::UsbPortDevice(uint32_t hub, int port) const {
    const auto node = Node(hub);
    if (!node) return 0;
    for (uint32_t c : node->children) {
        const auto child = Node(c);
        if (child && child->data.usbDevice && child->data.usbDevice->port == port) return c;
    }
    return 0;
}

std::optional<int> DeviceTree::ClassImage(const std::string& guid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = classImages_.find(NormalGuid(guid));
    if (it == classImages_.end()) return std::nullopt;
    return it->second;
}

uint32_t DeviceTree::ConnectError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connectError_;
}

uint32_t DeviceTree::ReenumerateError() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reenumerateError_;
}

std::optional<StorageFacts> DeviceTree::Storage(int disk) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = storage_.find(disk);
    if (it == storage_.end()) return std::nullopt;
    return it->second;
}

// Gives -1 when no disk has storage facts.
int DeviceTree::HighestScsiPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int highest = -1;
    for (const auto& [disk, facts] : storage_) {
        (void)disk;
        highest = std::max(highest, int{facts.scsiAddress.port});
    }
    return highest;
}

// What the checks of new nodes compare against: the instance IDs (lower case) with their nodes,
// the USB controller numbers, the disks and the volumes that already have a node.
struct DeviceTree::Taken {
    // One ID can map to several handles, because a node marked repeatsId may reuse an earlier ID.
    std::map<std::string, std::vector<uint32_t>> ids;
    std::set<int> controllers, disks;
    std::set<char> volumes;

    void Add(const DevNode& node) {
        const DeviceNodeData& d = node.data;
        ids[Lower(d.instanceId)].push_back(node.handle);
        if (d.usbController) controllers.insert(d.usbController->number);
        if (d.disk >= 0) disks.insert(d.disk);
        if (d.volume != 0) volumes.insert(d.volume);
    }
};

// Duplicate controllers, disks and volumes are refused first. repeatsId must then agree with
// whether the ID is already taken: a second "PCI\X" without repeatsId fails as "used twice", and
// repeatsId on a new ID fails too. Range checks come last.
void DeviceTree::CheckNode(const DeviceNodePlan& plan, const Taken& taken) const {
    const DeviceNodeData& d = plan.data;
    if (d.instanceId.empty()) Fail(plan.place + ".instanceId", "missing required value");
    const bool seen = taken.ids.count(Lower(d.instanceId)) != 0;
    if (d.usbController && taken.controllers.count(d.usbController->number))
        Fail(plan.place + ".usbController.number",
             "USB host controller " + std::to_string(d.usbController->number) + " is described twice");
    if (d.disk >= 0 && taken.disks.count(d.disk))
        Fail(plan.place + ".disk", "disk " + std::to_string(d.disk) + " already has a node");
    if (d.volume != 0 && taken.volumes.count(d.volume))
        Fail(plan.place + ".volume", std::string("volume ") + d.volume + ": already has a node");
    if (seen && !plan.repeatsId)
        Fail(plan.place + ".instanceId", "instance ID \"" + d.instanceId + "\" is used twice");
    if (!seen && plan.repeatsId)
        Fail(plan.place + ".repeatsId", "no earlier node has the instance ID \"" + d.instanceId + "\"");
    if (d.usbController && (d.usbController->number < 0 || d.usbController->number > 9))
        Fail(plan.place + ".usbController.number", "must be from 0 to 9");
    if (d.usbHub && (d.usbHub->ports < 0 || d.usbHub->ports > 255))
        Fail(plan.place + ".usbHub.ports", "must be from 0 to 255");
    // Port states must name ports from 1 to the hub's port count.
    if (d.usbHub)
        for (const UsbPortPlan& p : d.usbHub->portStates)
            if (p.port < 1 || p.port > d.usbHub->ports)
                Fail(plan.place + ".usbHub.portStates", "port " + std::to_string(p.port) + " is no port of the hub");
}

// A USB tree is walked from each host controller's root hub down through the hubs on its ports,
// each hub reached by its name: the hub interface of the first node, in tree order, that carries
// that name. A hub whose instance ID names a hub above it (repeated, or spelt with "/" for "\")
// would lead the walk back up, and the walk would never end: such a tree is refused, naming the
// node that closes the loop.
void DeviceTree::CheckUsbLoops(const NodeMap& nodes, const std::map<uint32_t, std::string>& places,
                               const std::string& otherwise) const {
    auto hubName = [](const DevNode& node) { return Lower(InterfaceName(node.data.instanceId, guids::kUsbHubInterface)); };
    std::map<std::string, uint32_t> byName;
    for (uint32_t h : PreorderOf(nodes, root_)) {
        const DevNode& node = *nodes.at(h);
        // emplace keeps the first node in preorder for each hub name, which is the same rule
        // FindInterface follows.
        if (HasHubInterface(node)) byName.emplace(hubName(node), h);
    }
    // The hub that opening the hub of `node` reaches; 0 when that is no hub.
    auto reached = [&](const DevNode& node) -> uint32_t {
        const auto it = byName.find(hubName(node));
        // A name whose first node lists the hub interface but has no usbHub data reaches nothing,
        // so the walk stops there.
        return it != byName.end() && nodes.at(it->second)->data.usbHub ? it->second : 0;
    };
    // A missing entry (0) means not yet visited. Meeting a hub that is still on the current path
    // means the walk has come back up, which is a loop.
    enum : uint8_t { kOnPath = 1, kDone = 2 };
    std::map<uint32_t, uint8_t> state;
    struct Step {
        uint32_t hub;
        size_t next;   // the next child to look at
    };
    for (const auto& [h, controller] : nodes) {
        (void)h;
        if (!controller->data.usbController) continue;
        uint32_t rootHub = 0;
        // The root hub is reached by name through the controller's first child that has a hub, so
        // it can be an earlier node with the same ID.
        for (uint32_t c : controller->children)
            if (nodes.at(c)->data.usbHub) {
                rootHub = reached(*nodes.at(c));
                break;
            }
        if (rootHub == 0 || state[rootHub] == kDone) continue;
        std::vector<Step> path = {{rootHub, 0}};
        state[rootHub] = kOnPath;
        while (!path.empty()) {
            // step is a reference into path and is not used after push_back, which may move the
            // vector's elements.
            Step& step = path.back();
            const DevNode& hub = *nodes.at(step.hub);
            if (step.next == hub.children.size()) {
                state[step.hub] = kDone;
                path.pop_back();
                continue;
            }
            const DevNode& child = *nodes.at(hub.children[step.next++]);
            // Only children that are both USB devices and hubs lead further down.
            if (!child.data.usbDevice || !child.data.usbHub) continue;
            const uint32_t below = reached(child);
            if (below == 0 || state[below] == kDone) continue;
            if (state[below] == kOnPath) {
                // A node added in this call is named by its plan place; an existing node is named
                // by the first plan's place.
                const auto place = places.find(child.handle);
                Fail((place != places.end() ? place->second : otherwise) + ".instanceId",
                     "the USB hub \"" + child.data.instanceId + "\" leads back to the hub \"" +
                         nodes.at(below)->data.instanceId + "\" above it: a USB tree cannot loop");
            }
            state[below] = kOnPath;
            path.push_back({below, 0});
        }
    }
}

void DeviceTree::AddNodes(const std::vector<DeviceNodePlan>& plans) {
    std::lock_guard<std::mutex> lock(mutex_);
    // All work is done on copies of the node map and the handle counter. If any Fail throws,
    // nodes_ and next_ stay as they were.
    NodeMap nodes = nodes_;
    // Nodes made or copied by this call: no reader holds them yet, so they change in place.
    std::map<uint32_t, std::shared_ptr<DevNode>> own;
    std::map<uint32_t, std::string> places;
    uint32_t next = next_;
    Taken taken;
    // The existing nodes are loaded first, so each plan is checked against them and against every
    // earlier plan.
    for (const auto& [h, node] : nodes) {
        (void)h;
        taken.Add(*node);
    }
    auto locate = [&](const std::string& id) -> uint32_t {
        const auto it = taken.ids.find(Lower(id));
        if (it == taken.ids.end()) return 0;
        if (it->second.size() == 1) return it->second.front();
        // An instance ID met twice: the first of its nodes in tree order.
        for (uint32_t h : PreorderOf(nodes, root_))
            if (std::find(it->second.begin(), it->second.end(), h) != it->second.end()) return h;
        return 0;
    };
    for (const DeviceNodePlan& plan : plans) {
        CheckNode(plan, taken);
        // An empty parent means the root. Otherwise the parent must be an existing node or an
        // earlier plan, because locate only sees IDs already in taken.
        const uint32_t parent = plan.parent.empty() ? root_ : locate(plan.parent);
        if (parent == 0) Fail(plan.place + ".parent", "no node with the instance ID \"" + plan.parent + "\" comes before it");
        const auto& parentNode = nodes.at(parent);
        // A USB device needs a parent hub, a port from 1 to the hub's port count, and a port no
        // sibling already holds.
        if (plan.data.usbDevice) {
            const int port = plan.data.usbDevice->port;
            if (!parentNode->data.usbHub) Fail(plan.place + ".usbDevice", "the parent node has no USB hub");
            if (port < 1 || port > parentNode->data.usbHub->ports)
                Fail(plan.place + ".usbDevice.port", "port " + std::to_string(port) + " is no port of the parent hub");
            for (uint32_t c : parentNode->children) {
                const auto& sibling = nodes.at(c);
                if (sibling->data.usbDevice && sibling->data.usbDevice->port == port)
                    Fail(plan.place + ".usbDevice.port", "port " + std::to_string(port) + " already has a device");
            }
        }
        auto node = std::make_shared<DevNode>();
        node->handle = next++;
        node->parent = parent;
        node->data = plan.data;
        std::vector<UsbFaultPlan> faults;
        // A node's controller and hub faults are merged into one UsbFaults.
        if (plan.data.usbController) faults = plan.data.usbController->faults;
        if (plan.data.usbHub)
            faults.insert(faults.end(), plan.data.usbHub->faults.begin(), plan.data.usbHub->faults.end());
        if (!faults.empty()) node->usbFaults = std::make_shared<UsbFaults>(faults);
        // The parent is copied at most once per call, and later children are added to that same
        // copy. New nodes are also recorded in own, so a plan whose parent is a node made in this
        // call changes it in place rather than copying it.
        auto& changedParent = own[parent];
        if (!changedParent) {
            changedParent = std::make_shared<DevNode>(*parentNode);
            nodes[parent] = changedParent;
        }
        changedParent->children.push_back(node->handle);
        nodes[node->handle] = node;
        own[node->handle] = node;
        places[node->handle] = plan.place;
        taken.Add(*node);
    }
    // The loop check runs once over the finished map, before anything is committed.
    if (!plans.empty()) CheckUsbLoops(nodes, places, plans.front().place);
    nodes_ = std::move(nodes);
    next_ = next;
    interfaceIndex_.reset();
}

void DeviceTree::RemoveDisk(int disk) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> doomed;
    for (const auto& [h, node] : nodes_)
        if (h != root_ && (node->data.disk == disk || node->data.partOfDisk == disk)) doomed.push_back(h);
    for (uint32_t top : doomed) {
        const auto it = nodes_.find(top);
        if (it == nodes_.end()) continue;   // already gone with an ancestor
        const uint32_t parent = it->second->parent;
        std::vector<uint32_t> stack = {top};
        while (!stack.empty()) {
            const uint32_t h = stack.back();
            stack.pop_back();
            const auto n = nodes_.find(h);
            if (n == nodes_.end()) continue;
            for (uint32_t c : n->second->children) stack.push_back(c);
            nodes_.erase(n);
        }
        const auto p = nodes_.find(parent);
        // The parent may already have been removed with an earlier subtree. Otherwise it is
        // replaced by a copy without the child, so holders of the old node see no change.
        if (p != nodes_.end()) {
            auto changed = std::make_shared<DevNode>(*p->second);
            changed->children.erase(std::remove(changed->children.begin(), changed->children.end(), top),
                                    changed->children.end());
            p->second = changed;
        }
    }
    // The disk's storage facts are dropped along with its nodes.
    storage_.erase(disk);
    interfaceIndex_.reset();
}

void DeviceTree::SetStorage(int disk, StorageFacts facts) {
    std::lock_guard<std::mutex> lock(mutex_);
    storage_[disk] = std::move(facts);
}

void DeviceTree::SetRootData(const DeviceNodeData& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy keeps the root's handle and children; only its data changes, and an empty instance
    // ID falls back to the default.
    auto root = std::make_shared<DevNode>(*nodes_.at(root_));
    root->data = data;
    if (root->data.instanceId.empty()) root->data.instanceId = "HTREE\\ROOT\\0";
    nodes_[root_] = root;
    interfaceIndex_.reset();
}

void DeviceTree::SetOptions(const DeviceTreePlan& plan) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty class image map keeps the current one. The two error codes are always overwritten.
    if (!plan.classImages.empty()) classImages_ = plan.classImages;
    connectError_ = plan.connectError;
    reenumerateError_ = plan.reenumerateError;
}

int DeviceTree::AddListener(std::function<void(const DeviceChange&)> listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int id = nextListener_++;
    listeners_[id] = std::move(listener);
    return id;
}

bool DeviceTree::AddListenerOnce(const void* key, std::function<void(const DeviceChange&)> listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key already used adds nothing and gives false. A listener added this way gets no id that
    // could be passed to RemoveListener.
    if (!listenerKeys_.insert(key).second) return false;
    listeners_[nextListener_++] = std::move(listener);
    return true;
}

void DeviceTree::RemoveListener(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(id);
}

void DeviceTree::Notify(const DeviceChange& change) const {
    // The listeners are copied under the lock and called without it, in id order, so a listener
    // can call back into the tree without blocking on the mutex.
    std::vector<std::function<void(const DeviceChange&)>> listeners;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, l] : listeners_) {
            (void)id;
            listeners.push_back(l);
        }
    }
    for (const auto& l : listeners) l(change);
}

std::shared_ptr<DeviceTree::Pending> DeviceTree::PendingChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_;
}

void DeviceTree::SetPendingChanges(std::shared_ptr<Pending> pending) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(pending);
}

// ---- storage facts ----

namespace {

// This is the default for StorageFacts.busType when the hardware plan gives none; Other, and any
// value outside the switch, give 0.
int StorageBusOf(BusType bus) {
    switch (bus) {
    case BusType::Sata: return 0x0B;
    case BusType::Ide: return 0x03;
    case BusType::Scsi: return 0x01;
    case BusType::Raid: return 0x08;
    case BusType::Usb: return 0x07;
    case BusType::Sas: return 0x0A;
    case BusType::Iscsi: return 0x09;
    case BusType::Nvme: return 0x11;
    case BusType::Other: return 0x00;
    }
    return 0;
}

// Buses whose disks answer SCSI INQUIRY with vendor, product and revision fields.
bool InquiryStyle(BusType bus) {
    return bus == BusType::Usb || bus == BusType::Scsi || bus == BusType::Sas || bus == BusType::Raid ||
           bus == BusType::Iscsi;
}

// Truncates or pads with blanks to exactly `width` characters: ("WD", 8) gives "WD" followed by
// six blanks.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() > width) text.resize(width);
    text.append(width - text.size(), ' ');
    return text;
}

// Not given gives the derived value. Given as absent gives no value. Given otherwise gives the
// given text, even an empty one.
std::optional<std::string> Resolve(const StorageText& given, std::optional<std::string> derived) {
    if (!given.given) return derived;
    if (given.absent) return std::nullopt;
    return given.text;
}

}  // namespace

StorageFacts DeriveStorage(BusType bus, const std::string& model, const std::string& firmware,
                           const std::string& serial, const DiskHardwarePlan& hw, int diskNumber) {
    StorageFacts f;
    f.busType = hw.busType.value_or(StorageBusOf(bus));
    f.removableMedia = hw.removableMedia.value_or(false);
    f.deviceType = hw.deviceType;
    f.deviceTypeModifier = hw.deviceTypeModifier;
    f.commandQueueing = hw.commandQueueing;
    f.rawProperties = hw.rawProperties;
    std::optional<std::string> vendor, product, revision;
    // The model is split at its first blank: "ACME Disk 1" gives vendor "ACME" padded to 8 and
    // product "Disk 1" padded to 16. A model with no blank gives a product of 16 blanks. The
    // revision is the last four characters of the firmware, so "1.02A" gives ".02A".
    if (InquiryStyle(bus)) {
        const std::size_t blank = model.find(' ');
        vendor = Padded(model.substr(0, blank), 8);
        product = Padded(blank == std::string::npos ? std::string() : model.substr(blank + 1), 16);
        revision = Padded(firmware.size() > 4 ? firmware.substr(firmware.size() - 4) : firmware, 4);
    } else {
        product = model;
        revision = firmware;
    }
    f.vendor = Resolve(hw.vendor, vendor);
    f.product = Resolve(hw.product, product);
    f.revision = Resolve(hw.revision, revision);
    f.serial = Resolve(hw.serial, serial);
    if (hw.scsiAddress) {
        f.scsiAddress = *hw.scsiAddress;
    } else {
        // Without an explicit address, the port is the disk number cut to 8 bits, so disk 300 gets
        // port 44.
        f.scsiAddress.port = static_cast<uint8_t>(diskNumber);
    }
    return f;
}

// ---- assembly ----

namespace {

// Checks the references of the nodes to disks and volumes of the plan.
void CheckReferences(const MachinePlan& plan, const std::vector<DeviceNodePlan>& nodes) {
    // Only described trees are checked here; generated nodes are not passed through this check.
    std::set<int> disks;
    for (const DiskPlan& d : plan.disks) disks.insert(d.number);
    for (const DeviceNodePlan& n : nodes) {
        if (n.data.disk >= 0 && disks.count(n.data.disk) == 0)
            Fail(n.place + ".disk", "the machine has no disk " + std::to_string(n.data.disk));
        if (n.data.partOfDisk >= 0 && disks.count(n.data.partOfDisk) == 0)
            Fail(n.place + ".partOfDisk", "the machine has no disk " + std::to_string(n.data.partOfDisk));
        if (n.data.volume != 0 && std::none_of(plan.volumes.begin(), plan.volumes.end(),
                                               [&](const VolumePlan& v) { return v.letter == n.data.volume; }))
            Fail(n.place + ".volume", std::string("the machine has no volume ") + n.data.volume + ":");
    }
}

}  // namespace

std::shared_ptr<DeviceTree> AssembleDeviceTree(const MachinePlan& original) {
    // The plan is copied, and it is the copy that GenerateDeviceNodes reads.
    MachinePlan plan = original;
    auto tree = std::make_shared<DeviceTree>();
    tree->SetOptions(plan.deviceTree);
    // For a described tree, the root data is set before the nodes are added, and the references
    // are checked before AddNodes. Storage facts are set after the nodes in both cases.
    if (plan.deviceTree.given) {
        tree->SetRootData(plan.deviceTree.root);
        CheckReferences(plan, plan.deviceTree.nodes);
        tree->AddNodes(plan.deviceTree.nodes);
    } else {
        tree->AddNodes(GenerateDeviceNodes(plan, nullptr));
    }
    for (const DiskPlan& d : plan.disks)
        tree->SetStorage(d.number, DeriveStorage(d.bus, d.drive.model, d.drive.firmware, d.drive.serial, d.hardware,
                                                 d.number));
    return tree;
}

// TreeOf dereferences the tree without a check, so this tells callers whether calling it is valid.
bool HasDeviceTree(Machine& machine) { return machine.Internals().deviceTree != nullptr; }

DeviceTree& TreeOf(Machine& machine) { return *machine.Internals().deviceTree; }

const SystemFacts& SystemFactsOf(Machine& machine) { return *machine.Internals().systemFacts; }

}  // namespace sim
