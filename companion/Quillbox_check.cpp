// Quillbox_check, the companion program: one dialog with one notice (companion/MainForm.h).
// Windows starts it at WinMain; it reads no command line.
#include "companion/MainForm.h"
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
