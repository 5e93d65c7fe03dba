// The operator's road on the demo. Two live lumsim heads whose scenes move; "COM ports" switched on in the
// configuration page; "Serial Setup" PC ports with the "PQVXTAR" and "PQVXSTA" encoders on COM numbers the
// machine's table maps to ptys; auto logging from the first image. Online, the engine's target reports and
// its status reach the ptys whole; a right click on the first head's large object in the plan view follows
// it under one id, and held still it is reported where lumsim has it. A fresh Lumaro given the recording
// replays the live images in order; paused on the image of the click and clicked at the same point, it
// sends the same reports.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/application/tests/ProgramRun.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/workspace/Wksp.h"
#include "comms/decoders/CommsRegistry.h"
#include "comms/decoders/Decode.h"
#include "comms/ports/SPort.h"
#include "comms/windows/SComm.h"
#include "core/base/Oru.h"
#include "core/base/PlayInf.h"
#include "core/controls/OruWnd.h"
#include "core/math/ML.h"
#include "data/TgtImg.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Placement.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/SettingsStore.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/view/TskWnd.h"
#include "task/view/TskWndGeom.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::Across;
using progtest::BeamWidthDeg;
using progtest::ClearLargeObject;
using progtest::Close;
using progtest::FirstLog;
using progtest::HoldClearLargeObject;
using progtest::LoopUntil;
using progtest::SaveArgs;
using progtest::Sentence;
using progtest::Wire;

// Live scenes without speckle: Click + Track floods the picture itself, and a clean rim is where lumsim
// says the object's edge is.
std::vector<std::string> SceneArgs(const char*)
{
    return {"--scene", "live", "--noise", "0", "--seed", "11"};
}

// The brightest cell of an image within three cells of a cell.
uint8_t PeakAround(const CTgtImg& img, int line, int beam)
{
    uint8_t peak = 0;
    for (int l = std::max(line - 3, 0); l <= line + 3 && l < int(img.m_nRngs); ++l)
        for (int b = std::max(beam - 3, 0); b <= beam + 3 && b < int(img.m_nBrgs); ++b)
            peak = std::max(peak, img.m_pData[size_t(l) * img.m_nBrgs + size_t(b)]);
    return peak;
}

// The first report of the followed object and those after it: reports of the images before the click may
// still be on their way when it is selected.
std::vector<Sentence> ReportsOf(const Wire& wire, const std::string& id)
{
    std::vector<Sentence> out;
    for (const Sentence& s : wire.lines)
        if (!out.empty() || (s.fields.size() == 7 && s.fields[3] == id))
            out.push_back(s);
    return out;
}

// The first head's image on which the engine took the operator's click: heard after each image's
// detection, as the first whose handling left the click handled.
class ClickWatch : public COruWnd {
public:
    explicit ClickWatch(const CTskLumaro& lum) : m_lum(lum)
    {
        m_name = "Click Watch";
        m_noSave = 1;
        s_dataRx.AddTail(this);
    }
    ~ClickWatch() override { Unlink(); }
    ClickWatch(const ClickWatch&) = delete;
    ClickWatch& operator=(const ClickWatch&) = delete;

    void OnDataMsg(int id, void* p) override
    {
        const auto* img = static_cast<const CTgtImg*>(p);
        const CLumMD* md = CLumMD::Of(m_lum);
        if (id != ORUMSG_IMAGE || !img || img->m_tgtRec.m_slot != 1 || !md)
            return;
        const bool handled = !m_lum.m_vSelPt.IsZero() && md->m_vPrevSelPt == m_lum.m_vSelPt;
        std::lock_guard<std::mutex> hold(m_lock);
        if (handled && !m_took)
            m_took = TrailImage::Of(*img);
    }
    std::optional<TrailImage> Took() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_took;
    }

private:
    const CTskLumaro& m_lum;
    mutable std::mutex m_lock;
    std::optional<TrailImage> m_took;
};

// The operator's road, live and then through the recording: two lumsim heads and "Lumaro --demo" in a
// scratch tree whose machine "COM Ports" table leads two COM numbers to ptys, as an installer maps them.
class LumaroRoad : public progtest::OperatorRoad {
protected:
    void Live();
    void Replay();

