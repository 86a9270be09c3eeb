// DIAGNOSTIC SCAN end to end: the real Orventa on the X display runs the scan on the SATA brand
// drive of the embedded default (its reads slowed to a second each, so that the read test's minute
// costs little processor time; on the fast clock that minute is 3 s). This process clicks the tab
// and the scan link, reads the result labels through the window search, looks at the rings'
// pixels, and saves pictures mid-scan and after a pass in English, German and Japanese under
// toolbox-screenshots/. Also: a read fault (its row in red, "STOP", no write test), a cancel
// during the read test, and a close request or the session's end during the write test (the
// program cancels it, waits for it, ends, and leaves no test file).
//
// What the test does during a phase it does while the simulated machine holds that phase open:
// a hold of the drive's reads or of the volume's file operations stops the program's clock and
// its test thread at a chosen command until this process releases it, so no step races the
// program's speed.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vcl/SysUtils.h"
#include "unittests/toolbox/PhaseHold.h"
#include "unittests/toolbox/ScanTab.h"
#include "unittests/toolbox/ToolboxRun.h"

namespace fs = std::filesystem;

namespace {

using namespace testsupport;
using namespace toolboxtest;

// Colours of the screen's pixels.
bool Green(const Rgb& p) { return p.g > 200 && p.r < 90 && p.b < 90; }
bool Red(const Rgb& p) { return p.r > 200 && p.g < 90 && p.b < 90; }
bool Grey36(const Rgb& p) { return std::abs(p.r - 0x36) < 14 && std::abs(p.g - 0x36) < 14 && std::abs(p.b - 0x36) < 14; }

// Fifteen seconds into the read test's minute, a quarter of it, where the ring shows green
// segments: a point of the program's clock, not a count of reads, since a loaded machine gets
// fewer reads done in the minute (the fast clock multiplies the time between them too);
// a few dozen operations into the write test, which ends by its size, not its time.
constexpr int kMidReadMs = 15'000;
constexpr int kMidWrite = 40;
// The read ring takes the test's progress at every third tick of the window's scan timer, which
// runs on the program's clock, and a hold stops that clock: a window that a loaded machine ran
// late may not have had its third tick by the hold. So the read test is held in stages a few
// seconds of its minute apart. While a stage holds, the window fires its due timer once and
// draws what it changed (WaitForDrawing), so by the third stage the ring has taken a step, at
// most three stages' seconds past kMidReadMs; the last stage stands well short of the minute's
// end, the ring still far from full.
constexpr int kReadStages = 5;
constexpr int kReadStageMs = 3'000;
// How long the program may take from a held write test's release to its end (the test's
// cancelled end, the file's removal, the window's close): seconds on a quiet machine, a minute
// when the display server and the program share a loaded machine's cores with dozens of tests.
constexpr int kEndAfterTheRelease = 150;

// The staged holds of one read test (kReadStages): the first stands kMidReadMs into the minute,
// each further one, armed only when the test steps to it, kReadStageMs after the one before.
class ReadHolds {
public:
    ReadHolds(const fs::path& folder, const std::string& name) {
        for (int k = 1; k <= kReadStages; ++k) stages_.emplace_back(folder, name + "-" + std::to_string(k));
    }
    std::string Faults() const {
        std::string faults;
        for (size_t k = 0; k < stages_.size(); ++k)
            faults += (k == 0 ? "" : ", ") + stages_[k].FaultAt(kDriveReads, k == 0 ? kMidReadMs : kReadStageMs);
        return faults;
    }
    void Arm() const { stages_.front().Arm(); }
    const std::vector<PhaseHold>& Stages() const { return stages_; }

private:
    std::vector<PhaseHold> stages_;
};

class ScanEndToEnd : public ToolboxOnDisplay {
protected:
    // The embedded default in the user language `language` (empty: English) whose SATA brand
    // drive takes a second a read and has the faults `driveFaults` too, and whose volume C: has
    // `volumeFaults` (JSON lists' items).
    fs::path Description(const std::string& name, const std::string& language, const std::string& driveFaults = "",
                         const std::string& volumeFaults = "") {
        std::string text = ReadText(SourceFolder() / "resources" / "default-machine.json");
        [&] {
            const std::string bus = "\"bus\": \"SATA\",";
            const size_t at = text.find(bus);
            ASSERT_NE(at, std::string::npos);
            text.insert(at + bus.size(), " \"faults\": [ { \"kind\": \"delay\", \"opcode\": \"0x25\", \"delayMs\": 1000 }" +
                                             (driveFaults.empty() ? "" : ", " + driveFaults) + " ],");
            // The volumes in this test's folder, so that parallel runs never share a test file.
            for (const char* letter : {"C", "D", "E"}) {
                const std::string volume = std::string("{ \"letter\": \"") + letter + "\",";
                const size_t v = text.find(volume);
                ASSERT_NE(v, std::string::npos) << letter;
                std::string fields = " \"folder\": \"" + (folder_ / ("volumes-" + name) / letter).string() + "\",";
                if (*letter == 'C' && !volumeFaults.empty()) fields += " \"faults\": [ " + volumeFaults + " ],";
                text.insert(v + volume.size(), fields);
            }
            if (!language.empty()) {
                const std::string from = "\"userLanguage\": \"0x0409\"";
                const size_t l = text.find(from);
                ASSERT_NE(l, std::string::npos);
                text.replace(l, from.size(), "\"userLanguage\": \"" + language + "\"");
            }
        }();
        const fs::path copy = folder_ / (name + ".json");
        std::ofstream(copy) << text;
        return copy;
    }

