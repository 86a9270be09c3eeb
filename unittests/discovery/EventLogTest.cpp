// The device event log "Log\DevEventLog.log" beside the executable. Each case runs this test
// program again from a private folder (a link to the executable in a fresh folder), so that the
// log it writes belongs to that run alone: the scan of the embedded default against a golden
// file, the duplicate-path line, a zero world wide name, a log emptied by every start, and logs
// that cannot be written.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "DiscoveryFixture.h"
#include "unittests/support/Process.h"

namespace {

namespace fs = std::filesystem;
using namespace discovery_test;

// ---- the runs in a private folder (registered only in a child started by the cases below) ----

// One scan as the programs make it: ListAllDrives, then EnumerateDrives.
size_t ScanOnce() {
    DiskEnumerator enumerator;
    std::vector<_HARD_DRIVE> drives;
    enumerator.ListAllDrives();
    EXPECT_TRUE(enumerator.EnumerateDrives(drives));
    return drives.size();
}

void RunDefaultMachine() {
    sim::ScopedVirtualClock clock;
    sim::ScopedMachine machine(sim::Machine::Default());
    EXPECT_EQ(ScanOnce(), 3u);
}

// A brand drive whose EEPROM world wide name is zero, met twice by its device path on
// 2 May 2013 at 14:03:07.
void RunDuplicatePathAndZeroWorldWideName() {
    sim::ScopedVirtualClock clock;
    clock->SetUtc(2013, 5, 2, 14, 3, 7, 0);
    const char* const hdc = "PCI\\VEN_FACE&DEV_0A02\\3&1&0&F9";
    sim::DriveConfig drive = BrandSsd("KS3A0256");
    drive.vendor.eepromWorldWideName = 0;
    sim::DeviceNodePlan again = DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", hdc, -1);
    again.repeatsId = true;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, drive)
        .Volume('C', 0)
        .TreeNode(Controller(hdc, "hdc", "msahci"))
        .TreeNode(DiskNode("IDE\\DiskPlain\\5&1&0&0.0.0", hdc, 0))
        .TreeNode(again);
    sim::ScopedMachine machine(b.Build());
    EXPECT_EQ(ScanOnce(), 1u);
}

// The log's writes fail; the scan is not disturbed.
void RunLogWritesFail() {
    sim::ScopedVirtualClock clock;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0).HostFileFault("DevEventLog", sim::Fault{"file-write-error"});
    sim::ScopedMachine machine(b.Build());
    EXPECT_EQ(ScanOnce(), 1u);
}

// A machine with one plain disk.
void RunOnePlainDisk() {
    sim::ScopedVirtualClock clock;
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0);
    sim::ScopedMachine machine(b.Build());
    EXPECT_EQ(ScanOnce(), 1u);
}

// The child runs exist as tests only when QUILLBOX_PRIVATE_RUN is set, so that the test list of
// an ordinary run does not hold them.
class PrivateRunTest : public testing::Test {
public:
    explicit PrivateRunTest(void (*body)()) : body_(body) {}
    void TestBody() override { body_(); }

private:
    void (*body_)();
};

const bool kPrivateRunsRegistered = [] {
    if (std::getenv("QUILLBOX_PRIVATE_RUN") == nullptr) return false;
    const std::pair<const char*, void (*)()> runs[] = {
        {"DefaultMachine", RunDefaultMachine},
        {"DuplicatePathAndZeroWorldWideName", RunDuplicatePathAndZeroWorldWideName},
        {"LogWritesFail", RunLogWritesFail},
        {"OnePlainDisk", RunOnePlainDisk},
    };
    for (const auto& [name, body] : runs) {
        auto* run = body;
        testing::RegisterTest("PrivateRun", name, nullptr, nullptr, __FILE__, __LINE__,
                              [run]() -> testing::Test* { return new PrivateRunTest(run); });
    }
    return true;
}();

