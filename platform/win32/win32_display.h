// What a display layer hooks into the Win32 layer: the handler that shows a real message box.
// Without one, MessageBoxA answers with the box's default button, so nothing blocks when no
// display is open. Not for the system's code, which calls MessageBoxA.
#pragma once

#include <functional>

#include "platform/win32/win32_types.h"

namespace win32::display {

// Shows a box and returns the button pressed. Every call is recorded either way, and a scripted
// answer of a test (win32_testing.h) takes precedence over the handler.
using MessageBoxHandler = std::function<int(HWND, const char*, const char*, UINT)>;
// Installs the handler; an empty function removes it. Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace win32::display
