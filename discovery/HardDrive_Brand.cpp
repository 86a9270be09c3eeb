// Which drives are the brand's: the customer codes of the brand's own drives.
#include "discovery/HardDrive.h"

namespace {

constexpr int32_t kBrandCustomerCodes[] = {13, 50};

}  // namespace

bool IsBrandDrive(const _HARD_DRIVE& drive) {
    for (const int32_t code : kBrandCustomerCodes)
        if (drive.CustomerCode == code) return true;
    return false;
}
