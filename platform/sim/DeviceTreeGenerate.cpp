// The device tree of a machine whose description gives none, and the nodes of a hot-plugged disk
// that comes without its own: believable controllers of the in-box drivers, one node per disk
// named after its drive as Windows names it, and a volume node per volume on a disk.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/sim/DeviceTree.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/Util.h"

namespace sim {

namespace {

// Instance IDs of the generated controllers. The vendor numbers are inventions of this machine.
const char* const kAcpiHal = "ACPI_HAL\\PNP0C08\\0";
// Generated nodes hang below these two: the HAL node is entered at the root (empty parent), the
// PCI root sits under it, and every generated PCI controller takes the PCI root as its parent.
const char* const kPciRoot = "ACPI\\PNP0A08\\0";
const char* const kAhci = "PCI\\VEN_FACE&DEV_0A01&SUBSYS_0A011D00&REV_02\\3&21436425&0&FA";
const char* const kIdeController = "PCI\\VEN_FACE&DEV_0A02&SUBSYS_0A021D00&REV_02\\3&21436425&0&F9";
const char* const kEhci = "PCI\\VEN_FACE&DEV_0A04&SUBSYS_0A041D00&REV_02\\3&21436425&0&E8";
const char* const kRootHub = "USB\\ROOT_HUB20\\4&3a9c1b7&0";
const char* const kVolumeManager = "ROOT\\VOLMGR\\0000";
// A generated USB bridge reports this vendor and a product ID of kBridgeProduct plus the low byte
// of its disk number, so bridges of different disks differ.
constexpr uint16_t kBridgeVendor = 0xFE5A, kBridgeProduct = 0x1A00;
// Pci() writes these two into every generated PCI controller as its bus-type GUID and legacy bus
// type.
constexpr const char* kPciBusGuid = "{c8ebdfb0-b510-11d0-80e5-00a0c92542e3}";
constexpr uint32_t kPciBus = 5;

using util::Lower;

// Each byte is XORed into the 32-bit state, which is then multiplied, wrapping modulo 2^32. The
// result is printed as lower-case hex without leading zeros, so it is 1 to 8 characters. Equal
// input always gives equal text, so a disk's generated IDs stay the same for the same serial and
// number.
std::string Hash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", h);
    return buffer;
}

// A text for an instance ID: blanks and other unusable characters become '_', padded with '_'.
std::string IdText(const std::string& text, std::size_t width = 0) {
    // Letters, digits, '.' and '-' are kept and every other byte becomes '_'; the cast to unsigned
    // char keeps std::isalnum defined for bytes above 0x7F.
    std::string out;
    for (unsigned char c : text) out += (std::isalnum(c) != 0 || c == '.' || c == '-') ? static_cast<char>(c) : '_';
    // With a width the text is cut or padded to exactly that size, e.g. IdText("WD Blue", 10)
    // gives "WD_Blue___". A width of 0 leaves the length as it is.
    if (width != 0) {
        if (out.size() > width) out.resize(width);
        out.append(width - out.size(), '_');
    }
    return out;
}

// Only spaces are stripped, not tabs; an empty or all-space text gives "". For example, " AB  "
// gives "AB".
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Only the low 16 bits are printed, upper-case and zero-padded, so 0x61 gives "0061".
std::string Hex4(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFF);
    return buffer;
}

// Zero-padded to at least four digits: 3 gives "0003", and 12345 keeps all five.
std::string Number4(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", value);
    return buffer;
}

// Generator collects the nodes of one call. It takes the IDs, driver-key counters and SCSI ports
// already in use in `tree` and the plan, appends new nodes to out_ in an order where each parent
// comes before its children, and writes the SCSI address of each generated place back into the
// plan's disks. Run moves out_ away, so a Generator yields its nodes once.
class Generator {
public:
    // Existing instance IDs are kept in lower case so Exists skips controllers the tree already
    // has. Existing driver keys are noted so new keys continue after them.
    Generator(MachinePlan& plan, const DeviceTree* tree) : plan_(plan), tree_(tree) {
        if (tree_ != nullptr) {
            for (uint32_t h : tree_->Preorder()) {
                const auto node = tree_->Node(h);
                ids_.insert(Lower(node->data.instanceId));
                const auto driver = node->data.properties.find(devprop::kDriver);
                if (driver != node->data.properties.end()) NoteDriver(driver->second);
            }
            // HighestScsiPort gives -1 on a tree without storage facts, so new ports then start at
            // 0.
            nextPort_ = tree_->HighestScsiPort() + 1;
        }
        // Given addresses of the plan also reserve their port. For example, a tree's highest port
        // of 2 and a plan disk at port 4 make the first new port 5.
        for (const DiskPlan& d : plan_.disks)
            if (d.hardware.scsiAddress) nextPort_ = std::max(nextPort_, int{d.hardware.scsiAddress->port} + 1);
    }

