#include "unittests/support/Xvfb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace testsupport {

namespace {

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

std::string Capture(const std::string& command) {
    std::string out;
    for (const std::string& program : ProgramsOf(command))
        if (!Installed({program})) return out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TestDisplay::TestDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') {
        name_ = display;
        return;
    }
    if (!Installed({"Xvfb"})) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    server_ = ::fork();
    if (server_ == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server stays up between clients; a reset after each program's last
        // window would refuse the next program's connection while it runs.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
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

TestDisplay::~TestDisplay() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
}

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
