// The real Quillbox_check end to end: the executable runs on a machine description of
// unittests/machines/ on an X display (the environment's, else an Xvfb started here). This
// process finds its dialog through the window search of the Win32 layer, reads the notice and
// the button caption from the real window, checks the layout and the drawn pixels, moves the
// mouse over the button and away, clicks it and sees the program end with status 0. A fake
// web-address opener on the program's PATH records the registration page it opens.
//
// Each dialog is saved as a picture under companion-screenshots/ beside this test program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "unittests/support/Process.h"
#include "unittests/support/ProgramOnDisplay.h"
#include "unittests/support/RealTime.h"
#include "unittests/support/ScopedVariable.h"
#include "unittests/support/TempFolder.h"
#include "unittests/support/Xvfb.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;

fs::path Executable() { return SelfFolder().parent_path() / "companion" / "Quillbox_check"; }

fs::path MachinesFolder() {
    if (const char* source = std::getenv("QUILLBOX_SOURCE_DIR"); source != nullptr && *source != '\0')
        return fs::path(source) / "unittests" / "machines";
    return fs::path(__FILE__).parent_path().parent_path() / "machines";
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dialog's parts, found among the window's children by class and size.
struct Dialog {
    Child backdrop, message, face, highlight, caption, clickArea;
};

bool FindParts(const std::vector<Child>& children, Dialog& d) {
    int found = 0;
    for (const Child& c : children) {
        if (c.className == "TImage" && Width(c.rect) == 366 && Height(c.rect) == 274) d.backdrop = c, found |= 1;
        if (c.className == "TLabel" && Width(c.rect) == 341 && Height(c.rect) == 209) d.message = c, found |= 2;
        if (c.className == "TImage" && Width(c.rect) == 126 && Height(c.rect) == 30) {
            if (c.visible)
                d.face = c, found |= 4;
            else
                d.highlight = c, found |= 8;
        }
        if (c.className == "TLabel" && Width(c.rect) == 129 && Height(c.rect) == 25) d.clickArea = c, found |= 16;
        if (c.className == "TLabel" && c.visible && !c.text.empty() && Width(c.rect) < 126) d.caption = c, found |= 32;
    }
    return found == 63;
}

// The children of this process other than the display server: the programs' detached processes
// it collected.
std::vector<pid_t> Orphans() {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
        const std::string stat = ReadFile(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && stat.substr(open + 1, close - open - 1) != "Xvfb")
            found.push_back(static_cast<pid_t>(std::atol(stat.c_str())));
    }
    return found;
}

// One run of the program on a description, on the test display; it finds its windows in the
// runtime folder of this process's environment. `folder` keeps its output and opener.
class CompanionRun {
public:
    CompanionRun(const std::string& display, const fs::path& machine, const fs::path& folder)
        : folder_(folder), run_(Executable(), Environment(display, machine, folder), folder / "output.txt") {}

