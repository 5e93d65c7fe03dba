// The application's shared bitmaps, the splash window and the frame's placement at start, on real windows
// (offscreen).
#include "app/application/AppLoop.h"
#include "app/application/OruApp.h"
#include "app/application/Splash.h"
#include "app/base/SharedBitmaps.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"

#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/GdiObject.h"
#include "platform/gui/Image.h"
#include "platform/gui/Placement.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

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
        {CSharedBitmaps::kBmpSplash, 570, 268},
        {CSharedBitmaps::kBmpStatus, 570, 268},
        {CSharedBitmaps::kBmpGrad4, 18, 72},
        {CSharedBitmaps::kBmpGrad6, 16, 16},
        {CSharedBitmaps::kBmpTabOn, 14, 17},
        {CSharedBitmaps::kBmpTabOff, 14, 17},
        {CSharedBitmaps::kBmpTabHigh, 14, 17},
        {CSharedBitmaps::kBmpLogo, 0, 0},
        {CSharedBitmaps::kBmpVarnoch, 0, 0},
        {CSharedBitmaps::kBmpLogoAvi, 0, 0},
        {CSharedBitmaps::kBmpLogoAviEdition, 0, 0},
        {CSharedBitmaps::kBmpTilAvi, 0, 0},
        {7032, 325, 83},
        {17033, 143, 92},
    };
    for (const Case& c : cases) {
        CBitmap bmp;
        ASSERT_TRUE(bmp.LoadBitmap(c.id)) << c.id;
        if (c.w) {
            EXPECT_EQ(bmp.GetSize().cx, c.w) << c.id;
            EXPECT_EQ(bmp.GetSize().cy, c.h) << c.id;
        }
    }
    EXPECT_TRUE(Gui::SetAppIcon(CSharedBitmaps::kIconApp));
    EXPECT_FALSE(Gui::SetAppIcon(1)) << "no icon of that id";
}

TEST(AppBitmaps, SharedDcsHoldTheirBitmapsAndTheEditionLogoFollowsTheLivery)
{
    CSharedBitmaps::LoadFramework(0);
    for (CDC* dc :
         {&CSharedBitmaps::s_varnoch, &CSharedBitmaps::s_grad4, &CSharedBitmaps::s_grad6, &CSharedBitmaps::s_tabOn,
          &CSharedBitmaps::s_tabOff, &CSharedBitmaps::s_tabHigh, &CSharedBitmaps::s_tilAvi, &CSharedBitmaps::s_logoAvi})
        EXPECT_NE(dc->GetCurrentBitmap(), nullptr);
    const COLORREF plain = CSharedBitmaps::s_logoAvi.GetPixel(20, 20);
    CSharedBitmaps::LoadFramework(1);
    EXPECT_NE(CSharedBitmaps::s_logoAvi.GetPixel(20, 20), plain) << "livery 1 takes the edition's capture logo";
    CSharedBitmaps::LoadFramework(0);
    EXPECT_EQ(CSharedBitmaps::s_logoAvi.GetPixel(20, 20), plain);
}

class ProductForSplash : public COruApp {};

// Knows when the splash object goes.
class WatchedSplash : public CESplash {
public:
    explicit WatchedSplash(bool& gone) : m_gone(gone) {}
    ~WatchedSplash() override { m_gone = true; }
    bool& m_gone;
};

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
    app.InitLivery(0);
    ASSERT_NE(CSharedBitmaps::s_splash.GetCurrentBitmap(), nullptr);

    bool gone = false;
    auto* splash = new WatchedSplash(gone);
    ASSERT_TRUE(splash->Show());
    EXPECT_TRUE(splash->IsWindowVisible());
    CRect r;
    splash->GetWindowRect(&r);
    EXPECT_EQ(r.Width(), CESplash::kWidth);
    EXPECT_EQ(r.Height(), CESplash::kHeight);
    EXPECT_NEAR(r.left + r.Width() / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR(r.top + r.Height() / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

    CImage shot;
    ASSERT_TRUE(Gui::RenderWindow(splash, shot));
    for (CPoint p : {CPoint(5, 5), CPoint(285, 70), CPoint(150, 200), CPoint(560, 260)})
        EXPECT_EQ(shot.GetPixel(p.x, p.y), CSharedBitmaps::s_splash.GetPixel(p.x, p.y)) << p.x << "," << p.y;

    Gui::Synth::Click(splash, CPoint(100, 100));
    Gui::App::PumpEvents(10);
    EXPECT_FALSE(splash->IsWindowVisible());
    EXPECT_FALSE(gone) << "a click only hides the splash";

    ASSERT_TRUE(splash->SetTimer(CESplash::kTimer, 30));
    EXPECT_TRUE(PumpUntil(gone, 5.0)) << "the first tick deletes the splash";
}

} // namespace

// Start-up on a real frame: without a stored placement the frame starts maximised without a border;
// the placement the close stored brings it back where it was, with a sizing border and no caption.
class PlacedProduct : public COruApp {};

TEST(AppStart, FrameStartsMaximisedThenWhereItWasLeft)
{
    char tmpl[] = "/tmp/lumaro_start_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    const std::string dataDir = Oru::dataDir, setFile = Oru::setFile;
    Oru::setFile = dir + "/Settings/Lumaro.xml";
    static char a0[] = "placed_product";
    static char* argv[] = {a0, nullptr};
    Sys::SaveArgs(1, argv);

    auto runOnce = [](const std::function<void(CWksp&)>& check) {
        PlacedProduct app;
        ASSERT_TRUE(app.InitInstance());
        check(*app.Wksp());
        Gui::PostClose(app.Wksp());
        std::unique_ptr<CLoopIo> io = CLoopIo::Real();
        COruLoop loop(*io);
        int code = 0;
        for (int i = 0; i < 400 && !loop.Pass(code); ++i) {}
        Gui::ClearQuit();
        app.FreeWorkspace();
        Oru::oruClosing = 0;
    };
    runOnce([](CWksp& frame) {
        EXPECT_TRUE(Gui::IsMaximized(&frame));
        EXPECT_FALSE(frame.GetStyle() & WS_THICKFRAME);
        EXPECT_FALSE(frame.GetStyle() & WS_CAPTION);
    });
    // A restored placement, as an operator leaves the frame on a second start.
    WINDOWPLACEMENT pl;
    pl.showCmd = SW_SHOWNORMAL;
    pl.rcNormalPosition = CRect(40, 30, 840, 630);
    CSettingsStore(CSettingsStore::Scope::User, "placed_product").SetBinary("Workspace", "WP", pl.ToBytes());
    runOnce([&](CWksp& frame) {
        EXPECT_FALSE(Gui::IsMaximized(&frame));
        EXPECT_TRUE(frame.GetStyle() & WS_THICKFRAME);
        EXPECT_FALSE(frame.GetStyle() & WS_CAPTION);
        WINDOWPLACEMENT got;
        ASSERT_TRUE(Gui::GetWindowPlacement(&frame, got));
        EXPECT_EQ(got.rcNormalPosition, pl.rcNormalPosition);
    });
    // The close stored the placement it had.
    std::vector<uint8_t> stored;
    ASSERT_TRUE(CSettingsStore(CSettingsStore::Scope::User, "placed_product").GetBinary("Workspace", "WP", stored));
    WINDOWPLACEMENT back;
    ASSERT_TRUE(WINDOWPLACEMENT::FromBytes(stored, back));
    EXPECT_EQ(back.rcNormalPosition, pl.rcNormalPosition);

    Oru::dataDir = dataDir;
    Oru::setFile = setFile;
    std::filesystem::remove_all(dir);
}
