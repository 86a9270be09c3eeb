// The session's end (SIGTERM, SIGHUP, SIGINT) while a dialog of the start-up is open, before the
// window exists: "No Hard Disk found !" on a machine without a disk, the low-health warning of the
// first refresh. The dialog closes, the program ends with status 0 and leaves nothing of its own
// in the runtime folder (its window list and its socket).
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace {

namespace fs = std::filesystem;
using namespace toolboxtest;

class StartupSignal : public ToolboxOnDisplay {};

// The runtime folder's window lists and sockets ("win-<pid>.lst", "win-<pid>.sock").
std::vector<std::string> WindowFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("win-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

TEST_F(StartupSignal, ADialogOfTheStartUpClosesAndTheProgramEndsWithZero) {
    const struct {
        const char* description;
        int text;
        int signal;
    } runs[] = {
        {"window-no-disk.json", 33, SIGTERM},
        {"window-brand-reserved.json", 12, SIGHUP},
        {"window-brand-reserved.json", 12, SIGINT},
    };
    for (const auto& r : runs) {
        const std::string name = std::string(r.description) + "-" + std::to_string(r.signal);
        SCOPED_TRACE(name);
        ToolboxRun run(display_->Name(), SourceFolder() / "unittests" / "machines" / r.description, folder_ / name);
        const std::string text = LoadStr(30000 + r.text).str();
        ASSERT_TRUE(WaitUntil([&] { return DialogOnScreen() != nullptr && Shows(DialogOnScreen(), text); }))
            << run.Output();
        EXPECT_FALSE(WindowFiles(folder_).empty()) << "the dialog's window is not listed";
        run.Signal(r.signal);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
        EXPECT_EQ(WindowFiles(folder_), std::vector<std::string>{});
    }
}

}  // namespace
