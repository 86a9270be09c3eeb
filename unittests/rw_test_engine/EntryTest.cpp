// The shared half of the four entry points: the target choice, its size, its opening and its
// clean-up, and the safety of a file that is not ours.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace engine_test {
namespace {

// What a body was given.
struct Seen {
    // Counts the body's calls; it stays 0 whenever the entry point stops before reaching the body.
    int calls = 0;
    bool bothHandlesValid = false;
    // True when the body works on the device handle itself, which the test below expects exactly
    // when no test file is in use.
    bool targetIsDevice = false;
    uint32_t sectorSize = 0;
    uint64_t targetBytes = 0;
    bool onTestFile = false;
    std::string testFile;
    // Filled only for a test file. It is read while the body runs, so it shows what the file held
    // at that moment, not after clean-up.
    std::string fileBytesDuringTest;
};

// Builds a bare fault of the given kind. Its remaining count defaults to -1, as OpenFault's does.
sim::Fault Kind(const char* kind, int64_t remaining = -1) {
    sim::Fault fault;
    fault.kind = kind;
    fault.remaining = remaining;
    return fault;
}

// Drives the shared entry path with a recording body in place of a real read or write loop. This
// shows what the entry point chose and handed over before any medium command.
class EntryTest : public EngineTest {
protected:
    // Sets the file name and size, clears seen_, and returns what Run returns. That is the body's
    // `result` when the body ran, or the row of whatever stopped Run first.
    uint8_t RunEntry(const CommandRunner::EntryPoint& entry, const char* name, int64_t kib = 0,
                     uint8_t result = ResultRow::ExecutionPass) {
        params_.testFileName = name;
        params_.testFileKiB = kib;
        seen_ = Seen();
        // `result` is captured by value, so each call's body returns the value given to that call.
        return CommandRunner::Run(*device_, drive_, params_, reply_, entry, [this, result](TestRun& run) {
            ++seen_.calls;
            seen_.bothHandlesValid =
                run.targetHandle != INVALID_HANDLE_VALUE && run.deviceHandle != INVALID_HANDLE_VALUE;
            seen_.targetIsDevice = run.targetHandle == run.deviceHandle;
            seen_.sectorSize = run.sectorSize;
            seen_.targetBytes = run.targetBytes;
            seen_.onTestFile = run.onTestFile;
            seen_.testFile = run.testFile.c_str();
            if (run.onTestFile) seen_.fileBytesDuringTest = ReadBytes(seen_.testFile);
            return result;
        });
    }
    PARAM_LIST params_;
    Seen seen_;
};

// ---- the target choice ----

struct ChoiceCase {
    const char* name;
    const char* testFile;   // empty: the raw drive
};

// Every name runs through one read and one write entry point. The answers must match for both.
TEST_F(EntryTest, ChoiceOfTheTargetForReadAndWrite) {
    const ChoiceCase cases[] = {
        {"", ""},
        {"  \t ", ""},
        {"D:\\t.bin", "D:\\t.bin"},        // used unchanged, although D: lies on another disk
        {" Test.tmp ", "C:\\Test.tmp"},    // the disk's first volume, trimmed
        {"ab:c", "C:\\ab:c"},              // the first colon is not the second character
    };
    for (const CommandRunner::EntryPoint* entry : {&CommandRunner::SeqReadEntry, &CommandRunner::RandomWriteEntry}) {
        for (const ChoiceCase& c : cases) {
            SCOPED_TRACE(std::string(entry->testName) + " \"" + c.name + "\"");
            reply_.messages.clear();
            EXPECT_EQ(RunEntry(*entry, c.name, 64), ResultRow::ExecutionPass);
            EXPECT_EQ(seen_.calls, 1);
            EXPECT_TRUE(seen_.bothHandlesValid);
            EXPECT_EQ(seen_.testFile, c.testFile);
            EXPECT_EQ(seen_.onTestFile, *c.testFile != '\0');
            EXPECT_EQ(seen_.targetIsDevice, !seen_.onTestFile);
            EXPECT_EQ(seen_.sectorSize, 512u);
            // 64 KiB gives 65536 bytes for a test file. The raw drive of disk 0 has 1 << 20
            // sectors of 512 bytes, which is 512 MiB.
            EXPECT_EQ(seen_.targetBytes, seen_.onTestFile ? 65536 : kDriveSectors * 512);
            ASSERT_GE(reply_.messages.size(), 1u);
            // Each run here ends its messages with a blank line of two spaces.
            EXPECT_EQ(Texts(reply_.messages).back(), "  ");
            if (seen_.onTestFile) {
                EXPECT_FALSE(Exists(c.testFile)) << "our test file is deleted";
                EXPECT_FALSE(Exists(MarkerPathOf(c.testFile).c_str())) << "and then its marker";
            }
        }
    }
}

// Disk 2 holds no volume in EngineMachine. A read still runs, on the raw drive, even though a file
// name was given.
TEST_F(EntryTest, ADiskWithoutAVolumeIsReadRawAndNotWritten) {
    drive_ = DriveValues(2);
    EXPECT_EQ(RunEntry(CommandRunner::RandomReadEntry, "Test.tmp"), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.calls, 1);
    EXPECT_FALSE(seen_.onTestFile);
    EXPECT_EQ(seen_.targetBytes, kDriveSectors * 512);

    // The write entry points fail on that disk without calling the body and without adding any
    // message.
    for (const CommandRunner::EntryPoint* entry : {&CommandRunner::SeqWriteEntry, &CommandRunner::RandomWriteEntry}) {
        reply_.messages.clear();
        EXPECT_EQ(RunEntry(*entry, "Test.tmp"), ResultRow::ExecutionFail);
        EXPECT_EQ(seen_.calls, 0);
        EXPECT_TRUE(reply_.messages.empty());
    }
}

// ---- the size of the raw drive ----

TEST_F(EntryTest, TheRawDriveIsSizedByIdentifyWithItsOwnSectorSize) {
    // 1 << 17 sectors of 4096 bytes is again 512 MiB. The sector size comes from the drive, not
    // from an assumed 512.
    sim::DriveConfig drive;
    drive.sectors = 1 << 17;
    drive.logicalSectorSize = 4096;
    UseMachine(EngineMachine(drive));
    EXPECT_EQ(RunEntry(CommandRunner::RandomReadEntry, ""), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.sectorSize, 4096u);
    EXPECT_EQ(seen_.targetBytes, (uint64_t{1} << 17) * 4096);
}

// Only the IDENTIFY opcode 0xEC fails here. The size then comes from the geometry: 65 * 255 * 63 *
// 512 = 534,643,200 bytes.
TEST_F(EntryTest, AFailedIdentifyFallsBackOnTheGeometry) {
    sim::Fault identify = Kind("ata-error");
    identify.opcode = 0xEC;
    UseMachine(EngineMachine().DiskFault(0, identify));
    EXPECT_EQ(RunEntry(CommandRunner::SeqReadEntry, ""), ResultRow::ExecutionPass);
    // 255 heads x 63 sectors per track x 65 whole cylinders of 512-byte sectors.
    EXPECT_EQ(seen_.targetBytes, uint64_t{65} * 255 * 63 * 512);
    const std::vector<std::string> texts = Texts(reply_.messages);
    ASSERT_GE(texts.size(), 3u);
    // The fallback adds a yellow warning followed by two blank lines, so the warning is third from
    // the end.
    EXPECT_EQ(texts[texts.size() - 3], "Get Disk Total Sectors Fail ! Use Windows Disk Size for Access.");
    EXPECT_EQ(reply_.messages[texts.size() - 3].Colour, ReplyYellow);
    EXPECT_EQ(texts[texts.size() - 2], "  ");
    EXPECT_EQ(texts.back(), "  ");
}

// ---- failures before the body ----

TEST_F(EntryTest, OpenFailuresAndCancels) {
    // Every open on disk 0 fails from here on. A bare name needs the volume look-up, which fails
    // first with ExecutionFail. An absolute path skips the look-up and fails at the open with
    // OpenDeviceFailed, and no file is left behind.
    UseMachine(EngineMachine().DiskFault(0, OpenFault()));
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp"), ResultRow::ExecutionFail)
        << "the volume look-up fails first";
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "C:\\Test.tmp"), ResultRow::OpenDeviceFailed);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_EQ(RunEntry(CommandRunner::SeqReadEntry, ""), ResultRow::OpenDeviceFailed);

    // With the cancel set before the call, both the look-up path and the raw path return
    // UserCancel. The body is never reached.
    device_->Abort();
    EXPECT_EQ(RunEntry(CommandRunner::RandomReadEntry, "Test.tmp"), ResultRow::UserCancel)
        << "a cancel during the look-up is a cancel";
    EXPECT_EQ(RunEntry(CommandRunner::SeqWriteEntry, ""), ResultRow::UserCancel);
    EXPECT_EQ(seen_.calls, 0);
}

