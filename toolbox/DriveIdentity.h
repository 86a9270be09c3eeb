// DriveIdentity: which drive an action of the window belongs to, kept apart from the drive list.
// A rescan replaces the list and may select another item; what the user chose is then found again
// by the IDENTIFY serial number and model its record had when it was chosen (of two drives that
// name themselves alike, the one on the same path).
#pragma once

#include <string>
#include <vector>

#include "discovery/HardDrive.h"
#include "platform/vcl/vcl.h"

class DriveIdentity {
public:
    DriveIdentity() = default;
    // The drive as its record names it now.
    explicit DriveIdentity(const _HARD_DRIVE& drive);

    const AnsiString& Serial() const { return serial_; }
    const AnsiString& Model() const { return model_; }
    // Whether IDENTIFY data name this drive (a failed IDENTIFY names none).
    bool Names(const _IDENTIFY& identify) const;
    // The drive's index in `drives`, -1 when it is not there.
    int IndexIn(const std::vector<_HARD_DRIVE>& drives) const;

private:
    AnsiString serial_;
    AnsiString model_;
    std::string path_;
};