    // Starts the program, shows the DIAGNOSTIC SCAN tab and finds its controls.
    ScanTab Open(ToolboxRun& run) {
        window_ = run.WaitForWindow();
        EXPECT_NE(window_, nullptr) << run.Output();
        if (window_ == nullptr) return {};
        GetWindowRect(window_, &frame_);
        HWND button = FindWindowExA(window_, nullptr, "TAdvGlowButton", "DIAGNOSTIC SCAN");
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return {};
        SendMessageA(button, BM_CLICK, 0, 0);
        const ScanTab tab = FindScanTab(window_);
        EXPECT_NE(tab.link, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(tab.readRing) != FALSE; }));
        return tab;
    }
    // Waits until the label's text is no longer `text`; its text then.
    std::string WaitWhile(HWND label, const std::string& text, int seconds) {
        WaitUntil([&] { return TextOf(label) != text; }, seconds);
        return TextOf(label);
    }
    int CountIn(const RECT& r, bool (*test)(const Rgb&)) { return CountPixels(Screenshot(display_->Name()), r, test); }
    // Waits until the label's pixels pass `test` (its colour reached the screen).
    bool LabelShows(HWND label, bool (*test)(const Rgb&)) {
        return WaitUntil([&] { return CountIn(RectOf(label), test) >= 10; });
    }
    // The ring is full and all green: its segments show no grey.
    bool RingAllGreen(const RECT& ring) {
        return WaitUntil(
            [&] {
                const Shot shot = Screenshot(display_->Name());
                return CountPixels(shot, ring, Green) >= 2000 && CountPixels(shot, ring, Grey36) < 20;
            });
    }
    // Waits until the read test stands at one of its staged holds with the read ring begun to
    // fill, and checks that the ring is not full: the screen then, and the stage that holds the
    // test (null when the test never reached a hold or the ring showed no progress at the last).
    const PhaseHold* HeldWithTheReadRingBegun(const ScanTab& tab, const ReadHolds& read, Shot& reading) {
        const std::vector<PhaseHold>& stages = read.Stages();
        for (size_t k = 0; k < stages.size(); ++k) {
            if (!stages[k].WaitHeld()) {
                ADD_FAILURE() << "the read test never reached its hold (stage " << k + 1 << ")";
                return nullptr;
            }
            // The window has fired its due timer and drawn; the screen shows it a moment later.
            WaitForDrawing(window_);
            if (WaitUntil([&] {
                    reading = Screenshot(display_->Name());
                    return CountPixels(reading, tab.readRect, Green) >= 50;
                }, 3)) {
                EXPECT_GE(CountPixels(reading, tab.readRect, Grey36), 200) << "the read ring is full already";
                return &stages[k];
            }
            if (k + 1 == stages.size()) break;
            stages[k + 1].Arm();
            stages[k].Release();
        }
        ADD_FAILURE() << "the read ring has not begun to fill by the last of its " << stages.size() << " holds";
        stages.back().Release();
        return nullptr;
    }
    // The test files and markers on the machine's volumes (all in this test's folder).
    std::vector<fs::path> TestFiles() {
        std::vector<fs::path> found;
        std::error_code ignored;
        for (auto it = fs::recursive_directory_iterator(folder_, ignored); it != fs::recursive_directory_iterator();
             it.increment(ignored))
            if (it->path().filename().string().rfind("Test.tmp", 0) == 0) found.push_back(it->path());
        return found;
    }

    // One full scan that passes, with pictures mid-read, mid-write and after the pass, taken
    // while `read` and `write` hold those tests.
    void ScanThatPasses(const ScanTab& tab, const std::string& tag, const ReadHolds& read, const PhaseHold& write) {
        read.Arm();
        write.Arm();
        ClickOn(tab.link);
        ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
        EXPECT_EQ(TextOf(tab.writeResult), "WAITING");
        Shot reading;
        const PhaseHold* held = HeldWithTheReadRingBegun(tab, read, reading);
        ASSERT_NE(held, nullptr);
        const int early = CountPixels(reading, tab.readRect, Green);
        SavePicture(reading, frame_, "scan-" + tag + "-reading");
        held->Release();
        EXPECT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "PASS");
        EXPECT_TRUE(WaitUntil([&] { return CountIn(tab.readRect, Green) > early; })) << "the read ring did not fill on";
        EXPECT_TRUE(LabelShows(tab.readResult, Green));
        EXPECT_TRUE(RingAllGreen(tab.readRect));
        ASSERT_TRUE(write.WaitHeld()) << "the write test never reached its hold";
        EXPECT_EQ(TextOf(tab.writeResult), "SCANNING");
        WaitForDrawing(window_);
        SavePicture(frame_, "scan-" + tag + "-writing");
        write.Release();
        EXPECT_EQ(WaitWhile(tab.writeResult, "SCANNING", 180), "PASS");
        EXPECT_TRUE(LabelShows(tab.writeResult, Green));
        EXPECT_TRUE(RingAllGreen(tab.writeRect));
        EXPECT_TRUE(IsWindowVisible(tab.link));
        SavePicture(frame_, "scan-" + tag + "-passed");
    }

    // Waits until the program has taken a cancel of the running test: the link goes until the
    // test has stopped.
    bool CancelTaken(const ScanTab& tab) {
        return WaitUntil([&] { return !IsWindowVisible(tab.link); });
    }

    HWND window_ = nullptr;
    RECT frame_{};
};

