// Device contexts: GDI drawing semantics on top of QPainter, raster operations on our own pixels.
#include "platform/gui/DC.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Stock objects: plain values, safe as statics.
CPen& StockPen(int which)
{
    // An index other than WHITE_PEN and NULL_PEN gives the black pen.
    static CPen white(PS_SOLID, 1, 0xFFFFFF), black(PS_SOLID, 1, 0), none(PS_NULL, 0, 0);
    return which == WHITE_PEN ? white : which == NULL_PEN ? none : black;
}

CBrush& StockBrush(int which)
{
    static CBrush white(0xFFFFFF), ltgray(0xC0C0C0), gray(0x808080), dkgray(0x404040), black(0);
    static CBrush none = [] {
        CBrush b;
        b.CreateNullBrush();
        return b;
    }();
    switch (which) {
    case LTGRAY_BRUSH: return ltgray;
    case GRAY_BRUSH: return gray;
    case DKGRAY_BRUSH: return dkgray;
    case BLACK_BRUSH: return black;
    case NULL_BRUSH: return none;
    default: return white;
    }
}

CFont& StockFont()
{
    static CFont* f = [] {
        auto* font = new CFont; // never destroyed: DCs may outlive any static order
        font->CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        return font;
    }();
    return *f;
}

// The state SaveDC copies and RestoreDC puts back. The pointers are not owned, and null stands for
// the stock object that Pen(), Brush() and Font() supply. The selected bitmap is not part of it,
// so RestoreDC leaves the bitmap alone.
struct Attrs {
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    COLORREF text = 0x000000;
    COLORREF back = 0xFFFFFF;
    int bkMode = OPAQUE;
    uint32_t align = TA_LEFT | TA_TOP;
    int stretch = BLACKONWHITE;
    CPoint pos;
    CPoint org;
    std::optional<QRect> clip; // device coordinates
};

// A pen that was not created counts as no pen, the same as PS_NULL, so callers need just this one
// test before drawing.
bool HasPen(const CPen* p)
{
    return p && p->IsCreated() && p->Style() != PS_NULL;
}
bool HasBrush(const CBrush* b)
{
    return b && b->IsCreated() && b->Style() != BS_NULL;
}

QPen MakePen(const CPen* p)
{
    if (!HasPen(p))
        return QPen(Qt::NoPen);
    QPen pen(GuiPriv::Colour(p->Colour()));
    // Width 0 becomes one pixel, as a GDI pen of width 0 draws.
    pen.setWidth(std::max(1, p->Width()));
    // A square cap covers the end point, so the last pixel of the line shortened by DrawLineNoEnd
    // is still painted.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    switch (p->Style()) {
    case PS_DASH: pen.setStyle(Qt::DashLine); break;
    case PS_DOT: pen.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: pen.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

// The text as GDI shows it with mnemonic prefixes: "&x" shows x, "&&" shows "&".
QString StripPrefix(const QString& s)
{
    // The character after an ampersand is copied without being looked at, which is how "&&" leaves
    // one. "A&&B&C" gives "A&BC", and a single ampersand at the end of the text is dropped.
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size())
                out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

// A path too wide for its room keeps its last folder or file name whole and gives up the text before it,
// as the path ellipsis does on the system these flags come from: the name is what the reader looks for.
QString ElidePath(const QString& path, const QFontMetrics& fm, int width)
{
    // Trailing slashes are skipped, so they count as part of the last name. For "/a/b/" cut goes
    // from 5 to 4, the search from index 3 finds the slash at 2, and the tail kept whole is "/b/".
    qsizetype cut = path.size();
    while (cut > 0 && path[cut - 1] == QLatin1Char('/'))
        --cut;
    cut = cut > 0 ? path.lastIndexOf(QLatin1Char('/'), cut - 1) : -1;
    if (cut > 0) {
        const QString tail = path.mid(cut);
        const int room = width - fm.horizontalAdvance(tail);
        // The front part is worth showing only if more than the ellipsis fits before the tail.
        // Otherwise, or when no slash lies past index 0, the whole path loses text from its left
        // end.
        if (room > fm.horizontalAdvance(QChar(0x2026)))
            return fm.elidedText(path.left(cut), Qt::ElideRight, room) + tail;
    }
    return fm.elidedText(path, Qt::ElideLeft, width);
}

// How much of a word wider than a row goes on the row: as many characters as fit (one at least, so a
// wrap always moves on), up to the last path separator among them when there is one, so a path breaks
// between its folders.
qsizetype FittingHead(const QString& word, const QFontMetrics& fm, int width)
{
    // Starting at one character guarantees progress: a result of 0 would keep the loop in WrapLine
    // running for ever.
    qsizetype n = 1;
    while (n < word.size() && fm.horizontalAdvance(word.left(n + 1)) <= width)
        ++n;
    // Steps back when the cut would fall between the two halves of a surrogate pair; n > 1 keeps
    // the result above zero.
    if (n < word.size() && word[n - 1].isHighSurrogate() && n > 1)
        --n;
    // The separator stays at the end of the row. For "/ab/cde" with five characters fitting, the
    // search back from 5 finds the slash at index 3 and returns 4, so the row is "/ab/". A
    // separator in first place is not used as a break.
    for (qsizetype i = n; i > 1; --i)
        if (word[i - 1] == QLatin1Char('/') || word[i - 1] == QLatin1Char('\\'))
            return i;
    return n;
}

// Breaks a line into rows at blanks; with breakWords a word wider than a whole row breaks too, as an
// edit control breaks it.
QStringList WrapLine(const QString& line, const QFontMetrics& fm, int width, bool breakWords)
{
    // cur collects the row being filled. In a fixed-width font with room for seven characters,
    // "one two three" gives "one two" and "three", since only a width above the limit starts a new
    // row.
    QStringList out;
    QString cur;
    for (QString word : line.split(QLatin1Char(' '))) {
        if (!cur.isEmpty() && fm.horizontalAdvance(cur + QLatin1Char(' ') + word) > width) {
            out << cur;
            cur.clear();
        }
        if (!cur.isEmpty()) {
            cur += QLatin1Char(' ') + word;
            continue;
        }
        // Full rows are cut off the front until the rest fits; the rest then starts a row that
        // later words may join. Without breakWords the word stays whole and sticks out of its row.
        while (breakWords && word.size() > 1 && fm.horizontalAdvance(word) > width) {
            const qsizetype n = FittingHead(word, fm, width);
            out << word.left(n);
            word = word.mid(n);
        }
        cur = word;
    }
    // The last row is added even when empty, so an empty line still gives one row and keeps its
    // height.
    out << cur;
    return out;
}

} // namespace

