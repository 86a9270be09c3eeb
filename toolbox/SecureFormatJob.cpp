/*
 * Checks the chosen drive again with IDENTIFY before an erase, and starts the erase on a
 * self-freeing SecureEraseThread. The job holds the drive copy, result byte and parameters the
 * thread points to. The thread's termination event clears the running state before it calls
 * `done`.
 */
#include "toolbox/SecureFormatJob.h"

#include <utility>

#include "toolbox/WindowRoute.h"

bool SecureFormatJob::Recheck(DiskDevice& device, _HARD_DRIVE& drive, MessageList& replies, _IDENTIFY& fresh) const {
    const uint8_t result = device.Identify(AnsiString(drive.DevicePath), replies, WindowRoute(drive), &fresh);
    // Another drive answering on the path (swapped without a volume change) is not the chosen one.
    return result == ResultRow::ExecutionPass && Names(fresh);
}

bool SecureFormatJob::Start(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> done) {
    const BusFlags flags = BusFlagsOf(drive.BusType);
    // The thread's job points at drive_ and result_, members of this job, so the caller's drive
    // list may change while the erase runs.
    drive_ = drive;
    result_ = 0;
    job_ = SECURE_ERASE_PARAM{};
    job_.device = device;
    job_.drive = &drive_;
    job_.isScsi = flags.isScsi;
    job_.reserved = 0;
    job_.isUsbOrSas = flags.isUsbOrSas;
    job_.isRaid = flags.isRaid;
    job_.result = &result_;
    job_.serial = chosen_.Serial();
    job_.model = chosen_.Model();
    SecureEraseThread* thread = nullptr;
    try {
        thread = new SecureEraseThread(job_);
        thread->OnTerminate = [this, done = std::move(done)](TObject*) {
            Ended();
            if (done) done();
        };
        thread_ = thread;
        thread->Start();
    } catch (...) {
        delete thread;
        thread_ = nullptr;
        return false;
    }
    return true;
}
