// A loopback HTTP server for tests of the update query and the download: it listens on
// 127.0.0.1 at a port the system picks, answers the update query ("/file_compare.asp?FWNAME="
// and the firmware name, replied to with "DownLoadURL=...<br/>Version=...<br/>" or any body and
// status a test sets) and serves files in slices, and records every request it received.
//
//   testsupport::HttpServer server;
//   server.SetUpdateReply("DownLoadURL=http://www.korvane.example/files/1.0.9.rar<br/>Version=1.0.9<br/>");
//   server.ServeFile("/files/1.0.9.rar", testsupport::HttpServer::Pattern(5 << 20));
//   machine->MapHost("www.korvane.example", server.Address());
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

class HttpServer {
public:
    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "127.0.0.1:<port>", as a machine's host map takes it.
    std::string Address() const;

    // The answer to POST "/file_compare.asp" (any query): status and body.
    void SetUpdateReply(std::string body, int status = 200);
    // Serves `content` at GET `path` in slices of `slice` bytes, with its length announced, or
    // without (chunked transfer) when `chunked`.
    void ServeFile(const std::string& path, std::string content, bool chunked = false, size_t slice = 64 * 1024);
    // Serves `content` at GET `path` with its whole length announced, but closes the connection
    // once `sent` bytes have gone out (a broken transfer, a short file).
    void ServeShortFile(const std::string& path, std::string content, size_t sent);
    // Answers GET `path` with a status alone (404, 500, a 302 to `location`).
    void ServeStatus(const std::string& path, int status, const std::string& location = "");
    // Holds every reply after `bytes` of a file have gone out, until Release(); the transfer
    // then stands still, so that a test can act while it runs. Release lets it go on.
    void HoldFilesAfter(size_t bytes);
    void Release();
    // Blocks until a held transfer has reached its hold; false when it did not within `seconds` of
    // real time (longer in the sanitizer builds): a hang bound only.
    bool WaitUntilHeld(double seconds = 10);
    // Holds the update query's answer until Release() (a server that does not answer).
    void HoldUpdateReply();

    struct Request {
        std::string method, target, userAgent, body, contentType;
    };
    std::vector<Request> Requests() const;

    // Deterministic bytes of a given size, different at every offset of a slice.
    static std::string Pattern(size_t bytes);

private:
    struct Hold;
    void Record(const void* request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::string updateBody_;
    int updateStatus_ = 200;
    std::shared_ptr<Hold> hold_;
};

}  // namespace testsupport
