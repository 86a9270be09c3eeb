// Device request codes and request layouts of the Win32 layer, written from their published
// field lists. Records without pointers keep their Windows byte layout; the records that
// carry a data pointer (the direct pass-through blocks) have their 64-bit shape. The two
// buffered pass-through requests carry their data offset in 32 bits, the byte layout that a
// 32-bit caller sends (data after the header at offsets 44 and 112); the layer decodes that
// layout. Every size and offset the system relies on is checked below.
#pragma once

#include <cstddef>

#include "platform/win32/win32_types.h"

// ---- request codes ----
constexpr DWORD METHOD_BUFFERED = 0;
// The method fills the two low bits of a request code, so the four values 0 to 3 use up the field;
// METHOD_FROM_CTL_CODE reads it back with the mask 3.
constexpr DWORD METHOD_IN_DIRECT = 1;
constexpr DWORD METHOD_OUT_DIRECT = 2;
constexpr DWORD METHOD_NEITHER = 3;
// Access bits sit at bits 14 and 15 and combine, so FILE_READ_ACCESS | FILE_WRITE_ACCESS is 3. The
// dispatcher's HasAccess tests only the bits that are set, so a FILE_ANY_ACCESS request passes on
// any handle.
constexpr DWORD FILE_ANY_ACCESS = 0;
constexpr DWORD FILE_READ_ACCESS = 0x0001;
constexpr DWORD FILE_WRITE_ACCESS = 0x0002;

// Device types go into bits 16 and up of a request code; the IOCTL_..._BASE names below only
// rename three of them.
constexpr DWORD FILE_DEVICE_CONTROLLER = 0x00000004;
constexpr DWORD FILE_DEVICE_DISK = 0x00000007;
constexpr DWORD FILE_DEVICE_FILE_SYSTEM = 0x00000009;
constexpr DWORD FILE_DEVICE_MASS_STORAGE = 0x0000002d;
constexpr DWORD FILE_DEVICE_SCSI = 0x0000001b;
constexpr DWORD FILE_DEVICE_UNKNOWN = 0x00000022;
constexpr DWORD IOCTL_DISK_BASE = FILE_DEVICE_DISK;
constexpr DWORD IOCTL_STORAGE_BASE = FILE_DEVICE_MASS_STORAGE;
constexpr DWORD IOCTL_SCSI_BASE = FILE_DEVICE_CONTROLLER;