// English: a scan that passes; then a second scan starts with both rings reset and is cancelled
// during its read test.
TEST_F(ScanEndToEnd, PassInEnglishThenCancelDuringTheRead) {
    const ReadHolds read(folder_, "read"), secondRead(folder_, "second-read");
    const PhaseHold write(folder_, "write");
    ToolboxRun run(display_->Name(),
                   Description("en", "", read.Faults() + ", " + secondRead.Faults(), write.Fault(kFileOperations, kMidWrite)),
                   folder_ / "en");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ScanThatPasses(tab, "0x0409", read, write);

    secondRead.Arm();
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
    EXPECT_EQ(TextOf(tab.writeResult), "WAITING");
    EXPECT_TRUE(WaitUntil([&] { return CountIn(tab.writeRect, Green) < 100; })) << "the write ring is not reset";
    // Cancelled while the read test stands early in its minute.
    Shot reading;
    const PhaseHold* held = HeldWithTheReadRingBegun(tab, secondRead, reading);
    ASSERT_NE(held, nullptr);
    ClickOn(tab.link);
    EXPECT_TRUE(CancelTaken(tab));
    held->Release();
    EXPECT_EQ(WaitWhile(tab.readResult, "SCANNING", 20), "User Cancel");
    EXPECT_TRUE(LabelShows(tab.readResult, Red));
    EXPECT_EQ(TextOf(tab.writeResult), "STOP");
    SavePicture(frame_, "scan-0x0409-cancelled");
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
    EXPECT_TRUE(TestFiles().empty());
}

