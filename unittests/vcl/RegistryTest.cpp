// TRegistry over the simulated registry: the autorun value written, read back and removed under
// the current user's Run key, keys opened with and without creating them, typed values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Registry.h"
#include "unittests/vcl/ControlTestForm.h"
#include "unittests/support/TempFolder.h"

namespace {

// The leading backslash makes the path start at RootKey, whatever key is open; CurrentPath reports
// it without that backslash.
const char* const kRun = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Each test gets a simulated machine that already holds the current user's Run key; the destructor
// puts back the machine that was installed before.
class RegistryTest : public ::testing::Test {
protected:
    // InstallMachine hands back the machine it replaced, and that machine is kept in `previous`.
    RegistryTest()
        : previous(sim::InstallMachine(sim::MachineBuilder()
                                           .RegistryKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")
                                           .Build())) {}
    ~RegistryTest() override { sim::InstallMachine(previous); }
    std::shared_ptr<sim::Machine> previous;
};

TEST_F(RegistryTest, TheRunValueIsWrittenReadBackAndRemoved) {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    // With create set to false, the open succeeds only because the builder made the key.
    ASSERT_TRUE(reg.OpenKey(kRun, false));
    EXPECT_FALSE(reg.ValueExists("Quillbox"));
    // A missing value reads as an empty string, not an exception.
    EXPECT_EQ(reg.ReadString("Quillbox"), "");
    reg.WriteString("Quillbox", "/opt/quillbox/Orventa");
    // The second TRegistry below sees this write, so the value lives in the machine and not in the
    // object.
    reg.CloseKey();

    TRegistry again;
    // RootKey is left unset here, and the same key still opens.
    ASSERT_TRUE(again.OpenKey(kRun, false));
    EXPECT_EQ(again.CurrentPath(), "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(again.ReadString("Quillbox"), "/opt/quillbox/Orventa");
    EXPECT_TRUE(again.DeleteValue("Quillbox"));
    // The second delete finds nothing and returns false.
    EXPECT_FALSE(again.DeleteValue("Quillbox"));
    EXPECT_FALSE(again.ValueExists("Quillbox"));
}

TEST_F(RegistryTest, KeysOpenOnlyWhenTheyExistUnlessCreatedAndPathsAreRelative) {
    TRegistry reg;
    // A missing key is not opened without create, and nothing is made: the parent is still absent
    // on the next line.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Korvane\\Toolbox", false));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Korvane"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Korvane", true));
    // Without a leading backslash the path extends the open key, giving Software\Korvane\Toolbox.
    ASSERT_TRUE(reg.OpenKey("Toolbox", true));  // below the open key
    EXPECT_EQ(reg.CurrentPath(), "Software\\Korvane\\Toolbox");
    reg.WriteInteger("Runs", 3);
    reg.WriteBool("Minimized", true);
    EXPECT_EQ(reg.ReadInteger("Runs"), 3);
    EXPECT_TRUE(reg.ReadBool("Minimized"));
    reg.WriteString("Name", "x");
    // A value read as another type than it was written with throws ERegistryException.
    EXPECT_THROW(reg.ReadInteger("Name"), ERegistryException);
    EXPECT_THROW(reg.ReadString("Runs"), ERegistryException);
    EXPECT_TRUE(reg.KeyExists("\\Software\\Korvane\\Toolbox"));
}

TEST(RegistryStateTest, TheCurrentUsersKeysLiveOnInTheStateFileBetweenRuns) {
    const test_support::TempFolder folder("quillbox-hkcu");
    const std::filesystem::path file = folder / "hkcu.json";
    // Each call builds a fresh machine whose only link to earlier calls is the hive file; an
    // ASSERT failing inside ends only that call, not the test.
    auto run = [&](const std::function<void(TRegistry&)>& body) {
        auto machine = sim::MachineBuilder()
                           .RegistryKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run")
                           .RegistryText("HKLM\\Software\\Example", "Kept", "no")
                           .Build();
        // The file is attached before the machine is installed for the call's scope.
        machine->Reg().KeepUserHiveIn(file);
        sim::ScopedMachine scoped(machine);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kRun, false));
        body(reg);
    };
    run([](TRegistry& reg) { reg.WriteString("Quillbox", "/opt/quillbox/Orventa"); });
    // The first run's write reached the file once that run was over.
    ASSERT_TRUE(std::filesystem::exists(file));
    run([](TRegistry& reg) {
        EXPECT_EQ(reg.ReadString("Quillbox"), "/opt/quillbox/Orventa");  // the next run sees it
        EXPECT_TRUE(reg.DeleteValue("Quillbox"));
    });
    // The deletion persisted too.
    run([](TRegistry& reg) { EXPECT_FALSE(reg.ValueExists("Quillbox")); });
    // A damaged file is a fresh start.
    std::ofstream(file) << "{ not json";
    // The Run key still opens after the damaged file because the builder adds it, and the old
    // value is gone.
    run([](TRegistry& reg) { EXPECT_FALSE(reg.ValueExists("Quillbox")); });
}

}  // namespace
