// DiskDevice: the drive command object of the system.
//
// One object owns the data buffers that every drive operation reads and writes, the state of
// the pseudo-random generator of the test patterns, and the member groups of the operations
// of the drive command library (pass-through request areas, IDENTIFY texts, progress values,
// abort flag, last error). It is a plain class: no base class, no virtual operations, no lock.
// One object serves one operation at a time; only the abort flag and reason are written from
// another thread. The pass-through request areas make it large: allocate it on the heap.
//
// The class is split over several files by concern:
//   DiskDevice.cpp            construction, Init, destruction
//   DiskDevice_Buffers.cpp    resizing, generator, fill patterns, checksums, free routines
//   DiskDevice_Messages.cpp   message lists, system error text, the exception convention
//   DiskDevice_Volume.cpp     geometry, capacity class, free space, drive letters, seek,
//                             format library entry points
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "device/DriveTypes.h"
#include "device/HiTimer.h"
#include "device/Message.h"
#include "device/RouteTail.h"
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

// One buffer slot: the write buffer is the slot named by CurSlot.
struct _BUFFER_SLOT {
    uint8_t* Data = nullptr;
    uint32_t Size = 0;      // capacity in bytes
    uint32_t Length = 0;    // bytes in use
};

// The four words of the xorshift128 generator.
struct _RAND_STATE {
    uint32_t x = 0, y = 0, z = 0, w = 0;
};

// Drive geometry and its total size.
struct _GEOMETRY {
    uint64_t Cylinders = 0;
    uint64_t TracksPerCylinder = 0;
    uint64_t SectorsPerTrack = 0;
    uint64_t BytesPerSector = 0;
    uint64_t TotalBytes = 0;    // the product of the four
};

// Sizes of the SCSI pass-through request areas.
constexpr uint32_t SptSenseLength = 64;
constexpr uint32_t SptDataLength = 16384;

// The SCSI pass-through request sent whole with IOCTL_SCSI_PASS_THROUGH: the 44-byte request
// header, a filler, the sense area at offset 48 and the data area at offset 112.
struct _SPT_BLOCK {
    SCSI_PASS_THROUGH Spt;
    uint32_t Filler;
    uint8_t Sense[SptSenseLength];
    uint8_t Data[SptDataLength];
};
static_assert(offsetof(_SPT_BLOCK, Sense) == 48, "_SPT_BLOCK layout");
static_assert(offsetof(_SPT_BLOCK, Data) == 112, "_SPT_BLOCK layout");
static_assert(sizeof(_SPT_BLOCK) == 16496, "_SPT_BLOCK layout");

// The SCSI pass-through-direct request: the header with its data pointer (64-bit shape) and
// the sense area right after it.
struct _SPTD_BLOCK {
    SCSI_PASS_THROUGH_DIRECT Sptd;
    uint8_t Sense[SptSenseLength];
};
static_assert(offsetof(_SPTD_BLOCK, Sense) == sizeof(SCSI_PASS_THROUGH_DIRECT), "_SPTD_BLOCK layout");

// The record of the last command of the generic ATA command (kept for a command history that
// this system does not keep: the history pointer stays null).
struct _ATA_HISTORY {
    IDEREGS PreviousTaskFile{};
    IDEREGS CurrentTaskFile{};
    uint8_t Result = 0;
    double Seconds = 0.0;
};

// The display control a progress value may be shown on (the test thread passes none, so only
// the out-pointers are in use); one that implements ITextShow (every control) shows the text.
using TProgressControl = TObject;

// The synchronizing operation of the running test thread: runs a method on the main thread
// and returns when it has run.
using TSyncHook = std::function<void(TThreadMethod)>;

// Module entry points of the format libraries (stored, never called).
using TFormatLibraryEntry = FARPROC;

// ---- records of the S.M.A.R.T., hardware-model and EEPROM operations ----

// One S.M.A.R.T. display row (DiskDevice_Smart.cpp).
struct _SMART_ATTRIBUTE_DATA {
    int32_t Status = 0;          // 1 built; 2 the normalized value is below its threshold
    AnsiString Id;               // two upper-case hexadecimal digits
    AnsiString Description;      // the table's name padded with spaces to 63, or empty
    AnsiString FlagsText;
    int64_t NormalizedValue = 0; // set with the threshold, else 0
    AnsiString NormalizedText;   // padded with spaces to 10
    int64_t WorstValue = 0;
    AnsiString WorstText;
    int64_t RawValue = 0;        // after the attribute's scaling
    AnsiString RawText;          // padded with spaces to 12
    int64_t ThresholdValue = 0;
    AnsiString ThresholdText;    // " " + the threshold, or empty
    AnsiString VendorText;
    AnsiString StateText;        // the GC/WL state of attribute 233, else empty
};

