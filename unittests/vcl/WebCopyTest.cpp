// TWebCopy against a loopback server reached through the machine's host map: a 5 MB file
// arrives whole under its name with growing progress and the completed dialog; a cancel in the
// middle, a failed transfer and an unsafe name leave nothing under the file's name; events come
// on the main thread, in order; a component freed during a transfer ends it quietly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sim/Machine.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WebCopy.h"
#include "platform/win32/win32_testing.h"
#include "unittests/support/DownloadBar.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/TempFolder.h"
#include "unittests/support/Headless.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.korvane.example";
constexpr const char* kFile = "/files/1.0.9.rar";

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WebCopyTest : ::testing::Test {
    testsupport::HttpServer server;
    sim::ScopedMachine machine{sim::MachineBuilder().Host(kHost, server.Address()).Build()};
    std::unique_ptr<TWebCopy> copy = std::make_unique<TWebCopy>(nullptr);
    test_support::TempFolder scratch{"webcopy"};
    fs::path folder = scratch / "download";
    std::vector<std::string> events;
    std::vector<int64_t> progress;
    bool done = false;

    WebCopyTest() {
        fs::create_directories(folder);
        copy->OnCopyProgress = [this](TObject*, int, int64_t size, int64_t) {
            EXPECT_TRUE(vcl::IsMainThread());
            progress.push_back(size);
        };
        copy->OnCopyError = [this](TObject*, int, const AnsiString& m) { events.push_back("error " + m.str()); };
        copy->OnCopyCancel = [this](TObject*) { events.push_back("cancel"); };
        copy->OnCopyDone = [this](TObject*) {
            EXPECT_TRUE(vcl::IsMainThread());
            events.push_back("done");
            done = true;
        };
    }
    // The copy ends before its folder goes.
    ~WebCopyTest() override { copy.reset(); }
    // One item into the download folder, named as the window names it (a Windows-style folder).
    TWebCopyItem* Item(const std::string& path, const std::string& name = "1.0.9.rar") {
        copy->Items->Clear();
        TWebCopyItem* item = copy->Items->Add();
        item->URL = std::string("http://") + kHost + path;
        item->TargetDir = folder.parent_path().string() + "\\download";
        item->TargetFilename = name;
        return item;
    }
    void RunToEnd() {
        copy->ThreadExecute();
        vcl::WaitServingQueue([this] { return done; });
    }
    TLabel* Label(const char* name) {
        return dynamic_cast<TLabel*>(copy->Dialog()->FindComponent(name));
    }
    TButton* Button(const char* name) {
        return dynamic_cast<TButton*>(copy->Dialog()->FindComponent(name));
    }
    bool NothingUnderTheName() { return !fs::exists(folder / "1.0.9.rar") && !fs::exists(folder / "1.0.9.rar.part"); }
};

TEST_F(WebCopyTest, AFiveMegabyteFileArrivesWholeWithGrowingProgressAndTheCompletedDialog) {
    const std::string content = testsupport::HttpServer::Pattern(5 << 20);
    server.ServeFile(kFile, content);
    Item(kFile);
    RunToEnd();

    EXPECT_EQ(events, std::vector<std::string>{"done"});
    EXPECT_FALSE(copy->Failed);
    EXPECT_FALSE(copy->Cancelled);
    EXPECT_TRUE(Read(folder / "1.0.9.rar") == content);
    EXPECT_FALSE(fs::exists(folder / "1.0.9.rar.part"));
    EXPECT_TRUE((*copy->Items)[0]->Copied);
    EXPECT_EQ((*copy->Items)[0]->FileSize, 5 << 20);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 5 << 20);
    EXPECT_EQ(server.Requests().at(0).userAgent, "WebCopy");
    EXPECT_EQ(server.Requests().at(0).method, "GET");

    // The dialog stays, on top, saying so, with its button now "Close".
    ASSERT_NE(copy->Dialog(), nullptr);
    EXPECT_EQ(copy->Dialog()->Caption().str(), "Downloading");
    EXPECT_EQ(copy->Dialog()->FormStyle, fsStayOnTop);
    EXPECT_EQ(Label("lbAction")->Caption().str(), "Downloading 1.0.9.rar completed");
    EXPECT_EQ(Label("lbFile")->Caption().str(), "File : 1 of 1");
    EXPECT_EQ(Label("lbPercent")->Caption().str(), "100 %");
    EXPECT_EQ(Label("lbRate")->Caption().str().rfind("Transfer rate :", 0), 0u);
    EXPECT_EQ(Label("lbTimeLeft")->Caption().str(), "Estimated time left : 00:00:00");
    EXPECT_EQ(Label("lbElapsed")->Caption().str().rfind("Elapsed time : ", 0), 0u);
    EXPECT_EQ(Button("btnCancel")->Caption().str(), "Close");
    EXPECT_TRUE(Button("btnOpenFile")->Visible);
    EXPECT_EQ(Button("btnOpenFolder")->Caption().str(), "Open folder");

    // "Open file" hands the file to the desktop's opener, "Open folder" its folder; "Close"
    // closes the dialog.
    const bool wasRecordOnly = win32::testing::SetShellExecuteRecordOnly(true);
    win32::testing::TakeShellExecutes();
    Button("btnOpenFile")->Click();
    Button("btnOpenFolder")->Click();
    const auto calls = win32::testing::TakeShellExecutes();
    win32::testing::SetShellExecuteRecordOnly(wasRecordOnly);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(fs::path(calls[0].resolved), folder / "1.0.9.rar");
    EXPECT_EQ(fs::path(calls[1].resolved), folder);
    Button("btnCancel")->Click();
    EXPECT_EQ(copy->Dialog(), nullptr);
}

