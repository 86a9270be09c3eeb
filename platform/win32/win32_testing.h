// What tests and the display layer may see and steer of the Win32 layer: the message boxes
// shown, their scripted answers, the hook that shows a real box, and a few counters. The
// system's own code never includes this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

namespace win32::testing {

struct MessageBoxCall {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT type = 0;
};

// Every MessageBoxA call since the last take, in order; empties the record.
std::vector<MessageBoxCall> TakeMessageBoxes();

// Answers that the next MessageBoxA calls return, one each, in order; replaces any answers
// not yet used. A box without a scripted answer (and without a handler) returns its default
// button: the one MB_DEFBUTTONn selects, IDOK for MB_OK.
void ScriptMessageBoxAnswers(std::vector<int> answers);

// The display layer sets a handler that shows a real box and returns the button pressed; an
// empty function removes it. Returns the previous handler. Calls are recorded either way; a
// scripted answer takes precedence over the handler.
using MessageBoxHandler = std::function<int(HWND, const char*, const char*, UINT)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// How long, in real time, a wait with a timeout on the virtual clock waits for its object
// before it moves the virtual clock to its deadline and times out. Returns the previous value.
std::chrono::milliseconds SetVirtualWaitGrace(std::chrono::milliseconds grace);

// Number of kernel objects (files, devices, events, keys) open behind handles.
size_t OpenHandleCount();

}  // namespace win32::testing
