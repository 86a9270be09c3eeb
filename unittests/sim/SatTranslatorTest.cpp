// The SCSI-to-ATA translator: the fields of ATA PASS-THROUGH(12)/(16) (protocol, T_DIR,
// BYT_BLOK, T_TYPE, T_LENGTH, CK_COND), what reaches the drive and how much data moves, the
// refusals in sense terms, both sense formats with the ATA registers, and the bridge quirks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/SatTranslator.h"

namespace {

using sim::ScsiDir;
using sim::ScsiReply;
using sim::ScsiRequest;
namespace scsi = sim::scsi;

// Each constant is the byte 2 the tests pair with one kind of host transfer: kIn with ScsiDir::In
// reads, kOut with ScsiDir::Out writes, and kNone with requests that carry no buffer.
constexpr uint8_t kIn = 0x0E, kOut = 0x06, kNone = 0x00;  // byte 2 as the system builds it

// Holds one set of ATA registers, all zero by default, so a test sets only the ones its command
// reads. In the 16-byte form, one Regs gives the current bytes and another the previous
// (high-order) bytes.
struct Regs {
    uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0;
};

// Lays out a 12-byte block: opcode 0xA1, the protocol shifted left by one in byte 1, then the
// caller's byte 2, then features through command in register order. The last two bytes are zero.
// Direction and buffer are left at the request's defaults until WithData sets them.
ScsiRequest Cdb12(uint8_t protocol, uint8_t byte2, const Regs& r) {
    ScsiRequest q;
    const uint8_t cdb[12] = {0xA1, static_cast<uint8_t>(protocol << 1), byte2, r.features, r.count, r.lbaLow,
                             r.lbaMid, r.lbaHigh, r.device, r.command, 0, 0};
    std::copy(cdb, cdb + 12, q.cdb.begin());
    q.cdbLength = 12;
    return q;
}

// Byte 1 gets the protocol shifted left by one, with bit 0 set only when extend is true. Each of
// features, count, lbaLow, lbaMid and lbaHigh takes two bytes, previous first and then current;
// device and command take only the current byte. For example, prev.lbaLow 0x01 and cur.lbaLow 0x67
// land at bytes 7 and 8.
ScsiRequest Cdb16(uint8_t protocol, uint8_t byte2, const Regs& cur, const Regs& prev, bool extend = true) {
    ScsiRequest q;
    const uint8_t cdb[16] = {0x85, static_cast<uint8_t>(protocol << 1 | (extend ? 1 : 0)), byte2, prev.features,
                             cur.features, prev.count, cur.count, prev.lbaLow, cur.lbaLow, prev.lbaMid, cur.lbaMid,
                             prev.lbaHigh, cur.lbaHigh, cur.device, cur.command, 0};
    std::copy(cdb, cdb + 16, q.cdb.begin());
    q.cdbLength = 16;
    return q;
}

// Points the request at the caller's vector without copying, so the vector must outlive Execute.
// It returns the same request so the call can sit inside Run(...).
ScsiRequest& WithData(ScsiRequest& q, ScsiDir dir, std::vector<uint8_t>& buffer) {
    q.dir = dir;
    q.data = buffer.data();
    q.dataBytes = static_cast<uint32_t>(buffer.size());
    return q;
}

// The count defaults to 1 so most tests ask for one block. ZeroCountMovesNothing and BridgeQuirks
// pass 0 to test an empty length.
Regs IdentifyRegs(uint8_t count = 1) {
    Regs r;
    r.count = count;
    r.command = sim::ata::kIdentify;
    return r;
}

// Every test gets a fresh drive of 2^26 sectors, which is large enough for the LBAs near
// 0x01234567 used below.
class SatTranslator : public ::testing::Test {
protected:
    SatTranslator() {
        sim::DriveConfig config;
        config.sectors = 1 << 26;
        drive_ = std::make_unique<sim::AtaDrive>(config);
    }

