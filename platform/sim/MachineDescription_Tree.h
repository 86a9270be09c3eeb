// The description's device-tree sections (docs/machine-description.md): "deviceTree" and
// "system" at the top level, "storage", "scsiAddress", "arrivesAtMs" and "leavesAtMs" of a disk.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "platform/sim/MachinePlan.h"

namespace sim {

// The disk fields this reader adds to a disk object, for its list of known fields.
#define QUILLBOX_DISK_TREE_FIELDS "storage", "scsiAddress", "arrivesAtMs", "leavesAtMs"

// Reads the disk fields above of the disk object `disk` (at `place`) into `plan`.
void ReadDiskHardware(const nlohmann::json& disk, const std::string& place, DiskPlan& plan);
// Reads "deviceTree" and "system" of the top-level object, when present.
void ReadTreeSections(const nlohmann::json& top, MachinePlan& plan);

}  // namespace sim
