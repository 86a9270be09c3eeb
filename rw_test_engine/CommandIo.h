// Command I/O of the read/write tests: one transfer at a byte offset, either positioned on the
// target handle (SetFilePointerEx, then ReadFile or WriteFile) or as ATA DMA commands through the
// pass-through routes on the device handle, with the failure lines of every test.
//
// The system error code of a failed seek, read or write is taken right after the failing call,
// before any delay, log line or flush, so that the recovery classifies the command's own error; a
// short transfer whose call succeeded has code 0, never a timeout. All lines are red; every "%X"
// of an LBA shows its low 32 bits.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "device/RouteTail.h"

// How a data-length line gives its lengths (each number at least six hexadecimal digits):
enum class LengthForm : uint8_t {
    Bytes,              // " (Len : 0x080000 Actual : 0x040000)": the read tests, the sequential
                        // write's last partial transfer and read-backs
    BytesAndSectors,    // " (Len [Byte] : 0x.. Actual : 0x..) (Len [Sector] : 0x.. Actual : 0x..)":
                        // the sequential write's whole transfers
    BytesAndSectorsTight,  // " (Len [Byte]: 0x.. Actual : 0x..) (Len [Sector]: 0x.. Actual : 0x..)":
                           // the random write's writes and read-backs
};

// The wording of one kind of transfer in its failure lines.
struct CommandTexts {
    const char* name = "ReadFile";        // "ReadFile" or "WriteFile"
    LengthForm lengthForm = LengthForm::Bytes;
    const char* errorSeparator = " , ";   // between "... Error - Lba : 0x%X" and the system error
                                          // text; ", " after the sequential write's whole read-backs
    bool seekLengthLine = false;          // a seek that lands elsewhere says where (sequential read
                                          // replay): "Seek Length Error  - Lba : 0x%X (Len : 0x..
                                          // Actual : 0x..) , " + error text
    bool lengthLineAfterFailedCall = true;  // a failed call is followed by the data-length line
                                            // (its count 0); false: the error line alone
};

constexpr CommandTexts kReadTexts{"ReadFile", LengthForm::Bytes, " , "};
constexpr CommandTexts kRandomWriteTexts{"WriteFile", LengthForm::BytesAndSectorsTight, " , "};
// The random write's read-backs: a failed ReadFile gives its error line alone; only a call that
// succeeds with another count gives the data-length line.
constexpr CommandTexts kRandomReadBackTexts{"ReadFile", LengthForm::BytesAndSectorsTight, " , ", false, false};
constexpr CommandTexts kSeqWriteTexts{"WriteFile", LengthForm::BytesAndSectors, " , "};
constexpr CommandTexts kSeqReadReplayTexts{"ReadFile", LengthForm::Bytes, " , ", true};
// The random read test: a failed ReadFile gives its error line alone.
constexpr CommandTexts kRandomReadTexts{"ReadFile", LengthForm::Bytes, " , ", false, false};

// The data-length line: name + " Data Length Error - Lba : 0x%X" and the lengths in `form`
// (sector counts in units of 512 bytes, whatever the sector size).
AnsiString DataLengthLine(const CommandTexts& texts, uint64_t lba, uint32_t length, uint32_t actual);

// What one positioned transfer did.
struct FileTransfer {
    bool ok = false;             // the call succeeded and moved exactly `length` bytes
    bool seekFailed = false;     // the seek failed or landed elsewhere: no transfer was made
    uint32_t transferred = 0;    // the count the call reported (0 after a failed seek)
    uint32_t errorCode = 0;      // the system error of the failed seek or call; 0 otherwise
};

// Seeks the target to `offset` from its start, then reads into or writes from `buffer` `length`
// bytes. Failures append their red lines to `messages`:
//   seek fails or lands elsewhere: "Seek Error - Lba : 0x%X , " + error text (the caller sets 17);
//   the call fails: name + " Error - Lba : 0x%X" + separator + error text;
//   a count other than `length`: the data-length line (after a failed call too, unless
//   `lengthLineAfterFailedCall` is false);
//   an exception: name + " Exception Error - Lba : 0x%X , " + error text.
// `errorText` receives the system error text of a failed seek, call or exception.
FileTransfer TransferAt(HANDLE target, bool write, uint8_t* buffer, uint64_t offset, uint32_t length, uint64_t lba,
                        const CommandTexts& texts, MessageList& messages, AnsiString& errorText);

struct TestRun;
// The drive's route tail as a running test's transfers use it: with the test's command timeout
// and its bufferedPassThrough.
RouteTail TransferRouteOf(const TestRun& run, int32_t timeoutSeconds);

// The pass-through commands of a test on the device handle.
struct PassThroughRoute {
    HANDLE deviceHandle = INVALID_HANDLE_VALUE;
    RouteTail route;                // task files, legacy ports, master flag, SCSI flag and address
    uint8_t buffered = 0;           // PARAM_LIST.bufferedPassThrough
    uint8_t large48 = 0;            // the range plan's 48-bit flag
    int32_t timeoutSeconds = 0;
    uint8_t flushEachChunk = 0;
    uint8_t forceUnitAccess = 0;    // writes
    uint8_t fillRandomSector = 0;   // writes
};

// READ DMA (EXT) of `length` bytes at `offset` into `buffer`; a row other than 1 appends
// "ReadFileATA Error - Lba : 0x%X" after the route's own lines. Returns the route's row.
uint8_t PassThroughRead(DiskDevice& device, const PassThroughRoute& route, uint8_t* buffer, uint64_t offset,
                        uint32_t length, uint64_t lba, MessageList& messages);
// WRITE DMA (FUA) (EXT) from `buffer`; "WriteFileATA Error - Lba : 0x%X" on failure.
uint8_t PassThroughWrite(DiskDevice& device, const PassThroughRoute& route, uint8_t* buffer, uint64_t offset,
                         uint32_t length, uint64_t lba, MessageList& messages);

// One transfer of a test on its route: with `passThrough` DMA commands on the device handle
// (PassThroughRead/PassThroughWrite), else positioned on the target handle (TransferAt). `row` is
// the row the transfer sets as the test's result, 1 when it sets none: the route's row of a
// failed pass-through command, 17 of a failed seek; a failed file read or write sets none itself.
struct RouteTransfer {
    bool ok = false;
    bool seekFailed = false;
    uint8_t row = 1;
    uint32_t transferred = 0;    // the count a file transfer reported; 0 on pass-through
    uint32_t errorCode = 0;      // the system error of a failed file transfer
};
RouteTransfer TransferOnRoute(DiskDevice& device, bool passThrough, const PassThroughRoute& route, HANDLE target,
                              bool write, uint8_t* buffer, uint64_t offset, uint32_t length, uint64_t lba,
                              const CommandTexts& texts, MessageList& messages, AnsiString& errorText);
