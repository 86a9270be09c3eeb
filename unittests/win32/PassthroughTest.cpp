// The pass-through requests through DeviceIoControl: each route decoded from its bytes and
// answered in them for a 28-bit and a 48-bit command, the driver stacks' acceptance table, the
// malformed requests, the faults of the drive and of its stack, the request recorder, and the
// description fields of the stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "platform/sim/DriverStack.h"
#include "platform/win32/win32_testing.h"
#include "unittests/win32/PassthroughTestUtil.h"

namespace {

using namespace pttest;

constexpr uint64_t kLba48 = 0x01234567;  // needs the high-order registers
constexpr uint64_t kLba28 = 0x00345678;

// One route: which request, on which disk, and where its answer lies.
struct Route {
    const char* name;
    sim::Route route;
    DWORD code;
    int disk;              // a disk whose stack carries the route
    bool scsi;             // answers with a SCSI status (SAT), not with registers
    bool direct;           // data through a pointer
    std::size_t dataAt;    // buffered: offset of the data in the request
    std::size_t statusAt;  // offset of the returned status register, or of the SCSI status
    std::function<std::vector<uint8_t>(const Command&, uint8_t* data)> build;
};

const std::vector<Route>& Routes() {
    static const std::vector<Route> routes = {
        {"ide", sim::Route::Ide, IOCTL_IDE_PASS_THROUGH, 0, false, false, 12, 6,
         [](const Command& c, uint8_t*) { return IdeRequest(c); }},
        {"ata", sim::Route::Ata, IOCTL_ATA_PASS_THROUGH, 0, false, false, 44, 38,
         [](const Command& c, uint8_t*) { return AtaRequest(c); }},
        {"ata-direct", sim::Route::AtaDirect, IOCTL_ATA_PASS_THROUGH_DIRECT, 0, false, true, 0, 46,
         [](const Command& c, uint8_t* d) { return AtaDirectRequest(c, d); }},
        {"scsi", sim::Route::Scsi, IOCTL_SCSI_PASS_THROUGH, 1, true, false, 112, 2,
         [](const Command& c, uint8_t*) { return ScsiRequest(c); }},
        {"scsi-direct", sim::Route::ScsiDirect, IOCTL_SCSI_PASS_THROUGH_DIRECT, 1, true, true, 0, 2,
         [](const Command& c, uint8_t* d) { return ScsiDirectRequest(c, d); }},
        {"cmd-ide", sim::Route::CmdIde, IOCTL_SCSI_MINIPORT, 3, false, false, 72, 50,
         [](const Command& c, uint8_t*) { return CmdIdeRequest(c); }},
        {"lsilogic", sim::Route::LsiLogic, IOCTL_SCSI_MINIPORT, 4, true, false, 188, 31,
         [](const Command& c, uint8_t*) { return LsiRequest(c); }},
    };
    return routes;
}

// By its name as the tests spell it: a name taken as a std::string would be a temporary made for
// the call, and the reference returned would look as though it could point into it.
const Route& RouteNamed(const char* name) {
    for (const Route& r : Routes())
        if (std::strcmp(name, r.name) == 0) return r;
    throw std::logic_error(std::string("no route ") + name);
}

// One request sent and its answer.
struct Exchange {
    DWORD error = 0;
    DWORD returned = 0;
    std::vector<uint8_t> request;  // as answered
    std::vector<uint8_t> data;     // the data area after the call (preset 0xCF 0xCF 0xCF 0xCF 0 ...)

    uint8_t Status(const Route& r) const { return request[r.statusAt]; }
};

Exchange Send(const Route& r, const Command& c, int disk = -1) {
    Exchange x;
    std::vector<uint8_t> direct(c.length, 0);
    x.request = r.build(c, direct.empty() ? nullptr : direct.data());
    uint8_t* data = r.direct ? direct.data() : x.request.data() + r.dataAt;
    if (c.dir == 1 && c.length >= 4) std::memset(data, 0xCF, 4);
    if (std::string(r.name) == "lsilogic") FillSenseAddress(x.request);
    Drive drive(disk >= 0 ? disk : r.disk);
    x.error = drive.Send(r.code, x.request, &x.returned);
    data = r.direct ? direct.data() : x.request.data() + r.dataAt;
    x.data.assign(data, data + c.length);
    return x;
}

std::vector<uint8_t> PassPattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 9));
    return p;
}

