// One HTTP transfer on libcurl, shared by TWebPost and TWebCopy: http and https only, the
// machine's on-line state checked before any socket opens, its host map honoured (a mapped name
// connects to its loopback address and port, the request still naming the host), bounded times,
// redirects of a GET followed (each hop checked and mapped the same way). Runs on the calling
// thread; the components call it from a worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vcl::http {

struct Request {
    std::string url;
    bool post = false;
    std::string postBody;            // application/x-www-form-urlencoded
    std::string agent;
    long connectTimeoutMs = 10000;   // name resolution and connection
    long timeoutMs = 0;              // the whole transfer; 0: none
    long stallSeconds = 0;           // fail when under one byte a second for this long; 0: never
    // The body of a 2xx answer as it arrives; false stops the transfer (an error).
    std::function<bool(const char* data, size_t size)> onData;
    // Bytes received so far and in all (-1 unknown); false cancels the transfer.
    std::function<bool(int64_t received, int64_t total)> onProgress;
};

struct Result {
    bool ok = false;                 // a complete transfer with a 2xx status
    bool cancelled = false;          // onProgress said stop
    long status = 0;                 // the last HTTP status, 0 when none arrived
    std::string error;               // what went wrong, for a dialog or a log
    std::string finalUrl;            // after redirects
};

Result Perform(const Request& request);

// Main thread: returns once `done` is true, serving the main thread's queue and the display
// meanwhile (a worker that synchronizes cannot stall; the window keeps drawing). Timers do not
// fire. Another thread just waits.
void WaitServing(const std::function<bool()>& done);

// "name=value&..." with both sides percent-encoded.
std::string FormEncode(const std::string& text);

// The host of an address ("www.korvane.example" of "http://www.korvane.example:81/x"), or "".
std::string HostOf(const std::string& url);

}  // namespace vcl::http
