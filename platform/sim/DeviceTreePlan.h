// The plain description of the machine's device tree and of the facts beside it: device nodes
// with their labelled properties, allocated resources and interfaces, the USB host controllers,
// hubs and devices among them, the storage facts of each disk (storage device descriptor, SCSI
// address) and the system facts (metrics, processors, file version resources). Filled by the
// JSON parser or by MachineBuilder, assembled into a DeviceTree with the rest of the machine.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/Fault.h"

namespace sim {

// Configuration-manager property numbers (CM_DRP_*). The SetupAPI numbers (SPDRP_*) are one less.
namespace devprop {
constexpr uint32_t kDeviceDesc = 1, kHardwareId = 2, kCompatibleIds = 3, kService = 5, kClass = 8,
                   kClassGuid = 9, kDriver = 10, kConfigFlags = 11, kMfg = 12, kFriendlyName = 13,
                   kLocationInformation = 14, kPhysicalDeviceObjectName = 15, kCapabilities = 16,
                   kUiNumber = 17, kUpperFilters = 18, kLowerFilters = 19, kBusTypeGuid = 20,
                   kLegacyBusType = 21, kBusNumber = 22, kEnumeratorName = 23, kSecurity = 24,
                   kSecuritySds = 25, kDevType = 26, kExclusive = 27, kCharacteristics = 28, kAddress = 29,
                   kUiNumberDescFormat = 30, kDevicePowerData = 31, kRemovalPolicy = 32,
                   kRemovalPolicyHwDefault = 33, kRemovalPolicyOverride = 34, kInstallState = 35,
                   kLocationPaths = 36, kBaseContainerId = 37;
constexpr uint32_t kFirst = 1, kLast = 37;

// The name a description gives a property ("FriendlyName"), its number and the registry type
// it has on Windows.
struct Name {
    const char* name;
    uint32_t number;
    uint32_t type;   // REG_SZ 1, REG_BINARY 3, REG_DWORD 4, REG_MULTI_SZ 7
};
const std::vector<Name>& Names();
const Name* FindName(const std::string& name);
const Name* FindNumber(uint32_t number);
}  // namespace devprop

// Published class and interface GUIDs, lower case with braces, as the tree keeps them.
namespace guids {
constexpr const char* kDiskInterface = "{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr const char* kVolumeInterface = "{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}";
constexpr const char* kStoragePortInterface = "{2accfe60-c130-11d2-b082-00a0c91efb8b}";
constexpr const char* kUsbDeviceInterface = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr const char* kUsbHubInterface = "{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
constexpr const char* kUsbHostControllerInterface = "{3abf6f2d-71c4-462a-8a92-1e6861e6af27}";
constexpr const char* kComputerClass = "{4d36e966-e325-11ce-bfc1-08002be10318}";
constexpr const char* kCdromClass = "{4d36e965-e325-11ce-bfc1-08002be10318}";
constexpr const char* kDiskDriveClass = "{4d36e967-e325-11ce-bfc1-08002be10318}";
constexpr const char* kDisplayClass = "{4d36e968-e325-11ce-bfc1-08002be10318}";
constexpr const char* kHdcClass = "{4d36e96a-e325-11ce-bfc1-08002be10318}";
constexpr const char* kKeyboardClass = "{4d36e96b-e325-11ce-bfc1-08002be10318}";
constexpr const char* kMouseClass = "{4d36e96f-e325-11ce-bfc1-08002be10318}";
constexpr const char* kNetClass = "{4d36e972-e325-11ce-bfc1-08002be10318}";
constexpr const char* kScsiAdapterClass = "{4d36e97b-e325-11ce-bfc1-08002be10318}";
constexpr const char* kSystemClass = "{4d36e97d-e325-11ce-bfc1-08002be10318}";
constexpr const char* kUsbClass = "{36fc9e60-c465-11cf-8056-444553540000}";
constexpr const char* kVolumeClass = "{71a27cdd-812a-11d0-bec7-08002be2092f}";
constexpr const char* kHidClass = "{745a17a0-74d3-11d0-b6fe-00a0c90f57da}";
constexpr const char* kProcessorClass = "{50127dc3-0f36-415e-a6cc-4cb3be910b65}";
}  // namespace guids

// A GUID text in the tree's form: lower case, with braces ("{...}"); empty when `text` is no
// GUID of the form xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx (braces optional).
std::string NormalGuid(const std::string& text);

// Device node status flags (DN_*) of a started device, and the removable flag.
constexpr uint32_t kStatusStarted = 0x0180200A;   // DN_DRIVER_LOADED|DN_STARTED|DN_DISABLEABLE|DN_NT_*
constexpr uint32_t kStatusRemovable = 0x00004000;  // DN_REMOVABLE

// A property as the configuration manager stores it: its registry type and bytes (texts with
// their terminating zero, lists with the closing empty text).
struct DevProperty {
    uint32_t type = 1;
    std::vector<uint8_t> data;
};
DevProperty PropertyText(const std::string& text);
DevProperty PropertyNumber(uint32_t number);
DevProperty PropertyList(const std::vector<std::string>& texts);
DevProperty PropertyGuid(const std::string& guidText);   // 16 bytes, REG_BINARY

// Resource types (ResType_*) and configuration kinds (*_LOG_CONF) of the configuration manager.
namespace restype {
constexpr uint32_t kAll = 0, kMemory = 1, kIo = 2, kDma = 3, kIrq = 4, kBusNumber = 6;
}
// The flag of a 32-bit memory range (fMD_32) and of a port range (fIOD_IO | fIOD_16_BIT_DECODE).
constexpr uint32_t kMemoryFlags32 = 0x3, kPortFlags = 0x11;

// One resource descriptor of a node's configuration.
struct ResourcePlan {
    uint32_t type = restype::kIo;
    uint64_t base = 0, end = 0;   // first and last port or address; IRQ and DMA: the number in `base`
    uint32_t flags = kPortFlags;
    uint32_t readError = 0;       // a CONFIGRET that reading the descriptor's data fails with
};

// A fault of a USB controller or hub: kind "open" (opening fails) or "ioctl" (the request `ioctl`,
// 0: any, fails with `error`), on one port of a hub or (port 0) on the hub or controller itself.
struct UsbFaultPlan {
    Fault fault;
    int port = 0;
};

struct UsbControllerPlan {
    int number = 0;                 // "\\.\HCD<number>", 0 to 9
    std::vector<UsbFaultPlan> faults;
};

// A port of a hub as the hub reports it when no device answers: its connection status.
struct UsbPortPlan {
    int port = 1;
    uint32_t status = 0;            // USB_CONNECTION_STATUS: 0 NoDeviceConnected, 1 DeviceConnected, ...
};

struct UsbHubPlan {
    int ports = 4;
    bool busPowered = false;
    uint16_t characteristics = 0x0009;   // wHubCharacteristics
    std::vector<UsbPortPlan> portStates; // empty ports with a status other than NoDeviceConnected
    std::vector<UsbFaultPlan> faults;
};

// A string descriptor: the text in every language, or (malformed on purpose) the bytes as sent.
struct UsbStringPlan {
    uint8_t index = 1;
    std::string text;
    std::optional<std::vector<uint8_t>> bytes;
};

// A USB device on a port of its parent node's hub.
struct UsbDevicePlan {
    int port = 1;
    uint32_t status = 1;                 // DeviceConnected
    uint8_t speed = 2;                   // USB_DEVICE_SPEED: 0 low, 1 full, 2 high, 3 super
    uint16_t address = 0;                // 0: the port number + 1
    uint8_t configurationValue = 1;      // 0: not configured
    uint16_t vendorId = 0, productId = 0, bcdDevice = 0x0100, bcdUsb = 0x0200;
    uint8_t deviceClass = 0, deviceSubClass = 0, deviceProtocol = 0, maxPacketSize0 = 64;
    std::string manufacturer, product, serial;   // string descriptors 1, 2 and 3 when not empty
    std::string configurationName, interfaceName;  // strings 4 and 5 when not empty
    // "massStorage", "hub" or "other"; empty: a hub when the node has a hub, mass storage when
    // its service is USBSTOR, else other.
    std::string function;
    std::vector<uint8_t> deviceDescriptor;   // 18 bytes as sent; empty: built from the fields
    std::vector<uint8_t> configuration;      // the whole configuration as sent; empty: built
    std::vector<uint16_t> languages = {0x0409};
    std::vector<UsbStringPlan> strings;      // further strings, or replacements
};

// Everything a device node carries besides its place in the tree.
struct DeviceNodeData {
    std::string instanceId;
    uint32_t status = kStatusStarted, problem = 0;
    uint32_t statusError = 0;        // CM_Get_DevNode_Status fails with this CONFIGRET
    uint32_t deviceIdError = 0;      // CM_Get_Device_ID fails with this CONFIGRET
    std::map<uint32_t, DevProperty> properties;  // by CM_DRP number
    std::optional<std::vector<ResourcePlan>> allocated;  // ALLOC_LOG_CONF; none: no such configuration
    std::optional<std::vector<ResourcePlan>> boot;       // BOOT_LOG_CONF
    std::vector<std::string> interfaces;  // interface class GUIDs besides the implied ones
    int disk = -1;                   // the physical drive behind the node's disk interface
    char volume = 0;                 // the volume behind the node's volume interface
    int partOfDisk = -1;             // the node comes and goes with this disk (a bridge, a channel)
    std::optional<UsbControllerPlan> usbController;
    std::optional<UsbHubPlan> usbHub;
    std::optional<UsbDevicePlan> usbDevice;
};

struct DeviceNodePlan {
    std::string place;               // "deviceTree.nodes[3]" in a description
    std::string parent;              // instance ID of the parent; empty: the root
    bool repeatsId = false;          // the instance ID of an earlier node, on purpose
    DeviceNodeData data;
};

struct DeviceTreePlan {
    bool given = false;              // false: the tree is generated from the disks and volumes
    DeviceNodeData root;             // instance ID "HTREE\ROOT\0" unless given
    std::vector<DeviceNodePlan> nodes;  // parents before their children, siblings in order
    std::map<std::string, int> classImages;  // class GUID (NormalGuid) → image index; empty: defaults
    uint32_t connectError = 0;       // CM_Connect_Machine fails with this CONFIGRET
    uint32_t reenumerateError = 0;   // CM_Reenumerate_DevNode fails with this CONFIGRET
};

// The image indexes of the system's class image list for the common classes.
const std::map<std::string, int>& DefaultClassImages();

// A text of the storage device descriptor: derived from the drive unless given; a given text
// may be absent (its offset is then 0).
struct StorageText {
    bool given = false;
    bool absent = false;
    std::string text;
};

struct ScsiAddressPlan {
    uint32_t length = 8;
    uint8_t port = 0, path = 0, target = 0, lun = 0;
};

// A disk's storage facts and its times on the clock; everything optional is derived.
struct DiskHardwarePlan {
    std::optional<int> busType;          // STORAGE_BUS_TYPE; derived from the disk's bus
    std::optional<bool> removableMedia;
    uint8_t deviceType = 0, deviceTypeModifier = 0;
    bool commandQueueing = false;
    StorageText vendor, product, revision, serial;
    std::vector<uint8_t> rawProperties;
    std::optional<ScsiAddressPlan> scsiAddress;
    std::optional<uint64_t> arrivesAtMs;  // the disk arrives this long after the machine is made
    std::optional<uint64_t> leavesAtMs;   // the disk is removed this long after the machine is made
};

// A file's version resource.
struct FileVersionPlan {
    std::string path;                    // Windows path, compared without regard to case
    uint16_t version[4] = {0, 0, 0, 0};  // file version: major, minor, build, revision
    std::string fileVersionText;         // the FileVersion string; empty: "a.b.c.d"
    uint16_t language = 0x0409, codePage = 1252;
};

struct SystemFacts {
    std::map<int, int> metrics;          // GetSystemMetrics values besides the defaults
    uint32_t processors = 4;
    uint16_t processorLevel = 6, processorRevision = 0x1A05;
    std::vector<FileVersionPlan> fileVersions;
};

// The metric names a description may use ("SM_MEDIACENTER") and their numbers.
const std::map<std::string, int>& MetricNames();

}  // namespace sim