    // The windows of the program under way.
    struct Windows {
        CTskLumaro* lum = nullptr;
        CSComm* comm = nullptr;
        CTskWnd* view = nullptr;
        CToFileRdr* reader = nullptr;
        CToLogger* logger = nullptr;
    };
    static Windows Find();
    void GoOnline(CLumaro& app, COruLoop& loop, const Windows& w);
    void ExpectTargetReports(COruLoop& loop, const Windows& w);
    void ExpectStatusOnceASecond(COruLoop& loop);
    void ClickAndFollow(COruLoop& loop, const Windows& w, CLumSimClient& five);
    void ExpectReportedWhereLumsimHasIt(COruLoop& loop, const Windows& w, CLumSimClient& five);

    // What the live half leaves the replay: the images the task took that the recording holds, where the
    // operator clicked and the image the engine took the click on, the followed object's id and reports.
    std::vector<TrailImage> recorded;
    TrailImage tookClick;
    CV3 clickedAt;
    std::string followedId;
    std::vector<Sentence> liveReports;
    int pickedIndex = -1; // lumsim's index of the object clicked
};

LumaroRoad::Windows LumaroRoad::Find()
{
    Windows w;
    w.lum = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    w.comm = dynamic_cast<CSComm*>(COruWnd::GetWnd("Serial Setup"));
    w.view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    w.reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    w.logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
    return w;
}

// "COM ports" on the configuration page shows "Serial Setup", whose ports then follow going online; the
// operator's PC ports carry the target sentences and the status sentence. Auto logging records from the
// first image, unpacked: packing drops the faint pixels below its threshold.
void LumaroRoad::GoOnline(CLumaro& app, COruLoop& loop, const Windows& w)
{
    ASSERT_NO_FATAL_FAILURE(progtest::OpenOperatorPorts(*w.comm, kCom, kStatusCom));
    w.lum->AutoLogging = 1;
    w.logger->m_imgA.m_rleThresh = 0;

    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, 30))
        << "the heads did not answer";
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.comm->CommsEnabled(); }, 30))
        << "the PC ports were not enabled online";
    ASSERT_TRUE(w.comm->PcPort(0)->IsOpen());
    ASSERT_EQ(w.logger->m_logInf.m_logging, 1) << "going online did not start the recording";
    EXPECT_EQ(CLumMD::Of(*w.lum)->MD_Enable, 1) << "Detect Movement is on in the demo";
}

// Movement detection finds the scene's moving objects once its average has settled, and its reports reach
// the pty whole, each with a checksum that holds.
void LumaroRoad::ExpectTargetReports(COruLoop& loop, const Windows& w)
{
    const CLumMD& md = *CLumMD::Of(*w.lum);
    const auto found = [&] {
        for (const CLumTgtPtr& t : md.m_tgtList)
            if (t && t->m_nSonar >= 1 && t->m_nSonar <= 2 && w.lum->m_pings[t->m_nSonar - 1].m_pCurImg)
                return true;
        return false;
    };
    ASSERT_TRUE(LoopUntil(loop, found, 120)) << "no moving object found in the live scene";
    const auto reported = [&] {
        wire.Drain();
        return wire.Count("PQVXTAR") >= 10;
    };
    EXPECT_TRUE(LoopUntil(loop, reported, 120)) << wire.Count("PQVXTAR") << " target sentences; " << md.m_tgtList.size()
                                                << " targets, " << wire.lines.size() << " lines";
    for (const Sentence& s : wire.lines) {
        SCOPED_TRACE(s.text);
        EXPECT_TRUE(s.checksumHolds);
        ASSERT_FALSE(s.fields.empty());
        EXPECT_EQ(s.fields[0], "PQVXTAR") << "only target sentences leave a PQVXTAR port";
        ASSERT_EQ(s.fields.size(), 7u) << "talker, date, time, id, range, bearing and the empty last field";
        EXPECT_GT(std::stod(s.fields[4]), 0.0) << "a range ahead of the head";
        EXPECT_LE(std::abs(std::stod(s.fields[5])), 65.0) << "a bearing inside the fan";
    }
}