// The drawing state behind a CDC. A Memory DC draws on the image of its selected bitmap, a Paint
// DC through a window's painter, and an Image DC on an image bound from outside. image and
// external are borrowed; own is the one painter this object opens and closes itself.
struct CDC::Impl {
    enum class Kind { None, Memory, Paint, Image } kind = Kind::None;
    CDC* self = nullptr;
    QImage* image = nullptr;      // drawing target of memory and image DCs
    QPainter* external = nullptr; // a window's painter during its paint
    std::optional<QPainter> own;  // our painter on image
    CBitmap* bitmap = nullptr;
    Attrs a;
    std::vector<Attrs> saved;

    bool Exists() const { return kind != Kind::None; }

    // Must run before image is replaced, let go or written to directly, because an open QPainter
    // still refers to it.
    void EndOwn()
    {
        if (own) {
            own->end();
            own.reset();
        }
    }

    // The painter, set up for this DC's origin and clip; null when the DC draws nowhere.
    QPainter* P()
    {
        // A bound window painter takes precedence. Otherwise one painter is opened on the image
        // and kept for later calls until EndOwn closes it.
        QPainter* p = external;
        if (!p) {
            if (!image)
                return nullptr;
            if (!own) {
                own.emplace();
                if (!own->begin(image)) {
                    own.reset();
                    return nullptr;
                }
            }
            p = &*own;
        }
        // The state is set afresh on each call, because a previous operation may have left its own
        // transform, clip, opacity or composition mode on the painter. Callers must therefore
        // change the origin or clip before they ask for the painter.
        p->resetTransform();
        p->setOpacity(1.0);
        p->setCompositionMode(QPainter::CompositionMode_SourceOver);
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        p->setRenderHint(QPainter::TextAntialiasing, true);
        // The clip is in device coordinates, so it has to be set while the transform is still
        // reset, before the origin is applied.
        if (a.clip)
            p->setClipRect(*a.clip);
        else
            p->setClipping(false);
        p->translate(a.org.x, a.org.y);
        return p;
    }

    // These three do not return null, so drawing code can use the result directly and SelectObject
    // has an old object to return.
    CPen* Pen() const { return a.pen ? a.pen : &StockPen(BLACK_PEN); }
    CBrush* Brush() const { return a.brush ? a.brush : &StockBrush(WHITE_BRUSH); }
    CFont* Font() const { return a.font ? a.font : &StockFont(); }

    // The painter is closed first, while the old image is still there. The old bitmap is then told
    // that this DC let it go, before the new one is told that it was selected.
    void SetBitmap(CBitmap* bm)
    {
        EndOwn();
        if (bitmap)
            GuiPriv::BitmapReleased(bitmap, self);
        bitmap = bm;
        image = GuiPriv::ImageOf(bm);
        if (bitmap)
            GuiPriv::BitmapSelected(bitmap, self);
    }
};

namespace GuiPriv {

// Detaches the bitmap from the DC's side, without calling BitmapReleased. The DC remains a memory
// DC that can take another bitmap; until then P() gives null. A bitmap that is no longer the
// selected one is ignored.
void DropBitmap(CDC* dc, CBitmap* bm)
{
    CDC::Impl* d = dc->impl();
    if (d && d->bitmap == bm) {
        d->EndOwn();
        d->bitmap = nullptr;
        d->image = nullptr;
    }
}

// CPaintDC passes a painter and no image, CClientDC an image and no painter; which one is set
// decides the kind.
void BindPainter(CDC& dc, QPainter* painter, QImage* image)
{
    CDC::Impl* d = dc.impl();
    d->EndOwn();
    d->external = painter;
    d->image = image;
    d->kind = painter ? CDC::Impl::Kind::Paint : CDC::Impl::Kind::Image;
}

// Takes away only the drawing target. Selected objects, colours and saved states stay until
// DeleteDC.
void Unbind(CDC& dc)
{
    CDC::Impl* d = dc.impl();
    d->EndOwn();
    d->external = nullptr;
    d->image = nullptr;
    d->kind = CDC::Impl::Kind::None;
}

} // namespace GuiPriv

