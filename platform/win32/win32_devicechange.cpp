// Device-change broadcasts: the simulated machine's hot-plug changes reach the process's
// top-level windows as WM_DEVICECHANGE, as Windows broadcasts volume arrivals and removals.
// A change with volumes gives DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE with a
// DEV_BROADCAST_VOLUME of their drive letters; a change of disks alone gives
// DBT_DEVNODES_CHANGED. The messages are posted to the main thread, never sent from inside
// the call that made the change.
#include <memory>

#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32_window.h"

namespace {

void Post(unsigned event, unsigned deviceType, uint32_t unitMask, uint16_t flags) {
    if (event == DBT_DEVNODES_CHANGED) {
        win32::window::PostToTopLevel(WM_DEVICECHANGE, event, 0, nullptr);
        return;
    }
    auto volume = std::make_shared<DEV_BROADCAST_VOLUME>();
    volume->dbcv_size = sizeof(DEV_BROADCAST_VOLUME);
    volume->dbcv_devicetype = deviceType;
    volume->dbcv_reserved = 0;
    volume->dbcv_unitmask = unitMask;
    volume->dbcv_flags = flags;
    win32::window::PostToTopLevel(WM_DEVICECHANGE, event, reinterpret_cast<intptr_t>(volume.get()), volume);
}

void Broadcast(const sim::DeviceChange& change) {
    if (change.unitMask != 0)
        Post(change.arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_VOLUME, change.unitMask, 0);
    else
        Post(DBT_DEVNODES_CHANGED, 0, 0, 0);
}

}  // namespace

namespace win32::window {

void ServeDeviceChanges() {
    // One listener per machine: a test that installs another machine is heard from its first round.
    static const char key = 0;
    sim::Machine* machine = sim::CurrentMachine();
    if (machine == nullptr || !sim::HasDeviceTree(*machine)) return;
    sim::AddDeviceChangeListenerOnce(*machine, &key, Broadcast);
    sim::RunDueDeviceChanges(*machine);
}

}  // namespace win32::window

namespace win32::testing {

void BroadcastDeviceChange(unsigned event, unsigned deviceType, uint32_t unitMask, uint16_t flags) {
    Post(event, deviceType, unitMask, flags);
}

}  // namespace win32::testing
