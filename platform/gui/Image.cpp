// CImage over a QImage, and window rendering through QWidget::grab.
#include "platform/gui/Image.h"

#include "platform/gui/DC.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QImage>
#include <QWidget>

#include <cctype>

struct CImage::Impl {
    QImage image;
    std::unique_ptr<CDC> dc;
};

CImage::CImage() : d(std::make_unique<Impl>()) {}

CImage::~CImage()
{
    Destroy();
}

bool CImage::Create(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return false;
    // The arguments are checked before this, so a refused call leaves the old image and its DC in
    // place. A failed allocation comes later and leaves the object null.
    Destroy();
    d->image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (d->image.isNull())
        return false;
    d->image.fill(0xFF000000u);
    return true;
}

void CImage::Destroy()
{
    // The DC paints onto the image, so it has to be unbound and deleted before the pixels under it
    // go away.
    ReleaseDC();
    d->image = QImage();
}

bool CImage::IsNull() const
{
    return d->image.isNull();
}

bool CImage::Load(const std::string& path)
{
    QImage img(QString::fromStdString(path));
    // Decoding into a local first means an unreadable file leaves the current image and its DC
    // untouched.
    if (img.isNull())
        return false;
    Destroy();
    // Whatever the file held, the image is kept in one 32-bit format, because GetBPP reports 32
    // for any image that is not null.
    d->image = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}

bool CImage::Save(const std::string& path) const
{
    if (d->image.isNull())
        return false;
    std::string ext;
    // Takes what follows the last dot, so "shot.PNG" ends up as "png" after the loop below. A name
    // without a dot leaves ext empty and the save is refused.
    if (auto dot = path.rfind('.'); dot != std::string::npos)
        ext = path.substr(dot + 1);
    for (auto& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const char* format = ext == "png"                      ? "PNG"
                         : (ext == "jpg" || ext == "jpeg") ? "JPEG"
                         : ext == "bmp"                    ? "BMP"
                                                           : nullptr;
    if (!format)
        return false;
    // Screenshots are opaque: the fourth byte of a pixel carries no meaning.
    QImage out = d->image.convertToFormat(QImage::Format_RGB32);
    // JPEG gets quality 90; -1 lets Qt use its default for the other formats.
    return out.save(QString::fromStdString(path), format, format[0] == 'J' ? 90 : -1);
}

int CImage::GetWidth() const
{
    return d->image.width();
}
int CImage::GetHeight() const
{
    return d->image.height();
}
int CImage::GetBPP() const
{
    return d->image.isNull() ? 0 : 32;
}
int CImage::GetPitch() const
{
    return int(d->image.bytesPerLine());
}
uint8_t* CImage::GetBits()
{
    return d->image.isNull() ? nullptr : d->image.bits();
}
const uint8_t* CImage::GetBits() const
{
    return d->image.isNull() ? nullptr : d->image.constBits();
}

COLORREF CImage::GetPixel(int x, int y) const
{
    if (!d->image.valid(x, y))
        return CLR_INVALID;
    QRgb p = d->image.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

void CImage::SetPixel(int x, int y, COLORREF c)
{
    // qRgb sets alpha to 255, so a written pixel becomes opaque whatever it was before.
    if (d->image.valid(x, y))
        d->image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
}

CDC* CImage::GetDC()
{
    if (d->image.isNull())
        return nullptr;
    // The DC is made on the first request and handed out again on later ones, so a single
    // ReleaseDC ends it for every holder.
    if (!d->dc) {
        d->dc = std::make_unique<CDC>();
        GuiPriv::BindPainter(*d->dc, nullptr, &d->image);
    }
    return d->dc.get();
}

void CImage::ReleaseDC()
{
    if (d->dc) {
        GuiPriv::Unbind(*d->dc);
        d->dc.reset();
    }
}

namespace Gui {

bool RenderWindow(CWnd* wnd, CImage& out)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return false;
    // Rendered at one image pixel per window pixel, whatever the screen's scale: our layouts measure
    // in window pixels.
    if (w->width() <= 0 || w->height() <= 0 || !out.Create(w->width(), w->height()))
        return false;
    QImage img(w->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    w->render(&img);
    // Create has already released any DC of out, so no painter is left bound to the image replaced
    // here.
    out.impl()->image = img;
    return true;
}

} // namespace Gui
