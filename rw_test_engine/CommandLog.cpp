// The command log and its line (see CommandLog.h).
#include "rw_test_engine/CommandLog.h"

#include <algorithm>

namespace {

// Up to 8 bytes ending at `end` (never before the buffer's start), each "%.2X ".
AnsiString ByteField(const uint8_t* buffer, uint32_t end) {
    // The start index is end minus at most 8, so end 5 gives bytes 0 to 4 (five fields) and end 0
    // gives an empty text, never an index below 0.
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    if (!buffer) return AnsiString();
    for (uint32_t i = end - std::min<uint32_t>(8, end); i < end; ++i) {
        text += kHex[buffer[i] >> 4];
        text += kHex[buffer[i] & 0xF];
        text += ' ';
    }
    return AnsiString(std::move(text));
}

}  // namespace

CommandLog::~CommandLog() { Close(); }

bool CommandLog::Open(uint8_t saveCommandLog, const AnsiString& path) {
    // Closes a log left open by an earlier Open first, so its handle is not lost when the file is
    // reopened or when no log is asked for this time.
    Close();
    if (saveCommandLog != 1 || path.Trim().IsEmpty()) return true;
    file_ = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

void CommandLog::Write(const AnsiString& line) {
    if (!IsOpen()) return;
    const std::string text = line.str() + "\r\n";
    DWORD written = 0;
    WriteFile(file_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // Flushing after each line keeps every written line on disk even if the test ends abruptly.
    FlushFileBuffers(file_);
}

void CommandLog::Close() {
    if (!IsOpen()) return;
    FlushFileBuffers(file_);
    CloseHandle(file_);
    // Resetting the handle makes a second Close, or the destructor after Close, do nothing.
    file_ = INVALID_HANDLE_VALUE;
}

void SetRequestedLength(DiskDevice& device, uint32_t bufferLength, uint32_t sectorSize) {
    // A sector size of 0 gives 0 sectors instead of dividing by zero; 4096 bytes with S 512 gives
    // 8 and the text "8".
    device.LenSectors = sectorSize ? bufferLength / sectorSize : 0;
    device.LenText = Format("%X", static_cast<uint32_t>(device.LenSectors));
}

AnsiString BuildCommandLogLine(DiskDevice& device, const uint8_t* buffer, uint32_t bufferLength, uint32_t transferred,
                               uint32_t sectorSize, const AnsiString& timeField) {
    SetRequestedLength(device, bufferLength, sectorSize);
    // With transferred 6000, bufferLength 4096 and S 512 the transferred length is 11 sectors
    // ("B"), while the tail bytes below still end at 4096.
    device.ActLenSectors = transferred && sectorSize ? transferred / sectorSize : 0;
    device.ActLenText = Format("%X", static_cast<uint32_t>(device.ActLenSectors));
    // The head field ends at byte 8, or at the buffer's end when it is shorter, so a 3-byte buffer
    // shows three bytes.
    device.HeadBytesText = ByteField(buffer, std::min<uint32_t>(8, bufferLength));
    device.TailBytesText = ByteField(buffer, std::min(transferred ? transferred : bufferLength, bufferLength));
    return device.LbaText + " , " + device.LenText + " , " + device.ActLenText + " , " + device.HeadBytesText +
           " , " + device.TailBytesText + " , " + timeField;
}
