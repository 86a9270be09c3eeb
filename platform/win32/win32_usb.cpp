// The USB hub and host-controller requests, answered from the device tree: a host controller
// gives its driver key and its root hub's name; a hub gives its node information, and for each
// port the connection information, the names, the driver key of the device on it and the
// device's descriptors as the device sends them (malformed ones included, byte for byte).
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/win32/win32_tree.h"

namespace win32::detail {

namespace {

using UsbBytes = std::vector<uint8_t>;

// Appends v low byte first, as USB descriptors store 16-bit fields: 0x0200 becomes 0x00 then 0x02.
void PutLe16(UsbBytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Picks the role that shapes the generated descriptors. The plan's own function wins, then any
// node with hub data is "hub", then a driver service of USBSTOR in any letter case gives
// "massStorage", and everything else is "other". The node must carry usbDevice data, since it is
// dereferenced unchecked.
std::string Function(const sim::DevNode& node) {
    const sim::UsbDevicePlan& u = *node.data.usbDevice;
    if (!u.function.empty()) return u.function;
    if (node.data.usbHub) return "hub";
    std::string service = PropertyString(node, sim::devprop::kService);
    // Upper-cases byte by byte, so "usbstor" and "UsbStor" both match.
    std::transform(service.begin(), service.end(), service.begin(), [](unsigned char c) { return std::toupper(c); });
    return service == "USBSTOR" ? "massStorage" : "other";
}

// The index of a named string of the device, or 0 when the device has no such string.
uint8_t StringIndex(const std::string& text, uint8_t index) { return text.empty() ? 0 : index; }

UsbBytes DeviceDescriptorOf(const sim::DevNode& node) {
    const sim::UsbDevicePlan& u = *node.data.usbDevice;
    // A descriptor given in the plan is returned as it stands, whatever its length or content, so
    // malformed descriptors reach the caller byte for byte.
    if (!u.deviceDescriptor.empty()) return u.deviceDescriptor;
    // A hub always reports class 0x09, subclass 0 and protocol 1 here, whatever class fields its
    // plan holds.
    const bool hub = Function(node) == "hub";
    // bLength 18 and the fields in descriptor order, so the generated result is always exactly 18
    // bytes.
    UsbBytes b = {18, USB_DEVICE_DESCRIPTOR_TYPE};
    PutLe16(b, u.bcdUsb);
    b.push_back(hub ? 0x09 : u.deviceClass);
    b.push_back(hub ? 0x00 : u.deviceSubClass);
    b.push_back(hub ? 0x01 : u.deviceProtocol);
    b.push_back(u.maxPacketSize0);
    PutLe16(b, u.vendorId);
    PutLe16(b, u.productId);
    PutLe16(b, u.bcdDevice);
    // String indexes are fixed: 1 for manufacturer, 2 for product and 3 for serial.
    // UsbDescriptorOf answers these same indexes, plus 4 and 5 for the configuration and interface
    // names.
    b.push_back(StringIndex(u.manufacturer, 1));
    b.push_back(StringIndex(u.product, 2));
    b.push_back(StringIndex(u.serial, 3));
    // bNumConfigurations: the generated device has one configuration.
    b.push_back(1);
    return b;
}

// Unless the plan gives raw bytes, builds one configuration with one interface. The interface and
// endpoint parts are built first because the header's wTotalLength needs their sizes.
UsbBytes ConfigurationOf(const sim::DevNode& node) {
    const sim::UsbDevicePlan& u = *node.data.usbDevice;
    if (!u.configuration.empty()) return u.configuration;
    const std::string function = Function(node);
    // Bulk endpoints get 512-byte packets at speed values of 2 and above, and 64 bytes below that.
    const uint16_t bulkPacket = u.speed >= 2 ? 512 : 64;
    // bLength, type, bInterfaceNumber 0 and bAlternateSetting 0. Each function branch appends the
    // endpoint count, class, subclass and protocol, and iInterface follows.
    UsbBytes interface = {9, USB_INTERFACE_DESCRIPTOR_TYPE, 0, 0};
    UsbBytes endpoints;
    // Each call appends one 7-byte endpoint descriptor: length, type, address, attributes, a
    // little-endian max packet size and the interval.
    auto endpoint = [&](uint8_t address, uint8_t attributes, uint16_t packet, uint8_t interval) {
        endpoints.insert(endpoints.end(), {7, USB_ENDPOINT_DESCRIPTOR_TYPE, address, attributes});
        PutLe16(endpoints, packet);
        endpoints.push_back(interval);
    };
    uint8_t attributes = 0x80, power = 50;
    if (function == "massStorage") {
        // Two bulk endpoints (attributes 0x02), IN 0x81 and OUT 0x02, matching the endpoint count
        // of 2.
        interface.insert(interface.end(), {2, 0x08, 0x06, 0x50});
        endpoint(0x81, 0x02, bulkPacket, 0);
        endpoint(0x02, 0x02, bulkPacket, 0);
        power = 250;
    } else if (function == "hub") {
        interface.insert(interface.end(), {1, 0x09, 0x00, 0x00});
        // One interrupt IN endpoint (0x03) with a 1-byte packet and interval 12.
        endpoint(0x81, 0x03, 1, 12);
        attributes = 0xE0;
        power = 0;
    } else {
        // Vendor class 0xFF with no endpoints.
        interface.insert(interface.end(), {0, 0xFF, 0x00, 0x00});
    }
    interface.push_back(StringIndex(u.interfaceName, 5));
    // Header plus interface plus endpoints: 9 + 9 + 14 = 32 for mass storage, 9 + 9 + 7 = 25 for a
    // hub, and 18 otherwise.
    const uint16_t total = static_cast<uint16_t>(9 + interface.size() + endpoints.size());
    UsbBytes b = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE};
    PutLe16(b, total);
    // bNumInterfaces 1, bConfigurationValue 1, the name's string index, bmAttributes and
    // bMaxPower.
    b.insert(b.end(), {1, 1, StringIndex(u.configurationName, 4), attributes, power});
    b.insert(b.end(), interface.begin(), interface.end());
    b.insert(b.end(), endpoints.begin(), endpoints.end());
    return b;
}

// Widens each byte to one 16-bit code unit. The 126-character cap keeps bLength at most 2 + 252 =
// 254, which fits its byte. For example, "ab" gives {6, type, 'a', 0, 'b', 0}.
UsbBytes StringDescriptor(const std::string& text) {
    UsbBytes b = {0, USB_STRING_DESCRIPTOR_TYPE};
    for (unsigned char c : text.substr(0, 126)) PutLe16(b, c);
    b[0] = static_cast<uint8_t>(b.size());
    return b;
}

// The descriptor the device sends for GET_DESCRIPTOR (type and index in wValue, language in
// wIndex); none when the device stalls the request.
std::optional<UsbBytes> UsbDescriptorOf(const sim::DevNode& node, uint16_t value, uint16_t language) {
    const sim::UsbDevicePlan& u = *node.data.usbDevice;
    // The high byte of wValue is the descriptor type and the low byte is the index, so 0x0302 is
    // string index 2.
    const uint8_t type = static_cast<uint8_t>(value >> 8), index = static_cast<uint8_t>(value);
    if (type == USB_DEVICE_DESCRIPTOR_TYPE) return DeviceDescriptorOf(node);
    if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE) {
        // Only configuration index 0 exists; any other index stalls.
        if (index != 0) return std::nullopt;
        return ConfigurationOf(node);
    }
    if (type != USB_STRING_DESCRIPTOR_TYPE) return std::nullopt;
    // String index 0 is the language list: two languages give bLength 2 + 2 * 2 = 6.
    if (index == 0) {
        UsbBytes b = {static_cast<uint8_t>(2 + 2 * u.languages.size()), USB_STRING_DESCRIPTOR_TYPE};
        for (uint16_t l : u.languages) PutLe16(b, l);
        return b;
    }
    // Strings planned at an index come before the named strings. Raw bytes are returned for any
    // language, while text is served only in a listed language.
    for (const sim::UsbStringPlan& s : u.strings) {
        if (s.index != index) continue;
        if (s.bytes) return *s.bytes;
        if (std::find(u.languages.begin(), u.languages.end(), language) == u.languages.end()) return std::nullopt;
        return StringDescriptor(s.text);
    }
    // The same language check guards the named strings, so a device with an empty language list
    // stalls every string request except index 0.
    if (std::find(u.languages.begin(), u.languages.end(), language) == u.languages.end()) return std::nullopt;
    const std::string* named[] = {&u.manufacturer, &u.product, &u.serial, &u.configurationName, &u.interfaceName};
    // Indexes 1 to 5 map to the named fields in the order DeviceDescriptorOf and ConfigurationOf
    // assign them. An empty field stalls, matching those functions writing index 0 for it.
    if (index >= 1 && index <= 5 && !named[index - 1]->empty()) return StringDescriptor(*named[index - 1]);
    return std::nullopt;
}

// The endpoints of the current configuration: every endpoint descriptor of the configuration
// data, read as far as the data holds whole descriptors.
std::vector<USB_ENDPOINT_DESCRIPTOR> OpenPipes(const sim::DevNode& node) {
    std::vector<USB_ENDPOINT_DESCRIPTOR> pipes;
    // Configuration value 0 means unconfigured, so no pipes are open.
    if (node.data.usbDevice->configurationValue == 0) return pipes;
    const UsbBytes c = ConfigurationOf(node);
    size_t at = 0;
    // Walks the data descriptor by descriptor using each bLength. A length below 2, or one that
    // runs past the end, stops the walk, so a truncated raw configuration yields the endpoints
    // read so far.
    while (at + 2 <= c.size()) {
        const uint8_t length = c[at];
        if (length < 2 || at + length > c.size()) break;
        // Endpoint descriptors shorter than the struct are stepped over, not copied.
        if (c[at + 1] == USB_ENDPOINT_DESCRIPTOR_TYPE && length >= sizeof(USB_ENDPOINT_DESCRIPTOR)) {
            USB_ENDPOINT_DESCRIPTOR e;
            std::memcpy(&e, &c[at], sizeof e);
            pipes.push_back(e);
        }
        at += length;
    }
    return pipes;
}

// Widens each byte to one UTF-16 unit, without decoding multi-byte UTF-8.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A name reply: the header (`indexField` holds the connection index when the record has one),
// ActualLength the size the whole name needs, the name when the buffer holds it, else a record
// with an empty name.
DWORD NameReply(IoctlRequest& request, bool withIndex, ULONG connectionIndex, const std::string& name) {
    // With an index, the record starts with the 4-byte connection index and then the 4-byte
    // ActualLength; without one, ActualLength comes first.
    const size_t header = withIndex ? 8 : 4;
    const std::u16string wide = Wide(name);
    // The name plus its null terminator in UTF-16: "abc" with an index needs 8 + 2 * 4 = 16 bytes.
    const size_t needed = header + 2 * (wide.size() + 1);
    // The smallest buffer accepted holds the header and an empty terminated name.
    if (request.outSize < header + 2) return ERROR_INSUFFICIENT_BUFFER;
    // With the "abc" example and a 12-byte buffer, only 10 bytes are written: the header,
    // ActualLength 16 and an empty name, which tells the caller how much to allocate.
    const size_t written = request.outSize >= needed ? needed : header + 2;
    // Zeroing supplies the null terminator, since only the name's characters are copied.
    std::memset(request.out, 0, written);
    if (withIndex) std::memcpy(request.out, &connectionIndex, 4);
    const ULONG actual = static_cast<ULONG>(needed);
    std::memcpy(request.out + header - 4, &actual, 4);
    if (written == needed) std::memcpy(request.out + header, wide.data(), 2 * wide.size());
    request.returned = static_cast<DWORD>(written);
    return 0;
}

// The hub's port a request names in its first four bytes, checked against the hub, and the
// port's injected fault.
DWORD PortOf(const sim::DevNode& hub, IoctlRequest& request, ULONG& port) {
    // Ports are numbered from 1 up to the hub's port count; 0 and anything above it fail.
    if (request.inSize < 4) return ERROR_INVALID_PARAMETER;
    std::memcpy(&port, request.in, 4);
    if (port < 1 || port > static_cast<ULONG>(hub.data.usbHub->ports)) return ERROR_INVALID_PARAMETER;
    // When the hub has faults planned, the port's entry goes through TakeUsbFault and its result
    // is returned. A nonzero result fails the request before the output buffer is checked.
    if (hub.usbFaults) return TakeUsbFault(hub.usbFaults->Of(static_cast<int>(port)), "ioctl", request.code, ERROR_GEN_FAILURE);
    return 0;
}

// The node the tree places on this port; null for an empty port.
std::shared_ptr<const sim::DevNode> DeviceOnPort(const sim::DevNode& hub, ULONG port) {
    sim::DeviceTree& tree = CurrentTree();
    return tree.Node(tree.UsbPortDevice(hub.handle, static_cast<int>(port)));
}

// A device that is present reports its own status. An empty port reports the status planned for
// that port, or NoDeviceConnected when none is planned.
uint32_t PortStatus(const sim::DevNode& hub, const sim::DevNode* device, ULONG port) {
    if (device != nullptr) return device->data.usbDevice->status;
    for (const sim::UsbPortPlan& p : hub.data.usbHub->portStates)
        if (static_cast<ULONG>(p.port) == port) return p.status;
    return NoDeviceConnected;
}

DWORD NodeInformation(const sim::DevNode& hub, IoctlRequest& request) {
    if (request.outSize < sizeof(USB_NODE_INFORMATION)) return ERROR_INSUFFICIENT_BUFFER;
    const sim::UsbHubPlan& h = *hub.data.usbHub;
    USB_NODE_INFORMATION info{};
    info.NodeType = UsbHub;
    USB_HUB_DESCRIPTOR& d = info.u.HubInformation.HubDescriptor;
    // The length grows with the port bitmaps: 4 ports give 7 + 2 * ((4 + 8) / 8) = 9, and 8 ports
    // give 7 + 2 * 2 = 11.
    d.bDescriptorLength = static_cast<UCHAR>(7 + 2 * ((h.ports + 8) / 8));
    d.bDescriptorType = USB_HUB_DESCRIPTOR_TYPE;
    d.bNumberOfPorts = static_cast<UCHAR>(h.ports);
    d.wHubCharacteristics = h.characteristics;
    d.bPowerOnToPowerGood = 50;
    d.bHubControlCurrent = h.busPowered ? 100 : 0;
    info.u.HubInformation.HubIsBusPowered = h.busPowered ? 1 : 0;
    std::memcpy(request.out, &info, sizeof info);
    request.returned = sizeof info;
    return 0;
}

DWORD ConnectionInformation(const sim::DevNode& hub, IoctlRequest& request, bool extended) {
    ULONG port = 0;
    if (DWORD e = PortOf(hub, request, port)) return e;
    // The port is checked before the buffer size, so a bad port is reported even when the buffer
    // is short.
    if (request.outSize < sizeof(USB_NODE_CONNECTION_INFORMATION)) return ERROR_INSUFFICIENT_BUFFER;
    const auto device = DeviceOnPort(hub, port);
    USB_NODE_CONNECTION_INFORMATION info{};
    info.ConnectionIndex = port;
    info.ConnectionStatus = static_cast<USB_CONNECTION_STATUS>(PortStatus(hub, device.get(), port));
    std::vector<USB_ENDPOINT_DESCRIPTOR> pipes;
    if (device) {
        const sim::UsbDevicePlan& u = *device->data.usbDevice;
        info.DeviceIsHub = device->data.usbHub ? 1 : 0;
        // A device that is present but not connected leaves the descriptor, configuration, speed,
        // address and pipe count at zero.
        if (u.status == DeviceConnected) {
            const UsbBytes descriptor = DeviceDescriptorOf(*device);
            // A raw descriptor shorter than 18 bytes fills only its own length; the rest stays
            // zero.
            std::memcpy(&info.DeviceDescriptor, descriptor.data(), std::min(descriptor.size(), sizeof(USB_DEVICE_DESCRIPTOR)));
            info.CurrentConfigurationValue = u.configurationValue;
            // The EX record takes the speed value itself; the plain record takes only 1 or 0 for
            // low speed.
            info.LowSpeed = extended ? u.speed : (u.speed == UsbLowSpeed ? 1 : 0);
            // Without a planned address the port decides: port 3 gives address 4.
            info.DeviceAddress = u.address != 0 ? u.address : static_cast<USHORT>(port + 1);
            pipes = OpenPipes(*device);
            info.NumberOfOpenPipes = static_cast<ULONG>(pipes.size());
        }
    }
    // The _EX record differs only in the meaning of the byte after the configuration value.
    std::memcpy(request.out, &info, sizeof info);
    size_t written = sizeof info;
    // Pipe records follow the fixed record and stop at the first one that would not fit, so
    // NumberOfOpenPipes can exceed the records returned.
    for (const USB_ENDPOINT_DESCRIPTOR& e : pipes) {
        if (written + sizeof(USB_PIPE_INFO) > request.outSize) break;
        USB_PIPE_INFO pipe{};
        pipe.EndpointDescriptor = e;
        std::memcpy(request.out + written, &pipe, sizeof pipe);
        written += sizeof pipe;
    }
    request.returned = static_cast<DWORD>(written);
    return 0;
}

DWORD Descriptor(const sim::DevNode& hub, IoctlRequest& request) {
    // The input must hold the whole request header, whose first four bytes are the connection
    // index that PortOf reads.
    if (request.inSize < sizeof(USB_DESCRIPTOR_REQUEST)) return ERROR_INVALID_PARAMETER;
    USB_DESCRIPTOR_REQUEST header;
    std::memcpy(&header, request.in, sizeof header);
    ULONG port = 0;
    if (DWORD e = PortOf(hub, request, port)) return e;
    if (request.outSize < sizeof(USB_DESCRIPTOR_REQUEST)) return ERROR_INSUFFICIENT_BUFFER;
    const auto device = DeviceOnPort(hub, port);
    // Descriptors are requested only from a connected device.
    if (!device || device->data.usbDevice->status != DeviceConnected) return ERROR_DEVICE_NOT_CONNECTED;
    const std::optional<UsbBytes> data = UsbDescriptorOf(*device, header.SetupPacket.wValue, header.SetupPacket.wIndex);
    if (!data) return ERROR_GEN_FAILURE;   // the device stalled the request
    // The least of what the caller asked for, what fits after the header and what the device has.
    // For example, wLength 255, 1000 bytes of room and an 18-byte device descriptor give 18.
    const size_t n = std::min<size_t>({header.SetupPacket.wLength, request.outSize - sizeof header, data->size()});
    // The setup header is echoed ahead of the data.
    std::memcpy(request.out, &header, sizeof header);
    if (n != 0) std::memcpy(request.out + sizeof header, data->data(), n);
    request.returned = static_cast<DWORD>(sizeof header + n);
    return 0;
}

// The hub's interface name, built from its instance id and the hub interface class.
std::string HubName(const sim::DevNode& node) { return sim::InterfaceName(node.data.instanceId, sim::guids::kUsbHubInterface); }

DWORD ConnectionName(const sim::DevNode& hub, IoctlRequest& request) {
    ULONG port = 0;
    if (DWORD e = PortOf(hub, request, port)) return e;
    const auto device = DeviceOnPort(hub, port);
    // A port holding a non-hub device, or nothing, still gets a reply, with an empty name.
    return NameReply(request, true, port, device && device->data.usbHub ? HubName(*device) : "");
}

DWORD ConnectionDriverKey(const sim::DevNode& hub, IoctlRequest& request) {
    ULONG port = 0;
    if (DWORD e = PortOf(hub, request, port)) return e;
    const auto device = DeviceOnPort(hub, port);
    if (!device) return ERROR_INVALID_PARAMETER;
    const std::string key = PropertyString(*device, sim::devprop::kDriver);
    // A device without a driver key fails rather than replying with an empty name.
    if (key.empty()) return ERROR_GEN_FAILURE;
    return NameReply(request, true, port, key);
}

DWORD RootHubName(const sim::DevNode& controller, IoctlRequest& request) {
    sim::DeviceTree& tree = CurrentTree();
    // The first child with hub data is taken as the root hub; a controller without one fails.
    for (uint32_t c : controller.children) {
        const auto child = tree.Node(c);
        if (child && child->data.usbHub) return NameReply(request, false, 0, HubName(*child));
    }
    return ERROR_GEN_FAILURE;
}

DWORD ControllerDriverKey(const sim::DevNode& controller, IoctlRequest& request) {
    const std::string key = PropertyString(controller, sim::devprop::kDriver);
    if (key.empty()) return ERROR_GEN_FAILURE;
    return NameReply(request, false, 0, key);
}

}  // namespace

