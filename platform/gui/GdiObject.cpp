// Pens, brushes, fonts and bitmaps: plain values until drawing needs their Qt parts.
#include "platform/gui/GdiObject.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Resources.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

// Pens and brushes store just the values they are given, while a font or bitmap keeps Qt data
// behind an Impl. A font's Impl is built by the first impl() call and noted in s_realised, so
// ReleaseFonts can drop it before the application object goes; a later impl() call builds it again
// from the LOGFONT. A bitmap's Impl holds its pixels and the DCs it is selected into, and
// DeleteObject makes those DCs let go before it frees the image. FontOf and ImageOf hand out
// references into an Impl, which last only as long as that Impl does.
CGdiObject::~CGdiObject() = default;

bool CPen::CreatePen(int s, int w, COLORREF c)
{
    style = s;
    width = std::max(w, 0);
    // The mask drops the top byte, so 0xFF0000FF is stored as 0x000000FF.
    colour = c & 0xFFFFFF;
    created = true;
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF c)
{
    style = BS_SOLID;
    colour = c & 0xFFFFFF;
    created = true;
    return true;
}

bool CBrush::CreateNullBrush()
{
    style = BS_NULL;
    colour = 0;
    created = true;
    return true;
}

// ---- fonts ----

struct CFont::Impl {
    QFont font;
};

namespace {

// Realised fonts, so that they can be dropped before the application object goes.
std::mutex s_fontsLock;
// Holds plain pointers and owns nothing: the destructor and DeleteObject take a font out, so no
// entry outlives its font.
std::set<CFont*> s_realised;

std::string QtFace(const char* face)
{
    std::string f = face;
    std::string low = f;
    // Names are matched without regard to case, but an unmatched name is returned as it was spelt.
    // The cast matters because tolower is undefined for negative char values.
    for (auto& ch : low)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (low.empty() || low == "arial" || low == "ms sans serif" || low == "ms shell dlg" || low == "tahoma" ||
        low == "helvetica" || low == "microsoft sans serif")
        return "Liberation Sans";
    if (low == "courier" || low == "courier new" || low == "fixedsys" || low == "lucida console")
        return "Liberation Mono";
    if (low == "times new roman" || low == "times")
        return "Liberation Serif";
    return f;
}

QFont Realise(const LOGFONT& lf)
{
    QFont f(QString::fromStdString(QtFace(lf.lfFaceName)));
    f.setStyleStrategy(lf.lfQuality == 3 ? QFont::NoAntialias : QFont::PreferDefault);
    // Zero means normal weight; other values are held to the 100 to 900 scale, so 1000 becomes
    // 900.
    int weight = lf.lfWeight == 0 ? FW_NORMAL : std::clamp(int(lf.lfWeight), 100, 900);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    int h = lf.lfHeight;
    // A negative height is the em size itself: -12 gives 12 pixels, with no fitting.
    if (h < 0) {
        f.setPixelSize(std::max(1, -h));
        return f;
    }
    if (h == 0)
        h = 16;
    // A positive height is the whole cell (ascent + descent): find the largest em size that fits.
    int px = std::max(1, h);
    f.setPixelSize(px);
    QFontMetrics fm(f);
    int cell = fm.ascent() + fm.descent();
    // Scales the first guess by the measured cell: for h = 16, a cell of 18 at 16 pixels gives 16
    // * 16 / 18 = 14.2, so 14.
    if (cell > 0)
        px = std::max(1, int(std::lround(double(h) * px / cell)));
    // Metrics come in whole pixels, so the scaled guess can be slightly off. Up to four steps move
    // it one pixel at a time: down while the cell is too tall, up while the next size still fits.
    for (int i = 0; i < 4; ++i) {
        f.setPixelSize(px);
        QFontMetrics m(f);
        int c = m.ascent() + m.descent();
        if (c > h && px > 1) {
            --px;
            continue;
        }
        f.setPixelSize(px + 1);
        QFontMetrics m2(f);
        if (m2.ascent() + m2.descent() <= h) {
            ++px;
            continue;
        }
        break;
    }
    // The loop may leave the font at the px + 1 it was only trying, so the chosen size is set
    // again.
    f.setPixelSize(px);
    return f;
}

} // namespace