// The status sentence, about once a second while detection is on: whole, with a checksum that holds,
// online, and never more often than the seconds that passed.
void LumaroRoad::ExpectStatusOnceASecond(COruLoop& loop)
{
    const double from = Sys::MonotonicSeconds();
    status.Drain();
    const size_t before = status.lines.size();
    EXPECT_TRUE(LoopUntil(
        loop,
        [&] {
            status.Drain();
            return status.Count("PQVXSTA") >= before + 3;
        },
        60))
        << status.Count("PQVXSTA") << " status sentences";
    EXPECT_LE(double(status.lines.size() - before), Sys::MonotonicSeconds() - from + 2.0);
    for (const Sentence& s : status.lines) {
        SCOPED_TRACE(s.text);
        EXPECT_TRUE(s.checksumHolds);
        ASSERT_EQ(s.fields.size(), 6u) << "talker, alarm, online, date, time and the empty last field";
        EXPECT_EQ(s.fields[0], "PQVXSTA");
        EXPECT_EQ(s.fields[2], "1") << "online";
        EXPECT_EQ(s.fields[3].size(), 8u);
        EXPECT_EQ(s.fields[4].size(), 6u);
    }
}

// Click + Track: the operator picks the first head's large slow object with a right click in "Plan View";
// from its head's next image on the engine follows that one alone and reports it under one id, where lumsim
// has it while its scene is held, and on as it moves. The switch
// from movement detection comes a second ahead: an id is the second the target was first seen and a count
// within that second, which a replay that starts in Click + Track must count alike.
void LumaroRoad::ClickAndFollow(COruLoop& loop, const Windows& w, CLumSimClient& five)
{
    CLumMD& md = *CLumMD::Of(*w.lum);
    md.MD_TrackingMode = 0;
    md.OnTrackingModeChange();
    ASSERT_TRUE(md.ClickTrack());
    const double switched = md.m_dPrevTime;
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return md.m_dPrevTime > switched + 1.5; }, 60))
        << "no images after the switch";
    // The scene held still while the operator clicks, so that the object is where lumsim says when the
    // engine takes the click.
    const std::optional<SceneTruthLine> large = HoldClearLargeObject(loop, five, [&] { return md.m_dPrevTime; });
    ASSERT_TRUE(large) << "the large object never stood clear of the others in the first head's fan";
    ASSERT_GE(large->radiusM, 0.3) << "the largest target in the first head's fan is a small one";
    pickedIndex = large->index;
    // Where the view draws that point of its head.
    CTgtImg& shown = *w.lum->m_pings[0].m_pCurImg;
    const double bearing = -large->bearingDeg * ML::d2r; // the view's bearings grow to port
    CV3 p;
    w.view->TransformRangeBearingToXY(large->rangeM, bearing, 0, w.view->ImageMirrored(0), p);
    CRect client;
    w.view->GetClientRect(&client);
    const CPoint px = TwGeom::WorldToPixel(w.view->m_view, client.right, client.bottom, p);

    // Click + Track floods the picture itself, not its movement: the operator raises the thresholds from
    // the movement image's to between the seabed and the object's echo, flooding down to its rim.
    int line = -1, beam = -1;
    const auto [across, ahead] = Across(*large);
    md.CartesianToPolar(&shown, across, ahead, &shown, line, beam);
    const uint8_t peak = PeakAround(shown, line, beam);
    ASSERT_GT(peak, 40) << "no echo at line " << line << ", beam " << beam;
    md.MD_DetThresh = uint8_t(peak * 6 / 10);
    md.MD_FldThresh = uint8_t(peak * 35 / 100);
    clickedAt = w.view->GetScanPt(px);
    Gui::Synth::Click(w.view, px, Gui::Synth::Right);
    EXPECT_EQ(w.lum->m_selSonar, 1) << "the click missed the first head's fan at " << px.x << "," << px.y;

    const auto selected = [&]() -> CLumTgtPtr {
        for (const CLumTgtPtr& t : md.m_tgtList)
            if (t && t->m_nType == TGT_SELECTED && t->m_bSelected)
                return t;
        return nullptr;
    };
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return bool(selected()); }, 60))
        << "the click at " << px.x << "," << px.y << " selected nothing; " << md.m_tgtList.size() << " targets";
    EXPECT_EQ(selected()->m_nSonar, 1u);
    followedId = std::to_string(selected()->m_nID);
    ASSERT_NO_FATAL_FAILURE(ExpectReportedWhereLumsimHasIt(loop, w, five));

    // Let go, the object moves on and the engine follows it under the same id.
    ASSERT_TRUE(five.Cmd("hold 0"));
    const size_t released = ReportsOf(wire, followedId).size();
    const auto tenReports = [&] {
        wire.Drain();
        return ReportsOf(wire, followedId).size() >= released + 10;
    };
    ASSERT_TRUE(LoopUntil(loop, tenReports, 120))
        << ReportsOf(wire, followedId).size() << " reports of the followed object";
    for (const Sentence& s : ReportsOf(wire, followedId)) {
        SCOPED_TRACE(s.text);
        ASSERT_EQ(s.fields.size(), 7u);
        EXPECT_EQ(s.fields[3], followedId) << "one steady id for the followed object";
    }
}

