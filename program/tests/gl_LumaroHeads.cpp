// Detect + Track on the demo's two live lumsim heads: the tracker follows one head at a time. A right double
// click on a head's large object in "Plan View" moves the tracker to that head and tracks that object
// actively, reported where lumsim has it; the boxes show on that head's fan only, the other fan shows none.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "core/base/OruMsg.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/Placement.h"
#include "platform/gui/Synth.h"
#include "platform/sys/SettingsStore.h"
#include "program/Lumaro.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "task/view/TskWndGeom.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;

// Live scenes without speckle, each head's its own.
std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live", "--noise", "0", "--seed", "11"};
}

// The tracker's colours for this test, which neither the sonar palette nor the engine's other overlays use;
// red and blue alike, so a texel shows them whichever order its channels take.
constexpr COLORREF kDetectCol = 0xFF30FF;
constexpr COLORREF kTrackedCol = 0xFFB0FF;

// Texels of a display image's texture in a tracker colour: its boxes.
size_t BoxTexels(const CTgtImg& shown)
{
    if (!shown.m_pTex)
        return 0;
    const size_t texels = size_t(shown.m_nBrgs) * shown.m_nTexRows;
    size_t n = 0;
    for (size_t i = 0; i < texels; ++i) {
        const uint8_t* t = shown.m_pTex + 4 * i;
        for (const COLORREF c : {kDetectCol, kTrackedCol})
            n += t[0] == (c & 0xFF) && t[1] == ((c >> 8) & 0xFF) && t[2] == ((c >> 16) & 0xFF);
    }
    return n;
}

// Per head, how many of its images since the last Reset left its fan with boxes and how many without: heard
// after each image's detection, when the engine has drawn into the slot's display copy.
class BoxWatch : public COruWnd {
public:
    explicit BoxWatch(const CTskLumaro& lum) : m_lum(lum)
    {
        m_name = "Box Watch";
        m_noSave = 1;
        s_dataRx.AddTail(this);
    }
    ~BoxWatch() override { Unlink(); }
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    struct Seen {
        int withBoxes = 0, without = 0;
    };

    void OnDataMsg(int id, void* p) override
    {
        const auto* img = static_cast<const CTgtImg*>(p);
        if (id != ORUMSG_IMAGE || !img || img->m_tgtRec.m_slot < 1 || img->m_tgtRec.m_slot > 2)
            return;
        const CTgtImg* shown = m_lum.m_pings[img->m_tgtRec.m_slot - 1].m_pCurImg;
        const bool boxes = shown && BoxTexels(*shown) > 0;
        std::lock_guard<std::mutex> hold(m_lock);
        Seen& s = m_seen[img->m_tgtRec.m_slot - 1];
        ++(boxes ? s.withBoxes : s.without);
    }
    Seen Of(int sonar) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_seen[sonar - 1];
    }
    void Reset()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_seen[0] = m_seen[1] = Seen();
    }

private:
    const CTskLumaro& m_lum;
    mutable std::mutex m_lock;
    Seen m_seen[2];
};

// The tracker's current tracks, said for a failure.
std::string Tracks(const CLumMD& md)
{
    std::string out;
    char text[96];
    for (unsigned short i = 0; md.m_sbDetections && i < md.m_sbDetections->Size() && (*md.m_sbDetections)[i].ID; ++i) {
        const SBDetection& t = (*md.m_sbDetections)[i];
        std::snprintf(text, sizeof text, "[%u: %.2f m, %.1f°, %.2f by %.2f m] ", unsigned(t.ID), double(t.Range),
                      double(t.Bearing), double(t.Width), double(t.Height));
        out += text;
    }
    return out.empty() ? "none" : out;
}

class LumaroHeads : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
    }

    void Operate(CLumaro& app, progtest::DemoHeads& heads);
    void FollowOnHead(int sonar, CLumSimClient& head);
    // Until each head has shown this many images since the watch was reset.
    bool SeenOfBoth(int images)
    {
        return LoopUntil(
            *loop, [&] { return Total(watch->Of(1)) >= images && Total(watch->Of(2)) >= images; }, 60);
    }
    static int Total(const BoxWatch::Seen& s) { return s.withBoxes + s.without; }

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    progtest::ScratchRun run;
    std::unique_ptr<COruLoop> loop;
    std::unique_ptr<BoxWatch> watch;
    CTskLumaro* lum = nullptr;
    CTskWnd* view = nullptr;
    CLumMD* md = nullptr;
};

