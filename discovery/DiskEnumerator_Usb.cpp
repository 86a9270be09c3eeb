// DiskEnumerator: the collection of the USB devices of the host controllers, each with its port
// path (controller, root hub, ports: 1-1-3), for AddDiskDrive to find the device behind a USB
// mass-storage disk by its driver key.
#include "discovery/DiskEnumerator.h"

namespace {

// A node taken out of the tree carries no handle: the hub handles belong to the tree, which
// closes them at its next walk.
void WithoutHandles(_USBDEVICE& node) {
    node.Hub = INVALID_HANDLE_VALUE;
    for (_USBDEVICE& child : node.Children) WithoutHandles(child);
}

}  // namespace

void DiskEnumerator::CollectUsbDevices() {
    try {
        if (Usb == nullptr) return;
        CollectControllerDevices(Usb->EnumerateControllers());
    } catch (...) {
    }
}

void DiskEnumerator::CollectControllerDevices(std::vector<_HC>* controllers) {
    if (controllers == nullptr || controllers->empty()) return;
    UsbDevices.clear();
    UsbPortPaths.clear();
    for (size_t i = 0; i < controllers->size(); ++i) {
        const std::vector<_USBDEVICE> rootHub = (*controllers)[i].RootHub;
        CollectHubDevices(rootHub, IntToStr(static_cast<int>(i + 1)));
    }
}

void DiskEnumerator::CollectHubDevices(const std::vector<_USBDEVICE>& nodes, const AnsiString& prefix) {
    for (size_t j = 0; j < nodes.size(); ++j) {
        const _USBDEVICE& node = nodes[j];
        const AnsiString path = prefix + "-" + IntToStr(static_cast<int>(j + 1));
        if (node.NotConfigured != 1 && node.IsHub != 1 && node.Connected == 1) {
            _USBDEVICE copy = node;
            WithoutHandles(copy);
            UsbDevices.push_back(std::move(copy));
            UsbPortPaths.push_back(path);
        }
        CollectHubDevices(node.Children, path);
    }
}
