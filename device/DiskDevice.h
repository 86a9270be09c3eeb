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
#include "platform/vcl/vcl.h"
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
// the out-pointers are in use).
using TProgressControl = TObject;

// The synchronizing operation of the running test thread: runs a method on the main thread
// and returns when it has run.
using TSyncHook = std::function<void(TThreadMethod)>;

// Module entry points of the format libraries (stored, never called).
using TFormatLibraryEntry = FARPROC;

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
