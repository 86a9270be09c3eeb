/*
 * Copies a list of items, each a URL and a target path, on one worker thread while a progress
 * dialog and events on the main thread report each file. ThreadExecute turns the items into plain
 * string jobs, builds a fresh dialog and starts the worker; Execute does the same and then waits
 * for the end. The worker writes each file to a ".part" file, renames it over the target on
 * success and deletes it otherwise. It reaches the component only through calls posted to the main
 * thread, which Progress, ItemFailed and Finished handle. Shared holds the cancel flag, the latest
 * counts and the owner pointer that the destructor clears, so that calls still queued then do
 * nothing.
 */
#include "platform/vcl/WebCopy.h"

#include <algorithm>
#include <cstdio>

#include "platform/vcl/Forms.h"
#include "platform/vcl/HttpTransfer.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/win32.h"

namespace Webcopy {

namespace {

// Seconds on the layer's performance counter.
double NowSeconds() {
    // The counter divided by its frequency gives seconds; only differences from Shared::started
    // are used, and a zero frequency yields 0 rather than a division by zero.
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart > 0 ? static_cast<double>(counter.QuadPart) / frequency.QuadPart : 0.0;
}

// Binary units with the precision falling by size: 1536 gives "1.5 KB", 3 × 1024 × 1024 gives
// "3.00 MB", 700 gives "700 bytes".
std::string Bytes(double n) {
    char text[32];
    if (n >= 1024.0 * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.2f GB", n / (1024.0 * 1024 * 1024));
    else if (n >= 1024.0 * 1024)
        std::snprintf(text, sizeof text, "%.2f MB", n / (1024.0 * 1024));
    else if (n >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KB", n / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f bytes", n);
    return text;
}

std::string Clock(double seconds) {
    // Rounds to the nearest second and treats negative input as zero: 3725.4 gives 3725 and
    // "01:02:05"; hours are not capped at two digits.
    const long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, (s / 60) % 60, s % 60);
    return text;
}

// A name that stays inside its folder: no separators, no drive, not "." or "..".
bool PlainFileName(const std::string& name) {
    // Rejects backslash, slash and colon, so "a/b" and "c:x" fail; an item failing this is
    // reported as "Invalid file name" without any file being created.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string::npos;
}

constexpr TColor kBarFill = 0x25B006;
constexpr TColor kBarFailed = 0x2B2BD8;
constexpr TColor kBarFrame = 0xBCBCBC;
constexpr TColor kBarBack = 0xE6E6E6;

}  // namespace

// What the worker and the main thread share. `owner` is read and cleared on the main thread only.
struct TWebCopy::Shared {
    // Cleared by the destructor; every posted call checks it first. Shared is held by shared_ptr
    // in the worker and in each posted call, so it outlives the component.
    TWebCopy* owner = nullptr;
    std::atomic<bool> cancel{false};
    // Index of the job the worker is on; received and total are reset per job, and a total of -1
    // means the size is not known yet.
    std::atomic<int> index{0};
    std::atomic<int64_t> received{0}, total{-1};
    // True while a progress call waits in the main thread's queue, so at most one is queued at a
    // time.
    std::atomic<bool> progressQueued{false};
    // Set on the main thread before the worker starts; elapsed times shown are measured from it.
    double started = 0;
};

// ---- the progress dialog ----

// A plain progress bar: a frame, a light track and the filled part.
class ProgressBar final : public TGraphicControl {
public:
    explicit ProgressBar(TComponent* owner) : TGraphicControl(owner) {}
    void SetFraction(double f) {
        // A fraction is kept within 0 to 1, and an unchanged value does not invalidate, so
        // repeated equal updates cause no repaint.
        f = std::clamp(f, 0.0, 1.0);
        if (f == fraction_) return;
        fraction_ = f;
        Invalidate();
    }
    double Fraction() const { return fraction_; }
    // A failed transfer: the part that arrived in red.
    void SetFailed(bool failed) {
        if (failed == failed_) return;
        failed_ = failed;
        Invalidate();
    }
    bool Failed() const { return failed_; }

protected:
    // The frame colour fills the whole control and the track is painted one pixel inside it; the
    // filled part's width is (width − 2) × fraction truncated, so at width 206 and 0.5 it spans
    // 102 pixels starting at x = 1.
    void Paint() override {
        Canvas->Brush->Style = bsSolid;
        Canvas->Brush->Color = kBarFrame;
        Canvas->FillRect(TRect(0, 0, width_, height_));
        Canvas->Brush->Color = kBarBack;
        Canvas->FillRect(TRect(1, 1, width_ - 1, height_ - 1));
        Canvas->Brush->Color = failed_ ? kBarFailed : kBarFill;
        Canvas->FillRect(TRect(1, 1, 1 + static_cast<int>((width_ - 2) * fraction_), height_ - 1));
    }

private:
    double fraction_ = 0;
    bool failed_ = false;
};

class TWebCopy::TProgressDialog final : public TForm {
public:
    // Every text comes from the component's Dlg properties read now, which is why ThreadExecute
    // builds a new dialog for each copy; positions are fixed pixels in a 420 × 236 client area.
    TProgressDialog(TWebCopy& copy) : TForm(nullptr), copy_(copy) {
        Name = "WebCopyDialog";
        Caption = copy.DlgCaption;
        BorderStyle = bsDialog;
        Position = poScreenCenter;
        FormStyle = copy.DialogOnTop ? fsStayOnTop : fsNormal;
        ClientWidth = 420;
        ClientHeight = 236;
        lbAction = Line("lbAction", 12);
        lbRoute = Line("lbRoute", 32);
        lbFile = Line("lbFile", 58);
        lbProgress = Line("lbProgress", 82);
        lbProgress->Caption = copy.DlgProgress;
        bar = new ProgressBar(this);
        bar->Name = "pbProgress";
        bar->Parent = this;
        bar->SetBounds(150, 82, 206, 15);
        lbPercent = Line("lbPercent", 82);
        lbPercent->Left = 364;
        lbBytes = Line("lbBytes", 100);
        lbBytes->Left = 150;
        lbRate = Line("lbRate", 126);
        lbTimeLeft = Line("lbTimeLeft", 146);
        lbElapsed = Line("lbElapsed", 166);
        btnOpenFile = Button("btnOpenFile", copy.DlgOpenFile, 12);
        btnOpenFolder = Button("btnOpenFolder", copy.DlgOpenFolder, 112);
        btnCancel = Button("btnCancel", copy.DlgCancel, 316);
        btnOpenFile->Visible = false;
        btnOpenFolder->Visible = false;
        // While the copy is Busy the button cancels rather than closes; Finished later hides the
        // dialog after a cancel.
        btnCancel->OnClick = [this](TObject*) {
            if (copy_.Busy)
                copy_.Cancel();
            else
                Hide();
        };
        btnOpenFile->OnClick = [this](TObject*) { Open(target_); };
        btnOpenFolder->OnClick = [this](TObject*) { Open(folder_); };
        // The window's close box cancels a running copy, as the button does.
        OnCloseQuery = [this](TObject*, bool&) {
            if (copy_.Busy) copy_.Cancel();
        };
    }

