// UsbDevice: the walk of the USB host controllers, root hubs, external hubs and ports, with the
// labels of the nodes and the descriptions of their devnodes.
#include "discovery/UsbDevice.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "discovery/ClassImage.h"

// The names follow the order of the USB_CONNECTION_STATUS values, so a status indexes its own
// name.
const char* const ConnectionStatuses[9] = {
    "NoDeviceConnected",       "DeviceConnected",          "DeviceFailedEnumeration",
    "DeviceGeneralFailure",    "DeviceCausedOvercurrent",  "DeviceNotEnoughPower",
    "DeviceNotEnoughBandwidth", "DeviceHubNestedTooDeeply", "DeviceInLegacyHub",
};

const char* ConnectionStatusText(uint32_t status) {
    // Only the low byte is used: 0x102 reads as 2, "DeviceFailedEnumeration". Values 9 and up give
    // "Unknown".
    const uint32_t index = status & 0xFF;
    return index < 9 ? ConnectionStatuses[index] : "Unknown";
}

namespace {

// A zeroed block of `size` bytes owned by a shared pointer of type T.
template <class T>
std::shared_ptr<T> SharedBlock(size_t size) {
    // The block is zeroed by calloc, so any request field left unset goes out as zero. The deleter
    // uses free to match calloc. The result is null on allocation failure, and every caller tests
    // it.
    void* block = std::calloc(1, size);
    if (block == nullptr) return nullptr;
    return std::shared_ptr<T>(static_cast<T*>(block), [](T* p) { std::free(p); });
}

HANDLE OpenForRequests(const std::string& path) {
    // The handle serves only DeviceIoControl requests; a failed open returns INVALID_HANDLE_VALUE,
    // which every caller tests.
    return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Opens the hub `hubName` for the node and reads its node information into it; null when the
// hub cannot be opened or answered no information (the node then still holds what was opened).
std::shared_ptr<USB_NODE_INFORMATION> OpenHub(_USBDEVICE& node, const std::string& hubName) {
    // Name and path are stored before the open, so even a node that fails to open keeps them, and
    // FreeNode can later close whatever handle was set.
    node.HubName = hubName;
    node.HubPath = "\\\\.\\" + hubName;
    node.Hub = OpenForRequests(node.HubPath);
    if (node.Hub == INVALID_HANDLE_VALUE) return nullptr;
    auto info = SharedBlock<USB_NODE_INFORMATION>(sizeof(USB_NODE_INFORMATION));
    DWORD returned = 0;
    // One zeroed block serves as both input and output of the request.
    if (!info || !DeviceIoControl(node.Hub, IOCTL_USB_GET_NODE_INFORMATION, info.get(), sizeof(USB_NODE_INFORMATION),
                                  info.get(), sizeof(USB_NODE_INFORMATION), &returned, nullptr))
        return nullptr;
    node.Connected = 1;
    node.NodeInfo = info;
    return info;
}

}  // namespace

UsbDevice::UsbDevice() {
    // cbSize must be set before SetupDiGetClassImageList fills the list. The list is used by
    // DriverKeyToDescription for class image indexes and is destroyed in the destructor after
    // FreeAll.
    ClassImageList.cbSize = sizeof(SP_CLASSIMAGELIST_DATA);
    SetupDiGetClassImageList(&ClassImageList);
}

UsbDevice::~UsbDevice() {
    FreeAll();
    SetupDiDestroyClassImageList(&ClassImageList);
}

std::vector<_HC>* UsbDevice::EnumerateControllers() {
    ScanControllers();
    return &Controllers;
}

int UsbDevice::ScanControllers() {
    ConnectedCount = 0;
    HubCount = 0;
    // The previous tree is freed and the set of walked hubs is emptied, so every scan starts fresh
    // and can walk hubs seen by the last scan again.
    FreeAll();
    WalkedHubs.clear();
    HubDepth = 0;
    // One walk of the devnodes gives every port's driver key its devnode (a look-up per port
    // would walk them all again for each port).
    DriverKeys = IndexDriverKeys();
    // Controller numbers 0 to 9 are tried. A number that does not open is skipped without ending
    // the loop, so gaps in the numbering are tolerated.
    for (int i = 0; i < 10; ++i) {
        InitController(ScratchController);
        char path[32];
        std::snprintf(path, sizeof path, "\\\\.\\HCD%d", i);
        PathBuffer = path;
        ScratchController.Path = PathBuffer;
        const HANDLE controller = OpenForRequests(PathBuffer);
        if (controller == INVALID_HANDLE_VALUE) continue;

        const std::string key = ReadControllerDriverKey(controller);
        ScratchController.Handle = controller;
        ScratchController.DriverKey = key;
        // The default description is the path without its "\\.\" prefix, so "\\.\HCD0" becomes
        // "HCD0".
        ScratchController.Description = PathBuffer.substr(4);
        if (!key.empty()) {
            if (const char* description = DriverKeyToDescription(key, ScratchController.ClassImageIndex)) {
                ScratchController.Description = description;
            }
        }
        const std::string rootHub = ReadRootHubName(controller);
        if (!rootHub.empty()) AddRootHub(ScratchController.RootHub, rootHub, "RootHub");
        // The scratch record is copied into the list, and its open handle goes with it; FreeAll
        // closes it later.
        Controllers.push_back(ScratchController);
    }
    // The scratch record is reset so that it keeps no copies of the last controller's nodes.
    InitController(ScratchController);
    // Dropping the index makes any DriverKeyToDescription call outside a scan build its own index.
    DriverKeys.reset();
    return ConnectedCount;
}

void UsbDevice::AddRootHub(std::vector<_USBDEVICE>& rootHub, const std::string& hubName, const std::string& label) {
    _USBDEVICE node;
    InitNode(node);
    node.IsRootHub = 1;
    node.IsHub = 0;
    node.ClassImageIndex = -1;
    // A hub name already walked in this scan is skipped without adding a node.
    if (!MayWalkHub(hubName, 0)) return;
    const auto info = OpenHub(node, hubName);
    if (!info) {
        FreeNode(node);
        return;
    }
    node.Label = label;
    // The depth restarts at 0 for every root hub, and its port count comes from the hub descriptor
    // in the node information.
    HubDepth = 0;
    ScanHubPorts(node, node.Hub, info->u.HubInformation.HubDescriptor.bNumberOfPorts);
    rootHub.push_back(std::move(node));
}

void UsbDevice::AddExternalHub(_USBDEVICE& node, const std::string& hubName) {
    node.IsRootHub = 0;
    node.IsHub = 1;
    // The node is the port node built by ScanHubPorts. On either failure it is emptied here, yet
    // the caller still adds it, unlabelled, to its hub's children.
    if (!MayWalkHub(hubName, HubDepth + 1)) {
        FreeNode(node);
        return;
    }
    const auto info = OpenHub(node, hubName);
    if (!info) {
        FreeNode(node);
        return;
    }
    ULONG port = 0;
    uint32_t status = 0;
    if (node.ConnectionInfo) {
        port = node.ConnectionInfo->ConnectionIndex;
        status = static_cast<uint32_t>(node.ConnectionInfo->ConnectionStatus);
    }
    // Example label: "[Port3] DeviceConnected :  Generic USB Hub". The hub's own name is used when
    // the driver key gave no description.
    std::snprintf(LabelBuffer, sizeof LabelBuffer, "[Port%d] %s :  %s", static_cast<int>(port),
                  ConnectionStatusText(status), (node.Description.empty() ? node.HubName : node.Description).c_str());
    node.Label = LabelBuffer;
    // The depth rises around the recursion, so the first external hub is checked at depth 1, a hub
    // below it at 2, and so on.
    ++HubDepth;
    ScanHubPorts(node, node.Hub, info->u.HubInformation.HubDescriptor.bNumberOfPorts);
    --HubDepth;
}

bool UsbDevice::MayWalkHub(const std::string& hubName, int depth) {
    // Names are lowercased before the lookup, so one hub reached under differently cased names
    // counts once. A name met before returns false, which also stops a loop of hubs.
    if (depth > kUsbHubDepthLimit) return false;
    std::string key = hubName;
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return WalkedHubs.insert(key).second;
}

void UsbDevice::ScanHubPorts(_USBDEVICE& hubNode, HANDLE hub, int portCount) {
    // Port numbers run from 1 to the hub's port count.
    for (int port = 1; port <= portCount; ++port) {
        // Each port gets its own block because the node keeps it as ConnectionInfo. A failed
        // allocation ends the loop for the remaining ports.
        auto connection = SharedBlock<USB_NODE_CONNECTION_INFORMATION>(kUsbConnectionInfoBytes);
        if (!connection) break;
        // A working node of this call's own: the walk below an external hub recurses into here.
        _USBDEVICE node;
        InitNode(node);
        connection->ConnectionIndex = static_cast<ULONG>(port);
        DWORD returned = 0;
        if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, connection.get(), kUsbConnectionInfoBytes,
                             connection.get(), kUsbConnectionInfoBytes, &returned, nullptr)) {
            // When the request fails, the port is skipped and no child is added for it.
            continue;
        }
        node.ConnectionInfo = connection;
        const uint32_t status = static_cast<uint32_t>(connection->ConnectionStatus);
        const bool isHub = connection->DeviceIsHub != 0;
        if (status == DeviceConnected) {
            node.Connected = 1;
            ++ConnectedCount;
            // A connected device with configuration value 0 is marked NotConfigured.
            if (connection->CurrentConfigurationValue == 0) node.NotConfigured = 1;
        }
        if (isHub) {
            node.IsHub = 1;
            ++HubCount;
        }
        // The driver key and description are only asked for when something is on the port.
        if (status != NoDeviceConnected) {
            const std::string key = ReadPortDriverKey(hub, static_cast<ULONG>(port));
            if (!key.empty()) {
                node.DriverKey = key;
                if (const char* description = DriverKeyToDescription(key, node.ClassImageIndex)) {
                    node.Description = description;
                }
            }
        }
        if (ReadConfigDescriptors == 1 && status == DeviceConnected) {
            node.ConfigDescriptor = ReadConfigDescriptor(hub, static_cast<ULONG>(port), 0);
            if (node.ConfigDescriptor) {
                const uint8_t* configuration = node.ConfigDescriptor->Data;
                // The configuration descriptor's total length sits in its bytes 2 and 3,
                // little-endian.
                const uint32_t total = ReadLe16(configuration + 2);
                const USB_DEVICE_DESCRIPTOR device = connection->DeviceDescriptor;
                if (HasStringIndexes(device, configuration, total)) {
                    // The string chain is owned by the node through a shared pointer whose deleter
                    // is FreeStringChain.
                    node.StringDescriptors = std::shared_ptr<_STRING_DESCRIPTOR_NODE>(
                        ReadAllStringDescriptors(hub, static_cast<ULONG>(port), device, configuration, total),
                        FreeStringChain);
                }
            }
        }
        if (isHub) {
            const std::string name = ReadPortHubName(hub, static_cast<ULONG>(port));
            // A hub port whose name cannot be read keeps no label.
            if (!name.empty()) AddExternalHub(node, name);
        } else {
            // Example label: "[Port2] NoDeviceConnected", with " :  " and the description appended
            // when one was found.
            std::snprintf(LabelBuffer, sizeof LabelBuffer, "[Port%d] %s", port, ConnectionStatusText(status));
            std::string label = LabelBuffer;
            if (!node.Description.empty()) label += " :  " + node.Description;
            node.Label = label;
        }
        hubNode.Children.push_back(std::move(node));
    }
}

