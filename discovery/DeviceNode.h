// The enumerator's copy of the configuration-manager device tree: one node per devnode, each with
// its display name, class image index and 25 labelled properties rendered as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One labelled property of a node.
struct _DEVICE_PROPERTIES {
    std::string Name;    // the label, ending in a colon and one blank ("Service: ")
    std::string Value;   // the property as text
    uint8_t Valid = 0;   // 1 when the value was read from the system as text, number or list
};

// Positions of the labelled properties in a node's list (other operations read them by position).
namespace NodeProperty {
constexpr int DeviceInstance = 0, Status = 1, Problem = 2, Service = 3, Capabilities = 4, ConfigFlags = 5,
              Manufacturer = 6, Class = 7, HardwareIds = 8, CompatibleIds = 9, ClassGuid = 10, Location = 11,
              BusNumber = 12, EnumeratorName = 13, Description = 14, FriendlyName = 15, Driver = 16,
              PhysicalObjectName = 17, UiNumber = 18, UpperFilters = 19, LowerFilters = 20, BustypeGuid = 21,
              LegacyBusType = 22, DeviceType = 23, DeviceAddress = 24;
constexpr int Count = 25;
}  // namespace NodeProperty

// One devnode.
struct _DEVICE_NODE {
    uint32_t DevInst = 0;            // devnode handle
    uint32_t ParentDevInst = 0;      // devnode handle of the parent (0 for the root)
    // The parent node; valid only while the tree walk stands below that parent, since later
    // insertions into the parent's own list may move it.
    _DEVICE_NODE* Parent = nullptr;
    std::string Name;                // display name; the computer name for the root
    std::vector<_DEVICE_PROPERTIES> Properties;  // the 25 labelled properties, in position order
    std::vector<_DEVICE_NODE> Children;          // child nodes in configuration-manager order
    int32_t ClassImageIndex = -1;    // -1: no class GUID, or no image for it
};
