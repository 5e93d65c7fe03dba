// Message boxes, the file dialog and tooltips as the window system shows them, over an OpenGL window.
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GL.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Wnd.h"
#include "platform/gui/tests/XcbLeakSuppressions.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

bool g_display = false;

// Generous: a loaded machine may take long to map and paint a window, never this long.
constexpr auto kPatience = std::chrono::seconds(30);

// The screen as the window system shows it, over a rectangle in screen coordinates.
QImage ScreenAt(const QRect& r)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

int CountNear(const QImage& img, QColor c, int tolerance)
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

// What a window must show on screen: its face colour over most of it and its text colour somewhere.
struct Look {
    QColor face, text;
};

bool Shows(const QRect& where, const Look& look)
{
    const QImage img = ScreenAt(where);
    const int area = img.width() * img.height();
    return area > 0 && CountNear(img, look.face, 24) > area / 3 && CountNear(img, look.text, 40) >= 4;
}

// Watches the screen from inside a modal loop until the window at where() shows look (or time runs
// out), then ends the loop with end(); seen tells which it was.
void WatchThenEnd(std::function<QRect()> where, Look look, std::function<void()> end, bool& seen)
{
    const auto until = std::chrono::steady_clock::now() + kPatience;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [=, &seen] {
        const QRect r = where();
        seen = !r.isEmpty() && Shows(r, look);
        if (!seen && std::chrono::steady_clock::now() < until)
            return;
        timer->deleteLater();
        end();
    });
    timer->start(50);
}

// The top Qt dialog open now, and its outer rectangle on screen.
QDialog* OpenDialog()
{
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

QRect Inside(const QWidget* w)
{
    // The client area, a few pixels in from the frame.
    return w ? QRect(w->mapToGlobal(QPoint(4, 4)), w->size() - QSize(8, 8)) : QRect();
}

QRect ScreenOf(const CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    return QRect(r.left + 2, r.top + 2, r.Width() - 4, r.Height() - 4);
}

// The program's main view: a full-screen OpenGL window showing frames of one colour.
class GLView {
public:
    GLView()
    {
        Gui::SetGLWindow(&m_wnd);
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        m_wnd.CreateEx(0, "", "View", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0);
        m_rc = Gui::CreateContext(&m_wnd);
        Draw();
    }
    ~GLView()
    {
        Gui::DeleteContext(m_rc);
        m_wnd.DestroyWindow();
    }
    void Draw()
    {
        if (!Gui::MakeCurrent(m_rc))
            return;
        glClearColor(0.0f, 0.25f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        Gui::EndFrame(m_rc);
    }

private:
    CWnd m_wnd;
    HGLRC m_rc = nullptr;
};

// A pop-up drawn as our message boxes and tooltips are: a face, and a line of text in one colour.
class Face : public CWnd {
public:
    Face(COLORREF face, COLORREF text, std::string line) : m_face(face), m_text(text), m_line(std::move(line)) {}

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

const Look kBoxLook{QColor(0x10, 0x20, 0x40), QColor(0xFF, 0xFF, 0xFF)};
constexpr COLORREF kBoxFace = 0x402010, kBoxText = 0xFFFFFF;

class DialogsPaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_display)
            GTEST_SKIP() << "needs a display (run under Xvfb)";
    }
};

TEST_F(DialogsPaint, AModalBoxShowsItsTextOverTheView)
{
    GLView view;
    Face box(kBoxFace, kBoxText, "Update the current settings to match?");
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const CRect at((sw - 570) / 2, (sh - 268) / 2, (sw - 570) / 2 + 570, (sh - 268) / 2 + 268);
    ASSERT_TRUE(box.CreateEx(WS_EX_TOPMOST, "", "Message", WS_POPUP | WS_VISIBLE, at, nullptr, 0));
    bool seen = false;
    WatchThenEnd([&] { return ScreenOf(box); }, kBoxLook, [&] { box.EndModalLoop(1); }, seen);
    EXPECT_EQ(box.RunModalLoop(), 1);
    EXPECT_TRUE(seen) << "the box stayed unpainted";
}

TEST_F(DialogsPaint, TheFileDialogShowsItsTextOverTheView)
{
    GLView view;
    const QPalette pal = QApplication::palette();
    const Look look{pal.color(QPalette::Window), pal.color(QPalette::WindowText)};
    bool seen = false;
    Gui::PostToMain([&] {
        WatchThenEnd([] { return Inside(OpenDialog()); }, look, [] { if (QDialog* d = OpenDialog()) d->reject(); },
                     seen);
    });
    std::string path = ::testing::TempDir() + "*.ecd";
    EXPECT_FALSE(Gui::OpenFileDialog("Select Data File", path, {{"Data Files (*.ecd)", "*.ecd"}}));
    EXPECT_TRUE(seen) << "the dialog stayed unpainted";
}

TEST_F(DialogsPaint, AnErrorBoxShowsItsTextOverTheView)
{
    GLView view;
    const QPalette pal = QApplication::palette();
    const Look look{pal.color(QPalette::Window), pal.color(QPalette::WindowText)};
    bool seen = false;
    Gui::PostToMain([&] {
        WatchThenEnd([] { return Inside(OpenDialog()); }, look, [] { if (QDialog* d = OpenDialog()) d->accept(); },
                     seen);
    });
    Gui::FatalBox("Lumaro", "The settings file could not be written.");
    EXPECT_TRUE(seen) << "the box stayed unpainted";
}

TEST_F(DialogsPaint, ATooltipAtTheScreensEdgeShowsItsTextOnTheScreen)
{
    GLView view;
    const int sw = GetSystemMetrics(SM_CXFULLSCREEN), sh = GetSystemMetrics(SM_CYFULLSCREEN);
    // As a tooltip is placed for a mouse resting in the screen's corner: its right and bottom edges on
    // the screen's.
    Face tip(0x302010, 0xCCCCCC, "Average Filter");
    const CRect at(sw - 220, sh - 30, sw, sh);
    ASSERT_TRUE(tip.CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "", "", WS_POPUP | WS_DISABLED, at, nullptr, 0));
    tip.ShowWindow(SW_SHOWNA);
    const Look look{QColor(0x10, 0x20, 0x30), QColor(0xCC, 0xCC, 0xCC)};
    bool seen = false;
    for (auto until = std::chrono::steady_clock::now() + kPatience; !seen && std::chrono::steady_clock::now() < until;) {
        view.Draw();
        Gui::App::WaitEvents(50);
        seen = Shows(ScreenOf(tip), look);
    }
    EXPECT_TRUE(seen) << "the tooltip stayed unpainted";
    CRect r;
    tip.GetWindowRect(&r);
    EXPECT_EQ(r, at) << "the window system moved it";
    tip.DestroyWindow();
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs outside Xvfb: listing the tests needs no window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    g_display = display && *display;
    setenv("QT_QPA_PLATFORM", g_display ? "xcb" : "offscreen", 0);
    Gui::App app(argc, argv);
    return RUN_ALL_TESTS();
}
