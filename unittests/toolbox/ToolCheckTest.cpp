// The outside programs the display tests start (Xvfb, xwd, xprop, xdotool, openbox...):
// one that is not installed fails the test with one line naming it and its package, instead of
// an empty screenshot or a window manager that never answers.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "unittests/support/Xvfb.h"

namespace {

using testsupport::Capture;
using testsupport::Installed;

// PATH narrowed to one folder for the length of a test.
class OnlyPath {
public:
    explicit OnlyPath(const char* folder) : saved_(std::getenv("PATH")) { ::setenv("PATH", folder, 1); }
    ~OnlyPath() { ::setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(ToolCheck, AMissingToolFailsWithOneLineNamingItAndItsPackage) {
    EXPECT_TRUE(Installed({"sh"}));
    OnlyPath path("/nonexistent-folder");
    bool all = true;
    EXPECT_NONFATAL_FAILURE(all = Installed({"xprop"}), "xprop is not installed (package x11-utils, installed by scripts/deps.sh)");
    EXPECT_FALSE(all);
    // Reported once per test: a wait that polls the tool does not repeat the line.
    EXPECT_FALSE(Installed({"xprop"}));
}

TEST(ToolCheck, CaptureChecksEveryProgramOfItsPipelineBeforeRunningIt) {
    EXPECT_EQ(Capture("X=1 echo yes | cat"), "yes\n");
    std::string out = "unset";
    EXPECT_NONFATAL_FAILURE(out = Capture("echo yes | DISPLAY=:9 qbx-absent-tool --flag 2>/dev/null"),
                            "qbx-absent-tool is not installed (package unknown");
    EXPECT_EQ(out, "");
}

}  // namespace
