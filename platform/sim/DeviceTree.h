// The machine's device tree: device nodes in configuration-manager order, each with its
// instance ID, status, labelled properties, allocated resources and device interfaces; the USB
// host controllers, hubs and devices among them; the storage facts of every disk. The Win32
// layer's CM_ and SetupDi functions, the storage requests and the USB requests are views of it.
//
// Nodes are immutable once made: a change (hot plug) replaces a node by a changed copy, so a
// reader holding a node keeps a consistent one. Every function is thread safe.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sim/DeviceTreePlan.h"
#include "platform/sim/Fault.h"
#include "platform/sim/Machine.h"

namespace sim {

struct MachinePlan;

// A disk's storage device descriptor and SCSI address, derived and given parts resolved.
struct StorageFacts {
    int busType = 0;                     // STORAGE_BUS_TYPE
    bool removableMedia = false;
    uint8_t deviceType = 0, deviceTypeModifier = 0;
    bool commandQueueing = false;
    std::optional<std::string> vendor, product, revision, serial;  // none: absent (offset 0)
    std::vector<uint8_t> rawProperties;
    ScsiAddressPlan scsiAddress;
};

// The fault sets of a USB controller or hub: port 0 the node itself, else one port.
class UsbFaults {
public:
    explicit UsbFaults(const std::vector<UsbFaultPlan>& faults);
    // The set of `port`, or null when no fault was ever given for it.
    FaultSet* Of(int port);

private:
    std::map<int, std::unique_ptr<FaultSet>> sets_;
};

struct DevNode {
    uint32_t handle = 0;             // DEVINST
    uint32_t parent = 0;             // 0 for the root
    std::vector<uint32_t> children;  // in configuration-manager order
    DeviceNodeData data;
    std::shared_ptr<UsbFaults> usbFaults;   // controller and hub faults (shared by copies)
};

// A device interface: its node, class GUID and symbolic name ("IDE#Disk...#{53f5...}", the
// path after "\\?\").
struct DeviceInterface {
    uint32_t node = 0;
    std::string guid;
    std::string name;
};

// The symbolic name of an interface of a node: the instance ID with every backslash and slash
// made "#", then "#" and the interface class GUID.
std::string InterfaceName(const std::string& instanceId, const std::string& guid);

// What a device-change broadcast tells: devices arrived or left, with the drive letters of the
// volumes among them (bit 0 A:, bit 2 C:, ...).
struct DeviceChange {
    bool arrival = true;
    uint32_t unitMask = 0;
    std::vector<int> disks;
};

class DeviceTree {
public:
    DeviceTree();
    ~DeviceTree();
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;

    uint32_t Root() const;
    // The node of a handle; null when there is none (a stale or made-up handle).
    std::shared_ptr<const DevNode> Node(uint32_t handle) const;
    // The first node, in tree order, whose instance ID equals `instanceId` without regard to
    // case; 0 when none.
    uint32_t Locate(const std::string& instanceId) const;
    // Every node, depth first, parents before children, siblings in order.
    std::vector<uint32_t> Preorder() const;
    size_t NodeCount() const;

    // The interfaces of a node: the implied ones (disk, volume, USB controller, hub, device)
    // first, then the ones the node names.
    std::vector<DeviceInterface> Interfaces(uint32_t node) const;
    // The interface whose symbolic name equals `name` without regard to case.
    std::optional<DeviceInterface> FindInterface(const std::string& name) const;
    // The node of USB host controller `number`; 0 when none.
    uint32_t FindUsbController(int number) const;
    // The child of hub node `hub` that sits on `port`; 0 when the port is empty.
    uint32_t UsbPortDevice(uint32_t hub, int port) const;

    std::optional<int> ClassImage(const std::string& guid) const;
    uint32_t ConnectError() const;
    uint32_t ReenumerateError() const;
    std::optional<StorageFacts> Storage(int disk) const;
    // The highest SCSI port number among the disks' storage facts; -1 when there is none.
    int HighestScsiPort() const;

    // ---- changes (assembly and hot plug) ----
    // Enters nodes under their parents (instance IDs of nodes already in the tree or earlier in
    // the list); throws DescriptionError naming the node's place. All or nothing.
    void AddNodes(const std::vector<DeviceNodePlan>& nodes);
    // Removes the nodes of disk `disk` (its disk node, the nodes part of it) with their
    // subtrees, and its storage facts.
    void RemoveDisk(int disk);
    void SetStorage(int disk, StorageFacts facts);
    void SetRootData(const DeviceNodeData& data);
    void SetOptions(const DeviceTreePlan& plan);

    // Device-change listeners of this machine; a listener runs on the thread that made the change,
    // after it is complete.
    int AddListener(std::function<void(const DeviceChange&)> listener);
    void RemoveListener(int id);
    // Adds the listener unless one was added under `key` before; true when it was added.
    bool AddListenerOnce(const void* key, std::function<void(const DeviceChange&)> listener);
    void Notify(const DeviceChange& change) const;

    // Changes waiting for their time on the clock (disks that arrive or leave later), kept by
    // the hot-plug code.
    struct Pending;
    std::shared_ptr<Pending> PendingChanges() const;
    void SetPendingChanges(std::shared_ptr<Pending> pending);

private:
    struct Taken;
    void CheckNode(const DeviceNodePlan& plan, const Taken& taken) const;
    void CheckUsbLoops(const std::map<uint32_t, std::shared_ptr<const DevNode>>& nodes,
                       const std::map<uint32_t, std::string>& places, const std::string& otherwise) const;

    mutable std::mutex mutex_;
    std::map<uint32_t, std::shared_ptr<const DevNode>> nodes_;
    uint32_t root_ = 0;
    uint32_t next_ = 1;
    std::map<int, StorageFacts> storage_;
    std::map<std::string, int> classImages_;
    uint32_t connectError_ = 0, reenumerateError_ = 0;
    std::map<int, std::function<void(const DeviceChange&)>> listeners_;
    int nextListener_ = 1;
    std::set<const void*> listenerKeys_;
    std::shared_ptr<Pending> pending_;
    mutable std::optional<std::map<std::string, DeviceInterface>> interfaceIndex_;  // lower-case names
};

// The storage facts of a disk, from its description and its drive.
StorageFacts DeriveStorage(BusType bus, const std::string& model, const std::string& firmware,
                           const std::string& serial, const DiskHardwarePlan& hardware, int diskNumber);

// Builds the device tree of an assembled machine: the given one, or one generated from the
// disks and volumes. Throws DescriptionError.
std::shared_ptr<DeviceTree> AssembleDeviceTree(const MachinePlan& plan);

// Nodes for disks that the description or a hot plug gives no nodes for, under generated
// controllers: an AHCI controller with one channel per SATA disk, a dual-channel IDE controller,
// a SCSI adapter, a USB host controller with a root hub and one bridge per USB disk, and the
// volume manager's volumes. `tree` (may be null) is the tree they join. Disks of the plan without
// a SCSI address get the one of their generated place.
std::vector<DeviceNodePlan> GenerateDeviceNodes(MachinePlan& plan, const DeviceTree* tree);

// The device tree and the system facts of a machine. HasDeviceTree says whether the machine has
// been assembled with one (a machine made in parts by a test may have none); TreeOf needs one.
bool HasDeviceTree(Machine& machine);
DeviceTree& TreeOf(Machine& machine);
const SystemFacts& SystemFactsOf(Machine& machine);

}  // namespace sim
