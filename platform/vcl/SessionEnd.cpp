// The session's end on this platform: SIGTERM (a logout, a shutdown, a service manager), SIGHUP
// (the terminal went away) and SIGINT (Ctrl+C) reach the application as the end request that
// Windows sends its windows at a logout. The signal handler only writes the signal's number into
// a pipe; a thread of the class library reads it and hands the request to the main thread, where
// the forms decide (a form with work under way holds its close until that work has ended).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/vcl/CustomForm.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"

namespace Forms {

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request: this one changes nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

void TApplication::HandleSessionEndSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    if (::pipe(signalPipe) != 0) return;
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    ::fcntl(signalPipe[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(signalPipe[1], F_SETFD, FD_CLOEXEC);
    // The reader lives as long as the process; it only ever posts to the main thread.
    std::thread([] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(signalPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            vcl::PostToMainThread([] {
                if (Application != nullptr) Application->EndSession();
            });
        }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(number, &action, nullptr);
}

void TApplication::EndSession() {
    sessionEnding_ = true;
    // The dialogs first, so that a handler waiting in one returns and its form can close.
    CancelModalRuns();
    if (mainForm_ != nullptr) {
        mainForm_->Close();
        return;
    }
    for (TCustomForm* form : ShownForms()) form->Close();
}

}  // namespace Forms
