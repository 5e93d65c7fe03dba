// Click + Track on the demo as its operator meets it: the demo's two live lumsim heads drawing the demo's scene,
// seabed and speckle and all, and the engine's thresholds as the demo leaves them. A right-click handed to Qt as
// the window system hands one over, on the large object the scene places in the first head's fan, selects it:
// its box over the view's picture, its range and bearing on the page, its target sentence on a PC port. A
// right-click in the water short of the seabed tracks nothing, and the message bar says so.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/workspace/Wksp.h"
#include "comms/windows/SComm.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "core/tests/ReportTap.h"
#include "data/TgtImg.h"
#include "platform/gui/Synth.h"
#include "program/Lumaro.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/view/TskWnd.h"
#include "task/view/TskWndGeom.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>
#include <string>
#include <utility>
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
// How near a sentence's range and bearing come to what the page showed at an image: the labels' two decimals.
constexpr double kShownM = 0.011;
constexpr double kShownDeg = 0.011;

// What the page's "Range/Bearing" labels draw at each image the engine finished: it broadcasts the image's time
// once the image's target sentences are made, to every window at once.
class RangeBearingReader : public COruWnd {
public:
    struct Reading {
        double rangeM, bearingDeg;
    };
    RangeBearingReader(const CECtrl& range, const CECtrl& bearing) : m_range(range), m_bearing(bearing)
    {
        m_name = "Range/Bearing Reader";
        m_noSave = 1;
        s_infoRx.AddHead(this);
    }
    ~RangeBearingReader() override { Unlink(); }
    RangeBearingReader(const RangeBearingReader&) = delete;
    RangeBearingReader& operator=(const RangeBearingReader&) = delete;

    void OnInfoMsg(int id, void*) override
    {
        if (id == ORUMSG_PIPE_TIME)
            readings.push_back({std::stod(m_range.GetText()), std::stod(m_bearing.GetText())});
    }
    // Whether a target sentence's range and bearing are what the labels drew at an image.
    bool Showed(const progtest::Sentence& s) const
    {
        const double r = std::stod(s.fields[4]), b = std::stod(s.fields[5]);
        return std::any_of(readings.begin(), readings.end(), [&](const Reading& p) {
            return std::abs(p.rangeM - r) <= kShownM && std::abs(p.bearingDeg - b) <= kShownDeg;
        });
    }

    std::vector<Reading> readings;

private:
    const CECtrl& m_range;
    const CECtrl& m_bearing;
};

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

    // The demo brought online with its PC ports open, in "Click + Track" ("Enable Target Tracking" ticked as the
    // demo has it), once the targets movement detection found have left the list.
    void GoOnlineInClickTrack(CLumaro& app, COruLoop& loop)
    {
        lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
        auto* comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
        ASSERT_TRUE(lum && view && comm && CLumMD::Of(*lum));
        md = CLumMD::Of(*lum);
        ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*comm, kCom, kStatusCom));
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return app.DemoOnline(); }, 30))
            << "the heads did not answer";
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return comm->CommsEnabled(); }, 30))
            << "the PC ports were not enabled online";
        md->MD_TrackingMode = CLumMD::kClickAndTrack;
        md->OnTrackingModeChange();
        ASSERT_TRUE(md->ClickTrack());
        ASSERT_EQ(md->MD_Enable, 1);
        const double switched = md->m_dPrevTime;
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return md->m_dPrevTime > switched + 1.5 && md->m_tgtList.empty(); }, 60))
            << md->m_tgtList.size() << " targets left after the switch";
    }
    // The operator waits for the large object to stand clear of the others and right-clicks on it there; where
    // lumsim had it.
    std::optional<SceneTruthLine> ClickOnTheLargeObject(COruLoop& loop, progtest::DemoHeads& heads)
    {
        const std::optional<SceneTruthLine> large =
            progtest::HoldClearLargeObject(loop, heads.five, [&] { return md->m_dPrevTime; });
        if (!large) {
            ADD_FAILURE() << "the large object never stood clear of the others in the first head's fan";
            return std::nullopt;
        }
        const CPoint onObject = PixelOf(large->rangeM, large->bearingDeg);
        PageRig::ClearBar();
        Gui::Synth::SystemClick(view, onObject, Gui::Synth::Right);
        EXPECT_EQ(lum->m_selSonar, 1) << "the click at " << onObject.x << "," << onObject.y
                                      << " did not reach the first head's fan";
        if (!LoopUntil(
                loop, [&] { return Selected() != nullptr; }, 60)) {
            ADD_FAILURE() << "the click selected nothing; the bar says: " << PageRig::BarText();
            return std::nullopt;
        }
        return large;
    }
    // On the Advanced page, the operator opens "Target Tracking": its "Range/Bearing" value labels.
    std::pair<CECtrl*, CECtrl*> OpenRangeBearing(CLumaro& app, COruLoop& loop)
    {
        progtest::ClickPageTab(app.Wksp()->m_dsp, "Advanced");
        auto* page = dynamic_cast<COruWnd*>(COruWnd::GetWnd("Task"));
        CCtrlCat* tracking = page ? PageRig::Category(*page, "Target Tracking") : nullptr;
        if (!tracking || !tracking->hdrCheck) {
            ADD_FAILURE() << "no category \"Target Tracking\" on the Advanced page";
            return {};
        }
        PageRig::Click(tracking->hdrCheck);
        CECtrl* range = PageLabel(&lum->TgtPosB.x);
        CECtrl* bearing = PageLabel(&lum->TgtPosB.y);
        if (!range || !bearing) {
            ADD_FAILURE() << "no Range/Bearing row on the page";
            return {};
        }
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return range->IsWindowVisible() && bearing->IsWindowVisible(); }, 30))
            << "the Range/Bearing row is not shown";
        return {range, bearing};
    }
    // The target sentences of a target that left the port since the last look, oldest first.
    std::vector<Sentence> SentencesOf(uint32_t id)
    {
        wire.Drain();
        std::vector<Sentence> of;
        for (const Sentence& s : wire.lines)
            if (s.fields.size() == 7 && s.fields[0] == "PQVXTAR" && s.fields[3] == std::to_string(id))
                of.push_back(s);
        wire.lines.clear();
        return of;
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
    COruLoop loop(*io);
    ASSERT_NO_FATAL_FAILURE(GoOnlineInClickTrack(app, loop));

    // In the water a metre from the head, short of the seabed, there is nothing to track: the bar says so.
    PageRig::ClearBar();
    Gui::Synth::SystemClick(view, PixelOf(1.0, 0.0), Gui::Synth::Right);
    EXPECT_TRUE(LoopUntil(
        loop, [] { return PageRig::BarText().find("Nothing tracked") != std::string::npos; }, 60))
        << "the bar says: " << PageRig::BarText();
    EXPECT_EQ(Selected(), nullptr);

    const std::optional<SceneTruthLine> large = ClickOnTheLargeObject(loop, heads);
    ASSERT_TRUE(large);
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
    const auto [range, bearing] = OpenRangeBearing(app, loop);
    ASSERT_TRUE(range && bearing);
    // What the labels draw: the value with two decimals, then its unit.
    EXPECT_NEAR(std::stod(range->GetText()), large->rangeM - large->radiusM, kNearM) << range->GetText(1);
    EXPECT_NEAR(std::stod(bearing->GetText()), large->bearingDeg, kNearDeg) << bearing->GetText(1);
    progtest::Close(app, loop);
}

