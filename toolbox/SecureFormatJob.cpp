#include "toolbox/SecureFormatJob.h"

#include <utility>

#include "toolbox/WindowRoute.h"

void SecureFormatJob::Choose(const _HARD_DRIVE& drive) {
    serial_ = drive.IdentifySummary.serialNumber;
    model_ = drive.IdentifySummary.modelNumber;
    path_ = drive.DevicePath;
}

bool SecureFormatJob::Names(const _IDENTIFY& identify) const {
    return identify.valid != 0 && identify.serialNumber.Trim() == serial_.Trim() &&
           identify.modelNumber.Trim() == model_.Trim();
}

int SecureFormatJob::IndexIn(const std::vector<_HARD_DRIVE>& drives) const {
    int found = -1;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (!Names(drives[i].IdentifySummary)) continue;
        if (drives[i].DevicePath == path_) return static_cast<int>(i);
        if (found < 0) found = static_cast<int>(i);
    }
    return found;
}

bool SecureFormatJob::Recheck(DiskDevice& device, _HARD_DRIVE& drive, MessageList& replies, _IDENTIFY& fresh) const {
    const uint8_t result = device.Identify(AnsiString(drive.DevicePath), replies, WindowRoute(drive), &fresh);
    // Another drive answering on the path (swapped without a volume change) is not the chosen one.
    return result == ResultRow::ExecutionPass && Names(fresh);
}

bool SecureFormatJob::Start(const _HARD_DRIVE& drive, DiskDevice* device, std::function<void()> done) {
    const BusFlags flags = BusFlagsOf(drive.BusType);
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
    job_.serial = serial_;
    job_.model = model_;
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
