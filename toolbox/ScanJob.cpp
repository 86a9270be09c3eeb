#include "toolbox/ScanJob.h"

#include <utility>

#include "tests/DiskAccess.h"

namespace {

// The progress reaches the ring at every third tick of the scan timer.
constexpr int kTicksPerRingStep = 3;

}  // namespace

ScanJob::ScanJob() {
    InitializeCriticalSection(&dumpLock_);
    InitializeCriticalSection(&fixtureLock_);
}

ScanJob::~ScanJob() {
    // The window goes only after the scan's end steps: no thread uses the locks any more.
    DeleteCriticalSection(&dumpLock_);
    DeleteCriticalSection(&fixtureLock_);
}

void ScanJob::StartRead(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> done) {
    drive_ = drive;
    ticks_ = 0;
    cancelled_ = false;
    Start(device, ReadScanPreset(&dumpLock_, &fixtureLock_), std::move(done));
}

void ScanJob::StartWrite(DiskDevice* device, std::function<void()> done) {
    Start(device, WriteScanPreset(&dumpLock_, &fixtureLock_), std::move(done));
}

void ScanJob::Start(DiskDevice* device, const PARAM_LIST& preset, std::function<void()> done) {
    ResetReply(reply_);
    params_ = preset;
    reply_.result = 0;
    reply_.onDone = std::move(done);
    access_ = new DiskAccess(&drive_, device, &params_, &reply_);
}

bool ScanJob::Cancel() {
    if (access_ == nullptr) return false;
    access_->Cancel();
    cancelled_ = true;
    return true;
}

bool ScanJob::Tick() {
    if (ticks_++ != kTicksPerRingStep - 1) return false;
    ticks_ = 0;
    return true;
}