// The geometry request fails, and this happens before the test file is made: neither the file nor
// its marker exists afterwards.
TEST_F(EntryTest, AFailedGeometryGivesElevenAndCreatesNothing) {
    sim::Fault geometry = Kind("ioctl");
    geometry.ioctl = 0x70000;
    geometry.error = 1;
    UseMachine(EngineMachine().DiskFault(0, geometry));
    EXPECT_EQ(RunEntry(CommandRunner::SeqWriteEntry, "Test.tmp", 64), ResultRow::GetDiskGeometryFailed);
    EXPECT_EQ(seen_.calls, 0);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

TEST_F(EntryTest, ASectorSizeThatCannotBeOneGivesEleven) {
    // Each size is zero, below 512 or not a power of two. Every one is refused with
    // GetDiskGeometryFailed before the body runs.
    for (uint32_t bytes : {0u, 256u, 520u, 3072u}) {
        sim::Geometry geometry;
        geometry.cylinders = 65;
        geometry.bytesPerSector = bytes;
        UseMachine(EngineMachine().DiskGeometry(0, geometry));
        EXPECT_EQ(RunEntry(CommandRunner::SeqWriteEntry, "Test.tmp", 64), ResultRow::GetDiskGeometryFailed) << bytes;
        EXPECT_EQ(seen_.calls, 0);
        EXPECT_FALSE(Exists("C:\\Test.tmp"));
    }
}

TEST_F(EntryTest, PassThroughNeedsTheRawDriveWith512ByteSectors) {
    // Pass-through is refused for a test file, with a red message and no file created. It runs on
    // the raw drive with 512-byte sectors, and it is refused again on a drive with 4096-byte
    // sectors.
    params_.usePassThrough = 1;
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp", 64), ResultRow::ParameterListError);
    EXPECT_EQ(Texts(reply_.messages).back(), "Parameter List Error : pass-through with a test file");
    EXPECT_EQ(reply_.messages.back().Colour, ReplyRed);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));

    EXPECT_EQ(RunEntry(CommandRunner::RandomReadEntry, ""), ResultRow::ExecutionPass);

    sim::DriveConfig drive;
    drive.sectors = 1 << 17;
    drive.logicalSectorSize = 4096;
    UseMachine(EngineMachine(drive));
    reply_.messages.clear();
    EXPECT_EQ(RunEntry(CommandRunner::SeqWriteEntry, ""), ResultRow::ParameterListError);
    EXPECT_EQ(Texts(reply_.messages).back(), "Parameter List Error : pass-through with 4096-byte sectors");
    EXPECT_EQ(seen_.calls, 0);
}

