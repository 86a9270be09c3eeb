// The builder's device-tree, storage and system-fact parts.
#include "platform/sim/MachineBuilder.h"

namespace sim {

MachineBuilder& MachineBuilder::Tree(const DeviceTreePlan& tree) {
    plan_.deviceTree = tree;
    return *this;
}

MachineBuilder& MachineBuilder::TreeNode(const DeviceNodePlan& node) {
    // Adding any node marks the tree as given, so no tree is generated from disks and volumes.
    plan_.deviceTree.given = true;
    DeviceNodePlan n = node;
    // A node without a place is named by its instance id in messages.
    if (n.place.empty()) n.place = "node \"" + n.data.instanceId + "\"";
    plan_.deviceTree.nodes.push_back(std::move(n));
    return *this;
}

MachineBuilder& MachineBuilder::DiskHardware(int number, const DiskHardwarePlan& hardware) {
    // Needs Disk with this number first.
    DiskNumbered(number).hardware = hardware;
    return *this;
}

MachineBuilder& MachineBuilder::System(const SystemFacts& facts) {
    plan_.system = facts;
    return *this;
}

const MachinePlan& MachineBuilder::Plan() const { return plan_; }

}  // namespace sim