CDC::CDC() : d(std::make_unique<Impl>())
{
    d->self = this;
}

CDC::~CDC()
{
    DeleteDC();
}

// The argument is not used. The new DC has no image until a bitmap is selected, and drawing calls
// that need a painter return false till then. A DC that already exists is refused.
bool CDC::CreateCompatibleDC(CDC*)
{
    if (d->Exists())
        return false;
    d->kind = Impl::Kind::Memory;
    return true;
}

// Clears attributes and saved states as well, so the object can be created anew. The destructor
// comes through here too, which tells a selected bitmap that the DC is going.
void CDC::DeleteDC()
{
    d->SetBitmap(nullptr);
    d->EndOwn();
    d->external = nullptr;
    d->image = nullptr;
    d->kind = Impl::Kind::None;
    d->a = Attrs();
    d->saved.clear();
}

bool CDC::IsCreated() const
{
    return d->Exists();
}

// Passes the object on to the overload for its kind. Null returns null here, whereas the pen,
// brush and font overloads answer null with the current object.
CGdiObject* CDC::SelectObject(CGdiObject* obj)
{
    if (!obj)
        return nullptr;
    switch (obj->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(obj));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(obj));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(obj));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(obj));
    default: return nullptr;
    }
}

// Returns the pen used so far, the stock black pen on a fresh DC, so a caller can select it back
// afterwards. Null changes nothing. The DC keeps just the pointer, so the pen must live as long as
// it is selected.
CPen* CDC::SelectObject(CPen* pen)
{
    CPen* old = d->Pen();
    if (pen)
        d->a.pen = pen;
    return old;
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    CBrush* old = d->Brush();
    if (brush)
        d->a.brush = brush;
    return old;
}

CFont* CDC::SelectObject(CFont* font)
{
    CFont* old = d->Font();
    if (font)
        d->a.font = font;
    return old;
}

// Only a memory DC takes a bitmap. Null is accepted and deselects the current one. A null result
// can mean either a refusal or that no bitmap was selected before.
CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    if (d->kind != Impl::Kind::Memory)
        return nullptr;
    if (bitmap && !bitmap->IsCreated())
        return nullptr;
    CBitmap* old = d->bitmap;
    d->SetBitmap(bitmap);
    return old;
}

CGdiObject* CDC::SelectStockObject(int index)
{
    switch (index) {
    case WHITE_PEN:
    case BLACK_PEN:
    case NULL_PEN: return SelectObject(&StockPen(index));
    case DEFAULT_GUI_FONT: return SelectObject(&StockFont());
    default:
        // Stock brushes are recognised as a range, so WHITE_BRUSH to NULL_BRUSH must stay free of
        // other stock indices.
        if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
            return SelectObject(&StockBrush(index));
        return nullptr;
    }
}

CPen* CDC::GetCurrentPen() const
{
    return d->Pen();
}
CBrush* CDC::GetCurrentBrush() const
{
    return d->Brush();
}
CFont* CDC::GetCurrentFont() const
{
    return d->Font();
}
CBitmap* CDC::GetCurrentBitmap() const
{
    return d->bitmap;
}

COLORREF CDC::SetTextColor(COLORREF c)
{
    // The mask keeps the three colour bytes and drops the top one; the background colour is stored
    // the same way.
    return std::exchange(d->a.text, c & 0xFFFFFF);
}
COLORREF CDC::GetTextColor() const
{
    return d->a.text;
}
COLORREF CDC::SetBkColor(COLORREF c)
{
    return std::exchange(d->a.back, c & 0xFFFFFF);
}
COLORREF CDC::GetBkColor() const
{
    return d->a.back;
}
int CDC::SetBkMode(int mode)
{
    // An unknown mode leaves the current one in place and returns 0.
    return (mode == TRANSPARENT || mode == OPAQUE) ? std::exchange(d->a.bkMode, mode) : 0;
}
int CDC::GetBkMode() const
{
    return d->a.bkMode;
}
uint32_t CDC::SetTextAlign(uint32_t align)
{
    return std::exchange(d->a.align, align);
}
uint32_t CDC::GetTextAlign() const
{
    return d->a.align;
}
int CDC::SetStretchBltMode(int mode)
{
    return std::exchange(d->a.stretch, mode);
}
int CDC::GetStretchBltMode() const
{
    return d->a.stretch;
}
// Takes effect at the next P(). A clip set earlier does not move along, since it is stored in
// device coordinates.
CPoint CDC::SetViewportOrg(int x, int y)
{
    return std::exchange(d->a.org, CPoint(x, y));
}
CPoint CDC::OffsetViewportOrg(int dx, int dy)
{
    return std::exchange(d->a.org, d->a.org + CPoint(dx, dy));
}
CPoint CDC::GetViewportOrg() const
{
    return d->a.org;
}

// The result is the 1-based level that RestoreDC accepts, 1 for the first save.
int CDC::SaveDC()
{
    d->saved.push_back(d->a);
    return int(d->saved.size());
}

bool CDC::RestoreDC(int saved)
{
    int n = int(d->saved.size());
    // A negative number counts back from the newest save, a positive one names a level. With three
    // saves, -1 and 3 both give index 2, while 0 and -4 give -1 and are refused.
    int index = saved < 0 ? n + saved : saved - 1;
    if (index < 0 || index >= n)
        return false;
    d->a = d->saved[size_t(index)];
    // The restored level is removed together with the ones saved after it, so restoring level 1
    // empties the stack.
    d->saved.resize(size_t(index));
    return true;
}