bool Missing(const std::vector<uint8_t>& data) {
    return data.size() >= 4 && data[0] == 0xCF && data[1] == 0xCF && data[2] == 0xCF && data[3] == 0xCF &&
           std::all_of(data.begin() + 4, data.end(), [](uint8_t b) { return b == 0; });
}

class Passthrough : public ::testing::Test {
protected:
    // Replaces the installed machine (the previous one must go first: it puts back its own predecessor).
    void Install(sim::MachineBuilder builder) {
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
    }
    sim::AtaDrive& DriveOf(int disk) { return sim::TheMachine().FindDisk(disk)->Drive(); }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_;
};

// Each route carries a 28-bit IDENTIFY and a 48-bit READ DMA EXT to the drive exactly as its bytes
// say, and answers with the data, the registers or status, and the whole request returned.
TEST_F(Passthrough, EachRouteCarries28And48BitCommands) {
    Install(BusMachine());
    for (const Route& r : Routes()) {
        SCOPED_TRACE(r.name);
        sim::AtaDrive& drive = DriveOf(r.disk);
        drive.ClearCommandLog();

        const Exchange id = Send(r, Identify(r.scsi));
        ASSERT_EQ(id.error, 0u);
        EXPECT_EQ(id.returned, id.request.size());
        EXPECT_EQ(id.data, drive.IdentifyData());
        EXPECT_EQ(id.Status(r), r.scsi ? 0x00 : 0x50);

        // The IDE request has no room for the high-order registers: its 48-bit command reaches
        // the drive with them zero, so it reads below 2^24.
        const uint64_t lba = r.route == sim::Route::Ide ? kLba28 : kLba48;
        const uint16_t count = r.route == sim::Route::Ide ? 1 : 2;
        const std::vector<uint8_t> sectors = PassPattern(count * 512u, static_cast<uint8_t>(r.disk));
        drive.WriteSectors(lba, count, sectors.data());
        const Exchange read = Send(r, ReadDmaExt(lba, count));
        ASSERT_EQ(read.error, 0u);
        EXPECT_EQ(read.returned, read.request.size());
        EXPECT_EQ(read.data, sectors);
        EXPECT_EQ(read.Status(r), r.scsi ? 0x00 : 0x50);

        const auto log = drive.CommandLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].current.command, 0xEC);
        EXPECT_EQ(log[0].dir, sim::DataDir::In);
        EXPECT_EQ(log[0].dataBytes, 512u);
        EXPECT_EQ(log[1].current.command, 0x25);
        EXPECT_EQ(log[1].current.count, count);
        EXPECT_EQ(log[1].current.lbaLow, static_cast<uint8_t>(lba));
        EXPECT_EQ(log[1].current.lbaMid, static_cast<uint8_t>(lba >> 8));
        EXPECT_EQ(log[1].current.lbaHigh, static_cast<uint8_t>(lba >> 16));
        EXPECT_EQ(log[1].previous.lbaLow, static_cast<uint8_t>(lba >> 24));
        EXPECT_EQ(log[1].is48, r.route != sim::Route::Ide);
        EXPECT_EQ(log[1].dataBytes, count * 512u);
    }
}

