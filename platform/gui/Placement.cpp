/*
 * Converts a window placement to and from its fixed byte record, and reads it from or applies it
 * to a live Qt window. Both conversions walk the fields through the same helper, so writing and
 * reading cannot disagree on order. Parsing and capturing fill a local record and assign it to the
 * caller's only on success.
 */
#include "platform/gui/Placement.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Wnd.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// Calls fn on every field in its stored order, as a 32-bit value.
template <class P, class F> void EachField(P& pl, F&& fn)
{
    // This order is the stored format: 3 values, 2 points and a rectangle make 11 fields of 4
    // bytes, the 44 of kSize.
    fn(reinterpret_cast<int32_t*>(&pl.length));
    fn(reinterpret_cast<int32_t*>(&pl.flags));
    fn(reinterpret_cast<int32_t*>(&pl.showCmd));
    for (int32_t* v :
         {&pl.ptMinPosition.x, &pl.ptMinPosition.y, &pl.ptMaxPosition.x, &pl.ptMaxPosition.y, &pl.rcNormalPosition.left,
          &pl.rcNormalPosition.top, &pl.rcNormalPosition.right, &pl.rcNormalPosition.bottom})
        fn(v);
}

} // namespace

std::vector<uint8_t> WINDOWPLACEMENT::ToBytes() const
{
    WINDOWPLACEMENT copy = *this;
    std::vector<uint8_t> out;
    out.reserve(kSize);
    EachField(copy, [&](int32_t* v) {
        const uint32_t u = static_cast<uint32_t>(*v);
        // Lowest byte first: 300 is 0x12C and is written as 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(uint8_t(u >> shift));
    });
    return out;
}

bool WINDOWPLACEMENT::FromBytes(const std::vector<uint8_t>& bytes, WINDOWPLACEMENT& out)
{
    // The exact size also keeps the index at within bytes during the walk below.
    if (bytes.size() != kSize)
        return false;
    WINDOWPLACEMENT pl;
    size_t at = 0;
    EachField(pl, [&](int32_t* v) {
        uint32_t u = 0;
        for (int shift = 0; shift < 32; shift += 8)
            u |= uint32_t(bytes[at++]) << shift;
        *v = static_cast<int32_t>(u);
    });
    out = pl;
    return true;
}

namespace Gui {

bool GetWindowPlacement(const CWnd* wnd, WINDOWPLACEMENT& out)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return false;
    WINDOWPLACEMENT pl;
    pl.showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL;
    const QRect r = (w->isMaximized() || w->isMinimized()) ? w->normalGeometry() : w->geometry();
    // Adds the width because QRect::right() is one less than left plus width: left 100 and width
    // 800 must give 900, not 899.
    pl.rcNormalPosition = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    out = pl;
    return true;
}

bool SetWindowPlacement(CWnd* wnd, const WINDOWPLACEMENT& pl)
{
    QWidget* w = GuiPriv::WidgetOf(wnd);
    if (!w)
        return false;
    const CRect& r = pl.rcNormalPosition;
    // Only the rectangle's centre has to lie on a screen.
    if (r.Width() <= 0 || r.Height() <= 0 ||
        !QGuiApplication::screenAt(QPoint(r.left + r.Width() / 2, r.top + r.Height() / 2)))
        return false;
    // Set before the show call, so a maximised window has this rectangle to return to.
    w->setGeometry(r.left, r.top, r.Width(), r.Height());
    switch (pl.showCmd) {
    case SW_SHOWMAXIMIZED: w->showMaximized(); break;
    case SW_SHOWMINIMIZED: w->showMinimized(); break;
    default: w->showNormal(); break;
    }
    return true;
}

} // namespace Gui
