// The configuration page's acquisition, output, unit and digitisation controls: the velocity grid, the data rate question, network output, beam angles, roll compensation, serial inputs, gain, the Q51 port list and the survey's step against the simulated unit, gates, bottom tracking, tolerances and colours.
#include "program/pages/LumCfg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EWnd.h"
#include "core/report/MsgBoxFlags.h"
#include "platform/sys/SerialPort.h"
#include "platform/sys/tests/SerialFixtures.h"
#include "program/tests/PageRig.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/tests/Kel4NetRig.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/pantilt/LumPT.h"
#include "sequencer/pantilt/PanTiltFrame.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/TskPing.h"
#include "task/view/TskWnd.h"
#include "tools/ptsim/PtSim.h"

namespace {

using PageRig::BoxAnswerer;
using PageRig::Enabled;
using PageRig::Pump;

// Every broadcast while it lives.
struct InfoTap : COruWnd {
    // The tap joins the tail of the shared receiver list here and leaves it in its destructor, so
    // the scope of the object is the window it records. Tests put it in its own block to start
    // each step with an empty record.
    InfoTap() { s_infoRx.AddTail(this); }
    ~InfoTap() override { Unlink(); }
    void OnInfoMsg(int id, void* payload) override { seen.emplace_back(id, PayloadInt(payload)); }
    // Payloads come back in order of arrival, repeats included. An empty result therefore shows
    // that the message was not broadcast at all during the tap's life, which the tests use to
    // prove that nothing was sent.
    std::vector<int> Payloads(int id) const
    {
        std::vector<int> out;
        for (const auto& [i, p] : seen)
            if (i == id)
                out.push_back(p);
        return out;
    }
    std::vector<std::pair<int, int>> seen;
};

// The alarm texts reported while it lives.
class AlarmTap {
public:
    AlarmTap()
    {
        // The hook captures this and replaces the one in force, which is kept but not called
        // meanwhile. The destructor has to put it back, or a later report would reach a dead
        // object. Nested taps must end in reverse order of their creation.
        m_previous = Oru::SetReportHook([this](const Oru::Report& r) {
            if (r.kind != Oru::ReportKind::Alarm)
                return;
            std::lock_guard<std::mutex> hold(m_lock);
            m_texts.push_back(r.text);
        });
    }
    ~AlarmTap() { Oru::SetReportHook(m_previous); }
    // A copy taken under the lock, so the caller may sort or erase in it while reports still come
    // in.
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_texts;
    }

private:
    Oru::ReportHook m_previous;
    std::mutex m_lock;
    std::vector<std::string> m_texts;
};

// A control's value changed as the operator's edit leaves it: stored, then its callbacks.
void Change(CECtrl* c, double v)
{
    // A fatal assertion leaves only this function: on a null control the test is marked failed but
    // the caller runs on to its next line.
    ASSERT_NE(c, nullptr);
    // The value has to be stored before Execute, because the callbacks work from what the
    // control's variable holds. The pump afterwards lets posted messages take effect before the
    // caller checks anything.
    c->SetVal(v);
    c->Execute();
    Pump();
}

// The page in a sonar mode on the rig's task, the globals it reads put back afterwards.
class CfgAcq : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mode = Oru::oruMode;
        m_online = Oru::oruOnline;
        // Each test starts offline whatever ran before it. A test that wants the online state from
        // the start sets the global again before it calls Open.
        Oru::oruOnline = 0;
        PageRig::ClearBar();
    }
    void TearDown() override
    {
        // The page was built on the rig, so it goes first. The globals are put back only when both
        // are gone, so neither sees them change during its own teardown.
        page.reset();
        rig.reset();
        Oru::oruMode = m_mode;
        Oru::oruOnline = m_online;
        PageRig::ClearBar();
    }
    // The task first (extra options after its own), then the page built and shown in mode.
    void Open(OruMode mode, const std::function<void(CTskLumaro&)>& prepare = {})
    {
        // The mode is set before the task and the page are built, since which rows the page
        // creates depends on it.
        Oru::oruMode = mode;
        // The task links the first source of its name: the last rig's goes first.
        page.reset();
        // Assigning a new task straight over the old one would construct the new while the old
        // still lived, so the old one is released explicitly first.
        rig.reset();
        rig = std::make_unique<PageRig::Task>();
        rig->task.NPings = 1;
        // The options are applied while no page exists yet. The page is thus built from them,
        // which matters for rows created only under a certain option, such as the gain category
        // under gain mode 1.
        if (prepare)
            prepare(rig->task);
        page = std::make_unique<PageRig::Page<>>(*rig);
        page->Open();
        ASSERT_TRUE(page->page->GetSafeHwnd());
    }
    CLumCfg& Cfg() { return *page->page; }
    CTskLumaro& Task() { return rig->task; }

    // Declared before the page on purpose to keep: members are destroyed in reverse order, so the
    // page goes before its task even without the explicit resets.
    std::unique_ptr<PageRig::Task> rig;
    std::unique_ptr<PageRig::Page<>> page;