int CDC::IntersectClipRect(int l, int t, int r, int b)
{
    // Moved by the origin into device coordinates: with the origin at x = 10, a range from 0 to 20
    // covers device pixels 10 to 29. Reversed edges give an empty area, not a swapped one.
    QRect dev(l + d->a.org.x, t + d->a.org.y, std::max(0, r - l), std::max(0, b - t));
    d->a.clip = d->a.clip ? d->a.clip->intersected(dev) : dev;
    return d->a.clip->isEmpty() ? 1 : 2; // NULLREGION : SIMPLEREGION
}

int CDC::SelectClipRgn(std::nullptr_t)
{
    d->a.clip.reset();
    return 2;
}

// Without a screen the size falls back to 1920 x 1080. The resolution is reported as 96 whatever
// the screen's own is.
int CDC::GetDeviceCaps(int index) const
{
    QScreen* s = QGuiApplication::instance() ? QGuiApplication::primaryScreen() : nullptr;
    switch (index) {
    case HORZRES: return s ? s->geometry().width() : 1920;
    case VERTRES: return s ? s->geometry().height() : 1080;
    case BITSPIXEL: return 32;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
    }
}

// ---- lines and figures ----

CPoint CDC::MoveTo(int x, int y)
{
    return std::exchange(d->a.pos, CPoint(x, y));
}

CPoint CDC::GetCurrentPosition() const
{
    return d->a.pos;
}

namespace {

// A GDI line leaves out its end point: draw to the pixel before it.
void DrawLineNoEnd(QPainter* p, CPoint a, CPoint b)
{
    int dx = b.x - a.x, dy = b.y - a.y;
    // n is the number of steps along the longer axis, and the end moves back by one of them. From
    // (0, 0) to (10, 4) n is 10, so the line runs to (9, 4), the 3.6 being rounded. With n = 1
    // only the start pixel is left, with n = 0 nothing.
    int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0)
        return;
    if (n == 1) {
        p->drawPoint(a.x, a.y);
        return;
    }
    int ex = a.x + int(std::lround(double(dx) * (n - 1) / n));
    int ey = a.y + int(std::lround(double(dy) * (n - 1) / n));
    p->drawLine(a.x, a.y, ex, ey);
}

} // namespace

bool CDC::LineTo(int x, int y)
{
    CPoint from = d->a.pos;
    // The position moves before the painter is fetched, so it advances even when there is no
    // target or no visible pen.
    d->a.pos = CPoint(x, y);
    QPainter* p = d->P();
    if (!p)
        return false;
    if (HasPen(d->Pen())) {
        p->setPen(MakePen(d->Pen()));
        DrawLineNoEnd(p, from, CPoint(x, y));
    }
    return true;
}

// Neither uses nor moves the current position. Each segment leaves its end pixel to the next one,
// so the last point of the whole line stays unpainted.
bool CDC::Polyline(const CPoint* pts, int count)
{
    if (!pts || count < 2)
        return false;
    QPainter* p = d->P();
    if (!p)
        return false;
    if (HasPen(d->Pen())) {
        p->setPen(MakePen(d->Pen()));
        for (int i = 1; i < count; ++i)
            DrawLineNoEnd(p, pts[i - 1], pts[i]);
    }
    return true;
}

bool CDC::Polygon(const CPoint* pts, int count)
{
    if (!pts || count < 2)
        return false;
    QPainter* p = d->P();
    if (!p)
        return false;
    // The outline closes itself from the last point to the first. Odd-even filling leaves areas
    // enclosed twice empty, such as the middle of a five-pointed star drawn in one stroke.
    QPolygon poly;
    for (int i = 0; i < count; ++i)
        poly << QPoint(pts[i].x, pts[i].y);
    p->setPen(MakePen(d->Pen()));
    p->setBrush(HasBrush(d->Brush()) ? QBrush(GuiPriv::Colour(d->Brush()->Colour())) : QBrush(Qt::NoBrush));
    p->drawPolygon(poly, Qt::OddEvenFill);
    return true;
}

// Corners may come in either order; an empty rectangle succeeds without drawing. Right and bottom
// are exclusive.
bool CDC::Rectangle(int l, int t, int r, int b)
{
    QPainter* p = d->P();
    if (!p)
        return false;
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    int w = r - l, h = b - t;
    if (w <= 0 || h <= 0)
        return true;
    // With a one-pixel pen and edges 0 and 10, the fill covers pixels 1 to 8 and the frame lies on
    // 0 and 9.
    bool pen = HasPen(d->Pen());
    if (HasBrush(d->Brush())) {
        QColor c = GuiPriv::Colour(d->Brush()->Colour());
        if (pen)
            p->fillRect(QRect(l + 1, t + 1, w - 2, h - 2), c);
        else
            p->fillRect(QRect(l, t, w - 1, h - 1), c); // GDI's null-pen rectangle is one pixel smaller
    }
    if (pen) {
        p->setPen(MakePen(d->Pen()));
        p->setBrush(Qt::NoBrush);
        // Qt's one-pixel outline reaches one pixel past the given width and height, hence the
        // minus one; Ellipse and RoundRect subtract it for the same reason.
        p->drawRect(QRect(l, t, w - 1, h - 1));
    }
    return true;
}

