#include "unittests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "unittests/support/Process.h"
#include "unittests/support/RealTime.h"

namespace testsupport {

namespace {

// How long Xvfb may take to accept connections (a bound of a normal build, RealTimeBound).
constexpr double kStartSeconds = 30;

// The outside programs the tests start, and the Debian package each comes in.
const std::map<std::string_view, std::string_view> kPackageOf = {
    {"Xvfb", "xvfb"},       {"xwd", "x11-apps"},        {"convert", "imagemagick"}, {"identify", "imagemagick"},
    {"xprop", "x11-utils"}, {"xwininfo", "x11-utils"},  {"xdotool", "xdotool"},     {"openbox", "openbox"},
    {"trayer", "trayer"},   {"fio", "fio"},             {"cat", "coreutils"},
};

bool OnPath(std::string_view tool) {
    if (tool.find('/') != std::string_view::npos) return ::access(std::string(tool).c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / tool;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// The programs a shell command line starts: the first word of each stage, after the variable
// settings that lead it ("DISPLAY=:5 xdotool ... | convert ..." starts xdotool and convert).
std::vector<std::string> ProgramsOf(const std::string& command) {
    std::vector<std::string> programs;
    std::string stage;
    std::istringstream stages(command);
    while (std::getline(stages, stage, '|')) {
        std::istringstream words(stage);
        std::string word;
        while (words >> word && word.find('=') != std::string::npos) {
        }
        if (!word.empty()) programs.push_back(word);
    }
    return programs;
}

}  // namespace

bool Installed(std::initializer_list<std::string_view> tools) {
    static std::mutex mutex;
    static std::set<std::string> reported;  // test name and tool: one line each
    bool all = true;
    for (std::string_view tool : tools) {
        if (OnPath(tool)) continue;
        all = false;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string key = (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "") +
                                " " + std::string(tool);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!reported.insert(key).second) continue;
        }
        const auto package = kPackageOf.find(tool);
        ADD_FAILURE() << tool << " is not installed (package "
                      << (package != kPackageOf.end() ? package->second : std::string_view("unknown"))
                      << ", installed by scripts/deps.sh)";
    }
    return all;
}

std::filesystem::path SelfFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string Capture(const std::string& command, double seconds) {
    for (const std::string& program : ProgramsOf(command))
        if (!Installed({program})) return "";
    return test_support::CaptureBounded(command, seconds);
}

TestDisplay::TestDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        name_ = display;
        return;
    }
    if (!Installed({"Xvfb"})) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // -noreset: the server stays up between clients; a reset after each program's last
    // window would refuse the next program's connection while it runs.
    test_support::Launch launch;
    launch.command = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                      "-noreset"};
    launch.handOn = fds[1];
    server_ = test_support::StartProgram(launch);
    ::close(fds[1]);
    if (server_ < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "Xvfb could not be started";
        return;
    }
    // Xvfb writes its display number once it accepts connections; the pipe ends without one when
    // it stops first.
    const std::string what = "Xvfb (" + test_support::CommandText(launch.command) + ")";
    const auto limit = std::chrono::steady_clock::now() + test_support::RealTimeBound(kStartSeconds);
    std::string number;
    bool complete = false, closed = false;
    while (!complete && !closed) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready <= 0) continue;
        char c;
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) closed = true;
        else if (c == '\n') complete = true;
        else number += c;
    }
    ::close(fds[0]);
    if (complete && !number.empty()) {
        name_ = ":" + number;
        return;
    }
    if (closed) {
        int status = 0;
        if (test_support::WaitForEnd(server_, kStartSeconds, &status)) {
            ADD_FAILURE() << what << " ended (" << test_support::StatusText(status)
                          << ") before it gave its display number";
            server_ = -1;
            return;
        }
    }
    ADD_FAILURE() << what << " gave no display number within " << test_support::BoundText(kStartSeconds)
                  << ": its process group was killed";
    test_support::KillGroup(server_, what);
    server_ = -1;
}

TestDisplay::~TestDisplay() { test_support::EndProgram(server_, "Xvfb " + name_); }

Shot Screenshot(const std::string& display) {
    const std::string ppm = Capture("xwd -root -silent -display " + display + " | convert xwd:- -depth 8 ppm:-");
    Shot rows;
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

std::vector<Child> Children(HWND window) {
    std::vector<Child> out;
    EnumChildWindows(
        window,
        [](HWND h, LPARAM data) -> BOOL {
            Child c{h, "", "", {}, false};
            char cls[64] = {};
            std::vector<char> text(8192);
            GetClassNameA(h, cls, sizeof cls);
            GetWindowTextA(h, text.data(), static_cast<int>(text.size()));
            GetWindowRect(h, &c.rect);
            c.className = cls;
            c.text = text.data();
            c.visible = IsWindowVisible(h) != FALSE;
            reinterpret_cast<std::vector<Child>*>(data)->push_back(c);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}

}  // namespace testsupport
