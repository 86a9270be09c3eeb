// What tests may see of the device-tree part of the Win32 layer: handles still open. The
// system's own code never includes this header.
#pragma once

#include <cstddef>

namespace win32::testing {

// Configuration and resource-descriptor handles (CM_Get_First_Log_Conf, CM_Get_Next_Res_Des)
// not yet freed.
size_t OpenConfigHandleCount();
// Machine connections (CM_Connect_MachineA) not yet ended.
size_t ConnectedMachineCount();
// Device information sets (SetupDiGetClassDevsA) not yet destroyed.
size_t OpenDeviceInfoSetCount();
// Class image lists (SetupDiGetClassImageList) not yet destroyed.
size_t OpenClassImageListCount();

}  // namespace win32::testing
