// A hold: a drive's command, or a file operation on a volume, waits until a file appears (made
// by whoever holds the phase open, from outside the program), and the clock stands still
// meanwhile. Also the clocks' own holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "DriveTestUtil.h"
#include "platform/sim/Clock.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/TempFolder.h"

using namespace sim;
using namespace simtest;
namespace fs = std::filesystem;

namespace {

using test_support::WaitFor;

// Lets some host time pass: what a held clock must not count.
void LetHostTimePass() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

class Hold : public testing::Test {
protected:
    void Touch(const char* name) { std::ofstream(folder_ / name) << "go\n"; }

    test_support::TempFolder scratch_{"hold"};
    fs::path folder_ = scratch_.Path();
};

}  // namespace

// A description's hold on the drive's reads, armed, then after two of them, with its files named
// relative to the description: a read before the arming does not count, the third read after
// it waits, the fast clock stands still and another thread's wait on it waits too; the release
// lets both go on, and the hold is spent.
TEST_F(Hold, ADrivesCommandWaitsForTheReleaseAndTheClockStandsStill) {
    const auto previous = InstallClock(std::make_shared<HostClock>(20));
    const auto machine = Machine::FromJson(R"({"disks": [{"number": 0, "drive": {"sectors": 4096},
        "faults": [{"kind": "hold", "opcode": "0x25", "after": 2, "remaining": 1,
                    "armFile": "read.arm", "heldFile": "read.held", "releaseFile": "read.release"}]}]})",
                                           folder_);
    AtaDrive& drive = machine->FindDisk(0)->Drive();
    std::atomic<int> reads{0};
    std::atomic<uint8_t> lastStatus{0};
    const auto read = [&](uint64_t lba) {
        std::vector<uint8_t> buf(512);
        AtaCommand c = Command(ata::kReadDmaExt, lba, 1, DataDir::In, &buf, true);
        c.timeoutSeconds = 10;
        lastStatus = Status(drive.Execute(c));
    };
    read(99);  // asleep: not counted
    Touch("read.arm");
    std::thread reader([&] {
        for (int i = 0; i < 3; ++i) {
            read(100 + i);
            ++reads;
        }
    });
    ASSERT_TRUE(WaitFor([&] { return fs::exists(folder_ / "read.held"); }));
    EXPECT_EQ(reads, 2);
    std::atomic<bool> slept{false};
    std::thread sleeper([&] {
        TheClock().Sleep(1);
        slept = true;
    });
    const int64_t counter = TheClock().Counter();
    LetHostTimePass();
    EXPECT_EQ(TheClock().Counter(), counter) << "the clock moved during the hold";
    EXPECT_EQ(reads, 2) << "the held read went on";
    EXPECT_FALSE(slept) << "a wait on the clock ended during the hold";

    Touch("read.release");
    reader.join();
    sleeper.join();
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(lastStatus, ata::kStatusGood);
    EXPECT_GT(TheClock().Counter(), counter);
    EXPECT_TRUE(drive.Faults().All().empty()) << "a hold of one firing is spent";
    InstallClock(previous);
}

// A volume's hold meets the reads and writes that touch its range, not a seek or an operation
// elsewhere; on the virtual clock a wait of another thread waits for the release, and the held
// operation takes no time of the clock.
TEST_F(Hold, AVolumesFileWriteWaitsAndTheVirtualClockWaitsWithIt) {
    ScopedVirtualClock clock;
    Fault hold;
    hold.kind = "hold";
    hold.offsetFirst = 4096;
    hold.heldFile = (folder_ / "write.held").string();
    hold.releaseFile = (folder_ / "write.release").string();
    auto machine = MachineBuilder().Volume('C').VolumeFault('C', hold).Build();
    Volume& volume = *machine->FindVolume('C');
    volume.FileFault(FileOp::Write, 0, 4096);
    volume.FileFault(FileOp::Seek, 8192, 0);
    EXPECT_FALSE(fs::exists(hold.heldFile)) << "held outside its range";

    const int64_t start = clock->Counter();
    std::atomic<bool> written{false}, slept{false};
    std::thread writer([&] {
        volume.FileFault(FileOp::Write, 4000, 512);
        written = true;
    });
    ASSERT_TRUE(WaitFor([&] { return fs::exists(hold.heldFile); }));
    std::thread sleeper([&] {
        TheClock().Sleep(1000);
        slept = true;
    });
    LetHostTimePass();
    EXPECT_FALSE(written);
    EXPECT_FALSE(slept);
    EXPECT_EQ(clock->Counter(), start);

    Touch("write.release");
    writer.join();
    sleeper.join();
    EXPECT_EQ(clock->Counter() - start, 1000 * 10'000);
    // Always on (no count), and already released: the next write in range goes through.
    volume.FileFault(FileOp::Read, 5000, 10);
}

// A hold by time: the matching operations pass until a second of the clock has gone since the
// first of them (the count of them, few or many, does not matter), then the next one is held;
// an operation outside its range neither starts that second nor is held. A description gives it
// as "afterMs".
TEST_F(Hold, AfterASecondOfTheClockTheNextOperationIsHeld) {
    ScopedVirtualClock clock;
    const auto machine = Machine::FromJson(R"({"volumes": [{"letter": "C", "faults": [{"kind": "hold",
        "offsetFirst": 4096, "afterMs": 1000, "remaining": 1, "heldFile": "write.held",
        "releaseFile": "write.release"}]}]})",
                                           folder_);
    Volume& volume = *machine->FindVolume('C');
    // A write on a thread of its own: false when it was held (it is then released).
    const auto passes = [&](uint64_t offset) {
        std::atomic<bool> written{false};
        std::thread writer([&] {
            volume.FileFault(FileOp::Write, offset, 512);
            written = true;
        });
        EXPECT_TRUE(WaitFor([&] { return written || fs::exists(folder_ / "write.held"); }));
        const bool held = !written && fs::exists(folder_ / "write.held");
        if (held) {
            LetHostTimePass();
            EXPECT_FALSE(written) << "the held write went on";
            Touch("write.release");
        }
        writer.join();
        return !held;
    };
    clock->Advance(5 * kCounterFrequency);
    EXPECT_TRUE(passes(0));     // outside the range: the second has not begun
    EXPECT_TRUE(passes(4096));  // the first in range: the second begins
    for (int ms : {400, 500, 99}) {
        clock->Advance(ms * (kCounterFrequency / 1000));
        EXPECT_TRUE(passes(4096)) << "held before its second had gone";
    }
    clock->Advance(kCounterFrequency / 1000);
    EXPECT_FALSE(passes(4096)) << "not held once its second had gone";
    EXPECT_TRUE(volume.Faults().All().empty()) << "a hold of one firing is spent";
}

