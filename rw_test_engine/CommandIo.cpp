// Command I/O (see CommandIo.h).
#include "rw_test_engine/CommandIo.h"

#include "rw_test_engine/CommandRunner.h"

namespace {

// Formats as uppercase hexadecimal padded to at least six digits, so 0x80000 gives "080000";
// longer values keep all their digits.
AnsiString Hex6(uint32_t v) { return Format("%.6X", v); }

// Only the low 32 bits are shown: an LBA of 0x100000010 prints as "0x10".
AnsiString Lba(uint64_t lba) { return Format("0x%X", static_cast<uint32_t>(lba)); }

}  // namespace

// Sector counts are byte counts divided by 512 and truncated, so length 0x80000 with actual
// 0x40100 prints sectors 0x000400 and 0x000200. The two sector forms differ only in the space
// before the colon after "[Byte]" and "[Sector]".
AnsiString DataLengthLine(const CommandTexts& texts, uint64_t lba, uint32_t length, uint32_t actual) {
    AnsiString line = AnsiString(texts.name) + " Data Length Error - Lba : " + Lba(lba);
    switch (texts.lengthForm) {
    case LengthForm::Bytes:
        return line + " (Len : 0x" + Hex6(length) + " Actual : 0x" + Hex6(actual) + ")";
    case LengthForm::BytesAndSectors:
        return line + " (Len [Byte] : 0x" + Hex6(length) + " Actual : 0x" + Hex6(actual) + ") (Len [Sector] : 0x" +
               Hex6(length / 512) + " Actual : 0x" + Hex6(actual / 512) + ")";
    case LengthForm::BytesAndSectorsTight:
        return line + " (Len [Byte]: 0x" + Hex6(length) + " Actual : 0x" + Hex6(actual) + ") (Len [Sector]: 0x" +
               Hex6(length / 512) + " Actual : 0x" + Hex6(actual / 512) + ")";
    }
    // A LengthForm value outside the three cases gives the line with no lengths.
    return line;
}

FileTransfer TransferAt(HANDLE target, bool write, uint8_t* buffer, uint64_t offset, uint32_t length, uint64_t lba,
                        const CommandTexts& texts, MessageList& messages, AnsiString& errorText) {
    FileTransfer t;
    LARGE_INTEGER distance, position;
    distance.QuadPart = static_cast<int64_t>(offset);
    position.QuadPart = -1;
    // The seek counts as failed both when the call fails and when it succeeds at another position.
    const BOOL sought = SetFilePointerEx(target, distance, &position, FILE_BEGIN);
    if (!sought || static_cast<uint64_t>(position.QuadPart) != offset) {
        t.seekFailed = true;
        // A seek that succeeded at another position has no system error, so its code stays 0. A
        // failed call's code is read before LastErrorText or any message, as the header requires.
        t.errorCode = sought ? 0 : GetLastError();
        errorText = DiskDevice::LastErrorText();
        // The longer "Seek Length Error" line needs both a successful seek and texts that ask for
        // it. A failed seek call always gets the plain "Seek Error" line.
        if (sought && texts.seekLengthLine) {
            // Unlike the LBA, the offsets here are printed with all 64 bits.
            messages.push_back({"Seek Length Error  - Lba : " + Lba(lba) + " (Len : 0x" + Format("%.6llX", offset) +
                                    " Actual : 0x" + Format("%.6llX", static_cast<uint64_t>(position.QuadPart)) + ") , " +
                                    errorText,
                                ReplyRed});
        } else {
            messages.push_back({"Seek Error - Lba : " + Lba(lba) + " , " + errorText, ReplyRed});
        }
        return t;
    }
    try {
        DWORD count = 0;
        const BOOL done = write ? WriteFile(target, buffer, length, &count, nullptr)
                                : ReadFile(target, buffer, length, &count, nullptr);
        // The code is taken at once, before the error text is fetched or a line is pushed, so that
        // it is the transfer call's own error.
        if (!done) t.errorCode = GetLastError();
        t.transferred = count;
        if (!done) {
            errorText = DiskDevice::LastErrorText();
            messages.push_back({AnsiString(texts.name) + " Error - Lba : " + Lba(lba) + texts.errorSeparator + errorText, ReplyRed});
        }
        // A successful call that moves 0x40000 of 0x80000 bytes gives ok false, errorCode 0 and
        // the data-length line. After a failed call, the line appears only if the texts allow it.
        if (count != length && (done || texts.lengthLineAfterFailedCall))
            messages.push_back({DataLengthLine(texts, lba, length, count), ReplyRed});
        t.ok = done && count == length;
    } catch (...) {
        t.ok = false;
        errorText = DiskDevice::LastErrorText();
        messages.push_back({AnsiString(texts.name) + " Exception Error - Lba : " + Lba(lba) + " , " + errorText, ReplyRed});
    }
    return t;
}

