// UsbDevice: the machine's USB host controllers, their root hubs and every hub port below them,
// walked through the USB hub and host-controller requests and kept as a tree of records: one _HC
// per controller, one _USBDEVICE per hub or port.
//
// The buffers a node holds (node information, connection information, configuration descriptor,
// string descriptors) are shared by the tree and every copy of the node: a copy kept in the
// enumerator's USB list or in a drive record keeps its buffers alive after the next walk has
// released the tree's own share, so no copy ever points at freed memory. Open hub and controller
// handles belong to the tree alone (copies taken out of it carry no handle).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

// One element of a node's chain of string descriptors: the next element, the descriptor index,
// the language ID, then the USB_STRING_DESCRIPTOR as received (bLength bytes). The first element
// is the language list (index 0, language 0).
struct _STRING_DESCRIPTOR_NODE {
    _STRING_DESCRIPTOR_NODE* Next;
    UCHAR DescriptorIndex;
    USHORT LanguageID;
    USB_STRING_DESCRIPTOR StringDescriptor[1];
};

// The bytes an element needs for a descriptor of `descriptorLength` bytes: the header up to the
// descriptor (its size on this platform, pointer included) and the descriptor itself.
constexpr size_t StringDescriptorNodeSize(size_t descriptorLength) {
    return offsetof(_STRING_DESCRIPTOR_NODE, StringDescriptor) + descriptorLength < sizeof(_STRING_DESCRIPTOR_NODE)
               ? sizeof(_STRING_DESCRIPTOR_NODE)
               : offsetof(_STRING_DESCRIPTOR_NODE, StringDescriptor) + descriptorLength;
}

// One hub or hub port.
struct _USBDEVICE {
    uint8_t Connected = 0;      // 1: a hub that was opened and read, or a port whose status is DeviceConnected
    uint8_t IsRootHub = 0;      // 1: a controller's root hub
    uint8_t IsHub = 0;          // 1: the device on the port is a hub (also on an external hub's node)
    uint8_t NotConfigured = 0;  // 1: a connected device whose current configuration value is 0
    std::string HubName;        // symbolic name of the hub as the system reports it
    std::string HubPath;        // "\\.\" followed by HubName
    HANDLE Hub = INVALID_HANDLE_VALUE;  // the open hub, kept open until the node is freed
    std::string DriverKey;      // driver key name of the device on the port
    std::string Description;    // device description of the devnode with that driver key
    std::string Label;          // display label
    std::shared_ptr<USB_NODE_INFORMATION> NodeInfo;                 // a hub's 76-byte node information
    std::shared_ptr<USB_NODE_CONNECTION_INFORMATION> ConnectionInfo;  // the port's 366-byte block
    std::shared_ptr<USB_DESCRIPTOR_REQUEST> ConfigDescriptor;       // header + full configuration
    std::shared_ptr<_STRING_DESCRIPTOR_NODE> StringDescriptors;     // head of the string chain
    std::vector<_USBDEVICE> Children;  // a hub: one node per port whose connection could be read
    int32_t ClassImageIndex = -1;      // of the devnode with the driver key (-1 none)
};

// One host controller.
struct _HC {
    std::string Path;                    // "\\.\HCD" followed by the controller number 0 to 9
    HANDLE Handle = INVALID_HANDLE_VALUE;  // the open controller, kept open until the next walk
    std::string DriverKey;
    std::string Description;             // of the devnode with the driver key; else "HCD0" form
    std::vector<_USBDEVICE> RootHub;     // one element, or none when it cannot be read
    int32_t ClassImageIndex = -1;
};

// The connection status texts by the low byte of a port's status; a status without a text of
// its own shows "Unknown".
extern const char* const ConnectionStatuses[9];
const char* ConnectionStatusText(uint32_t status);

// The deepest external hub the walk opens, counted from the root hub (depth 0). The USB
// standard allows five hubs below the root hub; the walk goes well past that but stays bounded
// whatever a machine reports.
constexpr int kUsbHubDepthLimit = 16;

// Sizes of the request blocks of the walk.
constexpr uint32_t kUsbConnectionInfoBytes = 366;
constexpr uint32_t kUsbConfigRequestBytes = 21;    // 12-byte request header + 9-byte descriptor
constexpr uint32_t kUsbStringRequestBytes = 267;   // 12-byte request header + 255

class UsbDevice {
public:
    UsbDevice();
    ~UsbDevice();
    UsbDevice(const UsbDevice&) = delete;
    UsbDevice& operator=(const UsbDevice&) = delete;

