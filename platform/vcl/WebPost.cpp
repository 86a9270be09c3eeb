/*
 * Builds the post's address from Server, Port and Action, form-encodes the items into one body and
 * runs the request on a worker thread while the calling thread waits in WaitServing. The worker
 * raises a done flag and wakes the main thread, which ends the wait. Status, error text and
 * failure are kept for the getters; the body is returned only on success.
 */
#include "platform/vcl/WebPost.h"

#include <atomic>
#include <thread>

#include "platform/vcl/HttpTransfer.h"
#include "platform/vcl/MessageLoop.h"

namespace Webpost {

TWebPostItem* TWebPostItems::Add() {
    items_.push_back(std::make_unique<TWebPostItem>());
    return items_.back().get();
}

TWebPostItem* TWebPostItems::operator[](int index) const {
    // Any index outside 0 to Count-1 throws instead of reading past the vector.
    if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + AnsiString(index) + ")");
    return items_[index].get();
}

TWebPost::TWebPost(TComponent* AOwner)
    : TComponent(AOwner), PostItems(new TWebPostItems), items_(PostItems) {}

TWebPost::~TWebPost() = default;

AnsiString TWebPost::GetUrl() const {
    std::string server = Server.str();
    std::string scheme = "http";
    const size_t sep = server.find("://");
    if (sep != std::string::npos) {
        scheme = server.substr(0, sep);
        server = server.substr(sep + 3);
    }
    while (!server.empty() && server.back() == '/') server.pop_back();
    if (Port != 0 && server.find(':') == std::string::npos) server += ":" + std::to_string(Port);
    std::string path = Action.str();
    if (path.empty() || path[0] != '/') path = "/" + path;
    return AnsiString(scheme + "://" + server + path);
}

AnsiString TWebPost::Execute() {
    failed_ = true;
    status_ = 0;
    error_ = "";
    vcl::http::Request request;
    request.url = GetUrl().str();
    request.post = true;
    request.agent = Agent.str();
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.timeoutMs = TimeoutMs;
    for (int i = 0; i < PostItems->Count; ++i) {
        const TWebPostItem* item = (*PostItems)[i];
        // Pairs are joined by '&' with none in front, so two items read "n1=v1&n2=v2".
        if (!request.postBody.empty()) request.postBody += '&';
        request.postBody += vcl::http::FormEncode(item->Name.str()) + "=" + vcl::http::FormEncode(item->Value.str());
    }
    std::string body;
    // Every chunk is appended to body; body is read only after the worker is joined.
    request.onData = [&body](const char* data, size_t size) {
        body.append(data, size);
        return true;
    };

    // The transfer runs on a worker; the main thread serves its queue and the display meanwhile.
    vcl::http::Result result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = vcl::http::Perform(request);
        // The flag is stored before the wake, so the woken wait sees it set.
        done.store(true);
        vcl::WakeMainThread();
    });
    vcl::http::WaitServing([&] { return done.load(); });
    // Joined before result is read, since the worker writes it.
    worker.join();

    status_ = static_cast<int>(result.status);
    error_ = result.error;
    failed_ = !result.ok;
    // On failure the text is empty even if part of a body arrived.
    return failed_ ? AnsiString() : AnsiString(body);
}

}  // namespace Webpost
