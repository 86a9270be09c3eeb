// TfrmMainForm: SIGN IN. The link opens the maker's registration page in the user's browser,
// with the EEPROM serial number of every brand drive of the list that answers IDENTIFY; the
// program itself sends nothing. The address is built by the builder both programs share: the
// serials trimmed, encoded and joined by "&".
#include <string>
#include <vector>

#include "shared/Registration.h"
#include "toolbox/MainForm.h"

AnsiString TfrmMainForm::GetRegistrationSerial(int index) {
    if (index < 0 || static_cast<size_t>(index) >= FDrives.size() || FDevice == nullptr) return "";
    _HARD_DRIVE& drive = FDrives[static_cast<size_t>(index)];
    FCurrentDrive = &drive;
    if (FDevice->Identify(AnsiString(drive.DevicePath), FReplies, WindowRoute(drive), &drive.IdentifySummary) != 1 ||
        drive.IdentifySummary.valid == 0)
        return "";
    return AnsiString(drive.EepromSerialNumber);
}

void TfrmMainForm::lbRegisterClick(TObject*) {
    // No drive command of the window while a job, a scan or a refresh is under way.
    if (DriveCommandsHeld()) return;
    // The list stays as it is while the drives are asked; a device change meanwhile is scanned
    // afterwards.
    HandlerScope scope(*this);
    std::vector<std::string> serials;
    if (FBrandDriveCount > 0) {
        for (size_t i = 0; i < FDrives.size(); ++i)
            if (IsBrandDrive(FDrives[i])) serials.push_back(GetRegistrationSerial(static_cast<int>(i)).str());
    }
    const std::string address = shared::RegistrationAddress(FRegisterUrl.str(), serials);
    ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
