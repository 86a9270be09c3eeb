// DiskDevice: message lists, the system error text and the exception convention shared by
// every operation.
#include <cstring>

#include "device/DiskDevice.h"

void DiskDevice::AddReplies(MessageList& replies, std::vector<std::string>& lines, int32_t colour) {
    for (const std::string& line : lines) replies.push_back(_MESSAGE_REPLY{AnsiString(line.c_str()), colour});
    lines.clear();
}

AnsiString DiskDevice::LastErrorText() {
    const DWORD error = GetLastError();
    char* message = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message), 0, nullptr);

    std::string text;
    if (length != 0 && message != nullptr) {
        text.assign(message, std::strlen(message));
        // System messages end in a line break; drop it, and only it.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    }
    if (message) LocalFree(message);
    // Reading the text leaves the thread's last error as it was.
    SetLastError(error);

    return AnsiString("Error Code : <") + IntToStr(static_cast<int>(error)) + AnsiString("> -- ") +
           AnsiString(text.c_str());
}

uint8_t DiskDevice::ReportException(MessageList& replies, const AnsiString& prefix, uint8_t result,
                                    std::exception_ptr exception) {
    // An operation that cannot even write its lines still returns its row.
    try {
        // The system error text first, before anything else can touch the thread's last error.
        const AnsiString systemText = LastErrorText();
        if (exception) {
            try {
                std::rethrow_exception(exception);
            } catch (const Exception& e) {
                LastError = _MESSAGE_REPLY{
                    prefix + " VCL Exception Error : " + e.ClassName() + " - " + e.Message, ReplyRed};
                replies.push_back(LastError);
            } catch (...) {
                // Any other exception gives only the line below.
            }
        }
        ErrorText = systemText;
        LastError = _MESSAGE_REPLY{prefix + " Exception Error : " + ErrorText, ReplyRed};
        replies.push_back(LastError);
    } catch (...) {
    }
    return result;
}
