// The window table and the window functions of win32.h, within a process and across the
// processes of the user (see win32_window.h), and the named mutex (a lock file).
//
// Cross-process protocol: one request line per connection on the target's socket
// "<runtime folder>/win-<pid>.sock", one answer line "OK ..." or "ERR". Texts travel
// percent-encoded, handles in hex. The registry file "win-<pid>.lst" lists the process's
// top-level windows (handle, class, title), so FindWindowA needs no answer from the target.
#include "platform/win32/win32_window.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/win32/win32_internal.h"

namespace win32::window {

namespace {

// One window as the process holds it. rect is left, top, right, bottom, in the order GetWindowRect
// reads it.
struct Entry {
    std::string className;
    std::string text;
    HWND parent = nullptr;
    bool visible = false;
    bool enabled = true;
    int rect[4] = {0, 0, 0, 0};
    // Called with message, wParam and lParam. It may be empty, in which case sends return 0.
    WindowProc proc;
};

// All window state of the process sits behind one mutex. Numbers come from next and are never
// handed out twice within a process, so a stale handle cannot reach a newer window.
struct WindowTable {
    std::mutex mutex;
    std::map<uint32_t, Entry> windows;  // by number: creation order
    uint32_t next = 1;
    // When set, window procedures run through it (see LocalSend); when empty they run on the
    // calling thread.
    MainThreadRunner runner;
    // True once the socket listens. Writing the registry file and removing it at exit both depend
    // on it.
    bool serving = false;
    std::string folder;                 // runtime folder the process publishes in
};

WindowTable& TheTable() {
    // Never destroyed, so the detached Serve thread and the atexit handler RemovePublished can
    // still use it while the process exits.
    static WindowTable* table = new WindowTable;  // lives to the end of the process
    return *table;
}

uint32_t Pid() { return static_cast<uint32_t>(getpid()); }

// The pid goes in the high 32 bits and the window number in the low 32, so pid 1234 with number 5
// gives 0x4D200000005. Any process can read a window's owner from its handle.
HWND MakeHandle(uint32_t pid, uint32_t number) {
    return reinterpret_cast<HWND>((static_cast<uintptr_t>(pid) << 32) | number);
}
uint32_t PidOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) >> 32); }
uint32_t NumberOf(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h) & 0xFFFFFFFFu); }
// A handle is local when its pid part matches this process; null is never local.
bool IsLocal(HWND h) { return h != nullptr && PidOf(h) == Pid(); }

// Escapes every byte up to space, plus '%' and DEL, as %XX. A text then never holds a space or
// newline and stays a single word of a line: "a b" becomes "a%20b".
std::string Encode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out.empty() ? "%" : out;  // a lone "%" is the empty text
}

// Reverses Encode: "%" alone is the empty text, and each %XX becomes its byte. std::stoi throws on
// digits that are not hex.
std::string Decode(const std::string& text) {
    if (text == "%") return "";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lower-case hex without a prefix, the form ParseHandle reads back; null becomes "0".
std::string HandleText(HWND h) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return buffer;
}
HWND ParseHandle(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoull(text.c_str(), nullptr, 16)));
}

// Compares with ASCII-only case folding; bytes 0x80 and above must match exactly.
bool EqualNoCase(const std::string& a, const char* b) {
    if (b == nullptr) return true;  // no filter
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
        if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
        if (x != y) return false;
    }
    return true;
}

// Signal 0 only probes. EPERM means the process exists under another user, so it counts as alive.
bool ProcessAlive(uint32_t pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string SocketPath(const std::string& folder, uint32_t pid) {
    return folder + "/win-" + std::to_string(pid) + ".sock";
}
std::string ListPath(const std::string& folder, uint32_t pid) {
    return folder + "/win-" + std::to_string(pid) + ".lst";
}

// ---- publishing this process's windows ----

// With the table locked: rewrites the registry file of the top-level windows.
void WriteRegistryLocked(WindowTable& t) {
    // Nothing is published before the socket listens, so every listed process has a socket to ask.
    if (!t.serving) return;
    std::ostringstream out;
    for (const auto& [number, e] : t.windows) {
        if (e.parent != nullptr) continue;
        out << HandleText(MakeHandle(Pid(), number)) << ' ' << Encode(e.className) << ' ' << Encode(e.text) << ' '
            << (e.visible ? 1 : 0) << '\n';
    }
    const std::string path = ListPath(t.folder, Pid());
    // The list is written to a temporary file and renamed, so a reader in another process sees the
    // old list or the new one, never a partial file.
    const std::string temp = path + ".tmp";
    {
        std::ofstream file(temp, std::ios::trunc);
        file << out.str();
    }
    std::rename(temp.c_str(), path.c_str());
}

// Registered with atexit once serving starts. Removing both files stops other processes from
// listing or asking this one.
void RemovePublished() {
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.serving) return;
    ::unlink(ListPath(t.folder, Pid()).c_str());
    ::unlink(SocketPath(t.folder, Pid()).c_str());
}