bool CDC::Ellipse(int l, int t, int r, int b)
{
    QPainter* p = d->P();
    if (!p)
        return false;
    // MakePen gives Qt's empty pen for a missing or null pen, so outline and fill can each be
    // absent without a separate branch.
    p->setPen(MakePen(d->Pen()));
    p->setBrush(HasBrush(d->Brush()) ? QBrush(GuiPriv::Colour(d->Brush()->Colour())) : QBrush(Qt::NoBrush));
    p->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
    return true;
}

bool CDC::RoundRect(int l, int t, int r, int b, int w, int h)
{
    QPainter* p = d->P();
    if (!p)
        return false;
    p->setPen(MakePen(d->Pen()));
    p->setBrush(HasBrush(d->Brush()) ? QBrush(GuiPriv::Colour(d->Brush()->Colour())) : QBrush(Qt::NoBrush));
    // w and h are the full width and height of the corner ellipse while Qt takes radii. Dividing
    // by 2.0 keeps odd sizes exact: 5 gives 2.5.
    p->drawRoundedRect(QRect(l, t, r - l - 1, b - t - 1), w / 2.0, h / 2.0);
    return true;
}

// Uses the brush passed in, not the selected one, and draws no outline. A null or empty brush
// leaves the target as it is.
void CDC::FillRect(const CRect& r, CBrush* brush)
{
    QPainter* p = d->P();
    if (!p || !HasBrush(brush) || r.IsRectEmpty())
        return;
    p->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), GuiPriv::Colour(brush->Colour()));
}

void CDC::FillSolidRect(const CRect& r, COLORREF c)
{
    // Set before the checks, so the background colour changes even when nothing is drawn.
    d->a.back = c & 0xFFFFFF; // as GDI: FillSolidRect works through the background colour
    QPainter* p = d->P();
    if (!p || r.IsRectEmpty())
        return;
    p->fillRect(QRect(r.left, r.top, r.Width(), r.Height()), GuiPriv::Colour(c));
}

void CDC::FrameRect(const CRect& r, CBrush* brush)
{
    QPainter* p = d->P();
    if (!p || !HasBrush(brush) || r.IsRectEmpty())
        return;
    // Four strips one pixel thick, drawn just inside the rectangle, whose right and bottom edges
    // are exclusive.
    QColor c = GuiPriv::Colour(brush->Colour());
    p->fillRect(QRect(r.left, r.top, r.Width(), 1), c);
    p->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), c);
    p->fillRect(QRect(r.left, r.top, 1, r.Height()), c);
    p->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), c);
}

void CDC::Draw3dRect(const CRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    QPainter* p = d->P();
    if (!p || r.IsRectEmpty())
        return;
    QColor tl = GuiPriv::Colour(topLeft), br = GuiPriv::Colour(bottomRight);
    // The first two strips stop one pixel short, so the top right and bottom left corners get the
    // second colour. At a width of 10 the top strip covers 0 to 8 and the right one takes 9.
    p->fillRect(QRect(r.left, r.top, r.Width() - 1, 1), tl);
    p->fillRect(QRect(r.left, r.top, 1, r.Height() - 1), tl);
    p->fillRect(QRect(r.right - 1, r.top, 1, r.Height()), br);
    p->fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), br);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF c)
{
    QPainter* p = d->P();
    if (!p)
        return CLR_INVALID;
    p->fillRect(QRect(x, y, 1, 1), GuiPriv::Colour(c));
    // Returns the requested colour even when the clip kept the pixel from being painted.
    return c & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    // Only a DC drawing on an image can be read; during a window's paint there is none, and the
    // result is CLR_INVALID. The origin is added by hand because no painter is involved, and the
    // clip is not considered.
    if (!d->image)
        return CLR_INVALID;
    x += d->a.org.x;
    y += d->a.org.y;
    if (x < 0 || y < 0 || x >= d->image->width() || y >= d->image->height())
        return CLR_INVALID;
    QRgb px = d->image->pixel(x, y);
    return RGB(qRed(px), qGreen(px), qBlue(px));
}

// ---- text ----

