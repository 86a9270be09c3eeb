/*
 * Remembers a drive by its serial, model and device path so it can be found again in a later drive
 * list. Names compares the trimmed serial and model of a valid IDENTIFY. CountIn and IndexIn scan
 * a list with it. `twinned_`, fixed at construction, records whether the original list held more
 * than one drive matching that identity.
 */
#include "toolbox/DriveIdentity.h"

DriveIdentity::DriveIdentity(const _HARD_DRIVE& drive, const std::vector<_HARD_DRIVE>& drives)
    : serial_(drive.IdentifySummary.serialNumber), model_(drive.IdentifySummary.modelNumber), path_(drive.DevicePath) {
    twinned_ = CountIn(drives) > 1;
}

// An IDENTIFY whose `valid` is 0 never matches, even when its strings are equal.
bool DriveIdentity::Names(const _IDENTIFY& identify) const {
    return identify.valid != 0 && identify.serialNumber.Trim() == serial_.Trim() &&
           identify.modelNumber.Trim() == model_.Trim();
}

int DriveIdentity::CountIn(const std::vector<_HARD_DRIVE>& drives) const {
    int count = 0;
    for (const _HARD_DRIVE& drive : drives) count += Names(drive.IdentifySummary) ? 1 : 0;
    return count;
}

// A match on the same path is returned at once. Otherwise, for example, a single match at index 2
// gives 2 when the identity was not twinned, and two matches give -1.
int DriveIdentity::IndexIn(const std::vector<_HARD_DRIVE>& drives) const {
    int found = -1;
    int count = 0;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (!Names(drives[i].IdentifySummary)) continue;
        if (drives[i].DevicePath == path_) return static_cast<int>(i);
        if (found < 0) found = static_cast<int>(i);
        ++count;
    }
    // The path is gone: a drive elsewhere is the chosen one only when nothing else could be.
    return count == 1 && !twinned_ ? found : -1;
}
