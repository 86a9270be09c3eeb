// SMART DETAILS on the descriptions smart-18.json (18 attributes, the 4th below its threshold,
// attribute 241 of platform 22, another maker's drive, a drive whose S.M.A.R.T. read fails) and
// smart-30.json (30 attributes, four failing, some after the twentieth): the rows, the red rows
// as the window paints them, the header alone where nothing can be shown, a job that keeps the
// grid as it is, and the column widths in English and Spanish.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>

#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

constexpr TColor kSmartRed = 0x0000FF;

std::filesystem::path SmartDescription(const char* name) {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    const std::filesystem::path unittests = source != nullptr ? std::filesystem::path(source) / "unittests"
                                                              : std::filesystem::path(__FILE__).parent_path().parent_path();
    return unittests / "machines" / name;
}

class SmartTest : public ToolboxTest {
protected:
    TfrmMainForm& FormOn(const char* description, const std::string& language = "") {
        DropForm();
        std::ifstream in(SmartDescription(description));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!language.empty()) {
            const std::string english = "\"userLanguage\": \"0x0409\"";
            const size_t at = text.find(english);
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) text.replace(at, english.size(), "\"userLanguage\": \"" + language + "\"");
        }
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(sim::Machine::FromJson(text, SmartDescription(description).parent_path()));
        TfrmMainForm& f = MakeForm();
        TakeDialogs();
        return f;
    }
    // The combo item of the first drive whose customer code meets `wanted`.
    int ItemOf(TfrmMainForm& f, bool (*wanted)(const _HARD_DRIVE&)) {
        for (size_t i = 0; i < f.Drives().size(); ++i)
            if (wanted(f.Drives()[i])) return static_cast<int>(i);
        return -1;
    }
    // The grid rows the window paints with red text, over every scroll position.
    std::set<int> RedRows(TfrmMainForm& f) {
        TStringGrid* g = f.StringGrid1;
        int dx = 0, dy = 0;
        for (TControl* c = g; c != nullptr && c != &f; c = c->Parent) {
            dx += c->Left;
            dy += c->Top;
        }
        std::set<int> red;
        for (int top = g->FixedRows; top < g->RowCount; top += std::max(1, g->VisibleRowCount())) {
            g->TopRow = top;
            TBitmap shot;
            f.PaintTo(shot);
            for (int row = 1; row < g->RowCount; ++row) {
                const TRect first = g->CellRect(0, row);
                const TRect last = g->CellRect(4, row);
                if (first.Bottom <= first.Top) continue;  // not shown at this position
                for (int y = first.Top; y < first.Bottom; ++y)
                    for (int x = first.Left; x < last.Right; ++x)
                        if (shot.Pixel(dx + x, dy + y) == kSmartRed) red.insert(row);
            }
            if (g->VisibleRowCount() <= 0) break;
        }
        g->TopRow = g->FixedRows;
        return red;
    }
};

bool Brand(const _HARD_DRIVE& d) { return IsBrandDrive(d); }
bool Foreign(const _HARD_DRIVE& d) { return !IsBrandDrive(d); }

TEST_F(SmartTest, EighteenAttributes) {
    TfrmMainForm& f = FormOn("smart-18.json");
    ASSERT_TRUE(IsBrandDrive(*f.CurrentDrive()));
    f.btnTab7->Click();
    TStringGrid* g = f.StringGrid1;
    ASSERT_EQ(g->RowCount, 19);
    EXPECT_EQ(g->FixedRows, 1);
    EXPECT_EQ(AnsiString(g->Cells[0][0]), "ID");
    EXPECT_EQ(AnsiString(g->Cells[4][0]), "Threshold");
    EXPECT_EQ(AnsiString(g->Cells[0][4]), "03");
    EXPECT_FALSE(AnsiString(g->Cells[0][18]).IsEmpty());
    EXPECT_TRUE(AnsiString(g->Cells[0][19]).IsEmpty());
    EXPECT_FALSE(g->Options().Contains(goColSizing));
    // Attribute 241 of platform 22, raw 4, with the scale 256: one megabyte.
    int hostWrites = -1;
    for (int r = 1; r < g->RowCount; ++r)
        if (AnsiString(g->Cells[0][r]) == "F1") hostWrites = r;
    ASSERT_GT(hostWrites, 0);
    EXPECT_EQ(Trim(AnsiString(g->Cells[2][hostWrites])), "1 MB");
    EXPECT_EQ(RedRows(f), std::set<int>{4});

    // A job keeps the grid as it is, whatever is chosen meanwhile.
    f.SetBusyMode(bmReadScan);
    f.cboDrives->ChooseItem(ItemOf(f, Foreign));
    f.btnTab7->Click();
    EXPECT_EQ(g->RowCount, 19);
    f.SetBusyMode(bmIdle);

    // Another maker's drive chosen while the tab is shown, then the drive whose read fails:
    // the header alone.
    f.cboDrives->ChooseItem(ItemOf(f, Brand));
    EXPECT_EQ(g->RowCount, 19);
    f.cboDrives->ChooseItem(ItemOf(f, Foreign));
    EXPECT_EQ(g->RowCount, 1);
    int failing = -1;
    for (size_t i = 0; i < f.Drives().size(); ++i)
        if (IsBrandDrive(f.Drives()[i]) && static_cast<int>(i) != ItemOf(f, Brand)) failing = static_cast<int>(i);
    ASSERT_GE(failing, 0);
    f.cboDrives->ChooseItem(failing);
    EXPECT_EQ(g->RowCount, 1);
    EXPECT_EQ(AnsiString(g->Cells[1][0]), "Description");
}