void UsbDevice::FreeAll() {
    for (_HC& controller : Controllers) {
        // These are the handles copied in by ScanControllers; each is closed once and then marked
        // invalid.
        if (controller.Handle != INVALID_HANDLE_VALUE) CloseHandle(controller.Handle);
        controller.Handle = INVALID_HANDLE_VALUE;
        for (_USBDEVICE& node : controller.RootHub) FreeNode(node);
        controller.RootHub.clear();
    }
    Controllers.clear();
}

void UsbDevice::FreeNode(_USBDEVICE& node) {
    // Both null and INVALID_HANDLE_VALUE count as no handle, so a node that never opened a hub is
    // left alone.
    if (node.Hub != INVALID_HANDLE_VALUE && node.Hub != nullptr) CloseHandle(node.Hub);
    node.Hub = INVALID_HANDLE_VALUE;
    node.ConnectionInfo.reset();
    node.ConfigDescriptor.reset();
    node.StringDescriptors.reset();
    node.NodeInfo.reset();
    // Children are freed before the list is cleared, so handles in nested hubs are closed as well.
    for (_USBDEVICE& child : node.Children) FreeNode(child);
    node.Children.clear();
}

void UsbDevice::InitNode(_USBDEVICE& node) {
    node.Connected = 0;
    node.IsRootHub = 0;
    node.IsHub = 0;
    node.NotConfigured = 0;
    node.HubName.clear();
    node.HubPath.clear();
    node.DriverKey.clear();
    node.Description.clear();
    node.Label.clear();
    node.Hub = INVALID_HANDLE_VALUE;
    node.NodeInfo.reset();
    node.ConnectionInfo.reset();
    node.ConfigDescriptor.reset();
    node.StringDescriptors.reset();
    node.Children.clear();
}

