// Inside the Win32 layer: the pass-through request families of DeviceIoControl
// (win32_passthrough.cpp) and the recorder of device requests (win32_ioctl_record.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace win32::detail {

// IOCTL_IDE_PASS_THROUGH, IOCTL_ATA_PASS_THROUGH, IOCTL_ATA_PASS_THROUGH_DIRECT,
// IOCTL_SCSI_PASS_THROUGH, IOCTL_SCSI_PASS_THROUGH_DIRECT and IOCTL_SCSI_MINIPORT ("CMD_IDE "
// and "LSILOGIC"): each decodes its request from its bytes, hands it to the disk's driver stack
// and answers in the same bytes. Each returns 0 or a Windows error number.
DWORD IdePassThroughRequest(DeviceObject& device, IoctlRequest& request);
DWORD AtaPassThroughRequest(DeviceObject& device, IoctlRequest& request);
DWORD AtaPassThroughDirectRequest(DeviceObject& device, IoctlRequest& request);
DWORD ScsiPassThroughRequest(DeviceObject& device, IoctlRequest& request);
DWORD ScsiPassThroughDirectRequest(DeviceObject& device, IoctlRequest& request);
DWORD ScsiMiniportRequest(DeviceObject& device, IoctlRequest& request);

// Whether a recorder of device requests is alive (win32::testing::ScopedIoctlRecorder).
bool IoctlRecorderActive();
// Enters one finished DeviceIoControl call: the input as it was sent, the output buffer after
// the call, the bytes-returned count, the result and the last error after a failure.
void RecordIoctl(DWORD code, std::vector<uint8_t> input, const void* output, DWORD outputSize,
                 DWORD bytesReturned, BOOL result, DWORD error);

}  // namespace win32::detail
