// Files and volumes: CreateFileA and the calls on open handles, the folder and attribute
// calls, and the volume queries. A file on a volume is a real host file in the volume's folder;
// every operation on it passes through the volume's injected file faults first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/win32/win32_internal.h"

namespace win32::detail {

namespace fs = std::filesystem;

// ---- sharing ----

namespace {

// One open handle's row in the share table. Its id equals the owning IoObject's registration_, so
// the destructor removes that row and no other.
struct ShareEntry {
    uint64_t id;
    DWORD access;
    DWORD share;
};

// All opens, grouped by share key. Ids start at 1, so a registration_ of 0 can mean that an object
// never got a row.
struct ShareTable {
    std::mutex mutex;
    uint64_t next = 1;
    // One key holds every open of the same file or device, however its name was spelled, as long
    // as the resolver gave it the same shareKey.
    std::map<std::string, std::vector<ShareEntry>> opens;
};

// The table is created on first use and never destroyed, so an IoObject released late in process
// exit still finds a live map and mutex.
ShareTable& Shares() {
    static ShareTable* table = new ShareTable;
    return *table;
}

// GENERIC_ALL counts as read here, and also as write and delete in the two checks below.
bool WantsRead(DWORD access) { return (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0; }
bool WantsWrite(DWORD access) {
    return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}
bool WantsDelete(DWORD access) { return (access & (DELETE | GENERIC_ALL)) != 0; }

// Whether an open with `access` is allowed by an open that shares `share`.
bool Allows(DWORD share, DWORD access) {
    // Each clause holds unless the access asks for it and the share mode lacks the matching flag.
    // For example, share FILE_SHARE_READ allows GENERIC_READ but refuses
    // GENERIC_READ|GENERIC_WRITE on the write clause.
    return (!WantsRead(access) || (share & FILE_SHARE_READ) != 0) &&
           (!WantsWrite(access) || (share & FILE_SHARE_WRITE) != 0) &&
           (!WantsDelete(access) || (share & FILE_SHARE_DELETE) != 0);
}

// An open that asks for none of read, write or delete (access 0, for example) is neither checked
// against others nor checked by them.
bool TakesPart(DWORD access) { return WantsRead(access) || WantsWrite(access) || WantsDelete(access); }

}  // namespace

IoObject::IoObject(DWORD access, DWORD share, DWORD flags, std::string shareKey)
    : access_(access), share_(share), flags_(flags), shareKey_(std::move(shareKey)) {}

// Removes only this object's row. A registration_ of 0 means Register never succeeded, so there is
// nothing in the table to remove.
IoObject::~IoObject() {
    if (registration_ == 0) return;
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.opens.find(shareKey_);
    if (it == table.opens.end()) return;
    auto& entries = it->second;
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [this](const ShareEntry& e) { return e.id == registration_; }),
                  entries.end());
    // A key whose last open has closed is erased, so the map holds only files that are open now.
    if (entries.empty()) table.opens.erase(it);
}

bool IoObject::CanRead() const { return WantsRead(access_); }
bool IoObject::CanWrite() const { return WantsWrite(access_); }

// The check runs both ways. For example, if an existing open holds GENERIC_READ with share
// FILE_SHARE_READ, a new GENERIC_READ with share 0 fails, because the existing open reads and the
// newcomer shares no reading.
DWORD IoObject::Register() {
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> lock(table.mutex);
    // operator[] creates the list on the first open of a key. A violation needs an existing row,
    // so a failed call never leaves an empty list behind.
    std::vector<ShareEntry>& entries = table.opens[shareKey_];
    if (TakesPart(access_)) {
        for (const ShareEntry& other : entries) {
            if (!TakesPart(other.access)) continue;
            if (!Allows(other.share, access_) || !Allows(share_, other.access)) return ERROR_SHARING_VIOLATION;
        }
    }
    // Ids only grow under the mutex, so each registration in the process gets a distinct, nonzero
    // id.
    registration_ = table.next++;
    entries.push_back({registration_, access_, share_});
    return 0;
}

// A delete or replace is refused when any participating open of the key lacks FILE_SHARE_DELETE.
// Opens with access 0 are ignored, and a key with no opens always passes.
DWORD IoObject::CheckDeleteSharing(const std::string& key) {
    ShareTable& table = Shares();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.opens.find(key);
    if (it == table.opens.end()) return 0;
    for (const ShareEntry& other : it->second) {
        if (TakesPart(other.access) && (other.share & FILE_SHARE_DELETE) == 0) return ERROR_SHARING_VIOLATION;
    }
    return 0;
}

