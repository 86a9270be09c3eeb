// The device tree, USB and system-information part of the Win32 layer: the configuration
// manager (CM_), SetupAPI, the USB hub and host-controller requests, version and system facts,
// file version resources and text conversion. Layouts are written from their published field
// lists; records without pointers keep their Windows byte layout (checked below), records with a
// pointer have their 64-bit shape (DECISIONS D1).
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/win32/win32_ioctl.h"
#include "platform/win32/win32_types.h"

typedef INT* PINT;

// ==== GUIDs ====
struct GUID {
    // The four fields take 4 + 2 + 2 + 8 = 16 bytes with no padding, as the assertion below
    // checks. IsEqualGUID's byte compare relies on this, since there are no padding bytes that
    // could differ.
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
typedef GUID UUID;
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef GUID CLSID;
static_assert(sizeof(GUID) == 16, "GUID layout");
// Compares all 16 bytes at once, so two GUIDs match exactly when every field matches. Both
// operators route through it, so == and != always agree with IsEqualGUID.
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }

// Device interface classes and device setup classes (published values).
constexpr GUID GUID_DEVINTERFACE_DISK = {0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
// Interface classes go to SetupDiGetClassDevsA together with DIGCF_DEVICEINTERFACE, and to
// SetupDiEnumDeviceInterfaces. They name what a device exposes, not the setup class it is
// installed under.
constexpr GUID GUID_DEVINTERFACE_VOLUME = {0x53f5630d, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
constexpr GUID GUID_DEVINTERFACE_STORAGEPORT = {0x2accfe60, 0xc130, 0x11d2, {0xb0, 0x82, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
constexpr GUID GUID_DEVINTERFACE_USB_DEVICE = {0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};
constexpr GUID GUID_DEVINTERFACE_USB_HUB = {0xf18a0e88, 0xc30c, 0x11d0, {0x88, 0x15, 0x00, 0xa0, 0xc9, 0x06, 0xbe, 0xd8}};
constexpr GUID GUID_DEVINTERFACE_USB_HOST_CONTROLLER = {0x3abf6f2d, 0x71c4, 0x462a, {0x8a, 0x92, 0x1e, 0x68, 0x61, 0xe6, 0xaf, 0x27}};
// Setup classes are what SP_DEVINFO_DATA::ClassGuid holds and what SetupDiGetClassDevsA expects
// without DIGCF_DEVICEINTERFACE. These numbers are separate from the interface classes above, and
// one cannot stand in for the other.
constexpr GUID GUID_DEVCLASS_DISKDRIVE = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID GUID_DEVCLASS_HDC = {0x4d36e96a, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID GUID_DEVCLASS_SCSIADAPTER = {0x4d36e97b, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID GUID_DEVCLASS_SYSTEM = {0x4d36e97d, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID GUID_DEVCLASS_COMPUTER = {0x4d36e966, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID GUID_DEVCLASS_USB = {0x36fc9e60, 0xc465, 0x11cf, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr GUID GUID_DEVCLASS_VOLUME = {0x71a27cdd, 0x812a, 0x11d0, {0xbe, 0xc7, 0x08, 0x00, 0x2b, 0xe2, 0x09, 0x2f}};

typedef long RPC_STATUS;
typedef unsigned char* RPC_CSTR;
constexpr RPC_STATUS RPC_S_OK = 0;
// Any result other than RPC_S_OK, including this code for malformed text, means *Uuid should not
// be read.
constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" without braces; a null text gives the nil UUID.
RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR StringUuid, UUID* Uuid);

// ==== configuration manager ====
typedef DWORD CONFIGRET;
// DEVINST and DEVNODE are the same 32-bit number. That lets SP_DEVINFO_DATA::DevInst, a DWORD, be
// passed straight to the CM_ functions.
typedef DWORD DEVINST;
typedef DWORD DEVNODE;
typedef DEVINST* PDEVINST;
typedef DEVNODE* PDEVNODE;
typedef CHAR* DEVINSTID_A;
typedef HANDLE HMACHINE;
typedef HMACHINE* PHMACHINE;
// LOG_CONF and RES_DES are pointer-sized, 8 bytes in the 64-bit shape. Keeping them in a DWORD
// would cut them to 32 bits.
typedef DWORD_PTR LOG_CONF;
typedef LOG_CONF* PLOG_CONF;
typedef DWORD_PTR RES_DES;
typedef RES_DES* PRES_DES;
typedef ULONG RESOURCEID;
typedef RESOURCEID* PRESOURCEID;
typedef ULONG REGDISPOSITION;

// Every CM_ call returns one of these, so test the result for equality with CR_SUCCESS. The
// numbers have gaps: 0x0C, 0x11 and 0x12 have no name here, so they cannot index a dense table.
constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_DEFAULT = 0x01;
constexpr CONFIGRET CR_OUT_OF_MEMORY = 0x02;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
// Both spellings are 0x05 and compare equal, so a switch may list only one of them.
constexpr CONFIGRET CR_INVALID_DEVINST = CR_INVALID_DEVNODE;
constexpr CONFIGRET CR_INVALID_RES_DES = 0x06;
constexpr CONFIGRET CR_INVALID_LOG_CONF = 0x07;
constexpr CONFIGRET CR_INVALID_ARBITRATOR = 0x08;
constexpr CONFIGRET CR_INVALID_NODELIST = 0x09;
constexpr CONFIGRET CR_DEVNODE_HAS_REQS = 0x0A;
constexpr CONFIGRET CR_INVALID_RESOURCEID = 0x0B;
// CM_Get_Child and CM_Get_Sibling return this when there is no further node, which is how a walk
// of the tree ends. CR_NO_SUCH_DEVINST is the same 0x0D.
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_NO_SUCH_DEVINST = CR_NO_SUCH_DEVNODE;
constexpr CONFIGRET CR_NO_MORE_LOG_CONF = 0x0E;
constexpr CONFIGRET CR_NO_MORE_RES_DES = 0x0F;
constexpr CONFIGRET CR_ALREADY_SUCH_DEVNODE = 0x10;
constexpr CONFIGRET CR_FAILURE = 0x13;
// Returned when a buffer is shorter than the data. The matching _Size call, or the length-out
// parameter, gives the size to retry with.
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_NO_REGISTRY_HANDLE = 0x1C;
constexpr CONFIGRET CR_REGISTRY_ERROR = 0x1D;
constexpr CONFIGRET CR_INVALID_DEVICE_ID = 0x1E;
constexpr CONFIGRET CR_INVALID_DATA = 0x1F;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_WRONG_TYPE = 0x26;
constexpr CONFIGRET CR_NO_SUCH_REGISTRY_KEY = 0x2E;
constexpr CONFIGRET CR_INVALID_MACHINENAME = 0x2F;
constexpr CONFIGRET CR_REMOTE_COMM_FAILURE = 0x30;
constexpr CONFIGRET CR_MACHINE_UNAVAILABLE = 0x31;
constexpr CONFIGRET CR_NO_CM_SERVICES = 0x32;
constexpr CONFIGRET CR_ACCESS_DENIED = 0x33;
constexpr CONFIGRET CR_CALL_NOT_IMPLEMENTED = 0x34;
constexpr CONFIGRET CR_INVALID_PROPERTY = 0x35;
constexpr CONFIGRET CR_NO_SUCH_DEVICE_INTERFACE = 0x37;

// PHANTOM also finds nodes that are registered but not present. The _BITS value 0x7 is 1 | 2 | 4,
// the union of the three flags, for masking out anything else.
constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;
constexpr ULONG CM_LOCATE_DEVNODE_PHANTOM = 0x1;
constexpr ULONG CM_LOCATE_DEVNODE_CANCELREMOVE = 0x2;
constexpr ULONG CM_LOCATE_DEVNODE_NOVALIDATION = 0x4;
constexpr ULONG CM_LOCATE_DEVNODE_BITS = 0x7;
// SYNCHRONOUS (1) makes the call wait for re-enumeration to finish. _BITS is again 1 | 2 | 4 = 7.
constexpr ULONG CM_REENUMERATE_NORMAL = 0x0;
constexpr ULONG CM_REENUMERATE_SYNCHRONOUS = 0x1;
constexpr ULONG CM_REENUMERATE_RETRY_INSTALLATION = 0x2;
constexpr ULONG CM_REENUMERATE_ASYNCHRONOUS = 0x4;
constexpr ULONG CM_REENUMERATE_BITS = 0x7;

// Configuration kinds of CM_Get_First_Log_Conf.
constexpr ULONG BASIC_LOG_CONF = 0x0;
constexpr ULONG FILTERED_LOG_CONF = 0x1;
constexpr ULONG ALLOC_LOG_CONF = 0x2;
constexpr ULONG BOOT_LOG_CONF = 0x3;
constexpr ULONG FORCED_LOG_CONF = 0x4;
constexpr ULONG OVERRIDE_LOG_CONF = 0x5;
// The kinds above are values, not bits; 0x7 is the three-bit field that holds 0 to 5. Compare
// (flags & LOG_CONF_BITS) with a single kind instead of testing bits. Otherwise OVERRIDE_LOG_CONF
// (5) would appear to contain FILTERED_LOG_CONF (1).
constexpr ULONG LOG_CONF_BITS = 0x7;

// ResType_All and ResType_None share the number 0. As ForResource in CM_Get_Next_Res_Des it asks
// for descriptors of every kind, and the kind actually found comes back through pResourceID. The
// number 5 has no name here.
constexpr RESOURCEID ResType_All = 0x0;
constexpr RESOURCEID ResType_None = 0x0;
constexpr RESOURCEID ResType_Mem = 0x1;
constexpr RESOURCEID ResType_IO = 0x2;
constexpr RESOURCEID ResType_DMA = 0x3;
constexpr RESOURCEID ResType_IRQ = 0x4;
constexpr RESOURCEID ResType_BusNumber = 0x6;
constexpr RESOURCEID ResType_MemLarge = 0x7;

// Flags of port and memory descriptors.
constexpr DWORD fIOD_PortType = 0x1;
// fIOD_PortType masks bit 0, whose two values are fIOD_Memory and fIOD_IO, while the decode widths
// are separate bits. For example, IOD_DesFlags 0x11 gives 0x11 & 1 = 1, an I/O port, and has 0x10
// set, 16-bit decode.
constexpr DWORD fIOD_Memory = 0x0;
constexpr DWORD fIOD_IO = 0x1;
constexpr DWORD fIOD_10_BIT_DECODE = 0x4;
constexpr DWORD fIOD_12_BIT_DECODE = 0x8;
constexpr DWORD fIOD_16_BIT_DECODE = 0x10;
// MD_Flags holds two one-bit fields: fMD_MemoryType (ROM 0, RAM 1) and fMD_32_24 (24-bit 0, 32-bit
// 2). So 0x3 is 32-bit RAM and 0x0 is 24-bit ROM.
constexpr DWORD fMD_MemoryType = 0x1;
constexpr DWORD fMD_ROM = 0x0;
constexpr DWORD fMD_RAM = 0x1;
constexpr DWORD fMD_32_24 = 0x2;
constexpr DWORD fMD_24 = 0x0;
constexpr DWORD fMD_32 = 0x2;

// Device node status flags.
constexpr ULONG DN_ROOT_ENUMERATED = 0x00000001;
// These bits arrive in *pulStatus from CM_Get_DevNode_Status and are tested one at a time with &.
// They are not listed in numeric order: DN_HAS_PROBLEM (0x400) comes after 0x4000.
constexpr ULONG DN_DRIVER_LOADED = 0x00000002;
constexpr ULONG DN_STARTED = 0x00000008;
constexpr ULONG DN_DISABLEABLE = 0x00002000;
constexpr ULONG DN_REMOVABLE = 0x00004000;
// When this bit is set, *pulProblemNumber from the same call names the problem.
constexpr ULONG DN_HAS_PROBLEM = 0x00000400;
constexpr ULONG DN_NT_ENUMERATOR = 0x00800000;
constexpr ULONG DN_NT_DRIVER = 0x01000000;

// Device node properties.
constexpr ULONG CM_DRP_DEVICEDESC = 0x01;
constexpr ULONG CM_DRP_HARDWAREID = 0x02;
constexpr ULONG CM_DRP_COMPATIBLEIDS = 0x03;
constexpr ULONG CM_DRP_SERVICE = 0x05;
constexpr ULONG CM_DRP_CLASS = 0x08;
constexpr ULONG CM_DRP_CLASSGUID = 0x09;
constexpr ULONG CM_DRP_DRIVER = 0x0A;
constexpr ULONG CM_DRP_CONFIGFLAGS = 0x0B;
constexpr ULONG CM_DRP_MFG = 0x0C;
constexpr ULONG CM_DRP_FRIENDLYNAME = 0x0D;
constexpr ULONG CM_DRP_LOCATION_INFORMATION = 0x0E;
constexpr ULONG CM_DRP_PHYSICAL_DEVICE_OBJECT_NAME = 0x0F;
constexpr ULONG CM_DRP_CAPABILITIES = 0x10;
constexpr ULONG CM_DRP_UI_NUMBER = 0x11;
constexpr ULONG CM_DRP_UPPERFILTERS = 0x12;
constexpr ULONG CM_DRP_LOWERFILTERS = 0x13;
constexpr ULONG CM_DRP_BUSTYPEGUID = 0x14;
constexpr ULONG CM_DRP_LEGACYBUSTYPE = 0x15;
constexpr ULONG CM_DRP_BUSNUMBER = 0x16;
constexpr ULONG CM_DRP_ENUMERATOR_NAME = 0x17;
constexpr ULONG CM_DRP_SECURITY = 0x18;
constexpr ULONG CM_DRP_SECURITY_SDS = 0x19;
constexpr ULONG CM_DRP_DEVTYPE = 0x1A;
constexpr ULONG CM_DRP_EXCLUSIVE = 0x1B;
constexpr ULONG CM_DRP_CHARACTERISTICS = 0x1C;
constexpr ULONG CM_DRP_ADDRESS = 0x1D;
constexpr ULONG CM_DRP_UI_NUMBER_DESC_FORMAT = 0x1E;
constexpr ULONG CM_DRP_DEVICE_POWER_DATA = 0x1F;
constexpr ULONG CM_DRP_REMOVAL_POLICY = 0x20;
constexpr ULONG CM_DRP_REMOVAL_POLICY_HW_DEFAULT = 0x21;
constexpr ULONG CM_DRP_REMOVAL_POLICY_OVERRIDE = 0x22;
constexpr ULONG CM_DRP_INSTALL_STATE = 0x23;
constexpr ULONG CM_DRP_LOCATION_PATHS = 0x24;
constexpr ULONG CM_DRP_BASE_CONTAINERID = 0x25;
// MIN and MAX are the first and last numbers above, both inclusive: 0x01 DEVICEDESC through 0x25
// BASE_CONTAINERID. The numbers 0x04, 0x06 and 0x07 have no name in this list.
constexpr ULONG CM_DRP_MIN = 0x01;
constexpr ULONG CM_DRP_MAX = 0x25;

// Resource descriptors as CM_Get_Res_Des_Data returns them: packed, the header then the ranges
// (none in an allocated or boot configuration).
#pragma pack(push, 1)
struct IO_DES {
    // How many IO_RANGE records follow this header. IOD_Type gives the size of each one,
    // IOType_Range = 40.
    DWORD IOD_Count;
    DWORD IOD_Type;
    DWORDLONG IOD_Alloc_Base;
    DWORDLONG IOD_Alloc_End;
    DWORD IOD_DesFlags;
};
// Under pack(1) the fields sit back to back, giving a 40-byte record. IOR_nPorts is at byte 8 and
// IOR_Min at 12, not the 16 that natural alignment would give.
struct IO_RANGE {
    DWORDLONG IOR_Align;
    DWORD IOR_nPorts;
    DWORDLONG IOR_Min;
    DWORDLONG IOR_Max;
    DWORD IOR_RangeFlags;
    DWORDLONG IOR_Alias;
};
// Range i starts at byte 28 + 40 * i, so the third is at 108, and n ranges need 28 + 40n bytes.
// sizeof counts one range (68), so a zero-count descriptor of 28 bytes is shorter than the struct,
// and IO_Data[0] lies past its data.
struct IO_RESOURCE {
    IO_DES IO_Header;
    IO_RANGE IO_Data[ANYSIZE_ARRAY];
};
// A 32-byte header followed by MD_Count ranges of MD_Type = 36 bytes, with range i at byte 32 + 36
// * i. MD_Flags is read with the fMD_ masks.
struct MEM_DES {
    DWORD MD_Count;
    DWORD MD_Type;
    DWORDLONG MD_Alloc_Base;
    DWORDLONG MD_Alloc_End;
    DWORD MD_Flags;
    DWORD MD_Reserved;
};
// Under pack(1), MR_nBytes sits at byte 8 and MR_Min at 12, which gives the 36-byte size asserted
// below.
struct MEM_RANGE {
    DWORDLONG MR_Align;
    ULONG MR_nBytes;
    DWORDLONG MR_Min;
    DWORDLONG MR_Max;
    DWORD MR_Flags;
    DWORD MR_Reserved;
};
struct MEM_RESOURCE {
    MEM_DES MEM_Header;
    MEM_RANGE MEM_Data[ANYSIZE_ARRAY];
};
// Four 4-byte fields and the 8-byte affinity make 24 bytes. No IRQ wrapper record is given, so the
// 12-byte IRQ_RANGE number i is found by offset, at byte 24 + 12 * i.
struct IRQ_DES {
    DWORD IRQD_Count;
    DWORD IRQD_Type;
    DWORD IRQD_Flags;
    ULONG IRQD_Alloc_Num;
    ULONGLONG IRQD_Affinity;   // the 64-bit shape
};
struct IRQ_RANGE {
    ULONG IRQR_Min;
    ULONG IRQR_Max;
    ULONG IRQR_Flags;
};
// A 16-byte header; the 12-byte DMA_RANGE number i starts at byte 16 + 12 * i.
struct DMA_DES {
    DWORD DD_Count;
    DWORD DD_Type;
    DWORD DD_Flags;
    ULONG DD_Alloc_Chan;
};
struct DMA_RANGE {
    ULONG DR_Min;
    ULONG DR_Max;
    ULONG DR_Flags;
};
// A 20-byte header; the 16-byte BUSNUMBER_RANGE number i starts at byte 20 + 16 * i.
struct BUSNUMBER_DES {
    DWORD BUSD_Count;
    DWORD BUSD_Type;
    DWORD BUSD_Flags;
    ULONG BUSD_Alloc_Base;
    ULONG BUSD_Alloc_End;
};
struct BUSNUMBER_RANGE {
    ULONG BUSR_Min;
    ULONG BUSR_Max;
    ULONG BUSR_nBusNumbers;
    ULONG BUSR_Flags;
};
#pragma pack(pop)
typedef IO_DES* PIO_DES;
typedef MEM_DES* PMEM_DES;
typedef IO_RESOURCE* PIO_RESOURCE;
typedef MEM_RESOURCE* PMEM_RESOURCE;
static_assert(sizeof(IO_DES) == 28 && sizeof(IO_RANGE) == 40 && sizeof(IO_RESOURCE) == 68, "IO_RESOURCE layout");
static_assert(sizeof(MEM_DES) == 32 && sizeof(MEM_RANGE) == 36 && sizeof(MEM_RESOURCE) == 68, "MEM_RESOURCE layout");
static_assert(sizeof(IRQ_DES) == 24 && sizeof(DMA_DES) == 16 && sizeof(BUSNUMBER_DES) == 20, "descriptor layouts");
// The descriptor's type field names the size of its range record.
constexpr DWORD IOType_Range = sizeof(IO_RANGE);
// The five values come to 40, 36, 12, 12 and 16, so Count * Type is the byte length of the ranges
// after a header. For example, three memory ranges take 3 * 36 = 108 bytes after the 32-byte
// MEM_DES.
constexpr DWORD MType_Range = sizeof(MEM_RANGE);
constexpr DWORD IRQType_Range = sizeof(IRQ_RANGE);
constexpr DWORD DType_Range = sizeof(DMA_RANGE);
constexpr DWORD BusNumberType_Range = sizeof(BUSNUMBER_RANGE);

// Every function also exists with a machine handle (_Ex); a null handle is the local machine.
CONFIGRET WINAPI CM_Connect_MachineA(LPCSTR UNCServerName, PHMACHINE phMachine);
// Releases the handle that CM_Connect_MachineA gave; between the two calls it serves as hMachine
// for the _Ex functions. A null handle needs neither call.
CONFIGRET WINAPI CM_Disconnect_Machine(HMACHINE hMachine);
// A null pDeviceID locates the root of the device tree, where a walk usually starts. ulFlags takes
// the CM_LOCATE_DEVNODE_ values.
CONFIGRET WINAPI CM_Locate_DevNodeA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Locate_DevNode_ExA(PDEVINST pdnDevInst, DEVINSTID_A pDeviceID, ULONG ulFlags, HMACHINE hMachine);
// A walk goes down with CM_Get_Child and across with CM_Get_Sibling from the node just found. It
// stops when either returns CR_NO_SUCH_DEVNODE, and CM_Get_Parent climbs back up.
CONFIGRET WINAPI CM_Get_Child(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Child_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_Sibling(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Sibling_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_Parent(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Parent_Ex(PDEVINST pdnDevInst, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_Device_IDA(DEVINST dnDevInst, PCHAR Buffer, ULONG BufferLen, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_ID_ExA(DEVINST dnDevInst, PCHAR Buffer, ULONG BufferLen, ULONG ulFlags,
                                      HMACHINE hMachine);
// The length reported here leaves out the terminating zero, so the buffer for CM_Get_Device_IDA
// needs one byte more.
CONFIGRET WINAPI CM_Get_Device_ID_Size(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Device_ID_Size_Ex(PULONG pulLen, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_DevNode_Status(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_DevNode_Status_Ex(PULONG pulStatus, PULONG pulProblemNumber, DEVINST dnDevInst, ULONG ulFlags,
                                          HMACHINE hMachine);
// With a null Buffer it returns CR_BUFFER_SMALL and puts the needed byte count in *pulLength.
// *pulRegDataType receives the registry type, for example a multi-string for CM_DRP_HARDWAREID.
CONFIGRET WINAPI CM_Get_DevNode_Registry_PropertyA(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                   PVOID Buffer, PULONG pulLength, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_DevNode_Registry_Property_ExA(DEVINST dnDevInst, ULONG ulProperty, PULONG pulRegDataType,
                                                      PVOID Buffer, PULONG pulLength, ULONG ulFlags,
                                                      HMACHINE hMachine);
CONFIGRET WINAPI CM_Reenumerate_DevNode(DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Reenumerate_DevNode_Ex(DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
// ulFlags picks one of the *_LOG_CONF kinds, and CR_NO_MORE_LOG_CONF ends the list. Release each
// LOG_CONF obtained with CM_Free_Log_Conf_Handle.
CONFIGRET WINAPI CM_Get_First_Log_Conf(PLOG_CONF plcLogConf, DEVINST dnDevInst, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_First_Log_Conf_Ex(PLOG_CONF plcLogConf, DEVINST dnDevInst, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_Next_Log_Conf(PLOG_CONF plcLogConf, LOG_CONF lcLogConf, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Next_Log_Conf_Ex(PLOG_CONF plcLogConf, LOG_CONF lcLogConf, ULONG ulFlags, HMACHINE hMachine);
// The first call passes the LOG_CONF itself as rdResDes, and later calls pass the previous
// RES_DES. CR_NO_MORE_RES_DES ends the list; release each handle with CM_Free_Res_Des_Handle.
CONFIGRET WINAPI CM_Get_Next_Res_Des(PRES_DES prdResDes, RES_DES rdResDes, RESOURCEID ForResource,
                                     PRESOURCEID pResourceID, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Next_Res_Des_Ex(PRES_DES prdResDes, RES_DES rdResDes, RESOURCEID ForResource,
                                        PRESOURCEID pResourceID, ULONG ulFlags, HMACHINE hMachine);
// Take BufferLen from CM_Get_Res_Des_Data_Size first. The buffer then holds one packed descriptor,
// in the shape matching the resource kind the enumeration reported.
CONFIGRET WINAPI CM_Get_Res_Des_Data(RES_DES rdResDes, PVOID Buffer, ULONG BufferLen, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Res_Des_Data_Ex(RES_DES rdResDes, PVOID Buffer, ULONG BufferLen, ULONG ulFlags,
                                        HMACHINE hMachine);
CONFIGRET WINAPI CM_Get_Res_Des_Data_Size(PULONG pulSize, RES_DES rdResDes, ULONG ulFlags);
CONFIGRET WINAPI CM_Get_Res_Des_Data_Size_Ex(PULONG pulSize, RES_DES rdResDes, ULONG ulFlags, HMACHINE hMachine);
CONFIGRET WINAPI CM_Free_Res_Des_Handle(RES_DES rdResDes);
CONFIGRET WINAPI CM_Free_Log_Conf_Handle(LOG_CONF lcLogConf);

// ==== SetupAPI ====
typedef PVOID HDEVINFO;
// Declared but never defined, so an HIMAGELIST can only be stored and passed on, not looked into.
struct _IMAGELIST;
typedef _IMAGELIST* HIMAGELIST;

// Set cbSize to sizeof, 32, before passing the record in. The GUID takes bytes 4 to 19 and DevInst
// 20 to 23, then four padding bytes bring Reserved to the 8-aligned offset 24.
struct SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
};
typedef SP_DEVINFO_DATA* PSP_DEVINFO_DATA;
static_assert(sizeof(SP_DEVINFO_DATA) == 32 && offsetof(SP_DEVINFO_DATA, DevInst) == 20, "SP_DEVINFO_DATA layout");

// Same layout as SP_DEVINFO_DATA: cbSize is set to 32 before use, Flags at 20 carries SPINT_ bits,
// and padding runs to 24.
struct SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
typedef SP_DEVICE_INTERFACE_DATA* PSP_DEVICE_INTERFACE_DATA;
static_assert(sizeof(SP_DEVICE_INTERFACE_DATA) == 32 && offsetof(SP_DEVICE_INTERFACE_DATA, Flags) == 20,
              "SP_DEVICE_INTERFACE_DATA layout");

// cbSize is sizeof the record: 8 on 64-bit Windows (5 on 32-bit); the path follows the 4-byte size.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
    // Set this to the record's size, 8, not to the allocated size. The allocation itself comes
    // from RequiredSize of SetupDiGetDeviceInterfaceDetailA.
    DWORD cbSize;
    // The path begins at byte 4 and runs past the declared single char into the rest of the
    // allocation. Three padding bytes after that char make sizeof 8.
    CHAR DevicePath[ANYSIZE_ARRAY];
};
typedef SP_DEVICE_INTERFACE_DETAIL_DATA_A* PSP_DEVICE_INTERFACE_DETAIL_DATA_A;
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8 &&
                  offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4,
              "SP_DEVICE_INTERFACE_DETAIL_DATA_A layout");

// cbSize is sizeof the record: 24 on 64-bit Windows (12 on 32-bit).
struct SP_CLASSIMAGELIST_DATA {
    // ImageList needs 8-byte alignment, so four padding bytes follow cbSize. ImageList then sits
    // at 8 and Reserved at 16, making 24 bytes.
    DWORD cbSize;
    HIMAGELIST ImageList;
    ULONG_PTR Reserved;
};
typedef SP_CLASSIMAGELIST_DATA* PSP_CLASSIMAGELIST_DATA;
static_assert(sizeof(SP_CLASSIMAGELIST_DATA) == 24, "SP_CLASSIMAGELIST_DATA layout");

// DIGCF_PRESENT keeps only devices now present, DIGCF_ALLCLASSES ignores ClassGuid, and
// DIGCF_DEVICEINTERFACE makes ClassGuid an interface class. The flags combine with |.
constexpr DWORD DIGCF_DEFAULT = 0x00000001;
constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_ALLCLASSES = 0x00000004;
constexpr DWORD DIGCF_PROFILE = 0x00000008;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;
constexpr DWORD SPINT_ACTIVE = 0x00000001;
constexpr DWORD SPINT_DEFAULT = 0x00000002;
constexpr DWORD SPINT_REMOVED = 0x00000004;

// SetupAPI property numbers: the configuration manager's less one.
constexpr DWORD SPDRP_DEVICEDESC = 0x00;
constexpr DWORD SPDRP_HARDWAREID = 0x01;
constexpr DWORD SPDRP_COMPATIBLEIDS = 0x02;
constexpr DWORD SPDRP_SERVICE = 0x04;
constexpr DWORD SPDRP_CLASS = 0x07;
constexpr DWORD SPDRP_CLASSGUID = 0x08;
constexpr DWORD SPDRP_DRIVER = 0x09;
constexpr DWORD SPDRP_CONFIGFLAGS = 0x0A;
constexpr DWORD SPDRP_MFG = 0x0B;
// For example, SPDRP_FRIENDLYNAME 0x0C is CM_DRP_FRIENDLYNAME 0x0D minus one. Passing 0x0C to a
// CM_ function would ask for CM_DRP_MFG instead.
constexpr DWORD SPDRP_FRIENDLYNAME = 0x0C;
constexpr DWORD SPDRP_LOCATION_INFORMATION = 0x0D;
constexpr DWORD SPDRP_PHYSICAL_DEVICE_OBJECT_NAME = 0x0E;
constexpr DWORD SPDRP_CAPABILITIES = 0x0F;
constexpr DWORD SPDRP_UI_NUMBER = 0x10;
constexpr DWORD SPDRP_UPPERFILTERS = 0x11;
constexpr DWORD SPDRP_LOWERFILTERS = 0x12;
constexpr DWORD SPDRP_BUSTYPEGUID = 0x13;
constexpr DWORD SPDRP_LEGACYBUSTYPE = 0x14;
constexpr DWORD SPDRP_BUSNUMBER = 0x15;
constexpr DWORD SPDRP_ENUMERATOR_NAME = 0x16;
constexpr DWORD SPDRP_SECURITY = 0x17;
constexpr DWORD SPDRP_SECURITY_SDS = 0x18;
constexpr DWORD SPDRP_DEVTYPE = 0x19;
constexpr DWORD SPDRP_EXCLUSIVE = 0x1A;
constexpr DWORD SPDRP_CHARACTERISTICS = 0x1B;
constexpr DWORD SPDRP_ADDRESS = 0x1C;
constexpr DWORD SPDRP_UI_NUMBER_DESC_FORMAT = 0x1D;
constexpr DWORD SPDRP_DEVICE_POWER_DATA = 0x1E;
constexpr DWORD SPDRP_REMOVAL_POLICY = 0x1F;
constexpr DWORD SPDRP_REMOVAL_POLICY_HW_DEFAULT = 0x20;
constexpr DWORD SPDRP_REMOVAL_POLICY_OVERRIDE = 0x21;
constexpr DWORD SPDRP_INSTALL_STATE = 0x22;
constexpr DWORD SPDRP_LOCATION_PATHS = 0x23;
constexpr DWORD SPDRP_BASE_CONTAINERID = 0x24;
// Unlike CM_DRP_MAX, this is one past the last property: valid SetupAPI numbers run from 0x00 to
// 0x24, below it.
constexpr DWORD SPDRP_MAXIMUM_PROPERTY = 0x25;

// SetupAPI's own error numbers.
constexpr long ERROR_NO_ASSOCIATED_CLASS = 0xE0000200L;
constexpr long ERROR_INVALID_CLASS = 0xE0000206L;
constexpr long ERROR_INVALID_REG_PROPERTY = 0xE0000209L;
// These arrive through the thread's last-error value after a SetupDi call returns FALSE.
constexpr long ERROR_NO_SUCH_DEVINST = 0xE000020BL;
constexpr long ERROR_INVALID_MACHINENAME = 0xE0000220L;

// Release the returned set with SetupDiDestroyDeviceInfoList, after the last use of any record
// taken from it. A failed call returns INVALID_HANDLE_VALUE, not null.
HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags);
BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// MemberIndex counts up from 0 until the call returns FALSE with ERROR_NO_MORE_ITEMS.
// DeviceInfoData->cbSize must already be 32.
BOOL WINAPI SetupDiEnumDeviceInfo(HDEVINFO DeviceInfoSet, DWORD MemberIndex, PSP_DEVINFO_DATA DeviceInfoData);
// With DeviceInfoData null, the enumeration covers the interfaces of every device in the set,
// indexed from 0 the same way.
BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Called twice. The first call, with a null detail buffer and size 0, fails with
// ERROR_INSUFFICIENT_BUFFER and reports RequiredSize. The second gets a buffer of that size with
// cbSize set to 8. DeviceInfoData, if given, receives the owning device.
BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData);
// Uses the same two-step sizing through RequiredSize. Property takes SPDRP_ numbers, not CM_DRP_
// numbers.
BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize);
// Yields the same device instance ID text that CM_Get_Device_IDA gives for
// DeviceInfoData->DevInst.
BOOL WINAPI SetupDiGetDeviceInstanceIdA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        PSTR DeviceInstanceId, DWORD DeviceInstanceIdSize, PDWORD RequiredSize);
// Set cbSize to 24, fill the list here, and look up indexes with SetupDiGetClassImageIndex.
// Release it with SetupDiDestroyClassImageList.
BOOL WINAPI SetupDiGetClassImageList(PSP_CLASSIMAGELIST_DATA ClassImageListData);
BOOL WINAPI SetupDiGetClassImageIndex(PSP_CLASSIMAGELIST_DATA ClassImageListData, const GUID* ClassGuid,
                                      PINT ImageIndex);
BOOL WINAPI SetupDiDestroyClassImageList(PSP_CLASSIMAGELIST_DATA ClassImageListData);

// ==== USB hub and host-controller requests ====
constexpr DWORD FILE_DEVICE_USB = FILE_DEVICE_UNKNOWN;
constexpr DWORD USB_GET_NODE_INFORMATION = 258;
constexpr DWORD USB_GET_NODE_CONNECTION_INFORMATION = 259;
constexpr DWORD USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 260;
constexpr DWORD USB_GET_NODE_CONNECTION_NAME = 261;
constexpr DWORD USB_GET_NODE_CONNECTION_DRIVERKEY_NAME = 264;
constexpr DWORD USB_GET_NODE_CONNECTION_INFORMATION_EX = 274;
// HCD_GET_ROOT_HUB_NAME and USB_GET_NODE_INFORMATION are both function 258, so they build the same
// code 0x220408. The code alone can't tell them apart; the device the handle was opened on, a host
// controller or a hub, decides which one is meant.
constexpr DWORD HCD_GET_ROOT_HUB_NAME = 258;
constexpr DWORD HCD_GET_DRIVERKEY_NAME = 265;
// CTL_CODE packs (device << 16) | (access << 14) | (function << 2) | method. With
// FILE_DEVICE_UNKNOWN 0x22 and zero access and method, function 258 gives 0x220000 | 0x408 =
// 0x220408, and 274 gives 0x220448, as asserted below.
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_INFORMATION, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_ROOT_HUB_NAME =
    CTL_CODE(FILE_DEVICE_USB, HCD_GET_ROOT_HUB_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_INFORMATION, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_NAME =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX =
    CTL_CODE(FILE_DEVICE_USB, USB_GET_NODE_CONNECTION_INFORMATION_EX, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_GET_HCD_DRIVERKEY_NAME =
    CTL_CODE(FILE_DEVICE_USB, HCD_GET_DRIVERKEY_NAME, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_USB_GET_ROOT_HUB_NAME == 0x220408 && IOCTL_USB_GET_NODE_INFORMATION == 0x220408, "request code");
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION == 0x22040C, "request code");
static_assert(IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION == 0x220410, "request code");
static_assert(IOCTL_USB_GET_NODE_CONNECTION_NAME == 0x220414, "request code");
static_assert(IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME == 0x220420, "request code");
static_assert(IOCTL_GET_HCD_DRIVERKEY_NAME == 0x220424, "request code");
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX == 0x220448, "request code");

// These values go in the bDescriptorType of each descriptor and in the high byte of
// SetupPacket.wValue.
constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 0x01;
constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 0x02;
constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 0x03;
constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 0x04;
constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 0x05;
constexpr UCHAR USB_HUB_DESCRIPTOR_TYPE = 0x29;

// NodeType says which union member of USB_NODE_INFORMATION is filled: UsbHub means the hub record,
// UsbMIParent the interface count.
enum USB_HUB_NODE : int { UsbHub = 0, UsbMIParent = 1 };
// Read DeviceDescriptor only when the status is DeviceConnected; NoDeviceConnected means an empty
// port.
enum USB_CONNECTION_STATUS : int {
    NoDeviceConnected = 0,
    DeviceConnected = 1,
    DeviceFailedEnumeration = 2,
    DeviceGeneralFailure = 3,
    DeviceCausedOvercurrent = 4,
    DeviceNotEnoughPower = 5,
    DeviceNotEnoughBandwidth = 6,
    DeviceHubNestedTooDeeply = 7,
    DeviceInLegacyHub = 8,
    DeviceEnumerating = 9,
    DeviceReset = 10,
};
// Stored one byte wide in USB_NODE_CONNECTION_INFORMATION_EX::Speed, so compare that UCHAR against
// these values.
enum USB_DEVICE_SPEED : int { UsbLowSpeed = 0, UsbFullSpeed = 1, UsbHighSpeed = 2, UsbSuperSpeed = 3 };

#pragma pack(push, 1)
// Packed to 71 bytes: wHubCharacteristics lands unaligned at byte 3, and bRemoveAndPowerMask runs
// from byte 7 to 70.
struct USB_HUB_DESCRIPTOR {
    UCHAR bDescriptorLength;
    UCHAR bDescriptorType;
    // Ports are addressed by ConnectionIndex 1 to bNumberOfPorts. A 4-port hub takes indexes 1, 2,
    // 3 and 4, not 0.
    UCHAR bNumberOfPorts;
    USHORT wHubCharacteristics;
    UCHAR bPowerOnToPowerGood;
    UCHAR bHubControlCurrent;
    UCHAR bRemoveAndPowerMask[64];
};
struct USB_HUB_INFORMATION {
    USB_HUB_DESCRIPTOR HubDescriptor;
    BOOLEAN HubIsBusPowered;
};
struct USB_MI_PARENT_INFORMATION {
    ULONG NumberOfInterfaces;
};
// A 4-byte NodeType followed by the 72-byte union gives the asserted 76 bytes.
struct USB_NODE_INFORMATION {
    USB_HUB_NODE NodeType;
    union {
        USB_HUB_INFORMATION HubInformation;
        USB_MI_PARENT_INFORMATION MiParentInformation;
    } u;
};
// The standard 18-byte descriptor. bcdUSB is binary-coded, 0x0200 for USB 2.0. iManufacturer,
// iProduct and iSerialNumber are string indexes, where 0 means none.
struct USB_DEVICE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};
struct USB_ENDPOINT_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    // Bit 7 is the direction (set for IN) and bits 0-3 the endpoint number, so 0x81 is IN endpoint
    // 1.
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
};
// Seven descriptor bytes plus the unaligned ScheduleOffset at byte 7 give 11 bytes.
struct USB_PIPE_INFO {
    USB_ENDPOINT_DESCRIPTOR EndpointDescriptor;
    ULONG ScheduleOffset;
};
// The caller sets ConnectionIndex and the hub fills the rest in the same buffer. sizeof counts no
// pipes, so n pipes need 35 + 11n bytes, which is 68 for three.
struct USB_NODE_CONNECTION_INFORMATION {
    ULONG ConnectionIndex;
    USB_DEVICE_DESCRIPTOR DeviceDescriptor;
    UCHAR CurrentConfigurationValue;
    // A single flag here; the _EX record puts a USB_DEVICE_SPEED value in this same byte.
    BOOLEAN LowSpeed;
    BOOLEAN DeviceIsHub;
    USHORT DeviceAddress;
    ULONG NumberOfOpenPipes;
    USB_CONNECTION_STATUS ConnectionStatus;
    // Pipe i starts at byte 35 + 11 * i.
    USB_PIPE_INFO PipeList[0];
};
struct USB_NODE_CONNECTION_INFORMATION_EX {
    ULONG ConnectionIndex;
    USB_DEVICE_DESCRIPTOR DeviceDescriptor;
    UCHAR CurrentConfigurationValue;
    // Byte 23, holding values from UsbLowSpeed 0 up to UsbSuperSpeed 3.
    UCHAR Speed;
    BOOLEAN DeviceIsHub;
    USHORT DeviceAddress;
    ULONG NumberOfOpenPipes;
    USB_CONNECTION_STATUS ConnectionStatus;
    USB_PIPE_INFO PipeList[0];
};
// The descriptor comes back in Data at byte 12, so the buffer is 12 + wLength bytes, 30 for an
// 18-byte device descriptor. wValue is (type << 8) | index, for example 0x0302 for string index 2.
// For strings, wIndex carries the language ID.
struct USB_DESCRIPTOR_REQUEST {
    ULONG ConnectionIndex;
    struct {
        UCHAR bmRequest;
        UCHAR bRequest;
        USHORT wValue;
        USHORT wIndex;
        USHORT wLength;
    } SetupPacket;
    UCHAR Data[0];
};
// Call first with this 6-byte record, which gets ActualLength filled with the size the whole
// record needs. Then allocate that size and call again; the name begins at byte 4.
struct USB_ROOT_HUB_NAME {
    ULONG ActualLength;
    WCHAR RootHubName[1];
};
struct USB_HCD_DRIVERKEY_NAME {
    ULONG ActualLength;
    WCHAR DriverKeyName[1];
};
// The caller sets ConnectionIndex; the name at byte 8 uses the same two-call sizing through
// ActualLength.
struct USB_NODE_CONNECTION_NAME {
    ULONG ConnectionIndex;
    ULONG ActualLength;
    WCHAR NodeName[1];
};
struct USB_NODE_CONNECTION_DRIVERKEY_NAME {
    ULONG ConnectionIndex;
    ULONG ActualLength;
    WCHAR DriverKeyName[1];
};
// A configuration's descriptors are walked by reading this header and stepping bLength bytes. A
// bLength of 0 would not advance, so a walk must stop on it.
struct USB_COMMON_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
};
// wTotalLength covers this descriptor and every interface and endpoint descriptor after it. Fetch
// the first 9 bytes, then request wTotalLength bytes. MaxPower counts 2 mA units, so 50 means 100
// mA.
struct USB_CONFIGURATION_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
};
// bNumEndpoints endpoint descriptors follow it, possibly with class-specific descriptors in
// between.
struct USB_INTERFACE_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};
// bLength counts the 2 header bytes plus the UTF-16 units, so bLength 10 holds (10 - 2) / 2 = 4
// characters, with no terminating zero. Index 0 returns the language ID list instead of text.
struct USB_STRING_DESCRIPTOR {
    UCHAR bLength;
    UCHAR bDescriptorType;
    WCHAR bString[1];
};
#pragma pack(pop)
typedef USB_NODE_INFORMATION* PUSB_NODE_INFORMATION;
typedef USB_NODE_CONNECTION_INFORMATION* PUSB_NODE_CONNECTION_INFORMATION;
typedef USB_NODE_CONNECTION_INFORMATION_EX* PUSB_NODE_CONNECTION_INFORMATION_EX;
typedef USB_DESCRIPTOR_REQUEST* PUSB_DESCRIPTOR_REQUEST;
typedef USB_ROOT_HUB_NAME* PUSB_ROOT_HUB_NAME;
typedef USB_HCD_DRIVERKEY_NAME* PUSB_HCD_DRIVERKEY_NAME;
typedef USB_NODE_CONNECTION_NAME* PUSB_NODE_CONNECTION_NAME;
typedef USB_NODE_CONNECTION_DRIVERKEY_NAME* PUSB_NODE_CONNECTION_DRIVERKEY_NAME;
typedef USB_DEVICE_DESCRIPTOR* PUSB_DEVICE_DESCRIPTOR;
typedef USB_CONFIGURATION_DESCRIPTOR* PUSB_CONFIGURATION_DESCRIPTOR;
typedef USB_INTERFACE_DESCRIPTOR* PUSB_INTERFACE_DESCRIPTOR;
typedef USB_STRING_DESCRIPTOR* PUSB_STRING_DESCRIPTOR;
typedef USB_COMMON_DESCRIPTOR* PUSB_COMMON_DESCRIPTOR;
static_assert(sizeof(USB_HUB_DESCRIPTOR) == 71 && sizeof(USB_HUB_INFORMATION) == 72, "USB hub layout");
static_assert(sizeof(USB_NODE_INFORMATION) == 76, "USB_NODE_INFORMATION layout");
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18 && sizeof(USB_ENDPOINT_DESCRIPTOR) == 7 &&
                  sizeof(USB_PIPE_INFO) == 11,
              "USB descriptor layouts");
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION) == 35 &&
                  offsetof(USB_NODE_CONNECTION_INFORMATION, CurrentConfigurationValue) == 22 &&
                  offsetof(USB_NODE_CONNECTION_INFORMATION, DeviceAddress) == 25 &&
                  offsetof(USB_NODE_CONNECTION_INFORMATION, ConnectionStatus) == 31,
              "USB_NODE_CONNECTION_INFORMATION layout");
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) == 35, "USB_NODE_CONNECTION_INFORMATION_EX layout");
static_assert(sizeof(USB_DESCRIPTOR_REQUEST) == 12 && offsetof(USB_DESCRIPTOR_REQUEST, SetupPacket) == 4,
              "USB_DESCRIPTOR_REQUEST layout");
static_assert(sizeof(USB_ROOT_HUB_NAME) == 6 && sizeof(USB_HCD_DRIVERKEY_NAME) == 6, "USB name layouts");
static_assert(sizeof(USB_NODE_CONNECTION_NAME) == 10 && sizeof(USB_NODE_CONNECTION_DRIVERKEY_NAME) == 10,
              "USB name layouts");
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9 && sizeof(USB_INTERFACE_DESCRIPTOR) == 9 &&
                  sizeof(USB_STRING_DESCRIPTOR) == 4,
              "USB descriptor layouts");

// ==== version and system information ====
struct OSVERSIONINFOA {
    // Set this to 148, or to 156 for the extended record passed through a cast, before calling
    // GetVersionExA.
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
typedef OSVERSIONINFOA* LPOSVERSIONINFOA;
typedef OSVERSIONINFOA* POSVERSIONINFOA;
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    // wSuiteMask holds VER_SUITE_ bits; wProductType is a single byte holding a VER_NT_ value.
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
typedef OSVERSIONINFOEXA* LPOSVERSIONINFOEXA;
typedef OSVERSIONINFOEXA* POSVERSIONINFOEXA;
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "OSVERSIONINFO layouts");
static_assert(offsetof(OSVERSIONINFOEXA, wSuiteMask) == 152 && offsetof(OSVERSIONINFOEXA, wProductType) == 154,
              "OSVERSIONINFOEXA layout");

// Values of dwPlatformId; NT-based systems report VER_PLATFORM_WIN32_NT.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr WORD VER_SUITE_SMALLBUSINESS = 0x0001;
constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
constexpr WORD VER_SUITE_BACKOFFICE = 0x0004;
constexpr WORD VER_SUITE_TERMINAL = 0x0010;
constexpr WORD VER_SUITE_DATACENTER = 0x0080;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;
constexpr WORD VER_SUITE_PERSONAL = 0x0200;
constexpr WORD VER_SUITE_BLADE = 0x0400;
constexpr WORD VER_SUITE_STORAGE_SERVER = 0x2000;
constexpr WORD VER_SUITE_COMPUTE_SERVER = 0x4000;

// The structure's size decides: 148 the plain record, 156 the extended one (Windows NT 4.0 SP6
// and later; earlier systems refuse it).
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// Packs the version into one DWORD: low byte major, next byte minor, and on NT the high word is
// the build. 0x1DB10106 decodes to 6.1, build 0x1DB1 = 7601.
DWORD WINAPI GetVersion();

constexpr DWORD PRODUCT_UNDEFINED = 0x00000000;
constexpr DWORD PRODUCT_ULTIMATE = 0x00000001;
constexpr DWORD PRODUCT_HOME_BASIC = 0x00000002;
constexpr DWORD PRODUCT_HOME_PREMIUM = 0x00000003;
constexpr DWORD PRODUCT_ENTERPRISE = 0x00000004;
constexpr DWORD PRODUCT_BUSINESS = 0x00000006;
constexpr DWORD PRODUCT_STANDARD_SERVER = 0x00000007;
constexpr DWORD PRODUCT_DATACENTER_SERVER = 0x00000008;
constexpr DWORD PRODUCT_STARTER = 0x0000000B;
constexpr DWORD PRODUCT_PROFESSIONAL = 0x00000030;
constexpr DWORD PRODUCT_UNLICENSED = 0xABCDABCD;
// Given the major and minor numbers from GetVersionExA, it writes one of the PRODUCT_ values to
// *pdwReturnedProductType.
BOOL WINAPI GetProductInfo(DWORD dwOSMajorVersion, DWORD dwOSMinorVersion, DWORD dwSpMajorVersion,
                           DWORD dwSpMinorVersion, PDWORD pdwReturnedProductType);

// The union sits at 0 and dwPageSize at 4, the two pointers at 8 and 16, and the mask at 24.
// dwNumberOfProcessors is at 32, the rest at 36, 40, 44 and 46, for 48 bytes.
// wProcessorArchitecture shares the low two bytes of dwOemId on a little-endian machine.
struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    // One bit per processor, pointer-sized, so 64 bits in the 64-bit shape.
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;
static_assert(sizeof(SYSTEM_INFO) == 48 && offsetof(SYSTEM_INFO, dwNumberOfProcessors) == 32, "SYSTEM_INFO layout");
// Values of wProcessorArchitecture. The PROCESSOR_INTEL_ and PROCESSOR_AMD_ numbers below go in
// dwProcessorType instead.
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;
constexpr DWORD PROCESSOR_INTEL_IA64 = 2200;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;
void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
// Under WOW64, GetSystemInfo reports the emulated x86 machine, while this call reports the real
// architecture.
void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);
HANDLE WINAPI GetCurrentProcess();
// Pass GetCurrentProcess() to ask about this process. *Wow64Process becomes TRUE for a 32-bit
// process on 64-bit Windows.
BOOL WINAPI IsWow64Process(HANDLE hProcess, PBOOL Wow64Process);

// Indexes for GetSystemMetrics: CX names a width and CY a height, in pixels.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CYMENU = 15;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CLEANBOOT = 67;
constexpr int SM_CMONITORS = 80;
constexpr int SM_TABLETPC = 86;
constexpr int SM_MEDIACENTER = 87;
constexpr int SM_STARTER = 88;
constexpr int SM_SERVERR2 = 89;
constexpr int SM_REMOTESESSION = 0x1000;
// Returns 0 for an index it doesn't know, which looks the same as a metric whose value is 0.
int WINAPI GetSystemMetrics(int nIndex);

// ==== file version resources ====
struct VS_FIXEDFILEINFO {
    // Compare with VS_FFI_SIGNATURE before reading any other field.
    DWORD dwSignature;
    DWORD dwStrucVersion;
    // Each MS/LS pair holds two 16-bit numbers, so MS 0x00060001 with LS 0x1DB10000 reads as
    // 6.1.7601.0.
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    // Only the bits set in dwFileFlagsMask carry meaning in dwFileFlags.
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO layout");
constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
// Values of dwFileType; VOS_NT_WINDOWS32 above goes in dwFileOS.
constexpr DWORD VFT_APP = 0x00000001;
constexpr DWORD VFT_DLL = 0x00000002;
constexpr long ERROR_RESOURCE_DATA_NOT_FOUND = 1812L;
constexpr long ERROR_RESOURCE_TYPE_NOT_FOUND = 1813L;
// Call GetFileVersionInfoSizeA first (0 means no data) and allocate that many bytes. Then fill
// them with GetFileVersionInfoA and query with VerQueryValueA. The pointers VerQueryValueA returns
// stay usable only while that buffer lives.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Queries "\" (the VS_FIXEDFILEINFO), "\VarFileInfo\Translation" and "\StringFileInfo\<lang><cp>\<name>";
// the answer points into lpData.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

// ==== text conversion ====
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
// With CP_UTF8, WideCharToMultiByte takes null lpDefaultChar and lpUsedDefaultChar.
constexpr UINT CP_UTF8 = 65001;
// The ANSI code page is Windows-1252 on this machine; a character it lacks becomes the default
// character ('?').
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
// Both conversions size in two passes: an output size of 0 returns the count needed. A source
// length of -1 converts through the terminating zero and counts it, so "abc" with -1 needs 4 wide
// characters.
int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
