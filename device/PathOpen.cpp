#include "device/PathOpen.h"

#include "device/DiskDevice.h"
#include "device/HiTimer.h"

namespace pathform {

HANDLE OpenOnce(const AnsiString& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenWithRetries(const AnsiString& path, MessageList& replies, int retries, double waitSeconds) {
    for (int attempt = 0;; ++attempt) {
        const HANDLE handle = OpenOnce(path);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        Red(replies, AnsiString("CreateFile ") + DiskDevice::LastErrorText());
        if (attempt >= retries) {
            Red(replies, AnsiString("CreateFile Retry Count : ") + IntToStr(retries));
            Red(replies, AnsiString("Device Path : ") + path);
            return INVALID_HANDLE_VALUE;
        }
        HiTimer wait;
        wait.WaitSeconds(waitSeconds);
    }
}

}  // namespace pathform