// The caller's copy of a brand drive's hardware model (DiskDevice_VendorQueries.cpp).
struct _SSD_HARDWARE_INFO {
    AnsiString PlatformName;
    double PlatformVersion = 0.0;
    int32_t PlatformCode = -1;
    AnsiString AgingKey;
    double Aging = 0.0;
    AnsiString SubtrackKey;
    int32_t Subtrack = 0;
    AnsiString BlockNoKey;
    int32_t BlockNo = 0;
    AnsiString EcTableSizeKey;
    int32_t EcTableSize = 0;
    AnsiString VacTableSizeKey;
    int32_t VacTableSize = 0;
    AnsiString UseBlockPairNoKey;
    int32_t UseBlockPairNo = 0;  // BlockNo when the page gives 0
};

// The EEPROM fields the system uses (DiskDevice_Eeprom.cpp).
struct _EEPROM_TABLE {
    AnsiString WorldWideNameText;   // 16 upper-case hexadecimal digits
    AnsiString DriveSerialNumber;
    AnsiString PcbaNumber;
};

// The fourteen command-block bytes of a vendor-unique request.
using VuCommandBlock = std::array<uint8_t, 14>;

class DiskDevice {
public:
    explicit DiskDevice(std::string name);
    ~DiskDevice();
    DiskDevice(const DiskDevice&) = delete;
    DiskDevice& operator=(const DiskDevice&) = delete;

    void Init(std::string name);

    // ---- buffers (grow only; an allocation failure is a false result) ----
    bool ResizeReadBuffers(uint32_t n);
    bool ReallocReadBuffers(uint32_t n, uint8_t mode);   // mode 1: fresh and zeroed
    bool ResizeWriteBuffer(uint32_t n);
    bool ResizeSlot(uint32_t n, int32_t index);
    bool ResizeTempBuffer(uint32_t n);
    uint8_t* GetReadBuffer();

    // ---- generator and fill patterns ----
    uint32_t NextRandom();
    void Reseed();
    bool FillRandomWords(uint8_t* buffer, uint32_t length);
    bool FillRandomWords();
    bool FillRandomSector(uint8_t* buffer, uint32_t length);
    bool FillRandomSector();

    // ---- 16-bit word checksum (uses nothing of the object) ----
    // The sum, modulo 65536, of the length / 2 little-endian 16-bit words from offset 0.
    static int WordSum(const uint8_t* buffer, uint32_t length);
    // Writes the WordSum of the first n bytes into bytes n and n + 1, low byte first. The
    // caller guarantees n + 2 bytes. 1, or 119 on a null buffer.
    static uint8_t AppendChecksum(uint8_t* buffer, uint32_t n);
    // 1 when bytes n and n + 1 hold the WordSum of the first n bytes, else 0. The caller
    // guarantees n + 2 bytes. 119 on a null buffer.
    static uint8_t VerifyChecksum(const uint8_t* buffer, uint32_t n);

    // ---- message lists and the exception convention ----
    // Appends one line per text, in order, all of one colour, then empties `lines`.
    static void AddReplies(MessageList& replies, std::vector<std::string>& lines, int32_t colour);
    // "Error Code : <n> -- " and the system's text for the calling thread's last error.
    static AnsiString LastErrorText();
    // The exception convention of every operation; call it from a catch handler. A
    // class-library exception first gives the red line prefix + " VCL Exception Error : " +
    // class name + " - " + message; then every exception gives the red line prefix +
    // " Exception Error : " + the system error text. Both lines go to `replies` and to
    // LastError; ErrorText receives the system error text. Returns `result`.
    uint8_t ReportException(MessageList& replies, const AnsiString& prefix,
                            uint8_t result = ResultRow::ExceptionOccur,
                            std::exception_ptr exception = std::current_exception());
    // Runs `body` (returning a result row) under the exception convention of `prefix`.
    template <class Body>
    uint8_t Guarded(MessageList& replies, const AnsiString& prefix, Body&& body) {
        try {
            return body();
        } catch (...) {
            return ReportException(replies, prefix);
        }
    }

