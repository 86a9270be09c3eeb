// Fuzz target: the machine description. The text is parsed and, when it is a valid
// description, the machine is assembled, installed and scanned once by the drive enumerator,
// as a program does at start-up. A DescriptionError is the expected refusal of a bad text;
// anything else escaping, a crash or a sanitizer report is a finding.
//
// The description may name host folders and files (volume folders, sector stores); the target
// keeps every volume in one scratch folder of its own and every drive's sectors in memory, so
// that no input writes elsewhere on the host.
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/DiskEnumerator.h"
#include "fuzz/FuzzInput.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachinePlan.h"

namespace {

const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path f = std::filesystem::temp_directory_path() / "quillbox-fuzz-description";
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseVirtualClock();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<sim::Machine> machine;
    try {
        sim::MachinePlan plan = sim::ParseDescription(text, ScratchFolder());
        for (sim::VolumePlan& v : plan.volumes) {
            v.folder = ScratchFolder() / ("volume-" + std::to_string(static_cast<unsigned char>(v.letter)));
            v.temporaryFolder = false;
        }
        for (sim::DiskPlan& d : plan.disks) d.drive.storeFile.clear();
        machine = sim::AssembleMachine(std::move(plan));
    } catch (const sim::DescriptionError&) {
        return 0;
    }
    sim::ScopedMachine installed(machine);
    DiskEnumerator enumerator;
    std::vector<_HARD_DRIVE> drives;
    enumerator.ListAllDrives();
    enumerator.EnumerateDrives(drives);
    return 0;
}
