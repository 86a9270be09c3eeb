// Quillbox_check, the companion. Until its dialog exists, it loads the machine and ends.
#include "platform/sim/Machine.h"

int main()
{
    sim::LoadStartupMachine();
    return 0;
}