TEST_F(WebCopyTest, ACancelInTheMiddleLeavesNoFileUnderItsName) {
    server.ServeFile(kFile, testsupport::HttpServer::Pattern(5 << 20));
    server.HoldFilesAfter(1 << 20);
    Item(kFile);
    copy->ThreadExecute();
    ASSERT_TRUE(server.WaitUntilHeld());
    EXPECT_TRUE(copy->Busy);
    // The user presses the dialog's Cancel: the cancel event comes at once, the end afterwards.
    Button("btnCancel")->Click();
    EXPECT_EQ(events, std::vector<std::string>{"cancel"});
    server.Release();
    vcl::WaitServingQueue([this] { return done; });
    EXPECT_EQ(events, (std::vector<std::string>{"cancel", "done"}));
    EXPECT_TRUE(copy->Cancelled);
    EXPECT_FALSE((*copy->Items)[0]->Copied);
    EXPECT_TRUE(NothingUnderTheName());
    EXPECT_EQ(copy->Dialog(), nullptr);
}

TEST_F(WebCopyTest, AFailedTransferKeepsAnOlderFileAndReportsInTheDialog) {
    std::ofstream(folder / "1.0.9.rar") << "older";
    server.ServeStatus("/files/missing.rar", 404);
    Item("/files/missing.rar");
    RunToEnd();
    EXPECT_EQ(events, (std::vector<std::string>{"error HTTP status 404", "done"}));
    EXPECT_TRUE(copy->Failed);
    EXPECT_EQ(Read(folder / "1.0.9.rar"), "older");
    EXPECT_FALSE(fs::exists(folder / "1.0.9.rar.part"));
    EXPECT_EQ(Label("lbAction")->Caption().str(), "Downloading 1.0.9.rar failed");
    EXPECT_EQ(Button("btnCancel")->Caption().str(), "Close");
    EXPECT_FALSE(Button("btnOpenFolder")->Visible);
    EXPECT_FALSE(Button("btnOpenFile")->Visible);
    // The error page that came with the status is no part of the file: the bar shows no
    // progress, and no percentage.
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(Label("lbPercent")->Caption().str(), "");
    TBitmap shot;
    copy->Dialog()->PaintTo(shot);
    auto* bar = dynamic_cast<TControl*>(copy->Dialog()->FindComponent("pbProgress"));
    ASSERT_NE(bar, nullptr);
    int green = 0;
    for (int y = bar->Top; y < bar->Top + bar->Height; ++y)
        for (int x = bar->Left; x < bar->Left + bar->Width; ++x) green += shot.Pixel(x, y) == 0x25B006 ? 1 : 0;
    EXPECT_EQ(green, 0);
}

