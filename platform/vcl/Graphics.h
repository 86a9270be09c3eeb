// The class library's Graphics unit: colours (TColor, 0x00BBGGRR), fonts, bitmaps with pictures
// loaded from PNG files, and the canvas that controls paint on. A canvas draws through a paint
// device: a bitmap's own pixels (headless, and in tests), or the display backend's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Classes.h"
#include "platform/vcl/System.h"

struct HDC__;
typedef HDC__* HDC;

namespace Types {

struct TPoint {
    int X = 0, Y = 0;
    TPoint() = default;
    TPoint(int x, int y) : X(x), Y(y) {}
};

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    TRect() = default;
    TRect(int l, int t, int r, int b) : Left(l), Top(t), Right(r), Bottom(b) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    TRect Intersect(const TRect& o) const;
    TRect Offset(int dx, int dy) const { return TRect(Left + dx, Top + dy, Right + dx, Bottom + dy); }
    friend bool operator==(const TRect& a, const TRect& b) {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

struct TSize {
    int cx = 0, cy = 0;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect(left, top, right, bottom); }
inline TPoint Point(int x, int y) { return TPoint(x, y); }

}  // namespace Types

using namespace Types;

namespace Graphics {

// 0x00BBGGRR; the system colours are 0x80000000 + the colour index, resolved by ColorToRGB.
using TColor = int32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<uint32_t>(index)); }
const TColor clWindow = SystemColor(5);
const TColor clWindowText = SystemColor(8);
const TColor clHighlight = SystemColor(13);
const TColor clHighlightText = SystemColor(14);
const TColor clBtnFace = SystemColor(15);
const TColor clBtnShadow = SystemColor(16);
const TColor clGrayText = SystemColor(17);
const TColor clBtnText = SystemColor(18);
const TColor clBtnHighlight = SystemColor(20);
const TColor clInfoBk = SystemColor(24);
const TColor clHotLight = SystemColor(26);

// A system colour as the desktop's default scheme paints it; other colours unchanged.
TColor ColorToRGB(TColor color);
inline int GetRValue(TColor c) { return c & 0xFF; }
inline int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
inline int GetBValue(TColor c) { return (c >> 16) & 0xFF; }
inline TColor RGBToColor(int r, int g, int b) { return static_cast<TColor>(r | (g << 8) | (b << 16)); }

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// A set of font styles: `TFontStyles() << fsBold << fsUnderline`.
class TFontStyles {
public:
    TFontStyles() = default;
    TFontStyles& operator<<(TFontStyle s) {
        bits_ |= 1u << s;
        return *this;
    }
    TFontStyles& operator>>(TFontStyle s) {
        bits_ &= ~(1u << s);
        return *this;
    }
    bool Contains(TFontStyle s) const { return (bits_ >> s) & 1u; }
    bool Empty() const { return bits_ == 0; }
    friend bool operator==(TFontStyles a, TFontStyles b) { return a.bits_ == b.bits_; }
    friend bool operator!=(TFontStyles a, TFontStyles b) { return a.bits_ != b.bits_; }

private:
    unsigned bits_ = 0;
};

// A font: Name, Size in points or Height in pixels (negative: the character height without
// internal leading, the form the Parts give as "13 px"), Color and Style. Screen 96 pixels per
// inch. The default is Tahoma, height -11.
class TFont : public TPersistent {
public:
    TFont();
    void Assign(const TFont& source);

    AnsiString GetName() const { return name_; }
    void SetName(AnsiString name);
    int GetSize() const;
    void SetSize(int points);
    int GetHeight() const { return height_; }
    void SetHeight(int height);
    TColor GetColor() const { return color_; }
    void SetColor(TColor color);
    TFontStyles GetStyle() const { return style_; }
    void SetStyle(TFontStyles style);

