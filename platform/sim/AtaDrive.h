// A simulated ATA drive: an ATA command processor with a sparse sector store, IDENTIFY
// DEVICE data built from its description, S.M.A.R.T., the security feature set and a
// command log. Every route of the Win32 layer reaches it with the same AtaCommand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/AtaRegisters.h"
#include "platform/sim/Fault.h"
#include "platform/sim/VendorChannel.h"

namespace sim {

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
    uint8_t vendor = 0;         // the vendor byte (entry byte 11)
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
    bool identifyChecksumBad = false;    // ... but, when signed, a checksum one off from the valid one
    bool securitySupported = true;
    bool securityFrozen = false;
    uint16_t eraseTimeMinutes = 2;       // IDENTIFY word 89 (2-minute units)
    uint16_t productId[4] = {0, 0, 0, 0};  // product identifier words, if the maker uses them
    std::vector<SmartAttribute> smart;   // at most 30 attributes, ids 1-255
    bool smartEnabled = true;            // S.M.A.R.T. DISABLE OPERATIONS clears it
    std::string storeFile;               // empty: sectors live in memory

    // Security feature set, beyond `securitySupported` and `securityFrozen` above.
    bool enhancedEraseSupported = false; // IDENTIFY word 128 bit 5
    uint16_t enhancedEraseTimeMinutes = 0;  // IDENTIFY word 90 (2-minute units)
    uint32_t eraseSeconds = 0;           // time SECURITY ERASE UNIT takes on the clock
    std::string userPassword;            // a user password set at power-on (empty: none)
    bool securityLocked = false;         // with a user password: the drive starts locked
    bool securityMaximum = false;        // security level maximum instead of high
    std::string masterPassword;          // the master password (empty: 32 zero bytes)
    uint16_t masterPasswordId = 0xFFFE;  // IDENTIFY word 92

    // A brand drive's vendor-unique channel and EEPROM (disabled: both opcodes abort).
    VendorConfig vendor;
};

// Stores an 8-character product identifier in `productId` so that IDENTIFY bytes 340-347
// hold its characters in order (the words are not byte-swapped).
void SetProductIdentifier(DriveConfig& config, const std::string& text);

struct CommandLogEntry {
    TaskRegs current;
    TaskRegs previous;
    bool is48 = false;
    DataDir dir = DataDir::None;
    uint32_t dataBytes = 0;
    uint8_t status = 0, error = 0;
};

// Executes ATA commands against the drive's state. Execute, the direct medium access and the
// state queries are serialised by one lock, so one worker and the main thread may share a drive.
class AtaDrive {
public:
    explicit AtaDrive(DriveConfig config);
    ~AtaDrive();

    AtaReply Execute(const AtaCommand& command);

    const DriveConfig& Config() const;
    FaultSet& Faults();
    // The most recent commands, oldest first (at most kCommandLogLimit of them).
    std::vector<CommandLogEntry> CommandLog() const;
    void ClearCommandLog();
    static constexpr std::size_t kCommandLogLimit = 65536;
    SecurityState Security() const;
    // A power cycle: a drive with a password set comes back locked, a frozen one unfrozen.
    void PowerCycle();
    // Direct access to the medium for fixtures and checks (not through any command).
    void ReadSectors(uint64_t lba, uint32_t count, uint8_t* out) const;
    void WriteSectors(uint64_t lba, uint32_t count, const uint8_t* in);
    // The 512 bytes of IDENTIFY DEVICE data.
    std::vector<uint8_t> IdentifyData() const;
    // The 512-byte S.M.A.R.T. data and threshold pages as READ DATA / READ THRESHOLDS return them.
    std::vector<uint8_t> SmartDataPage() const;
    std::vector<uint8_t> SmartThresholdPage() const;
    // Bytes of one logical sector (512 or 4096) and the number of user-addressable sectors.
    uint32_t SectorSize() const;
    uint64_t SectorCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
