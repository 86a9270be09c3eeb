// S.M.A.R.T.: the attribute rows and the attribute table from a simulated drive's pages, the
// raw-value scaling, the name tables, the failing commands, the path form and the routes.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/OpsFixture.h"
#include "device/SmartNames.h"

namespace ops_test {
namespace {

// Sets worst equal to current, so a row's worst text matches its normalized value unless a test
// overrides it, as the hours attribute does further down; the threshold defaults to 0.
sim::SmartAttribute Attr(uint8_t id, uint64_t raw, uint8_t current = 100, uint8_t threshold = 0) {
    sim::SmartAttribute a;
    a.id = id;
    a.raw = raw;
    a.current = current;
    a.worst = current;
    a.threshold = threshold;
    return a;
}

// Gives the drive 1<<20 sectors and its attributes in the order the data page will list them.
sim::DriveConfig WithAttributes(std::vector<sim::SmartAttribute> attributes) {
    sim::DriveConfig drive;
    drive.sectors = 1 << 20;
    drive.smart = std::move(attributes);
    return drive;
}

// Blank-pads short text to exactly the width and cuts longer text to it: Pad("3", 12) is "3" and
// eleven blanks, and a 14-character text with width 12 keeps only its first 12.
std::string Pad(const std::string& text, size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text.substr(0, width);
}

// One line of the attribute table.
std::string Line(const std::string& id, const std::string& name, const std::string& raw, const std::string& normalized,
                 const std::string& threshold) {
    // Two blanks separate the columns; name, raw and normalized are padded to 40, 12 and 10, while
    // the threshold is given as the code prints it, with its leading blank, and is never padded.
    return id + "  " + Pad(name, 40) + "  " + Pad(raw, 12) + "  " + Pad(normalized, 10) + "  " + threshold;
}

// Every table starts with rule, header, rule and ends with one more rule, so n attributes give n +
// 4 reply lines.
const std::string kRule(77, '=');
const std::string kHeader = "ID  Description                               Raw       Normalized  Threshold";

class SmartTest : public OpsTest {
protected:
    // Defaults are table type 13, scale 256 and platform -1; rows_ is filled by the call, whatever
    // it held before.
    uint8_t Get(int tableType = 13, int scale = 256, int platform = -1) {
        return device_->GetSmartAttributeData(handle_, replies_, route_, rows_, tableType, scale, platform);
    }
    std::vector<_SMART_ATTRIBUTE_DATA> rows_;
};

TEST_F(SmartTest, RowsAndTableFromTheDrivesPages) {
    sim::SmartAttribute hours = Attr(9, 1234, 100);
    hours.worst = 98;
    hours.flags = 0x0032;
    sim::SmartAttribute wear = Attr(233, 254);
    wear.flags = 0x0013;
    wear.vendor = 7;
    // Hours is below no threshold, id 5 sits exactly at its threshold, 187 is below it, 225 is
    // scaled, 100 has no name and 233 carries a state text.
    Use(kSata, WithAttributes({hours, Attr(5, 3, 10, 10), Attr(187, 0, 5, 10), Attr(225, 31), Attr(100, 7), wear}));
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    // Three stale rows that the call must replace rather than append to.
    rows_.resize(3);
    ASSERT_EQ(Get(), ResultRow::ExecutionPass);

    ASSERT_EQ(rows_.size(), 6u);
    const _SMART_ATTRIBUTE_DATA& h = rows_[0];
    EXPECT_EQ(h.Status, 1);
    EXPECT_EQ(h.Id, AnsiString("09"));
    EXPECT_EQ(h.Description, AnsiString(Pad("Power-On Hours Count", 63)));
    // The flags text is decimal: 0x0032 prints as "50", and 0x0013 below prints as "19".
    EXPECT_EQ(h.FlagsText, AnsiString("50"));
    EXPECT_EQ(h.NormalizedText, AnsiString("100       "));
    EXPECT_EQ(h.NormalizedValue, 100);
    EXPECT_EQ(h.WorstText, AnsiString("98"));
    EXPECT_EQ(h.WorstValue, 98);
    EXPECT_EQ(h.RawText, AnsiString("1234        "));
    EXPECT_EQ(h.RawValue, 1234);
    // A threshold of 0 prints with a leading blank as " 0", as 10 prints as " 10" in the table.
    EXPECT_EQ(h.ThresholdText, AnsiString(" 0"));
    EXPECT_EQ(h.VendorText, AnsiString("0"));
    EXPECT_EQ(h.StateText, AnsiString(""));

    // Status 1 covers a normalized value equal to its threshold; only a value below it gives
    // status 2.
    EXPECT_EQ(rows_[1].Status, 1);                 // equal to its threshold
    EXPECT_EQ(rows_[1].ThresholdValue, 10);
    EXPECT_EQ(rows_[2].Id, AnsiString("BB"));
    EXPECT_EQ(rows_[2].Status, 2);                 // below its threshold
    EXPECT_EQ(rows_[2].NormalizedValue, 5);
    // Id 225 counts 32 MB per unit in table 13: 31 × 32 = 992 MB.
    EXPECT_EQ(rows_[3].RawText, AnsiString("992 MB      "));
    EXPECT_EQ(rows_[4].Id, AnsiString("64"));
    EXPECT_EQ(rows_[4].Description, AnsiString(""));
    EXPECT_EQ(rows_[5].StateText, AnsiString("Forced GC/WL is in progess"));
    EXPECT_EQ(rows_[5].FlagsText, AnsiString("19"));
    EXPECT_EQ(rows_[5].VendorText, AnsiString("7"));

    const std::vector<std::string> table = {
        kRule,
        kHeader,
        kRule,
        "09  Power-On Hours Count                      1234          100          0",
        Line("05", "Re-allocated Sector Count", "3", "10", " 10"),
        Line("BB", "Uncorrectable Error Count", "0", "5", " 10"),
        Line("E1", "Host Writes", "992 MB", "100", " 0"),
        Line("64", "", "7", "100", " 0"),
        Line("E9", "Media Wearout Indicator", "254", "100", " 0"),
        kRule,
    };
    // The earlier line is gone, so the call clears the list before writing the table.
    EXPECT_EQ(Texts(), table);
    for (size_t i = 0; i < replies_.size(); ++i) {
        // The three opening lines and the closing rule are yellow; every attribute line is white.
        const bool heading = i < 3 || i + 1 == replies_.size();
        EXPECT_EQ(replies_[i].Colour, heading ? ReplyYellow : ReplyWhite) << i;
    }
    // Enable, then read data, then read thresholds.
    EXPECT_EQ(Commands(), (std::vector<std::string>{"B0/D8", "B0/D0", "B0/D1"}));
}

TEST_F(SmartTest, RawValueScaling) {
    struct Case {
        uint8_t id;
        uint64_t raw;
        int table, scale, platform;
        const char* text;
        int64_t value;
        const char* state;
    };
    // For id 225 the megabytes pass 1024 and show as GB, or TB at 1048576; with scale 256 and
    // platform 22, id 241 gives raw × 256 / 1024, so 4 gives 1 MB and 0x40000 gives 65536 MB,
    // shown as 64.00 GB; an unscaled id such as 9 prints its whole raw value in decimal.
    const Case cases[] = {
        {225, 31, 13, 256, -1, "992 MB", 992, ""},
        {225, 32, 13, 256, -1, "1.00 GB", 1024, ""},
        {225, 32768, 13, 256, -1, "1.00 TB", 1048576, ""},
        {242, 48, 13, 256, -1, "1.50 GB", 1536, ""},
        {241, 4, 13, 256, 22, "1 MB", 1, ""},            // x256, then / 1024
        {241, 4, 13, 256, 2, "128 MB", 128, ""},          // other platforms: x32
        {241, 4096, 13, 128, 22, "256 MB", 256, ""},
        {241, 4096, 13, 64, 22, "128 MB", 128, ""},
        {241, 4096, 13, 100, 22, "128 MB", 128, ""},      // an unknown selector: x32
        {241, 4096, 8, 256, 22, "128 MB", 128, ""},       // table type 8: x32
        {241, 0x40000, 13, 256, 22, "64.00 GB", 65536, ""},
        {233, 253, 13, 256, -1, "253", 253, "Background GC/WL is in progress"},
        {233, 255, 13, 256, -1, "255", 255, "No GC/WL is in progess"},
        {233, 1, 13, 256, -1, "1", 1, ""},
        {9, 0x123456789ABCULL, 13, 256, -1, "20015998343868", 0x123456789ABCLL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.id) << " raw " << c.raw << " platform " << c.platform << " scale "
                                        << c.scale << " table " << c.table);
        Use(kSata, WithAttributes({Attr(c.id, c.raw)}));
        ASSERT_EQ(Get(c.table, c.scale, c.platform), ResultRow::ExecutionPass);
        ASSERT_EQ(rows_.size(), 1u);
        // The raw text is padded to 12 but never cut, so the 14-digit raw value keeps its full
        // width.
        EXPECT_EQ(rows_[0].RawText, AnsiString(Pad(c.text, std::max<size_t>(12, std::string(c.text).size()))));
        EXPECT_EQ(rows_[0].RawValue, c.value);
        EXPECT_EQ(rows_[0].StateText, AnsiString(c.state));
    }
}

TEST_F(SmartTest, TheTableTypeChoosesTheNames) {
    Use(kSata, WithAttributes({Attr(194, 40), Attr(195, 0), Attr(241, 1)}));
    struct Case {
        int table;
        const char* n194;
        const char* n195;
        const char* n241;
    };
    // Type 12 has none of these names; the unknown type 99 falls back to the names of type 13.
    const Case cases[] = {
        {13, "HDA Temperature", "ECC On the Fly Count", "Host Writes"},
        {241, "Temperature", "ECC On the Fly Count", "Total Block Written from Host"},
        {5, "", "ECC Rate", "Total LBA Written"},
        {12, "", "", ""},
        {99, "HDA Temperature", "ECC On the Fly Count", "Host Writes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        ASSERT_EQ(Get(c.table), ResultRow::ExecutionPass);
        ASSERT_EQ(rows_.size(), 3u);
        EXPECT_EQ(rows_[0].Description.Trim(), AnsiString(c.n194));
        EXPECT_EQ(rows_[1].Description.Trim(), AnsiString(c.n195));
        EXPECT_EQ(rows_[2].Description.Trim(), AnsiString(c.n241));
    }
}

TEST(SmartNames, TablesAsData) {
    struct Size {
        int type;
        size_t rows;
    };
    // Each table's expected number of rows.
    for (const Size s : {Size{13, 43}, Size{4, 17}, Size{5, 14}, Size{12, 7}, Size{24, 15}, Size{26, 21},
                         Size{241, 43}}) {
        EXPECT_EQ(SmartNameTableFor(s.type).Count, s.rows) << s.type;
    }
    // Every name fits its row and the 63-character description.
    for (size_t t = 0; t < SmartNameTableCount; ++t)
        for (size_t r = 0; r < SmartNameTables[t].Count; ++r) EXPECT_LT(std::strlen(SmartNameTables[t].Rows[r].Name), 63u);
    // Type 241 has the default table's ids in order; seven of its names differ.
    const SmartNameTable& d = SmartNameTableFor(13);
    const SmartNameTable& t241 = SmartNameTableFor(241);
    int renamed = 0;
    for (size_t r = 0; r < d.Count; ++r) {
        EXPECT_EQ(t241.Rows[r].Id, d.Rows[r].Id);
        renamed += std::strcmp(t241.Rows[r].Name, d.Rows[r].Name) != 0;
    }
    // Type 241 is type 13 with the same ids in the same order and seven names replaced.
    EXPECT_EQ(renamed, 7);
    EXPECT_STREQ(SmartAttributeName(13, 188), "Aveage Erase Count");
    EXPECT_STREQ(SmartAttributeName(26, 233), "GC status");
    // An id a table lacks gives a null name, not an empty one.
    EXPECT_EQ(SmartAttributeName(12, 1), nullptr);
}

// Ids 1 to 30, so the last row is 1E in hex.
TEST_F(SmartTest, ThirtyEntriesAndNoMore) {
    std::vector<sim::SmartAttribute> all;
    for (int i = 0; i < 30; ++i) all.push_back(Attr(static_cast<uint8_t>(1 + i), i));
    Use(kSata, WithAttributes(all));
    ASSERT_EQ(Get(), ResultRow::ExecutionPass);
    ASSERT_EQ(rows_.size(), 30u);
    EXPECT_EQ(rows_.back().Id, AnsiString("1E"));
    // 30 rows plus the three heading lines and the closing rule.
    EXPECT_EQ(replies_.size(), 34u);
}

TEST_F(SmartTest, RowsEndAtTheFirstEmptyEntry) {
    // The drive's data page arrives with entry 1's id byte (FFh) inverted to 0.
    sim::Fault corrupt;
    corrupt.kind = "corrupt";
    corrupt.opcode = 0xB0;
    corrupt.features = 0xD0;
    // Entries are 12 bytes long and begin at byte 2 of the page, so this offset is entry 1's id
    // byte.
    corrupt.byteOffset = 2 + 12 * 1;
    Use(kSata, WithAttributes({Attr(9, 1), Attr(0xFF, 2), Attr(12, 3)}), {corrupt});
    ASSERT_EQ(Get(), ResultRow::ExecutionPass);
    // The row for id 12 is present on the page but is not reported, because reading stops at the
    // zeroed id.
    ASSERT_EQ(rows_.size(), 1u);
    EXPECT_EQ(rows_[0].Id, AnsiString("09"));
}

TEST_F(SmartTest, NoAttributesGiveTheHeadingAndTheRuleOnly) {
    Use(kSata, WithAttributes({}));
    ASSERT_EQ(Get(), ResultRow::ExecutionPass);
    EXPECT_TRUE(rows_.empty());
    // An empty page still prints the full frame: rule, header, rule, rule.
    EXPECT_EQ(Texts(), (std::vector<std::string>{kRule, kHeader, kRule, kRule}));
}

TEST_F(SmartTest, AFailedEnableOrReadEndsWithItsResult) {
    for (int features : {0xD8, 0xD0}) {
        SCOPED_TRACE(features);
        Use(kSata, WithAttributes({Attr(9, 1)}), {AtaError(0xB0, features)});
        // Two stale rows that a failure must clear.
        rows_.resize(2);
        EXPECT_EQ(Get(), 40);
        EXPECT_TRUE(rows_.empty());
        EXPECT_EQ(Commands().back(), features == 0xD8 ? "B0/D8" : "B0/D0");
        EXPECT_FALSE(replies_.empty());
        // Pos counts from 1, so the last line starts with the failed command's " In :" registers.
        EXPECT_EQ(replies_.back().Text.Pos(" In :"), 1);   // the failed command's registers
    }
}

TEST_F(SmartTest, AFailedThresholdsReadKeepsRowsAndItsLines) {
    Use(kSata, WithAttributes({Attr(9, 1234), Attr(187, 0, 5, 10)}), {AtaError(0xB0, 0xD1)});
    EXPECT_EQ(Get(), 40);
    ASSERT_EQ(rows_.size(), 2u);
    // The row below its threshold stays status 1 here, because without the thresholds page there
    // is no threshold to compare its value with.
    EXPECT_EQ(rows_[1].Status, 1);            // no threshold, no status 2
    EXPECT_EQ(rows_[1].ThresholdText, AnsiString(""));
    EXPECT_EQ(rows_[1].NormalizedValue, 0);
    const std::vector<std::string> texts = Texts();
    ASSERT_GE(texts.size(), 6u);
    const std::vector<std::string> tail(texts.end() - 6, texts.end());
    // The table still follows the failed command, with an empty threshold column.
    EXPECT_EQ(tail, (std::vector<std::string>{kRule, kHeader, kRule, Line("09", "Power-On Hours Count", "1234", "100", ""),
                                              Line("BB", "Uncorrectable Error Count", "0", "5", ""), kRule}));
    EXPECT_EQ(texts[texts.size() - 7].rfind(" In :", 0), 0u);   // the failed command's lines stay
}

TEST_F(SmartTest, PathFormThatCannotOpenWaitsThreeTimesTenSeconds) {
    Close();
    UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, WithAttributes({Attr(9, 1)})).DiskFault(0, OpenFault()));
    const int64_t start = clock_->Counter();
    EXPECT_EQ(device_->GetSmartAttributeData(AnsiString(kPath), replies_, route_, rows_, 13, 256, -1),
              ResultRow::OpenDeviceFailed);
    // Three waits of ten seconds between four open attempts.
    EXPECT_NEAR(Since(start), 30.0, 0.5);
    EXPECT_EQ(CountStarting("CreateFile Error Code : <5> -- ", ReplyRed), 4u);
    // Four error lines, the retry count and the path, in that order: the lines at index 4 and 5
    // are the last two.
    EXPECT_EQ(CountStarting("", ReplyRed), 6u);
    EXPECT_EQ(Texts()[4], "CreateFile Retry Count : 3");
    EXPECT_EQ(Texts()[5], std::string("Device Path : ") + kPath);
}

// The same rows by path over every route the callers use.
class SmartRouteTest : public OpsTest, public ::testing::WithParamInterface<Route> {};

TEST_P(SmartRouteTest, RowsByPath) {
    Use(GetParam(), WithAttributes({Attr(9, 4321), Attr(187, 0, 5, 10)}));
    replies_.push_back(_MESSAGE_REPLY{"earlier", ReplyWhite});
    std::vector<_SMART_ATTRIBUTE_DATA> rows;
    ASSERT_EQ(device_->GetSmartAttributeData(AnsiString(kPath), replies_, route_, rows, 13, 256, -1),
              ResultRow::ExecutionPass);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].RawText.Trim(), AnsiString("4321"));
    EXPECT_EQ(rows[1].Status, 2);
    // Three heading lines, two rows and the closing rule; the earlier line is gone.
    EXPECT_EQ(replies_.size(), 6u);
    // Only the fixture's handle stays open, so the path form closes the handle it opened.
    EXPECT_EQ(win32::testing::OpenHandleCount(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Routes, SmartRouteTest, ::testing::ValuesIn(kAllRoutes), RouteName);

}  // namespace
}  // namespace ops_test
