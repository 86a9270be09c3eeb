// TfrmMainForm: FW UPDATE and the tray's firmware update. The maker's server is asked, with the
// drive's eight-character firmware name, whether a newer version of the toolbox exists; its
// reply names a download address and a version. After the user's "Yes" the file is downloaded
// into the folder "download" beside the program on the download component's own thread, and the
// folder is opened once the file is complete.
//
// The server's reply is not trusted: a version is offered only when its dotted numbers are
// greater than the running program's, and a version that could name another place than a file
// of the download folder is refused. The download lands under a temporary name and takes its
// own only when complete.
#include <cctype>
#include <string>
#include <vector>

#include "shared/Registration.h"
#include "toolbox/MainForm.h"
#include "toolbox/TextIds.h"

namespace {

// The maker's server answers the update query and serves the download; the registration page
// lives on the same host.
constexpr const char* kUpdateHost = shared::kRegistrationHost;
constexpr const char* kQueryPath = "/file_compare.asp?FWNAME=";
constexpr const char* kUrlKey = "DownLoadURL=";
constexpr const char* kVersionKey = "Version=";
constexpr const char* kTerminator = "<br/>";
constexpr const char* kNothingOffered = "NULL";

// A folder beside the program: its folder, then `name` after a backslash unless the folder
// ends with a path delimiter already.
AnsiString ProgramFolderWith(const char* name) {
    const AnsiString folder = ExtractFilePath(Application->ExeName);
    const std::string text = folder.str();
    if (!text.empty() && (text.back() == '\\' || text.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

// The dotted numbers a version text begins with ("1.0.9" of "1.0.9 beta"); false when it does
// not begin with a digit. A number too large to hold stays at the largest value.
bool LeadingNumbers(const std::string& version, std::vector<unsigned long long>& numbers) {
    numbers.clear();
    size_t at = 0;
    while (at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])) != 0) {
        unsigned long long n = 0;
        for (; at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])) != 0; ++at) {
            const unsigned digit = static_cast<unsigned>(version[at] - '0');
            n = n > (~0ull - digit) / 10 ? ~0ull : n * 10 + digit;
        }
        numbers.push_back(n);
        if (at + 1 < version.size() && version[at] == '.' &&
            std::isdigit(static_cast<unsigned char>(version[at + 1])) != 0)
            ++at;
        else
            break;
    }
    return !numbers.empty();
}

// Whether the dotted numbers of `a` are greater than those of `b`, number by number, a missing
// number counting as 0.
bool NewerNumbers(const std::vector<unsigned long long>& a, const std::vector<unsigned long long>& b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const unsigned long long x = i < a.size() ? a[i] : 0;
        const unsigned long long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

// A version names the downloaded file (version + ".rar") in the download folder: it must not
// lead out of that folder or name something Windows could not hold.
bool SafeFileVersion(const std::string& version) {
    if (version.find("..") != std::string::npos) return false;
    for (const unsigned char c : version) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

// Whether the reply offers an update to the running version.
bool UpdateOffered(const std::string& url, const std::string& version, const std::string& running) {
    if (url.empty() || url == kNothingOffered || !SafeFileVersion(version)) return false;
    std::vector<unsigned long long> offered, current;
    if (LeadingNumbers(version, offered) && LeadingNumbers(running, current)) return NewerNumbers(offered, current);
    // A version without numbers: offered unless it holds the running version's text.
    return version.find(running) == std::string::npos;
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

    StringGrid1->OnDrawCell = [this](TObject* sender, int col, int row, const TRect& rect, TGridDrawState state) {
        StringGrid1DrawCell(sender, col, row, rect, state);
    };
    StringGrid1->OnClick = Closure(this, &TfrmMainForm::StringGrid1Click);
}

void TfrmMainForm::lbUpdateClick(TObject*) {
    if (DriveCommandsHeld()) return;
    FGate.SetMode(bmUpdateCheck);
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
    FGate.SetMode(bmUpdateCheck);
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
    // The firmware name goes into the query encoded, so that no byte of it can change the query.
    WebPost1->Server = kUpdateHost;
    WebPost1->Action =
        AnsiString(kQueryPath) + AnsiString(shared::EncodeQueryValue(GetDriveFirmwareName(index).str()));
    const AnsiString reply = WebPost1->Execute();
    // A close asked for while the server was being asked: no question any more.
    if (FGate.ClosePending() || Application->Terminated) {
        UpdateEndSteps();
        return;
    }
    if (WebPost1->Failed) {
        ShowAppMessage(Text(text::kNoServer), amInformation);
        UpdateEndSteps();
        return;
    }

    // The terminator is added behind the body for the address only: a version at the very end
    // of a body without one reads as empty.
    const AnsiString url = ExtractReplyValue(reply + kTerminator, kUrlKey, kTerminator);
    const AnsiString version = ExtractReplyValue(reply, kVersionKey, kTerminator);
    if (!UpdateOffered(url.str(), version.str(), GetProgramVersion().str())) {
        ShowAppMessage(Text(text::kNoUpdate), amInformation);
        UpdateEndSteps();
        return;
    }
    if (!ShowAppMessage(Text(text::kNewVersion), amQuestion) || FGate.ClosePending() || Application->Terminated) {
        UpdateEndSteps();
        return;
    }

    const AnsiString folder = ProgramFolderWith("download");
    bool folderReady = false;
    try {
        folderReady = DirectoryExists(folder) || ForceDirectories(folder);
    } catch (const Exception&) {
        folderReady = false;
    }
    if (!folderReady) {
        UpdateEndSteps();
        return;
    }
    WebCopy1->Items->Clear();
    TWebCopyItem* item = WebCopy1->Items->Add();
    item->TargetDir = folder;
    item->TargetFilename = version + ".rar";
    item->URL = url;
    WebCopy1->Tag = 0;
    FDownloading = true;
    FClosingDownload = false;
    // The end steps run from WebCopy1CopyDone.
    WebCopy1->ThreadExecute();
}

AnsiString TfrmMainForm::ExtractReplyValue(const AnsiString& text, const AnsiString& key,
                                           const AnsiString& terminator) {
    const std::string& t = text.str();
    const std::string& k = key.str();
    const std::string& e = terminator.str();
    if (k.empty() || e.empty()) return "";
    const size_t at = t.find(k);
    if (at == std::string::npos) return "";
    const size_t start = at + k.size();
    const size_t end = t.find(e, start);
    if (end == std::string::npos) return "";
    return AnsiString(t.substr(start, end - start));
}

void TfrmMainForm::WebCopy1CopyCancel(TObject*) { WebCopy1->Tag = 1; }

void TfrmMainForm::WebCopy1CopyDone(TObject*) {
    FDownloading = false;
    const bool closing = FClosingDownload;
    FClosingDownload = false;
    if (WebCopy1->Tag == 1) {
        // A download cancelled by the window's close needs no message: the window goes.
        if (!closing) ShowAppMessage(Text(text::kCancel), amInformation);
    } else if (!WebCopy1->Failed && !WebCopy1->Cancelled) {
        // Only a complete file opens its folder; a failed transfer says so in its own dialog.
        ShellExecuteA(nullptr, "open", ProgramFolderWith("Download").c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    UpdateEndSteps();
}

void TfrmMainForm::CancelDownloadForClose() {
    if (!FDownloading) return;
    FClosingDownload = true;
    WebCopy1->Cancel();
}

void TfrmMainForm::UpdateEndSteps() {
    if (FGate.Mode() == bmUpdateCheck) FGate.SetMode(bmIdle);
    RestoreSelectedDriveState();
    FinishJob();
}