// Maps a host errno to the nearest Windows error. 0 maps to 0, so a caller may pass errno without
// testing it first, and any errno not listed becomes ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) {
    switch (error) {
        case 0: return 0;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        // Opening a folder as a file on the host gives EISDIR, which is reported like the other
        // permission failures.
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EIO: return ERROR_IO_DEVICE;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EBUSY: return ERROR_BUSY;
        default: return ERROR_GEN_FAILURE;
    }
}

// ---- host files ----

namespace {

// Transfers of a handle opened without buffering must start and end on a sector boundary.
constexpr uint64_t kFileSectorSize = 512;

// A real host file behind a handle. letter_ selects which faults apply, and fd_ is the descriptor
// every transfer goes through.
class FileObject final : public IoObject {
public:
    FileObject(DWORD access, DWORD share, DWORD flags, std::string shareKey, fs::path host, char letter)
        : IoObject(access, share, flags, std::move(shareKey)), host_(std::move(host)), letter_(letter) {}

    // fd_ < 0 means OpenHost never succeeded, so there is no descriptor to close. A file opened
    // with delete-on-close is then also left in place. Removal happens after the close, by path,
    // and any error is ignored.
    ~FileObject() override {
        if (fd_ < 0) return;
        ::close(fd_);
        if ((Flags() & FILE_FLAG_DELETE_ON_CLOSE) != 0) {
            std::error_code ec;
            fs::remove(host_, ec);
        }
    }

    DWORD OpenHost(int oflags) {
        // O_CLOEXEC keeps the descriptor out of child processes. Mode 0666 is used only when
        // O_CREAT creates the file, and the host umask still applies to it.
        fd_ = ::open(host_.c_str(), oflags | O_CLOEXEC, 0666);
        return fd_ < 0 ? ErrorFromErrno(errno) : 0;
    }

    DWORD Read(uint64_t offset, void* buffer, DWORD length, DWORD& done) override {
        done = 0;
        if (DWORD e = CheckAligned(offset, length)) return e;
        const sim::FileFaultEffect fault = Fault(sim::FileOp::Read, offset, length);
        // The fault can cap the transfer. For example, with length 4096 and allowedBytes 1024,
        // 1024 bytes are read and the fault's error, possibly 0, is returned with done = 1024.
        const uint64_t allowed = std::min<uint64_t>(length, fault.allowedBytes);
        // A fault that allows the whole length but carries an error fails the call before the file
        // is touched, with done left at 0.
        if (fault.error != 0 && allowed == length) return fault.error;
        auto* bytes = static_cast<uint8_t*>(buffer);
        // pread may return fewer bytes than asked, so the loop resumes at offset + done. EINTR is
        // retried and any other error ends the call with done kept.
        while (done < allowed) {
            const ssize_t n = ::pread(fd_, bytes + done, allowed - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return ErrorFromErrno(errno);
            }
            if (n == 0) break;   // end of file
            done += static_cast<DWORD>(n);
        }
        // Corruption is applied only to the bytes actually read, and only after the loop, so later
        // reads cannot overwrite it.
        fault.CorruptRead(offset, bytes, done);
        // Even after a partial transfer the fault's error is returned, and the caller still sees
        // done.
        return fault.error;
    }

    DWORD Write(uint64_t offset, const void* buffer, DWORD length, DWORD& done) override {
        done = 0;
        if (DWORD e = CheckAligned(offset, length)) return e;
        const sim::FileFaultEffect fault = Fault(sim::FileOp::Write, offset, length);
        // This is the same cap as in Read. A write can stop short at allowedBytes, leaving the
        // rest of the caller's data unwritten.
        const uint64_t allowed = std::min<uint64_t>(length, fault.allowedBytes);
        if (fault.error != 0 && allowed == length) return fault.error;
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        while (done < allowed) {
            // Writes go to the explicit offset, so the handle's position plays no part here;
            // TransferFile moves it afterwards.
            const ssize_t n = ::pwrite(fd_, bytes + done, allowed - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return ErrorFromErrno(errno);
            }
            done += static_cast<DWORD>(n);
        }
        return fault.error;
    }

