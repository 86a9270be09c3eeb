// UpdateJob: one FW UPDATE check of the toolbox window, apart from the window. It asks the
// maker's server, with a drive's eight-character firmware name, whether a newer version of the
// toolbox exists, judges the reply, and downloads the offered file on the download component's
// own thread; it keeps the download's state (running, cancelled by the user, cancelled for a
// close) until its end. The window asks the user between the query and the download and shows
// the texts; the two web components are the window's (their events reach the window, which
// hands them to the job).
//
// The check holds the window's busy gate in update mode from Begin to End: while it runs no
// other action sends a drive command or starts a job, and a close request is held (a running
// download is cancelled for it).
//
// The server's reply is not trusted: a version is offered only when its dotted numbers are
// greater than the running program's, and a version that could name another place than a file
// of the download folder is refused. The download lands under a temporary name and takes its
// own only when complete (the download component's rule).
#pragma once

#include "platform/vcl/WebCopy.h"
#include "platform/vcl/WebPost.h"
#include "toolbox/BusyGate.h"

class UpdateJob {
public:
    // What the server said.
    enum class Answer {
        NoServer,    // the query failed: no connection, or a status other than 2xx
        NoUpdate,    // nothing newer is offered
        NewVersion,  // an update is offered: OfferedUrl, OfferedVersion
    };
    // How a download ended.
    enum class Ending {
        Complete,           // the file is there under its own name
        Failed,             // the transfer failed (its dialog says so)
        CancelledByUser,    // cancelled in the download's dialog
        CancelledForClose,  // cancelled because the window is closing
    };

    explicit UpdateJob(BusyGate& gate) : gate_(gate) {}
    UpdateJob(const UpdateJob&) = delete;
    UpdateJob& operator=(const UpdateJob&) = delete;

    // The web components the job drives: the query and the download.
    void Use(TWebPost* query, TWebCopy* download);

    // The check begins: the gate is busy in update mode.
    void Begin();
    // The query for `firmwareName` (sent encoded, so that no byte of it can change the query)
    // and what its reply offers against `runningVersion`. Serves the message loop while the
    // server answers.
    Answer Ask(const AnsiString& firmwareName, const AnsiString& runningVersion);
    const AnsiString& OfferedUrl() const { return url_; }
    const AnsiString& OfferedVersion() const { return version_; }

    // The download of the offered file into `folder` (made with its missing parents) as the
    // offered version + ".rar", on the download component's thread; its end reaches the main
    // thread through the component's done event (then DownloadEnded). False when the folder
    // cannot be made: nothing was sent.
    bool StartDownload(const AnsiString& folder);
    bool Downloading() const { return downloading_; }
    // The download's dialog reports the user's cancel.
    void UserCancelled();
    // A close request: the running download is cancelled, and its end says so. False when no
    // download runs.
    bool CancelForClose();
    // The download's end has reached the main thread: how it ended.
    Ending DownloadEnded();

    // The end of the check: the gate leaves update mode (another job's mode stays).
    void End();

    // The text between the first `key` and the next `terminator` after it; empty when either
    // is missing.
    static AnsiString ExtractReplyValue(const AnsiString& text, const AnsiString& key, const AnsiString& terminator);
    // Whether a reply's address and version offer an update to the running version.
    static bool Offers(const AnsiString& url, const AnsiString& version, const AnsiString& runningVersion);

private:
    BusyGate& gate_;
    TWebPost* query_ = nullptr;
    TWebCopy* download_ = nullptr;
    AnsiString url_;
    AnsiString version_;
    bool downloading_ = false;
    bool closing_ = false;
};
