// A simulated ATA drive: an ATA command processor with a sparse sector store, IDENTIFY
// DEVICE data built from its description, S.M.A.R.T., the security feature set and a
// command log. Every route of the Win32 layer reaches it with the same AtaCommand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/Fault.h"

namespace sim {

// Task-file registers in IDEREGS order. In a reply, `features` holds the error register and
// `command` the status register.
struct TaskRegs {
    uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0,
            reserved = 0;
};

enum class DataDir { None, In, Out };

struct AtaCommand {
    TaskRegs current;
    TaskRegs previous;          // high-order bytes of a 48-bit command
    bool is48 = false;
    DataDir dir = DataDir::None;
    uint8_t* data = nullptr;    // data-in target or data-out source
    uint32_t dataBytes = 0;     // bytes the transport offers to move
    uint32_t timeoutSeconds = 60;
};

struct AtaReply {
    TaskRegs current;           // status in `command`, error in `features`
    TaskRegs previous;
    uint32_t bytesTransferred = 0;
    bool timedOut = false;      // the command did not complete within the timeout
};

struct SmartAttribute {
    uint8_t id = 0;
    uint16_t flags = 0x0032;
    uint8_t current = 100, worst = 100, threshold = 0;
    uint64_t raw = 0;           // 48-bit raw value
};

enum class SecurityState { Disabled, Enabled, Locked, Frozen, CountExpired };

struct DriveConfig {
    std::string model = "SIMULATED SSD";
    std::string serial = "SIM0000000001";
    std::string firmware = "SIM10001";
    uint64_t sectors = 250069680;        // user-addressable logical sectors (48-bit maximum + 1)
    uint32_t logicalSectorSize = 512;    // 512 or 4096
    uint64_t worldWideName = 0x5000000000000001ULL;
    uint16_t rotationRate = 1;           // 1: non-rotating medium
    bool supports48 = true;
    bool identifySigned = true;          // word 255 carries signature A5h and a valid checksum
    bool securitySupported = true;
    bool securityFrozen = false;
    uint16_t eraseTimeMinutes = 2;       // IDENTIFY word 89 (2-minute units)
    uint16_t productId[4] = {0, 0, 0, 0};  // product identifier words, if the maker uses them
    std::vector<SmartAttribute> smart;
    std::string storeFile;               // empty: sectors live in memory
};

struct CommandLogEntry {
    TaskRegs current;
    TaskRegs previous;
    bool is48 = false;
    DataDir dir = DataDir::None;
    uint32_t dataBytes = 0;
    uint8_t status = 0, error = 0;
};

class AtaDrive {
public:
    explicit AtaDrive(DriveConfig config);
    ~AtaDrive();

    AtaReply Execute(const AtaCommand& command);

    const DriveConfig& Config() const;
    FaultSet& Faults();
    std::vector<CommandLogEntry> CommandLog() const;
    void ClearCommandLog();
    SecurityState Security() const;
    // A power cycle: a drive with a password set comes back locked, a frozen one unfrozen.
    void PowerCycle();
    // Direct access to the medium for fixtures and checks (not through any command).
    void ReadSectors(uint64_t lba, uint32_t count, uint8_t* out) const;
    void WriteSectors(uint64_t lba, uint32_t count, const uint8_t* in);
    // The 512 bytes of IDENTIFY DEVICE data.
    std::vector<uint8_t> IdentifyData() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