    DWORD Flush() override {
        // The flush fault is consulted first; an injected error skips the real sync.
        const sim::FileFaultEffect fault = Fault(sim::FileOp::Flush, 0, 0);
        if (fault.error != 0) return fault.error;
        // fdatasync pushes the file's data to storage without waiting on metadata that does not
        // affect reading it back.
        return ::fdatasync(fd_) == 0 ? 0 : ErrorFromErrno(errno);
    }

    DWORD SetEnd(uint64_t size) override {
        // The fault sees the new end of the file.
        const sim::FileFaultEffect fault = Fault(sim::FileOp::SetEnd, size, 0);
        // An injected error leaves the file's length unchanged.
        if (fault.error != 0) return fault.error;
        // ftruncate either cuts the file or extends it with zero bytes up to size.
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? 0 : ErrorFromErrno(errno);
    }

    DWORD Size(uint64_t& size) override {
        struct stat st {};
        // The size comes from the open descriptor, so it reflects writes through this handle even
        // if the path was renamed or removed meanwhile.
        if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
        size = static_cast<uint64_t>(st.st_size);
        return 0;
    }

    sim::FileFaultEffect PositionFault(uint64_t target) override { return Fault(sim::FileOp::Seek, target, 0); }

private:
    // Alignment is checked only for FILE_FLAG_NO_BUFFERING, always against 512 bytes. Offset 1024
    // with length 512 passes; offset 100 fails with ERROR_INVALID_PARAMETER before any fault is
    // consulted.
    DWORD CheckAligned(uint64_t offset, DWORD length) const {
        if ((Flags() & FILE_FLAG_NO_BUFFERING) == 0) return 0;
        return (offset % kFileSectorSize != 0 || length % kFileSectorSize != 0) ? ERROR_INVALID_PARAMETER : 0;
    }

    // The volume's fault for this operation, after the time it takes.
    sim::FileFaultEffect Fault(sim::FileOp op, uint64_t offset, uint64_t length) const {
        if (letter_ == 0) {
            // A host file outside every volume (a log, a download or a buffer dump beside the
            // executable) meets the machine's host-file faults.
            const sim::FileFaultEffect effect = sim::TheMachine().HostFileFault(op, host_, offset, length);
            // The delay is slept even when the effect carries no error, so an injected slowdown
            // alone lengthens the operation.
            if (effect.delayMs != 0) sim::TheClock().Sleep(effect.delayMs);
            return effect;
        }
        sim::Volume* volume = sim::TheMachine().FindVolume(letter_);
        // If the volume has gone since the handle opened, no fault applies and the operation
        // proceeds on the host file.
        if (volume == nullptr) return {};
        sim::FileFaultEffect effect = volume->FileFault(op, offset, length);
        if (effect.delayMs != 0) sim::TheClock().Sleep(effect.delayMs);
        return effect;
    }

