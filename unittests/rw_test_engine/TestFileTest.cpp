// The test file: its creation and sizing table, the free-space line, and the marker that tells
// our files from the user's.
#include <gtest/gtest.h>

#include <algorithm>

#include "EngineFixture.h"

namespace engine_test {
namespace {

// The single test file path used by every case. SizingTable deletes it at the start of each row,
// so one row's file never leaks into the next.
constexpr const char* kFile = "C:\\Test.tmp";
// PrepareTestFile always writes this as its first line. It reports 1048576 bytes free on C:, and
// the refusals in the sizing table are measured against that figure.
const std::string kFreeLine = "Disk C:\\ free size = 1048576 (Bytes) : 1 (Mb)";

class PrepareTestFileTest : public EngineTest {
protected:
    // PrepareTestFile reads the size through the pointer as KiB and writes bytes back: 64 in gives
    // 65536 out. So size_ is reloaded from kib before every call. The opened file's handle lands
    // in handle_ for TearDown to close.
    uint8_t Prepare(const AnsiString& name, uint64_t kib, const TestFileRules& rules = {}) {
        size_ = kib;
        return CommandRunner::PrepareTestFile(*device_, lines_, &handle_, name, &size_, 0, 3, "SeqWrite", rules);
    }
    // Tests also call this themselves to close the file before SizeOf or ReadBytes inspect it.
    // Resetting the handle keeps gtest's own TearDown afterwards from closing it a second time.
    void TearDown() override {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // AnsiString::Pos is 1-based and returns 0 when the text is absent. Comparing with 1 therefore
    // counts only lines that begin with "File Size = ".
    bool HasSizeLine() const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [](const _MESSAGE_REPLY& l) { return l.Text.Pos("File Size = ") == 1; });
    }
    MessageList lines_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
};

struct SizingCase {
    const char* name;
    // The two fields below are each checked only in some rows. finalBytes is compared with size_
    // only when result is ExecutionPass, and with the file on disk in every row except a refused
    // new file.
    int64_t existingBytes;  // -1: no file
    uint64_t wantedKiB;
    uint8_t result;
    uint64_t finalBytes;    // the size variable and the file afterwards
    // The table shows no size line when an existing file already has the wanted size, and none
    // when the request is refused.
    bool sizeLine;
};

TEST_F(PrepareTestFileTest, SizingTable) {
    // Limits follow the 1048576 free bytes. A new file of 2048 KiB (2097152 bytes) is refused. An
    // existing 65536-byte file may grow to 65536 + 1048576 = 1114112 bytes: 1056 KiB = 1081344
    // passes, while 1152 KiB = 1179648 is refused and the file keeps its 65536 bytes.
    const SizingCase cases[] = {
        {"new, size wanted", -1, 64, ResultRow::ExecutionPass, 65536, true},
        {"new, no size: all free space", -1, 0, ResultRow::ExecutionPass, kVolumeFree, true},
        {"new, more than free", -1, 2048, ResultRow::DiskSizeIsNotEnough, 0, false},
        {"existing of the wanted size", 65536, 64, ResultRow::ExecutionPass, 65536, false},
        {"existing, shrunk", 131072, 64, ResultRow::ExecutionPass, 65536, true},
        {"existing, grown within free + existing", 65536, 1024 + 32, ResultRow::ExecutionPass, 1081344, true},
        {"existing, beyond free + existing", 65536, 1024 + 128, ResultRow::DiskSizeIsNotEnough, 65536, false},
        {"existing, no size: kept", 65536, 0, ResultRow::ExecutionPass, 65536, true},
        {"existing empty, no size: all free space", 0, 0, ResultRow::ExecutionPass, kVolumeFree, true},
    };
    for (const SizingCase& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(kFile);
        lines_.clear();
        if (c.existingBytes >= 0) {
            // Rows with an existing file start from existingBytes bytes of 'u'. A size of 0 gives
            // an empty file, which is treated like a new one and takes all free space.
            ASSERT_TRUE(WriteBytes(kFile, std::string(c.existingBytes, 'u')));
        }
        EXPECT_EQ(Prepare(kFile, c.wantedKiB), c.result);
        ASSERT_FALSE(lines_.empty());
        // Whatever the outcome, the red free-space line comes first and the exist / not-exist line
        // second.
        EXPECT_EQ(Texts(lines_)[0], kFreeLine);
        EXPECT_EQ(lines_[0].Colour, ReplyRed);
        EXPECT_EQ(Texts(lines_)[1], c.existingBytes >= 0 ? "File exist ! " : "File do not exist ! ");
        EXPECT_EQ(HasSizeLine(), c.sizeLine);
        if (c.result == ResultRow::ExecutionPass) {
            EXPECT_EQ(size_, c.finalBytes);
        }
        // The handle must be closed before SizeOf reads the file. A refused existing file must
        // still have its old size, while a refused new file must not exist at all.
        TearDown();
        if (c.existingBytes < 0 && c.result != ResultRow::ExecutionPass) {
            EXPECT_FALSE(Exists(kFile)) << "refused before anything is created";
            EXPECT_EQ(Texts(lines_).back(), "Disk size is not enough !");
        } else {
            EXPECT_EQ(SizeOf(kFile), c.finalBytes);
        }
    }
}

TEST_F(PrepareTestFileTest, LinesOfANewFile) {
    // The name's surrounding spaces are trimmed, as the Create File line shows. 65536 bytes are
    // 128 sectors of 512, printed again in hex as 0x80, and 0 Mb because the megabyte figure is
    // truncated.
    EXPECT_EQ(Prepare(" C:\\Test.tmp ", 64), ResultRow::ExecutionPass);
    const std::vector<std::string> expected{
        kFreeLine, "File do not exist ! ", "Create File : C:\\Test.tmp",
        "File Size = 65536 (Bytes) : 0 (Mb) : 128 (Sectors) : 0x80 (Sectors)"};
    EXPECT_EQ(Texts(lines_), expected);
    EXPECT_EQ(lines_[1].Colour, ReplyAqua);
    EXPECT_EQ(lines_[3].Colour, ReplyAqua);
}

TEST_F(PrepareTestFileTest, NamesOutsideTheVolumeFormGiveZeroWithoutALine) {
    // A name without a drive letter and colon, including the empty one, is rejected before the
    // free-space line is even written.
    for (const char* name : {"Test.tmp", ":x", "ab:c", ""}) {
        EXPECT_EQ(Prepare(name, 64), ResultRow::ExecutionFail) << name;
        EXPECT_TRUE(lines_.empty()) << name;
    }
}

TEST_F(PrepareTestFileTest, AFailingFreeSpaceQueryCountsZero) {
    // Q: is of the volume form, but no volume has that letter.
    EXPECT_EQ(Prepare("Q:\\Test.tmp", 64), ResultRow::DiskSizeIsNotEnough);
    EXPECT_EQ(Texts(lines_)[0], "Disk Q:\\ free size = 0 (Bytes) : 0 (Mb)");
}

TEST_F(PrepareTestFileTest, AnUnresizableFileGivesZero) {
    // C: carries a disk-full fault from offset 4096, so growing the new file to 65536 bytes fails.
    // The call ends with a red resize-error line and ExecutionFail.
    UseMachine(EngineMachine().VolumeFault('C', [] {
        sim::Fault fault;
        fault.kind = "disk-full";
        fault.error = 112;
        fault.offsetFirst = 4096;
        return fault;
    }()));
    EXPECT_EQ(Prepare(kFile, 64), ResultRow::ExecutionFail);
    EXPECT_EQ(Texts(lines_).back(), "Resize file error !");
    EXPECT_EQ(lines_.back().Colour, ReplyRed);
}

TEST_F(PrepareTestFileTest, AUsersFileReadAsItIsNeverResized) {
    ASSERT_TRUE(WriteBytes(kFile, "user data"));
    TestFileRules rules;
    rules.keepAsIs = true;
    // With keepAsIs the user's 9-byte file is opened untouched. size_ reports its real 9 bytes
    // instead of the 64 KiB asked for.
    EXPECT_EQ(Prepare(kFile, 64, rules), ResultRow::ExecutionPass);
    EXPECT_EQ(size_, 9u);
    TearDown();
    EXPECT_EQ(ReadBytes(kFile), "user data");
}

TEST_F(PrepareTestFileTest, TheMarkerComesJustBeforeANewFile) {
    TestFileRules rules;
    rules.writeMarker = true;
    // 2048 KiB exceeds the 1 MiB free, so this call is refused and no marker file may appear. The
    // second call then succeeds and the file carries the marker.
    EXPECT_EQ(Prepare(kFile, 2048, rules), ResultRow::DiskSizeIsNotEnough);
    EXPECT_FALSE(Exists(MarkerPathOf(kFile).c_str())) << "nothing is created before the refusal";

    EXPECT_EQ(Prepare(kFile, 64, rules), ResultRow::ExecutionPass);
    EXPECT_TRUE(CarriesOurMarker(kFile));
}

TEST_F(PrepareTestFileTest, AMarkerThatCannotBeWrittenRefusesTheFile) {
    sim::Fault fault;
    fault.kind = "file-open-error";
    fault.error = 5;
    // remaining = 1 makes only the next file open fail, which is the marker's open. The refusal
    // names the marker path and leaves the test file uncreated, showing the marker is written
    // first.
    fault.remaining = 1;
    UseMachine(EngineMachine().VolumeFault('C', fault));
    TestFileRules rules;
    rules.writeMarker = true;
    EXPECT_EQ(Prepare(kFile, 64, rules), ResultRow::UnableToWriteFile);
    EXPECT_EQ(Texts(lines_).back(), "Unable To Write File : C:\\Test.tmp.rwtest");
    EXPECT_FALSE(Exists(kFile));
}

TEST(Marker, NamesItsFileOnly) {
    // Without the fixture, this test installs its own virtual clock and simulated machine for the
    // marker calls.
    sim::ScopedVirtualClock clock;
    sim::ScopedMachine machine(EngineMachine().Build());
    EXPECT_FALSE(CarriesOurMarker(kFile));
    ASSERT_TRUE(WriteTestFileMarker(kFile));
    EXPECT_TRUE(CarriesOurMarker(kFile));
    EXPECT_TRUE(CarriesOurMarker("c:\\test.TMP")) << "volume paths ignore case";
    // A file of that name whose text is not our marker proves nothing.
    ASSERT_TRUE(WriteBytes("C:\\Other.tmp.rwtest", "something else\r\nC:\\Other.tmp\r\n"));
    EXPECT_FALSE(CarriesOurMarker("C:\\Other.tmp"));
}

TEST(Names, TrimmingAndTheVolumeForm) {
    // Trimming removes spaces, tabs, CR, LF and the 0x7f byte from both ends; a name of only
    // spaces becomes empty.
    EXPECT_EQ(TrimTestName(" \t Test.tmp \r\n\x7f"), "Test.tmp");
    EXPECT_EQ(TrimTestName("   "), "");
    // The volume form is one letter then a colon, with or without a backslash after it. A longer
    // prefix, a colon elsewhere, or no colon all fail.
    EXPECT_TRUE(IsVolumeForm("D:\\t.bin"));
    EXPECT_TRUE(IsVolumeForm("C:x.tmp"));
    EXPECT_FALSE(IsVolumeForm("ab:c"));
    EXPECT_FALSE(IsVolumeForm("Test:1.tmp"));
    EXPECT_FALSE(IsVolumeForm(":x"));
    EXPECT_FALSE(IsVolumeForm("Test.tmp"));
}

}  // namespace
}  // namespace engine_test
