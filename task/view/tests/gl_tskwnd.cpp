// The sonar image window on screen under Xvfb: what an image message changes (sound velocity, its source
// and its alarm, proximity indicator, replay time), the capture key, a view without a task and the warning banner.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/controls/OruGfx.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/view/TskWnd.h"

namespace {

constexpr int kW = 600, kH = 400;

class ViewTask : public CTask {
public:
    ViewTask()
    {
        COruWnd::m_name = "Lumaro";
        TaskID = 3;
        NPings = 1;
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
    int GetWarning() override { return warning; }
    int warning = 0;
};

struct Window : CTskWnd {
    void Open(const char* options, bool show = true)
    {
        ParseOptions(options);
        SetupCtrls();
        CreateEx(0, Oru::wndClass.c_str(), "Sonar", WS_OVERLAPPED | (show ? WS_VISIBLE : 0),
                 CRect(30, 30, 30 + kW, 30 + kH), nullptr, 0);
        TestGL::Pump();
    }
    bool Capture(CImage& img, int w = 300, int h = 200)
    {
        InitBuffer(nullptr, w, h);
        Gui::DoneCurrent();
        return img.Create(w, h, 32) && CaptureBuffer(img);
    }
};

// A window on the info list counting one id.
struct Count : COruWnd {
    explicit Count(int which) : id(which) { s_infoRx.AddTail(this); }
    ~Count() override { Unlink(); }
    void OnInfoMsg(int i, void*) override { n += i == id; }
    int id, n = 0;
};

bool Near(COLORREF a, COLORREF b, int tol = 3)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol)
            return false;
    return true;
}

} // namespace

TEST(TskWndGL, AnExternalSoundVelocityMissingOrOlderThanThirtySecondsRaisesTheAlarmOncePerSpell)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    CSpdSnd sos;
    sos.m_name = "Probe";
    sos.m_useManual = 0;
    sos.m_live = 1;
    task.m_spdSnd = &sos;
    Window w;
    w.Open(", Task = Lumaro");
    const double t = 1.0e9;
    constexpr double kNone = -1.0;
    struct Case {
        double age;       // seconds between the last sound velocity and the image; kNone: none yet
        bool stale;       // shown red
        const char* said; // the alarm raised by this image; "" for a clear, nullptr for no report
    };
    // Images come in the order of the table: a spell of staleness is said at its start and cleared
    // at its end, whatever the number of images in it.
    const Case cases[] = {
        {0.0, false, nullptr},
        {30.0, false, nullptr},
        {30.1, true, "External SOS - Timeout: Last: 999999969.900000, Current: 1000000000.000000, Diff: 30.100000"},
        {40.0, true, nullptr},
        {-30.1, true, nullptr},
        {5.0, false, ""},
        {3.0, false, nullptr},
        {kNone, true, "External SOS - Timeout: no sound speed received from \"Probe\""},
        {kNone, true, nullptr},
        {0.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        sos.m_tmSos = c.age == kNone ? 0.0 : t - c.age;
        CTgtImg img;
        img.m_tgtRec.m_taskId = 3;
        img.m_tgtRec.m_tm = t;
        TestGL::ReportTap reports;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        const auto said = reports.Alarms(TaskAlarm::kExternalSosTimeout);
        ASSERT_EQ(said.size(), c.said ? 1u : 0u);
        if (c.said) {
            EXPECT_EQ(said[0].text, c.said);
            EXPECT_EQ(said[0].state, *c.said ? 2 : -1);
        }
        EXPECT_EQ(w.m_svLabel, "External Sound Velocity");
        EXPECT_EQ(w.m_svValueCtrl->m_style.textCol, c.stale ? 0x0000FFu : 0x00FF00u);
    }
    // A manual value is fixed: grey, and its age does not matter.
    sos.m_useManual = 1;
    sos.m_tmSos = 0.0;
    CTgtImg img;
    img.m_tgtRec.m_taskId = 3;
    img.m_tgtRec.m_tm = t;
    TestGL::ReportTap reports;
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
    EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kExternalSosTimeout), 0);
    EXPECT_EQ(w.m_svLabel, "Fixed Sound Velocity");
    EXPECT_EQ(w.m_svValueCtrl->m_style.textCol, 0x999999u);
    task.m_spdSnd = nullptr;
}

