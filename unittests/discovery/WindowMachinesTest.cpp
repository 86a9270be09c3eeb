// The machine descriptions under unittests/machines that the toolbox window's tests start on,
// each scanned as the window scans and read as the window reads: S.M.A.R.T. pages of 18 and of
// 30 attributes with their failing rows, the hardware page of platform 22 with attribute 241
// shown "1 MB", a foreign drive and a failing read, and brand drives behind every route (SATA,
// USB bridge, RAID, SCSI on its own adapter, and IDE on Windows XP), each one erasable there.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "DiscoveryFixture.h"
#include "device/DiskDevice.h"

namespace {

using namespace discovery_test;

// unittests/machines of the source tree (the test runner names it; else beside this file).
std::filesystem::path Description(const char* name) {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    const std::filesystem::path unittests = source != nullptr ? std::filesystem::path(source) / "unittests"
                                                              : std::filesystem::path(__FILE__).parent_path().parent_path();
    return unittests / "machines" / name;
}

// The route of the window's drive commands to a drive, from its record (timeout 60).
RouteTail RouteOf(_HARD_DRIVE& d) {
    RouteTail r = RouteTailOf(d);
    r.timeoutSeconds = 60;
    return r;
}

int DiskNumberOf(const _HARD_DRIVE& d) {
    return std::stoi(d.PhysicalDrivePath.substr(d.PhysicalDrivePath.find("Drive") + 5));
}

class WindowMachines : public DiscoveryTest {
protected:
    std::vector<_HARD_DRIVE> ScanFile(const char* name) {
        UseMachine(sim::Machine::FromFile(Description(name)));
        return Scan();
    }
    // The window's SMART fill: the hardware page's platform, then the rows with selector 256.
    uint8_t Rows(_HARD_DRIVE& d, std::vector<_SMART_ATTRIBUTE_DATA>& rows, int* platform = nullptr) {
        _SSD_HARDWARE_INFO info;
        if (device_.GetHardwareModel(AnsiString(d.DevicePath), nullptr, replies_, RouteOf(d), info) != 1) return 0;
        if (platform != nullptr) *platform = info.PlatformCode;
        return device_.GetSmartAttributeData(AnsiString(d.DevicePath), replies_, RouteOf(d), rows, 13, 256,
                                             info.PlatformCode);
    }
    static std::vector<int> Failing(const std::vector<_SMART_ATTRIBUTE_DATA>& rows) {
        std::vector<int> out;
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Status == 2) out.push_back(static_cast<int>(i));
        return out;
    }
    DiskDevice device_{""};
    MessageList replies_;
};

TEST_F(WindowMachines, EighteenAttributesAForeignDriveAndAFailingRead) {
    std::vector<_HARD_DRIVE> drives = ScanFile("smart-18.json");
    ASSERT_EQ(drives.size(), 3u);
    std::vector<_SMART_ATTRIBUTE_DATA> rows;
    int platform = 0;
    _HARD_DRIVE& brand = drives[0];
    EXPECT_EQ(brand.CustomerCode, 13);
    ASSERT_EQ(Rows(brand, rows, &platform), 1);
    EXPECT_EQ(platform, 22);
    ASSERT_EQ(rows.size(), 18u);  // 19 grid rows with the header
    EXPECT_EQ(Failing(rows), std::vector<int>{3});  // attribute 3: grid row 4
    EXPECT_EQ(rows[3].Id, AnsiString("03"));
    EXPECT_EQ(rows[17].Id, AnsiString("F1"));
    EXPECT_EQ(rows[17].RawText.Trim(), AnsiString("1 MB"));

    // Another maker's drive and a brand drive whose S.M.A.R.T. read fails: the header only.
    EXPECT_EQ(drives[1].CustomerCode, 255);
    EXPECT_EQ(drives[2].CustomerCode, 13);
    rows.clear();
    EXPECT_NE(Rows(drives[2], rows), 1);
}

TEST_F(WindowMachines, ThirtyAttributesWithFailingRowsPastTheTwentieth) {
    std::vector<_HARD_DRIVE> drives = ScanFile("smart-30.json");
    ASSERT_EQ(drives.size(), 1u);
    std::vector<_SMART_ATTRIBUTE_DATA> rows;
    ASSERT_EQ(Rows(drives[0], rows), 1);
    ASSERT_EQ(rows.size(), 30u);
    EXPECT_EQ(Failing(rows), (std::vector<int>{2, 20, 24, 29}));  // grid rows 3, 21, 25, 30
}

