// Command I/O, the flush and progress: one transfer on a file with an injected file fault, its
// failure lines and error code; the pass-through failure line; the flush that leaves no trace;
// progress published through SyncHook.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "rw_test_engine/CommandIo.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/Flush.h"
#include "rw_test_engine/Phase.h"
#include "rw_test_engine/Progress.h"
#include "rw_test_engine/SectorStamp.h"

namespace {

// Gives each test a simulated one-disk machine; tests that call Start work on a file on volume C,
// the others on the raw drive through handle_ after OpenDrive.
class CommandIoTest : public device_test::DeviceTest {
protected:
    // Volume C: with `fault` (kind empty: none) and a 64 KiB file "C:\t.bin" open for I/O.
    void Start(const sim::Fault* fault = nullptr) {
        sim::MachineBuilder builder = device_test::OneDiskMachine();
        if (fault) builder.VolumeFault('C', *fault);
        UseMachine(builder);
        file_ = CreateFileA("C:\\t.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, 0, nullptr);
        // An ASSERT failing in Start returns from Start only, so the calling test still runs on.
        ASSERT_NE(file_, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size;
        // 64 KiB covers the 0x1000 to 0x9000 range the transfers use, so every transfer lies
        // inside the file.
        size.QuadPart = 65536;
        ASSERT_TRUE(SetFilePointerEx(file_, size, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file_));
    }
    // Tests that loop over machines close file_ and mark it invalid themselves, so no handle is
    // closed twice here.
    void TearDown() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        DeviceTest::TearDown();
    }
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(0x8000, 0x5A);
    MessageList messages_;
    AnsiString errorText_;
};

// kind names the fault, error is the code the failing call reports, and allowedBytes is how much a
// short transfer moves before it stops.
sim::Fault FileFault(const char* kind, uint32_t error = 0, uint64_t allowed = 0) {
    sim::Fault f;
    f.kind = kind;
    f.error = error;
    f.allowedBytes = allowed;
    return f;
}

// The read texts print byte lengths only; the random write and read-back texts add sector counts
// after "Len [Byte]:", the sequential write after "Len [Byte] :". Sectors are bytes / 512, so
// 0x80000 is 0x400 and 0x40000 is 0x200; the LBA prints its low 32 bits, (1 << 32) + 0x10 as 0x10;
// lengths pad to six hex digits, and 0x10000000 prints whole.
TEST(DataLengthLine, TheThreeLengthForms) {
    EXPECT_EQ(DataLengthLine(kReadTexts, 0x1234, 0x80000, 0x7FE00),
              "ReadFile Data Length Error - Lba : 0x1234 (Len : 0x080000 Actual : 0x07FE00)");
    EXPECT_EQ(DataLengthLine(kRandomWriteTexts, (1ull << 32) + 0x10, 0x80000, 0),
              "WriteFile Data Length Error - Lba : 0x10 (Len [Byte]: 0x080000 Actual : 0x000000) (Len [Sector]: 0x000400 Actual : 0x000000)");
    EXPECT_EQ(DataLengthLine(kRandomReadBackTexts, 0x10, 0x80000, 0x40000),
              "ReadFile Data Length Error - Lba : 0x10 (Len [Byte]: 0x080000 Actual : 0x040000) (Len [Sector]: 0x000400 Actual : 0x000200)");
    EXPECT_EQ(DataLengthLine(kSeqWriteTexts, 0x800, 0x10000, 0),
              "WriteFile Data Length Error - Lba : 0x800 (Len [Byte] : 0x010000 Actual : 0x000000) (Len [Sector] : 0x000080 Actual : 0x000000)");
    EXPECT_EQ(DataLengthLine(kReadTexts, 0, 0x10000000, 0), "ReadFile Data Length Error - Lba : 0x0 (Len : 0x10000000 Actual : 0x000000)");
}

// Offset 0x1000 is byte 4096, LBA 8 at 512-byte sectors, the LBA any failure line would name; a
// good write and read add no line and the data round-trips.
TEST_F(CommandIoTest, ATransferThatSucceeds) {
    Start();
    FileTransfer t = TransferAt(file_, true, buffer_.data(), 0x1000, 0x8000, 8, kRandomWriteTexts, messages_, errorText_);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.transferred, 0x8000u);
    std::vector<uint8_t> back(0x8000);
    t = TransferAt(file_, false, back.data(), 0x1000, 0x8000, 8, kReadTexts, messages_, errorText_);
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(back, buffer_);
    EXPECT_TRUE(messages_.empty());
}

// Each fault leaves its own code in errorCode: a failed read or write gives its error line and
// then a length line with Actual 0, while a short write fails with code 0 and only the length
// line, 0x4000 bytes being 0x20 sectors.
TEST_F(CommandIoTest, FailedCallsKeepTheirOwnErrorCode) {
    struct Case {
        const char* name;
        sim::Fault fault;
        bool write;
        uint32_t code;
        std::vector<std::string> heads;   // the start of each red line
    };
    const Case cases[] = {
        {"read error 23", FileFault("file-read-error", 23), false, 23,
         {"ReadFile Error - Lba : 0x8 , Error Code : <23>", "ReadFile Data Length Error - Lba : 0x8 (Len : 0x008000 Actual : 0x000000)"}},
        {"write timeout 1460", FileFault("file-write-error", 1460), true, 1460,
         {"WriteFile Error - Lba : 0x8 , Error Code : <1460>",
          "WriteFile Data Length Error - Lba : 0x8 (Len [Byte]: 0x008000 Actual : 0x000000) (Len [Sector]: 0x000040 Actual : 0x000000)"}},
        {"short write: code 0, never a timeout", FileFault("short-write", 0, 0x4000), true, 0,
         {"WriteFile Data Length Error - Lba : 0x8 (Len [Byte]: 0x008000 Actual : 0x004000) (Len [Sector]: 0x000040 Actual : 0x000020)"}},
    };
    for (const Case& c : cases) {
        Start(&c.fault);
        messages_.clear();
        // Cleared first so that a code left by earlier calls cannot show up as this call's
        // errorCode.
        SetLastError(0);
        const FileTransfer t = TransferAt(file_, c.write, buffer_.data(), 0x1000, 0x8000, 8,
                                          c.write ? kRandomWriteTexts : kReadTexts, messages_, errorText_);
        EXPECT_FALSE(t.ok) << c.name;
        EXPECT_FALSE(t.seekFailed) << c.name;
        EXPECT_EQ(t.errorCode, c.code) << c.name;
        ASSERT_EQ(messages_.size(), c.heads.size()) << c.name;
        for (size_t i = 0; i < c.heads.size(); ++i) {
            // rfind(head, 0) == 0 checks only that the line starts with head; the rest may vary.
            EXPECT_EQ(std::string(messages_[i].Text.c_str()).rfind(c.heads[i], 0), 0u) << c.name << ": " << messages_[i].Text.c_str();
            EXPECT_EQ(messages_[i].Colour, ReplyRed);
        }
        // Closed and marked invalid, so the next Start opens a new file and TearDown does not
        // close this handle again.
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

// A seek that fails or lands 512 bytes off sets seekFailed and gives one Seek line; only the
// failing seek carries a code, 25, and the sequential replay texts show the intended 0x1000
// against the actual 0x1200. A short read is no seek failure: one length line, Actual 0x4000.
TEST_F(CommandIoTest, SeekFailuresAndShortReads) {
    struct Case {
        const char* name;
        sim::Fault fault;
        CommandTexts texts;
        bool seekFailed;
        uint32_t code;
        const char* head;
    };
    sim::Fault seekError = FileFault("seek-error", 25);
    seekError.offsetFirst = seekError.offsetLast = 0x1000;   // the command's seek only
    sim::Fault seekShift = FileFault("seek-shift");
    seekShift.offsetFirst = seekShift.offsetLast = 0x1000;
    seekShift.shiftBytes = 512;
    sim::Fault shortRead = FileFault("short-read", 0, 0x4000);
    const Case cases[] = {
        {"the seek fails", seekError, kReadTexts, true, 25, "Seek Error - Lba : 0x8 , Error Code : <25>"},
        {"the seek lands elsewhere", seekShift, kReadTexts, true, 0, "Seek Error - Lba : 0x8 , "},
        {"the sequential replay says where", seekShift, kSeqReadReplayTexts, true, 0,
         "Seek Length Error  - Lba : 0x8 (Len : 0x001000 Actual : 0x001200) , "},
        {"a short read", shortRead, kReadTexts, false, 0, "ReadFile Data Length Error - Lba : 0x8 (Len : 0x008000 Actual : 0x004000)"},
    };
    for (const Case& c : cases) {
        Start(&c.fault);
        messages_.clear();
        const FileTransfer t = TransferAt(file_, false, buffer_.data(), 0x1000, 0x8000, 8, c.texts, messages_, errorText_);
        EXPECT_FALSE(t.ok) << c.name;
        EXPECT_EQ(t.seekFailed, c.seekFailed) << c.name;
        EXPECT_EQ(t.errorCode, c.code) << c.name;
        ASSERT_EQ(messages_.size(), 1u) << c.name;
        EXPECT_EQ(std::string(messages_[0].Text.c_str()).rfind(c.head, 0), 0u) << c.name << ": " << messages_[0].Text.c_str();
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

TEST_F(CommandIoTest, APassThroughFailureAddsItsLineAfterTheRoutesOwn) {
    sim::MachineBuilder builder = device_test::OneDiskMachine();
    sim::Fault f;
    f.kind = "ata-error";
    f.lbaFirst = 0x10, f.lbaLast = 0x10;
    builder.DiskFault(0, f);
    UseMachine(builder);
    OpenDrive();
    auto device = NewDevice();
    PassThroughRoute route;
    route.deviceHandle = handle_;
    route.timeoutSeconds = 60;
    // Byte offset 0x10 * 512 and LBA 0x10 put this 0x1000-byte read on the faulty LBA.
    const uint8_t row = PassThroughRead(*device, route, buffer_.data(), 0x10 * 512, 0x1000, 0x10, messages_);
    EXPECT_NE(row, ResultRow::ExecutionPass);
    ASSERT_FALSE(messages_.empty());
    EXPECT_EQ(messages_.back().Text, "ReadFileATA Error - Lba : 0x10");
    EXPECT_EQ(messages_.back().Colour, ReplyRed);
    // A write at LBA 0x40, outside the fault's range, passes through the same route.
    EXPECT_EQ(PassThroughWrite(*device, route, buffer_.data(), 0x40 * 512, 0x1000, 0x40, messages_), ResultRow::ExecutionPass);
}

// A flush that succeeds touches neither the message list nor the result; a failing one adds lines
// and sets the result only while it still holds ExecutionPass.
TEST_F(CommandIoTest, ASuccessfulFlushLeavesNoTraceAndAFailedOneItsLines) {
    OpenDrive();
    auto device = NewDevice();
    RouteTail route;
    route.osVersion = 11;
    MessageList messages{{"earlier failure", ReplyRed}};
    Flush flush(*device, messages, 1, handle_, handle_, route, 0);
    uint8_t result = ResultRow::ExecutionPass;
    EXPECT_EQ(flush.Run(&result), ResultRow::ExecutionPass);
    EXPECT_EQ(messages.size(), 1u) << "neither emptied nor grown";
    EXPECT_EQ(result, 1);

    sim::MachineBuilder builder = device_test::OneDiskMachine();
    sim::Fault f;
    f.kind = "ata-error";
    // The fault hits only commands with opcode 0xE7, the ATA FLUSH CACHE command, so the flush is
    // what fails.
    f.opcode = 0xE7;
    builder.DiskFault(0, f);
    // The drive handle is closed before the machine is replaced, then opened again on the new one.
    Close();
    UseMachine(builder);
    OpenDrive();
    Flush failing(*device, messages, 1, handle_, handle_, route, 0);
    const uint8_t row = failing.Run(&result);
    EXPECT_NE(row, ResultRow::ExecutionPass);
    EXPECT_EQ(result, row) << "set while the result is still 1";
    EXPECT_GT(messages.size(), 1u);
    uint8_t failed = ResultRow::DataCompareError;
    failing.Run(&failed);
    EXPECT_EQ(failed, ResultRow::DataCompareError) << "an earlier failure stands";

    HiTimer pass;
    pass.Start(true);
    device->AbortFlag = 1;
    // Mode 0 flushes with FlushFileBuffers, which writes no lines; StopSequence also clears the
    // abort flag and stops the pass timer.
    Flush files(*device, messages, 0, handle_, handle_, route, 0);
    const size_t before = messages.size();
    StopSequence(*device, &files, pass);
    EXPECT_EQ(messages.size(), before) << "FlushFileBuffers has no lines";
    EXPECT_EQ(device->AbortFlag, 0);
    EXPECT_FALSE(pass.Running());
}

// SyncHook here runs each published method at once and counts it, so the four publishes below take
// effect before the checks.
TEST_F(CommandIoTest, ProgressIsPublishedThroughTheSyncHook) {
    auto device = NewDevice();
    uint64_t lba = 0;
    double percent = 0.0;
    int32_t pass = 0;
    int hooked = 0;
    device->SyncHook = [&](TThreadMethod method) {
        ++hooked;
        method();
    };
    BindProgress(*device, &lba, &percent, &pass);
    PublishLba(*device, (1ull << 32) + 0x10);
    EXPECT_EQ(lba, (1ull << 32) + 0x10);
    // The text keeps only the low 32 bits in hex, 10, while the bound variable gets the whole
    // 64-bit LBA.
    EXPECT_EQ(device->LbaText, "10");
    PublishPass(*device, 2);
    EXPECT_EQ(pass, 2);
    // 99.666 rounds to two decimals, 99.67; PublishFinished then sets 100 and the text "100.0".
    PublishPercent(*device, 99.666);
    EXPECT_EQ(device->PercentText, "99.67");
    PublishFinished(*device);
    EXPECT_EQ(device->PercentText, "100.0");
    EXPECT_EQ(percent, 100.0);
    EXPECT_EQ(hooked, 4);

    HiTimer timer;
    double elapsed = -1.0;
    // The size rule comes first: 3 MiB of 4 MiB is 75% without reading the timer. With no sizes,
    // 30 s of a 60 s limit is 50% and elapsed holds 30; with no time limit either, 299 of 300 is
    // 99.67%; 0 of 0 gives 0 rather than dividing by zero.
    EXPECT_EQ(CommandPercent(3 << 20, 4 << 20, 60, timer, elapsed, 9, 10), 75.0) << "the size rule first";
    EXPECT_EQ(elapsed, -1.0) << "the size rule reads no time";
    timer.Start(true);
    clock_->Sleep(30000);
    EXPECT_EQ(CommandPercent(0, 0, 60, timer, elapsed, 9, 10), 50.0);
    EXPECT_EQ(elapsed, 30.0);
    EXPECT_NEAR(CommandPercent(0, 0, 0, timer, elapsed, 299, 300), 99.67, 0.005);
    EXPECT_EQ(CommandPercent(0, 0, 0, timer, elapsed, 0, 0), 0.0);

    // A limit of 0 never ends the run; for a limit of 1, 1048575 bytes fall short and the last
    // argument's 1 more makes 1048576, which reaches it; zero bytes never reach a limit, and -1
    // outruns any byte count.
    EXPECT_FALSE(DataLimitReached(0, 1 << 30, 0));
    EXPECT_FALSE(DataLimitReached(1, 1048575, 0));
    EXPECT_TRUE(DataLimitReached(1, 1048575, 1));
    EXPECT_FALSE(DataLimitReached(512, 0, 0)) << "no bytes at all";
    EXPECT_FALSE(DataLimitReached(-1, 1ull << 40, 0)) << "a negative limit is a huge one";
}

// A loop ends at once with a pass count of 0 or less or with no commands per pass. PassesRunAgain
// repeats until the size limit: 300 commands of 512 KiB are 150 MiB, short of 512 MiB; 1024 of
// them are exactly 512 MiB; equal counts before and after a round, or a limit of 0, end it.
TEST(LoopRules, EveryRunEnds) {
    EXPECT_TRUE(LoopEndsAtOnce(0, 300));
    EXPECT_TRUE(LoopEndsAtOnce(-5, 300));
    EXPECT_TRUE(LoopEndsAtOnce(1, 0)) << "commandsPerPass 0, or a replay of no step";
    EXPECT_FALSE(LoopEndsAtOnce(1, 300));
    // The write scan: 512 MiB in 512 KiB commands, 300 a pass: the passes run again until the limit.
    EXPECT_TRUE(PassesRunAgain(512ull << 20, 300ull << 19, 0));
    EXPECT_FALSE(PassesRunAgain(512ull << 20, 1024ull << 19, 900ull << 19)) << "the limit reached";
    EXPECT_FALSE(PassesRunAgain(512ull << 20, 5, 5)) << "a round that moved no byte ends the run";
    EXPECT_FALSE(PassesRunAgain(0, 5, 0)) << "no size limit";
}

}  // namespace

namespace {

// RunPhase returns true when the body throws nothing. An EConvertError adds two lines, the VCL
// line with class and message and then the red Exception Error line with a code; another exception
// adds only the red line under Line, nothing under Dropped, and under Passed it is rethrown with
// no line.
TEST(Phase, TheExceptionConventionOfAPhase) {
    sim::ScopedVirtualClock clock;
    DiskDevice device("");
    MessageList m;
    EXPECT_TRUE(RunPhase(device, m, "DiskDevice-RandomWrite(SaveLog)", OtherExceptions::Line, [] {}));
    EXPECT_FALSE(RunPhase(device, m, "DiskDevice-RandomWrite(SaveLog)", OtherExceptions::Line,
                          [] { throw EConvertError("bad value"); }));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].Text, "DiskDevice-RandomWrite(SaveLog) VCL Exception Error : EConvertError - bad value");
    EXPECT_EQ(std::string(m[1].Text.c_str()).rfind("DiskDevice-RandomWrite(SaveLog) Exception Error : Error Code : <", 0), 0u);
    EXPECT_EQ(m[1].Colour, ReplyRed);
    m.clear();
    EXPECT_FALSE(RunPhase(device, m, "DiskDevice-SeqRead(SaveLog)", OtherExceptions::Line, [] { throw std::runtime_error("x"); }));
    EXPECT_EQ(m.size(), 1u);
    EXPECT_FALSE(RunPhase(device, m, "DiskDevice-RandomRead(CalData)", OtherExceptions::Dropped, [] { throw std::runtime_error("x"); }));
    EXPECT_EQ(m.size(), 1u) << "the closing phases drop other exceptions";
    // The sequential write's closing phases handle the class library's exceptions and let the
    // others reach the guard around them.
    EXPECT_THROW(RunPhase(device, m, "DiskDevice-SeqWrite(CalData)", OtherExceptions::Passed,
                          [] { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(m.size(), 1u);
    EXPECT_FALSE(RunPhase(device, m, "DiskDevice-SeqWrite(CalData)", OtherExceptions::Passed,
                          [] { throw EConvertError("bad value"); }));
    EXPECT_EQ(m.size(), 3u);
}

}  // namespace

namespace {

// The pieces together on the raw drive: stamped writes through the target handle, then reads of
// the same extents checked sector by sector; a drive that returns one corrupted sector is caught
// at that sector's LBA by its checksum, and the log line shows the command.
TEST_F(CommandIoTest, StampedWritesReadBackFromTheRawDriveAndACorruptedSectorIsCaught) {
    OpenDrive();
    auto device = NewDevice();
    std::vector<uint8_t> write(0x8000, 0xA5), read(0x8000);
    // The stamp puts each sector's LBA big-endian in its first 8 bytes, which the log line below
    // shows as 00 00 00 00 00 00 02 00 for LBA 0x200.
    const StampLayout layout = StampLayout::FromSwitches(1, 0, 1, 1, 0);
    const char* time = "0314092653589";
    // Two extents of 0x8000 bytes, 64 sectors each, at LBAs 0x100 and 0x200, stamped just before
    // each write.
    for (uint64_t lba : {0x100u, 0x200u}) {
        StampSectors(write.data(), 0x8000, 512, lba, layout, time);
        ASSERT_TRUE(TransferAt(handle_, true, write.data(), lba * 512, 0x8000, lba, kRandomWriteTexts, messages_, errorText_).ok);
    }
    sim::Fault corrupt;
    corrupt.kind = "corrupt";
    corrupt.lbaFirst = corrupt.lbaLast = 0x207;
    // Added after the writes, so it alters the read of sector 0x207, the eighth of the second
    // extent, and not the writes.
    Machine().FindDisk(0)->Drive().Faults().Add(corrupt);

    const StampChecks checks = StampChecks::FromSwitches(1, 1, 0, 0, false, nullptr);
    StampCounts counts;
    ASSERT_TRUE(TransferAt(handle_, false, read.data(), 0x100 * 512, 0x8000, 0x100, kReadTexts, messages_, errorText_).ok);
    // The first extent, 0x100 to 0x13F, does not include 0x207, so its check finds nothing.
    EXPECT_FALSE(CheckSectors(read.data(), 0x8000, 512, 0x100, checks, counts).Failed());
    const FileTransfer t = TransferAt(handle_, false, read.data(), 0x200 * 512, 0x8000, 0x200, kReadTexts, messages_, errorText_);
    ASSERT_TRUE(t.ok);
    const StampVerdict v = CheckSectors(read.data(), 0x8000, 512, 0x200, checks, counts);
    HiTimer testTimer;
    // The verdict becomes ChecksumError and one line naming the failing sector and the command's
    // start LBA.
    EXPECT_EQ(EndOnStampFailure(*device, messages_, v, 0x200, read.data(), 512, nullptr, testTimer, false, nullptr, 0x8000),
              ResultRow::ChecksumError);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].Text, "CheckSum Compare Error - Lba = 0x207 (Start Lba = 0x200)");

    device->LbaText = "200";
    // Fields: LBA text, requested and transferred lengths in sectors, 0x8000 / 512 = 0x40, the
    // first 8 bytes of the buffer, the last 8 with the final two taken from the read buffer rather
    // than fixed, and an empty time.
    EXPECT_EQ(BuildCommandLogLine(*device, read.data(), 0x8000, t.transferred, 512, ""),
              "200 , 40 , 40 , 00 00 00 00 00 00 02 00  , A5 A5 A5 A5 A5 A5 " +
                  Format("%.2X %.2X  , ", read[0x7FFE], read[0x7FFF]));
}

}  // namespace
