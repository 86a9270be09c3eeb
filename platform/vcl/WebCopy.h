// TWebCopy: downloads a list of files over HTTP on a thread of its own, with a progress dialog.
//
//   WebCopy1->Items->Clear();
//   TWebCopyItem* item = WebCopy1->Items->Add();
//   item->URL = url;
//   item->TargetDir = folder;                       // "C:\...\download"
//   item->TargetFilename = version + ".rar";
//   WebCopy1->OnCopyCancel = ...;                    // the user pressed Cancel
//   WebCopy1->OnCopyDone = ...;                      // the transfer ended, whatever its outcome
//   WebCopy1->ThreadExecute();                       // returns at once
//
// Each file arrives under a temporary name beside its target ("<name>.part") and takes its own
// name only after a complete transfer with a 2xx status, replacing an older file of that name;
// a failed or cancelled transfer leaves nothing under the file's name and removes the temporary
// one. Only http and https are copied; off line nothing is sent; the connection must stand within
// 10 s and a transfer that receives nothing for 30 s fails. A host in the machine's host map is
// reached at its loopback address.
//
// Every event runs on the main thread: OnCopyProgress as data arrive, OnCopyError for a file
// that failed with the transfer's own message (the dialog says "failed" in its own words, keeps
// in red what arrived and clears the time left), OnCopyCancel at once when the user cancels
// (or Cancel() is called), and OnCopyDone once the thread has ended. Failed and Cancelled tell,
// in OnCopyDone, how the copy ended. The dialog (ShowDialog) stays on top (DialogOnTop), shows the
// file, the progress, the rate, the time left and the time spent; once the copy is complete it
// says so and offers to open the file or its folder, its button reading "Close".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/Classes.h"

namespace Forms {
class TForm;
}

namespace Webcopy {

enum TWebCopyProtocol { wpHttp, wpFtp, wpFile, wpHttpUpload };

class TWebCopyItem {
public:
    AnsiString URL;
    AnsiString TargetDir;
    AnsiString TargetFilename;
    TWebCopyProtocol Protocol = wpHttp;
    // After the copy: the bytes that arrived, and whether the file is complete under its name.
    int64_t FileSize = 0;
    bool Copied = false;
    // The target's full name: TargetDir, a backslash unless it ends with one, TargetFilename.
    AnsiString TargetPath() const;
};

class TWebCopyItems {
public:
    TWebCopyItem* Add();
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    VCL_READONLY_PROPERTY(TWebCopyItems, int, Count, GetCount);
    TWebCopyItem* operator[](int index) const;

private:
    std::vector<std::unique_ptr<TWebCopyItem>> items_;
};

using TCopyProgressEvent = std::function<void(TObject* Sender, int FileIndex, int64_t Size, int64_t TotSize)>;
using TCopyErrorEvent = std::function<void(TObject* Sender, int FileIndex, const AnsiString& Message)>;

class TWebCopy : public TComponent {
public:
    explicit TWebCopy(TComponent* AOwner);
    // A copy still running is cancelled and waited for; none of its events runs afterwards.
    ~TWebCopy() override;

    TWebCopyItems* const Items;
    AnsiString Agent = "WebCopy";
    bool ShowDialog = true;
    bool DialogOnTop = true;
    bool ShowServer = true;
    bool ShowOpenFile = true;
    bool ShowOpenFolder = true;
    bool FTPPassive = true;
    unsigned ConnectTimeoutMs = 10000;
    unsigned StallSeconds = 30;

    // The dialog's texts.
    AnsiString DlgCaption = "Downloading";
    AnsiString DlgCancel = "Cancel";
    AnsiString DlgCompleted = "completed";
    AnsiString DlgFailed = "failed";
    AnsiString DlgClose = "Close";
    AnsiString DlgFile = "File :";
    AnsiString DlgOf = "of";
    AnsiString DlgFrom = "from";
    AnsiString DlgTo = "to";
    AnsiString DlgProgress = "Progress :";
    AnsiString DlgTransferRate = "Transfer rate :";
    AnsiString DlgTimeLeft = "Estimated time left :";
    AnsiString DlgElapsedTime = "Elapsed time :";
    AnsiString DlgCopying = "Copying";
    AnsiString DlgDownloading = "Downloading";
    AnsiString DlgUploading = "Uploading";
    AnsiString DlgOpenFile = "Open file";
    AnsiString DlgOpenFolder = "Open folder";

    // Starts the copy of every item on the component's thread and returns; nothing happens
    // while a copy runs already.
    void ThreadExecute();
    // Copies and returns when done, serving the main thread's queue and the display meanwhile.
    void Execute();
    // Cancels the running copy as the dialog's Cancel button does.
    void Cancel();
    bool GetBusy() const { return running_; }
    bool GetFailed() const { return failed_; }
    bool GetCancelled() const { return cancelled_; }
    AnsiString GetLastError() const { return lastError_; }
    VCL_READONLY_PROPERTY(TWebCopy, bool, Busy, GetBusy);
    VCL_READONLY_PROPERTY(TWebCopy, bool, Failed, GetFailed);
    VCL_READONLY_PROPERTY(TWebCopy, bool, Cancelled, GetCancelled);
    VCL_READONLY_PROPERTY(TWebCopy, AnsiString, LastError, GetLastError);

    TCopyProgressEvent OnCopyProgress;
    TCopyErrorEvent OnCopyError;
    TNotifyEvent OnCopyCancel;
    TNotifyEvent OnCopyDone;

    // The progress dialog while it is shown (null otherwise); for tests and the display.
    Forms::TForm* Dialog() const;

    struct Shared;
    class TProgressDialog;

private:
    void Progress(int index, int64_t received, int64_t total, double seconds);
    void ItemFailed(int index, const AnsiString& message);
    void Finished();

    std::unique_ptr<TWebCopyItems> items_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    bool running_ = false;
    bool failed_ = false;
    bool cancelled_ = false;
    AnsiString lastError_;
    TProgressDialog* dialog_ = nullptr;
};

}  // namespace Webcopy

using namespace Webcopy;