    // Sorting pointers rather than copies keeps SetAddress writing into plan_.disks itself.
    // Sorting by number makes channels, targets, ports and driver keys follow disk number whatever
    // the plan order.
    std::vector<DeviceNodePlan> Run() {
        std::vector<DiskPlan*> disks;
        for (DiskPlan& d : plan_.disks) disks.push_back(&d);
        std::sort(disks.begin(), disks.end(), [](const DiskPlan* a, const DiskPlan* b) { return a->number < b->number; });
        // The platform nodes are added first so the PCI root, the parent of every controller,
        // comes before them in out_. Volumes come last.
        Platform();
        for (DiskPlan* d : disks) {
            switch (d->bus) {
            case BusType::Sata: SataDisk(*d); break;
            case BusType::Ide: IdeDisk(*d); break;
            case BusType::Usb: UsbDisk(*d); break;
            default: AdapterDisk(*d); break;
            }
        }
        Volumes();
        return std::move(out_);
    }

private:
    // The test is case-insensitive and covers both the tree's nodes and the nodes generated so
    // far.
    bool Exists(const std::string& id) const { return ids_.count(Lower(id)) != 0; }

    // The place text is what a DescriptionError from AddNodes names. The enumerator name is the ID
    // up to its first backslash, or the whole ID when it has none. The returned reference lasts
    // only until the next Add, since push_back may move out_'s elements.
    DeviceNodePlan& Add(const std::string& parent, const std::string& id) {
        DeviceNodePlan n;
        n.place = "generated node \"" + id + "\"";
        n.parent = parent;
        n.data.instanceId = id;
        const std::size_t slash = id.find('\\');
        n.data.properties[devprop::kEnumeratorName] = PropertyText(id.substr(0, slash));
        ids_.insert(Lower(id));
        out_.push_back(std::move(n));
        return out_.back();
    }

    // The driver value is read as text up to its first zero byte, e.g. "{class}\0003". The part
    // before the backslash, lower-cased, names a counter that is raised to the parsed index plus
    // one, here 4. A value without a backslash is ignored, and non-digits after it parse as 0.
    void NoteDriver(const DevProperty& driver) {
        const std::string text(driver.data.begin(), std::find(driver.data.begin(), driver.data.end(), 0));
        const std::size_t slash = text.find('\\');
        if (slash == std::string::npos) return;
        const int index = std::atoi(text.c_str() + slash + 1);
        int& next = drivers_[Lower(text.substr(0, slash))];
        next = std::max(next, index + 1);
    }

    // The device's class, class GUID, service and driver key ("{class}\0003").
    void Classify(DeviceNodePlan& n, const char* className, const char* classGuid, const char* service) {
        auto& p = n.data.properties;
        p[devprop::kClass] = PropertyText(className);
        p[devprop::kClassGuid] = PropertyText(classGuid);
        if (service != nullptr) p[devprop::kService] = PropertyText(service);
        // The counter is per class GUID and starts at 0 when nothing was noted, so the first three
        // disk nodes of a new tree get driver keys ending "\0000", "\0001" and "\0002".
        int& next = drivers_[classGuid];
        p[devprop::kDriver] = PropertyText(std::string(classGuid) + "\\" + Number4(next++));
        p[devprop::kConfigFlags] = PropertyNumber(0);
    }

    void Describe(DeviceNodePlan& n, const std::string& description, const std::string& manufacturer) {
        n.data.properties[devprop::kDeviceDesc] = PropertyText(description);
        n.data.properties[devprop::kMfg] = PropertyText(manufacturer);
    }