    // ---- volume, geometry and drive letters ----
    uint8_t GetGeometry(HANDLE handle, DISK_GEOMETRY* geometry);
    uint8_t GetGeometry(const AnsiString& path, DISK_GEOMETRY* geometry);
    uint8_t CapacityClass(const AnsiString& path, DISK_GEOMETRY* geometry, int32_t* capacityClass);
    uint8_t ReportFreeSpace(MessageList& replies, const std::vector<std::string>& roots,
                            uint64_t* freeBytes);
    bool PhysicalDrivePath(HANDLE handle, std::string* path);
    bool PhysicalDrivePath(const char* root);
    bool EnumLogicalDrives();
    void LettersOfDisk(const std::string& physicalDrivePath);
    int64_t Seek(HANDLE handle, uint32_t moveMethod, int64_t distance);
    bool LoadFormatLibrary();
    bool LoadShellFormat();

    // The nominal capacity class of a total size in bytes; -1 when none fits.
    static int32_t CapacityClassOf(uint64_t totalBytes);

    // ---- pass-through routes and task files ----
    // DiskDevice_RouteIde.cpp, _RouteAta.cpp, _RouteAtaDirect.cpp, _RouteScsi.cpp,
    // _RouteMiniport.cpp, _TaskFile.cpp, SenseText.cpp.
    //
    // A route carries one ATA command through one device request and returns a row of the
    // result table (1: success). Task files are 8 bytes in IDEREGS order; the previous one holds
    // the high-order bytes of a 48-bit command and is zero for a 28-bit one. The out pointers
    // receive the registers after the command (a null pointer is not written). `direction`: 0
    // data out, 1 data in, any other value no data (the SCSI and LSILOGIC routes are given 2).
    // `length` is in bytes; the flags fillRandomWords, fillRandomSector and is48Bit mean set
    // when 1. The device-buffer forms move data out of WBuf and into RBuf; the caller's-buffer
    // forms use `buffer` and never touch RBuf.