TEST_F(WindowMachines, BrandDrivesBehindEveryRoute) {
    struct Case {
        const char* file;
        std::vector<std::string> buses;
        int os;
        std::set<DWORD> routes;
    } cases[] = {
        {"brand-routes.json", {"SATA", "USB", "RAID"}, 11,
         {IOCTL_ATA_PASS_THROUGH_DIRECT, IOCTL_SCSI_PASS_THROUGH_DIRECT, IOCTL_SCSI_MINIPORT}},
        // A SCSI disk is labelled "SCSI" on its own adapter (service SI3124), given in the tree.
        {"brand-scsi.json", {"SCSI"}, 11, {IOCTL_SCSI_MINIPORT}},
        // IDE disks on Windows XP SP3 (code 7): labelled "ATA", reached by ATA pass-through.
        {"brand-ide-xp.json", {"ATA", "ATA"}, 7, {IOCTL_ATA_PASS_THROUGH_DIRECT}},
    };
    for (const Case& c : cases) {
        std::vector<_HARD_DRIVE> drives = ScanFile(c.file);
        ASSERT_EQ(drives.size(), c.buses.size()) << c.file;
        std::multiset<std::string> buses, expected(c.buses.begin(), c.buses.end());
        win32::testing::ScopedIoctlRecorder recorder(100000);
        std::set<std::string> serials;
        for (_HARD_DRIVE& d : drives) {
            buses.insert(d.BusType);
            EXPECT_EQ(d.CustomerCode, 13) << c.file << " " << d.BusType;
            EXPECT_EQ(d.OsVersion, c.os);
            _IDENTIFY id;
            ASSERT_EQ(device_.Identify(AnsiString(d.DevicePath), replies_, RouteOf(d), &id), 1) << d.BusType;
            EXPECT_EQ(id.securitySupported, 1) << d.BusType;
            EXPECT_EQ(id.securityFrozen, 0);
            serials.insert(Trim(AnsiString(d.SerialNumber)).str());
            std::vector<_SMART_ATTRIBUTE_DATA> rows;
            EXPECT_EQ(Rows(d, rows), 1) << d.BusType;
            EXPECT_EQ(rows.size(), 3u);

            // The secure format's erase goes through on this route and leaves the drive open.
            sim::AtaDrive& drive = Machine().FindDisk(DiskNumberOf(d))->Drive();
            std::vector<uint8_t> data(512, 0x5A), back(512, 0xFF);
            drive.WriteSectors(100, 1, data.data());
            EXPECT_EQ(device_.SecureErase(AnsiString(d.DevicePath), replies_, RouteOf(d), AnsiString(d.SerialNumber),
                                          AnsiString(d.ModelNumber)), 1) << d.BusType;
            drive.ReadSectors(100, 1, back.data());
            EXPECT_EQ(back, std::vector<uint8_t>(512, 0)) << d.BusType;
            ASSERT_EQ(device_.Identify(AnsiString(d.DevicePath), replies_, RouteOf(d), &id), 1);
            EXPECT_EQ(id.securityEnabled, 0);
            EXPECT_EQ(id.securityLocked, 0);
        }
        EXPECT_EQ(buses, expected) << c.file;
        EXPECT_EQ(serials.size(), drives.size());  // each drive its own identity
        std::set<DWORD> routes;
        for (const auto& call : recorder.Take())
            if (call.code == IOCTL_ATA_PASS_THROUGH_DIRECT || call.code == IOCTL_SCSI_PASS_THROUGH_DIRECT ||
                call.code == IOCTL_ATA_PASS_THROUGH || call.code == IOCTL_SCSI_PASS_THROUGH ||
                call.code == IOCTL_IDE_PASS_THROUGH || call.code == IOCTL_SCSI_MINIPORT)
                routes.insert(call.code);
        EXPECT_EQ(routes, c.routes) << c.file;
    }
}

// Every description under unittests/machines loads and scans: the examples the documents name
// and the descriptions the end-to-end tests and the tour start on stay valid machines. The
// example of the description document is a brand drive whose security is frozen.
TEST_F(WindowMachines, EveryDescriptionLoadsAndScans) {
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Description(""))) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::shared_ptr<sim::Machine> machine;
        ASSERT_NO_THROW(machine = sim::Machine::FromFile(entry.path()));
        UseMachine(machine);
        const std::vector<_HARD_DRIVE> drives = Scan();
        EXPECT_LE(drives.size(), machine->Disks().size());
        ++loaded;
        if (name != "frozen-drive.json") continue;
        ASSERT_EQ(drives.size(), 1u);
        EXPECT_TRUE(IsBrandDrive(drives[0]));
        EXPECT_EQ(drives[0].IdentifySummary.securityFrozen, 1);
    }
    EXPECT_GE(loaded, 22);
}

}  // namespace