    // Run builds a new translator for each call, so a BridgeConfig applies to that call only. The
    // drive's sectors, faults and command log carry over from one call to the next.
    ScsiReply Run(const ScsiRequest& q, const sim::BridgeConfig& bridge = {}) {
        return sim::SatTranslator(*drive_, bridge).Execute(q);
    }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::AtaDrive> drive_;
};

// Sense key, ASC and ASCQ of a descriptor- or fixed-format sense.
struct Sense {
    uint8_t key, asc, ascq;
};
// With no sense at all, it returns 0xFF in all three fields, so any comparison with a real key or
// code fails instead of reading past the end. A first byte other than kFixedSense is read as
// descriptor format.
Sense SenseOf(const ScsiReply& r) {
    if (r.sense.empty()) return {0xFF, 0xFF, 0xFF};
    if (r.sense[0] == scsi::kFixedSense) return {static_cast<uint8_t>(r.sense[2] & 0x0F), r.sense[12], r.sense[13]};
    return {static_cast<uint8_t>(r.sense[1] & 0x0F), r.sense[2], r.sense[3]};
}

TEST_F(SatTranslator, Identify12MovesOneBlock) {
    // The buffer is prefilled with 0xCF so that a short or missing copy would show against the
    // IDENTIFY data.
    std::vector<uint8_t> data(512, 0xCF);
    ScsiRequest q = Cdb12(4, kIn, IdentifyRegs());
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data));
    EXPECT_EQ(r.status, scsi::kGood);
    EXPECT_TRUE(r.sense.empty());
    EXPECT_EQ(r.bytesTransferred, 512u);
    EXPECT_EQ(data, drive_->IdentifyData());
    const auto log = drive_->CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].current.command, sim::ata::kIdentify);
    EXPECT_EQ(log[0].current.count, 1);
    EXPECT_FALSE(log[0].is48);
}

// A count of 0 in the field T_LENGTH names moves no data: the drive answers, nothing arrives.
TEST_F(SatTranslator, ZeroCountMovesNothing) {
    std::vector<uint8_t> data(512, 0xCF);
    ScsiRequest q = Cdb12(4, kIn, IdentifyRegs(0));
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data));
    EXPECT_EQ(r.status, scsi::kGood);
    EXPECT_EQ(r.bytesTransferred, 0u);
    // The buffer is still all 0xCF, yet the drive logged the command: the count of 0 moved no data
    // but did not stop the command.
    EXPECT_EQ(data, std::vector<uint8_t>(512, 0xCF));
    EXPECT_EQ(drive_->CommandLog().size(), 1u);
}

TEST_F(SatTranslator, ReadDmaExt16CarriesTheHighOrderRegisters) {
    std::vector<uint8_t> sectors(1024);
    // Writes two sectors of varying bytes at 0x01234567. The current registers carry 0x234567 and
    // prev.lbaLow supplies the 0x01 above them, so the read must join both halves to find the
    // data.
    for (std::size_t i = 0; i < sectors.size(); ++i) sectors[i] = static_cast<uint8_t>(i * 7 + 1);
    drive_->WriteSectors(0x01234567, 2, sectors.data());
    Regs cur, prev;
    cur.count = 2;
    cur.lbaLow = 0x67;
    cur.lbaMid = 0x45;
    cur.lbaHigh = 0x23;
    cur.device = 0x40;
    cur.command = sim::ata::kReadDmaExt;
    prev.lbaLow = 0x01;
    std::vector<uint8_t> data(1024, 0xCF);
    ScsiRequest q = Cdb16(6, kIn, cur, prev);
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data));
    EXPECT_EQ(r.status, scsi::kGood);
    EXPECT_EQ(r.bytesTransferred, 1024u);
    EXPECT_EQ(data, sectors);
    const auto log = drive_->CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].is48);
    EXPECT_EQ(log[0].previous.lbaLow, 0x01);
    EXPECT_EQ(log[0].current.lbaLow, 0x67);
}

// Without EXTEND the high-order bytes of the 16-byte form are not sent.
TEST_F(SatTranslator, SixteenWithoutExtendIgnoresHighOrderBytes) {
    // The previous bytes are set to non-zero values on purpose, so that the zeros in the log prove
    // they were dropped. Protocol 3 is the non-data protocol that the Refusals cases also name.
    Regs cur, prev;
    cur.command = sim::ata::kFlushCache;
    prev.lbaLow = 0x77;
    prev.count = 0x55;
    EXPECT_EQ(Run(Cdb16(3, kNone, cur, prev, false)).status, scsi::kGood);
    const auto log = drive_->CommandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].previous.lbaLow, 0);
    EXPECT_EQ(log[0].previous.count, 0);
}

