// TfrmMainForm: construction, start-up, the drive list, rescans on device changes and the busy
// gate. The controls themselves are laid out in MainForm_Layout.cpp.
#include "toolbox/MainForm.h"
#include "toolbox/TextIds.h"

#include <new>
#include <vector>

#include "toolbox/NComboBox.h"

TfrmMainForm* frmMainForm = nullptr;

namespace {

constexpr int kFormWidth = 540;
constexpr int kFormHeight = 390;

}  // namespace

AnsiString ComboItemText(const _HARD_DRIVE& drive) {
    std::string letters;
    for (const std::string& root : drive.DriveLetters) letters += root.substr(0, 2);
    AnsiString item = AnsiString(drive.ListLine);
    if (!Trim(AnsiString(letters)).IsEmpty()) item += AnsiString(" [") + AnsiString(letters) + "]";
    return item;
}

TfrmMainForm::TfrmMainForm(TComponent* AOwner) : TForm(AOwner) {
    // 1. The form's controls; the locks.
    CreateControls();
    InitializeCriticalSection(&FRescanLock);
    FLocksMade = true;

    // 2. Double buffering; every tab panel starts at the left edge 8.
    DoubleBuffered = true;
    TAdvPanel* const panels[] = {plTab1, plTab2, plTab3, plTab4, plTab5, plTab6, plTab7};
    for (TAdvPanel* panel : panels) {
        panel->DoubleBuffered = true;
        panel->Left = 8;
    }
    StringGrid1->DoubleBuffered = true;
    AdvScrollBox1->DoubleBuffered = true;

    // 3. Flags.
    FAutoSelect = 0;
    FStartGuard = 1;
    FSavedIndex = 0;
    FBrandDriveCount = 0;

    // 4. The program's version.
    lbVersion->Caption = AnsiString("v") + GetProgramVersion();

    // 5. The language first, so that every message from here on is in the user's language.
    SelectLanguage(GetUserDefaultLangID());

    // 6-8. The drives; the companion when none is the brand's; text 33 when there is none.
    FEnumerator = new (std::nothrow) DiskEnumerator();
    if (FEnumerator != nullptr) {
        const int n = ScanDrives();
        if (n > 0) {
            if (FBrandDriveCount == 0)
                ShellExecuteA(nullptr, "open", "Quillbox_check.exe", nullptr, nullptr, SW_SHOWNORMAL);
            cboDrives->ItemIndex = 0;
        } else {
            ShowAppMessage(Text(text::kNoDisk), amInformation);
            Application->Terminate();
        }
    }

    // 9-10. The window's drive command object, the device-change hook, the captions, the tray.
    FDevice = new (std::nothrow) DiskDevice("");
    if (FDevice != nullptr) {
        FSavedWndProc = WindowProc;
        WindowProc = [this](TMessage& message) { DeviceChangeWndProc(message); };
        Application->ProcessMessages();
        ApplyLanguageTexts();
        RzTrayIcon1->Enabled = true;
    }
}

TfrmMainForm::~TfrmMainForm() {
    // Messages of the controls still being deleted go to their own procedures.
    if (FSavedWndProc) WindowProc = FSavedWndProc;
    if (FComboSkin != nullptr) cboDrives->WindowProc = FComboSkin->savedProc;
    FDrives.clear();
    FReplies.clear();
    FSmartData.clear();
    FCurrentDrive = nullptr;
    // The window goes only after every job's end steps (a close is held while one runs), so no
    // worker holds the drive command object or the combo's skin any more.
    delete FComboSkin;
    FComboSkin = nullptr;
    delete FDevice;
    FDevice = nullptr;
}