    // A fresh walk of controllers 0 to 9; the result is `Controllers`.
    std::vector<_HC>* EnumerateControllers();
    // Frees the previous tree and walks the controllers; returns the number of connected ports.
    int ScanControllers();
    void AddRootHub(std::vector<_USBDEVICE>& rootHub, const std::string& hubName, const std::string& label);
    void AddExternalHub(_USBDEVICE& node, const std::string& hubName);
    void ScanHubPorts(_USBDEVICE& hubNode, HANDLE hub, int portCount);

    // The walk's guard, asked before a hub is opened: false when the hub was walked already in
    // this walk (a name met twice, or a tree that leads back to a hub above) or lies deeper
    // than kUsbHubDepthLimit; such a hub is kept as a hub that could not be opened.
    bool MayWalkHub(const std::string& hubName, int depth);

    void FreeAll();
    void FreeNode(_USBDEVICE& node);
    void InitNode(_USBDEVICE& node);
    void InitController(_HC& controller);

    // The description of the devnode whose driver key equals `driverKey` (case matters), the
    // first such devnode in the configuration manager's depth-first order; it lives in
    // PropertyBuffer until the next look-up. Null when none is found.
    const char* DriverKeyToDescription(const std::string& driverKey, int32_t& classImageIndex);
    // Every driver key of the machine's devnodes with the first devnode that has it.
    std::map<std::string, DEVINST> IndexDriverKeys();
    // A wide text (`length` characters, or up to its terminating zero when -1) in the ANSI code
    // page; empty when a conversion fails.
    static std::string WideToAnsi(const WCHAR* text, int length = -1);

    // Names: empty when none could be read.
    std::string ReadRootHubName(HANDLE controller);
    std::string ReadControllerDriverKey(HANDLE controller);
    std::string ReadPortHubName(HANDLE hub, ULONG port);
    std::string ReadPortDriverKey(HANDLE hub, ULONG port);
    // The configuration descriptor request with the whole configuration behind its header; null
    // when it cannot be read whole.
    std::shared_ptr<USB_DESCRIPTOR_REQUEST> ReadConfigDescriptor(HANDLE hub, ULONG port, UCHAR index);
    static bool HasStringIndexes(const USB_DEVICE_DESCRIPTOR& device, const uint8_t* configuration,
                                 uint32_t totalLength);
    // The chain of string descriptors of a device, the language list first; null when the
    // language list cannot be read.
    _STRING_DESCRIPTOR_NODE* ReadAllStringDescriptors(HANDLE hub, ULONG port, const USB_DEVICE_DESCRIPTOR& device,
                                                      const uint8_t* configuration, uint32_t totalLength);
    // Appends the string `index` in each language to the chain after `tail`; returns the new tail.
    _STRING_DESCRIPTOR_NODE* ReadStringPerLanguage(HANDLE hub, ULONG port, UCHAR index, int languageCount,
                                                   const uint8_t* languages, _STRING_DESCRIPTOR_NODE* tail);
    _STRING_DESCRIPTOR_NODE* ReadStringDescriptor(HANDLE hub, ULONG port, UCHAR index, USHORT language);
    // A 16-bit little-endian value from unaligned bytes; 0 when asked for more than 2 bytes.
    static uint16_t ReadLe16(const uint8_t* bytes, size_t size = 2);
    // Frees a whole chain.
    static void FreeStringChain(_STRING_DESCRIPTOR_NODE* head);

    // ---- members, in declaration order ----
    int32_t ConnectedCount = 0;         // ports with a connected device in the last walk
    uint8_t ReadConfigDescriptors = 1;  // 1: read configuration and string descriptors
    int32_t HubCount = 0;               // ports with a hub in the last walk
    char PropertyBuffer[4096] = {};     // the description text of the last look-up
    _HC ScratchController;
    std::vector<_HC> Controllers;
    uint8_t ConfigRequestBuffer[kUsbConfigRequestBytes] = {};
    uint8_t StringRequestBuffer[kUsbStringRequestBytes] = {};
    char LabelBuffer[2048] = {};
    std::string PathBuffer;
    SP_CLASSIMAGELIST_DATA ClassImageList{};
    std::set<std::string> WalkedHubs;   // lower-case names of the hubs opened by this walk
    int HubDepth = 0;                   // depth of the hub whose ports are being walked
    std::optional<std::map<std::string, DEVINST>> DriverKeys;  // the driver keys, during a walk
};
