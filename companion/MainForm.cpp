// TMainForm: layout, scan, language, notice choice and the button.
#include "companion/MainForm.h"

#include <new>

#include "shared/Language.h"
#include "shared/Registration.h"

namespace {

// Notices (text numbers of a language block).
constexpr int kNoticeRegister = 28;      // brand drives, on line
constexpr int kNoticeOffline = 31;       // brand drives, off line
constexpr int kNoticeNoBrandDrive = 32;  // no brand drive (also: no disk, failed scan)
constexpr int kTextRegister = 29;        // the button caption of the registration offer

constexpr int32_t kIdentifyTimeoutSeconds = 60;

// The web site address shown by the link label, as in texts 31 and 32.
constexpr const char* kWebSite = "www.korvane.example";

}  // namespace

TMainForm::TMainForm(TComponent* AOwner) : TForm(AOwner) {
    CreateControls();
    // The scan runs only when the enumerator could be made.
    FEnumerator = new (std::nothrow) DiskEnumerator();
    if (FEnumerator != nullptr) ListDrives();
    FDevice = new (std::nothrow) DiskDevice("");
    DoubleBuffered = true;
}

TMainForm::~TMainForm() {
    FDrives.clear();
    FReplies.clear();
    FRegisterUrl = "";
    FCurrentDrive = nullptr;
    // The process ends right after the dialog: the enumerator (and its event log) and the drive
    // command object go with the form.
    delete FDevice;
    FDevice = nullptr;
    delete FEnumerator;
    FEnumerator = nullptr;
}

void TMainForm::CreateControls() {
    Name = "MainForm";
    Caption = "Quillbox";
    BorderStyle = bsDialog;
    FormStyle = fsStayOnTop;
    Position = poScreenCenter;
    ClientWidth = 366;
    ClientHeight = 274;
    OnCreate = Closure(this, &TMainForm::FormCreate);

    auto make = [this](auto* control, const char* name) {
        control->Name = name;
        control->Parent = this;
        return control;
    };
    auto setFont = [](TLabel* label, const char* name, int pixels, TColor color) {
        label->Font->Name = name;
        label->Font->Height = -pixels;
        label->Font->Color = color;
    };

    // Backdrop: a 523 x 295 picture drawn from the top left corner and clipped.
    Image1 = make(new TImage(this), "Image1");
    Image1->Align = alClient;
    Image1->Picture->LoadFromFile("companion-backdrop.png");

    lbMsg = make(new TLabel(this), "lbMsg");
    lbMsg->AutoSize = false;
    lbMsg->WordWrap = true;
    lbMsg->Transparent = true;
    lbMsg->SetBounds(12, 16, 341, 209);
    setFont(lbMsg, "Segoe UI", 13, clAqua);

    lbLink = make(new TLabel(this), "lbLink");
    lbLink->AutoSize = false;
    lbLink->Transparent = true;
    lbLink->SetBounds(119, 136, 112, 14);
    setFont(lbLink, "Arial", 11, clLime);
    lbLink->Font->Style = TFontStyles() << fsBold << fsUnderline;
    lbLink->Cursor = crHandPoint;
    lbLink->Caption = kWebSite;
    lbLink->Visible = false;
    lbLink->OnClick = Closure(this, &TMainForm::lbLinkClick);

    Image2 = make(new TImage(this), "Image2");
    Image2->SetBounds(114, 232, 126, 30);
    Image2->AutoSize = true;
    Image2->Transparent = true;
    Image2->Picture->LoadFromFile("companion-button.png");

    imgHighlight = make(new TImage(this), "imgHighlight");
    imgHighlight->SetBounds(114, 232, 126, 30);
    imgHighlight->AutoSize = true;
    imgHighlight->Transparent = true;
    imgHighlight->Picture->LoadFromFile("companion-button-hover.png");
    imgHighlight->Visible = false;

    lbOK = make(new TLabel(this), "lbOK");
    lbOK->Transparent = true;
    setFont(lbOK, "Segoe UI", 13, clWhite);
    lbOK->Cursor = crHandPoint;
    lbOK->SetBounds(164, 236, 0, 0);
    lbOK->Caption = "OK";

    lbGO = make(new TLabel(this), "lbGO");
    lbGO->AutoSize = false;
    lbGO->Transparent = true;
    lbGO->Cursor = crHandPoint;
    lbGO->SetBounds(114, 236, 129, 25);
    lbGO->OnClick = Closure(this, &TMainForm::lbGOClick);
    lbGO->OnMouseEnter = Closure(this, &TMainForm::lbGOMouseEnter);
    lbGO->OnMouseLeave = Closure(this, &TMainForm::lbGOMouseLeave);
}