private:
    OruMode m_mode = OruMode::kImaging;
    int m_online = 0;
};

// ---- acquisition ----

TEST_F(CfgAcq, FixedLowBandwidthKeepsAFirstGenerationHeadOnTheVelocityGrid)
{
    // An off-grid velocity moves down to a grid value and raises one alarm: 1500.0 drops by 0.8 to
    // 1499.2, and 1401.5 drops by 1.5 to 1400.0. The middle case, 1588.8, is already on the grid,
    // so it must stay as it is and raise nothing.
    const struct {
        double fixed;
        double expected;
        const char* alarm; // empty: none
    } cases[] = {
        {1500.0, 1499.2, "Fixed velocity modified from 1500.0 to 1499.2 for Lumaro"},
        {1588.8, 1588.8, ""},
        {1401.5, 1400.0, "Fixed velocity modified from 1401.5 to 1400.0 for Lumaro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixed);
        Open(OruMode::kProfiling, [&](CTskLumaro& t) {
            t.HeadType[0] = 0; // a first-generation head
            // Spacing starts at another value, so that picking the entry below is a real change to
            // -1 and the velocity is corrected by the combo's own callback rather than by a direct
            // call.
            t.m_ping.bfType = 1;
            t.m_spdSnd->m_useManual = 1;
            t.m_spdSnd->m_sosManual = c.fixed;
        });
        // Installed after the page has opened, so that only alarms raised by the pick are
        // recorded. It ends with each pass of the loop.
        AlarmTap alarms;
        PageRig::Pick(static_cast<CECombo*>(Cfg().m_spacingCombo), 3);
        ASSERT_EQ(Task().m_ping.bfType, -1) << "the fourth entry is Fixed (Low Bandwidth)";
        EXPECT_NEAR(Task().m_spdSnd->m_sosManual, c.expected, 1e-9);
        // Offline the ping takes the fixed velocity and says it is fixed.
        EXPECT_NEAR(Task().m_ping.SosAtXd, c.expected, 1e-3);
        EXPECT_EQ(Task().m_ping.PingFlags, 0);
        std::vector<std::string> texts = alarms.Texts();
        // Only this page's alarm is of interest here.
        std::erase_if(texts, [](const std::string& t) { return t.rfind("Fixed velocity", 0) != 0; });
        EXPECT_EQ(texts, *c.alarm ? std::vector<std::string>{c.alarm} : std::vector<std::string>{});
    }
}

TEST_F(CfgAcq, SecondGenerationHeadOrOtherSpacingLeavesTheVelocity)
{
    // 30: a second-generation head.
    for (const auto& [type, spacing] : {std::pair{30, -1}, std::pair{0, 2}}) {
        // The correction needs both a first-generation head and spacing -1. Each pair breaks one
        // of the two conditions: type 30 with spacing -1, then type 0 with spacing 2.
        Open(OruMode::kProfiling, [&](CTskLumaro& t) {
            t.HeadType[0] = type;
            t.m_ping.bfType = spacing;
            t.m_spdSnd->m_sosManual = 1500.0;
        });
        Cfg().ApplySoundVelocity();
        // 1500.0 is off the grid and would become 1499.2 if the correction ran, so an exact
        // comparison shows that the value was not touched.
        EXPECT_EQ(Task().m_spdSnd->m_sosManual, 1500.0) << type << " " << spacing;
    }
}

TEST_F(CfgAcq, VelocityHeadingsNameTheSourceAndTheGrid)
{
    // The two headings depend on different things. The source heading follows the head type alone,
    // while the fixed heading speaks of steps only when type 0 meets spacing -1 and otherwise
    // names a plain range.
    const struct {
        int type;
        int spacing;
        const char* select;
        const char* fixed; // the start of the fixed-velocity heading
    } cases[] = {
        {0, -1, "Use fixed or Lumaro's measured sound velocity", "Fixed velocity in steps of "},
        {0, 2, "Use fixed or Lumaro's measured sound velocity", "Fixed velocity between "},
        {30, -1, "Use fixed or externally measured sound velocity", "Fixed velocity between "},
        {208, 1, "Use fixed or externally measured sound velocity", "Fixed velocity between "},
    };
    // Gives the whole text of the first text control that begins with start, or an empty string
    // when there is none. The wording is thus checked by the prefix being found, and the limits by
    // searching the rest.
    auto textStarting = [&](const std::string& start) -> std::string {
        for (CECtrl* c : PageRig::Controls(Cfg()))
            if (c->m_ctlType == ECT_TEXT && c->m_text.rfind(start, 0) == 0)
                return c->m_text;
        return {};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Open(OruMode::kProfiling, [&](CTskLumaro& t) {
            t.HeadType[0] = c.type;
            t.m_ping.bfType = c.spacing;
        });
        Cfg().UpdateSoundVelocityRange();
        EXPECT_EQ(textStarting("Use fixed or"), c.select);
        const std::string fixed = textStarting(c.fixed);
        EXPECT_FALSE(fixed.empty());
        EXPECT_NE(fixed.find("1400.0"), std::string::npos) << fixed;
        EXPECT_NE(fixed.find("1588.8"), std::string::npos) << fixed;
    }
}

// A first-generation lumsim head online: the velocity range is the head's own, from the network library.
TEST_F(CfgAcq, FixedLowBandwidthRangeIsTheHeadsOwn)
{
    // Set before the page opens, so that it is built in the online state; TearDown restores the
    // global.
    Oru::oruOnline = 1;
    CKel4Seq seq;
    // Type 4 beamforms on a narrower grid than the page's preset (1400 to 1588.8).
    Kel4Net::Head head(5, 2, {"--period", "50", "--type", "4"});
    // The speed of sound can be asked for only when the link is up. Id 5 must be the same in the
    // simulated head, this wait, the library query and the task's selected head below.
    ASSERT_TRUE(Kel4Net::WaitForLinkUp(5));
    short current = 0, lo = 0, hi = 0;
    LUMX_GetSpeedOfSound(5, &current, &lo, &hi);
    ASSERT_GT(lo, 0);
    // The library gives velocities in tenths: 14064 stands for 1406.4 and 15824 for 1582.4. That
    // is why the page's limits are compared with these numbers divided by 10.
    ASSERT_EQ(lo, 14064);
    ASSERT_EQ(hi, 15824);
    Open(OruMode::kProfiling, [](CTskLumaro& t) {
        t.SelectedId(1) = 5;
        t.HeadType[0] = 4;
        t.m_ping.bfType = -1;
    });
    Cfg().UpdateSoundVelocityRange();
    EXPECT_NEAR(Task().m_spdSnd->m_sosMin, lo / 10.0, 1e-9);
    EXPECT_NEAR(Task().m_spdSnd->m_sosMax, hi / 10.0, 1e-9);
    // The limits must reach the edit control as well as the task's data, or the operator could
    // still type a velocity that the head does not take.
    CECtrl* fixed = page->Bound(&Task().m_spdSnd->m_sosManual, ECT_EDIT);
    ASSERT_NE(fixed, nullptr);
    EXPECT_NEAR(fixed->m_min, lo / 10.0, 1e-9);
    EXPECT_NEAR(fixed->m_max, hi / 10.0, 1e-9);
    // A velocity on the page's grid but beyond the head's is brought within the head's.
    Task().m_spdSnd->m_sosManual = 1588.8;
    AlarmTap alarms;
    Cfg().ApplySoundVelocity();
    EXPECT_NEAR(Task().m_spdSnd->m_sosManual, 1582.4, 1e-9);
    const std::vector<std::string> texts = alarms.Texts();
    // The exact text is counted instead of comparing the whole list, because the running sequencer
    // and head may report other alarms in the meantime.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Fixed velocity modified from 1588.8 to 1582.4 for Lumaro"), 1);
    // The page has to go here and not in TearDown, which runs only after the local sequencer and
    // head are destroyed. The sequencer is told of the closing once no page is left to use it.
    page.reset();
    seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
}

TEST_F(CfgAcq, DataRateQuestionDeclinedRestoresTheRateAndSendsNothing)
{
    Open(OruMode::kProfiling, [](CTskLumaro& t) { t.m_ping.PingRateDesired = 5.0; });
    CECtrl* rate = page->Bound(&Task().m_ping.PingRateDesired, ECT_EDIT);
    ASSERT_NE(rate, nullptr);
    {
        InfoTap tap;
        BoxAnswerer no(MB_ANSWER_NO);
        Change(rate, 8.0);
        // Fatal, because the next line reads the first question and would index an empty list if
        // none had been asked.
        ASSERT_EQ(no.Questions().size(), 1u);
        EXPECT_EQ(no.Questions()[0], "WARNING: Changing the sonar data rate.\nContinue?");
        // The edit had already stored 8.0 when the question came up, so a refusal has to write the
        // old rate of 5.0 back, not just skip the broadcast.
        EXPECT_EQ(Task().m_ping.PingRateDesired, 5.0);
        EXPECT_TRUE(tap.Payloads(ORUMSG_PING_RATE).empty());
    }
    {
        InfoTap tap;
        BoxAnswerer yes(MB_ANSWER_YES);
        Change(rate, 8.0);
        EXPECT_EQ(yes.Questions().size(), 1u);
        EXPECT_EQ(Task().m_ping.PingRateDesired, 8.0);
        // The delay is the period of the rate in milliseconds: 1000 / 8.0 = 125. The broadcast
        // carries the same number as its payload.
        EXPECT_FLOAT_EQ(Task().m_ping.PingDelay, 125.0f);
        EXPECT_EQ(tap.Payloads(ORUMSG_PING_RATE), std::vector<int>{125});
    }
    {
        // The rate in force again asks nothing.
        InfoTap tap;
        // The answerer is there to record a question if one is asked. The rate is already 8.0 from
        // the step before, so the edit changes nothing and must stay silent.
        BoxAnswerer any(MB_ANSWER_YES);
        Change(rate, 8.0);
        EXPECT_TRUE(any.Questions().empty());
        EXPECT_TRUE(tap.Payloads(ORUMSG_PING_RATE).empty());
    }
}

TEST_F(CfgAcq, NetworkOutputFormatEnablesItsFields)
{
    Open(OruMode::kProfiling);
    // The place of an entry in the list is not the value it stores: entry 1 stores 3, entry 2
    // stores 1 and entry 3 stores 2. The table below therefore keeps both. None comes second, so
    // it has to disable fields that the format before it enabled.
    CECombo* format = PageRig::Combo(Cfg(), &Task().OutType);
    ASSERT_NE(format, nullptr);
    CECtrl* fields[] = {page->Bound(&Task().Hostname), page->Bound(&Task().Port), page->Bound(&Task().SampRate)};
    const struct {
        int entry;
        uint16_t type;
        bool host, port, sampleRate;
    } cases[] = {
        {1, 3, true, true, false},   // Varnoch
        {0, 0, false, false, false}, // None
        {2, 1, true, true, true},    // R Theta
        {3, 2, true, true, true},    // RI Theta
    };
    for (const auto& c : cases) {
        PageRig::Pick(format, c.entry);
        ASSERT_EQ(Task().OutType, c.type);
        EXPECT_EQ(Enabled(fields[0]), c.host) << c.type;
        EXPECT_EQ(Enabled(fields[1]), c.port) << c.type;
        EXPECT_EQ(Enabled(fields[2]), c.sampleRate) << c.type;
        EXPECT_EQ(Enabled(PageRig::Named(Cfg(), "Sample Rate", ECT_LABEL)), c.sampleRate) << c.type;
    }
}

TEST_F(CfgAcq, EqualBeamAnglesOpenTheFullAperture)
{
    Open(OruMode::kProfiling, [](CTskLumaro& t) {
        // The opened fan is half the full aperture to each side of zero, so 90 gives -45 to 45. An
        // end of 10 against a start of -20 is kept. Only when the end reaches -20 too, leaving a
        // fan of no width, are both angles replaced.
        t.m_pings[0].m_fullAperture = 90.0f;
        t.m_pings[0].bfStartAng = -20.0f;
        t.m_pings[0].bfEndAng = 30.0f;
    });
    CESlider* end = Cfg().m_angleSliders[1];
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->m_execOnRelease, 1);
    Change(end, 10.0);
    EXPECT_EQ(Task().m_pings[0].bfStartAng, -20.0f) << "unequal angles stay";
    Change(end, -20.0);
    EXPECT_EQ(Task().m_pings[0].bfStartAng, -45.0f);
    EXPECT_EQ(Task().m_pings[0].bfEndAng, 45.0f);
}