// Held still, the followed object is reported where lumsim has it: the range within a few lines of its near
// edge, the bearing within a beam and a half of its middle.
void LumaroRoad::ExpectReportedWhereLumsimHasIt(COruLoop& loop, const Windows& w, CLumSimClient& five)
{
    // On a busy machine the images of pings drawn before the hold may still be on their way: the reports
    // have settled once a dozen in a row, two follow-ups of the box at least, say the same.
    constexpr size_t kSettled = 12;
    const auto settledNow = [&] {
        wire.Drain();
        const std::vector<Sentence> r = ReportsOf(wire, followedId);
        if (r.size() < kSettled)
            return false;
        for (size_t i = r.size() - kSettled; i + 1 < r.size(); ++i)
            if (r[i].fields.size() != 7 || r[i].fields[4] != r.back().fields[4] || r[i].fields[5] != r.back().fields[5])
                return false;
        return true;
    };
    ASSERT_TRUE(LoopUntil(loop, settledNow, 120))
        << "reports of the clicked object: " << ReportsOf(wire, followedId).size();
    const Sentence settled = ReportsOf(wire, followedId).back();
    ASSERT_EQ(settled.fields.size(), 7u);
    EXPECT_EQ(settled.fields[3], followedId);
    const double range = std::stod(settled.fields[4]), bearing = std::stod(settled.fields[5]);
    const std::vector<SceneTruthLine> truth = five.Truth();
    ASSERT_GT(truth.size(), size_t(pickedIndex)) << "lumsim told nothing of its scene";
    const SceneTruthLine& object = truth[size_t(pickedIndex)];
    const CPing& ping = *w.lum->m_pings[0].m_pCurImg->Ping();
    const double line = ping.GetImgRLM(1), beam = BeamWidthDeg(ping, bearing);
    SCOPED_TRACE(::testing::Message() << "reported " << range << " m at " << bearing << "°; lumsim's object of radius "
                                      << object.radiusM << " m at " << object.rangeM << " m, " << object.bearingDeg
                                      << "°; a line " << line << " m, a beam " << beam << "°");
    std::printf("the followed object: reported %.3f m at %.3f°, lumsim's near edge at %.3f m, middle at %.3f°\n", range,
                bearing, object.rangeM - object.radiusM, object.bearingDeg);
    // The front range is the start of the object's first cell; an echo the object touches, of the seabed or
    // of a rock, may grow a line or two with it.
    EXPECT_LE(std::abs(range - (object.rangeM - object.radiusM)), 3 * line) << "not at the object's near edge";
    // Its bearing is the mean of its first and last beams', each of which holds the object's edge somewhere
    // within it, and the beams widen away from the axis: a beam and a half.
    EXPECT_LE(std::abs(bearing - object.bearingDeg), 1.5 * beam);
}

void LumaroRoad::Live()
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    const Windows w = Find();
    ASSERT_TRUE(w.lum && w.comm && w.view && w.reader && w.logger && CLumMD::Of(*w.lum));
    ImageTrail trail(*w.lum);
    ClickWatch watch(*w.lum);
    COruLoop loop(*io);
    ASSERT_NO_FATAL_FAILURE(GoOnline(app, loop, w));
    ASSERT_NO_FATAL_FAILURE(ExpectTargetReports(loop, w));
    ASSERT_NO_FATAL_FAILURE(ExpectStatusOnceASecond(loop));
    ASSERT_NO_FATAL_FAILURE(ClickAndFollow(loop, w, heads.five));

    w.reader->m_recording = 0;
    w.reader->OnRec();
    wire.Drain();
    liveReports = ReportsOf(wire, followedId);
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return w.logger->m_logInf.m_logging == 0; }, 20))
        << "the recording did not end";
    ASSERT_TRUE(watch.Took()) << "no image took the click";
    tookClick = *watch.Took();
    const std::vector<TrailImage> live = trail.Images();
    const size_t held = std::min<size_t>(live.size(), size_t(std::max(0, int(w.logger->m_logInf.m_dataRecs))));
    recorded.assign(live.begin(), live.begin() + ptrdiff_t(held));
    Close(app, loop);
}

