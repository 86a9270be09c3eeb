// Tabs, links, the busy state of the links, the autorun value and the tray.
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

class TrayTest : public ToolboxTest {
protected:
    TfrmMainForm& BrandForm() {
        UseMachine(sim::MachineBuilder()
                       .RegistryKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")
                       .Disk(0, sim::BusType::Sata, BrandDrive())
                       .Volume('C', 0)
                       .Disk(1, sim::BusType::Sata, OtherDrive())
                       .Volume('D', 1));
        return MakeForm();
    }
};

TEST_F(TrayTest, TabsShowOnePanelAndHideTheComboForInfoAndSignIn) {
    TfrmMainForm& f = BrandForm();
    TAdvGlowButton* const buttons[] = {f.btnTab1, f.btnTab2, f.btnTab3, f.btnTab4, f.btnTab5, f.btnTab6, f.btnTab7};
    TAdvPanel* const panels[] = {f.plTab1, f.plTab2, f.plTab3, f.plTab4, f.plTab5, f.plTab6, f.plTab7};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(buttons[i]->Tag, i);
        buttons[i]->Click();
        EXPECT_EQ(f.CurrentTab(), i + 1);
        for (int j = 0; j < 7; ++j) EXPECT_EQ(panels[j]->Visible, i == j) << i << " " << j;
        EXPECT_EQ(f.cboDrives->Visible, i != 3 && i != 4) << i;
        EXPECT_EQ(panels[i]->Left, 8);
    }
    // Activating the window again (after a restore or a dialog) keeps the tab.
    f.Deactivated();
    f.Activated();
    EXPECT_EQ(f.CurrentTab(), 7);
}

TEST_F(TrayTest, LinksLightUpUnderTheMouse) {
    TfrmMainForm& f = BrandForm();
    const struct {
        TLabel* link;
        TImage* lit;
    } links[] = {{f.lbClose, f.imgClose}, {f.lbMini, f.imgMini},     {f.lbFormat, f.imgT2h},
                 {f.lbUpdate, f.imgT3h},  {f.lbRegister, f.imgT5h}, {f.lbScan, f.imgT6h}};
    for (const auto& l : links) {
        EXPECT_FALSE(l.lit->Visible);
        l.link->OnMouseEnter(l.link);
        EXPECT_TRUE(l.lit->Visible) << l.link->Name.c_str();
        l.link->OnMouseLeave(l.link);
        EXPECT_FALSE(l.lit->Visible) << l.link->Name.c_str();
    }
}

// SetBusyState: shown (S), hidden (H), enabled (E), disabled (D), unchanged (=); caption
// colours white (W), grey (G).
TEST_F(TrayTest, BusyStateTable) {
    TfrmMainForm& f = BrandForm();
    const struct {
        bool busy;
        int mode;
        char close, combo, updateFormat, scan, captions, scanCaption;
    } rows[] = {
        {false, bmIdle, 'S', 'E', 'S', 'S', 'W', 'W'},         {false, bmSecureFormat, 'S', 'E', 'S', 'S', 'W', 'W'},
        {true, bmIdle, '=', '=', 'H', 'H', 'G', 'G'},          {true, bmReadScan, 'H', 'D', 'H', '=', 'G', '='},
        {true, bmWriteScan, 'H', 'D', 'H', '=', 'G', '='},     {true, bmSecureFormat, 'H', 'D', 'H', 'H', 'G', 'G'},
        {true, bmUpdateCheck, 'H', 'D', 'H', 'H', 'G', 'G'},   {true, 9, 'H', 'D', 'H', 'H', 'G', 'G'},
    };
    const auto colour = [](char c) { return c == 'W' ? TColor(0xFFFFFF) : TColor(0x808080); };
    for (const auto& row : rows) {
        for (const bool before : {false, true}) {
            // "Unchanged" is checked from both starting points.
            f.SetBusyMode(bmIdle);
            f.SetBusyState(!before);
            f.lbClose->Visible = before;
            f.cboDrives->Enabled = before;
            f.lbScan->Visible = before;
            const TColor scanBefore = before ? TColor(0x123456) : TColor(0x654321);
            f.lbScanW->Font->Color = scanBefore;
            f.SetBusyMode(row.mode);
            f.SetBusyState(row.busy);
            const auto shown = [&](char c, bool now) { return c == '=' ? now == before : (c == 'S' || c == 'E') == now; };
            EXPECT_TRUE(shown(row.close, f.lbClose->Visible)) << row.busy << row.mode << before;
            EXPECT_TRUE(shown(row.combo, f.cboDrives->Enabled)) << row.busy << row.mode << before;
            EXPECT_TRUE(shown(row.updateFormat, f.lbUpdate->Visible)) << row.busy << row.mode;
            EXPECT_TRUE(shown(row.updateFormat, f.lbFormat->Visible)) << row.busy << row.mode;
            EXPECT_TRUE(shown(row.scan, f.lbScan->Visible)) << row.busy << row.mode << before;
            EXPECT_EQ(f.lbUpdateW->Font->Color, colour(row.captions));
            EXPECT_EQ(f.lbFormatW->Font->Color, colour(row.captions));
            EXPECT_EQ(f.lbScanW->Font->Color, row.scanCaption == '=' ? scanBefore : colour(row.scanCaption));
            EXPECT_TRUE(f.lbRegister->Visible);  // SIGN IN is never touched
        }
    }
    f.SetBusyMode(bmIdle);
}

