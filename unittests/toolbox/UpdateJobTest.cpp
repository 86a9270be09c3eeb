// The update job without a window, against a loopback server reached through the machine's host
// map: which replies offer an update, the query it sends, its hold on the busy gate, and how each
// download ends (complete, failed, cancelled by the user, cancelled for a close, a folder that
// cannot be made).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "toolbox/UpdateJob.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/TempFolder.h"
#include "unittests/support/Headless.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kJobHost = "www.korvane.example";

std::string JobReply(const std::string& url, const std::string& version) {
    return "DownLoadURL=" + url + "<br/>Version=" + version + "<br/>";
}

class UpdateJobTest : public ::testing::Test {
protected:
    UpdateJobTest() {
        job_.Use(query_.get(), download_.get());
        download_->ShowDialog = false;
        download_->OnCopyCancel = [this](TObject*) { job_.UserCancelled(); };
        download_->OnCopyDone = [this](TObject*) {
            ending_ = job_.DownloadEnded();
            ended_ = true;
        };
    }
    // The download ends before its folder goes.
    ~UpdateJobTest() override { download_.reset(); }

    // The folder the job downloads into, named as the window names it (a Windows-style path).
    AnsiString Folder() const { return AnsiString(root_.string() + "\\download"); }
    fs::path Downloaded(const std::string& name) const { return root_ / "download" / name; }

    // Asks for an offer of `version` at the server's file `path`; true when it is offered.
    bool Offered(const std::string& path, const std::string& version) {
        server_.SetUpdateReply(JobReply(std::string("http://") + kJobHost + path, version));
        return job_.Ask("KS3A0256", "1.0.8") == UpdateJob::Answer::NewVersion;
    }
    UpdateJob::Ending RunToEnd() {
        vcl::WaitServingQueue([this] { return ended_; });
        return ending_;
    }

    testsupport::HttpServer server_;
    sim::ScopedMachine machine_{sim::MachineBuilder().Host(kJobHost, server_.Address()).Build()};
    BusyGate gate_;
    UpdateJob job_{gate_};
    std::unique_ptr<TWebPost> query_ = std::make_unique<TWebPost>(nullptr);
    std::unique_ptr<TWebCopy> download_ = std::make_unique<TWebCopy>(nullptr);
    test_support::TempFolder scratch_{"updatejob"};
    fs::path root_ = scratch_.Path();
    bool ended_ = false;
    UpdateJob::Ending ending_ = UpdateJob::Ending::Failed;
};