void TfrmMainForm::FormCreate(TObject*) {
    FAutoSelect = 1;
    ClientWidth = kFormWidth;
    ClientHeight = kFormHeight;
    DoubleBuffered = true;
    cboDrivesChange(cboDrives);

    FComboSkin = new TNComboBox(cboDrives, Image5, Image6, Image7);
    FComboSkin->savedProc = cboDrives->WindowProc;
    cboDrives->WindowProc = [skin = FComboSkin](TMessage& message) { skin->ComboWndProc(message); };
    FComboSkin->PaintCombo(0, false);

    FCurrentTab = 1;
    FFreeGauge.current = 0.0;
    FHealthGauge.current = 0.0;
    FGate.SetMode(bmIdle);
    AdvScrollBox1->VertScrollBar->Position = 0;

    if (!ReadAutorunEntry().IsEmpty()) {
        pmCancel->ImageIndex = 1;
        FStartMinimized = 1;
    } else {
        pmCancel->ImageIndex = -1;
        FStartMinimized = 0;
    }
}

void TfrmMainForm::FormActivate(TObject*) {
    // Only the first activation: a restore or the end of a dialog activates the window again
    // and must neither change the tab nor minimize it once more.
    if (FActivated) return;
    FActivated = true;
    ShowTab(1);
    FStartGuard = 0;
    if (FStartMinimized != 0) {
        Application->Minimize();
        RzTrayIcon1->MinimizeApp();
    }
}

void TfrmMainForm::FormDestroy(TObject*) {
    tmrLife->Enabled = false;
    tmrFree->Enabled = false;
    tmrARS->Enabled = false;
    if (FLocksMade) {
        try {
            DeleteCriticalSection(&FRescanLock);
        } catch (...) {
        }
    }
    delete FEnumerator;
    FEnumerator = nullptr;
}

void TfrmMainForm::FormCloseQuery(TObject*, bool& CanClose) {
    // A close request during a job, or while an action is under way (a handler waiting in its
    // question), is held; the job's end steps or the action's end close the window.
    if (FGate.HoldsClose()) {
        FGate.HoldClose();
        CanClose = false;
        CancelDownloadForClose();  // FW UPDATE
        // DIAGNOSTIC SCAN: a running test is cancelled, so that the close comes soon.
        CancelScan();
    }
}

AnsiString TfrmMainForm::GetProgramVersion() {
    const AnsiString exe = Application->ExeName;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &handle);
    if (size == 0) return "";
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(exe.c_str(), handle, size, block.data())) return "";
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", &value, &length) || value == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return "";
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    const unsigned major = info->dwFileVersionMS >> 16;
    const unsigned minor = info->dwFileVersionMS & 0xFFFF;
    const unsigned release = info->dwFileVersionLS >> 16;
    return AnsiString(static_cast<int>(major)) + "." + AnsiString(static_cast<int>(minor)) + "." +
           AnsiString(static_cast<int>(release));
}

int TfrmMainForm::ScanDrives() {
    if (FGate.scanning || FEnumerator == nullptr) return 0;
    FGate.scanning = true;
    cboDrives->Enabled = false;
    cboDrives->Items->Clear();
    DrawComboNotice("SCAN DEVICES ...");

    // A device change during the scan is recorded (the gate's scanning) and scanned again afterwards.
    // The list is read into a new vector and swapped in whole, so that nothing ever sees it
    // half filled.
    std::vector<_HARD_DRIVE> drives;
    FEnumerator->ListAllDrives();
    FEnumerator->EnumerateDrives(drives);
    FDrives.swap(drives);
    FCurrentDrive = nullptr;

    cboDrives->Items->Clear();
    FBrandDriveCount = 0;
    for (const _HARD_DRIVE& drive : FDrives) {
        if (IsBrandDrive(drive)) ++FBrandDriveCount;
        cboDrives->Items->Add(ComboItemText(drive));
    }
    cboDrives->Enabled = true;
    FGate.scanning = false;
    return static_cast<int>(FDrives.size());
}

