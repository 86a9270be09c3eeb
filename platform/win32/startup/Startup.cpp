// The start of a program's process on this platform, as the system starts a Windows program:
// the clock comes first (the host's, or the faster one that QUILLBOX_CLOCK names for a test that
// starts the program), then the machine (the description that QUILLBOX_MACHINE names, else the
// embedded default; a setting or description that cannot be used ends the process with one line
// on standard error and status 2, before any window), then the program's WinMain runs. The
// programs read no command line.
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/win32/win32.h"

int main() {
    sim::InstallStartupClock();
    sim::LoadStartupMachine();
    char noCommandLine[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWNORMAL);
}
