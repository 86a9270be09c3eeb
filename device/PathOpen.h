// The device open of the path forms of the drive operations: up to `retries` more attempts after
// the first, `waitSeconds` apart on a local HiTimer (whose wait keeps the message loop running).
#pragma once

#include "device/Message.h"
#include "platform/vcl/vcl.h"
#include "platform/win32/win32.h"

namespace pathform {

// Opens `path` for reading and writing, shared for reading and writing, existing device only.
// Each failed attempt appends the red line "CreateFile " + the system error text; after the
// last one the red lines "CreateFile Retry Count : " + `retries` and "Device Path : " + `path`
// follow and the result is INVALID_HANDLE_VALUE. Exceptions reach the caller.
HANDLE OpenWithRetries(const AnsiString& path, MessageList& replies, int retries, double waitSeconds);

// Opens `path` once, the same way; INVALID_HANDLE_VALUE without a line when it fails.
HANDLE OpenOnce(const AnsiString& path);

// Appends one red line.
inline void Red(MessageList& replies, const AnsiString& text) { replies.push_back(_MESSAGE_REPLY{text, ReplyRed}); }
inline void White(MessageList& replies, const AnsiString& text) {
    replies.push_back(_MESSAGE_REPLY{text, ReplyWhite});
}

}  // namespace pathform