    fs::path host_;
    char letter_;   // 0: a host file outside every volume
    int fd_ = -1;
};

// A volume file operation's fault outside an open handle (open, delete).
DWORD PathFault(const ResolvedPath& path, sim::FileOp op) {
    if (path.kind == ResolvedPath::Kind::HostFile) {
        // Host-file faults, as for an open host file above.
        const sim::FileFaultEffect effect = sim::TheMachine().HostFileFault(op, path.host, 0, 0);
        if (effect.delayMs != 0) sim::TheClock().Sleep(effect.delayMs);
        return effect.error;
    }
    if (path.kind != ResolvedPath::Kind::VolumeFile) return 0;
    sim::Volume* volume = sim::TheMachine().FindVolume(path.letter);
    if (volume == nullptr) return 0;
    const sim::FileFaultEffect effect = volume->FileFault(op, 0, 0);
    if (effect.delayMs != 0) sim::TheClock().Sleep(effect.delayMs);
    return effect.error;
}

bool IsFilePath(const ResolvedPath& path) {
    return path.kind == ResolvedPath::Kind::VolumeFile || path.kind == ResolvedPath::Kind::HostFile;
}

// The error for a path that does not exist: its folder missing too, or only the name.
DWORD MissingError(const fs::path& host) {
    // The error_code keeps is_directory from throwing. On a host error it yields false, so the
    // answer becomes ERROR_PATH_NOT_FOUND.
    std::error_code ec;
    return fs::is_directory(host.parent_path(), ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// The checks run in a fixed order: path shape, then the parent folder, the open fault, the
// disposition, sharing, the host open, and truncation. An earlier failure hides every later one.
DWORD OpenFile(const ResolvedPath& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
               std::shared_ptr<IoObject>& result) {
    std::error_code ec;
    const fs::file_status status = fs::status(path.host, ec);
    const bool exists = fs::exists(status);
    // Volume roots and folders cannot be opened as files here, whatever the disposition.
    if (path.isRoot || fs::is_directory(status)) return ERROR_ACCESS_DENIED;
    // A missing parent folder gives ERROR_PATH_NOT_FOUND before the fault or the disposition is
    // consulted.
    if (!exists && !fs::is_directory(path.host.parent_path(), ec)) return ERROR_PATH_NOT_FOUND;
    if (DWORD e = PathFault(path, sim::FileOp::Open)) return e;

    int oflags = 0;
    const bool read = WantsRead(access), write = WantsWrite(access);
    // Access with neither read nor write (0, for example) opens the host file read-only.
    oflags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
        case CREATE_NEW:
            if (exists) return ERROR_FILE_EXISTS;
            // O_EXCL catches a file created between the exists test and the open; that EEXIST maps
            // to ERROR_FILE_EXISTS.
            oflags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            // O_TRUNC is left out. An existing file is cut later through SetEnd, so the SetEnd
            // fault applies to the truncation.
            oflags |= O_CREAT;
            break;
        case OPEN_EXISTING:
            if (!exists) return ERROR_FILE_NOT_FOUND;
            break;
        case OPEN_ALWAYS:
            oflags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!exists) return ERROR_FILE_NOT_FOUND;
            // Truncating needs write access in the handle's own access mask.
            if (!write) return ERROR_INVALID_PARAMETER;
            break;
        default:
            return ERROR_INVALID_PARAMETER;
    }
    // Creating or truncating writes the file even when the handle only reads.
    const bool truncates = disposition == TRUNCATE_EXISTING || (disposition == CREATE_ALWAYS && exists);
    // For example, CREATE_ALWAYS over an existing file with GENERIC_READ turns O_RDONLY into
    // O_RDWR, so the host can cut it. CanWrite still reads access_, so the handle itself stays
    // read-only.
    if ((truncates || !exists) && !write) oflags = (oflags & ~O_ACCMODE) | O_RDWR;

    // A host file gets letter 0, so it meets the machine's host-file faults rather than those of a
    // volume.
    auto file = std::make_shared<FileObject>(access, share, flags, path.shareKey, path.host,
                                             path.kind == ResolvedPath::Kind::VolumeFile ? path.letter : 0);
    // Sharing is checked before the host open, so a violation never creates the file. If OpenHost
    // then fails, dropping `file` removes its share row again.
    if (DWORD e = file->Register()) return e;
    if (DWORD e = file->OpenHost(oflags)) return e;
    if (truncates) {
        // Truncation runs through FileObject::SetEnd and its fault. A failure here returns the
        // error after the file was already opened, and it is closed when `file` is released.
        if (DWORD e = file->SetEnd(0)) return e;
    }
    result = std::move(file);
    return 0;
}

// Moves the position of an open handle; `limit` bounds the new position (SetFilePointer without
// a high part reaches only 32 bits).
DWORD MovePointer(IoObject& object, int64_t distance, DWORD method, int64_t& newPosition, int64_t limit) {
    // The lock covers reading the base, asking for the size and storing the result. A ReadFile or
    // WriteFile on the same handle, which takes the same mutex, cannot move the position in
    // between.
    std::lock_guard<std::mutex> lock(object.PositionMutex());
    int64_t base = 0;
    switch (method) {
        case FILE_BEGIN: break;
        case FILE_CURRENT: base = object.position; break;
        case FILE_END: {
            uint64_t size = 0;
            // Devices answer Size with ERROR_INVALID_FUNCTION, so FILE_END fails on a drive or
            // volume handle.
            if (DWORD e = object.Size(size)) return e;
            base = static_cast<int64_t>(size);
            break;
        }
        default: return ERROR_INVALID_PARAMETER;
    }
    const int64_t target = base + distance;
    // The target is checked before the limit, so a negative one always reports
    // ERROR_NEGATIVE_SEEK.
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    // For example, SetFilePointer without a high part passes 0xFFFFFFFE, so a target of 0xFFFFFFFF
    // fails with ERROR_INVALID_PARAMETER.
    if (target > limit) return ERROR_INVALID_PARAMETER;
    // An injected fault fails the seek, or lets it land elsewhere (never before the beginning).
    const sim::FileFaultEffect fault = object.PositionFault(static_cast<uint64_t>(target));
    if (fault.error != 0) return fault.error;
    int64_t landed = target;
    // A backward shift is clamped at 0: target 100 with seekShift -300 lands at 0, and the call
    // still succeeds.
    if (fault.seekShift < 0) landed = target + fault.seekShift < 0 ? 0 : target + fault.seekShift;
    // A forward shift is compared with limit - target so the sum cannot overflow. With limit
    // 0xFFFFFFFE, target 0xFFFFFF00 and shift 0x200, it lands at 0xFFFFFFFE.
    if (fault.seekShift > 0) landed = fault.seekShift > limit - target ? limit : target + fault.seekShift;
    object.position = landed;
    newPosition = landed;
    return 0;
}

// Completes a transfer that came with an OVERLAPPED record: its status, count and event.
void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD done) {
    // The error and count are stored as given. The event is set only after both fields are
    // written, so a waiter woken by it reads the final values.
    if (overlapped == nullptr) return;
    overlapped->Internal = error;
    overlapped->InternalHigh = done;
    if (overlapped->hEvent != nullptr) SetEvent(overlapped->hEvent);
}