int CDC::DrawText(const std::string& text, CRect* rect, uint32_t format)
{
    if (!rect)
        return 0;
    // Layout needs just the font, so measuring works on a DC with no drawing target.
    const QFont& font = GuiPriv::FontOf(d->Font());
    QFontMetrics fm(font);
    const int lh = fm.ascent() + fm.descent();
    const int width = rect->Width();

    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    // Prefixes go before anything is measured, so the ampersands take no part in wrapping,
    // ellipses or alignment.
    if (!(format & DT_NOPREFIX))
        s = StripPrefix(s);
    // Each tab becomes eight blanks wherever it stands; there are no tab stops.
    if (format & DT_EXPANDTABS)
        s.replace(QLatin1Char('\t'), QStringLiteral("        "));

    QStringList lines;
    if (format & DT_SINGLELINE) {
        // Carriage returns are removed first, so a "\r\n" becomes a single blank instead of two.
        s.remove(QLatin1Char('\r'));
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        lines << s;
    } else {
        s.remove(QLatin1Char('\r'));
        for (const QString& line : s.split(QLatin1Char('\n'))) {
            if (format & DT_WORDBREAK)
                lines << WrapLine(line, fm, width, format & DT_EDITCONTROL);
            else
                lines << line;
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // Rows are shortened one by one after wrapping. The path flag wins when it is combined
        // with another ellipsis flag.
        for (QString& line : lines)
            if (fm.horizontalAdvance(line) > width)
                line = (format & DT_PATH_ELLIPSIS) ? ElidePath(line, fm, std::max(0, width))
                                                   : fm.elidedText(line, Qt::ElideRight, std::max(0, width));
    }

    const int total = lh * int(lines.size());
    // Measures only: right and bottom are rewritten, left and top stay, and nothing is painted.
    if (format & DT_CALCRECT) {
        int w = 0;
        for (const QString& line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        // Wrapped text keeps the rectangle's width (a wider word widens it); other text takes its own.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
            w = std::max(w, width);
        rect->right = rect->left + w;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    int result = total;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->Height() - lh) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lh;
        // The result then counts from the rectangle's top to the bottom of the text. With a height
        // of 40 and a line of 16, centring puts the text 12 down and returns 28. Both flags matter
        // for single-line text only.
        if (format & (DT_VCENTER | DT_BOTTOM))
            result = y - rect->top + lh;
    }

    QPainter* p = d->P();
    if (!p)
        return result;
    // Narrows the DC's clip for this call; the next P() puts the DC's own clip back.
    if (!(format & DT_NOCLIP))
        p->setClipRect(QRect(rect->left, rect->top, rect->Width(), rect->Height()), Qt::IntersectClip);
    p->setFont(font);
    const int esc = GuiPriv::FontEscapement(d->Font());
    for (const QString& line : lines) {
        int lw = fm.horizontalAdvance(line);
        int x = rect->left;
        // Text wider than the rectangle gives a negative offset and sticks out equally on both
        // sides: width 100 and text 130 start at -15.
        if (format & DT_CENTER)
            x = rect->left + (width - lw) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - lw;
        if (d->a.bkMode == OPAQUE)
            p->fillRect(QRect(x, y, lw, lh), GuiPriv::Colour(d->a.back));
        p->setPen(GuiPriv::Colour(d->a.text));
        // Escapement counts tenths of a degree counter-clockwise, while Qt turns clockwise in
        // degrees, so 900 becomes -90. Save and restore keep one row's turn out of the next.
        if (esc != 0) {
            p->save();
            p->translate(x, y);
            p->rotate(-esc / 10.0);
            p->drawText(0, fm.ascent(), line);
            p->restore();
        } else {
            p->drawText(x, y + fm.ascent(), line);
        }
        y += lh;
    }
    return result;
}

// Draws the text as one row, with no handling of prefixes, tabs or line breaks.
bool CDC::TextOut(int x, int y, const std::string& text)
{
    const QFont& font = GuiPriv::FontOf(d->Font());
    QFontMetrics fm(font);
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const int w = fm.horizontalAdvance(s);
    const uint32_t align = d->a.align;
    // In this mode the current position replaces the x and y passed in.
    if (align & TA_UPDATECP) {
        x = d->a.pos.x;
        y = d->a.pos.y;
    }
    // Offsets from the reference point to the text's top left, in the text's own (rotated) frame.
    int ox = 0;
    // TA_CENTER includes the TA_RIGHT bit, so the full value has to be compared first; testing for
    // TA_RIGHT alone would take centred text for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER)
        ox = -w / 2;
    else if (align & TA_RIGHT)
        ox = -w;
    int oy = 0;
    // The same overlap holds here: TA_BASELINE includes the TA_BOTTOM bit.
    if ((align & TA_BASELINE) == TA_BASELINE)
        oy = -fm.ascent();
    else if (align & TA_BOTTOM)
        oy = -(fm.ascent() + fm.descent());
    if (align & TA_UPDATECP) {
        // The position moves on to where the next piece of text joins. From x = 100 with a width
        // of 40 it becomes 140, or 60 for right-aligned text; centred text leaves it. This happens
        // even without a painter.
        if ((align & TA_CENTER) != TA_CENTER)
            d->a.pos.x = (align & TA_RIGHT) ? x - w : x + w;
    }
    QPainter* p = d->P();
    if (!p)
        return false;
    p->setFont(font);
    // Moving to the reference point before turning makes the text rotate about that point, and the
    // background box turns along with it.
    p->translate(x, y);
    const int esc = GuiPriv::FontEscapement(d->Font());
    if (esc != 0)
        p->rotate(-esc / 10.0);
    if (d->a.bkMode == OPAQUE)
        p->fillRect(QRect(ox, oy, w, fm.ascent() + fm.descent()), GuiPriv::Colour(d->a.back));
    p->setPen(GuiPriv::Colour(d->a.text));
    p->drawText(ox, oy + fm.ascent(), s);
    return true;
}

// Measures the string as TextOut draws it, ampersands included, and needs no drawing target.
CSize CDC::GetTextExtent(const std::string& text) const
{
    QFontMetrics fm(GuiPriv::FontOf(d->Font()));
    QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return CSize(fm.horizontalAdvance(s), fm.ascent() + fm.descent());
}

bool CDC::GetTextMetrics(TEXTMETRIC* tm) const
{
    if (!tm)
        return false;
    const QFont& f = GuiPriv::FontOf(d->Font());
    QFontMetrics fm(f);
    tm->tmAscent = fm.ascent();
    tm->tmDescent = fm.descent();
    tm->tmHeight = fm.ascent() + fm.descent();
    // The part of the line height beyond the font's pixel size: a height of 16 at size 14 gives 2.
    // It is kept from going below zero.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - f.pixelSize());
    tm->tmExternalLeading = std::max(0, fm.leading());
    tm->tmAveCharWidth = fm.averageCharWidth();
    tm->tmMaxCharWidth = fm.maxWidth();
    tm->tmWeight = f.weight();
    return true;
}

// ---- blits ----

namespace {

// Per-pixel raster operations on 32-bit B, G, R, A pixels; the result is opaque.
uint32_t Rop(uint32_t rop, uint32_t s, uint32_t dst, uint32_t brush)
{
    uint32_t r;
    switch (rop) {
    case SRCPAINT: r = s | dst; break;
    case SRCAND: r = s & dst; break;
    case SRCINVERT: r = s ^ dst; break;
    case NOTSRCCOPY: r = ~s; break;
    case MERGECOPY: r = s & brush; break;
    case PATCOPY: r = brush; break;
    case DSTINVERT: r = ~dst; break;
    case BLACKNESS: r = 0; break;
    case WHITENESS: r = 0xFFFFFF; break;
    // A code not listed acts as a plain copy of the source.
    default: r = s; break;
    }
    // The alpha byte is forced to opaque because operations on whole words spoil it: XOR of two
    // opaque pixels would leave it 0.
    return (r & 0xFFFFFF) | 0xFF000000u;
}

// For these four codes StretchBlt may be called with a null source.
bool NeedsSource(uint32_t rop)
{
    return rop != PATCOPY && rop != DSTINVERT && rop != BLACKNESS && rop != WHITENESS;
}

// Brush colour as a 0x00RRGGBB pixel value.
uint32_t BrushPixel(const CBrush* b)
{
    // A colour value has red in its lowest byte and the pixel has blue there, so red 0x0000FF
    // becomes 0xFF0000. Without a created brush white is used, which leaves the source unchanged
    // in MERGECOPY.
    COLORREF c = (b && b->IsCreated()) ? b->Colour() : 0xFFFFFF;
    return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | uint32_t(GetBValue(c));
}

} // namespace

// Takes one of four routes: constant fills, plain copies, Qt's raster operations on a window's
// painter, or a pixel loop on the DC's own image. A width or height of zero counts as success.
bool CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, uint32_t rop)
{
    if (w == 0 || h == 0)
        return true;
    const uint32_t brush = BrushPixel(d->Brush());
    QRect target = QRect(x, y, w, h).normalized();
    if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS) {
        QPainter* p = d->P();
        if (!p)
            return false;
        p->fillRect(target, QColor::fromRgb(Rop(rop, 0, 0, brush)));
        return true;
    }

    // Stays null for DSTINVERT, which has no source; the later steps test for that.
    QImage piece;
    if (NeedsSource(rop)) {
        QImage* simg = (src && src->d) ? src->d->image : nullptr;
        // A source DC must draw on an image, so one bound to a window's painter cannot be copied
        // from.
        if (!simg || sw == 0 || sh == 0)
            return false;
        // A copy of the source piece, so a blit within one image reads what was there before.
        QRect from = QRect(sx + src->d->a.org.x, sy + src->d->a.org.y, sw, sh).normalized();
        // Cropping is done for blits with positive sizes only.
        if (!simg->rect().contains(from) && w > 0 && h > 0 && sw > 0 && sh > 0) {
            // Only what lies inside the source is copied, to the matching part of the target.
            QRect in = from.intersected(simg->rect());
            if (in.isEmpty())
                return true;
            auto scale = [](int v, int num, int den) { return int((long long)v * num / den); };
            // The target shrinks in proportion. Copying 100 source pixels from -10 onto 200 leaves
            // 90 of them inside, so the target starts 20 further right and is 180 wide. At least
            // one pixel remains, so a narrow strip does not vanish.
            target = QRect(target.left() + scale(in.left() - from.left(), target.width(), from.width()),
                           target.top() + scale(in.top() - from.top(), target.height(), from.height()),
                           std::max(1, scale(in.width(), target.width(), from.width())),
                           std::max(1, scale(in.height(), target.height(), from.height())));
            from = in;
        }
        piece = simg->copy(from);
        // Mirrors an axis only when the signs of its two sizes differ; two negative sizes cancel
        // out.
        if ((w < 0) != (sw < 0) || (h < 0) != (sh < 0))
            piece = piece.mirrored((w < 0) != (sw < 0), (h < 0) != (sh < 0));
        // Neither operation reads the target, so it can be worked into the copied piece, which
        // then takes the plain copy route with its scaling and clipping.
        if (rop == MERGECOPY || rop == NOTSRCCOPY) {
            for (int ty = 0; ty < piece.height(); ++ty) {
                auto* row = reinterpret_cast<uint32_t*>(piece.scanLine(ty));
                for (int tx = 0; tx < piece.width(); ++tx)
                    row[tx] = Rop(rop, row[tx], 0, brush);
            }
            rop = SRCCOPY;
        }
    }

    if (rop == SRCCOPY) {
        QPainter* p = d->P();
        if (!p)
            return false;
        // Source mode replaces the target pixels, alpha included, instead of blending over them.
        p->setCompositionMode(QPainter::CompositionMode_Source);
        p->setRenderHint(QPainter::SmoothPixmapTransform, d->a.stretch == HALFTONE);
        p->drawImage(target, piece);
        return true;
    }

    if (!d->image) {
        // A window's paint: Qt's raster operations.
        QPainter* p = d->P();
        if (!p)
            return false;
        // Starts as the mode for SRCPAINT; the other operations replace it below.
        QPainter::CompositionMode mode = QPainter::RasterOp_SourceOrDestination;
        if (rop == SRCAND)
            mode = QPainter::RasterOp_SourceAndDestination;
        else if (rop == SRCINVERT)
            mode = QPainter::RasterOp_SourceXorDestination;
        else if (rop == DSTINVERT)
            mode = QPainter::RasterOp_NotDestination;
        p->setCompositionMode(mode);
        // Inverting ignores the colour drawn, so the white fill serves only to cover the area.
        if (rop == DSTINVERT)
            p->fillRect(target, Qt::white);
        else
            p->drawImage(target, piece);
        return true;
    }

    // Operations that read the target work on the image's pixels (nearest neighbour when stretching).
    if (!piece.isNull() && piece.size() != target.size())
        piece = piece.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The loop below writes to the pixels directly, so no painter may be open on the image; the
    // next P() opens a new one.
    d->EndOwn();
    QImage* dimg = d->image;
    // No painter is used here, so origin, image bounds and clip are applied by hand. The
    // intersection with the image also keeps the row and column indices in range.
    QRect dev = target.translated(d->a.org.x, d->a.org.y);
    QRect area = dev.intersected(dimg->rect());
    if (d->a.clip)
        area = area.intersected(*d->a.clip);
    // QRect's bottom and right are inclusive. An empty area has them below top and left, so the
    // loops do not run.
    for (int ty = area.top(); ty <= area.bottom(); ++ty) {
        auto* row = reinterpret_cast<uint32_t*>(dimg->scanLine(ty));
        const uint32_t* srow =
            piece.isNull() ? nullptr : reinterpret_cast<const uint32_t*>(piece.constScanLine(ty - dev.top()));
        for (int tx = area.left(); tx <= area.right(); ++tx)
            row[tx] = Rop(rop, srow ? srow[tx - dev.left()] : 0, row[tx], brush);
    }
    return true;
}

