/*
 * Provides the shared machinery of the X display tests. Installed() checks outside programs on
 * PATH and reports each missing one once per test; Capture() runs a shell command only when every
 * program it names is installed. TestDisplay uses a non-empty DISPLAY from the environment, or
 * starts Xvfb and reads its display number through a pipe within a time bound. Screenshot() parses
 * xwd's output itself into rows of 8-bit RGB pixels. SavePng(), DrawnPart() and Children() then
 * crop, measure, or list the windows of what was captured.
 */
#include "unittests/support/Xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

// A name with a slash is checked directly for execute permission; any other name is looked for in
// each PATH folder in turn, with /usr/bin:/bin used when PATH is unset. The match must be a
// regular file so that a folder of the same name does not count.
bool OnPath(std::string_view tool) {
    if (tool.find('/') != std::string_view::npos) return ::access(std::string(tool).c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry, as in "/bin::/usr/bin", stands for the current folder.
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
        // The empty body only skips the leading words that contain '=': in "DISPLAY=:5 xdotool key
        // a" the loop stops with word holding xdotool.
        while (words >> word && word.find('=') != std::string::npos) {
        }
        if (!word.empty()) programs.push_back(word);
    }
    return programs;
}

}  // namespace

bool Installed(std::initializer_list<std::string_view> tools) {
    // Both statics live for the whole test run and are shared by every thread calling in, so the
    // set is only touched under the lock.
    static std::mutex mutex;
    static std::set<std::string> reported;  // test name and tool: one line each
    bool all = true;
    for (std::string_view tool : tools) {
        if (OnPath(tool)) continue;
        all = false;
        // Outside a running test this is null, and the key then starts with an empty test name, so
        // such a tool is reported once for the whole run.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string key = (test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "") +
                                " " + std::string(tool);
        {
            std::lock_guard<std::mutex> lock(mutex);
            // A tool already reported for this test is not reported again, but all stays false, so
            // callers still see it as missing.
            if (!reported.insert(key).second) continue;
        }
        const auto package = kPackageOf.find(tool);
        ADD_FAILURE() << tool << " is not installed (package "
                      << (package != kPackageOf.end() ? package->second : std::string_view("unknown"))
                      << ", installed by scripts/deps.sh)";
    }
    return all;
}

// Relies on Linux's /proc/self/exe link to the running executable.
std::filesystem::path SelfFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

std::string Capture(const std::string& command, double seconds) {
    // Returns an empty string, without running anything, as soon as one program of the pipeline is
    // missing.
    for (const std::string& program : ProgramsOf(command))
        if (!Installed({program})) return "";
    return test_support::CaptureBounded(command, seconds);
}

TestDisplay::TestDisplay() {
    const char* display = std::getenv("DISPLAY");
    // A display given by the environment is used as it is, and no server is started.
    if (display != nullptr && *display != '\0') {
        name_ = display;
        return;
    }
    if (!Installed({"Xvfb"})) return;
    int fds[2];
    // O_CLOEXEC keeps both ends out of other programs started later; the write end is handed to
    // Xvfb explicitly through handOn and -displayfd.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // -noreset: the server stays up between clients; a reset after each program's last
    // window would refuse the next program's connection while it runs.
    test_support::Launch launch;
    launch.command = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten", "tcp",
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
        // Waits at most one second per round and never past the deadline; a timeout or an
        // interrupted poll goes round again, and the loop rechecks the time left.
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready <= 0) continue;
        char c;
        // Reads one byte at a time, so reading stops exactly at the newline that ends the number.
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 bytes is end of file: Xvfb closed its end, normally by exiting before
        // writing a number.
        if (n <= 0) closed = true;
        else if (c == '\n') complete = true;
        else number += c;
    }
    ::close(fds[0]);
    if (complete && !number.empty()) {
        // For example, "5\n" from Xvfb gives the name ":5".
        name_ = ":" + number;
        return;
    }
    if (closed) {
        int status = 0;
        // After end of file the process is given the start bound to end; if it has not ended by
        // then, it falls through to be killed like a silent one.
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

namespace {

// A field of an XWD file's header: 32 bits, most significant byte first.
uint32_t XwdField(const std::string& xwd, size_t index) {
    // Field index 4 (the width), for example, is read from bytes 16 to 19.
    const size_t at = index * 4;
    return (uint32_t(uint8_t(xwd[at])) << 24) | (uint32_t(uint8_t(xwd[at + 1])) << 16) |
           (uint32_t(uint8_t(xwd[at + 2])) << 8) | uint32_t(uint8_t(xwd[at + 3]));
}

// The lowest bit of a colour mask and its width, so that a channel can be scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    // A mask of 0xFF0000 gives shift 16 and bits 8; 0xF800 gives shift 11 and bits 5. A zero mask
    // leaves both at 0.
    explicit Channel(uint32_t m) : mask(m) {
        while (m != 0 && (m & 1) == 0) m >>= 1, ++shift;
        while (m & 1) m >>= 1, ++bits;
    }
    int Of(uint32_t pixel) const {
        if (bits == 0) return 0;
        const uint32_t value = (pixel & mask) >> shift;
        // Wide channels keep their top 8 bits; narrow ones are scaled up, so a 5-bit 31 becomes
        // 255 and 16 becomes 131.
        return bits >= 8 ? int(value >> (bits - 8)) : int(value * 255 / ((1u << bits) - 1));
    }
};

}  // namespace