    // The hardware IDs are the full ID and the same ID cut before "&SUBSYS". The compatible IDs
    // are the class code and its first four characters.
    void Pci(DeviceNodePlan& n, int device, int function, const std::string& hardwareId, const char* classCode) {
        auto& p = n.data.properties;
        p[devprop::kHardwareId] = PropertyList({hardwareId, hardwareId.substr(0, hardwareId.find("&SUBSYS"))});
        p[devprop::kCompatibleIds] =
            PropertyList({std::string("PCI\\CC_") + classCode, std::string("PCI\\CC_") + std::string(classCode).substr(0, 4)});
        p[devprop::kLocationInformation] = PropertyText("PCI bus 0, device " + std::to_string(device) + ", function " +
                                                        std::to_string(function));
        p[devprop::kBusNumber] = PropertyNumber(0);
        // The device goes in the high 16 bits and the function in the low ones: device 31,
        // function 2 gives 0x1F0002.
        p[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(device << 16 | function));
        p[devprop::kBusTypeGuid] = PropertyGuid(kPciBusGuid);
        p[devprop::kLegacyBusType] = PropertyNumber(kPciBus);
        p[devprop::kCapabilities] = PropertyNumber(0x00000060);
        // The PDO number is device*8+function, so device 31, function 2 gives
        // "\Device\NTPNP_PCI0250".
        p[devprop::kPhysicalDeviceObjectName] = PropertyText("\\Device\\NTPNP_PCI" + Number4(device * 8 + function));
    }

    // Each platform node is made only when missing, so a hot plug into an assembled tree adds
    // none. Any architecture other than "x86" gets the x64 description.
    void Platform() {
        if (!Exists(kAcpiHal)) {
            DeviceNodePlan& hal = Add("", kAcpiHal);
            Classify(hal, "Computer", guids::kComputerClass, nullptr);
            Describe(hal, plan_.version.architecture == "x86" ? "ACPI x86-based PC" : "ACPI x64-based PC",
                     "(Standard computers)");
        }
        if (!Exists(kPciRoot)) {
            DeviceNodePlan& pci = Add(kAcpiHal, kPciRoot);
            Classify(pci, "System", guids::kSystemClass, "pci");
            Describe(pci, "PCI Express Root Complex", "(Standard system devices)");
            pci.data.properties[devprop::kHardwareId] = PropertyList({"ACPI\\PNP0A08", "*PNP0A08"});
        }
    }

    // Hands out ports above every port seen in the tree, the plan and earlier calls, so generated
    // places never share a port by accident.
    int NewPort() { return nextPort_++; }

    // A disk that already has an address keeps it untouched. Port and target are cut to 8 bits.
    void SetAddress(DiskPlan& d, int port, int target) {
        if (d.hardware.scsiAddress) return;
        ScsiAddressPlan a;
        a.port = static_cast<uint8_t>(port);
        a.target = static_cast<uint8_t>(target);
        d.hardware.scsiAddress = a;
    }

    // Counts every child the tree's node already has plus the generated nodes naming `id` as
    // parent, compared without case. IdeDisk and AdapterDisk use the count as the next free
    // target.
    size_t ChildrenOf(const std::string& id) const {
        size_t count = 0;
        if (tree_ != nullptr) {
            if (const uint32_t h = tree_->Locate(id)) count += tree_->Node(h)->children.size();
        }
        for (const DeviceNodePlan& n : out_)
            if (Lower(n.parent) == Lower(id)) ++count;
        return count;
    }

    // An ATA disk node: IDE enumerator, named after its model and firmware revision.
    DeviceNodePlan& AtaDiskNode(const std::string& parent, const DiskPlan& d, int port, int target) {
        const std::string model = IdText(d.drive.model, 40), firmware = IdText(d.drive.firmware, 8);
        const std::string id = "IDE\\Disk" + model + firmware + "\\5&" + Hash(d.drive.serial + std::to_string(d.number)) +
                               "&0&0." + std::to_string(target) + ".0";
        DeviceNodePlan& n = Add(parent, id);
        DiskNode(n, d, d.drive.model + " ATA Device");
        auto& p = n.data.properties;
        p[devprop::kHardwareId] = PropertyList({"IDE\\Disk" + model + firmware, "IDE\\" + model + firmware,
                                                "IDE\\Disk" + model, model + firmware, "GenDisk"});
        p[devprop::kCompatibleIds] = PropertyList({"GenDisk"});
        p[devprop::kLocationInformation] = PropertyText("0");
        p[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(target));
        // For example, port 2, target 0 of disk 0 gives "\Device\Ide\IdeDeviceP2T0L0-1".
        p[devprop::kPhysicalDeviceObjectName] =
            PropertyText("\\Device\\Ide\\IdeDeviceP" + std::to_string(port) + "T" + std::to_string(target) + "L0-" +
                         std::to_string(d.number + 1));
        return n;
    }

