// Draws the interface bitmaps, cursors and sounds that the window layer loads by numeric id.
//
//   lumaro_mkres <output folder>
// writes <out>/bitmaps/<id>.png, <out>/cursors/<id>.png (hot spot in the "HotX"/"HotY" texts),
// <out>/sounds/<id>.wav and <out>/icons/<id>.png. Everything is drawn here, in the colours of the
// interface: a dark navy panel, steel-blue frames, light grey text, with green, orange, red and cyan
// signal colours.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The interface colours (the Oru colour words, as RGB).
const QColor kBack(0x00, 0x12, 0x27);
const QColor kMed(0x4B, 0x78, 0xAA);
const QColor kDark(0x7D, 0x7D, 0x7D);
const QColor kLight(0xF5, 0xF5, 0xF5);
const QColor kCyan(0x62, 0x9B, 0xF7);
const QColor kBlue(0x1E, 0x28, 0xF0);
const QColor kGreen(0x00, 0xC8, 0x00);
const QColor kRed(0xC8, 0x00, 0x00);
const QColor kOrange(0xF0, 0x8C, 0x00);
const QColor kYellow(0xAA, 0xAA, 0x00);
const QColor kGrey(0x32, 0x32, 0x32);
const QColor kSlate(0x16, 0x16, 0x16);
const QColor kText(0xCC, 0xCC, 0xCC);

QString g_out;
int g_failures = 0;

QImage Blank(int w, int h, QColor fill = Qt::black)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(fill);
    return img;
}

void SaveBitmap(int id, const QImage& img)
{
    QString path = g_out + QStringLiteral("/bitmaps/%1.png").arg(id);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "lumaro_mkres: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

void Bitmap(int id, int w, int h, const std::function<void(QPainter&)>& draw, QColor fill = Qt::black)
{
    QImage img = Blank(w, h, fill);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw(p);
    }
    SaveBitmap(id, img);
}

// A lamp: a lit glass dome in a dark bezel.
void Lamp(QPainter& p, QRectF cell, QColor c)
{
    QRectF r = cell.adjusted(1.5, 1.5, -1.5, -1.5);
    p.setPen(QPen(kSlate, 1));
    p.setBrush(QColor(0x10, 0x10, 0x10));
    p.drawEllipse(r);
    QRectF glass = r.adjusted(1, 1, -1, -1);
    QRadialGradient g(glass.center() - QPointF(glass.width() * 0.18, glass.height() * 0.2), glass.width() * 0.7);
    g.setColorAt(0, c.lighter(170));
    g.setColorAt(0.45, c);
    g.setColorAt(1, c.darker(250));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(glass);
}

void Gradient(QPainter& p, QRect r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

void CheckMark(QPainter& p, QRectF r, QColor c)
{
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.78);
    path.lineTo(r.left() + r.width() * 0.80, r.top() + r.height() * 0.22);
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, QColor fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPolygon(QPolygonF() << a << b << c);
}

void Words(QPainter& p, QRectF r, const QString& text, int px, QColor c, bool bold = true, int align = Qt::AlignCenter)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(px);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, align, text);
}

// ---- controls, message boxes, menus, node icons and connector choices ----

// Down arrow, 12 x 12.
void DownArrow(QPainter& p)
{
    Gradient(p, QRect(0, 0, 12, 12), kGrey, kSlate);
    Triangle(p, {2.5, 4}, {9.5, 4}, {6, 9}, kText);
}

// Lamp strip, ten 16 x 16 cells: red, orange, green, grey, cyan, then yellow, blue, white, off, magenta.
void LampStrip(QPainter& p)
{
    const QColor cells[10] = {kRed,
                              kOrange,
                              kGreen,
                              QColor(0x80, 0x80, 0x80),
                              kCyan,
                              QColor(0xE6, 0xD2, 0x00),
                              kBlue,
                              kLight,
                              QColor(0x28, 0x28, 0x28),
                              QColor(0xC8, 0x00, 0xC8)};
    for (int i = 0; i < 10; ++i)
        Lamp(p, QRectF(i * 16, 0, 16, 16), cells[i]);
}

// Slider fill gradients, 32 x 14: green, and grey while disabled.
void SliderFill(QPainter& p)
{
    Gradient(p, QRect(0, 0, 32, 14), QColor(0x30, 0xE0, 0x30), QColor(0x00, 0x60, 0x00));
}

void SliderFillDisabled(QPainter& p)
{
    Gradient(p, QRect(0, 0, 32, 14), QColor(0x90, 0x90, 0x90), QColor(0x40, 0x40, 0x40));
}

// Header gradients, 44 x 12.
void HeaderGradient(QPainter& p)
{
    Gradient(p, QRect(0, 0, 44, 12), kMed, kBack);
}

void HeaderGradientGrey(QPainter& p)
{
    Gradient(p, QRect(0, 0, 44, 12), kGrey, kSlate);
}

// Check images, 2 x 20 x 14: enabled at x 0, disabled at x 20. Check boxes, radio rows and list
// buttons stretch a cell across their whole width with the caption on top, so the cell is a lit
// bar (no mark that stretching would smear across the text).
void CheckCells(QPainter& p)
{
    for (int i = 0; i < 2; ++i) {
        QRect cell(i * 20, 0, 20, 14);
        Gradient(p, cell, i ? QColor(0x5A, 0x5A, 0x5A) : QColor(0x2C, 0x8C, 0x3C),
                 i ? QColor(0x2A, 0x2A, 0x2A) : QColor(0x0A, 0x3A, 0x16));
        p.fillRect(QRect(cell.left(), 0, cell.width(), 1), i ? QColor(0x80, 0x80, 0x80) : QColor(0x70, 0xD8, 0x70));
    }
}

// Text box background, 12 x 12 (stretched behind texts and labels).
void TextBoxBack(QPainter& p)
{
    Gradient(p, QRect(0, 0, 12, 12), QColor(0x0A, 0x1E, 0x38), QColor(0x00, 0x08, 0x14));
}

// Toggle switch, 2 x 14 x 14: off at x 0, on at x 14.
void ToggleSwitch(QPainter& p)
{
    for (int i = 0; i < 2; ++i) {
        QRectF track(i * 14 + 1.5, 3.5, 11, 7);
        p.setPen(QPen(kDark, 1));
        p.setBrush(i ? QColor(0x00, 0x70, 0x00) : kGrey);
        p.drawRoundedRect(track, 3.5, 3.5);
        QRectF knob(i ? i * 14 + 6.5 : 1.5, 2.5, 9, 9);
        QRadialGradient g(knob.center() - QPointF(1.5, 1.5), 6);
        g.setColorAt(0, kLight);
        g.setColorAt(1, i ? kGreen : kDark);
        p.setBrush(g);
        p.drawEllipse(knob);
    }
}

// Radius control: a dome seen from above, 100 x 100.
void RadiusDome(QPainter& p)
{
    QRadialGradient g(QPointF(42, 40), 60);
    g.setColorAt(0, kMed);
    g.setColorAt(1, kBack);
    p.setPen(QPen(kDark, 1));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 97, 97));
    p.setPen(QPen(QColor(0x4B, 0x78, 0xAA, 120), 1));
    p.setBrush(Qt::NoBrush);
    for (int r = 12; r < 49; r += 12)
        p.drawEllipse(QPointF(50, 50), r, r);
    p.drawLine(QPointF(50, 2), QPointF(50, 98));
    p.drawLine(QPointF(2, 50), QPointF(98, 50));
}

