// The window table of the Win32 layer, as the class library (platform/vcl) fills it: every
// control the class library makes gets a window handle here, with its class name, text, parent,
// visibility and screen rectangle, and a procedure that takes the messages sent to it.
//
// Windows of a process are visible to the other processes of the same user, as on Windows:
// the process keeps a registry file of its top-level windows and serves a local socket, both in
// the runtime folder, so that FindWindowA, GetWindowTextA, EnumChildWindows, SendMessageA,
// PostMessageA, ShowWindow and SetForegroundWindow work on another process's windows. Messages
// to a window run on its process's main thread (through the runner the class library installs);
// texts, classes and the tree are answered from the table without it.
//
// A handle is (process id << 32) | number, so its process is known from the handle alone.
// Not for the system's code, which uses the functions of win32.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct HWND__;
typedef HWND__* HWND;

namespace win32::window {

// Takes a message for the window; runs on the main thread.
using WindowProc = std::function<intptr_t(unsigned msg, uintptr_t wParam, intptr_t lParam)>;

// Enters a window; a null parent makes it a top-level window (published to other processes).
HWND Register(const std::string& className, HWND parent, WindowProc proc);
// Removes a window (its children stay registered until they remove themselves).
void Unregister(HWND window);

void SetText(HWND window, const std::string& text);
void SetParent(HWND window, HWND parent);
void SetVisible(HWND window, bool visible);
void SetEnabled(HWND window, bool enabled);
// Screen rectangle (left, top, right, bottom).
void SetRect(HWND window, int left, int top, int right, int bottom);

// Runs `call` on the main thread: waits for it when `wait`, else queues it. The class library
// installs its message-loop queue; without a runner the call runs at once on the calling thread.
using MainThreadRunner = std::function<void(std::function<void()> call, bool wait)>;
void SetMainThreadRunner(MainThreadRunner runner);

// The folder of registry files, sockets and named-mutex lock files: $QUILLBOX_RUNTIME_DIR when
// set, else $XDG_RUNTIME_DIR/quillbox, else /tmp/quillbox-<uid>; created (mode 0700) on use.
std::string RuntimeFolder();

// Calls every top-level window of this process with the message, on the main thread through the
// runner without waiting (a window made or gone meanwhile is seen as it is then). `payload`
// stays alive until the call has run: it holds what lParam points to.
void PostToTopLevel(unsigned msg, uintptr_t wParam, intptr_t lParam, std::shared_ptr<const void> payload);

// Device changes of the simulated machine reach the top-level windows as WM_DEVICECHANGE
// (win32_devicechange.cpp). The message loop calls this on every round: it hears the machine's
// changes from then on and applies the changes whose time has come (disks that arrive later).
void ServeDeviceChanges();

}  // namespace win32::window