void UsbDevice::InitController(_HC& controller) {
    controller.Path.clear();
    controller.DriverKey.clear();
    controller.Description.clear();
    controller.Handle = INVALID_HANDLE_VALUE;
    controller.RootHub.clear();
    controller.ClassImageIndex = -1;
}

std::map<std::string, DEVINST> UsbDevice::IndexDriverKeys() {
    std::map<std::string, DEVINST> index;
    DEVINST devnode = 0;
    // A null device id locates the root devnode, where the walk starts.
    if (CM_Locate_DevNodeA(&devnode, nullptr, 0) != CR_SUCCESS) return index;
    // Depth first from the root, as the configuration manager orders the devnodes: the first
    // child, else the next sibling, else up to the first ancestor that has a next sibling; the
    // walk ends above the root. A devnode met twice ends it too (the answers would go round).
    std::set<DEVINST> met;
    char key[sizeof PropertyBuffer] = {};
    for (;;) {
        if (!met.insert(devnode).second) return index;
        std::memset(key, 0, sizeof key);
        // The last byte stays zero, so a property that fills the buffer stays a text.
        ULONG length = sizeof key - 1;
        ULONG type = 0;
        if (CM_Get_DevNode_Registry_PropertyA(devnode, CM_DRP_DRIVER, &type, key, &length, 0) == CR_SUCCESS)
            index.emplace(key, devnode);   // the first devnode of a key keeps it
        DEVINST next = 0;
        if (CM_Get_Child(&next, devnode, 0) == CR_SUCCESS) {
            devnode = next;
            continue;
        }
        for (;;) {
            if (CM_Get_Sibling(&next, devnode, 0) == CR_SUCCESS) {
                devnode = next;
                break;
            }
            // Failing to reach a parent at the root ends the walk with the index built so far.
            if (CM_Get_Parent(&next, devnode, 0) != CR_SUCCESS) return index;
            devnode = next;
        }
    }
}