// A transfer that breaks after 40 % of the file: failed, nothing under the file's name, and the
// bar shows in red the part that came, never a full or green bar.
TEST_F(WebCopyTest, ABrokenTransferShowsItsPartInRed) {
    server.ServeShortFile(kFile, testsupport::HttpServer::Pattern(1 << 20), 400 * 1024);
    Item(kFile);
    RunToEnd();
    EXPECT_TRUE(copy->Failed);
    EXPECT_TRUE(NothingUnderTheName());
    EXPECT_FALSE(Button("btnOpenFile")->Visible);
    EXPECT_FALSE(Button("btnOpenFolder")->Visible);
    const test_support::BarColours bar = test_support::DownloadBarColours(copy->Dialog());
    ASSERT_GT(bar.inside, 0);
    EXPECT_EQ(bar.green, 0);
    EXPECT_GT(bar.red, 0);
    // Red only over the part that came: well under the whole bar.
    EXPECT_LT(bar.red, bar.inside / 2);
}

TEST_F(WebCopyTest, RedirectsAndChunkedAnswersArriveToo) {
    const std::string content = testsupport::HttpServer::Pattern(300000);
    server.ServeFile("/files/chunked.rar", content, /*chunked=*/true);
    server.ServeStatus("/files/latest.rar", 302, std::string("http://") + kHost + "/files/chunked.rar");
    Item("/files/latest.rar");
    copy->Execute();  // the waiting form: returns after the end
    EXPECT_TRUE(done);
    EXPECT_FALSE(copy->Failed) << copy->LastError().str();
    EXPECT_TRUE(Read(folder / "1.0.9.rar") == content);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].target, "/files/chunked.rar");
}

TEST_F(WebCopyTest, AnUnsafeNameAnotherProtocolAndARefusedConnectionWriteNothing) {
    struct Case {
        std::string url, name, error;
    } cases[] = {
        {std::string("http://") + kHost + kFile, "..\\escaped.rar", "error Invalid file name"},
        {std::string("http://") + kHost + kFile, "../escaped.rar", "error Invalid file name"},
        {std::string("ftp://") + kHost + kFile, "1.0.9.rar", "error Unsupported protocol: ftp"},
    };
    server.ServeFile(kFile, "content");
    for (const Case& c : cases) {
        events.clear();
        done = false;
        TWebCopyItem* item = Item("", c.name);
        item->URL = c.url;
        RunToEnd();
        EXPECT_EQ(events, (std::vector<std::string>{c.error, "done"})) << c.name;
        EXPECT_TRUE(copy->Failed);
    }
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escaped.rar"));
    // Each copy's dialog takes the texts as they stand when it starts.
    copy->DlgCaption = "Herunterladen";
    done = false;
    Item(kFile, "../escaped.rar");
    RunToEnd();
    EXPECT_EQ(copy->Dialog()->Caption().str(), "Herunterladen");
    EXPECT_TRUE(NothingUnderTheName());
    EXPECT_TRUE(server.Requests().empty());

    std::string gone;
    {
        testsupport::HttpServer closed;
        gone = closed.Address();
    }
    machine->MapHost(kHost, gone);
    events.clear();
    done = false;
    Item(kFile);
    RunToEnd();
    EXPECT_TRUE(copy->Failed);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(NothingUnderTheName());
}

TEST_F(WebCopyTest, OffLineNothingIsRequested) {
    sim::ScopedMachine offline(sim::MachineBuilder().Host(kHost, server.Address()).Online(false).Build());
    server.ServeFile(kFile, "content");
    Item(kFile);
    RunToEnd();
    EXPECT_TRUE(copy->Failed);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(NothingUnderTheName());
}

TEST_F(WebCopyTest, AComponentFreedDuringATransferEndsItWithoutEvents) {
    server.ServeFile(kFile, testsupport::HttpServer::Pattern(2 << 20));
    server.HoldFilesAfter(256 << 10);
    Item(kFile);
    copy->ThreadExecute();
    ASSERT_TRUE(server.WaitUntilHeld());
    // The data flow again only once the component is going (it cancels, then waits for its
    // thread), so that the transfer cannot end whole first.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        server.Release();
    });
    copy.reset();
    release.join();
    // Whatever the thread had queued finds no component.
    vcl::ProcessPosted();
    EXPECT_TRUE(std::find(events.begin(), events.end(), "done") == events.end());
    EXPECT_TRUE(NothingUnderTheName());
}

}  // namespace
