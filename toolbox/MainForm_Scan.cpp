// TfrmMainForm: the DIAGNOSTIC SCAN tab. One click runs two tests of the read/write test engine
// on the selected drive, one after the other, each on its own DiskAccess thread: a random read of
// the raw drive, then, when it passes, a random write into a test file with read-back compare.
// A ring per test shows the progress; the label in its middle shows "SCANNING", then "PASS" or
// the failing result's message. The same link cancels the running test. The rings and results
// belong to the drive they were measured on: another drive chosen, or a rescan whose chosen item
// is no longer that drive, puts the tab back to its look before any scan.
//
// The tests run in a ScanJob, which also decides whether the write test follows the read test.
// While a test runs the window is busy (busy mode 1 read, 2 write): it sends no drive command of
// its own, holds every close request and defers device changes; the end steps of the scan run
// them (FinishJob). A close request cancels the running test, and a read test that passes while a
// close is held starts no write test.
#include "toolbox/MainForm.h"
#include "toolbox/Colors.h"
#include "toolbox/TextIds.h"

namespace {

// Ring colours (0x00BBGGRR) at the start of a scan, and of a ring whose test passed.
constexpr TColor kRingActive = 0xFFFF00;
constexpr TColor kRingInactive = 0x363636;
constexpr TColor kRingProgress = 0x00FF00;
constexpr TColor kRingTransition = 0x800000;
constexpr TColor kRingPassed = 0x00FF00;
// Ring colours before any scan.
constexpr TColor kRingRestingActive = 0xFFFF00;
constexpr TColor kRingRestingInactive = 0x5A3A1E;
constexpr TColor kRingRestingProgress = 0x00C000;
constexpr TColor kRingRestingTransition = 0x800000;


// The result's letters: at most, and at least when the text is long.
constexpr int kResultPixels = 12;
constexpr int kSmallestResultPixels = 6;

void SetRingColours(TAdvCircularProgress* ring, TColor active, TColor inactive, TColor progress, TColor transition) {
    ring->Appearance->ActiveSegmentColor = active;
    ring->Appearance->InActiveSegmentColor = inactive;
    ring->Appearance->ProgressSegmentColor = progress;
    ring->Appearance->TransitionSegmentColor = transition;
}

// A ring whose test passed: full, and all green.
void ShowRingPassed(TAdvCircularProgress* ring) {
    ring->Position = 100;
    SetRingColours(ring, kRingPassed, kRingPassed, kRingPassed, kRingPassed);
}

// The message of a result row; a row past the table's end reads as row 0 ("Execution Fail").
AnsiString ResultText(uint8_t result) {
    return ResultMessageTable[result < ResultMessageCount ? result : ResultRow::ExecutionFail].Message;
}

}  // namespace

// The label stands in the ring's hole, centred: on one line when the text fits the hole, else
// in smaller letters or wrapped over more lines (a failure's message is often longer), never
// over the ring's segments.
void TfrmMainForm::ShowScanResult(TLabel* label, TAdvCircularProgress* ring, const AnsiString& text, TColor colour) {
    label->Font->Color = colour;
    gauges::PlaceTextInRing(label, ring, text, kResultPixels, kSmallestResultPixels);
}

void TfrmMainForm::ShowScanLinkIdle() {
    lbScan->Tag = 0;
    lbScanW->Font->Color = colour::kCaptionIdle;
    lbScanW->Caption = Text(text::kScan);
    lbScanW->Left = CentredOver(lbScanW, imgT6h);
    lbScan->Visible = true;
}

void TfrmMainForm::ShowScanNotRun() {
    FScanShown = false;
    FScannedDrive = DriveIdentity();
    for (TAdvCircularProgress* ring : {pgRead, pgWrite}) {
        ring->Enabled = false;
        ring->Position = 0;
        SetRingColours(ring, kRingRestingActive, kRingRestingInactive, kRingRestingProgress, kRingRestingTransition);
    }
    ShowScanResult(lbRRet, pgRead, "STOP", colour::kCaptionIdle);
    ShowScanResult(lbWRet, pgWrite, "STOP", colour::kCaptionIdle);
}