DWORD UsbRequest(DeviceObject& device, IoctlRequest& request) {
    // Only objects backed by the device tree answer USB requests.
    auto* object = dynamic_cast<TreeDeviceObject*>(&device);
    if (object == nullptr) return ERROR_INVALID_FUNCTION;
    // The node is fetched at request time, so a device removed since the handle was opened gives
    // ERROR_DEVICE_NOT_CONNECTED.
    const auto node = object->NodeNow();
    if (!node) return ERROR_DEVICE_NOT_CONNECTED;
    // A node may be a hub, a controller or neither. Each code is answered only for the kinds
    // listed under it; anything else falls through to ERROR_INVALID_FUNCTION.
    const bool hub = node->data.usbHub.has_value(), controller = node->data.usbController.has_value();
    switch (request.code) {
    case IOCTL_USB_GET_NODE_INFORMATION:   // the same code as IOCTL_USB_GET_ROOT_HUB_NAME
        if (hub) return NodeInformation(*node, request);
        if (controller) return RootHubName(*node, request);
        break;
    case IOCTL_GET_HCD_DRIVERKEY_NAME:
        if (controller) return ControllerDriverKey(*node, request);
        break;
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
        if (hub) return ConnectionInformation(*node, request, false);
        break;
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX:
        if (hub) return ConnectionInformation(*node, request, true);
        break;
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION:
        if (hub) return Descriptor(*node, request);
        break;
    case IOCTL_USB_GET_NODE_CONNECTION_NAME:
        if (hub) return ConnectionName(*node, request);
        break;
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME:
        if (hub) return ConnectionDriverKey(*node, request);
        break;
    default: break;
    }
    return ERROR_INVALID_FUNCTION;
}

}  // namespace win32::detail