const char* UsbDevice::DriverKeyToDescription(const std::string& driverKey, int32_t& classImageIndex) {
    // A walk of the controllers looks up every port's key in the index it made at its start;
    // a look-up of its own walks the devnodes for itself.
    const std::map<std::string, DEVINST> own = DriverKeys ? std::map<std::string, DEVINST>() : IndexDriverKeys();
    const std::map<std::string, DEVINST>& index = DriverKeys ? *DriverKeys : own;
    const auto found = index.find(driverKey);
    // An unknown key returns null and leaves `classImageIndex` unchanged; a failed description
    // read sets it to -1.
    if (found == index.end()) return nullptr;
    const DEVINST devnode = found->second;
    // The last byte of the buffer stays zero, so a property that fills the buffer stays a text.
    std::memset(PropertyBuffer, 0, sizeof PropertyBuffer);
    ULONG length = sizeof PropertyBuffer - 1;
    ULONG type = 0;
    if (CM_Get_DevNode_Registry_PropertyA(devnode, CM_DRP_DEVICEDESC, &type, PropertyBuffer, &length, 0) !=
        CR_SUCCESS) {
        classImageIndex = -1;
        return nullptr;
    }
    // The GUID text and its zero fill 39 bytes; one more stays zero.
    char guid[40] = {};
    ULONG guidLength = sizeof guid - 1;
    classImageIndex = CM_Get_DevNode_Registry_PropertyA(devnode, CM_DRP_CLASSGUID, &type, guid, &guidLength, 0) ==
                              CR_SUCCESS
                          ? discovery::ClassImageIndexOf(ClassImageList, guid)
                          : -1;
    // The text lives in PropertyBuffer, so the next call overwrites it. The callers copy it into a
    // std::string at once.
    return PropertyBuffer;
}

