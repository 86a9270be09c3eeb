// TfrmMainForm: the tab buttons, the links that light up under the mouse, the close and
// minimize links, the tray icon and its menu, the autorun value and the busy state of the links.
#include "toolbox/MainForm.h"
#include "toolbox/Colors.h"

namespace {

// The Run key is opened under HKEY_CURRENT_USER, so autorun applies only to the current user; the
// value named by kRunValue holds the program's path.
constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Quillbox";
// Tab tags 3 and 4 are the two tabs that hide the drive combo.
constexpr int kTabInfo = 3;
constexpr int kTabSignIn = 4;

}  // namespace

void TfrmMainForm::btnTab1Click(TObject* Sender) {
    const auto* button = dynamic_cast<TComponent*>(Sender);
    if (button == nullptr) return;
    // A button's Tag from 0 to 6 selects panel plTab1 to plTab7 through t + 1; any other tag, or a
    // sender that is not a component, does nothing.
    const int t = button->Tag;
    if (t < 0 || t > 6) return;
    cboDrives->Visible = t != kTabInfo && t != kTabSignIn;
    // The SMART fill reads the drive: while the gate is held it waits for the gate to open.
    if (t == 6) FillSmartGrid();
    ShowTab(t + 1);
}

void TfrmMainForm::ShowTab(int n) {
    FCurrentTab = n;
    // Panels are looked up by name, "plTab1" to "plTab7"; a missing one is skipped. Only panel n
    // is shown, so an n outside 1 to 7 hides all seven.
    for (int i = 1; i <= 7; ++i) {
        if (auto* panel = dynamic_cast<TControl*>(FindComponent(AnsiString("plTab") + AnsiString(i))))
            panel->Visible = i == n;
    }
}

void TfrmMainForm::lbCloseClick(TObject*) { Close(); }

void TfrmMainForm::CloseQuillbox1Click(TObject*) { Close(); }

void TfrmMainForm::lbMiniClick(TObject*) {
    // Both the application and the tray icon are minimized, so the window goes to the notification
    // area.
    Application->Minimize();
    RzTrayIcon1->MinimizeApp();
}

void TfrmMainForm::Button1Click(TObject*) { RzTrayIcon1->RestoreApp(); }

void TfrmMainForm::LinkMouseEnter(TObject* Sender) {
    // Each link shows its own highlight picture; LinkMouseLeave must hide the same picture for the
    // same sender, or the highlight stays.
    if (Sender == lbClose) imgClose->Visible = true;
    if (Sender == lbMini) imgMini->Visible = true;
    if (Sender == lbFormat) imgT2h->Visible = true;
    if (Sender == lbUpdate) imgT3h->Visible = true;
    if (Sender == lbRegister) imgT5h->Visible = true;
    if (Sender == lbScan) imgT6h->Visible = true;
}

void TfrmMainForm::LinkMouseLeave(TObject* Sender) {
    if (Sender == lbClose) imgClose->Visible = false;
    if (Sender == lbMini) imgMini->Visible = false;
    if (Sender == lbFormat) imgT2h->Visible = false;
    if (Sender == lbUpdate) imgT3h->Visible = false;
    if (Sender == lbRegister) imgT5h->Visible = false;
    if (Sender == lbScan) imgT6h->Visible = false;
}

void TfrmMainForm::pmCancelClick(TObject*) {
    // ImageIndex 1 marks autorun as on and -1 as off. The mark changes only when the registry call
    // succeeds, so it follows the registry.
    if (pmCancel->ImageIndex != 1) {
        if (SetAutorunEntry(Application->ExeName)) pmCancel->ImageIndex = 1;
    } else {
        if (RemoveAutorunEntry()) pmCancel->ImageIndex = -1;
    }
}

bool TfrmMainForm::SetAutorunEntry(const AnsiString& path) {
    TRegistry registry;
    registry.RootKey = HKEY_CURRENT_USER;
    // OpenKey is called with false, so a missing Run key is not created and the call reports
    // failure.
    if (!registry.OpenKey(kRunKey, false)) return false;
    registry.WriteString(kRunValue, path);
    registry.CloseKey();
    // Success is judged by reading the value back and comparing it with the path written.
    return ReadAutorunEntry() == path;
}

bool TfrmMainForm::RemoveAutorunEntry() {
    TRegistry registry;
    registry.RootKey = HKEY_CURRENT_USER;
    if (!registry.OpenKey(kRunKey, false)) return false;
    // DeleteValue reports false for a value that is not there, so the menu keeps its mark.
    const bool removed = registry.DeleteValue(kRunValue);
    registry.CloseKey();
    return removed;
}

AnsiString TfrmMainForm::ReadAutorunEntry() {
    TRegistry registry;
    registry.RootKey = HKEY_CURRENT_USER;
    // A missing key and a missing value both give an empty text.
    if (!registry.OpenKey(kRunKey, false)) return "";
    AnsiString value = registry.ValueExists(kRunValue) ? registry.ReadString(kRunValue) : AnsiString("");
    registry.CloseKey();
    return value;
}

void TfrmMainForm::SetBusyState(bool busy) {
    // Leaving the busy state shows every link, enables the combo and sets all three captions to
    // the idle colour.
    if (!busy) {
        lbClose->Visible = true;
        cboDrives->Enabled = true;
        lbUpdate->Visible = true;
        lbFormat->Visible = true;
        lbScan->Visible = true;
        lbUpdateW->Font->Color = colour::kCaptionIdle;
        lbFormatW->Font->Color = colour::kCaptionIdle;
        lbScanW->Font->Color = colour::kCaptionIdle;
        return;
    }
    // While a scan test runs, the Scan link and its caption are left as they are.
    const bool scanTest = ScanRunning();
    // The Close link and the drive combo are locked only while the gate's mode is not idle; with
    // an idle gate, only the Update and Format links are hidden.
    if (FGate.Mode() != bmIdle) {
        lbClose->Visible = false;
        cboDrives->Enabled = false;
    }
    lbUpdate->Visible = false;
    lbFormat->Visible = false;
    lbUpdateW->Font->Color = colour::kCaptionBusy;
    lbFormatW->Font->Color = colour::kCaptionBusy;
    if (!scanTest) {
        lbScan->Visible = false;
        lbScanW->Font->Color = colour::kCaptionBusy;
    }
}
