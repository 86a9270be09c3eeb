// What the window draws, headless through PaintTo: a scan's result text inside its ring's hole for
// every row message of the result table in every language block, the close link's × gone while a
// scan hides the link, the links' captions inside their frames in every block, and a lit link
// gone dark while its question is open.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "device/Message.h"
#include "platform/vcl/MessageLoop.h"
#include "platform/vcl/TextLayout.h"
#include "unittests/support/PumpUntil.h"
#include "unittests/toolbox/ToolboxFixture.h"

namespace toolboxtest {
namespace {

constexpr TColor kDrawRed = 0x0000FF;

const struct {
    LANGID id;
    uint16_t base;
} kBlocks[] = {{0x0409, 30000}, {0x0404, 31000}, {0x0804, 32000}, {0x0411, 33000}, {0x0406, 34000},
               {0x0413, 35000}, {0x040C, 37000}, {0x0407, 38000}, {0x0410, 39000}, {0x0415, 41000},
               {0x0416, 42000}, {0x0419, 43000}, {0x0C0A, 44000}, {0x0405, 46000}, {0x0412, 49000}};

class WindowDrawingTest : public ToolboxTest {
protected:
    TfrmMainForm& FormIn(LANGID language) {
        sim::Fault slowReads;
        slowReads.kind = "delay";
        slowReads.opcode = 0x25;
        slowReads.delayMs = 250;
        UseMachine(sim::MachineBuilder()
                       .UserLanguage(language)
                       .Disk(0, sim::BusType::Sata, BrandDrive())
                       .DiskFault(0, slowReads)
                       .Volume('C', 0)
                       .VolumeSpace('C', 100ull << 30, 200ull << 30));
        return MakeForm();
    }
    template <class F>
    bool PumpUntil(F done) {
        return test_support::PumpPendingUntil(done);
    }
};

// Where a label's text lies, in the form's coordinates: its lines' block, centred in the label as
// its alignment draws it.
struct Block {
    double left, top, right, bottom;
};
TPoint InForm(TForm& form, TControl* control) { return form.ScreenToClient(control->ClientToScreen(TPoint(0, 0))); }

Block TextBlock(TForm& form, TLabel* label) {
    const TSize extent = vcl::TextExtent(*label->Font, AnsiString(label->Caption).str(),
                                         label->WordWrap ? label->Width : 0, label->WordWrap);
    const TPoint origin = InForm(form, label);
    const double cx = origin.X + label->Width / 2.0, top = origin.Y;
    return {cx - extent.cx / 2.0, top, cx + extent.cx / 2.0, top + static_cast<double>(extent.cy)};
}

// Every result text the window can show, in every block: its block of lines lies inside the
// ring's hole (each corner within the hole's radius of the ring's centre). A case a block, side
// by side: each measures some twenty texts at many sizes.
class ResultTextsInBlock : public WindowDrawingTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(ResultTextsInBlock, FitInsideTheRingsHole) {
    const auto& block = kBlocks[GetParam()];
    std::vector<std::string> texts = {"SCANNING", "WAITING", "PASS", "STOP"};
    for (int row = 0; row < ResultMessageCount; ++row) texts.push_back(ResultMessageTable[row].Message);
    TfrmMainForm& f = FormIn(block.id);
    ASSERT_EQ(f.StringBase(), block.base);
    const TPoint ringOrigin = InForm(f, f.pgRead);
    const double cx = ringOrigin.X + f.pgRead->Width / 2.0, cy = ringOrigin.Y + f.pgRead->Height / 2.0;
    const double radius = f.pgRead->HoleRadius();
    int worst = 0;
    for (const std::string& text : texts) {
        if (text.empty()) continue;
        f.lbRRet->Font->Color = kDrawRed;
        gauges::PlaceTextInRing(f.lbRRet, f.pgRead, text, 12, 6);
        const Block b = TextBlock(f, f.lbRRet);
        for (const double x : {b.left, b.right})
            for (const double y : {b.top, b.bottom}) {
                const double d = std::hypot(x - cx, y - cy);
                EXPECT_LE(d, radius + 0.5) << block.base << " \"" << text << "\"";
            }
        worst = std::max(worst, static_cast<int>(-f.lbRRet->Font->Height));
    }
    EXPECT_EQ(worst, 12) << block.base;  // short texts keep the full size
}

INSTANTIATE_TEST_SUITE_P(WindowDrawingTest, ResultTextsInBlock, ::testing::Range<size_t>(0, std::size(kBlocks)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return "Block" + std::to_string(kBlocks[info.param].base);
                         });

// The pixels: a long failure message in red inside the read ring draws no red over a segment,
// and none outside the hole.
TEST_F(WindowDrawingTest, ALongResultTextDrawsNothingOverTheSegments) {
    TfrmMainForm& f = FormIn(0x0409);
    f.btnTab6->Click();
    ASSERT_TRUE(f.plTab6->Visible);
    size_t longest = 0;
    for (int row = 0; row < ResultMessageCount; ++row)
        if (std::strlen(ResultMessageTable[row].Message) > std::strlen(ResultMessageTable[longest].Message)) longest = row;
    for (const std::string& text : {std::string(ResultMessageTable[longest].Message), std::string("Execution Fail")}) {
        f.lbRRet->Font->Color = kDrawRed;
        gauges::PlaceTextInRing(f.lbRRet, f.pgRead, text, 12, 6);
        TBitmap shot;
        f.PaintTo(shot);
        const TPoint origin = InForm(f, f.pgRead);
        const double cx = f.pgRead->Width / 2.0, cy = f.pgRead->Height / 2.0;
        int red = 0, astray = 0;
        for (int y = 0; y < f.pgRead->Height; ++y)
            for (int x = 0; x < f.pgRead->Width; ++x) {
                if ((shot.Pixel(origin.X + x, origin.Y + y) & 0xFFFFFF) != kDrawRed) continue;
                ++red;
                if (f.pgRead->SegmentAt(x, y) >= 0 || std::hypot(x + 0.5 - cx, y + 0.5 - cy) > f.pgRead->HoleRadius())
                    ++astray;
            }
        EXPECT_GT(red, 20) << text;
        EXPECT_EQ(astray, 0) << text;
    }
}

// Light pixels (the ×) in the close link's place.
int LightPixels(const TBitmap& shot, const TRect& r) {
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor c = shot.Pixel(x, y);
            n += (c & 0xFF) > 0xB0 && ((c >> 8) & 0xFF) > 0xB0 && ((c >> 16) & 0xFF) > 0xB0 ? 1 : 0;
        }
    return n;
}

// While a scan hides the close link, its × is not drawn either (lit or not), and it comes back
// with the link.
TEST_F(WindowDrawingTest, TheCloseLinkHiddenDuringAScanDrawsNoCross) {
    TfrmMainForm& f = FormIn(0x0409);
    const TRect place(f.lbClose->Left, f.lbClose->Top, f.lbClose->Left + f.lbClose->Width,
                      f.lbClose->Top + f.lbClose->Height);
    TBitmap shot;
    f.PaintTo(shot);
    EXPECT_GT(LightPixels(shot, place), 10);
    f.MouseMoveAt(place.Left + 10, place.Top + 10);
    ASSERT_TRUE(f.imgClose->Visible);

    f.lbScan->OnClick(f.lbScan);
    ASSERT_EQ(f.BusyMode(), bmReadScan);
    EXPECT_FALSE(f.lbClose->Visible);
    f.PaintTo(shot);
    EXPECT_EQ(LightPixels(shot, place), 0);

    f.lbScan->OnClick(f.lbScan);  // the same link cancels
    ASSERT_TRUE(PumpUntil([&] { return f.BusyMode() == bmIdle; }));
    Pump(100);
    EXPECT_TRUE(f.lbClose->Visible);
    f.PaintTo(shot);
    EXPECT_GT(LightPixels(shot, place), 10);
}

// Each link's caption fits inside its frame in every block, the scan link's "cancel" text too,
// centred over it; the Russian scan caption is the longest.
TEST_F(WindowDrawingTest, LinkCaptionsFitTheirFramesInEveryBlock) {
    for (const auto& block : kBlocks) {
        TfrmMainForm& f = FormIn(block.id);
        const struct {
            TLabel* caption;
            TControl* frame;
            std::vector<int> texts;
        } links[] = {{f.lbFormatW, f.imgT2h, {14}},
                     {f.lbUpdateW, f.imgT3h, {19}},
                     {f.lbRegisterW, f.imgT5h, {29}},
                     {f.lbScanW, f.imgT6h, {49, 51}}};
        for (const auto& l : links) {
            for (const int text : l.texts) {
                l.caption->Caption = f.Text(text);
                l.caption->Left = CentredOver(l.caption, l.frame);
                EXPECT_GE(l.caption->Left, l.frame->Left) << block.base << " text " << text;
                EXPECT_LE(l.caption->Left + l.caption->Width, l.frame->Left + l.frame->Width)
                    << block.base << " text " << text;
                EXPECT_GE(l.caption->Top, l.frame->Top) << block.base << " text " << text;
                EXPECT_LE(l.caption->Top + l.caption->Height, l.frame->Top + l.frame->Height)
                    << block.base << " text " << text;
            }
            EXPECT_GE(-l.caption->Font->Height, 8) << block.base;
        }
        if (block.base == 30000) {
            EXPECT_EQ(f.lbScanW->Font->Height, -14);
        }
    }
}

// The SECURE FORMAT link lit under the mouse goes dark when its question opens (the link stays
// shown behind the question).
TEST_F(WindowDrawingTest, TheFormatLinkIsNotLitWhileItsQuestionIsOpen) {
    TfrmMainForm& f = FormIn(0x0409);
    f.btnTab2->Click();
    const TPoint at = InForm(f, f.lbFormat);
    f.MouseMoveAt(at.X + f.lbFormat->Width / 2, at.Y + f.lbFormat->Height / 2);
    ASSERT_TRUE(f.imgT2h->Visible);
    bool litWhileOpen = true, shownWhileOpen = false;
    WhileNextDialogOpen([&] {
        litWhileOpen = f.imgT2h->Visible;
        shownWhileOpen = f.lbFormat->Visible;
    });
    Answer({101});
    f.lbFormat->OnClick(f.lbFormat);
    EXPECT_EQ(TakeDialogs().size(), 1u);
    EXPECT_TRUE(shownWhileOpen);
    EXPECT_FALSE(litWhileOpen);
}

}  // namespace
}  // namespace toolboxtest
