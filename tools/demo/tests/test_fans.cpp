// The live fan demo against two simulated heads on loopback: the sequencer and the sonar task acquire, the demo goes online by itself, and the sonar view draws one moving fan per head.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/math/ML.h"
#include "platform/gui/Image.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "task/view/tests/FanProbe.h"
#include "tools/demo/FanDemo.h"
#include "tools/lumsim/LumSimClient.h"

namespace {

// One size for opening, capturing and probing, so that the probe looks for the fans where the
// capture drew them.
constexpr int kW = 900, kH = 600;

// Only id, address and rate differ between the two heads; both send 600 lines of 256 beams.
std::vector<std::string> HeadArgs(const char* id, const char* addr, const char* rate)
{
    return {"--id",   id,      "--addr",  addr,  "--type",  "33",  "--period", "50",
            "--form", "lines", "--beams", "256", "--lines", "600", "--rate",   rate};
}

} // namespace

TEST(FanDemo, TwoHeadsOnLoopbackDrawTwoMovingFansSoonAfterGoingOnline)
{
    SKIP_WITHOUT_GL();
    // The simulators are declared before the demo, so they are destroyed after it and keep
    // answering for as long as it exists.
    CLumSimClient five(HeadArgs("5", "127.0.0.2", "10"), LUMSIM_FILE);
    CLumSimClient six(HeadArgs("6", "127.0.0.3", "5"), LUMSIM_FILE);
    ASSERT_TRUE(five.Ready() && six.Ready()) << "lumsim did not start";
    FanDemo::Head a, b;
    ASSERT_TRUE(DemoArgs::ParseHead("5:127.0.0.2", a));
    ASSERT_TRUE(DemoArgs::ParseHead("6:127.0.0.3", b));
    FanDemo demo({a, b});
    demo.Open(true, kW, kH);
    ASSERT_TRUE(demo.GoOnline(15)) << "the heads did not answer";

    // Counted from after going online, so frames drawn while waiting for the heads do not help.
    // Twenty in five seconds asks for an average of only four a second, which leaves room for a
    // slow machine.
    const int before = demo.Frames();
    const double end = FanDemo::Now() + 5.0;
    // The demo advances only through Step here, so the loop has to keep calling it for the whole
    // five seconds.
    while (FanDemo::Now() < end)
        demo.Step();
    EXPECT_GE(demo.Frames() - before, 20);

    CImage img;
    ASSERT_TRUE(demo.Capture(img, kW, kH));
    demo.Stop();
    for (int slot : {0, 1}) {
        SCOPED_TRACE(slot);
        // Stops the test when a slot has no image, before the probe looks at that slot's fan.
        ASSERT_NE(demo.Task().m_pings[slot].m_pCurImg, nullptr) << "no image reached the slot";
        EXPECT_GE(FanProbe::Levels(demo.View(), img, slot, kW, kH).size(), 3u) << "the fan's interior is uniform";
    }
    // One fan per head, side by side.
    EXPECT_LT(demo.View().m_fans[0].x, demo.View().m_fans[1].x);
}

TEST(FanDemo, HeadArgumentsAreIdAndDottedAddress)
{
    struct Case {
        const char* text;
        bool ok;
    };
    // Both ends of the syntax are tried: a missing octet, one above 255, trailing text, an id that
    // is no number, and nothing at all. Id 1 is refused despite its good address, unlike in
    // lumdemo's own ParseHead, which takes 0 to 65535.
    for (Case c :
         {Case{"5:127.0.0.2", true}, Case{"65535:10.0.0.1", true}, Case{"1:127.0.0.2", false}, Case{"5:127.0.0", false},
          Case{"5:127.0.0.256", false}, Case{"5:127.0.0.2x", false}, Case{"x:127.0.0.2", false}, Case{"", false}}) {
        FanDemo::Head h;
        // Only the verdict is compared, not the id and address stored in h.
        EXPECT_EQ(DemoArgs::ParseHead(c.text, h), c.ok) << c.text;
    }
}
