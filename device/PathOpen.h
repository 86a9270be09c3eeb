// The path form of the drive operations: open the drive named by a device path (with the
// operation's retries), run the handle form on it, close it, and report a step that throws the
// operation's own way.
#pragma once

#include <functional>

#include "device/Message.h"
#include "platform/vcl/Core.h"
#include "platform/win32/win32.h"

class DiskDevice;

namespace pathform {

// Opens `path` for reading and writing, shared for reading and writing, existing device only.
// Each failed attempt appends the red line "CreateFile " + the system error text; after the
// last one the red lines "CreateFile Retry Count : " + `retries` and "Device Path : " + `path`
// follow and the result is INVALID_HANDLE_VALUE. Exceptions reach the caller.
HANDLE OpenWithRetries(const AnsiString& path, MessageList& replies, int retries, double waitSeconds);

// Opens `path` once, the same way; INVALID_HANDLE_VALUE without a line when it fails.
HANDLE OpenOnce(const AnsiString& path);

// How a path form opens its drive and what it gives when a step fails; each handler appends its
// lines and gives the row.
struct PathForm {
    int retries = 0;              // OpenWithRetries: this many more attempts, `waitSeconds` apart
    double waitSeconds = 0.0;     // (the wait keeps the message loop running)
    bool once = false;            // one silent attempt (OpenOnce) instead
    bool clearReplies = true;     // empty the list once the drive is open (the attempts' lines go)
    uint8_t notOpened = ResultRow::OpenDeviceFailed;  // no attempt opened the drive
    std::function<uint8_t()> openThrew;              // opening threw
    std::function<uint8_t()> runThrew;               // the handle form threw; empty: it reaches the caller
};

// One silent attempt.
inline PathForm Once() {
    PathForm form;
    form.once = true;
    return form;
}

// The path form of every drive operation: opens `path`, runs `handleForm` on the handle and
// closes the handle whatever happens.
uint8_t RunOnPath(const AnsiString& path, MessageList& replies, const PathForm& form,
                  const std::function<uint8_t(HANDLE)>& handleForm);

// The path form of most operations: `retries` more attempts `waitSeconds` apart. Opening throws:
// the red lines `openLine` + the system error text and "Device Path : " + `path`, row 119. The
// handle form throws: the exception lines of `runPrefix` (DiskDevice::ReportException), row 119.
PathForm Reported(DiskDevice& device, MessageList& replies, const AnsiString& path, int retries, double waitSeconds,
                  const AnsiString& openLine, const AnsiString& runPrefix);

// Appends one red line.
inline void Red(MessageList& replies, const AnsiString& text) { replies.push_back(_MESSAGE_REPLY{text, ReplyRed}); }
inline void White(MessageList& replies, const AnsiString& text) {
    replies.push_back(_MESSAGE_REPLY{text, ReplyWhite});
}

}  // namespace pathform
