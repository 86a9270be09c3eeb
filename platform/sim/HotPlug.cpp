/*
 * Applies disk arrivals and departures to a running simulated machine, both those timed by the
 * description and those a test asks for. AttachDeviceTree builds the tree from the disks present
 * at start and parks each late disk as an Arrival in a Pending record held by the device tree.
 * RunDueDeviceChanges runs first in every public entry point and applies due changes in time
 * order. Each change moves disks and volumes in or out of the machine's lists under its list lock,
 * adjusts the tree's nodes and storage facts, then notifies listeners with a DeviceChange holding
 * disk numbers and a drive-letter unit mask.
 */
#include "platform/sim/HotPlug.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/sim/Clock.h"
#include "platform/sim/DescriptionPlace.h"
#include "platform/sim/MachineImpl.h"
#include "platform/sim/Util.h"

namespace sim {

namespace {

using util::Lower;

using reader::Fail;

}  // namespace

// What waits for its time: disks (built, with their volumes) that arrive, disks that leave, and
// what left, kept until the machine goes.
struct DeviceTree::Pending {
    // A disk set aside at assembly: its built object and volumes, its given nodes, and a one-disk
    // plan from which nodes and storage facts are made when it arrives.
    struct Arrival {
        uint64_t atMs = 0;
        int disk = 0;
        std::unique_ptr<Disk> object;
        std::vector<std::unique_ptr<Volume>> volumes;
        std::vector<DeviceNodePlan> nodes;   // given nodes; empty: generated on arrival
        MachinePlan plan;                    // the disk and its volumes, for generated nodes
    };
    std::mutex mutex;
    // Elapsed milliseconds for the description's times are measured from this counter value.
    int64_t birth = 0;                       // the clock's counter when the machine was made
    std::vector<Arrival> arrivals;
    // Pairs of (milliseconds, disk number); std::min_element orders them by time, then by disk
    // number.
    std::vector<std::pair<uint64_t, int>> departures;
    // Disks and volumes taken out by a departure are moved here rather than destroyed, so they
    // live as long as this record.
    std::vector<std::unique_ptr<Disk>> retiredDisks;
    std::vector<std::unique_ptr<Volume>> retiredVolumes;
};

namespace {

// Creates the record on first need. AttachDeviceTree calls this right after assembly when any disk
// is timed, so `birth` is then the machine's start; when the record is first made later, by an
// unplug or replug, it holds no timed changes and `birth` is never read.
std::shared_ptr<DeviceTree::Pending> PendingOf(DeviceTree& tree) {
    auto pending = tree.PendingChanges();
    if (!pending) {
        pending = std::make_shared<DeviceTree::Pending>();
        pending->birth = TheClock().Counter();
        tree.SetPendingChanges(pending);
    }
    return pending;
}

// Keeps the disk list ordered by number: the disk goes before the first one with a larger number,
// e.g. 2 into {1, 3} gives {1, 2, 3}.
void InsertDisk(Machine::Impl& impl, std::unique_ptr<Disk> disk) {
    const int number = disk->Number();
    const auto at = std::find_if(impl.disks.begin(), impl.disks.end(),
                                 [&](const std::unique_ptr<Disk>& d) { return d->Number() > number; });
    std::unique_lock<std::shared_mutex> lock(impl.listMutex);
    impl.disks.insert(at, std::move(disk));
}

// Keeps volumes ordered by letter and returns the letter's unit-mask bit: 'A' gives bit 0, 'F'
// gives 1 << 5 = 0x20.
uint32_t InsertVolume(Machine::Impl& impl, std::unique_ptr<Volume> volume) {
    const char letter = volume->Letter();
    const auto at = std::find_if(impl.volumes.begin(), impl.volumes.end(),
                                 [&](const std::unique_ptr<Volume>& v) { return v->Letter() > letter; });
    std::unique_lock<std::shared_mutex> lock(impl.listMutex);
    impl.volumes.insert(at, std::move(volume));
    return uint32_t{1} << (letter - 'A');
}

StorageFacts FactsOf(const DiskPlan& d) {
    return DeriveStorage(d.bus, d.drive.model, d.drive.firmware, d.drive.serial, d.hardware, d.number);
}

// The nodes of the plan that belong to the disks in `disks`: their disk nodes, the nodes part of
// them, and everything below those.
std::vector<DeviceNodePlan> TakeNodesOf(std::vector<DeviceNodePlan>& nodes, const std::set<int>& disks) {
    // A node belongs when it names a chosen disk, is part of one, or has a parent already taken;
    // this catches whole subtrees only if parents come before children in `nodes`. Parents and
    // instance ids are compared lowercased.
    std::set<std::string> taken;
    std::vector<DeviceNodePlan> out, kept;
    for (DeviceNodePlan& n : nodes) {
        const bool belongs = disks.count(n.data.disk) != 0 || disks.count(n.data.partOfDisk) != 0 ||
                             taken.count(Lower(n.parent)) != 0;
        if (belongs) {
            taken.insert(Lower(n.data.instanceId));
            out.push_back(std::move(n));
        } else {
            kept.push_back(std::move(n));
        }
    }
    nodes = std::move(kept);
    return out;
}

// Checks the disk and volume references of nodes joining a machine.
void CheckNodeReferences(Machine::Impl& impl, const MachinePlan& plan, const std::vector<DeviceNodePlan>& nodes) {
    // A reference may point at a disk of the joining plan or one already in the machine.
    auto hasDisk = [&](int n) {
        return std::any_of(plan.disks.begin(), plan.disks.end(), [&](const DiskPlan& d) { return d.number == n; }) ||
               std::any_of(impl.disks.begin(), impl.disks.end(), [&](const auto& d) { return d->Number() == n; });
    };
    auto hasVolume = [&](char l) {
        return std::any_of(plan.volumes.begin(), plan.volumes.end(), [&](const VolumePlan& v) { return v.letter == l; }) ||
               std::any_of(impl.volumes.begin(), impl.volumes.end(), [&](const auto& v) { return v->Letter() == l; });
    };
    for (const DeviceNodePlan& n : nodes) {
        // A disk of -1 and a volume of 0 mean the node names none, so they are not checked.
        if (n.data.disk >= 0 && !hasDisk(n.data.disk))
            Fail(n.place + ".disk", "the machine has no disk " + std::to_string(n.data.disk));
        if (n.data.partOfDisk >= 0 && !hasDisk(n.data.partOfDisk))
            Fail(n.place + ".partOfDisk", "the machine has no disk " + std::to_string(n.data.partOfDisk));
        if (n.data.volume != 0 && !hasVolume(n.data.volume))
            Fail(n.place + ".volume", std::string("the machine has no volume ") + n.data.volume + ":");
    }
}

// Enters the nodes of arriving disks: the given ones, or generated ones; then their storage facts.
void EnterNodes(Machine::Impl& impl, MachinePlan& plan, std::vector<DeviceNodePlan> nodes) {
    DeviceTree& tree = *impl.deviceTree;
    // Without given nodes, they are generated from the plan and the tree as it is now.
    if (nodes.empty()) nodes = GenerateDeviceNodes(plan, &tree);
    CheckNodeReferences(impl, plan, nodes);
    tree.AddNodes(nodes);
}

// Nodes are entered before the disk and volumes, so a node that does not fit throws before the
// machine's lists change.
void Arrive(Machine::Impl& impl, DeviceTree::Pending::Arrival& a) {
    DeviceTree& tree = *impl.deviceTree;
    EnterNodes(impl, a.plan, std::move(a.nodes));
    DeviceChange change;
    change.disks.push_back(a.disk);
    InsertDisk(impl, std::move(a.object));
    for (auto& v : a.volumes) change.unitMask |= InsertVolume(impl, std::move(v));
    // Storage facts are set only once the disk's nodes are in the tree, and listeners hear of the
    // change last.
    for (const DiskPlan& d : a.plan.disks) tree.SetStorage(d.number, FactsOf(d));
    tree.Notify(change);
}

// Takes disk `number` and its volumes out of the machine into the retired lists.
bool Depart(Machine::Impl& impl, DeviceTree::Pending& pending, int number) {
    // Takes the pending mutex before the list lock, the same order ReplugDisk uses. The tree is
    // changed and listeners notified after both locks are released.
    const auto it = std::find_if(impl.disks.begin(), impl.disks.end(),
                                 [&](const std::unique_ptr<Disk>& d) { return d->Number() == number; });
    if (it == impl.disks.end()) return false;
    DeviceChange change;
    change.arrival = false;
    change.disks.push_back(number);
    {
        std::lock_guard<std::mutex> lock(pending.mutex);
        std::unique_lock<std::shared_mutex> lists(impl.listMutex);
        pending.retiredDisks.push_back(std::move(*it));
        impl.disks.erase(it);
        for (auto v = impl.volumes.begin(); v != impl.volumes.end();) {
            if ((*v)->DiskNumber() == number) {
                change.unitMask |= uint32_t{1} << ((*v)->Letter() - 'A');
                pending.retiredVolumes.push_back(std::move(*v));
                v = impl.volumes.erase(v);
            } else {
                ++v;
            }
        }
    }
    impl.deviceTree->RemoveDisk(number);
    impl.deviceTree->Notify(change);
    return true;
}

// The device nodes that removing disk `number` takes away (its disk node, the nodes part of it,
// and their subtrees), as plans that enter them again: parents before children.
std::vector<DeviceNodePlan> NodesOfDisk(const DeviceTree& tree, int number) {
    // Relies on Preorder visiting a parent before its children: a node is taken when it is the
    // disk's own or its parent was taken. Nodes directly under the root get an empty parent, the
    // rest their parent's instance id.
    std::set<uint32_t> taken;
    std::vector<DeviceNodePlan> plans;
    for (uint32_t h : tree.Preorder()) {
        const auto node = tree.Node(h);
        if (!node || h == tree.Root()) continue;
        const bool own = node->data.disk == number || node->data.partOfDisk == number;
        if (!own && taken.count(node->parent) == 0) continue;
        taken.insert(h);
        DeviceNodePlan plan;
        plan.place = "disk " + std::to_string(number) + " re-plugged";
        if (node->parent != tree.Root()) plan.parent = tree.Node(node->parent)->data.instanceId;
        plan.data = node->data;
        plans.push_back(std::move(plan));
    }
    return plans;
}

}  // namespace

// A disk is late when it has `arrivesAtMs`. The tree is assembled from a copy of the plan without
// late disks, their volumes and their nodes, while the assembled disks and volumes of late disks
// are moved out of the machine's lists into Arrivals.
void AttachDeviceTree(Machine::Impl& impl, const MachinePlan& plan) {
    impl.systemFacts = std::make_shared<SystemFacts>(plan.system);

    std::set<int> late;
    for (const DiskPlan& d : plan.disks)
        if (d.hardware.arrivesAtMs) late.insert(d.number);
    MachinePlan present = plan;
    present.disks.erase(std::remove_if(present.disks.begin(), present.disks.end(),
                                       [&](const DiskPlan& d) { return late.count(d.number) != 0; }),
                        present.disks.end());
    present.volumes.erase(std::remove_if(present.volumes.begin(), present.volumes.end(),
                                         [&](const VolumePlan& v) { return late.count(v.disk) != 0; }),
                          present.volumes.end());
    std::vector<DeviceNodePlan> lateNodes = TakeNodesOf(present.deviceTree.nodes, late);
    impl.deviceTree = AssembleDeviceTree(present);

    // A Pending record is made only when some disk has an arrival or departure time.
    bool timed = !late.empty();
    for (const DiskPlan& d : plan.disks) timed = timed || d.hardware.leavesAtMs.has_value();
    if (!timed) return;
    auto pending = PendingOf(*impl.deviceTree);
    for (const DiskPlan& d : plan.disks) {
        // A disk may have both times. If it is set to leave before it arrives, Depart finds no
        // such disk when the departure falls due and returns false.
        if (d.hardware.leavesAtMs) pending->departures.emplace_back(*d.hardware.leavesAtMs, d.number);
        if (!d.hardware.arrivesAtMs) continue;
        DeviceTree::Pending::Arrival a;
        a.atMs = *d.hardware.arrivesAtMs;
        a.disk = d.number;
        a.plan.version = plan.version;
        a.plan.disks.push_back(d);
        const auto disk = std::find_if(impl.disks.begin(), impl.disks.end(),
                                       [&](const std::unique_ptr<Disk>& x) { return x->Number() == d.number; });
        a.object = std::move(*disk);
        impl.disks.erase(disk);
        for (auto v = impl.volumes.begin(); v != impl.volumes.end();) {
            if ((*v)->DiskNumber() == d.number) {
                a.volumes.push_back(std::move(*v));
                v = impl.volumes.erase(v);
            } else {
                ++v;
            }
        }
        for (const VolumePlan& v : plan.volumes)
            if (v.disk == d.number) a.plan.volumes.push_back(v);
        // Each arrival takes its own nodes from a fresh copy of the late nodes. Without a given
        // tree, `a.nodes` stays empty and nodes are generated when the disk arrives.
        if (plan.deviceTree.given) {
            std::vector<DeviceNodePlan> all = lateNodes;
            a.nodes = TakeNodesOf(all, {d.number});
        }
        pending->arrivals.push_back(std::move(a));
    }
}

// Applies due changes one per pass and recomputes the elapsed time on each pass. On equal times an
// arrival goes first: arrival 500 and departure 500 at elapsed 600 applies the arrival, then the
// departure. The pending mutex is released before a change is applied, because Depart takes it
// again.
void RunDueDeviceChanges(Machine& machine) {
    Machine::Impl& impl = machine.Internals();
    if (!impl.deviceTree) return;
    const auto pending = impl.deviceTree->PendingChanges();
    if (!pending) return;
    for (;;) {
        // The earliest due change, one at a time, so that listeners see them in order.
        const int64_t elapsedMs = (TheClock().Counter() - pending->birth) / (kCounterFrequency / 1000);
        std::unique_lock<std::mutex> lock(pending->mutex);
        auto arrival = std::min_element(pending->arrivals.begin(), pending->arrivals.end(),
                                        [](const auto& a, const auto& b) { return a.atMs < b.atMs; });
        auto departure = std::min_element(pending->departures.begin(), pending->departures.end());
        const bool arrivalDue = arrival != pending->arrivals.end() && int64_t(arrival->atMs) <= elapsedMs;
        const bool departureDue = departure != pending->departures.end() && int64_t(departure->first) <= elapsedMs;
        if (!arrivalDue && !departureDue) return;
        if (arrivalDue && (!departureDue || arrival->atMs <= departure->first)) {
            DeviceTree::Pending::Arrival a = std::move(*arrival);
            pending->arrivals.erase(arrival);
            lock.unlock();
            // A disk whose nodes do not fit the tree as it is then never arrives; the machine
            // says so once instead of failing the call that noticed the time.
            try {
                Arrive(impl, a);
            } catch (const DescriptionError& e) {
                std::fprintf(stderr, "disk %d cannot arrive: %s: %s\n", a.disk, e.Place().c_str(), e.what());
            }
        } else {
            const int disk = departure->second;
            pending->departures.erase(departure);
            lock.unlock();
            Depart(impl, *pending, disk);
        }
    }
}

// Every check runs before anything changes. A taken disk number or letter fails here, and
// AssembleMachine runs the full description checks on the parts. Times are cleared, so plugged
// disks neither wait nor leave by themselves.
void PlugDevices(Machine& machine, const MachinePlan& original) {
    Machine::Impl& impl = machine.Internals();
    RunDueDeviceChanges(machine);
    MachinePlan plan = original;
    for (const DiskPlan& d : plan.disks)
        if (machine.FindDisk(d.number) != nullptr)
            Fail(d.place + ".number", "disk " + std::to_string(d.number) + " is already present");
    for (const VolumePlan& v : plan.volumes) {
        if (machine.FindVolume(v.letter) != nullptr)
            Fail(v.place + ".letter", std::string("volume ") + v.letter + ": is already present");
        if (v.disk >= 0 && std::none_of(plan.disks.begin(), plan.disks.end(),
                                        [&](const DiskPlan& d) { return d.number == v.disk; }))
            Fail(v.place + ".disk", "a plugged volume lies on a plugged disk or on none");
    }
    for (DiskPlan& d : plan.disks) d.hardware.arrivesAtMs = d.hardware.leavesAtMs = std::nullopt;

    // Build the disks and volumes apart, with every check of a description.
    MachinePlan parts = plan;
    // With an empty registry and an empty given tree, the assembly builds no nodes of its own; the
    // plan's nodes, or generated ones, go into the live tree below.
    parts.registry.clear();
    parts.deviceTree = DeviceTreePlan{};
    parts.deviceTree.given = true;
    std::shared_ptr<Machine> built = AssembleMachine(parts);
    Machine::Impl& builtImpl = built->Internals();

    // Nodes are entered before any disk moves over, so a node that does not fit throws while the
    // machine is still unchanged.
    EnterNodes(impl, plan, plan.deviceTree.nodes);

    DeviceChange change;
    for (auto& d : builtImpl.disks) {
        change.disks.push_back(d->Number());
        InsertDisk(impl, std::move(d));
    }
    builtImpl.disks.clear();
    for (auto& v : builtImpl.volumes) change.unitMask |= InsertVolume(impl, std::move(v));
    builtImpl.volumes.clear();
    // The built machine's temporary folders move to the live machine along with its disks and
    // volumes.
    impl.temporaryFolders.insert(impl.temporaryFolders.end(), builtImpl.temporaryFolders.begin(),
                                 builtImpl.temporaryFolders.end());
    builtImpl.temporaryFolders.clear();
    for (const DiskPlan& d : plan.disks) impl.deviceTree->SetStorage(d.number, FactsOf(d));
    impl.deviceTree->Notify(change);
}

// Due timed changes run first, so a disk whose departure has already passed is gone and this
// returns false.
bool UnplugDisk(Machine& machine, int number) {
    Machine::Impl& impl = machine.Internals();
    RunDueDeviceChanges(machine);
    return Depart(impl, *PendingOf(*impl.deviceTree), number);
}

// The nodes and storage facts are read before RemoveDisk drops them, and are given back unchanged
// on the way in.
bool ReplugDisk(Machine& machine, int number) {
    Machine::Impl& impl = machine.Internals();
    RunDueDeviceChanges(machine);
    DeviceTree& tree = *impl.deviceTree;
    const auto pending = PendingOf(tree);
    const auto at = std::find_if(impl.disks.begin(), impl.disks.end(),
                                 [&](const std::unique_ptr<Disk>& d) { return d->Number() == number; });
    // Returns false before any change when the disk is not present.
    if (at == impl.disks.end()) return false;
    std::vector<DeviceNodePlan> nodes = NodesOfDisk(tree, number);
    const std::optional<StorageFacts> facts = tree.Storage(number);

    // Out: the disk and its volumes leave the machine's lists, its nodes the tree.
    std::unique_ptr<Disk> disk;
    std::vector<std::unique_ptr<Volume>> volumes;
    DeviceChange removal;
    removal.arrival = false;
    removal.disks.push_back(number);
    {
        std::lock_guard<std::mutex> lock(pending->mutex);
        std::unique_lock<std::shared_mutex> lists(impl.listMutex);
        disk = std::move(*at);
        impl.disks.erase(at);
        for (auto v = impl.volumes.begin(); v != impl.volumes.end();) {
            if ((*v)->DiskNumber() == number) {
                removal.unitMask |= uint32_t{1} << ((*v)->Letter() - 'A');
                volumes.push_back(std::move(*v));
                v = impl.volumes.erase(v);
            } else {
                ++v;
            }
        }
    }
    // The removal is completed and heard before the power cycle and before the disk goes in again.
    tree.RemoveDisk(number);
    tree.Notify(removal);

    // Unplugged, the drive loses power.
    disk->Drive().PowerCycle();

    // In again: the same nodes, disk, volumes and storage facts.
    tree.AddNodes(nodes);
    // The same disk object goes back, with its volumes, under the same number and letters, so its
    // unit mask matches the removal's.
    DeviceChange arrival;
    arrival.disks.push_back(number);
    InsertDisk(impl, std::move(disk));
    for (auto& v : volumes) arrival.unitMask |= InsertVolume(impl, std::move(v));
    if (facts) tree.SetStorage(number, *facts);
    tree.Notify(arrival);
    return true;
}

// Listeners are kept by the machine's device tree; the returned id is what
// RemoveDeviceChangeListener takes.
int AddDeviceChangeListener(Machine& machine, std::function<void(const DeviceChange&)> listener) {
    return TreeOf(machine).AddListener(std::move(listener));
}

void RemoveDeviceChangeListener(Machine& machine, int id) { TreeOf(machine).RemoveListener(id); }

void AddDeviceChangeListenerOnce(Machine& machine, const void* key, std::function<void(const DeviceChange&)> listener) {
    TreeOf(machine).AddListenerOnce(key, std::move(listener));
}

}  // namespace sim
