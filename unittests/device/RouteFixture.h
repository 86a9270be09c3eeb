// The fixture of the pass-through route tests: one simulated disk 0 on the bus that the route
// under test needs, a device object, a handle, and one call shape for every route form.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "device/DiskDevice.h"

namespace route_test {

// Every route form.
enum class R { Ide, Ata, AtaDev, Direct, DirectDev, Scsi, ScsiDirect, CmdIde, CmdIdeDev, Lsi };

// The label is streamed into failure messages. The return after the switch covers a value outside
// the enum, since the switch has no default.
inline const char* Name(R r) {
    switch (r) {
    case R::Ide: return "IDE";
    case R::Ata: return "ATA caller's buffer";
    case R::AtaDev: return "ATA device buffers";
    case R::Direct: return "ATA direct caller's buffer";
    case R::DirectDev: return "ATA direct device buffers";
    case R::Scsi: return "SCSI";
    case R::ScsiDirect: return "SCSI direct";
    case R::CmdIde: return "CMD_IDE caller's buffer";
    case R::CmdIdeDev: return "CMD_IDE device buffers";
    case R::Lsi: return "LSILOGIC";
    }
    return "?";
}

// The bus whose driver stack carries the route.
inline sim::BusType BusOf(R r) {
    // The two SCSI forms run on USB, the two CMD_IDE forms on SCSI and LSILOGIC on Raid; default
    // covers the five IDE and ATA forms, which run on SATA.
    switch (r) {
    case R::Scsi:
    case R::ScsiDirect: return sim::BusType::Usb;
    case R::CmdIde:
    case R::CmdIdeDev: return sim::BusType::Scsi;
    case R::Lsi: return sim::BusType::Raid;
    default: return sim::BusType::Sata;
    }
}

// These three forms receive buffer_ as the data pointer in Run; every other form works in the
// device's own buffers.
inline bool CallerBuffer(R r) { return r == R::Ata || r == R::Direct || r == R::CmdIde; }
// These are the three forms whose calls also take the protocol and sense-length fields.
inline bool ScsiLike(R r) { return r == R::Scsi || r == R::ScsiDirect || r == R::Lsi; }

// The arguments follow task-file order: features, count, LBA low, mid and high, device, command.
// Value-initialising the struct first leaves every other field zero.
inline IDEREGS Regs(uint8_t features, uint8_t count, uint8_t low, uint8_t mid, uint8_t high, uint8_t device,
                    uint8_t command) {
    IDEREGS r{};
    r.bFeaturesReg = features;
    r.bSectorCountReg = count;
    r.bSectorNumberReg = low;
    r.bCylLowReg = mid;
    r.bCylHighReg = high;
    r.bDriveHeadReg = device;
    r.bCommandReg = command;
    return r;
}

// One command as the routes take it.
struct Cmd {
    // For the 48-bit command, previous holds the high LBA bytes; ReadDmaExt puts 0x23, 0x01 and
    // 0x00 there.
    IDEREGS previous{};
    IDEREGS current{};
    // Read commands use 1 and WriteDma sets 0. Run passes any other value to the SCSI-like forms
    // as 2.
    int32_t direction = 1;
    uint32_t length = 0;
    int32_t is48 = 0;
    uint8_t protocol = 4;
    // This is the sense length given to the SCSI-like forms; Identify raises it to 64.
    uint8_t senseLength = 32;
    int32_t timeout = 60;
};

// IDENTIFY DEVICE: PIO data-in of 512 bytes, 28-bit.
inline Cmd Identify() {
    Cmd c;
    c.current = Regs(0, 0, 0, 0, 0, 0xA0, 0xEC);
    c.length = 512;
    c.senseLength = 64;
    return c;
}

// READ DMA (28-bit) of `sectors` at `lba`.
inline Cmd ReadDma(uint32_t lba, uint8_t sectors) {
    Cmd c;
    // The LBA is split across the registers. For example, lba 16 gives low 0x10, mid 0, high 0 and
    // device 0x40 | 0 = 0x40, with bits 24–27 in the device nibble. Because sectors is a uint8_t,
    // length is at most 255·512; 1 sector gives 512 bytes and 32 give 16,384.
    c.current = Regs(0, sectors, lba & 0xFF, (lba >> 8) & 0xFF, (lba >> 16) & 0xFF,
                     static_cast<uint8_t>(0x40 | ((lba >> 24) & 0x0F)), 0xC8);
    c.length = sectors * 512u;
    c.protocol = 6;
    return c;
}

// WRITE DMA (28-bit) of `sectors` at `lba`.
inline Cmd WriteDma(uint32_t lba, uint8_t sectors) {
    // Only the command register and direction differ from the read, so the LBA split and the
    // length stay identical.
    Cmd c = ReadDma(lba, sectors);
    c.current.bCommandReg = 0xCA;
    c.direction = 0;
    return c;
}

// The 48-bit command of the golden bytes: READ DMA EXT of 8 sectors at LBA 0x000123456789.
constexpr uint64_t kLba48 = 0x000123456789ULL;
// Current carries the low bytes 0x89, 0x67, 0x45 and a count of 8, while previous carries 0x23,
// 0x01, 0x00 and a count of 0. Together they give LBA 0x000123456789 and 8·512 = 4096 bytes.
inline Cmd ReadDmaExt() {
    Cmd c;
    c.previous = Regs(0, 0, 0x23, 0x01, 0x00, 0, 0);
    c.current = Regs(0, 8, 0x89, 0x67, 0x45, 0x40, 0x25);
    c.length = 4096;
    c.is48 = 1;
    c.protocol = 6;
    return c;
}

// This fixed address is passed by pointer to the CMD_IDE and LSILOGIC forms, with Length set to
// the struct's own size.
inline SCSI_ADDRESS Address() {
    SCSI_ADDRESS a{};
    a.Length = sizeof a;
    a.PortNumber = 3;
    a.PathId = 1;
    a.TargetId = 5;
    a.Lun = 2;
    return a;
}

inline std::vector<std::string> Texts(const MessageList& replies) {
    std::vector<std::string> texts;
    for (const auto& r : replies) texts.push_back(r.Text.c_str());
    return texts;
}

// A line matches only when both the exact text and the colour agree.
inline bool HasLine(const MessageList& replies, const std::string& text, int32_t colour) {
    for (const auto& r : replies)
        if (text == r.Text.c_str() && r.Colour == colour) return true;
    return false;
}

class RouteTest : public device_test::DeviceTest {
protected:
    // A drive large enough for the 48-bit command's LBA (its sectors are sparse).
    static sim::DriveConfig Drive() {
        // 2^33 sectors (8,589,934,592) exceeds LBA 0x000123456789 (4,886,718,345), so the 48-bit
        // command stays in range.
        sim::DriveConfig drive;
        drive.sectors = 1ULL << 33;
        return drive;
    }