// Slider step buttons, 42 x 18: 14 x 18 images enabled at x 0, pressed at 14, disabled at 28.
// dir 0 points left, 1 right.
void StepButtons(QPainter& p, int dir)
{
    for (int i = 0; i < 3; ++i) {
        QRect cell(i * 14, 0, 14, 18);
        Gradient(p, cell, i == 1 ? kBack : kGrey, i == 1 ? kGrey : kSlate);
        p.setPen(QPen(kDark, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5));
        QColor c = i == 2 ? QColor(0x60, 0x60, 0x60) : kText;
        double cx = i * 14 + 7;
        if (dir)
            Triangle(p, {cx - 2.5, 5}, {cx - 2.5, 13}, {cx + 3, 9}, c);
        else
            Triangle(p, {cx + 2.5, 5}, {cx + 2.5, 13}, {cx - 3, 9}, c);
    }
}

// Progress bar fill, 48 x 24.
void ProgressFill(QPainter& p)
{
    Gradient(p, QRect(0, 0, 48, 24), QColor(0x7A, 0xB4, 0xFF), QColor(0x10, 0x3C, 0x8C));
    p.fillRect(QRect(0, 0, 48, 2), QColor(255, 255, 255, 60));
}

// Message box background, 570 x 268.
void MessageBoxBack(QPainter& p)
{
    Gradient(p, QRect(0, 0, 570, 268), QColor(0x06, 0x22, 0x44), QColor(0x00, 0x08, 0x14));
    p.setPen(QPen(kMed, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, 568, 266), 6, 6);
    p.setPen(QPen(QColor(0x4B, 0x78, 0xAA, 90), 1));
    p.drawLine(QPointF(20, 190.5), QPointF(550, 190.5));
}

// Message icons, 100 x 100: stop, warning, information.
void StopIcon(QPainter& p)
{
    QPolygonF oct;
    for (int i = 0; i < 8; ++i) {
        double a = (22.5 + 45 * i) * M_PI / 180;
        oct << QPointF(50 + 44 * std::cos(a), 50 + 44 * std::sin(a));
    }
    p.setPen(QPen(kLight, 3));
    p.setBrush(kRed);
    p.drawPolygon(oct);
    p.setPen(QPen(kLight, 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(34, 34), QPointF(66, 66));
    p.drawLine(QPointF(66, 34), QPointF(34, 66));
}

void WarningIcon(QPainter& p)
{
    p.setPen(QPen(kSlate, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kOrange);
    p.drawPolygon(QPolygonF() << QPointF(50, 8) << QPointF(93, 88) << QPointF(7, 88));
    p.setPen(Qt::NoPen);
    p.setBrush(kSlate);
    p.drawRoundedRect(QRectF(45, 34, 10, 32), 4, 4);
    p.drawEllipse(QPointF(50, 76), 5.5, 5.5);
}

void InfoIcon(QPainter& p)
{
    p.setPen(QPen(kLight, 3));
    p.setBrush(kMed);
    p.drawEllipse(QPointF(50, 50), 44, 44);
    p.setPen(Qt::NoPen);
    p.setBrush(kLight);
    p.drawEllipse(QPointF(50, 28), 6.5, 6.5);
    p.drawRoundedRect(QRectF(44, 42, 12, 38), 4, 4);
}

// Message box button faces, 100 x 35 (the box writes the label): confirm, refuse, blank.
void ButtonFace(QPainter& p, QColor top, QColor bottom)
{
    QLinearGradient g(0, 0, 0, 35);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(kMed, 1.5));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(1, 1, 98, 33), 5, 5);
}

// Menu marks, six 14 x 14 cells: submenu arrow, highlighted; check, highlighted; radio dot,
// highlighted. Normal rows lie on the panel colour, the highlighted row on light grey.
void MenuMarks(QPainter& p)
{
    for (int i = 0; i < 6; ++i) {
        const bool hot = i % 2;
        const QColor c = hot ? Qt::black : kText;
        const double x = i * 14;
        p.fillRect(QRectF(x, 0, 14, 14), hot ? kLight : kBack);
        if (i < 2)
            Triangle(p, {x + 5, 3}, {x + 5, 11}, {x + 10, 7}, c);
        else if (i < 4)
            CheckMark(p, QRectF(x, 0, 14, 14), c);
        else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QPointF(x + 7, 7), 3, 3);
        }
    }
}

// Activity band, two 200 x 20 halves with per-pixel alpha: a soft blue pulse, then a green one.
QImage ActivityBand()
{
    QImage img(400, 20, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int half = 0; half < 2; ++half) {
        for (int x = 0; x < 200; ++x) {
            double t = (x - 100) / 100.0;
            double a = std::exp(-t * t * 4.0);
            for (int y = 0; y < 20; ++y) {
                double v = 1.0 - std::abs(y - 9.5) / 10.0;
                int alpha = int(255 * a * (0.55 + 0.45 * v));
                QColor c = half ? QColor(0x40, 0xF0, 0x60) : QColor(0x62, 0x9B, 0xF7);
                img.setPixel(half * 200 + x, y, qRgba(c.red(), c.green(), c.blue(), alpha));
            }
        }
    }
    return img;
}

// Node-type icons, twelve 16 x 16 cells in type order, on magenta (the image list's mask colour):
// reference point, node, articulation, GPS antenna, gyro, MRU, depth sensor, altimeter, camera,
// transducer, array, tow.
void NodeIcons(QPainter& p)
{
    // Hard edges: a blended edge pixel would match neither the mask nor the icon.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(0xF0, 0xF0, 0xF0);
    auto cell = [&p](int i) {
        p.resetTransform();
        p.translate(i * 16, 0);
        p.setBrush(Qt::NoBrush);
    };
    auto pen = [&p](QColor c, double w = 1.5) { p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); };
    cell(0); // reference point: a ring with a cross
    pen(kOrange);
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    p.drawLine(QPointF(8, 1), QPointF(8, 15));
    p.drawLine(QPointF(1, 8), QPointF(15, 8));
    cell(1); // node: a mount plate with a point
    pen(kDark);
    p.setBrush(kGrey.lighter(250));
    p.drawRect(QRectF(3, 3, 10, 10));
    p.setBrush(ink);
    p.drawEllipse(QPointF(8, 8), 2, 2);
    cell(2); // articulation: two links and a hinge
    pen(kCyan, 2);
    p.drawLine(QPointF(2, 13), QPointF(8, 8));
    p.drawLine(QPointF(8, 8), QPointF(14, 11));
    p.setBrush(ink);
    pen(ink, 1);
    p.drawEllipse(QPointF(8, 8), 2.2, 2.2);
    cell(3); // GPS antenna: a mast and a dish
    pen(kGreen, 1.5);
    p.drawLine(QPointF(8, 6), QPointF(8, 15));
    p.drawLine(QPointF(4, 15), QPointF(12, 15));
    p.setBrush(kGreen);
    p.drawChord(QRectF(2, 1, 12, 10), 180 * 16, 180 * 16);
    cell(4); // gyro: a compass rose
    pen(kLight, 1);
    p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
    Triangle(p, {8, 1.5}, {10, 8}, {6, 8}, kRed);
    Triangle(p, {8, 14.5}, {10, 8}, {6, 8}, kLight);
    cell(5); // MRU: three axes
    pen(kRed);
    p.drawLine(QPointF(6, 10), QPointF(14, 10));
    pen(kGreen);
    p.drawLine(QPointF(6, 10), QPointF(6, 2));
    pen(kCyan);
    p.drawLine(QPointF(6, 10), QPointF(1.5, 14.5));
    cell(6); // depth sensor: a gauge over a down arrow
    pen(kCyan, 1.2);
    p.drawLine(QPointF(3, 3), QPointF(13, 3));
    p.drawLine(QPointF(8, 3), QPointF(8, 11));
    Triangle(p, {4, 10}, {12, 10}, {8, 15}, kCyan);
    cell(7); // altimeter: an up arrow off the bottom line
    pen(kYellow.lighter(150), 1.2);
    p.drawLine(QPointF(2, 14), QPointF(14, 14));
    p.drawLine(QPointF(8, 13), QPointF(8, 6));
    Triangle(p, {4, 7}, {12, 7}, {8, 1.5}, kYellow.lighter(150));
    cell(8); // camera: a body and a lens
    pen(kLight, 1);
    p.setBrush(kGrey.lighter(200));
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 2, 2);
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(8, 9), 3, 3);
    p.setBrush(kLight);
    p.drawRect(QRectF(3, 2.5, 4, 2));
    cell(9); // transducer: a head with its fan
    {
        QPainterPath fan;
        fan.moveTo(3, 8);
        fan.arcTo(QRectF(-9, -4, 24, 24), 40, -80);
        fan.closeSubpath();
        p.setPen(Qt::NoPen);
        QColor c = kOrange;
        c.setAlpha(255);
        p.setBrush(c.darker(120));
        p.drawPath(fan);
    }
    p.setBrush(kLight);
    pen(kLight, 1);
    p.drawRect(QRectF(1, 5, 3, 6));
    cell(10); // array: a row of elements
    p.setPen(Qt::NoPen);
    p.setBrush(kCyan);
    for (int e = 0; e < 5; ++e)
        p.drawRect(QRectF(1.5 + e * 2.8, 6, 2, 5));
    pen(kLight, 1);
    p.drawLine(QPointF(1, 12.5), QPointF(15, 12.5));
    cell(11); // tow: a towed body on its cable
    pen(kDark, 1);
    p.drawLine(QPointF(1, 2), QPointF(8, 8));
    p.setBrush(kYellow);
    pen(kYellow.darker(150), 1);
    p.drawEllipse(QRectF(6, 6.5, 9, 5));
    Triangle(p, {6, 9}, {3, 6.5}, {3, 11.5}, kYellow);
}