TEST_F(CfgAcq, RollCompensationOffRestoresTheGateTilt)
{
    // 12.0 is the tilt in force when compensation is switched on. It has to be remembered then, as
    // the roll overwrites GateTilt while it runs.
    Open(OruMode::kProfiling, [](CTskLumaro& t) { t.GateTilt = 12.0; });
    CECtrl* roll = page->Named("Enable Roll Compensation", ECT_CHECK);
    CECtrl* tilt = page->Bound(&Task().GateTilt, ECT_SLIDER);
    ASSERT_NE(tilt, nullptr);
    Change(roll, 1);
    EXPECT_EQ(Task().RollCorrectionState, 1);
    EXPECT_EQ(Task().ActiveRollCorrection, 1);
    EXPECT_FALSE(Enabled(tilt));
    EXPECT_FALSE(Enabled(Cfg().m_spacingCombo));
    EXPECT_FALSE(Enabled(Cfg().m_angleSliders[0]));
    Task().GateTilt = 40.0; // moved by the roll while compensation ran
    Change(roll, 0);
    EXPECT_EQ(Task().GateTilt, 12.0);
    // Switching off leaves state 3, not the 0 that ActiveRollCorrection returns to, so the two
    // fields must not be treated as copies of each other.
    EXPECT_EQ(Task().RollCorrectionState, 3);
    EXPECT_EQ(Task().ActiveRollCorrection, 0);
    EXPECT_TRUE(Enabled(tilt));
    EXPECT_TRUE(Enabled(Cfg().m_spacingCombo));
}

