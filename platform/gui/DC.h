// Device contexts with GDI semantics: memory DCs over bitmaps, paint DCs of windows, image DCs.
//
// What our drawing code relies on, and what this class keeps:
// - Objects are selected (SelectObject returns the previous one); the DC starts with a black pen,
//   a white brush, black text on an opaque white background and a default 14-pixel Arial font.
// - Filled figures exclude their right and bottom edges: Rectangle(0, 0, 10, 10) touches pixels 0..9,
//   its outline drawn with the pen on the outermost pixels and the inside filled with the brush; with
//   the null pen the fill covers 0..8, as in GDI. LineTo does not draw its end point.
// - DrawText takes the DT_ flags (alignment, vertical centring on one line, word breaks, end and
//   path ellipsis, DT_CALCRECT) and clips to the rectangle unless DT_NOCLIP; '&' marks a mnemonic
//   (dropped from the text) unless DT_NOPREFIX. With DT_WORDBREAK a word wider than the rectangle
//   stays whole unless DT_EDITCONTROL breaks it too, as an edit control does: after the last path
//   separator that fits, else after the last character that fits. TextOut follows SetTextAlign.
// - BitBlt and StretchBlt copy from another DC's selected bitmap with the raster operations our code
//   uses (copy, merge-copy = source AND brush, paint, and, invert, ...); AlphaBlend takes a constant
//   alpha and, with AC_SRC_ALPHA, premultiplied per-pixel alpha.
// A memory DC draws nowhere until a bitmap is selected. A CPaintDC is valid inside OnPaint only.
#pragma once

#include "platform/gui/GdiObject.h"
#include "platform/gui/Geom.h"

#include <cstdint>
#include <memory>
#include <string>

class CWnd;
class CImage;

// DrawText formats.
constexpr uint32_t DT_TOP = 0x0;
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_EXPANDTABS = 0x40;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_EDITCONTROL = 0x2000;
constexpr uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_MODIFYSTRING = 0x10000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;

// Text alignment of TextOut.
constexpr uint32_t TA_NOUPDATECP = 0;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t TA_LEFT = 0;
constexpr uint32_t TA_RIGHT = 2;
constexpr uint32_t TA_CENTER = 6;
constexpr uint32_t TA_TOP = 0;
constexpr uint32_t TA_BOTTOM = 8;
constexpr uint32_t TA_BASELINE = 24;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Raster operations of BitBlt and StretchBlt.
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint32_t SRCPAINT = 0x00EE0086;
constexpr uint32_t SRCAND = 0x008800C6;
constexpr uint32_t SRCINVERT = 0x00660046;
constexpr uint32_t NOTSRCCOPY = 0x00330008;
constexpr uint32_t MERGECOPY = 0x00C000CA;
constexpr uint32_t PATCOPY = 0x00F00021;
constexpr uint32_t DSTINVERT = 0x00550009;
constexpr uint32_t BLACKNESS = 0x00000042;
constexpr uint32_t WHITENESS = 0x00FF0062;

// Device capabilities.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr uint8_t AC_SRC_OVER = 0;
constexpr uint8_t AC_SRC_ALPHA = 1;

struct BLENDFUNCTION {
    uint8_t BlendOp = AC_SRC_OVER;
    uint8_t BlendFlags = 0;
    uint8_t SourceConstantAlpha = 255;
    uint8_t AlphaFormat = 0;
};

struct TEXTMETRIC {
    int32_t tmHeight = 0;
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC (the reference DC is accepted and not needed). False when this DC is already one.
    bool CreateCompatibleDC(CDC* reference);
    // Ends the DC: the selected bitmap is released and the attributes return to their defaults.
    void DeleteDC();
    // Non-zero while the DC exists (memory DC created, paint DC inside its paint, image DC open):
    // what our code tests where it once tested "m_hDC != NULL".
    bool IsCreated() const;
    explicit operator bool() const { return IsCreated(); }

    // Selection.
    CGdiObject* SelectObject(CGdiObject* obj);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    // Attributes.
    COLORREF SetTextColor(COLORREF c);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF c);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    uint32_t SetTextAlign(uint32_t align);
    uint32_t GetTextAlign() const;
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const;
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(CPoint p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    int SaveDC();
    bool RestoreDC(int saved);
    // Narrows the clip region to the rectangle (logical coordinates).
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const CRect& r) { return IntersectClipRect(r.left, r.top, r.right, r.bottom); }
    // Removes the clip region (callers pass a null region).
    int SelectClipRgn(std::nullptr_t);
    int GetDeviceCaps(int index) const;

    // Lines and figures.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(CPoint p) { return MoveTo(p.x, p.y); }
    bool LineTo(int x, int y);
    bool LineTo(CPoint p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    bool Polyline(const CPoint* pts, int count);
    bool Polygon(const CPoint* pts, int count);
    bool Rectangle(int l, int t, int r, int b);
    bool Rectangle(const CRect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
    bool Ellipse(int l, int t, int r, int b);
    bool Ellipse(const CRect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
    bool RoundRect(int l, int t, int r, int b, int w, int h);
    bool RoundRect(const CRect& r, CPoint corner)
    {
        return RoundRect(r.left, r.top, r.right, r.bottom, corner.x, corner.y);
    }
    void FillRect(const CRect& r, CBrush* brush);
    void FillSolidRect(const CRect& r, COLORREF c);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF c) { FillSolidRect(CRect(x, y, x + cx, y + cy), c); }
    void FrameRect(const CRect& r, CBrush* brush);
    void Draw3dRect(const CRect& r, COLORREF topLeft, COLORREF bottomRight);
    COLORREF SetPixel(int x, int y, COLORREF c);
    // The colour of a pixel of a memory or image DC; CLR_INVALID (0xFFFFFFFF) elsewhere or outside.
    COLORREF GetPixel(int x, int y) const;

    // Text.
    int DrawText(const std::string& text, CRect* rect, uint32_t format);
    int DrawText(const std::string& text, CRect& rect, uint32_t format) { return DrawText(text, &rect, format); }
    int DrawText(const std::string& text, const CRect& rect, uint32_t format)
    {
        CRect r = rect;
        return DrawText(text, &r, format);
    }
    bool TextOut(int x, int y, const std::string& text);
    CSize GetTextExtent(const std::string& text) const;
    CSize GetOutputTextExtent(const std::string& text) const { return GetTextExtent(text); }
    bool GetTextMetrics(TEXTMETRIC* tm) const;

    // Blits from another DC's selected bitmap (or image).
    bool BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, uint32_t rop);
    bool StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, uint32_t rop);
    bool AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);

    struct Impl;
    Impl* impl() const { return d.get(); }

protected:
    std::unique_ptr<Impl> d;
};

// The DC of a window's paint: construct it inside OnPaint (or OnEraseBkgnd's caller), on the window
// being painted. Outside a paint it draws nothing; use CWnd::RedrawWindow to paint at once.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;
    CRect m_rcPaint; // the area being painted (client coordinates)
};

// A DC of a window's client area outside its paint: what it draws shows over the window's content
// (the window repaints, and the drawing lies on top until the next paint after release). Measuring
// works also before the window has its native window.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

private:
    CWnd* wnd;
    bool drawing = false;
};

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