    // Also sets the paths the two open buttons use and resets the counters through ShowProgress(0,
    // -1, 0), which shows no percent and "-" for rate and time left.
    void ShowFile(int index, int count, const TWebCopyItem& item) {
        failed_ = false;
        lbAction->Font->Color = clWindowText;
        target_ = item.TargetPath();
        folder_ = item.TargetDir;
        const AnsiString verb = item.Protocol == wpHttpUpload ? copy_.DlgUploading
                                : item.Protocol == wpFile     ? copy_.DlgCopying
                                                              : copy_.DlgDownloading;
        lbAction->Caption = verb + " " + item.TargetFilename;
        AnsiString route;
        if (copy_.ShowServer) route = copy_.DlgFrom + " " + AnsiString(vcl::http::HostOf(item.URL.str())) + " ";
        lbRoute->Caption = route + copy_.DlgTo + " " + item.TargetDir;
        // Progress compares lbFile's caption against this exact text to notice that the worker has
        // moved to another item.
        lbFile->Caption = copy_.DlgFile + " " + AnsiString(index + 1) + " " + copy_.DlgOf + " " + AnsiString(count);
        ShowProgress(0, -1, 0);
    }

    void ShowProgress(int64_t received, int64_t total, double seconds) {
        // Bytes per second since the copy started. With 1 MB received after 4 s the rate is 262144
        // B/s; with a total of 3 MB the time left is 2 MB / rate = 8 s, shown as "00:00:08". A
        // total of 0 or less leaves the bar empty and the percent blank.
        const double rate = seconds > 0 ? received / seconds : 0;
        bar->SetFraction(total > 0 ? static_cast<double>(received) / total : 0);
        // Integer percent, truncated: 512 of 2048 gives 25.
        lbPercent->Caption = total > 0 ? AnsiString(static_cast<int>(received * 100 / total)) + " %" : AnsiString("");
        lbBytes->Caption = AnsiString(Bytes(static_cast<double>(received))) +
                           (total > 0 ? " " + copy_.DlgOf + " " + AnsiString(Bytes(static_cast<double>(total)))
                                      : AnsiString(""));
        lbRate->Caption = copy_.DlgTransferRate + " " + (rate > 0 ? AnsiString(Bytes(rate)) + "/s" : AnsiString("-"));
        const bool knowsLeft = rate > 0 && total > 0;
        lbTimeLeft->Caption = copy_.DlgTimeLeft + " " +
                              (knowsLeft ? AnsiString(Clock((total - received) / rate)) : AnsiString("-"));
        lbElapsed->Caption = copy_.DlgElapsedTime + " " + AnsiString(Clock(seconds));
    }