    // IOCTL_IDE_PASS_THROUGH: the current task file only, data in of at most 512 bytes into
    // RBuf. Refuses a data-out or 48-bit opcode before sending (33, 29). The last flag is ignored.
    uint8_t IdePassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                           uint8_t* currentTaskFileOut, const IDEREGS& registers, uint32_t length,
                           int32_t ignored);
    // IOCTL_ATA_PASS_THROUGH, buffered: caller's-buffer and device-buffer forms.
    uint8_t AtaPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                           uint8_t* currentTaskFileOut, uint8_t* buffer, const IDEREGS& previousTaskFile,
                           const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                           int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                           int32_t fillRandomSector);
    uint8_t AtaPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                           uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                           const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                           int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                           int32_t fillRandomSector);
    // IOCTL_ATA_PASS_THROUGH_DIRECT (AtaPtd): caller's-buffer and device-buffer forms.
    uint8_t AtaPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                 uint8_t* currentTaskFileOut, uint8_t* buffer,
                                 const IDEREGS& previousTaskFile, const IDEREGS& currentTaskFile,
                                 int32_t direction, uint32_t length, int32_t fillRandomWords,
                                 int32_t is48Bit, int32_t timeoutSeconds, int32_t fillRandomSector);
    uint8_t AtaPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                 uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                 const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                 int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                 int32_t fillRandomSector);
    // IOCTL_SCSI_PASS_THROUGH (SptBlock, data at most 16 KiB) and IOCTL_SCSI_PASS_THROUGH_DIRECT
    // (SptdBlock, data-out at most 16 KiB) with a SAT ATA PASS-THROUGH command block. `protocol`
    // is the SAT protocol number, `senseLength` the sense bytes decoded into the log.
    uint8_t ScsiPassThrough(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                            uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                            const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                            int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                            int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength);
    uint8_t ScsiPassThroughDirect(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                                  uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                                  const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                                  int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                                  int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength);
    // IOCTL_SCSI_MINIPORT with the signature "CMD_IDE ": caller's-buffer and device-buffer
    // forms. `scsiAddress` may be null (all zero); callers pass no extra bytes (0, 0, null).
    uint8_t ScsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                         uint8_t* currentTaskFileOut, uint8_t* buffer, const IDEREGS& previousTaskFile,
                         const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                         int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                         const SCSI_ADDRESS* scsiAddress, int32_t hasExtra, uint8_t extraCount,
                         const uint8_t* extraBytes, int32_t fillRandomSector);
    uint8_t ScsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                         uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                         const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                         int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                         const SCSI_ADDRESS* scsiAddress, int32_t hasExtra, uint8_t extraCount,
                         const uint8_t* extraBytes, int32_t fillRandomSector);
    // IOCTL_SCSI_MINIPORT with the signature "LSILOGIC" and a SAT command block.
    uint8_t LsiMiniport(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                        uint8_t* currentTaskFileOut, const IDEREGS& previousTaskFile,
                        const IDEREGS& currentTaskFile, int32_t direction, uint32_t length,
                        int32_t fillRandomWords, int32_t is48Bit, int32_t timeoutSeconds,
                        int32_t fillRandomSector, uint8_t protocol, uint8_t senseLength,
                        const SCSI_ADDRESS* scsiAddress);
    // The port-I/O route is not provided: it sends nothing and returns 0 ("Execution Fail").
    uint8_t PortIoPassThrough() const { return ResultRow::ExecutionFail; }

    // Task-file lines. Short form: one white line, " In :" (isIn non-zero) or "Out :", then the
    // registers. Long form: three lines when is48Bit is exactly 1, else the short form over
    // the current task file.
    static void LogTaskFile(const uint8_t* taskFile, int32_t isIn, MessageList& replies);
    static void LogTaskFile(const uint8_t* previousTaskFile, const uint8_t* currentTaskFile, int32_t isIn,
                            MessageList& replies, int32_t is48Bit);
    // Copies each 8-byte task file whose source and target are both non-null.
    static void CopyTaskFiles(uint8_t* previousOut, uint8_t* currentOut, const uint8_t* previousSource,
                              const uint8_t* currentSource);
    // The registers a CMD_IDE request returned (at its bytes 44-55) into the two task files;
    // bytes the request does not carry are left as they were.
    static void CopyMiniportRegisters(uint8_t* previousOut, uint8_t* currentOut, const uint8_t* request);
    // "Sense Information : " and the decoded sense lines of the first senseLength bytes.
    static void LogSenseInfo(const uint8_t* sense, uint32_t senseLength, std::vector<std::string>& lines);
    // The 8-bit sum of the 512 IDENTIFY bytes (fewer when `length` is shorter, so that nothing
    // is read past the data); appends the white line "Check Sum = XX". A block signed with A5h in
    // byte 510 is correct when the sum is 0.
    static uint8_t IdentifyChecksum(MessageList& replies, const uint8_t* data, uint32_t length);
    // True when a data-in reply never arrived: the first four bytes still hold the CFh preset
    // and every byte after them is zero.
    static bool IsDataMissing(const uint8_t* data, uint32_t length);

    // ---- generic ATA command (DiskDevice_Ata.cpp) ----
    // Sends one ATA command given as register values through the route that the route values
    // choose; returns the route's result row, 4 after a refused call (a red line, nothing
    // sent), 0 for the port-I/O route or the buffered CMD_IDE combination. The reserved values
    // would only reach the port-I/O route (callers pass 0, 0 and 2).
    uint8_t ATA(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut, uint8_t* currentTaskFileOut,
                uint32_t ideCommandBase, uint32_t ideControlBase, uint8_t isMaster, int32_t command,
                int32_t features, int32_t sectorCount, int32_t lbaLow, int32_t lbaMid, int32_t lbaHigh,
                uint8_t device, int32_t inLength, int32_t outLength, int32_t fillRandomWords, int32_t reserved1,
                int32_t timeoutSeconds, int32_t buffered, int32_t isScsi, int32_t usePortIo,
                SCSI_ADDRESS* scsiAddress, int32_t reserved2, uint32_t osVersion, int32_t fillRandomSector,
                int32_t force48Bit, int32_t isUsbOrSas, int32_t force28Bit, int32_t isRaid, int32_t skipChecks,
                int32_t reserved3);
    // The same with the route tail as one record; force48Bit, force28Bit and skipChecks 0.
    uint8_t ATA(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t command, int32_t features,
                int32_t sectorCount, int32_t lbaLow, int32_t lbaMid, int32_t lbaHigh, uint8_t device,
                int32_t inLength, int32_t outLength, int32_t fillRandomWords = 0, int32_t fillRandomSector = 0);

    // ---- IDENTIFY and the identify summary (DiskDevice_Identify.cpp) ----
    // By path: opens the device (up to three more attempts 3 s apart), empties `replies`,
    // runs the handle form and closes the device. 10 when it cannot be opened.
    uint8_t Identify(const AnsiString& path, MessageList& replies, uint8_t* previousTaskFileOut,
                     uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                     uint8_t isMaster, int32_t timeoutSeconds, int32_t buffered, int32_t isScsi,
                     int32_t usePortIo, SCSI_ADDRESS* scsiAddress, int32_t reserved, uint32_t osVersion,
                     int32_t isUsbOrSas, int32_t isRaid, int32_t fillRandomSector, int32_t force48Bit,
                     _IDENTIFY* identify);
    // By open handle: IDENTIFY DEVICE, up to three retries, then IdentifyTable.
    uint8_t Identify(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                     uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                     uint8_t isMaster, int32_t timeoutSeconds, int32_t buffered, int32_t isScsi,
                     int32_t usePortIo, SCSI_ADDRESS* scsiAddress, int32_t reserved, uint32_t osVersion,
                     int32_t isUsbOrSas, int32_t isRaid, int32_t fillRandomSector, int32_t force48Bit,
                     _IDENTIFY* identify);
    // The two forms with the route tail as one record (reserved value, fillRandomSector and
    // force48Bit 0).
    uint8_t Identify(const AnsiString& path, MessageList& replies, const RouteTail& route, _IDENTIFY* identify);
    uint8_t Identify(HANDLE handle, MessageList& replies, const RouteTail& route, _IDENTIFY* identify);
    // Parses the IDENTIFY data in RBuf into the object's texts and `identify`, and appends the
    // summary lines; 1, or 119 (also for a null `identify`).
    uint8_t IdentifyTable(MessageList& replies, _IDENTIFY* identify);
    AnsiString GetModelNumber();
    AnsiString GetFirmwareRevision();
    AnsiString GetVendorName();
    AnsiString GetProductName();
    // The text of the first 8 bytes of RBuf (bytes of 0x80 and above zeroed in RBuf first).
    AnsiString GetBufferText();

    // ---- DMA transfers (DiskDevice_Dma.cpp) ----
    // Chunked READ DMA (EXT) into / WRITE DMA (FUA) (EXT) from the caller's buffer through the
    // caller's-buffer form of the CMD_IDE (isScsi 1), buffered ATA (buffered 1) or direct ATA
    // route; the first chunk that fails ends the transfer with its row. `length` is a multiple
    // of 512 above 0 (else 4); a 28-bit transfer must end within the first 2^28 sectors (else 172).
    uint8_t ReadDma(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut, uint8_t* currentTaskFileOut,
                    uint32_t ideCommandBase, uint32_t ideControlBase, uint8_t isMaster, uint8_t* buffer,
                    uint64_t byteOffset, uint32_t length, uint8_t buffered, uint8_t large48,
                    int32_t timeoutSeconds, int32_t flushEachChunk, int32_t isScsi, SCSI_ADDRESS* scsiAddress);
    uint8_t WriteDma(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut, uint8_t* currentTaskFileOut,
                     uint32_t ideCommandBase, uint32_t ideControlBase, uint8_t isMaster, uint8_t* buffer,
                     uint64_t byteOffset, uint32_t length, uint8_t buffered, uint8_t large48,
                     int32_t timeoutSeconds, int32_t flushEachChunk, uint8_t forceUnitAccess, int32_t isScsi,
                     SCSI_ADDRESS* scsiAddress, int32_t fillRandomSector);
    // Fills CurrentTaskFile and PreviousTaskFile with one DMA chunk's command.
    void BuildDmaTaskFile(uint32_t sectorCount, uint8_t large48, uint64_t byteOffset, uint8_t isRead,
                          uint8_t forceUnitAccess);

    // ---- S.M.A.R.T., vendor-unique channel and queries, EEPROM, secure erase, progress and
    //      cancel, buffer dumps ----
    // DiskDevice_Smart.cpp, _Vendor.cpp, _VendorQueries.cpp, _Eeprom.cpp, _SecureErase.cpp,
    // _Progress.cpp, _Dump.cpp. Every command goes through ATA with the route tail as given
    // (the exceptions are named); results are rows of the result table. The path forms open the
    // device for reading and writing, shared, and close it before they return.

    // S.M.A.R.T. READ DATA (into RBuf), READ ATTRIBUTE THRESHOLDS (into RBuf), ENABLE OPERATIONS.
    uint8_t SmartReadData(HANDLE handle, MessageList& replies, const RouteTail& route);
    uint8_t SmartReadAttributeThresholds(HANDLE handle, MessageList& replies, const RouteTail& route);
    uint8_t SmartEnableOperations(HANDLE handle, MessageList& replies, const RouteTail& route);
    // Enables S.M.A.R.T., reads the data page into `rows` (names from the table of `tableType`;
    // `scaleSelector` and `platformCode` scale attribute 241), reads the thresholds and writes
    // the attribute table into `replies`. The path form opens with up to three more attempts
    // 10 s apart (10 when it cannot).
    uint8_t GetSmartAttributeData(HANDLE handle, MessageList& replies, const RouteTail& route,
                                  std::vector<_SMART_ATTRIBUTE_DATA>& rows, int tableType, int scaleSelector,
                                  int platformCode);
    uint8_t GetSmartAttributeData(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                  std::vector<_SMART_ATTRIBUTE_DATA>& rows, int tableType, int scaleSelector,
                                  int platformCode);

    // The vendor-unique channel: the command block goes out in a 512-byte sector (FFh, features
    // FCh), then the data move (FFh, features FDh) in `direction` (0 out from WBuf, 1 in to RBuf,
    // other: none) of `length` bytes. Always the unbuffered route. The path form opens once
    // (10 without a line when it cannot).
    uint8_t VU(HANDLE handle, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
               int32_t direction, uint32_t length);
    uint8_t VU(const AnsiString& path, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
               int32_t direction, uint32_t length);
    uint8_t VuFF(HANDLE handle, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
                 int32_t direction, uint32_t length);
    uint8_t VuFF(const AnsiString& path, MessageList& replies, const RouteTail& route, const VuCommandBlock& block,
                 int32_t direction, uint32_t length);

    // The hardware page and its platform: 2 for "BRAMBLE", 3 for "TULIP", 178 otherwise (never
    // 1). `lock` is passed on and never entered. The path form retries the open as the
    // S.M.A.R.T. path form and gives 178 when it cannot; the record form gives 1 and fills `info`.
    uint8_t GetHardwareModel(HANDLE handle, CRITICAL_SECTION* lock, MessageList& replies, const RouteTail& route);
    uint8_t GetHardwareModel(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                             const RouteTail& route);
    uint8_t GetHardwareModel(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                             const RouteTail& route, _SSD_HARDWARE_INFO& info);
    // One query page each; `value` receives its bytes 16-19. 1, 0 for a wrong page magic.
    uint8_t ReadTemperture(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t& value);
    uint8_t ReadTemperture(const AnsiString& path, MessageList& replies, const RouteTail& route, int32_t& value);
    uint8_t ReadSataSpeed(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t& value);
    uint8_t ReadSataSpeed(const AnsiString& path, MessageList& replies, const RouteTail& route, int32_t& value);
    uint8_t GetAvailableReservedSpace(HANDLE handle, MessageList& replies, const RouteTail& route, int32_t& value);
    uint8_t GetAvailableReservedSpace(const AnsiString& path, MessageList& replies, const RouteTail& route,
                                      int32_t& value);
    // The drive's eight-character firmware name through the channel's path form.
    uint8_t ReadFirmwareName(const AnsiString& path, MessageList& replies, const RouteTail& route, AnsiString& name);

    // The EEPROM page `eepromFeatures` into RBuf, after the hardware-model check (178 for an
    // unknown platform); up to four failures of its two reads. Always timeout 0 and unbuffered.
    uint8_t ReadEEPROM(HANDLE handle, CRITICAL_SECTION* lock, MessageList& replies, const RouteTail& route,
                       int eepromFeatures, int eepromCount);
    uint8_t ReadEEPROM(const AnsiString& path, CRITICAL_SECTION* lock, MessageList& replies,
                       const RouteTail& route, int eepromFeatures, int eepromCount);
    // The serial number, PCBA number and world wide name of an EEPROM page (platforms 22, 23
    // and 31; others leave `table` as it is). Terminator bytes of the text fields are zeroed in
    // `page`. 1, or 0 on an exception (or without a page).
    uint8_t ParseEEPROM(int platformCode, uint8_t* page, _EEPROM_TABLE& table);

    // Secure erase with the security feature set. No drive is left with the password the
    // sequence set: after any failure once SET PASSWORD was sent, DISABLE PASSWORD follows.
    // `serial` and `model` name the drive the user chose: a drive whose IDENTIFY gives another
    // serial number or model (blanks at either end aside) is refused with 0 before anything
    // further is sent to it.
    uint8_t SecureErase(const AnsiString& path, MessageList& replies, const RouteTail& route,
                        const AnsiString& serial, const AnsiString& model);
    uint8_t SecureErase(HANDLE handle, MessageList& replies, const RouteTail& route, const AnsiString& serial,
                        const AnsiString& model);
    uint8_t SecuritySetPassword(HANDLE handle, MessageList& replies, const RouteTail& route, uint8_t highLevel,
                                uint8_t maximumLevel, uint8_t master, uint8_t user, const AnsiString& passwordHex,
                                const AnsiString& passwordText, uint16_t masterPasswordId);
    uint8_t SecurityErasePrepare(HANDLE handle, MessageList& replies, const RouteTail& route);
    // Each attempt after the first is preceded by its own ERASE PREPARE.
    uint8_t SecurityEraseUnit(HANDLE handle, MessageList& replies, const RouteTail& route, uint8_t normal,
                              uint8_t enhanced, uint8_t master, uint8_t user, const AnsiString& passwordHex,
                              const AnsiString& passwordText);
    uint8_t SecurityDisablePassword(HANDLE handle, MessageList& replies, const RouteTail& route, uint8_t master,
                                    uint8_t user, const AnsiString& passwordHex, const AnsiString& passwordText);
    static void HexToBytes(const AnsiString& hex, uint8_t* output, int maximum);

    // Progress: each Show copies its value to its out-pointer (and its text to its control).
    void ShowLba();
    void ShowPercent();
    void ShowPass();
    // Runs a Show operation through SyncHook when set (on the main thread), else directly.
    void Publish(void (DiskDevice::*show)());
    // SyncHook names `thread`'s synchronize operation; the thread's owner clears it with
    // ClearSyncHook when the thread ends.
    void BindSyncHook(TThread* thread);
    void ClearSyncHook();
    // A cancel request: AbortFlag 1, AbortReason 2, and the stopwatch's wait ends.
    void Abort();
    // The clear of AbortFlag at a test's start: a cancel left over from before the test is
    // dropped, unless the test runs on a test thread (CancelsKept), whose cancels all stand.
    void ClearStaleCancel();

    // Writes a range of the write buffer (`buffer` 1) or the read buffer (other values) to a
    // dump file beside the executable (or under the given folders), holding `lock` while it
    // writes. 1; 70 when the file does not open; 71/72/119 when the write or anything else fails.
    uint8_t SaveBuf(CRITICAL_SECTION* lock, MessageList& replies, int32_t buffer, const AnsiString& fileName,
                    uint32_t offset, uint32_t length, uint8_t overwrite, uint8_t timeStamp,
                    const AnsiString& baseFolder, const AnsiString& secondBaseFolder, const AnsiString& subFolderText,
                    uint8_t prefix);
    // Logs the printer-port address of a power fixture (no port is accessed).
    uint8_t PowerOff(CRITICAL_SECTION* lock, MessageList& replies, uint16_t printerPort, int32_t argument);

    // ---- members, in declaration order ----

    // 1-2. Buffer slots; the slot CurSlot serves as the write buffer.
    _BUFFER_SLOT Slots[5];
    int32_t CurSlot = 0;

    // 3. Buffer pointers; WBuf is owned by its slot.
    uint8_t* RBuf = nullptr;      // read buffer: data-in target of the device-buffer routes
    uint8_t* RBuf2 = nullptr;     // second read buffer, same capacity as RBuf
    uint8_t* WBuf = nullptr;      // write buffer, always Slots[CurSlot].Data
    uint8_t* WBufSave = nullptr;  // save area of the write buffer's capacity
    uint8_t* TempBuf = nullptr;   // transfer area of the buffered pass-through routes

    // 4. Buffer lengths and capacities (bytes).
    uint32_t RBufLen = 0;
    uint32_t WBufLen = 0;
    uint32_t RBufSize = 0;        // capacity of both RBuf and RBuf2
    uint32_t WBufSize = 0;
    uint32_t WBufSaveSize = 0;
    uint32_t TempBufLen = 0;
    uint32_t TempBufSize = 0;

    // 5. Generator state.
    _RAND_STATE RandState;

    // 6. Task files and the request areas of the pass-through routes.
    IDEREGS CurrentTaskFile{};
    IDEREGS PreviousTaskFile{};
    IDEREGS SentTaskFiles[2]{};   // [0] current, [1] previous, as the direct route sent them
    ATA_PASS_THROUGH_DIRECT AtaPtd{};
    _SPT_BLOCK SptBlock{};
    _SPTD_BLOCK SptdBlock{};

    // 7. The name given to the constructor (read by nothing).
    std::string DeviceName;

    // 8. Geometry of the last GetGeometry.
    _GEOMETRY Geometry;

    // 9. Format-library entry points and module handles.
    TFormatLibraryEntry FormatExEntry = nullptr;
    TFormatLibraryEntry EnableVolumeCompressionEntry = nullptr;
    TFormatLibraryEntry SHFormatDriveEntry = nullptr;
    HMODULE FmifsModule = nullptr;
    HMODULE Shell32Module = nullptr;
    HMODULE SpareModule = nullptr;     // nothing loads it

    // 10. Stopwatch signalled by Abort.
    HiTimer Timer;

    // 11. IDENTIFY data and texts.
    uint8_t* IdentifyData = nullptr;
    AnsiString ModelNumber;
    AnsiString FirmwareRevision;
    AnsiString ProductIdentifier;
    AnsiString SerialNumber;
    AnsiString VendorName;
    AnsiString ProductName;
    AnsiString WorldWideName;

    // 12. Dump folders.
    AnsiString SaveBufAltDir;
    AnsiString SaveBufDir;
    AnsiString SaveBufSubDir;

    // 13. Progress groups and their out-pointers.
    TProgressControl* LbaControl = nullptr;
    AnsiString LbaText;
    uint64_t CurLba = 0;
    TProgressControl* PercentControl = nullptr;
    AnsiString PercentText;
    double CurPercent = 0.0;
    TProgressControl* PassControl = nullptr;
    AnsiString PassText;
    int32_t CurPass = 0;
    uint64_t* LbaOut = nullptr;
    double* PercentOut = nullptr;
    int32_t* PassOut = nullptr;

    // 14. Cancel: written by the main thread while a test thread reads them.
    std::atomic<uint8_t> AbortFlag{0};
    std::atomic<int32_t> AbortReason{2};
    // Set while a test thread (DiskAccess) runs a test on this device. The thread drops an older
    // cancel when it is created, so every cancel asked for from then on is one for its test:
    // the test's start keeps it (ClearStaleCancel).
    std::atomic<bool> CancelsKept{false};

    // 15. The access step of the current write command and the per-command log-line fields.
    _ACCESS_STEP CurStep;
    uint64_t LenSectors = 0;
    AnsiString LenText;
    uint64_t ActLenSectors = 0;
    AnsiString ActLenText;
    AnsiString HeadBytesText;
    AnsiString TailBytesText;

    // 16. Text read from the read buffer.
    AnsiString BufferText;

    // 17. Command history (nothing sets the pointer) and the current history record.
    void* History = nullptr;
    _ATA_HISTORY CurHistory;

    // 18. Hardware page of a brand drive and its parsed fields.
    uint8_t HardwarePage[300]{};
    AnsiString PlatformName;
    AnsiString PlatformVersionText;
    double PlatformVersion = 0.0;
    int32_t PlatformCode = -1;
    AnsiString AgingKey, AgingText;
    double Aging = 0.0;
    AnsiString SubtrackKey, SubtrackText;
    int32_t Subtrack = 0;
    AnsiString BlockNoKey, BlockNoText;
    int32_t BlockNo = 0;
    AnsiString EcTableSizeKey, EcTableSizeText;
    int32_t EcTableSize = 0;
    AnsiString VacTableSizeKey, VacTableSizeText;
    int32_t VacTableSize = 0;
    AnsiString UseBlockPairNoKey, UseBlockPairNoText;
    int32_t UseBlockPairNo = 0;

    // 19. Sector pattern of the write-buffer form of FillRandomSector.
    uint8_t RandomSector[512]{};

    // 20. Last error text and the last exception line appended.
    AnsiString ErrorText;
    _MESSAGE_REPLY LastError{AnsiString(), ReplyRed};

    // 21. History switch of the generic ATA command.
    uint8_t HistoryOn = 1;

    // 22. Head of the security data block.
    uint8_t SecurityBlock[36]{};

    // 23. The object's own IDENTIFY summary.
    _IDENTIFY IdentifySummary;

    // 24. Drive-letter lists.
    _DRIVE_NAME_LETTER LetterScratch;
    std::vector<_DRIVE_NAME_LETTER> DriveLetters;
    std::vector<std::string> DiskLetters;

    // 25. Port mode of the generic ATA command.
    uint8_t NtPortMode = 0;

    // 26. Synchronizing operation of the running test thread.
    TSyncHook SyncHook;

private:
    // Releases one owned buffer (never throws out).
    static void Release(uint8_t*& buffer);
};

// Free buffer routines.
// Exchanges the two bytes of each of the length / 2 16-bit words; an odd last byte stays.
void SwapBytePairs(uint8_t* buffer, int length);
// Reverses the order of the first length bytes.
void ReverseBytes(uint8_t* buffer, int length);
// True as soon as one of the first length bytes is non-zero; false for length 0 or less.
bool IsNonZero(const uint8_t* buffer, int length);