// Packs the four fields without masking them, so a function above 0xFFF or an access above 3 would
// spill into the next field. Worked example: IOCTL_SCSI_PASS_THROUGH is 4 << 16 | 3 << 14 | 0x401
// << 2 | 0 = 0x40000 | 0xC000 | 0x1004 = 0x0004D004.
constexpr DWORD CTL_CODE(DWORD deviceType, DWORD function, DWORD method, DWORD access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
// The parts of a request code.
constexpr DWORD DEVICE_TYPE_FROM_CTL_CODE(DWORD code) { return (code & 0xffff0000u) >> 16; }
constexpr DWORD METHOD_FROM_CTL_CODE(DWORD code) { return code & 3u; }
// Decoding 0x0004D004: the device type is (0x0004D004 & 0xffff0000) >> 16 = 4, the method is
// 0x0004D004 & 3 = 0, and the access is (0x0004D004 >> 14) & 3 = 3, that is, read and write.
constexpr DWORD ACCESS_FROM_CTL_CODE(DWORD code) { return (code >> 14) & 3u; }

// Of these disk queries only the length query asks for read access: CTL_CODE(7, 0x17, 0, 1) is
// 0x0007405C. A handle opened without read rights therefore gets ERROR_ACCESS_DENIED from the
// dispatcher before any family function runs, while the geometry query (0x00070000) passes.
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY = CTL_CODE(IOCTL_DISK_BASE, 0x0000, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_DISK_GET_LENGTH_INFO = CTL_CODE(IOCTL_DISK_BASE, 0x0017, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD IOCTL_DISK_GET_DRIVE_GEOMETRY_EX =
    CTL_CODE(IOCTL_DISK_BASE, 0x0028, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The S.M.A.R.T. send and receive codes need both rights: CTL_CODE(7, 0x21, 0, 3) = 0x70000 |
// 0xC000 | 0x84 = 0x0007C084, as asserted below. FamilyOf in the dispatcher lists none of the
// three, so a call with them ends in ERROR_INVALID_FUNCTION unless an earlier check fails first.
constexpr DWORD SMART_GET_VERSION = CTL_CODE(IOCTL_DISK_BASE, 0x0020, METHOD_BUFFERED, FILE_READ_ACCESS);
constexpr DWORD SMART_SEND_DRIVE_COMMAND =
    CTL_CODE(IOCTL_DISK_BASE, 0x0021, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD SMART_RCV_DRIVE_DATA =
    CTL_CODE(IOCTL_DISK_BASE, 0x0022, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
// 0x2D << 16 | 0x420 << 2 = 0x2D0000 | 0x1080 = 0x002D1080; with FILE_ANY_ACCESS it needs no
// rights.
constexpr DWORD IOCTL_STORAGE_GET_DEVICE_NUMBER =
    CTL_CODE(IOCTL_STORAGE_BASE, 0x0420, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_STORAGE_QUERY_PROPERTY =
    CTL_CODE(IOCTL_STORAGE_BASE, 0x0500, METHOD_BUFFERED, FILE_ANY_ACCESS);
// Every pass-through and miniport code asks for read and write access. A handle opened only for
// reading is refused with ERROR_ACCESS_DENIED even for a command that only reads data.
constexpr DWORD IOCTL_SCSI_PASS_THROUGH =
    CTL_CODE(IOCTL_SCSI_BASE, 0x0401, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD IOCTL_SCSI_MINIPORT =
    CTL_CODE(IOCTL_SCSI_BASE, 0x0402, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD IOCTL_SCSI_GET_INQUIRY_DATA =
    CTL_CODE(IOCTL_SCSI_BASE, 0x0403, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_SCSI_GET_CAPABILITIES =
    CTL_CODE(IOCTL_SCSI_BASE, 0x0404, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The direct forms still carry METHOD_BUFFERED in their code; their data moves through the
// DataBuffer pointer inside the request record, not through the code's method field.
constexpr DWORD IOCTL_SCSI_PASS_THROUGH_DIRECT =
    CTL_CODE(IOCTL_SCSI_BASE, 0x0405, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD IOCTL_SCSI_GET_ADDRESS = CTL_CODE(IOCTL_SCSI_BASE, 0x0406, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD IOCTL_IDE_PASS_THROUGH =
    CTL_CODE(IOCTL_SCSI_BASE, 0x040a, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD IOCTL_ATA_PASS_THROUGH =
    CTL_CODE(IOCTL_SCSI_BASE, 0x040b, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD IOCTL_ATA_PASS_THROUGH_DIRECT =
    CTL_CODE(IOCTL_SCSI_BASE, 0x040c, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
// These are built by adding a plain number to the SCSI device type in the high word, not through
// CTL_CODE: 0x1B << 16 + 0x500 = 0x001B0500, which decodes as method 0 and access 0.
constexpr DWORD IOCTL_SCSI_MINIPORT_SMART_VERSION = (FILE_DEVICE_SCSI << 16) + 0x0500;
constexpr DWORD IOCTL_SCSI_MINIPORT_IDENTIFY = (FILE_DEVICE_SCSI << 16) + 0x0501;
constexpr DWORD IOCTL_SCSI_MINIPORT_READ_SMART_ATTRIBS = (FILE_DEVICE_SCSI << 16) + 0x0502;
constexpr DWORD IOCTL_SCSI_MINIPORT_READ_SMART_THRESHOLDS = (FILE_DEVICE_SCSI << 16) + 0x0503;
constexpr DWORD IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS = CTL_CODE(0x00000056, 0, METHOD_BUFFERED, FILE_ANY_ACCESS);
// The volume controls use the file-system device type 9; for example, FSCTL_LOCK_VOLUME is 9 << 16
// | 6 << 2 = 0x00090018.
constexpr DWORD FSCTL_LOCK_VOLUME = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 6, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD FSCTL_UNLOCK_VOLUME = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr DWORD FSCTL_DISMOUNT_VOLUME = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 8, METHOD_BUFFERED, FILE_ANY_ACCESS);

// These asserts pin the codes that CTL_CODE and the bases produce, so a change to either fails at
// compile time. Codes without an assert here, such as IOCTL_DISK_GET_LENGTH_INFO, rest on CTL_CODE
// alone.
static_assert(IOCTL_DISK_GET_DRIVE_GEOMETRY == 0x00070000, "request code");
static_assert(IOCTL_STORAGE_GET_DEVICE_NUMBER == 0x002D1080, "request code");
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x002D1400, "request code");
static_assert(IOCTL_SCSI_PASS_THROUGH == 0x0004D004, "request code");
static_assert(IOCTL_SCSI_MINIPORT == 0x0004D008, "request code");
static_assert(IOCTL_SCSI_PASS_THROUGH_DIRECT == 0x0004D014, "request code");
static_assert(IOCTL_SCSI_GET_ADDRESS == 0x00041018, "request code");
static_assert(IOCTL_IDE_PASS_THROUGH == 0x0004D028, "request code");
static_assert(IOCTL_ATA_PASS_THROUGH == 0x0004D02C, "request code");
static_assert(IOCTL_ATA_PASS_THROUGH_DIRECT == 0x0004D030, "request code");
static_assert(SMART_GET_VERSION == 0x00074080, "request code");
static_assert(SMART_SEND_DRIVE_COMMAND == 0x0007C084, "request code");
static_assert(SMART_RCV_DRIVE_DATA == 0x0007C088, "request code");

// ---- disk geometry ----
enum MEDIA_TYPE : int {
    // The values count up from 0 in the order written, so RemovableMedia is 11 and FixedMedia is
    // 12. Inserting a name in between would shift every later value; the int base keeps the field
    // 4 bytes wide.
    Unknown = 0,
    F5_1Pt2_512,
    F3_1Pt44_512,
    F3_2Pt88_512,
    F3_20Pt8_512,
    F3_720_512,
    F5_360_512,
    F5_320_512,
    F5_320_1024,
    F5_180_512,
    F5_160_512,
    RemovableMedia,
    FixedMedia,
};
typedef MEDIA_TYPE* PMEDIA_TYPE;

// Cylinders takes bytes 0 to 7, and the four 4-byte fields follow at 8, 12, 16 and 20. That makes
// 24 bytes, which is already a multiple of the 8-byte alignment, so there is no tail padding.
struct DISK_GEOMETRY {
    LARGE_INTEGER Cylinders;
    MEDIA_TYPE MediaType;
    DWORD TracksPerCylinder;
    DWORD SectorsPerTrack;
    DWORD BytesPerSector;
};
typedef DISK_GEOMETRY* PDISK_GEOMETRY;
static_assert(sizeof(DISK_GEOMETRY) == 24, "DISK_GEOMETRY layout");
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8 && offsetof(DISK_GEOMETRY, BytesPerSector) == 20,
              "DISK_GEOMETRY layout");

// sizeof counts the one byte of Data plus padding, which gives 40. The fixed part ends at
// offsetof(DISK_GEOMETRY_EX, Data), which is 32.
struct DISK_GEOMETRY_EX {
    DISK_GEOMETRY Geometry;
    LARGE_INTEGER DiskSize;
    BYTE Data[1];
};
static_assert(offsetof(DISK_GEOMETRY_EX, DiskSize) == 24, "DISK_GEOMETRY_EX layout");

struct GET_LENGTH_INFORMATION {
    LARGE_INTEGER Length;
};
static_assert(sizeof(GET_LENGTH_INFORMATION) == 8, "GET_LENGTH_INFORMATION layout");

// ---- storage device number, SCSI address ----
typedef DWORD DEVICE_TYPE;

// Three DWORDs with no padding make 12 bytes.
struct STORAGE_DEVICE_NUMBER {
    DEVICE_TYPE DeviceType;
    DWORD DeviceNumber;
    DWORD PartitionNumber;
};
typedef STORAGE_DEVICE_NUMBER* PSTORAGE_DEVICE_NUMBER;
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12, "STORAGE_DEVICE_NUMBER layout");

// One ULONG followed by four single bytes packs to 8 bytes, with Lun as the last byte.
struct SCSI_ADDRESS {
    ULONG Length;
    UCHAR PortNumber;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
};
typedef SCSI_ADDRESS* PSCSI_ADDRESS;
static_assert(sizeof(SCSI_ADDRESS) == 8 && offsetof(SCSI_ADDRESS, Lun) == 7, "SCSI_ADDRESS layout");

// ---- IDE registers and the S.M.A.R.T. requests of the disk class driver ----
struct IDEREGS {
    // There is one byte per register. The asserts pin the size at 8, the size that SENDCMDINPARAMS
    // embeds at offset 4, and bCommandReg at offset 6.
    BYTE bFeaturesReg;
    BYTE bSectorCountReg;
    BYTE bSectorNumberReg;
    BYTE bCylLowReg;
    BYTE bCylHighReg;
    BYTE bDriveHeadReg;
    BYTE bCommandReg;
    BYTE bReserved;
};
typedef IDEREGS* PIDEREGS;
typedef IDEREGS* LPIDEREGS;
static_assert(sizeof(IDEREGS) == 8 && offsetof(IDEREGS, bCommandReg) == 6, "IDEREGS layout");

#pragma pack(push, 1)
// Four bytes, then fCapabilities at 4 as a mask of the CAP_ values, then four reserved DWORDs make
// 24 bytes either packed or unpacked.
struct GETVERSIONINPARAMS {
    BYTE bVersion;
    BYTE bRevision;
    BYTE bReserved;
    BYTE bIDEDeviceMap;
    DWORD fCapabilities;
    DWORD dwReserved[4];
};

// Packing to 1 is what makes this 33 bytes rather than 36. The fixed part ends at bBuffer, offset
// 32, so a request carrying n data bytes is 32 + n bytes long.
struct SENDCMDINPARAMS {
    DWORD cBufferSize;
    IDEREGS irDriveRegs;
    BYTE bDriveNumber;
    BYTE bReserved[3];
    DWORD dwReserved[4];
    BYTE bBuffer[1];
};
typedef SENDCMDINPARAMS* PSENDCMDINPARAMS;
typedef SENDCMDINPARAMS* LPSENDCMDINPARAMS;

struct DRIVERSTATUS {
    BYTE bDriverError;
    BYTE bIDEError;
    BYTE bReserved[2];
    DWORD dwReserved[2];
};
typedef DRIVERSTATUS* PDRIVERSTATUS;
typedef DRIVERSTATUS* LPDRIVERSTATUS;

// The fixed part ends at bBuffer, offset 16. An answer with an IDENTIFY_BUFFER_SIZE block is
// therefore 16 + 512 = 528 bytes, and without packing the struct would be 20 bytes instead of 17.
struct SENDCMDOUTPARAMS {
    DWORD cBufferSize;
    DRIVERSTATUS DriverStatus;
    BYTE bBuffer[1];
};
typedef SENDCMDOUTPARAMS* PSENDCMDOUTPARAMS;
typedef SENDCMDOUTPARAMS* LPSENDCMDOUTPARAMS;
#pragma pack(pop)
static_assert(sizeof(GETVERSIONINPARAMS) == 24, "GETVERSIONINPARAMS layout");
static_assert(sizeof(SENDCMDINPARAMS) == 33 && offsetof(SENDCMDINPARAMS, bDriveNumber) == 12 &&
                  offsetof(SENDCMDINPARAMS, bBuffer) == 32,
              "SENDCMDINPARAMS layout");
static_assert(sizeof(DRIVERSTATUS) == 12, "DRIVERSTATUS layout");
static_assert(sizeof(SENDCMDOUTPARAMS) == 17 && offsetof(SENDCMDOUTPARAMS, bBuffer) == 16, "SENDCMDOUTPARAMS layout");

constexpr BYTE ATAPI_ID_CMD = 0xA1;
constexpr BYTE ID_CMD = 0xEC;
constexpr BYTE SMART_CMD = 0xB0;
constexpr BYTE READ_ATTRIBUTES = 0xD0;
constexpr BYTE READ_THRESHOLDS = 0xD1;
constexpr BYTE ENABLE_DISABLE_AUTOSAVE = 0xD2;
constexpr BYTE SAVE_ATTRIBUTE_VALUES = 0xD3;
constexpr BYTE EXECUTE_OFFLINE_DIAGS = 0xD4;
constexpr BYTE SMART_READ_LOG = 0xD5;
constexpr BYTE SMART_WRITE_LOG = 0xD6;
constexpr BYTE ENABLE_SMART = 0xD8;
constexpr BYTE DISABLE_SMART = 0xD9;
constexpr BYTE RETURN_SMART_STATUS = 0xDA;
// A SMART_CMD request carries these in the cylinder low and high registers, as the ATA standard
// requires of every SMART command.
constexpr BYTE SMART_CYL_LOW = 0x4F;
constexpr BYTE SMART_CYL_HI = 0xC2;
// Each data block is one 512-byte sector, which sits after the fixed part of the output record.
constexpr DWORD READ_ATTRIBUTE_BUFFER_SIZE = 512;
constexpr DWORD IDENTIFY_BUFFER_SIZE = 512;
constexpr DWORD READ_THRESHOLD_BUFFER_SIZE = 512;
constexpr DWORD SMART_LOG_SECTOR_SIZE = 512;
// These are single bits for GETVERSIONINPARAMS.fCapabilities; a device that offers all three
// reports 1 | 2 | 4 = 7.
constexpr DWORD CAP_ATA_ID_CMD = 1;
constexpr DWORD CAP_ATAPI_ID_CMD = 2;
constexpr DWORD CAP_SMART_CMD = 4;

// ---- ATA pass-through ----
constexpr USHORT ATA_FLAGS_DRDY_REQUIRED = 0x01;
constexpr USHORT ATA_FLAGS_DATA_IN = 0x02;
constexpr USHORT ATA_FLAGS_DATA_OUT = 0x04;
constexpr USHORT ATA_FLAGS_48BIT_COMMAND = 0x08;
constexpr USHORT ATA_FLAGS_USE_DMA = 0x10;
constexpr USHORT ATA_FLAGS_NO_MULTIPLE = 0x20;

// The buffered request: header, then the data at DataBufferOffset (44 as the system sends it).
struct ATA_PASS_THROUGH_EX {
    USHORT Length;
    USHORT AtaFlags;
    // PathId, TargetId, Lun and ReservedAsUchar fill bytes 4 to 7, so the ULONGs start aligned at
    // 8. The 40-byte header holds no padding at all.
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR ReservedAsUchar;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    ULONG ReservedAsUlong;
    ULONG DataBufferOffset;   // offset from the start of the request, 32 bits
    UCHAR PreviousTaskFile[8];
    UCHAR CurrentTaskFile[8];
};
typedef ATA_PASS_THROUGH_EX* PATA_PASS_THROUGH_EX;
static_assert(sizeof(ATA_PASS_THROUGH_EX) == 40, "ATA_PASS_THROUGH_EX layout");
static_assert(offsetof(ATA_PASS_THROUGH_EX, AtaFlags) == 2 && offsetof(ATA_PASS_THROUGH_EX, DataTransferLength) == 8 &&
                  offsetof(ATA_PASS_THROUGH_EX, TimeOutValue) == 12 &&
                  offsetof(ATA_PASS_THROUGH_EX, DataBufferOffset) == 20 &&
                  offsetof(ATA_PASS_THROUGH_EX, PreviousTaskFile) == 24 &&
                  offsetof(ATA_PASS_THROUGH_EX, CurrentTaskFile) == 32,
              "ATA_PASS_THROUGH_EX layout");

// The direct request, 64-bit shape: the data pointer is 8-aligned, so the task files move by 8.
struct ATA_PASS_THROUGH_DIRECT {
    USHORT Length;
    USHORT AtaFlags;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR ReservedAsUchar;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    ULONG ReservedAsUlong;
    // ReservedAsUlong ends at 20, so the pointer pads to 24. The 48-byte size holds only where
    // PVOID is 8 bytes; on a 32-bit build the asserts below stop compilation.
    PVOID DataBuffer;
    UCHAR PreviousTaskFile[8];
    UCHAR CurrentTaskFile[8];
};
typedef ATA_PASS_THROUGH_DIRECT* PATA_PASS_THROUGH_DIRECT;
static_assert(sizeof(ATA_PASS_THROUGH_DIRECT) == 48, "ATA_PASS_THROUGH_DIRECT layout");
static_assert(offsetof(ATA_PASS_THROUGH_DIRECT, DataBuffer) == 24 &&
                  offsetof(ATA_PASS_THROUGH_DIRECT, PreviousTaskFile) == 32 &&
                  offsetof(ATA_PASS_THROUGH_DIRECT, CurrentTaskFile) == 40,
              "ATA_PASS_THROUGH_DIRECT layout");

// ---- SCSI pass-through ----
constexpr UCHAR SCSI_IOCTL_DATA_OUT = 0;
constexpr UCHAR SCSI_IOCTL_DATA_IN = 1;
constexpr UCHAR SCSI_IOCTL_DATA_UNSPECIFIED = 2;

// The buffered request: header, then sense and data areas at the two offsets (48 and 112 as
// the system sends them).
struct SCSI_PASS_THROUGH {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    // DataIn sits at offset 8, and three padding bytes bring DataTransferLength to 12. The 16 Cdb
    // bytes run from 28 to 44, which is why the header ends at 44 with no tail padding.
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    ULONG DataBufferOffset;   // offset from the start of the request, 32 bits
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
};
typedef SCSI_PASS_THROUGH* PSCSI_PASS_THROUGH;
static_assert(sizeof(SCSI_PASS_THROUGH) == 44, "SCSI_PASS_THROUGH layout");
static_assert(offsetof(SCSI_PASS_THROUGH, ScsiStatus) == 2 && offsetof(SCSI_PASS_THROUGH, CdbLength) == 6 &&
                  offsetof(SCSI_PASS_THROUGH, DataIn) == 8 && offsetof(SCSI_PASS_THROUGH, DataTransferLength) == 12 &&
                  offsetof(SCSI_PASS_THROUGH, TimeOutValue) == 16 &&
                  offsetof(SCSI_PASS_THROUGH, DataBufferOffset) == 20 &&
                  offsetof(SCSI_PASS_THROUGH, SenseInfoOffset) == 24 && offsetof(SCSI_PASS_THROUGH, Cdb) == 28,
              "SCSI_PASS_THROUGH layout");

// The direct request, 64-bit shape.
struct SCSI_PASS_THROUGH_DIRECT {
    USHORT Length;
    UCHAR ScsiStatus;
    UCHAR PathId;
    UCHAR TargetId;
    UCHAR Lun;
    UCHAR CdbLength;
    UCHAR SenseInfoLength;
    UCHAR DataIn;
    ULONG DataTransferLength;
    ULONG TimeOutValue;
    // TimeOutValue ends at 20, so the pointer pads to 24, SenseInfoOffset sits at 32 and Cdb at 36
    // to 52. Four tail bytes then round the size to 56 for the pointer's alignment.
    PVOID DataBuffer;
    ULONG SenseInfoOffset;
    UCHAR Cdb[16];
};
typedef SCSI_PASS_THROUGH_DIRECT* PSCSI_PASS_THROUGH_DIRECT;
static_assert(sizeof(SCSI_PASS_THROUGH_DIRECT) == 56, "SCSI_PASS_THROUGH_DIRECT layout");
static_assert(offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer) == 24 &&
                  offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset) == 32 &&
                  offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb) == 36,
              "SCSI_PASS_THROUGH_DIRECT layout");

// ---- miniport requests ----
struct SRB_IO_CONTROL {
    // HeaderLength sits at 0 and the 8-byte Signature at 4, followed by four ULONGs at 12, 16, 20
    // and 24, for 28 bytes with no padding.
    ULONG HeaderLength;
    UCHAR Signature[8];
    ULONG Timeout;
    ULONG ControlCode;
    ULONG ReturnCode;
    ULONG Length;
};
typedef SRB_IO_CONTROL* PSRB_IO_CONTROL;
static_assert(sizeof(SRB_IO_CONTROL) == 28 && offsetof(SRB_IO_CONTROL, Timeout) == 12 &&
                  offsetof(SRB_IO_CONTROL, Length) == 24,
              "SRB_IO_CONTROL layout");

// ---- storage properties ----
enum STORAGE_PROPERTY_ID : int {
    // The int base keeps PropertyId 4 bytes wide at offset 0 of STORAGE_PROPERTY_QUERY; the values
    // are written out, so their order in the list does not matter.
    StorageDeviceProperty = 0,
    StorageAdapterProperty = 1,
    StorageDeviceIdProperty = 2,
    StorageDeviceUniqueIdProperty = 3,
    StorageDeviceWriteCacheProperty = 4,
    StorageMiniportProperty = 5,
    StorageAccessAlignmentProperty = 6,
    StorageDeviceSeekPenaltyProperty = 7,
    StorageDeviceTrimProperty = 8,
};
typedef STORAGE_PROPERTY_ID* PSTORAGE_PROPERTY_ID;

enum STORAGE_QUERY_TYPE : int {
    PropertyStandardQuery = 0,
    PropertyExistsQuery = 1,
    PropertyMaskQuery = 2,
    PropertyQueryMaxDefined = 3,
};
typedef STORAGE_QUERY_TYPE* PSTORAGE_QUERY_TYPE;

struct STORAGE_PROPERTY_QUERY {
    STORAGE_PROPERTY_ID PropertyId;
    STORAGE_QUERY_TYPE QueryType;
    // AdditionalParameters starts at 8, and padding to 4-byte alignment makes sizeof 12, though
    // only 9 of those bytes are fields.
    UCHAR AdditionalParameters[1];
};
typedef STORAGE_PROPERTY_QUERY* PSTORAGE_PROPERTY_QUERY;
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12 && offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8,
              "STORAGE_PROPERTY_QUERY layout");

// The int base keeps BusType 4 bytes wide at offset 28 of STORAGE_DEVICE_DESCRIPTOR.
enum STORAGE_BUS_TYPE : int {
    BusTypeUnknown = 0x00,
    BusTypeScsi = 0x01,
    BusTypeAtapi = 0x02,
    BusTypeAta = 0x03,
    BusType1394 = 0x04,
    BusTypeSsa = 0x05,
    BusTypeFibre = 0x06,
    BusTypeUsb = 0x07,
    BusTypeRAID = 0x08,
    BusTypeiScsi = 0x09,
    BusTypeSas = 0x0A,
    BusTypeSata = 0x0B,
    BusTypeSd = 0x0C,
    BusTypeMmc = 0x0D,
    BusTypeVirtual = 0x0E,
    BusTypeFileBackedVirtual = 0x0F,
    BusTypeSpaces = 0x10,
    BusTypeNvme = 0x11,
    BusTypeSCM = 0x12,
    BusTypeUfs = 0x13,
    BusTypeMax = 0x14,
    BusTypeMaxReserved = 0x7F,
};
typedef STORAGE_BUS_TYPE* PSTORAGE_BUS_TYPE;

// This matches the first 8 bytes of STORAGE_DEVICE_DESCRIPTOR, so the Version and Size of a
// descriptor answer can be read through this header alone.
struct STORAGE_DESCRIPTOR_HEADER {
    DWORD Version;
    DWORD Size;
};
static_assert(sizeof(STORAGE_DESCRIPTOR_HEADER) == 8, "STORAGE_DESCRIPTOR_HEADER layout");

struct STORAGE_DEVICE_DESCRIPTOR {
    DWORD Version;
    DWORD Size;
    BYTE DeviceType;
    BYTE DeviceTypeModifier;
    BOOLEAN RemovableMedia;
    BOOLEAN CommandQueueing;
    // The four ...Offset fields at 12 to 24 hold byte positions counted from the start of the
    // descriptor. RawDeviceProperties at 36 starts the trailing bytes, and sizeof counts one of
    // them plus padding, giving 40.
    DWORD VendorIdOffset;
    DWORD ProductIdOffset;
    DWORD ProductRevisionOffset;
    DWORD SerialNumberOffset;
    STORAGE_BUS_TYPE BusType;
    DWORD RawPropertiesLength;
    BYTE RawDeviceProperties[1];
};
typedef STORAGE_DEVICE_DESCRIPTOR* PSTORAGE_DEVICE_DESCRIPTOR;
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40, "STORAGE_DEVICE_DESCRIPTOR layout");
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12 &&
                  offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24 &&
                  offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28 &&
                  offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == 36,
              "STORAGE_DEVICE_DESCRIPTOR layout");

// ---- volumes ----
struct DISK_EXTENT {
    DWORD DiskNumber;
    // DiskNumber takes 4 bytes, and padding moves StartingOffset to 8 for the LARGE_INTEGER
    // alignment, so each extent is 24 bytes.
    LARGE_INTEGER StartingOffset;
    LARGE_INTEGER ExtentLength;
};
struct VOLUME_DISK_EXTENTS {
    DWORD NumberOfDiskExtents;
    // Extents starts at 8 after the count and its padding, so an answer with n extents needs 8 +
    // 24n bytes: 32 for one extent and 56 for two.
    DISK_EXTENT Extents[1];
};
static_assert(sizeof(DISK_EXTENT) == 24 && sizeof(VOLUME_DISK_EXTENTS) == 32, "VOLUME_DISK_EXTENTS layout");