// The transfer length: the field T_LENGTH names, in bytes (BYT_BLOK 0) or in blocks of 512
// bytes (T_TYPE 0) or of the logical sector (T_TYPE 1); the host's buffer bounds what moves.
TEST_F(SatTranslator, TransferLengthFields) {
    sim::DriveConfig big;
    big.sectors = 1 << 20;
    big.logicalSectorSize = 4096;
    sim::AtaDrive drive4k(big);
    // Each case lists its byte 2, the features and count, which drive to use, the host buffer size
    // and the bytes expected to move. For example, "count in bytes" asks for 64 bytes from a
    // 4096-byte buffer and moves 64; "buffer smaller than the length" asks for 512 into 200 bytes
    // and moves 200.
    const struct {
        const char* name;
        uint8_t byte2;
        uint8_t features, count;
        bool on4k;
        uint32_t buffer;
        uint32_t moved;
    } cases[] = {
        {"count in 512-byte blocks", 0x0E, 0, 1, false, 4096, 512},
        {"count in bytes", 0x0A, 0, 64, false, 4096, 64},
        {"features in bytes", 0x09, 100, 1, false, 4096, 100},
        {"features in blocks", 0x0D, 1, 0, false, 4096, 512},
        {"count in logical sectors", 0x1E, 0, 1, true, 8192, 512},  // IDENTIFY has 512 bytes to give
        {"buffer smaller than the length", 0x0E, 0, 1, false, 200, 200},
        {"no length field", 0x08, 0, 1, false, 4096, 0},
    };
    for (const auto& c : cases) {
        // The case's count and features go into IDENTIFY registers, so only the length fields
        // differ between cases.
        Regs r = IdentifyRegs(c.count);
        r.features = c.features;
        std::vector<uint8_t> data(c.buffer, 0xCF);
        ScsiRequest q = Cdb12(4, c.byte2, r);
        WithData(q, ScsiDir::In, data);
        // A T_LENGTH of 0 with a PIO data-in protocol moves nothing but is no error.
        const ScsiReply reply = sim::SatTranslator(c.on4k ? drive4k : *drive_, {}).Execute(q);
        EXPECT_EQ(reply.status, scsi::kGood) << c.name;
        EXPECT_EQ(reply.bytesTransferred, c.moved) << c.name;
    }
    // In logical sectors the length is the drive's 4096 bytes: a read of one sector moves them.
    std::vector<uint8_t> data(4096, 0xCF);
    // The same byte 2 as the logical-sector case, 0x1E, now sends a READ DMA of one sector to the
    // 4096-byte drive. Unlike IDENTIFY, the drive has a whole 4096 bytes to give, so all of them
    // move.
    Regs read;
    read.count = 1;
    read.device = 0x40;
    read.command = sim::ata::kReadDma;
    ScsiRequest q = Cdb12(6, 0x1E, read);
    EXPECT_EQ(sim::SatTranslator(drive4k, {}).Execute(WithData(q, ScsiDir::In, data)).bytesTransferred, 4096u);
}

TEST_F(SatTranslator, WriteThroughPioOut) {
    std::vector<uint8_t> data(512);
    // XOR with 0x5A gives the 512 bytes a pattern, and the sector is read straight back from the
    // drive to check it.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ 0x5A);
    Regs r;
    r.count = 1;
    r.lbaLow = 9;
    r.device = 0x40;
    r.command = sim::ata::kWriteSectors;
    ScsiRequest q = Cdb12(5, kOut, r);
    const ScsiReply reply = Run(WithData(q, ScsiDir::Out, data));
    EXPECT_EQ(reply.status, scsi::kGood);
    std::vector<uint8_t> medium(512);
    drive_->ReadSectors(9, 1, medium.data());
    EXPECT_EQ(medium, data);
}

