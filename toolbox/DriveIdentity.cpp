#include "toolbox/DriveIdentity.h"

DriveIdentity::DriveIdentity(const _HARD_DRIVE& drive)
    : serial_(drive.IdentifySummary.serialNumber), model_(drive.IdentifySummary.modelNumber), path_(drive.DevicePath) {}

bool DriveIdentity::Names(const _IDENTIFY& identify) const {
    return identify.valid != 0 && identify.serialNumber.Trim() == serial_.Trim() &&
           identify.modelNumber.Trim() == model_.Trim();
}

int DriveIdentity::IndexIn(const std::vector<_HARD_DRIVE>& drives) const {
    int found = -1;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (!Names(drives[i].IdentifySummary)) continue;
        if (drives[i].DevicePath == path_) return static_cast<int>(i);
        if (found < 0) found = static_cast<int>(i);
    }
    return found;
}
