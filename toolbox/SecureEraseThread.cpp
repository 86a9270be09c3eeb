#include "toolbox/SecureEraseThread.h"


namespace {

constexpr int32_t kEraseTimeoutSeconds = 60;

}  // namespace

SecureEraseThread::SecureEraseThread(const SECURE_ERASE_PARAM& job)
    : TThread(true), FJob(job), FDevice(job.device) {
    FreeOnTerminate = true;
}

SecureEraseThread::~SecureEraseThread() = default;

void SecureEraseThread::Execute() {
    // Whatever escapes the erase leaves the result as the window set it (0: a failure).
    try {
        if (FDevice != nullptr) RunSecureErase();
    } catch (...) {
    }
}

uint8_t SecureEraseThread::RunSecureErase() {
    if (FDevice == nullptr || FJob.drive == nullptr) return ResultRow::ExecutionFail;
    _HARD_DRIVE& drive = *FJob.drive;
    BusFlags flags;
    flags.isScsi = FJob.isScsi;
    flags.isUsbOrSas = FJob.isUsbOrSas;
    flags.isRaid = FJob.isRaid;
    // The record's task files, IDE ports, master flag, SCSI address and OS version; timeout 60,
    // direct requests, and the reserved flag as the port-I/O flag.
    RouteTail route = RouteTailOf(drive);
    SetBusFlags(route, flags);
    route.timeoutSeconds = kEraseTimeoutSeconds;
    route.buffered = 0;
    route.usePortIo = FJob.reserved;

    MessageList replies;
    const uint8_t result = FDevice->SecureErase(AnsiString(drive.DevicePath), replies, route, FJob.serial, FJob.model);
    if (FJob.result != nullptr) *FJob.result = result;
    return result;
}