    // Disk 0 on the route's bus, with `faults`; opens it and makes the device object.
    void Use(R r, const std::vector<sim::Fault>& faults = {}, sim::DriveConfig drive = Drive()) {
        // The previous machine is closed first, and faults are attached to disk 0 before the
        // machine is installed. The device object and the drive handle are made only afterwards,
        // so they see the new machine.
        Close();
        sim::MachineBuilder builder;
        builder.Disk(0, BusOf(r), drive);
        for (const sim::Fault& f : faults) builder.DiskFault(0, f);
        UseMachine(builder);
        device_ = NewDevice();
        OpenDrive();
    }

    // This is the simulated drive behind disk 0, used to seed sectors and to inspect which
    // commands reached it.
    sim::AtaDrive& Ata() { return Machine().FindDisk(0)->Drive(); }

    // Runs `c` through route form `r`; caller's-buffer forms use `buffer_`.
    uint8_t Run(R r, const Cmd& c, MessageList& replies, uint8_t* previousOut = nullptr, uint8_t* currentOut = nullptr,
                int32_t fillWords = 0, int32_t fillSector = 0) {
        // The buffer grows to at least length + 16 bytes and never shrinks; for example, 4096
        // gives 4112.
        if (buffer_.size() < c.length + 16) buffer_.resize(c.length + 16);
        DiskDevice& d = *device_;
        uint8_t* b = buffer_.data();
        const SCSI_ADDRESS address = Address();
        switch (r) {
        // The IDE form takes only the current task file and the length; previous, direction, is48
        // and timeout are not passed.
        case R::Ide: return d.IdePassThrough(handle_, replies, previousOut, currentOut, c.current, c.length, 0);
        case R::Ata:
            // The caller's-buffer overload receives b; the matching device-buffer call below has
            // the same arguments without it.
            return d.AtaPassThrough(handle_, replies, previousOut, currentOut, b, c.previous, c.current, c.direction,
                                    c.length, fillWords, c.is48, c.timeout, fillSector);
        case R::AtaDev:
            return d.AtaPassThrough(handle_, replies, previousOut, currentOut, c.previous, c.current, c.direction,
                                    c.length, fillWords, c.is48, c.timeout, fillSector);
        case R::Direct:
            return d.AtaPassThroughDirect(handle_, replies, previousOut, currentOut, b, c.previous, c.current,
                                          c.direction, c.length, fillWords, c.is48, c.timeout, fillSector);
        case R::DirectDev:
            return d.AtaPassThroughDirect(handle_, replies, previousOut, currentOut, c.previous, c.current,
                                          c.direction, c.length, fillWords, c.is48, c.timeout, fillSector);
        case R::Scsi:
            // Directions other than 0 and 1 are sent as 2, as in the other two SCSI-like calls.
            return d.ScsiPassThrough(handle_, replies, previousOut, currentOut, c.previous, c.current,
                                     c.direction == 1 || c.direction == 0 ? c.direction : 2, c.length, fillWords,
                                     c.is48, c.timeout, fillSector, c.protocol, c.senseLength);
        case R::ScsiDirect:
            return d.ScsiPassThroughDirect(handle_, replies, previousOut, currentOut, c.previous, c.current,
                                           c.direction == 1 || c.direction == 0 ? c.direction : 2, c.length,
                                           fillWords, c.is48, c.timeout, fillSector, c.protocol, c.senseLength);
        case R::CmdIde:
            return d.ScsiMiniport(handle_, replies, previousOut, currentOut, b, c.previous, c.current, c.direction,
                                  c.length, fillWords, c.is48, c.timeout, &address, 0, 0, nullptr, fillSector);
        case R::CmdIdeDev:
            return d.ScsiMiniport(handle_, replies, previousOut, currentOut, c.previous, c.current, c.direction,
                                  c.length, fillWords, c.is48, c.timeout, &address, 0, 0, nullptr, fillSector);
        case R::Lsi:
            return d.LsiMiniport(handle_, replies, previousOut, currentOut, c.previous, c.current,
                                 c.direction == 1 || c.direction == 0 ? c.direction : 2, c.length, fillWords,
                                 c.is48, c.timeout, fillSector, c.protocol, c.senseLength, &address);
        }
        // This is reached only for a value outside the enum.
        return 255;
    }

    // Where a data-in reply of route form `r` lands.
    const uint8_t* DataIn(R r) const { return CallerBuffer(r) ? buffer_.data() : device_->RBuf; }

    // Use replaces device_, so a pointer into its buffers is only valid until the next Use.
    std::unique_ptr<DiskDevice> device_;
    std::vector<uint8_t> buffer_;
};

// Tables indexed by position, such as the per-route row columns, depend on this order.
constexpr R kAllRoutes[] = {R::Ide,        R::Ata,    R::AtaDev,    R::Direct, R::DirectDev,
                            R::Scsi,       R::ScsiDirect, R::CmdIde, R::CmdIdeDev, R::Lsi};

}  // namespace route_test
