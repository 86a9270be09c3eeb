// FW UPDATE of the real Orventa on an X display (the environment's, else an Xvfb started here),
// in English, German and Japanese: the embedded default machine with its network host map
// pointing at a loopback server of this process. The Go link asks the server, the question
// (text 43) comes up, "Yes" starts the download, which the server holds at 2 MB, then lets go;
// the file arrives whole beside the program and its folder opens (through an opener of this test
// that only records). A picture of the question, the progress and the end is saved for each
// language under toolbox-screenshots/ beside this test program. On the default machine as it
// stands (no server), Go ends with text 45 within 15 s.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "unittests/support/HttpServer.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;

constexpr const char* kEndToEndHost = "www.korvane.example";

class UpdateOnDisplay : public ToolboxOnDisplay {
protected:
    void SetUp() override {
        ToolboxOnDisplay::SetUp();
        if (HasFatalFailure()) return;
        // The host's opener of folders is this test's recorder.
        fs::create_directories(folder_ / "path");
        std::ofstream(folder_ / "path" / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << (folder_ / "opened.txt").string()
                                                     << "'\n";
        fs::permissions(folder_ / "path" / "xdg-open", fs::perms::owner_all);
    }
    std::map<std::string, std::string> Opener() {
        return {{"PATH", (folder_ / "path").string() + ":/usr/bin:/bin"}};
    }

    // Shows the FW UPDATE tab and clicks its Go link: the click area laid over the link's
    // caption (text 19 of the block `base`).
    static bool ClickGo(HWND window, int base) {
        HWND tab = nullptr;
        for (const Child& c : Children(window))
            if (c.className == "TAdvGlowButton" && c.text == "FW     UPDATE") tab = c.handle;
        if (tab == nullptr) return false;
        SendMessageA(tab, BM_CLICK, 0, 0);
        const std::string caption = LoadStr(base + 19).str();
        HWND go = nullptr;
        bool afterCaption = false;
        for (const Child& c : Children(window)) {
            if (c.className != "TLabel") continue;
            if (c.text == caption) afterCaption = true;
            if (afterCaption && c.text.empty() && Width(c.rect) == 160 && Height(c.rect) == 36) {
                go = c.handle;
                break;
            }
        }
        if (go == nullptr) return false;
        ClickOn(go);
        return true;
    }

    // The shown task dialog whose instruction is `instruction`, and its button `button`.
    static HWND DialogButton(const std::string& instruction, const std::string& button) {
        HWND dialog = FindWindowA("TAdvTaskDialogForm", nullptr);
        if (dialog == nullptr || !IsWindowVisible(dialog)) return nullptr;
        HWND found = nullptr;
        bool said = false;
        for (const Child& c : Children(dialog)) {
            said |= c.text == instruction;
            if (c.text == button) found = c.handle;
        }
        return said ? found : nullptr;
    }

};

TEST_F(UpdateOnDisplay, QuestionDownloadAndItsEndInThreeLanguages) {
    const struct {
        const char* language;
        int base;
    } languages[] = {{"0x0409", 30000}, {"0x0407", 38000}, {"0x0411", 33000}};
    const std::string content = HttpServer::Pattern(5 << 20);
    for (const auto& l : languages) {
        HttpServer server;
        server.SetUpdateReply(std::string("DownLoadURL=http://") + kEndToEndHost + "/files/1.0.9.rar<br/>Version=1.0.9<br/>");
        server.ServeFile("/files/1.0.9.rar", content);
        server.HoldFilesAfter(2 << 20);
        ToolboxRun run(display_->Name(), DefaultWithLanguage(l.language, server.Address()), folder_ / l.language, Opener());
        HWND window = run.WaitForWindow();
        ASSERT_NE(window, nullptr) << l.language << ": no window; output:\n" << run.Output();
        ASSERT_TRUE(ClickGo(window, l.base)) << l.language;

        const std::string question = LoadStr(l.base + 43).str();
        HWND yes = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (yes = DialogButton(question, "Yes")) != nullptr; }))
            << l.language << ": no question; output:\n" << run.Output();
        WaitForDrawing(window);
        SavePicture("fwupdate-" + std::string(l.language) + "-question");
        SendMessageA(yes, BM_CLICK, 0, 0);

        ASSERT_TRUE(server.WaitUntilHeld(20)) << l.language;
        HWND progress = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            progress = FindWindowA(nullptr, "Downloading");
            return progress != nullptr && IsWindowVisible(progress);
        })) << l.language;
        // The 2 MiB the server sent before holding are shown: 40 % of the file.
        EXPECT_TRUE(WaitUntil([&] {
            for (const Child& c : Children(progress))
                if (c.text == "40 %") return true;
            return false;
        })) << l.language;
        WaitForDrawing(window);
        SavePicture("fwupdate-" + std::string(l.language) + "-progress");

        server.Release();
        const fs::path file = run.ProgramFolder() / "download" / "1.0.9.rar";
        ASSERT_TRUE(WaitUntil([&] { return !ReadText(folder_ / "opened.txt").empty(); })) << l.language;
        WaitForDrawing(window);
        SavePicture("fwupdate-" + std::string(l.language) + "-after");
        EXPECT_TRUE(ReadText(file) == content) << l.language;
        EXPECT_EQ(ReadText(folder_ / "opened.txt"), (run.ProgramFolder() / "download").string() + "\n");
        fs::remove(folder_ / "opened.txt");

        PostMessageA(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    }
}

// README command 1 starts no server: on the embedded default, Go ends with text 45 within 15 s.
TEST_F(UpdateOnDisplay, DefaultMachineGoGivesText45) {
    ToolboxRun run(display_->Name(), fs::path(), folder_ / "default", Opener());
    HWND window = run.WaitForWindow();
    ASSERT_NE(window, nullptr) << run.Output();
    ASSERT_TRUE(ClickGo(window, 30000));
    HWND ok = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (ok = DialogButton(LoadStr(30045).str(), "OK")) != nullptr; }))
        << run.Output();
    if (ok != nullptr) SendMessageA(ok, BM_CLICK, 0, 0);
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

}  // namespace
