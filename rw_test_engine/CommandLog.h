// The command log: an optional text file with one line per transfer command of a read/write
// test, for all four tests.
//
// The line has six fields joined by " , ": the command's LBA, its requested and its transferred
// length in sectors of S, its first and its last 8 data bytes (each "%.2X ", so these two fields
// end in a blank of their own), and a time text (the write command's, or the replayed step's; empty
// when a read test replays nothing). Each line ends with CR LF and is flushed at once, so the file
// holds every line up to the last command at any moment.
#pragma once

#include <cstdint>

#include "device/DiskDevice.h"
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

class CommandLog {
public:
    CommandLog() = default;
    ~CommandLog();
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // The test's "SaveLog-Open" step. With `saveCommandLog` exactly 1 and a path that is not
    // blank, the file at `path` (used unchanged) is created or emptied, shared for reading and
    // writing. False only when a log was asked for and the file could not be opened (the test
    // then ends with 89); no log asked for is not a failure.
    bool Open(uint8_t saveCommandLog, const AnsiString& path);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    // Writes `line` and CR LF and flushes; nothing when the log is not open. A failed write is
    // not reported.
    void Write(const AnsiString& line);
    // Flushes and closes (the hand-over's last step, or the test's end at the latest).
    void Close();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Builds one command's line, leaving its fields in the device's log-line members (LenSectors,
// LenText, ActLenSectors, ActLenText, HeadBytesText, TailBytesText); the LBA field is the device's
// LbaText. `buffer` holds `bufferLength` bytes (WBuf/WBufLen for writes, RBuf/RBufLen for reads);
// `transferred` is the count that WriteFile or ReadFile reported, 0 for a command that reported
// none (a pass-through command, a failed seek). The last field's bytes end at the transferred
// count, or at the buffer length when that is 0; either end is kept inside the buffer, and fewer
// than 8 bytes show as fewer fields, never bytes from before the buffer.
AnsiString BuildCommandLogLine(DiskDevice& device, const uint8_t* buffer, uint32_t bufferLength, uint32_t transferred,
                               uint32_t sectorSize, const AnsiString& timeField);

// Updates the requested-length fields alone (every failed file-route write does, so that the
// redo line shows the current length whether the log is on or not).
void SetRequestedLength(DiskDevice& device, uint32_t bufferLength, uint32_t sectorSize);
