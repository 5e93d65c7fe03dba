// Drawing objects: pens, brushes, fonts and bitmaps, selected into a device context (CDC).
//
// Our code keeps these as static objects (the shared pens and brushes of Oru) and selects them into
// device contexts, GDI style. Here they are plain values until first used for drawing: a pen or brush is
// only a style, width and COLORREF; a font is a LOGFONT record (pixel height, weight, italic, rotation,
// face) turned into a Qt font on first use; a bitmap holds its pixels only after it is created or
// loaded. So any of them may be built before the application object exists.
//
// Faces: "Arial" is drawn with Liberation Sans, "Courier"/"Courier New" with Liberation Mono and
// "Times New Roman" with Liberation Serif (metric twins). A positive LOGFONT height is the cell height
// (ascent + descent) in pixels, a negative one the character (em) height, as in GDI.
//
// Bitmaps are 32 bits per pixel, stored top-down as B, G, R, A bytes (the layout of a 32-bit DIB row).
#pragma once

#include "platform/gui/Geom.h"

#include <cstdint>
#include <memory>
#include <string>

class CDC;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

// Brush styles.
constexpr int BS_SOLID = 0;
constexpr int BS_NULL = 1;
constexpr int BS_HOLLOW = BS_NULL;

// Stock objects (CDC::SelectStockObject).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

// Font weights.
constexpr int FW_DONTCARE = 0;
constexpr int FW_THIN = 100;
constexpr int FW_NORMAL = 400;
constexpr int FW_SEMIBOLD = 600;
constexpr int FW_BOLD = 700;

class CGdiObject {
public:
    enum class Kind { None, Pen, Brush, Font, Bitmap };
    virtual ~CGdiObject();
    Kind GetKind() const { return kind; }
    // Non-zero once the object holds something (created, loaded): "m_hObject != NULL".
    virtual bool IsCreated() const = 0;
    explicit operator bool() const { return IsCreated(); }
    // Returns the object to its empty state.
    virtual void DeleteObject() = 0;

protected:
    explicit CGdiObject(Kind k) : kind(k) {}
    CGdiObject(const CGdiObject&) = default;
    CGdiObject& operator=(const CGdiObject&) = default;

private:
    Kind kind;
};

class CPen : public CGdiObject {
public:
    CPen() : CGdiObject(Kind::Pen) {}
    CPen(int style, int width, COLORREF colour) : CGdiObject(Kind::Pen) { CreatePen(style, width, colour); }
    bool CreatePen(int style, int width, COLORREF colour);
    bool IsCreated() const override { return created; }
    void DeleteObject() override { created = false; }

    int Style() const { return style; }
    int Width() const { return width; }
    COLORREF Colour() const { return colour; }

private:
    bool created = false;
    int style = PS_SOLID;
    int width = 1;
    COLORREF colour = 0;
};

class CBrush : public CGdiObject {
public:
    CBrush() : CGdiObject(Kind::Brush) {}
    explicit CBrush(COLORREF colour) : CGdiObject(Kind::Brush) { CreateSolidBrush(colour); }
    bool CreateSolidBrush(COLORREF colour);
    bool CreateNullBrush();
    bool IsCreated() const override { return created; }
    void DeleteObject() override { created = false; }

    int Style() const { return style; }
    COLORREF Colour() const { return colour; }

private:
    bool created = false;
    int style = BS_SOLID;
    COLORREF colour = 0;
};

struct LOGFONT {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0; // tenths of a degree, counter-clockwise
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};
};

class CFont : public CGdiObject {
public:
    CFont();
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    bool CreateFontIndirect(const LOGFONT* lf);
    bool CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                    uint8_t underline, uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision, uint8_t clipPrecision,
                    uint8_t quality, uint8_t pitchAndFamily, const char* face);
    bool IsCreated() const override { return created; }
    void DeleteObject() override;
    // The record the font was made from; false when not created.
    bool GetLogFont(LOGFONT* lf) const;
    const LOGFONT& LogFont() const { return logFont; }

    // Layer-internal: the realised Qt font (made on first use).
    struct Impl;
    Impl* impl() const;
    void ReleaseImpl() const;

private:
    bool created = false;
    LOGFONT logFont;
    mutable std::unique_ptr<Impl> d;
};

struct BITMAP {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;
    uint16_t bmPlanes = 1;
    uint16_t bmBitsPixel = 32;
    void* bmBits = nullptr;
};

class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Loads bitmap resource id (our own file "bitmaps/<id>.png" under the resource folder).
    bool LoadBitmap(uint32_t resourceId);
    // A bitmap of the given size for drawing into (black). The DC argument is accepted for our
    // callers and not needed: every bitmap is 32 bits per pixel.
    bool CreateCompatibleBitmap(CDC* dc, int width, int height);
    // From 32-bit top-down B, G, R, A pixels (bits may be null: black). Other depths are refused.
    bool CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel, const void* bits);
    bool IsCreated() const override;
    void DeleteObject() override;

    int GetBitmap(BITMAP* bm) const;
    CSize GetSize() const;
    // Copies up to count bytes of the pixels (top-down B, G, R, A); returns the bytes copied.
    uint32_t GetBitmapBits(uint32_t count, void* bits) const;
    uint32_t SetBitmapBits(uint32_t count, const void* bits);
    // Direct access to the rows (stride = 4 * width), null when empty.
    uint8_t* Bits();
    const uint8_t* Bits() const;

    struct Impl;
    Impl* impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};
