// Buffer dumps and the power-off hook: the dump's folder and name, appending, the clamped range,
// a file that does not open, a write that fails on a full disk or writes short, and the caller's lock.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/DeviceFixture.h"

namespace device_test {
namespace {

namespace fs = std::filesystem;

// Returns the file's bytes; a file that does not open yields an empty vector.
std::vector<uint8_t> Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The Linux /proc/self/exe link names the running binary, so its parent is the executable's
// folder.
fs::path ExecutableFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

class DumpTest : public DeviceTest {
protected:
    void SetUp() override {
        // A bias of 0 with a fixed UTC clock makes the time stamp in the expected file names below
        // predictable.
        UseMachine(OneDiskMachine().TimeZoneBias(0));
        clock_->SetUtc(2026, 3, 10, 14, 3, 5, 0);
        InitializeCriticalSection(&lock_);
        // The two buffers get different byte patterns, so a dump of the wrong buffer, or from the
        // wrong offset, shows up.
        for (uint32_t i = 0; i < device_->RBufSize; ++i) device_->RBuf[i] = static_cast<uint8_t>(i * 7);
        for (uint32_t i = 0; i < device_->WBufSize; ++i) device_->WBuf[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    void TearDown() override {
        DeleteCriticalSection(&lock_);
        for (const fs::path& f : made_) fs::remove(f);
    }
    // A file in the executable's folder that the test removes again.
    fs::path BesideExecutable(const std::string& name) {
        // Any leftover file is removed first, so only this run's output is compared.
        made_.push_back(ExecutableFolder() / name);
        fs::remove(made_.back());
        return made_.back();
    }
    fs::path OnC(const std::string& relative) { return Machine().FindVolume('C')->Folder() / relative; }

    uint8_t Save(int32_t buffer, const AnsiString& name = "", uint32_t offset = 0, uint32_t length = 4096,
                 uint8_t overwrite = 0, const AnsiString& base = "", const AnsiString& second = "",
                 const AnsiString& sub = "", uint8_t prefix = 0) {
        // Forwards to SaveBuf with a fixed 1 in the eighth argument. Buffer 0 is RBuf and buffer 1
        // is WBuf in the tests below.
        return device_->SaveBuf(&lock_, replies_, buffer, name, offset, length, overwrite, 1, base, second, sub, prefix);
    }
    // The caller's lock is free again: another thread can take it.
    bool LockIsFree() {
        bool free = false;
        // Another thread is used because a critical section is re-entrant for its owner: TryEnter
        // on this thread would succeed even if the lock were still held.
        std::thread other([&] {
            free = TryEnterCriticalSection(&lock_) != FALSE;
            if (free) LeaveCriticalSection(&lock_);
        });
        other.join();
        return free;
    }
    std::vector<uint8_t> Read(uint32_t from, uint32_t count) const {
        return std::vector<uint8_t>(device_->RBuf + from, device_->RBuf + from + count);
    }
    std::vector<uint8_t> Write(uint32_t from, uint32_t count) const {
        return std::vector<uint8_t>(device_->WBuf + from, device_->WBuf + from + count);
    }

    std::unique_ptr<DiskDevice> device_ = NewDevice();
    CRITICAL_SECTION lock_;
    MessageList replies_;
    std::vector<fs::path> made_;
};

TEST_F(DumpTest, WithoutFoldersTheDumpGoesBesideTheExecutable) {
    const fs::path file = BesideExecutable("_RBuf_20260310140305.bin");
    EXPECT_EQ(Save(0, "", 0, device_->RBufLen), ResultRow::ExecutionPass);
    EXPECT_EQ(Contents(file), Read(0, device_->RBufLen));
    EXPECT_TRUE(replies_.empty());
    EXPECT_TRUE(LockIsFree());
}

TEST_F(DumpTest, TwoDumpsInOneSecondShareTheFileAndOverwriteStartsAnew) {
    const fs::path file = BesideExecutable("_WBuf_20260310140305.bin");
    // The second dump to the same name is appended, so the file holds bytes 0-1023 of WBuf.
    EXPECT_EQ(Save(1, "", 0, 512), ResultRow::ExecutionPass);
    EXPECT_EQ(Save(1, "", 512, 512), ResultRow::ExecutionPass);
    std::vector<uint8_t> both = Write(0, 512);
    const std::vector<uint8_t> second = Write(512, 512);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(Contents(file), both);

    // overwrite=1 truncates the file, leaving only the 100 new bytes.
    EXPECT_EQ(Save(1, "", 0, 100, 1), ResultRow::ExecutionPass);
    EXPECT_EQ(Contents(file), Write(0, 100));
}

TEST_F(DumpTest, FoldersAndNames) {
    fs::create_directories(OnC("Dumps"));
    fs::create_directories(OnC("x"));
    struct Case {
        const char* what;
        int32_t buffer;
        const char* name;
        const char* base;
        const char* second;
        const char* sub;
        uint8_t prefix;
        const char* file;   // on C:
    };
    // The sub text is appended to the base folder with no separator ("C:\Dumps" + "T1" gives
    // folder DumpsT1). The prefix "T1_" goes on the file name. With a full name and the prefix,
    // "T3_" is joined straight onto "C:\x", giving xT3_y.bin at the root of C:.
    const Case cases[] = {
        {"an existing base folder and its sub-folder text", 1, "", "C:\\Dumps", "", "T1", 0,
         "DumpsT1/T1_WBuf_20260310140305.bin"},
        {"a missing base folder falls back to the second", 0, "", "C:\\Missing", "C:\\Alt", "", 0,
         "Alt/_RBuf_20260310140305.bin"},
        {"a relative name", 0, "dump.bin", "C:\\Dumps", "", "", 0, "Dumps/dump.bin"},
        {"a relative name with the prefix", 0, "dump.bin", "C:\\Dumps", "", "T2", 1, "DumpsT2/T2_dump.bin"},
        {"a full name", 1, "C:\\x\\y.bin", "C:\\Dumps", "", "T3", 0, "x/y.bin"},
        {"a full name with the prefix", 1, "C:\\x\\y.bin", "C:\\Dumps", "", "T3", 1, "xT3_y.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // overwrite=1 keeps cases that reuse a file from stacking their bytes.
        EXPECT_EQ(Save(c.buffer, c.name, 0, 64, 1, c.base, c.second, c.sub, c.prefix), ResultRow::ExecutionPass);
        EXPECT_EQ(Contents(OnC(c.file)), c.buffer == 1 ? Write(0, 64) : Read(0, 64));
    }
}

// Each test that dumps beside the executable has a second of its own, so that test processes
// running side by side never share a dump file.
TEST_F(DumpTest, TheRangeStaysInsideTheBuffer) {
    clock_->SetUtc(2026, 3, 10, 14, 3, 6, 0);
    const fs::path file = BesideExecutable("_RBuf_20260310140306.bin");
    const uint32_t capacity = device_->RBufSize;
    // The range is clamped to RBufSize. A length 4096 past capacity writes capacity bytes, and
    // offset 100 leaves capacity-100.
    EXPECT_EQ(Save(0, "", 0, capacity + 4096), ResultRow::ExecutionPass);
    EXPECT_EQ(Contents(file).size(), capacity);
    EXPECT_EQ(Save(0, "", 100, capacity, 1), ResultRow::ExecutionPass);
    EXPECT_EQ(Contents(file), Read(100, capacity - 100));
}

TEST_F(DumpTest, AFileThatDoesNotOpenGives70WithoutALine) {
    // Q: is not a volume of the simulated machine, so the open fails with result 70. No reply line
    // is added and the lock is still released.
    EXPECT_EQ(Save(0, "Q:\\dump.bin"), 70);
    EXPECT_TRUE(replies_.empty());
    EXPECT_TRUE(LockIsFree());
}

// A write that fails on a full disk, and one that writes fewer bytes than asked while the write
// call reports success: both are failed dumps, with the buffer's row and red lines.
TEST_F(DumpTest, AFailedWriteIsNotSuccess) {
    sim::Fault full;
    full.kind = "disk-full";
    full.offsetFirst = 0;
    full.error = 112;
    sim::Fault shortWrite;
    shortWrite.kind = "short-write";
    shortWrite.allowedBytes = 1000;
    for (const sim::Fault& fault : {full, shortWrite}) {
        SCOPED_TRACE(fault.kind);
        // Each fault gets a fresh machine, with the fault attached to both dump-name prefixes so
        // that either buffer's file is affected.
        UseMachine(OneDiskMachine().TimeZoneBias(0).HostFileFault("_RBuf_", fault).HostFileFault("_WBuf_", fault));
        clock_->SetUtc(2026, 3, 10, 14, 3, 7, 0);
        BesideExecutable("_RBuf_20260310140307.bin");
        BesideExecutable("_WBuf_20260310140307.bin");
        struct Case {
            int32_t buffer;
            uint8_t result;
            const char* prefix;
        };
        // The R buffer fails with 72 and the W buffer with 71. Each gives two red lines; the
        // second line starts with the error code and is also stored as LastError.
        for (const Case c : {Case{0, 72, "DiskDevice-SaveBuf(R Buffer)"}, Case{1, 71, "DiskDevice-SaveBuf(W Buffer)"}}) {
            SCOPED_TRACE(c.prefix);
            replies_.clear();
            EXPECT_EQ(Save(c.buffer, "", 0, 4096), c.result);
            ASSERT_EQ(replies_.size(), 2u);
            EXPECT_EQ(replies_[0].Text, AnsiString(c.prefix) + " VCL Exception Error : EInOutError - I/O error 112");
            EXPECT_EQ(replies_[0].Colour, ReplyRed);
            EXPECT_EQ(replies_[1].Text.Pos(AnsiString(c.prefix) + " Exception Error : Error Code : <112> -- "), 1);
            EXPECT_EQ(replies_[1].Colour, ReplyRed);
            EXPECT_EQ(device_->LastError.Text, replies_[1].Text);
            EXPECT_EQ(device_->ErrorText.Pos("Error Code : <112> -- "), 1);
            EXPECT_TRUE(LockIsFree());
        }
    }
}

TEST_F(DumpTest, PowerOffLogsThePort) {
    // The earlier line is gone afterwards: PowerOff leaves only its own white line, with the port
    // printed as four hex digits (0x378 becomes 0x0378).
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    EXPECT_EQ(device_->PowerOff(&lock_, replies_, 0x378, 5), ResultRow::ExecutionPass);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].Text, AnsiString("Printer Port : 0x0378"));
    EXPECT_EQ(replies_[0].Colour, ReplyWhite);
    EXPECT_TRUE(LockIsFree());
}

}  // namespace
}  // namespace device_test
