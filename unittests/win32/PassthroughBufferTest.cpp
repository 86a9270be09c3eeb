// The system buffer of the buffered pass-through requests, as the caller sees it: the output is
// the input with the driver's answer in it, whatever the caller's two buffers are (one buffer,
// two buffers, an output larger than the input, two buffers that overlap), only the returned
// bytes come back, and a failed request leaves the output as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "unittests/win32/PassthroughTestUtil.h"

namespace {

using namespace pttest;

constexpr uint8_t kUntouched = 0xAA;   // the caller's output before the call
constexpr uint32_t kLba = 0x2345;

// One buffered route: its request, the disk that carries it, where the data area starts.
struct Buffered {
    const char* name;
    DWORD code;
    int disk;
    std::size_t dataAt;
    std::vector<uint8_t> (*build)(const Command&);
};

const Buffered kRoutes[] = {
    {"ide", IOCTL_IDE_PASS_THROUGH, 0, 12, IdeRequest},
    {"ata", IOCTL_ATA_PASS_THROUGH, 0, 44, AtaRequest},
    {"scsi", IOCTL_SCSI_PASS_THROUGH, 1, 112, ScsiRequest},
    {"cmd-ide", IOCTL_SCSI_MINIPORT, 3, 72, CmdIdeRequest},
    {"lsilogic", IOCTL_SCSI_MINIPORT, 4, 188, LsiRequest},
};

// READ DMA (`dir` 1) or WRITE DMA (`dir` 0) of one sector at kLba, in a data area of `area`
// bytes: a read moves fewer bytes than the area holds.
Command OneSector(int dir, uint32_t area) {
    Command c;
    c.current.count = 1;
    c.current.lbaLow = static_cast<uint8_t>(kLba);
    c.current.lbaMid = static_cast<uint8_t>(kLba >> 8);
    c.current.device = 0x40;
    c.current.command = dir == 1 ? 0xC8 : 0xCA;
    c.dir = dir;
    c.length = area;
    c.protocol = 6;
    return c;
}

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
    return p;
}

// The request of a route with a pattern in its data area.
std::vector<uint8_t> RequestOf(const Buffered& r, const Command& c) {
    std::vector<uint8_t> q = r.build(c);
    const std::vector<uint8_t> data = Pattern(c.length, 0x40);
    std::copy(data.begin(), data.end(), q.begin() + static_cast<std::ptrdiff_t>(r.dataAt));
    if (std::string(r.name) == "lsilogic") FillSenseAddress(q);
    return q;
}

struct Call {
    DWORD error = 0;
    DWORD returned = 0;
};

Call BufferSend(int disk, DWORD code, const uint8_t* in, std::size_t inSize, uint8_t* out, std::size_t outSize) {
    Drive drive(disk);
    Call c;
    c.returned = 0xDEADBEEF;
    if (!DeviceIoControl(drive.Handle(), code, const_cast<uint8_t*>(in), static_cast<DWORD>(inSize), out,
                         static_cast<DWORD>(outSize), &c.returned, nullptr))
        c.error = GetLastError();
    return c;
}

class PassthroughBuffer : public ::testing::Test {
protected:
    void Install(sim::MachineBuilder builder) { machine_ = std::make_unique<sim::ScopedMachine>(builder.Build()); }
    sim::AtaDrive& DriveOf(int disk) { return sim::TheMachine().FindDisk(disk)->Drive(); }

    // The answer to `request` sent as one buffer (input and output the same bytes).
    std::vector<uint8_t> OneBuffer(const Buffered& r, std::vector<uint8_t> request) {
        const Call c = BufferSend(r.disk, r.code, request.data(), request.size(), request.data(), request.size());
        EXPECT_EQ(c.error, 0u) << r.name;
        return request;
    }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
};

