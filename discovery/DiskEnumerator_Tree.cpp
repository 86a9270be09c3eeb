// DiskEnumerator: the copy of the configuration-manager device tree, its 25 labelled properties
// per node, and the disk detection during the walk (a controller's disks are handed to
// AddDiskDrive once everything below the controller has been walked).
#include <cstring>

#include "discovery/ClassImage.h"
#include "discovery/DiskEnumerator.h"

namespace {

// The labels of the 25 properties and, for positions 3 to 24, the property each one reads.
struct PropertyLabel {
    const char* label;
    uint32_t property;
};
const PropertyLabel kLabels[NodeProperty::Count] = {
    {"Device Instance: ", 0},
    {"Status: ", 0},
    {"Problem: ", 0},
    {"Service: ", CM_DRP_SERVICE},
    {"Capabilities: ", CM_DRP_CAPABILITIES},
    {"Config Flags: ", CM_DRP_CONFIGFLAGS},
    {"Manufacturer: ", CM_DRP_MFG},
    {"Class: ", CM_DRP_CLASS},
    {"Hardware IDs: ", CM_DRP_HARDWAREID},
    {"Compatible IDs: ", CM_DRP_COMPATIBLEIDS},
    {"Class Guid: ", CM_DRP_CLASSGUID},
    {"Location: ", CM_DRP_LOCATION_INFORMATION},
    {"Bus number: ", CM_DRP_BUSNUMBER},
    {"Enumerator name: ", CM_DRP_ENUMERATOR_NAME},
    {"Description: ", CM_DRP_DEVICEDESC},
    {"Friendly name: ", CM_DRP_FRIENDLYNAME},
    {"Driver: ", CM_DRP_DRIVER},
    {"Physical Object Name: ", CM_DRP_PHYSICAL_DEVICE_OBJECT_NAME},
    {"UI number: ", CM_DRP_UI_NUMBER},
    {"Upper filters: ", CM_DRP_UPPERFILTERS},
    {"Lower filters: ", CM_DRP_LOWERFILTERS},
    {"Bustype GUID: ", CM_DRP_BUSTYPEGUID},
    {"Legacy bus type: ", CM_DRP_LEGACYBUSTYPE},
    {"Device type: ", CM_DRP_DEVTYPE},
    {"Device Address: ", CM_DRP_ADDRESS},
};

// Ends the machine connection of a tree build, also when the walk ends by an exception.
class Connection {
public:
    explicit Connection(HMACHINE& machine) : machine_(machine) {}
    ~Connection() {
        if (machine_ != nullptr) CM_Disconnect_Machine(machine_);
        machine_ = nullptr;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

private:
    HMACHINE& machine_;
};

// The text of `length` bytes up to the first zero byte among them.
std::string TextOf(const char* bytes, size_t length) { return std::string(bytes, strnlen(bytes, length)); }

}  // namespace

void DiskEnumerator::ClearDeviceTree(_DEVICE_NODE& node) {
    node.Name.clear();
    node.Properties.clear();
    for (_DEVICE_NODE& child : node.Children) ClearDeviceTree(child);
    node.Children.clear();
}

void DiskEnumerator::BuildDeviceTree() {
    ClearDeviceTree(RootNode);
    RootNode.DevInst = 0;
    RootNode.ParentDevInst = 0;
    RootNode.Parent = nullptr;
    RootNode.ClassImageIndex = -1;

    // "\\" and the computer name; a name that cannot be read leaves no stale text behind and
    // the connection goes to the local machine.
    std::memset(MachineName, 0, sizeof MachineName);
    MachineName[0] = '\\';
    MachineName[1] = '\\';
    DWORD size = sizeof MachineName - 2;
    const bool named = GetComputerNameA(MachineName + 2, &size) != FALSE;
    if (!named) std::memset(MachineName, 0, sizeof MachineName);

    Machine = nullptr;
    if (CM_Connect_MachineA(named ? MachineName : nullptr, &Machine) != CR_SUCCESS) {
        Machine = nullptr;
        return;
    }
    Connection connection(Machine);

    DEVINST root = 0;
    if (CM_Locate_DevNode_ExA(&root, nullptr, 0, Machine) != CR_SUCCESS) return;
    RootNode.DevInst = root;
    RootNode.Name = TextOf(MachineName + 2, sizeof MachineName - 2);
    ReadNodeProperties(root, RootNode.Properties);

    WalkedNodes.clear();
    WalkedNodes.insert(root);
    WalkDepth = 1;
    DEVINST first = 0;
    if (CM_Get_Child_Ex(&first, root, 0, Machine) == CR_SUCCESS) {
        WalkDeviceNodes(root, first, &RootNode, RootNode.Children);
    }
}

void DiskEnumerator::WalkDeviceNodes(uint32_t parentDevInst, uint32_t firstDevInst, _DEVICE_NODE* parentNode,
                                     std::vector<_DEVICE_NODE>& list) {
    _DEVICE_NODE node;
    DEVINST current = firstDevInst;
    for (bool more = true; more;) {
        // A node met before ends the walk of this level: the configuration manager's tree
        // cannot hold one twice, so the answers would lead round in a circle.
        if (!WalkedNodes.insert(current).second) break;
        DEVINST next = 0;
        more = CM_Get_Sibling_Ex(&next, current, 0, Machine) == CR_SUCCESS;

        char guid[40] = {};
        ULONG length = sizeof guid - 1;
        ULONG type = 0;
        const bool classKnown =
            CM_Get_DevNode_Registry_Property_ExA(current, CM_DRP_CLASSGUID, &type, guid, &length, 0, Machine) ==
            CR_SUCCESS;
        node.DevInst = current;
        node.ParentDevInst = parentDevInst;
        node.Parent = parentNode;
        node.Name = GetNodeName(current);
        if (classKnown) {
            node.ClassImageIndex = discovery::ClassImageIndexOf(ClassImageList, guid);
            ReadNodeProperties(current, node.Properties);
        } else {
            node.ClassImageIndex = -1;
            ReadBasicNodeProperties(current, node.Properties);
        }
        list.push_back(node);
        // Nothing is added to `list` while the walk stands below this node, so the reference
        // and the children's parent pointer stay valid there.
        _DEVICE_NODE& appended = list.back();

        DEVINST child = 0;
        if (WalkDepth < kDeviceTreeDepthLimit && CM_Get_Child_Ex(&child, current, 0, Machine) == CR_SUCCESS) {
            ++WalkDepth;
            WalkDeviceNodes(current, child, &appended, appended.Children);
            --WalkDepth;
        }

        // The node's subtree is complete: its disk children go to AddDiskDrive, in order.
        for (size_t i = 0; i < appended.Children.size(); ++i) {
            const std::vector<_DEVICE_PROPERTIES>& p = appended.Children[i].Properties;
            const AnsiString className = AnsiUpperCase(Trim(AnsiString(p.at(NodeProperty::Class).Value)));
            const AnsiString service = AnsiUpperCase(Trim(AnsiString(p.at(NodeProperty::Service).Value)));
            if (className == "DISKDRIVE" && (service == "DISK" || service == "SFFDISK")) {
                AddDiskDrive(appended, static_cast<int>(i));
            }
        }

        node.DevInst = 0;
        node.ParentDevInst = 0;
        node.Parent = nullptr;
        node.Name.clear();
        node.Properties.clear();
        node.Children.clear();
        node.ClassImageIndex = -1;
        current = next;
    }
}

std::string DiskEnumerator::GetNodeName(uint32_t devInst) {
    char name[460];
    for (ULONG property : {CM_DRP_FRIENDLYNAME, CM_DRP_DEVICEDESC}) {
        std::memset(name, 0, sizeof name);
        ULONG length = sizeof name - 1;
        ULONG type = 0;
        if (CM_Get_DevNode_Registry_Property_ExA(devInst, property, &type, name, &length, 0, Machine) == CR_SUCCESS) {
            return TextOf(name, length < sizeof name ? length : sizeof name);
        }
    }
    return "Unknown Device";
}

namespace {

// Positions 0 to 2: the instance ID and the status, or their failure texts.
void ReadIdentity(uint32_t devInst, HMACHINE machine, std::vector<_DEVICE_PROPERTIES>& properties) {
    char id[460] = {};
    if (CM_Get_Device_ID_ExA(devInst, id, sizeof id - 1, 0, machine) == CR_SUCCESS) {
        properties.push_back({kLabels[0].label, TextOf(id, sizeof id), 1});
    } else {
        properties.push_back({kLabels[0].label, "Fail to retrieve Device ID", 0});
    }
    ULONG status = 0, problem = 0;
    if (CM_Get_DevNode_Status_Ex(&status, &problem, devInst, 0, machine) == CR_SUCCESS) {
        properties.push_back({kLabels[1].label, Format("0x%08x", status).str(), 1});
        properties.push_back({kLabels[2].label, Format("0x%08x", problem).str(), 1});
    } else {
        properties.push_back({kLabels[1].label, "Fail to retrieve Device Status", 0});
        properties.push_back({kLabels[2].label, "Fail to retrieve Device Problem", 0});
    }
}

}  // namespace

void DiskEnumerator::ReadNodeProperties(uint32_t devInst, std::vector<_DEVICE_PROPERTIES>& properties) {
    ReadIdentity(devInst, Machine, properties);
    for (int i = NodeProperty::Service; i < NodeProperty::Count; ++i) {
        _DEVICE_PROPERTIES entry;
        entry.Name = kLabels[i].label;
        entry.Value = ReadRegistryProperty(devInst, kLabels[i].property, entry.Valid);
        properties.push_back(entry);
    }
}

void DiskEnumerator::ReadBasicNodeProperties(uint32_t devInst, std::vector<_DEVICE_PROPERTIES>& properties) {
    ReadIdentity(devInst, Machine, properties);
    for (int i = NodeProperty::Service; i < NodeProperty::Count; ++i) properties.push_back({kLabels[i].label, " ", 0});
}

std::string DiskEnumerator::ReadRegistryProperty(uint32_t devInst, uint32_t property, uint8_t& valid) {
    char buffer[1024] = {};
    ULONG length = sizeof buffer;
    ULONG type = 0;
    valid = 0;
    if (CM_Get_DevNode_Registry_Property_ExA(devInst, property, &type, buffer, &length, 0, Machine) != CR_SUCCESS) {
        return "";
    }
    // Only the bytes the property has are read, whatever its type claims.
    const size_t size = length < sizeof buffer ? length : sizeof buffer;
    switch (type) {
    case REG_SZ:
        valid = 1;
        return TextOf(buffer, size);
    case REG_DWORD: {
        uint32_t value = 0;
        std::memcpy(&value, buffer, sizeof value);
        valid = 1;
        return Format("0x%08x", value).str();
    }
    case REG_MULTI_SZ: {
        std::string text;
        size_t at = 0;
        bool firstElement = true;
        while (at < size && buffer[at] != '\0') {
            const std::string element = TextOf(buffer + at, size - at);
            if (!firstElement) text += ",";
            text += element;
            firstElement = false;
            at += element.size() + 1;
        }
        valid = 1;
        return text;
    }
    default:
        return TextOf(buffer, size);
    }
}
