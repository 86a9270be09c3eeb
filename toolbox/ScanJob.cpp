#include "toolbox/ScanJob.h"

#include <utility>

#include "platform/vcl/Forms.h"
#include "rw_test_engine/DiskAccess.h"
#include "rw_test_engine/Records.h"

namespace {

// The progress reaches the ring at every third tick of the scan timer.
constexpr int kTicksPerRingStep = 3;

}  // namespace

struct ScanJob::Records {
    PARAM_LIST params;
    REPLY_LIST reply;
};

ScanJob::ScanJob(BusyGate& gate) : gate_(gate), records_(std::make_unique<Records>()) {
    InitializeCriticalSection(&dumpLock_);
    InitializeCriticalSection(&fixtureLock_);
}

ScanJob::ScanJob() : ScanJob(ownGate_) {}

ScanJob::~ScanJob() {
    // The window goes only after the scan's end steps: no thread uses the locks any more.
    DeleteCriticalSection(&dumpLock_);
    DeleteCriticalSection(&fixtureLock_);
}

void ScanJob::Begin() { gate_.SetMode(bmReadScan); }

void ScanJob::StartScan(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> readEnded,
                        std::function<void()> writeEnded) {
    Begin();
    writeFollows_ = false;
    StartRead(drive, device, [this, device, readEnded = std::move(readEnded), writeEnded = std::move(writeEnded)] {
        ReadOfScanEnded(device, readEnded, writeEnded);  // copies: see there
    });
}

void ScanJob::ReadOfScanEnded(DiskDevice* device, std::function<void()> readEnded,
                              std::function<void()> writeEnded) {
    Ended();
    // A cancel that came too late to stop the read test, or a close request held during it: no
    // write test starts (the window then closes).
    writeFollows_ = Result() == ResultRow::ExecutionPass && !cancelled_ && !gate_.ClosePending() &&
                    !Application->Terminated;
    gate_.SetMode(writeFollows_ ? bmWriteScan : bmIdle);
    // The window sees the read test's records before the write test takes their place.
    if (readEnded) readEnded();
    if (!writeFollows_) return;
    StartWrite(device, [this, writeEnded = std::move(writeEnded)] {
        // A copy: the window's end steps may start the next scan, which replaces this closure.
        const std::function<void()> ended = writeEnded;
        Ended();
        writeFollows_ = false;
        gate_.SetMode(bmIdle);
        if (ended) ended();
    });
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
    REPLY_LIST& reply = records_->reply;
    ResetReply(reply);
    records_->params = preset;
    reply.result = 0;
    reply.onDone = std::move(done);
    access_ = new DiskAccess(&drive_, device, &records_->params, &reply);
}

int ScanJob::ProgressPercent() const { return static_cast<int>(records_->reply.progressPercent); }

uint8_t ScanJob::Result() const { return records_->reply.result; }

const PARAM_LIST& ScanJob::Params() const { return records_->params; }

const REPLY_LIST& ScanJob::Reply() const { return records_->reply; }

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
