#include "platform/vcl/Forms.h"

#include <iostream>

#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_clock.h"

namespace Forms {

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
    vcl::SetMainThread();
    vcl::SetExceptionHandler([this] { HandleException(this); });
}

TApplication::~TApplication() { vcl::SetExceptionHandler(nullptr); }

void TApplication::ProcessMessages() { vcl::ProcessMessages(); }

void TApplication::HandleMessage() {
    if (!vcl::ProcessPending()) vcl::IdleWait();
}

void TApplication::Run() {
    HandleSessionEndSignals();
    // The session ended while the main form was being made (a dialog of its start-up closed
    // on it): the form is asked to close now, before it is shown.
    if (sessionEnding_ && mainForm_ != nullptr && !terminated_.load()) mainForm_->Close();
    RunStarting();
    while (!terminated_.load()) HandleMessage();
    RunFinished();
}

void TApplication::Terminate() {
    terminated_ = true;
    vcl::WakeMainThread();
}

void TApplication::HandleException(TObject* Sender) {
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    try {
        std::rethrow_exception(current);
    } catch (EAbort&) {
        // The silent exception.
    } catch (Exception& e) {
        if (OnException)
            OnException(Sender, &e);
        else
            ShowException(&e);
    } catch (const std::exception& e) {
        Exception wrapped(e.what());
        ShowException(&wrapped);
    } catch (...) {
        Exception wrapped("Unknown exception");
        ShowException(&wrapped);
    }
}

void TApplication::ShowException(Exception* E) {
    if (!E) return;
    AnsiString message = E->Message;
    // As the class library's message box: a final period unless the text ends in punctuation.
    if (!message.IsEmpty() && static_cast<unsigned char>(message[message.Length()]) > '.') message += ".";
    std::cerr << message << std::endl;
    // As the class library does, also in a message box (headless: recorded, not shown).
    MessageBoxA(nullptr, message.c_str(), Title.IsEmpty() ? "Error" : Title.c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::QueueOnMainThread(std::function<void()> call) { vcl::PostToMainThread(std::move(call)); }

AnsiString TApplication::GetExeName() const {
    char path[MAX_PATH * 4] = {};
    const DWORD lastError = GetLastError();
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    SetLastError(lastError);
    return AnsiString(path, static_cast<int>(length < sizeof path ? length : 0));
}

namespace {
TApplication theApplication(nullptr);
}  // namespace

TApplication* Application = &theApplication;

}  // namespace Forms