TEST_F(CfgAcq, SerialInputsShowAndHideThePortWindows)
{
    // The order of these names is the order of the flags in each expected list further down.
    const char* names[] = {"Hubs", "Hub Setup", "Serial Setup", "Sonar Ports", "Sensors"};
    std::vector<std::unique_ptr<COruWnd>> windows;
    for (const char* n : names) {
        windows.push_back(std::make_unique<COruWnd>());
        windows.back()->m_name = n;
        // Starting hidden, a window can have the visible bit only because the page set it. The
        // page finds these bare windows by name, so they must exist before it opens.
        windows.back()->m_show = 0;
    }
    Open(OruMode::kImaging);
    auto shown = [&] {
        std::vector<bool> out;
        for (auto& w : windows)
            out.push_back((w->m_show & 0x2) != 0);
        return out;
    };
    CECombo* hub = PageRig::Combo(Cfg(), &Cfg().m_addHub);
    CECombo* com = PageRig::Combo(Cfg(), &Cfg().m_addSerial);
    // Both on until settings say otherwise, as the tabs of a start without a settings file are.
    EXPECT_EQ(Cfg().m_addHub, 1);
    EXPECT_EQ(Cfg().m_addSerial, 1);
    // Each choice governs its own pair: the hub the first two windows, the serial setting the
    // third and fourth. Sensors stays shown while either is on, so it disappears only in the last
    // step, when both are off.
    PageRig::Pick(com, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false, false, true}));
    PageRig::Pick(com, 1);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, true, true}));
    PageRig::Pick(hub, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true, true, true}));
    PageRig::Pick(com, 0);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(CfgAcq, AcquisitionRowsFollowTheModeAndJoinTheirLists)
{
    Open(OruMode::kImaging);
    // GetNext returns the element at pos and moves pos on, so the loop ends when pos becomes null
    // after the last element.
    auto onList = [](CList_Ptr<CECtrl>& list, CECtrl* c) {
        for (COruPtr* pos = list.GetHeadPos(); pos;)
            if (list.GetNext(pos) == c)
                return true;
        return false;
    };
    EXPECT_TRUE(onList(Cfg().m_onlineLocked, PageRig::Combo(Cfg(), &Cfg().m_addHub)));
    EXPECT_TRUE(onList(Cfg().m_onlineLocked, PageRig::Combo(Cfg(), &Cfg().m_addSerial)));
    EXPECT_TRUE(onList(Cfg().m_mk2Ctrls, PageRig::Combo(Cfg(), &Task().AuxPower)));
    EXPECT_NE(page->Bound(&Task().UseHalfRateAq, ECT_CHECK), nullptr);
    // Profiling and Q51 take their serial inputs whatever the page says: they offer none. Profiling asks
    // for a rate and offers listening only instead of half-speed acquisition.
    const struct {
        OruMode mode;
        bool rate, halfSpeed;
    } modes[] = {{OruMode::kProfiling, true, false}, {OruMode::kQ51, false, true}};
    for (const auto& m : modes) {
        Open(m.mode);
        EXPECT_EQ(PageRig::Combo(Cfg(), &Cfg().m_addHub), nullptr);
        EXPECT_EQ(page->Bound(&Task().m_ping.PingRateDesired, ECT_EDIT) != nullptr, m.rate);
        EXPECT_EQ(page->Bound(&Task().PassiveMode, ECT_CHECK) != nullptr, m.rate);
        EXPECT_EQ(page->Bound(&Task().UseHalfRateAq, ECT_CHECK) != nullptr, m.halfSpeed);
    }
}