// xwd's picture read here: a true-colour screen in Z format at 24 or 32 bits a pixel, what Xvfb's
// 24-bit screen gives. Read in place of a conversion by another program, which took as long as
// xwd itself on a loaded machine, and the tests take many pictures.
Shot Screenshot(const std::string& display) {
    const std::string xwd = Capture("xwd -root -silent -display " + display);
    Shot rows;
    enum : size_t { kHeaderSize, kVersion, kFormat, kDepth, kWidth, kHeight, kXOffset, kByteOrder, kUnit, kBitOrder,
                    kPad, kBitsPerPixel, kBytesPerLine, kVisualClass, kRedMask, kGreenMask, kBlueMask, kBitsPerRgb,
                    kColormapEntries, kColours, kFields };
    // The enum counts 20 header fields, so fewer than 80 bytes cannot hold a header.
    if (xwd.size() < kFields * 4) return rows;
    const uint32_t headerSize = XwdField(xwd, kHeaderSize);
    const uint32_t bitsPerPixel = XwdField(xwd, kBitsPerPixel);
    const int width = static_cast<int>(XwdField(xwd, kWidth)), height = static_cast<int>(XwdField(xwd, kHeight));
    const uint64_t bytesPerLine = XwdField(xwd, kBytesPerLine);
    // Pixels start after the whole header, whose size field includes the window name, and one
    // 12-byte entry per colour.
    const uint64_t pixels = uint64_t(headerSize) + uint64_t(XwdField(xwd, kColours)) * 12;
    // Version 7, Z format, true colour (class 4) or direct colour (5).
    if (headerSize < kFields * 4 || XwdField(xwd, kVersion) != 7 || XwdField(xwd, kFormat) != 2 ||
        (XwdField(xwd, kVisualClass) != 4 && XwdField(xwd, kVisualClass) != 5) ||
        (bitsPerPixel != 24 && bitsPerPixel != 32) || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        bytesPerLine < uint64_t(width) * bitsPerPixel / 8 || xwd.size() < pixels + bytesPerLine * height)
        return rows;
    // 1 in the byte-order field means most significant byte first.
    const bool mostSignificantFirst = XwdField(xwd, kByteOrder) == 1;
    const Channel red(XwdField(xwd, kRedMask)), green(XwdField(xwd, kGreenMask)), blue(XwdField(xwd, kBlueMask));
    const size_t step = bitsPerPixel / 8;
    rows.assign(height, std::vector<Rgb>(width));
    for (int y = 0; y < height; ++y) {
        const char* line = xwd.data() + pixels + bytesPerLine * y;
        for (int x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(line + x * step);
            uint32_t value = 0;
            for (size_t b = 0; b < step; ++b)
                value |= uint32_t(p[b]) << (8 * (mostSignificantFirst ? step - 1 - b : b));
            rows[y][x] = {red.Of(value), green.Of(value), blue.Of(value)};
        }
    }
    return rows;
}

bool SavePng(const std::filesystem::path& file, const Shot& shot, const RECT& r) {
    // A rectangle with right before left or bottom before top counts as empty.
    const long width = std::max(0L, static_cast<long>(r.right - r.left));
    const long height = std::max(0L, static_cast<long>(r.bottom - r.top));
    if (width == 0 || height == 0) {
        ADD_FAILURE() << "no picture to save as " << file << ": the rectangle is empty";
        return false;
    }
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x) {
            const long sy = r.top + y, sx = r.left + x;
            // Pixels outside the shot stay at the vector's zero, which is black.
            if (sy < 0 || sy >= static_cast<long>(shot.size()) || sx < 0 || sx >= static_cast<long>(shot[sy].size()))
                continue;
            uint8_t* out = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            out[0] = static_cast<uint8_t>(shot[sy][sx].r);
            out[1] = static_cast<uint8_t>(shot[sy][sx].g);
            out[2] = static_cast<uint8_t>(shot[sy][sx].b);
        }
    // libpng's simplified API needs the struct zeroed and its version set before writing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 lets libpng take tightly packed rows of width × 3 bytes.
    if (png_image_write_to_file(&image, file.c_str(), 0, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "the picture " << file << " could not be written: " << image.message;
        // Releases what libpng kept for the failed write.
        png_image_free(&image);
        return false;
    }
    return true;
}

RECT DrawnPart(const Shot& shot) {
    // An empty shot has no corner pixel to compare against, so the corner rectangle is returned.
    if (shot.empty() || shot[0].empty()) return RECT{0, 0, 1, 1};
    const Rgb plain = shot[0][0];
    // right stays -1 only when no pixel differs, which is what is checked after the scan.
    long left = LONG_MAX, top = LONG_MAX, right = -1, bottom = -1;
    for (long y = 0; y < static_cast<long>(shot.size()); ++y)
        for (long x = 0; x < static_cast<long>(shot[y].size()); ++x) {
            const Rgb& p = shot[y][x];
            if (p.r == plain.r && p.g == plain.g && p.b == plain.b) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < 0) return RECT{0, 0, 1, 1};
    // right and bottom are exclusive: a single drawn pixel at (5, 7) gives {5, 7, 6, 8}.
    return RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right + 1), static_cast<LONG>(bottom + 1)};
}

std::vector<Child> Children(HWND window) {
    std::vector<Child> out;
    // The capture-less lambda converts to the callback; the vector reaches it through the LPARAM,
    // and returning TRUE keeps the enumeration going.
    EnumChildWindows(
        window,
        [](HWND h, LPARAM data) -> BOOL {
            Child c{h, "", "", {}, false};
            // Class names longer than 63 characters and texts longer than 8191 are cut off, each
            // keeping its terminating zero.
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
