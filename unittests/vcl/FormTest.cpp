// Headless forms and controls: layout, pictures, text measuring, mouse routing, closing, timers
// on the virtual clock, the string table, and the window table seen through the Win32 functions.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/Clock.h"
#include "platform/sim/MachineBuilder.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TextLayout.h"
#include "platform/vcl/fltk/ArabicText.h"
#include "platform/win32/win32.h"
#include "unittests/support/Headless.h"

namespace {

// A dialog laid out as the companion's: a clipped backdrop, a wrapped notice, a button made of
// a face, its highlighted twin, a caption and a transparent click area on top.
class TNoticeForm : public TForm {
public:
    explicit TNoticeForm(TComponent* AOwner) : TForm(AOwner) {
        Caption = "QuillBox";
        BorderStyle = bsDialog;
        FormStyle = fsStayOnTop;
        Position = poScreenCenter;
        ClientWidth = 366;
        ClientHeight = 274;
        DoubleBuffered = true;
        Image1 = Make<TImage>("Image1");
        Image1->Align = alClient;
        Image1->Picture->LoadFromFile("companion-backdrop.png");
        lbMsg = Make<TLabel>("lbMsg");
        lbMsg->AutoSize = false;
        lbMsg->WordWrap = true;
        lbMsg->Transparent = true;
        lbMsg->SetBounds(12, 16, 341, 209);
        lbMsg->Font->Name = "Segoe UI";
        lbMsg->Font->Height = -13;
        lbMsg->Font->Color = clAqua;
        Image2 = Make<TImage>("Image2");
        Image2->SetBounds(114, 232, 10, 10);
        Image2->AutoSize = true;
        Image2->Transparent = true;
        Image2->Picture->LoadFromFile("companion-button.png");
        imgHighlight = Make<TImage>("imgHighlight");
        imgHighlight->SetBounds(114, 232, 10, 10);
        imgHighlight->AutoSize = true;
        imgHighlight->Picture->LoadFromFile("companion-button-hover.png");
        imgHighlight->Visible = false;
        lbOK = Make<TLabel>("lbOK");
        lbOK->SetBounds(164, 236, 0, 0);
        lbOK->Transparent = true;
        lbOK->Font->Name = "Segoe UI";
        lbOK->Font->Height = -13;
        lbOK->Font->Color = clWhite;
        lbOK->Cursor = crHandPoint;
        lbGO = Make<TLabel>("lbGO");
        lbGO->AutoSize = false;
        lbGO->SetBounds(114, 236, 129, 25);
        lbGO->Transparent = true;
        lbGO->Cursor = crHandPoint;
        lbGO->OnMouseEnter = [this](TObject*) { imgHighlight->Visible = true; };
        lbGO->OnMouseLeave = [this](TObject*) { imgHighlight->Visible = false; };
        lbGO->OnClick = [this](TObject*) {
            ++clicks;
            Close();
        };
        constructed = true;
        OnCreate = [this](TObject*) { createdAfterConstructor = constructed; };
    }

    template <class C>
    C* Make(const char* name) {
        C* control = new C(this);
        control->Name = name;
        control->Parent = this;
        return control;
    }