TEST_F(EntryTest, TheTestFilesRefusalsLeaveNothingBehind) {
    // 2048 KiB is twice the 1 MiB of free space on every volume, so the file is refused and
    // nothing is left behind.
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp", 2048), ResultRow::DiskSizeIsNotEnough);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

TEST_F(EntryTest, AnExceptionOfTheBodyIsReportedAndTheFileStillGoes) {
    params_.testFileName = "Test.tmp";
    params_.testFileKiB = 64;
    // The body throws instead of returning. Run reports ExceptionOccur with two error lines and
    // still deletes the test file.
    const uint8_t result = CommandRunner::Run(*device_, drive_, params_, reply_, CommandRunner::RandomWriteEntry,
                                              [](TestRun&) -> uint8_t { throw Exception("boom"); });
    EXPECT_EQ(result, ResultRow::ExceptionOccur);
    const std::vector<std::string> texts = Texts(reply_.messages);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "CommandRunner-RandomWrite VCL Exception Error : Exception - boom");
    EXPECT_EQ(texts.back().rfind("CommandRunner-RandomWrite Exception Error : ", 0), 0u);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
}

// ---- a file that is not ours ----

class UsersFileTest : public EntryTest {
protected:
    // The file is written without our marker, so the entry points must treat it as the user's.
    void SetUp() override { ASSERT_TRUE(WriteBytes(kPath, kBytes)); }
    static constexpr const char* kPath = "C:\\Test.tmp";
    // 4096 bytes of 'U' plus the text, 4115 bytes in all. It is larger than the "tiny" file below
    // and smaller than the 64 KiB asked for.
    const std::string kBytes = std::string(4096, 'U') + "the user's own data";
};

