// The command log: its file (CR LF, flushed, emptied at open) and its line (tail kept inside the
// buffer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/DeviceFixture.h"
#include "rw_test_engine/CommandLog.h"
#include "rw_test_engine/SectorStamp.h"

namespace {

// ReadBack lets a test see what a log file holds on the simulated machine.
class CommandLogTest : public device_test::DeviceTest {
protected:
    std::unique_ptr<DiskDevice> device_ = NewDevice();

    // The whole content of a file of the simulated machine.
    std::string ReadBack(const char* path) {
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // 4096 bytes is room enough for the short logs here; the string is cut to what ReadFile
        // returned.
        std::string text(4096, '\0');
        DWORD got = 0;
        ReadFile(h, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
        CloseHandle(h);
        text.resize(got);
        return text;
    }
};

// The buffer holds i mod 256, then the stamp at 0x1234 replaces the head of each sector, so the
// first 8 bytes read 00 .. 12 34 and any tail ending on a multiple of 256 reads F8 to FF. Lengths
// print as hex sectors: 0x80000 / 512 = 0x400, 8192 / 512 = 0x10, 4096 / 512 = 8, 0x3000 / 4096 =
// 3.
TEST_F(CommandLogTest, GoldenLinesOfAWriteAndOfShortAndFailedTransfers) {
    std::vector<uint8_t> buffer(0x80000);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i);
    StampSectors(buffer.data(), 0x80000, 512, 0x1234, StampLayout::FromSwitches(1, 0, 0, 0, 0), nullptr);
    device_->LbaText = "1234";
    struct Case {
        const char* name;
        uint32_t length, transferred, sectorSize;
        const char* time;
        const char* line;
    };
    const Case cases[] = {
        {"complete write", 0x80000, 0x80000, 512, "0315142530123",
         "1234 , 400 , 400 , 00 00 00 00 00 00 12 34  , F8 F9 FA FB FC FD FE FF  , 0315142530123"},
        {"failed write: the end of the requested length", 0x80000, 0, 512, "0315142530123",
         "1234 , 400 , 0 , 00 00 00 00 00 00 12 34  , F8 F9 FA FB FC FD FE FF  , 0315142530123"},
        {"short read without replay", 8192, 4096, 512, "",
         "1234 , 10 , 8 , 00 00 00 00 00 00 12 34  , F8 F9 FA FB FC FD FE FF  , "},
        {"4096-byte sectors", 0x3000, 0x3000, 4096, "x", "1234 , 3 , 3 , 00 00 00 00 00 00 12 34  , F8 F9 FA FB FC FD FE FF  , x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildCommandLogLine(*device_, buffer.data(), c.length, c.transferred, c.sectorSize, c.time), c.line) << c.name;
    }
    // The device keeps the last line's fields, here those of the 4096-byte-sector case.
    EXPECT_EQ(device_->LenSectors, 3u);
    EXPECT_EQ(device_->ActLenText, "3");
    EXPECT_EQ(device_->TailBytesText, "F8 F9 FA FB FC FD FE FF ");
}

// The tail is up to 8 bytes ending at the transferred count, or at the requested length when
// nothing moved: 3 of 4 bytes give A0 A1 A2, 5 of 512 give 00 to 04, and a buffer under 8 bytes
// shows whole.
TEST_F(CommandLogTest, CountsBelowEightBytesReadNothingBeforeTheBuffer) {
    // Exactly sized heap buffers, so that a read outside them is a sanitizer error.
    auto four = std::make_unique<uint8_t[]>(4);
    for (int i = 0; i < 4; ++i) four[i] = static_cast<uint8_t>(0xA0 + i);
    device_->LbaText = "0";
    EXPECT_EQ(BuildCommandLogLine(*device_, four.get(), 4, 0, 512, ""), "0 , 0 , 0 , A0 A1 A2 A3  , A0 A1 A2 A3  , ");
    EXPECT_EQ(BuildCommandLogLine(*device_, four.get(), 4, 3, 512, ""), "0 , 0 , 0 , A0 A1 A2 A3  , A0 A1 A2  , ");
    auto sector = std::make_unique<uint8_t[]>(512);
    for (int i = 0; i < 512; ++i) sector[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(BuildCommandLogLine(*device_, sector.get(), 512, 5, 512, ""), "0 , 1 , 0 , 00 01 02 03 04 05 06 07  , 00 01 02 03 04  , ");
    // A count above the buffer is kept inside it.
    EXPECT_EQ(BuildCommandLogLine(*device_, four.get(), 4, 9, 512, ""), "0 , 0 , 0 , A0 A1 A2 A3  , A0 A1 A2 A3  , ");
    EXPECT_EQ(BuildCommandLogLine(*device_, nullptr, 0, 0, 0, ""), "0 , 0 , 0 ,  ,  , ");
}

// A second open on the same path drops the old line, every line ends in CR LF, and both lines are
// in the file before Close.
TEST_F(CommandLogTest, TheFileHoldsEveryLineWithCrLfAndIsEmptiedAtOpen) {
    {
        CommandLog log;
        ASSERT_TRUE(log.Open(1, "C:\\cmd.log"));
        log.Write("old line");
    }
    CommandLog log;
    ASSERT_TRUE(log.Open(1, "C:\\cmd.log"));
    ASSERT_TRUE(log.IsOpen());
    log.Write("1234 , 400 , 400 , 00  , 00  , 0315142530123");
    log.Write("1235 , 1 , 0 , 00  , 00  , ");
    EXPECT_EQ(ReadBack("C:\\cmd.log"), "1234 , 400 , 400 , 00  , 00  , 0315142530123\r\n1235 , 1 , 0 , 00  , 00  , \r\n")
        << "flushed after every line, before the close";
    log.Close();
    EXPECT_FALSE(log.IsOpen());
}

// Open returns true without opening when no log is asked for, with save 0 or 2 or a blank path,
// and false when the file cannot be created in a nonexistent folder; Write on a log that is not
// open is called with nothing expected of it.
TEST_F(CommandLogTest, NoLogAskedForIsNotAFailure) {
    struct Case {
        uint8_t save;
        const char* path;
        bool opens, open;
    };
    const Case cases[] = {
        {1, "", true, false}, {1, "  \t ", true, false}, {0, "C:\\cmd.log", true, false}, {2, "C:\\cmd.log", true, false},
        {1, "C:\\no such folder\\cmd.log", false, false},
    };
    for (const Case& c : cases) {
        CommandLog log;
        EXPECT_EQ(log.Open(c.save, c.path), c.opens) << c.path;
        EXPECT_EQ(log.IsOpen(), c.open) << c.path;
        log.Write("nothing");
    }
}

}  // namespace