    VCL_PROPERTY(TFont, AnsiString, Name, GetName, SetName);
    VCL_PROPERTY(TFont, int, Size, GetSize, SetSize);
    VCL_PROPERTY(TFont, int, Height, GetHeight, SetHeight);
    VCL_PROPERTY(TFont, TColor, Color, GetColor, SetColor);
    VCL_PROPERTY(TFont, TFontStyles, Style, GetStyle, SetStyle);
    int PixelsPerInch = 96;

    // The em height in pixels that the font is drawn at.
    int PixelSize() const;

    TNotifyEvent OnChange;

private:
    void Changed();

    AnsiString name_ = "Tahoma";
    int height_ = -11;
    TColor color_ = clWindowText;
    TFontStyles style_;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical };

class TPen : public TPersistent {
public:
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
};

class TBrush : public TPersistent {
public:
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

class TBitmap;
class TCanvas;

namespace detail {
// What a device context (HDC) is: a canvas and the state the painting functions keep for it.
struct DeviceContext;

// What a canvas draws through; coordinates are the device's own.
class PaintDevice {
public:
    virtual ~PaintDevice() = default;
    virtual void FillRect(const TRect& r, TColor color) = 0;
    virtual void Line(int x1, int y1, int x2, int y2, TColor color, int width) = 0;
    // Draws one line of text with its top-left corner at (x, y).
    virtual void Text(int x, int y, const std::string& text, const TFont& font) = 0;
    // Draws the part `source` of a bitmap at (x, y); with `transparent`, pixels of the bitmap's
    // transparent colour are left out; the bitmap's alpha is always honoured.
    virtual void Draw(int x, int y, const TBitmap& bitmap, const TRect& source, bool transparent) = 0;
    // Clipping: the drawing that follows stays inside r (intersected with the current clip).
    virtual void PushClip(const TRect& r) = 0;
    virtual void PopClip() = 0;
    // Fills a polygon (even-odd rule, pixel centres inside); by default span by span with FillRect.
    virtual void FillPolygon(const std::vector<TPoint>& points, TColor color);
    // Draws the part `source` of a bitmap scaled to fill `dest` (nearest pixel); by default
    // through a scaled copy and Draw.
    virtual void StretchDraw(const TRect& dest, const TBitmap& bitmap, const TRect& source, bool transparent);
    // The bitmap the device draws on; null for a window.
    virtual const TBitmap* TargetBitmap() const { return nullptr; }
};
}  // namespace detail

// Drawing on a bitmap or a control. Coordinates are relative to the canvas's origin.
class TCanvas : public TPersistent {
public:
    TCanvas();
    explicit TCanvas(detail::PaintDevice* device, int originX = 0, int originY = 0);
    ~TCanvas() override;

    TPen* const Pen;
    TBrush* const Brush;
    TFont* const Font;

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void FillRect(const TRect& r);
    void FrameRect(const TRect& r);
    void TextOut(int x, int y, const AnsiString& text);
    void TextRect(const TRect& r, int x, int y, const AnsiString& text);
    int TextWidth(const AnsiString& text) const;
    int TextHeight(const AnsiString& text) const;
    TSize TextExtent(const AnsiString& text) const;
    void Draw(int x, int y, TBitmap* bitmap);
    TPoint PenPos;

    // ---- shapes: outlined with the pen (its width), filled with the brush unless bsClear ----
    // The ellipse inside the rectangle (right and bottom excluded).
    void Ellipse(int x1, int y1, int x2, int y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    // The part of the ellipse inside (x1, y1)-(x2, y2) drawn counter-clockwise from where the
    // ray from its centre through (x3, y3) meets it to where the ray through (x4, y4) does.
    void Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // The same part of the ellipse closed by two radii, filled.
    void Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
    // A closed polygon through the points (the class library's form passes the last index).
    void Polygon(const std::vector<TPoint>& points);
    void Polygon(const TPoint* points, int lastIndex);
    // Lines through the points, not closed, not filled.
    void Polyline(const std::vector<TPoint>& points);
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);