    // data.disk marks this node as the disk node of d.number. The channels, bridges and volumes
    // that belong to a disk use partOfDisk instead.
    void DiskNode(DeviceNodePlan& n, const DiskPlan& d, const std::string& friendlyName) {
        Classify(n, "DiskDrive", guids::kDiskDriveClass, "disk");
        Describe(n, "Disk drive", "(Standard disk drives)");
        auto& p = n.data.properties;
        p[devprop::kFriendlyName] = PropertyText(friendlyName);
        p[devprop::kCapabilities] = PropertyNumber(0x00000010);
        p[devprop::kUpperFilters] = PropertyList({"PartMgr"});
        n.data.disk = d.number;
    }

    // The AHCI controller is made once. Each SATA disk then gets a channel of its own, marked part
    // of the disk, and sits on it at target 0.
    void SataDisk(DiskPlan& d) {
        if (!Exists(kAhci)) {
            DeviceNodePlan& c = Add(kPciRoot, kAhci);
            Classify(c, "hdc", guids::kHdcClass, "msahci");
            Describe(c, "Standard AHCI 1.0 Serial ATA Controller", "(Standard AHCI 1.0 Serial ATA Controller)");
            Pci(c, 31, 2, "PCI\\VEN_FACE&DEV_0A01&SUBSYS_0A011D00&REV_02", "010601");
            c.data.allocated = std::vector<ResourcePlan>{{restype::kIrq, 19, 19, 0, 0},
                                                         {restype::kMemory, 0xF7E16000, 0xF7E167FF, kMemoryFlags32, 0}};
        }
        // The first channel number that has no node yet: with channels 0 and 1 present, the next
        // disk gets channel 2.
        int channel = 0;
        while (Exists("PCIIDE\\IDECHANNEL\\4&2617aeae&0&" + std::to_string(channel))) ++channel;
        const std::string channelId = "PCIIDE\\IDECHANNEL\\4&2617aeae&0&" + std::to_string(channel);
        DeviceNodePlan& ch = Add(kAhci, channelId);
        Classify(ch, "hdc", guids::kHdcClass, "atapi");
        Describe(ch, "ATA Channel " + std::to_string(channel), "(Standard IDE ATA/ATAPI controllers)");
        ch.data.properties[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(channel));
        ch.data.properties[devprop::kLocationInformation] = PropertyText("Channel " + std::to_string(channel));
        ch.data.partOfDisk = d.number;
        // A disk with a given address keeps its own port; otherwise a new one is taken, and
        // SetAddress then records it.
        const int port = d.hardware.scsiAddress ? d.hardware.scsiAddress->port : NewPort();
        SetAddress(d, port, 0);
        DeviceNodePlan& disk = AtaDiskNode(channelId, d, port, 0);
        disk.data.properties[devprop::kUiNumber] = PropertyNumber(static_cast<uint32_t>(channel));
    }

