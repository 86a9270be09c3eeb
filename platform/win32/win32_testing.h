// What tests may see and steer of the Win32 layer: the message boxes shown and their scripted
// answers, the device requests sent, and a few counters. The system's own code and the display
// layer never include this header.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32_display.h"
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

// A test may stand in for the display's message-box handler (win32_display.h).
using win32::display::MessageBoxHandler;
using win32::display::SetMessageBoxHandler;

// How long, in real time, a wait with a timeout on the virtual clock waits for its object
// before it moves the virtual clock to its deadline and times out. Returns the previous value.
std::chrono::milliseconds SetVirtualWaitGrace(std::chrono::milliseconds grace);

// Posts a WM_DEVICECHANGE to the process's top-level windows as a device change would: for any
// event but DBT_DEVNODES_CHANGED lParam points to a DEV_BROADCAST_VOLUME-sized record whose
// device type, unit mask and flags are the given ones (other device types and event codes than
// the machine's own, for tests of what a window ignores).
void BroadcastDeviceChange(unsigned event, unsigned deviceType, uint32_t unitMask, uint16_t flags = 0);

// Number of kernel objects (files, devices, events, keys) open behind handles.
size_t OpenHandleCount();

// ---- device requests ----
// One DeviceIoControl call as a recorder saw it.
struct IoctlRecord {
    DWORD code = 0;
    std::vector<uint8_t> input;    // the input buffer as the caller sent it (nInBufferSize bytes)
    std::vector<uint8_t> output;   // the output buffer after the call (nOutBufferSize bytes)
    DWORD bytesReturned = 0;       // the bytes-returned count after the call
    BOOL result = FALSE;
    DWORD error = 0;               // the last error after a failed call; 0 after success
};

// Records every DeviceIoControl call while it lives (one recorder at a time): the last call,
// and up to `limit` calls since the last Take, the oldest dropped first. Without a recorder
// nothing is copied.
class ScopedIoctlRecorder {
public:
    explicit ScopedIoctlRecorder(size_t limit = 1024);
    ~ScopedIoctlRecorder();
    ScopedIoctlRecorder(const ScopedIoctlRecorder&) = delete;
    ScopedIoctlRecorder& operator=(const ScopedIoctlRecorder&) = delete;

    // The calls since the last Take (or since the recorder began), oldest first; empties the list.
    std::vector<IoctlRecord> Take();
    // The most recent call (code 0 when there was none).
    IoctlRecord Last() const;
    // Calls held for the next Take.
    size_t Count() const;
};

// ShellExecuteA calls, recorded in order (win32_shell.cpp). With record-only on, nothing is
// started or handed to the host's opener: the call is recorded and succeeds when its program
// would be found (a web address always).
struct ShellExecuteCall {
    std::string operation;
    std::string file;
    std::string parameters;
    std::string directory;
    int show = 0;
    std::string resolved;  // the host program started, the address or host folder opened; "" when none
};
std::vector<ShellExecuteCall> TakeShellExecutes();
// Returns the previous setting.
bool SetShellExecuteRecordOnly(bool recordOnly);

}  // namespace win32::testing