std::string UsbDevice::WideToAnsi(const WCHAR* text, int length) {
    if (text == nullptr) return "";
    int count = 0;
    while ((length < 0 || count < length) && text[count] != 0) ++count;
    if (count == 0) return "";
    // The first call only measures the converted size. The second writes into a buffer twice that
    // size plus a zero byte, and the result is cut at the bytes actually written.
    const int size = WideCharToMultiByte(CP_ACP, 0, text, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return "";
    std::vector<char> block(static_cast<size_t>(size) * 2 + 1, 0);
    const int written = WideCharToMultiByte(CP_ACP, 0, text, count, block.data(), size * 2, nullptr, nullptr);
    if (written <= 0) return "";
    return std::string(block.data(), strnlen(block.data(), static_cast<size_t>(written)));
}

namespace {

// The name of a name request, in two requests: a small record gives the size the name needs,
// then a block of that size receives it. `header` is 4 (controller records) or 8 (port records,
// whose first four bytes carry the port). The probe must succeed and ask for more than the small
// record, and the name is read only as far as the reply reaches.
std::string ReadName(HANDLE device, DWORD code, size_t header, ULONG port) {
    constexpr ULONG kLargestName = 65536;
    // Ten bytes cover the larger header of 8 plus two bytes of name.
    uint8_t probe[10] = {};
    const DWORD probeSize = static_cast<DWORD>(header + 2);
    if (header == 8) std::memcpy(probe, &port, 4);
    DWORD returned = 0;
    if (!DeviceIoControl(device, code, probe, probeSize, probe, probeSize, &returned, nullptr)) return "";
    ULONG needed = 0;
    // The needed size is taken from the last four header bytes: offset 0 for controller records,
    // offset 4 for port records.
    std::memcpy(&needed, probe + header - 4, 4);
    // A needed size no larger than the probe leaves nothing more to fetch, and one above 65536 is
    // refused.
    if (needed <= probeSize || needed > kLargestName) return "";
    std::vector<uint8_t> block(needed, 0);
    // The port is written again because the second request goes out in a fresh block.
    if (header == 8) std::memcpy(block.data(), &port, 4);
    returned = 0;
    if (!DeviceIoControl(device, code, block.data(), needed, block.data(), needed, &returned, nullptr)) return "";
    const size_t reach = returned < needed ? returned : needed;
    if (reach <= header) return "";
    // Example: a reply of 20 bytes with header 8 leaves 12 bytes, that is 6 WCHARs. An extra zero
    // WCHAR follows them.
    std::vector<WCHAR> wide((reach - header) / 2 + 1, 0);
    std::memcpy(wide.data(), block.data() + header, (reach - header) / 2 * 2);
    return UsbDevice::WideToAnsi(wide.data(), static_cast<int>((reach - header) / 2));
}

}  // namespace

std::string UsbDevice::ReadRootHubName(HANDLE controller) {
    return ReadName(controller, IOCTL_USB_GET_ROOT_HUB_NAME, 4, 0);
}

std::string UsbDevice::ReadControllerDriverKey(HANDLE controller) {
    return ReadName(controller, IOCTL_GET_HCD_DRIVERKEY_NAME, 4, 0);
}

std::string UsbDevice::ReadPortHubName(HANDLE hub, ULONG port) {
    return ReadName(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, 8, port);
}

std::string UsbDevice::ReadPortDriverKey(HANDLE hub, ULONG port) {
    return ReadName(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 8, port);
}

std::shared_ptr<USB_DESCRIPTOR_REQUEST> UsbDevice::ReadConfigDescriptor(HANDLE hub, ULONG port, UCHAR index) {
    constexpr uint32_t kHeader = sizeof(USB_DESCRIPTOR_REQUEST);
    std::memset(ConfigRequestBuffer, 0, sizeof ConfigRequestBuffer);
    auto* first = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(ConfigRequestBuffer);
    first->ConnectionIndex = port;
    // The high byte of wValue is the descriptor type and the low byte is the configuration index.
    first->SetupPacket.wValue = static_cast<USHORT>((USB_CONFIGURATION_DESCRIPTOR_TYPE << 8) | index);
    first->SetupPacket.wLength = sizeof(USB_CONFIGURATION_DESCRIPTOR);
    DWORD returned = 0;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, ConfigRequestBuffer,
                         sizeof ConfigRequestBuffer, ConfigRequestBuffer, sizeof ConfigRequestBuffer, &returned,
                         nullptr) ||
        returned != sizeof ConfigRequestBuffer) {
        return nullptr;
    }
    // wTotalLength is read from bytes 2 and 3 of the descriptor that follows the request header. A
    // value below the fixed descriptor size is refused.
    const uint32_t total = ReadLe16(ConfigRequestBuffer + kHeader + 2);
    if (total < sizeof(USB_CONFIGURATION_DESCRIPTOR)) return nullptr;

    // The second request is sized for the header plus the whole configuration, and the reply must
    // fill it exactly.
    const uint32_t size = kHeader + total;
    auto block = SharedBlock<USB_DESCRIPTOR_REQUEST>(size);
    if (!block) return nullptr;
    block->ConnectionIndex = port;
    block->SetupPacket.wValue = first->SetupPacket.wValue;
    block->SetupPacket.wLength = static_cast<USHORT>(total);
    returned = 0;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, block.get(), size, block.get(), size,
                         &returned, nullptr) ||
        returned != size) {
        return nullptr;
    }
    // The full reply must repeat the same total length, or it is discarded.
    if (ReadLe16(block->Data + 2) != total) return nullptr;
    return block;
}

