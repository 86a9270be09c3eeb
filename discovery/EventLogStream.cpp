// EventLogStream: a text stream whose bytes go straight to a file of the Win32 layer.
#include "discovery/EventLogStream.h"

// The stream starts with badbit set, so any output before a successful open fails at the stream
// and never reaches the buffer.
EventLogStream::EventLogStream() : std::ostream(nullptr) {
    rdbuf(&buffer_);
    setstate(std::ios_base::badbit);
}

EventLogStream::~EventLogStream() { close(); }

bool EventLogStream::open(const std::string& path) {
    close();
    buffer_.file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (buffer_.file == INVALID_HANDLE_VALUE) {
        setstate(std::ios_base::badbit);
        return false;
    }
    // Clears the badbit left by construction, an earlier close or a failed open.
    clear();
    return true;
}

bool EventLogStream::is_open() const { return buffer_.file != INVALID_HANDLE_VALUE; }

void EventLogStream::close() {
    if (buffer_.file == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(buffer_.file);
    CloseHandle(buffer_.file);
    buffer_.file = INVALID_HANDLE_VALUE;
    // Marks the stream bad again, so writes after closing are refused until the next open.
    setstate(std::ios_base::badbit);
}

EventLogStream::FileBuffer::int_type EventLogStream::FileBuffer::overflow(int_type c) {
    // An end-of-file argument only asks for a flush; nothing is buffered, so it succeeds without
    // writing.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize EventLogStream::FileBuffer::xsputn(const char* s, std::streamsize n) {
    if (file == INVALID_HANDLE_VALUE || n <= 0) return 0;
    DWORD written = 0;
    // A failed WriteFile returns 0, which the stream treats as a failed write and sets badbit.
    if (!WriteFile(file, s, static_cast<DWORD>(n), &written, nullptr)) return 0;
    return static_cast<std::streamsize>(written);
}

// Every write already went to WriteFile, so there is nothing to flush; -1 without a file makes
// flush() set badbit.
int EventLogStream::FileBuffer::sync() { return file == INVALID_HANDLE_VALUE ? -1 : 0; }