std::string AnswerPeerRequest(const std::string& request);

// Runs on its own detached thread and answers one connection at a time, until accept fails with
// anything but EINTR.
void Serve(int listener) {
    for (;;) {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Five seconds of silence ends the read, so a peer that stalls holds up the loop for at
        // most that long.
        timeval timeout{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string request;
        char buffer[4096];
        // Reads until a newline arrives or 1 MiB has come; anything after the first newline is
        // ignored.
        while (request.find('\n') == std::string::npos && request.size() < (1u << 20)) {
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<size_t>(n));
        }
        std::string reply = "ERR\n";
        const size_t end = request.find('\n');
        if (end != std::string::npos) {
            // The handlers parse numbers with std::sto*, which throws on malformed words; the
            // catch turns that into ERR instead of ending the thread.
            try {
                reply = AnswerPeerRequest(request.substr(0, end)) + "\n";
            } catch (...) {
                reply = "ERR\n";
            }
        }
        const char* p = reply.data();
        size_t left = reply.size();
        while (left > 0) {
            // MSG_NOSIGNAL keeps a peer that hung up from raising SIGPIPE in this process.
            const ssize_t n = ::send(client, p, left, MSG_NOSIGNAL);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        ::close(client);
    }
}

// With the table locked: opens the socket and the registry file once the first top-level
// window exists.
void StartServingLocked(WindowTable& t) {
    // Only the first successful call opens the socket. After a failure serving stays false, and
    // the next top-level window tries again.
    if (t.serving) return;
    t.folder = RuntimeFolder();
    const std::string path = SocketPath(t.folder, Pid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path that does not fit sun_path leaves the process unpublished.
    if (path.size() >= sizeof address.sun_path) return;
    std::strcpy(address.sun_path, path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return;
    ::unlink(path.c_str());
    // A socket file left by an earlier process with the same pid is unlinked just before, since
    // bind fails on an existing path.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return;
    }
    t.serving = true;
    std::thread(Serve, listener).detach();
    // Runs once per process, because serving stays true afterwards.
    std::atexit(RemovePublished);
}

// ---- asking another process ----

// Sends one request line to the process of `pid`; the answer after "OK " or nullopt.
bool Ask(uint32_t pid, const std::string& request, std::string& answer) {
    // The target's socket in this process's runtime folder; both processes must resolve
    // RuntimeFolder to the same place.
    const std::string path = SocketPath(RuntimeFolder(), pid);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Ten-second send and receive timeouts bound how long a hung target can block the caller.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    const std::string line = request + "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return false;
    }
    std::string reply;
    char buffer[4096];
    while (reply.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    const size_t end = reply.find('\n');
    // Anything but a complete line starting with "OK" counts as failure.
    if (end == std::string::npos || reply.compare(0, 2, "OK") != 0) return false;
    // The payload starts after "OK "; a bare "OK" gives an empty answer.
    answer = end > 3 ? reply.substr(3, end - 3) : "";
    return true;
}

// Splits on whitespace, which Encode keeps out of every field.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// ---- the local side ----

struct WindowInfo {
    HWND handle = nullptr;
    std::string className, text;
    HWND parent = nullptr;
    bool visible = false, enabled = true;
    int rect[4] = {0, 0, 0, 0};
};

// Copies the entry under the lock, so the caller works on a snapshot that later changes do not
// touch.
bool LocalInfo(HWND h, WindowInfo& info) {
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.windows.find(NumberOf(h));
    if (it == t.windows.end()) return false;
    info.handle = h;
    info.className = it->second.className;
    info.text = it->second.text;
    info.parent = it->second.parent;
    info.visible = it->second.visible;
    info.enabled = it->second.enabled;
    std::memcpy(info.rect, it->second.rect, sizeof info.rect);
    return true;
}

// Children of a local window (or the top-level windows for null), direct or all descendants
// depth first.
std::vector<WindowInfo> LocalChildren(HWND parent, bool all) {
    std::vector<WindowInfo> out;
    // Handles are collected under the lock, which is released before LocalInfo and the recursion
    // lock it again; std::mutex is not recursive.
    std::vector<HWND> direct;
    {
        WindowTable& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (const auto& [number, e] : t.windows)
            if (e.parent == parent) direct.push_back(MakeHandle(Pid(), number));
    }
    // A child removed between the two lookups is skipped. Order is creation order, with each child
    // followed by its own descendants.
    for (HWND h : direct) {
        WindowInfo info;
        if (!LocalInfo(h, info)) continue;
        out.push_back(info);
        if (all) {
            auto below = LocalChildren(h, true);
            out.insert(out.end(), below.begin(), below.end());
        }
    }
    return out;
}

// The procedure and runner are copied under the lock and called after it is released, so a
// procedure may itself call back into the table.
intptr_t LocalSend(HWND h, unsigned msg, uintptr_t wParam, intptr_t lParam, bool wait) {
    WindowProc proc;
    MainThreadRunner runner;
    {
        WindowTable& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.windows.find(NumberOf(h));
        if (it == t.windows.end()) return 0;
        proc = it->second.proc;
        runner = t.runner;
    }
    if (!proc) return 0;
    // Without a runner the procedure runs on the calling thread, and a post also runs at once.
    if (!runner) return proc(msg, wParam, lParam);
    // The result lives in shared storage because a posted call may run after this function has
    // returned.
    auto result = std::make_shared<intptr_t>(0);
    // On the main thread the window may have gone meanwhile: look it up again there.
    auto call = [h, msg, wParam, lParam, result] {
        WindowProc current;
        {
            WindowTable& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            auto it = t.windows.find(NumberOf(h));
            if (it == t.windows.end()) return;
            current = it->second.proc;
        }
        if (current) *result = current(msg, wParam, lParam);
    };
    runner(call, wait);
    // A post reports 1, not the procedure's result.
    return wait ? *result : 1;
}

// Ten space-separated words: handle, class, text, parent, visible, enabled and the four rect
// values. ParseInfo reads them in the same order.
std::string InfoLine(const WindowInfo& w) {
    std::ostringstream out;
    out << HandleText(w.handle) << ' ' << Encode(w.className) << ' ' << Encode(w.text) << ' ' << HandleText(w.parent)
        << ' ' << (w.visible ? 1 : 0) << ' ' << (w.enabled ? 1 : 0) << ' ' << w.rect[0] << ' ' << w.rect[1] << ' '
        << w.rect[2] << ' ' << w.rect[3];
    return out.str();
}

bool ParseInfo(const std::vector<std::string>& words, size_t at, WindowInfo& w) {
    // Needs ten words starting at `at`; fewer means a malformed record.
    if (words.size() < at + 10) return false;
    w.handle = ParseHandle(words[at]);
    w.className = Decode(words[at + 1]);
    w.text = Decode(words[at + 2]);
    w.parent = ParseHandle(words[at + 3]);
    w.visible = words[at + 4] == "1";
    w.enabled = words[at + 5] == "1";
    for (int k = 0; k < 4; ++k) w.rect[k] = std::stoi(words[at + 6 + k]);
    return true;
}

// Serves one request of another process.
std::string AnswerPeerRequest(const std::string& request) {
    // A request is a command, a handle and then arguments: "CHILDREN h all|direct", "SEND/POST h
    // msg wParam lParam" or "SETTEXT h text".
    const auto words = Split(request);
    if (words.size() < 2) return "ERR";
    const HWND h = ParseHandle(words[1]);
    // Handles of other processes are refused, so a request is never passed on to a third process.
    if (!IsLocal(h)) return "ERR";
    if (words[0] == "INFO") {
        WindowInfo info;
        if (!LocalInfo(h, info)) return "ERR";
        return "OK " + InfoLine(info);
    }
    if (words[0] == "CHILDREN" && words.size() >= 3) {
        std::string out = "OK";
        // All children go on one line, ten words each, which Children reads back in steps of ten.
        for (const auto& child : LocalChildren(h, words[2] == "all")) out += " " + InfoLine(child);
        return out;
    }
    if ((words[0] == "SEND" || words[0] == "POST") && words.size() >= 5) {
        WindowInfo info;
        if (!LocalInfo(h, info)) return "ERR";
        const unsigned msg = static_cast<unsigned>(std::stoul(words[2]));
        const uintptr_t wParam = static_cast<uintptr_t>(std::stoull(words[3]));
        const intptr_t lParam = static_cast<intptr_t>(std::stoll(words[4]));
        // SEND waits for the procedure. POST hands it to the runner and answers at once.
        const intptr_t result = LocalSend(h, msg, wParam, lParam, words[0] == "SEND");
        return "OK " + std::to_string(result);
    }
    if (words[0] == "SETTEXT" && words.size() >= 3) {
        auto text = std::make_shared<std::string>(Decode(words[2]));
        // The text lives until the call has run (a send waits for it).
        const intptr_t result =
            LocalSend(h, WM_SETTEXT, 0, reinterpret_cast<intptr_t>(text->c_str()), true);
        return "OK " + std::to_string(result);
    }
    return "ERR";
}

// Asks the owning process, found from the handle's pid part.
bool RemoteInfo(HWND h, WindowInfo& info) {
    std::string answer;
    if (!Ask(PidOf(h), "INFO " + HandleText(h), answer)) return false;
    return ParseInfo(Split(answer), 0, info);
}

bool Info(HWND h, WindowInfo& info) {
    if (h == nullptr) return false;
    return IsLocal(h) ? LocalInfo(h, info) : RemoteInfo(h, info);
}

std::vector<WindowInfo> Children(HWND parent, bool all) {
    // A null parent lists only this process's top-level windows.
    if (parent == nullptr || IsLocal(parent)) return LocalChildren(parent, all);
    std::vector<WindowInfo> out;
    std::string answer;
    if (!Ask(PidOf(parent), "CHILDREN " + HandleText(parent) + (all ? " all" : " direct"), answer)) return out;
    const auto words = Split(answer);
    // A trailing partial record is ignored.
    for (size_t at = 0; at + 10 <= words.size(); at += 10) {
        WindowInfo w;
        if (ParseInfo(words, at, w)) out.push_back(w);
    }
    return out;
}

// Top-level windows of every live process of the user: this process's first.
std::vector<WindowInfo> TopLevelWindows() {
    // Local top-level windows come from the table; the others come from each process's registry
    // file, without asking that process.
    std::vector<WindowInfo> out = LocalChildren(nullptr, false);
    const std::string folder = RuntimeFolder();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;
    std::vector<std::string> lists;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names of the form "win-<number>.lst"; the length check rules out a bare "win-.lst".
        if (name.size() > 8 && name.compare(0, 4, "win-") == 0 && name.compare(name.size() - 4, 4, ".lst") == 0)
            lists.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : lists) {
        const uint32_t pid = static_cast<uint32_t>(std::strtoul(name.c_str() + 4, nullptr, 10));
        // This process's own file is skipped, since its windows are already in the list.
        if (pid == Pid() || pid == 0) continue;
        if (!ProcessAlive(pid)) {
            // A process that ended without cleaning up: its files are stale.
            ::unlink((folder + "/" + name).c_str());
            ::unlink(SocketPath(folder, pid).c_str());
            continue;
        }
        std::ifstream file(folder + "/" + name);
        std::string line;
        while (std::getline(file, line)) {
            const auto words = Split(line);
            // Records from registry files carry no parent, enabled state or rect, so those stay at
            // their defaults.
            if (words.size() < 4) continue;
            WindowInfo w;
            w.handle = ParseHandle(words[0]);
            w.className = Decode(words[1]);
            w.text = Decode(words[2]);
            w.visible = words[3] == "1";
            out.push_back(w);
        }
    }
    return out;
}

// With `after` set, the search starts past that window, and if `after` is not in the list nothing
// is found. Returns the first window matching both filters, where a null filter matches any text.
HWND FindIn(const std::vector<WindowInfo>& windows, HWND after, const char* className, const char* title) {
    bool passed = after == nullptr;
    for (const auto& w : windows) {
        if (!passed) {
            passed = w.handle == after;
            continue;
        }
        if (EqualNoCase(w.className, className) && EqualNoCase(w.text, title)) return w.handle;
    }
    return nullptr;
}

// Sends a message to any window; `wait` false posts it.
intptr_t Deliver(HWND h, unsigned msg, uintptr_t wParam, intptr_t lParam, bool wait, bool& delivered) {
    // delivered tells whether a target was reached; the return value cannot, since a procedure may
    // return 0.
    delivered = false;
    if (h == nullptr) return 0;
    if (IsLocal(h)) {
        WindowInfo info;
        if (!LocalInfo(h, info)) return 0;
        delivered = true;
        return LocalSend(h, msg, wParam, lParam, wait);
    }
    std::string answer;
    std::ostringstream request;
    request << (wait ? "SEND " : "POST ") << HandleText(h) << ' ' << msg << ' ' << wParam << ' ' << lParam;
    if (!Ask(PidOf(h), request.str(), answer)) return 0;
    delivered = true;
    // The remote answer is the procedure's result in decimal.
    return static_cast<intptr_t>(std::strtoll(answer.c_str(), nullptr, 10));
}

}  // namespace