namespace {

// Walks the descriptors of a configuration: while at least 3 bytes remain and the current
// descriptor lies whole inside the data. A descriptor shorter than its own two-byte header ends
// the walk (a length of 0 would otherwise never move it on). `visit` gets the string index of
// each configuration (9 bytes) and interface (9 or 12 bytes) descriptor; a configuration or
// interface descriptor of another length ends the walk. `visit` returning true ends it too.
template <class Visit>
void WalkStringIndexes(const uint8_t* data, uint32_t total, Visit visit) {
    if (data == nullptr) return;
    uint32_t at = 0;
    while (total >= at + 3) {
        const uint8_t length = data[at];
        const uint8_t type = data[at + 1];
        if (length < 2 || at + length > total) return;
        if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
            if (length != 9) return;
            if (visit(data[at + 6])) return;
        } else if (type == USB_INTERFACE_DESCRIPTOR_TYPE) {
            if (length != 9 && length != 12) return;
            if (visit(data[at + 8])) return;
        }
        at += length;
    }
}

}  // namespace

bool UsbDevice::HasStringIndexes(const USB_DEVICE_DESCRIPTOR& device, const uint8_t* configuration,
                                 uint32_t totalLength) {
    // Any string index in the device descriptor is enough. Otherwise the walk stops at the first
    // nonzero configuration or interface index.
    if (device.iManufacturer != 0 || device.iProduct != 0 || device.iSerialNumber != 0) return true;
    bool found = false;
    WalkStringIndexes(configuration, totalLength, [&](uint8_t index) {
        found = index != 0;
        return found;
    });
    return found;
}

_STRING_DESCRIPTOR_NODE* UsbDevice::ReadAllStringDescriptors(HANDLE hub, ULONG port, const USB_DEVICE_DESCRIPTOR& device,
                                                             const uint8_t* configuration, uint32_t totalLength) {
    // String index 0 with language 0 returns the list of language IDs. Its first byte is the
    // descriptor length, so a length of 4 gives one language whose ID starts at byte 2.
    _STRING_DESCRIPTOR_NODE* head = ReadStringDescriptor(hub, port, 0, 0);
    if (head == nullptr) return nullptr;
    const uint8_t* list = reinterpret_cast<const uint8_t*>(head->StringDescriptor);
    const int languages = list[0] / 2 - 1;
    const uint8_t* ids = list + 2;
    _STRING_DESCRIPTOR_NODE* tail = head;
    // Strings are chained in this order: manufacturer, product, serial number, then each
    // configuration and interface string, one node per language. An index that appears twice is
    // read twice.
    for (UCHAR index : {device.iManufacturer, device.iProduct, device.iSerialNumber}) {
        if (index != 0) tail = ReadStringPerLanguage(hub, port, index, languages, ids, tail);
    }
    WalkStringIndexes(configuration, totalLength, [&](uint8_t index) {
        if (index != 0) tail = ReadStringPerLanguage(hub, port, index, languages, ids, tail);
        return false;
    });
    return head;
}

