// The live feed against two simulated heads on loopback and one that never answers: status, counts, pictures, and the fans drawn from them.
#include "core/tests/GLFixture.h"

#include "core/controls/OruWnd.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "tools/demo/LiveFeed.h"
#include "tools/demo/LiveWnd.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CLiveHead Head(uint16_t id, const char* address)
{
    CLiveHead h;
    h.id = id;
    EXPECT_TRUE(CLiveFeed::ParseAddress(address, h.address)) << address;
    return h;
}

// A head's address is four decimal octets and nothing else; it is kept with the first octet in the
// low byte, as the library's address calls take them.
TEST(LiveFeed, AddressesAreStrictlyDotted)
{
    const struct {
        const char* text;
        bool ok;
        uint32_t address;
    } rows[] = {
        {"127.0.0.2", true, 127u | 2u << 24},
        {"10.1.2.3", true, 10u | 1u << 8 | 2u << 16 | 3u << 24},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"300.1.2.3", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4 ", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"localhost", false, 0},
        {"", false, 0},
    };
    for (const auto& r : rows) {
        uint32_t address = 0xDEADBEEFu;
        EXPECT_EQ(CLiveFeed::ParseAddress(r.text, address), r.ok) << r.text;
        EXPECT_EQ(address, r.ok ? r.address : 0xDEADBEEFu) << r.text;
    }
}

// Rows at the top of the fans that hold the captions.
constexpr int kCaptionRows = 30;

// Lit pixels (red or green well above the dark background) in columns [x0, x1) of the fans, below
// their captions.
int LitPixels(const CImage& img, int x0, int x1)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        for (int y = kCaptionRows; y < img.GetHeight(); ++y) {
            const COLORREF c = img.GetPixel(x, y);
            n += (c & 0xFF) > 90 || ((c >> 8) & 0xFF) > 90;
        }
    return n;
}

constexpr int kBeams = 64;

// Two simulated heads on loopback and the feed for them and a third, silent head, with its control
// window. Head 5 sends 8-bit lines, head 6 16-bit ones with a few lost first transmissions, so the
// resend path is part of what is counted and drawn; head 7 is never started.
struct LiveRun {
    CLumSimClient five{{"--id", "5", "--addr", "127.0.0.2", "--type", "33", "--period", "50", "--form", "lines",
                        "--beams", std::to_string(kBeams), "--lines", std::to_string(CLiveFeed::kPingLines), "--rate",
                        "5"},
                       LUMSIM_FILE};
    CLumSimClient six{{"--id",     "6",
                       "--addr",   "127.0.0.3",
                       "--type",   "12",
                       "--period", "50",
                       "--form",   "lines",
                       "--beams",  std::to_string(kBeams),
                       "--lines",  std::to_string(CLiveFeed::kPingLines),
                       "--bits",   "16",
                       "--rate",   "5",
                       "--loss",   "20000",
                       "--seed",   "3"},
                      LUMSIM_FILE};
    CLiveFeed feed{{Head(5, "127.0.0.2"), Head(6, "127.0.0.3"), Head(7, "127.0.0.4")}};
    CLiveWnd wnd{feed};
    std::vector<CLivePicture> pictures = std::vector<CLivePicture>(3);

    ~LiveRun()
    {
        feed.Stop();
        wnd.DestroyWindow();
    }
    // Starts everything and polls as the demo's main loop does until each running head has sent two
    // whole pings, then a little over a second more so that a rate is measured. The feed is stopped
    // after, so what the test reads no longer changes.
    bool Run()
    {
        if (!five.Ready() || !six.Ready() || !feed.Start())
            return false;
        wnd.SetupCtrls();
        wnd.CreateEx(0, Oru::wndClass.c_str(), "Live", WS_OVERLAPPEDWINDOW, CRect(0, 0, 640, 200), nullptr, 0);
        const bool pinged = PollFor(40, [&] { return pictures[0].serial >= 2 && pictures[1].serial >= 2; });
        PollFor(1.3, [] { return false; });
        feed.Stop();
        return pinged;
    }
    template <class Done> bool PollFor(double seconds, Done done)
    {
        const double end = Now() + seconds;
        while (Now() < end) {
            Gui::App::PumpEvents(10);
            wnd.OnPoll(Now());
            for (size_t i = 0; i < pictures.size(); ++i)
                feed.TakePicture(i, pictures[i]);
            if (done())
                return true;
            Gui::App::WaitEvents(50);
        }
        return false;
    }
};

} // namespace

