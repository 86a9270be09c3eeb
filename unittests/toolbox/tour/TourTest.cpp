// The toolbox tour: the real Orventa on an X display (the environment's, else an Xvfb started here),
// walked through as a user walks through it, on the embedded default machine and on descriptions
// whose brand drives sit behind each pass-through route (SATA, USB bridge, RAID adapter, SCSI
// miniport, IDE on an older Windows). On each machine: the start, every tab of every drive, a
// DIAGNOSTIC SCAN to PASS, a SECURE FORMAT of the USB brand drive, FW UPDATE against a loopback
// update server, SIGN IN, the minimize link into the tray, a second start that brings the window
// back, and the close link. A picture of the window (and of each dialog) is saved at every step
// under $QUILLBOX_TOUR_DIR (scripts/tour.sh: screenshots/tour/<machine>/).
//
// The program runs on the end-to-end tests' fast clock (ToolboxRun), yet the tour still takes two
// minutes and repeats what the end-to-end tests check one by one: scripts/tour.sh runs it, not CTest.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/vcl/SysUtils.h"
#include "platform/win32/win32.h"
#include "unittests/support/HttpServer.h"
#include "unittests/support/Xvfb.h"
#include "unittests/toolbox/TestTrayManager.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using toolboxtest::ClickOn;
using toolboxtest::ReadText;
using toolboxtest::SourceFolder;
using toolboxtest::ToolboxRun;

constexpr const char* kUpdateHost = "www.korvane.example";
constexpr const char* kOfferedVersion = "1.0.9";
constexpr int kLinkWidth = 160;   // the tabs' link areas

fs::path TourFolder() {
    if (const char* dir = std::getenv("QUILLBOX_TOUR_DIR"); dir != nullptr && *dir != '\0') return fs::path(dir);
    return SelfFolder() / "tour-screenshots";
}

std::string Text(int id) { return LoadStr(30000 + id).c_str(); }

