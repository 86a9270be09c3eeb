// Inside the Win32 layer: the kernel objects behind handles, the wait machinery, the path
// resolver and the request dispatcher's view of a device. Not for the system's code.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/sim/Machine.h"
#include "platform/win32/win32.h"

namespace win32::detail {

// ---- failing ----
// Sets the calling thread's last error and returns FALSE.
inline BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// ---- kernel objects and handles ----
class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// Enters an object in the handle table and returns its new handle.
HANDLE InsertObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindObject(HANDLE handle);
template <class T>
std::shared_ptr<T> FindObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindObject(handle));
}
// Takes the object out of the table; null when the handle names none.
std::shared_ptr<KernelObject> RemoveObject(HANDLE handle);
size_t ObjectCount();

// ---- waits ----
// All waitable objects share one lock and one signal: a change of state notifies every waiter,
// which then checks its own object.
std::mutex& WaitMutex();
std::condition_variable& WaitSignal();

class Waitable : public KernelObject {
public:
    // With WaitMutex() held: true when the object is signalled, taking it (an auto-reset event
    // resets) as a successful wait does.
    virtual bool TryAcquire() = 0;
};

// ---- paths ----
struct ResolvedPath {
    enum class Kind { Invalid, Disk, Volume, VolumeFile, HostFile, Device };
    Kind kind = Kind::Invalid;
    DWORD error = 0;                  // Invalid: why
    int diskNumber = -1;              // Disk
    char letter = 0;                  // Volume, VolumeFile
    std::filesystem::path host;       // VolumeFile, HostFile: the host path
    bool isRoot = false;              // VolumeFile: the volume's root folder itself
    std::string shareKey;             // names the object for the sharing rules
    uint32_t devInst = 0;             // Device: the device-tree node (a USB controller or hub, an interface)
};

// Resolves a Windows or host path: device names in the machine, drive-letter paths in the
// volume's folder, other paths on the host. Existing names are matched without regard to case.
// Device interface paths ("\\?\...#{...}") are the place to extend.
ResolvedPath ResolvePath(const char* path);
// A device name of the device tree (win32_treedevices.cpp): "HCDn", or an interface's symbolic
// name; a disk or volume interface resolves as the disk or volume. False when it names none.
bool ResolveTreeDevice(const std::string& name, ResolvedPath& resolved);
// Opens a Kind::Device path; 0 or a Windows error number.
class IoObject;
DWORD OpenTreeDevice(const ResolvedPath& path, DWORD access, DWORD share, DWORD flags,
                     std::shared_ptr<IoObject>& device);

// The function behind an export of a system library that this layer implements
// (kernel32.dll's GetNativeSystemInfo, GetProductInfo, ...; win32_sysinfo.cpp), or null.
FARPROC CallableExport(const std::string& module, const char* name);

// The host folder of the running executable.
std::filesystem::path ExecutableFolder();
std::filesystem::path ExecutablePath();

// ---- open files and devices ----
class IoObject : public KernelObject {
public:
    IoObject(DWORD access, DWORD share, DWORD flags, std::string shareKey);
    ~IoObject() override;

    bool CanRead() const;
    bool CanWrite() const;
    DWORD Access() const { return access_; }
    DWORD Flags() const { return flags_; }

    // Enters this open under the sharing rules of its object: ERROR_SHARING_VIOLATION when an
    // open handle of the same object forbids the access, or this open's sharing forbids theirs.
    DWORD Register();
    // Deleting needs every open handle of the object to share deletion.
    static DWORD CheckDeleteSharing(const std::string& key);

    // Each returns 0 or a Windows error number. Offsets are absolute; the position is kept by
    // the caller under PositionMutex().
    virtual DWORD Read(uint64_t offset, void* buffer, DWORD length, DWORD& done) = 0;
    virtual DWORD Write(uint64_t offset, const void* buffer, DWORD length, DWORD& done) = 0;
    virtual DWORD Flush() = 0;
    virtual DWORD SetEnd(uint64_t size) = 0;
    virtual DWORD Size(uint64_t& size) = 0;
    // The injected fault of moving the position to `target` (a failing seek, a seek that lands
    // elsewhere); none for objects without positioning faults.
    virtual sim::FileFaultEffect PositionFault(uint64_t target) {
        (void)target;
        return {};
    }

    std::mutex& PositionMutex() { return positionMutex_; }
    int64_t position = 0;   // guarded by PositionMutex()

private:
    DWORD access_;
    DWORD share_;
    DWORD flags_;
    std::string shareKey_;
    uint64_t registration_ = 0;   // 0: not registered
    std::mutex positionMutex_;
};

// The Windows error number of a host errno value.
DWORD ErrorFromErrno(int error);

// Opens a disk or volume device that ResolvePath found; 0 or a Windows error number.
DWORD OpenDevice(const ResolvedPath& path, DWORD access, DWORD share, DWORD flags,
                 std::shared_ptr<IoObject>& device);

// One request as DeviceIoControl received it.
struct IoctlRequest {
    DWORD code = 0;
    const uint8_t* in = nullptr;
    DWORD inSize = 0;
    uint8_t* out = nullptr;
    DWORD outSize = 0;
    DWORD returned = 0;   // bytes the answer wrote
};

// A device opened by a device path.
class DeviceObject : public IoObject {
public:
    using IoObject::IoObject;
    // The simulated disk behind the device (a volume's disk), or null.
    virtual sim::Disk* Disk() = 0;
    // 0 for a whole disk, 1 for a volume on it.
    virtual DWORD PartitionNumber() const = 0;
    // Whether the machine still has the device.
    virtual bool Present() = 0;
    // An injected failure of the request on this device or on the disk below it, or 0.
    virtual DWORD IoctlError(DWORD code) = 0;
};

// The request families of DeviceIoControl; each returns 0 or a Windows error number.
DWORD DiskGeometryRequest(DeviceObject& device, IoctlRequest& request);
DWORD DiskLengthRequest(DeviceObject& device, IoctlRequest& request);
DWORD DeviceNumberRequest(DeviceObject& device, IoctlRequest& request);

}  // namespace win32::detail