TEST_F(CfgAcq, GainModeOneOffersTheAbsorptionCalculator)
{
    Open(OruMode::kImaging);
    EXPECT_EQ(PageRig::Category(Cfg(), "Gain Settings"), nullptr);
    // The mode is set before the page is built because the category is created with the page. The
    // first Open, without it, shows that the category is then absent.
    Open(OruMode::kImaging, [](CTskLumaro& t) { t.m_ping.GainMode = 1; });
    ASSERT_NE(PageRig::Category(Cfg(), "Gain Settings"), nullptr);
    EXPECT_NE(page->Bound(&Task().m_ping.AbsorbGain, ECT_SLIDER), nullptr);
    EXPECT_NE(Task().m_absSalinityEdit, nullptr);
}

TEST_F(CfgAcq, Q51PortListOffersOnlyPortsWithADevice)
{
    constexpr int kPty = 117, kMissing = 118;
    SerialTest::Pty pty;
    ASSERT_FALSE(pty.path.empty());
    // Both numbers are mapped before the page opens, one to a live pseudo-terminal and one to a
    // path that does not exist. The list must tell them apart by whether a device is there, not by
    // whether a mapping exists.
    CSerial::SetPortPath(kPty, pty.path);
    CSerial::SetPortPath(kMissing, "/nonexistent/q51-com");
    CLumPT q51;
    Open(OruMode::kQ51);
    CECombo* ports = PageRig::Combo(Cfg(), &q51.m_portNum);
    ASSERT_NE(ports, nullptr);
    const std::vector<std::string> texts = PageRig::Entries(ports);
    // The machine's own serial ports may be listed too.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "None");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "COM117"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "COM118"), 0);
    CSerial::SetPortPath(kPty, "");
    CSerial::SetPortPath(kMissing, "");
}

namespace {

// The pan angles the unit was sent, in order, each once: the survey's moves after both axes went to zero.
std::vector<double> PanTargets(const std::vector<std::string>& received)
{
    // A frame counts when it starts with '#', has any one character next, then MML and four digits
    // of position. A frame equal to the last one kept is dropped, even when other traffic came
    // between them. The same angle reached again after a different one is kept, so sequence
    // matters and not uniqueness.
    std::vector<double> out;
    std::string last;
    for (const std::string& f : received)
        if (f.size() >= 9 && f[0] == '#' && f.substr(2, 3) == "MML" && f != last) {
            last = f;
            out.push_back(PanTilt::CountToAngle(std::stoi(f.substr(5, 4))));
        }
    return out;
}

} // namespace

