// Reading what the window system shows: screen grabs, colour probes, the open Qt dialog and a pop-up of one face and one line of text.
#pragma once

#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>

#include <cstdlib>
#include <string>
#include <utility>

namespace ScreenProbe {

// The screen as the window system shows it, over a rectangle in screen coordinates.
inline QImage ScreenAt(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

inline int CountNear(const QImage& img, QColor c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) <= tolerance && std::abs(p.green() - c.green()) <= tolerance &&
                 std::abs(p.blue() - c.blue()) <= tolerance;
        }
    return n;
}

// A COLORREF (0x00BBGGRR) as the screen shows it.
inline QColor ScreenColour(COLORREF c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// What a window must show on screen: its face colour over most of it and its text colour somewhere.
struct Look {
    QColor face, text;
};

inline bool Shows(const QRect& where, const Look& look)
{
    const QImage img = ScreenAt(where);
    const int area = img.width() * img.height();
    return area > 0 && CountNear(img, look.face, 24) > area / 3 && CountNear(img, look.text, 40) >= 4;
}

// A window's outer rectangle on screen, a little inside its edges.
inline QRect ScreenOf(const CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return QRect(r.left + 2, r.top + 2, r.Width() - 4, r.Height() - 4);
}

// The top Qt dialog open now, and its client area on screen, a few pixels in from the frame.
inline QDialog* OpenDialog()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

inline QRect Inside(const QWidget* w)
{
    return w ? QRect(w->mapToGlobal(QPoint(4, 4)), w->size() - QSize(8, 8)) : QRect();
}

// A pop-up drawn as our message boxes and tooltips are: a face, and a line of text in one colour.
class Face : public CWnd {
public:
    Face(COLORREF face, COLORREF text, std::string line) : m_face(face), m_text(text), m_line(std::move(line)) {}

    // How it looks on screen, in the screen's colours.
    Look Seen() const { return {ScreenColour(m_face), ScreenColour(m_text)}; }

protected:
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(r, m_face);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(m_text);
        CFont font;
        font.CreateFont(-22, 0, 0, 0, 700, 1, 0, 0, 0, 0, 0, 0, 0, "Arial");
        dc.SelectObject(&font);
        dc.TextOut(8, 4, m_line);
    }

private:
    COLORREF m_face, m_text;
    std::string m_line;
};

} // namespace ScreenProbe
