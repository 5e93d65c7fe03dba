// Pictures of the display area with an OpenGL view on it, under a window that covers it on screen:
// the view comes out as drawn, and the whole flag takes the main window.
#include "app/base/AppReportCodes.h"
#include "app/workspace/Page.h"
#include "app/workspace/WkspDsp.h"
#include "core/display/GLWnd.h"
#include "core/tests/GLFixture.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// A view that fills itself with one colour.
class CColourView : public CGLWnd {
public:
    void Render() override
    {
        glClearColor(0.0f, 0.8f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

bool Near(COLORREF c, int r, int g, int b)
{
    auto close = [](int a, int e) { return std::abs(a - e) <= 24; };
    return close(int(c & 0xff), r) && close(int((c >> 8) & 0xff), g) && close(int((c >> 16) & 0xff), b);
}

TEST(WkspDspGL, PictureHoldsTheOpenGLViewEvenWhenCoveredAndTheWholeFlagTakesTheMainWindow)
{
    SKIP_WITHOUT_GL();
    COruWnd main;
    main.CreateEx(0, Oru::wndClass.c_str(), "Main", WS_OVERLAPPED | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 640, 480),
                  nullptr, 0);
    Gui::SetMainWnd(&main);
    CWkspDsp dsp;
    CPage* page = dsp.AddPage("Sonar", 0);
    page->AddWnd(CPage::kRootParent, new CColourView, 0, "");
    dsp.CreateEx(0, Oru::wndClass.c_str(), "Displays", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                 CRect(100, 50, 500, 350), &main, 31002);
    page->OpenPage();
    // Another program's window over the whole area.
    COruWnd cover;
    cover.CreateEx(0, Oru::wndClass.c_str(), "Cover", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    TestGL::Pump(100);

    TestGL::TempImages tmp;
    std::filesystem::create_directories(Oru::imgDir);
    const std::string areaFile = Oru::imgDir + "DspArea_000000001.jpg";
    const std::string wholeFile = Oru::imgDir + "DspArea_000000002.jpg";
    TestGL::ReportTap tap;
    ASSERT_EQ(dsp.PrntDsp(areaFile, 0), 1);
    ASSERT_EQ(dsp.PrntDsp(wholeFile, 1), 1);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, AppAlarm::kPictureSave), 0);

    CImage area, whole;
    ASSERT_TRUE(area.Load(areaFile));
    EXPECT_EQ(area.GetWidth(), 400);
    EXPECT_EQ(area.GetHeight(), 300);
    EXPECT_TRUE(Near(area.GetPixel(200, 150), 0, 204, 51)) << std::hex << area.GetPixel(200, 150);
    ASSERT_TRUE(whole.Load(wholeFile));
    CRect client;
    main.GetClientRect(&client);
    EXPECT_EQ(whole.GetWidth(), client.Width());
    EXPECT_EQ(whole.GetHeight(), client.Height());
    // The view sits where the area does in the main window.
    EXPECT_TRUE(Near(whole.GetPixel(300, 200), 0, 204, 51)) << std::hex << whole.GetPixel(300, 200);
    EXPECT_FALSE(Near(whole.GetPixel(20, 20), 0, 204, 51));
    Gui::SetMainWnd(nullptr);
}

} // namespace