// Blocks the translator refuses: CHECK CONDITION, ILLEGAL REQUEST, nothing sent to the drive.
TEST_F(SatTranslator, Refusals) {
    std::vector<uint8_t> data(512, 0);
    // Each case holds a request, the host direction attached to it and the expected ASC. All cases
    // share one 512-byte buffer.
    const struct {
        const char* name;
        ScsiRequest request;
        ScsiDir dir;
        uint8_t asc;
    } cases[] = {
        {"not an ATA PASS-THROUGH", [] { ScsiRequest q; q.cdb[0] = 0x12; q.cdbLength = 6; return q; }(),
         ScsiDir::None, scsi::kAscInvalidOpcode},
        {"16-byte block sent as 12", [] { ScsiRequest q = Cdb16(4, kIn, IdentifyRegs(), {}); q.cdbLength = 12; return q; }(),
         ScsiDir::In, scsi::kAscInvalidFieldInCdb},
        {"hard reset protocol", Cdb12(0, kNone, IdentifyRegs()), ScsiDir::None, scsi::kAscInvalidFieldInCdb},
        {"return response information", Cdb12(15, kNone, IdentifyRegs()), ScsiDir::None, scsi::kAscInvalidFieldInCdb},
        {"non-data with a length", Cdb12(3, kIn, IdentifyRegs()), ScsiDir::In, scsi::kAscInvalidFieldInCdb},
        {"PIO in with T_DIR out", Cdb12(4, kOut, IdentifyRegs()), ScsiDir::In, scsi::kAscInvalidFieldInCdb},
        {"length in TPSIU", Cdb12(4, 0x0F, IdentifyRegs()), ScsiDir::In, scsi::kAscInvalidFieldInCdb},
        {"host buffer of the other direction", Cdb12(4, kIn, IdentifyRegs()), ScsiDir::Out, scsi::kAscInvalidFieldInCdb},
    };
    // Cases are taken by value because WithData needs a non-const request, while the cases array
    // is const.
    for (auto c : cases) {
        // The log is cleared for each case, so the empty-log check below covers only that case's
        // request.
        drive_->ClearCommandLog();
        const ScsiReply r = Run(WithData(c.request, c.dir, data));
        EXPECT_EQ(r.status, scsi::kCheckCondition) << c.name;
        const Sense s = SenseOf(r);
        EXPECT_EQ(s.key, scsi::kIllegalRequest) << c.name;
        EXPECT_EQ(s.asc, c.asc) << c.name;
        EXPECT_EQ(r.sense.size(), 8u) << c.name;  // descriptor format without descriptors
        EXPECT_TRUE(drive_->CommandLog().empty()) << c.name;
    }
}

// An ATA error: CHECK CONDITION with the sense of the error and the ATA Status Return descriptor
// holding the registers after the command.
TEST_F(SatTranslator, AtaErrorGivesDescriptorSense) {
    sim::Fault fault;
    fault.kind = "ata-error";
    // The fault sits on 0x01234568, the second sector of the two-sector read that starts at
    // 0x01234567.
    fault.lbaFirst = fault.lbaLast = 0x01234568;
    fault.errorReg = sim::ata::kErrorUnc;
    drive_->Faults().Add(fault);
    Regs cur, prev;
    cur.count = 2;
    cur.lbaLow = 0x67;
    cur.lbaMid = 0x45;
    cur.lbaHigh = 0x23;
    cur.device = 0x40;
    cur.command = sim::ata::kReadDmaExt;
    prev.lbaLow = 0x01;
    std::vector<uint8_t> data(1024, 0xCF);
    ScsiRequest q = Cdb16(6, kIn, cur, prev);
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data));
    EXPECT_EQ(r.status, scsi::kCheckCondition);
    const std::vector<uint8_t> golden = {0x72, 0x03, 0x11, 0x00, 0, 0, 0, 14,
                                         // ATA Status Return: extend, error, count, LBA (failing sector 0x01234568), device, status
                                         0x09, 0x0C, 0x01, 0x40, 0x00, 0x02, 0x01, 0x68, 0x00, 0x45, 0x00, 0x23, 0x40, 0x51};
    EXPECT_EQ(r.sense, golden);
}

