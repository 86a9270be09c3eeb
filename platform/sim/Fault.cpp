#include "platform/sim/Fault.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sim/Clock.h"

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

bool FaultSet::Asleep(const Fault& f) {
    if (f.armFile.empty()) return false;
    std::error_code ignored;
    return !std::filesystem::exists(f.armFile, ignored);
}

bool FaultSet::TimeHasCome(Fault& f) {
    if (f.afterMs == 0) return true;
    const int64_t now = TheClock().Counter();
    if (f.firstMet < 0) f.firstMet = now;
    const uint64_t ms = std::min(f.afterMs, kMaxAfterMs);
    return now - f.firstMet >= static_cast<int64_t>(ms) * (kCounterFrequency / 1000);
}

bool IsHoldOperation(const std::string& name) {
    return name == "read" || name == "write" || name == "open" || name == "resize";
}

void HoldUntilReleased(const Fault& hold) {
    namespace fs = std::filesystem;
    TheClock().Hold();
    if (!hold.heldFile.empty()) std::ofstream(hold.heldFile) << "held\n";
    // The release comes from outside the process: look for it often enough that a held phase
    // costs no noticeable time after it.
    std::error_code ignored;
    while (!fs::exists(hold.releaseFile, ignored)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    TheClock().Release();
}

}  // namespace sim
