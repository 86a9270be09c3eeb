// FW UPDATE and the tray's firmware update against a loopback server reached through the
// machine's host map: the query's path and agent, the replies that give texts 43, 44 and 45, the
// download of a 5 MB file into the folder beside the program with growing progress, a cancel
// and a close during the download, a server that fails or cannot be reached, the machine off
// line, the embedded default machine (no server), and the tray item with and without brand
// drives and during a job.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/win32/win32_version.h"
#include "unittests/support/DownloadBar.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.korvane.example";
constexpr int kYes = 100;
constexpr int kNo = 101;

std::string Reply(const std::string& url, const std::string& version) {
    return "DownLoadURL=" + url + "<br/>Version=" + version + "<br/>";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder "download" beside this test program, where the window puts its downloads.
fs::path DownloadFolder() { return fs::path(AnsiString(Application->ExeName).str()).parent_path() / "download"; }

class UpdateTest : public ToolboxTest {
protected:
    UpdateTest() { win32::SetOwnVersionResource(1, 0, 8, 0); }
    ~UpdateTest() override {
        DropForm();
        for (const std::string& name : files_) {
            std::error_code ignored;
            fs::remove(DownloadFolder() / name, ignored);
            fs::remove(DownloadFolder() / (name + ".part"), ignored);
        }
    }

    // A brand drive on SATA beside another maker's drive; the server's host is mapped.
    TfrmMainForm& BrandForm(bool online = true) {
        UseMachine(sim::MachineBuilder()
                       .Online(online)
                       .Host(kHost, server_.Address())
                       .Disk(0, sim::BusType::Sata, BrandDrive())
                       .Volume('C', 0)
                       .Disk(1, sim::BusType::Sata, OtherDrive())
                       .Volume('D', 1));
        TfrmMainForm& f = MakeForm();
        TakeDialogs();
        win32::testing::TakeShellExecutes();
        return f;
    }
    // A file this test downloads: removed again when it ends.
    void Downloads(const std::string& name) { files_.push_back(name); }
    // The texts of the dialogs shown since the last take: their instructions.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const ShownDialog& d : TakeDialogs()) texts.push_back(d.instruction);
        return texts;
    }
    std::string T(int number) { return Form().Text(number).str(); }
    // Runs the message loop until the download has ended and its end steps have run.
    bool DownloadEnds() {
        return test_support::PumpUntil([this] { return Form().BusyMode() == bmIdle; });
    }
    bool Idle() {
        TfrmMainForm& f = Form();
        return f.BusyMode() == bmIdle && f.lbClose->Visible && f.cboDrives->Enabled && f.lbUpdate->Visible;
    }

    testsupport::HttpServer server_;
    std::vector<std::string> files_;
};

// The query names the drive's firmware name, as a POST with the agent "WebPost"; each reply
// ends in its text, and the window is busy while it asks and idle afterwards.
TEST_F(UpdateTest, RepliesAndTheirTexts) {
    const struct {
        const char* body;
        int status;
        int text;
    } cases[] = {
        {"DownLoadURL=x<br/>Version=1.0.9<br/>", 200, 43},
        {"DownLoadURL=x<br/>Version=11.0.8<br/>", 200, 43},   // eleven, not one
        {"DownLoadURL=x<br/>Version=1.1<br/>", 200, 43},
        {"DownLoadURL=x", 200, 43},                            // no version: offered, as ".rar"
        {"DownLoadURL=NULL<br/>Version=1.0.9<br/>", 200, 44},
        {"DownLoadURL=x<br/>Version=1.0.8<br/>", 200, 44},
        {"DownLoadURL=x<br/>Version=1.0.8 beta<br/>", 200, 44},
        {"DownLoadURL=x<br/>Version=1.0.7<br/>", 200, 44},
        {"DownLoadURL=x<br/>Version=../x<br/>", 200, 44},     // leads out of the download folder
        {"DownLoadURL=x<br/>Version=2.0\\..\\evil<br/>", 200, 44},
        {"DownLoadURL=x<br/>Version=C:2.0<br/>", 200, 44},
        {"Version=1.0.9<br/>", 200, 44},                       // no address
        {"", 200, 44},
        {"DownLoadURL=x<br/>Version=1.0.9<br/>", 404, 45},
        {"DownLoadURL=x<br/>Version=1.0.9<br/>", 500, 45},
    };
    TfrmMainForm& f = BrandForm();
    for (const auto& c : cases) {
        server_.SetUpdateReply(c.body, c.status);
        bool busyWhileAsking = false;
        WhileNextDialogOpen([&] { busyWhileAsking = f.BusyMode() == bmUpdateCheck && !f.lbClose->Visible; });
        Answer({kNo});
        f.lbUpdate->Click();
        EXPECT_EQ(Shown(), std::vector<std::string>{T(c.text)}) << c.body << " " << c.status;
        EXPECT_TRUE(busyWhileAsking) << c.body;
        EXPECT_TRUE(Idle()) << c.body;
    }
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/file_compare.asp?FWNAME=KS3A0256");
    EXPECT_EQ(requests[0].userAgent, "WebPost");
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
}

