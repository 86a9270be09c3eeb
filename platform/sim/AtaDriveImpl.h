// Inside the simulated ATA drive: its state, the context one command runs in, and the table of
// opcodes it answers. Each concern (medium, IDENTIFY, S.M.A.R.T., security) keeps its handlers
// in a file of its own; a new command is one row of the table and one handler.
#pragma once

#include <array>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/sim/AtaDrive.h"
#include "platform/sim/SectorStore.h"

namespace sim {

// How a command addresses the medium: decides how LBA and sector count are read from the task
// file and whether an LBA-range fault can meet it.
enum class Addressing { None, Lba28, Lba48 };

struct CommandContext {
    const AtaCommand& command;
    AtaReply& reply;
    bool ext = false;                 // 48-bit addressing
    uint64_t lba = 0, count = 0;      // sectors; commands that address the medium only
    uint8_t* in = nullptr;            // data-in target (null: the data goes nowhere)
    uint32_t inCapacity = 0;
    const uint8_t* out = nullptr;     // data-out source
    uint32_t outBytes = 0;
    const Fault* injected = nullptr;  // an "ata-error" for a handler that shapes its own failure

    uint8_t Features() const { return command.current.features; }
    void Fail(uint8_t error, uint8_t status = ata::kStatusError) {
        reply.current.command = status;
        reply.current.features = error;
    }
    void Abort() { Fail(ata::kErrorAbrt); }
    // Fails with the LBA registers naming the first sector that failed.
    void FailAt(uint64_t failedLba, uint8_t error, uint8_t status = ata::kStatusError);
    // Moves up to `n` bytes of data-in to the transport.
    void DataIn(const uint8_t* source, uint32_t n);
    // True when the transport offers at least `n` bytes of data-out.
    bool HasDataOut(uint32_t n) const { return out != nullptr && outBytes >= n; }
};

struct AtaDrive::Impl {
    explicit Impl(DriveConfig cfg);

    std::vector<uint8_t> BuildIdentify() const;
    std::vector<uint8_t> BuildSmartData() const;
    std::vector<uint8_t> BuildSmartThresholds() const;
    SecurityState State() const;
    bool CountExpired() const { return failedUnlocks >= ata::kUnlockAttempts; }
    void Run(const AtaCommand& command, AtaReply& reply);

    mutable std::mutex mutex;
    DriveConfig config;
    SectorStore store;
    FaultSet faults;
    std::deque<CommandLogEntry> log;

    bool smartEnabled = true;

    // Security feature set.
    using Password = std::array<uint8_t, 32>;
    bool userPasswordSet = false;
    Password userPassword{};
    Password masterPassword{};
    uint16_t masterPasswordId = 0xFFFE;
    bool maximumLevel = false;
    bool locked = false;
    bool frozen = false;
    int failedUnlocks = 0;
    bool erasePrepared = false;  // SECURITY ERASE PREPARE was the last command
    bool eraseArmed = false;     // ... and the command running now follows it directly

    // Vendor-unique channel and EEPROM (VendorChannel.cpp, Eeprom.cpp).
    VendorState vendorState;
};

using CommandHandler = void (*)(AtaDrive::Impl& drive, CommandContext& ctx);

struct CommandEntry {
    uint8_t opcode;
    const char* name;
    Addressing addressing;
    DataDir dir;
    bool needs48;              // refused by a drive without the 48-bit feature set
    bool allowedWhenLocked;    // answered while the security feature set locks the drive
    bool shapesInjectedError;  // the handler shapes its own reply to an injected "ata-error"
    CommandHandler handler;
};

// The row of `opcode`, or null for a command the drive does not support.
const CommandEntry* FindCommand(uint8_t opcode);

// Handlers (AtaDrive_Media.cpp, AtaDrive_Identify.cpp, AtaDrive_Smart.cpp, AtaDrive_Security.cpp,
// VendorChannel.cpp, Eeprom.cpp).
void ExecuteRead(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteWrite(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteVerify(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteFlush(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteIdentify(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteSmart(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteSetPassword(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteUnlock(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteErasePrepare(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteEraseUnit(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteFreezeLock(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteDisablePassword(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteVendorUnique(AtaDrive::Impl& drive, CommandContext& ctx);
void ExecuteEepromRead(AtaDrive::Impl& drive, CommandContext& ctx);

// The vendor-unique request (command-block byte 0 << 8 | byte 1) that a command carries (command
// phase) or answers (data phase), or -1; faults with a `vuRequest` match by it.
int VendorRequestOf(const AtaDrive::Impl& drive, const AtaCommand& command);
// Remembers the error of a failed command for the next sense request.
void NoteForSense(AtaDrive::Impl& drive, const AtaCommand& command, const AtaReply& reply);

// Lets the drive take `ms` on the installed clock; a command that would take longer than its
// timeout ends as timed out instead (the clock then moves just past the timeout). Returns
// false when the command timed out.
bool TakeTime(CommandContext& ctx, uint64_t ms);

}  // namespace sim
