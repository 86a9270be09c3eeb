#include "platform/sim/Fault.h"

namespace sim {

void FaultSet::Add(Fault fault) {
    if (fault.remaining == 0) return;  // a fault that may fire no more times is no fault
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultSet::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

std::vector<Fault> FaultSet::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

}  // namespace sim