// ---- the cases ----

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh folder beside this test program, holding a link to it, removed at the end.
class PrivateFolder {
public:
    PrivateFolder() {
        const fs::path self = fs::read_symlink("/proc/self/exe");
        static int runs = 0;
        folder_ = self.parent_path() / ("discovery-run-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        program_ = folder_ / self.filename();
        std::error_code ec;
        fs::create_hard_link(self, program_, ec);
        if (ec) fs::copy_file(self, program_);
    }
    ~PrivateFolder() {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Runs one of the private runs; true when it passed.
    bool Run(const std::string& name) const {
        const std::string command = "QUILLBOX_PRIVATE_RUN=1 \"" + program_.string() +
                                    "\" --gtest_filter=PrivateRun." + name + " > \"" + (folder_ / "run.txt").string() +
                                    "\" 2>&1";
        const int status = test_support::RunBounded(command);
        if (status != 0) ADD_FAILURE() << name << " failed:\n" << ReadFile(folder_ / "run.txt");
        return status == 0;
    }
    fs::path Log() const { return folder_ / "Log" / "DevEventLog.log"; }
    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
    fs::path program_;
};

fs::path GoldenFolder() {
    if (const char* source = std::getenv("QUILLBOX_SOURCE_DIR")) return fs::path(source) / "unittests/discovery/golden";
    return fs::path(__FILE__).parent_path() / "golden";
}

TEST(EventLog, DefaultMachineScanMatchesTheGoldenLog) {
    PrivateFolder run;
    ASSERT_TRUE(run.Run("DefaultMachine"));
    const std::string golden = ReadFile(GoldenFolder() / "default-machine-DevEventLog.log");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadFile(run.Log()), golden);
}

TEST(EventLog, DuplicatePathLineAndAnEmptyWorldWideName) {
    PrivateFolder run;
    ASSERT_TRUE(run.Run("DuplicatePathAndZeroWorldWideName"));
    const std::string path = "\\\\?\\IDE#DiskPlain#5&1&0&0.0.0#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
    const std::string expected =
        "IDF_ModelName :KORVANE KS3 256GB                       \r\n"
        "IDF_SerialNumber :KV3A0000001         \r\n"
        "IDF_PID :KS3 256GB\r\n"
        "IDF_VID :KORVANE\r\n"
        "IDF_FW :KV3R1042\r\n"
        "VU_FW :KS3A0256\r\n"
        "Device_Path :" + path + "\r\n"
        "Monitor_Title :0-0-0-0 : KORVANE KS3 256GB - KV3R1042 [SATA]\r\n"
        "EEPROM_DriveSerialNumber :KV3A0000001\r\n"
        "EEPROM_PcbaNumber :KPB3A0001\r\n"
        "EEPROM_WorldWideNamer :\r\n"
        "2013-05-02 14:03:07 : " + path + "\r\n";
    EXPECT_EQ(ReadFile(run.Log()), expected);
}

// Every start of a program that makes an enumerator empties the log of the folder it runs from.
TEST(EventLog, EachStartEmptiesTheLog) {
    PrivateFolder run;
    fs::create_directories(run.Log().parent_path());
    std::ofstream(run.Log()) << "a line of an earlier start\r\n";
    ASSERT_TRUE(run.Run("OnePlainDisk"));
    const std::string once = ReadFile(run.Log());
    EXPECT_EQ(once.find("earlier"), std::string::npos);
    EXPECT_EQ(once.rfind("IDF_ModelName :PLAIN SSD 64GB", 0), 0u);
    ASSERT_TRUE(run.Run("OnePlainDisk"));
    EXPECT_EQ(ReadFile(run.Log()), once);
}

// A log whose folder cannot be made (a file named Log stands there), or whose writes fail: no
// lines, and the scan runs as ever.
TEST(EventLog, LogsThatCannotBeWritten) {
    PrivateFolder blocked;
    std::ofstream(blocked.Folder() / "Log") << "not a folder";
    EXPECT_TRUE(blocked.Run("OnePlainDisk"));
    EXPECT_EQ(ReadFile(blocked.Folder() / "Log"), "not a folder");

    PrivateFolder failing;
    EXPECT_TRUE(failing.Run("LogWritesFail"));
    EXPECT_EQ(ReadFile(failing.Log()), "");
}

}  // namespace