// The Q51 page's survey against the simulated unit: it steps by the stepping angle the page shows, on a
// first start (no settings read yet) and after the operator set another.
TEST_F(CfgAcq, Q51SurveyStepsByTheSteppingAngleShown)
{
    constexpr int kCom = 116;
    PtSim sim(PtSim::kQ51);
    ASSERT_FALSE(sim.SlavePath().empty());
    sim.SetSpeed(2000.0);
    CSerial::SetPortPath(kCom, sim.SlavePath());
    CLumPT q51;
    // This test builds its own chain instead of calling Open, because the Q51 page needs a volume
    // task where the rig supplies another type. The mode must still be set before the page is
    // made.
    Oru::oruMode = OruMode::kQ51;
    page.reset();
    rig.reset();
    {
        CSpdSnd sos;
        // The objects are linked by name: the task names SOS as its sound velocity and the page
        // names Lumaro as its task. Each is therefore created before the one that refers to it.
        sos.ParseOptions("Name = SOS");
        CTskLumVol vol;
        vol.ParseOptions("Name = Lumaro, SpdSnd = SOS");
        auto cfg = PageRig::Make<CLumCfg>("CLumCfg", "Task = Lumaro, Fixed = 335");
        ASSERT_NE(cfg, nullptr);
        cfg->SetupCtrls();
        cfg->CreateEx(0, Oru::wndClass.c_str(), "Config", WS_OVERLAPPED | WS_VISIBLE, CRect(20, 20, 620, 1020), nullptr,
                      0);
        Pump();
        auto* stepping = static_cast<CESlider*>(PageRig::Bound(*cfg, &vol.TxStep, ECT_SLIDER));
        ASSERT_NE(stepping, nullptr);
        CECtrl* survey = PageRig::Named(*cfg, "Execute 360\u00B0 Survey", ECT_BTN);
        ASSERT_NE(survey, nullptr);
        // The number must be in place before InitComPort, which opens the port chosen by it.
        q51.m_portNum = kCom;
        q51.InitComPort();
        ASSERT_TRUE(q51.IsPortOpen());
        // The negative entry is only a marker for leaving the slider alone, so the first pass
        // surveys with the step the task started with. The second sets 20 as an operator would.
        for (double set : {-1.0, 20.0}) {
            SCOPED_TRACE(set < 0 ? "as the task starts" : "set to 20");
            if (set > 0)
                Change(stepping, set);
            // The expected step is read from the text on the slider and not from TxStep, so the
            // test compares the unit's movement with what the operator actually sees.
            const double shown = std::stod(stepping->GetText(0));
            // Without this the second survey would be judged together with the first one's frames.
            sim.ClearReceived();
            survey->Execute();
            ASSERT_TRUE(PageRig::WaitFor([&] { return !q51.MoverAlive(); }, 180));
            const std::vector<double> targets = PanTargets(sim.Received());
            // Pan to zero (the turn's first angle too), then step by step below 360.
            ASSERT_GE(targets.size(), 3u);
            EXPECT_NEAR(targets[1] - targets[0], shown, 0.1)
                << "the unit stepped " << targets[1] - targets[0] << " degrees while the page showed " << shown;
            // The turn covers 0 up to but not including 360. At a step of 20 that is 360 / 20 = 18
            // angles, 0 to 340; a step that does not divide evenly rounds up. The move to zero and
            // the turn's first angle are equal frames and count once.
            EXPECT_EQ(targets.size(), size_t(std::ceil(360.0 / shown)));
        }
        q51.ClosePort();
    }
    CSerial::SetPortPath(kCom, "");
}

TEST_F(CfgAcq, DevelopmentRowsOfSecondGenerationHeadsFollowTheDetectedModel)
{
    Open(OruMode::kImaging, [](CTskLumaro& t) {
        t.Development = 1;
        for (int i = 0; i < 256; ++i)
            t.RescaleCurve[i] = uint8_t(255 - i);
    });
    ASSERT_NE(PageRig::Combo(Cfg(), &Task().m_ping.TxLength), nullptr);
    CECtrl* clamp = page->Bound(&Task().GainClamp, ECT_SLIDER);
    ASSERT_NE(clamp, nullptr);
    std::vector<CECtrl*> curves;
    // The two curve windows have no bound variable to look them up by, so they are found by
    // control type. The count is asserted so that another window of this type on the page would be
    // noticed.
    for (CECtrl* c : PageRig::Controls(Cfg()))
        if (c->m_ctlType == ECT_EWND)
            curves.push_back(c);
    ASSERT_EQ(curves.size(), 2u) << "the gain boost and the rescale curve";
    for (bool mk2 : {false, true}) {
        // Called directly, so that no detected head is needed. Hiding comes first and showing
        // second, which makes the second pass a real change from hidden to shown.
        Cfg().ShowMk2Ctrls(mk2);
        Pump();
        for (CECtrl* c : curves) {
            EXPECT_EQ(PageRig::Shown(c), mk2);
            // Shown, they paint through the page.
            if (mk2 && c->GetSafeHwnd())
                c->UpdateWindow();
        }
        EXPECT_EQ(PageRig::Shown(clamp), mk2);
        EXPECT_TRUE(PageRig::Shown(PageRig::Combo(Cfg(), &Task().m_ping.TxLength))) << "every head has it";
    }
}