TEST(LiveDemo, HeadsOnLoopbackPingAndAreCountedWhileASilentHeadStaysDark)
{
    LiveRun run;
    ASSERT_TRUE(run.Run()) << "lumsim, the network or two whole pings from each head failed";

    const auto heads = run.feed.Snapshot();
    const struct {
        int type;
        const char* address;
    } expect[] = {{33, "127.0.0.2"}, {12, "127.0.0.3"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(heads[size_t(i)].id);
        const CLiveHead& h = heads[size_t(i)];
        const CLiveWnd::Row& r = run.wnd.Rows()[size_t(i)];
        uint32_t address = 0;
        CLiveFeed::ParseAddress(expect[i].address, address);
        EXPECT_EQ(h.headType, expect[i].type);
        EXPECT_GE(h.ended, 2);
        EXPECT_GE(h.begun, h.ended);
        // Every line of an ended ping was handed over or counted lost.
        EXPECT_GE(h.lines + h.lost, h.ended * CLiveFeed::kPingLines);
        EXPECT_EQ(r.head.headType, expect[i].type);
        EXPECT_EQ(r.head.address, address);
        EXPECT_EQ(r.link, CLiveWnd::kLampGreen);
        EXPECT_GT(r.rate, 0.0);

        const CLivePicture& pic = run.pictures[size_t(i)];
        EXPECT_EQ(pic.beams, kBeams);
        EXPECT_EQ(pic.lines, CLiveFeed::kPingLines);
        int nonZero = 0;
        for (uint8_t v : pic.samples)
            nonZero += v != 0;
        EXPECT_GT(nonZero, int(pic.samples.size()) / 2) << "the picture is mostly empty";
    }
    EXPECT_GT(heads[1].resent, 0) << "lost first transmissions were not asked for again";

    // The silent head: no status, no pings, its lamp off, no picture.
    EXPECT_EQ(heads[2].statuses, 0);
    EXPECT_EQ(heads[2].begun, 0);
    EXPECT_EQ(run.wnd.Rows()[2].link, CLiveWnd::kLampOff);
    EXPECT_EQ(run.pictures[2].serial, 0);

    if (const char* dir = std::getenv("LUMARO_BUILD_DIR")) {
        CImage rows;
        if (Gui::RenderWindow(&run.wnd, rows))
            rows.Save(std::string(dir) + "/demo_live_heads.png");
    }
}

TEST(LiveDemo, FansShowThePingingHeadsAndOnlyTheOutlineOfASilentOne)
{
    SKIP_WITHOUT_GL();
    LiveRun run;
    CFanWnd fans(run.feed);
    fans.CreateEx(0, Oru::wndClass.c_str(), "Fans", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 200), nullptr, 0);
    ASSERT_TRUE(run.Run()) << "lumsim, the network or two whole pings from each head failed";
    EXPECT_TRUE(fans.Refresh());

    // The fans as the window draws them: the two pinging heads' cells full of echoes, the silent
    // head's cell only the outline of its fan.
    CImage img;
    const int w = 600, h = 200, cell = w / 3;
    ASSERT_TRUE(fans.CaptureTo(img, w, h));
    if (const char* dir = std::getenv("LUMARO_BUILD_DIR"))
        img.Save(std::string(dir) + "/demo_live.png");
    const int full = LitPixels(img, 0, cell);
    EXPECT_GT(full, cell * h / 10);
    EXPECT_GT(LitPixels(img, cell, 2 * cell), cell * h / 10);
    EXPECT_LT(LitPixels(img, 2 * cell, w), full / 10);
    fans.DestroyWindow();
}
