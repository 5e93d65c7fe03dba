// Objects of the layer built before the application object hold plain values and touch no Qt.
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Image.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// First in this file, so it holds while the objects below are built: any Qt warning aborts.
const bool kFatalWarnings = (setenv("QT_FATAL_WARNINGS", "1", 1), setenv("QT_QPA_PLATFORM", "offscreen", 0), true);

CPen s_pen(PS_SOLID, 1, 0x0000FF);
CBrush s_brush(0x00FF00);
CFont s_font;
CBitmap s_bitmap;
CDC s_memDC;
CImage s_image;
CWnd s_wnd;

// Configured during static initialisation, as our static consoles and drawing objects are.
const bool kConfigured = [] {
    s_font.CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    s_memDC.CreateCompatibleDC(nullptr);
    s_memDC.SelectObject(&s_pen);
    s_memDC.SelectObject(&s_brush);
    s_wnd.SetWindowText("Static");
    s_wnd.MoveWindow(0, 0, 40, 30);
    s_wnd.SetFont(&s_font);
    return true;
}();

bool s_appExistedAtMain = true;

TEST(Static, WrappersWaitForTheApplicationObject)
{
    EXPECT_TRUE(kFatalWarnings && kConfigured);
    EXPECT_FALSE(s_appExistedAtMain);
    EXPECT_EQ(s_wnd.GetWindowText(), "Static");

    // With the application object they come to life.
    ASSERT_TRUE(Gui::App::Exists());
    ASSERT_TRUE(s_wnd.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 40, 30), nullptr, 0));
    ASSERT_TRUE(s_bitmap.CreateCompatibleBitmap(&s_memDC, 10, 10));
    s_memDC.SelectObject(&s_bitmap);
    s_memDC.Rectangle(0, 0, 10, 10);
    EXPECT_EQ(s_memDC.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(s_memDC.GetPixel(5, 5), 0x00FF00u);
    ASSERT_TRUE(s_image.Create(30, 20));
    s_image.GetDC()->SelectObject(&s_font);
    EXPECT_GT(s_image.GetDC()->GetTextExtent("Text").cx, 10);
    s_image.ReleaseDC();
    // Left with its native window: the application object ends it on its way out.
}

} // namespace

int main(int argc, char** argv)
{
    s_appExistedAtMain = Gui::App::Exists() || s_wnd.GetSafeHwnd() != nullptr;
    // Static initialisation is over; the application object may warn about its environment.
    unsetenv("QT_FATAL_WARNINGS");
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests without any window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    int rc;
    {
        Gui::App app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    // The application object is gone: the static window holds no native window any more.
    if (s_wnd.GetSafeHwnd() != nullptr || s_wnd.GetWindowText() != "Static") {
        std::fprintf(stderr, "the static window kept its native window past the application object\n");
        return 1;
    }
    return rc;
}
