// DeviceIoControl: one dispatcher. It checks the handle, the access the request code asks
// for and the device's injected request failure, then hands the request to the function of its
// family, which decodes it from its bytes and answers on the addressed device.
#include <memory>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_passthrough.h"
#include "platform/win32/win32_tree.h"

namespace win32::detail {

namespace {

// The family function of a request code; 0 when the code is unknown.
using Family = DWORD (*)(DeviceObject&, IoctlRequest&);

Family FamilyOf(DWORD code) {
    switch (code) {
        // Disk and storage queries (win32_ioctl_storage.cpp).
        case IOCTL_DISK_GET_DRIVE_GEOMETRY: return DiskGeometryRequest;
        case IOCTL_DISK_GET_LENGTH_INFO: return DiskLengthRequest;
        case IOCTL_STORAGE_GET_DEVICE_NUMBER: return DeviceNumberRequest;
        // The storage descriptor and SCSI address (win32_storage.cpp).
        case IOCTL_STORAGE_QUERY_PROPERTY: return StoragePropertyRequest;
        case IOCTL_SCSI_GET_ADDRESS: return ScsiAddressRequest;
        // The USB hub and host-controller requests (win32_usb.cpp).
        case IOCTL_USB_GET_NODE_INFORMATION:
        case IOCTL_GET_HCD_DRIVERKEY_NAME:
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
        case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX:
        case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION:
        case IOCTL_USB_GET_NODE_CONNECTION_NAME:
        case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME: return UsbRequest;
        // The pass-through requests (win32_passthrough.cpp).
        case IOCTL_IDE_PASS_THROUGH: return IdePassThroughRequest;
        case IOCTL_ATA_PASS_THROUGH: return AtaPassThroughRequest;
        case IOCTL_ATA_PASS_THROUGH_DIRECT: return AtaPassThroughDirectRequest;
        case IOCTL_SCSI_PASS_THROUGH: return ScsiPassThroughRequest;
        case IOCTL_SCSI_PASS_THROUGH_DIRECT: return ScsiPassThroughDirectRequest;
        case IOCTL_SCSI_MINIPORT: return ScsiMiniportRequest;
        default: return nullptr;
    }
}

// Whether the handle was opened with the access that the request code names.
bool HasAccess(const IoObject& object, DWORD code) {
    const DWORD needed = ACCESS_FROM_CTL_CODE(code);
    if ((needed & FILE_READ_ACCESS) != 0 && !object.CanRead()) return false;
    if ((needed & FILE_WRITE_ACCESS) != 0 && !object.CanWrite()) return false;
    return true;
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

static BOOL DispatchDeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                    LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                    LPOVERLAPPED lpOverlapped) {
    if (lpBytesReturned != nullptr) *lpBytesReturned = 0;
    std::shared_ptr<KernelObject> object = FindObject(hDevice);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    auto device = std::dynamic_pointer_cast<DeviceObject>(object);
    if (!device) {
        // A file answers no device request; other objects are no I/O handles at all.
        return Fail(std::dynamic_pointer_cast<IoObject>(object) ? ERROR_INVALID_FUNCTION : ERROR_INVALID_HANDLE);
    }
    if (lpBytesReturned == nullptr && lpOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    if (!device->Present()) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    if (!HasAccess(*device, dwIoControlCode)) return Fail(ERROR_ACCESS_DENIED);
    if ((lpInBuffer == nullptr && nInBufferSize != 0) || (lpOutBuffer == nullptr && nOutBufferSize != 0)) {
        return Fail(ERROR_NOACCESS);
    }
    if (DWORD e = device->IoctlError(dwIoControlCode)) return Fail(e);
    const Family family = FamilyOf(dwIoControlCode);
    if (family == nullptr) return Fail(ERROR_INVALID_FUNCTION);

    IoctlRequest request;
    request.code = dwIoControlCode;
    request.in = static_cast<const uint8_t*>(lpInBuffer);
    request.inSize = nInBufferSize;
    request.out = static_cast<uint8_t*>(lpOutBuffer);
    request.outSize = nOutBufferSize;
    const DWORD error = family(*device, request);
    if (lpOverlapped != nullptr) {
        lpOverlapped->Internal = error;
        lpOverlapped->InternalHigh = request.returned;
        if (lpOverlapped->hEvent != nullptr) SetEvent(lpOverlapped->hEvent);
    }
    if (error != 0) return Fail(error);
    if (lpBytesReturned != nullptr) *lpBytesReturned = request.returned;
    return TRUE;
}

// Every call goes through the dispatcher; while a request recorder lives (win32_testing.h), the
// call is recorded with its input as sent and its output as returned.
BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped) {
    if (!IoctlRecorderActive())
        return DispatchDeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                       nOutBufferSize, lpBytesReturned, lpOverlapped);
    std::vector<uint8_t> input;
    if (lpInBuffer != nullptr && nInBufferSize > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(lpInBuffer);
        input.assign(bytes, bytes + nInBufferSize);
    }
    const BOOL result = DispatchDeviceIoControl(hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                                nOutBufferSize, lpBytesReturned, lpOverlapped);
    const DWORD error = result ? 0 : GetLastError();
    const DWORD returned = lpBytesReturned != nullptr ? *lpBytesReturned
                           : lpOverlapped != nullptr  ? static_cast<DWORD>(lpOverlapped->InternalHigh)
                                                      : 0;
    RecordIoctl(dwIoControlCode, std::move(input), lpOutBuffer, nOutBufferSize, returned, result, error);
    return result;
}
