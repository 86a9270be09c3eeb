// What each pass-through route of DiskDevice carries, the one check that refuses a command a
// route cannot carry (before a byte is sent), and the pieces every route shares: the timed
// request, the data-in preset and the IDENTIFY acceptance rule. Internal to the drive command
// library: the routes' own files include it.
#pragma once

#include <cstdint>

#include "device/AtaOpcodes.h"
#include "device/DiskDevice.h"

namespace route {

enum class Route : uint8_t { Ide, Ata, AtaDirect, Scsi, ScsiDirect, CmdIde, Lsi };

// The data directions of a route's `direction` argument.
constexpr int32_t kDataOut = 0;
constexpr int32_t kDataIn = 1;
constexpr int32_t kNoData = 2;
// Any value but 0 and 1 means no data.
inline int32_t NormalDirection(int32_t direction) {
    return direction == kDataOut || direction == kDataIn ? direction : kNoData;
}

// What one route carries, and the rows with which it refuses what it does not.
struct RouteCaps {
    const char* name;
    bool dataOut;               // carries data out
    bool command48;             // carries the previous task file (48-bit commands)
    uint32_t maxLength;         // longest transfer in either direction
    uint32_t maxOutLength;      // longest data-out transfer
    uint8_t lengthRow;          // refusal of a transfer above maxLength
    uint8_t outLengthRow;       // refusal of a data-out transfer above maxOutLength
    uint8_t dataOutRow;         // refusal of data out
    uint8_t command48Row;       // refusal of a 48-bit command
    const char* lengthLine;     // red line given with a length refusal, or null
};

const RouteCaps& CapsOf(Route route);

// The one refusal check: 0 when `route` carries a command of this direction, 48-bit mark and
// length; otherwise the refusal row, after appending the route's refusal line (if it has one).
uint8_t Refusal(Route route, int32_t direction, bool is48Bit, uint32_t length, MessageList& replies);

// The outcome of one request sent with DeviceIoControl, the request serving as input and
// output buffer. An exception raised inside the call counts as a failed call.
struct Sent {
    bool ok = false;
    DWORD returned = 0;
    double seconds = 0.0;      // measured with a HiTimer around the call
};
Sent SendTimed(HANDLE handle, DWORD code, void* request, DWORD size);

// The red line of a failed call: the system error text of the thread's last error.
void FailedCallLine(MessageList& replies);

// Presets the first four bytes (fewer when shorter) of a data-in target to CFh.
void PresetDataIn(uint8_t* data, uint32_t length);

// The IDENTIFY acceptance rule, register form (IDE and ATA routes): a block signed with A5h in
// byte 510 must have a checksum of 0; an unsigned block fails when ERR was set.
bool IdentifyPassesRegisterRule(MessageList& replies, const uint8_t* data, uint32_t length, bool errSet);
// SCSI form (SCSI, CMD_IDE and LSILOGIC routes, which learn no registers): the block must carry
// A5h in byte 510 and a checksum of 0.
bool IdentifyPassesScsiRule(MessageList& replies, const uint8_t* data, uint32_t length);

constexpr uint8_t kIdentifyOpcode = AtaOpcodes::kIdentify;
constexpr uint8_t kErrBit = 0x01;

inline const uint8_t* Bytes(const IDEREGS& taskFile) { return reinterpret_cast<const uint8_t*>(&taskFile); }

// Little-endian fields of a request.
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace route
