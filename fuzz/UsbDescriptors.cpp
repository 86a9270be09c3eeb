// Fuzz target: the USB descriptors a device sends. One controller with a 4-port root hub; on
// port 1 a device whose connection status, configuration value, language list, device
// descriptor, configuration and string descriptors are the input's, byte for byte (malformed
// ones included); the walk of the controllers reads them all.
//
// Input: status, configuration value, language count (0-7) and the languages (16 bits each),
// then the device descriptor and the configuration (each a length byte and its bytes), then
// strings to the end: an index byte, a length byte and the bytes.
#include <memory>
#include <string>

#include "discovery/UsbDevice.h"
#include "fuzz/FuzzInput.h"
#include "platform/sim/MachineBuilder.h"

namespace {

constexpr const char* kUsbClassGuid = "{36fc9e60-c465-11cf-8056-444553540000}";

sim::DeviceNodePlan UsbNode(const std::string& id, const std::string& parent, const std::string& driver,
                            const std::string& description) {
    sim::DeviceNodePlan n;
    n.data.instanceId = id;
    n.parent = parent;
    n.data.properties[sim::devprop::kClass] = sim::PropertyText("USB");
    n.data.properties[sim::devprop::kClassGuid] = sim::PropertyText(kUsbClassGuid);
    n.data.properties[sim::devprop::kDeviceDesc] = sim::PropertyText(description);
    if (!driver.empty()) n.data.properties[sim::devprop::kDriver] = sim::PropertyText(std::string(kUsbClassGuid) + "\\" + driver);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    fuzz::Input input(data, size);
    sim::UsbDevicePlan device;
    device.port = 1;
    device.status = input.Take<uint8_t>() % 10;
    device.configurationValue = input.Take<uint8_t>();
    device.languages.clear();
    for (int n = input.Take<uint8_t>() % 8; n > 0; --n) device.languages.push_back(input.Take<uint16_t>());
    device.deviceDescriptor = input.Run();
    device.configuration = input.Run();
    while (input.Left() != 0) {
        sim::UsbStringPlan s;
        s.index = input.Take<uint8_t>();
        s.bytes = input.Run();
        if (s.index != 0) device.strings.push_back(s);
    }

    sim::DeviceNodePlan controller = UsbNode("PCI\\VEN_FACE&DEV_0A04\\3&1&0&E8", "", "0000", "Host Controller");
    controller.data.usbController = sim::UsbControllerPlan{};
    sim::DeviceNodePlan root = UsbNode("USB\\ROOT_HUB20\\4&1&0", controller.data.instanceId, "", "USB Root Hub");
    root.data.usbHub = sim::UsbHubPlan{};
    sim::DeviceNodePlan node = UsbNode("USB\\VID_0001&PID_0002\\FUZZ", root.data.instanceId, "0010", "Fuzzed Device");
    node.data.usbDevice = device;
    std::shared_ptr<sim::Machine> machine;
    try {
        machine = sim::MachineBuilder().TreeNode(controller).TreeNode(root).TreeNode(node).Build();
    } catch (const sim::DescriptionError&) {
        return 0;
    }
    sim::ScopedMachine installed(machine);
    UsbDevice usb;
    usb.EnumerateControllers();
    return 0;
}
