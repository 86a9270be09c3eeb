#include "toolbox/UpdateJob.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "shared/Registration.h"

namespace {

// The maker's server answers the update query and serves the download; the registration page
// lives on the same host.
constexpr const char* kUpdateHost = shared::kRegistrationHost;
constexpr const char* kQueryPath = "/file_compare.asp?FWNAME=";
constexpr const char* kUrlKey = "DownLoadURL=";
constexpr const char* kVersionKey = "Version=";
constexpr const char* kTerminator = "<br/>";
constexpr const char* kNothingOffered = "NULL";

// The download component's Tag after the user cancelled a download.
constexpr int kUserCancelTag = 1;

// The dotted numbers a version text begins with ("1.0.9" of "1.0.9 beta"); false when it does
// not begin with a digit. A number too large to hold stays at the largest value.
bool LeadingNumbers(const std::string& version, std::vector<unsigned long long>& numbers) {
    numbers.clear();
    size_t at = 0;
    while (at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])) != 0) {
        unsigned long long n = 0;
        for (; at < version.size() && std::isdigit(static_cast<unsigned char>(version[at])) != 0; ++at) {
            const unsigned digit = static_cast<unsigned>(version[at] - '0');
            n = n > (~0ull - digit) / 10 ? ~0ull : n * 10 + digit;
        }
        numbers.push_back(n);
        if (at + 1 < version.size() && version[at] == '.' &&
            std::isdigit(static_cast<unsigned char>(version[at + 1])) != 0)
            ++at;
        else
            break;
    }
    return !numbers.empty();
}

// Whether the dotted numbers of `a` are greater than those of `b`, number by number, a missing
// number counting as 0.
bool NewerNumbers(const std::vector<unsigned long long>& a, const std::vector<unsigned long long>& b) {
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const unsigned long long x = i < a.size() ? a[i] : 0;
        const unsigned long long y = i < b.size() ? b[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

// A version names the downloaded file (version + ".rar") in the download folder: it must not
// lead out of that folder or name something Windows could not hold.
bool SafeFileVersion(const std::string& version) {
    if (version.find("..") != std::string::npos) return false;
    for (const unsigned char c : version) {
        if (c < 0x20 || c == 0x7F) return false;
        switch (c) {
            case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
    }
    return true;
}

}  // namespace

void UpdateJob::Use(TWebPost* query, TWebCopy* download) {
    query_ = query;
    download_ = download;
}

void UpdateJob::Begin() { gate_.SetMode(bmUpdateCheck); }

UpdateJob::Answer UpdateJob::Ask(const AnsiString& firmwareName, const AnsiString& runningVersion) {
    url_ = "";
    version_ = "";
    query_->Server = kUpdateHost;
    query_->Action = AnsiString(kQueryPath) + AnsiString(shared::EncodeQueryValue(firmwareName.str()));
    const AnsiString reply = query_->Execute();
    if (query_->Failed) return Answer::NoServer;

    // The terminator is added behind the body for the address only: a version at the very end
    // of a body without one reads as empty.
    url_ = ExtractReplyValue(reply + kTerminator, kUrlKey, kTerminator);
    version_ = ExtractReplyValue(reply, kVersionKey, kTerminator);
    return Offers(url_, version_, runningVersion) ? Answer::NewVersion : Answer::NoUpdate;
}

bool UpdateJob::StartDownload(const AnsiString& folder) {
    bool folderReady = false;
    try {
        folderReady = DirectoryExists(folder) || ForceDirectories(folder);
    } catch (const Exception&) {
        folderReady = false;
    }
    if (!folderReady) return false;

    download_->Items->Clear();
    TWebCopyItem* item = download_->Items->Add();
    item->TargetDir = folder;
    item->TargetFilename = version_ + ".rar";
    item->URL = url_;
    download_->Tag = 0;
    downloading_ = true;
    closing_ = false;
    download_->ThreadExecute();
    return true;
}

void UpdateJob::UserCancelled() { download_->Tag = kUserCancelTag; }

bool UpdateJob::CancelForClose() {
    if (!downloading_) return false;
    closing_ = true;
    download_->Cancel();
    return true;
}

UpdateJob::Ending UpdateJob::DownloadEnded() {
    downloading_ = false;
    const bool closing = closing_;
    closing_ = false;
    if (download_->Tag == kUserCancelTag) return closing ? Ending::CancelledForClose : Ending::CancelledByUser;
    if (!download_->Failed && !download_->Cancelled) return Ending::Complete;
    return closing ? Ending::CancelledForClose : Ending::Failed;
}

void UpdateJob::End() {
    if (gate_.Mode() == bmUpdateCheck) gate_.SetMode(bmIdle);
}

AnsiString UpdateJob::ExtractReplyValue(const AnsiString& text, const AnsiString& key, const AnsiString& terminator) {
    const std::string& t = text.str();
    const std::string& k = key.str();
    const std::string& e = terminator.str();
    if (k.empty() || e.empty()) return "";
    const size_t at = t.find(k);
    if (at == std::string::npos) return "";
    const size_t start = at + k.size();
    const size_t end = t.find(e, start);
    if (end == std::string::npos) return "";
    return AnsiString(t.substr(start, end - start));
}

bool UpdateJob::Offers(const AnsiString& url, const AnsiString& version, const AnsiString& runningVersion) {
    const std::string& address = url.str();
    const std::string& offered = version.str();
    const std::string& running = runningVersion.str();
    if (address.empty() || address == kNothingOffered || !SafeFileVersion(offered)) return false;
    std::vector<unsigned long long> offeredNumbers, runningNumbers;
    if (LeadingNumbers(offered, offeredNumbers) && LeadingNumbers(running, runningNumbers))
        return NewerNumbers(offeredNumbers, runningNumbers);
    // A version without numbers: offered unless it holds the running version's text.
    return offered.find(running) == std::string::npos;
}