    // Making the controller also makes channels 0 and 1 with their resources. A controller found
    // in the tree may lack channels, which the loop below then makes.
    void IdeDisk(DiskPlan& d) {
        if (!Exists(kIdeController)) {
            DeviceNodePlan& c = Add(kPciRoot, kIdeController);
            Classify(c, "hdc", guids::kHdcClass, "pciide");
            Describe(c, "Standard Dual Channel PCI IDE Controller", "(Standard IDE ATA/ATAPI controllers)");
            Pci(c, 31, 1, "PCI\\VEN_FACE&DEV_0A02&SUBSYS_0A021D00&REV_02", "01018A");
            c.data.allocated = std::vector<ResourcePlan>{{restype::kIo, 0xFF00, 0xFF0F, kPortFlags, 0}};
            // Each channel gets an 8-port command block from its base (0x1F0 to 0x1F7 for channel
            // 0), a single control port and one interrupt.
            const uint64_t command[2] = {0x1F0, 0x170}, control[2] = {0x3F6, 0x376}, irq[2] = {14, 15};
            for (int i = 0; i < 2; ++i) {
                DeviceNodePlan& ch = Add(kIdeController, "PCIIDE\\IDECHANNEL\\4&1e9a2f11&0&" + std::to_string(i));
                Classify(ch, "hdc", guids::kHdcClass, "atapi");
                Describe(ch, i == 0 ? "Primary IDE Channel" : "Secondary IDE Channel",
                         "(Standard IDE ATA/ATAPI controllers)");
                ch.data.properties[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(i));
                ch.data.properties[devprop::kLocationInformation] =
                    PropertyText(i == 0 ? "Primary Channel" : "Secondary Channel");
                ch.data.allocated = std::vector<ResourcePlan>{{restype::kIo, command[i], command[i] + 7, kPortFlags, 0},
                                                              {restype::kIo, control[i], control[i], kPortFlags, 0},
                                                              {restype::kIrq, irq[i], irq[i], 0, 0}};
            }
        }
        // The first free place: primary master, primary slave, secondary master, ...
        int channel = 0;
        size_t onChannel = 0;
        // The walk stops at the first channel with fewer than two children. For example, if
        // channel 0 holds two disks and channel 1 one, the disk goes to channel 1 as target 1.
        for (;; ++channel) {
            const std::string channelId = "PCIIDE\\IDECHANNEL\\4&1e9a2f11&0&" + std::to_string(channel);
            if (!Exists(channelId)) {
                DeviceNodePlan& ch = Add(kIdeController, channelId);
                Classify(ch, "hdc", guids::kHdcClass, "atapi");
                Describe(ch, "IDE Channel", "(Standard IDE ATA/ATAPI controllers)");
                ch.data.properties[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(channel));
            }
            onChannel = ChildrenOf(channelId);
            if (onChannel < 2) break;
        }
        const int target = static_cast<int>(onChannel);
        // Disks placed on the same channel during one call share its port. A disk's own given port
        // is used only when the channel has none yet in this call.
        const auto known = idePorts_.find(channel);
        const int port = known != idePorts_.end() ? known->second
                         : d.hardware.scsiAddress ? int{d.hardware.scsiAddress->port}
                                                  : NewPort();
        idePorts_[channel] = port;
        SetAddress(d, port, target);
        DeviceNodePlan& disk =
            AtaDiskNode("PCIIDE\\IDECHANNEL\\4&1e9a2f11&0&" + std::to_string(channel), d, port, target);
        disk.data.properties[devprop::kUiNumber] = PropertyNumber(static_cast<uint32_t>(target));
    }