// Sonar connector orientation, up, left, down and right: four 46 x 30 cells each (clear, chosen,
// clear under the pointer, chosen under the pointer). A head seen from behind, its connector
// block on the side the cables leave.
// dir 0 up, 1 left, 2 down, 3 right.
void Connector(QPainter& p, int dir)
{
    for (int cellNo = 0; cellNo < 4; ++cellNo) {
        const bool chosen = cellNo % 2 == 1, hover = cellNo >= 2;
        p.resetTransform();
        p.translate(cellNo * 46 + 23, 15);
        p.setPen(QPen(chosen ? kGreen : kDark, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(-21, -13, 42, 26), 3, 3);
        p.rotate(-90.0 * dir);
        const QColor body = hover ? kMed.lighter(140) : kMed;
        p.setPen(QPen(kLight, 1));
        p.setBrush(body);
        p.drawRoundedRect(QRectF(-11, -4, 22, 10), 3, 3);
        p.setBrush(chosen ? kOrange : kDark);
        p.drawRect(QRectF(-4, -9, 8, 5));
    }
}

// Zoom in and zoom out, 14 x 20 buttons: plain, under the pointer, pressed.
void ZoomButtons(QPainter& p, bool plus)
{
    for (int face = 0; face < 3; ++face) {
        p.resetTransform();
        p.translate(face * 14, 0);
        Gradient(p, QRect(0, 0, 14, 20), face == 2 ? kSlate : face == 1 ? kMed : kGrey, QColor(0x00, 0x06, 0x10));
        p.setPen(QPen(face == 1 ? kLight : kDark, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 13, 19));
        p.setPen(QPen(kLight, 2));
        p.drawLine(QPointF(3.5, 10), QPointF(10.5, 10));
        if (plus)
            p.drawLine(QPointF(7, 6.5), QPointF(7, 13.5));
    }
}

// ---- the sonar view's panel checks ----

// A small fan pointing up (or down), apex at (x, y), in the icon's frame.
void PanelFan(QPainter& p, QPointF apex, double r, bool up, QColor c)
{
    QPainterPath sector;
    sector.moveTo(apex);
    sector.arcTo(QRectF(apex.x() - r, apex.y() - r, 2 * r, 2 * r), up ? 45 : 225, 90);
    sector.closeSubpath();
    p.setPen(QPen(c.lighter(130), 1));
    p.setBrush(QColor(c.red(), c.green(), c.blue(), 120));
    p.drawPath(sector);
}

// The icon colour of a cell: brighter when chosen.
QColor Lit(int state)
{
    return state ? kLight : kText;
}

// Acoustic zoom and zoom: a lens, with sound waves for the acoustic one.
void Lens(QPainter& p, int s)
{
    p.setPen(QPen(Lit(s), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(17, 17), 9, 9);
    p.setPen(QPen(Lit(s), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(24, 24), QPointF(33, 33));
}

// 22020 upside down, 22025 left/right, 22035 a quarter turn: the same fan before and after.
void UpsideDownIcon(QPainter& p, double, double, int s)
{
    PanelFan(p, {14, 30}, 12, true, kCyan);
    PanelFan(p, {26, 10}, 12, false, kOrange);
    p.setPen(QPen(Lit(s), 1.5));
    p.drawLine(QPointF(33, 8), QPointF(33, 32));
    Triangle(p, {33, 5}, {30, 10}, {36, 10}, Lit(s));
    Triangle(p, {33, 35}, {30, 30}, {36, 30}, Lit(s));
}

void LeftRightIcon(QPainter& p, double, double, int s)
{
    PanelFan(p, {20, 30}, 14, true, kCyan);
    p.setPen(QPen(Lit(s), 1.5));
    p.drawLine(QPointF(7, 35), QPointF(33, 35));
    Triangle(p, {4, 35}, {9, 32}, {9, 38}, Lit(s));
    Triangle(p, {36, 35}, {31, 32}, {31, 38}, Lit(s));
    p.setPen(QPen(kOrange, 1.5));
    p.drawLine(QPointF(20, 4), QPointF(20, 31));
}

void QuarterTurnIcon(QPainter& p, double, double, int s)
{
    p.save();
    p.translate(20, 22);
    p.rotate(90);
    PanelFan(p, {0, 8}, 13, true, kCyan);
    p.restore();
    p.setPen(QPen(Lit(s), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(8, 5, 24, 24), 30 * 16, 120 * 16);
    Triangle(p, {9, 13}, {6, 8}, {13, 9}, Lit(s));
}

// 22021 to 22024, the image filters: none, average, persistence, movement.
void NoFilterIcon(QPainter& p, double, double, int s)
{
    p.setPen(QPen(Lit(s), 1.5));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(8 + i * 6, 30), QPointF(8 + i * 6, 30 - (i % 2 ? 16 : 8)));
}

void AverageIcon(QPainter& p, double, double, int s)
{
    p.setPen(QPen(kDark, 1));
    for (int i = 0; i < 5; ++i)
        p.drawLine(QPointF(8 + i * 6, 30), QPointF(8 + i * 6, 30 - (i % 2 ? 16 : 8)));
    p.setPen(QPen(Lit(s), 2));
    p.drawLine(QPointF(6, 19), QPointF(34, 19));
}

void PersistenceIcon(QPainter& p, double, double, int s)
{
    for (int i = 0; i < 4; ++i) {
        QColor c = Lit(s);
        c.setAlpha(60 + i * 60);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(9 + i * 7, 20), 3.5, 3.5);
    }
}

void MovementIcon(QPainter& p, double, double, int s)
{
    p.setPen(QPen(kDark, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(13, 20), 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(s ? kOrange : kText);
    p.drawEllipse(QPointF(27, 20), 5, 5);
    p.setPen(QPen(Lit(s), 1.5));
    p.drawLine(QPointF(17, 20), QPointF(21, 20));
}

// 22026 the grid: arcs and radials of a fan.
void GridIcon(QPainter& p, double, double, int s)
{
    const QPointF apex(20, 34);
    p.setPen(QPen(s ? kCyan : kDark, 1.2));
    p.setBrush(Qt::NoBrush);
    for (double r : {10.0, 20.0, 28.0})
        p.drawArc(QRectF(apex.x() - r, apex.y() - r, 2 * r, 2 * r), 45 * 16, 90 * 16);
    for (double a : {45.0, 90.0, 135.0})
        p.drawLine(apex, apex + QPointF(28 * std::cos(a * M_PI / 180), -28 * std::sin(a * M_PI / 180)));
}

void ZoomIcon(QPainter& p, double, double, int s)
{
    Lens(p, s);
    p.setPen(QPen(kCyan, 1.5));
    p.drawLine(QPointF(13, 17), QPointF(21, 17));
    p.drawLine(QPointF(17, 13), QPointF(17, 21));
}

void AcousticZoomIcon(QPainter& p, double, double, int s)
{
    Lens(p, s);
    p.setPen(QPen(kOrange, 1.2));
    for (double r : {3.0, 5.5})
        p.drawArc(QRectF(15 - r, 17 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
}

// 22031 gain assist, 120 x 18: the words beside a limited peak.
void GainAssistIcon(QPainter& p, double, double h, int s)
{
    p.setPen(QPen(s ? kOrange : kDark, 1.3));
    p.drawPolyline(QPolygonF() << QPointF(4, h - 4) << QPointF(9, h - 6) << QPointF(12, 5) << QPointF(15, 5)
                               << QPointF(18, h - 6) << QPointF(22, h - 4));
    p.setPen(QPen(kRed, 1));
    p.drawLine(QPointF(4, 5), QPointF(22, 5));
    Words(p, QRectF(26, 0, 92, h), QStringLiteral("Gain Assist"), 11, Lit(s), true, Qt::AlignVCenter | Qt::AlignLeft);
}

// 22033 chirp, three states: off, on, automatic.
void ChirpIcon(QPainter& p, double, double, int s)
{
    QPainterPath sweep;
    sweep.moveTo(5, 20);
    for (int i = 1; i <= 60; ++i) {
        const double x = 5 + i * 0.5;
        sweep.lineTo(x, 20 - 8 * std::sin(0.02 * i * i));
    }
    p.setPen(QPen(s ? kCyan : kDark, 1.3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(sweep);
    if (s == 2)
        Words(p, QRectF(0, 26, 40, 12), QStringLiteral("AUTO"), 9, kOrange, true, Qt::AlignCenter);
}

// A panel check: w x h cells, one per state and the same cells again under the pointer, each with its
// icon drawn in the cell's own frame.
using CellIcon = void (*)(QPainter& p, double w, double h, int state);

struct PanelCheckRow {
    int id;
    int w, h;
    int states;
    CellIcon icon;
};

// The sonar view's panel checks: one cell per state and the same cells again under the pointer
// (two states: clear, chosen, clear lit, chosen lit). A chosen cell has a green frame, the icon is
// drawn in the cell's centre in its own w x h frame.
const PanelCheckRow kPanelChecks[] = {
    {22020, 40, 40, 2, UpsideDownIcon},   {22025, 40, 40, 2, LeftRightIcon},   {22035, 40, 40, 2, QuarterTurnIcon},
    {22021, 40, 40, 2, NoFilterIcon},     {22022, 40, 40, 2, AverageIcon},     {22023, 40, 40, 2, PersistenceIcon},
    {22024, 40, 40, 2, MovementIcon},     {22026, 40, 40, 2, GridIcon},        {22032, 40, 40, 2, ZoomIcon},
    {22027, 40, 40, 2, AcousticZoomIcon}, {22031, 120, 18, 2, GainAssistIcon}, {22033, 40, 40, 3, ChirpIcon},
};

// The face of one w x h cell of a check or button: lighter under the pointer, a green frame when chosen.
void CellFace(QPainter& p, int w, int h, bool lit, bool chosen)
{
    Gradient(p, QRect(0, 0, w, h), lit ? QColor(0x1C, 0x34, 0x54) : QColor(0x10, 0x22, 0x3C), QColor(0x00, 0x06, 0x10));
    p.setPen(QPen(chosen ? kGreen : kDark, chosen ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
}

void PanelCheck(const PanelCheckRow& row)
{
    const int w = row.w, h = row.h, states = row.states;
    Bitmap(row.id, 2 * states * w, h, [=](QPainter& p) {
        for (int cellNo = 0; cellNo < 2 * states; ++cellNo) {
            const int state = cellNo % states;
            p.resetTransform();
            p.translate(cellNo * w, 0);
            CellFace(p, w, h, cellNo >= states, state != 0);
            row.icon(p, w, h, state);
        }
    });
}

// One bitmap: a w x h image filled with fill, then drawn with antialiasing.
struct BitmapRow {
    int id;
    int w, h;
    void (*draw)(QPainter& p);
    QColor fill = Qt::black;
};

const BitmapRow kBitmaps[] = {
    {3001, 12, 12, DownArrow},
    {3002, 160, 16, LampStrip},
    {3003, 32, 14, SliderFill},
    {16022, 32, 14, SliderFillDisabled},
    {7003, 44, 12, HeaderGradient},
    {7009, 44, 12, HeaderGradientGrey},
    {16002, 40, 14, CheckCells},
    {16003, 12, 12, TextBoxBack},
    {16004, 28, 14, ToggleSwitch},
    {16005, 100, 100, RadiusDome},
    {16006, 42, 18, [](QPainter& p) { StepButtons(p, 0); }},
    {16007, 42, 18, [](QPainter& p) { StepButtons(p, 1); }},
    {16008, 48, 24, ProgressFill},
    {16010, 570, 268, MessageBoxBack},
    {16011, 100, 100, StopIcon, kBack},
    {16012, 100, 100, WarningIcon, kBack},
    {16013, 100, 100, InfoIcon, kBack},
    {16015, 100, 35, [](QPainter& p) { ButtonFace(p, QColor(0x1E, 0x64, 0x32), QColor(0x06, 0x28, 0x10)); }, kBack},
    {16016, 100, 35, [](QPainter& p) { ButtonFace(p, QColor(0x6E, 0x22, 0x22), QColor(0x2C, 0x08, 0x08)); }, kBack},
    {16018, 100, 35, [](QPainter& p) { ButtonFace(p, QColor(0x2C, 0x4A, 0x70), QColor(0x0A, 0x18, 0x2C)); }, kBack},
    {16019, 84, 14, MenuMarks},
    {7012, 192, 16, NodeIcons, QColor(0xFF, 0x00, 0xFF)},
    {22001, 4 * 46, 30, [](QPainter& p) { Connector(p, 0); }},
    {22002, 4 * 46, 30, [](QPainter& p) { Connector(p, 1); }},
    {22003, 4 * 46, 30, [](QPainter& p) { Connector(p, 2); }},
    {22004, 4 * 46, 30, [](QPainter& p) { Connector(p, 3); }},
    {22030, 3 * 14, 20, [](QPainter& p) { ZoomButtons(p, true); }},
    {22029, 3 * 14, 20, [](QPainter& p) { ZoomButtons(p, false); }},
};

void Bitmaps()
{
    for (const BitmapRow& b : kBitmaps)
        Bitmap(b.id, b.w, b.h, b.draw, b.fill);
    SaveBitmap(16020, ActivityBand());
    for (const PanelCheckRow& c : kPanelChecks)
        PanelCheck(c);
}

// ---- application object: splash, status panel, logos, toolbar and tab faces, capture captions ----

// A sonar fan: beams from an apex below the centre, brighter towards a seabed line.
void Fan(QPainter& p, QPointF apex, double radius, double halfDeg, QColor c)
{
    QPainterPath sector;
    sector.moveTo(apex);
    sector.arcTo(QRectF(apex.x() - radius, apex.y() - radius, 2 * radius, 2 * radius), 90 - halfDeg, 2 * halfDeg);
    sector.closeSubpath();
    QRadialGradient g(apex, radius);
    g.setColorAt(0, QColor(c.red(), c.green(), c.blue(), 20));
    g.setColorAt(0.7, QColor(c.red(), c.green(), c.blue(), 70));
    g.setColorAt(0.82, QColor(c.red(), c.green(), c.blue(), 200));
    g.setColorAt(0.9, QColor(c.red(), c.green(), c.blue(), 60));
    g.setColorAt(1, QColor(c.red(), c.green(), c.blue(), 30));
    p.setPen(QPen(c.lighter(130), 1.2));
    p.setBrush(g);
    p.drawPath(sector);
    p.setPen(QPen(QColor(c.red(), c.green(), c.blue(), 70), 0.8));
    for (double r = radius / 4; r < radius; r += radius / 4)
        p.drawArc(QRectF(apex.x() - r, apex.y() - r, 2 * r, 2 * r), int((90 - halfDeg) * 16), int(2 * halfDeg * 16));
}

// The maker's mark, a stylised wave over a ring, in a w x h cell.
void MakerMark(QPainter& p, QRectF r, QColor c)
{
    const QPointF m = r.center();
    const double s = std::min(r.width(), r.height()) / 2 - 2;
    p.setPen(QPen(c, s / 8));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(m, s, s);
    QPainterPath wave;
    wave.moveTo(m.x() - s * 0.7, m.y());
    wave.cubicTo(m.x() - s * 0.35, m.y() - s * 0.5, m.x() - s * 0.1, m.y() + s * 0.5, m.x() + s * 0.2, m.y());
    wave.cubicTo(m.x() + s * 0.4, m.y() - s * 0.35, m.x() + s * 0.55, m.y() + s * 0.2, m.x() + s * 0.7, m.y());
    p.drawPath(wave);
}

// A tab face, 14 x 17: rounded top corners, 5 columns each side and 4 middle columns that stretch; red
// outside the shape (the tab drawing copies with red as the transparent colour).
void TabFace(int id, QColor top, QColor bottom, QColor edge)
{
    Bitmap(
        id, 14, 17,
        [&](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing, false);
            QLinearGradient g(0, 0, 0, 17);
            g.setColorAt(0, top);
            g.setColorAt(1, bottom);
            p.setPen(edge);
            p.setBrush(g);
            QPainterPath path;
            path.moveTo(0, 17);
            path.lineTo(0, 4);
            path.quadTo(0, 0, 4, 0);
            path.lineTo(9, 0);
            path.quadTo(13, 0, 13, 4);
            path.lineTo(13, 17);
            p.drawPath(path);
        },
        QColor(255, 0, 0));
}

// An application icon, 48 x 48 with alpha: a sonar fan on a rounded panel.
void AppIcon(int id, QColor fan)
{
    QImage icon(48, 48, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    {
        QPainter p(&icon);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(kBack);
        p.drawRoundedRect(QRectF(1, 1, 46, 46), 8, 8);
        Fan(p, QPointF(24, 42), 34, 50, fan);
    }
    const QString path = g_out + QStringLiteral("/icons/%1.png").arg(id);
    if (!icon.save(path, "PNG")) {
        std::fprintf(stderr, "lumaro_mkres: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

void AppBitmaps()
{
    // Splash, 570 x 268: the product's name over two sonar fans.
    auto face = [](QPainter& p, bool splash) {
        Gradient(p, QRect(0, 0, 570, 268), QColor(0x04, 0x1C, 0x3A), QColor(0x00, 0x04, 0x0C));
        if (splash) {
            Fan(p, QPointF(150, 250), 190, 60, kCyan);
            Fan(p, QPointF(420, 250), 190, 60, QColor(0x30, 0xD0, 0x90));
            Words(p, QRectF(0, 40, 570, 60), QStringLiteral("Lumaro"), 52, kLight);
            Words(p, QRectF(0, 100, 570, 24), QStringLiteral("Multibeam imaging sonar"), 18, kText, false);
        } else {
            Fan(p, QPointF(470, 250), 150, 50, QColor(0x4B, 0x78, 0xAA));
        }
        p.setPen(QPen(kMed, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1, 568, 266));
    };
    Bitmap(7040, 570, 268, [&](QPainter& p) { face(p, true); });
    Bitmap(7041, 570, 268, [&](QPainter& p) { face(p, false); });

    // Application logo, 200 x 50, and the maker's mark, 143 x 92.
    Bitmap(
        23001, 200, 50,
        [](QPainter& p) {
            Fan(p, QPointF(25, 46), 40, 45, kCyan);
            Words(p, QRectF(55, 0, 145, 50), QStringLiteral("Lumaro"), 30, kLight, true,
                  Qt::AlignVCenter | Qt::AlignLeft);
        },
        kBack);
    Bitmap(
        23010, 143, 92,
        [](QPainter& p) {
            MakerMark(p, QRectF(41, 4, 60, 60), kCyan);
            Words(p, QRectF(0, 66, 143, 24), QStringLiteral("VARNOCH"), 16, kText);
        },
        kBack);

    // Toolbar gradient, 18 x 72; page and tab strip gradient, 16 x 16.
    Bitmap(23000, 18, 72,
           [](QPainter& p) { Gradient(p, QRect(0, 0, 18, 72), QColor(0x1C, 0x34, 0x54), QColor(0x00, 0x0A, 0x18)); });
    Bitmap(23003, 16, 16,
           [](QPainter& p) { Gradient(p, QRect(0, 0, 16, 16), QColor(0x30, 0x4C, 0x70), QColor(0x02, 0x10, 0x22)); });

    // Manager tabs: selected, not selected, selected and highlighted.
    TabFace(23004, QColor(0x4B, 0x78, 0xAA), QColor(0x10, 0x28, 0x48), kLight);
    TabFace(23005, QColor(0x32, 0x32, 0x32), QColor(0x12, 0x12, 0x12), kDark);
    TabFace(23009, QColor(0x20, 0xA0, 0xA0), QColor(0x06, 0x30, 0x38), kLight);

    // Capture captions: logo 130 x 40 (23021 the edition's), title strip 400 x 40.
    for (int id : {23020, 23021})
        Bitmap(
            id, 130, 40,
            [id](QPainter& p) {
                Fan(p, QPointF(20, 37), 32, 45, id == 23020 ? kCyan : kOrange);
                Words(p, QRectF(42, 0, 88, 40), QStringLiteral("Lumaro"), 20, kLight, true,
                      Qt::AlignVCenter | Qt::AlignLeft);
            },
            kBack);
    Bitmap(23022, 400, 40, [](QPainter& p) {
        Gradient(p, QRect(0, 0, 400, 40), QColor(0x10, 0x2A, 0x4C), QColor(0x00, 0x08, 0x14));
        p.setPen(QPen(kMed, 1));
        p.drawLine(QPointF(0, 39.5), QPointF(400, 39.5));
    });

    // The program's logos: product, 325 x 83, and maker, 143 x 92.
    Bitmap(
        7032, 325, 83,
        [](QPainter& p) {
            Fan(p, QPointF(45, 78), 70, 45, kCyan);
            Words(p, QRectF(100, 8, 225, 50), QStringLiteral("Lumaro"), 44, kLight, true,
                  Qt::AlignVCenter | Qt::AlignLeft);
            Words(p, QRectF(102, 54, 223, 22), QStringLiteral("imaging sonar"), 16, kText, false,
                  Qt::AlignVCenter | Qt::AlignLeft);
        },
        kBack);
    Bitmap(
        17033, 143, 92,
        [](QPainter& p) {
            MakerMark(p, QRectF(41, 4, 60, 60), QColor(0x30, 0xD0, 0x90));
            Words(p, QRectF(0, 66, 143, 24), QStringLiteral("VARNOCH"), 16, kText);
        },
        kBack);

    // Application icons, 48 x 48, with alpha: the framework's and the product's.
    AppIcon(23002, kCyan);
    AppIcon(135, QColor(0x30, 0xD0, 0x90));
}

// The sonar product's own pictures: its splash and status panel, the shark-detection edition's logos and
// the status window's paging arrows.
void ProductBitmaps()
{
    auto panel = [](QPainter& p) {
        Gradient(p, QRect(0, 0, 570, 268), QColor(0x04, 0x1C, 0x3A), QColor(0x00, 0x04, 0x0C));
        p.setPen(QPen(kMed, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1, 568, 266));
    };
    Bitmap(137, 570, 268, [&](QPainter& p) {
        panel(p);
        Fan(p, QPointF(285, 258), 200, 55, kCyan);
        Words(p, QRectF(0, 34, 570, 60), QStringLiteral("Lumaro"), 52, kLight);
        Words(p, QRectF(0, 96, 570, 24), QStringLiteral("Sonar operator software"), 18, kText, false);
    });
    Bitmap(7031, 570, 268, [&](QPainter& p) {
        panel(p);
        Fan(p, QPointF(100, 250), 140, 40, kMed);
        Fan(p, QPointF(470, 250), 140, 40, kMed);
    });
    Bitmap(
        7038, 325, 83,
        [](QPainter& p) {
            Fan(p, QPointF(45, 78), 70, 45, kOrange);
            Words(p, QRectF(100, 8, 225, 50), QStringLiteral("Lumaro"), 44, kLight, true,
                  Qt::AlignVCenter | Qt::AlignLeft);
            Words(p, QRectF(102, 54, 223, 22), QStringLiteral("shark detection"), 16, kOrange, false,
                  Qt::AlignVCenter | Qt::AlignLeft);
        },
        kBack);
    Bitmap(
        17040, 286, 92,
        [](QPainter& p) {
            MakerMark(p, QRectF(41, 4, 60, 60), QColor(0x30, 0xD0, 0x90));
            Words(p, QRectF(0, 66, 143, 24), QStringLiteral("VARNOCH"), 16, kText);
            p.setPen(QPen(kMed, 1));
            p.drawLine(QPointF(143.5, 10), QPointF(143.5, 82));
            Fan(p, QPointF(214, 62), 52, 35, kOrange);
            Words(p, QRectF(143, 66, 143, 24), QStringLiteral("DIZARAZ"), 16, kText);
        },
        kBack);
    // Paging arrows, 42 x 18: two heads pointing back (17034) or on (17035).
    for (int id : {17034, 17035})
        Bitmap(
            id, 42, 18,
            [id](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(Qt::NoPen);
                p.setBrush(kLight);
                const double dir = id == 17034 ? -1.0 : 1.0;
                for (double x : {15.0, 27.0}) {
                    QPolygonF head;
                    head << QPointF(x + dir * 6, 9) << QPointF(x - dir * 6, 2) << QPointF(x - dir * 6, 16);
                    p.drawPolygon(head);
                }
            },
            kBack);
}

// ---- cursors ----

enum class Glyph {
    Arrow,
    Rotate,
    Tilt,
    Centre,
    CentreX,
    CentreY,
    Pan,
    PanX,
    PanY,
    Zoom,
    ZoomX,
    ZoomY,
    ZoomRectStart,
    ZoomRect,
    MeasureStart,
    Measure,
    Insert,
    Delete,
    Select,
    MovePoint,
    MoveObject,
    RotateObject,
    Info,
    EditStart,
    EditDrag,
    SizeWE,
    SizeNS
};

void Outlined(QPainter& p, const QPainterPath& path, QColor fill = Qt::white)
{
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.setPen(QPen(fill, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

QPainterPath ArrowHead(QPointF tip, double angleDeg, double size = 4)
{
    QPainterPath path;
    double a = angleDeg * M_PI / 180;
    for (double s : {-1.0, 1.0}) {
        double b = a + M_PI + s * 0.5;
        path.moveTo(tip);
        path.lineTo(tip + QPointF(size * std::cos(b), size * std::sin(b)));
    }
    return path;
}

QPainterPath DoubleArrow(QPointF a, QPointF b)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    double deg = std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / M_PI;
    path.addPath(ArrowHead(b, deg));
    path.addPath(ArrowHead(a, deg + 180));
    return path;
}

QPainterPath Pointer()
{
    QPainterPath path;
    path.moveTo(1, 1);
    path.lineTo(1, 17);
    path.lineTo(5, 13);
    path.lineTo(8, 19);
    path.lineTo(10, 18);
    path.lineTo(7, 12);
    path.lineTo(12, 12);
    path.closeSubpath();
    return path;
}

void Cursor(int id, Glyph g, int hotX, int hotY)
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QPointF c(16, 16);
        QPainterPath path;
        switch (g) {
        case Glyph::Arrow:
        case Glyph::Select:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawPath(Pointer());
            break;
        case Glyph::Rotate:
        case Glyph::Tilt:
        case Glyph::RotateObject:
            path.arcMoveTo(QRectF(6, 6, 20, 20), 200);
            path.arcTo(QRectF(6, 6, 20, 20), 200, 250);
            path.addPath(ArrowHead(QPointF(6.6, 19.4), 100, 5));
            if (g == Glyph::Tilt)
                path.addPath(DoubleArrow({16, 1}, {16, 31}));
            Outlined(p, path, g == Glyph::RotateObject ? QColor(0xFF, 0xC8, 0x40) : Qt::white);
            break;
        case Glyph::Centre:
        case Glyph::CentreX:
        case Glyph::CentreY:
            path.addEllipse(c, 6, 6);
            if (g != Glyph::CentreY) {
                path.moveTo(2, 16);
                path.lineTo(30, 16);
            }
            if (g != Glyph::CentreX) {
                path.moveTo(16, 2);
                path.lineTo(16, 30);
            }
            Outlined(p, path);
            break;
        case Glyph::Pan:
        case Glyph::MoveObject:
        case Glyph::MovePoint:
            path.addPath(DoubleArrow({3, 16}, {29, 16}));
            path.addPath(DoubleArrow({16, 3}, {16, 29}));
            if (g == Glyph::MovePoint)
                path.addEllipse(c, 3, 3);
            Outlined(p, path, g == Glyph::Pan ? Qt::white : QColor(0xFF, 0xC8, 0x40));
            break;
        case Glyph::PanX:
        case Glyph::SizeWE:
            path.addPath(DoubleArrow({3, 16}, {29, 16}));
            if (g == Glyph::SizeWE) {
                path.moveTo(14, 10);
                path.lineTo(14, 22);
                path.moveTo(18, 10);
                path.lineTo(18, 22);
            }
            Outlined(p, path);
            break;
        case Glyph::PanY:
        case Glyph::SizeNS:
            path.addPath(DoubleArrow({16, 3}, {16, 29}));
            if (g == Glyph::SizeNS) {
                path.moveTo(10, 14);
                path.lineTo(22, 14);
                path.moveTo(10, 18);
                path.lineTo(22, 18);
            }
            Outlined(p, path);
            break;
        case Glyph::Zoom:
        case Glyph::ZoomX:
        case Glyph::ZoomY:
            path.addEllipse(QPointF(12, 12), 8, 8);
            path.moveTo(18, 18);
            path.lineTo(29, 29);
            if (g == Glyph::ZoomX || g == Glyph::Zoom) {
                path.moveTo(8, 12);
                path.lineTo(16, 12);
            }
            if (g == Glyph::ZoomY || g == Glyph::Zoom) {
                path.moveTo(12, 8);
                path.lineTo(12, 16);
            }
            Outlined(p, path);
            break;
        case Glyph::ZoomRectStart:
        case Glyph::ZoomRect:
        case Glyph::EditStart:
        case Glyph::EditDrag:
            path.moveTo(1, 8);
            path.lineTo(1, 1);
            path.lineTo(8, 1);
            if (g == Glyph::ZoomRect || g == Glyph::EditDrag) {
                path.addRect(QRectF(1, 1, 22, 16));
            }
            path.moveTo(16, 24);
            path.lineTo(30, 24);
            path.moveTo(23, 17);
            path.lineTo(23, 31);
            Outlined(p, path, (g == Glyph::EditStart || g == Glyph::EditDrag) ? QColor(0x80, 0xE0, 0xFF) : Qt::white);
            break;
        case Glyph::MeasureStart:
        case Glyph::Measure:
            path.moveTo(1, 1);
            path.lineTo(1, 9);
            path.moveTo(1, 1);
            path.lineTo(9, 1);
            path.moveTo(1, 1);
            path.lineTo(28, 28);
            for (int i = 1; i < 5; ++i) {
                double t = i * 5.5;
                path.moveTo(t, t);
                path.lineTo(t + 3, t - 3);
            }
            Outlined(p, path, g == Glyph::Measure ? QColor(0xFF, 0xFF, 0x60) : Qt::white);
            break;
        case Glyph::Insert:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawPath(Pointer());
            path.moveTo(18, 24);
            path.lineTo(30, 24);
            path.moveTo(24, 18);
            path.lineTo(24, 30);
            Outlined(p, path, QColor(0x40, 0xF0, 0x40));
            break;
        case Glyph::Delete:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawPath(Pointer());
            path.moveTo(19, 19);
            path.lineTo(29, 29);
            path.moveTo(29, 19);
            path.lineTo(19, 29);
            Outlined(p, path, QColor(0xFF, 0x50, 0x50));
            break;
        case Glyph::Info:
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawPath(Pointer());
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(kMed);
            p.drawEllipse(QPointF(24, 24), 7, 7);
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(24, 23), QPointF(24, 28));
            p.drawPoint(QPointF(24, 20));
            break;
        }
    }
    img.setText(QStringLiteral("HotX"), QString::number(hotX));
    img.setText(QStringLiteral("HotY"), QString::number(hotY));
    QString path = g_out + QStringLiteral("/cursors/%1.png").arg(id);
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "lumaro_mkres: cannot write %s\n", qPrintable(path));
        ++g_failures;
    }
}

void Cursors()
{
    // The mouse states of the 3D displays.
    Cursor(3043, Glyph::Arrow, 1, 1);
    Cursor(3037, Glyph::Rotate, 16, 16);
    Cursor(3038, Glyph::Tilt, 16, 16);
    Cursor(3042, Glyph::Centre, 16, 16);
    Cursor(3019, Glyph::CentreX, 16, 16);
    Cursor(3017, Glyph::CentreY, 16, 16);
    Cursor(3033, Glyph::Pan, 16, 16);
    Cursor(3034, Glyph::PanX, 16, 16);
    Cursor(3035, Glyph::PanY, 16, 16);
    Cursor(3040, Glyph::Zoom, 12, 12);
    Cursor(3020, Glyph::ZoomX, 12, 12);
    Cursor(16001, Glyph::ZoomY, 12, 12);
    Cursor(3027, Glyph::ZoomRectStart, 1, 1);
    Cursor(3041, Glyph::ZoomRect, 1, 1);
    Cursor(3018, Glyph::MeasureStart, 1, 1);
    Cursor(3030, Glyph::Measure, 1, 1);
    Cursor(3044, Glyph::Insert, 1, 1);
    Cursor(3045, Glyph::Delete, 1, 1);
    Cursor(3039, Glyph::Select, 1, 1);
    Cursor(3032, Glyph::MovePoint, 16, 16);
    Cursor(3031, Glyph::MoveObject, 16, 16);
    Cursor(3029, Glyph::RotateObject, 16, 16);
    Cursor(3046, Glyph::Info, 1, 1);
    Cursor(3036, Glyph::EditStart, 1, 1);
    Cursor(3047, Glyph::EditDrag, 1, 1);
    // Splitter bars.
    Cursor(7001, Glyph::SizeWE, 16, 16);
    Cursor(7002, Glyph::SizeNS, 16, 16);
}

// ---- sounds ----

void PutLe(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A mono 16-bit PCM WAVE of tone segments (frequency Hz, milliseconds; 0 Hz is silence), each with a
// short fade in and out so it does not click.
void Sound(int id, const std::vector<std::pair<double, int>>& segments, double volume)
{
    const int rate = 22050;
    std::vector<int16_t> samples;
    for (auto [freq, ms] : segments) {
        int n = rate * ms / 1000;
        int fade = std::min(n / 4, rate / 200);
        for (int i = 0; i < n; ++i) {
            double env = 1.0;
            if (i < fade)
                env = double(i) / fade;
            else if (i > n - fade)
                env = double(n - i) / fade;
            double v = freq > 0 ? std::sin(2 * M_PI * freq * i / rate) * volume * env : 0.0;
            samples.push_back(int16_t(std::lround(v * 32767)));
        }
    }
    std::vector<uint8_t> b;
    const uint32_t data = uint32_t(samples.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    PutLe(b, 36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(b, 16, 4);
    PutLe(b, 1, 2); // PCM
    PutLe(b, 1, 2); // mono
    PutLe(b, rate, 4);
    PutLe(b, rate * 2, 4); // bytes per second
    PutLe(b, 2, 2);        // block align
    PutLe(b, 16, 2);       // bits per sample
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    PutLe(b, data, 4);
    for (int16_t s : samples)
        PutLe(b, uint16_t(s), 2);
    std::string path = (g_out + QStringLiteral("/sounds/%1.wav").arg(id)).toStdString();
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (!f) {
        std::fprintf(stderr, "lumaro_mkres: cannot write %s\n", path.c_str());
        ++g_failures;
    }
}

void Sounds()
{
    Sound(3050, {{880, 60}, {0, 30}, {1175, 80}}, 0.35);                      // kind 0: notice
    Sound(3048, {{2400, 12}}, 0.30);                                          // kind 1: control click
    Sound(3051, {{660, 90}, {0, 20}, {523, 120}}, 0.35);                      // kind 2: done
    Sound(3049, {{988, 180}, {0, 60}, {784, 180}, {0, 60}, {988, 180}}, 0.5); // kind 3: alarm
    Sound(3052, {{1800, 8}}, 0.12);                                           // kind 4: hover
}

// The player bar: 40 x 40 transport cells (the Online/Offline check 120 wide). Checks hold four cells
// (clear, chosen, and both under the pointer), push buttons three (plain, under the pointer, held).
void PlayerBitmaps()
{
    // A check is a panel check of two states.
    auto check = [](int id, int w, int h, CellIcon icon) { PanelCheck({id, w, h, 2, icon}); };
    auto button = [](int id, int w, int h, CellIcon icon) {
        Bitmap(id, 3 * w, h, [=](QPainter& p) {
            for (int cellNo = 0; cellNo < 3; ++cellNo) {
                p.resetTransform();
                p.translate(cellNo * w, 0);
                CellFace(p, w, h, cellNo >= 1, cellNo == 2);
                if (cellNo == 2)
                    p.translate(1, 1);
                icon(p, w, h, 0);
            }
        });
    };
    check(22009, 40, 40, [](QPainter& p, double, double, int s) {
        if (s) {
            p.fillRect(QRectF(13, 12, 5, 16), kGreen);
            p.fillRect(QRectF(22, 12, 5, 16), kGreen);
        } else {
            Triangle(p, {14, 11}, {14, 29}, {29, 20}, kText);
        }
    });
    check(22012, 40, 40, [](QPainter& p, double, double, int s) {
        p.setPen(QPen(kDark, 1));
        p.setBrush(s ? QColor(0xFF, 0x20, 0x20) : kRed.darker(160));
        p.drawEllipse(QRectF(12, 12, 16, 16));
    });
    button(22017, 40, 40, [](QPainter& p, double, double, int) { p.fillRect(QRectF(13, 13, 14, 14), kText); });
    check(22018, 40, 40, [](QPainter& p, double, double, int s) {
        p.setPen(QPen(Lit(s), 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(11, 11, 18, 18), 30 * 16, 300 * 16);
        Triangle(p, {29, 13}, {29, 20}, {23, 16}, Lit(s));
    });
    button(22019, 40, 40, [](QPainter& p, double, double, int) {
        p.setPen(QPen(kYellow.lighter(150), 1));
        p.setBrush(kYellow);
        p.drawRect(QRectF(10, 15, 20, 13));
        p.drawRect(QRectF(10, 12, 8, 3));
    });
    check(23013, 120, 40, [](QPainter& p, double w, double h, int s) {
        Lamp(p, QRectF(10, 12, 16, 16), s ? kGreen : kRed);
        Words(p, QRectF(30, 0, w - 34, h), s ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"), 14, Lit(s), true,
              Qt::AlignVCenter | Qt::AlignLeft);
    });
    button(23015, 40, 40, [](QPainter& p, double, double, int) {
        p.setPen(QPen(kText, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(9, 14, 22, 15), 2, 2);
        p.drawRect(QRectF(15, 11, 8, 3));
        p.drawEllipse(QRectF(15, 16, 10, 10));
    });
    check(23019, 40, 40, [](QPainter& p, double, double, int s) {
        p.setPen(QPen(Lit(s), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(8, 14, 17, 13));
        Triangle(p, {25, 20.5}, {32, 15}, {32, 26}, Lit(s));
        p.setPen(Qt::NoPen);
        p.setBrush(s ? QColor(0xFF, 0x20, 0x20) : kRed.darker(160));
        p.drawEllipse(QRectF(11, 17, 6, 6));
    });
}

} // namespace

// The frame's window buttons, 16 x 16 faces side by side (plain, under the pointer, pressed): close
// 7013, maximise 7016, minimise 7017, restore 7018. The area visibility control 7020, 136 x 48: the
// left half shows the manager, display, tools and output areas all present, the right half the same
// places with every area put away, so each area's rectangle is copied from one half or the other.
void WindowBitmaps()
{
    enum Glyph { kClose, kMax, kMin, kRestore };
    const std::pair<int, Glyph> buttons[] = {{7013, kClose}, {7016, kMax}, {7017, kMin}, {7018, kRestore}};
    for (const auto& [id, glyph] : buttons)
        Bitmap(id, 3 * 16, 16, [g = glyph](QPainter& p) {
            for (int face = 0; face < 3; ++face) {
                p.resetTransform();
                p.translate(face * 16, 0);
                const QColor top = face == 2 ? kSlate : face == 1 ? kMed : kGrey;
                Gradient(p, QRect(0, 0, 16, 16), top, QColor(0x00, 0x06, 0x10));
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(face == 1 ? kLight : kDark, 1));
                p.drawRect(QRectF(0.5, 0.5, 15, 15));
                const QColor ink = g == kClose && face == 1 ? QColor(0xFF, 0x50, 0x40) : kLight;
                p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::SquareCap));
                switch (g) {
                case kClose:
                    p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
                    p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
                    break;
                case kMax:
                    p.drawRect(QRectF(4, 4, 8, 8));
                    p.drawLine(QPointF(4, 5), QPointF(12, 5));
                    break;
                case kMin: p.drawLine(QPointF(4, 11.5), QPointF(12, 11.5)); break;
                case kRestore:
                    p.drawRect(QRectF(3.5, 6.5, 6, 6));
                    p.drawPolyline(QPolygonF() << QPointF(6.5, 6.5) << QPointF(6.5, 3.5) << QPointF(12.5, 3.5)
                                               << QPointF(12.5, 9.5) << QPointF(9.5, 9.5));
                    break;
                }
            }
        });

    Bitmap(7020, 136, 48, [](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, false);
        // Manager (4, 4, 16, 31), tools (52, 4, 64, 31), output (4, 33, 64, 44), display in between.
        const QRect mgr(4, 4, 12, 27), tools(52, 4, 12, 27), output(4, 33, 60, 11), display(20, 4, 28, 27);
        for (int half = 0; half < 2; ++half) {
            p.resetTransform();
            p.translate(half * 68, 0);
            Gradient(p, QRect(0, 0, 68, 48), kGrey, kSlate);
            p.setPen(QPen(kDark, 1));
            p.setBrush(QColor(0x08, 0x10, 0x1C));
            p.drawRect(display);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x1A, 0x3C, 0x66));
            p.drawRect(display.adjusted(2, 2, -1, -1));
            for (const QRect& r : {mgr, tools, output}) {
                if (half == 0) {
                    Gradient(p, r, QColor(0x62, 0x9B, 0xF7), QColor(0x1C, 0x44, 0x80));
                    p.setPen(QPen(kLight, 1));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                } else {
                    // Put away: only a dashed outline where the area would be.
                    p.setPen(QPen(kMed, 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(r.adjusted(0, 0, -1, -1));
                }
            }
        }
    });
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumaro_mkres <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    g_out = QString::fromLocal8Bit(argv[1]);
    for (const char* sub : {"bitmaps", "cursors", "sounds", "icons"})
        if (!QDir().mkpath(g_out + QLatin1Char('/') + QLatin1String(sub))) {
            std::fprintf(stderr, "lumaro_mkres: cannot create %s/%s\n", argv[1], sub);
            return 1;
        }
    Bitmaps();
    AppBitmaps();
    ProductBitmaps();
    PlayerBitmaps();
    WindowBitmaps();
    Cursors();
    Sounds();
    return g_failures ? 1 : 0;
}