// Two views of one task share the alarm's one line: said once while either finds the value stale. A view that
// goes, or hides (its page changed), leaves the line to the view that stays, whose fresh value clears it.
TEST(TskWndGL, AViewThatGoesOrHidesLeavesTheSoundSpeedAlarmToTheViewThatStays)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    CSpdSnd sos;
    sos.m_useManual = 0;
    sos.m_live = 1;
    task.m_spdSnd = &sos;
    const double t = 1.0e9;
    // The alarm's reports for one image whose sound speed is age seconds old.
    const auto image = [&](double age) {
        sos.m_tmSos = t - age;
        CTgtImg img;
        img.m_tgtRec.m_taskId = 3;
        img.m_tgtRec.m_tm = t;
        TestGL::ReportTap reports;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        return reports.Alarms(TaskAlarm::kExternalSosTimeout);
    };
    Window stays;
    stays.Open(", Task = Lumaro");
    for (const bool destroyed : {true, false}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "hidden");
        auto goes = std::make_unique<Window>();
        goes->Open(", Task = Lumaro");
        auto said = image(60.0);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].state, 2);
        EXPECT_TRUE(image(60.0).empty());
        if (destroyed)
            goes.reset();
        else
            goes->ShowWindow(SW_HIDE);
        TestGL::Pump();
        COruWnd::Poll(t);
        said = image(1.0);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].state, AlarmState::kClear);
        EXPECT_TRUE(image(1.0).empty());
        EXPECT_EQ(stays.m_svValueCtrl->m_style.textCol, 0x00FF00u);
    }
    task.m_spdSnd = nullptr;
}

TEST(TskWndGL, EachImageShowsTheSoundVelocitySourceItsPingCarries)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    CSpdSnd sos; // manual: were the image's own source ignored, every case would read fixed
    sos.m_useManual = 1;
    task.m_spdSnd = &sos;
    Window w;
    w.Open(", Task = Lumaro");
    const double t = 1.0e9;
    struct Case {
        int16_t source;
        const char* label;
        uint32_t colour;
    };
    // An external value 5 s old is fresh; an unknown source reads the task's (manual here).
    const Case cases[] = {{PingSosSource::kFixed, "Fixed Sound Velocity", 0x999999u},
                          {PingSosSource::kMeasured, "Measured Sound Velocity", 0x00FF00u},
                          {PingSosSource::kExternal, "External Sound Velocity", 0x00FF00u},
                          {7, "Sound Velocity", 0x0000FFu},
                          {PingSosSource::kUnknown, "Fixed Sound Velocity", 0x999999u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        sos.m_tmSos = t - 5.0;
        CTgtImg img;
        img.m_tgtRec.m_taskId = 3;
        img.m_tgtRec.m_tm = t;
        img.Ping()->SosSource = c.source;
        TestGL::ReportTap reports;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        EXPECT_EQ(w.m_svLabel, c.label);
        EXPECT_EQ(w.m_svValueCtrl->m_style.textCol, c.colour);
        EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kExternalSosTimeout), 0);
    }
    // Only an external value is judged by its age: a measured one of any age stays green.
    sos.m_tmSos = 0.0;
    for (int16_t source : {PingSosSource::kMeasured, PingSosSource::kExternal}) {
        CTgtImg img;
        img.m_tgtRec.m_taskId = 3;
        img.m_tgtRec.m_tm = t;
        img.Ping()->SosSource = source;
        TestGL::ReportTap reports;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        const bool external = source == PingSosSource::kExternal;
        EXPECT_EQ(reports.Count(Oru::ReportKind::Alarm, TaskAlarm::kExternalSosTimeout), external ? 1 : 0);
        EXPECT_EQ(w.m_svValueCtrl->m_style.textCol, external ? 0x0000FFu : 0x00FF00u);
    }
    task.m_spdSnd = nullptr;
}