// The folder for sockets, registry files and lock files. It is QUILLBOX_RUNTIME_DIR when set and
// not empty, else "quillbox" under XDG_RUNTIME_DIR, else a per-user folder in /tmp. mkdir errors,
// such as the folder already existing, are ignored.
std::string RuntimeFolder() {
    std::string folder;
    if (const char* own = std::getenv("QUILLBOX_RUNTIME_DIR"); own != nullptr && *own != '\0') {
        folder = own;
    } else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg != nullptr && *xdg != '\0') {
        ::mkdir(xdg, 0700);
        folder = std::string(xdg) + "/quillbox";
    } else {
        folder = "/tmp/quillbox-" + std::to_string(getuid());
    }
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// A new window starts hidden, enabled and with empty text. Only a top-level window starts
// publishing and rewrites the registry.
HWND Register(const std::string& className, HWND parent, WindowProc proc) {
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    const uint32_t number = t.next++;
    Entry& e = t.windows[number];
    e.className = className;
    e.parent = parent;
    e.proc = std::move(proc);
    if (parent == nullptr) {
        StartServingLocked(t);
        WriteRegistryLocked(t);
    }
    return MakeHandle(Pid(), number);
}

void Unregister(HWND window) {
    if (!IsLocal(window)) return;
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.windows.find(NumberOf(window));
    if (it == t.windows.end()) return;
    // Only top-level windows appear in the registry, so only their removal rewrites it.
    const bool topLevel = it->second.parent == nullptr;
    t.windows.erase(it);
    if (topLevel) WriteRegistryLocked(t);
}