    // The dialog once it is shown; null when it does not appear in time.
    HWND WaitForDialog() { return run_.WaitForWindow("TMainForm", "Quillbox"); }
    // Waits up to 20 s for the program to end; its exit status, or -1.
    int WaitForExit() { return run_.WaitForExit(); }
    std::string Output() const { return run_.Output(); }
    // The addresses the program handed to the opener, once the program has ended. The opener runs
    // detached; its process was handed to this one when its starter ended (the suite collects
    // orphans), so it is waited for here.
    std::string Opened() const {
        for (pid_t orphan : Orphans()) {
            std::string name = ReadFile("/proc/" + std::to_string(orphan) + "/comm");
            while (!name.empty() && name.back() == '\n') name.pop_back();
            if (!test_support::WaitForEnd(orphan, 20)) {
                ADD_FAILURE() << "the process " << name << " (pid " << orphan << ") that the program left did not end within "
                              << test_support::BoundText(20) << ": it was killed";
                test_support::KillGroup(orphan, name);
            }
        }
        return fs::exists(folder_ / "opened.txt") ? ReadFile(folder_ / "opened.txt") : "";
    }

private:
    // The web-address opener the shell hands registration pages to records them; it stands first
    // on the program's PATH.
    static std::map<std::string, std::string> Environment(const std::string& display, const fs::path& machine,
                                                          const fs::path& folder) {
        fs::create_directories(folder / "bin");
        const fs::path opener = folder / "bin" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << (folder / "opened.txt").string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        const std::string path = (folder / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        // The program's clock runs 20 times faster than the host's: its waits cost a fraction.
        return {{"DISPLAY", display},
                {"QUILLBOX_HEADLESS", ""},
                {"QUILLBOX_MACHINE", machine.string()},
                {"QUILLBOX_CLOCK", "fast:20"},
                {"PATH", path}};
    }

    fs::path folder_;
    ProgramOnDisplay run_;
};

class CompanionEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        display_ = new TestDisplay;
        // A process a program starts detached (the web-address opener) becomes this process's
        // child when its starter ends, so that a test can wait for it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(display_->Name().empty()) << "no X display and Xvfb did not start";
        ASSERT_TRUE(fs::exists(Executable())) << Executable();
        std::string folderTemplate = (test_support::TempRoot() / "qbx-companion-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr);
        folder_ = folderTemplate;
        // This process searches the windows of the runtime folder it shares with the program.
        runtime_.emplace("QUILLBOX_RUNTIME_DIR", folder_.string());
    }
    void TearDown() override {
        runtime_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // A copy of a description of unittests/machines with another user language.
    fs::path WithLanguage(const std::string& machine, const std::string& language) {
        std::string text = ReadFile(MachinesFolder() / machine);
        const std::string from = "\"userLanguage\": \"0x0409\"";
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << machine;
        if (at != std::string::npos) text.replace(at, from.size(), "\"userLanguage\": \"" + language + "\"");
        const fs::path copy = folder_ / ("machine-" + language + ".json");
        std::ofstream(copy) << text;
        return copy;
    }

    // Runs the program on a description, reads its dialog, looks at it, saves it as
    // companion-screenshots/<picture>.png, moves the mouse over the button and away, clicks it and
    // checks that the program ends with status 0. Returns the notice and the button caption.
    std::pair<std::string, std::string> RunAndClose(const fs::path& machine, const std::string& picture,
                                                    std::string* opened = nullptr) {
        CompanionRun run(display_->Name(), machine, folder_ / picture);
        HWND window = run.WaitForDialog();
        EXPECT_NE(window, nullptr) << picture << ": no dialog; output:\n" << run.Output();
        if (window == nullptr) return {};

        Dialog d{};
        EXPECT_TRUE(FindParts(Children(window), d)) << picture;
        if (!d.clickArea.handle) return {};
        // Layout from the real window: client positions against the backdrop's corner, the
        // caption centred over the face with the real font's width.
        const LONG x0 = d.backdrop.rect.left, y0 = d.backdrop.rect.top;
        EXPECT_EQ(d.message.rect.left - x0, 12);
        EXPECT_EQ(d.message.rect.top - y0, 16);
        EXPECT_EQ(d.face.rect.left - x0, 114);
        EXPECT_EQ(d.face.rect.top - y0, 232);
        EXPECT_EQ(d.highlight.rect.left, d.face.rect.left);
        EXPECT_EQ(d.clickArea.rect.left - x0, 114);
        EXPECT_EQ(d.clickArea.rect.top - y0, 236);
        EXPECT_EQ(d.caption.rect.top - y0, 236);
        EXPECT_EQ(d.caption.rect.left - d.face.rect.left, (126 - Width(d.caption.rect)) / 2) << picture;

        // The notice is drawn in aqua inside its label, the caption in white over the face. Each
        // round of the program's loop ends by drawing, and a message sent is answered a round
        // later: after two, the dialog has been drawn.
        SendMessageA(window, WM_NULL, 0, 0);
        SendMessageA(window, WM_NULL, 0, 0);
        int aqua = 0, white = 0;
        for (auto until = Clock::now() + test_support::RealTimeBound(20); Clock::now() < until;) {
            const Shot shot = Screenshot(display_->Name());
            EXPECT_FALSE(shot.empty()) << "no screenshot (xwd is needed)";
            if (shot.empty()) break;
            aqua = CountPixels(shot, d.message.rect, Aqua);
            white = CountPixels(shot, d.caption.rect, White);
            if (aqua >= 100 && white >= 10) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_GE(aqua, 100) << picture;
        EXPECT_GE(white, 10) << picture;
        const fs::path pictures = SelfFolder() / "companion-screenshots";
        fs::create_directories(pictures);
        SavePng(pictures / (picture + ".png"), Screenshot(display_->Name()), d.backdrop.rect);

        // The mouse over the click area shows the brighter face; away again, the plain one.
        SendMessageA(d.clickArea.handle, CM_MOUSEENTER, 0, 0);
        EXPECT_TRUE(IsWindowVisible(d.highlight.handle)) << picture;
        SendMessageA(d.clickArea.handle, CM_MOUSELEAVE, 0, 0);
        EXPECT_FALSE(IsWindowVisible(d.highlight.handle)) << picture;

        // A click in the click area closes the dialog and ends the program.
        const LPARAM point = static_cast<LPARAM>((10 << 16) | 60);
        SendMessageA(d.clickArea.handle, CM_MOUSEENTER, 0, 0);
        SendMessageA(d.clickArea.handle, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageA(d.clickArea.handle, WM_LBUTTONUP, 0, point);
        EXPECT_EQ(run.WaitForExit(), 0) << picture << "; output:\n" << run.Output();
        EXPECT_EQ(FindWindowA("TMainForm", nullptr), nullptr);
        if (opened != nullptr) *opened = run.Opened();
        return {d.message.text, d.caption.text};
    }

    static TestDisplay* display_;
    fs::path folder_;
    std::optional<test_support::ScopedVariable> runtime_;
};

TestDisplay* CompanionEndToEnd::display_ = nullptr;

std::string Text(int id) { return LoadStr(id).str(); }

// A row of the notice table: the machine, the notice shown and the button's caption.
struct NoticeRow {
    const char* name;
    const char* machine;
    int notice;
    const char* button;
};

// Its name in test listings (the same in every build).
void PrintTo(const NoticeRow& p, std::ostream* out) { *out << p.name; }

class NoticeTable : public CompanionEndToEnd, public ::testing::WithParamInterface<NoticeRow> {};

TEST_P(NoticeTable, Row) {
    const NoticeRow& row = GetParam();
    std::string opened;
    const std::string name = fs::path(row.machine).stem().string();
    const auto shown = RunAndClose(MachinesFolder() / row.machine, name, &opened);
    EXPECT_EQ(shown.first, Text(30000 + row.notice)) << row.machine;
    EXPECT_EQ(shown.second, row.button) << row.machine;
    // Only the registration offer opens a page: the English one with the drive's serial.
    EXPECT_EQ(opened, row.notice == 28 ? "http://www.korvane.example/en/registration.asp?sn=KV2B25330017862\n" : "")
        << row.machine;
}

INSTANTIATE_TEST_SUITE_P(CompanionEndToEnd, NoticeTable,
                         ::testing::Values(NoticeRow{"NoDisk", "companion-no-disk.json", 32, "OK"},
                                           NoticeRow{"OtherMakers", "companion-other-makers.json", 32, "OK"},
                                           NoticeRow{"BrandOnline", "companion-brand-online.json", 28, "Register"},
                                           NoticeRow{"BrandOffline", "companion-brand-offline.json", 31, "OK"},
                                           NoticeRow{"ScanFails", "companion-scan-fails.json", 32, "OK"}),
                         [](const ::testing::TestParamInfo<NoticeRow>& info) { return std::string(info.param.name); });

// A user language of each block gets that block's notice; a language without a block (Greek)
// gets English.
struct Language {
    const char* name;
    const char* language;
    int base;
    const char* path;   // of the registration page
};

// Its name in test listings (the same in every build).
void PrintTo(const Language& p, std::ostream* out) { *out << p.name; }

class LanguageBlock : public CompanionEndToEnd, public ::testing::WithParamInterface<Language> {};

TEST_P(LanguageBlock, TheRegistrationOffer) {
    const Language& l = GetParam();
    std::string opened;
    const auto shown = RunAndClose(WithLanguage("companion-brand-online.json", l.language),
                                   std::string("companion-register-") + l.language, &opened);
    EXPECT_EQ(shown.first, Text(l.base + 28)) << l.language;
    EXPECT_EQ(shown.second, Text(l.base + 29)) << l.language;
    EXPECT_EQ(opened, std::string("http://www.korvane.example/") + l.path + "/registration.asp?sn=KV2B25330017862\n")
        << l.language;
}

std::string LanguageName(const ::testing::TestParamInfo<Language>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    CompanionEndToEnd, LanguageBlock,
    ::testing::Values(Language{"German", "0x0407", 38000, "de"}, Language{"Japanese", "0x0411", 33000, "jp"},
                      Language{"ChineseTraditional", "0x0404", 31000, "tw"},
                      Language{"ChineseSimplified", "0x0804", 32000, "cn"}, Language{"Danish", "0x0406", 34000, "da"},
                      Language{"Dutch", "0x0413", 35000, "nl"}, Language{"French", "0x040C", 37000, "fr"},
                      Language{"Italian", "0x0410", 39000, "en"}, Language{"Polish", "0x0415", 41000, "pl"},
                      Language{"Portuguese", "0x0416", 42000, "en"}, Language{"Russian", "0x0419", 43000, "ru"},
                      Language{"Spanish", "0x0C0A", 44000, "en"}, Language{"Czech", "0x0405", 46000, "en"},
                      Language{"Korean", "0x0412", 49000, "en"}, Language{"English", "0x0409", 30000, "en"},
                      Language{"GreekHasNoBlock", "0x0408", 30000, "en"}),
    LanguageName);

// The off-line and no-drive notices of German and Japanese, pictures included.
class OtherNotices : public CompanionEndToEnd, public ::testing::WithParamInterface<Language> {};

TEST_P(OtherNotices, OffLineAndNoBrandDrive) {
    const Language& l = GetParam();
    auto shown = RunAndClose(WithLanguage("companion-brand-offline.json", l.language),
                             std::string("companion-offline-") + l.language);
    EXPECT_EQ(shown.first, Text(l.base + 31)) << l.language;
    EXPECT_EQ(shown.second, "OK");
    shown = RunAndClose(WithLanguage("companion-other-makers.json", l.language),
                        std::string("companion-no-brand-drive-") + l.language);
    EXPECT_EQ(shown.first, Text(l.base + 32)) << l.language;
    EXPECT_EQ(shown.second, "OK");
}

INSTANTIATE_TEST_SUITE_P(CompanionEndToEnd, OtherNotices,
                         ::testing::Values(Language{"German", "0x0407", 38000, "de"},
                                           Language{"Japanese", "0x0411", 33000, "jp"}),
                         LanguageName);

// The close box ends the program as the button does; an invalid description stops it before
// any window with status 2.
TEST_F(CompanionEndToEnd, CloseBoxAndAnInvalidDescription) {
    {
        CompanionRun run(display_->Name(), MachinesFolder() / "companion-no-disk.json", folder_ / "close");
        HWND window = run.WaitForDialog();
        ASSERT_NE(window, nullptr) << run.Output();
        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    }
    const fs::path bad = folder_ / "bad.json";
    std::ofstream(bad) << "{ \"online\": \"maybe\" }";
    CompanionRun run(display_->Name(), bad, folder_ / "bad");
    EXPECT_EQ(run.WaitForExit(), 2);
    EXPECT_NE(run.Output().find("bad.json: online"), std::string::npos) << run.Output();
    EXPECT_EQ(FindWindowA("TMainForm", nullptr), nullptr);
}

}  // namespace