uint64_t OverlappedOffset(const OVERLAPPED* overlapped) {
    // The 64-bit offset of an OVERLAPPED transfer, with OffsetHigh as the upper 32 bits.
    return (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

}  // namespace

}  // namespace win32::detail

using namespace win32::detail;

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    (void)lpSecurityAttributes;
    (void)hTemplateFile;
    // The security attributes and template handle are ignored.
    const ResolvedPath path = ResolvePath(lpFileName);
    std::shared_ptr<IoObject> object;
    DWORD error = 0;
    switch (path.kind) {
        case ResolvedPath::Kind::Invalid: error = path.error; break;
        case ResolvedPath::Kind::Disk:
        case ResolvedPath::Kind::Volume:
        case ResolvedPath::Kind::Device:
            // Devices only open what exists. CREATE_NEW, CREATE_ALWAYS and TRUNCATE_EXISTING give
            // ERROR_ACCESS_DENIED, and a value outside CREATE_NEW..TRUNCATE_EXISTING gives
            // ERROR_INVALID_PARAMETER.
            if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS) {
                error = dwCreationDisposition >= CREATE_NEW && dwCreationDisposition <= TRUNCATE_EXISTING
                            ? ERROR_ACCESS_DENIED
                            : ERROR_INVALID_PARAMETER;
                break;
            }
            error = OpenDevice(path, dwDesiredAccess, dwShareMode, dwFlagsAndAttributes, object);
            break;
        case ResolvedPath::Kind::VolumeFile:
        case ResolvedPath::Kind::HostFile:
            error = OpenFile(path, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes, object);
            break;
    }
    // The last error is set only on failure; a successful open leaves the previous value in place.
    if (error != 0) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    return InsertObject(std::move(object));
}

