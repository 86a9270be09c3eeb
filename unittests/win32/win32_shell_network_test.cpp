// The shell's "open" of a folder, and the machine's network: its host map from the description
// and from tests, the loopback rule, and the on-line state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_network.h"
#include "platform/win32/win32_testing.h"
#include "unittests/support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Puts ShellExecute into record-only mode for the scope and restores the earlier mode on
// destruction. The constructor also takes and discards calls recorded before it, so a test sees
// only its own calls.
struct RecordOnly {
    RecordOnly() : previous(win32::testing::SetShellExecuteRecordOnly(true)) { win32::testing::TakeShellExecutes(); }
    ~RecordOnly() { win32::testing::SetShellExecuteRecordOnly(previous); }
    // The mode that was in force before this scope switched recording on; the destructor puts it
    // back.
    bool previous;
};

TEST(ShellOpen, AFolderOpensFoundWithoutRegardToCaseAndAMissingOneFails) {
    RecordOnly recording;
    const test_support::TempFolder scratch("shell");
    const fs::path& base = scratch.Path();
    // The folder exists on the host only in lower case.
    fs::create_directories(base / "download");

    // The window creates "\download" and opens "\Download": one folder, as on Windows.
    const std::string asked = base.string() + "\\Download";
    const HINSTANCE opened = ShellExecuteA(nullptr, "open", asked.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success with a value above 32 and failure with 32 or less.
    EXPECT_GT(reinterpret_cast<intptr_t>(opened), 32);
    const std::string missing = base.string() + "\\nowhere";
    const HINSTANCE failed = ShellExecuteA(nullptr, "open", missing.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    EXPECT_LE(reinterpret_cast<intptr_t>(failed), 32);

    // The calls come back in the order they were made, and the failed call is recorded too.
    const auto calls = win32::testing::TakeShellExecutes();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(calls[0].file, asked);
    // The resolved field holds the host folder that was actually found, which is the lower-case
    // one.
    EXPECT_EQ(fs::path(calls[0].resolved), base / "download");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    // No folder matched, so nothing was resolved.
    EXPECT_EQ(calls[1].resolved, "");
}

TEST(Network, TheHostMapComesFromTheDescriptionAndFromTests) {
    // Host names are matched without regard to case, so "Mirror.Test" in the description answers
    // for "mirror.test".
    sim::ScopedMachine machine(sim::Machine::FromJson(R"({
        "network": {"hosts": {"www.korvane.example": "127.0.0.1:8080", "Mirror.Test": "127.0.0.2:81"}}
    })"));
    EXPECT_EQ(win32::network::MappedAddress("www.korvane.example"), "127.0.0.1:8080");
    EXPECT_EQ(win32::network::MappedAddress("WWW.Korvane.EXAMPLE"), "127.0.0.1:8080");
    EXPECT_EQ(win32::network::MappedAddress("mirror.test"), "127.0.0.2:81");
    EXPECT_EQ(win32::network::MappedAddress("elsewhere.example"), "");

    // MapHost replaces the description's entry, and an empty address removes the mapping
    // altogether.
    machine->MapHost("www.korvane.example", "127.0.0.1:40123");  // a test server's ephemeral port
    EXPECT_EQ(win32::network::MappedAddress("www.korvane.example"), "127.0.0.1:40123");
    machine->MapHost("www.korvane.example", "");
    EXPECT_EQ(win32::network::MappedAddress("www.korvane.example"), "");
    // An address off the loopback is refused by MapHost with the same error the description uses.
    EXPECT_THROW(machine->MapHost("x", "10.0.0.1:80"), sim::DescriptionError);

    // Online(false) makes InternetGetConnectedState return FALSE with the offline flag set.
    sim::ScopedMachine built(sim::MachineBuilder().Host("updates.test", "127.0.0.1:9").Online(false).Build());
    EXPECT_EQ(win32::network::MappedAddress("updates.test"), "127.0.0.1:9");
    DWORD flags = 0;
    EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
    EXPECT_EQ(flags, INTERNET_CONNECTION_OFFLINE);
}

TEST(Network, AHostMapsOnlyToALoopbackAddressWithAPort) {
    // Only a 127.x.x.x address whose parts are each at most 255, with a port from 1 to 65535,
    // counts. A missing port, port 0, trailing letters and a host name are all rejected.
    struct Case {
        const char* address;
        bool loopback;
    } cases[] = {{"127.0.0.1:8080", true}, {"127.1.2.3:1", true},    {"127.0.0.1:65535", true},
                 {"127.0.0.1", false},     {"127.0.0.1:0", false},   {"127.0.0.1:65536", false},
                 {"10.0.0.1:80", false},   {"127.0.0.1:80x", false}, {"localhost:80", false},
                 {"127.0.0.256:80", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(sim::IsLoopbackAddress(c.address), c.loopback) << c.address;

    try {
        sim::Machine::FromJson(R"({"network": {"hosts": {"www.korvane.example": "192.0.2.7:80"}}})");
        FAIL() << "a host mapped away from the loopback was taken";
    } catch (const sim::DescriptionError& e) {
        // Place names the offending entry as a dotted path through the description.
        EXPECT_EQ(e.Place(), "network.hosts.www.korvane.example");
    }
    // The unknown key "host" is rejected, and the next case shows that "hosts" must be an object,
    // not an array.
    EXPECT_THROW(sim::Machine::FromJson(R"({"network": {"host": {}}})"), sim::DescriptionError);
    EXPECT_THROW(sim::Machine::FromJson(R"({"network": {"hosts": ["127.0.0.1:1"]}})"), sim::DescriptionError);
    // The builder applies the same loopback-with-port rule when it builds.
    EXPECT_THROW(sim::MachineBuilder().Host("a.test", "127.0.0.1").Build(), sim::DescriptionError);
}

}  // namespace
