// Device changes of the simulated machine reach the forms as WM_DEVICECHANGE through the message
// loop; tests can send other event codes and device types; the program's own version resource;
// the window's machine descriptions load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/sim/HotPlug.h"
#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_testing.h"
#include "platform/win32/win32_version.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

// The machine descriptions are under unittests/machines in the folder named by
// QUILLBOX_SOURCE_DIR, or in the current directory when that variable is unset.
std::filesystem::path Machines() {
    const char* source = std::getenv("QUILLBOX_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "unittests" / "machines";
}

// Holds one delivered WM_DEVICECHANGE: the event code from WParam and, when LParam points at a
// broadcast header, its device type. The drive mask is kept for volumes only, and a message
// without LParam leaves type and mask at 0.
struct Heard {
    uintptr_t event = 0;
    DWORD type = 0, mask = 0;
};

class DeviceChangeTest : public vcltest::ControlTest {
protected:
    // Wraps the form's window procedure to record device changes and passes every message on to
    // the saved procedure, so the form still behaves. It shows the form and runs the loop once, so
    // the window exists and listens before any event is raised.
    void Listen() {
        saved = form->WindowProc;
        form->WindowProc = [this](TMessage& m) {
            if (m.Msg == WM_DEVICECHANGE) {
                Heard h;
                h.event = m.WParam;
                if (m.LParam != 0) {
                    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(m.LParam);
                    h.type = header->dbch_devicetype;
                    if (h.type == DBT_DEVTYP_VOLUME) h.mask = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(m.LParam)->dbcv_unitmask;
                }
                heard.push_back(h);
            }
            saved(m);
        };
        form->Show();
        Application->ProcessMessages();  // the loop has run: the window listens
    }
    // Puts back the machine installed before the test, but only if Install ran.
    ~DeviceChangeTest() override {
        if (previous) sim::InstallMachine(previous);
    }
    void Install(std::shared_ptr<sim::Machine> m) {
        machine = m;
        std::shared_ptr<sim::Machine> old = sim::InstallMachine(m);
        // Only the first machine replaced is kept, so repeated Install calls still restore the one
        // from before the test.
        if (!previous) previous = old;
    }

    TWndMethod saved;
    std::vector<Heard> heard;
    std::shared_ptr<sim::Machine> machine, previous;
};

TEST_F(DeviceChangeTest, AStickThatArrivesLaterIsHeardWhenItsTimeComes) {
    Install(sim::Machine::FromFile(Machines() / "window-stick-arrives.json"));
    Listen();
    // After 4000 virtual ms nothing has been heard and disk 1 does not exist yet; 1500 ms more
    // reach the arrival.
    Pump(4000);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(machine->FindDisk(1), nullptr);
    Pump(1500);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(heard[0].type, DBT_DEVTYP_VOLUME);
    // Drive E is bit 4 of the unit mask, which is 16.
    EXPECT_EQ(heard[0].mask, 1u << ('E' - 'A'));
}

TEST_F(DeviceChangeTest, PluggingAndUnpluggingArePostedNotSentFromInsideTheChange) {
    Install(sim::MachineBuilder().Disk(0, sim::BusType::Sata).Volume('C', 0).Build());
    Listen();
    sim::DriveConfig stick;
    stick.model = "KORVANE KS2 64GB";
    stick.sectors = 1 << 20;
    sim::PlugDevices(*machine, sim::MachineBuilder().Disk(3, sim::BusType::Usb, stick).Volume('F', 3).Plan());
    // PlugDevices posts the notification, so nothing is heard until the loop runs.
    EXPECT_TRUE(heard.empty());  // not yet: the loop delivers it
    Application->ProcessMessages();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(heard[0].mask, 1u << ('F' - 'A'));

    ASSERT_TRUE(sim::UnplugDisk(*machine, 3));
    Application->ProcessMessages();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].event, DBT_DEVICEREMOVECOMPLETE);
    EXPECT_EQ(heard[1].mask, 1u << ('F' - 'A'));

    // A disk without a volume changes only the device nodes.
    sim::PlugDevices(*machine, sim::MachineBuilder().Disk(4, sim::BusType::Usb, stick).Plan());
    Application->ProcessMessages();
    ASSERT_EQ(heard.size(), 3u);
    // With no volume there is no broadcast header, so the recorded type stays 0.
    EXPECT_EQ(heard[2].event, DBT_DEVNODES_CHANGED);
    EXPECT_EQ(heard[2].type, 0u);
}

TEST_F(DeviceChangeTest, TestsSendOtherEventCodesAndDeviceTypes) {
    Listen();
    // A mask of 1 << 2 is drive C; the port arrival carries a mask of 0.
    win32::testing::BroadcastDeviceChange(DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_VOLUME, 1u << 2);
    win32::testing::BroadcastDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_PORT, 0);
    Application->ProcessMessages();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].event, DBT_DEVICEQUERYREMOVE);
    EXPECT_EQ(heard[0].mask, 4u);
    EXPECT_EQ(heard[1].event, DBT_DEVICEARRIVAL);
    EXPECT_EQ(heard[1].type, DBT_DEVTYP_PORT);
}

TEST(VersionResourceTest, TheProgramsOwnVersionIsReadThroughTheFileVersionCalls) {
    win32::SetOwnVersionResource(1, 0, 8, 0);
    char path[1024] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, block.data()));
    void* fixed = nullptr;
    UINT length = 0;
    // The root path "\\" asks for the fixed file information block.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &fixed, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00080000u);
    // ExeName must be the same path that the module lookup returned.
    EXPECT_EQ(Application->ExeName, AnsiString(path));
}

}  // namespace