    // One adapter is made per bus kind, and every disk of that kind goes under it with one shared
    // port, as targets 0, 1, 2, and so on.
    void AdapterDisk(DiskPlan& d) {
        struct Kind {
            BusType bus;
            const char* device;
            const char* service;
            const char* description;
        };
        static const Kind kinds[] = {
            // A SCSI disk is an ATA drive behind the SCSI miniport of an ATA controller (the one
            // that carries "CMD_IDE " requests), which the discovery code knows by its service.
            {BusType::Scsi, "0A03", "SI3124", "SCSI Host Adapter"},
            {BusType::Sas, "0A05", "sashba", "SAS Host Bus Adapter"},
            {BusType::Raid, "0A06", "raidhba", "RAID Controller"},
            {BusType::Iscsi, "0A07", "msiscsi", "iSCSI Initiator"},
            {BusType::Nvme, "0A08", "stornvme", "Standard NVM Express Controller"},
            {BusType::Other, "0A09", "storport", "Storage Controller"},
        };
        // When no entry matches the bus, the SCSI entry (the first) is used; with several matches
        // the last one wins.
        const Kind* kind = &kinds[0];
        for (const Kind& k : kinds)
            if (k.bus == d.bus) kind = &k;
        // The ID is built from the device code: "0A05" gives
        // "PCI\VEN_FACE&DEV_0A05&SUBSYS_0A051D00&REV_01\4&1c3a7e2f&0&0005".
        const std::string adapterId = std::string("PCI\\VEN_FACE&DEV_") + kind->device + "&SUBSYS_" + kind->device +
                                      "1D00&REV_01\\4&1c3a7e2f&0&00" + std::string(kind->device).substr(2);
        if (!Exists(adapterId)) {
            DeviceNodePlan& c = Add(kPciRoot, adapterId);
            Classify(c, "SCSIAdapter", guids::kScsiAdapterClass, kind->service);
            Describe(c, kind->description, "(Standard storage controllers)");
            // The PCI device number is 2 plus the entry's index, so the SAS adapter is device 3.
            Pci(c, 2 + static_cast<int>(kind - kinds), 0,
                std::string("PCI\\VEN_FACE&DEV_") + kind->device + "&SUBSYS_" + kind->device + "1D00&REV_01", "010700");
            c.data.allocated = std::vector<ResourcePlan>{{restype::kIrq, 16, 16, 0, 0},
                                                         {restype::kMemory, 0xF7C00000, 0xF7C03FFF, kMemoryFlags32, 0}};
        }
        const auto known = adapterPorts_.find(adapterId);
        const int port = known != adapterPorts_.end() ? known->second
                         : d.hardware.scsiAddress ? int{d.hardware.scsiAddress->port}
                                                  : NewPort();
        adapterPorts_[adapterId] = port;
        // The target is the adapter's child count before this disk is added, so the first disk is
        // 0.
        const int target = static_cast<int>(ChildrenOf(adapterId));
        SetAddress(d, port, target);
        // The storage facts are derived here only for the inquiry vendor and product that name the
        // node; they are not stored.
        const StorageFacts f = DeriveStorage(d.bus, d.drive.model, d.drive.firmware, d.drive.serial, d.hardware, d.number);
        const std::string vendor = Trimmed(f.vendor.value_or("")), product = Trimmed(f.product.value_or(""));
        char unit[16];
        // The target fills the middle byte of the unit text: target 3 gives "00000300".
        std::snprintf(unit, sizeof unit, "0000%02X00", target & 0xFF);
        const std::string id = "SCSI\\Disk&Ven_" + IdText(vendor) + "&Prod_" + IdText(product) + "\\5&" +
                               Hash(d.drive.serial + std::to_string(d.number)) + "&0&" + unit;
        DeviceNodePlan& n = Add(adapterId, id);
        DiskNode(n, d, vendor + " " + product + " SCSI Disk Device");
        auto& p = n.data.properties;
        p[devprop::kHardwareId] = PropertyList({"SCSI\\Disk" + IdText(vendor, 8) + IdText(product, 16),
                                                "SCSI\\Disk" + IdText(vendor, 8), "SCSI\\Disk", "GenDisk"});
        p[devprop::kCompatibleIds] = PropertyList({"SCSI\\Disk", "SCSI\\RAW"});
        p[devprop::kLocationInformation] =
            PropertyText("Bus Number 0, Target Id " + std::to_string(target) + ", LUN 0");
        p[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(target));
        p[devprop::kUiNumber] = PropertyNumber(static_cast<uint32_t>(target));
    }

    // The root hub new USB devices go to: the first root hub of the machine, else a generated one.
    std::string RootHub() {
        // The first node in tree order that has a hub and whose parent is a USB controller is
        // used, with its port count. Node(0) for a parentless node gives null, which the parent
        // check handles.
        if (tree_ != nullptr) {
            for (uint32_t h : tree_->Preorder()) {
                const auto node = tree_->Node(h);
                const auto parent = tree_->Node(node->parent);
                if (node->data.usbHub && parent && parent->data.usbController) {
                    hubPorts_ = node->data.usbHub->ports;
                    return node->data.instanceId;
                }
            }
        }
        // Without such a hub, an EHCI controller and a six-port root hub are generated once per
        // call and reused by later USB disks.
        if (!Exists(kEhci)) {
            DeviceNodePlan& c = Add(kPciRoot, kEhci);
            Classify(c, "USB", guids::kUsbClass, "usbehci");
            Describe(c, "Standard Enhanced PCI to USB Host Controller", "(Standard USB Host Controller)");
            Pci(c, 29, 0, "PCI\\VEN_FACE&DEV_0A04&SUBSYS_0A041D00&REV_02", "0C0320");
            c.data.allocated = std::vector<ResourcePlan>{{restype::kIrq, 23, 23, 0, 0},
                                                         {restype::kMemory, 0xF7E17000, 0xF7E173FF, kMemoryFlags32, 0}};
            c.data.usbController = UsbControllerPlan{};
            DeviceNodePlan& hub = Add(kEhci, kRootHub);
            Classify(hub, "USB", guids::kUsbClass, "usbhub");
            Describe(hub, "USB Root Hub", "(Standard USB Host Controller)");
            hub.data.properties[devprop::kHardwareId] = PropertyList({"USB\\ROOT_HUB20&VIDFACE&PID0A04", "USB\\ROOT_HUB20"});
            hub.data.properties[devprop::kCapabilities] = PropertyNumber(0x00000044);
            UsbHubPlan plan;
            plan.ports = 6;
            hub.data.usbHub = plan;
        }
        // When the hub was generated earlier in this call it is already in out_, so its port count
        // is read back from there.
        hubPorts_ = 6;
        for (const DeviceNodePlan& n : out_)
            if (n.data.instanceId == kRootHub && n.data.usbHub) hubPorts_ = n.data.usbHub->ports;
        return kRootHub;
    }

