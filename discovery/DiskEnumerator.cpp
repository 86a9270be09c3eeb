// DiskEnumerator: construction (OS description, USB tree object, drive command object, device
// lock, class image list, the device event log beside the executable), destruction and the scan.
#include "discovery/DiskEnumerator.h"

#include <new>

namespace {

CRITICAL_SECTION g_deviceLock;

// The folder of the running executable, without its final separator.
std::string ExecutableFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0) return "";
    const std::string text(path);
    const size_t separator = text.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : text.substr(0, separator);
}

}  // namespace

CRITICAL_SECTION* DeviceLock() { return &g_deviceLock; }

DiskEnumerator::DiskEnumerator() {
    KnownFirmwareOnly = 1;
    SkipRemovable = 1;
    SortByPort = 1;
    SkipUsb = 0;

    // A directory that does not fit the buffer is not read, as one that cannot be read.
    char windows[256] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) {
        WindowsRoot = "C:\\";
    } else {
        WindowsRoot = std::string(windows).substr(0, 3);
    }

    Os.GetOSName(OsName, OsShortName, OsProcessor, OsVersion);

    Usb = new (std::nothrow) UsbDevice();
    if (Usb == nullptr) return;
    Device = new (std::nothrow) DiskDevice("");
    if (Device == nullptr) return;

    InitializeCriticalSection(&g_deviceLock);
    lockReady_ = true;

    ClassImageList.cbSize = sizeof(SP_CLASSIMAGELIST_DATA);
    SetupDiGetClassImageList(&ClassImageList);
    imageListReady_ = true;

    const std::string folder = ExecutableFolder() + "\\Log";
    try {
        if (!DirectoryExists(folder)) ForceDirectories(folder);
    } catch (...) {
    }
    // Opening empties an earlier log; a failed open is not reported and the log stays silent.
    EventLog.open(folder + "\\DevEventLog.log");
}

DiskEnumerator::~DiskEnumerator() {
    try {
        if (imageListReady_) SetupDiDestroyClassImageList(&ClassImageList);
    } catch (...) {
    }
    try {
        delete Usb;
        Usb = nullptr;
    } catch (...) {
    }
    try {
        delete Device;
        Device = nullptr;
    } catch (...) {
    }
    try {
        if (lockReady_) DeleteCriticalSection(&g_deviceLock);
    } catch (...) {
    }
    try {
        if (EventLog.is_open()) {
            EventLog.flush();
            EventLog.close();
        }
    } catch (...) {
    }
}

void DiskEnumerator::ListAllDrives() { KnownFirmwareOnly = 0; }

bool DiskEnumerator::EnumerateDrives(std::vector<_HARD_DRIVE>& out) {
    try {
        out.clear();
        Drives.clear();
        // An enumerator whose construction stopped before its drive command object existed has
        // nothing to scan with.
        if (Usb == nullptr || Device == nullptr) return false;
        RescanDevices();
        CollectUsbDevices();
        BuildDeviceTree();
        out = Drives;
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

void DiskEnumerator::LogLine(const std::string& text) {
    if (!EventLog.is_open()) return;
    try {
        EventLog << text << EventLogStream::kLineEnd;
        EventLog.flush();
    } catch (...) {
    }
}
