// Hot plug: disks, their volumes and their device nodes that arrive in or leave a running
// machine, from a test or from the description's times (a disk's "arrivesAtMs"/"leavesAtMs").
// The device tree, the volumes and \\.\PhysicalDriveN follow at once; a re-enumeration of the
// device tree then sees the new tree, and the machine's device-change listeners hear of it.
//
//   sim::DriveConfig stick;
//   stick.model = "KORVANE KS2 64GB";
//   sim::PlugDevices(*machine, sim::MachineBuilder().Disk(3, sim::BusType::Usb, stick).Volume('F', 3).Plan());
//   ...
//   sim::UnplugDisk(*machine, 3);
//
// Other threads may look disks and volumes up while a change runs (the lists change under a lock);
// the disks and volumes a change removes stay allocated until the machine goes, so a pointer or a
// stale handle taken before the change stays safe to use.
#pragma once

#include <functional>

#include "platform/sim/DeviceTree.h"
#include "platform/sim/MachinePlan.h"

namespace sim {

// Adds the plan's disks, volumes and device-tree nodes (`plan.deviceTree.nodes`, whose parents
// are nodes of the machine or earlier ones of the plan; without any, nodes are generated under the
// machine's USB root hub or generated controllers). Version, registry, libraries and system facts
// of the plan are ignored, and so are the disks' times. Throws DescriptionError, changing nothing, when a disk
// number or a drive letter is taken, a volume lies on a disk of neither, or a node does not fit.
void PlugDevices(Machine& machine, const MachinePlan& plan);

// Removes disk `number`, its volumes and its device nodes (the disk's node and the nodes that are
// part of it, with their subtrees). False when the machine has no such disk.
bool UnplugDisk(Machine& machine, int number);

// Pulls disk `number` out and plugs it in again, as a user re-plugging a drive does: the removal
// of the disk, its volumes and its device nodes is complete and heard first, then the same disk
// (the same drive with its identity, sectors and faults) arrives with the same volumes and nodes,
// and that arrival is heard. The drive goes through a power cycle between the two: a frozen
// security state is cleared, a set password locks it again. False when the machine has no such
// disk.
bool ReplugDisk(Machine& machine, int number);

// Applies the changes whose time has come: the disks the description lets arrive or leave after
// "arrivesAtMs"/"leavesAtMs" milliseconds on the clock since the machine was made. The CM_ and
// SetupDi functions call it; a message loop may call it to hear of changes while idle.
void RunDueDeviceChanges(Machine& machine);

// Listeners of device changes; each runs after a change is complete, on the thread that made it.
int AddDeviceChangeListener(Machine& machine, std::function<void(const DeviceChange&)> listener);
void RemoveDeviceChangeListener(Machine& machine, int id);
// Adds the listener to this machine unless one was added under `key` before (a machine made
// later starts without any); cheap to call often.
void AddDeviceChangeListenerOnce(Machine& machine, const void* key, std::function<void(const DeviceChange&)> listener);

// Called once by the machine's assembly: builds the device tree and system facts of the machine
// and sets aside the disks that arrive later.
void AttachDeviceTree(Machine::Impl& machine, const MachinePlan& plan);

}  // namespace sim
