// Inside the Win32 layer: the device tree's devices (USB host controllers, hubs, other device
// interfaces), the request families that answer from the device tree, and GUID texts.
#pragma once

#include <memory>
#include <string>

#include "platform/sim/DeviceTree.h"
#include "platform/win32/win32_internal.h"

namespace win32::detail {

// The installed machine's device tree, after the changes whose time has come.
sim::DeviceTree& CurrentTree();

// A device of the device tree opened by its name: a USB host controller ("\\.\HCD0"), a hub or
// another device interface that is neither a disk nor a volume.
class TreeDeviceObject final : public DeviceObject {
public:
    TreeDeviceObject(DWORD access, DWORD share, DWORD flags, std::string shareKey, uint32_t devInst);

    uint32_t DevInst() const { return devInst_; }
    // The node as the tree has it now; null when the device has left.
    std::shared_ptr<const sim::DevNode> NodeNow() const;

    sim::Disk* Disk() override { return nullptr; }
    DWORD PartitionNumber() const override { return 0; }
    bool Present() override { return NodeNow() != nullptr; }
    // An injected "ioctl" fault of the controller or hub itself (port 0).
    DWORD IoctlError(DWORD code) override;

    DWORD Read(uint64_t, void*, DWORD, DWORD& done) override;
    DWORD Write(uint64_t, const void*, DWORD, DWORD& done) override;
    DWORD Flush() override { return 0; }
    DWORD SetEnd(uint64_t) override { return ERROR_INVALID_FUNCTION; }
    DWORD Size(uint64_t&) override { return ERROR_INVALID_FUNCTION; }

private:
    uint32_t devInst_;
};

// The request families answered from the device tree; each returns 0 or a Windows error number.
DWORD StoragePropertyRequest(DeviceObject& device, IoctlRequest& request);   // win32_storage.cpp
DWORD ScsiAddressRequest(DeviceObject& device, IoctlRequest& request);       // win32_storage.cpp
DWORD UsbRequest(DeviceObject& device, IoctlRequest& request);               // win32_usb.cpp

// The error number of the first injected fault of `kind` in `faults` (null: none) that meets
// request `code` (code 0: opening), or 0.
DWORD TakeUsbFault(sim::FaultSet* faults, const char* kind, DWORD code, DWORD fallback);

// GUIDs and their texts in the tree's form ("{xxxxxxxx-...}", lower case).
bool GuidFromText(const std::string& text, GUID& guid);
std::string GuidText(const GUID& guid);

// A REG_SZ property's text, without its terminating zero; empty when absent or not a text.
std::string PropertyString(const sim::DevNode& node, uint32_t property);

}  // namespace win32::detail