namespace {
// Applies `change` to a local window under the lock; `change` returns whether a published field
// changed.
template <class F>
void Change(HWND window, F&& change) {
    if (!IsLocal(window)) return;
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.windows.find(NumberOf(window));
    if (it == t.windows.end()) return;
    const bool wasTop = it->second.parent == nullptr;
    // A rewrite is needed when the window was or is top-level. Reparenting a top-level window
    // drops it from the list, and making a child top-level adds it, opening the socket if needed.
    if (change(it->second) && (wasTop || it->second.parent == nullptr)) {
        if (it->second.parent == nullptr) StartServingLocked(t);
        WriteRegistryLocked(t);
    }
}
}  // namespace

void SetText(HWND window, const std::string& text) {
    Change(window, [&](Entry& e) {
        if (e.text == text) return false;
        e.text = text;
        return true;
    });
}

void SetParent(HWND window, HWND parent) {
    Change(window, [&](Entry& e) {
        if (e.parent == parent) return false;
        e.parent = parent;
        return true;
    });
}

void SetVisible(HWND window, bool visible) {
    Change(window, [&](Entry& e) {
        if (e.visible == visible) return false;
        e.visible = visible;
        return true;
    });
}

// Enabled state and rect are not in the registry file, so these changes return false and never
// rewrite it.
void SetEnabled(HWND window, bool enabled) {
    Change(window, [&](Entry& e) {
        e.enabled = enabled;
        return false;
    });
}