TEST(TskWndGL, ImagesOfOtherTasksAndImagesInCaptureModeChangeNothing)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    task.m_sAlarmText = "Target";
    Window w;
    w.Open(", Task = Lumaro");
    CTgtImg other;
    other.m_tgtRec.m_taskId = 4;
    COruWnd::DataMsg(ORUMSG_IMAGE, &other);
    EXPECT_FALSE(w.m_proximityCtrl->m_flags & ECF_SHOWN);
    CTgtImg mine;
    mine.m_tgtRec.m_taskId = 3;
    w.m_passive = 1;
    COruWnd::DataMsg(ORUMSG_IMAGE, &mine);
    EXPECT_FALSE(w.m_proximityCtrl->m_flags & ECF_SHOWN);
    w.m_passive = 0;
    COruWnd::DataMsg(ORUMSG_IMAGE, &mine);
    EXPECT_TRUE(w.m_proximityCtrl->m_flags & ECF_SHOWN);
}

TEST(TskWndGL, ProximityIndicatorShowsTheAlarmTextYellowForACollision)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    Window w;
    w.Open(", Task = Lumaro");
    struct Case {
        const char* text;
        bool shown;
        CBrush* brush;
        uint32_t textCol;
    };
    const Case cases[] = {{"Collision Alert", true, &Oru::yellowB, 0x000000},
                          {"Proximity Alert", true, &Oru::redB, 0xFFFFFF},
                          {"", false, &Oru::redB, 0xFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        task.m_sAlarmText = c.text;
        CTgtImg img;
        img.m_tgtRec.m_taskId = 3;
        COruWnd::DataMsg(ORUMSG_IMAGE, &img);
        EXPECT_EQ(bool(w.m_proximityCtrl->m_flags & ECF_SHOWN), c.shown);
        EXPECT_EQ(w.m_proximityCtrl->m_style.brush, c.brush);
        EXPECT_EQ(w.m_proximityCtrl->m_style.textCol, c.textCol);
    }
}

TEST(TskWndGL, ReplayedImagesPutTheirTimeOnThePlayingLineAndForceGainAssistWithoutLineGains)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    task.m_ping.GainAssist = 0;
    Window w;
    w.Open(", Task = Lumaro");
    w.m_statusText = "Playing \"run.ecd\" ";
    CTgtImg img;
    img.m_tgtRec.m_taskId = 3;
    img.m_tgtRec.m_tm = 631152000.0 + 86400.0;
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
    EXPECT_EQ(w.m_statusText, "Playing \"run.ecd\" Tx Time (UTC): Sunday, January 2, 2000 00:00:00");
    EXPECT_EQ(task.m_ping.GainAssist, 0);
    // The same time is not added twice; a later one replaces it.
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
    img.m_tgtRec.m_tm += 1.0;
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
    EXPECT_EQ(w.m_statusText, "Playing \"run.ecd\" Tx Time (UTC): Sunday, January 2, 2000 00:00:01");

    // An image whose per-line gains were left out of the log is drawn assisted.
    img.m_nLXSize = 400;
    COruWnd::DataMsg(ORUMSG_IMAGE, &img);
    img.m_nLXSize = 0;
    EXPECT_EQ(task.m_ping.GainAssist, 1);
    EXPECT_EQ(w.m_gainAssistCtrl->m_tip, "Gain Assist is always ON when replaying this log file");
}

TEST(TskWndGL, CtrlFAsksForACaptureAndFAloneDoesNot)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    Window w;
    w.Open(", Task = Lumaro");
    Count captures(ORUMSG_CAPTURE);
    Gui::Synth::Key(&w, 'F');
    TestGL::Pump();
    EXPECT_EQ(captures.n, 0);
    Gui::Synth::Key(&w, 'F', false, true);
    TestGL::Pump();
    EXPECT_EQ(captures.n, 1);
}

