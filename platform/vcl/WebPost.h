// TWebPost: an HTTP POST of form items to a server and path, returning the reply's body.
//
//   WebPost1->Agent = "WebPost";
//   WebPost1->Server = "www.korvane.example";     // or "https://host", "host:8080"
//   WebPost1->Action = "/file_compare.asp?FWNAME=" + name;
//   AnsiString reply = WebPost1->Execute();
//   if (WebPost1->Failed) ...                       // no answer, or not a 2xx status
//
// Execute is synchronous for its caller, but the main thread's queue (synchronized calls of
// worker threads) and the display keep being served while it waits; timers do not fire. It
// fails, without opening a socket, when the machine is off line; only http and https are spoken;
// the connection must stand within ConnectTimeoutMs (10 s) and the answer within TimeoutMs (30 s).
// A host in the machine's host map is reached at its loopback address.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Classes.h"

namespace Webpost {

// One form field of the post.
class TWebPostItem {
public:
    AnsiString Name;
    AnsiString Value;
};

class TWebPostItems {
public:
    TWebPostItem* Add();
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    VCL_READONLY_PROPERTY(TWebPostItems, int, Count, GetCount);
    TWebPostItem* operator[](int index) const;

private:
    std::vector<std::unique_ptr<TWebPostItem>> items_;
};

class TWebPost : public TComponent {
public:
    explicit TWebPost(TComponent* AOwner);
    ~TWebPost() override;

    AnsiString Server;              // host name, with "http://" or "https://" in front if wanted
    AnsiString Action;              // path and query, "/" in front
    int Port = 0;                   // 0: the scheme's own port
    AnsiString Agent = "WebPost";   // the User-Agent header
    unsigned ConnectTimeoutMs = 10000;
    unsigned TimeoutMs = 30000;
    TWebPostItems* const PostItems;

    // Posts and returns the reply's body; empty text when it failed.
    AnsiString Execute();

    // The outcome of the last Execute.
    bool GetFailed() const { return failed_; }
    int GetStatusCode() const { return status_; }
    AnsiString GetErrorText() const { return error_; }
    VCL_READONLY_PROPERTY(TWebPost, bool, Failed, GetFailed);
    VCL_READONLY_PROPERTY(TWebPost, int, StatusCode, GetStatusCode);
    VCL_READONLY_PROPERTY(TWebPost, AnsiString, ErrorText, GetErrorText);
    // The address the last Execute posted to.
    AnsiString GetUrl() const;

private:
    std::unique_ptr<TWebPostItems> items_;
    bool failed_ = false;
    int status_ = 0;
    AnsiString error_;
};

}  // namespace Webpost

using namespace Webpost;
