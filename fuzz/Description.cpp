// Fuzz target: the machine description. The text is parsed and, when it is a valid
// description, the machine is assembled, installed and scanned once by the drive enumerator,
// as a program does at start-up. A DescriptionError is the expected refusal of a bad text;
// anything else escaping, a crash or a sanitizer report is a finding.
//
// The description may name host folders and files (volume folders, sector stores); the target
// keeps every volume in one scratch folder of its own and every drive's sectors in memory, so
// that no input writes elsewhere on the host.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "discovery/DiskEnumerator.h"
#include "fuzz/FuzzInput.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachinePlan.h"

namespace {

// A folder of this run's own under the temporary folder, removed when the run ends.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillbox-fuzz-description-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("cannot make the scratch folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

const std::filesystem::path& ScratchFolder() {
    static const Scratch scratch;
    return scratch.Folder();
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