TEST(TskWndGL, APanelInAWiderWindowKeepsItsIndicatorsAtTheRightEdge)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    Window w;
    w.Open(", Task = Lumaro");
    w.MoveWindow(CRect(30, 30, 30 + 1000, 30 + 600), true);
    TestGL::Pump();
    CRect client;
    w.GetClientRect(&client);
    ASSERT_EQ(client.Width(), 1000);
    auto placed = [&w](CECtrl* c) {
        CRect r;
        c->GetWindowRect(&r);
        w.ScreenToClient(&r);
        return r;
    };
    // Designed 2 pixels from the right of a 600-pixel frame, and the status line 5 from each side.
    EXPECT_EQ(placed(w.m_svLabelCtrl).right, client.right - 2);
    EXPECT_EQ(placed(w.m_statusCtrl).left, 5);
    EXPECT_EQ(placed(w.m_statusCtrl).right, client.right - 5);
    EXPECT_EQ(placed(w.m_statusCtrl).bottom, client.bottom - 1);
}

TEST(TskWndGL, AViewWithoutATaskShowsOnlyTheBackground)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Open(", Task = Nobody");
    EXPECT_TRUE(w.ctrls.empty());
    CImage img;
    ASSERT_TRUE(w.Capture(img));
    for (int y = 0; y < img.GetHeight(); y += 13)
        for (int x = 0; x < img.GetWidth(); x += 17)
            ASSERT_TRUE(Near(img.GetPixel(x, y), Oru::back)) << x << "," << y;
}

TEST(TskWndGL, AnOfflineSonarIsAnnouncedByARedBannerInTheMiddleOfTheView)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    task.warning = CTskWnd::WARN_OFFLINE;
    Window w;
    w.Open(", Task = Lumaro");
    w.DrawGrid = 0;
    CImage before;
    ASSERT_TRUE(w.Capture(before));
    w.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
    w.OnPoll(100.0);
    EXPECT_EQ(w.m_warning, CTskWnd::WARN_OFFLINE);
    CImage after;
    ASSERT_TRUE(w.Capture(after));
    // The banner's red at half strength over the view's centre; the corners keep the background.
    int redder = 0, total = 0;
    for (int y = after.GetHeight() / 2 - 20; y <= after.GetHeight() / 2 + 20; y += 5)
        for (int x = after.GetWidth() / 2 - 60; x <= after.GetWidth() / 2 + 60; x += 10) {
            ++total;
            redder += int(after.GetPixel(x, y) & 0xFF) > int(before.GetPixel(x, y) & 0xFF) + 40;
        }
    EXPECT_GT(redder, total / 2);
    EXPECT_TRUE(Near(after.GetPixel(1, 1), before.GetPixel(1, 1)));
}

TEST(TskWndGL, ACaptureViewDrawsItsFanOffScreenWithoutBeingShownAndIgnoresImages)
{
    SKIP_WITHOUT_GL();
    ViewTask task;
    task.m_sAlarmText = "Target";
    Window w;
    w.m_passive = 1; // as the log reader makes its "Capture Window"
    w.Open(", Task = Lumaro", false);
    EXPECT_FALSE(w.IsWindowVisible());
    CImage img;
    ASSERT_TRUE(w.Capture(img, 874, 500));
    // The fan of the one slot is filled black in the middle of the picture (most probes miss its grid
    // lines), on the background.
    int black = 0;
    for (int y = 260; y <= 340; y += 20)
        for (int x = 380; x <= 500; x += 30)
            black += Near(img.GetPixel(x, y), 0x000000, 8);
    EXPECT_GT(black, 15);
    EXPECT_TRUE(Near(img.GetPixel(2, 2), Oru::back));
    CTgtImg mine;
    mine.m_tgtRec.m_taskId = 3;
    COruWnd::DataMsg(ORUMSG_IMAGE, &mine);
    EXPECT_FALSE(w.m_proximityCtrl->m_flags & ECF_SHOWN);
}