// The operator right-clicks the demo's large object, lets the scene move on at its own speed and watches
// "Range/Bearing" on the page: the track holds for a minute of the scene's time, the page shows what each of
// the target's sentences says, and when its head falls silent the track's end is said, once.
TEST_F(LumaroClickTrack, AClickedObjectIsHeldForAMinuteWithThePageShowingItsSentencesAndItsEndIsSaid)
{
    progtest::DemoHeads heads(&DemoScene, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    COruLoop loop(*io);
    ASSERT_NO_FATAL_FAILURE(GoOnlineInClickTrack(app, loop));
    ASSERT_TRUE(ClickOnTheLargeObject(loop, heads));
    const uint32_t id = Selected()->m_nID;
    ASSERT_TRUE(heads.five.Cmd("hold 0"));
    const auto [range, bearing] = OpenRangeBearing(app, loop);
    ASSERT_TRUE(range && bearing);
    SentencesOf(id);

    // A minute of the scene's time, every sentence of the target what the page drew at an image.
    RangeBearingReader page(*range, *bearing);
    size_t sentences = 0;
    const double from = md->m_dPrevTime;
    double lastImage = from;
    TestReport::ReportTap tap;
    LoopUntil(
        loop,
        [&] {
            lastImage = md->m_dPrevTime;
            for (const Sentence& s : SentencesOf(id)) {
                ++sentences;
                EXPECT_TRUE(page.Showed(s))
                    << s.text << " was never on the page, of " << page.readings.size() << " images read";
            }
            const CLumTgtPtr t = Selected();
            return !t || t->m_nID != id || lastImage > from + 60.0 || HasFailure();
        },
        600);
    ASSERT_FALSE(HasFailure());
    const CLumTgtPtr held = Selected();
    ASSERT_TRUE(held && held->m_nID == id)
        << "the track ended after " << lastImage - from << " s of the scene; the bar says: " << PageRig::BarText();
    ASSERT_GT(lastImage, from + 60.0) << "the images stopped coming";
    EXPECT_GT(sentences, 60u) << "the port sent too few sentences of the target to compare";
    EXPECT_TRUE(tap.Alarms(Kel4Alarm::kTrackEnded).empty()) << "an end said of a track that went on";

    // The first head stops sending: once the second head's images show it silent for 3 s, the track ends and
    // the message bar says why, once.
    PageRig::ClearBar();
    ASSERT_EQ(::kill(heads.five.Pid(), SIGSTOP), 0);
    const std::string said = "Target " + std::to_string(id) + " no longer tracked: its head has sent no picture";
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return PageRig::BarText().find(said) != std::string::npos; }, 120))
        << "the bar says: " << PageRig::BarText();
    EXPECT_EQ(Selected(), nullptr);
    const double ended = md->m_dPrevTime;
    LoopUntil(
        loop, [&] { return md->m_dPrevTime > ended + 2.0; }, 60);
    EXPECT_EQ(tap.Alarms(Kel4Alarm::kTrackEnded).size(), 1u) << "the end was not said once";
    ::kill(heads.five.Pid(), SIGCONT);
    progtest::Close(app, loop);
}

} // namespace
