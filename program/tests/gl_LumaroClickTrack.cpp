// Click + Track on the demo as its operator meets it: the demo's two live lumsim heads drawing the demo's scene,
// seabed and speckle and all, and the engine's thresholds as the demo leaves them. A right-click handed to Qt as
// the window system hands one over, on the large object the scene places in the first head's fan, selects it:
// its box over the view's picture, its range and bearing on the page, its target sentence on a PC port. A
// right-click in the water short of the seabed tracks nothing, and the message bar says so.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/workspace/Wksp.h"
#include "comms/windows/SComm.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/Synth.h"
#include "program/Lumaro.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/view/TskWnd.h"
#include "task/view/TskWndGeom.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using progtest::LoopUntil;
using progtest::Sentence;

// The demo's scene, as scripts/run starts its heads.
std::vector<std::string> DemoScene(const char*)
{
    return {"--scene", "live", "--seed", "1"};
}

// How near the engine's report comes to lumsim's object: its near edge, and the middle of its beams. The
// region grown may take in a few cells of the seabed's speckle at its rim.
constexpr double kNearM = 0.1;
constexpr double kNearDeg = 2.0;

class LumaroClickTrack : public progtest::OperatorRoad {
protected:
    // The view's pixel of a point of the first head's fan, range in metres and bearing in lumsim's degrees.
    CPoint PixelOf(double rangeM, double bearingDeg) const
    {
        CV3 p;
        // The view's bearings grow to port.
        view->TransformRangeBearingToXY(rangeM, -bearingDeg * ML::d2r, 0, view->ImageMirrored(0), p);
        CRect client;
        view->GetClientRect(&client);
        return TwGeom::WorldToPixel(view->m_view, client.right, client.bottom, p);
    }
    // The engine's selected target, or none.
    CLumTgtPtr Selected() const
    {
        for (const CLumTgtPtr& t : md->m_tgtList)
            if (t && t->m_nType == TGT_SELECTED && t->m_bSelected)
                return t;
        return nullptr;
    }
    // Texels (red, green, blue, alpha) of the first head's picture in the selected targets' colour around a
    // target's box.
    size_t BoxTexels(const CLumTgt& t) const
    {
        const CTgtImg* img = lum->m_pings[0].m_pCurImg;
        if (!img || !img->m_pTex || !img->m_nTexRows)
            return 0;
        const COLORREF colour = md->MD_TgtCols[TGT_SELECTED];
        const uint32_t fold = img->m_nTexSkip + 1;
        size_t n = 0;
        for (uint32_t row = t.m_nRMin / fold; row <= t.m_nRMax / fold + 1 && row < img->m_nTexRows; ++row)
            for (uint32_t beam = t.m_nBMin ? t.m_nBMin - 1 : 0; beam <= t.m_nBMax + 1 && beam < img->m_nBrgs; ++beam) {
                const uint8_t* texel = img->m_pTex + 4 * (size_t(row) * img->m_nBrgs + beam);
                n += texel[0] == GetRValue(colour) && texel[1] == GetGValue(colour) && texel[2] == GetBValue(colour);
            }
        return n;
    }
    // The value label bound to v on a page that is built, or none.
    static CECtrl* PageLabel(const void* v)
    {
        for (COruWnd* w : COruWnd::s_wnds)
            if (CECtrl* c = PageRig::Bound(*w, v, ECT_LABEL); c && c->GetSafeHwnd())
                return c;
        return nullptr;
    }

    CTskLumaro* lum = nullptr;
    CTskWnd* view = nullptr;
    CLumMD* md = nullptr;
};