bool WaitUntil(const std::function<bool()>& done, double seconds = 10) {
    return toolboxtest::WaitUntil(done, static_cast<int>(seconds));
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const Child* Find(const std::vector<Child>& children, const std::string& className, const std::string& text,
                  bool visibleOnly = true) {
    for (const Child& c : children)
        if (c.className == className && c.text == text && (c.visible || !visibleOnly)) return &c;
    return nullptr;
}

bool Inside(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The shown message dialog and its texts.
struct Dialog {
    HWND window = nullptr;
    std::vector<Child> children;

    bool Has(const std::string& text) const {
        for (const Child& c : children)
            if (c.text.find(text) != std::string::npos) return true;
        return false;
    }
    HWND Button(const std::string& caption) const {
        for (const Child& c : children)
            if (c.text == caption && c.visible) return c.handle;
        return nullptr;
    }
    std::string Texts() const {
        std::string all;
        for (const Child& c : children)
            if (!c.text.empty()) all += "[" + c.text + "] ";
        return all;
    }
};

// The shown message dialog, or with a title the shown window of that title.
Dialog ShownDialog(const char* title = nullptr) {
    Dialog d;
    HWND w = title != nullptr ? FindWindowA(nullptr, title) : FindWindowA("TAdvTaskDialogForm", nullptr);
    if (w != nullptr && IsWindowVisible(w)) {
        d.window = w;
        d.children = Children(w);
    }
    return d;
}

Dialog WaitForDialog(double seconds, const char* title = nullptr) {
    Dialog d;
    WaitUntil(
        [&] {
            d = ShownDialog(title);
            return d.window != nullptr;
        },
        seconds);
    return d;
}

// One machine of the tour: a description on disk (with the update host mapped to the tour's
// server) and a folder of its own for the program, its files and the simulated volumes.
class TourMachine {
public:
    TourMachine(const std::string& name, const fs::path& description, const std::string& serverAddress,
                const fs::path& work)
        : name_(name), folder_(work / name) {
        fs::create_directories(folder_ / "path");
        fs::create_directories(folder_ / "tmp");
        nlohmann::json machine = nlohmann::json::parse(ReadText(description));
        machine["network"]["hosts"][kUpdateHost] = serverAddress;
        // Relative volume folders keep resolving against the original description.
        for (auto& volume : machine["volumes"])
            if (volume.contains("folder") && fs::path(volume["folder"].get<std::string>()).is_relative())
                volume["folder"] = (description.parent_path() / volume["folder"].get<std::string>()).string();
        description_ = folder_ / (name + ".json");
        std::ofstream(description_) << machine.dump(2);
        // The shell hands web addresses and folders to xdg-open: a recorder stands in for the browser.
        const fs::path opener = folder_ / "path" / "xdg-open";
        std::ofstream(opener) << "#!/bin/sh\necho \"$@\" >> '" << (folder_ / "opened.txt").string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        pictures_ = TourFolder() / name;
        fs::create_directories(pictures_);
    }

    // A start of the program on this machine: its volumes in the machine's own folder, the
    // recorder of the shell's openings first on the path.
    std::unique_ptr<ToolboxRun> Start(const std::string& display) const {
        const char* path = std::getenv("PATH");
        return std::make_unique<ToolboxRun>(
            display, description_, folder_,
            std::map<std::string, std::string>{
                {"TMPDIR", (folder_ / "tmp").string()},
                {"PATH", (folder_ / "path").string() + ":" + (path ? path : "/usr/bin:/bin")}});
    }
    fs::path Folder() const { return folder_; }
    std::string Opened() const { return ReadText(folder_ / "opened.txt"); }

    // Saves the screen rectangle `r` as <step>.png.
    void Picture(const std::string& display, const RECT& r, const std::string& step) const {
        Capture("xwd -root -silent -display " + display + " | convert xwd:- -crop " + std::to_string(Width(r)) + "x" +
                std::to_string(Height(r)) + "+" + std::to_string(r.left) + "+" + std::to_string(r.top) +
                " +repage '" + (pictures_ / (step + ".png")).string() + "'");
    }

private:
    std::string name_;
    fs::path folder_;
    fs::path description_;
    fs::path pictures_;
};

class Tour : public toolboxtest::ToolboxOnDisplay {
protected:
    static void SetUpTestSuite() {
        ToolboxOnDisplay::SetUpTestSuite();
        server_ = new HttpServer;
        server_->SetUpdateReply(std::string("DownLoadURL=http://") + kUpdateHost + "/files/" + kOfferedVersion +
                                ".rar<br/>Version=" + kOfferedVersion + "<br/>");
        server_->ServeFile(std::string("/files/") + kOfferedVersion + ".rar", HttpServer::Pattern(3 << 20));
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        ToolboxOnDisplay::TearDownTestSuite();
    }

    std::string DisplayName() const { return display_->Name(); }

    // The tour of one machine. `scanBuses`: the bus labels ("SATA", the start of a drive's item in
    // the drive list) of the drives to scan;
    // `formatBus`: the bus label of the drive to erase (empty: none).
    void Walk(const std::string& name, const fs::path& description, const std::vector<std::string>& scanBuses,
              const std::string& formatBus) {
        toolboxtest::TestTrayManager tray(DisplayName());
        ASSERT_TRUE(tray.Owns()) << "another tray manager owns the display's tray";
        TourMachine machine(name, description, server_->Address(), folder_);
        const std::unique_ptr<ToolboxRun> run = machine.Start(DisplayName());
        window_ = run->WaitForWindow();
        ASSERT_NE(window_, nullptr) << name << ": no window; output:\n" << run->Output();
        GetWindowRect(window_, &frame_);
        machine_ = &machine;
        step_ = 0;
        Shot("start");

        const int drives = DriveCount();
        ASSERT_GT(drives, 0) << name;
        // Every tab of every drive.
        std::vector<std::string> items;
        for (int drive = 0; drive < drives; ++drive) {
            SelectDrive(drive);
            items.push_back(ComboText());
            for (int tab = 1; tab <= 7; ++tab) {
                ShowTab(tab);
                Shot("drive" + std::to_string(drive) + "-tab" + std::to_string(tab));
            }
        }
        auto itemOn = [&](const std::string& bus) {
            for (int i = 0; i < drives; ++i)
                if (items[i].rfind(bus + " ", 0) == 0) return i;
            ADD_FAILURE() << name << ": no drive on " << bus;
            return -1;
        };
        for (const std::string& bus : scanBuses)
            if (const int drive = itemOn(bus); drive >= 0) Scan(drive);
        if (!formatBus.empty())
            if (const int drive = itemOn(formatBus); drive >= 0) Format(drive);
        Update();
        SignIn();
        TrayAndSecondStart(machine);

        // The close link ends the program.
        ShowTab(1);
        ClickOn(FrameLink(512));
        EXPECT_EQ(run->WaitForExit(20), 0) << name << ": the close link did not end the program\n" << run->Output();
        EXPECT_EQ(run->CompanionStarts(), 0) << name;
        machine_ = nullptr;
    }

    // ---- the window ----
    std::vector<Child> Controls() const { return Children(window_); }

    // The next picture's name: the step's number, two digits at least, and what it shows.
    std::string StepName(const std::string& what) {
        const std::string number = std::to_string(++step_);
        return (number.size() < 2 ? "0" + number : number) + "-" + what;
    }
    void Shot(const std::string& what) {
        Pause(300);
        machine_->Picture(DisplayName(), frame_, StepName(what));
    }
    void ShotDialog(const Dialog& d, const std::string& what) {
        RECT r{};
        GetWindowRect(d.window, &r);
        Pause(200);
        machine_->Picture(DisplayName(), r, StepName(what));
    }

    HWND Combo() const {
        for (const Child& c : Controls())
            if (c.className == "TComboBox") return c.handle;
        return nullptr;
    }
    int DriveCount() const { return static_cast<int>(SendMessageA(Combo(), CB_GETCOUNT, 0, 0)); }
    std::string ComboText() const {
        for (const Child& c : Controls())
            if (c.className == "TComboBox") return c.text;
        return "";
    }
    void SelectDrive(int index) {
        ShowTab(1);
        HWND combo = Combo();
        if (SendMessageA(combo, CB_GETCURSEL, 0, 0) == index) return;
        SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessageA(combo, WM_COMMAND, static_cast<WPARAM>(CBN_SELCHANGE) << 16, reinterpret_cast<LPARAM>(combo));
        Pause(500);
    }

    const char* TabCaption(int tab) const {
        static const char* const captions[] = {"DRIVE STATUS",      "SECURE FORMAT",   "FW     UPDATE", "Quillbox  INFO",
                                               "SIGN           IN", "DIAGNOSTIC SCAN", "SMART DETAILS"};
        return captions[tab - 1];
    }
    void ShowTab(int tab) {
        const std::vector<Child> children = Controls();
        const Child* button = Find(children, "TAdvGlowButton", TabCaption(tab), false);
        ASSERT_NE(button, nullptr) << TabCaption(tab);
        SendMessageA(button->handle, BM_CLICK, 0, 0);
        Pause(300);
    }

    // Whether a control is on screen: it and every parent up to the window are visible (the
    // panels of the hidden tabs keep their controls' own visibility).
    bool Shown(HWND control) const {
        for (HWND h = control; h != nullptr && h != window_; h = GetParent(h))
            if (!IsWindowVisible(h)) return false;
        return true;
    }
    // The clickable area of the shown tab's link whose caption is `caption`: the captionless label
    // of the link's width over the caption, on the same panel.
    HWND LinkArea(const std::string& caption) const {
        const std::vector<Child> children = Controls();
        const Child* label = nullptr;
        for (const Child& c : children)
            if (c.className == "TLabel" && c.text == caption && Shown(c.handle)) label = &c;
        if (label == nullptr) return nullptr;
        for (const Child& c : children)
            if (c.className == "TLabel" && c.text.empty() && Width(c.rect) == kLinkWidth &&
                GetParent(c.handle) == GetParent(label->handle) &&
                Inside(c.rect, RECT{label->rect.left, label->rect.top, label->rect.left + 1, label->rect.top + 1}))
                return c.handle;
        return nullptr;
    }
    // The minimize (486) or close (512) link of the window's frame, by its place.
    HWND FrameLink(int left) const {
        for (const Child& c : Controls())
            if (c.className == "TLabel" && Width(c.rect) == 20 && Height(c.rect) == 20 &&
                c.rect.left - frame_.left == left)
                return c.handle;
        return nullptr;
    }
    int LabelsReading(const std::string& text) const {
        int n = 0;
        for (const Child& c : Controls()) n += c.className == "TLabel" && c.text == text && Shown(c.handle);
        return n;
    }

    // ---- the steps ----
    // A DIAGNOSTIC SCAN of combo item `drive`: the read test, then the write test, both to PASS.
    void Scan(int drive) {
        SelectDrive(drive);
        const std::string item = ComboText();
        ShowTab(6);
        HWND link = LinkArea(Text(49));
        ASSERT_NE(link, nullptr) << "no scan link on DIAGNOSTIC SCAN";
        ClickOn(link);
        EXPECT_TRUE(WaitUntil([&] { return LabelsReading("PASS") >= 1 || ShownDialog().window != nullptr; }, 150))
            << item << ": the read test did not pass";
        Shot("scan" + std::to_string(drive) + "-read-done");
        const bool passed = WaitUntil([&] { return LabelsReading("PASS") == 2 || ShownDialog().window != nullptr; }, 300);
        if (const Dialog d = ShownDialog(); d.window != nullptr) {
            ShotDialog(d, "scan" + std::to_string(drive) + "-dialog");
            ADD_FAILURE() << item << ": a dialog during the scan: " << d.Texts();
            Dismiss(d);
        }
        EXPECT_TRUE(passed) << item << ": the scan did not end with two PASS";
        Shot("scan" + std::to_string(drive) + "-pass");
    }

    void Dismiss(const Dialog& d) {
        for (const char* caption : {"OK", "No", "Cancel", "Close"})
            if (HWND b = d.Button(caption)) {
                SendMessageA(b, BM_CLICK, 0, 0);
                break;
            }
        WaitUntil([&] { return !IsWindowVisible(d.window); }, 5);
    }

    // SECURE FORMAT of combo item `drive`: the confirmation answered Yes, the erase, the report.
    void Format(int drive) {
        SelectDrive(drive);
        const std::string item = ComboText();
        ShowTab(2);
        HWND link = LinkArea(Text(14));
        ASSERT_NE(link, nullptr) << "no link on SECURE FORMAT";
        ClickOn(link);
        Dialog question = WaitForDialog(10);
        ASSERT_NE(question.window, nullptr) << item << ": no confirmation";
        ShotDialog(question, "format-question");
        HWND yes = question.Button("Yes");
        ASSERT_NE(yes, nullptr) << question.Texts();
        SendMessageA(yes, BM_CLICK, 0, 0);
        Dialog report;
        EXPECT_TRUE(WaitUntil(
            [&] {
                report = ShownDialog();
                return report.window != nullptr && report.window != question.window && report.Has(Text(16));
            },
            120))
            << item << ": no success report; shown: " << report.Texts();
        if (report.window != nullptr) {
            ShotDialog(report, "format-done");
            Dismiss(report);
        }
        Shot("format-after");
        EXPECT_EQ(ComboText(), item) << "the erased drive is not selected again";
    }

    // FW UPDATE of the first drive: the offer answered Yes, the download saved, the folder opened.
    void Update() {
        SelectDrive(0);
        ShowTab(3);
        HWND link = LinkArea(Text(19));
        ASSERT_NE(link, nullptr) << "no link on FW UPDATE";
        const size_t before = server_->Requests().size();
        ClickOn(link);
        Dialog offer = WaitForDialog(20);
        ASSERT_NE(offer.window, nullptr) << "no answer to the update query";
        ShotDialog(offer, "update-offer");
        if (!offer.Has(Text(43))) {
            ADD_FAILURE() << "no update offer: " << offer.Texts();
            Dismiss(offer);
            return;
        }
        SendMessageA(offer.Button("Yes"), BM_CLICK, 0, 0);
        const fs::path file = machine_->Folder() / "bin" / "download" / (std::string(kOfferedVersion) + ".rar");
        Dialog progress = WaitForDialog(10, "Downloading");
        if (progress.window != nullptr) ShotDialog(progress, "update-download");
        EXPECT_TRUE(WaitUntil([&] { return fs::exists(file) && fs::file_size(file) == (3u << 20); }, 60))
            << "the download did not arrive at " << file;
        EXPECT_TRUE(WaitUntil([&] { return machine_->Opened().find("ownload") != std::string::npos; }, 20))
            << "the download folder was not opened; opened: " << machine_->Opened();
        if (Dialog d = ShownDialog("Downloading"); d.window != nullptr) {
            ShotDialog(d, "update-done");
            Dismiss(d);
        }
        bool queried = false;
        const auto requests = server_->Requests();
        for (size_t i = before; i < requests.size(); ++i)
            queried = queried || requests[i].target.rfind("/file_compare.asp?FWNAME=", 0) == 0;
        EXPECT_TRUE(queried) << "no update query reached the server";
        Shot("update-after");
    }

    // SIGN IN: the registration page goes to the browser.
    void SignIn() {
        ShowTab(5);
        HWND link = LinkArea(Text(29));
        ASSERT_NE(link, nullptr) << "no link on SIGN IN";
        ClickOn(link);
        EXPECT_TRUE(WaitUntil([&] { return machine_->Opened().find("/registration.asp?") != std::string::npos; }, 20))
            << "the registration page was not opened; opened: " << machine_->Opened();
        if (Dialog d = ShownDialog(); d.window != nullptr) {
            ShotDialog(d, "signin-dialog");
            ADD_FAILURE() << "a dialog after SIGN IN: " << d.Texts();
            Dismiss(d);
        }
        Shot("signin");
    }

    // The minimize link hides the window into the tray; a second start brings it back and ends.
    void TrayAndSecondStart(const TourMachine& machine) {
        ShowTab(1);
        HWND minimize = FrameLink(486);
        ASSERT_NE(minimize, nullptr);
        ClickOn(minimize);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window_); })) << "still shown after the minimize link";
        const std::unique_ptr<ToolboxRun> second = machine.Start(DisplayName());
        EXPECT_EQ(second->WaitForExit(), 0) << second->Output();
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(window_) != FALSE; })) << "not back from the tray";
        EXPECT_EQ(FindWindowA("TfrmMainForm", "Quillbox"), window_);
        Shot("restored");
    }

    static HttpServer* server_;
    HWND window_ = nullptr;
    RECT frame_{};
    TourMachine* machine_ = nullptr;
    int step_ = 0;
};

HttpServer* Tour::server_ = nullptr;

fs::path Machines() { return SourceFolder() / "unittests" / "machines"; }

// The default machine: the SATA brand drive holding C:, the USB brand drive (E:) and another
// maker's drive; the scan on the SATA drive, the erase of the USB one.
TEST_F(Tour, EmbeddedDefault) {
    Walk("default", SourceFolder() / "resources" / "default-machine.json", {"SATA"}, "USB");
}

// Brand drives on SATA (ATA pass-through), behind a USB bridge (SAT) and on a RAID adapter.
TEST_F(Tour, BrandDriveOnEachBus) { Walk("brand-routes", Machines() / "brand-routes.json", {"SATA", "USB", "RAID"}, ""); }

// A brand drive on a SCSI port: the CMD_IDE miniport route.
TEST_F(Tour, BrandDriveOnScsi) { Walk("brand-scsi", Machines() / "brand-scsi.json", {"SCSI"}, ""); }

// Windows XP with brand drives on IDE (the drive list names the bus "ATA").
TEST_F(Tour, BrandDrivesOnIdeUnderXp) { Walk("brand-ide-xp", Machines() / "brand-ide-xp.json", {"ATA"}, ""); }

}  // namespace
