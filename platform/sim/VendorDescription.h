// Reading the `vendor` object of a drive in a machine description (docs/machine-description.md).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

#include "platform/sim/VendorChannel.h"

namespace sim {

// Reads `j` into `vendor` and enables it; throws DescriptionError naming the place under `place`.
void ReadVendorDescription(const nlohmann::json& j, const std::string& place, VendorConfig& vendor);

}  // namespace sim
