// TfrmMainForm: the SECURE FORMAT tab. Its link erases the selected brand drive through the
// ATA security feature set on a SecureEraseThread, after the user has re-plugged a drive whose
// security state is frozen and has confirmed the loss of its data.
//
// Only the drive the user chose is erased. Its IDENTIFY serial number and model are kept at the
// click; a device change during a question or an IDENTIFY is rescanned when that returns (the
// rescan selects item 0, perhaps the system disk), so every step after one finds the drive again
// by that identity, or ends: a drive that cannot be told from a twin is never erased. The thread
// works on the window's own copy of the record and passes the identity on to the erase, which
// refuses any other drive that answers on the path.
#include "toolbox/MainForm.h"
#include "toolbox/Colors.h"
#include "toolbox/TextIds.h"

namespace {

// How often the chosen drive's item is selected again before the click gives up: each choice
// refreshes the drive status, whose own dialog may see another device change.
constexpr int kReselectRounds = 4;

}  // namespace

void TfrmMainForm::lbFormatClick(TObject*) {
    // One action at a time: nothing while a job runs or another handler waits in its question.
    if (!FGate.MayStart()) return;
    // 1-2. The selected drive, and the identity it has now.
    _HARD_DRIVE* drive = SelectedDrive();
    if (drive == nullptr) return;
    // The click holds the gate until it returns: its questions and waits let no other action
    // send a drive command or start a job, and a close request waits for its end.
    HandlerScope action(*this);
    FSavedIndex = cboDrives->ItemIndex;
    FCurrentDrive = drive;
    FFormat.Choose(*drive, FDrives);

    // 3. A frozen drive must be re-plugged first; IDENTIFY then tells whether it still is.
    while (FCurrentDrive->IdentifySummary.securityFrozen == 1) {
        if (!ShowAppMessage(Text(text::kFrozen), amQuestion, Text(text::kContinue), Text(text::kCancel))) return;
        if (!ResumeAfterWait()) return;
        if (!RecheckIdentify()) return;
    }

    // 4. The confirmation; a device change meanwhile is rescanned when it returns, and the
    // chosen drive found again by its identity.
    if (!ShowAppMessage(Text(text::kConfirmFormat), amQuestion)) return;
    if (!ResumeAfterWait()) return;
    if (!FindChosenDrive()) return;

    // 5-7. The combo empty with its notice; the busy state of a secure format.
    cboDrives->Enabled = false;
    cboDrives->Items->Clear();
    DrawComboNotice("SECURE FORMAT ...");
    FGate.SetMode(bmSecureFormat);
    FGate.SetErasing(true);
    SetBusyState(true);

    // 8. The link and the close link stay hidden until the erase has ended; the link's lit
    // face goes with it (the mouse that clicked it gives no leave to a hidden link).
    lbFormat->Visible = false;
    imgT2h->Visible = false;
    lbFormatW->Font->Color = colour::kCaptionBusy;
    lbClose->Visible = false;

    // 9. The job on its own copy of the record, so that nothing the thread uses depends on the
    // drive list. No thread to run it: nothing was sent, and the window must not stay busy.
    if (!FFormat.Start(*FCurrentDrive, FDevice, [this] { SecureEraseDone(nullptr); })) SecureEraseDone(nullptr);
}

bool TfrmMainForm::RecheckIdentify() {
    if (cboDrives->ItemIndex < 0 || FDevice == nullptr) return false;
    if (!FindChosenDrive()) return false;

    // A device change during the path form's waits is rescanned once IDENTIFY has returned; the
    // record stays in place until then.
    _IDENTIFY fresh;
    bool same = false;
    {
        HandlerScope scope(*this);
        same = FFormat.Recheck(*FDevice, *FCurrentDrive, FReplies, fresh);
    }
    if (!ResumeAfterWait()) return false;
    if (!same || fresh.valid == 0) return false;
    if (!FindChosenDrive()) return false;
    FCurrentDrive->IdentifySummary = fresh;
    return true;
}

bool TfrmMainForm::FindChosenDrive() {
    for (int round = 0; round < kReselectRounds; ++round) {
        const int index = FFormat.IndexIn(FDrives);
        if (index < 0 || !IsBrandDrive(FDrives[static_cast<size_t>(index)])) return false;
        if (cboDrives->ItemIndex == index) {
            FSavedIndex = index;
            FCurrentDrive = &FDrives[static_cast<size_t>(index)];
            return true;
        }
        // A rescan selected item 0: the chosen drive is shown again, as choosing it would, so
        // that the confirmation speaks of the drive the combo shows. Its refresh may have seen
        // a device change: scanned now, and the drive looked for again.
        cboDrives->ItemIndex = index;
        cboDrivesChange(cboDrives);
        if (!ResumeAfterWait()) return false;
    }
    return false;
}

void TfrmMainForm::SecureEraseDone(TObject*) {
    FFormat.Ended();
    // 1-2. The same drives as before the erase, without a scan; the erased drive selected (no
    // change handling).
    cboDrives->Items->Clear();
    for (const _HARD_DRIVE& drive : FDrives) cboDrives->Items->Add(ComboItemText(drive));
    cboDrives->ItemIndex = FSavedIndex;

    // 3. The outcome.
    if (FFormat.Result() == ResultRow::ExecutionPass)
        ShowAppMessage(Text(text::kFormatDone), amInformation);
    else
        ShowAppMessage(Text(text::kFormatFailed), amError);

    // 4. Idle again; then the rescan and the close that were held meanwhile.
    FGate.SetErasing(false);
    FGate.SetMode(bmIdle);
    RestoreSelectedDriveState();
    FinishJob();
}
