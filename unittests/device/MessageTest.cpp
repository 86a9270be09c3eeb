// The result table, message lists, the system error text and the exception convention.
#include <cstring>
#include <stdexcept>

#include "support/DeviceFixture.h"
#include "device/Message.h"

namespace device_test {
namespace {

// Every row is checked: its Index must equal its position, its Message must be non-empty and its
// Code must be exactly four characters. Both inner loops scan from the terminator to the field's
// sizeof, so every byte after the text must be zero, not only the first one.
TEST(ResultMessageTable, EveryRowIsItsOwnIndexWithAFourCharacterCode) {
    // The count is pinned first, so a table that gains or loses a row fails here before any row
    // check runs.
    ASSERT_EQ(ResultMessageCount, 207);
    for (int row = 0; row < ResultMessageCount; ++row) {
        const _RESULT_MESSAGE& r = ResultMessageTable[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(r.Index, row);
        EXPECT_GT(std::strlen(r.Message), 0u);
        EXPECT_EQ(std::strlen(r.Code), 4u);
        // NUL-terminated with the rest of each field zero.
        for (size_t i = std::strlen(r.Message); i < sizeof r.Message; ++i) ASSERT_EQ(r.Message[i], 0);
        for (size_t i = std::strlen(r.Code); i < sizeof r.Code; ++i) ASSERT_EQ(r.Code[i], 0);
    }
}

// Spot checks compare whole strings at fixed positions, so a row that moves to another index fails
// here even when its own Index field still matches.
TEST(ResultMessageTable, RowsStandAsTheSystemReportsThem) {
    struct Row {
        int row;
        const char* message;
        const char* code;
    };
    const Row rows[] = {
        {0, "Execution Fail", "FF01"},
        {1, "Execution Pass", "0000"},
        {2, "User Cancel", "B000"},
        {10, "Open Device Failed", "F201"},
        {27, "Format Disk Wait Vloume Timeout", "F212"},
        {70, "Save Buffer Data Open File Failed", "F201"},
        {89, "Unable To Save File", "E201"},
        {119, "Exception Occur", "C0FF"},
        {132, "No Primary Or Logical Drive", "C008"},
        {137, "Allocate Temp Buffer Failed", "C00D"},
        {151, "Unable To Save File", "E701"},
        {162, "ScsiPassThrough Command Failed", "F801"},
        {170, "IOCTL_SCSI_PASS_THROUGH_DIRECT - SCSI Status Error", "F907"},
        {171, "Patton Not Found!", "0E01"},
        {178, "Get Hardware Model and Version Failed", "C013"},
        {205, "EEPROM Manufactur Area Data Shift", "E00B"},
        {206, "Work Order Number Not Match", "D01C"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_STREQ(ResultMessageTable[r.row].Message, r.message);
        EXPECT_STREQ(ResultMessageTable[r.row].Code, r.code);
    }
}

// Each listed pair shares one code but carries different texts, e.g. rows 10 and 70 both carry
// F201 ("Open Device Failed" and "Save Buffer Data Open File Failed").
TEST(ResultMessageTable, RepeatedCodesBelongToDifferentMessages) {
    const int pairs[][2] = {{10, 70}, {110, 113}, {56, 181}, {123, 182}, {48, 162}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p[0]);
        EXPECT_STREQ(ResultMessageTable[p[0]].Code, ResultMessageTable[p[1]].Code);
        EXPECT_STRNE(ResultMessageTable[p[0]].Message, ResultMessageTable[p[1]].Message);
    }
    // And no other code repeats.
    int repeats = 0;
    // Each unordered pair with a < b is compared once, which is 207·206/2 = 21,321 comparisons.
    // Exactly 5 equal pairs means only the five listed pairs repeat; a code shared by three rows
    // would add three pairs.
    for (int a = 0; a < ResultMessageCount; ++a)
        for (int b = a + 1; b < ResultMessageCount; ++b)
            repeats += std::strcmp(ResultMessageTable[a].Code, ResultMessageTable[b].Code) == 0;
    EXPECT_EQ(repeats, 5);
}

// An empty vector adds nothing, so the list keeps its one earlier entry. The three lines are then
// appended after it, in order and all red, and the vector comes back empty.
TEST(AddReplies, AppendsEveryLineInOneColourAndEmptiesTheLines) {
    MessageList replies{{"earlier", ReplyWhite}};
    std::vector<std::string> lines;
    DiskDevice::AddReplies(replies, lines, ReplyRed);
    EXPECT_EQ(replies.size(), 1u);

    lines = {"SCSI Status : Check Condition", "Sense Information : ", "  raw"};
    DiskDevice::AddReplies(replies, lines, ReplyRed);
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(replies[1].Text, "SCSI Status : Check Condition");
    EXPECT_EQ(replies[3].Text, "  raw");
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(replies[i].Colour, ReplyRed);
}

// The text has the form "Error Code : <n> -- system text" with the message's trailing line break
// removed. The number is printed as a signed 32-bit decimal: 0xDEAD is 57005, and 0x80070005
// (2,147,942,405) minus 2^32 gives -2147024891.
TEST(LastErrorText, NamesTheNumberAndTheSystemTextWithoutItsLineBreak) {
    struct Case {
        DWORD error;
        const char* text;
    };
    const Case cases[] = {
        {2, "Error Code : <2> -- The system cannot find the file specified."},
        // A number without a system message ends after the separator.
        {0xDEAD, "Error Code : <57005> -- "},
        // The number is shown signed.
        {0x80070005u, "Error Code : <-2147024891> -- "},
    };
    for (const Case& c : cases) {
        // The last error is set before each call because LastErrorText reads it; the GetLastError
        // check that follows shows the call leaves it unchanged.
        SetLastError(c.error);
        EXPECT_EQ(DiskDevice::LastErrorText(), c.text);
        // Reading the text leaves the thread's last error as it was.
        EXPECT_EQ(GetLastError(), c.error);
    }
}

class ExceptionConventionTest : public DeviceTest {};

// A class-library exception thrown in the body makes Guarded return 119, the "Exception Occur"
// row. It adds two red lines, both prefixed with the phase tag: first the exception's class name
// and message, then the system text for the last error (5). LastError keeps the second line and
// ErrorText keeps the bare system text.
TEST_F(ExceptionConventionTest, ClassLibraryExceptionGivesTwoRedLines) {
    auto device = NewDevice();
    MessageList replies;
    SetLastError(5);
    const uint8_t result = device->Guarded(replies, "DiskDevice-Test(Phase)", []() -> uint8_t {
        throw EConvertError("'x' is not a valid integer value");
    });
    EXPECT_EQ(result, 119);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].Text,
              "DiskDevice-Test(Phase) VCL Exception Error : EConvertError - 'x' is not a valid integer value");
    EXPECT_EQ(replies[1].Text, "DiskDevice-Test(Phase) Exception Error : Error Code : <5> -- Access is denied.");
    EXPECT_EQ(replies[0].Colour, ReplyRed);
    EXPECT_EQ(replies[1].Colour, ReplyRed);
    EXPECT_EQ(device->LastError.Text, replies[1].Text);
    EXPECT_EQ(device->ErrorText, "Error Code : <5> -- Access is denied.");
}

// ReportException is called while a non-class-library exception is being handled. It adds only the
// system-error line and returns the row it was given (72).
TEST_F(ExceptionConventionTest, OtherExceptionGivesOnlyTheSystemErrorLine) {
    auto device = NewDevice();
    MessageList replies;
    SetLastError(2);
    uint8_t result = 0;
    try {
        throw std::runtime_error("not a class-library exception");
    } catch (...) {
        result = device->ReportException(replies, "CommandRunner-SeqWrite", 72);
    }
    EXPECT_EQ(result, 72);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Text,
              "CommandRunner-SeqWrite Exception Error : Error Code : <2> -- The system cannot find the file specified.");
    EXPECT_EQ(device->LastError.Colour, ReplyRed);
}

// When the body returns normally, its value is passed through and no line is added.
TEST_F(ExceptionConventionTest, GuardedPassesTheBodysResult) {
    auto device = NewDevice();
    MessageList replies;
    EXPECT_EQ(device->Guarded(replies, "DiskDevice-Test", [] { return uint8_t{1}; }), 1);
    EXPECT_TRUE(replies.empty());
}

}  // namespace
}  // namespace device_test
