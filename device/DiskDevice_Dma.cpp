// DiskDevice: chunked DMA transfers. ReadDma and WriteDma cut a byte range into chunks of the
// largest size one command carries (65,536 sectors for the 48-bit commands, 256 for the
// 28-bit ones), build each chunk's task files and send it through the caller's-buffer form of
// the CMD_IDE, buffered ATA or direct ATA route. The first chunk that fails ends the transfer
// with its row; earlier chunks stay transferred.
#include <cstring>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"

namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kChunk48 = 0x2000000;   // 65,536 sectors
constexpr uint32_t kChunk28 = 0x20000;     // 256 sectors
constexpr uint64_t kSectors28 = uint64_t{1} << 28;
constexpr uint64_t kSectors48 = uint64_t{1} << 48;

using AtaOpcodes::kReadDma;
using AtaOpcodes::kReadDmaExt;
using AtaOpcodes::kWriteDma;
using AtaOpcodes::kWriteDmaExt;
using AtaOpcodes::kWriteDmaFuaExt;

constexpr int32_t kDirectionOut = 0, kDirectionIn = 1;

constexpr uint8_t kValueOutOfRange = 172;   // "Value Out Of Range"

struct Transfer {
    bool isRead = true;
    HANDLE handle = nullptr;
    uint8_t* previousTaskFileOut = nullptr;
    uint8_t* currentTaskFileOut = nullptr;
    uint8_t* buffer = nullptr;
    uint64_t byteOffset = 0;
    uint32_t length = 0;
    uint8_t buffered = 0;
    uint8_t large48 = 0;
    int32_t timeoutSeconds = 0;
    int32_t flushEachChunk = 0;
    uint8_t forceUnitAccess = 0;
    int32_t isScsi = 0;
    SCSI_ADDRESS* scsiAddress = nullptr;
    int32_t fillRandomSector = 0;
};

// Checks the range, then sends the chunks.
uint8_t Run(DiskDevice& d, MessageList& replies, Transfer t) {
    const char* name = t.isRead ? "ReadDma" : "WriteDma";
    // A length of 0 would send nothing, and a partial last sector would make the drive's count
    // disagree with the bytes the route moves: both are refused before anything is sent.
    if (t.length == 0 || t.length % kSector != 0) {
        replies.push_back(_MESSAGE_REPLY{AnsiString(name) + " Parameter Error - Data Length Error [ " +
                                             IntToStr(static_cast<unsigned int>(t.length)) + " ]",
                                         ReplyRed});
        return ResultRow::CommandSyntaxError;
    }
    // The task files carry 28 (or 48) LBA bits: a range beyond them would land on other sectors.
    const uint64_t endSector = t.byteOffset / kSector + t.length / kSector;
    const uint64_t limit = t.large48 == 1 ? kSectors48 : kSectors28;
    if (endSector > limit) {
        replies.push_back(_MESSAGE_REPLY{AnsiString(name) + " Parameter Error - Lba Out Of " +
                                             (t.large48 == 1 ? "48" : "28") + "-bit Range [ 0x" +
                                             IntToHex(static_cast<unsigned long long>(endSector - 1), 8) + " ]",
                                         ReplyRed});
        return kValueOutOfRange;
    }
    if (t.timeoutSeconds < 1) t.timeoutSeconds = 60;

    const uint32_t chunk = t.large48 == 1 ? kChunk48 : kChunk28;
    const uint32_t fullChunks = t.length / chunk;
    const uint32_t rest = t.length % chunk;
    const bool cmdIde = t.isScsi == 1;
    const int32_t direction = t.isRead ? kDirectionIn : kDirectionOut;
    const uint8_t isRead = t.isRead ? 1 : 0;
    const int32_t fillRandomSector = t.isRead ? 0 : t.fillRandomSector;

    auto send = [&](uint8_t* data, uint32_t bytes) -> uint8_t {
        if (cmdIde) {
            return d.ScsiMiniport(t.handle, replies, t.previousTaskFileOut, t.currentTaskFileOut, data,
                                  d.PreviousTaskFile, d.CurrentTaskFile, direction, bytes, 0, t.large48,
                                  t.timeoutSeconds, t.scsiAddress, 0, 0, nullptr, fillRandomSector);
        }
        if (t.buffered == 1) {
            return d.AtaPassThrough(t.handle, replies, t.previousTaskFileOut, t.currentTaskFileOut, data,
                                    d.PreviousTaskFile, d.CurrentTaskFile, direction, bytes, 0, t.large48,
                                    t.timeoutSeconds, fillRandomSector);
        }
        return d.AtaPassThroughDirect(t.handle, replies, t.previousTaskFileOut, t.currentTaskFileOut, data,
                                      d.PreviousTaskFile, d.CurrentTaskFile, direction, bytes, 0, t.large48,
                                      t.timeoutSeconds, fillRandomSector);
    };
    // The per-chunk flush of the ATA routes is the port-I/O route; the CMD_IDE route has none.
    const bool flush = !cmdIde && t.flushEachChunk == 1;

    uint8_t result = ResultRow::ExecutionFail;
    for (uint32_t i = 0; i < fullChunks; ++i) {
        const uint64_t offset = uint64_t{i} * chunk;
        d.BuildDmaTaskFile(0, t.large48, t.byteOffset + offset, isRead, t.forceUnitAccess);
        result = send(t.buffer == nullptr ? nullptr : t.buffer + offset, chunk);
        if (result != ResultRow::ExecutionPass) return result;
        if (flush) {
            result = d.PortIoPassThrough();
            if (result != ResultRow::ExecutionPass) return result;
        }
    }
    if (rest > 0) {
        const uint64_t offset = uint64_t{fullChunks} * chunk;
        d.BuildDmaTaskFile(rest / kSector, t.large48, t.byteOffset + offset, isRead, t.forceUnitAccess);
        result = send(t.buffer == nullptr ? nullptr : t.buffer + offset, rest);
        // A failed last chunk is reported as such; the flush does not take its place.
        if (result != ResultRow::ExecutionPass) return result;
        if (flush) result = d.PortIoPassThrough();
    }
    return result;
}

}  // namespace