    void ShowCompleted() {
        // Appends to the action text already shown, so it expects ShowFile to have run for this
        // file.
        lbAction->Caption = lbAction->Caption + " " + copy_.DlgCompleted;
        bar->SetFraction(1);
        lbPercent->Caption = "100 %";
        lbTimeLeft->Caption = copy_.DlgTimeLeft + " " + AnsiString(Clock(0));
        btnCancel->Caption = copy_.DlgClose;
        btnOpenFile->Visible = copy_.ShowOpenFile;
        btnOpenFolder->Visible = copy_.ShowOpenFolder;
    }

    // A failed file never looks complete: the bar shows in red what arrived of it, and nothing
    // when all of it arrived but it could not be stored. The dialog says so in its own words
    // (the transfer's own error text goes to OnCopyError), and no time is left to wait for.
    void ShowError() {
        // A full bar means the whole body arrived, so the failure was in storing it.
        if (bar->Fraction() >= 1.0) {
            bar->SetFraction(0);
            lbPercent->Caption = "";
        }
        bar->SetFailed(true);
        failed_ = true;
        lbAction->Caption = lbAction->Caption + " " + copy_.DlgFailed;
        lbAction->Font->Color = clRed;
        lbTimeLeft->Caption = copy_.DlgTimeLeft + " -";
        btnCancel->Caption = copy_.DlgClose;
    }
    bool Failed() const { return failed_; }

    TLabel *lbAction, *lbRoute, *lbFile, *lbProgress, *lbPercent, *lbBytes, *lbRate, *lbTimeLeft, *lbElapsed;
    ProgressBar* bar;
    TButton *btnOpenFile, *btnOpenFolder, *btnCancel;

private:
    // Every label starts at left 12 with the given top and a 12-pixel Segoe UI font; callers move
    // the few that sit elsewhere.
    TLabel* Line(const char* name, int top) {
        auto* label = new TLabel(this);
        label->Name = name;
        label->Parent = this;
        label->SetBounds(12, top, 0, 0);
        label->Font->Name = "Segoe UI";
        label->Font->Height = -12;
        label->Font->Color = clWindowText;
        label->Transparent = true;
        return label;
    }
    // All buttons share one row at top 198 and one size; only the left edge differs.
    TButton* Button(const char* name, const AnsiString& caption, int left) {
        auto* button = new TButton(this);
        button->Name = name;
        button->Parent = this;
        button->Caption = caption;
        button->SetBounds(left, 198, 92, 26);
        return button;
    }
    void Open(const AnsiString& path) { ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL); }

    TWebCopy& copy_;
    AnsiString target_, folder_;
    bool failed_ = false;
};

// ---- items ----

AnsiString TWebCopyItem::TargetPath() const {
    // A backslash is added unless the folder is empty or already ends in a separator: "C:\dl" and
    // "a.zip" give "C:\dl\a.zip", an empty folder gives just "a.zip".
    const std::string dir = TargetDir.str();
    const bool separated = !dir.empty() && (dir.back() == '\\' || dir.back() == '/');
    return AnsiString(dir + (separated || dir.empty() ? "" : "\\") + TargetFilename.str());
}

