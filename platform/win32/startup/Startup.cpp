// The start of a program's process on this platform, as the system starts a Windows program:
// the machine comes up first (the description that QUILLBOX_MACHINE names, else the embedded
// default; a description that cannot be used ends the process with one line on standard error
// and status 2, before any window), then the program's WinMain runs. The programs read no
// command line.
#include "platform/sim/Machine.h"
#include "platform/win32/win32.h"

int main() {
    sim::LoadStartupMachine();
    char noCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);
}
