// An enumerator whose construction stops because its USB tree object or its drive command
// object cannot be allocated: its scans report failure with an empty list, and deleting it
// releases only what was set up. The test program's non-throwing scalar allocation is replaced
// so that a chosen one fails; every other request goes to the ordinary allocation.
#include <atomic>
#include <memory>
#include <new>

#include "DiscoveryFixture.h"

namespace {

std::atomic<int> gCountdown{0};   // 0: no failure planned; n: the n-th allocation from now fails

bool ShouldFail() {
    int n = gCountdown.load();
    while (n > 0) {
        if (gCountdown.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ShouldFail()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using namespace discovery_test;

TEST_F(DiscoveryTest, ConstructionThatStopsEarly) {
    sim::MachineBuilder b;
    b.Disk(0, sim::BusType::Sata, PlainSsd()).Volume('C', 0);
    UseMachine(b);
    for (int failing : {1, 2}) {   // the USB tree object, then the drive command object
        gCountdown = failing;
        auto e = std::make_unique<DiskEnumerator>();
        gCountdown = 0;
        EXPECT_EQ(e->Usb == nullptr, failing == 1);
        EXPECT_EQ(e->Device, nullptr);
        EXPECT_FALSE(e->EventLog.is_open());
        EXPECT_EQ(e->OsVersion, 11);   // the steps before the allocations ran
        std::vector<_HARD_DRIVE> drives(2);
        e->ListAllDrives();
        EXPECT_FALSE(e->EnumerateDrives(drives));
        EXPECT_TRUE(drives.empty());
    }
    EXPECT_EQ(Scan().size(), 1u);   // a complete enumerator afterwards works as ever
}

}  // namespace
