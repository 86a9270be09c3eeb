// Quillbox_check, the companion program: one dialog with one notice (companion/MainForm.h).
// It reads no command line; the machine it runs on is the embedded default or the description
// that QUILLBOX_MACHINE names (an unreadable one ends the program with status 2 before any
// window).
#include "companion/MainForm.h"
#include "platform/sim/Machine.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/win32.h"

TMainForm* MainForm = nullptr;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        Application->Initialize();
        Application->CreateForm(MainForm);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        Exception exception("");
        Application->ShowException(&exception);
    }
    return 0;
}

int main() {
    sim::LoadStartupMachine();
    char noCommandLine[] = "";
    return WinMain(nullptr, nullptr, noCommandLine, SW_SHOWNORMAL);
}
