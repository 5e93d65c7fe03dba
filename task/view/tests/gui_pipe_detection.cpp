// The pipe-detection display without GL: its messages, states, redraw requests, history, loss test and announcement, and the frame's pure geometry.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/tests/GuiFixture.h"
#include "platform/gui/App.h"
#include "task/view/PipeDetectionWnd.h"

namespace {

using W = CPipeDetectionWnd;

// Sonar image times are seconds since 1980: about 1.4e9 in recent recordings.
constexpr double kT0 = 1.4e9;

// The display with its redraw requests counted instead of painted.
struct Display : CPipeDetectionWnd {
    // Counting instead of painting lets a test tell a message that asks for a new frame from one
    // that just changes members.
    void RequestRedraw() override { ++redraws; }
    // The helpers below pass the address of their own by-value parameter or local, so a payload is
    // valid just for the duration of this call and the handler has to read it before returning.
    void Info(int id, void* p) { COruWnd::InfoMsg(id, p); }
    void InGate(int s) { Info(ORUMSG_PIPE_IN_GATE, &s); }
    void Seen(double t) { Info(ORUMSG_PIPE_SEEN, &t); }
    void Time(double t) { Info(ORUMSG_PIPE_TIME, &t); }
    void Range(float r) { Info(ORUMSG_PIPE_DATA, &r); }
    void HistTime(int n) { Info(ORUMSG_PIPE_HIST_TIME, &n); }
    void Report(double x, double y)
    {
        // The status payload is an array of two vectors: range and bearing first, then the
        // position. The range is derived from x and y, while the bearing is a fixed 5 that the
        // placement test reads back from m_vPipeRngBrg.y.
        CV3 v[2] = {CV3(std::hypot(x, y), 5, 0), CV3(x, y, 0)};
        Info(ORUMSG_PIPE_STATUS, v);
    }
    void Gate(std::vector<CV3> pts)
    {
        // With no points the box stays as constructed, which is how a gate without a vertex looks
        // to the code under test.
        CBoundingBox b;
        for (const CV3& p : pts)
            b.Add(p);
        Info(ORUMSG_PIPE_GATE, &b);
    }
    int redraws = 0;
};

// Every 11106 broadcast, with its payload.
struct Ear : COruWnd {
    // Joining the info list is what makes broadcasts reach this window; the destructor unlinks it
    // so that the list keeps no pointer to a dead listener.
    Ear() { s_infoRx.AddTail(this); }
    ~Ear() override { Unlink(); }
    void OnInfoMsg(int id, void* p) override
    {
        // A missing payload is recorded as -1, so comparing with {1} checks the payload as well as
        // the number of announcements.
        if (id == ORUMSG_PIPE_DRAWN)
            drawn.push_back(p ? *static_cast<int*>(p) : -1);
    }
    std::vector<int> drawn;
};

// Runs every job posted so far: a job of ours posted last runs after them all.
void Settle()
{
    bool done = false;
    Gui::PostToMain([&done] { done = true; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waiting in slices of 50 keeps the loop returning to check both the flag and the 30 s
    // deadline, so a job that never runs fails the test instead of hanging it.
    while (!done && std::chrono::steady_clock::now() < end)
        Gui::App::WaitEvents(50);
    ASSERT_TRUE(done);
}

// Two metres on a side, x from -1 to 1 and y from 0 to 2, so its middle is (0, 1). The expected
// positions, scales and grid limits further down are worked out from these numbers.
const std::vector<CV3> kSquare = {CV3(-1, 0, 0), CV3(1, 0, 0), CV3(1, 2, 0), CV3(-1, 2, 0)};

} // namespace

TEST(PipeDetectionWnd, IsMadeByClassNameWithItsMarginsAndDefaults)
{
    // The object is created through its registered class name, as a caller that knows just the
    // name would do it. The unique_ptr owns it and w is a borrowed, typed view of the same object.
    std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject("CPipeDetectionWnd"));
    auto* w = dynamic_cast<CPipeDetectionWnd*>(obj.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_inset.top, 55);
    EXPECT_EQ(w->m_inset.bottom, 20);
    EXPECT_EQ(w->m_inset.left, 0);
    EXPECT_EQ(w->m_inset.right, 0);
    EXPECT_TRUE(w->m_vStatusCol == CV3(0, 0.07, 0.15));
    EXPECT_TRUE(w->m_vGateMid == CV3(0, 1, 0));
    // The diameter is held in metres, although the size message delivers millimetres.
    EXPECT_DOUBLE_EQ(w->m_dPipeDiam, 0.325);
    EXPECT_EQ(w->m_iHistTime, 30);
    EXPECT_FALSE(w->m_bDrawn);
    // Construction alone must enter the display in the poll, data and info lists; without that
    // neither the loss test in OnPoll nor the pipe messages would reach it.
    for (auto* list : {&COruWnd::s_pollRx, &COruWnd::s_dataRx, &COruWnd::s_infoRx})
        EXPECT_NE(list->Find(w), nullptr);
}

// A redraw only when what is shown changes: the same gate verdict twice paints once.
TEST(PipeDetectionWnd, GateVerdictsColourTheStateAndRedrawOnlyOnChange)
{
    struct Step {
        int id, value;
        int state;
        CV3 col;
        int redraws; // requests so far
    };
    const CV3 green(0, 1, 0), red(1, 0, 0), amber(1, 1, 0);
    // The steps run on one display, so each row depends on the state left by the one before and
    // the redraw column is a running total. Verdict 0 is green, 2 is amber and the other values
    // here are red; a lost message has no payload and shows as state 4.
    const Step steps[] = {
        {ORUMSG_PIPE_IN_GATE, 0, 0, green, 0}, // the state already shown
        {ORUMSG_PIPE_IN_GATE, 2, 2, amber, 1}, {ORUMSG_PIPE_IN_GATE, 2, 2, amber, 1},
        {ORUMSG_PIPE_IN_GATE, 1, 1, red, 2},   {ORUMSG_PIPE_IN_GATE, 5, 5, red, 3},
        {ORUMSG_PIPE_IN_GATE, 9, 9, red, 4}, // unknown: kept as it came, red, no words
        {ORUMSG_PIPE_LOST, 0, 4, red, 5},      {ORUMSG_PIPE_LOST, 0, 4, red, 5},
        {ORUMSG_PIPE_IN_GATE, 0, 0, green, 6},
    };
    Display d;
    for (const Step& s : steps) {
        // The table is const and the payload pointer is not, so the value goes through a local
        // copy.
        int v = s.value;
        d.Info(s.id, s.id == ORUMSG_PIPE_LOST ? nullptr : &v);
        SCOPED_TRACE(testing::Message() << "id " << s.id << " value " << s.value);
        EXPECT_EQ(d.m_iState, s.state);
        EXPECT_EQ(d.m_iPrevState, s.state);
        EXPECT_TRUE(d.m_vStatusCol == s.col);
        EXPECT_EQ(d.redraws, s.redraws);
    }
    EXPECT_EQ(W::StateText(9), nullptr);
    EXPECT_STREQ(W::StateText(4), "Tracking lost");
    EXPECT_STREQ(W::StateText(5), "Excessive Movement");
    EXPECT_STREQ(W::StateText(6), "Tracking lost due to Range change by user");
    EXPECT_EQ(W::StateText(0), nullptr);
}

// The loss test: strictly more than 5 s of image time without a sighting turns the state red quietly.
TEST(PipeDetectionWnd, LossTestFiresOnlyAfterMoreThanFiveSecondsSinceASighting)
{
    struct Case {
        const char* what;
        double seen; // 0: no sighting
        double now;
        bool stoppedWithPayload;
        bool fires;
    };
    // At 1.4e9 neighbouring doubles lie about 2.4e-7 s apart, so 5.0 is represented exactly and
    // 5.01 is clearly past the limit; the boundary rows do not hang on rounding.
    const Case cases[] = {
        {"at exactly 5 s", kT0, kT0 + 5.0, false, false},
        {"just past 5 s", kT0, kT0 + 5.01, false, true},
        {"long after", kT0, kT0 + 600, false, true},
        {"never seen", 0, kT0 + 600, false, false},
        {"seen, then a replay stop", kT0, kT0 + 600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        // Starting from amber makes the two outcomes distinct: 1 means the loss test fired, 2
        // means the verdict was left alone.
        d.InGate(2);
        const int redraws = d.redraws;
        if (c.seen != 0)
            d.Seen(c.seen);
        // A stop with a payload forgets the sighting, so the 600 s that follow are measured from
        // nothing and the state stays at 2. It has to come after Seen to have something to forget.
        if (c.stoppedWithPayload)
            d.Info(ORUMSG_REPLAY_STOPPED, COruWnd::IntPayload(1));
        // The clock for the loss test is the image time from this message, not the argument of
        // OnPoll, which is 0 here. The message just stores the time; the comparison happens in the
        // poll.
        d.Time(c.now);
        d.OnPoll(0);
        EXPECT_EQ(d.m_iState, c.fires ? 1 : 2);
        EXPECT_EQ(d.m_iPrevState, 2) << "the state of the last verdict is kept";
        EXPECT_EQ(d.redraws, redraws);
    }
    // A stop without a payload changes nothing: the next poll still sees the old sighting.
    Display d;
    d.Seen(kT0);
    d.Info(ORUMSG_REPLAY_STOPPED, nullptr);
    EXPECT_DOUBLE_EQ(d.m_dLastSeen, kT0);
    d.Time(kT0 + 6);
    d.OnPoll(0);
    EXPECT_EQ(d.m_iState, 1);
}

TEST(PipeDetectionWnd, HistoryKeepsTheLengthPlusOneAndShortensOnlyAtTheNextReport)
{
    Display d;
    d.Gate(kSquare);
    d.HistTime(3);
    // A length of 3 keeps four records, so of the reports 0 to 5 the last four remain: lateral 0.2
    // to 0.5 with mean 0.35, and clearance 3 to 6 with mean 4.5.
    for (int i = 0; i < 6; ++i)
        d.Report(0.1 * i, 1.0 + i);
    ASSERT_EQ(d.m_history.size(), 4u);
    EXPECT_DOUBLE_EQ(d.m_history.front().pos.x, 0.2);
    EXPECT_NEAR(d.m_dMeanLateral, (0.2 + 0.3 + 0.4 + 0.5) / 4, 1e-12);
    EXPECT_NEAR(d.m_dMeanClearance, (3.0 + 4 + 5 + 6) / 4, 1e-12);

    const int redraws = d.redraws;
    d.HistTime(1);
    EXPECT_EQ(d.redraws, redraws + 1);
    EXPECT_EQ(d.m_history.size(), 4u) << "lowering the time keeps the history until the next report";
    // This report applies the new length of 1: two records stay, the old newest at 0.5 and this
    // one at 0.9, giving a mean of 0.7.
    d.Report(0.9, 7);
    ASSERT_EQ(d.m_history.size(), 2u);
    EXPECT_DOUBLE_EQ(d.m_dMeanLateral, (0.5 + 0.9) / 2);

    // Each record keeps the colour of its report.
    d.InGate(1);
    d.Report(0.0, 1.0);
    EXPECT_TRUE(d.m_history.back().col == CV3(1, 0, 0));
}

// Old records belong to one gate and one run of the data, so a gate message clears them even when
// the gate is identical. A stop without a payload and a pipe size message leave them in place.
TEST(PipeDetectionWnd, GateReplayRestartAndStopEmptyTheHistory)
{
    struct Case {
        const char* what;
        int id;
        void* payload;
        bool empties;
    };
    CBoundingBox gate;
    for (const CV3& p : kSquare)
        gate.Add(p);
    const Case cases[] = {
        {"the same gate again", ORUMSG_PIPE_GATE, &gate, true},
        {"replay restart", ORUMSG_REPLAY_RESTART, nullptr, true},
        {"replay stop with a payload", ORUMSG_REPLAY_STOPPED, COruWnd::IntPayload(1), true},
        {"replay stop without", ORUMSG_REPLAY_STOPPED, nullptr, false},
        {"pipe size", ORUMSG_PIPE_SIZE, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Display d;
        // The gate has to come before the reports, because receiving it empties the history and
        // there would be nothing left for the case to clear.
        d.Info(ORUMSG_PIPE_GATE, &gate);
        d.Report(0.5, 1.5);
        d.Report(0.6, 1.4);
        const int redraws = d.redraws;
        d.Info(c.id, c.payload);
        EXPECT_EQ(d.m_history.empty(), c.empties);
        if (c.id == ORUMSG_PIPE_GATE) {
            EXPECT_EQ(d.redraws, redraws + 1);
        }
    }
}

TEST(PipeDetectionWnd, ReportsPlaceThePipeInThePipeViewAndSizeItInMetres)
{
    Display d;
    d.Gate(kSquare);
    EXPECT_TRUE(d.m_vGateMid == CV3(0, 1, 0));
    // The scale must be in place before the report, since the view position is worked out when the
    // report arrives. It is the offset from the gate's middle times the scale: (0.5 - 0) * 100 =
    // 50 and (1.5 - 1) * 50 = 25.
    d.m_vVpScale[W::PANEL_PIPE] = CV3(100, 50, 1);
    d.Report(0.5, 1.5);
    EXPECT_TRUE(d.m_vPipePos == CV3(0.5, 1.5, 0));
    EXPECT_DOUBLE_EQ(d.m_vPipeRngBrg.y, 5);
    EXPECT_DOUBLE_EQ(d.m_vPipeViewPos.x, 50);
    EXPECT_DOUBLE_EQ(d.m_vPipeViewPos.y, 25);
    EXPECT_EQ(d.redraws, 2); // the gate and the report

    // The size arrives as a double in millimetres, so 500 is stored as 0.5 m.
    double mm = 500;
    d.Info(ORUMSG_PIPE_SIZE, &mm);
    EXPECT_DOUBLE_EQ(d.m_dPipeDiam, 0.5);
}

// The first range after start-up or a replay stop is only the range; a change of a known range is the
// operator's doing and shows as lost.
TEST(PipeDetectionWnd, OnlyAChangeOfAKnownRangeShowsTrackingLost)
{
    Display d;
    d.Range(30);
    EXPECT_EQ(d.m_iState, 0);
    EXPECT_EQ(d.redraws, 0);
    d.Range(30);
    EXPECT_EQ(d.m_iState, 0);
    d.Range(50);
    EXPECT_EQ(d.m_iState, 6);
    EXPECT_TRUE(d.m_vStatusCol == CV3(1, 0, 0));
    EXPECT_EQ(d.redraws, 1);
    // The new range becomes the known one, so later ranges are compared with 50 and no longer with
    // 30.
    EXPECT_DOUBLE_EQ(d.m_dPrevRange, 50);

    // Going back to state 0 first is needed to see whether the next range raises state 6 again.
    // The stop then forgets the known 50, so 20 counts as a first range, and 25 differs from a
    // known 20.
    d.InGate(0);
    d.Info(ORUMSG_REPLAY_STOPPED, COruWnd::IntPayload(1));
    d.Range(20);
    EXPECT_EQ(d.m_iState, 0) << "the first range of the next replay";
    d.Range(25);
    EXPECT_EQ(d.m_iState, 6);
}

// The first frame announces the display after the frame, once, and again after its page opens.
TEST(PipeDetectionWnd, FirstDrawAnnouncesAfterTheFrameAndAgainWhenItsPageOpens)
{
    // The listener is declared before the display, so it is already linked when the announcement
    // goes out and is destroyed after the display.
    Ear ear;
    Display d;
    // Draw sets m_bDrawn at once but posts the announcement to the main queue. Listeners therefore
    // hear of it when the queue next runs, which Settle brings about.
    d.Draw(nullptr);
    EXPECT_TRUE(d.m_bDrawn);
    EXPECT_TRUE(ear.drawn.empty()) << "never from inside the frame";
    Settle();
    EXPECT_EQ(ear.drawn, std::vector<int>{1});
    EXPECT_EQ(d.redraws, 1);

    // While m_bDrawn is set, further frames post nothing.
    d.Draw(nullptr);
    Settle();
    EXPECT_EQ(ear.drawn.size(), 1u);

    // The page message goes to the display whatever page was opened, so it compares the name:
    // another page leaves m_bDrawn set, its own clears it and the next frame announces again.
    std::string other = "SonarView", page = W::kPageName;
    d.Info(ORUMSG_PAGE_OPENED, &other);
    EXPECT_TRUE(d.m_bDrawn);
    d.Info(ORUMSG_PAGE_OPENED, &page);
    EXPECT_FALSE(d.m_bDrawn);
    d.Draw(nullptr);
    Settle();
    EXPECT_EQ(ear.drawn.size(), 2u);
}

TEST(PipeDetectionWnd, AnAnnouncementOfADisplayGoneBeforeItRunsIsDropped)
{
    Ear ear;
    {
        // The inner scope destroys the display while its announcement is still queued, so the job
        // run by Settle must notice that its target is gone before using it.
        Display d;
        d.Draw(nullptr);
    }
    Settle();
    EXPECT_TRUE(ear.drawn.empty());
}

// ---- geometry ----

TEST(PipeDetectionGeometry, PanelsShareTheShorterSideAtFortyFivePercent)
{
    struct Case {
        int w, h;
        W::SPanelRect lateral, summary, pipe, clearance;
    };
    // 1200 x 800 and 600 x 900 windows less their 55 + 20 margins.
    const Case cases[] = {
        {1200, 725, {0, 0, 326, 398}, {326, 0, 873, 398}, {0, 398, 326, 326}, {326, 398, 873, 326}},
        {600, 825, {0, 0, 270, 330}, {270, 0, 555, 330}, {0, 330, 270, 270}, {270, 330, 555, 270}},
        {400, 400, {0, 0, 180, 220}, {180, 0, 220, 220}, {0, 220, 180, 180}, {180, 220, 220, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        W::SPanelRect p[W::PANELS];
        // For 1200 x 725 the shorter side gives 0.45 * 725 = 326.25, cut to 326 for the left
        // column and the lower row. The upper row is 0.55 * 725 = 398.75, cut to 398, and the
        // right column is 1200 - 326.25, cut to 873. Each size is truncated by itself, so the
        // columns add up to 1199.
        W::LayoutPanels(c.w, c.h, p);
        const W::SPanelRect want[] = {c.lateral, c.summary, c.pipe, c.clearance};
        for (int i = 0; i < W::PANELS; ++i) {
            EXPECT_EQ(p[i].x, want[i].x) << "panel " << i;
            EXPECT_EQ(p[i].y, want[i].y) << "panel " << i;
            EXPECT_EQ(p[i].w, want[i].w) << "panel " << i;
            EXPECT_EQ(p[i].h, want[i].h) << "panel " << i;
        }
    }
    // Taller than wide: the right-hand panels reach past the window and are clipped.
    W::SPanelRect p[W::PANELS];
    // The right column is taken from the longer side, here the height: 825 - 270 = 555. Starting
    // at x = 270 it ends at 825, well past the width of 600.
    W::LayoutPanels(600, 825, p);
    EXPECT_GT(p[W::PANEL_SUMMARY].x + p[W::PANEL_SUMMARY].w, 600);
}

TEST(PipeDetectionGeometry, PanelPointsMapIntoTheFrameInsideTheProjectionMargins)
{
    const W::SPanelRect p{100, 200, 400, 300};
    // The expected margins fit a tenth of the side with a floor of 50: a side of 400 gets 50 and
    // one of 1000 gets 100.
    const CV3 uv = W::OrthoMargin(p.w, p.h);
    EXPECT_DOUBLE_EQ(uv.x, 50);
    EXPECT_DOUBLE_EQ(uv.y, 50);
    EXPECT_DOUBLE_EQ(W::OrthoMargin(1000, 20).x, 100);
    // Panel coordinates have their origin at the panel's centre, so (0, 0) lands at 100 + 400 / 2
    // and 200 + 300 / 2.
    const CV3 c = W::PanelToFrame(p, 0, 0);
    EXPECT_DOUBLE_EQ(c.x, 300);
    EXPECT_DOUBLE_EQ(c.y, 350);
    // The projection spans the panel plus a margin on both sides, 500 by 400, squeezed into 400 by
    // 300 pixels. The content's corner therefore lies 40 and 37.5 pixels inside the panel, at
    // (140, 237.5).
    const CV3 ll = W::PanelToFrame(p, -200, -150);
    EXPECT_DOUBLE_EQ(ll.x, 100 + 50.0 / 500 * 400);
    EXPECT_DOUBLE_EQ(ll.y, 200 + 50.0 / 400 * 300);
}

// Gates without extent, the default all-zero one among them, still give finite scales and put the pipe
// at the centre in the flat axis.
TEST(PipeDetectionGeometry, ScalesAndPipePlaceStayFiniteForGatesWithoutExtent)
{
    struct Case {
        const char* what;
        std::vector<CV3> pts;
        CV3 scale;   // of a 300 x 200 panel
        CV3 viewPos; // of a pipe at (0.5, 1.5)
    };
    // The scale is panel size over gate extent, with a flat axis counted as an extent of 1: the
    // line across gives 300 / 4 = 75 and 200 / 1 = 200. Its view position is 0.5 * 75 = 37.5 in x,
    // but 0 in y although the pipe lies 0.5 off the line.
    const Case cases[] = {
        {"a 2 x 2 square", kSquare, CV3(150, 100, 1), CV3(75, 50, 0)},
        {"all vertices at 0", {CV3(), CV3(), CV3(), CV3()}, CV3(300, 200, 1), CV3(0, 0, 0)},
        {"no vertex", {}, CV3(300, 200, 1), CV3(0, 0, 0)},
        {"on one line across", {CV3(-2, 1, 0), CV3(2, 1, 0)}, CV3(75, 200, 1), CV3(37.5, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CBoundingBox gate;
        for (const CV3& p : c.pts)
            gate.Add(p);
        const CV3 s = W::PanelScale(300, 200, gate);
        EXPECT_TRUE(s == c.scale) << s.x << " " << s.y;
        const CV3 v = W::PipeViewPos(CV3(0.5, 1.5, 0), gate, s);
        EXPECT_TRUE(v == c.viewPos) << v.x << " " << v.y;
        W::SGridData g = W::GateGrid(gate);
        // GateGrid knows just the gate, so the view size has to be filled in before GridSteps
        // derives steps and counts from it.
        g.viewW = 300;
        g.viewH = 200;
        W::GridSteps(g);
        for (double d : {g.xMin, g.xMax, g.yMin, g.yMax, g.step.x, g.step.y, g.count.x, g.count.y})
            EXPECT_TRUE(std::isfinite(d));
    }
    // Through the messages: the all-zero gate and a report.
    Display d;
    d.Gate({CV3(), CV3(), CV3(), CV3()});
    // The scale needs the gate that the message has just stored, and the report needs the scale,
    // so the order is gate, scale, report.
    d.m_vVpScale[W::PANEL_PIPE] = W::PanelScale(300, 300, d.m_gate);
    d.Report(3, 10);
    EXPECT_TRUE(d.m_vPipeViewPos == CV3(0, 0, 0));
}

TEST(PipeDetectionGeometry, GridStepsCountsAndLabelSpacing)
{
    struct Case {
        double span, inc, view;
        double step, count;
    };
    // The step is the view size divided by the number of increments in the span: 300 / (3 / 0.5) =
    // 50. The count is the whole part of view / (step - 0.5), and it is 0 when the step is under
    // half a pixel, where that divisor would turn negative.
    const Case cases[] = {
        {3, 0.5, 300, 50, 6},    // 300 / 49.5
        {30, 1, 300, 10, 31},    // 300 / 9.5: one line past the end, as the history grid always had
        {3, 0.5, 1, 1.0 / 6, 0}, // steps under half a pixel draw no lines
        {0, 0.5, 300, 0, 0},
    };
    for (const Case& c : cases) {
        W::SGridData g;
        g.xMin = 0;
        g.xMax = c.span;
        g.xInc = c.inc;
        g.yMax = 1;
        g.viewW = c.view;
        W::GridSteps(g);
        EXPECT_DOUBLE_EQ(g.step.x, c.step) << c.span << " " << c.view;
        EXPECT_DOUBLE_EQ(g.count.x, c.count) << c.span << " " << c.view;
    }
    struct Label {
        double step, width;
        int every;
    };
    // The results fit trying 1, 2, 4, 6 and so on until that many steps cover one and a half label
    // widths. For width 20 that is 30: a step of 10 fails at 20 and passes at 40, and a step of 7
    // fails at 28 and passes at 42. A step of 0 gives 1.
    const Label labels[] = {{30, 20, 1}, {30, 19.9, 1}, {29.9, 20, 2}, {10, 20, 4}, {7, 20, 6}, {0, 20, 1}};
    for (const Label& l : labels)
        EXPECT_EQ(W::EvalIndivLabelGridLineIncrement(l.step, l.width), l.every) << l.step << " " << l.width;

    struct Text {
        double inc, value;
        const char* text;
    };
    // The increment decides the number of decimals, not the value, so 2 on a 0.5 grid reads "2.0"
    // and the labels along an axis match.
    const Text texts[] = {{1, 12, "12"}, {1, -3, "-3"}, {0.5, 1.5, "1.5"}, {0.5, -0.5, "-0.5"}, {0.5, 2, "2.0"}};
    for (const Text& t : texts)
        EXPECT_EQ(W::EvalStringFormat(t.inc, t.value), t.text);

    const W::SGridData g = W::GateGrid([] {
        CBoundingBox b;
        for (const CV3& p : kSquare)
            b.Add(p);
        return b;
    }());
    // The grid reaches 0.5 beyond the gate on each side, so x from -1 to 1 becomes -1.5 to 1.5.
    EXPECT_DOUBLE_EQ(g.xMin, -1.5);
    EXPECT_DOUBLE_EQ(g.xMax, 1.5);
    EXPECT_DOUBLE_EQ(g.yMin, -0.5);
    EXPECT_DOUBLE_EQ(g.yMax, 2.5);
    EXPECT_EQ(g.labelsBelow, 1);
    EXPECT_EQ(g.labelsLeft, 1);
    EXPECT_EQ(g.spare, 2);
}

TEST(PipeDetectionGeometry, SummaryShrinksItsTextAndLightsOnShortWindows)
{
    struct Case {
        int top;
        double s, q, r, col0, col2;
    };
    // The limits 800 and 600 themselves belong to the taller tier. Text size s drops from 30 to 24
    // to 14.4, while r stops at 0.8. The first and third light columns are 240 apart in the
    // tallest tier and 288 in the other two, so their spacing does not shrink with the text.
    const Case cases[] = {
        {900, 30, 1, 1, 230, 470},     {800, 30, 1, 1, 230, 470},           {799, 24, 0.8, 0.8, 184, 472},
        {600, 24, 0.8, 0.8, 184, 472}, {599, 14.4, 0.48, 0.8, 73.6, 361.6},
    };
    for (const Case& c : cases) {
        const W::SSummaryMetrics m = W::SummaryMetrics(c.top);
        EXPECT_DOUBLE_EQ(m.s, c.s) << c.top;
        EXPECT_DOUBLE_EQ(m.q, c.q) << c.top;
        EXPECT_DOUBLE_EQ(m.r, c.r) << c.top;
        EXPECT_DOUBLE_EQ(m.lightCols[0], c.col0) << c.top;
        EXPECT_DOUBLE_EQ(m.lightCols[2], c.col2) << c.top;
    }
    // The argument 30 is the text size s of the tallest tier, which gives a depth of 220.
    EXPECT_DOUBLE_EQ(W::LightRowDepth(30), 10 + 60 + 30 + 30 + 90);
}