// A server that refuses the connection, and a machine off line (no request reaches the server):
// text 45.
TEST_F(UpdateTest, UnreachableServerAndOffLine) {
    server_.SetUpdateReply(Reply("x", "1.0.9"));
    TfrmMainForm& offline = BrandForm(false);
    offline.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(45)});
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_TRUE(Idle());

    TfrmMainForm& refused = BrandForm();
    Machine().MapHost(kHost, "127.0.0.1:1");
    refused.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(45)});
    EXPECT_TRUE(Idle());
}

// The embedded default machine has no server: the example host never resolves, text 45.
TEST_F(UpdateTest, DefaultMachineHasNoServer) {
    machine_.reset();
    machine_ = std::make_unique<sim::ScopedMachine>(sim::Machine::Default());
    TfrmMainForm& f = MakeForm();
    TakeDialogs();
    f.btnTab3->Click();
    f.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(45)});
    EXPECT_TRUE(Idle());
}

// After "Yes" the 5 MB file arrives byte for byte as download/1.0.9.rar, with growing progress,
// and the folder opens; the window is busy meanwhile (no refresh, no second check).
TEST_F(UpdateTest, DownloadArrivesWholeAndOpensItsFolder) {
    const std::string content = testsupport::HttpServer::Pattern(5 << 20);
    server_.ServeFile("/files/1.0.9.rar", content);
    server_.SetUpdateReply(Reply(std::string("http://") + kHost + "/files/1.0.9.rar", "1.0.9"));
    Downloads("1.0.9.rar");
    TfrmMainForm& f = BrandForm();
    std::vector<int64_t> progress;
    f.WebCopy1->OnCopyProgress = [&](TObject*, int, int64_t size, int64_t) { progress.push_back(size); };
    Answer({kYes});
    f.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(43)});
    EXPECT_EQ(f.BusyMode(), bmUpdateCheck);
    EXPECT_FALSE(f.lbClose->Visible);
    f.FWUpdate1->Click();  // nothing while the download runs
    ASSERT_TRUE(DownloadEnds());
    EXPECT_EQ(server_.Requests().size(), 2u);  // one query, one download

    EXPECT_EQ(ReadFile(DownloadFolder() / "1.0.9.rar"), content);
    EXPECT_FALSE(fs::exists(DownloadFolder() / "1.0.9.rar.part"));
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), static_cast<int64_t>(content.size()));
    const auto opened = win32::testing::TakeShellExecutes();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].operation, "open");
    EXPECT_EQ(fs::path(opened[0].resolved), DownloadFolder());
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(Idle());
}

// A cancel in the middle: text 51, nothing under the file's name, no folder opened, and a device
// change of the meantime scanned at the end. A close request in the middle: the download is
// cancelled, no text, and the window closes only after the end steps.
// (Its version is its own: tests running at once beside the same program share the download
// folder.)
TEST_F(UpdateTest, CancelAndCloseDuringTheDownload) {
    const std::string content = testsupport::HttpServer::Pattern(5 << 20);
    server_.ServeFile("/files/1.0.12.rar", content);
    server_.SetUpdateReply(Reply(std::string("http://") + kHost + "/files/1.0.12.rar", "1.0.12"));
    server_.HoldFilesAfter(1 << 20);
    Downloads("1.0.12.rar");
    for (const bool closing : {false, true}) {
        TfrmMainForm& f = BrandForm();
        Answer({kYes});
        f.lbUpdate->Click();
        TakeDialogs();
        ASSERT_TRUE(server_.WaitUntilHeld());
        if (closing) {
            f.Close();
            EXPECT_TRUE(f.Visible);
            EXPECT_TRUE(f.ClosePending());
        } else {
            // A stick arriving meanwhile is scanned only once the download has ended.
            sim::PlugDevices(Machine(), Stick());
            Pump(10);
            EXPECT_EQ(Items().size(), 2u);
            EXPECT_TRUE(f.RescanPending());
            f.WebCopy1->Cancel();
        }
        server_.Release();
        ASSERT_TRUE(DownloadEnds());
        EXPECT_EQ(Items().size(), closing ? 2u : 3u);
        EXPECT_FALSE(fs::exists(DownloadFolder() / "1.0.12.rar")) << closing;
        EXPECT_FALSE(fs::exists(DownloadFolder() / "1.0.12.rar.part")) << closing;
        EXPECT_TRUE(win32::testing::TakeShellExecutes().empty()) << closing;
        EXPECT_EQ(Shown(), closing ? std::vector<std::string>{} : std::vector<std::string>{T(51)});
        EXPECT_EQ(f.Visible, !closing);
        server_.HoldFilesAfter(1 << 20);
    }
}

