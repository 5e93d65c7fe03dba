// Cursor look-up by id; resource cursors are PNG images with their hot spot in the "HotX"/"HotY" texts.
#include "platform/gui/Cursor.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

// Holds one of two forms: a loaded image, or a standard shape when the image is null. CursorOf
// builds the Qt cursor from whichever is there.
struct CCursor::Impl {
    QImage image; // resource cursors
    Qt::CursorShape shape = Qt::ArrowCursor;
    std::optional<QCursor> cursor; // made on first use, dropped with the application object
};

namespace {

// Both maps are allocated once and not deleted, so the cursors handed out stay valid even while
// statics are destroyed at exit.
std::map<uint32_t, std::unique_ptr<CCursor>>& Cache()
{
    static auto* cache = new std::map<uint32_t, std::unique_ptr<CCursor>>;
    return *cache;
}
std::map<uint32_t, std::unique_ptr<CCursor::Impl>>& Impls()
{
    static auto* impls = new std::map<uint32_t, std::unique_ptr<CCursor::Impl>>;
    return *impls;
}

HCURSOR s_current = nullptr;

// Sets shape only when it returns true; a false result sends LoadCursorById to the resource files.
bool StandardShape(uint32_t id, Qt::CursorShape& shape)
{
    switch (id) {
    case IDC_ARROW: shape = Qt::ArrowCursor; return true;
    case IDC_IBEAM: shape = Qt::IBeamCursor; return true;
    case IDC_WAIT: shape = Qt::WaitCursor; return true;
    case IDC_CROSS: shape = Qt::CrossCursor; return true;
    case IDC_UPARROW: shape = Qt::UpArrowCursor; return true;
    case IDC_SIZENWSE: shape = Qt::SizeFDiagCursor; return true;
    case IDC_SIZENESW: shape = Qt::SizeBDiagCursor; return true;
    case IDC_SIZEWE: shape = Qt::SizeHorCursor; return true;
    case IDC_SIZENS: shape = Qt::SizeVerCursor; return true;
    case IDC_SIZEALL: shape = Qt::SizeAllCursor; return true;
    case IDC_NO: shape = Qt::ForbiddenCursor; return true;
    case IDC_HAND: shape = Qt::PointingHandCursor; return true;
    default: return false;
    }
}

} // namespace

// A failed load returns before either map is touched, so a later call with the same id tries the
// file again.
HCURSOR LoadCursorById(uint32_t id)
{
    auto& cache = Cache();
    if (auto it = cache.find(id); it != cache.end())
        return it->second.get();
    auto impl = std::make_unique<CCursor::Impl>();
    auto cur = std::make_unique<CCursor>();
    cur->id = id;
    if (!StandardShape(id, impl->shape)) {
        std::string path = Gui::ResourceFile("cursors", id, ".png");
        if (path.empty())
            return nullptr;
        QImage img(QString::fromStdString(path));
        if (img.isNull())
            return nullptr;
        impl->image = img.convertToFormat(QImage::Format_ARGB32);
        cur->size = CSize(img.width(), img.height());
        // A missing or non-numeric text converts to 0, which puts the hot spot at the left or top
        // edge.
        cur->hot = CPoint(img.text("HotX").toInt(), img.text("HotY").toInt());
    } else {
        cur->size = CSize(32, 32);
    }
    // The raw pointer is taken before the move; moving the unique_ptr into the map leaves the Impl
    // at the same address.
    cur->d = impl.get();
    Impls()[id] = std::move(impl);
    HCURSOR h = cur.get();
    cache[id] = std::move(cur);
    return h;
}

// The handle is recorded before the early return, so a null cursor, or a call without the
// application object, still changes what the next call returns.
HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = s_current;
    s_current = cursor;
    if (!cursor || !QApplication::instance())
        return old;
    CWnd* target = CWnd::GetCapture();
    if (!target)
        target = GuiPriv::MouseEventWindow();
    if (!target)
        target = CWnd::WindowFromPoint(CPoint(QCursor::pos().x(), QCursor::pos().y()));
    GuiPriv::ShowCursorOn(target, cursor);
    return old;
}

namespace GuiPriv {

// Null gives the arrow. The Qt cursor is made here rather than at load time because a QPixmap
// needs the application object.
QCursor CursorOf(HCURSOR c)
{
    if (!c || !c->impl())
        return QCursor(Qt::ArrowCursor);
    CCursor::Impl* d = c->impl();
    if (!d->cursor) {
        if (d->image.isNull())
            d->cursor = QCursor(d->shape);
        else
            d->cursor = QCursor(QPixmap::fromImage(d->image), c->HotSpot().x, c->HotSpot().y);
    }
    return *d->cursor;
}

// Drops only the Qt cursors. Image and shape remain, so CursorOf can build them again for a later
// application object.
void ReleaseCursors()
{
    for (auto& [id, impl] : Impls())
        impl->cursor.reset();
}

} // namespace GuiPriv
