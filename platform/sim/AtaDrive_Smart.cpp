// S.M.A.R.T. (opcode B0h): READ DATA, READ THRESHOLDS, RETURN STATUS, ENABLE/DISABLE OPERATIONS.
// Pages use the standard layout: a version word, 30 entries of 12 bytes from byte 2, and a
// checksum in byte 511 that makes the page sum to 0.
#include "platform/sim/AtaDriveImpl.h"

namespace sim {

namespace {

constexpr int kEntries = 30;
constexpr uint16_t kPageVersion = 0x0010;

void Seal(std::vector<uint8_t>& page) {
    uint8_t sum = 0;
    for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + page[i]);
    page[511] = static_cast<uint8_t>(-sum);
}

bool ThresholdExceeded(const DriveConfig& c) {
    for (const SmartAttribute& a : c.smart)
        if (a.threshold != 0 && a.current <= a.threshold) return true;
    return false;
}

}  // namespace

std::vector<uint8_t> AtaDrive::Impl::BuildSmartData() const {
    std::vector<uint8_t> page(512, 0);
    page[0] = static_cast<uint8_t>(kPageVersion);
    page[1] = static_cast<uint8_t>(kPageVersion >> 8);
    for (std::size_t i = 0; i < config.smart.size() && i < kEntries; ++i) {
        const SmartAttribute& a = config.smart[i];
        uint8_t* e = &page[2 + 12 * i];
        e[0] = a.id;
        e[1] = static_cast<uint8_t>(a.flags);
        e[2] = static_cast<uint8_t>(a.flags >> 8);
        e[3] = a.current;
        e[4] = a.worst;
        for (int b = 0; b < 6; ++b) e[5 + b] = static_cast<uint8_t>(a.raw >> (8 * b));
        e[11] = a.vendor;
    }
    // Each capability claimed comes with its time: off-line collection (immediate, automatic,
    // read scanning) with its seconds, the short, extended and conveyance self-tests with their
    // polling minutes, the selective self-test with the extended one's.
    page[362] = 0x82;  // off-line data collection completed without error
    page[364] = 30;    // off-line data collection: 30 seconds (bytes 364-365)
    page[367] = 0x7B;  // off-line capabilities
    page[368] = 0x03;  // saves data on power-saving, supports autosave
    page[370] = 0x01;  // error logging supported
    page[372] = 2;     // short self-test: 2 minutes
    page[373] = 10;    // extended self-test: 10 minutes
    page[374] = 2;     // conveyance self-test: 2 minutes
    Seal(page);
    return page;
}

std::vector<uint8_t> AtaDrive::Impl::BuildSmartThresholds() const {
    std::vector<uint8_t> page(512, 0);
    page[0] = static_cast<uint8_t>(kPageVersion);
    page[1] = static_cast<uint8_t>(kPageVersion >> 8);
    for (std::size_t i = 0; i < config.smart.size() && i < kEntries; ++i) {
        page[2 + 12 * i] = config.smart[i].id;
        page[3 + 12 * i] = config.smart[i].threshold;
    }
    Seal(page);
    return page;
}

void ExecuteSmart(AtaDrive::Impl& d, CommandContext& ctx) {
    const TaskRegs& cur = ctx.command.current;
    if (cur.lbaMid != ata::kSmartLbaMid || cur.lbaHigh != ata::kSmartLbaHigh) {
        ctx.Abort();
        return;
    }
    const uint8_t sub = ctx.Features();
    if (sub == ata::kSmartEnable) {
        d.smartEnabled = true;
        return;
    }
    if (!d.smartEnabled) {  // every other sub-command needs S.M.A.R.T. enabled
        ctx.Abort();
        return;
    }
    switch (sub) {
    case ata::kSmartDisable:
        d.smartEnabled = false;
        return;
    case ata::kSmartReadData: {
        const std::vector<uint8_t> page = d.BuildSmartData();
        ctx.DataIn(page.data(), 512);
        return;
    }
    case ata::kSmartReadThresholds: {
        const std::vector<uint8_t> page = d.BuildSmartThresholds();
        ctx.DataIn(page.data(), 512);
        return;
    }
    case ata::kSmartReturnStatus:
        if (ThresholdExceeded(d.config)) {
            ctx.reply.current.lbaMid = ata::kSmartExceededLbaMid;
            ctx.reply.current.lbaHigh = ata::kSmartExceededLbaHigh;
        }
        return;
    default:
        ctx.Abort();
    }
}

}  // namespace sim
