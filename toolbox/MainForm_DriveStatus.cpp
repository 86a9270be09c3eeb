// TfrmMainForm: the DRIVE STATUS refresh. One series of drive operations on the selected drive:
// IDENTIFY (capacity), the free space of its volumes and, for a brand drive, the hardware model,
// power-on hours, health, temperature and SATA link speed; the numbers go to the digit and
// gauge painters of Gauges.cpp.
#include "toolbox/MainForm.h"
#include "toolbox/TextIds.h"

namespace {

// The S.M.A.R.T. attribute table of the brand's drives, and the scale of attribute 241.
constexpr int kSmartTable = 13;
constexpr int kSmartScale = 256;
constexpr uint32_t kHealthWarningBelow = 20;
constexpr uint64_t kLargestFreeGiB = 999;

}  // namespace

bool PowerOnHoursOf(const std::vector<_SMART_ATTRIBUTE_DATA>& rows, int& hours) {
    bool found = false;
    for (const _SMART_ATTRIBUTE_DATA& row : rows) {
        if (row.Id != "09") continue;
        hours = StrToIntDef(Trim(row.RawText), 0);
        found = true;
    }
    return found;
}

void TfrmMainForm::tmrLifeTimer(TObject*) {
    // Not while a job runs or a handler waits in its question: the refresh's commands would
    // reach a drive that another action is using.
    if (FGate.MayStart()) RefreshDriveStatus();
}

void TfrmMainForm::RefreshDriveStatus() {
    // Not inside itself (the 600 000 ms timer firing in a wait or in the text 12 dialog: that
    // dialog is never open twice), and no drive command of the window while a job runs.
    if (FGate.refreshing || JobRunning() || FDevice == nullptr) return;
    _HARD_DRIVE* drive = SelectedDrive();
    if (drive == nullptr) return;

    // The drive list does not change while the refresh runs: a device change that arrives in
    // one of its waits or in its dialog is recorded, the refresh ends after that wait, and the
    // change is scanned as the refresh returns.
    HandlerScope scope(*this);
    FGate.refreshing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FGate.refreshing};

    FCurrentDrive = drive;
    const RouteTail route = WindowRoute(*drive);
    const AnsiString path(drive->DevicePath);

    // Capacity.
    int capGB = 0;
    uint64_t capacityBytes = 0;
    if (FDevice->Identify(path, FReplies, route, &drive->IdentifySummary) == 1) {
        capGB = drive->IdentifySummary.capacityGB;
        capacityBytes = IdentifyCapacityBytes(drive->IdentifySummary);
        ShowCapacityDigits(capGB);
    } else {
        ShowCapacityDigits(-1);
    }
    if (FGate.RescanPending()) return;

    // Free space: digits in GiB, the needle at the free share of the capacity.
    uint64_t freeBytes = 0;
    if (FDevice->ReportFreeSpace(FReplies, drive->DriveLetters, &freeBytes) != 1) {
        HideFreeSpaceGroup();
    } else {
        const uint64_t freeGiB = freeBytes >> 30;
        if (freeGiB > kLargestFreeGiB) {
            HideFreeSpaceGroup();
        } else {
            ShowFreeSpaceDigits(static_cast<int>(freeGiB));
            const double target =
                capGB > 0 && capacityBytes > 0 ? static_cast<double>(freeBytes) * 100.0 / capacityBytes : 0.0;
            gauges::SetGaugeTarget(FFreeGauge, target);
            tmrFree->Enabled = true;
        }
    }

    if (!IsBrandDrive(*drive)) {
        HideBrandGroups();
        return;
    }
    if (FDevice->GetHardwareModel(path, nullptr, FReplies, route, FHardwareInfo) != 1) {
        HideBrandGroups();
        return;
    }
    if (FGate.RescanPending()) return;

    // Power-on hours: the raw value of attribute 09. A failed read, or no such attribute, shows
    // no hours rather than the figure of the drive shown before.
    int hours = -1;
    if (FDevice->GetSmartAttributeData(path, FReplies, route, FSmartData, kSmartTable, kSmartScale,
                                       FHardwareInfo.PlatformCode) != 1 ||
        !PowerOnHoursOf(FSmartData, hours))
        hours = -1;
    ShowPowerOnHoursDigits(hours);
    if (FGate.RescanPending()) return;

    // Health: the available reserved space. A failed read, or a value above 100, is no health
    // figure: the group is hidden and no warning shown.
    int32_t health = 0;
    const uint8_t healthResult = FDevice->GetAvailableReservedSpace(path, FReplies, route, health);
    if (FGate.RescanPending()) return;
    if (healthResult == 1 && health >= 0 && health <= 100) {
        gauges::SetGaugeTarget(FHealthGauge, 100.0 - health);
        tmrARS->Enabled = true;
        ShowHealthDigits(health);
        if (static_cast<uint32_t>(health) < kHealthWarningBelow) {
            ShowAppMessage(Text(text::kLowHealth), amInformation);
            // After its question the refresh goes on only when nothing else began meanwhile.
            if (FGate.RescanPending() || !FGate.MayGoOn()) return;
        }
    } else {
        tmrARS->Enabled = false;
        FHealthGauge.current = 0.0;
        DrawGaugeNeedle(imgARS, -1);
        ShowHealthDigits(-1);
    }

    // Temperature: 0 normal, 255 too hot, anything else unknown.
    int32_t temperature = 0;
    const uint8_t temperatureResult = FDevice->ReadTemperture(path, FReplies, route, temperature);
    imgTemp1->Visible = temperatureResult == 1 && temperature == 0;
    imgTemp2->Visible = temperatureResult == 1 && temperature == 255;
    if (FGate.RescanPending()) return;

    // SATA link speed; a failed read shows no speed (an unknown code reads 0.0).
    FSataSpeed = -1.0;
    int32_t speed = 0;
    if (FDevice->ReadSataSpeed(path, FReplies, route, speed) == 1) {
        switch (speed) {
            case 1: FSataSpeed = 1.5; break;
            case 2: FSataSpeed = 3.0; break;
            case 3: FSataSpeed = 6.0; break;
            default: FSataSpeed = 0.0; break;
        }
    }
    ShowSataSpeedDigits(FSataSpeed);
}

// No free-space figure: the digits and the needle hidden, and its animation stopped, so that no
// later tick draws the needle again towards the previous drive's share.
void TfrmMainForm::HideFreeSpaceGroup() {
    tmrFree->Enabled = false;
    FFreeGauge.current = 0.0;
    FFreeGauge.target = 0.0;
    ShowFreeSpaceDigits(-1);
    DrawGaugeNeedle(imgFree, -1);
}

void TfrmMainForm::HideBrandGroups() {
    ShowPowerOnHoursDigits(-1);
    FSataSpeed = -1.0;
    ShowSataSpeedDigits(FSataSpeed);
    tmrARS->Enabled = false;
    FHealthGauge.current = 0.0;
    DrawGaugeNeedle(imgARS, -1);
    ShowHealthDigits(-1);
    imgTemp1->Visible = false;
    imgTemp2->Visible = false;
}