namespace {

// ReadFile and WriteFile: the same checks, then `transfer` at the handle's position (or the
// OVERLAPPED offset), which moves on by what was transferred.
template <class Transfer>
BOOL TransferFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytes, LPDWORD lpNumberOfBytesDone,
                  LPOVERLAPPED lpOverlapped, bool (IoObject::*allowed)() const, Transfer transfer) {
    // The count is cleared first, so every early failure reports 0 bytes.
    if (lpNumberOfBytesDone != nullptr) *lpNumberOfBytesDone = 0;
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    // At least one of the count pointer and the OVERLAPPED record is required, since the result
    // has to reach the caller somewhere.
    if (lpNumberOfBytesDone == nullptr && lpOverlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The access granted at open decides this, not the file's current permissions.
    if (!((*object).*allowed)()) return Fail(ERROR_ACCESS_DENIED);
    // A null buffer is accepted only for a zero-length transfer.
    if (lpBuffer == nullptr && nNumberOfBytes != 0) return Fail(ERROR_NOACCESS);

    // The position lock is held through the transfer, so two calls on one handle cannot both start
    // at the same position.
    std::lock_guard<std::mutex> lock(object->PositionMutex());
    const uint64_t offset =
        lpOverlapped != nullptr ? OverlappedOffset(lpOverlapped) : static_cast<uint64_t>(object->position);
    DWORD done = 0;
    const DWORD error = transfer(*object, offset, done);
    // The position moves by what was transferred even on failure. For example, a 4096-byte read at
    // position 0 of a 1000-byte file gives done = 1000 and position 1000.
    object->position = static_cast<int64_t>(offset + done);
    if (lpNumberOfBytesDone != nullptr) *lpNumberOfBytesDone = done;
    // The record is completed on failure too, with the same error and count the call reports.
    CompleteOverlapped(lpOverlapped, error, done);
    return error != 0 ? Fail(error) : TRUE;
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    // The lambda forwards the caller's buffer and length; TransferFile supplies the offset and
    // collects done.
    return TransferFile(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped, &IoObject::CanRead,
                        [&](IoObject& object, uint64_t offset, DWORD& done) {
                            return object.Read(offset, lpBuffer, nNumberOfBytesToRead, done);
                        });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    return TransferFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped,
                        &IoObject::CanWrite, [&](IoObject& object, uint64_t offset, DWORD& done) {
                            return object.Write(offset, lpBuffer, nNumberOfBytesToWrite, done);
                        });
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                             DWORD dwMoveMethod) {
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    int64_t position = 0;
    // INT64_MAX is the bound, so any non-negative 64-bit position is reachable.
    if (DWORD e = MovePointer(*object, liDistanceToMove.QuadPart, dwMoveMethod, position, INT64_MAX)) return Fail(e);
    if (lpNewFilePointer != nullptr) lpNewFilePointer->QuadPart = position;
    return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high part the distance is the sign-extended 32-bit value, so -1 moves back one
    // byte.
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr) {
        // With a high part the low part counts as unsigned. High 0 with low -1 (0xFFFFFFFF) is
        // +4294967295, and high -1 with low -1 is -1.
        distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                        static_cast<uint32_t>(lDistanceToMove));
    }
    int64_t position = 0;
    // The 32-bit bound stops at 0xFFFFFFFE, because 0xFFFFFFFF is the value that signals failure.
    const int64_t limit = lpDistanceToMoveHigh != nullptr ? INT64_MAX : int64_t(0xFFFFFFFE);
    if (DWORD e = MovePointer(*object, distance, dwMoveMethod, position, limit)) {
        SetLastError(e);
        return INVALID_SET_FILE_POINTER;
    }
    // The upper half of the new position goes back through the caller's high part.
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    const DWORD low = static_cast<DWORD>(position & 0xFFFFFFFF);
    // A valid position whose low part reads as the failure value: the caller tells them apart
    // by the last error.
    if (low == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
    return low;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    std::lock_guard<std::mutex> lock(object->PositionMutex());
    // The end is set at the handle's current position, read under the lock so a concurrent
    // transfer cannot move it meanwhile.
    if (DWORD e = object->SetEnd(static_cast<uint64_t>(object->position))) return Fail(e);
    return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    // Flushing needs write access on the handle, matching WriteFile's check.
    if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
    if (DWORD e = object->Flush()) return Fail(e);
    return TRUE;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    auto object = FindObjectAs<IoObject>(hFile);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if (lpFileSize == nullptr) return Fail(ERROR_NOACCESS);
    uint64_t size = 0;
    // Devices report ERROR_INVALID_FUNCTION here, so only host files have a size.
    if (DWORD e = object->Size(size)) return Fail(e);
    lpFileSize->QuadPart = static_cast<LONGLONG>(size);
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(size.HighPart);
    // For example, a file of exactly 4294967295 bytes has LowPart 0xFFFFFFFF. The last error is
    // cleared so the caller can tell that size from a failure.
    if (size.LowPart == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
    return size.LowPart;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName) {
    const ResolvedPath path = ResolvePath(lpFileName);
    if (path.kind == ResolvedPath::Kind::Invalid) return Fail(path.error);
    if (!IsFilePath(path) || path.isRoot) return Fail(ERROR_ACCESS_DENIED);
    std::error_code ec;
    // symlink_status looks at the link itself, so unlink below removes a symbolic link and not its
    // target.
    const fs::file_status status = fs::symlink_status(path.host, ec);
    if (!fs::exists(status)) return Fail(MissingError(path.host));
    if (fs::is_directory(status)) return Fail(ERROR_ACCESS_DENIED);
    // The delete fault comes before the sharing check, so an injected error is reported even when
    // the file is also open.
    if (DWORD e = PathFault(path, sim::FileOp::Delete)) return Fail(e);
    if (DWORD e = IoObject::CheckDeleteSharing(path.shareKey)) return Fail(e);
    // The file is removed only after both checks pass; the host's own refusal is mapped through
    // ErrorFromErrno.
    if (::unlink(path.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    const ResolvedPath from = ResolvePath(lpExistingFileName);
    const ResolvedPath to = ResolvePath(lpNewFileName);
    if (from.kind == ResolvedPath::Kind::Invalid) return Fail(from.error);
    if (to.kind == ResolvedPath::Kind::Invalid) return Fail(to.error);
    if (!IsFilePath(from) || from.isRoot || !IsFilePath(to) || to.isRoot) return Fail(ERROR_ACCESS_DENIED);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from.host, ec))) return Fail(MissingError(from.host));
    const fs::file_status target = fs::symlink_status(to.host, ec);
    if (fs::exists(target)) {
        // An existing target needs MOVEFILE_REPLACE_EXISTING, and a folder is never replaced.
        // Every other flag is ignored.
        if (!(dwFlags & MOVEFILE_REPLACE_EXISTING) || fs::is_directory(target)) return Fail(ERROR_ALREADY_EXISTS);
        // Replacing an existing target counts as deleting it, so every open of the target must
        // share delete.
        if (DWORD e = IoObject::CheckDeleteSharing(to.shareKey)) return Fail(e);
    }
    if (!fs::is_directory(to.host.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    // The source is checked as a delete, both for its fault and for sharing, because rename
    // removes its old name.
    if (DWORD e = PathFault(from, sim::FileOp::Delete)) return Fail(e);
    if (DWORD e = IoObject::CheckDeleteSharing(from.shareKey)) return Fail(e);
    // On a POSIX host, rename replaces an existing target file in one step.
    if (::rename(from.host.c_str(), to.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    (void)lpSecurityAttributes;
    const ResolvedPath path = ResolvePath(lpPathName);
    if (path.kind == ResolvedPath::Kind::Invalid) return Fail(path.error);
    if (!IsFilePath(path) || path.isRoot) return Fail(ERROR_ACCESS_DENIED);
    std::error_code ec;
    // The existence test comes before the parent check, so an existing path reports
    // ERROR_ALREADY_EXISTS even when other checks would also fail.
    if (fs::exists(fs::symlink_status(path.host, ec))) return Fail(ERROR_ALREADY_EXISTS);
    if (!fs::is_directory(path.host.parent_path(), ec)) return Fail(ERROR_PATH_NOT_FOUND);
    if (::mkdir(path.host.c_str(), 0777) != 0) {
        // A folder created between the check and mkdir gives EEXIST. That maps to
        // ERROR_ALREADY_EXISTS here, not the ERROR_FILE_EXISTS that ErrorFromErrno would give.
        return Fail(errno == EEXIST ? DWORD(ERROR_ALREADY_EXISTS) : ErrorFromErrno(errno));
    }
    return TRUE;
}

BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName) {
    const ResolvedPath path = ResolvePath(lpPathName);
    if (path.kind == ResolvedPath::Kind::Invalid) return Fail(path.error);
    if (!IsFilePath(path) || path.isRoot) return Fail(ERROR_ACCESS_DENIED);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path.host, ec);
    if (!fs::exists(status)) return Fail(MissingError(path.host));
    if (!fs::is_directory(status)) return Fail(ERROR_DIRECTORY);
    // rmdir refuses a folder with entries, and ENOTEMPTY maps to ERROR_DIR_NOT_EMPTY. No fault or
    // sharing check applies to folders.
    if (::rmdir(path.host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName) {
    const ResolvedPath path = ResolvePath(lpFileName);
    DWORD error = path.kind == ResolvedPath::Kind::Invalid ? path.error : 0;
    if (error == 0 && !IsFilePath(path)) error = ERROR_INVALID_PARAMETER;
    if (error == 0) {
        struct stat st {};
        // stat follows symbolic links, so the attributes are those of the target.
        if (::stat(path.host.c_str(), &st) != 0) {
            error = errno == ENOENT ? MissingError(path.host) : ErrorFromErrno(errno);
        } else {
            DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
            // Files always carry ARCHIVE. READONLY is added when this process cannot write the
            // file, judged by access(W_OK) and not by the mode bits alone.
            if (!S_ISDIR(st.st_mode) && ::access(path.host.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
            return attributes;
        }
    }
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
}

DWORD WINAPI GetLogicalDrives() {
    DWORD mask = 0;
    for (sim::Volume* volume : sim::TheMachine().Volumes()) {
        const char letter = volume->Letter();
        // Bit 0 is A, so C: sets bit 2 (value 4). Letters outside A-Z are skipped.
        if (letter >= 'A' && letter <= 'Z') mask |= DWORD(1) << (letter - 'A');
    }
    return mask;
}

// "C:\<NUL>D:\<NUL><NUL>"; the length without the last NUL, or the size needed when the buffer
// is too small.
DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer) {
    // For example, with C and D, each root is three characters plus a NUL, so roots holds 8
    // characters. A buffer of 9 receives them and 8 is returned; a buffer of 8 gets 9 back.
    std::string roots;
    for (sim::Volume* volume : sim::TheMachine().Volumes()) {
        roots += volume->Root();
        roots += '\0';
    }
    const DWORD length = static_cast<DWORD>(roots.size());
    // When the buffer is too small, nothing is copied and the returned value counts the final NUL.
    if (lpBuffer == nullptr || nBufferLength < length + 1) return length + 1;
    std::memcpy(lpBuffer, roots.data(), length);
    lpBuffer[length] = '\0';
    return length;
}

UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName) {
    if (lpRootPathName == nullptr) return DRIVE_NO_ROOT_DIR;
    const std::string root(lpRootPathName);
    // Only "X:", "X:\" or "X:/" with a letter counts as a root. A longer path, even one on an
    // existing volume, gives DRIVE_NO_ROOT_DIR.
    const bool isRoot = (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
                        std::isalpha(static_cast<unsigned char>(root[0])) != 0 && root[1] == ':';
    if (!isRoot) return DRIVE_NO_ROOT_DIR;
    sim::Volume* volume =
        sim::TheMachine().FindVolume(static_cast<char>(std::toupper(static_cast<unsigned char>(root[0]))));
    return volume == nullptr ? DRIVE_NO_ROOT_DIR : volume->DriveType();
}

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    // A null directory name is resolved as ".", the host's current folder.
    const ResolvedPath path = ResolvePath(lpDirectoryName == nullptr ? "." : lpDirectoryName);
    if (path.kind == ResolvedPath::Kind::Invalid) return Fail(path.error);
    if (path.kind == ResolvedPath::Kind::VolumeFile || path.kind == ResolvedPath::Kind::Volume) {
        sim::Volume* volume = sim::TheMachine().FindVolume(path.letter);
        if (volume == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
        if (!volume->Space(freeToCaller, total, totalFree)) return Fail(ERROR_NOT_READY);
    } else if (path.kind == ResolvedPath::Kind::HostFile) {
        std::error_code ec;
        fs::path existing = path.host;
        // The walk climbs to the nearest existing ancestor, so a path that does not exist yet is
        // measured on the filesystem it would be created on. It stops at the root, whose parent is
        // itself.
        while (!fs::exists(existing, ec) && existing.has_parent_path() && existing != existing.parent_path()) {
            existing = existing.parent_path();
        }
        const fs::space_info space = fs::space(existing, ec);
        // A failure of fs::space is reported through its error code, which carries a host errno
        // value.
        if (ec) return Fail(ErrorFromErrno(ec.value()));
        freeToCaller = space.available;
        total = space.capacity;
        totalFree = space.free;
    } else {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (lpFreeBytesAvailableToCaller != nullptr) lpFreeBytesAvailableToCaller->QuadPart = freeToCaller;
    if (lpTotalNumberOfBytes != nullptr) lpTotalNumberOfBytes->QuadPart = total;
    if (lpTotalNumberOfFreeBytes != nullptr) lpTotalNumberOfFreeBytes->QuadPart = totalFree;
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
    std::error_code ec;
    // This is the host process's working folder, returned as the host spells it, not as a volume
    // path.
    const std::string folder = fs::current_path(ec).string();
    if (ec) {
        SetLastError(ErrorFromErrno(ec.value()));
        return 0;
    }
    const DWORD length = static_cast<DWORD>(folder.size());
    // The buffer length counts the NUL. For example, "/tmp/x" needs 7: with 6 the call returns 7,
    // and with 7 it copies the text and returns 6.
    if (lpBuffer == nullptr || nBufferLength < length + 1) return length + 1;
    std::memcpy(lpBuffer, folder.c_str(), length + 1);
    return length;
}