uint8_t DiskDevice::ReadDma(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                            uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                            uint8_t isMaster, uint8_t* buffer, uint64_t byteOffset, uint32_t length,
                            uint8_t buffered, uint8_t large48, int32_t timeoutSeconds, int32_t flushEachChunk,
                            int32_t isScsi, SCSI_ADDRESS* scsiAddress) {
    // The IDE ports and the master flag would only reach the port-I/O flush.
    (void)ideCommandBase;
    (void)ideControlBase;
    (void)isMaster;
    Transfer t;
    t.isRead = true;
    t.handle = handle;
    t.previousTaskFileOut = previousTaskFileOut;
    t.currentTaskFileOut = currentTaskFileOut;
    t.buffer = buffer;
    t.byteOffset = byteOffset;
    t.length = length;
    t.buffered = buffered;
    t.large48 = large48;
    t.timeoutSeconds = timeoutSeconds;
    t.flushEachChunk = flushEachChunk;
    t.isScsi = isScsi;
    t.scsiAddress = scsiAddress;
    return Run(*this, replies, t);
}

uint8_t DiskDevice::WriteDma(HANDLE handle, MessageList& replies, uint8_t* previousTaskFileOut,
                             uint8_t* currentTaskFileOut, uint32_t ideCommandBase, uint32_t ideControlBase,
                             uint8_t isMaster, uint8_t* buffer, uint64_t byteOffset, uint32_t length,
                             uint8_t buffered, uint8_t large48, int32_t timeoutSeconds, int32_t flushEachChunk,
                             uint8_t forceUnitAccess, int32_t isScsi, SCSI_ADDRESS* scsiAddress,
                             int32_t fillRandomSector) {
    (void)ideCommandBase;
    (void)ideControlBase;
    (void)isMaster;
    Transfer t;
    t.isRead = false;
    t.handle = handle;
    t.previousTaskFileOut = previousTaskFileOut;
    t.currentTaskFileOut = currentTaskFileOut;
    t.buffer = buffer;
    t.byteOffset = byteOffset;
    t.length = length;
    t.buffered = buffered;
    // WRITE DMA FUA exists only as a 48-bit command.
    t.large48 = forceUnitAccess == 1 ? 1 : large48;
    t.timeoutSeconds = timeoutSeconds;
    t.flushEachChunk = flushEachChunk;
    t.forceUnitAccess = forceUnitAccess;
    t.isScsi = isScsi;
    t.scsiAddress = scsiAddress;
    t.fillRandomSector = fillRandomSector;
    return Run(*this, replies, t);
}

void DiskDevice::BuildDmaTaskFile(uint32_t sectorCount, uint8_t large48, uint64_t byteOffset, uint8_t isRead,
                                  uint8_t forceUnitAccess) {
    std::memset(&CurrentTaskFile, 0, sizeof CurrentTaskFile);
    std::memset(&PreviousTaskFile, 0, sizeof PreviousTaskFile);
    const uint64_t lba = byteOffset / kSector;
    IDEREGS& cur = CurrentTaskFile;
    IDEREGS& prev = PreviousTaskFile;
    cur.bSectorCountReg = static_cast<uint8_t>(sectorCount);
    cur.bSectorNumberReg = static_cast<uint8_t>(lba);
    cur.bCylLowReg = static_cast<uint8_t>(lba >> 8);
    cur.bCylHighReg = static_cast<uint8_t>(lba >> 16);
    if (large48 == 1) {
        prev.bSectorCountReg = static_cast<uint8_t>(sectorCount >> 8);
        prev.bSectorNumberReg = static_cast<uint8_t>(lba >> 24);
        prev.bCylLowReg = static_cast<uint8_t>(lba >> 32);
        prev.bCylHighReg = static_cast<uint8_t>(lba >> 40);
        cur.bDriveHeadReg = 0x40;
        cur.bCommandReg = isRead == 1 ? kReadDmaExt : (forceUnitAccess == 1 ? kWriteDmaFuaExt : kWriteDmaExt);
    } else {
        cur.bDriveHeadReg = static_cast<uint8_t>(0x40 | ((lba >> 24) & 0x0F));
        cur.bCommandReg = isRead == 1 ? kReadDma : kWriteDma;
    }
}