// A read of one sector into a two-sector area: the sector lands at the start of the area, the
// rest of the area comes back as the input held it, and the answer is the same whether input
// and output are one buffer, two buffers, or two buffers that overlap.
TEST_F(PassthroughBuffer, ReadAnswersTheSameInEveryBufferShape) {
    Install(BusMachine());
    const std::vector<uint8_t> sector = Pattern(512, 0x91);
    for (const Buffered& r : kRoutes) {
        SCOPED_TRACE(r.name);
        DriveOf(r.disk).WriteSectors(kLba, 1, sector.data());
        const std::vector<uint8_t> request = RequestOf(r, OneSector(1, 1024));
        const std::vector<uint8_t> golden = OneBuffer(r, request);
        const auto data = golden.begin() + static_cast<std::ptrdiff_t>(r.dataAt);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), data));
        EXPECT_TRUE(std::equal(data + 512, golden.end(), request.begin() + static_cast<std::ptrdiff_t>(r.dataAt) + 512));

        std::vector<uint8_t> out(request.size(), kUntouched);
        Call c = BufferSend(r.disk, r.code, request.data(), request.size(), out.data(), out.size());
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(c.returned, request.size());
        EXPECT_EQ(out, golden) << "two buffers";

        // The output starts 24 bytes into the input.
        std::vector<uint8_t> shared(request.size() + 24, kUntouched);
        std::copy(request.begin(), request.end(), shared.begin());
        c = BufferSend(r.disk, r.code, shared.data(), request.size(), shared.data() + 24, request.size());
        ASSERT_EQ(c.error, 0u);
        EXPECT_TRUE(std::equal(golden.begin(), golden.end(), shared.begin() + 24)) << "overlapping buffers";
    }
}

// An output larger than the input: past the input's end the area reads as zeros, in two buffers
// and in one buffer alike, and the bytes after the area too.
TEST_F(PassthroughBuffer, PastTheInputTheAreaIsZeros) {
    Install(BusMachine());
    const std::vector<uint8_t> sector = Pattern(512, 0x17);
    for (const Buffered& r : kRoutes) {
        // The miniport requests keep their whole block inside both buffers.
        if (r.code == IOCTL_SCSI_MINIPORT) continue;
        SCOPED_TRACE(r.name);
        DriveOf(r.disk).WriteSectors(kLba, 1, sector.data());
        const std::vector<uint8_t> request = RequestOf(r, OneSector(1, 1024));
        const std::size_t inSize = r.dataAt + 768, outSize = request.size() + 16;
        std::vector<uint8_t> expected(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(inSize));
        expected.resize(outSize, 0);
        std::copy(sector.begin(), sector.end(), expected.begin() + static_cast<std::ptrdiff_t>(r.dataAt));

        std::vector<uint8_t> out(outSize, kUntouched);
        Call c = BufferSend(r.disk, r.code, request.data(), inSize, out.data(), outSize);
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(c.returned, outSize);
        EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(r.dataAt), out.end(),
                               expected.begin() + static_cast<std::ptrdiff_t>(r.dataAt)))
            << "two buffers";

        std::vector<uint8_t> one(outSize, kUntouched);
        std::copy(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(inSize), one.begin());
        c = BufferSend(r.disk, r.code, one.data(), inSize, one.data(), outSize);
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(out, one) << "one buffer";
    }
}

// A write through two buffers: the drive takes the input's sector, and the output is the input
// with the answer, or only its first bytes when the stack returns fewer.
TEST_F(PassthroughBuffer, WriteFromTheInputWithAllOrPartOfTheAnswer) {
    sim::MachineBuilder b = BusMachine();
    sim::Fault count;
    count.kind = "bytes-returned";
    count.bytesReturned = 100;
    count.remaining = 1;
    for (int disk : {0, 1, 3, 4}) b.DiskFault(disk, count);
    Install(b);
    for (const Buffered& r : kRoutes) {
        if (r.code == IOCTL_IDE_PASS_THROUGH) continue;  // the IDE request carries no data out
        SCOPED_TRACE(r.name);
        const std::vector<uint8_t> request = RequestOf(r, OneSector(0, 512));
        const std::vector<uint8_t> sector(request.begin() + static_cast<std::ptrdiff_t>(r.dataAt), request.end());

        // The disk's one short count: 100 bytes of the answer, the rest untouched.
        std::vector<uint8_t> out(request.size(), kUntouched);
        Call c = BufferSend(r.disk, r.code, request.data(), request.size(), out.data(), out.size());
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(c.returned, 100u);
        const std::vector<uint8_t> golden = OneBuffer(r, request);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, golden.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + 100, out.end(), [](uint8_t x) { return x == kUntouched; }));

        std::fill(out.begin(), out.end(), kUntouched);
        c = BufferSend(r.disk, r.code, request.data(), request.size(), out.data(), out.size());
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(out, golden);
        EXPECT_TRUE(std::equal(sector.begin(), sector.end(), golden.begin() + static_cast<std::ptrdiff_t>(r.dataAt)));
        std::vector<uint8_t> medium(512);
        DriveOf(r.disk).ReadSectors(kLba, 1, medium.data());
        EXPECT_EQ(medium, sector);
    }
}