    TImage *Image1, *Image2, *imgHighlight;
    TLabel *lbMsg, *lbOK, *lbGO;
    bool constructed = false;
    bool createdAfterConstructor = false;
    int clicks = 0;
};

class FormTest : public ::testing::Test {
protected:
    sim::ScopedVirtualClock clock;
    std::unique_ptr<TNoticeForm> form{new TNoticeForm(nullptr)};
};

TEST_F(FormTest, DialogFrameKeepsTheClientSizeAndCentresOnTheScreen) {
    EXPECT_EQ(form->ClientWidth, 366);
    EXPECT_EQ(form->ClientHeight, 274);
    EXPECT_EQ(form->Width, 366 + form->FrameWidth());
    form->BorderStyle = bsNone;
    EXPECT_EQ(form->Width, 366);
    EXPECT_EQ(form->ClientHeight, 274);
    form->BorderStyle = bsDialog;
    form->Show();
    EXPECT_EQ(form->Left, (1280 - form->Width) / 2);
    EXPECT_EQ(form->Top, (800 - form->Height) / 2);
    EXPECT_TRUE(form->Active);
}

TEST_F(FormTest, PicturesSizeThemselvesAndTheBackdropIsClipped) {
    EXPECT_EQ(form->Image1->Width, 366);
    EXPECT_EQ(form->Image1->Height, 274);
    EXPECT_EQ(form->Image1->Picture->Width, 523);
    EXPECT_EQ(form->Image1->Picture->Height, 295);
    EXPECT_EQ(form->Image2->Width, 126);
    EXPECT_EQ(form->Image2->Height, 30);

    TBitmap shot;
    form->PaintTo(shot);
    ASSERT_EQ(shot.Width, 366);
    ASSERT_EQ(shot.Height, 274);
    // The backdrop is drawn from the top-left corner: its pixels land unchanged where nothing
    // else is drawn, up to the client area's last pixel.
    const TBitmap* backdrop = form->Image1->Picture->Bitmap;
    EXPECT_EQ(shot.Pixel(365, 273), backdrop->Pixel(365, 273));
    EXPECT_EQ(shot.Pixel(5, 5), backdrop->Pixel(5, 5));
    // The button face covers its place.
    EXPECT_NE(shot.Pixel(114 + 60, 232 + 20), backdrop->Pixel(114 + 60, 232 + 20));
}

TEST_F(FormTest, CaptionIsCentredOverTheFaceByTruncatingDivision) {
    form->lbOK->Caption = "OK";
    // Headless metrics: "O" and "K" at 13 px are 8.45 px each: 17 px, (126 - 17) / 2 = 54.
    EXPECT_EQ(form->lbOK->Width, 17);
    form->lbOK->Left = form->Image2->Left + (form->Image2->Width - form->lbOK->Width) / 2;
    EXPECT_EQ(form->lbOK->Left, 168);
    EXPECT_EQ(form->lbOK->Top, 236);
    EXPECT_EQ(form->lbOK->Height, 17);  // one line at 13 px
}

TEST_F(FormTest, WrappedLabelKeepsItsFixedSizeAndBreaksInsideIt) {
    form->lbMsg->Caption = LoadStr(30032);
    EXPECT_EQ(form->lbMsg->Width, 341);
    EXPECT_EQ(form->lbMsg->Height, 209);
    const auto lines = form->lbMsg->Lines();
    EXPECT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(vcl::Metrics().Width(*form->lbMsg->Font, line), 341) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, LoadStr(30032).str());
}

TEST(TextLayout, BreaksAtLineBreaksBlanksAndBetweenWideCharacters) {
    TFont font;
    font.Height = -10;  // lower case 5 px, blank 2.8 px, wide 10 px
    EXPECT_EQ(vcl::BreakLines(font, "ab\r\ncd\nef", 1000, false), (std::vector<std::string>{"ab", "cd", "ef"}));
    EXPECT_EQ(vcl::BreakLines(font, "aaaa bbbb cccc", 45, true), (std::vector<std::string>{"aaaa bbbb", "cccc"}));
    // Four wide characters of 10 px in 25 px: two per line.
    EXPECT_EQ(vcl::BreakLines(font, "硬碟硬碟", 25, true), (std::vector<std::string>{"硬碟", "硬碟"}));
    // A word longer than the line is broken between characters.
    EXPECT_EQ(vcl::BreakLines(font, "aaaaaaaa", 20, true), (std::vector<std::string>{"aaaa", "aaaa"}));
    // Without word wrap nothing is broken.
    EXPECT_EQ(vcl::BreakLines(font, "aaaa bbbb cccc", 45, false).size(), 1u);
}

TEST(TextLayout, ArabicJoinsAndReadsRightToLeftForTheDisplay) {
    // Beh beh: initial then final form, drawn right to left.
    EXPECT_EQ(vcl::fltk::VisualText("\u0628\u0628"), "\uFE90\uFE91");
    // Lam alef is one ligature; alef after a joining letter takes its final form.
    EXPECT_EQ(vcl::fltk::VisualText("\u0644\u0627"), "\uFEFB");
    EXPECT_EQ(vcl::fltk::VisualText("\u0628\u0627"), "\uFE8E\uFE91");
    // In a right-to-left line a number keeps its own order; a left-to-right line is untouched.
    EXPECT_EQ(vcl::fltk::VisualText("\u0621 12"), "12 \uFE80");
    EXPECT_EQ(vcl::fltk::VisualText("No Hard Disk found !"), "No Hard Disk found !");
}

TEST_F(FormTest, AutoSizeLabelFollowsCaptionAndFontAndKeepsRightEdgeWhenRightAligned) {
    TLabel* label = form->lbOK;
    label->Caption = "";
    EXPECT_EQ(label->Width, 0);
    label->Caption = "OK";
    const int width = label->Width;
    label->Font->Height = -26;
    EXPECT_EQ(label->Width, 2 * width);
    label->Font->Style = TFontStyles() << fsBold;
    EXPECT_GT(label->Width, 2 * width);
    label->Font->Style = TFontStyles();
    label->Alignment = taRightJustify;
    const int right = label->Left + label->Width;
    label->Caption = "OKOK";
    EXPECT_EQ(label->Left + label->Width, right);
    label->Caption = "A&&B&C";
    EXPECT_EQ(label->DisplayText(), "A&BC");
}