bool CDC::BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, uint32_t rop)
{
    // Equal sizes on both sides mean that nothing is scaled or mirrored.
    return StretchBlt(x, y, w, h, src, sx, sy, w, h, rop);
}

bool CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend)
{
    QImage* simg = (src && src->d) ? src->d->image : nullptr;
    if (!simg || w <= 0 || h <= 0 || sw <= 0 || sh <= 0)
        return false;
    sx += src->d->a.org.x;
    sy += src->d->a.org.y;
    if (sx < 0 || sy < 0 || sx + sw > simg->width() || sy + sh > simg->height())
        return false; // as AlphaBlend: the source rectangle must lie inside the source
    // The piece is copied before the painter is fetched, so source and target may be the same
    // image.
    QImage piece = simg->copy(sx, sy, sw, sh);
    // Without AC_SRC_ALPHA the pixels are made opaque, so the constant alpha alone decides the
    // blend.
    if (!(blend.AlphaFormat & AC_SRC_ALPHA))
        piece = piece.convertToFormat(QImage::Format_RGB32);
    QPainter* p = d->P();
    if (!p)
        return false;
    // Scales 0 to 255 to Qt's 0 to 1, so 51 gives 0.2; with AC_SRC_ALPHA it multiplies each
    // pixel's own alpha.
    p->setOpacity(blend.SourceConstantAlpha / 255.0);
    p->setRenderHint(QPainter::SmoothPixmapTransform, sw != w || sh != h);
    p->drawImage(QRect(x, y, w, h), piece);
    p->setOpacity(1.0);
    return true;
}

