// The application's shared bitmaps and the splash window, on real windows (offscreen).
#include "app/OruApp.h"
#include "app/Splash.h"

#include "platform/gui/App.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "platform/sys/Clock.h"

#include <gtest/gtest.h>

namespace {

// Every bitmap a window draws from at a size it relies on: the splash fills its window, the tab
// drawing cuts its faces into 5 + 4 + 5 columns, the toolbar stretches an 18 x 72 strip, the page
// indicator a 16 x 16 one, the product's pages place their logos by size.
TEST(AppBitmaps, EveryIdLoadsAtItsSize)
{
    struct Case {
        uint32_t id;
        int w, h; // 0: any size
    };
    const Case cases[] = {
        {COruApp::kBmpSplash, 570, 268}, {COruApp::kBmpStatus, 570, 268}, {COruApp::kBmpGrad4, 18, 72},
        {COruApp::kBmpGrad6, 16, 16},    {COruApp::kBmpTabOn, 14, 17},    {COruApp::kBmpTabOff, 14, 17},
        {COruApp::kBmpTabHigh, 14, 17},  {COruApp::kBmpLogo, 0, 0},       {COruApp::kBmpVarnoch, 0, 0},
        {COruApp::kBmpLogoAvi, 0, 0},    {COruApp::kBmpLogoAviEdition, 0, 0}, {COruApp::kBmpTilAvi, 0, 0},
        {7032, 325, 83},                 {17033, 143, 92},
    };
    for (const Case& c : cases) {
        CBitmap bmp;
        ASSERT_TRUE(bmp.LoadBitmap(c.id)) << c.id;
        // A zero width skips both checks; such an id only has to load.
        if (c.w) {
            EXPECT_EQ(bmp.GetSize().cx, c.w) << c.id;
            EXPECT_EQ(bmp.GetSize().cy, c.h) << c.id;
        }
    }
    EXPECT_TRUE(Gui::SetAppIcon(COruApp::kIconApp));
    EXPECT_FALSE(Gui::SetAppIcon(1)) << "no icon of that id";
}

TEST(AppBitmaps, SharedDcsHoldTheirBitmapsAndTheEditionLogoFollowsTheLivery)
{
    COruApp::LoadFrameworkBitmaps(0);
    for (CDC* dc : {&COruApp::s_varnoch, &COruApp::s_grad4, &COruApp::s_grad6, &COruApp::s_tabOn, &COruApp::s_tabOff,
                    &COruApp::s_tabHigh, &COruApp::s_tilAvi, &COruApp::s_logoAvi})
        EXPECT_NE(dc->GetCurrentBitmap(), nullptr);
    // One pixel stands for the whole logo: the two editions' bitmaps must differ at (20, 20) for
    // this test to tell them apart.
    const COLORREF plain = COruApp::s_logoAvi.GetPixel(20, 20);
    COruApp::LoadFrameworkBitmaps(1);
    EXPECT_NE(COruApp::s_logoAvi.GetPixel(20, 20), plain) << "livery 1 takes the edition's capture logo";
    // The device contexts are static, so going back to livery 0 shows that a reload replaces the
    // bitmap, and it also leaves the plain logo for later tests.
    COruApp::LoadFrameworkBitmaps(0);
    EXPECT_EQ(COruApp::s_logoAvi.GetPixel(20, 20), plain);
}

class ProductForSplash : public COruApp {};

// Knows when the splash object goes.
class WatchedSplash : public CESplash {
public:
    // The flag is held by reference and written in the destructor, so it must outlive the splash.
    explicit WatchedSplash(bool& gone) : m_gone(gone) {}
    ~WatchedSplash() override { m_gone = true; }
    bool& m_gone;
};

// Handles events in waits of up to 20 ms until the flag is set or the time is up. The flag is read
// once more at the end, so a change during the last wait still counts.
bool PumpUntil(const bool& flag, double seconds)
{
    const double end = Sys::MonotonicSeconds() + seconds;
    while (!flag && Sys::MonotonicSeconds() < end)
        Gui::App::WaitEvents(20);
    return flag;
}

TEST(Splash, ShowsTheSplashBitmapCentredAClickHidesItAndTheFirstTickDeletesIt)
{
    ProductForSplash app;
    // Has to come before the splash is shown, since the pixel comparison below reads the shared
    // splash bitmap this loads.
    app.InitLivery(0);
    ASSERT_NE(COruApp::s_splash.GetCurrentBitmap(), nullptr);

    bool gone = false;
    // On the heap and without a delete here, because the splash deletes itself on its timer.
    auto* splash = new WatchedSplash(gone);
    ASSERT_TRUE(splash->Show());
    EXPECT_TRUE(splash->IsWindowVisible());
    CRect r;
    splash->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), CESplash::kWidth);
    EXPECT_EQ(r.Height(), CESplash::kHeight);
    // Halving in integers can lose half a pixel on each side of the comparison, hence the
    // tolerance of 1.
    EXPECT_NEAR(r.left + r.Width() / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR(r.top + r.Height() / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    CImage shot;
    ASSERT_TRUE(Gui::RenderWindow(splash, shot));
    // Points spread over the picture, the last near its lower right corner, so a shifted or
    // cropped bitmap is likely to show.
    for (CPoint p : {CPoint(5, 5), CPoint(285, 70), CPoint(150, 200), CPoint(560, 260)})
        EXPECT_EQ(shot.GetPixel(p.x, p.y), COruApp::s_splash.GetPixel(p.x, p.y)) << p.x << "," << p.y;

    Gui::Synth::Click(splash, CPoint(100, 100));
    Gui::App::PumpEvents(10);
    EXPECT_FALSE(splash->IsWindowVisible());
    EXPECT_FALSE(gone) << "a click only hides the splash";

    // Started only after the click was checked, so that this tick cannot delete the splash while
    // it is still being examined. Once the flag is set the pointer is dead.
    ASSERT_TRUE(splash->SetTimer(CESplash::kTimer, 30));
    EXPECT_TRUE(PumpUntil(gone, 5.0)) << "the first tick deletes the splash";
}

} // namespace
