// TfrmMainForm: the SECURE FORMAT tab. Its link erases the selected brand drive through the
// ATA security feature set on a SecureEraseThread, after the user has re-plugged a drive whose
// security state is frozen and has confirmed the loss of its data.
//
// Only the drive the user chose is erased. Its IDENTIFY serial number and model are kept at the
// click; a device change during a question or an IDENTIFY is rescanned when that returns (the
// rescan selects item 0, perhaps the system disk), so every step after one finds the drive again
// by that identity, or ends. The thread works on the window's own copy of the record and passes
// the identity on to the erase, which refuses any other drive that answers on the path.
#include <exception>

#include "tests/DiskAccess.h"
#include "toolbox/MainForm.h"

namespace {

constexpr int kTextContinue = 14;
constexpr int kTextConfirm = 15;
constexpr int kTextErased = 16;
constexpr int kTextFailed = 17;
constexpr int kTextFrozen = 42;
constexpr int kTextCancel = 51;
constexpr TColor kCaptionBusy = 0x808080;
// How often the chosen drive's item is selected again before the click gives up: each choice
// refreshes the drive status, whose own dialog may see another device change.
constexpr int kReselectRounds = 4;

}  // namespace

void TfrmMainForm::lbFormatClick(TObject*) {
    // One job at a time (the link is hidden while one runs).
    if (JobRunning()) return;
    // 1-2. The selected drive, and the identity it has now.
    _HARD_DRIVE* drive = SelectedDrive();
    if (drive == nullptr) return;
    FSavedIndex = cboDrives->ItemIndex;
    FCurrentDrive = drive;
    FEraseSerial = drive->IdentifySummary.serialNumber;
    FEraseModel = drive->IdentifySummary.modelNumber;
    FErasePath = drive->DevicePath;

    // 3. A frozen drive must be re-plugged first; IDENTIFY then tells whether it still is.
    while (FCurrentDrive->IdentifySummary.securityFrozen == 1) {
        if (!ShowAppMessage(Text(kTextFrozen), amQuestion, Text(kTextContinue), Text(kTextCancel))) return;
        if (!RecheckIdentify()) return;
    }

    // 4. The confirmation; a device change meanwhile was rescanned when it returned.
    if (!ShowAppMessage(Text(kTextConfirm), amQuestion)) return;
    if (!FindChosenDrive()) return;

    // 5. The route flags of its bus label.
    const BusFlags flags = BusFlagsOf(FCurrentDrive->BusType);

    // 6-7. The combo empty with its notice; the busy state of a secure format.
    FEraseResult = 0;
    cboDrives->Enabled = false;
    cboDrives->Items->Clear();
    DrawComboNotice("SECURE FORMAT ...");
    FBusyMode = bmSecureFormat;
    SetBusyState(true);

    // 8. The job on the window's own copy of the record, so that nothing the thread uses
    // depends on the drive list; the thread starts once its termination event is attached.
    FEraseDrive = *FCurrentDrive;
    FEraseJob = SECURE_ERASE_PARAM{};
    FEraseJob.device = FDevice;
    FEraseJob.drive = &FEraseDrive;
    FEraseJob.isScsi = flags.isScsi;
    FEraseJob.reserved = 0;
    FEraseJob.isUsbOrSas = flags.isUsbOrSas;
    FEraseJob.isRaid = flags.isRaid;
    FEraseJob.result = &FEraseResult;
    FEraseJob.serial = FEraseSerial;
    FEraseJob.model = FEraseModel;
    FErasing = 1;

    // 9. The link and the close link stay hidden until the erase has ended; the link's lit
    // face goes with it (the mouse that clicked it gives no leave to a hidden link).
    lbFormat->Visible = false;
    imgT2h->Visible = false;
    lbFormatW->Font->Color = kCaptionBusy;
    lbClose->Visible = false;

    SecureEraseThread* thread = nullptr;
    try {
        thread = new SecureEraseThread(FEraseJob);
        thread->OnTerminate = [this](TObject* sender) { SecureEraseDone(sender); };
        FEraseThread = thread;
        thread->Start();
    } catch (...) {
        // No thread to run the erase: nothing was sent, and the window must not stay busy.
        delete thread;
        FEraseThread = nullptr;
        SecureEraseDone(nullptr);
    }
}

bool TfrmMainForm::RecheckIdentify() {
    if (cboDrives->ItemIndex < 0 || FDevice == nullptr) return false;
    if (!FindChosenDrive()) return false;

    // A device change during the path form's waits is rescanned once IDENTIFY has returned; the
    // route points into the record, which stays in place until then.
    const AnsiString path = AnsiString(FCurrentDrive->DevicePath);
    const RouteTail route = WindowRoute(*FCurrentDrive);
    _IDENTIFY fresh;
    uint8_t result = ResultRow::ExecutionFail;
    {
        HandlerScope scope(*this);
        result = FDevice->Identify(path, FReplies, route, &fresh);
    }
    if (result != ResultRow::ExecutionPass || fresh.valid == 0) return false;
    // Another drive answering on the path (swapped without a volume change) is not the chosen one.
    if (fresh.serialNumber.Trim() != FEraseSerial.Trim() || fresh.modelNumber.Trim() != FEraseModel.Trim())
        return false;
    if (!FindChosenDrive()) return false;
    FCurrentDrive->IdentifySummary = fresh;
    return true;
}

int TfrmMainForm::IndexOfChosenDrive() const {
    int found = -1;
    for (size_t i = 0; i < FDrives.size(); ++i) {
        const _IDENTIFY& id = FDrives[i].IdentifySummary;
        if (id.valid == 0 || id.serialNumber.Trim() != FEraseSerial.Trim() ||
            id.modelNumber.Trim() != FEraseModel.Trim())
            continue;
        // Two drives that name themselves alike: the one on the path of the click.
        if (FDrives[i].DevicePath == FErasePath) return static_cast<int>(i);
        if (found < 0) found = static_cast<int>(i);
    }
    return found;
}

bool TfrmMainForm::FindChosenDrive() {
    for (int round = 0; round < kReselectRounds; ++round) {
        const int index = IndexOfChosenDrive();
        if (index < 0 || !IsBrandDrive(FDrives[static_cast<size_t>(index)])) return false;
        if (cboDrives->ItemIndex == index) {
            FSavedIndex = index;
            FCurrentDrive = &FDrives[static_cast<size_t>(index)];
            return true;
        }
        // A rescan selected item 0: the chosen drive is shown again, as choosing it would, so
        // that the confirmation speaks of the drive the combo shows.
        cboDrives->ItemIndex = index;
        cboDrivesChange(cboDrives);
    }
    return false;
}

void TfrmMainForm::SecureEraseDone(TObject*) {
    FEraseThread = nullptr;
    // 1-2. The same drives as before the erase, without a scan; the erased drive selected (no
    // change handling).
    cboDrives->Items->Clear();
    for (const _HARD_DRIVE& drive : FDrives) cboDrives->Items->Add(ComboItemText(drive));
    cboDrives->ItemIndex = FSavedIndex;

    // 3. The outcome.
    if (FEraseResult == ResultRow::ExecutionPass)
        ShowAppMessage(Text(kTextErased), amInformation);
    else
        ShowAppMessage(Text(kTextFailed), amError);

    // 4. Idle again; then the rescan and the close that were held meanwhile.
    FErasing = 0;
    FBusyMode = bmIdle;
    RestoreSelectedDriveState();
    FinishJob();
}
