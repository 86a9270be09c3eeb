// The fixture of the read/write test engine's tests: a virtual clock, a simulated machine (by
// default disk 0 holding volumes C: and E:, disk 1 holding D:, disk 2 without a volume), a
// device object and the drive values of disk 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/DiskDevice.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32_testing.h"
#include "rw_test_engine/CommandRunner.h"
#include "rw_test_engine/Records.h"
#include "rw_test_engine/TestTarget.h"

namespace engine_test {

constexpr uint64_t kDriveSectors = 1 << 20;   // 512 MiB at 512-byte sectors
constexpr uint64_t kVolumeFree = 1 << 20;     // 1 MiB free on every volume

inline sim::MachineBuilder EngineMachine(const sim::DriveConfig& drive0 = {}) {
    sim::DriveConfig drive = drive0;
    if (drive0.sectors == sim::DriveConfig{}.sectors) drive.sectors = kDriveSectors;
    sim::DriveConfig other;
    other.sectors = kDriveSectors;
    sim::MachineBuilder builder;
    builder.Disk(0, sim::BusType::Sata, drive)
        .Disk(1, sim::BusType::Sata, other)
        .Disk(2, sim::BusType::Sata, other)
        .Volume('C', 0)
        .Volume('D', 1)
        .Volume('E', 0);
    for (char letter : {'C', 'D', 'E'}) builder.VolumeSpace(letter, kVolumeFree, 4 * kVolumeFree);
    return builder;
}

inline sim::Fault OpenFault(int64_t remaining = -1) {
    sim::Fault fault;
    fault.kind = "open";
    fault.error = 5;
    fault.remaining = remaining;
    return fault;
}

class EngineTest : public ::testing::Test {
protected:
    void UseMachine(const sim::MachineBuilder& builder) {
        machine_.reset();
        machine_ = std::make_unique<sim::ScopedMachine>(builder.Build());
        win32::testing::TakeMessageBoxes();
    }
    // The drive values of disk `number`, as the test thread takes them from its record.
    static TestDrive DriveValues(int number = 0) {
        TestDrive drive;
        drive.devicePath = "\\\\.\\PhysicalDrive" + std::to_string(number);
        return drive;
    }
    double Seconds() { return static_cast<double>(clock_->Counter()) / sim::kCounterFrequency; }

    sim::ScopedVirtualClock clock_;
    std::unique_ptr<sim::ScopedMachine> machine_ = std::make_unique<sim::ScopedMachine>(EngineMachine().Build());
    std::unique_ptr<DiskDevice> device_ = std::make_unique<DiskDevice>("");
    TestDrive drive_ = DriveValues(0);
    REPLY_LIST reply_;
};

// The texts of a message list, one per line.
inline std::vector<std::string> Texts(const MessageList& lines) {
    std::vector<std::string> texts;
    for (const _MESSAGE_REPLY& line : lines) texts.push_back(line.Text.c_str());
    return texts;
}

// Host files through the platform layer (a volume path such as "C:\Test.tmp").
inline bool WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

inline std::string ReadBytes(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

inline bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

inline uint64_t SizeOf(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return UINT64_MAX;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return ok ? static_cast<uint64_t>(size.QuadPart) : UINT64_MAX;
}

}  // namespace engine_test