// ---- digitisation ----

TEST_F(CfgAcq, GatesKeepTheirMinimumDistance)
{
    // The gates must stay 0.2 apart. With 0.95 and 1.0 the start gives way and drops to 0.8. With
    // 0.5 and 0.2 the start stops at 0.1 and the end is moved up to 0.3 to keep the distance.
    const struct {
        double start, end;
        double expStart, expEnd;
    } cases[] = {
        {0.95, 1.0, 0.8, 1.0},
        {0.5, 0.2, 0.1, 0.3},
        {2.0, 2.2, 2.0, 2.2}, // exactly the offset apart
        {1.0, 5.0, 1.0, 5.0},
    };
    Open(OruMode::kProfiling);
    for (const auto& c : cases) {
        // The start is written straight to the task, so no callback corrects it early and the end
        // slider's callback meets the pair exactly as listed.
        Task().MinZ = c.start;
        Change(Cfg().m_endGateSlider, c.end);
        EXPECT_NEAR(Task().MinZ, c.expStart, 1e-6) << c.start << " " << c.end;
        EXPECT_NEAR(Task().MaxZ, c.expEnd, 1e-6) << c.start << " " << c.end;
    }
}

TEST_F(CfgAcq, BottomTrackingSavesAndRestoresRangeAndGates)
{
    Open(OruMode::kProfiling, [](CTskLumaro& t) {
        // The range and both gates differ from the values written later as the tracker's, so a
        // value that was not saved or not restored shows up at once.
        t.m_ping.EndRngM = 30.0f;
        t.MinZ = 2.0;
        t.MaxZ = 20.0;
        t.GateType = CTskLumaro::GATE_FIXED;
    });
    Change(Cfg().m_autoBottomCheck, 1);
    EXPECT_EQ(Task().GateType, CTskLumaro::GATE_DEPTH);
    EXPECT_TRUE(PageRig::BarText().empty()) << "offline nothing is said";
    for (CECtrl* c : {Cfg().m_gateTypeCombo, static_cast<CECtrl*>(Cfg().m_startGateSlider),
                      static_cast<CECtrl*>(Cfg().m_endGateSlider)})
        EXPECT_FALSE(Enabled(c));
    // The tracker moves them meanwhile.
    Task().m_ping.EndRngM = 55.0f;
    Task().MinZ = 7.0;
    Task().MaxZ = 40.0;
    Change(Cfg().m_autoBottomCheck, 0);
    // Exact comparison is right here: the numbers are the saved ones put back, not recomputed.
    EXPECT_EQ(Task().m_ping.EndRngM, 30.0f);
    EXPECT_EQ(Task().MinZ, 2.0);
    EXPECT_EQ(Task().MaxZ, 20.0);
    EXPECT_TRUE(Enabled(Cfg().m_gateTypeCombo));
}

TEST_F(CfgAcq, BottomTrackingOnlineWithRangeGatesSaysDepthFirst)
{
    Open(OruMode::kProfiling, [](CTskLumaro& t) { t.GateType = CTskLumaro::GATE_FIXED; });
    // This is the page's own online flag, set after opening, while the global stays 0. It is what
    // makes the page show the message that the offline test expects to be missing.
    Cfg().m_online = 1;
    Change(Cfg().m_autoBottomCheck, 1);
    EXPECT_EQ(PageRig::BarText(), "Automatic Bottom Tracking only available \n with 'Gate Type: Depth'.");
    // The message does not refuse the request: the gate type is switched to depth and tracking
    // goes on all the same.
    EXPECT_EQ(Task().GateType, CTskLumaro::GATE_DEPTH);
    EXPECT_EQ(Task().AutoBottomTracking, 1);
}

TEST_F(CfgAcq, AReplaySwitchesBottomTrackingOff)
{
    Open(OruMode::kProfiling);
    Task().AutoBottomTracking = 1;
    Cfg().m_playing = 1;
    InfoTap tap;
    // Any of the page's edits that runs this callback will do. Tracking is set behind the page's
    // back, so the check of it against the replay happens only when an unrelated box such as this
    // one is changed.
    Change(PageRig::Named(Cfg(), "Draw Gates", ECT_CHECK), 0);
    EXPECT_EQ(Task().AutoBottomTracking, 0);
    EXPECT_EQ(PageRig::BarText(), "Automatic Bottom Tracking not available on \n file replay.");
    EXPECT_EQ(tap.Payloads(ORUMSG_CFG_REFRESH), std::vector<int>{0});
}