void TfrmMainForm::DrawComboNotice(const AnsiString& text) {
    // The skin's face again without the item that was shown, so that the notice stands alone.
    if (FComboSkin != nullptr) FComboSkin->PaintCombo(0, false);
    TCanvas* canvas = cboDrives->Canvas;
    const int x = (cboDrives->Width - canvas->TextWidth(text)) / 2;
    const int y = (cboDrives->Height - canvas->TextHeight(text)) / 2;
    canvas->TextOut(x, y, text);
}

void TfrmMainForm::DeviceChangeWndProc(TMessage& Message) {
    if (Message.Msg == WM_DEVICECHANGE && FStartGuard == 0 &&
        (Message.WParam == DBT_DEVICEARRIVAL || Message.WParam == DBT_DEVICEREMOVECOMPLETE)) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(Message.LParam);
        if (header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            // Under a scan, a handler, a dialog or a job the list must not change: the change
            // is scanned once they have ended.
            if (!FGate.MayRescan()) {
                FGate.RecordRescan();
            } else {
                RescanForDeviceChange();
                FillHeldSmartGrid();
            }
        }
    }
    if (FSavedWndProc) FSavedWndProc(Message);
}

void TfrmMainForm::RescanForDeviceChange() {
    EnterCriticalSection(&FRescanLock);
    FGate.rescanning = true;
    const TNotifyEvent change = cboDrives->OnChange;
    cboDrives->OnChange = nullptr;
    try {
        // Changes that arrive meanwhile (during the scan, the refresh of item 0 or its dialog)
        // are recorded and scanned in the next round.
        do {
            int n = 0;
            do {
                FGate.ClearRescan();
                n = ScanDrives();
            } while (FGate.RescanPending());
            if (n > 0 && FAutoSelect != 0) {
                cboDrives->ItemIndex = 0;
                cboDrivesChange(cboDrives);
            } else if (n == 0) {
                ShowAppMessage(Text(text::kNoDisk), amInformation);
                Application->Terminate();
                FGate.ClearRescan();
            }
            // A job never starts inside a rescan (the gate is held), and the list is never read
            // again under one.
        } while (FGate.RescanPending() && !FGate.JobRunning() && !Application->Terminated);
    } catch (...) {
    }
    cboDrives->OnChange = change;
    FGate.rescanning = false;
    LeaveCriticalSection(&FRescanLock);
}

void TfrmMainForm::LeaveHandler() {
    // The last action to end runs what was held meanwhile: the rescan, then the close.
    if (FGate.Leave()) FinishJob();
}

void TfrmMainForm::RunPendingRescan() {
    if (!FGate.RescanPending() || !FGate.MayRescan() || Application->Terminated) return;
    RescanForDeviceChange();
}

bool TfrmMainForm::ResumeAfterWait() {
    if (FGate.RescanPending() && FGate.MayRescanInHandler() && !Application->Terminated) RescanForDeviceChange();
    return FGate.MayGoOn() && !Application->Terminated;
}

void TfrmMainForm::FinishJob() {
    RunPendingRescan();
    if (FGate.ClosePending() && !FGate.HoldsClose()) {
        FGate.ClearClose();
        Close();
    }
    FillHeldSmartGrid();
}

_HARD_DRIVE* TfrmMainForm::SelectedDrive() {
    const int index = cboDrives->ItemIndex;
    if (index < 0 || static_cast<size_t>(index) >= FDrives.size()) return nullptr;
    return &FDrives[static_cast<size_t>(index)];
}

void TfrmMainForm::cboDrivesChange(TObject*) {
    ForgetScanOfAnotherDrive();
    const _HARD_DRIVE* drive = SelectedDrive();
    if (drive == nullptr) return;
    SetBusyState(!IsBrandDrive(*drive));
    RefreshDriveStatus();
    if (FCurrentTab == 7) FillSmartGrid();
}

void TfrmMainForm::RestoreSelectedDriveState() {
    SetBusyState(false);
    const _HARD_DRIVE* drive = SelectedDrive();
    if (drive != nullptr && !IsBrandDrive(*drive) && !JobRunning()) SetBusyState(true);
}
