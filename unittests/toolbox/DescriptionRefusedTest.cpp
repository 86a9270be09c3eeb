// Descriptions the toolbox refuses before it starts: a device (/dev/zero would be read without
// end), a pipe (its open would wait for a writer), a file larger than any description, a machine
// whose computerName is empty, and a fault with a field its kind does not use where it stands.
// Each ends the real program at once with one line naming the path and the reason and status 2,
// and nothing of the program is made: no runtime files, no kept registry, no volume folders.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/TempFolder.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace {

namespace fs = std::filesystem;

class DescriptionRefused : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(toolboxtest::BuiltProgram())) << toolboxtest::BuiltProgram();
    }
    test_support::TempFolder scratch_{"qbx-refused"};
    fs::path folder_ = scratch_.Path();
};

TEST_F(DescriptionRefused, OneLineStatus2AndNothingMade) {
    const fs::path pipe = folder_ / "machine.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path large = folder_ / "large.json";
    std::ofstream(large) << "{}";
    fs::resize_file(large, (16u << 20) + 1);
    const fs::path unnamed = folder_ / "unnamed.json";
    std::ofstream(unnamed) << "{\n  \"computerName\": \"\"\n}\n";
    const fs::path blank = folder_ / "blank.json";
    std::ofstream(blank) << "{\n  \"computerName\": \"   \"\n}\n";
    // A field that a hold on a drive would ignore: refused, not ignored.
    const fs::path unused = folder_ / "unused.json";
    std::ofstream(unused) << R"({"disks": [{"number": 0, "faults": [{"kind": "hold", "releaseFile": "r", "offsetFirst": 0}]}]})";

    const struct {
        fs::path description;
        std::string line;
    } cases[] = {
        {"/dev/zero", "/dev/zero: file: is a device, not a description file"},
        {pipe, pipe.string() + ": file: is a pipe, not a description file"},
        {large, large.string() + ": file: is larger than 16 MiB, more than any description"},
        {unnamed, unnamed.string() + ": computerName: must not be empty"},
        {blank, blank.string() + ": computerName: must not be empty"},
        {unused, unused.string() +
                     ": disks[0].faults[0].offsetFirst: a fault of kind \"hold\" on a drive does not use this field"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.string());
        const fs::path run = folder_ / ("run" + std::to_string(n++));
        fs::create_directories(run);
        const fs::path output = run / "output.txt";
        testsupport::ProgramOnDisplay program(toolboxtest::BuiltProgram(),
                                              {{"DISPLAY", ""},
                                               {"QUILLBOX_MACHINE", c.description.string()},
                                               {"QUILLBOX_RUNTIME_DIR", (run / "runtime").string()},
                                               {"XDG_STATE_HOME", (run / "state").string()},
                                               {"XDG_RUNTIME_DIR", (run / "xdg").string()},
                                               {"TMPDIR", (run / "tmp").string()}},
                                              output);
        ASSERT_TRUE(program.Started());
        EXPECT_EQ(program.WaitForExit(), 2) << program.Output();
        EXPECT_EQ(toolboxtest::ReadText(output), c.line + "\n");
        for (const char* made : {"runtime", "state", "xdg", "tmp"}) EXPECT_FALSE(fs::exists(run / made)) << made;
    }
}

}  // namespace
