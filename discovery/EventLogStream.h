// An output text stream on a file opened through the Win32 layer, so that a log beside the
// executable meets the same file rules (and the same injected host-file faults) as every other
// file the system writes. Opening empties the file; each write goes to the file at once.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "platform/win32/win32.h"

class EventLogStream : public std::ostream {
public:
    EventLogStream();
    ~EventLogStream() override;
    EventLogStream(const EventLogStream&) = delete;
    EventLogStream& operator=(const EventLogStream&) = delete;

    // Opens (creating or emptying) the file at a Windows or host path; false when it cannot be
    // opened, the stream then writes nothing.
    bool open(const std::string& path);
    bool is_open() const;
    void close();

    // The line end of the stream: a Windows text file's carriage return and line feed.
    static constexpr const char* kLineEnd = "\r\n";

private:
    class FileBuffer : public std::streambuf {
    public:
        HANDLE file = INVALID_HANDLE_VALUE;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;
    };

    FileBuffer buffer_;
};