// German: a scan that passes. (A cancel during the write test is the close request's path below,
// and runs headless with the real write test.)
TEST_F(ScanEndToEnd, PassInGerman) {
    const ReadHolds read(folder_, "read");
    const PhaseHold write(folder_, "write");
    ToolboxRun run(display_->Name(),
                   Description("de", "0x0407", read.Faults(), write.Fault(kFileOperations, kMidWrite)),
                   folder_ / "de");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ScanThatPasses(tab, "0x0407", read, write);
    EXPECT_TRUE(TestFiles().empty());
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

// Japanese: a scan that passes; then a close request during the second scan's write test: the
// window stays until the test has stopped, the program ends with 0 and leaves no test file.
TEST_F(ScanEndToEnd, PassInJapaneseThenCloseDuringTheWrite) {
    const ReadHolds read(folder_, "read");
    const PhaseHold write(folder_, "write"), secondWrite(folder_, "second-write");
    ToolboxRun run(display_->Name(),
                   Description("ja", "0x0411", read.Faults(),
                               write.Fault(kFileOperations, kMidWrite) + ", " + secondWrite.Fault(kFileOperations, kMidWrite)),
                   folder_ / "ja");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ScanThatPasses(tab, "0x0411", read, write);

    secondWrite.Arm();
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
    ASSERT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "PASS");
    ASSERT_TRUE(secondWrite.WaitHeld()) << "the write test never reached its hold";
    EXPECT_FALSE(TestFiles().empty()) << "no test file while writing";
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(CancelTaken(tab));
    EXPECT_TRUE(IsWindowVisible(window_)) << "the window went before the test stopped";
    EXPECT_FALSE(run.Ended());
    secondWrite.Release();
    EXPECT_EQ(run.WaitForExit(kEndAfterTheRelease), 0) << run.Output();
    EXPECT_TRUE(TestFiles().empty());
}

// A cancel that comes while a test gets ready, before its body begins, is not lost: the test ends
// with "User Cancel" and does nothing more. The read test held at its IDENTIFY (it sizes the raw
// drive before its target opens): no write test follows. The next scan's write test held as it
// sizes its test file: no PASS, and no write of the test ever comes (a hold on the file's writes
// would stand the program there), no test file left.
TEST_F(ScanEndToEnd, ACancelWhileATestGetsReadyEndsIt) {
    const PhaseHold identify(folder_, "identify"), sizing(folder_, "sizing"), writes(folder_, "writes");
    ToolboxRun run(display_->Name(),
                   Description("ready", "", identify.Fault(kDriveIdentify),
                               sizing.Fault(kFileSizing) + ", " + writes.Fault(kFileWrites)),
                   folder_ / "ready");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);

    identify.Arm();  // after the window's own IDENTIFY
    ClickOn(tab.link);
    ASSERT_TRUE(identify.WaitHeld()) << "the read test never got ready";
    ClickOn(tab.link);
    EXPECT_TRUE(CancelTaken(tab));
    identify.Release();
    EXPECT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "User Cancel");
    EXPECT_TRUE(LabelShows(tab.readResult, Red));
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(tab.link) != FALSE; })) << "the scan did not end";
    EXPECT_EQ(TextOf(tab.writeResult), "STOP");

    sizing.Arm();
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
    ASSERT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "PASS");
    ASSERT_TRUE(sizing.WaitHeld()) << "the write test never got ready";
    writes.Arm();  // its marker is written: the next write would be the test's
    ClickOn(tab.link);
    EXPECT_TRUE(CancelTaken(tab));
    sizing.Release();
    EXPECT_EQ(WaitWhile(tab.writeResult, "SCANNING", 120), "User Cancel");
    EXPECT_TRUE(LabelShows(tab.writeResult, Red));
    EXPECT_FALSE(fs::exists(folder_ / "writes.held")) << "the write test wrote";
    writes.Release();
    SavePicture(frame_, "scan-0x0409-cancelled-getting-ready");
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(kEndAfterTheRelease), 0) << run.Output();
    EXPECT_TRUE(TestFiles().empty());
}