TEST_F(FormTest, HoverTogglesTheHighlightAndTheTopmostControlTakesTheMouse) {
    form->Show();
    EXPECT_FALSE(form->imgHighlight->Visible);
    form->MouseMoveAt(150, 245);  // over the click area (and the caption and face below it)
    EXPECT_EQ(form->HoverControl(), form->lbGO);
    EXPECT_TRUE(form->imgHighlight->Visible);
    EXPECT_EQ(form->CursorAt(150, 245), crHandPoint);
    form->MouseMoveAt(150, 100);  // over the notice
    EXPECT_FALSE(form->imgHighlight->Visible);
    EXPECT_EQ(form->CursorAt(150, 100), crDefault);
    form->MouseMoveAt(150, 245);
    form->MouseLeftWindow();
    EXPECT_FALSE(form->imgHighlight->Visible);
    // Hidden and disabled controls do not take the mouse.
    form->lbGO->Enabled = false;
    form->MouseMoveAt(150, 245);
    EXPECT_NE(form->HoverControl(), form->lbGO);
    form->lbGO->Enabled = true;
    form->lbGO->Visible = false;
    form->MouseMoveAt(150, 245);
    EXPECT_NE(form->HoverControl(), form->lbGO);
}

TEST_F(FormTest, AClickNeedsPressAndReleaseOnTheSameControl) {
    form->Show();
    form->MouseDownAt(mbLeft, 150, 245);
    form->MouseMoveAt(20, 20);
    form->MouseUpAt(mbLeft, 20, 20);  // released outside: no click
    EXPECT_EQ(form->clicks, 0);
    EXPECT_TRUE(form->Visible);
    form->ClickAt(240, 260);  // the click area's far corner
    EXPECT_EQ(form->clicks, 1);
    EXPECT_FALSE(form->Visible);  // closed: not the main form, so hidden
}

// A press on a form that is not active activates it before it reaches the control, as on
// Windows; the window manager's focus that comes after the press changes nothing, so what the
// activation's handler does (here: hiding the click area) never undoes the press.
TEST_F(FormTest, APressActivatesTheFormBeforeItReachesTheControl) {
    form->Show();
    form->Deactivated();  // another window is active
    std::vector<std::string> order;
    form->OnActivate = [&](TObject*) { order.push_back("activate"); };
    form->lbGO->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { order.push_back("press"); };
    form->MouseDownAt(mbLeft, 150, 245);
    form->Activated();  // the focus, late
    form->MouseMoveAt(20, 20);
    form->MouseUpAt(mbLeft, 20, 20);
    form->MouseDownAt(mbLeft, 150, 245);
    EXPECT_EQ(order, (std::vector<std::string>{"activate", "press", "press"}));
}

TEST_F(FormTest, CloseAsksFirstAndFollowsTheAction) {
    form->Show();
    bool allow = false;
    TCloseAction action = caHide;
    form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
    form->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
    form->Close();
    EXPECT_TRUE(form->Visible);
    allow = true;
    action = caNone;
    form->Close();
    EXPECT_TRUE(form->Visible);
    action = caMinimize;
    form->Close();
    EXPECT_EQ(form->WindowState, wsMinimized);
    action = caHide;
    form->Perform(WM_CLOSE);
    EXPECT_FALSE(form->Visible);

    // caFree deletes the form from the loop, once its handler has returned.
    bool destroyed = false;
    auto* loose = new TNoticeForm(nullptr);
    loose->OnDestroy = [&](TObject*) { destroyed = true; };
    loose->OnClose = [](TObject*, TCloseAction& a) { a = caFree; };
    loose->Show();
    loose->Close();
    EXPECT_FALSE(destroyed);
    Application->ProcessMessages();
    EXPECT_TRUE(destroyed);
}

TEST(Forms, CreateFormRunsOnCreateAfterTheConstructorAndSetsTheMainForm) {
    ASSERT_EQ(Application->MainForm(), nullptr);
    TNoticeForm* made = nullptr;
    Application->CreateForm(made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->createdAfterConstructor);
    EXPECT_EQ(Application->MainForm(), made);
    EXPECT_EQ(made->Owner(), Application);
    delete made;
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(FormTest, TimerOnTheFormFiresOnTheVirtualClock) {
    auto* timer = new TTimer(form.get());
    timer->Interval = 600000;
    int ticks = 0;
    timer->OnTimer = [&](TObject*) {
        form->lbOK->Caption = "tick " + AnsiString(++ticks);
    };
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 0);
    clock->Sleep(600000);
    Application->ProcessMessages();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(form->lbOK->Caption(), "tick 1");
}