CFont::CFont() : CGdiObject(Kind::Font) {}

CFont::~CFont()
{
    std::lock_guard<std::mutex> g(s_fontsLock);
    s_realised.erase(this);
}

bool CFont::CreateFontIndirect(const LOGFONT* lf)
{
    if (!lf)
        return false;
    // Drops the Qt font made from the former record; otherwise impl() would keep returning it.
    DeleteObject();
    logFont = *lf;
    // QtFace reads the name as a C string, so a name filling all 32 bytes is cut to 31.
    logFont.lfFaceName[sizeof logFont.lfFaceName - 1] = 0;
    created = true;
    return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                       uint8_t underline, uint8_t strikeOut, uint8_t charSet, uint8_t outPrecision,
                       uint8_t clipPrecision, uint8_t quality, uint8_t pitchAndFamily, const char* face)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    // Copies at most 31 characters into a zeroed array, so the name stays terminated. A null face
    // leaves the name empty.
    if (face)
        std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

void CFont::DeleteObject()
{
    created = false;
    logFont = LOGFONT();
    std::lock_guard<std::mutex> g(s_fontsLock);
    s_realised.erase(this);
    d.reset();
}

bool CFont::GetLogFont(LOGFONT* lf) const
{
    if (!created || !lf)
        return false;
    *lf = logFont;
    return true;
}

// Builds the Qt font on first use, from a default record when the font is not created. It is const
// because d is only a cache of logFont.
CFont::Impl* CFont::impl() const
{
    if (!d) {
        d = std::make_unique<Impl>();
        d->font = Realise(created ? logFont : LOGFONT());
        std::lock_guard<std::mutex> g(s_fontsLock);
        s_realised.insert(const_cast<CFont*>(this));
    }
    return d.get();
}

// Keeps logFont and created, so the font can be realised again. It leaves s_realised alone, which
// ReleaseFonts has already emptied.
void CFont::ReleaseImpl() const
{
    d.reset();
}

namespace GuiPriv {

const QFont& FontOf(const CFont* f)
{
    if (f && f->IsCreated())
        return f->impl()->font;
    // The DC's font before any is selected: 14-pixel Arial, the size most of the interface uses.
    static CFont* def = [] {
        // Never deleted, so the references FontOf returns do not depend on the order of static
        // destruction; ReleaseFonts still drops its Qt font.
        auto* font = new CFont;
        font->CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        return font;
    }();
    return def->impl()->font;
}

int FontEscapement(const CFont* f)
{
    return (f && f->IsCreated()) ? f->LogFont().lfEscapement : 0;
}

void ReleaseFonts()
{
    std::set<CFont*> fonts;
    {
        std::lock_guard<std::mutex> g(s_fontsLock);
        // Swapping empties the registry in one step under the lock, and the fonts are then
        // released without holding it.
        fonts.swap(s_realised);
    }
    for (CFont* f : fonts)
        f->ReleaseImpl();
}

} // namespace GuiPriv

// ---- bitmaps ----

struct CBitmap::Impl {
    QImage image;
    // A DC selected twice is listed twice; BitmapReleased removes every entry of it.
    std::vector<CDC*> users;
};

CBitmap::CBitmap() : CGdiObject(Kind::Bitmap) {}

CBitmap::~CBitmap()
{
    DeleteObject();
}

bool CBitmap::IsCreated() const
{
    return d && !d->image.isNull();
}

void CBitmap::DeleteObject()
{
    if (!d)
        return;
    // Works on a copy, since a BitmapReleased call made while a DC lets go would erase from
    // d->users during the loop.
    std::vector<CDC*> users = d->users;
    for (CDC* dc : users)
        GuiPriv::DropBitmap(dc, this);
    d.reset();
}