// The registers after a failed command come back where each request keeps them: the status and
// error registers, and the failing LBA's high-order bytes in the previous task file.
TEST_F(Passthrough, RegistersOfAFailedCommandComeBack) {
    sim::Fault unc;
    unc.kind = "ata-error";
    unc.lbaFirst = unc.lbaLast = kLba48 + 1;
    unc.errorReg = 0x40;
    sim::MachineBuilder b = BusMachine();
    b.DiskFault(0, unc).DiskFault(3, unc);
    Install(b);
    const struct {
        const char* route;
        std::size_t current, previous;  // offsets of the returned features (error) byte
    } cases[] = {{"ata", 32, 24}, {"ata-direct", 40, 32}};
    for (const auto& c : cases) {
        const Exchange x = Send(RouteNamed(c.route), ReadDmaExt(kLba48, 2));
        ASSERT_EQ(x.error, 0u) << c.route;
        EXPECT_EQ(x.request[c.current + 0], 0x40) << c.route;  // error
        EXPECT_EQ(x.request[c.current + 6], 0x51) << c.route;  // status
        EXPECT_EQ(x.request[c.current + 2], 0x68) << c.route;  // LBA (7:0) of the failing sector
        EXPECT_EQ(x.request[c.previous + 2], 0x01) << c.route; // LBA (31:24)
    }
    // CMD_IDE: bytes 44-50 the current registers, 51-55 previous LBA low, mid, high, features, count.
    const Exchange x = Send(RouteNamed("cmd-ide"), ReadDmaExt(kLba48, 2));
    ASSERT_EQ(x.error, 0u);
    const std::vector<uint8_t> registers(x.request.begin() + 44, x.request.begin() + 56);
    EXPECT_EQ(registers, (std::vector<uint8_t>{0x40, 0x02, 0x68, 0x45, 0x23, 0x40, 0x51, 0x01, 0x00, 0x00, 0x00, 0x00}));
    // The IDE route returns the current registers in its IDEREGS.
    sim::Fault abort;
    abort.kind = "ata-error";
    abort.opcode = 0xEC;
    abort.status = 0x41;
    abort.errorReg = 0x04;
    sim::MachineBuilder ide = BusMachine();
    ide.DiskFault(0, abort);
    Install(ide);
    const Exchange y = Send(RouteNamed("ide"), Identify());
    ASSERT_EQ(y.error, 0u);
    EXPECT_EQ(y.request[0], 0x04);
    EXPECT_EQ(y.request[6], 0x41);
}

// Which disk's stack carries which request, and how the others fail: 1 when no driver of the
// stack knows the request, 50 when the port takes it but cannot carry what it holds.
TEST_F(Passthrough, DriverStackAcceptanceTable) {
    Install(BusMachine());
    const char* routes[] = {"ide", "ata", "ata-direct", "scsi", "scsi-direct", "cmd-ide", "lsilogic"};
    const struct {
        int disk;
        const char* bus;
        DWORD errors[7];
    } table[] = {
        {0, "SATA", {0, 0, 0, 50, 50, 50, 50}},
        {6, "IDE", {0, 0, 0, 50, 50, 50, 50}},
        {1, "USB", {1, 1, 1, 0, 0, 1, 1}},
        {2, "SAS", {1, 1, 1, 0, 0, 50, 50}},
        {3, "SCSI", {1, 1, 1, 50, 50, 0, 50}},
        {4, "RAID", {1, 1, 1, 50, 50, 50, 0}},
        {5, "NVMe", {1, 1, 1, 50, 50, 50, 50}},
    };
    for (const auto& row : table) {
        for (int i = 0; i < 7; ++i) {
            const Route& r = RouteNamed(routes[i]);
            DriveOf(row.disk).ClearCommandLog();
            const Exchange x = Send(r, Identify(r.scsi), row.disk);
            EXPECT_EQ(x.error, row.errors[i]) << row.bus << " " << r.name;
            EXPECT_EQ(DriveOf(row.disk).CommandLog().size(), row.errors[i] == 0 ? 1u : 0u) << row.bus << " " << r.name;
        }
    }
}

// The ATA pass-through requests came with Windows XP SP2 and Server 2003 SP1; before them only the
// IDE request reaches an ATA disk.
TEST_F(Passthrough, AtaRequestsNeedTheirWindows) {
    const struct {
        uint32_t major, minor;
        uint16_t servicePack;
        uint8_t productType;  // 1 workstation, 3 server
        bool ata;
    } versions[] = {
        {5, 0, 4, 1, false}, {5, 1, 1, 1, false}, {5, 1, 2, 1, true},
        {5, 2, 0, 3, false},  // Server 2003
        {5, 2, 1, 3, true},   {5, 2, 0, 1, true},  // Server 2003 SP1; XP x64, built on it
        {6, 0, 0, 1, true},   {6, 1, 1, 1, true},
    };
    for (const auto& v : versions) {
        sim::VersionInfo info;
        info.major = v.major;
        info.minor = v.minor;
        info.servicePackMajor = v.servicePack;
        info.productType = v.productType;
        sim::MachineBuilder b = BusMachine();
        b.Windows(info);
        Install(b);
        const std::string name = std::to_string(v.major) + "." + std::to_string(v.minor) + " SP" +
                                 std::to_string(v.servicePack) + " type " + std::to_string(v.productType);
        EXPECT_EQ(Send(RouteNamed("ide"), Identify()).error, 0u) << name;
        EXPECT_EQ(Send(RouteNamed("ata"), Identify()).error, v.ata ? 0u : 1u) << name;
        EXPECT_EQ(Send(RouteNamed("ata-direct"), Identify()).error, v.ata ? 0u : 1u) << name;
    }
}