_STRING_DESCRIPTOR_NODE* UsbDevice::ReadStringPerLanguage(HANDLE hub, ULONG port, UCHAR index, int languageCount,
                                                          const uint8_t* languages, _STRING_DESCRIPTOR_NODE* tail) {
    for (int i = 0; i < languageCount; ++i) {
        // A language whose read fails is skipped. The tail returned lets the caller keep appending
        // to the same chain.
        _STRING_DESCRIPTOR_NODE* element = ReadStringDescriptor(hub, port, index, ReadLe16(languages + 2 * i));
        if (element == nullptr) continue;
        tail->Next = element;
        tail = element;
    }
    return tail;
}

_STRING_DESCRIPTOR_NODE* UsbDevice::ReadStringDescriptor(HANDLE hub, ULONG port, UCHAR index, USHORT language) {
    constexpr uint32_t kHeader = sizeof(USB_DESCRIPTOR_REQUEST);
    std::memset(StringRequestBuffer, 0, sizeof StringRequestBuffer);
    auto* request = reinterpret_cast<USB_DESCRIPTOR_REQUEST*>(StringRequestBuffer);
    request->ConnectionIndex = port;
    request->SetupPacket.wValue = static_cast<USHORT>((USB_STRING_DESCRIPTOR_TYPE << 8) | index);
    // wIndex carries the language ID of the string asked for.
    request->SetupPacket.wIndex = language;
    request->SetupPacket.wLength = sizeof StringRequestBuffer - kHeader;
    DWORD returned = 0;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, StringRequestBuffer,
                         sizeof StringRequestBuffer, StringRequestBuffer, sizeof StringRequestBuffer, &returned,
                         nullptr)) {
        return nullptr;
    }
    // The reply must hold at least the request header plus the descriptor's two-byte header.
    if (returned < kHeader + 2) return nullptr;
    const uint8_t* descriptor = StringRequestBuffer + kHeader;
    const uint8_t length = descriptor[0];
    // The reply must be exactly the request header plus the descriptor's own length, that length
    // must be even, and the type byte must mark a string descriptor.
    if (descriptor[1] != USB_STRING_DESCRIPTOR_TYPE || returned != uint32_t{length} + kHeader || length % 2 != 0) {
        return nullptr;
    }
    // The node is zeroed and sized by StringDescriptorNodeSize for this length, so the descriptor
    // is copied whole into the node's trailing StringDescriptor. The caller owns the node, and
    // FreeStringChain releases it.
    auto* element = static_cast<_STRING_DESCRIPTOR_NODE*>(std::calloc(1, StringDescriptorNodeSize(length)));
    if (element == nullptr) return nullptr;
    element->Next = nullptr;
    element->DescriptorIndex = index;
    element->LanguageID = language;
    std::memcpy(reinterpret_cast<uint8_t*>(element) + offsetof(_STRING_DESCRIPTOR_NODE, StringDescriptor), descriptor,
                length);
    return element;
}

uint16_t UsbDevice::ReadLe16(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size > 2) return 0;
    // The bytes are read little-endian: 0x20, 0x01 gives 0x0120, that is 288.
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void UsbDevice::FreeStringChain(_STRING_DESCRIPTOR_NODE* head) {
    // Each node is freed with free, matching the calloc in ReadStringDescriptor. Its next pointer
    // is read first because the node's memory is gone afterwards.
    while (head != nullptr) {
        _STRING_DESCRIPTOR_NODE* next = head->Next;
        std::free(head);
        head = next;
    }
}