// A fresh Lumaro given the recording replays the live images in order, with their times, ping numbers and
// pixels; paused on the image shown at the live click and clicked at the same point, it sends the same
// reports of the followed object from the next image on.
void LumaroRoad::Replay()
{
    const std::string log = FirstLog(run.Dir() / "data");
    ASSERT_FALSE(log.empty()) << "no recording under " << run.Dir();
    ASSERT_TRUE(std::find(recorded.begin(), recorded.end(), tookClick) != recorded.end())
        << "the recording does not hold the image that took the click";
    SaveArgs({"Lumaro", log});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    const Windows w = Find();
    ASSERT_TRUE(w.lum && w.comm && w.view && w.reader && CLumMD::Of(*w.lum));
    EXPECT_TRUE(CLumMD::Of(*w.lum)->ClickTrack()) << "the live session left Click + Track";
    // However slowly the machine draws, no image is passed over.
    w.lum->m_bReplayAllFrames = 1;
    ImageTrail trail(*w.lum);
    COruLoop loop(*io);
    const auto ended = [&] {
        return w.reader->m_playInf.m_flag == CPlayInf::kFileFault ||
               (trail.Count() > 0 && w.reader->State() == kPlayerStopped);
    };
    ASSERT_TRUE(LoopUntil(loop, ended, 300)) << "the replay did not end: " << trail.Count() << " images";
    EXPECT_EQ(TrailDifference(trail.Images(), recorded), "");

    // The operator's PC port sends offline too once comms are switched on.
    w.comm->m_commsEnabled = 1;
    w.comm->OnEnableBtn();
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.comm->CommsEnabled(); }, 30))
        << "the PC ports were not enabled";
    // The image shown when the live click came: the one the task took just before the click's image.
    const auto took = std::find(recorded.begin(), recorded.end(), tookClick);
    ASSERT_TRUE(took != recorded.begin());
    ASSERT_EQ(PauseOn(*w.reader, *w.lum, loop, *(took - 1)), "");
    CRect client;
    w.view->GetClientRect(&client);
    Gui::Synth::Click(w.view, TwGeom::WorldToPixel(w.view->m_view, client.right, client.bottom, clickedAt),
                      Gui::Synth::Right);
    EXPECT_EQ(w.lum->m_selSonar, 1);
    wire.Drain();
    wire.lines.clear();
    // Record by record, as the operator steps on from the paused image: the engine takes the click on the
    // same image as live and sends the same reports of the followed object, as far as the recording goes.
    const auto allOf = [&] {
        wire.Drain();
        if (w.reader->Rec() >= int(w.reader->GetSize()))
            return true;
        w.reader->OnFwd();
        int code = 0;
        for (int pass = 0; pass < 3; ++pass)
            loop.Pass(code);
        return false;
    };
    EXPECT_TRUE(LoopUntil(loop, allOf, 120))
        << "the replay did not reach its end: " << w.reader->Rec() << " of " << w.reader->GetSize();
    const std::vector<Sentence> again = ReportsOf(wire, followedId);
    EXPECT_GE(again.size(), 10u) << "reports of the followed object in the replay";
    for (size_t i = 0; i < std::min(again.size(), liveReports.size()); ++i)
        EXPECT_EQ(again[i].text, liveReports[i].text) << "report " << i;
    Close(app, loop);
}

TEST_F(LumaroRoad, TheOperatorsRoadFromTwoLiveHeadsToThePcPortAndThroughTheRecording)
{
    ASSERT_NO_FATAL_FAILURE(Live());
    ASSERT_NO_FATAL_FAILURE(Replay());
}

} // namespace
