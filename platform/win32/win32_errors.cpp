// The last error of each thread and the system texts of the error numbers.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/win32_internal.h"

namespace {

// Each thread keeps its own value, so a failure on one thread never replaces the code another
// thread is about to read. It starts at 0 (ERROR_SUCCESS) on every new thread.
thread_local DWORD t_lastError = 0;

// One row of the text table: an error number paired with its system text.
struct ErrorText {
    // This is stored as long, and FindErrorText casts it to DWORD before comparing it with the
    // number it looks up.
    long number;
    const char* text;   // without the line break every system text ends in
};

// The system texts of the error numbers the layer and the system can meet.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_INVALID_BLOCK, "The storage control block address is invalid."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_INVALID_ACCESS, "The access code is invalid."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_BAD_UNIT, "The system cannot find the device specified."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_BAD_COMMAND, "The device does not recognize the command."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
    {ERROR_SEEK, "The drive cannot locate a specific area or track on the disk."},
    {ERROR_NOT_DOS_DISK, "The specified disk or diskette cannot be accessed."},
    {ERROR_SECTOR_NOT_FOUND, "The drive cannot find the sector requested."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_DEV_NOT_EXIST, "The specified network resource or device is no longer available."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_ARGUMENTS, "One or more arguments are not correct."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NO_SUCH_DEVICE, "A device which does not exist was specified."},
    {ERROR_DEVICE_HARDWARE_ERROR, "The request failed due to a fatal device hardware error."},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address."},
    {ERROR_ARITHMETIC_OVERFLOW, "Arithmetic result exceeded 32 bits."},
    {ERROR_OPERATION_ABORTED,
     "The I/O operation has been aborted because of either a thread exit or an application request."},
    {ERROR_IO_INCOMPLETE, "Overlapped I/O event is not in a signaled state."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, "Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, "Invalid flags."},
    {ERROR_UNRECOGNIZED_VOLUME, "The volume does not contain a recognized file system.\r\n"
                                "Please make sure that all required file system drivers are loaded and that the "
                                "volume is not corrupted."},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer "
                         "valid."},
    {ERROR_MEDIA_CHANGED, "The media in the drive may have changed."},
    {ERROR_NO_MEDIA_IN_DRIVE, "No media in drive."},
    {ERROR_DLL_INIT_FAILED, "A dynamic link library (DLL) initialization routine failed."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_DEVICE_NOT_CONNECTED, "The device is not connected."},
    {ERROR_NOT_FOUND, "Element not found."},
    {ERROR_BAD_DEVICE, "The specified device name is invalid."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_INTERNAL_ERROR, "An internal error occurred."},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable."},
    {ERROR_DISK_CORRUPT, "The disk structure is corrupted and unreadable."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_INVALID_USER_BUFFER, "The supplied user buffer is not valid for the requested operation."},
    {ERROR_UNRECOGNIZED_MEDIA, "The disk media is not recognized. It may not be formatted."},
    {ERROR_NOT_ENOUGH_QUOTA, "Not enough quota is available to process this command."},
    {ERROR_DEVICE_NOT_AVAILABLE, "The device is not ready for use."},
};

// The table is searched from the top, so if a number were listed twice, the earlier row would win.
// A number not in the table gives nullptr, which FormatMessageA turns into ERROR_MR_MID_NOT_FOUND.
const char* FindErrorText(DWORD number) {
    for (const ErrorText& entry : kErrorTexts) {
        if (static_cast<DWORD>(entry.number) == number) return entry.text;
    }
    return nullptr;
}

}  // namespace

// Returns whatever SetLastError last stored on the calling thread, or 0 if it was never called
// there.
DWORD WINAPI GetLastError() { return t_lastError; }

// Any value is stored as given; no check is made that it is a known error number.
void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

// Only system texts are known; every one ends in CR LF. Inserts are left as they stand (the
// system always asks to ignore them). A width limit in the low flag bits is not applied.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    (void)dwLanguageId;
    (void)Arguments;
    // Exactly one source fills the message. FROM_STRING is tested before FROM_SYSTEM, so when both
    // flags are set, the caller's string is used.
    std::string message;
    if ((dwFlags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        // A string source needs a pointer; a null one fails before the buffer is looked at.
        if (lpSource == nullptr) return win32::detail::Fail(ERROR_INVALID_PARAMETER);
        message = static_cast<const char*>(lpSource);
    } else if ((dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) != 0) {
        // The id is looked up as is; the language and any facility bits are not stripped first.
        const char* text = FindErrorText(dwMessageId);
        if (text == nullptr) return win32::detail::Fail(ERROR_MR_MID_NOT_FOUND);
        // The table rows lack the line break, so it is added here. For example,
        // ERROR_FILE_NOT_FOUND gives the 42-character text plus CR LF, a 44-character message.
        message = std::string(text) + "\r\n";
    } else {
        // Neither source flag was given, so there is no text to format.
        return win32::detail::Fail(ERROR_INVALID_PARAMETER);
    }
    // This check comes after the text is found. A missing message id therefore reports
    // ERROR_MR_MID_NOT_FOUND even when the buffer pointer is also null.
    if (lpBuffer == nullptr) return win32::detail::Fail(ERROR_INVALID_PARAMETER);

    // The length excludes the terminating NUL. It is both what is copied before the NUL and what a
    // successful call returns.
    const DWORD length = static_cast<DWORD>(message.size());
    // In this mode nSize is a minimum allocation, not a capacity, and lpBuffer receives a pointer
    // rather than text.
    if ((dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        // lpBuffer is the address of the caller's pointer; the block is released by LocalFree.
        const SIZE_T bytes = std::max<SIZE_T>(length + 1, nSize);
        // The block is the larger of the message plus its NUL and nSize. The 44-character example
        // with nSize 0 gets 45 bytes; with nSize 100 it gets 100 bytes, the zero fill leaving the
        // tail as NULs.
        char* block = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, bytes));
        // On failure the caller's pointer is left untouched, so it must not be released.
        if (block == nullptr) return win32::detail::Fail(ERROR_NOT_ENOUGH_MEMORY);
        // The copy includes the NUL from c_str, so the block is a terminated string even when it
        // is exactly length + 1 bytes long.
        std::memcpy(block, message.c_str(), length + 1);
        *reinterpret_cast<char**>(lpBuffer) = block;
        // The returned count excludes the NUL, as in the caller-buffer case.
        return length;
    }
    // Here nSize is the capacity in characters, counting the NUL. The 44-character message needs
    // nSize of at least 45; with 44 the call fails and nothing is written.
    if (length + 1 > nSize) return win32::detail::Fail(ERROR_INSUFFICIENT_BUFFER);
    // The message and its NUL are copied in one step, so the buffer is never left without a
    // terminator.
    std::memcpy(lpBuffer, message.c_str(), length + 1);
    return length;
}
