// Path resolution: which object a path names. Windows device names go to the machine,
// drive-letter paths to the host folder behind the volume, everything else to the host.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_util.h"

namespace win32::detail {

namespace {

namespace fs = std::filesystem;

using util::Lower;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The components of a path, split at either separator; Windows drops trailing dots and
// blanks of a name.
std::vector<std::string> Components(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        if (!current.empty() && current != "." && current != "..") {
            while (!current.empty() && (current.back() == '.' || current.back() == ' ')) current.pop_back();
        }
        if (!current.empty()) parts.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (IsSeparator(c)) {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return parts;
}

// Follows `parts` from `base`: an existing name is taken as it is spelled on the host, found
// without regard to case; a missing one is taken as given. ".." does not climb above `floor`.
fs::path Follow(fs::path base, const std::vector<std::string>& parts, const fs::path& floor) {
    std::vector<fs::path> stack;
    fs::path current = base;
    for (const std::string& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            if (current != floor && current.has_parent_path() && current != current.root_path()) {
                current = current.parent_path();
            }
            continue;
        }
        std::error_code ec;
        fs::path exact = current / part;
        if (fs::exists(fs::symlink_status(exact, ec))) {
            current = exact;
            continue;
        }
        fs::path match;
        const std::string wanted = Lower(part);
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            if (Lower(it->path().filename().string()) == wanted) {
                match = it->path();
                break;
            }
        }
        current = match.empty() ? exact : match;
    }
    return current;
}

ResolvedPath Invalid(DWORD error) {
    ResolvedPath r;
    r.kind = ResolvedPath::Kind::Invalid;
    r.error = error;
    return r;
}

std::string ShareKeyOf(const fs::path& host) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(host, ec);
    return "file:" + (ec ? host.string() : canonical.string());
}

// A drive-letter path: "C:", "C:\", "C:\dir\file".
ResolvedPath ResolveVolumePath(char letter, const std::string& rest) {
    sim::Volume* volume = sim::TheMachine().FindVolume(static_cast<char>(std::toupper(letter)));
    if (volume == nullptr) return Invalid(ERROR_PATH_NOT_FOUND);
    ResolvedPath r;
    r.kind = ResolvedPath::Kind::VolumeFile;
    r.letter = volume->Letter();
    const std::vector<std::string> parts = Components(rest);
    r.host = Follow(volume->Folder(), parts, volume->Folder());
    r.isRoot = r.host == volume->Folder();
    r.shareKey = ShareKeyOf(r.host);
    return r;
}

// A name in the device namespace (after "\\.\" or "\\?\").
ResolvedPath ResolveDeviceName(const std::string& name) {
    const std::string lower = Lower(name);
    static const std::string kDrive = "physicaldrive";
    if (lower.compare(0, kDrive.size(), kDrive) == 0 && lower.size() > kDrive.size() &&
        lower.size() - kDrive.size() <= 6 &&
        std::all_of(lower.begin() + static_cast<long>(kDrive.size()), lower.end(),
                    [](unsigned char c) { return std::isdigit(c) != 0; })) {
        const int number = std::stoi(lower.substr(kDrive.size()));
        if (sim::TheMachine().FindDisk(number) == nullptr) return Invalid(ERROR_FILE_NOT_FOUND);
        ResolvedPath r;
        r.kind = ResolvedPath::Kind::Disk;
        r.diskNumber = number;
        r.shareKey = "device:physicaldrive" + std::to_string(number);
        return r;
    }
    if (name.size() == 2 && std::isalpha(static_cast<unsigned char>(name[0])) != 0 && name[1] == ':') {
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (sim::TheMachine().FindVolume(letter) == nullptr) return Invalid(ERROR_FILE_NOT_FOUND);
        ResolvedPath r;
        r.kind = ResolvedPath::Kind::Volume;
        r.letter = letter;
        r.shareKey = std::string("device:volume") + letter;
        return r;
    }
    // Device interface paths and USB controllers of the device tree.
    ResolvedPath r;
    if (ResolveTreeDevice(name, r)) return r;
    return Invalid(ERROR_FILE_NOT_FOUND);
}

}  // namespace

ResolvedPath ResolvePath(const char* path) {
    if (path == nullptr) return Invalid(ERROR_INVALID_PARAMETER);
    const std::string text(path);
    if (text.empty()) return Invalid(ERROR_PATH_NOT_FOUND);

    const bool devicePrefix = text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) &&
                              (text[2] == '.' || text[2] == '?') && IsSeparator(text[3]);
    if (devicePrefix) {
        const std::string rest = text.substr(4);
        // "\\?\C:\dir" is a file path in long form.
        if (text[2] == '?' && rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) != 0 &&
            rest[1] == ':' && IsSeparator(rest[2])) {
            return ResolveVolumePath(rest[0], rest.substr(2));
        }
        return ResolveDeviceName(rest);
    }
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') return Invalid(ERROR_BAD_NETPATH);
    if (text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) != 0 && text[1] == ':') {
        return ResolveVolumePath(text[0], text.substr(2));
    }

    // A host path, absolute or relative to the current folder.
    ResolvedPath r;
    r.kind = ResolvedPath::Kind::HostFile;
    std::error_code ec;
    const fs::path base = IsSeparator(text[0]) ? fs::path("/") : fs::current_path(ec);
    r.host = Follow(base, Components(text), fs::path("/"));
    r.shareKey = ShareKeyOf(r.host);
    return r;
}

fs::path ExecutablePath() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe;
}

fs::path ExecutableFolder() { return ExecutablePath().parent_path(); }

}  // namespace win32::detail
