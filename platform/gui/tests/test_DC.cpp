// Device context semantics, checked on the pixels of an image.
#include "platform/gui/DC.h"
#include "platform/gui/Image.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// An image filled with black and its DC.
struct Canvas {
    CImage img;
    CDC* dc = nullptr;
    Canvas(int w, int h)
    {
        img.Create(w, h);
        dc = img.GetDC();
        dc->FillSolidRect(CRect(0, 0, w, h), kBlack);
    }
    COLORREF At(int x, int y) const { return img.GetPixel(x, y); }
    // Bounding box of every pixel that is not black, empty when none.
    CRect Ink() const
    {
        CRect r(1 << 20, 1 << 20, -1, -1);
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetPixel(x, y) != kBlack) {
                    r.left = std::min(r.left, x);
                    r.top = std::min(r.top, y);
                    r.right = std::max(r.right, x + 1);
                    r.bottom = std::max(r.bottom, y + 1);
                }
        return r.right < 0 ? CRect() : r;
    }
};

TEST(DC, RectangleExcludesRightAndBottomEdge)
{
    Canvas c(20, 20);
    CPen pen(PS_SOLID, 1, 0x0000FF);
    CBrush brush(0x00FF00);
    c.dc->SelectObject(&pen);
    c.dc->SelectObject(&brush);
    c.dc->Rectangle(0, 0, 10, 10);
    EXPECT_EQ(c.Ink(), CRect(0, 0, 10, 10));
    // Outline with the pen on the outermost pixels, the inside with the brush.
    EXPECT_EQ(c.At(0, 0), 0x0000FFu);
    EXPECT_EQ(c.At(9, 9), 0x0000FFu);
    EXPECT_EQ(c.At(9, 4), 0x0000FFu);
    EXPECT_EQ(c.At(5, 5), 0x00FF00u);
    EXPECT_EQ(c.At(10, 5), kBlack);
    EXPECT_EQ(c.At(5, 10), kBlack);
}

TEST(DC, NullPenRectangleFillsOnePixelLess)
{
    Canvas c(20, 20);
    CBrush brush(0x00FF00);
    c.dc->SelectStockObject(NULL_PEN);
    c.dc->SelectObject(&brush);
    c.dc->Rectangle(2, 2, 10, 10);
    EXPECT_EQ(c.Ink(), CRect(2, 2, 9, 9));
}

TEST(DC, ColourWordsAreBlueGreenRed)
{
    Canvas c(4, 1);
    const COLORREF words[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 3; ++i)
        c.dc->FillSolidRect(CRect(i, 0, i + 1, 1), words[i]);
    CImage& img = c.img;
    const uint8_t* px = img.GetBits(); // B, G, R, A
    EXPECT_EQ(px[2], 0xFF);
    EXPECT_EQ(px[1], 0x00);
    EXPECT_EQ(px[0], 0x00); // 0x0000FF is red
    EXPECT_EQ(px[5], 0xFF);
    EXPECT_EQ(px[6], 0x00); // 0x00FF00 is green
    EXPECT_EQ(px[8], 0xFF);
    EXPECT_EQ(px[10], 0x00); // 0xFF0000 is blue
    EXPECT_EQ(RGB(255, 0, 0), 0x0000FFu);
}

TEST(DC, LineToLeavesOutItsEndPoint)
{
    Canvas c(20, 20);
    CPen pen(PS_SOLID, 1, kWhite);
    c.dc->SelectObject(&pen);
    c.dc->MoveTo(2, 5);
    c.dc->LineTo(12, 5);
    EXPECT_EQ(c.Ink(), CRect(2, 5, 12, 6));
    EXPECT_EQ(c.dc->GetCurrentPosition(), CPoint(12, 5));
}

