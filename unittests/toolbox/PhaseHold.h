// A hold of the simulated machine (the fault "hold", docs/machine-description.md) as an
// end-to-end test uses it: once armed, it lets `after` matching operations pass, then holds the
// next one, and the program's clock with it, until the test releases it. So the test acts during
// a phase (a picture, a cancel, a close) while the phase stands still, never racing the program.
// Its files lie in the test's folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "unittests/toolbox/ToolboxRun.h"

namespace toolboxtest {

// What the holds of a scan match: reads of the raw drive (the read test), and file operations
// on the volume (the write test's file).
constexpr const char* kDriveReads = "\"opcode\": \"0x25\"";
constexpr const char* kFileOperations = "\"offsetFirst\": 0";
// What the holds of a test getting ready match: the read test's IDENTIFY, which sizes the raw
// drive before it opens, and the write test's sizing of its test file (a resize to a length
// above 0: not the truncation of a file created anew).
constexpr const char* kDriveIdentify = "\"opcode\": \"0xEC\"";
constexpr const char* kFileSizing = "\"operation\": \"resize\", \"offsetFirst\": 1";
// The volume's file writes only (the test file's removal reads its marker).
constexpr const char* kFileWrites = "\"operation\": \"write\"";

class PhaseHold {
public:
    PhaseHold(const std::filesystem::path& folder, const std::string& name) : base_(folder / name) {}
    // The fault for the operations that `match` (JSON members) selects: it holds the one after
    // `after` of them.
    std::string Fault(const std::string& match, int after = 0) const {
        return Of(match, "\"after\": " + std::to_string(after));
    }
    // The same, holding the first of them that comes `milliseconds` of the program's clock after
    // the first: a point in a phase that ends by time, however many operations the program gets
    // done meanwhile on a loaded machine.
    std::string FaultAt(const std::string& match, int milliseconds) const {
        return Of(match, "\"afterMs\": " + std::to_string(milliseconds));
    }
    void Arm() const { std::ofstream(File(".arm")) << "armed\n"; }
    // Waits until the hold has begun: the program stands at the held operation.
    bool WaitHeld() const {
        return WaitUntil([&] { return std::filesystem::exists(File(".held")); }, 120);
    }
    void Release() const { std::ofstream(File(".release")) << "released\n"; }

private:
    std::string Of(const std::string& match, const std::string& when) const {
        return "{ \"kind\": \"hold\", " + match + ", " + when + ", \"remaining\": 1, \"armFile\": \"" + File(".arm") +
               "\", \"heldFile\": \"" + File(".held") + "\", \"releaseFile\": \"" + File(".release") + "\" }";
    }
    std::string File(const char* suffix) const { return base_.string() + suffix; }
    std::filesystem::path base_;
};

}  // namespace toolboxtest