// ---- paint DC ----

CPaintDC::CPaintDC(CWnd* wnd)
{
    QPainter* painter = nullptr;
    CRect area;
    if (wnd)
        wnd->GetClientRect(&area);
    // When no painter is returned the DC stays unbound, and its drawing calls have no effect on
    // the window.
    painter = wnd ? GuiPriv::PaintingPainter(wnd, &area) : nullptr;
    m_rcPaint = area;
    if (painter)
        GuiPriv::BindPainter(*this, painter, nullptr);
}

CPaintDC::~CPaintDC()
{
    // The painter is only let go here, not ended, since it belongs to the window's paint.
    GuiPriv::Unbind(*this);
}

// ---- client DC ----

CClientDC::CClientDC(CWnd* w) : wnd(w)
{
    // Drawing goes to an image supplied for the window. If none is given the DC stays unbound, and
    // drawing remembers which case it was.
    QImage* overlay = w ? GuiPriv::BeginClientDraw(w) : nullptr;
    drawing = overlay != nullptr;
    if (overlay)
        GuiPriv::BindPainter(*this, nullptr, overlay);
}

CClientDC::~CClientDC()
{
    // Unbinding closes the painter on the image first, so EndClientDraw finds the drawing
    // finished. That call is made for a failed begin too, with false.
    GuiPriv::Unbind(*this);
    if (wnd)
        GuiPriv::EndClientDraw(wnd, drawing);
}