// Text drawn white on black in a 14-pixel Arial into a fresh canvas.
struct TextCanvas : Canvas {
    CFont font;
    TextCanvas(const std::string& text, CRect box, uint32_t format, int w = 120, int h = 40) : Canvas(w, h)
    {
        font.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        dc->SelectObject(&font);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(kWhite);
        dc->DrawText(text, box, format);
    }
    // The highest row with ink among the columns [x0, x1).
    int TopInk(int x0, int x1) const
    {
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                if (img.GetPixel(x, y) != kBlack)
                    return y;
        return img.GetHeight();
    }
};

CRect TextInk(const std::string& text, CRect box, uint32_t format, int w = 120, int h = 40)
{
    return TextCanvas(text, box, format, w, h).Ink();
}

TEST(DC, DrawTextCentresAndEndsInEllipsisWhenTooLong)
{
    const CRect box(10, 0, 70, 30);
    const std::string caption = "A very long caption that cannot fit";
    // 0x8025: centred both ways, one line, end ellipsis.
    CRect shortInk = TextInk("Ab", box, 0x8025);
    ASSERT_FALSE(shortInk.IsRectEmpty());
    EXPECT_NEAR((shortInk.left + shortInk.right) / 2.0, 40.0, 2.0);
    EXPECT_NEAR((shortInk.top + shortInk.bottom) / 2.0, 15.0, 3.0);

    TextCanvas elided(caption, box, 0x8025);
    CRect longInk = elided.Ink();
    EXPECT_GE(longInk.left, box.left);
    EXPECT_LE(longInk.right, box.right);
    EXPECT_LE(longInk.left, box.left + 4); // the text starts at the box's left edge ("A")
    // and ends in the ellipsis: its last columns hold only the dots low on the line.
    const int baselineBand = longInk.bottom - 5;
    EXPECT_GE(elided.TopInk(longInk.right - 5, longInk.right), baselineBand);
    EXPECT_LT(elided.TopInk(longInk.left, longInk.left + 5), baselineBand); // the "A" stands tall

    // Without the ellipsis the centred text is cut at the edges, letters and all.
    TextCanvas cut(caption, box, 0x25);
    CRect cutInk = cut.Ink();
    EXPECT_GE(cutInk.left, box.left);
    EXPECT_LE(cutInk.right, box.right);
    EXPECT_LT(cut.TopInk(cutInk.right - 5, cutInk.right), baselineBand);
}

// A folder path too long for its box gives up the text before its last name, never the name itself.
TEST(DC, PathEllipsisKeepsTheLastNameWhole)
{
    const CRect box(0, 0, 150, 30);
    const uint32_t format = DT_SINGLELINE | DT_VCENTER | DT_RIGHT;
    TextCanvas path("/home/operator/LumaroData/SurveyRecordings/", box, format | DT_PATH_ELLIPSIS, 160);
    // The name's own columns; the slash before it may touch the ellipsis.
    TextCanvas name("SurveyRecordings/", box, format, 160);
    const CRect nameInk = name.Ink();
    ASSERT_FALSE(nameInk.IsRectEmpty());
    // Drawn as part of a longer line the name may sit a fraction of a pixel aside: its letters are the
    // same ink all but at their edges.
    int inked = 0, differ = 0;
    for (int y = 0; y < box.bottom; ++y)
        for (int x = nameInk.left; x < box.right; ++x) {
            const int a = int(path.img.GetPixel(x, y) & 0xFF), b = int(name.img.GetPixel(x, y) & 0xFF);
            inked += b > 128;
            differ += std::abs(a - b) > 128;
        }
    ASSERT_GT(inked, 0);
    EXPECT_LT(differ * 10, inked) << differ << " of " << inked << " pixels of the name differ";
    // The path's start fills the room left of it, up to an ellipsis' width.
    const CRect pathInk = path.Ink();
    EXPECT_LE(pathInk.left, box.left + 12);
    EXPECT_GE(pathInk.left, box.left);
}