// A download that fails (the server answers 404 with an error page) leaves no file, opens no
// folder and shows the failure in its dialog, never a complete one.
TEST_F(UpdateTest, AFailedDownloadLeavesNoFileAndOpensNoFolder) {
    server_.ServeStatus("/files/1.0.11.rar", 404);
    server_.SetUpdateReply(Reply(std::string("http://") + kHost + "/files/1.0.11.rar", "1.0.11"));
    Downloads("1.0.11.rar");
    TfrmMainForm& f = BrandForm();
    Answer({kYes});
    f.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(43)});
    ASSERT_TRUE(DownloadEnds());
    EXPECT_TRUE(f.WebCopy1->Failed);
    EXPECT_FALSE(fs::exists(DownloadFolder() / "1.0.11.rar"));
    EXPECT_FALSE(fs::exists(DownloadFolder() / "1.0.11.rar.part"));
    EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
    ASSERT_NE(f.WebCopy1->Dialog(), nullptr);
    auto* action = dynamic_cast<TLabel*>(f.WebCopy1->Dialog()->FindComponent("lbAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->Caption().str().find(f.WebCopy1->DlgCompleted.str()), std::string::npos);
    EXPECT_TRUE(Idle());
}

// A download that breaks part way, and one that arrives whole but cannot take its name (a folder
// holds it): the dialog says "failed" in its own words, with no text of the transfer's own and
// no time left; its bar shows in red only the part that came, and nothing for the file that
// could not be stored.
TEST_F(UpdateTest, AFailedDownloadShowsAsFailedInTheDialogsWords) {
    const struct {
        const char* name;
        const char* version;
        bool breaks;
    } cases[] = {{"broken transfer", "1.0.13", true}, {"name cannot be stored", "1.0.14", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.version) + ".rar";
        const std::string path = "/files/" + file;
        const std::string content = testsupport::HttpServer::Pattern(1 << 20);
        if (c.breaks)
            server_.ServeShortFile(path, content, 400 * 1024);
        else
            server_.ServeFile(path, content);
        server_.SetUpdateReply(Reply(std::string("http://") + kHost + path, c.version));
        Downloads(file);
        TfrmMainForm& f = BrandForm();
        if (!c.breaks) {
            fs::create_directories(DownloadFolder() / file);
            std::ofstream(DownloadFolder() / file / "keep") << "x";
        }
        Answer({kYes});
        f.lbUpdate->Click();
        ASSERT_TRUE(DownloadEnds());
        std::error_code ignored;
        if (!c.breaks) fs::remove_all(DownloadFolder() / file, ignored);
        ASSERT_TRUE(f.WebCopy1->Failed);
        EXPECT_TRUE(win32::testing::TakeShellExecutes().empty());
        TForm* dialog = f.WebCopy1->Dialog();
        ASSERT_NE(dialog, nullptr);
        const auto caption = [dialog](const char* name) {
            auto* label = dynamic_cast<TLabel*>(dialog->FindComponent(name));
            return label != nullptr ? AnsiString(label->Caption).str() : std::string("(none)");
        };
        EXPECT_EQ(caption("lbAction"), "Downloading " + file + " failed");
        EXPECT_EQ(caption("lbTimeLeft"), "Estimated time left : -");
        const std::string raw = f.WebCopy1->LastError().str();
        ASSERT_FALSE(raw.empty());
        for (int i = 0; i < dialog->ComponentCount; ++i) {
            if (auto* label = dynamic_cast<TLabel*>(dialog->Components[i])) {
                EXPECT_EQ(AnsiString(label->Caption).str().find(raw), std::string::npos) << label->Name.c_str();
            }
        }

        const test_support::BarColours bar = test_support::DownloadBarColours(dialog);
        ASSERT_GT(bar.inside, 0);
        EXPECT_EQ(bar.green, 0);
        if (c.breaks) {
            EXPECT_GT(bar.red, 0);
            EXPECT_LT(bar.red, bar.inside / 2);
        } else {
            EXPECT_EQ(bar.red, 0) << "the bar of a file that could not be stored is not empty";
        }
        EXPECT_TRUE(Idle());
    }
}

// The Go link lit under the mouse goes dark when its question opens.
TEST_F(UpdateTest, TheGoLinkIsNotLitWhileItsQuestionIsOpen) {
    server_.SetUpdateReply(Reply(std::string("http://") + kHost + "/files/1.0.9.rar", "1.0.9"));
    TfrmMainForm& f = BrandForm();
    f.btnTab3->Click();
    const TPoint centre = f.lbUpdate->ClientToScreen(TPoint(f.lbUpdate->Width / 2, f.lbUpdate->Height / 2));
    const TPoint at = f.ScreenToClient(centre);
    f.MouseMoveAt(at.X, at.Y);
    ASSERT_TRUE(f.imgT3h->Visible);
    bool litWhileOpen = true;
    WhileNextDialogOpen([&] { litWhileOpen = f.imgT3h->Visible; });
    Answer({kNo});
    f.lbUpdate->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(43)});
    EXPECT_FALSE(litWhileOpen);
}

