// IDENTIFY DEVICE: the 256 words the drive reports about itself, built from its description
// and its current security state.
#include <algorithm>
#include <string>

#include "platform/sim/AtaDriveImpl.h"

namespace sim {

namespace {

class IdentifyPage {
public:
    explicit IdentifyPage(std::vector<uint8_t>& bytes) : b_(bytes) {}

    void Word(int n, uint16_t v) {
        b_[2 * n] = static_cast<uint8_t>(v);
        b_[2 * n + 1] = static_cast<uint8_t>(v >> 8);
    }
    // A value over consecutive words, least significant word first.
    void Words(int n, int count, uint64_t v) {
        for (int i = 0; i < count; ++i) Word(n + i, static_cast<uint16_t>(v >> (16 * i)));
    }
    // An ATA string: blank padded, the two characters of each word exchanged.
    void Text(int n, int words, const std::string& text) {
        for (int i = 0; i < 2 * words; ++i) {
            const char c = i < static_cast<int>(text.size()) ? text[i] : ' ';
            b_[2 * n + (i ^ 1)] = static_cast<uint8_t>(c);
        }
    }

private:
    std::vector<uint8_t>& b_;
};

}  // namespace

std::vector<uint8_t> AtaDrive::Impl::BuildIdentify() const {
    std::vector<uint8_t> bytes(512, 0);
    IdentifyPage page(bytes);
    const DriveConfig& c = config;
    const bool security = c.securitySupported;
    const bool enabled = security && userPasswordSet;

    page.Word(0, 0x0040);                       // fixed device, ATA
    page.Word(1, 16383);                        // obsolete CHS geometry, as drives report it
    page.Word(3, 16);
    page.Word(6, 63);
    page.Text(10, 10, c.serial);
    page.Text(23, 4, c.firmware);
    page.Text(27, 20, c.model);
    page.Word(47, 0x8010);                      // up to 16 sectors per READ/WRITE MULTIPLE
    page.Word(49, 0x0300);                      // LBA and DMA supported
    page.Word(53, 0x0006);                      // words 64-70 and 88 valid
    page.Words(60, 2, std::min<uint64_t>(c.sectors, 0x0FFFFFFF));
    page.Word(63, 0x0007);                      // multiword DMA modes 0-2 supported, none selected
    page.Word(64, 0x0003);
    page.Word(65, 120);
    page.Word(66, 120);
    page.Word(67, 120);
    page.Word(68, 120);
    // A serial ATA drive: signalling speeds Gen1 (1.5 Gb/s), Gen2 (3.0 Gb/s) and Gen3 (6.0 Gb/s)
    // supported (bits 1-3; bit 0 stays zero on a serial drive).
    page.Word(76, 0x000E);
    page.Word(80, 0x01F0);                      // ATA/ATAPI-4 to ATA8-ACS
    // Supported (82-84) and enabled (85-87) features agree: S.M.A.R.T., security, write cache,
    // NOP (bit 14 of 82 and 85), FLUSH CACHE (EXT), 48-bit addressing; the world wide name only
    // when the drive has one.
    const uint16_t worldWideName = c.worldWideName != 0 ? 0x0100 : 0;
    page.Word(82, static_cast<uint16_t>(0x4001 | 0x0020 | (security ? 0x0002 : 0)));
    page.Word(83, static_cast<uint16_t>(0x4000 | 0x1000 | (c.supports48 ? 0x2400 : 0)));
    page.Word(84, static_cast<uint16_t>(0x4000 | worldWideName));
    page.Word(85, static_cast<uint16_t>(0x4000 | (smartEnabled ? 0x0001 : 0) | 0x0020 | (enabled ? 0x0002 : 0)));
    page.Word(86, static_cast<uint16_t>(0x1000 | (c.supports48 ? 0x2400 : 0)));
    page.Word(87, static_cast<uint16_t>(0x4000 | worldWideName));
    page.Word(88, 0x407F);                      // UDMA modes 0-6 supported, mode 6 selected
    if (security) {
        page.Word(89, c.eraseTimeMinutes);
        page.Word(90, c.enhancedEraseTimeMinutes);
        page.Word(92, masterPasswordId);
    }
    if (c.supports48) page.Words(100, 4, c.sectors);
    if (c.logicalSectorSize == 512) {
        page.Word(106, 0x4000);
    } else {
        page.Word(106, 0x5000);                 // logical sector longer than 256 words
        page.Words(117, 2, c.logicalSectorSize / 2);
    }
    // World wide name: word 108 holds bits 63-48 (zeros for a drive without one).
    for (int i = 0; i < 4; ++i) page.Word(108 + i, static_cast<uint16_t>(c.worldWideName >> (48 - 16 * i)));
    if (security) {
        uint16_t w = 0x0001;
        if (enabled) w |= 0x0002;
        if (locked) w |= 0x0004;
        if (frozen) w |= 0x0008;
        if (CountExpired()) w |= 0x0010;
        if (c.enhancedEraseSupported) w |= 0x0020;
        if (enabled && maximumLevel) w |= 0x0100;
        page.Word(128, w);
    }
    for (int i = 0; i < 4; ++i) page.Word(170 + i, c.productId[i]);
    page.Word(217, c.rotationRate);
    // Transport major version: serial (bits 15-12 = 1), ATA8-AST and SATA 1.0a, II extensions,
    // 2.5, 2.6 and 3.0 (bits 0-5).
    page.Word(222, 0x103F);
    if (c.identifySigned) {
        bytes[510] = 0xA5;
        uint8_t sum = 0;
        for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
        bytes[511] = static_cast<uint8_t>(-sum);
        if (c.identifyChecksumBad) ++bytes[511];  // a badly signed block: the bytes sum to 1
    }
    return bytes;
}

void ExecuteIdentify(AtaDrive::Impl& d, CommandContext& ctx) {
    const std::vector<uint8_t> page = d.BuildIdentify();
    ctx.DataIn(page.data(), static_cast<uint32_t>(page.size()));
}

}  // namespace sim
