// SetupAPI as a view of the machine's device tree: device information sets (a snapshot of the
// devices of a setup class or with an interface class, taken when the set is made), their
// interfaces and device paths, the devices' properties and instance IDs, the class image list,
// and UuidFromStringA. Failures set the last error as Windows sets it (an absent property is
// ERROR_INVALID_DATA, a buffer too small ERROR_INSUFFICIENT_BUFFER with the size needed).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/win32/win32_setup_testing.h"
#include "platform/win32/win32_tree.h"
#include "platform/win32/win32_util.h"

namespace win32::detail {

namespace {

using util::Lower;

// One device as the set saw it when the set was made: the instance ID and the interface list are
// copies, so later changes to the tree do not alter an existing set. Properties are still read
// live through devInst.
struct Member {
    // The tree's handle for the node. It becomes SP_DEVINFO_DATA.DevInst, and MemberOf matches
    // records by this value alone.
    uint32_t devInst = 0;
    GUID classGuid{};
    std::string instanceId;
    // In an interface set made for one class, only that class's interfaces remain here, because
    // SetupDiGetClassDevsA filters them before the member is stored.
    std::vector<sim::DeviceInterface> interfaces;
};

struct DeviceInfoSet {
    std::vector<Member> members;
};

// Handles are counter values, not pointers. Sets step by 0x100 and image lists by 0x40, and
// neither counter goes back, so a destroyed handle is not handed out again.
struct SetupTables {
    std::mutex mutex;
    uintptr_t nextSet = 0x05E70000;
    uintptr_t nextList = 0x011A6E00;
    // Held through shared_ptr so that a call which has already found a set keeps it alive even if
    // another thread destroys the handle meanwhile.
    std::map<uintptr_t, std::shared_ptr<DeviceInfoSet>> sets;
    std::set<uintptr_t> imageLists;
};

// Never destroyed, so calls made during static destruction still find the tables.
SetupTables& Tables() {
    static SetupTables* tables = new SetupTables;   // lives to the end of the process
    return *tables;
}

// The lock covers only the lookup. Callers then read the set unlocked, which relies on members
// never changing once the set is stored.
std::shared_ptr<DeviceInfoSet> FindSet(HDEVINFO handle) {
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    const auto it = t.sets.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.sets.end() ? nullptr : it->second;
}

bool ListAlive(HIMAGELIST list) {
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.imageLists.count(reinterpret_cast<uintptr_t>(list)) != 0;
}

// The member a device information record names (by its DevInst), or null.
const Member* MemberOf(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data, size_t* index = nullptr) {
    // A linear scan that compares only DevInst. The record's Reserved and ClassGuid are not
    // checked, so a record from another set with the same device still matches.
    for (size_t i = 0; i < set.members.size(); ++i) {
        if (set.members[i].devInst == data->DevInst) {
            if (index != nullptr) *index = i;
            return &set.members[i];
        }
    }
    return nullptr;
}

void Fill(SP_DEVINFO_DATA* data, const Member& m, size_t index) {
    data->ClassGuid = m.classGuid;
    data->DevInst = m.devInst;
    // The member index counted from 1, so index 0 is stored as 1.
    data->Reserved = index + 1;
}

// The SetupAPI property number of a configuration-manager property is one less.
bool ValidSetupProperty(DWORD property) {
    // For example, SPDRP_DEVICEDESC (0) is looked up as configuration-manager property 1. Numbers
    // at or past SPDRP_MAXIMUM_PROPERTY, or without a known counterpart, are rejected.
    return property < SPDRP_MAXIMUM_PROPERTY && sim::devprop::FindNumber(property + 1) != nullptr;
}

// Interface data's Reserved: the member and its interface, each counted from 1.
ULONG_PTR InterfaceKey(size_t member, size_t interface) { return ((member + 1) << 16) | (interface + 1); }

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

// Members follow the tree's preorder, which fixes the indexes SetupDiEnumDeviceInfo hands out.
// Only DIGCF_ALLCLASSES and DIGCF_DEVICEINTERFACE are read from Flags.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags) {
    (void)hwndParent;
    const bool allClasses = (Flags & DIGCF_ALLCLASSES) != 0;
    const bool interfaces = (Flags & DIGCF_DEVICEINTERFACE) != 0;
    // A null class is accepted only together with DIGCF_ALLCLASSES.
    if (ClassGuid == nullptr && !allClasses) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Classes are compared as GuidText strings, both here and in the interface lists.
    const std::string wanted = ClassGuid == nullptr ? "" : GuidText(*ClassGuid);
    // Lower-cased here and compared with the lower-cased instance ID, so the enumerator matches
    // without regard to case.
    const std::string enumerator = Enumerator == nullptr ? "" : Lower(Enumerator);
    sim::DeviceTree& tree = CurrentTree();
    auto set = std::make_shared<DeviceInfoSet>();
    for (uint32_t h : tree.Preorder()) {
        const auto node = tree.Node(h);
        if (!node) continue;
        Member m;
        m.devInst = h;
        m.instanceId = node->data.instanceId;
        GuidFromText(PropertyString(*node, sim::devprop::kClassGuid), m.classGuid);
        m.interfaces = tree.Interfaces(h);
        const std::string id = Lower(node->data.instanceId);
        if (interfaces) {
            // The devices with an interface of the class; the enumerator names one device.
            if (!allClasses) {
                // With DIGCF_ALLCLASSES, all of a device's interfaces are kept, and any device
                // with at least one interface joins the set.
                m.interfaces.erase(std::remove_if(m.interfaces.begin(), m.interfaces.end(),
                                                  [&](const sim::DeviceInterface& i) { return i.guid != wanted; }),
                                   m.interfaces.end());
            }
            if (m.interfaces.empty()) continue;
            // In interface mode the enumerator must equal the whole instance ID. No prefix match
            // is made here.
            if (!enumerator.empty() && id != enumerator) continue;
        } else {
            // The devices of the setup class; the enumerator names their enumerator or one device.
            if (!allClasses && GuidText(m.classGuid) != wanted) continue;
            // A device whose class GUID property is empty never joins a set made for a named
            // class.
            if (!allClasses && PropertyString(*node, sim::devprop::kClassGuid).empty()) continue;
            // The enumerator may be the whole ID or its part before the first backslash:
            // "pci\ven_1\3" matches "pci". An ID without a backslash is compared whole, because
            // substr with npos takes everything.
            if (!enumerator.empty() && id != enumerator && id.substr(0, id.find('\\')) != enumerator) continue;
        }
        set->members.push_back(std::move(m));
    }
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Handles are registered under the lock. Until destroyed, each one counts in
    // OpenDeviceInfoSetCount.
    const uintptr_t value = t.nextSet;
    t.nextSet += 0x100;
    t.sets[value] = set;
    return reinterpret_cast<HDEVINFO>(value);
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    // An unknown or already destroyed handle erases nothing and fails. A call that found the set
    // earlier keeps its own reference.
    if (t.sets.erase(reinterpret_cast<uintptr_t>(DeviceInfoSet)) == 0) return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInfoData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    // Indexes run densely from 0, so callers loop until ERROR_NO_MORE_ITEMS.
    if (MemberIndex >= set->members.size()) return Fail(ERROR_NO_MORE_ITEMS);
    Fill(DeviceInfoData, set->members[MemberIndex], MemberIndex);
    return TRUE;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (InterfaceClassGuid == nullptr || DeviceInterfaceData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    // SIZE_MAX means no device record was given and every member is searched.
    size_t only = SIZE_MAX;
    if (DeviceInfoData != nullptr) {
        if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
        if (MemberOf(*set, DeviceInfoData, &only) == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    }
    const std::string wanted = GuidText(*InterfaceClassGuid);
    // MemberIndex counts matching interfaces across members in set order. For example, if member 0
    // has two of the class and member 1 has one, index 2 gives member 1, interface 0.
    DWORD seen = 0;
    for (size_t m = 0; m < set->members.size(); ++m) {
        if (only != SIZE_MAX && m != only) continue;
        const auto& ifs = set->members[m].interfaces;
        for (size_t i = 0; i < ifs.size(); ++i) {
            if (ifs[i].guid != wanted) continue;
            // Post-increment: the match whose count equals MemberIndex is returned, and earlier
            // matches are skipped.
            if (seen++ != MemberIndex) continue;
            DeviceInterfaceData->InterfaceClassGuid = *InterfaceClassGuid;
            DeviceInterfaceData->Flags = SPINT_ACTIVE;
            // The only link back to the member and interface. SetupDiGetDeviceInterfaceDetailA
            // decodes it, so callers must pass this record unchanged.
            DeviceInterfaceData->Reserved = InterfaceKey(m, i);
            return TRUE;
        }
    }
    return Fail(ERROR_NO_MORE_ITEMS);
}

// The path is "\\?\" and the interface's symbolic name in lower case; the size needed counts the
// 4-byte cbSize, the path and its terminating zero.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInterfaceData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    // Decoding InterfaceKey: 0x30001 gives member 2, interface 0. A zeroed Reserved makes the
    // subtraction wrap to SIZE_MAX, which the range check rejects with ERROR_INVALID_PARAMETER.
    const size_t member = (DeviceInterfaceData->Reserved >> 16) - 1, interface = (DeviceInterfaceData->Reserved & 0xFFFF) - 1;
    if (member >= set->members.size() || interface >= set->members[member].interfaces.size())
        return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInterfaceDetailData != nullptr && DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (DeviceInterfaceDetailData == nullptr && DeviceInterfaceDetailDataSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    if (DeviceInfoData != nullptr && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA))
        return Fail(ERROR_INVALID_USER_BUFFER);
    const std::string path = "\\\\?\\" + Lower(set->members[member].interfaces[interface].name);
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (RequiredSize != nullptr) *RequiredSize = needed;
    // The size query is a call with a null buffer and size 0. It sets RequiredSize and fails here.
    // The copy below is reached only with a non-null buffer, because a null buffer with a non-zero
    // size was already refused.
    if (DeviceInterfaceDetailDataSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(DeviceInterfaceDetailData->DevicePath, path.c_str(), path.size() + 1);
    // The record receives the member's index, as SetupDiEnumDeviceInfo would give it.
    if (DeviceInfoData != nullptr) Fill(DeviceInfoData, set->members[member], member);
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInfoData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    const Member* m = MemberOf(*set, DeviceInfoData);
    if (m == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!ValidSetupProperty(Property)) return Fail(ERROR_INVALID_REG_PROPERTY);
    if (PropertyBuffer == nullptr && PropertyBufferSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    // Read from the current tree, not the snapshot. A device removed since the set was made gives
    // ERROR_NO_SUCH_DEVINST.
    const auto node = CurrentTree().Node(m->devInst);
    if (!node) return Fail(ERROR_NO_SUCH_DEVINST);
    const auto it = node->data.properties.find(Property + 1);
    if (it == node->data.properties.end()) return Fail(ERROR_INVALID_DATA);
    const sim::DevProperty& p = it->second;
    if (PropertyRegDataType != nullptr) *PropertyRegDataType = p.type;
    if (RequiredSize != nullptr) *RequiredSize = static_cast<DWORD>(p.data.size());
    // Type and size are reported before this check, so a too-small buffer still tells the caller
    // what to allocate.
    if (PropertyBufferSize < p.data.size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    // An empty property succeeds with nothing copied, even into a null buffer.
    if (!p.data.empty()) std::memcpy(PropertyBuffer, p.data.data(), p.data.size());
    return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize, PDWORD RequiredSize) {
    const auto set = FindSet(DeviceInfoSet);
    if (!set) return Fail(ERROR_INVALID_HANDLE);
    if (DeviceInfoData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    const Member* m = MemberOf(*set, DeviceInfoData);
    if (m == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (DeviceInstanceId == nullptr && DeviceInstanceIdSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
    // Counts the terminating zero, so an empty ID still needs 1.
    const DWORD needed = static_cast<DWORD>(m->instanceId.size() + 1);
    if (RequiredSize != nullptr) *RequiredSize = needed;
    if (DeviceInstanceIdSize < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(DeviceInstanceId, m->instanceId.c_str(), needed);
    return TRUE;
}

// ---- the class image list ----

BOOL WINAPI SetupDiGetClassImageList(PSP_CLASSIMAGELIST_DATA ClassImageListData) {
    if (ClassImageListData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (ClassImageListData->cbSize != sizeof(SP_CLASSIMAGELIST_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    // Each call makes a new handle, even for the same caller. Each must be destroyed on its own.
    const uintptr_t value = t.nextList;
    t.nextList += 0x40;
    t.imageLists.insert(value);
    ClassImageListData->ImageList = reinterpret_cast<HIMAGELIST>(value);
    ClassImageListData->Reserved = 0;
    return TRUE;
}

BOOL WINAPI SetupDiGetClassImageIndex(PSP_CLASSIMAGELIST_DATA ClassImageListData, const GUID* ClassGuid,
                                      PINT ImageIndex) {
    if (ClassImageListData == nullptr || ClassGuid == nullptr || ImageIndex == nullptr)
        return Fail(ERROR_INVALID_PARAMETER);
    if (ClassImageListData->cbSize != sizeof(SP_CLASSIMAGELIST_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    // A list that was never made or is already destroyed fails with ERROR_INVALID_PARAMETER.
    if (!ListAlive(ClassImageListData->ImageList)) return Fail(ERROR_INVALID_PARAMETER);
    // The image index comes from the tree for the class's GuidText. A class without an image fails
    // with ERROR_INVALID_CLASS.
    const std::optional<int> index = CurrentTree().ClassImage(GuidText(*ClassGuid));
    if (!index) return Fail(ERROR_INVALID_CLASS);
    *ImageIndex = *index;
    return TRUE;
}

BOOL WINAPI SetupDiDestroyClassImageList(PSP_CLASSIMAGELIST_DATA ClassImageListData) {
    if (ClassImageListData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (ClassImageListData->cbSize != sizeof(SP_CLASSIMAGELIST_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    // A second destroy finds nothing to erase and fails. ImageList is also nulled below.
    if (t.imageLists.erase(reinterpret_cast<uintptr_t>(ClassImageListData->ImageList)) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    ClassImageListData->ImageList = nullptr;
    return TRUE;
}

// ---- UUIDs ----

RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR StringUuid, UUID* Uuid) {
    if (Uuid == nullptr) return RPC_S_INVALID_STRING_UUID;
    // A null string yields the all-zero UUID with success.
    if (StringUuid == nullptr) {
        *Uuid = UUID{};
        return RPC_S_OK;
    }
    const std::string text(reinterpret_cast<const char*>(StringUuid));
    // Exactly 36 characters, so a braced form of 38 is refused before parsing.
    if (text.size() != 36 || !GuidFromText(text, *Uuid)) return RPC_S_INVALID_STRING_UUID;
    return RPC_S_OK;
}

// The number of sets made by SetupDiGetClassDevsA and not yet destroyed.
size_t win32::testing::OpenDeviceInfoSetCount() {
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.sets.size();
}

// The number of image lists handed out and not yet destroyed.
size_t win32::testing::OpenClassImageListCount() {
    SetupTables& t = Tables();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.imageLists.size();
}
