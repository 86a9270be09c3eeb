// ShellExecuteA and InternetGetConnectedState.
//
// "open" of a program starts it as a real child process of the host, detached (its own session,
// not waited for): a bare name is looked up beside the caller's executable, a relative path
// against the given folder or the caller's folder; "Name.exe" that does not exist on the host is
// the executable "Name". A web address, a folder and a document (a file that is no program: a
// downloaded archive), found without regard to case as Windows finds them, go to the host's
// opener (xdg-open) when there is one, else they are only recorded.
// Every call is recorded for tests (win32_testing.h), and with record-only on nothing is started.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/Machine.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_testing.h"

namespace fs = std::filesystem;

namespace {

struct ShellState {
    std::mutex mutex;
    std::vector<win32::testing::ShellExecuteCall> calls;
    bool recordOnly = false;
};

ShellState& State() {
    static ShellState* state = new ShellState;
    return *state;
}

bool IsWebAddress(const std::string& file) {
    std::string lower;
    for (char c : file) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* scheme : {"http://", "https://", "ftp://", "mailto:", "www."})
        if (lower.compare(0, std::strlen(scheme), scheme) == 0) return true;
    return false;
}

bool IsExecutableFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The host executable that a program name stands for, or an empty path.
fs::path ResolveProgram(const std::string& file, const std::string& directory) {
    std::string name = file;
    for (char& c : name)
        if (c == '\\') c = '/';
    fs::path path(name);
    std::vector<fs::path> candidates;
    if (path.is_absolute()) {
        candidates.push_back(path);
    } else {
        if (!directory.empty()) candidates.push_back(fs::path(directory) / path);
        candidates.push_back(win32::detail::ExecutableFolder() / path);
    }
    for (const fs::path& candidate : candidates) {
        if (IsExecutableFile(candidate)) return candidate;
        // "Quillbox_check.exe" is the host executable "Quillbox_check".
        const std::string text = candidate.string();
        if (text.size() > 4 && strcasecmp(text.c_str() + text.size() - 4, ".exe") == 0) {
            const fs::path bare = text.substr(0, text.size() - 4);
            if (IsExecutableFile(bare)) return bare;
        }
    }
    return {};
}

fs::path FindOnPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    std::stringstream in(path);
    std::string folder;
    while (std::getline(in, folder, ':')) {
        if (folder.empty()) continue;
        const fs::path candidate = fs::path(folder) / program;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

// Starts a detached process (double fork: the grandchild runs in its own session and is
// reaped by init, so the caller neither waits for it nor leaves a zombie).
bool StartDetached(const fs::path& program, const std::vector<std::string>& arguments, const std::string& folder) {
    std::vector<std::string> words;
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string workFolder = folder.empty() ? program.parent_path().string() : folder;

    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            if (!workFolder.empty() && ::chdir(workFolder.c_str()) != 0) _exit(127);
            ::execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> SplitParameters(const char* parameters) {
    std::vector<std::string> out;
    if (parameters == nullptr) return out;
    std::string word;
    bool quoted = false, any = false;
    for (const char* p = parameters; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            any = true;
        } else if (*p == ' ' && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += *p;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

HINSTANCE Result(int value) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(value)); }

}  // namespace

HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                               INT nShowCmd) {
    win32::testing::ShellExecuteCall call;
    call.operation = lpOperation ? lpOperation : "";
    call.file = lpFile ? lpFile : "";
    call.parameters = lpParameters ? lpParameters : "";
    call.directory = lpDirectory ? lpDirectory : "";
    call.show = nShowCmd;
    ShellState& state = State();
    bool recordOnly;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        recordOnly = state.recordOnly;
    }
    auto record = [&](int result) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.calls.push_back(call);
        return Result(result);
    };

    if (call.file.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return record(SE_ERR_FNF);
    }
    if (!call.operation.empty() && strcasecmp(call.operation.c_str(), "open") != 0) {
        SetLastError(1155);  // ERROR_NO_ASSOCIATION
        return record(SE_ERR_NOASSOC);
    }
    if (IsWebAddress(call.file)) {
        call.resolved = call.file;
        if (!recordOnly) {
            const fs::path opener = FindOnPath("xdg-open");
            if (!opener.empty()) StartDetached(opener, {call.file}, "");
        }
        return record(42);
    }
    // A folder opens in the host's file manager and a document in its application (xdg-open
    // both), found without regard to case.
    const win32::detail::ResolvedPath place = win32::detail::ResolvePath(call.file.c_str());
    std::error_code ec;
    const bool onHost = place.kind == win32::detail::ResolvedPath::Kind::HostFile ||
                        place.kind == win32::detail::ResolvedPath::Kind::VolumeFile;
    const bool document = onHost && fs::is_regular_file(place.host, ec) && !IsExecutableFile(place.host);
    if (onHost && (fs::is_directory(place.host, ec) || document)) {
        call.resolved = place.host.string();
        if (!recordOnly) {
            const fs::path opener = FindOnPath("xdg-open");
            if (!opener.empty()) StartDetached(opener, {call.resolved}, "");
        }
        return record(42);
    }
    const fs::path program = ResolveProgram(call.file, call.directory);
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return record(SE_ERR_FNF);
    }
    call.resolved = program.string();
    if (!recordOnly && !StartDetached(program, SplitParameters(lpParameters), call.directory)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return record(SE_ERR_ACCESSDENIED);
    }
    return record(42);
}

BOOL WINAPI InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
    const bool online = sim::TheMachine().Online();
    if (lpdwFlags != nullptr) *lpdwFlags = online ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
    return online ? TRUE : FALSE;
}

namespace win32::testing {

std::vector<ShellExecuteCall> TakeShellExecutes() {
    ShellState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<ShellExecuteCall> calls;
    calls.swap(state.calls);
    return calls;
}

bool SetShellExecuteRecordOnly(bool recordOnly) {
    ShellState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool previous = state.recordOnly;
    state.recordOnly = recordOnly;
    return previous;
}

}  // namespace win32::testing