// A close request while the server is being asked (the window's loop runs meanwhile): no
// question follows, and the window closes after the end steps.
TEST_F(UpdateTest, CloseDuringTheQuery) {
    server_.SetUpdateReply(Reply("x", "1.0.9"));
    server_.HoldUpdateReply();
    TfrmMainForm& f = BrandForm();
    std::atomic<bool> closeAsked{false};
    std::thread user([&] {
        ASSERT_TRUE(server_.WaitUntilHeld());
        Application->QueueOnMainThread([&] {
            f.Close();
            EXPECT_TRUE(f.Visible);  // held while the job runs
            closeAsked = true;
        });
        EXPECT_TRUE(test_support::WaitFor([&] { return closeAsked.load(); })) << "the close was not asked";
        server_.Release();
    });
    f.lbUpdate->Click();
    user.join();
    EXPECT_TRUE(closeAsked);
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(f.Visible);
    EXPECT_EQ(f.BusyMode(), bmIdle);
}

// The tray item: without a brand drive it starts the companion; with the foreign drive selected
// it checks once for the first brand drive; while a job runs it does nothing.
TEST_F(UpdateTest, TrayItem) {
    server_.SetUpdateReply(Reply("x", "1.0.8"));
    UseMachine(sim::MachineBuilder().Host(kHost, server_.Address()).Disk(0, sim::BusType::Sata, OtherDrive()).Volume('C', 0));
    TfrmMainForm& foreignOnly = MakeForm();
    win32::testing::TakeShellExecutes();
    TakeDialogs();
    foreignOnly.FWUpdate1->Click();
    const auto started = win32::testing::TakeShellExecutes();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].file, "Quillbox_check.exe");
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_TRUE(Shown().empty());

    TfrmMainForm& f = BrandForm();
    f.cboDrives->ChooseItem(1);  // the other maker's drive
    ASSERT_FALSE(IsBrandDrive(*f.CurrentDrive()));
    bool busyWhileAsking = false;
    WhileNextDialogOpen([&] { busyWhileAsking = f.BusyMode() == bmUpdateCheck && !f.cboDrives->Enabled; });
    f.FWUpdate1->Click();
    EXPECT_EQ(Shown(), std::vector<std::string>{T(44)});
    EXPECT_TRUE(busyWhileAsking);
    ASSERT_EQ(server_.Requests().size(), 1u);
    EXPECT_EQ(server_.Requests()[0].target, "/file_compare.asp?FWNAME=KS3A0256");
    // Back to what the foreign drive calls for: close link and combo, no action links.
    EXPECT_EQ(f.BusyMode(), bmIdle);
    EXPECT_TRUE(f.lbClose->Visible);
    EXPECT_TRUE(f.cboDrives->Enabled);
    EXPECT_FALSE(f.lbUpdate->Visible);
    EXPECT_FALSE(f.lbFormat->Visible);
    // The check itself, with the foreign drive selected, asks with an empty name.
    f.CheckForUpdate();
    ASSERT_EQ(server_.Requests().size(), 2u);
    EXPECT_EQ(server_.Requests()[1].target, "/file_compare.asp?FWNAME=");
    TakeDialogs();

    f.SetBusyMode(bmSecureFormat);
    f.FWUpdate1->Click();
    f.lbUpdate->Click();
    EXPECT_EQ(server_.Requests().size(), 2u);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(f.BusyMode(), bmSecureFormat);
    f.SetBusyMode(bmIdle);
}

TEST(ExtractReplyValue, KeysAndTerminators) {
    const struct {
        const char *text, *key, *value;
    } cases[] = {
        {"DownLoadURL=A<br/>Version=B<br/>", "DownLoadURL=", "A"},
        {"DownLoadURL=A<br/>Version=B<br/>", "Version=", "B"},
        {"DownLoadURL=A<br/>Version=B", "Version=", ""},  // no terminator after the key
        {"Version=B<br/>", "DownLoadURL=", ""},           // no key
        {"<br/>Version=B<br/>", "Version=", "B"},          // a terminator before the key is skipped
        {"version=B<br/>", "Version=", ""},               // case counts
        {"Version=<br/>", "Version=", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmMainForm::ExtractReplyValue(c.text, c.key, "<br/>"), c.value) << c.text << " " << c.key;
}

}  // namespace
}  // namespace toolboxtest