// Requests that break their own layout fail before anything reaches the drive.
TEST_F(Passthrough, MalformedRequests) {
    Install(BusMachine());
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    const struct {
        const char* name;
        const char* route;
        Edit edit;
        DWORD error;
    } cases[] = {
        {"ATA header length", "ata", [](auto& r) { Put16(r, 0, 48); }, ERROR_INVALID_PARAMETER},
        {"ATA data over the header", "ata", [](auto& r) { Put32(r, 20, 36); }, ERROR_INVALID_PARAMETER},
        {"ATA data past the buffer", "ata", [](auto& r) { Put32(r, 8, 513); }, ERROR_INVALID_PARAMETER},
        {"ATA both directions", "ata", [](auto& r) { Put16(r, 2, 0x06); }, ERROR_INVALID_PARAMETER},
        {"ATA short buffer", "ata", [](auto& r) { r.resize(39); }, ERROR_INVALID_PARAMETER},
        {"ATA direct header length", "ata-direct", [](auto& r) { Put16(r, 0, 40); }, ERROR_INVALID_PARAMETER},
        {"ATA direct null data", "ata-direct", [](auto& r) { Put64(r, 24, 0); }, ERROR_NOACCESS},
        {"IDE data past the buffer", "ide", [](auto& r) { Put32(r, 8, 600); }, ERROR_INVALID_PARAMETER},
        {"SCSI header length", "scsi", [](auto& r) { Put16(r, 0, 56); }, ERROR_INVALID_PARAMETER},
        {"SCSI no command block", "scsi", [](auto& r) { r[6] = 0; }, ERROR_INVALID_PARAMETER},
        {"SCSI command block of 17", "scsi", [](auto& r) { r[6] = 17; }, ERROR_INVALID_PARAMETER},
        {"SCSI direction 3", "scsi", [](auto& r) { r[8] = 3; }, ERROR_INVALID_PARAMETER},
        {"SCSI sense past the buffer", "scsi", [](auto& r) { Put32(r, 24, static_cast<uint32_t>(r.size()) - 10); },
         ERROR_INVALID_PARAMETER},
        {"SCSI data past the buffer", "scsi", [](auto& r) { Put32(r, 12, 4096); }, ERROR_INVALID_PARAMETER},
        {"SCSI direct null data", "scsi-direct", [](auto& r) { Put64(r, 24, 0); }, ERROR_NOACCESS},
        {"SCSI direct sense in the header", "scsi-direct", [](auto& r) { Put32(r, 32, 40); }, ERROR_INVALID_PARAMETER},
        {"miniport header length", "cmd-ide", [](auto& r) { Put32(r, 0, 27); }, ERROR_INVALID_PARAMETER},
        {"miniport length past the buffer", "cmd-ide", [](auto& r) { Put32(r, 24, 44 + 513); }, ERROR_INVALID_PARAMETER},
        {"miniport unknown signature", "cmd-ide", [](auto& r) { std::memcpy(&r[4], "SCSIDISK", 8); },
         ERROR_NOT_SUPPORTED},
        {"CMD_IDE control code", "cmd-ide", [](auto& r) { Put32(r, 16, 0x1B0501); }, ERROR_NOT_SUPPORTED},
        {"CMD_IDE both directions", "cmd-ide", [](auto& r) { Put16(r, 30, 0x03); }, ERROR_INVALID_PARAMETER},
        {"CMD_IDE data past the block", "cmd-ide", [](auto& r) { Put32(r, 40, 60); }, ERROR_INVALID_PARAMETER},
        {"CMD_IDE 17 extra bytes", "cmd-ide", [](auto& r) { Put16(r, 30, 0x0A); r[35] = 17; }, ERROR_INVALID_PARAMETER},
        {"LSILOGIC direction", "lsilogic", [](auto& r) { r[44] = 0x18; }, ERROR_INVALID_PARAMETER},
        {"LSILOGIC command block of 0", "lsilogic", [](auto& r) { r[34] = 0; }, ERROR_INVALID_PARAMETER},
        {"LSILOGIC data past the block", "lsilogic", [](auto& r) { Put32(r, 48, 1024); }, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        const Route& r = RouteNamed(c.route);
        std::vector<uint8_t> data(512);
        std::vector<uint8_t> request = r.build(Identify(r.scsi), data.data());
        c.edit(request);
        DriveOf(r.disk).ClearCommandLog();
        EXPECT_EQ(Drive(r.disk).Send(r.code, request), c.error) << c.name;
        EXPECT_TRUE(DriveOf(r.disk).CommandLog().empty()) << c.name;
    }
    // A USB disk has no SCSI port: the miniport request is unknown to it whatever it holds.
    std::vector<uint8_t> request = CmdIdeRequest(Identify());
    EXPECT_EQ(Drive(1).Send(IOCTL_SCSI_MINIPORT, request), DWORD(ERROR_INVALID_FUNCTION));
    std::vector<uint8_t> tiny(8, 0);
    EXPECT_EQ(Drive(1).Send(IOCTL_SCSI_MINIPORT, tiny), DWORD(ERROR_INVALID_FUNCTION));
    EXPECT_EQ(Drive(3).Send(IOCTL_SCSI_MINIPORT, tiny), DWORD(ERROR_INVALID_PARAMETER));
}

// A data-out command through each route that carries one writes the medium.
TEST_F(Passthrough, WritesReachTheMedium) {
    Install(BusMachine());
    for (const char* name : {"ata", "ata-direct", "scsi", "scsi-direct", "cmd-ide", "lsilogic"}) {
        const Route& r = RouteNamed(name);
        Command write;
        write.current.count = 1;
        write.current.lbaLow = 0x21;
        write.current.device = 0x40;
        write.current.command = 0xCA;  // WRITE DMA
        write.dir = 0;
        write.length = 512;
        write.protocol = 6;
        const std::vector<uint8_t> sector = PassPattern(512, 0x33);
        std::vector<uint8_t> direct = sector;
        std::vector<uint8_t> request = r.build(write, direct.data());
        if (!r.direct) std::memcpy(request.data() + r.dataAt, sector.data(), 512);
        if (std::string(name) == "lsilogic") FillSenseAddress(request);
        ASSERT_EQ(Drive(r.disk).Send(r.code, request), 0u) << name;
        std::vector<uint8_t> medium(512);
        DriveOf(r.disk).ReadSectors(0x21, 1, medium.data());
        EXPECT_EQ(medium, sector) << name;
        DriveOf(r.disk).WriteSectors(0x21, 1, std::vector<uint8_t>(512, 0).data());
    }
}

// ---- faults ----

sim::Fault FaultOf(const char* kind) {
    sim::Fault f;
    f.kind = kind;
    return f;
}

// A drive command that times out fails the request with ERROR_SEM_TIMEOUT on every route.
TEST_F(Passthrough, DriveTimeoutFailsTheRequest) {
    sim::MachineBuilder b = BusMachine();
    for (int disk : {0, 1, 3, 4}) b.DiskFault(disk, FaultOf("timeout"));
    Install(b);
    for (const Route& r : Routes()) {
        const int64_t before = sim::TheClock().Counter();
        const Exchange x = Send(r, Identify(r.scsi));
        EXPECT_EQ(x.error, DWORD(ERROR_SEM_TIMEOUT)) << r.name;
        EXPECT_GE(sim::TheClock().Counter() - before, int64_t{kTimeout} * sim::kCounterFrequency) << r.name;
    }
}

// A reply that arrives after the request's timeout: the data is there, the clock has moved on.
TEST_F(Passthrough, LateReply) {
    sim::Fault late = FaultOf("late");
    late.delayMs = 70000;
    late.opcode = 0xEC;
    sim::MachineBuilder b = BusMachine();
    for (int disk : {0, 1, 3, 4}) b.DiskFault(disk, late);
    Install(b);
    for (const Route& r : Routes()) {
        const int64_t before = sim::TheClock().Counter();
        const Exchange x = Send(r, Identify(r.scsi));
        ASSERT_EQ(x.error, 0u) << r.name;
        EXPECT_EQ(x.data, DriveOf(r.disk).IdentifyData()) << r.name;
        EXPECT_GE(sim::TheClock().Counter() - before, 70 * sim::kCounterFrequency) << r.name;
    }
}

// The drive answers but the data never reaches the request: the 0xCF preset stays.
TEST_F(Passthrough, NoData) {
    sim::MachineBuilder b = BusMachine();
    for (int disk : {0, 1, 3, 4}) b.DiskFault(disk, FaultOf("no-data"));
    Install(b);
    for (const Route& r : Routes()) {
        const Exchange x = Send(r, Identify(r.scsi));
        ASSERT_EQ(x.error, 0u) << r.name;
        EXPECT_TRUE(Missing(x.data)) << r.name;
    }
}

TEST_F(Passthrough, WrongBytesReturned) {
    sim::Fault count = FaultOf("bytes-returned");
    count.bytesReturned = 44;
    count.route = "ata";
    sim::MachineBuilder b = BusMachine();
    b.DiskFault(0, count);
    Install(b);
    const Exchange x = Send(RouteNamed("ata"), Identify());
    ASSERT_EQ(x.error, 0u);
    EXPECT_EQ(x.returned, 44u);
    // Only the bytes returned come back: the header with the registers, none of the data at 44.
    EXPECT_EQ(x.request[38], 0x50);
    EXPECT_TRUE(Missing(x.data));
    // The fault names its route: the direct request returns its whole size.
    EXPECT_EQ(Send(RouteNamed("ata-direct"), Identify()).returned, 48u);
}

// A failing route fails with its error number; the disk's other routes go on working.
TEST_F(Passthrough, RouteFault) {
    sim::Fault ata = FaultOf("route");
    ata.route = "ata";
    ata.error = ERROR_GEN_FAILURE;
    ata.remaining = 1;
    sim::Fault lsi = FaultOf("route");
    lsi.route = "lsilogic";
    sim::MachineBuilder b = BusMachine();
    b.DiskFault(0, ata).DiskFault(4, lsi);
    Install(b);
    EXPECT_EQ(Send(RouteNamed("ata-direct"), Identify()).error, 0u);
    EXPECT_EQ(Send(RouteNamed("ata"), Identify()).error, DWORD(ERROR_GEN_FAILURE));
    EXPECT_EQ(Send(RouteNamed("ata"), Identify()).error, 0u);  // it fired once
    EXPECT_EQ(Send(RouteNamed("lsilogic"), Identify(true)).error, DWORD(ERROR_IO_DEVICE));
    EXPECT_TRUE(DriveOf(4).CommandLog().empty());
    // The "ioctl" fault names the request code instead (both miniport signatures share it).
    sim::Fault ioctl = FaultOf("ioctl");
    ioctl.ioctl = IOCTL_SCSI_MINIPORT;
    ioctl.error = ERROR_IO_DEVICE;
    sim::MachineBuilder c = BusMachine();
    c.DiskFault(3, ioctl);
    Install(c);
    EXPECT_EQ(Send(RouteNamed("cmd-ide"), Identify()).error, DWORD(ERROR_IO_DEVICE));
}

// An ATA error on a SCSI route: CHECK CONDITION with descriptor sense carrying the registers,
// in the sense area of the request (SPT at 48, SPTD after its header, LSILOGIC at 156).
TEST_F(Passthrough, AtaErrorOnScsiRoutes) {
    sim::Fault abort = FaultOf("ata-error");
    abort.opcode = 0xEC;
    abort.status = 0x51;
    abort.errorReg = 0x04;
    sim::MachineBuilder b = BusMachine();
    b.DiskFault(1, abort).DiskFault(4, abort);
    Install(b);
    const struct {
        const char* route;
        std::size_t senseAt;
    } cases[] = {{"scsi", 48}, {"scsi-direct", 56}, {"lsilogic", 156}};
    for (const auto& c : cases) {
        const Exchange x = Send(RouteNamed(c.route), Identify(true));
        ASSERT_EQ(x.error, 0u) << c.route;
        EXPECT_EQ(x.Status(RouteNamed(c.route)), 0x02) << c.route;
        const std::vector<uint8_t> sense(x.request.begin() + c.senseAt, x.request.begin() + c.senseAt + 22);
        const std::vector<uint8_t> golden = {0x72, 0x0B, 0x00, 0x00, 0, 0, 0, 14, 0x09, 0x0C, 0x00,
                                             0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x51};
        EXPECT_EQ(sense, golden) << c.route;
    }
}

// The bridge answers a status of its own; the drive never sees the command.
TEST_F(Passthrough, ScsiStatusFault) {
    sim::Fault busy = FaultOf("scsi-status");
    busy.scsiStatus = 0x08;
    busy.route = "scsi";
    busy.remaining = 1;
    sim::Fault medium = FaultOf("scsi-status");
    medium.senseKey = 0x03;
    medium.asc = 0x11;
    medium.ascq = 0x01;
    medium.opcode = 0x25;
    sim::BridgeConfig fixed;
    fixed.fixedSense = true;
    sim::MachineBuilder b = BusMachine();
    b.DiskFault(1, busy).DiskFault(4, medium).DiskFault(2, medium).DiskBridge(2, fixed);
    Install(b);

    const Exchange x = Send(RouteNamed("scsi"), Identify(true));
    ASSERT_EQ(x.error, 0u);
    EXPECT_EQ(x.request[2], 0x08);
    EXPECT_TRUE(std::all_of(x.request.begin() + 48, x.request.begin() + 112, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(DriveOf(1).CommandLog().empty());
    EXPECT_EQ(Send(RouteNamed("scsi"), Identify(true)).request[2], 0x00);

    // By opcode: IDENTIFY passes, READ DMA EXT meets the status, in the bridge's sense format.
    EXPECT_EQ(Send(RouteNamed("lsilogic"), Identify(true)).request[31], 0x00);
    const Exchange lsi = Send(RouteNamed("lsilogic"), ReadDmaExt(kLba48, 1));
    EXPECT_EQ(lsi.request[31], 0x02);
    EXPECT_EQ(std::vector<uint8_t>(lsi.request.begin() + 156, lsi.request.begin() + 164),
              (std::vector<uint8_t>{0x72, 0x03, 0x11, 0x01, 0, 0, 0, 0}));
    const Exchange sas = Send(RouteNamed("scsi"), ReadDmaExt(kLba48, 1), 2);
    EXPECT_EQ(sas.request[2], 0x02);
    EXPECT_EQ(sas.request[48], 0x70);
    EXPECT_EQ(sas.request[48 + 2], 0x03);
    EXPECT_EQ(sas.request[48 + 12], 0x11);
    EXPECT_EQ(sas.request[48 + 13], 0x01);
    EXPECT_EQ(DriveOf(2).CommandLog().size(), 0u);
}

// Unsigned and badly signed IDENTIFY data, as the drive's description makes them.
TEST_F(Passthrough, IdentifySignature) {
    sim::DriveConfig unsignedDrive, badDrive;
    unsignedDrive.identifySigned = false;
    badDrive.identifyChecksumBad = true;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, unsignedDrive).Disk(1, sim::BusType::Sata, badDrive);
    Install(b);
    const Exchange u = Send(RouteNamed("ata"), Identify(), 0);
    ASSERT_EQ(u.error, 0u);
    EXPECT_EQ(u.data[510], 0x00);
    EXPECT_EQ(u.data[511], 0x00);
    const Exchange bad = Send(RouteNamed("ata"), Identify(), 1);
    ASSERT_EQ(bad.error, 0u);
    EXPECT_EQ(bad.data[510], 0xA5);
    EXPECT_EQ(std::accumulate(bad.data.begin(), bad.data.end(), 0u) & 0xFF, 1u);
}

// ---- the recorder ----

TEST_F(Passthrough, RecorderKeepsRequestsAsSentAndAnswered) {
    Install(BusMachine());
    const Route& ata = RouteNamed("ata");
    {
        win32::testing::ScopedIoctlRecorder recorder(2);
        std::vector<uint8_t> request = AtaRequest(Identify());
        std::memset(request.data() + 44, 0xCF, 4);
        const std::vector<uint8_t> sent = request;
        ASSERT_EQ(Drive(0).Send(ata.code, request), 0u);
        const win32::testing::IoctlRecord last = recorder.Last();
        EXPECT_EQ(last.code, DWORD(IOCTL_ATA_PASS_THROUGH));
        EXPECT_EQ(last.input, sent);
        EXPECT_EQ(last.output, request);
        EXPECT_EQ(last.bytesReturned, request.size());
        EXPECT_TRUE(last.result);
        EXPECT_EQ(last.error, 0u);

        std::vector<uint8_t> refused = AtaRequest(Identify());
        EXPECT_EQ(Drive(1).Send(ata.code, refused), 1u);
        EXPECT_FALSE(recorder.Last().result);
        EXPECT_EQ(recorder.Last().error, 1u);
        EXPECT_EQ(recorder.Last().input, recorder.Last().output);  // a failed request returns nothing

        std::vector<uint8_t> third = AtaRequest(Identify());
        Drive(0).Send(ata.code, third);
        const auto all = recorder.Take();  // the limit of 2 dropped the oldest
        ASSERT_EQ(all.size(), 2u);
        EXPECT_FALSE(all[0].result);
        EXPECT_TRUE(all[1].result);
        EXPECT_EQ(recorder.Count(), 0u);
    }
    std::vector<uint8_t> unseen = AtaRequest(Identify());
    Drive(0).Send(ata.code, unseen);
    win32::testing::ScopedIoctlRecorder fresh;
    EXPECT_EQ(fresh.Count(), 0u);
    EXPECT_EQ(fresh.Last().code, 0u);
}

// ---- the description ----

TEST_F(Passthrough, DescriptionFields) {
    const std::string text = R"({
      "disks": [ { "number": 1, "bus": "USB",
                   "bridge": { "noDataOut": true, "ignoreTransferLength": true, "fixedSense": true },
                   "drive": { "identifyChecksumBad": true },
                   "faults": [ { "kind": "route", "route": "scsi-direct", "error": 31 },
                               { "kind": "late", "delayMs": 61000, "opcode": "0xEC" },
                               { "kind": "bytes-returned", "route": "scsi", "bytesReturned": 0 },
                               { "kind": "scsi-status", "scsiStatus": "0x08", "senseKey": 2, "asc": 4, "ascq": 1 } ] } ] })";
    std::shared_ptr<sim::Machine> m = sim::Machine::FromJson(text);
    sim::Disk* disk = m->FindDisk(1);
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(disk->Bridge().noDataOut);
    EXPECT_TRUE(disk->Bridge().ignoreTransferLength);
    EXPECT_TRUE(disk->Bridge().fixedSense);
    EXPECT_TRUE(disk->Drive().Config().identifyChecksumBad);
    const auto faults = disk->Faults().All();
    ASSERT_EQ(faults.size(), 4u);
    EXPECT_EQ(faults[0].route, "scsi-direct");
    EXPECT_EQ(faults[0].error, 31u);
    EXPECT_EQ(faults[1].delayMs, 61000u);
    EXPECT_EQ(faults[2].bytesReturned, 0u);
    EXPECT_EQ(faults[3].scsiStatus, 0x08);
    EXPECT_EQ(faults[3].ascq, 1);

    const struct {
        const char* text;
        const char* place;
    } bad[] = {
        {R"({"disks":[{"number":0,"faults":[{"kind":"route","route":"sata"}]}]})", "disks[0].faults[0].route"},
        {R"({"disks":[{"number":0,"faults":[{"kind":"route"}]}]})", "disks[0].faults[0].route"},
        {R"({"disks":[{"number":0,"faults":[{"kind":"late"}]}]})", "disks[0].faults[0].delayMs"},
        {R"({"disks":[{"number":0,"faults":[{"kind":"scsi-status","senseKey":16}]}]})",
         "disks[0].faults[0].senseKey"},
        {R"({"disks":[{"number":0,"bridge":{"fixed":true}}]})", "disks[0].bridge.fixed"},
        {R"({"volumes":[{"letter":"C","faults":[{"kind":"route","route":"ata"}]}]})", "volumes[0].faults[0].kind"},
    };
    for (const auto& c : bad) {
        try {
            sim::Machine::FromJson(c.text);
            ADD_FAILURE() << c.text;
        } catch (const sim::DescriptionError& e) {
            EXPECT_EQ(e.Place(), c.place) << c.text << ": " << e.what();
        }
    }
}

}  // namespace
