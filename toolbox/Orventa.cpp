// Orventa, the toolbox. Until its main window exists, it loads the machine, opens each
// physical drive through the drive command library and prints what the library sees:
// capacity class, the volumes on the drive and their free space.
#include <cstdio>
#include <memory>

#include "device/DiskDevice.h"
#include "platform/sim/Machine.h"
#include "platform/win32/win32.h"

int main()
{
    sim::LoadStartupMachine();
    auto device = std::make_unique<DiskDevice>("");
    for (int number = 0; number < 16; ++number) {
        AnsiString path = AnsiString("\\\\.\\PhysicalDrive") + AnsiString(number);
        DISK_GEOMETRY geometry{};
        int32_t capacityClass = -1;
        if (device->CapacityClass(path, &geometry, &capacityClass) == 10) continue;
        std::printf("%s : %llu bytes, capacity class %d\n", path.c_str(),
                    static_cast<unsigned long long>(device->Geometry.TotalBytes), capacityClass);
        device->LettersOfDisk(path.c_str());
        MessageList replies;
        uint64_t freeBytes = 0;
        device->ReportFreeSpace(replies, device->DiskLetters, &freeBytes);
        for (const auto& line : replies) std::printf("    %s\n", line.Text.c_str());
    }
    return 0;
}
