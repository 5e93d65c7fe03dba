// Message boxes, the file dialog and tooltips as the window system shows them, over an OpenGL window.
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/GL.h"
#include "platform/gui/Wnd.h"
#include "platform/gui/tests/ScreenProbe.h"
#include "platform/gui/tests/XcbLeakSuppressions.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace ScreenProbe;

bool g_display = false;

// Generous: a loaded machine may take long to map and paint a window, never this long.
constexpr auto kPatience = std::chrono::seconds(30);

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
    WatchThenEnd([&] { return ScreenOf(box); }, box.Seen(), [&] { box.EndModalLoop(1); }, seen);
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
        WatchThenEnd([] { return Inside(OpenDialog()); }, look,
                     [] {
                         if (QDialog* d = OpenDialog())
                             d->reject();
                     },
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
        WatchThenEnd([] { return Inside(OpenDialog()); }, look,
                     [] {
                         if (QDialog* d = OpenDialog())
                             d->accept();
                     },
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
    bool seen = false;
    for (auto until = std::chrono::steady_clock::now() + kPatience;
         !seen && std::chrono::steady_clock::now() < until;) {
        view.Draw();
        Gui::App::WaitEvents(50);
        seen = Shows(ScreenOf(tip), tip.Seen());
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
