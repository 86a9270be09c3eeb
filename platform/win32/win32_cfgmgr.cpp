// The configuration manager (CM_) as a view of the machine's device tree: device nodes by handle
// (DEVINST), their instance IDs, status and typed properties, re-enumeration, and the allocated
// and boot configurations with their resource descriptors. The _Ex forms take a machine handle
// from CM_Connect_MachineA (null: the local machine). Results are CONFIGRET codes; the last error
// is left alone, as Windows leaves it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sim/HotPlug.h"
#include "platform/win32/win32_setup_testing.h"
#include "platform/win32/win32_tree.h"
#include "platform/win32/win32_util.h"

namespace win32::detail {

namespace {

using util::Lower;

// ---- machine, configuration and descriptor handles ----

struct ConfigHandle {
    bool descriptor = false;   // a RES_DES; else a LOG_CONF
    // The node is looked up again on every use of the handle, so a handle whose node has left the
    // tree stops working: descriptor calls then return CR_INVALID_RES_DES, and a configuration
    // handle passed to CM_Get_Next_Res_Des gives CR_INVALID_LOG_CONF.
    uint32_t devInst = 0;
    // The ulFlags given to CM_Get_First_Log_Conf, copied unchanged into every descriptor handle
    // made from this configuration.
    ULONG kind = 0;            // ALLOC_LOG_CONF, BOOT_LOG_CONF
    // A configuration handle keeps -1 here, so that CM_Get_Next_Res_Des, which scans from index +
    // 1, starts at descriptor 0.
    int index = -1;            // the descriptor's position in its configuration
};

// One table for every machine and configuration handle of the process; each access takes the
// mutex, so the CM_ calls may come from any thread.
struct Handles {
    std::mutex mutex;
    // Each new handle takes the counter's value and moves it on by 0x10. Values are never handed
    // out twice, so a freed or disconnected handle stays unknown rather than naming a later one.
    uintptr_t nextMachine = 0x00C0FFEE0;
    uintptr_t nextConfig = 0x01C0DE000;
    // Only the presence of a key matters: it means connected, and CM_Disconnect_Machine erases it.
    std::map<uintptr_t, bool> machines;
    std::map<uintptr_t, ConfigHandle> configs;
};

// A function-local static, made on the first call; C++ makes that first initialisation
// thread-safe.
Handles& Table() {
    static Handles* table = new Handles;   // lives to the end of the process
    return *table;
}

// A null machine is the local one and is always accepted; any other value must be a handle from
// CM_Connect_MachineA that is not yet disconnected. Callers turn false into CR_INVALID_POINTER.
bool KnownMachine(HMACHINE machine) {
    if (machine == nullptr) return true;
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.machines.count(reinterpret_cast<uintptr_t>(machine)) != 0;
}

// Records a copy of h under a fresh value; the entry stays until CM_Free_Log_Conf_Handle or
// CM_Free_Res_Des_Handle removes it.
uintptr_t NewConfigHandle(const ConfigHandle& h) {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const uintptr_t value = t.nextConfig;
    t.nextConfig += 0x10;
    t.configs[value] = h;
    return value;
}

// Copies the record out under the lock, so callers work on their own copy after the lock is
// released.
bool FindConfigHandle(uintptr_t value, ConfigHandle& h) {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.configs.find(value);
    if (it == t.configs.end()) return false;
    h = it->second;
    return true;
}

// A handle of the other kind counts as unknown and is left in the table: freeing a LOG_CONF
// through CM_Free_Res_Des_Handle gives CR_INVALID_RES_DES and frees nothing.
CONFIGRET FreeConfigHandle(uintptr_t value, bool descriptor) {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.configs.find(value);
    if (it == t.configs.end() || it->second.descriptor != descriptor)
        return descriptor ? CR_INVALID_RES_DES : CR_INVALID_LOG_CONF;
    t.configs.erase(it);
    return CR_SUCCESS;
}

// ---- nodes ----

std::shared_ptr<const sim::DevNode> NodeOf(DEVINST devInst) { return CurrentTree().Node(devInst); }

// Only the exact values ALLOC_LOG_CONF and BOOT_LOG_CONF find data, and only when the node has
// that configuration. Any other kind gives null, which callers report as CR_NO_MORE_LOG_CONF or
// CR_NO_MORE_RES_DES.
const std::vector<sim::ResourcePlan>* Configuration(const sim::DevNode& node, ULONG kind) {
    if (kind == ALLOC_LOG_CONF && node.data.allocated) return &*node.data.allocated;
    if (kind == BOOT_LOG_CONF && node.data.boot) return &*node.data.boot;
    return nullptr;
}

// Appends the record's in-memory bytes, sizeof(T) of them, as the caller's buffer is to receive
// them.
template <class T>
void Append(std::vector<uint8_t>& bytes, const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    bytes.insert(bytes.end(), p, p + sizeof record);
}

// The data of a descriptor as CM_Get_Res_Des_Data gives it: the header of its type, no ranges.
std::vector<uint8_t> DescriptorData(const sim::ResourcePlan& r) {
    std::vector<uint8_t> bytes;
    // Each descriptor gives exactly one fixed-size header record, so the data size depends only on
    // the type.
    switch (r.type) {
    case ResType_Mem: {
        MEM_DES d{};
        d.MD_Type = MType_Range;
        d.MD_Alloc_Base = r.base;
        d.MD_Alloc_End = r.end;
        d.MD_Flags = r.flags;
        Append(bytes, d);
        break;
    }
    case ResType_IO: {
        IO_DES d{};
        d.IOD_Type = IOType_Range;
        d.IOD_Alloc_Base = r.base;
        d.IOD_Alloc_End = r.end;
        d.IOD_DesFlags = r.flags;
        Append(bytes, d);
        break;
    }
    case ResType_IRQ: {
        IRQ_DES d{};
        d.IRQD_Type = IRQType_Range;
        d.IRQD_Flags = r.flags;
        // The plan's base is narrowed to ULONG for the interrupt number.
        d.IRQD_Alloc_Num = static_cast<ULONG>(r.base);
        // One affinity bit per processor, capped at 64 bits: with 4 processors the shift is 60,
        // giving 0xF.
        d.IRQD_Affinity = 0xFFFFFFFFFFFFFFFFULL >> (64 - std::min<uint32_t>(64, sim::SystemFactsOf(sim::TheMachine()).processors));
        Append(bytes, d);
        break;
    }
    case ResType_DMA: {
        DMA_DES d{};
        d.DD_Type = DType_Range;
        d.DD_Flags = r.flags;
        d.DD_Alloc_Chan = static_cast<ULONG>(r.base);
        Append(bytes, d);
        break;
    }
    // Any type not named above, ResType_BusNumber among them, is described with the bus-number
    // header.
    default: {
        BUSNUMBER_DES d{};
        d.BUSD_Type = BusNumberType_Range;
        d.BUSD_Flags = r.flags;
        d.BUSD_Alloc_Base = static_cast<ULONG>(r.base);
        d.BUSD_Alloc_End = static_cast<ULONG>(r.end);
        Append(bytes, d);
        break;
    }
    }
    return bytes;
}

// The descriptor a RES_DES handle names, or the error to return.
CONFIGRET DescriptorOf(RES_DES handle, sim::ResourcePlan& resource) {
    // Only a descriptor handle is accepted. The index is checked again against the configuration
    // as it is now, because the node's data may have changed since the handle was made.
    ConfigHandle h;
    if (!FindConfigHandle(handle, h) || !h.descriptor) return CR_INVALID_RES_DES;
    const auto node = NodeOf(h.devInst);
    if (!node) return CR_INVALID_RES_DES;
    const auto* config = Configuration(*node, h.kind);
    if (config == nullptr || h.index < 0 || static_cast<size_t>(h.index) >= config->size()) return CR_INVALID_RES_DES;
    // The plan is copied out, so the caller holds no reference into the tree.
    resource = (*config)[static_cast<size_t>(h.index)];
    return CR_SUCCESS;
}

// which picks the relation: 0 the first child, 1 the next sibling, 2 the parent. *out is zeroed
// before any check, so it is 0 whenever the call fails after the pointer test.
CONFIGRET Related(PDEVINST out, DEVINST devInst, ULONG flags, HMACHINE machine, int which) {
    if (out == nullptr) return CR_INVALID_POINTER;
    *out = 0;
    if (flags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(machine)) return CR_INVALID_POINTER;
    sim::DeviceTree& tree = CurrentTree();
    const auto node = tree.Node(devInst);
    if (!node) return CR_INVALID_DEVNODE;
    uint32_t found = 0;
    if (which == 0) {
        if (!node->children.empty()) found = node->children.front();
    } else if (which == 1) {
        if (const auto parent = tree.Node(node->parent)) {
            const auto& siblings = parent->children;
            const auto at = std::find(siblings.begin(), siblings.end(), devInst);
            // The next sibling is the entry after devInst in its parent's child list. The last
            // child, or a node missing from that list, has none.
            if (at != siblings.end() && at + 1 != siblings.end()) found = *(at + 1);
        }
    } else {
        // A node whose parent field is 0 has no parent, and that ends as CR_NO_SUCH_DEVNODE below.
        found = node->parent;
    }
    // 0 is never handed out as a found node; it always means that the relation does not exist.
    if (found == 0) return CR_NO_SUCH_DEVNODE;
    *out = found;
    return CR_SUCCESS;
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

// ---- machines ----

CONFIGRET WINAPI CM_Connect_MachineA(LPCSTR UNCServerName, PHMACHINE phMachine) {
    if (phMachine == nullptr) return CR_INVALID_POINTER;
    *phMachine = nullptr;
    sim::Machine& machine = sim::TheMachine();
    // An error the tree holds for connecting fails the call before the name is looked at.
    if (CONFIGRET e = CurrentTree().ConnectError()) return e;
    // The local machine: no name, or two backslashes and its own name.
    std::string name = UNCServerName == nullptr ? "" : UNCServerName;
    if (!name.empty()) {
        // A name needs two leading backslashes and at least one character after them. For example,
        // \\PC1 matches a machine named pc1, since case is ignored, while \\other gives
        // CR_MACHINE_UNAVAILABLE.
        if (name.size() < 3 || name[0] != '\\' || name[1] != '\\') return CR_INVALID_MACHINENAME;
        if (Lower(name.substr(2)) != Lower(machine.ComputerName())) return CR_MACHINE_UNAVAILABLE;
    }
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Each connection gets its own handle, even to the same machine, and each needs its own
    // CM_Disconnect_Machine.
    const uintptr_t value = t.nextMachine;
    t.nextMachine += 0x10;
    t.machines[value] = true;
    *phMachine = reinterpret_cast<HMACHINE>(value);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Disconnect_Machine(HMACHINE hMachine) {
    // Null (the local machine) was never connected, so disconnecting it always succeeds. An
    // unknown handle, or one already disconnected, gives CR_INVALID_POINTER.
    if (hMachine == nullptr) return CR_SUCCESS;
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.machines.erase(reinterpret_cast<uintptr_t>(hMachine)) != 0 ? CR_SUCCESS : CR_INVALID_POINTER;
}

// ---- nodes ----

CONFIGRET WINAPI CM_Locate_DevNode_ExA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags, HMACHINE hMachine) {
    if (pdnDevInst == nullptr) return CR_INVALID_POINTER;
    *pdnDevInst = 0;
    if ((ulFlags & ~CM_LOCATE_DEVNODE_BITS) != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    sim::DeviceTree& tree = CurrentTree();
    // A null or empty ID locates the root of the tree.
    if (pDeviceID == nullptr || *pDeviceID == '\0') {
        *pdnDevInst = tree.Root();
        return CR_SUCCESS;
    }
    // The tree's Locate answers 0 when no node has that ID.
    const uint32_t found = tree.Locate(pDeviceID);
    if (found == 0) return CR_NO_SUCH_DEVNODE;
    *pdnDevInst = found;
    return CR_SUCCESS;
}

// The forms without _Ex pass a null machine, meaning the local one.
CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags) {
    return CM_Locate_DevNode_ExA(pdnDevInst, pDeviceID, ulFlags, nullptr);
}

// The child, sibling and parent calls differ only in the relation number handed to Related.
CONFIGRET WINAPI CM_Get_Child_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    return Related(pdnDevInst, dnDevInst, ulFlags, hMachine, 0);
}
CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return Related(pdnDevInst, dnDevInst, ulFlags, nullptr, 0);
}
CONFIGRET WINAPI CM_Get_Sibling_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    return Related(pdnDevInst, dnDevInst, ulFlags, hMachine, 1);
}
CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return Related(pdnDevInst, dnDevInst, ulFlags, nullptr, 1);
}
CONFIGRET WINAPI CM_Get_Parent_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    return Related(pdnDevInst, dnDevInst, ulFlags, hMachine, 2);
}
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags) {
    return Related(pdnDevInst, dnDevInst, ulFlags, nullptr, 2);
}