TEST_F(SmartTest, ThirtyAttributesColourExactlyTheFailingRows) {
    TfrmMainForm& f = FormOn("smart-30.json");
    f.btnTab7->Click();
    ASSERT_EQ(f.StringGrid1->RowCount, 31);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(f.FlaggedRow(i), i == 2 || i == 20 || i == 24 || i == 29) << i;
    EXPECT_EQ(RedRows(f), (std::set<int>{3, 21, 25, 30}));
}

// The red rows are each drive's own: the grid filled for a brand drive whose fourth attribute is
// below its threshold, then, the tab still shown, for a healthy brand drive, marks none of the
// second drive's rows; the failing drive chosen again has its row back.
TEST_F(SmartTest, EachDriveShowsItsOwnFailingRows) {
    const auto drive = [](const std::string& serial, bool failing) {
        sim::DriveConfig d = BrandDrive(serial);
        for (const uint8_t id : {1, 5, 12}) {
            sim::SmartAttribute a;
            a.id = id;
            a.threshold = 10;
            a.current = a.worst = id == 12 && failing ? 4 : 100;
            d.smart.push_back(a);
        }
        return d;
    };
    UseMachine(sim::MachineBuilder()
                   .Disk(0, sim::BusType::Sata, drive("KV3A26190004170", true))
                   .Volume('C', 0)
                   .Disk(1, sim::BusType::Sata, drive("KV3A26190004171", false))
                   .Volume('D', 1));
    TfrmMainForm& f = MakeForm();
    TakeDialogs();
    const auto itemOf = [&](const char* serial) {
        for (size_t i = 0; i < f.Drives().size(); ++i)
            if (Trim(AnsiString(f.Drives()[i].IdentifySummary.serialNumber)) == serial) return static_cast<int>(i);
        return -1;
    };
    const int failing = itemOf("KV3A26190004170");
    const int healthy = itemOf("KV3A26190004171");
    ASSERT_GE(failing, 0);
    ASSERT_GE(healthy, 0);
    f.cboDrives->ChooseItem(failing);
    f.btnTab7->Click();
    ASSERT_EQ(f.StringGrid1->RowCount, 5);
    EXPECT_EQ(RedRows(f), std::set<int>{4});

    f.cboDrives->ChooseItem(healthy);
    ASSERT_EQ(f.StringGrid1->RowCount, 5);
    EXPECT_EQ(AnsiString(f.StringGrid1->Cells[0][4]), "0C");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(f.FlaggedRow(i)) << i;
    EXPECT_EQ(RedRows(f), std::set<int>{}) << "the last drive's red rows stayed";

    f.cboDrives->ChooseItem(failing);
    EXPECT_EQ(RedRows(f), std::set<int>{4});
}

// ID and Description keep the form's widths; after a fill under Spanish, Raw, Normalized and
// Threshold are their header text + 70 wide (the other blocks are the language tests' work).
TEST_F(SmartTest, ColumnWidthsAfterAFill) {
    TfrmMainForm& f = FormOn("smart-18.json", "0x0C0A");
    EXPECT_EQ(f.StringBase(), 44000);
    f.StringGrid1->ColWidths[3] = 400;
    f.btnTab7->Click();
    ASSERT_EQ(f.StringGrid1->RowCount, 19);
    EXPECT_EQ(f.StringGrid1->ColWidths[0], 42);
    EXPECT_EQ(f.StringGrid1->ColWidths[1], 232);
    for (int c = 2; c < 5; ++c) {
        const int text = f.StringGrid1->Canvas->TextWidth(f.StringGrid1->Cells[c][0]);
        EXPECT_EQ(f.StringGrid1->ColWidths[c], text + 70) << c;
    }
}

// SMART DETAILS chosen while a scan or an erase runs: the fill waits for the busy gate, and runs
// when the job has ended, the tab still shown.
TEST_F(SmartTest, AFillHeldByAJobRunsWhenTheJobEnds) {
    sim::Fault readFails;
    readFails.kind = "ata-error";
    readFails.opcode = 0x25;
    sim::DriveConfig drive = BrandDrive();
    drive.sectors = 1 << 16;
    const struct {
        const char* name;
        std::function<void(TfrmMainForm&)> start;
    } jobs[] = {
        {"a scan whose read fails", [](TfrmMainForm& f) { f.lbScan->OnClick(f.lbScan); }},
        {"an erase",
         [this](TfrmMainForm& f) {
             Answer({100});
             f.ShowTab(2);
             f.lbFormatClick(f.lbFormat);
         }},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        UseMachine(sim::MachineBuilder().Disk(0, sim::BusType::Sata, drive).DiskFault(0, readFails).Volume('C', 0));
        TfrmMainForm& f = MakeForm();
        job.start(f);
        ASSERT_TRUE(f.JobRunning());
        f.btnTab7->Click();
        EXPECT_EQ(f.CurrentTab(), 7);
        EXPECT_TRUE(AnsiString(f.StringGrid1->Cells[0][1]).IsEmpty()) << "filled while the job runs";
        ASSERT_TRUE(test_support::PumpUntil([&] { return !f.JobRunning(); }));
        Pump(10);
        EXPECT_EQ(f.StringGrid1->RowCount, 2) << "not filled after the job";
        EXPECT_EQ(AnsiString(f.StringGrid1->Cells[0][1]), "09");
    }
}

}  // namespace
}  // namespace toolboxtest