void SetRect(HWND window, int left, int top, int right, int bottom) {
    Change(window, [&](Entry& e) {
        e.rect[0] = left;
        e.rect[1] = top;
        e.rect[2] = right;
        e.rect[3] = bottom;
        return false;
    });
}

// Calls the procedure of every top-level window with the message. Through the runner the call is
// queued without waiting; without one it runs at once.
void PostToTopLevel(unsigned msg, uintptr_t wParam, intptr_t lParam, std::shared_ptr<const void> payload) {
    MainThreadRunner runner;
    {
        WindowTable& t = TheTable();
        std::lock_guard<std::mutex> lock(t.mutex);
        runner = t.runner;
    }
    // payload is captured so it lives until the queued call has run.
    auto call = [msg, wParam, lParam, payload] {
        std::vector<HWND> windows;
        {
            WindowTable& t = TheTable();
            std::lock_guard<std::mutex> lock(t.mutex);
            for (const auto& [number, e] : t.windows)
                if (e.parent == nullptr) windows.push_back(MakeHandle(Pid(), number));
        }
        // Each window is looked up again, so one removed by an earlier procedure is skipped.
        for (HWND h : windows) {
            WindowProc proc;
            {
                WindowTable& t = TheTable();
                std::lock_guard<std::mutex> lock(t.mutex);
                auto it = t.windows.find(NumberOf(h));
                if (it == t.windows.end()) continue;
                proc = it->second.proc;
            }
            if (proc) proc(msg, wParam, lParam);
        }
    };
    if (runner)
        runner(call, false);
    else
        call();
}

