// DiskDevice: progress publication and cancel. A read/write test runs on its own thread and
// publishes its current LBA, percent done and pass through SyncHook, which runs the Show
// operation on the main thread while the test waits; the main thread cancels a test with Abort,
// which the test notices at its next check of AbortFlag.
#include "device/DiskDevice.h"

namespace {

// Shows `text` on a display control; a control that fails to show it changes nothing else.
void ShowOn(TProgressControl* control, const AnsiString& text) {
    if (control == nullptr) return;
    try {
        if (auto* shown = dynamic_cast<ITextShow*>(control)) shown->ShowText(text);
    } catch (...) {
    }
}

}  // namespace

void DiskDevice::ShowLba() {
    ShowOn(LbaControl, LbaText);
    if (LbaOut) *LbaOut = CurLba;
}

void DiskDevice::ShowPercent() {
    ShowOn(PercentControl, PercentText);
    if (PercentOut) *PercentOut = CurPercent;
}

void DiskDevice::ShowPass() {
    ShowOn(PassControl, PassText);
    if (PassOut) *PassOut = CurPass;
}

void DiskDevice::Publish(void (DiskDevice::*show)()) {
    if (show == nullptr) return;
    if (SyncHook) {
        SyncHook([this, show] { (this->*show)(); });
    } else {
        (this->*show)();
    }
}

void DiskDevice::BindSyncHook(TThread* thread) {
    if (thread == nullptr) {
        SyncHook = nullptr;
        return;
    }
    SyncHook = [thread](TThreadMethod method) { thread->Synchronize(method); };
}

void DiskDevice::ClearSyncHook() { SyncHook = nullptr; }

void DiskDevice::Abort() {
    AbortFlag = 1;
    AbortReason = ResultRow::UserCancel;
    Timer.Abort();
}

void DiskDevice::ClearStaleCancel() {
    if (!CancelsKept) AbortFlag = 0;
}