    // The disk takes the lowest port, counting from 1, that no USB device under the hub uses in
    // the tree or among the generated nodes. When all six ports of a six-port hub are taken, port
    // 7 is past the end and the description error names the disk.
    void UsbDisk(DiskPlan& d) {
        const std::string hub = RootHub();
        std::set<int> used;
        if (tree_ != nullptr) {
            if (const uint32_t h = tree_->Locate(hub)) {
                for (uint32_t c : tree_->Node(h)->children) {
                    const auto child = tree_->Node(c);
                    if (child->data.usbDevice) used.insert(child->data.usbDevice->port);
                }
            }
        }
        for (const DeviceNodePlan& n : out_)
            if (Lower(n.parent) == Lower(hub) && n.data.usbDevice) used.insert(n.data.usbDevice->port);
        int port = 1;
        while (used.count(port) != 0) ++port;
        if (port > hubPorts_) throw DescriptionError(d.place, "the USB root hub has no free port for the disk");

        const StorageFacts f = DeriveStorage(d.bus, d.drive.model, d.drive.firmware, d.drive.serial, d.hardware, d.number);
        const std::string vendor = Trimmed(f.vendor.value_or("")), product = Trimmed(f.product.value_or("")),
                          revision = Trimmed(f.revision.value_or(""));
        // An empty serial becomes "0000000" plus the disk number, e.g. "00000003" for disk 3, so
        // the bridge ID still has an instance part. The USB device's own serial keeps the plain
        // value, even when it is empty.
        const std::string serial = IdText(d.drive.serial.empty() ? "0000000" + std::to_string(d.number) : d.drive.serial);
        // Disk 3 gives product 0x1A03 and "VID_FE5A&PID_1A03"; disk 259 wraps to the same product
        // ID.
        const uint16_t productId = static_cast<uint16_t>(kBridgeProduct + (d.number & 0xFF));
        const std::string vidPid = "VID_" + Hex4(kBridgeVendor) + "&PID_" + Hex4(productId);

        DeviceNodePlan& bridge = Add(hub, "USB\\" + vidPid + "\\" + serial);
        Classify(bridge, "USB", guids::kUsbClass, "USBSTOR");
        Describe(bridge, "USB Mass Storage Device", "Compatible USB storage device");
        auto& bp = bridge.data.properties;
        bp[devprop::kHardwareId] = PropertyList({"USB\\" + vidPid + "&REV_0100", "USB\\" + vidPid});
        bp[devprop::kCompatibleIds] =
            PropertyList({"USB\\Class_08&SubClass_06&Prot_50", "USB\\Class_08&SubClass_06", "USB\\Class_08"});
        bp[devprop::kLocationInformation] = PropertyText("Port_#" + Number4(port) + ".Hub_#0001");
        bp[devprop::kAddress] = PropertyNumber(static_cast<uint32_t>(port));
        bp[devprop::kCapabilities] = PropertyNumber(0x00000094);
        bp[devprop::kPhysicalDeviceObjectName] = PropertyText("\\Device\\USBPDO-" + std::to_string(4 + d.number));
        bridge.data.status |= kStatusRemovable;
        bridge.data.partOfDisk = d.number;
        UsbDevicePlan usb;
        usb.port = port;
        usb.vendorId = kBridgeVendor;
        usb.productId = productId;
        usb.manufacturer = vendor;
        usb.product = product;
        usb.serial = d.drive.serial;
        usb.function = "massStorage";
        bridge.data.usbDevice = usb;

        // Behind the bridge the disk is always target 0, on its given port or a new one.
        const int scsiPort = d.hardware.scsiAddress ? d.hardware.scsiAddress->port : NewPort();
        SetAddress(d, scsiPort, 0);
        // The inquiry text is 8+16+4 = 28 characters. Its first 25 characters cover vendor,
        // product and the first character of the revision.
        const std::string inquiry = IdText(vendor, 8) + IdText(product, 16) + IdText(revision, 4);
        DeviceNodePlan& n = Add(bridge.data.instanceId, "USBSTOR\\Disk&Ven_" + IdText(vendor) + "&Prod_" +
                                                            IdText(product) + "&Rev_" + IdText(revision) + "\\" +
                                                            serial + "&0");
        DiskNode(n, d, vendor + " " + product + " USB Device");
        auto& p = n.data.properties;
        p[devprop::kHardwareId] = PropertyList({"USBSTOR\\Disk" + inquiry, "USBSTOR\\Disk" + IdText(vendor, 8) +
                                                IdText(product, 16), "USBSTOR\\Disk" + IdText(vendor, 8),
                                                "USBSTOR\\" + inquiry.substr(0, 25), inquiry.substr(0, 25),
                                                "USBSTOR\\GenDisk", "GenDisk"});
        p[devprop::kCompatibleIds] = PropertyList({"USBSTOR\\Disk", "USBSTOR\\RAW"});
        p[devprop::kAddress] = PropertyNumber(0);
        // Only the last two hex digits are kept: disk 3 gives 0x63, "0063", then "63", so the name
        // is "\Device\00000063".
        p[devprop::kPhysicalDeviceObjectName] = PropertyText("\\Device\\000000" + Hex4(0x60 + d.number).substr(2));
        n.data.status |= kStatusRemovable;
    }

