// The handheld read-outs on a real host window: preferred sources while fresh, red when every source
// is quiet, values just below the surface shown as zero, hidden during replays.
#include "app/tools/VoskCtrls.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruGfx.h"
#include "core/tests/GuiFixture.h"
#include "data/SnsrInf.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using TestGui::Pump;

// Drives the read-outs through the same broadcasts that feed them in use: SnsrMsg brings readings,
// Poll ages them and InfoMsg hides or shows the controls. Each test builds its own Host, sends
// records with chosen times and then looks at the groups and their controls. Time is only what the
// test passes in, so staleness needs no waiting.
struct Host {
    // Declared before wnd, so it is destroyed after it: the host's controls point at the shown
    // values in here and must go first.
    std::unique_ptr<CVoskCtrls> vosk;
    COruWnd wnd;
    Host()
    {
        vosk.reset(dynamic_cast<CVoskCtrls*>(CRuntimeClass::CreateObject("CVoskCtrls")));
        vosk->AddScreenCtrls(&wnd);
        TestGui::Show(wnd, 420, 260);
    }
};

// One record feeds two groups: depth under the primary key and temperature under the secondary
// one.
void SendPressure(double t, float depth, float temperature)
{
    CSnsrPressure r;
    r.time = t;
    r.pressure = depth; // an unknown unit passes the number through
    r.temperature = temperature;
    r.temperatureUnit = "K";
    COruWnd::SnsrMsg(r.type, &r);
}

// Sends a record with a single field set. The id matters only for altitude and speed, where it is
// the source key; depth and temperature records use fixed keys. The record may live on the stack
// because Record copies value and time during the broadcast.
template <class Rec> void Send(double t, int id, float Rec::*field, float v)
{
    Rec r;
    r.time = t;
    r.sensorId = uint8_t(id);
    r.*field = v;
    COruWnd::SnsrMsg(r.type, &r);
}

TEST(VoskCtrls, EightScreenControlsBoundToTheFourReadings)
{
    Host h;
    ASSERT_EQ(h.vosk->m_ctrls.size(), 8u);
    EXPECT_EQ(h.vosk->m_wndType, kWndKindTool);
    const char* labels[] = {"Depth", "Alt", "Sp", "T"};
    const CVoskCtrls::CGroup* groups[] = {&h.vosk->m_depth, &h.vosk->m_alt, &h.vosk->m_speed, &h.vosk->m_temp};
    // The numbers behind LENGTH, LENGTH, SOG and TEMP, in the row order of AddScreenCtrls.
    const int units[] = {0, 0, 8, 1};
    for (int i = 0; i < 4; ++i) {
        // m_ctrls holds label and value in turn, so row 2 has its label at 4 and its value at 5.
        CECtrl* label = h.vosk->m_ctrls[size_t(2 * i)];
        CECtrl* value = h.vosk->m_ctrls[size_t(2 * i + 1)];
        EXPECT_EQ(label->m_text, labels[i]);
        EXPECT_EQ(value, groups[i]->ctrl);
        // The control reads the group's member in place, so Record only has to change it and ask
        // for a repaint.
        EXPECT_EQ(value->m_pVal, &groups[i]->shown);
        EXPECT_EQ(value->m_unit, units[i]);
        EXPECT_EQ(value->m_decimals, 1);
        EXPECT_EQ(value->m_style.font, &Oru::scrnLargeF);
        EXPECT_TRUE(value->GetSafeHwnd());
    }
    // Rows go down the window, label before value.
    EXPECT_LT(h.vosk->m_ctrls[0]->m_rect.left, h.vosk->m_ctrls[1]->m_rect.left);
    EXPECT_LT(h.vosk->m_ctrls[1]->m_rect.top, h.vosk->m_ctrls[3]->m_rect.top);
}