TWebCopyItem* TWebCopyItems::Add() {
    // Items are held by unique_ptr, so the returned pointer stays valid as more items are added.
    items_.push_back(std::make_unique<TWebCopyItem>());
    return items_.back().get();
}

TWebCopyItem* TWebCopyItems::operator[](int index) const {
    // An index outside 0 to Count − 1 throws EListError carrying the index.
    if (index < 0 || index >= GetCount()) throw EListError("List index out of bounds (" + AnsiString(index) + ")");
    return items_[index].get();
}

// ---- the copy ----

TWebCopy::TWebCopy(TComponent* AOwner) : TComponent(AOwner), Items(new TWebCopyItems), items_(Items) {}

// Clearing owner first makes any call the worker still posts a no-op; cancel stops the worker
// before its next item and makes its progress callback return false. The join then waits for the
// thread, and Finished never runs for this copy.
TWebCopy::~TWebCopy() {
    if (shared_) {
        shared_->owner = nullptr;
        shared_->cancel = true;
    }
    if (worker_.joinable()) worker_.join();
    delete dialog_;
}

// Returns the dialog only while it is visible.
Forms::TForm* TWebCopy::Dialog() const { return dialog_ != nullptr && dialog_->Visible ? dialog_ : nullptr; }

void TWebCopy::ThreadExecute() {
    // A second call during a copy is ignored; a worker that ended but was not joined is joined
    // before a new one replaces it.
    if (running_) return;
    if (worker_.joinable()) worker_.join();
    running_ = true;
    failed_ = cancelled_ = false;
    lastError_ = "";
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    shared_->started = NowSeconds();

    struct Job {
        std::string url, target, temporary;
        bool nameOk;
    };
    std::vector<Job> jobs;
    // The jobs copy everything the worker needs as strings, so the worker never reads Items; each
    // item's size and copied flag are reset here and set again only on success.
    for (int i = 0; i < Items->Count; ++i) {
        TWebCopyItem& item = *(*Items)[i];
        item.FileSize = 0;
        item.Copied = false;
        const std::string target = item.TargetPath().str();
        jobs.push_back({item.URL.str(), target, target + ".part", PlainFileName(item.TargetFilename.str())});
    }
    // A fresh dialog for every copy, with the texts as they are now.
    delete dialog_;
    dialog_ = nullptr;
    if (ShowDialog) {
        dialog_ = new TProgressDialog(*this);
        // Modal to the program's forms while it is shown, as a modal dialog is.
        dialog_->ModalWhileShown = true;
        // With no items the dialog shows its initial texts and the worker posts only Finished.
        if (Items->Count > 0) dialog_->ShowFile(0, Items->Count, *(*Items)[0]);
        dialog_->Show();
    }

    vcl::http::Request base;
    base.agent = Agent.str();
    base.connectTimeoutMs = ConnectTimeoutMs;
    base.stallSeconds = StallSeconds;
    auto shared = shared_;
    // jobs, base and the shared state are captured by value, so the thread depends on nothing that
    // the main thread may change or free.
    worker_ = std::thread([shared, jobs, base] {
        auto post = [shared](std::function<void(TWebCopy&)> call) {
            vcl::PostToMainThread([shared, call] {
                if (shared->owner != nullptr) call(*shared->owner);
            });
        };
        // Cancellation is checked between items; the current item stops only through the progress
        // callback.
        for (size_t i = 0; i < jobs.size() && !shared->cancel; ++i) {
            const Job& job = jobs[i];
            const int index = static_cast<int>(i);
            shared->index = index;
            shared->received = 0;
            shared->total = -1;
            if (!job.nameOk) {
                post([index](TWebCopy& c) { c.ItemFailed(index, "Invalid file name"); });
                continue;
            }
            // CREATE_ALWAYS replaces a leftover ".part" from an earlier run; share mode 0 keeps
            // others from opening it while it is written.
            HANDLE file = CreateFileA(job.temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                const std::string message = "Cannot create " + job.temporary;
                post([index, message](TWebCopy& c) { c.ItemFailed(index, message); });
                continue;
            }
            vcl::http::Request request = base;
            request.url = job.url;
            int64_t written = 0;
            // A short or failed write returns false; written counts only bytes actually stored and
            // is read after Perform returns.
            request.onData = [file, &written](const char* data, size_t size) {
                DWORD done = 0;
                if (!WriteFile(file, data, static_cast<DWORD>(size), &done, nullptr) || done != size) return false;
                written += static_cast<int64_t>(size);
                return true;
            };
            // The progress counts the bytes of the file alone: the body of an answer that is not
            // 2xx (an error page) is no part of it.
            request.onProgress = [shared, index, post, &written](int64_t, int64_t total) {
                const int64_t received = written;
                shared->received = received;
                shared->total = total;
                // One progress call waits in the queue at most; it reads the latest values.
                if (received > 0 && !shared->progressQueued.exchange(true))
                    post([index](TWebCopy& c) {
                        // Clearing the flag before reading lets the next progress call queue again
                        // without losing the newest counts.
                        c.shared_->progressQueued = false;
                        c.Progress(index, c.shared_->received, c.shared_->total, NowSeconds() - c.shared_->started);
                    });
                return !shared->cancel.load();
            };
            const vcl::http::Result result = vcl::http::Perform(request);
            CloseHandle(file);
            bool complete = result.ok;
            std::string message = result.error;
            // The file reaches its target name only once the transfer succeeded, replacing an
            // existing file; a failed transfer or rename deletes the ".part" file.
            if (complete && !MoveFileExA(job.temporary.c_str(), job.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                complete = false;
                message = "Cannot store " + job.target;
            }
            if (!complete) DeleteFileA(job.temporary.c_str());
            if (complete) {
                // Reporting received = total = written brings the bar to 100 % for this item
                // before the next one starts.
                post([index, written](TWebCopy& c) {
                    TWebCopyItem& item = *(*c.Items)[index];
                    item.FileSize = written;
                    item.Copied = true;
                    c.Progress(index, written, written, NowSeconds() - c.shared_->started);
                });
            } else if (!result.cancelled) {
                post([index, message](TWebCopy& c) { c.ItemFailed(index, message); });
            }
        }
        // Posted after the loop in every case, including after a cancel, so running_ is cleared
        // and OnCopyDone fires.
        post([](TWebCopy& c) { c.Finished(); });
    });
}

void TWebCopy::Execute() {
    ThreadExecute();
    // The predicate becomes true once Finished has cleared running_.
    vcl::http::WaitServing([this] { return !running_; });
}

void TWebCopy::Cancel() {
    // Does nothing when no copy runs or a cancel is already pending; the disabled button is
    // enabled again by Finished.
    if (!running_ || shared_->cancel) return;
    shared_->cancel = true;
    cancelled_ = true;
    if (dialog_ != nullptr) dialog_->btnCancel->Enabled = false;
    if (OnCopyCancel) OnCopyCancel(this);
}

void TWebCopy::Progress(int index, int64_t received, int64_t total, double seconds) {
    // Drops calls for items beyond the current count.
    if (index >= Items->Count) return;
    if (dialog_ != nullptr) {
        if (dialog_->lbFile->Caption != DlgFile + " " + AnsiString(index + 1) + " " + DlgOf + " " + AnsiString(Items->Count))
            dialog_->ShowFile(index, Items->Count, *(*Items)[index]);
        // A file shown as failed keeps that look.
        if (!dialog_->Failed()) dialog_->ShowProgress(received, total, seconds);
    }
    if (OnCopyProgress) OnCopyProgress(this, index, received, total);
}

void TWebCopy::ItemFailed(int index, const AnsiString& message) {
    // failed_ stays set for the rest of the run, so Finished will not show the dialog as
    // completed; lastError_ keeps only the latest message.
    failed_ = true;
    lastError_ = message;
    if (dialog_ != nullptr) dialog_->ShowError();
    if (OnCopyError) OnCopyError(this, index, message);
}

void TWebCopy::Finished() {
    // Finished is the worker's last post, so this join waits at most for the thread to return.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    if (dialog_ != nullptr) {
        dialog_->btnCancel->Enabled = true;
        // A cancelled copy hides the dialog, a failed one keeps its error look, and only a copy
        // with no failure shows as completed.
        if (cancelled_)
            dialog_->Hide();
        else if (!failed_)
            dialog_->ShowCompleted();
    }
    if (OnCopyDone) OnCopyDone(this);
}

}  // namespace Webcopy