// The ID is copied with its terminating zero when there is room for it, without it when the
// buffer holds exactly the characters, and cut (CR_BUFFER_SMALL) when it holds fewer.
CONFIGRET WINAPI CM_Get_Device_ID_ExA(DEVINST dnDevInst, PCHAR Buffer, ULONG BufferLen, ULONG ulFlags,
                                      HMACHINE hMachine) {
    // The buffer is not touched on the early errors.
    if (Buffer == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    const auto node = NodeOf(dnDevInst);
    if (!node) return CR_INVALID_DEVNODE;
    // A node may carry an error that is returned in place of its ID.
    if (node->data.deviceIdError != 0) return node->data.deviceIdError;
    const std::string& id = node->data.instanceId;
    // For an 11-character ID: BufferLen 12 copies it with a zero, 11 copies the characters without
    // one (CR_SUCCESS), and 10 copies 10 characters and returns CR_BUFFER_SMALL.
    if (id.size() > BufferLen) {
        std::memcpy(Buffer, id.data(), BufferLen);
        return CR_BUFFER_SMALL;
    }
    std::memcpy(Buffer, id.data(), id.size());
    if (id.size() < BufferLen) Buffer[id.size()] = '\0';
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PCHAR Buffer, ULONG BufferLen, ULONG ulFlags) {
    return CM_Get_Device_ID_ExA(dnDevInst, Buffer, BufferLen, ulFlags, nullptr);
}

CONFIGRET WINAPI CM_Get_Device_ID_Size_Ex(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    if (pulLen == nullptr) return CR_INVALID_POINTER;
    *pulLen = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    const auto node = NodeOf(dnDevInst);
    if (!node) return CR_INVALID_DEVNODE;
    if (node->data.deviceIdError != 0) return node->data.deviceIdError;
    *pulLen = static_cast<ULONG>(node->data.instanceId.size());
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags) {
    return CM_Get_Device_ID_Size_Ex(pulLen, dnDevInst, ulFlags, nullptr);
}

CONFIGRET WINAPI CM_Get_DevNode_Status_Ex(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags,
                                          HMACHINE hMachine) {
    // Both outputs are required, and both are zeroed before any later error.
    if (pulStatus == nullptr || pulProblemNumber == nullptr) return CR_INVALID_POINTER;
    *pulStatus = *pulProblemNumber = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    const auto node = NodeOf(dnDevInst);
    if (!node) return CR_INVALID_DEVNODE;
    // A node may carry an error that replaces its status.
    if (node->data.statusError != 0) return node->data.statusError;
    *pulStatus = node->data.status;
    *pulProblemNumber = node->data.problem;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags) {
    return CM_Get_DevNode_Status_Ex(pulStatus, pulProblemNumber, dnDevInst, ulFlags, nullptr);
}

// An absent property is CR_NO_SUCH_VALUE; a buffer too small for the value is CR_BUFFER_SMALL
// with the size needed in *pulLength (and the type given); property numbers outside the
// configuration manager's range, and its unused numbers, are CR_INVALID_PROPERTY.
CONFIGRET WINAPI CM_Get_DevNode_Registry_Property_ExA(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                      PVOID Buffer, PULONG pulLength, ULONG ulFlags,
                                                      HMACHINE hMachine) {
    if (pulLength == nullptr) return CR_INVALID_POINTER;
    // A null Buffer is allowed only when *pulLength is 0, which is the form that asks for the
    // size.
    if (Buffer == nullptr && *pulLength != 0) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    // The number must lie in CM_DRP_MIN..CM_DRP_MAX and also be known to sim::devprop. This check
    // comes before the machine and node checks, so a bad number wins over a bad node.
    if (ulProperty < CM_DRP_MIN || ulProperty > CM_DRP_MAX || sim::devprop::FindNumber(ulProperty) == nullptr)
        return CR_INVALID_PROPERTY;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    const auto node = NodeOf(dnDevInst);
    if (!node) return CR_INVALID_DEVNODE;
    const auto it = node->data.properties.find(ulProperty);
    if (it == node->data.properties.end()) {
        *pulLength = 0;
        return CR_NO_SUCH_VALUE;
    }
    const sim::DevProperty& p = it->second;
    // The type is reported even when the buffer turns out too small.
    if (pulRegDataType != nullptr) *pulRegDataType = p.type;
    const ULONG size = static_cast<ULONG>(p.data.size());
    // A 20-byte value asked for with *pulLength 0 gives *pulLength 20 and CR_BUFFER_SMALL; a
    // second call with 20 copies it.
    if (size > *pulLength) {
        *pulLength = size;
        return CR_BUFFER_SMALL;
    }
    // An empty value copies nothing and succeeds with length 0.
    if (size != 0) std::memcpy(Buffer, p.data.data(), size);
    *pulLength = size;
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyA(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                   PVOID Buffer, PULONG pulLength, ULONG ulFlags) {
    return CM_Get_DevNode_Registry_Property_ExA(dnDevInst, ulProperty, pulRegDataType, Buffer, pulLength, ulFlags,
                                                nullptr);
}

// Re-enumeration applies the device changes whose time has come; the tree then is current.
CONFIGRET WINAPI CM_Reenumerate_DevNode_Ex(DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    if ((ulFlags & ~CM_REENUMERATE_BITS) != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    sim::DeviceTree& tree = CurrentTree();
    // Only the starting node's existence is checked; the outcome is whatever the tree's
    // ReenumerateError returns.
    if (!tree.Node(dnDevInst)) return CR_INVALID_DEVNODE;
    return tree.ReenumerateError();
}

CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags) {
    return CM_Reenumerate_DevNode_Ex(dnDevInst, ulFlags, nullptr);
}

// ---- configurations and resource descriptors ----

CONFIGRET WINAPI CM_Get_First_Log_Conf_Ex(PLOG_CONF plcLogConf, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine) {
    if (plcLogConf != nullptr) *plcLogConf = 0;
    if ((ulFlags & ~LOG_CONF_BITS) != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    const auto node = NodeOf(dnDevInst);
    if (!node) return CR_INVALID_DEVNODE;
    // ulFlags must name exactly one of the two kinds, since Configuration compares for equality;
    // any other value ends here.
    if (Configuration(*node, ulFlags) == nullptr) return CR_NO_MORE_LOG_CONF;
    // Without a place for the handle, the call only says whether the configuration exists.
    if (plcLogConf == nullptr) return CR_SUCCESS;
    // index keeps -1, marking a configuration handle.
    ConfigHandle h;
    h.devInst = dnDevInst;
    h.kind = ulFlags;
    *plcLogConf = NewConfigHandle(h);
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_First_Log_Conf(PLOG_CONF plcLogConf, DEVINST dnDevInst, ULONG ulFlags) {
    return CM_Get_First_Log_Conf_Ex(plcLogConf, dnDevInst, ulFlags, nullptr);
}

// A node has at most one configuration of each kind.
CONFIGRET WINAPI CM_Get_Next_Log_Conf_Ex(PLOG_CONF plcLogConf, LOG_CONF lcLogConf, ULONG ulFlags, HMACHINE hMachine) {
    if (plcLogConf != nullptr) *plcLogConf = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    ConfigHandle h;
    // Only the handle is checked. A valid configuration handle always ends with
    // CR_NO_MORE_LOG_CONF, and *plcLogConf stays 0.
    if (!FindConfigHandle(lcLogConf, h) || h.descriptor) return CR_INVALID_LOG_CONF;
    return CR_NO_MORE_LOG_CONF;
}

CONFIGRET WINAPI CM_Get_Next_Log_Conf(PLOG_CONF plcLogConf, LOG_CONF lcLogConf, ULONG ulFlags) {
    return CM_Get_Next_Log_Conf_Ex(plcLogConf, lcLogConf, ulFlags, nullptr);
}

// From a configuration handle the first descriptor, from a descriptor handle the next one, of
// the type asked (ResType_All: any, its type in *pResourceID). Every call makes a new handle.
CONFIGRET WINAPI CM_Get_Next_Res_Des_Ex(PRES_DES prdResDes, RES_DES rdResDes, RESOURCEID ForResource,
                                        PRESOURCEID pResourceID, ULONG ulFlags, HMACHINE hMachine) {
    if (prdResDes == nullptr) return CR_INVALID_POINTER;
    *prdResDes = 0;
    // With ResType_All the caller must have a place to learn each descriptor's type.
    if (ForResource == ResType_All && pResourceID == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    // Any type number above ResType_MemLarge is rejected, whether or not the node has such
    // resources.
    if (ForResource > ResType_MemLarge) return CR_INVALID_RESOURCEID;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    ConfigHandle h;
    // Both kinds of handle are accepted here, which is what lets the walk start from a
    // configuration and go on from a descriptor.
    if (!FindConfigHandle(rdResDes, h)) return CR_INVALID_RES_DES;
    const auto node = NodeOf(h.devInst);
    if (!node) return h.descriptor ? CR_INVALID_RES_DES : CR_INVALID_LOG_CONF;
    const auto* config = Configuration(*node, h.kind);
    if (config == nullptr) return CR_NO_MORE_RES_DES;
    // For a configuration holding [Mem, IRQ, Mem], asking for ResType_Mem from the configuration
    // handle gives index 0, from that handle index 2, and from that one CR_NO_MORE_RES_DES.
    for (size_t i = static_cast<size_t>(h.index + 1); i < config->size(); ++i) {
        if (ForResource != ResType_All && (*config)[i].type != ForResource) continue;
        // The new handle inherits the node and the kind; only its position and descriptor flag
        // change.
        ConfigHandle next = h;
        next.descriptor = true;
        next.index = static_cast<int>(i);
        *prdResDes = NewConfigHandle(next);
        if (pResourceID != nullptr) *pResourceID = (*config)[i].type;
        return CR_SUCCESS;
    }
    return CR_NO_MORE_RES_DES;
}

CONFIGRET WINAPI CM_Get_Next_Res_Des(PRES_DES prdResDes, RES_DES rdResDes, RESOURCEID ForResource,
                                     PRESOURCEID pResourceID, ULONG ulFlags) {
    return CM_Get_Next_Res_Des_Ex(prdResDes, rdResDes, ForResource, pResourceID, ulFlags, nullptr);
}

CONFIGRET WINAPI CM_Get_Res_Des_Data_Ex(RES_DES rdResDes, PVOID Buffer, ULONG BufferLen, ULONG ulFlags,
                                        HMACHINE hMachine) {
    if (Buffer == nullptr) return CR_INVALID_POINTER;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    sim::ResourcePlan r;
    if (CONFIGRET e = DescriptorOf(rdResDes, r)) return e;
    // A descriptor may carry a planned read error. CM_Get_Res_Des_Data_Size does not check it, so
    // the size query can succeed where reading the data fails.
    if (r.readError != 0) return r.readError;
    const std::vector<uint8_t> data = DescriptorData(r);
    // Nothing is copied when the buffer is short: no partial data is written.
    if (data.size() > BufferLen) return CR_BUFFER_SMALL;
    std::memcpy(Buffer, data.data(), data.size());
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Res_Des_Data(RES_DES rdResDes, PVOID Buffer, ULONG BufferLen, ULONG ulFlags) {
    return CM_Get_Res_Des_Data_Ex(rdResDes, Buffer, BufferLen, ulFlags, nullptr);
}

CONFIGRET WINAPI CM_Get_Res_Des_Data_Size_Ex(PULONG pulSize, RES_DES rdResDes, ULONG ulFlags, HMACHINE hMachine) {
    if (pulSize == nullptr) return CR_INVALID_POINTER;
    *pulSize = 0;
    if (ulFlags != 0) return CR_INVALID_FLAG;
    if (!KnownMachine(hMachine)) return CR_INVALID_POINTER;
    sim::ResourcePlan r;
    if (CONFIGRET e = DescriptorOf(rdResDes, r)) return e;
    *pulSize = static_cast<ULONG>(DescriptorData(r).size());
    return CR_SUCCESS;
}

CONFIGRET WINAPI CM_Get_Res_Des_Data_Size(PULONG pulSize, RES_DES rdResDes, ULONG ulFlags) {
    return CM_Get_Res_Des_Data_Size_Ex(pulSize, rdResDes, ulFlags, nullptr);
}

// A configuration handle passed here is refused and left open.
CONFIGRET WINAPI CM_Free_Res_Des_Handle(RES_DES rdResDes) { return FreeConfigHandle(rdResDes, true); }

CONFIGRET WINAPI CM_Free_Log_Conf_Handle(LOG_CONF lcLogConf) { return FreeConfigHandle(lcLogConf, false); }

// The number of configuration and descriptor handles made and not yet freed, for tests that check
// every handle is released.
size_t win32::testing::OpenConfigHandleCount() {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.configs.size();
}

// The number of connections not yet disconnected; the local machine's null handle is never
// counted.
size_t win32::testing::ConnectedMachineCount() {
    Handles& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.machines.size();
}