// A volume's hold by `operation`: it meets the file operation named (a read or a write without
// one) inside its range, an open wherever it is, and no other operation. Each of the four named
// (open, resize, read, write) against each of the four file operations inside the range: only
// the one named is held.
TEST_F(Hold, AVolumesHoldMeetsTheFileOperationItNames) {
    ScopedVirtualClock clock;
    Touch("op.release");  // released already: a hold that fires only leaves its held file
    // Whether a hold naming `operation` (empty: none given) holds the operation `op` at `offset`.
    const auto holds = [&](const std::string& operation, FileOp op, uint64_t offset) {
        const std::string named = operation.empty() ? "" : ", \"operation\": \"" + operation + "\"";
        const std::string range = operation == "open" ? "" : ", \"offsetFirst\": 4096";
        const auto machine = Machine::FromJson(R"({"volumes": [{"letter": "C", "faults": [{"kind": "hold")" + named +
                                                   range + R"(, "heldFile": "op.held", "releaseFile": "op.release"}]}]})",
                                               folder_);
        machine->FindVolume('C')->FileFault(op, offset, op == FileOp::Read || op == FileOp::Write ? 512 : 0);
        const bool held = fs::exists(folder_ / "op.held");
        fs::remove(folder_ / "op.held");
        return held;
    };
    const struct {
        const char* name;
        FileOp op;
    } operations[] = {{"open", FileOp::Open}, {"resize", FileOp::SetEnd}, {"read", FileOp::Read}, {"write", FileOp::Write}};
    for (const auto& named : operations)
        for (const auto& met : operations)
            EXPECT_EQ(holds(named.name, met.op, 5000), &named == &met)
                << "a hold of \"" << named.name << "\" meets a file " << met.name;

    // No operation named, and operations outside the range.
    const struct {
        const char* operation;  // empty: none given
        FileOp op;
        uint64_t offset;
        bool held;
    } cases[] = {
        {"", FileOp::Read, 4096, true},        {"", FileOp::Write, 4096, true},
        {"", FileOp::Open, 0, false},          {"", FileOp::SetEnd, 4096, false},
        {"write", FileOp::Write, 0, false},    {"read", FileOp::Read, 3584, false},
        {"resize", FileOp::SetEnd, 4096, true},  // the new end at the range's first byte
        {"resize", FileOp::SetEnd, 0, false},  {"open", FileOp::Open, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds(c.operation, c.op, c.offset), c.held)
            << "\"" << c.operation << "\" " << static_cast<int>(c.op) << " at " << c.offset;
}

// Holds nest: the host clock stands still until the last release, and counts none of the time
// held afterwards.
TEST(HostClockHold, NestedHoldsStopTheCounterUntilTheLastRelease) {
    HostClock fast(1000);
    fast.Hold();
    fast.Hold();
    const int64_t held = fast.Counter();
    LetHostTimePass();
    fast.Release();
    EXPECT_EQ(fast.Counter(), held);
    LetHostTimePass();
    const auto released = std::chrono::steady_clock::now();
    fast.Release();
    fast.Release();  // one too many changes nothing
    const int64_t after = fast.Counter();
    const auto read = std::chrono::steady_clock::now();
    // The 60 ms held are a minute of this clock; it moved only as much as the time since the
    // last release.
    const int64_t hostTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(read - released).count() / 100;
    EXPECT_LE(after - held, (hostTicks + 1) * 1000);
    fast.Sleep(10);
    EXPECT_GE(fast.Counter() - after, 10 * 10'000);
}
