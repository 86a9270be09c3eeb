/*
 * Opens a device path for a drive operation and runs the operation's handle form on it. RunOnPath
 * opens the path in one of two ways: one silent attempt, or OpenWithRetries, which adds a red line
 * for each failed CreateFile and waits on a fresh HiTimer between attempts. RunOnPath then may
 * empty the reply list, runs the handle form, and closes the handle whether the form returns or
 * throws. Reported builds the PathForm that most operations use, whose handlers turn an exception
 * into red lines and row 119.
 */
#include "device/PathOpen.h"

#include "device/DiskDevice.h"
#include "device/HiTimer.h"

namespace pathform {

HANDLE OpenOnce(const AnsiString& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

HANDLE OpenWithRetries(const AnsiString& path, MessageList& replies, int retries, double waitSeconds) {
    // The attempt count starts at 0, so `retries` = 2 gives three attempts in all before giving
    // up.
    for (int attempt = 0;; ++attempt) {
        const HANDLE handle = OpenOnce(path);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        Red(replies, AnsiString("CreateFile ") + DiskDevice::LastErrorText());
        if (attempt >= retries) {
            Red(replies, AnsiString("CreateFile Retry Count : ") + IntToStr(retries));
            Red(replies, AnsiString("Device Path : ") + path);
            return INVALID_HANDLE_VALUE;
        }
        // A new stopwatch for each pause; its wait keeps serving the thread's messages while it
        // sleeps.
        HiTimer wait;
        wait.WaitSeconds(waitSeconds);
    }
}

uint8_t RunOnPath(const AnsiString& path, MessageList& replies, const PathForm& form,
                  const std::function<uint8_t(HANDLE)>& handleForm) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    try {
        handle = form.once ? OpenOnce(path) : OpenWithRetries(path, replies, form.retries, form.waitSeconds);
    } catch (...) {
        return form.openThrew();
    }
    if (handle == INVALID_HANDLE_VALUE) return form.notOpened;

    uint8_t result;
    try {
        if (form.clearReplies) replies.clear();
        result = handleForm(handle);
    } catch (...) {
        // Without a handler the handle is closed before rethrowing, so the exception does not
        // leave the device open.
        if (!form.runThrew) {
            CloseHandle(handle);
            throw;
        }
        result = form.runThrew();
    }
    CloseHandle(handle);
    return result;
}

PathForm Reported(DiskDevice& device, MessageList& replies, const AnsiString& path, int retries, double waitSeconds,
                  const AnsiString& openLine, const AnsiString& runPrefix) {
    PathForm form;
    form.retries = retries;
    form.waitSeconds = waitSeconds;
    // `path` and `openLine` are copied into the handler but `replies` is held by reference, so the
    // list must outlive the form.
    form.openThrew = [&replies, path, openLine] {
        Red(replies, openLine + DiskDevice::LastErrorText());
        Red(replies, AnsiString("Device Path : ") + path);
        return ResultRow::ExceptionOccur;
    };
    form.runThrew = [&device, &replies, runPrefix] { return device.ReportException(replies, runPrefix); };
    return form;
}

}  // namespace pathform