// Whether an address and a version offer an update to 1.0.8.
TEST(UpdateJobOffers, AddressesAndVersions) {
    const struct {
        const char *url, *version;
        bool offered;
    } cases[] = {
        {"x", "1.0.9", true},
        {"x", "11.0.8", true},  // eleven, not one
        {"x", "1.1", true},
        {"x", "1.0.8.1", true},
        {"x", "99999999999999999999999.0", true},  // a number too large to hold is the largest
        {"x", "", true},                           // no version: offered, as ".rar"
        {"x", "beta", true},                       // no numbers and not the running version's text
        {"x", "build 1.0.8", false},               // no leading number, holds the running version
        {"x", "1.0.8", false},
        {"x", "1.0.8.0", false},
        {"x", "1.0.8 beta", false},
        {"x", "1.0.7", false},
        {"x", "0.9.9", false},
        {"NULL", "1.0.9", false},
        {"", "1.0.9", false},
        {"x", "../1.0.9", false},  // would lead out of the download folder
        {"x", "2.0\\..\\evil", false},
        {"x", "C:2.0", false},
        {"x", "2.0/x", false},
        {"x", "2.0\x01", false},
        {"x", "2.0?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateJob::Offers(c.url, c.version, "1.0.8"), c.offered) << c.url << " " << c.version;
}

// The query: a POST naming the firmware name encoded; the offer's address and version as the
// reply gives them; a failing status, or no server, is NoServer.
TEST_F(UpdateJobTest, TheQueryAndItsAnswers) {
    server_.SetUpdateReply("Other=1<br/>DownLoadURL=http://h/f.rar<br/>Version=1.0.9<br/>");
    EXPECT_EQ(job_.Ask("KS3A 0&56", "1.0.8"), UpdateJob::Answer::NewVersion);
    EXPECT_EQ(job_.OfferedUrl().str(), "http://h/f.rar");
    EXPECT_EQ(job_.OfferedVersion().str(), "1.0.9");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/file_compare.asp?FWNAME=KS3A%200%2656");

    // Only the address: it reads without its terminator, the version as empty.
    server_.SetUpdateReply("DownLoadURL=x");
    EXPECT_EQ(job_.Ask("", "1.0.8"), UpdateJob::Answer::NewVersion);
    EXPECT_EQ(job_.OfferedUrl().str(), "x");
    EXPECT_EQ(job_.OfferedVersion().str(), "");
    EXPECT_EQ(server_.Requests().back().target, "/file_compare.asp?FWNAME=");

    server_.SetUpdateReply(JobReply("x", "1.0.8"));
    EXPECT_EQ(job_.Ask("KS3A0256", "1.0.8"), UpdateJob::Answer::NoUpdate);
    server_.SetUpdateReply(JobReply("x", "1.0.9"), 500);
    EXPECT_EQ(job_.Ask("KS3A0256", "1.0.8"), UpdateJob::Answer::NoServer);
    machine_->MapHost(kJobHost, "127.0.0.1:1");
    EXPECT_EQ(job_.Ask("KS3A0256", "1.0.8"), UpdateJob::Answer::NoServer);
}

// From Begin to End the gate holds: nothing else may start and a close is held. End leaves the
// mode of another job as it is.
TEST_F(UpdateJobTest, TheCheckHoldsTheGate) {
    job_.Begin();
    EXPECT_EQ(gate_.Mode(), bmUpdateCheck);
    EXPECT_FALSE(gate_.MayStart());
    EXPECT_TRUE(gate_.HoldsClose());
    job_.End();
    EXPECT_EQ(gate_.Mode(), bmIdle);
    EXPECT_TRUE(gate_.MayStart());

    gate_.SetMode(bmSecureFormat);
    job_.End();
    EXPECT_EQ(gate_.Mode(), bmSecureFormat);
}

// A complete download lands under the offered version's name; a failed one leaves nothing.
TEST_F(UpdateJobTest, ACompleteAndAFailedDownload) {
    const std::string content = testsupport::HttpServer::Pattern(1 << 20);
    server_.ServeFile("/files/1.0.9.rar", content);
    ASSERT_TRUE(Offered("/files/1.0.9.rar", "1.0.9"));
    ASSERT_TRUE(job_.StartDownload(Folder()));
    EXPECT_TRUE(job_.Downloading());
    EXPECT_EQ(RunToEnd(), UpdateJob::Ending::Complete);
    EXPECT_FALSE(job_.Downloading());
    std::ifstream in(Downloaded("1.0.9.rar"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), content);

    ended_ = false;
    server_.ServeStatus("/files/1.0.11.rar", 404);
    ASSERT_TRUE(Offered("/files/1.0.11.rar", "1.0.11"));
    ASSERT_TRUE(job_.StartDownload(Folder()));
    EXPECT_EQ(RunToEnd(), UpdateJob::Ending::Failed);
    EXPECT_FALSE(fs::exists(Downloaded("1.0.11.rar")));
    EXPECT_FALSE(fs::exists(Downloaded("1.0.11.rar.part")));
}

// A cancel in the download's dialog and a close request in the middle of a download: each ends
// it with nothing under the file's name, and the end tells one from the other.
TEST_F(UpdateJobTest, CancelledByTheUserOrForAClose) {
    server_.ServeFile("/files/1.0.12.rar", testsupport::HttpServer::Pattern(5 << 20));
    EXPECT_FALSE(job_.CancelForClose()) << "no download runs";
    for (const bool closing : {false, true}) {
        ended_ = false;
        server_.HoldFilesAfter(1 << 20);
        ASSERT_TRUE(Offered("/files/1.0.12.rar", "1.0.12"));
        ASSERT_TRUE(job_.StartDownload(Folder()));
        ASSERT_TRUE(server_.WaitUntilHeld());
        if (closing)
            EXPECT_TRUE(job_.CancelForClose());
        else
            download_->Cancel();
        server_.Release();
        EXPECT_EQ(RunToEnd(), closing ? UpdateJob::Ending::CancelledForClose : UpdateJob::Ending::CancelledByUser)
            << closing;
        EXPECT_FALSE(job_.Downloading());
        EXPECT_FALSE(fs::exists(Downloaded("1.0.12.rar"))) << closing;
        EXPECT_FALSE(fs::exists(Downloaded("1.0.12.rar.part"))) << closing;
    }
}

// A download folder that cannot be made (a file stands in its place): nothing is sent.
TEST_F(UpdateJobTest, AFolderThatCannotBeMadeSendsNothing) {
    std::ofstream(root_ / "download") << "a file";
    ASSERT_TRUE(Offered("/files/1.0.9.rar", "1.0.9"));
    EXPECT_FALSE(job_.StartDownload(Folder()));
    EXPECT_FALSE(job_.Downloading());
    EXPECT_EQ(server_.Requests().size(), 1u);  // the query alone
}

}  // namespace
