// TfrmMainForm: FW UPDATE and the tray's firmware update, the steps over an UpdateJob. The
// maker's server is asked, with the drive's eight-character firmware name, whether a newer
// version of the toolbox exists; its reply names a download address and a version. After the
// user's "Yes" the file is downloaded into the folder "download" beside the program on the
// download component's own thread, and the folder is opened once the file is complete. The job
// asks, judges the reply and downloads; the window chooses the drive, asks the user and shows
// the texts.
#include <string>

#include "toolbox/MainForm.h"
#include "toolbox/TextIds.h"

namespace {

// A folder beside the program: its folder, then `name` after a backslash unless the folder
// ends with a path delimiter already.
AnsiString ProgramFolderWith(const char* name) {
    const AnsiString folder = ExtractFilePath(Application->ExeName);
    const std::string text = folder.str();
    if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

}  // namespace

void TfrmMainForm::CreateUpdateComponents() {
    WebPost1 = new TWebPost(this);
    WebPost1->Name = "WebPost1";
    WebPost1->Agent = "WebPost";
    WebPost1->Port = 0;

    WebCopy1 = new TWebCopy(this);
    WebCopy1->Name = "WebCopy1";
    WebCopy1->Agent = "WebCopy";
    WebCopy1->DialogOnTop = true;
    WebCopy1->FTPPassive = false;
    WebCopy1->ShowServer = false;
    WebCopy1->DlgCaption = "Downloading";
    WebCopy1->DlgCancel = "Cancel";
    WebCopy1->DlgCompleted = "completed";
    WebCopy1->DlgClose = "Close";
    WebCopy1->DlgFile = "File :";
    WebCopy1->DlgOf = "of";
    WebCopy1->DlgFrom = "from";
    WebCopy1->DlgTo = "to";
    WebCopy1->DlgProgress = "Progress :";
    WebCopy1->DlgTransferRate = "Transfer rate :";
    WebCopy1->DlgTimeLeft = "Estimated time left :";
    WebCopy1->DlgElapsedTime = "Elapsed time :";
    WebCopy1->DlgCopying = "Copying";
    WebCopy1->DlgDownloading = "Downloading";
    WebCopy1->DlgUploading = "Uploading";
    WebCopy1->DlgOpenFile = "Open file";
    WebCopy1->DlgOpenFolder = "Open folder";
    WebCopy1->Tag = 0;
    WebCopy1->OnCopyCancel = Closure(this, &TfrmMainForm::WebCopy1CopyCancel);
    WebCopy1->OnCopyDone = Closure(this, &TfrmMainForm::WebCopy1CopyDone);
    FUpdate.Use(WebPost1, WebCopy1);

    StringGrid1->OnDrawCell = [this](TObject* sender, int col, int row, const TRect& rect, TGridDrawState state) {
        StringGrid1DrawCell(sender, col, row, rect, state);
    };
    StringGrid1->OnClick = Closure(this, &TfrmMainForm::StringGrid1Click);
}

void TfrmMainForm::lbUpdateClick(TObject*) {
    if (DriveCommandsHeld()) return;
    FUpdate.Begin();
    SetBusyState(true);
    CheckForUpdate();
}

void TfrmMainForm::FWUpdate1Click(TObject*) {
    if (DriveCommandsHeld()) return;
    if (FBrandDriveCount == 0) {
        ShellExecuteA(nullptr, "open", "Quillbox_check.exe", nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    // One check: for the selected drive when it is the brand's, else for the first brand drive.
    int index = cboDrives->ItemIndex;
    const _HARD_DRIVE* selected = SelectedDrive();
    if (selected == nullptr || !IsBrandDrive(*selected)) {
        index = -1;
        for (size_t i = 0; i < FDrives.size() && index < 0; ++i)
            if (IsBrandDrive(FDrives[i])) index = static_cast<int>(i);
        if (index < 0) return;
    }
    FUpdate.Begin();
    SetBusyState(true);
    CheckForUpdate(index);
}

AnsiString TfrmMainForm::GetDriveFirmwareName() { return GetDriveFirmwareName(cboDrives->ItemIndex); }

AnsiString TfrmMainForm::GetDriveFirmwareName(int index) {
    if (index < 0 || static_cast<size_t>(index) >= FDrives.size() || FDevice == nullptr) return "";
    _HARD_DRIVE& drive = FDrives[static_cast<size_t>(index)];
    if (!IsBrandDrive(drive)) return "";
    FCurrentDrive = &drive;
    AnsiString name;
    if (FDevice->ReadFirmwareName(AnsiString(drive.DevicePath), FReplies, WindowRoute(drive), name) != 1) return "";
    return name;
}

void TfrmMainForm::CheckForUpdate() { CheckForUpdate(cboDrives->ItemIndex); }

void TfrmMainForm::CheckForUpdate(int index) {
    const UpdateJob::Answer answer = FUpdate.Ask(GetDriveFirmwareName(index), GetProgramVersion());
    // A close asked for while the server was being asked: no question any more.
    if (FGate.ClosePending() || Application->Terminated) {
        UpdateEndSteps();
        return;
    }
    if (answer == UpdateJob::Answer::NoServer) {
        ShowAppMessage(Text(text::kNoServer), amInformation);
        UpdateEndSteps();
        return;
    }
    if (answer == UpdateJob::Answer::NoUpdate) {
        ShowAppMessage(Text(text::kNoUpdate), amInformation);
        UpdateEndSteps();
        return;
    }
    if (!ShowAppMessage(Text(text::kNewVersion), amQuestion) || FGate.ClosePending() || Application->Terminated) {
        UpdateEndSteps();
        return;
    }
    // The end steps run from WebCopy1CopyDone; a folder that cannot be made ends the check quietly.
    if (!FUpdate.StartDownload(ProgramFolderWith("download"))) UpdateEndSteps();
}

AnsiString TfrmMainForm::ExtractReplyValue(const AnsiString& text, const AnsiString& key,
                                           const AnsiString& terminator) {
    return UpdateJob::ExtractReplyValue(text, key, terminator);
}

void TfrmMainForm::WebCopy1CopyCancel(TObject*) { FUpdate.UserCancelled(); }

void TfrmMainForm::WebCopy1CopyDone(TObject*) {
    switch (FUpdate.DownloadEnded()) {
        case UpdateJob::Ending::CancelledByUser:
            ShowAppMessage(Text(text::kCancel), amInformation);
            break;
        case UpdateJob::Ending::Complete:
            // Only a complete file opens its folder; a failed transfer says so in its own dialog.
            ShellExecuteA(nullptr, "open", ProgramFolderWith("Download").c_str(), nullptr, nullptr, SW_SHOWNORMAL);
            break;
        case UpdateJob::Ending::Failed:
        case UpdateJob::Ending::CancelledForClose:
            // A download cancelled by the window's close needs no message: the window goes.
            break;
    }
    UpdateEndSteps();
}

void TfrmMainForm::CancelDownloadForClose() { FUpdate.CancelForClose(); }

void TfrmMainForm::UpdateEndSteps() {
    FUpdate.End();
    RestoreSelectedDriveState();
    FinishJob();
}