uint8_t PassThroughRead(DiskDevice& device, const PassThroughRoute& p, uint8_t* buffer, uint64_t offset, uint32_t length,
                        uint64_t lba, MessageList& messages) {
    const RouteTail& r = p.route;
    const uint8_t row = device.ReadDma(p.deviceHandle, messages, r.previousTaskFileOut, r.currentTaskFileOut, r.ideCommandBase,
                                       r.ideControlBase, r.isMaster, buffer, offset, length, p.buffered, p.large48,
                                       p.timeoutSeconds, p.flushEachChunk, r.isScsi, r.scsiAddress);
    // The device's own lines come first. This line is added after them, and the row is returned
    // unchanged.
    if (row != ResultRow::ExecutionPass) messages.push_back({"ReadFileATA Error - Lba : " + Lba(lba), ReplyRed});
    return row;
}

uint8_t PassThroughWrite(DiskDevice& device, const PassThroughRoute& p, uint8_t* buffer, uint64_t offset, uint32_t length,
                         uint64_t lba, MessageList& messages) {
    const RouteTail& r = p.route;
    const uint8_t row = device.WriteDma(p.deviceHandle, messages, r.previousTaskFileOut, r.currentTaskFileOut,
                                        r.ideCommandBase, r.ideControlBase, r.isMaster, buffer, offset, length, p.buffered,
                                        p.large48, p.timeoutSeconds, p.flushEachChunk, p.forceUnitAccess, r.isScsi,
                                        r.scsiAddress, p.fillRandomSector);
    if (row != ResultRow::ExecutionPass) messages.push_back({"WriteFileATA Error - Lba : " + Lba(lba), ReplyRed});
    return row;
}

RouteTransfer TransferOnRoute(DiskDevice& device, bool passThrough, const PassThroughRoute& route, HANDLE target,
                              bool write, uint8_t* buffer, uint64_t offset, uint32_t length, uint64_t lba,
                              const CommandTexts& texts, MessageList& messages, AnsiString& errorText) {
    RouteTransfer t;
    // Pass-through ignores `target`, `texts` and `errorText`. Its `transferred` and `errorCode`
    // stay 0, and `ok` is true only for ExecutionPass.
    if (passThrough) {
        t.row = write ? PassThroughWrite(device, route, buffer, offset, length, lba, messages)
                      : PassThroughRead(device, route, buffer, offset, length, lba, messages);
        t.ok = t.row == ResultRow::ExecutionPass;
        return t;
    }
    const FileTransfer f = TransferAt(target, write, buffer, offset, length, lba, texts, messages, errorText);
    t.ok = f.ok;
    t.seekFailed = f.seekFailed;
    t.transferred = f.transferred;
    t.errorCode = f.errorCode;
    // A file read or write that fails after a good seek leaves `row` at its default.
    if (f.seekFailed) t.row = ResultRow::DriveSeekFailed;
    return t;
}

// Copies the drive's route and overrides only the timeout and buffered flag.
RouteTail TransferRouteOf(const TestRun& run, int32_t timeoutSeconds) {
    RouteTail route = run.drive.route;
    route.timeoutSeconds = timeoutSeconds;
    route.buffered = run.params.bufferedPassThrough;
    return route;
}
