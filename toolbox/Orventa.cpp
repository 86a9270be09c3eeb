// Orventa, the toolbox: one main window, one instance per user. A second start brings the
// running window back (from the notification area too) and to the foreground, then ends
// without a window of its own. Windows starts it at WinMain; it reads no command line.
#include "platform/vcl/Forms.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_version.h"
#include "toolbox/MainForm.h"

// The program's version resource: file version 1.0.8.0, shown "v1.0.8".
QUILLBOX_VERSION_RESOURCE(1, 0, 8, 0);

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The mutex is owned for the life of the process and never released.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "Quillbox");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        HWND window = FindWindowA("TfrmMainForm", "Quillbox");
        if (window != nullptr) {
            HWND restore = FindWindowExA(window, nullptr, "TButton", "Restore");
            if (restore != nullptr) SendMessageA(restore, BM_CLICK, 0, 0);
            SetForegroundWindow(window);
        }
        CloseHandle(mutex);
        return 0;
    }

    try {
        Application->Initialize();
        Application->CreateForm(frmMainForm);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    } catch (...) {
        Exception exception("");
        Application->ShowException(&exception);
    }
    return 0;
}