    // ---- pictures ----
    // The bitmap scaled to fill the rectangle (its transparent colour left out when Transparent).
    void StretchDraw(const TRect& r, TBitmap* bitmap);
    // Copies the rectangle `sourceRect` of another canvas, scaled to `dest`. The source must be a
    // bitmap's canvas (a window's pixels cannot be read back); otherwise nothing happens.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    // Drawing that follows stays inside r (canvas coordinates) until the matching PopClipRect.
    void PushClipRect(const TRect& r);
    void PopClipRect();
    // The dotted outline the system draws around a focused item.
    void DrawFocusRect(const TRect& r);

    // ---- the device context (HDC) of this canvas, for GetDC, BitBlt, TextOutA and friends ----
    // Getting it makes one that lives as long as the canvas; setting it makes this canvas draw
    // where that context draws (another canvas's device and origin) with its own pen, brush, font.
    HDC GetHandle() const;
    void SetHandle(HDC dc);
    VCL_PROPERTY(TCanvas, HDC, Handle, GetHandle, SetHandle);

    // Used by the layer: where the canvas draws.
    void SetDevice(detail::PaintDevice* device, int originX, int originY);
    detail::PaintDevice* Device() const { return device_; }
    int OriginX() const { return ox_; }
    int OriginY() const { return oy_; }

private:
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
    void Outline(const std::vector<TPoint>& points, bool closed);
    void Shape(const std::vector<TPoint>& points);

    detail::PaintDevice* device_ = nullptr;
    int ox_ = 0, oy_ = 0;
    mutable std::unique_ptr<detail::DeviceContext> dc_;
};

// A picture in memory: 32-bit pixels with alpha (0xAARRGGBB). Loads PNG files.
class TBitmap : public TPersistent {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int GetWidth() const { return width_; }
    void SetWidth(int w) { SetSize(w, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int h) { SetSize(width_, h); }
    void SetSize(int w, int h);
    bool Empty() const { return width_ == 0 || height_ == 0; }

    VCL_PROPERTY(TBitmap, int, Width, GetWidth, SetWidth);
    VCL_PROPERTY(TBitmap, int, Height, GetHeight, SetHeight);

    // The colour left out when drawn transparent: the lower-left pixel, as the class library's
    // automatic mode takes it.
    TColor TransparentColor() const;
    bool Transparent = false;

    void Assign(const TBitmap* source);
    // A PNG file (see TPicture::LoadFromFile for where names are looked up); throws EInvalidGraphic.
    void LoadFromFile(const AnsiString& fileName);
    bool LoadFromPng(const void* data, size_t size);

    uint32_t PixelArgb(int x, int y) const;       // 0 outside
    void SetPixelArgb(int x, int y, uint32_t argb);
    TColor Pixel(int x, int y) const;             // the colour, alpha ignored
    const std::vector<uint32_t>& Pixels() const { return pixels_; }

    TCanvas* const Canvas;
    TNotifyEvent OnChange;
    void Changed();

private:
    class Device;
    int width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<TCanvas> canvas_;
};

// The picture of a TImage: a bitmap (PNG files decode into it).
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    TBitmap* const Bitmap;
    int GetWidth() const { return Bitmap->Width; }
    int GetHeight() const { return Bitmap->Height; }
    VCL_READONLY_PROPERTY(TPicture, int, Width, GetWidth);
    VCL_READONLY_PROPERTY(TPicture, int, Height, GetHeight);

    // A picture by name: a picture of the project (resources/pictures, compiled in), else a file
    // beside the executable (also in its "pictures" folder), else a host path. Throws
    // EInvalidGraphic when none is found or the file is no PNG.
    void LoadFromFile(const AnsiString& fileName);
    void Assign(const TPicture* source);
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TBitmap> bitmap_;
};

VCL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

}  // namespace Graphics

using namespace Graphics;