TEST_F(UsersFileTest, SurvivesEveryEntryPointByteForByte) {
    using Entry = uint8_t (*)(DiskDevice&, const TestDrive&, const PARAM_LIST&, REPLY_LIST&);
    const std::pair<Entry, bool> entries[] = {{CommandRunner::SeqRead, false},
                                              {CommandRunner::SeqWrite, true},
                                              {CommandRunner::RadnomRead, false},
                                              {CommandRunner::RandomWrite, true}};
    // Three spellings of the same file: a bare name, a full path, and a lowercase drive letter
    // with an uppercase name and surrounding blanks.
    for (const char* name : {"Test.tmp", "C:\\Test.tmp", " c:\\TEST.tmp "}) {
        for (const auto& [entry, writes] : entries) {
            reply_.messages.clear();
            params_.testFileName = name;
            params_.testFileKiB = 64;
            const uint8_t result = entry(*device_, drive_, params_, reply_);
            // Only the write tests are checked for their refusal, which is a red "Test File
            // Exists" line. For every entry point the user's bytes stay unchanged and no marker is
            // made.
            if (writes) {
                EXPECT_EQ(result, ResultRow::OperationIsNotAllowedInCurrentState) << name;
                EXPECT_EQ(Texts(reply_.messages).back().rfind("Test File Exists : ", 0), 0u) << name;
                EXPECT_EQ(reply_.messages.back().Colour, ReplyRed);
            }
            EXPECT_EQ(ReadBytes(kPath), kBytes) << name;
            EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
        }
    }
}

TEST_F(UsersFileTest, AReadTestReadsItAsItIs) {
    // The read test asks for 64 KiB but reads the user's 4115 bytes at their own size. The file is
    // unchanged during the body and after it.
    EXPECT_EQ(RunEntry(CommandRunner::RandomReadEntry, "Test.tmp", 64), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.targetBytes, kBytes.size()) << "its own size, not resized";
    EXPECT_EQ(seen_.fileBytesDuringTest, kBytes);
    EXPECT_EQ(ReadBytes(kPath), kBytes);
}

TEST_F(UsersFileTest, ATinyFileIsTooSmallToRead) {
    // A 4-byte file is refused as too small. It is neither read by the body nor removed.
    ASSERT_TRUE(WriteBytes(kPath, "tiny"));
    EXPECT_EQ(RunEntry(CommandRunner::SeqReadEntry, "Test.tmp"), ResultRow::DiskSizeIsNotEnough);
    EXPECT_EQ(seen_.calls, 0);
    EXPECT_EQ(ReadBytes(kPath), "tiny");
}

// ---- a leftover of our own ----

TEST_F(EntryTest, ALeftoverWithOurMarkerIsReusedAndRemoved) {
    // An 8 KiB leftover that carries our marker counts as ours. It is resized to the 64 KiB asked
    // for, then removed together with its marker.
    ASSERT_TRUE(WriteBytes("C:\\Test.tmp", std::string(8192, 'L')));
    ASSERT_TRUE(WriteTestFileMarker("C:\\Test.tmp"));
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp", 64), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.targetBytes, 65536u) << "resized like any file of ours";
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

TEST_F(EntryTest, AStaleMarkerDoesNotBlock) {
    // A marker with no file beside it does not block the test. Both are gone after the run.
    ASSERT_TRUE(WriteBytes("C:\\Test.tmp.rwtest", "left from a crash"));
    EXPECT_EQ(RunEntry(CommandRunner::SeqWriteEntry, "Test.tmp", 64), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.calls, 1);
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

TEST_F(EntryTest, AFailedDeletionKeepsTheMarkerForTheNextRun) {
    // Only the first deletion fails, so the first run leaves the file with its marker still on it.
    // The second run takes that file as its own leftover and removes both.
    UseMachine(EngineMachine().VolumeFault('C', Kind("file-delete-error", 1)));
    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp", 64), ResultRow::ExecutionPass);
    EXPECT_TRUE(Exists("C:\\Test.tmp"));
    EXPECT_TRUE(CarriesOurMarker("C:\\Test.tmp"));

    EXPECT_EQ(RunEntry(CommandRunner::RandomWriteEntry, "Test.tmp", 64), ResultRow::ExecutionPass);
    EXPECT_EQ(seen_.calls, 1) << "the leftover does not block the next test";
    EXPECT_FALSE(Exists("C:\\Test.tmp"));
    EXPECT_FALSE(Exists("C:\\Test.tmp.rwtest"));
}

}  // namespace
}  // namespace engine_test