TEST_F(FormTest, LabelTextIsDrawnInItsColourWhereTheLabelIs) {
    form->lbOK->Caption = "OK";
    form->lbOK->Left = 168;
    TBitmap shot;
    form->PaintTo(shot);
    auto whiteIn = [&](int l, int t, int r, int b) {
        int count = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) count += shot.Pixel(x, y) == clWhite;
        return count;
    };
    EXPECT_GT(whiteIn(168, 236, 168 + 17, 236 + 17), 50);
    EXPECT_EQ(whiteIn(200, 236, 240, 253), 0);
}

// ---- the string table ----

TEST(StringTable, EveryBlockHoldsAllSixtyOneTexts) {
    const std::vector<int> expected = {30000, 31000, 32000, 33000, 34000, 35000, 37000, 38000,
                                       39000, 41000, 42000, 43000, 44000, 46000, 48000, 49000};
    EXPECT_EQ(vcl::StringTableBases(), expected);
    for (int base : expected) {
        for (int n = 1; n <= 61; ++n) EXPECT_FALSE(LoadStr(base + n).IsEmpty()) << base + n;
        EXPECT_TRUE(LoadStr(base).IsEmpty()) << base;
        EXPECT_TRUE(LoadStr(base + 62).IsEmpty()) << base;
    }
    EXPECT_EQ(LoadStr(30033), "No Hard Disk found !");
    EXPECT_EQ(LoadStr(30037), "Information \xE2\x80\xA6");
    EXPECT_EQ(LoadStr(30015), "Are you sure you want to do this? \nFormatting will delete all data on the selected drive. ");
    EXPECT_TRUE(LoadStr(36001).IsEmpty());  // no block 36000
    EXPECT_TRUE(LoadStr(0).IsEmpty());
    EXPECT_TRUE(LoadStr(-1).IsEmpty());
}

// ---- windows through the Win32 functions ----

TEST_F(FormTest, WindowsAreFoundByClassAndTitleIgnoringCaseAndTheirControlsRead) {
    HWND window = FindWindowA("TNoticeForm", "quillbox");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, form->Handle());
    EXPECT_EQ(FindWindowA("TNoticeForm", "Quillbox check"), nullptr);
    EXPECT_EQ(FindWindowA(nullptr, "QUILLBOX"), window);

    form->lbOK->Caption = "OK";
    std::vector<std::pair<std::string, std::string>> children;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            char cls[64], text[256];
            GetClassNameA(child, cls, sizeof cls);
            GetWindowTextA(child, text, sizeof text);
            reinterpret_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(cls, text);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children[0].first, "TImage");
    EXPECT_EQ(children[4], (std::pair<std::string, std::string>{"TLabel", "OK"}));

    EXPECT_EQ(FindWindowExA(window, nullptr, "TLabel", "ok"), form->lbOK->Handle());
    char text[4];
    EXPECT_EQ(GetWindowTextA(form->lbOK->Handle(), text, sizeof text), 2);
    EXPECT_STREQ(text, "OK");
    EXPECT_EQ(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Renamed")), 1);
    EXPECT_EQ(form->Caption(), "Renamed");
    EXPECT_EQ(FindWindowA("TNoticeForm", "renamed"), window);

    ShowWindow(window, SW_SHOWNORMAL);
    EXPECT_TRUE(form->Visible);
    EXPECT_TRUE(IsWindowVisible(window));
    ShowWindow(window, SW_HIDE);
    EXPECT_FALSE(form->Visible);

    form.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(FormTest, ButtonClickMessageRunsOnTheMainThread) {
    auto* button = new TButton(form.get());
    button->Parent = form.get();
    button->Caption = "Restore";
    button->SetBounds(656, 344, 75, 25);  // outside the client area, as the toolbox hides it
    std::thread::id ranOn;
    button->OnClick = [&](TObject*) { ranOn = std::this_thread::get_id(); };
    HWND restore = FindWindowExA(form->Handle(), nullptr, "TButton", "Restore");
    ASSERT_EQ(restore, button->Handle());

    // From another thread the click waits for the main thread, which serves the queue.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        SendMessageA(restore, BM_CLICK, 0, 0);
        done = true;
        vcl::WakeMainThread();
    });
    vcl::WaitServingQueue([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // A posted click runs at the next message processing.
    ranOn = {};
    EXPECT_TRUE(PostMessageA(restore, BM_CLICK, 0, 0));
    EXPECT_EQ(ranOn, std::thread::id());
    Application->ProcessMessages();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