TEST_F(SatTranslator, ErrorTranslation) {
    // Each case maps an error register value to the sense key and ASC expected. A value of 0 still
    // gives a failure.
    const struct {
        uint8_t error;
        uint8_t key, asc;
    } cases[] = {
        {sim::ata::kErrorAbrt, scsi::kAbortedCommand, 0x00},
        {sim::ata::kErrorUnc, scsi::kMediumError, 0x11},
        {sim::ata::kErrorIdnf, scsi::kIllegalRequest, 0x21},
        {sim::ata::kErrorIcrc | sim::ata::kErrorAbrt, scsi::kAbortedCommand, 0x47},
        {0x00, scsi::kAbortedCommand, 0x00},
    };
    for (const auto& c : cases) {
        // Faults are cleared for each case so that exactly one fault, keyed on the FLUSH CACHE
        // opcode rather than an LBA, fires per run.
        drive_->Faults().Clear();
        sim::Fault fault;
        fault.kind = "ata-error";
        fault.opcode = sim::ata::kFlushCache;
        fault.errorReg = c.error;
        drive_->Faults().Add(fault);
        Regs r;
        r.command = sim::ata::kFlushCache;
        const ScsiReply reply = Run(Cdb12(3, kNone, r));
        EXPECT_EQ(reply.status, scsi::kCheckCondition);
        const Sense s = SenseOf(reply);
        EXPECT_EQ(s.key, c.key) << int(c.error);
        EXPECT_EQ(s.asc, c.asc) << int(c.error);
        ASSERT_EQ(reply.sense.size(), 22u);
        // Whatever the mapping, the error register is copied unchanged into the descriptor, and
        // the status byte matches the one in the golden vector above.
        EXPECT_EQ(reply.sense[11], c.error);
        EXPECT_EQ(reply.sense[21], 0x51);
    }
}

// CK_COND asks for the registers of a command that went well.
TEST_F(SatTranslator, CheckConditionBitReturnsRegisters) {
    Regs r;
    r.features = sim::ata::kSmartReturnStatus;
    r.lbaMid = sim::ata::kSmartLbaMid;
    r.lbaHigh = sim::ata::kSmartLbaHigh;
    r.command = sim::ata::kSmart;
    // Byte 2 of 0x20 with no length fields is a non-data request with CK_COND set. The SMART
    // registers are filled in so the drive accepts the command.
    const ScsiReply reply = Run(Cdb12(3, 0x20, r));
    EXPECT_EQ(reply.status, scsi::kCheckCondition);
    const Sense s = SenseOf(reply);
    EXPECT_EQ(s.key, scsi::kRecoveredError);
    EXPECT_EQ(s.asc, 0x00);
    EXPECT_EQ(s.ascq, scsi::kAscqAtaInformationAvailable);
    ASSERT_EQ(reply.sense.size(), 22u);
    EXPECT_EQ(reply.sense[10], 0x00);  // not extended
    // Bytes 17 and 19 are the drive's LBA mid and high after the command; here they read back as
    // the values sent.
    EXPECT_EQ(reply.sense[17], sim::ata::kSmartLbaMid);
    EXPECT_EQ(reply.sense[19], sim::ata::kSmartLbaHigh);
    EXPECT_EQ(reply.sense[21], sim::ata::kStatusGood);
}