TEST_F(CfgAcq, ViewsMadeToDrawDataFollowTheDrawFlagsAndTracking)
{
    CTskWnd steered, own;
    // The option decides whether the page may steer a view: 1 hands the view's draw flags to the
    // page, 0 leaves them with the view.
    steered.SetOption("DwData", "1");
    own.SetOption("DwData", "0");
    CESlider range;
    steered.m_rangeCtrl = &range;
    Open(OruMode::kProfiling);
    own.DrawData = 1;
    own.DrawGates = 0;
    CECtrl* targets = PageRig::Named(Cfg(), "Draw Targets", ECT_CHECK);
    CECtrl* gates = PageRig::Named(Cfg(), "Draw Gates", ECT_CHECK);
    Change(targets, 0);
    EXPECT_EQ(steered.DrawData, 0);
    EXPECT_EQ(steered.DrawGates, 1);
    // Cleared targets leave the view the page's to switch on again.
    Change(targets, 1);
    Change(gates, 0);
    EXPECT_EQ(steered.DrawData, 1);
    EXPECT_EQ(steered.DrawGates, 0);
    EXPECT_EQ(own.DrawData, 1) << "a view made without DwData is left alone";
    EXPECT_EQ(own.DrawGates, 0);
    // Tracking takes the range from the operator.
    Change(Cfg().m_autoBottomCheck, 1);
    EXPECT_FALSE(Enabled(&range));
    Change(Cfg().m_autoBottomCheck, 0);
    EXPECT_TRUE(Enabled(&range));
    // The slider is declared after the view and so is destroyed before it. The pointer is cleared
    // so that the view does not hold a dead control during its own destruction.
    steered.m_rangeCtrl = nullptr;
}

TEST_F(CfgAcq, TolerancesCopyToTheOtherEntries)
{
    Open(OruMode::kProfiling);
    CPercentBasedToleranceAlgorithmParams& bp = Task().BottomParams;
    auto* tolerance = static_cast<CESlider*>(page->Bound(&bp.tolerance, ECT_SLIDER));
    ASSERT_NE(tolerance, nullptr);
    EXPECT_EQ(tolerance->Max(), bp.count) << "up to the maximum tolerance";
    // One slider drives three values: the first tolerance is bound to it, and its callback copies
    // the number to the second and third. The minimum tolerance below works the same way.
    Change(tolerance, 12);
    EXPECT_EQ(bp.secondTolerance, 12.0);
    EXPECT_EQ(bp.thirdTolerance, 12.0);
    Change(page->Bound(&bp.minTolerance, ECT_SLIDER), 2.5);
    EXPECT_NEAR(bp.secondMinTolerance, 2.5, 1e-9);
    EXPECT_NEAR(bp.thirdMinTolerance, 2.5, 1e-9);
}

TEST_F(CfgAcq, ColourButtonsTakeAConfirmedColourOnly)
{
    Open(OruMode::kProfiling);
    // A colour button is the control filled with its brush.
    auto swatch = [&](int brush) -> CECtrl* {
        // The buttons are told apart by the address of their brush, not its colour, so two buttons
        // that happen to have the same colour are still distinct.
        for (CECtrl* c : PageRig::Controls(Cfg()))
            if (c->m_ctlType == ECT_BTN && c->m_style.brush == &Cfg().m_brushes[brush])
                return c;
        return nullptr;
    };
    const struct {
        int brush;
        uint32_t* colour;
        const char* caption;
    } buttons[] = {
        {CLumCfg::kTargetColour0, &Task().TgtCols0, "Colour for digitisation"},
        {CLumCfg::kStartGateColour, &Task().GateCols0, "Colour for start gate"},
        {CLumCfg::kEndGateColour, &Task().GateCols1, "Colour for end gate"},
        {CLumCfg::kDistanceMarkerColour, &Task().DistanceMkrColour, "Colour for the Distance Marker"},
        {CLumCfg::kSetPointColour, &Task().SetPointMkrColour, "Colour for Point Marker"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.caption);
        CECtrl* button = swatch(b.brush);
        ASSERT_NE(button, nullptr);
        const uint32_t before = *b.colour;
        std::vector<std::string> asked;
        bool confirm = false;
        // The hook stands in for the dialog and writes the new colour even when it reports a
        // cancel. The page must therefore go by the return value and not by whether the colour
        // changed.
        const auto previous = CLumColorDialog::SetHook([&](const std::string& caption, COLORREF& colour) {
            asked.push_back(caption);
            EXPECT_EQ(colour, before) << "the dialog starts from the colour it edits";
            colour = 0x123456;
            return confirm;
        });
        button->Execute();
        Pump();
        EXPECT_EQ(*b.colour, before) << "cancelled";
        // The hook holds this flag by reference, so the same hook now confirms. The colour it is
        // given still has to equal the one from before, as the cancelled round must have left no
        // trace.
        confirm = true;
        button->Execute();
        Pump();
        EXPECT_EQ(*b.colour, 0x123456u);
        EXPECT_EQ(asked, (std::vector<std::string>{b.caption, b.caption}));
        // The hook refers to locals of this loop pass, so it has to be removed before they go out
        // of scope.
        CLumColorDialog::SetHook(previous);
    }
}

} // namespace