// A read fault: the row's message in red over the read ring, "STOP" over the write ring, and no
// write test (no test file was ever made).
TEST_F(ScanEndToEnd, AReadFaultStopsTheScan) {
    ToolboxRun run(display_->Name(),
                   Description("read-fault", "", R"({ "kind": "ata-error", "opcode": "0x25" })"), folder_ / "fault");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) != "STOP"; }));
    EXPECT_EQ(WaitWhile(tab.readResult, "SCANNING", 60), "ReadFile Command Failed");
    EXPECT_TRUE(LabelShows(tab.readResult, Red));
    // The read test's end step has run (it would have started the write test there).
    WaitForDrawing(window_);
    EXPECT_EQ(TextOf(tab.writeResult), "STOP");
    EXPECT_TRUE(IsWindowVisible(tab.link));
    SavePicture(frame_, "scan-0x0409-read-fault");
    EXPECT_TRUE(TestFiles().empty());
    PostMessageA(window_, WM_CLOSE, 0, 0);
    EXPECT_EQ(run.WaitForExit(), 0) << run.Output();
}

// The session's end during the write test: SIGTERM, SIGHUP or SIGINT cancels the test as a close
// request does; the program waits for it, removes the test file and its marker, and ends with 0.
class SessionEnd : public ScanEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(SessionEnd, DuringTheWrite) {
    const int number = GetParam();
    const PhaseHold write(folder_, "write");
    write.Arm();
    ToolboxRun run(display_->Name(), Description("signal", "", "", write.Fault(kFileOperations, kMidWrite)),
                   folder_ / "signal");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
    ASSERT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "PASS");
    ASSERT_TRUE(write.WaitHeld()) << "the write test never reached its hold";
    EXPECT_FALSE(TestFiles().empty()) << "no test file while writing";
    run.Signal(number);
    run.Signal(number);  // a second one changes nothing
    EXPECT_TRUE(CancelTaken(tab));
    EXPECT_FALSE(run.Ended()) << "ended before the test stopped";
    write.Release();
    EXPECT_EQ(run.WaitForExit(kEndAfterTheRelease), 0) << run.Output();
    EXPECT_TRUE(TestFiles().empty());
}

// SIGTERM while the write test sizes its test file: the program cancels the test, which ends at
// its first check without a write, removes the test file and ends with 0. A test that went on
// would stand at its first write, held, and the program with it.
TEST_F(ScanEndToEnd, SessionEndWhileTheWriteTestMakesItsFile) {
    const PhaseHold sizing(folder_, "sizing"), writes(folder_, "writes");
    sizing.Arm();
    ToolboxRun run(display_->Name(),
                   Description("ready-signal", "", "", sizing.Fault(kFileSizing) + ", " + writes.Fault(kFileWrites)),
                   folder_ / "ready-signal");
    const ScanTab tab = Open(run);
    ASSERT_NE(tab.link, nullptr);
    ClickOn(tab.link);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(tab.readResult) == "SCANNING"; }));
    ASSERT_EQ(WaitWhile(tab.readResult, "SCANNING", 120), "PASS");
    ASSERT_TRUE(sizing.WaitHeld()) << "the write test never got ready";
    writes.Arm();
    run.Signal(SIGTERM);
    EXPECT_TRUE(CancelTaken(tab));
    EXPECT_FALSE(run.Ended()) << "ended before the test stopped";
    sizing.Release();
    EXPECT_EQ(run.WaitForExit(kEndAfterTheRelease), 0) << run.Output();
    EXPECT_FALSE(fs::exists(folder_ / "writes.held")) << "the write test wrote";
    EXPECT_TRUE(TestFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(ScanEndToEnd, SessionEnd, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                             switch (info.param) {
                             case SIGTERM: return "SIGTERM";
                             case SIGHUP: return "SIGHUP";
                             default: return "SIGINT";
                             }
                         });

}  // namespace
