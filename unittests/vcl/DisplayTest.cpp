// The FLTK display end to end: a real program of the class library (vcl_display_probe, beside
// this test program) shows its form on an X display (the environment's, else an Xvfb this test
// starts); this process finds the window through the Win32 window functions, reads its
// controls' texts, checks in a screenshot that the greeting label's pixels are drawn where the
// label is, clicks the "Close" button from here and sees the program end with status 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

fs::path SelfFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Runs a command line through the shell and returns its standard output.
std::string Capture(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// An X display for the test: the environment's, or a virtual one started (and ended) here.
class TestDisplay {
public:
    TestDisplay() {
        const char* display = std::getenv("DISPLAY");
        if (display != nullptr && *display != '\0') {
            name_ = display;
            return;
        }
        int fds[2];
        if (::pipe(fds) != 0) return;
        server_ = ::fork();
        if (server_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~TestDisplay() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    pid_t server_ = -1;
};

struct Rgb {
    int r, g, b;
};

// A screenshot of the whole screen as rows of pixels (xwd, converted to PPM by ImageMagick).
std::vector<std::vector<Rgb>> Screenshot(const std::string& display) {
    const std::string ppm = Capture("xwd -root -silent -display " + display + " | convert xwd:- -depth 8 ppm:-");
    std::vector<std::vector<Rgb>> rows;
    // Header: "P6", width, height, maximum, each after blanks or "#" comment lines.
    size_t at = 0;
    std::vector<long> fields;
    while (fields.size() < 4 && at < ppm.size()) {
        if (std::isspace(static_cast<unsigned char>(ppm[at]))) {
            ++at;
        } else if (ppm[at] == '#') {
            at = ppm.find('\n', at);
            if (at == std::string::npos) return rows;
        } else {
            const size_t end = ppm.find_first_of(" \t\r\n", at);
            if (end == std::string::npos) return rows;
            const std::string word = ppm.substr(at, end - at);
            fields.push_back(fields.empty() ? (word == "P6" ? 6 : 0) : std::atol(word.c_str()));
            at = end;
        }
    }
    if (fields.size() < 4 || fields[0] != 6 || fields[3] != 255) return rows;
    const int width = static_cast<int>(fields[1]), height = static_cast<int>(fields[2]);
    ++at;  // the one blank after the maximum
    if (ppm.size() < at + static_cast<size_t>(width) * height * 3) return rows;
    rows.assign(height, std::vector<Rgb>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, at += 3)
            rows[y][x] = {static_cast<unsigned char>(ppm[at]), static_cast<unsigned char>(ppm[at + 1]),
                          static_cast<unsigned char>(ppm[at + 2])};
    return rows;
}

struct Child {
    HWND handle;
    std::string className, text;
};

std::vector<Child> Children(HWND window) {
    std::vector<Child> out;
    EnumChildWindows(
        window,
        [](HWND h, LPARAM data) -> BOOL {
            char cls[64] = {}, text[512] = {};
            GetClassNameA(h, cls, sizeof cls);
            GetWindowTextA(h, text, sizeof text);
            reinterpret_cast<std::vector<Child>*>(data)->push_back({h, cls, text});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

TEST(Display, AnotherProcessReadsTheWindowSeesItsPixelsAndClicksItClosed) {
    TestDisplay display;
    ASSERT_FALSE(display.Name().empty()) << "no X display and Xvfb did not start";
    const fs::path probe = SelfFolder() / "vcl_display_probe";
    ASSERT_TRUE(fs::exists(probe)) << probe;

    // A runtime folder of this test alone, shared with the probe through the environment.
    char folderTemplate[] = "/tmp/qbx-display-XXXXXX";
    ASSERT_NE(::mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    ::setenv("QUILLBOX_RUNTIME_DIR", folder.c_str(), 1);
    const std::string output = folder + "/probe.out";

    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::unsetenv("QUILLBOX_HEADLESS");
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};

    // The window appears in the registry (the title compares ignoring case) as soon as the
    // form is being made; it is shown once Run starts.
    HWND window = nullptr;
    for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until;) {
        window = FindWindowA("TProbeForm", "QUILLBOX PROBE");
        if (window != nullptr && IsWindowVisible(window)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));

    const auto children = Children(window);
    HWND hello = nullptr;
    bool english = false, japanese = false;
    for (const Child& c : children) {
        if (c.className == "TLabel" && c.text == "Hello from Quillbox") hello = c.handle;
        english = english || c.text == "30000  No Hard Disk found !";
        japanese = japanese || c.text.rfind("33000  ", 0) == 0;
    }
    ASSERT_NE(hello, nullptr);
    EXPECT_TRUE(english);
    EXPECT_TRUE(japanese);
    HWND close = FindWindowExA(window, nullptr, "TButton", "close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(GetParent(close), window);

    // The greeting is aqua on the dark backdrop: aqua pixels inside the label, none in the
    // window's empty lower-left corner.
    RECT label{}, frame{};
    ASSERT_TRUE(GetWindowRect(hello, &label));
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_GT(label.right - label.left, 50);
    int inside = 0, outside = -1;
    for (auto until = Clock::now() + std::chrono::seconds(20); inside < 20 && Clock::now() < until;) {
        const auto shot = Screenshot(display.Name());
        ASSERT_FALSE(shot.empty()) << "no screenshot (xwd and ImageMagick's convert are needed)";
        auto aqua = [&](long l, long t, long r, long b) {
            int count = 0;
            for (long y = std::max(0L, t); y < std::min<long>(b, static_cast<long>(shot.size())); ++y)
                for (long x = std::max(0L, l); x < std::min<long>(r, static_cast<long>(shot[y].size())); ++x)
                    count += shot[y][x].r < 110 && shot[y][x].g > 180 && shot[y][x].b > 180;
            return count;
        };
        inside = aqua(label.left, label.top, label.right, label.bottom);
        outside = aqua(frame.left + 10, frame.bottom - 40, frame.left + 200, frame.bottom - 10);
        if (inside < 20) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GE(inside, 20);
    EXPECT_EQ(outside, 0);

    // The click from this process runs the button's OnClick in the probe: the main form closes
    // and the program ends.
    SendMessageA(close, BM_CLICK, 0, 0);
    int status = -1;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until;) {
        if (::waitpid(child, &status, WNOHANG) == child) {
            reaper.done = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(reaper.done) << "the probe did not end after the click";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(Capture("cat " + output).find("probe closed"), std::string::npos);
    EXPECT_EQ(FindWindowA("TProbeForm", nullptr), nullptr);
    fs::remove_all(folder);
    ::unsetenv("QUILLBOX_RUNTIME_DIR");
}

}  // namespace
