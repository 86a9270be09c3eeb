// The canvas's shapes with pen width and brush style, stretched and copied pictures, the focus
// rectangle, and device contexts over canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/vcl/Graphics.h"
#include "platform/win32/win32.h"
#include "unittests/vcl/ControlTestForm.h"

namespace {

TBitmap* Blank(int w, int h) {
    auto* b = new TBitmap;
    b->SetSize(w, h);
    b->Canvas->Brush->Color = clWhite;
    b->Canvas->FillRect(TRect(0, 0, w, h));
    return b;
}

TEST(CanvasShapesTest, EllipseAndPolygonFillInsideAndOutlineWithThePenWidth) {
    std::unique_ptr<TBitmap> b(Blank(100, 100));
    TCanvas& c = *b->Canvas;
    c.Brush->Color = clBlue;
    c.Pen->Color = clRed;
    c.Pen->Width = 3;
    c.Ellipse(10, 10, 90, 90);
    EXPECT_EQ(b->Pixel(50, 50), clBlue);
    EXPECT_EQ(b->Pixel(12, 12), clWhite);  // outside the round
    EXPECT_EQ(b->Pixel(50, 10), clRed);
    EXPECT_EQ(b->Pixel(50, 11), clRed);     // three pixels wide
    c.Brush->Style = bsClear;
    c.Pen->Width = 1;
    c.Pen->Color = clBlack;
    c.Polygon(std::vector<TPoint>{TPoint(0, 0), TPoint(20, 0), TPoint(0, 20)});
    EXPECT_EQ(b->Pixel(3, 3), clWhite);     // no brush: not filled
    EXPECT_EQ(b->Pixel(10, 0), clBlack);
    c.Brush->Style = bsSolid;
    c.Brush->Color = clGreen;
    const TPoint triangle[] = {TPoint(60, 95), TPoint(99, 95), TPoint(99, 60)};
    c.Polygon(triangle, 2);
    EXPECT_EQ(b->Pixel(95, 90), clGreen);
    EXPECT_EQ(b->Pixel(95, 62), clWhite);  // beside the slanted edge
}

TEST(CanvasShapesTest, ArcsRunCounterClockwiseBetweenTheirRays) {
    std::unique_ptr<TBitmap> b(Blank(100, 100));
    TCanvas& c = *b->Canvas;
    c.Pen->Color = clRed;
    // From the right (0 degrees) to the top (90 degrees): only the upper right quarter.
    c.Arc(0, 0, 100, 100, 100, 50, 50, 0);
    int upperRight = 0, lowerLeft = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (b->Pixel(x, y) == clRed) (x >= 50 && y <= 50 ? upperRight : lowerLeft)++;
    EXPECT_GT(upperRight, 50);
    EXPECT_EQ(lowerLeft, 0);
}

TEST(CanvasShapesTest, StretchDrawAndCopyRectScaleAndKeepTransparency) {
    TBitmap strip;
    strip.SetSize(6, 2);
    const TColor frames[] = {clRed, clLime, clBlue};
    for (int i = 0; i < 3; ++i) {
        strip.Canvas->Brush->Color = frames[i];
        strip.Canvas->FillRect(TRect(2 * i, 0, 2 * i + 2, 2));
    }
    // Frame 1 of the strip copied out, then stretched over a wide face.
    TBitmap frame;
    frame.SetSize(2, 2);
    frame.Canvas->CopyRect(TRect(0, 0, 2, 2), strip.Canvas, TRect(2, 0, 4, 2));
    EXPECT_EQ(frame.Pixel(1, 1), clLime);
    std::unique_ptr<TBitmap> face(Blank(520, 38));
    face->Canvas->StretchDraw(TRect(0, 0, 520, 38), &frame);
    EXPECT_EQ(face->Pixel(0, 0), clLime);
    EXPECT_EQ(face->Pixel(519, 37), clLime);
    // A transparent picture leaves its lower-left colour out.
    TBitmap icon;
    icon.SetSize(2, 2);
    icon.Canvas->Brush->Color = clBlack;
    icon.Canvas->FillRect(TRect(0, 0, 2, 2));
    icon.SetPixelArgb(1, 0, 0xFFFF0000u);  // red
    icon.Transparent = true;
    face->Canvas->StretchDraw(TRect(0, 0, 20, 20), &icon);
    EXPECT_EQ(face->Pixel(15, 5), clRed);
    EXPECT_EQ(face->Pixel(5, 15), clLime);
}

TEST(CanvasShapesTest, TheFocusRectangleInvertsSoThatASecondOneTakesItAway) {
    std::unique_ptr<TBitmap> b(Blank(40, 20));
    b->Canvas->DrawFocusRect(TRect(0, 0, 40, 20));
    EXPECT_EQ(b->Pixel(0, 0), clBlack);
    EXPECT_EQ(b->Pixel(1, 0), clWhite);
    b->Canvas->DrawFocusRect(TRect(0, 0, 40, 20));
    EXPECT_EQ(b->Pixel(0, 0), clWhite);
}

TEST(CanvasShapesTest, DeviceContextsDrawOnTheirCanvasAndATCanvasCanBorrowOne) {
    std::unique_ptr<TBitmap> b(Blank(60, 20));
    HDC dc = b->Canvas->Handle;
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(b->Canvas->Handle(), dc);  // one per canvas
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOutA(dc, 2, 2, "Hi", 2));
    EXPECT_EQ(b->Pixel(0, 0), clWhite);  // transparent: no background box
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) red += b->Pixel(x, y) == clRed;
    EXPECT_GT(red, 0);
    TCanvas borrowed;
    borrowed.Handle = dc;
    borrowed.Brush->Color = clBlue;
    borrowed.FillRect(TRect(50, 10, 60, 20));
    EXPECT_EQ(b->Pixel(55, 15), clBlue);
    // A made-up context is refused.
    EXPECT_FALSE(TextOutA(reinterpret_cast<HDC>(&red), 0, 0, "x", 1));
    EXPECT_EQ(GetTextColor(nullptr), 0xFFFFFFFFu);
}

}  // namespace