TEST(VoskCtrls, PreferredFreshSourceAndStaleness)
{
    Host h;
    CVoskCtrls& v = *h.vosk;
    // The pressure sensor wins over a depth record while it talks.
    SendPressure(100.0, 12.5f, 283.15f);
    Send<CSnsrZ>(101.0, 0, &CSnsrZ::depth, 7.0f);
    EXPECT_DOUBLE_EQ(v.m_depth.shown, 12.5);
    EXPECT_NEAR(v.m_temp.shown, 10.0, 1e-4) << "pressure sensor's kelvin in Celsius";
    // The pressure reading of 100.0 counts up to 105.0, so this poll leaves it fresh.
    COruWnd::Poll(104.0);
    Send<CSnsrZ>(104.5, 0, &CSnsrZ::depth, 7.5f);
    EXPECT_DOUBLE_EQ(v.m_depth.shown, 12.5) << "still fresh at 4.5 s";
    // Silent for more than 5 s at a poll: the next depth record shows.
    COruWnd::Poll(105.5);
    // At 105.5 the pressure reading was marked stale, but the depth record of 104.5 was not, so
    // the read-out never turned red. Polling does not change the shown value; this record does.
    Send<CSnsrZ>(106.0, 0, &CSnsrZ::depth, 8.0f);
    EXPECT_DOUBLE_EQ(v.m_depth.shown, 8.0);
    EXPECT_EQ(v.m_depth.ctrl->m_style.textCol, CVoskCtrls::kFreshCol);
    // A temperature record beats the pressure sensor's thermometer.
    Send<CSnsrTmp>(106.0, 0, &CSnsrTmp::temperature, 4.0f);
    // 290.15 K would read 17.0, but the temperature record holds the lower key. This call also
    // revives the primary depth source, which is why 12.0 and not 8.0 is on screen at the end.
    SendPressure(106.1, 12.0f, 290.15f);
    EXPECT_FLOAT_EQ(float(v.m_temp.shown), 4.0f);
    // Lowest sensor id first for altitude and speed.
    Send<CSnsrAlt>(106.0, 3, &CSnsrAlt::altitude, 30.0f);
    Send<CSnsrAlt>(106.0, 1, &CSnsrAlt::altitude, 10.0f);
    // Sensor 3 has the newer reading, yet sensor 1 is still fresh, so the key decides and not the
    // time.
    Send<CSnsrAlt>(106.2, 3, &CSnsrAlt::altitude, 31.0f);
    EXPECT_DOUBLE_EQ(v.m_alt.shown, 10.0);
    Send<CSnsrVTG>(106.0, 2, &CSnsrVTG::speedKnots, 3.5f);
    EXPECT_DOUBLE_EQ(v.m_speed.shown, 3.5);

    // Everything quiet: red, the last value stays on screen.
    COruWnd::Poll(120.0);
    for (const CVoskCtrls::CGroup* g : {&v.m_depth, &v.m_alt, &v.m_speed, &v.m_temp})
        EXPECT_EQ(g->ctrl->m_style.textCol, CVoskCtrls::kStaleCol);
    EXPECT_DOUBLE_EQ(v.m_depth.shown, 12.0);
    // Sensor 1 still has its entry in the map, but its time was zeroed by the poll, so Record
    // passes over it and reaches sensor 3.
    Send<CSnsrAlt>(121.0, 3, &CSnsrAlt::altitude, 33.0f);
    EXPECT_DOUBLE_EQ(v.m_alt.shown, 33.0) << "the only fresh source";
    EXPECT_EQ(v.m_alt.ctrl->m_style.textCol, CVoskCtrls::kFreshCol);
}

TEST(VoskCtrls, NoSourceIsRedAtTheFirstPoll)
{
    Host h;
    EXPECT_EQ(h.vosk->m_alt.ctrl->m_style.textCol, CVoskCtrls::kFreshCol);
    // With an empty source map the stale count and the map size are both 0, which Age treats as
    // all quiet.
    COruWnd::Poll(1.0);
    EXPECT_EQ(h.vosk->m_alt.ctrl->m_style.textCol, CVoskCtrls::kStaleCol);
    EXPECT_EQ(h.vosk->m_alt.ctrl->GetText(0), "0.0");
}

TEST(VoskCtrls, JustBelowTheSurfaceReadsZero)
{
    Host h;
    struct Case {
        float depth;
        double shown;
    };
    // Both ends of the range are open. As a double, -0.1f lies slightly below -0.1, so it is shown
    // as it is, while -0.0999f becomes 0.
    const Case cases[] = {{-0.05f, 0.0}, {-0.0999f, 0.0}, {-0.1f, -0.1}, {-0.2f, -0.2}, {0.04f, 0.04}};
    double t = 10.0;
    for (const Case& c : cases) {
        // Depth records carry the secondary key and show only because no pressure record was sent.
        // The time must not be 0, which marks a stale reading.
        Send<CSnsrZ>(t += 1.0, 0, &CSnsrZ::depth, c.depth);
        EXPECT_NEAR(h.vosk->m_depth.shown, c.shown, 1e-6) << c.depth;
    }
}

TEST(VoskCtrls, HiddenDuringReplayShownWhenOnline)
{
    Host h;
    auto shownCount = [&] {
        int n = 0;
        for (CECtrl* c : h.vosk->m_ctrls)
            n += (c->m_flags & ECF_SHOWN) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(shownCount(), 8);
    COruWnd::InfoMsg(ORUMSG_PLAY_STATUS, nullptr);
    EXPECT_EQ(shownCount(), 0);
    EXPECT_FALSE(h.vosk->m_visible);
    COruWnd::InfoMsg(ORUMSG_LOG_STATUS, nullptr);
    EXPECT_EQ(shownCount(), 0) << "other ids change nothing";
    COruWnd::InfoMsg(ORUMSG_ONLINE, nullptr);
    EXPECT_EQ(shownCount(), 8);
}

TEST(VoskCtrls, ACopyKeepsTheReadingsAndListens)
{
    Host h;
    Send<CSnsrAlt>(5.0, 1, &CSnsrAlt::altitude, 2.5f);
    // The copy has its own source maps but points at the same controls, which the host owns; it
    // also joins the receiver lists by itself.
    CVoskCtrls copy(*h.vosk);
    EXPECT_DOUBLE_EQ(copy.m_alt.sources.at(1).value, 2.5);
    EXPECT_EQ(copy.m_ctrls, h.vosk->m_ctrls);
    copy.m_alt.ctrl = nullptr; // the copy must not repaint the original's controls here
    Send<CSnsrAlt>(6.0, 1, &CSnsrAlt::altitude, 4.0f);
    EXPECT_DOUBLE_EQ(copy.m_alt.shown, 4.0);
    EXPECT_DOUBLE_EQ(h.vosk->m_alt.shown, 4.0);
}

} // namespace
