// The route of the window's own drive commands (IDENTIFY, S.M.A.R.T., the vendor queries, the
// check before an erase): the drive record's route tail (discovery/HardDrive.h) with the window's
// timeout of 60 seconds, direct requests and no port I/O.
#pragma once

#include "device/RouteTail.h"
#include "discovery/HardDrive.h"

RouteTail WindowRoute(_HARD_DRIVE& drive);