// Each send and post reads the runner under the lock, so calls made after this use the new runner.
void SetMainThreadRunner(MainThreadRunner runner) {
    WindowTable& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.runner = std::move(runner);
}

}  // namespace win32::window

// ---- the Win32 functions ----

using namespace win32::window;

// Searches the top-level windows of every live process, this process's first.
HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    return FindIn(TopLevelWindows(), nullptr, lpClassName, lpWindowName);
}

HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
    if (hWndParent == nullptr) return FindIn(TopLevelWindows(), hWndChildAfter, lpszClass, lpszWindow);
    // Only direct children are searched.
    return FindIn(Children(hWndParent, false), hWndChildAfter, lpszClass, lpszWindow);
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (lpEnumFunc == nullptr) return FALSE;
    // A null parent enumerates top-level windows only; otherwise every descendant, depth first.
    // Returns TRUE even when the callback stops early.
    const auto windows = hWndParent == nullptr ? TopLevelWindows() : Children(hWndParent, true);
    for (const auto& w : windows)
        if (!lpEnumFunc(w.handle, lParam)) break;
    return TRUE;
}

namespace {
// Copies at most max - 1 bytes and adds the terminator, returning the count copied: "hello" with
// max 3 gives "he" and 2.
int CopyWindowText(const std::string& text, LPSTR buffer, int max) {
    if (buffer == nullptr || max <= 0) return 0;
    const int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(max - 1)));
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return n;
}
}  // namespace

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    WindowInfo info;
    if (!Info(hWnd, info)) {
        if (lpString != nullptr && nMaxCount > 0) lpString[0] = '\0';
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyWindowText(info.text, lpString, nMaxCount);
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    WindowInfo info;
    if (!Info(hWnd, info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<int>(info.text.size());
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    WindowInfo info;
    if (!Info(hWnd, info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return CopyWindowText(info.className, lpClassName, nMaxCount);
}

HWND WINAPI GetParent(HWND hWnd) {
    WindowInfo info;
    if (!Info(hWnd, info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    return info.parent;
}

BOOL WINAPI IsWindow(HWND hWnd) {
    WindowInfo info;
    return Info(hWnd, info) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hWnd) {
    WindowInfo info;
    return Info(hWnd, info) && info.visible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    WindowInfo info;
    return Info(hWnd, info) && info.enabled ? TRUE : FALSE;
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    WindowInfo info;
    if (lpRect == nullptr || !Info(hWnd, info)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    lpRect->left = info.rect[0];
    lpRect->top = info.rect[1];
    lpRect->right = info.rect[2];
    lpRect->bottom = info.rect[3];
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd != nullptr && !IsLocal(hWnd)) {
        // Messages that carry a text pointer are copied across, as Windows marshals them.
        if (Msg == WM_GETTEXT) return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        if (Msg == WM_GETTEXTLENGTH) return GetWindowTextLengthA(hWnd);
        if (Msg == WM_SETTEXT) {
            std::string answer;
            const char* text = reinterpret_cast<const char*>(lParam);
            // The pid is taken from the handle's high half, as PidOf does. The text travels
            // encoded, and the target calls the procedure with its own copy.
            if (!Ask(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hWnd) >> 32),
                     "SETTEXT " + HandleText(hWnd) + " " + Encode(text ? text : ""), answer))
                return 0;
            return static_cast<LRESULT>(std::strtoll(answer.c_str(), nullptr, 10));
        }
    }
    bool delivered = false;
    const LRESULT result = Deliver(hWnd, Msg, wParam, lParam, true, delivered);
    if (!delivered) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return result;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    bool delivered = false;
    Deliver(hWnd, Msg, wParam, lParam, false, delivered);
    if (!delivered) return win32::detail::Fail(ERROR_INVALID_WINDOW_HANDLE);
    return TRUE;
}

BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    WindowInfo info;
    // Visibility is read before the message goes out, so the result is the state before the call.
    if (!Info(hWnd, info)) return win32::detail::Fail(ERROR_INVALID_WINDOW_HANDLE);
    bool delivered = false;
    Deliver(hWnd, QB_SHOWWINDOW, static_cast<uintptr_t>(nCmdShow), 0, true, delivered);
    return info.visible ? TRUE : FALSE;  // whether it was visible before
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    bool delivered = false;
    Deliver(hWnd, QB_FOREGROUND, 0, 0, true, delivered);
    // TRUE only when the window was reached.
    return delivered ? TRUE : FALSE;
}

// ---- named mutex ----

namespace {

// Owns the open lock file; the flock lasts as long as fd stays open.
struct NamedLock {
    int fd = -1;
    ~NamedLock() {
        if (fd >= 0) ::close(fd);  // closing the file releases the lock
    }
};

class MutexObject : public win32::detail::KernelObject {
public:
    // lock is null for an unnamed mutex and for one held by another process, which have no file of
    // their own.
    explicit MutexObject(std::shared_ptr<NamedLock> lock) : lock_(std::move(lock)) {}

private:
    std::shared_ptr<NamedLock> lock_;
};

// The weak_ptrs let an entry lapse when the last MutexObject sharing it is destroyed, which closes
// the file and frees the name.
struct NamedLocks {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<NamedLock>> held;
};
NamedLocks& Locks() {
    static NamedLocks* locks = new NamedLocks;
    return *locks;
}

// The lock file's name: the mutex name without its namespace prefix, case folded, with every
// character outside [a-z0-9._-] written as _XX.
std::string LockFileName(std::string name) {
    // "Global\\Foo" and "local\\foo" both give "mutex-foo.lock", and "a b" gives
    // "mutex-a_20b.lock".
    for (const char* prefix : {"global\\", "local\\"}) {
        // Each prefix is tested once in order, so "Global\\Local\\x" loses both.
        if (EqualNoCase(name.substr(0, std::strlen(prefix)), prefix)) name = name.substr(std::strlen(prefix));
    }
    std::string out = "mutex-";
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : name) {
        const unsigned char lower = c < 0x80 ? static_cast<unsigned char>(std::tolower(c)) : c;
        if (std::isalnum(lower) || lower == '.' || lower == '-') {
            out += static_cast<char>(lower);
        } else {
            out += '_';
            out += hex[lower >> 4];
            out += hex[lower & 15];
        }
    }
    return out + ".lock";
}

}  // namespace

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR lpName) {
    // An unnamed mutex is private and always new.
    if (lpName == nullptr || *lpName == '\0') {
        SetLastError(ERROR_SUCCESS);
        return win32::detail::InsertObject(std::make_shared<MutexObject>(nullptr));
    }
    const std::string file = RuntimeFolder() + "/" + LockFileName(lpName);
    NamedLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    // Within this process a name already held is shared: the new handle keeps the same lock alive.
    if (auto held = locks.held[file].lock()) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return win32::detail::InsertObject(std::make_shared<MutexObject>(held));
    }
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // LOCK_NB means the call never waits for the other holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Another process holds it: the mutex exists.
        ::close(fd);
        SetLastError(ERROR_ALREADY_EXISTS);
        return win32::detail::InsertObject(std::make_shared<MutexObject>(nullptr));
    }
    auto lock = std::make_shared<NamedLock>();
    lock->fd = fd;
    locks.held[file] = lock;
    // CreateMutexA reports a new object with ERROR_SUCCESS, so that the caller's check of
    // ERROR_ALREADY_EXISTS never sees an older error.
    SetLastError(ERROR_SUCCESS);
    return win32::detail::InsertObject(std::make_shared<MutexObject>(lock));
}

// Only checks that the handle names a mutex object; the lock file stays held until the object is
// destroyed.
BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    if (!win32::detail::FindObjectAs<MutexObject>(hMutex)) return win32::detail::Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
