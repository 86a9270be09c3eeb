/*
 * Performs one HTTP or HTTPS request through libcurl, following redirects itself, and offers
 * helpers to form-encode text, take the host from an address and wait while serving the message
 * loop. Perform first checks that the machine is on line. Then, for each hop, it parses the
 * address, builds a fresh easy handle with timeouts, a connect-to mapping, an optional POST body
 * and two callbacks, and runs it. OnWrite and OnProgress share that hop's Transfer record, which
 * lets the caller's onData and onProgress stop the transfer. Perform reads the record's flags
 * afterwards to choose the error.
 */
#include "platform/vcl/HttpTransfer.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/vcl/MessageLoop.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_network.h"

namespace vcl::http {

namespace {

// Hops are counted from 0, so the first request plus at most five followed redirects are made; a
// sixth redirect answer ends with "Too many redirections".
constexpr int kMaxRedirects = 5;

// curl_global_init must run once before any other libcurl call, so both Perform and HostOf call
// this first.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlParts {
    std::string scheme, host;
    long port = 0;
    bool valid = false;
};

UrlParts Parse(const std::string& url) {
    UrlParts parts;
    CURLU* u = curl_url();
    if (u == nullptr) return parts;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            parts.scheme = scheme;
            for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            parts.host = host;
            parts.valid = true;
            if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) parts.port = std::atol(port);
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return parts;
}

struct Transfer {
    const Request* request = nullptr;
    CURL* curl = nullptr;
    bool cancelled = false;
    bool dataRefused = false;
};

bool Success(long status) { return status >= 200 && status < 300; }

// Returning n tells libcurl that the bytes were taken. Returning 0 aborts the transfer with a
// write error, which Perform reports through dataRefused.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Only a 2xx answer's body is the caller's; a redirect's or an error page is dropped.
    if (!Success(status) || !t.request->onData) return n;
    if (!t.request->onData(data, n)) {
        t.dataRefused = true;
        return 0;
    }
    return n;
}

// An unknown total (0) reaches the caller as -1. A nonzero return aborts the transfer.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (!t.request->onProgress) return 0;
    if (!t.request->onProgress(static_cast<int64_t>(now), total > 0 ? static_cast<int64_t>(total) : -1)) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

}  // namespace

// On the main thread, each pass first runs posted work, then either waits on the queue or pumps
// display events and waits up to 0.05 s, so the interface keeps responding until done() holds.
void WaitServing(const std::function<bool()>& done) {
    if (!vcl::IsMainThread()) {
        // Nothing to serve here: sleep until the transfer's end is announced (WakeMainThread), or
        // a short time for an end that is not.
        while (!done()) vcl::SleepUntilWoken(done, 0.05);
        return;
    }
    while (!done()) {
        vcl::ProcessPosted();
        vcl::DisplayHook* display = vcl::GetDisplayHook();
        if (display == nullptr) {
            vcl::WaitServingQueue(done);
        } else {
            display->PumpEvents();
            if (!done()) display->WaitEvents(0.05);
        }
    }
}

// Unreserved characters pass through, a space becomes '+', and every other byte becomes %XY in
// uppercase hex. For example, "a b&" gives "a+b%26", and a multi-byte UTF-8 character gives one
// %XY per byte.
std::string FormEncode(const std::string& text) {
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string HostOf(const std::string& url) {
    GlobalInit();
    return Parse(url).host;
}

Result Perform(const Request& request) {
    GlobalInit();
    Result result;
    // Off line, nothing is sent: no name lookup, no socket.
    DWORD flags = 0;
    if (!InternetGetConnectedState(&flags, 0)) {
        result.error = "The computer is off line";
        return result;
    }
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        const UrlParts parts = Parse(url);
        if (!parts.valid) {
            result.error = "Invalid address: " + url;
            return result;
        }
        if (parts.scheme != "http" && parts.scheme != "https") {
            result.error = "Unsupported protocol: " + parts.scheme;
            return result;
        }
        // A new handle for each hop means that no option from the previous hop carries over.
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) {
            result.error = "The transfer cannot start";
            return result;
        }
        Transfer t;
        t.request = &request;
        t.curl = curl.get();
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.agent.c_str());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
        if (request.timeoutMs > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
        if (request.stallSeconds > 0) {
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.stallSeconds);
        }
        // The machine's name resolution: a mapped host connects to its loopback address.
        curl_slist* connectTo = nullptr;
        // The "host::address" entry sends connections for this host on any port to the mapped
        // address, while the request still names the original host.
        const std::string mapped = win32::network::MappedAddress(parts.host);
        if (!mapped.empty()) {
            const std::string entry = parts.host + "::" + mapped;
            connectTo = curl_slist_append(nullptr, entry.c_str());
            curl_easy_setopt(c, CURLOPT_CONNECT_TO, connectTo);
        }
        std::unique_ptr<curl_slist, void (*)(curl_slist*)> connectToOwner(connectTo, curl_slist_free_all);
        if (request.post) {
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // POSTFIELDS does not copy the body, so postBody must live through the perform call.
            // The explicit size lets bodies that contain zero bytes go out whole.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.postBody.c_str());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.postBody.size()));
        }
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

        const CURLcode code = curl_easy_perform(c);
        // The status is read before any early return, so cancelled or refused results still carry
        // the server's code.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        result.finalUrl = url;
        // These two checks come before the code check because either abort makes curl_easy_perform
        // return an error code, and the flags give the real reason.
        if (t.cancelled) {
            result.cancelled = true;
            result.error = "Cancelled";
            return result;
        }
        if (t.dataRefused) {
            result.error = "The data cannot be stored";
            return result;
        }
        if (code != CURLE_OK) {
            result.error = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
            return result;
        }
        const char* next = nullptr;
        const bool redirect = result.status >= 300 && result.status < 400;
        // A redirect answer to a POST, or one without a target, is not followed. It falls through
        // as not ok, for example "HTTP status 302".
        if (redirect && !request.post && curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next) == CURLE_OK &&
            next != nullptr) {
            if (hop >= kMaxRedirects) {
                result.error = "Too many redirections";
                return result;
            }
            url = next;
            continue;
        }
        // Only 2xx counts as success; a 404, for example, gives ok false and "HTTP status 404".
        result.ok = Success(result.status);
        if (!result.ok) result.error = "HTTP status " + std::to_string(result.status);
        return result;
    }
}

}  // namespace vcl::http
