// DiskDevice: buffer dumps and the power-off hook. A read/write test that finds bad data writes
// the read or write buffer to a dump file; with no folder given, the dumps go into the folder
// of the executable. The file is written through the platform's file functions, so a full disk
// or a failed write is reported, not taken for success.
#include <algorithm>

#include "device/DiskDevice.h"
#include "device/PathOpen.h"
#include "device/SectionHold.h"

namespace {

constexpr int32_t kWriteBuffer = 1;

// The executable's folder, without its final separator.
AnsiString ExecutableFolder() {
    char path[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0) return "";
    return ExcludeTrailingBackslash(ExtractFilePath(AnsiString(path)));
}

// Closes a file handle at the end of the scope.
class FileHold {
public:
    explicit FileHold(HANDLE handle) : handle_(handle) {}
    ~FileHold() { Close(); }
    void Close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    HANDLE handle_;
};

// Writes all `length` bytes or throws the file error.
void WriteAll(HANDLE file, const uint8_t* data, uint32_t length) {
    DWORD written = 0;
    const BOOL ok = WriteFile(file, data, length, &written, nullptr);
    if (!ok || written != length) {
        const DWORD error = ok ? static_cast<DWORD>(ERROR_DISK_FULL) : GetLastError();
        SetLastError(error);
        throw EInOutError(Format("I/O error %u", static_cast<unsigned>(error)), static_cast<int>(error));
    }
}

}  // namespace

uint8_t DiskDevice::SaveBuf(CRITICAL_SECTION* lock, MessageList& replies, int32_t buffer, const AnsiString& fileName,
                            uint32_t offset, uint32_t length, uint8_t overwrite, uint8_t timeStamp,
                            const AnsiString& baseFolder, const AnsiString& secondBaseFolder,
                            const AnsiString& subFolderText, uint8_t prefix) {
    const bool writeBuffer = buffer == kWriteBuffer;
    HANDLE file = INVALID_HANDLE_VALUE;
    try {
        // 1. The folder: the base folder when it exists, else the second one (the executable's
        //    folder when that is empty), each with the sub-folder text; made when missing.
        AnsiString folder;
        if (!baseFolder.Trim().IsEmpty() && DirectoryExists(baseFolder)) {
            folder = baseFolder + subFolderText + "\\";
        } else {
            const AnsiString second = secondBaseFolder.Trim().IsEmpty() ? ExecutableFolder() : secondBaseFolder;
            folder = second + subFolderText + "\\";
        }
        if (!DirectoryExists(folder)) CreateDir(folder);

        // 2-3. The file.
        AnsiString path;
        if (!fileName.Trim().IsEmpty()) {
            if (fileName.Pos(":") == 0) {
                path = prefix == 1 ? folder + subFolderText + "_" + fileName : folder + fileName;
            } else {
                path = prefix == 1 ? ExtractFileDir(fileName) + subFolderText + "_" + ExtractFileName(fileName)
                                   : fileName;
            }
        } else {
            const char* name = writeBuffer ? "_WBuf" : "_RBuf";
            path = folder + subFolderText + name +
                   (timeStamp == 1 ? AnsiString("_") + FormatDateTime("yyyymmddhhnnss", Now()) : AnsiString()) +
                   ".bin";
        }

        // 4. A new file, or the end of an existing one.
        file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           overwrite == 1 ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return ResultRow::SaveBufferDataOpenFileFailed;
        if (overwrite != 1) {
            LARGE_INTEGER zero;
            zero.QuadPart = 0;
            SetFilePointerEx(file, zero, nullptr, FILE_END);
        }
    } catch (...) {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return ReportException(replies, "DiskDevice-SaveBuf(R/W Buffer)");
    }

    // 5. The write, under the caller's lock; the file is closed and the lock left in every case.
    FileHold hold(file);
    try {
        SectionHold section(lock);
        const uint8_t* data = writeBuffer ? WBuf : RBuf;
        const uint32_t capacity = writeBuffer ? WBufSize : RBufSize;
        // The range stays inside the buffer.
        const uint32_t start = std::min(offset, capacity);
        const uint32_t count = std::min(length, capacity - start);
        if (data != nullptr && count != 0) WriteAll(file, data + start, count);
        hold.Close();
    } catch (const Exception&) {
        return ReportException(replies, writeBuffer ? "DiskDevice-SaveBuf(W Buffer)" : "DiskDevice-SaveBuf(R Buffer)",
                               writeBuffer ? 71 : 72);
    } catch (...) {
        return ReportException(replies, writeBuffer ? "DiskDevice-SaveBuf(W Buffer)" : "DiskDevice-SaveBuf(R Buffer)",
                               writeBuffer ? 71 : ResultRow::ExceptionOccur);
    }
    return ResultRow::ExecutionPass;
}

uint8_t DiskDevice::PowerOff(CRITICAL_SECTION* lock, MessageList& replies, uint16_t printerPort, int32_t argument) {
    (void)argument;  // a fixture would take it; this system only logs the port
    try {
        SectionHold section(lock);
        try {
            replies.clear();
            pathform::White(replies, AnsiString("Printer Port : ") + Format("0x%.4X", static_cast<unsigned>(printerPort)));
            return ResultRow::ExecutionPass;
        } catch (...) {
            pathform::Red(replies, "Power Off Occur Exception");
            return ResultRow::ExceptionOccur;
        }
    } catch (...) {
        return ResultRow::ExceptionOccur;
    }
}