void TMainForm::ListDrives() {
    FEnumerator->ListAllDrives();
    FEnumerator->EnumerateDrives(FDrives);
    FBrandDriveCount = 0;
    for (const _HARD_DRIVE& drive : FDrives)
        if (IsBrandDrive(drive)) ++FBrandDriveCount;
}

void TMainForm::FormCreate(TObject*) {
    SelectLanguage(GetUserDefaultLangID());
    CheckDrives();
}

void TMainForm::SelectLanguage(uint16_t languageId) {
    const shared::LanguageChoice choice = shared::ChooseLanguage(languageId);
    FStringBase = choice.stringBase;
    FRegisterUrl = AnsiString(shared::RegistrationPage(choice.registrationPath));
}

void TMainForm::CheckDrives() {
    if (FBrandDriveCount <= 0) {
        ShowPrompt(kNoticeNoBrandDrive);
        return;
    }
    // The registration page gets the serial number of every brand drive that answers IDENTIFY.
    std::vector<std::string> serials;
    for (size_t i = 0; i < FDrives.size(); ++i)
        if (IsBrandDrive(FDrives[i])) serials.push_back(GetDriveSerial(static_cast<int>(i)).str());
    FRegisterUrl = AnsiString(shared::RegistrationAddress(FRegisterUrl.str(), serials));

    DWORD flags = 0;
    if (InternetGetConnectedState(&flags, 0) == TRUE)
        ShowPrompt(kNoticeRegister, 1);
    else
        ShowPrompt(kNoticeOffline);
}

void TMainForm::ShowPrompt(int number, uint8_t registerFlag) {
    lbMsg->Caption = LoadStr(FStringBase + number);
    lbOK->Tag = registerFlag;
    lbOK->Caption = registerFlag != 0 ? LoadStr(FStringBase + kTextRegister) : AnsiString("OK");
    // Centred over the face; the label has taken the width of its caption.
    lbOK->Left = Image2->Left + (Image2->Width - lbOK->Width) / 2;
}

AnsiString TMainForm::GetDriveSerial(int index) {
    if (index < 0 || static_cast<size_t>(index) >= FDrives.size() || FDevice == nullptr) return "";
    FCurrentDrive = &FDrives[static_cast<size_t>(index)];
    _HARD_DRIVE& drive = *FCurrentDrive;

    // The route of the record (discovery's rule for the bus flags) with the dialog's timeout.
    RouteTail route = RouteTailOf(drive);
    route.timeoutSeconds = kIdentifyTimeoutSeconds;
    const uint8_t result = FDevice->Identify(AnsiString(drive.DevicePath), FReplies, route, &drive.IdentifySummary);
    if (result == 1 && drive.IdentifySummary.valid == 1) return drive.IdentifySummary.serialNumber;
    return "";
}

void TMainForm::lbGOClick(TObject*) {
    if (lbOK->Tag > 0) ShellExecuteA(nullptr, "open", FRegisterUrl.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    Close();
}

void TMainForm::lbGOMouseEnter(TObject*) { imgHighlight->Visible = true; }

void TMainForm::lbGOMouseLeave(TObject*) { imgHighlight->Visible = false; }

void TMainForm::lbLinkClick(TObject*) {
    const AnsiString address = lbLink->Caption;
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