// The operator waits for the head's large object to stand clear and still, and right double-clicks it in its fan:
// the tracker moves to that head and tracks the object under the click actively, reported where lumsim has it;
// from then on only that head's fan shows boxes.
void LumaroHeads::FollowOnHead(int sonar, CLumSimClient& head)
{
    const std::optional<SceneTruthLine> large =
        progtest::HoldClearLargeObject(*loop, head, [&] { return md->m_dPrevTime; });
    ASSERT_TRUE(large) << "the large object never stood clear of the others in head " << sonar << "'s fan";
    const int slot = sonar - 1;
    CV3 p;
    view->TransformRangeBearingToXY(large->rangeM, -large->bearingDeg * ML::d2r, slot, view->ImageMirrored(slot), p);
    CRect client;
    view->GetClientRect(&client);
    const CPoint px = TwGeom::WorldToPixel(view->m_view, client.right, client.bottom, p);
    Gui::Synth::DoubleClick(view, px, Gui::Synth::Right);
    ASSERT_EQ(lum->m_selSonar, sonar) << "the click missed head " << sonar << "'s fan at " << px.x << "," << px.y;

    const auto tracking = [&] {
        return md->m_sbSonar == sonar && !md->m_sbActiveTracks.empty() && md->m_sbShownRange > 0.0;
    };
    ASSERT_TRUE(LoopUntil(*loop, tracking, 60))
        << "the double click on head " << sonar << "'s object at " << large->rangeM << " m, " << large->bearingDeg
        << "° started no active tracking; followed head " << md->m_sbSonar << ", " << md->m_sbSelectedIds.size()
        << " selected; tracks " << Tracks(*md);
    // Held still, the actively tracked object is reported where lumsim has it: the kit's place is the middle of
    // the cells above its threshold, within the object's radius of its centre.
    const double range = md->m_sbShownRange, bearing = md->m_sbShownBearing;
    std::printf("head %d: tracked at %.3f m, %.3f°; lumsim's object of radius %.2f m at %.3f m, %.3f°\n", sonar, range,
                bearing, large->radiusM, large->rangeM, large->bearingDeg);
    EXPECT_LE(std::abs(range - large->rangeM), large->radiusM) << "not the clicked object's range";
    EXPECT_LE(std::abs(bearing - large->bearingDeg), std::asin(large->radiusM / large->rangeM) * ML::r2d + 1.0)
        << "not the clicked object's bearing";

    watch->Reset();
    ASSERT_TRUE(SeenOfBoth(10)) << "the heads stopped imaging";
    const BoxWatch::Seen followed = watch->Of(sonar), other = watch->Of(3 - sonar);
    EXPECT_GT(followed.withBoxes, 0) << "head " << sonar << "'s fan shows no boxes";
    EXPECT_EQ(other.withBoxes, 0) << "head " << 3 - sonar << "'s fan shows the boxes of head " << sonar << "'s tracks";
    ASSERT_TRUE(head.Cmd("hold 0"));
}

TEST_F(LumaroHeads, ARightDoubleClickOnEachHeadsFanTracksAnObjectThereAndOnlyThatFanShowsBoxes)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    ASSERT_TRUE(CLumMD::TrackerKit().m_bAvailable) << "no tracker kit at " << CLumMD::TrackerKitPath();
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    ASSERT_TRUE(lum && view && CLumMD::Of(*lum));
    md = CLumMD::Of(*lum);
    watch = std::make_unique<BoxWatch>(*lum);
    loop = std::make_unique<COruLoop>(*io);
    // Closed as the close button does it however the test ends: its threads stop before its windows go.
    Operate(app, heads);
    watch.reset();
    progtest::Close(app, *loop);
}

void LumaroHeads::Operate(CLumaro& app, progtest::DemoHeads& heads)
{
    ASSERT_TRUE(LoopUntil(
        *loop, [&] { return app.DemoOnline(); }, 30))
        << "the heads did not answer";

    // Before Detect + Track no fan shows the tracker's colours: neither the pictures nor the movement boxes use them.
    md->SB_DetectCol = kDetectCol;
    md->SB_TrackedCol = kTrackedCol;
    ASSERT_TRUE(SeenOfBoth(10)) << "the heads are not imaging";
    EXPECT_EQ(watch->Of(1).withBoxes + watch->Of(2).withBoxes, 0) << "the pictures hold the tracker's colours";

    md->MD_TrackingMode = CLumMD::kDetectAndTrack;
    md->OnTrackingModeChange();
    ASSERT_EQ(md->SB_Enabled, 1);
    ASSERT_NE(md->m_tracker, nullptr);
    // Below the large object's echo across the scene's ranges; the seabed's first return, which breaks up into
    // tracks of its own, lies nearer than where the scene's targets keep; every track reported.
    md->m_sbParams.Sensitivity = 65.0f;
    md->m_sbParams.MinWorkRange = 3.0f;
    md->m_sbParams.MaxDetections = 20;
    md->OnUpdateRezIdorSonarParameters();
    // Until a click the tracker follows the first head.
    watch->Reset();
    ASSERT_TRUE(LoopUntil(
        *loop, [&] { return watch->Of(1).withBoxes >= 3 && Total(watch->Of(2)) >= 3; }, 60))
        << "the first head's fan showed no boxes: " << watch->Of(1).withBoxes << " of " << Total(watch->Of(1));
    EXPECT_EQ(watch->Of(2).withBoxes, 0) << "the second head's fan shows the first head's boxes";

    ASSERT_NO_FATAL_FAILURE(FollowOnHead(2, heads.six));
    ASSERT_NO_FATAL_FAILURE(FollowOnHead(1, heads.five));
}

} // namespace