    // Volumes with a negative disk number get no node. The volume manager is made at the root only
    // when some volume has a disk.
    void Volumes() {
        for (const VolumePlan& v : plan_.volumes) {
            if (v.disk < 0) continue;
            if (!Exists(kVolumeManager)) {
                DeviceNodePlan& m = Add("", kVolumeManager);
                Classify(m, "System", guids::kSystemClass, "volmgr");
                Describe(m, "Volume Manager", "(Standard system devices)");
            }
            // The ID depends only on the disk number and the drive letter, so running again after
            // a hot plug finds existing volumes and skips them.
            const std::string id = "STORAGE\\VOLUME\\1&30a96598&0&SIGNATURE" + Hash(std::to_string(v.disk) + "-disk") +
                                   "OFFSET100000LENGTH" + Hash(std::string(1, v.letter) + "-volume");
            if (Exists(id)) continue;
            DeviceNodePlan& n = Add(kVolumeManager, id);
            Classify(n, "Volume", guids::kVolumeClass, "volsnap");
            Describe(n, "Generic volume", "(Standard volume)");
            n.data.volume = v.letter;
            // partOfDisk ties the volume to its disk, so RemoveDisk takes it away with the disk.
            n.data.partOfDisk = v.disk;
        }
    }

    MachinePlan& plan_;
    const DeviceTree* tree_;
    // Lower-case instance IDs of the tree and of every node generated so far.
    std::set<std::string> ids_;
    std::map<std::string, int> drivers_;       // class GUID → next driver key index
    std::map<int, int> idePorts_;               // IDE channel → SCSI port
    std::map<std::string, int> adapterPorts_;   // adapter → SCSI port
    // The next SCSI port NewPort hands out.
    int nextPort_ = 0;
    // The port count of the hub RootHub last chose.
    int hubPorts_ = 6;
    std::vector<DeviceNodePlan> out_;
};

}  // namespace

// Each call uses a fresh Generator, so nothing carries over between calls except through `tree`
// and the addresses written into `plan`.
std::vector<DeviceNodePlan> GenerateDeviceNodes(MachinePlan& plan, const DeviceTree* tree) {
    return Generator(plan, tree).Run();
}

}  // namespace sim