TEST(DC, DrawTextFormatsPlaceOneLine)
{
    struct Case {
        uint32_t format;
        double cx, cy; // expected centre of the ink; negative: not checked
    } cases[] = {
        {0x24, -1, 20}, // left, vertically centred
        {0x25, 60, 20}, // centred both ways
        {0x28, -1, 33}, // bottom (text bottom near the box's)
        {0x22, -1, -1}, // right
    };
    const CRect box(0, 0, 120, 40);
    for (const Case& k : cases) {
        CRect ink = TextInk("Hxy", box, k.format);
        ASSERT_FALSE(ink.IsRectEmpty()) << std::hex << k.format;
        if (k.cx >= 0) {
            EXPECT_NEAR((ink.left + ink.right) / 2.0, k.cx, 2.0) << std::hex << k.format;
        }
        if (k.cy >= 0) {
            EXPECT_NEAR((ink.top + ink.bottom) / 2.0, k.cy, 3.5) << std::hex << k.format;
        }
        if (k.format == 0x24) {
            EXPECT_LE(ink.left, 2);
        }
        if (k.format == 0x22) {
            EXPECT_GE(ink.right, 117);
        }
    }
}

TEST(DC, DrawTextCalcRectMeasuresWithoutDrawing)
{
    Canvas c(100, 40);
    c.dc->SetTextColor(kWhite);
    CRect r(5, 5, 6, 6);
    int h = c.dc->DrawText("Two\nlines", &r, DT_CALCRECT);
    EXPECT_EQ(c.Ink(), CRect());
    EXPECT_EQ(r.left, 5);
    EXPECT_GT(r.Width(), 10);
    EXPECT_EQ(r.Height(), h);
    EXPECT_EQ(h, 2 * c.dc->GetTextExtent("Two").cy);

    // Wrapped text keeps the width it was given and grows downwards.
    CRect wrap(0, 0, 60, 1);
    int wh = c.dc->DrawText("one two three four five six", &wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrap.Width(), 60);
    EXPECT_GE(wh, 3 * c.dc->GetTextExtent("one").cy);
    EXPECT_EQ(wrap.Height(), wh);

    // A word wider than the rectangle stays whole, widening it, unless the edit control's breaking asks
    // for it to break: then every row fits, broken after the last separator of a path that fits.
    const std::string path = "/data/survey/harbour/north.ecd";
    const int row = c.dc->GetTextExtent("/").cy;
    CRect whole(0, 0, 60, 1);
    EXPECT_EQ(c.dc->DrawText(path, &whole, DT_CALCRECT | DT_WORDBREAK), row);
    EXPECT_GT(whole.Width(), 60);
    CRect broken(0, 0, 60, 1);
    const int bh = c.dc->DrawText(path, &broken, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_EQ(broken.Width(), 60);
    EXPECT_GE(bh, 3 * row);
    Canvas drawn(200, 2 * bh);
    drawn.dc->SetTextColor(kWhite);
    CRect at(0, 0, 60, 2 * bh);
    drawn.dc->DrawText(path + " " + path, &at, DT_WORDBREAK | DT_EDITCONTROL | DT_NOCLIP);
    EXPECT_GT(drawn.Ink().bottom, bh) << "the second path is not drawn";
    EXPECT_LE(drawn.Ink().right, 60) << "a row runs past the rectangle";
}

TEST(DC, FontHeightIsTheCellHeightInPixels)
{
    CImage img;
    img.Create(10, 10);
    CDC* dc = img.GetDC();
    for (int h : {8, 12, 14, 16, 20, 40}) {
        CFont font;
        font.CreateFont(h, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        dc->SelectObject(&font);
        TEXTMETRIC tm;
        ASSERT_TRUE(dc->GetTextMetrics(&tm));
        EXPECT_LE(tm.tmHeight, h) << h;
        EXPECT_GE(tm.tmHeight, h - 1) << h;
        dc->SelectStockObject(DEFAULT_GUI_FONT);
    }
}

TEST(DC, TextOutFollowsTheAlignment)
{
    Canvas c(100, 40);
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetTextColor(kWhite);
    c.dc->SetTextAlign(TA_RIGHT | TA_TOP);
    c.dc->TextOut(80, 5, "Wide");
    CRect right = c.Ink();
    EXPECT_LE(right.right, 80);
    EXPECT_GE(right.right, 77);
    EXPECT_GE(right.top, 5);

    Canvas d(100, 40);
    d.dc->SetBkMode(TRANSPARENT);
    d.dc->SetTextColor(kWhite);
    d.dc->SetTextAlign(TA_CENTER | TA_BASELINE);
    d.dc->TextOut(50, 30, "Wide");
    CRect centre = d.Ink();
    EXPECT_NEAR((centre.left + centre.right) / 2.0, 50.0, 2.0);
    EXPECT_LE(centre.bottom, 31); // letters without descenders end on the baseline
}

TEST(DC, OpaqueTextFillsItsBackground)
{
    Canvas c(60, 30);
    c.dc->SetBkMode(OPAQUE);
    c.dc->SetBkColor(0x0000FF);
    c.dc->SetTextColor(kWhite);
    c.dc->TextOut(0, 0, "ii");
    CSize ext = c.dc->GetTextExtent("ii");
    EXPECT_EQ(c.At(ext.cx - 1, ext.cy - 1), 0x0000FFu);
    EXPECT_EQ(c.At(ext.cx, 0), kBlack);
}

// A 4 x 2 bitmap in a memory DC: left half blue, right half white.
struct Source {
    CBitmap bm;
    CDC dc;
    Source()
    {
        bm.CreateBitmap(4, 2, 1, 32, nullptr);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bm);
        dc.FillSolidRect(CRect(0, 0, 2, 2), 0xFF0000);
        dc.FillSolidRect(CRect(2, 0, 4, 2), kWhite);
    }
};

TEST(DC, BlitsCopyAndStretchFromAMemoryDC)
{
    Source s;
    Canvas c(20, 10);
    c.dc->BitBlt(1, 1, 4, 2, &s.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(c.At(1, 1), 0xFF0000u);
    EXPECT_EQ(c.At(4, 2), kWhite);
    EXPECT_EQ(c.At(5, 1), kBlack);

    c.dc->StretchBlt(10, 0, 8, 4, &s.dc, 0, 0, 4, 2, SRCCOPY);
    EXPECT_EQ(c.At(13, 3), 0xFF0000u);
    EXPECT_EQ(c.At(14, 0), kWhite);
    EXPECT_EQ(c.At(17, 3), kWhite);
    EXPECT_EQ(c.At(18, 0), kBlack);
}

TEST(DC, RasterOperationsCombineSourceBrushAndTarget)
{
    Source s;
    Canvas c(8, 2);
    c.dc->FillSolidRect(CRect(0, 0, 8, 2), 0x00FF00);
    CBrush brush(0x808080);
    c.dc->SelectObject(&brush);
    c.dc->BitBlt(0, 0, 4, 2, &s.dc, 0, 0, MERGECOPY); // source AND brush
    EXPECT_EQ(c.At(0, 0), 0x800000u);
    EXPECT_EQ(c.At(3, 0), 0x808080u);
    c.dc->BitBlt(4, 0, 4, 2, &s.dc, 0, 0, SRCPAINT); // source OR target
    EXPECT_EQ(c.At(4, 0), 0xFFFF00u);
    EXPECT_EQ(c.At(7, 1), kWhite);
    c.dc->BitBlt(4, 0, 4, 2, &s.dc, 0, 0, SRCINVERT); // XOR takes the source out again
    EXPECT_EQ(c.At(4, 0), 0x00FF00u);
    EXPECT_EQ(c.At(7, 1), kBlack);
    EXPECT_EQ(c.img.GetBits()[4 * 7 + 3], 0xFF); // and the result stays opaque
}

TEST(DC, AlphaBlendMixesByConstantAlpha)
{
    Source s;
    Canvas c(4, 2);
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    c.dc->AlphaBlend(0, 0, 4, 2, &s.dc, 0, 0, 4, 2, half);
    COLORREF p = c.At(3, 0); // white over black at one half
    EXPECT_NEAR(GetRValue(p), 128, 2);
    EXPECT_NEAR(GetBValue(c.At(0, 0)), 128, 2);
    EXPECT_EQ(GetRValue(c.At(0, 0)), 0);
    BLENDFUNCTION none{AC_SRC_OVER, 0, 0, 0};
    c.dc->FillSolidRect(CRect(0, 0, 4, 2), kBlack);
    c.dc->AlphaBlend(0, 0, 4, 2, &s.dc, 0, 0, 4, 2, none);
    EXPECT_EQ(c.At(3, 0), kBlack);
}

TEST(DC, MemoryDCWithoutBitmapDrawsNowhereAndDeletedBitmapIsLetGo)
{
    CDC dc;
    EXPECT_FALSE(dc.IsCreated());
    EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
    EXPECT_FALSE(dc.Rectangle(0, 0, 5, 5));
    {
        CBitmap bm;
        bm.CreateCompatibleBitmap(&dc, 5, 5);
        dc.SelectObject(&bm);
        EXPECT_TRUE(dc.Rectangle(0, 0, 5, 5));
        EXPECT_EQ(dc.GetPixel(0, 0), 0x000000u);
    }
    EXPECT_EQ(dc.GetCurrentBitmap(), nullptr);
    EXPECT_FALSE(dc.Rectangle(0, 0, 5, 5));
}

TEST(DC, SaveAndRestoreKeepAttributesAndClip)
{
    Canvas c(10, 10);
    int saved = c.dc->SaveDC();
    c.dc->SetViewportOrg(2, 2);
    c.dc->IntersectClipRect(0, 0, 3, 3);
    c.dc->FillSolidRect(CRect(0, 0, 10, 10), kWhite);
    EXPECT_EQ(c.Ink(), CRect(2, 2, 5, 5));
    EXPECT_TRUE(c.dc->RestoreDC(saved));
    EXPECT_EQ(c.dc->GetViewportOrg(), CPoint(0, 0));
    c.dc->FillSolidRect(CRect(9, 9, 10, 10), kWhite);
    EXPECT_EQ(c.At(9, 9), kWhite);
}

} // namespace

namespace {

TEST(DC, StretchFromBeyondTheSourceCopiesOnlyWhatExists)
{
    Source s;
    Canvas c(20, 4);
    c.dc->FillSolidRect(CRect(0, 0, 20, 4), 0x00FF00);
    // Eight source columns asked of a four-column bitmap: the missing half leaves the target alone.
    c.dc->StretchBlt(0, 0, 16, 2, &s.dc, 0, 0, 8, 2, SRCCOPY);
    EXPECT_EQ(c.At(0, 0), 0xFF0000u);
    EXPECT_EQ(c.At(7, 1), kWhite);
    EXPECT_EQ(c.At(8, 0), 0x00FF00u);
    EXPECT_EQ(c.At(15, 1), 0x00FF00u);
}

} // namespace

namespace {

TEST(DC, EscapementTurnsTextCounterClockwise)
{
    Canvas c(40, 100);
    CFont vert;
    vert.CreateFont(12, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    c.dc->SelectObject(&vert);
    c.dc->SetBkMode(TRANSPARENT);
    c.dc->SetTextColor(kWhite);
    c.dc->TextOut(10, 90, "Vertical");
    CRect ink = c.Ink();
    EXPECT_GT(ink.Height(), 2 * ink.Width()); // runs up the page
    EXPECT_LE(ink.bottom, 91);                // from the reference point upwards
    EXPECT_GE(ink.left, 10);                  // the glyphs' tops face left, their bodies right of x
}

} // namespace