void TfrmMainForm::ForgetScanOfAnotherDrive() {
    // A running scan keeps its rings: the combo is out of reach and rescans wait for its end.
    if (!FScanShown || ScanRunning()) return;
    if (FScannedDrive.IndexIn(FDrives) != cboDrives->ItemIndex) ShowScanNotRun();
}

void TfrmMainForm::lbScanClick(TObject*) {
    if (lbScan->Tag == 1) {
        CancelScan();
        return;
    }
    // A scan needs a selected drive; nothing starts while a job runs or another handler waits
    // in its question.
    if (SelectedDrive() == nullptr || !FGate.MayStart() || FDevice == nullptr) return;

    FScanShown = true;
    FScannedDrive = DriveIdentity(*SelectedDrive(), FDrives);
    lbScan->Tag = 1;
    lbScanW->Caption = Text(text::kCancel);
    lbScanW->Left = CentredOver(lbScanW, imgT6h);

    for (TAdvCircularProgress* ring : {pgRead, pgWrite}) {
        ring->Position = 0;
        SetRingColours(ring, kRingActive, kRingInactive, kRingProgress, kRingTransition);
    }

    FScan.Begin();
    SetBusyState(true);
    StartReadScan();
    pgRead->Enabled = true;
    tmrScan->Enabled = true;

    ShowScanResult(lbRRet, pgRead, "SCANNING", colour::kCaptionIdle);
    ShowScanResult(lbWRet, pgWrite, "WAITING", colour::kCaptionIdle);
}

void TfrmMainForm::CancelScan() {
    if (lbScan->Tag != 1 || !FScan.Cancel()) return;
    lbScanW->Font->Color = colour::kCaptionBusy;
    lbScan->Visible = false;
    tmrScan->Enabled = false;
}

// The job works on its own copy of the selected drive's record and borrows the drive command
// object until its done handler has run; rescans wait for the job's end. The job starts the
// write test itself when the read test passed.
void TfrmMainForm::StartReadScan() {
    FCurrentDrive = SelectedDrive();
    FScan.StartScan(*FCurrentDrive, FDevice, [this] { ReadScanDone(); }, [this] { WriteScanDone(); });
}

void TfrmMainForm::tmrScanTimer(TObject*) {
    if (!FScan.Tick()) return;
    const int percent = FScan.ProgressPercent();
    if (FGate.Mode() == bmReadScan) pgRead->Position = percent;
    if (FGate.Mode() == bmWriteScan) pgWrite->Position = percent;
}

void TfrmMainForm::ReadScanDone() {
    tmrScan->Enabled = false;
    pgRead->Enabled = false;

    const uint8_t result = FScan.Result();
    if (result == ResultRow::ExecutionPass) {
        ShowScanResult(lbRRet, pgRead, "PASS", colour::kResultPass);
        ShowRingPassed(pgRead);
    } else {
        ShowScanResult(lbRRet, pgRead, ResultText(result), colour::kResultFail);
    }
    // The job starts the write test next (busy mode 2), or the scan ends here (a failed read
    // test, a cancel that came too late to stop it, a close held during it).
    if (FScan.WriteFollows()) {
        ShowScanResult(lbWRet, pgWrite, "SCANNING", colour::kCaptionIdle);
        pgWrite->Enabled = true;
        tmrScan->Enabled = true;
        return;
    }
    ShowScanResult(lbWRet, pgWrite, "STOP", colour::kCaptionIdle);
    ShowScanLinkIdle();
    RestoreSelectedDriveState();
    FinishJob();
}

void TfrmMainForm::WriteScanDone() {
    tmrScan->Enabled = false;
    pgWrite->Enabled = false;

    const uint8_t result = FScan.Result();
    if (result == ResultRow::ExecutionPass) {
        ShowScanResult(lbWRet, pgWrite, "PASS", colour::kResultPass);
        ShowRingPassed(pgWrite);
    } else {
        ShowScanResult(lbWRet, pgWrite, ResultText(result), colour::kResultFail);
    }
    ShowScanLinkIdle();
    RestoreSelectedDriveState();
    FinishJob();
}