// A short count on a read in one buffer: past the returned bytes the caller's area stays as it
// was, though the drive read the whole sector.
TEST_F(PassthroughBuffer, ShortCountKeepsTheCallersArea) {
    Install(BusMachine());
    const std::vector<uint8_t> sector = Pattern(512, 0x5C);
    for (const Buffered& r : kRoutes) {
        SCOPED_TRACE(r.name);
        DriveOf(r.disk).WriteSectors(kLba, 1, sector.data());
        sim::Fault count;
        count.kind = "bytes-returned";
        count.bytesReturned = static_cast<uint32_t>(r.dataAt + 200);
        count.remaining = 1;
        sim::TheMachine().FindDisk(r.disk)->Faults().Add(count);
        std::vector<uint8_t> request = RequestOf(r, OneSector(1, 512));
        const std::vector<uint8_t> before = request;
        const Call c = BufferSend(r.disk, r.code, request.data(), request.size(), request.data(), request.size());
        ASSERT_EQ(c.error, 0u);
        EXPECT_EQ(c.returned, count.bytesReturned);
        const auto data = request.begin() + static_cast<std::ptrdiff_t>(r.dataAt);
        EXPECT_TRUE(std::equal(data, data + 200, sector.begin()));
        EXPECT_TRUE(std::equal(data + 200, request.end(), before.begin() + static_cast<std::ptrdiff_t>(r.dataAt) + 200));
    }
}

// A read that times out leaves the output as it was, in one buffer and in two.
TEST_F(PassthroughBuffer, FailedReadLeavesTheOutput) {
    sim::MachineBuilder b = BusMachine();
    sim::Fault timeout;
    timeout.kind = "timeout";
    for (int disk : {0, 1, 3, 4}) b.DiskFault(disk, timeout);
    Install(b);
    for (const Buffered& r : kRoutes) {
        SCOPED_TRACE(r.name);
        std::vector<uint8_t> request = RequestOf(r, OneSector(1, 1024));
        const std::vector<uint8_t> before = request;
        std::vector<uint8_t> out(request.size(), kUntouched);
        EXPECT_EQ(BufferSend(r.disk, r.code, request.data(), request.size(), out.data(), out.size()).error,
                  DWORD(ERROR_SEM_TIMEOUT));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t x) { return x == kUntouched; }));
        EXPECT_EQ(BufferSend(r.disk, r.code, request.data(), request.size(), request.data(), request.size()).error,
                  DWORD(ERROR_SEM_TIMEOUT));
        EXPECT_EQ(request, before);
    }
}

// A SCSI request whose sense area lies inside its data area: the sense the bridge answers is
// there, the rest of the area as the input held it.
TEST_F(PassthroughBuffer, SenseInsideTheDataArea) {
    sim::MachineBuilder b = BusMachine();
    sim::Fault error;
    error.kind = "ata-error";
    error.lbaFirst = error.lbaLast = kLba;
    error.errorReg = 0x40;  // UNC
    b.DiskFault(1, error);
    Install(b);
    const Buffered& r = kRoutes[2];
    std::vector<uint8_t> request = RequestOf(r, OneSector(1, 1024));
    Put32(request, 24, static_cast<uint32_t>(r.dataAt + 256));  // the sense offset
    const std::vector<uint8_t> before = request;
    std::vector<uint8_t> out(request.size(), kUntouched);
    const Call c = BufferSend(r.disk, r.code, request.data(), request.size(), out.data(), out.size());
    ASSERT_EQ(c.error, 0u);
    EXPECT_EQ(out[2], 0x02);  // CHECK CONDITION
    const std::size_t sense = r.dataAt + 256;
    EXPECT_EQ(out[sense], 0x72);
    EXPECT_EQ(out[sense + 1], 0x03);  // MEDIUM ERROR
    EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(r.dataAt),
                           out.begin() + static_cast<std::ptrdiff_t>(sense),
                           before.begin() + static_cast<std::ptrdiff_t>(r.dataAt)));
    EXPECT_TRUE(std::equal(out.begin() + static_cast<std::ptrdiff_t>(sense) + 64, out.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(sense) + 64));
}

}  // namespace