TEST_F(LumaroClickTrack, RightClickOnTheSceneObjectTracksItAndOnTheWaterSaysNothingIsThere)
{
    progtest::DemoHeads heads(&DemoScene, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    ASSERT_TRUE(lum && view && comm && CLumMD::Of(*lum));
    md = CLumMD::Of(*lum);
    COruLoop loop(*io);
    ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, 30))
        << "the heads did not answer";
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return comm->CommsEnabled(); }, 30))
        << "the PC ports were not enabled online";

    // "Tracking Mode" set to "Click + Track"; "Enable Target Tracking" stays ticked as the demo has it. The
    // targets movement detection found leave the list within a second.
    md->MD_TrackingMode = CLumMD::kClickAndTrack;
    md->OnTrackingModeChange();
    ASSERT_TRUE(md->ClickTrack());
    ASSERT_EQ(md->MD_Enable, 1);
    const double switched = md->m_dPrevTime;
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return md->m_dPrevTime > switched + 1.5 && md->m_tgtList.empty(); }, 60))
        << md->m_tgtList.size() << " targets left after the switch";

    // In the water a metre from the head, short of the seabed, there is nothing to track: the bar says so.
    PageRig::ClearBar();
    Gui::Synth::SystemClick(view, PixelOf(1.0, 0.0), Gui::Synth::Right);
    EXPECT_TRUE(LoopUntil(
        loop, [] { return PageRig::BarText().find("Nothing tracked") != std::string::npos; }, 60))
        << "the bar says: " << PageRig::BarText();
    EXPECT_EQ(Selected(), nullptr);

    // The operator waits for the large object to stand clear of the others, and right-clicks on it there.
    const std::optional<SceneTruthLine> large =
        progtest::HoldClearLargeObject(loop, heads.five, [&] { return md->m_dPrevTime; });
    ASSERT_TRUE(large) << "the large object never stood clear of the others in the first head's fan";
    const CPoint onObject = PixelOf(large->rangeM, large->bearingDeg);
    PageRig::ClearBar();
    Gui::Synth::SystemClick(view, onObject, Gui::Synth::Right);
    ASSERT_EQ(lum->m_selSonar, 1) << "the click at " << onObject.x << "," << onObject.y
                                  << " did not reach the first head's fan";
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return Selected() != nullptr; }, 60))
        << "the click selected nothing; the bar says: " << PageRig::BarText();
    const CLumTgtPtr t = Selected();
    EXPECT_EQ(t->m_nSonar, 1u);
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return BoxTexels(*t) > 0; }, 60))
        << "no box around lines " << t->m_nRMin << ".." << t->m_nRMax << ", beams " << t->m_nBMin << ".." << t->m_nBMax;

    // Its target sentence under its id, at the object's near edge.
    const std::string id = std::to_string(t->m_nID);
    const auto reported = [&]() -> std::optional<Sentence> {
        wire.Drain();
        for (const Sentence& s : wire.lines)
            if (s.fields.size() == 7 && s.fields[0] == "PQVXTAR" && s.fields[3] == id)
                return s;
        return std::nullopt;
    };
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return reported().has_value(); }, 60))
        << "no target sentence of the selected target " << id;
    EXPECT_TRUE(reported()->checksumHolds);
    EXPECT_NEAR(std::stod(reported()->fields[4]), large->rangeM - large->radiusM, kNearM);

    // On the Advanced page, the operator opens "Target Tracking": its "Range/Bearing" shows where lumsim has the
    // object, its near edge and its middle.
    ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(app.Wksp()->m_dsp, "Advanced"));
    auto* page = dynamic_cast<COruWnd*>(COruWnd::GetWnd("Task"));
    ASSERT_NE(page, nullptr);
    CCtrlCat* tracking = PageRig::Category(*page, "Target Tracking");
    ASSERT_TRUE(tracking && tracking->hdrCheck);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(tracking->hdrCheck));
    CECtrl* range = PageLabel(&lum->TgtPosB.x);
    CECtrl* bearing = PageLabel(&lum->TgtPosB.y);
    ASSERT_TRUE(range && bearing) << "no Range/Bearing row on the page";
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return range->IsWindowVisible() && bearing->IsWindowVisible(); }, 30))
        << "the Range/Bearing row is not shown";
    // What the labels draw: the value with two decimals, then its unit.
    EXPECT_NEAR(std::stod(range->GetText()), large->rangeM - large->radiusM, kNearM) << range->GetText(1);
    EXPECT_NEAR(std::stod(bearing->GetText()), large->bearingDeg, kNearDeg) << bearing->GetText(1);
    progtest::Close(app, loop);
}

} // namespace
