/*
 * A loopback HTTP server on cpp-httplib whose listen loop runs on a thread of its own; every
 * handler first records its request under mutex_, then answers from settings the test made
 * beforehand. File transfers and the update reply can be stopped at a shared Hold: a handler that
 * reaches it marks `reached` and waits, WaitUntilHeld lets the test wait for that moment, and
 * Release lets every waiting handler go on. Routes are registered on server_ while the listen
 * thread runs; the destructor releases holds before stopping the server.
 */
#include "unittests/support/HttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>

#include "unittests/support/RealTime.h"

namespace testsupport {

// What holds replies back: a byte count after which file transfers wait, whether the update
// query waits, and whether the test has let them go.
struct HttpServer::Hold {
    std::mutex mutex;
    std::condition_variable changed;
    size_t filesAfter = SIZE_MAX;
    bool update = false;
    bool released = false;
    // Set by a handler as it starts waiting, cleared by HoldFilesAfter and HoldUpdateReply;
    // WaitUntilHeld waits for it.
    bool reached = false;

    // Waits while held; false once the server stops.
    void WaitReleased() {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        // Wakes WaitUntilHeld, which waits on the same condition for `reached`.
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    }
};

HttpServer::HttpServer() : server_(std::make_unique<httplib::Server>()), hold_(std::make_shared<Hold>()) {
    server_->Post("/file_compare.asp", [this](const httplib::Request& req, httplib::Response& res) {
        Record(&req);
        std::string body;
        int status;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body = updateBody_;
            status = updateStatus_;
        }
        bool held;
        {
            std::lock_guard<std::mutex> lock(hold_->mutex);
            held = hold_->update;
        }
        // Waits outside mutex_, so Record and SetUpdateReply of other requests go on meanwhile.
        if (held) hold_->WaitReleased();
        res.status = status;
        res.set_content(body, "text/html");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The start is awaited only when a port was bound.
    if (port_ > 0 && !test_support::WaitFor([this] { return server_->is_running(); }))
        ADD_FAILURE() << "the loopback HTTP server on " << Address() << " did not start listening within "
                      << test_support::BoundText(20);
}

HttpServer::~HttpServer() {
    // Handlers waiting at a hold must return first, or stopping the server and joining its thread
    // could wait on them.
    Release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string HttpServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

// Takes void* so that the header needs no httplib type.
void HttpServer::Record(const void* request) {
    const auto& req = *static_cast<const httplib::Request*>(request);
    Request r;
    r.method = req.method;
    r.target = req.target;
    r.userAgent = req.get_header_value("User-Agent");
    r.contentType = req.get_header_value("Content-Type");
    r.body = req.body;
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(std::move(r));
}

void HttpServer::SetUpdateReply(std::string body, int status) {
    std::lock_guard<std::mutex> lock(mutex_);
    updateBody_ = std::move(body);
    updateStatus_ = status;
}

void HttpServer::ServeFile(const std::string& path, std::string content, bool chunked, size_t slice) {
    // One shared copy of the content serves every request and outlives the handler's provider
    // lambdas.
    auto data = std::make_shared<const std::string>(std::move(content));
    // A copy of the shared pointer, so providers still running keep the Hold alive.
    auto hold = hold_;
    server_->Get(path, [this, data, chunked, slice, hold](const httplib::Request& req, httplib::Response& res) {
        Record(&req);
        // Hands out one slice per call, waiting at the hold once the transfer reaches it.
        auto provide = [data, slice, hold](size_t offset, httplib::DataSink& sink) {
            {
                std::unique_lock<std::mutex> lock(hold->mutex);
                // Decided under the lock and waited for after it, because WaitReleased takes the
                // same mutex. With filesAfter 1 MiB and 64 KiB slices, the slice at offset 1048576
                // is the first that waits.
                const bool waits = offset >= hold->filesAfter && !hold->released;
                lock.unlock();
                if (waits) hold->WaitReleased();
            }
            // The last slice is what remains: 100 KiB of content in 64 KiB slices goes out as 64
            // and 36 KiB.
            const size_t n = std::min(slice, data->size() - offset);
            if (!sink.write(data->data() + offset, n)) return false;
            return true;
        };
        if (chunked) {
            // Chunked calls carry no usable offset, so this counter tracks it; it steps 64 KiB per
            // call and the transfer ends once it reaches the size.
            auto sent = std::make_shared<size_t>(0);
            res.set_chunked_content_provider("application/octet-stream",
                                             [data, provide, sent](size_t, httplib::DataSink& sink) {
                                                 if (*sent >= data->size()) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 const size_t before = *sent;
                                                 *sent += std::min<size_t>(64 * 1024, data->size() - before);
                                                 return provide(before, sink);
                                             });
        } else {
            // httplib passes the offset of the bytes written so far.
            res.set_content_provider(data->size(), "application/octet-stream",
                                     [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                         return provide(offset, sink);
                                     });
        }
    });
}

void HttpServer::ServeShortFile(const std::string& path, std::string content, size_t sent) {
    auto data = std::make_shared<const std::string>(std::move(content));
    server_->Get(path, [this, data, sent](const httplib::Request& req, httplib::Response& res) {
        Record(&req);
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Returning false ends the transfer before the announced
                                     // length.
                                     if (offset >= sent) return false;  // the connection breaks
                                     // 16 KiB pieces cut at `sent`: with sent 40000 they are
                                     // 16384, 16384 and 7232 bytes.
                                     const size_t n = std::min<size_t>(16 * 1024, sent - offset);
                                     return sink.write(data->data() + offset, n);
                                 });
    });
}

void HttpServer::ServeStatus(const std::string& path, int status, const std::string& location) {
    server_->Get(path, [this, status, location](const httplib::Request& req, httplib::Response& res) {
        Record(&req);
        res.status = status;
        // A Location header only for a redirect the test named.
        if (!location.empty()) res.set_header("Location", location);
        res.set_content("status " + std::to_string(status), "text/plain");
    });
}

void HttpServer::HoldFilesAfter(size_t bytes) {
    std::lock_guard<std::mutex> lock(hold_->mutex);
    hold_->filesAfter = bytes;
    // Clearing both flags lets a new hold take effect after an earlier Release.
    hold_->released = false;
    hold_->reached = false;
}

void HttpServer::HoldUpdateReply() {
    std::lock_guard<std::mutex> lock(hold_->mutex);
    hold_->update = true;
    hold_->released = false;
    hold_->reached = false;
}

void HttpServer::Release() {
    std::lock_guard<std::mutex> lock(hold_->mutex);
    hold_->released = true;
    hold_->changed.notify_all();
}

bool HttpServer::WaitUntilHeld(double seconds) {
    std::unique_lock<std::mutex> lock(hold_->mutex);
    // True as soon as a handler has reached the hold; the bound is scaled by RealTimeBound.
    return hold_->changed.wait_for(lock, test_support::RealTimeBound(seconds), [&] { return hold_->reached; });
}

std::vector<HttpServer::Request> HttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string HttpServer::Pattern(size_t bytes) {
    std::string out(bytes, '\0');
    // An xorshift sequence from a fixed seed; each byte is the low byte of the next state, so
    // equal sizes give equal bytes.
    uint32_t x = 0x9E3779B9u;
    for (size_t i = 0; i < bytes; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}

}  // namespace testsupport
