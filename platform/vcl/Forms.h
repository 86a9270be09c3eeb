// The class library's Forms unit, headless core: the application object and its message loop.
// Forms and controls are added on top of this; the loop itself lives in MessageLoop.h.
#pragma once

#include <atomic>
#include <functional>

#include "platform/vcl/Classes.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/System.h"

namespace Forms {

using TExceptionEvent = std::function<void(TObject* Sender, Exception* E)>;
class TCustomForm;

class TApplication : public TComponent {
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    // Readies the application before its first form: from here on the session's end (below)
    // reaches it, so that a dialog of a form's start-up closes on it as later ones do.
    void Initialize() { HandleSessionEndSignals(); }
    // Main thread: runs the queued calls, the due timers and the display events; when it
    // found nothing to do it lets the clock idle (a waiting loop on a virtual clock moves
    // time). Any other thread: only yields (win32::clock::Idle). Safe to call from a handler.
    void ProcessMessages();
    // One step of the loop: a round of ProcessMessages, or a wait for work when there is none.
    void HandleMessage();
    // Runs the message loop on the main thread until Terminate.
    void Run();
    // Ends Run; any thread.
    void Terminate();
    // Tests: forgets a Terminate and a session's end, so that one test program can end and
    // start windows many times.
    void ResetTerminated() {
        terminated_ = false;
        sessionEnding_ = false;
    }

    // Handles the exception being caught (call inside a catch block): EAbort is ignored;
    // OnException gets class-library exceptions when set; otherwise ShowException. Other
    // exceptions are shown as an Exception with their text.
    void HandleException(TObject* Sender);
    // Headless: writes the message (with a final period) to standard error.
    void ShowException(Exception* E);

    // The session's end request (on this platform SIGTERM, SIGHUP or SIGINT, once Initialize or
    // Run has begun or HandleSessionEndSignals was called), on the main thread: every open modal
    // dialog closes without an answer, then the main form (without one: every shown form) is
    // asked to close as its close box asks (its OnCloseQuery may hold the close until its work
    // has ended). A request that came before the main form was made (in a dialog of its
    // start-up) is put to it when Run begins.
    void EndSession();
    bool SessionEnding() const { return sessionEnding_; }
    // Lets the signals above reach the application as EndSession on its main thread; once per
    // process, from the main thread.
    void HandleSessionEndSignals();

    // Queues a call for the main thread's next message processing; any thread.
    void QueueOnMainThread(std::function<void()> call);

    bool GetTerminated() const { return terminated_.load(); }
    AnsiString GetExeName() const;

    VCL_READONLY_PROPERTY(TApplication, bool, Terminated, GetTerminated);
    // The executable's full path, as the Win32 layer reports it (GetModuleFileNameA).
    VCL_READONLY_PROPERTY(TApplication, AnsiString, ExeName, GetExeName);
    AnsiString Title;
    TExceptionEvent OnException;
    // Hints: shown at all, after how long a rest of the mouse, and for how long (ms).
    bool ShowHint = true;
    int HintPause = 500;
    int HintHidePause = 2500;

    // ---- forms (CustomForm.h, FormsApplication.cpp) ----
    // Makes a form owned by the application and runs its OnCreate; the first form made becomes
    // MainForm, which Run shows (when ShowMainForm) and whose closing ends Run. When Run ends,
    // the application's forms get OnDestroy and are deleted, the last made first.
    template <class F>
    void CreateForm(F*& reference);
    template <class F>
    void CreateForm(F** reference) {
        CreateForm(*reference);
    }
    TCustomForm* GetMainForm() const { return mainForm_; }
    VCL_READONLY_PROPERTY(TApplication, TCustomForm*, MainForm, GetMainForm);
    bool ShowMainForm = true;
    // Minimizes (restores) every visible form.
    void Minimize();
    void Restore();
    // Called by CreateForm once the form is made, and by a form's destructor.
    void FormCreated(TCustomForm* form);
    void FormDestroyed(TCustomForm* form);
    // Called by Run before its loop and after it.
    void RunStarting();
    void RunFinished();

private:
    TCustomForm* mainForm_ = nullptr;
    std::atomic<bool> terminated_{false};
    bool sessionEnding_ = false;
};

// The application object of the process, made on the main thread before main() runs.
extern TApplication* Application;

}  // namespace Forms

using namespace Forms;

#include "platform/vcl/CustomForm.h"
