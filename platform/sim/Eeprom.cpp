// The EEPROM read of a brand drive (opcode E4h). Both reads carry the drive's register key in LBA
// low, mid and high; a wrong key aborts and closes the EEPROM. The key read (features FEh) answers
// a key reply and opens the EEPROM for one page read; a page read (features = page number) is
// accepted only while it is open, and closes it again.
#include "platform/sim/AtaDriveImpl.h"

namespace sim {

void ExecuteEepromRead(AtaDrive::Impl& d, CommandContext& ctx) {
    const VendorConfig& v = d.config.vendor;
    VendorState& state = d.vendorState;
    const TaskRegs& cur = ctx.command.current;
    const bool keyMatches = cur.lbaLow == v.eepromKey[0] && cur.lbaMid == v.eepromKey[1] && cur.lbaHigh == v.eepromKey[2];
    if (!v.enabled || !keyMatches) {
        state.eepromOpen = false;
        ctx.Abort();
        return;
    }
    const uint8_t features = ctx.Features();
    if (features == brand::kEepromKeyRead) {
        state.eepromOpen = true;
        const std::vector<uint8_t> reply = BuildEepromKeyReply();
        ctx.DataIn(reply.data(), static_cast<uint32_t>(reply.size()));
        return;
    }
    const bool open = state.eepromOpen;
    state.eepromOpen = false;
    if (!open || features >= brand::kEepromPageCount) {
        ctx.Abort();
        return;
    }
    const std::vector<uint8_t> page = BuildEepromPage(v, features, d.config.worldWideName, d.config.serial);
    ctx.DataIn(page.data(), static_cast<uint32_t>(page.size()));
}

}  // namespace sim
