// Faults of host files outside every volume: the files the programs keep beside the executable
// (logs, downloads, buffer dumps). Each rule names a text that the file's name contains and holds
// volume file faults, so a description can make the dump file's write fail without touching the
// log beside it.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "platform/sim/MachineBuilder.h"
#include "platform/sim/MachineImpl.h"
#include "platform/sim/MachinePlan.h"
#include "platform/sim/Util.h"

namespace sim {

namespace {

using util::Lower;

// The fault kinds a host file can meet: the volume's file kinds, not its device kinds.
bool IsFileKind(const std::string& kind) {
    return kind.compare(0, 5, "file-") == 0 || kind.compare(0, 5, "seek-") == 0 || kind == "short-write" ||
           kind == "short-read" || kind == "disk-full";
}

}  // namespace

void AssembleHostFiles(const MachinePlan& plan, Machine::Impl& machine) {
    for (const HostFilePlan& h : plan.hostFiles) {
        auto files = std::make_shared<Volume::Impl>();
        files->letter = 0;
        for (const PlacedFault& pf : h.faults) {
            const Fault& f = pf.fault;
            if (FindFaultKind(f.kind) == nullptr)
                throw DescriptionError(pf.place + ".kind", "unknown fault kind \"" + f.kind + "\"");
            if (!IsFileKind(f.kind))
                throw DescriptionError(pf.place + ".kind", "fault kind \"" + f.kind + "\" does not apply to a host file");
            if (f.offsetFirst > f.offsetLast) throw DescriptionError(pf.place + ".offsetLast", "lies before offsetFirst");
            files->faults.Add(f);
        }
        machine.hostFiles.push_back({Lower(h.name), std::make_unique<Volume>(files)});
    }
}

FileFaultEffect Machine::HostFileFault(FileOp op, const std::filesystem::path& file, uint64_t offset,
                                       uint64_t length) {
    const std::string name = Lower(file.filename().string());
    for (Impl::HostFileRule& rule : impl_->hostFiles) {
        if (name.find(rule.name) == std::string::npos) continue;
        const FileFaultEffect effect = rule.files->FileFault(op, offset, length);
        if (effect.Any()) return effect;
    }
    return {};
}

MachineBuilder& MachineBuilder::HostFileFault(const std::string& name, const Fault& fault) {
    for (HostFilePlan& h : plan_.hostFiles) {
        if (h.name != name) continue;
        h.faults.push_back({fault, h.place + ".faults[" + std::to_string(h.faults.size()) + "]"});
        return *this;
    }
    HostFilePlan h;
    h.place = "host files \"" + name + "\"";
    h.name = name;
    h.faults.push_back({fault, h.place + ".faults[0]"});
    plan_.hostFiles.push_back(std::move(h));
    return *this;
}

}  // namespace sim