// Another maker's drive chosen with no job running: only the three action links go.
TEST_F(TrayTest, ChoosingAForeignDriveHidesTheActionLinks) {
    TfrmMainForm& f = BrandForm();
    f.cboDrives->ChooseItem(1);
    EXPECT_FALSE(f.lbFormat->Visible);
    EXPECT_FALSE(f.lbUpdate->Visible);
    EXPECT_FALSE(f.lbScan->Visible);
    EXPECT_TRUE(f.lbClose->Visible);
    EXPECT_TRUE(f.cboDrives->Enabled);
    f.cboDrives->ChooseItem(0);
    EXPECT_TRUE(f.lbFormat->Visible);
    EXPECT_TRUE(f.lbScan->Visible);
}

// "Stay on Corner" writes the Run value with the program's path and removes it again; the
// value persists into the next run, which then starts minimized once.
TEST_F(TrayTest, AutorunOnOffAndAcrossTwoRuns) {
    TfrmMainForm& first = BrandForm();
    EXPECT_EQ(first.pmCancel->ImageIndex, -1);
    EXPECT_FALSE(first.StartMinimized());
    first.pmCancel->Click();
    EXPECT_EQ(first.pmCancel->ImageIndex, 1);
    EXPECT_EQ(first.ReadAutorunEntry(), Application->ExeName);
    first.pmCancel->Click();
    EXPECT_EQ(first.pmCancel->ImageIndex, -1);
    EXPECT_TRUE(first.ReadAutorunEntry().IsEmpty());
    first.pmCancel->Click();
    EXPECT_EQ(first.ReadAutorunEntry(), Application->ExeName);

    // The next run on the same machine.
    TfrmMainForm& second = MakeForm(false);
    EXPECT_EQ(second.pmCancel->ImageIndex, 1);
    EXPECT_TRUE(second.StartMinimized());
    second.Show();
    second.Activated();
    EXPECT_EQ(second.WindowState, wsMinimized);
    // Restored from the tray, it stays shown: later activations do not minimize it again.
    second.Button1->Click();
    second.Deactivated();
    second.Activated();
    EXPECT_EQ(second.WindowState, wsNormal);
    EXPECT_TRUE(second.Visible);

    second.pmCancel->Click();
    EXPECT_TRUE(second.ReadAutorunEntry().IsEmpty());
    TfrmMainForm& third = MakeForm();
    EXPECT_FALSE(third.StartMinimized());
    EXPECT_EQ(third.WindowState, wsNormal);
}

TEST_F(TrayTest, TrayMenuAndCloseLinks) {
    TfrmMainForm& f = BrandForm();
    EXPECT_TRUE(f.RzTrayIcon1->Enabled);
    EXPECT_EQ(f.RzTrayIcon1->Hint, "Quillbox");
    EXPECT_EQ(f.pmCancel->Caption, "Stay on Corner");
    EXPECT_EQ(f.FWUpdate1->Caption, "Firmware Update");
    EXPECT_EQ(f.CloseQuillbox1->Caption, "Close Quillbox");
    // Minimize goes to the tray (or the task bar without one); the hidden button restores.
    f.lbMini->Click();
    EXPECT_EQ(f.WindowState, wsMinimized);
    f.Button1->Click();
    EXPECT_EQ(f.WindowState, wsNormal);
    EXPECT_TRUE(f.Visible);
    f.CloseQuillbox1->Click();
    EXPECT_FALSE(f.Visible);
}

}  // namespace
}  // namespace toolboxtest
