// DriveIdentity: which drive an action of the window belongs to, kept apart from the drive list.
// A rescan replaces the list and may select another item; what the user chose is then found again
// by the IDENTIFY serial number and model its record had when it was chosen. Of two drives that
// name themselves alike (twins: bridges that report one serial number for every drive, or none),
// the chosen one is the one on its own path; once that path is gone, a twin is never taken for it.
#pragma once

#include <string>
#include <vector>

#include "discovery/HardDrive.h"
#include "platform/vcl/vcl.h"

class DriveIdentity {
public:
    DriveIdentity() = default;
    // The drive as its record names it now, chosen among `drives` (the list it was chosen from),
    // which tells whether it had a twin then.
    DriveIdentity(const _HARD_DRIVE& drive, const std::vector<_HARD_DRIVE>& drives);

    const AnsiString& Serial() const { return serial_; }
    const AnsiString& Model() const { return model_; }
    // Whether IDENTIFY data name this drive (a failed IDENTIFY names none).
    bool Names(const _IDENTIFY& identify) const;
    // The drive's index in `drives`, -1 when it is not there. The drive on its own path; else
    // the one drive that names itself alike, when it had no twin when chosen and has none now.
    // A drive that cannot be told from a twin counts as gone.
    int IndexIn(const std::vector<_HARD_DRIVE>& drives) const;

private:
    int CountIn(const std::vector<_HARD_DRIVE>& drives) const;

    AnsiString serial_;
    AnsiString model_;
    std::string path_;
    bool twinned_ = false;  // another drive of the list named itself alike when it was chosen
};
