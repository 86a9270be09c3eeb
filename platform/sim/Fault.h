// Fault injection: a fault is a property of the simulated machine (a drive, a disk's driver
// stack, a volume, a library), given by the description or a test. The system's code holds
// no test hooks; every error path is reached through one of these.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

struct Fault {
    // What fails; see docs/machine-description.md for each kind and its fields.
    //   "open"          opening the disk or volume fails with `error`
    //   "ioctl"         the IOCTL `ioctl` (0: any) fails with `error`
    //   "ata-error"     commands touching [lbaFirst, lbaLast] (or of `opcode`, and of
    //                   `features` when given) end with `status`/`errorReg` (ERR set)
    //   "timeout"       such commands never complete within the caller's timeout
    //   "delay"         every matching command takes `delayMs` on the clock
    //   "corrupt"       data read from the range comes back with one byte of every sector
    //                   inverted (the byte at `byteOffset`; -1: the middle of the sector)
    //   "no-data"       a data-in command completes but moves no data
    //   "zero-data"     a data-in command completes but its data arrive as zeros
    //   "bad-magic"     a brand drive's query page carries a wrong page magic
    //   "file-open-error", "file-read-error", "file-write-error", "file-flush-error",
    //   "file-delete-error", "short-write", "disk-full", "file-delay", "file-corrupt"
    //                   volume file faults over [offsetFirst, offsetLast]
    //   "seek-error", "seek-shift", "short-read"
    //                   positioning and reading a volume file or a raw disk handle: a seek to
    //                   [offsetFirst, offsetLast] fails with `error` or lands `shiftBytes` away,
    //                   a read touching the range moves only `allowedBytes` and succeeds
    //   "hold"          a drive's command, or a read or write of a file on a volume, waits until
    //                   the file `releaseFile` exists; the clock stands still meanwhile. It makes
    //                   `heldFile` when the hold begins, so that the one who releases it knows;
    //                   with `armFile` it sleeps (neither counts nor fires) until that file exists.
    //                   `afterMs` holds an operation of a phase that ends by time (a read test's
    //                   minute) at a point of that time, however fast its operations come.
    //                   On a volume, `operation` names the file operation it holds: "read",
    //                   "write", "open" (a file opened or created) or "resize" (a file's end
    //                   set, the new end in the range); without it, a read or a write.
    std::string kind;
    uint32_t error = 0;              // Windows error number
    uint32_t ioctl = 0;
    int opcode = -1;                 // ATA command opcode; -1: any
    int features = -1;               // features register of the command; -1: any
    int vuRequest = -1;              // vendor-unique request (command-block byte 0 << 8 | byte 1); -1: any
    uint64_t lbaFirst = 0, lbaLast = UINT64_MAX;
    uint64_t offsetFirst = 0, offsetLast = UINT64_MAX;
    uint8_t status = 0x51, errorReg = 0x04;   // DRDY|DSC|ERR, ABRT
    uint32_t delayMs = 0;
    uint64_t allowedBytes = 0;       // "short-write", "short-read"
    int64_t shiftBytes = 0;          // "seek-shift": where the seek lands, from where it was sent
    int64_t remaining = -1;          // times it still fires; -1: always
    uint64_t after = 0;              // matching operations it lets pass before it fires
    uint64_t afterMs = 0;            // and the time on the clock, from the first matching operation
                                     // it meets awake, during which matching operations pass
    int64_t firstMet = -1;           // (state) the clock's counter at that first operation
    int32_t byteOffset = -1;         // "corrupt", "file-corrupt": byte inverted in each sector or
                                     // 512-byte block of a file; -1: the middle
    // Faults of a disk's driver stack (DriverStack.h): "route" (the route fails with `error`),
    // "late" (the reply arrives `delayMs` late), "bytes-returned" (a wrong count), "scsi-status"
    // (the bridge answers a status with sense in place of the drive).
    std::string route{};             // "ide", "ata", "ata-direct", "scsi", "scsi-direct", "cmd-ide", "lsilogic"; empty: any
    uint32_t bytesReturned = 0;      // "bytes-returned": the count the request reports
    uint8_t scsiStatus = 0x02;       // "scsi-status": the status byte (CHECK CONDITION)
    uint8_t senseKey = 0x0B, asc = 0x00, ascq = 0x00;  // its sense (ABORTED COMMAND)
    std::string armFile{};           // "hold": asleep until this file exists (empty: awake)
    std::string heldFile{};          // "hold": made when the hold begins (empty: none)
    std::string releaseFile{};       // "hold": the hold ends once this file exists
    std::string operation{};         // "hold" on a volume: the file operation held (above)

    // True when the fault names no LBA range: it then also meets commands without an address.
    bool AnyLba() const { return lbaFirst == 0 && lbaLast == UINT64_MAX; }
    // True when [first, last] overlaps the fault's LBA range.
    bool MeetsLbas(uint64_t first, uint64_t last) const { return first <= lbaLast && last >= lbaFirst; }
};

// The longest `afterMs`: some thirty years, whose clock ticks still fit a signed 64-bit count.
constexpr uint64_t kMaxAfterMs = 1'000'000'000'000;

// The faults of one part of the machine; thread safe. A fault that fires counts down its
// `remaining` and is dropped when that reaches 0.
class FaultSet {
public:
    void Add(Fault fault);
    void Clear();
    std::vector<Fault> All() const;
    // Finds the first fault of `kind` for which `match` is true, consumes one firing of it
    // and returns it. A fault asleep is passed over; a matching fault that still lets operations
    // pass (`after`) counts this one down and lets it pass.
    template <class Pred>
    bool Take(const std::string& kind, Pred match, Fault& out) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->kind != kind || !match(*it) || Asleep(*it)) continue;
            const bool timeHasCome = TimeHasCome(*it);
            if (it->after > 0) {
                --it->after;
                return false;
            }
            if (!timeHasCome) return false;
            out = *it;
            if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
            return true;
        }
        return false;
    }

private:
    static bool Asleep(const Fault& f);
    // Whether `afterMs` has passed since the first matching operation (always, without it).
    static bool TimeHasCome(Fault& f);

    mutable std::mutex mutex_;
    std::vector<Fault> faults_;
};

// The operations a volume's hold can name: "read", "write", "open", "resize".
bool IsHoldOperation(const std::string& name);

// The effect of a "hold" that fired: the clock stands still and the calling thread waits until
// the fault's release file exists (made by whoever holds the phase open: a test, by hand).
void HoldUntilReleased(const Fault& hold);

}  // namespace sim