TEST_F(SatTranslator, FixedSenseOption) {
    sim::Fault fault;
    fault.kind = "ata-error";
    // Only the LBA is set on this fault, so the drive reports its default error. The one-sector
    // read starts exactly on the faulty sector.
    fault.lbaFirst = fault.lbaLast = 0x01234567;
    drive_->Faults().Add(fault);
    Regs cur, prev;
    cur.count = 1;
    cur.lbaLow = 0x67;
    cur.lbaMid = 0x45;
    cur.lbaHigh = 0x23;
    cur.device = 0x40;
    cur.command = sim::ata::kReadDmaExt;
    prev.lbaLow = 0x01;
    std::vector<uint8_t> data(512, 0xCF);
    ScsiRequest q = Cdb16(6, kIn, cur, prev);
    sim::BridgeConfig bridge;
    bridge.fixedSense = true;
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data), bridge);
    EXPECT_EQ(r.status, scsi::kCheckCondition);
    // VALID with the registers in INFORMATION: error, status, device, count; then EXTEND and "LBA
    // upper non-zero", LBA (23:0).
    const std::vector<uint8_t> golden = {0xF0, 0, 0x0B, 0x04, 0x51, 0x40, 0x01, 10, 0xA0, 0x67, 0x45, 0x23,
                                         0x00, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(r.sense, golden);
    // Refusals come in the fixed format too.
    ScsiRequest bad;
    bad.cdb[0] = 0x12;
    bad.cdbLength = 6;
    const ScsiReply refused = Run(bad, bridge);
    // An 18-byte fixed sense puts the key at byte 2 and the ASC at byte 12, the offsets SenseOf
    // reads.
    ASSERT_EQ(refused.sense.size(), 18u);
    EXPECT_EQ(refused.sense[0], scsi::kFixedSense);
    EXPECT_EQ(refused.sense[2], scsi::kIllegalRequest);
    EXPECT_EQ(refused.sense[12], scsi::kAscInvalidOpcode);
}

TEST_F(SatTranslator, BridgeQuirks) {
    // A bridge that carries no data-out refuses a write and leaves the medium alone.
    std::vector<uint8_t> out(512, 0xAB);
    Regs write;
    write.count = 1;
    write.device = 0x40;
    write.command = sim::ata::kWriteSectors;
    sim::BridgeConfig noOut;
    // With noDataOut set, the write is refused with INVALID FIELD IN CDB. The empty log shows it
    // never reached the drive.
    noOut.noDataOut = true;
    ScsiRequest w = Cdb12(5, kOut, write);
    const ScsiReply refused = Run(WithData(w, ScsiDir::Out, out), noOut);
    EXPECT_EQ(refused.status, scsi::kCheckCondition);
    EXPECT_EQ(SenseOf(refused).asc, scsi::kAscInvalidFieldInCdb);
    EXPECT_TRUE(drive_->CommandLog().empty());
    // ... but a data-in or non-data command passes.
    std::vector<uint8_t> in(512, 0xCF);
    ScsiRequest id = Cdb12(4, kIn, IdentifyRegs());
    // The log is not cleared here; this call only checks that a data-in request passes through the
    // same bridge.
    EXPECT_EQ(Run(WithData(id, ScsiDir::In, in), noOut).status, scsi::kGood);

    // A bridge that ignores T_LENGTH moves what the host's buffer holds: an IDENTIFY with a
    // count of 0 arrives whole.
    sim::BridgeConfig lenient;
    // Without this flag, the same IDENTIFY with a count of 0 moves nothing, as in
    // ZeroCountMovesNothing. With it, the 512-byte host buffer sets the length.
    lenient.ignoreTransferLength = true;
    std::vector<uint8_t> data(512, 0xCF);
    ScsiRequest zero = Cdb12(4, kIn, IdentifyRegs(0));
    const ScsiReply r = Run(WithData(zero, ScsiDir::In, data), lenient);
    EXPECT_EQ(r.status, scsi::kGood);
    EXPECT_EQ(r.bytesTransferred, 512u);
    EXPECT_EQ(data, drive_->IdentifyData());
}

TEST_F(SatTranslator, DriveTimeout) {
    sim::Fault fault;
    fault.kind = "timeout";
    drive_->Faults().Add(fault);
    std::vector<uint8_t> data(512, 0xCF);
    ScsiRequest q = Cdb12(4, kIn, IdentifyRegs());
    // The request allows 7 seconds. The check below needs the clock counter to have run past 7 ×
    // kCounterFrequency ticks and no data to have moved.
    q.timeoutSeconds = 7;
    const int64_t before = sim::TheClock().Counter();
    const ScsiReply r = Run(WithData(q, ScsiDir::In, data));
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.bytesTransferred, 0u);
    EXPECT_GT(sim::TheClock().Counter() - before, 7 * sim::kCounterFrequency);
}

}  // namespace