bool CBitmap::LoadBitmap(uint32_t resourceId)
{
    std::string path = Gui::ResourceFile("bitmaps", resourceId, ".png");
    if (path.empty())
        return false;
    QImage img(QString::fromStdString(path));
    if (img.isNull())
        return false;
    // The old content goes only once the new image has loaded, so a failed load leaves the bitmap
    // as it was.
    DeleteObject();
    d = std::make_unique<Impl>();
    // Gives every bitmap the same four-byte pixel format, whatever the file held, as ImageOf and
    // Bits() promise.
    d->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

bool CBitmap::CreateCompatibleBitmap(CDC*, int width, int height)
{
    return CreateBitmap(width, height, 1, 32, nullptr);
}

bool CBitmap::CreateBitmap(int width, int height, unsigned planes, unsigned bitsPerPixel, const void* bits)
{
    // Refused sizes and depths return before the present content is touched.
    if (width <= 0 || height <= 0 || planes != 1 || bitsPerPixel != 32 || width > 32768 || height > 32768)
        return false;
    QImage img(width, height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        return false;
    // Opaque black: the alpha byte is 255, the colour bytes 0. Pixels that bits does not cover
    // keep this.
    img.fill(0xFF000000u);
    DeleteObject();
    d = std::make_unique<Impl>();
    d->image = img;
    if (bits)
        SetBitmapBits(uint32_t(width) * uint32_t(height) * 4u, bits);
    return true;
}

int CBitmap::GetBitmap(BITMAP* bm) const
{
    if (!bm || !IsCreated())
        return 0;
    bm->bmType = 0;
    bm->bmWidth = d->image.width();
    bm->bmHeight = d->image.height();
    // Four bytes a pixel: a bitmap 10 wide reports 40.
    bm->bmWidthBytes = int32_t(d->image.bytesPerLine());
    bm->bmPlanes = 1;
    bm->bmBitsPixel = 32;
    bm->bmBits = nullptr;
    return int(sizeof(BITMAP));
}

CSize CBitmap::GetSize() const
{
    return IsCreated() ? CSize(d->image.width(), d->image.height()) : CSize();
}

uint32_t CBitmap::GetBitmapBits(uint32_t count, void* bits) const
{
    if (!IsCreated() || !bits)
        return 0;
    // Never goes past the image: a 10 x 10 bitmap has 400 bytes, so a count of 1000 copies 400,
    // and a count of 100 copies two and a half rows.
    uint32_t n = std::min<uint32_t>(count, uint32_t(d->image.sizeInBytes()));
    std::memcpy(bits, d->image.constBits(), n);
    return n;
}

uint32_t CBitmap::SetBitmapBits(uint32_t count, const void* bits)
{
    if (!IsCreated() || !bits)
        return 0;
    uint32_t n = std::min<uint32_t>(count, uint32_t(d->image.sizeInBytes()));
    // bits() gives this image its own copy first if another QImage shares the pixels; constBits()
    // in the reading methods does not.
    std::memcpy(d->image.bits(), bits, n);
    return n;
}

uint8_t* CBitmap::Bits()
{
    return IsCreated() ? d->image.bits() : nullptr;
}

const uint8_t* CBitmap::Bits() const
{
    return IsCreated() ? d->image.constBits() : nullptr;
}

namespace GuiPriv {

QColor Colour(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF ColourRef(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

QImage* ImageOf(const CBitmap* bm)
{
    // The pointer leads into the Impl, so DeleteObject or a successful load or create makes it
    // stale.
    return (bm && bm->IsCreated()) ? &bm->impl()->image : nullptr;
}

void BitmapSelected(CBitmap* bm, CDC* dc)
{
    // An empty bitmap has no Impl and records no DC.
    if (bm && bm->impl())
        bm->impl()->users.push_back(dc);
}

void BitmapReleased(CBitmap* bm, CDC* dc)
{
    if (!bm || !bm->impl())
        return;
    auto& u = bm->impl()->users;
    u.erase(std::remove(u.begin(), u.end(), dc), u.end());
}

} // namespace GuiPriv
