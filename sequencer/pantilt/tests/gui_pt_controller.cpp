// Pan-and-tilt controller: its settings, limits, sweeps and controls, and the Sidus head on the simulator's pseudo-terminal.
#include "sequencer/pantilt/PanAndTilt.h"

#include "core/controls/CtrlCat.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/OruWnd.h"
#include "core/settings/ESet.h"
#include "platform/sys/Thread.h"
#include "sequencer/pantilt/PanTiltSidus.h"
#include "sequencer/pantilt/tests/PtTestRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "tools/ptsim/PtSim.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using PtTest::WaitFor;
using Frames = std::vector<std::string>;

namespace {

constexpr int kCom = 67;
constexpr int kSidusModel = 1;

CPanTiltSidusSS109HT* Sidus(CPanAndTilt& pt)
{
    return dynamic_cast<CPanTiltSidusSS109HT*>(pt.Device());
}

std::string MoveFrame(char address, double degrees)
{
    char f[16];
    std::snprintf(f, sizeof f, "%cAMML%04dW\r\n", address, PanTilt::AngleToCount(degrees));
    return f;
}

std::string LimitFrame(char address, const char* command, double degrees)
{
    char f[16];
    std::snprintf(f, sizeof f, "%cA%s%04dW\r\n", address, command, CPanTiltSidusSS109HT::LimitCount(degrees));
    return f;
}

bool Queued(CPanAndTilt& pt, const std::string& frame)
{
    const Frames q = Sidus(pt)->QueuedFrames();
    return std::find(q.begin(), q.end(), frame) != q.end();
}

void Reply(CPanAndTilt& pt, const std::string& bytes)
{
    pt.Device()->ProcessData(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
}

// Asks the head to pan to an angle and waits until the controller reads it back.
bool PansTo(CPanAndTilt& pt, double angle, int ms)
{
    pt.m_panDemand = angle;
    pt.OnPanAngleChanged();
    return WaitFor(
        [&] {
            pt.OnTrigger();
            return std::fabs(pt.m_panAngle - angle) < 0.1;
        },
        ms);
}

// The Sidus model chosen with no port: everything the handlers send stays in the driver's queue.
struct OfflineSidus : ::testing::Test {
    CPanAndTilt pt;
    void SetUp() override
    {
        pt.m_model = kSidusModel;
        pt.OnModelChanged();
        ASSERT_NE(Sidus(pt), nullptr);
        EXPECT_FALSE(Sidus(pt)->SenderRunning()); // no port: initialisation stops it again
        pt.Device()->AllStop();
    }
};

} // namespace

TEST(PanTiltSettings, KeysInOrderAndSwappedLimitsPutRightOnLoad)
{
    CPanAndTilt stored;
    CESetObj out("Cfg", "CLumCfg");
    stored.Settings(out);
    std::vector<std::string> keys;
    for (COruPtr* pos = out.GetHeadPos(); pos;)
        keys.push_back(out.GetNext(pos)->key);
    const std::vector<std::string> expected = {
        "PT_PortNum",   "PT_Model",        "PT_PanAngle",      "PT_PanAngleMin",   "PT_PanAngleMax",
        "PT_TiltAngle", "PT_TiltAngleMin", "PT_TiltAngleMax",  "PT_PanSpeed",      "PT_TiltSpeed",
        "PT_PanBrake",  "PT_TiltBrake",    "PT_PanBrakePower", "PT_TiltBrakePower"};
    EXPECT_EQ(keys, expected);

    CESet set(0);
    CESetObj* in = set.AddCol("Wnds")->AddObj("Cfg", "CLumCfg");
    const std::pair<const char*, const char*> items[] = {
        {"PT_PanAngleMin", "100"}, {"PT_PanAngleMax", "10"}, {"PT_TiltAngleMin", "30"}, {"PT_TiltAngleMax", "-30"},
        {"PT_PanAngle", "42.5"},   {"PT_TiltAngle", "-7"},   {"PT_PanSpeed", "80"}};
    for (auto [k, v] : items)
        in->AddTail(new CESetItm(k, v));
    CPanAndTilt loaded;
    loaded.Settings(*in);
    EXPECT_EQ(loaded.m_panMin, 10.0);
    EXPECT_EQ(loaded.m_panMax, 100.0);
    EXPECT_EQ(loaded.m_tiltMin, -30.0);
    EXPECT_EQ(loaded.m_tiltMax, 30.0);
    EXPECT_EQ(loaded.m_panDemand, 42.5);
    EXPECT_EQ(loaded.m_tiltDemand, -7.0);
    EXPECT_EQ(loaded.m_panSpeed, 80);
    EXPECT_EQ(loaded.m_portStatus, CPanAndTilt::kPortOff);
    EXPECT_EQ(loaded.Device(), nullptr);
}

TEST_F(OfflineSidus, LimitsThatWouldCrossArePushedOneDegreeApartAndSent)
{
    struct Case {
        double min, max;
        bool editMin;
        double keptMin, keptMax;
    } cases[] = {
        {360.0, 360.0, true, 359.0, 360.0},
        {50.0, 20.0, true, 19.0, 20.0},
        {50.0, 20.0, false, 50.0, 51.0},
        {-10.0, 10.0, true, -10.0, 10.0},
    };
    for (const Case& c : cases) {
        pt.Device()->AllStop();
        pt.m_panMin = c.min;
        pt.m_panMax = c.max;
        if (c.editMin)
            pt.OnPanMinAngle();
        else
            pt.OnPanMaxAngle();
        EXPECT_EQ(pt.m_panMin, c.keptMin);
        EXPECT_EQ(pt.m_panMax, c.keptMax);
        EXPECT_TRUE(Queued(pt, c.editMin ? LimitFrame('#', "MLB", c.keptMin) : LimitFrame('#', "MLF", c.keptMax)));
    }
    pt.m_tiltMin = 45.0;
    pt.m_tiltMax = 45.0;
    pt.OnTiltMaxAngle();
    EXPECT_EQ(pt.m_tiltMax, 46.0);
    EXPECT_TRUE(Queued(pt, LimitFrame('$', "MLF", 46.0)));
}

TEST_F(OfflineSidus, SweepTurnsAtTheTriggerAfterTheMeasuredAngleNearsItsEnd)
{
    pt.m_panMin = 0.0;
    pt.m_panMax = 360.0;
    pt.m_panSweep = 1;
    pt.OnPanAutoSweep();
    EXPECT_TRUE(pt.m_panToMax);
    EXPECT_TRUE(Queued(pt, MoveFrame('#', 360.0)));

    pt.Device()->AllStop();
    pt.OnTrigger(); // no resend between polls
    EXPECT_EQ(Sidus(pt)->QueuedFrames(), (Frames{"!AGST0000W\r\n", "#AMRL0000R\r\n", "$AMRL0000R\r\n"}));
    Reply(pt, "#AMRL9093W\r\n"); // 359.78 degrees
    pt.OnTrigger();              // the measured angle arrives
    EXPECT_NEAR(pt.m_panAngle, 359.78, 0.01);
    EXPECT_NEAR(pt.m_panDemand, 359.78, 0.01); // the demand follows while sweeping
    EXPECT_TRUE(pt.m_panToMax);
    pt.OnTrigger(); // and turns the sweep
    EXPECT_FALSE(pt.m_panToMax);
    EXPECT_TRUE(Queued(pt, MoveFrame('#', 0.0)));

    // A poll sends the current target again; a trigger does not.
    pt.Device()->AllStop();
    pt.OnPoll();
    EXPECT_TRUE(Queued(pt, MoveFrame('#', 0.0)));
}

TEST_F(OfflineSidus, StartingTheTiltSweepStopsThePanSweep)
{
    pt.m_panSweep = 1;
    pt.OnPanAutoSweep();
    pt.Device()->AllStop();
    pt.m_tiltSweep = 1; // the check box has changed it
    pt.OnTiltAutoSweep();
    EXPECT_EQ(pt.m_panSweep, 0);
    EXPECT_EQ(Sidus(pt)->QueuedFrames(), (Frames{"!AGST0000W\r\n", "#AMST0000W\r\n", MoveFrame('$', 45.0)}));

    pt.OnTiltStop();
    EXPECT_EQ(pt.m_tiltSweep, 0);
    EXPECT_TRUE(Queued(pt, "$AMST0000W\r\n"));
    pt.m_panSweep = 1;
    pt.m_tiltSweep = 1;
    pt.OnAllStop();
    EXPECT_EQ(pt.m_panSweep, 0);
    EXPECT_EQ(pt.m_tiltSweep, 0);
    EXPECT_EQ(Sidus(pt)->QueuedFrames(), Frames{"!AGST0000W\r\n"});
}

TEST_F(OfflineSidus, LimitSlidersAreDisabledWhileTheirAxisSweeps)
{
    COruWnd wnd;
    pt.SetupCtrls(wnd);
    ASSERT_NE(pt.Category(), nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(pt.LimitSlider(i), nullptr);
    auto enabled = [&](int i) { return (pt.LimitSlider(i)->m_flags & ECF_ENABLED) != 0; };
    pt.m_panSweep = 1;
    pt.OnPanAutoSweep();
    EXPECT_FALSE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_TRUE(enabled(3));
    pt.m_tiltSweep = 1;
    pt.OnTiltAutoSweep();
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));
    pt.OnAllStop();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(enabled(i));
}

TEST(PanTiltPorts, ListOffersOffThePortInUseAndNothingThatIsMissing)
{
    CSerial::SetPortPath(kCom + 1, "/dev/no-such-pan-tilt-port");
    CPanAndTilt pt;
    CEList list;
    CELEnt* current = pt.PopulateCOMPortList(list, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->m_text, "Off");
    EXPECT_EQ(list.m_ents.front().m_text, "Off");
    auto listed = [&](const std::string& name) {
        return std::any_of(list.m_ents.begin(), list.m_ents.end(), [&](const CELEnt& e) { return e.m_text == name; });
    };
    EXPECT_FALSE(listed("COM" + std::to_string(kCom + 1)));
    pt.m_portNum = kCom + 1;
    current = pt.PopulateCOMPortList(list, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->m_text, "COM" + std::to_string(kCom + 1));
    EXPECT_EQ(current->m_val, double(kCom + 1));
}

TEST(PanTiltHead, OpensThePortFollowsTheHeadAndStopsWhenThePortIsSwitchedOff)
{
    PtSim sim{PtSim::kSidus};
    ASSERT_FALSE(sim.SlavePath().empty());
    CSerial::SetPortPath(kCom, sim.SlavePath());
    sim.SetSpeed(500.0);
    sim.SetPosition(PtSim::kTilt, 12.0);
    {
        CPanAndTilt pt;
        pt.m_model = kSidusModel;
        pt.OnModelChanged();
        pt.m_portNum = kCom;
        pt.OnCommPortChanged();
        EXPECT_EQ(pt.m_portStatus, CPanAndTilt::kPortOpen);
        EXPECT_TRUE(pt.ReaderRunning());
        EXPECT_TRUE(Sidus(pt)->SenderRunning());
        EXPECT_FALSE(pt.NeedsInit());
        // Initialisation sends limits, speeds and brake powers; the head answers each.
        ASSERT_TRUE(WaitFor([&] { return !sim.Received().empty() && Sidus(pt)->QueuedFrames().empty(); }, 5000));
        const Frames got = sim.Received();
        EXPECT_NE(std::find(got.begin(), got.end(), LimitFrame('$', "MLB", -45.0)), got.end());
        EXPECT_NE(std::find(got.begin(), got.end(), "#AMSP0015W\r\n"), got.end());
        ASSERT_TRUE(WaitFor(
            [&] {
                pt.OnTrigger();
                return std::fabs(pt.m_tiltAngle - 12.0) < 0.1;
            },
            3000));

        ASSERT_TRUE(PansTo(pt, 30.0, 5000));

        pt.m_portNum = 0;
        pt.OnCommPortChanged();
        EXPECT_EQ(pt.m_portStatus, CPanAndTilt::kPortOff);
        EXPECT_FALSE(pt.IsPortOpen());
        EXPECT_FALSE(pt.ReaderRunning());
        EXPECT_FALSE(Sidus(pt)->SenderRunning());
        const Frames sent = sim.Received();
        const bool stopSent = std::find(sent.begin(), sent.end(), "!AGST0000W\r\n") != sent.end();
        EXPECT_TRUE(stopSent || Queued(pt, "!AGST0000W\r\n"));

        // Opened again for the destructor, which stops the head and ends every thread.
        pt.m_portNum = kCom;
        pt.OnCommPortChanged();
        EXPECT_TRUE(Sidus(pt)->SenderRunning());
        sim.ClearReceived();
    }
    const Frames last = sim.Received();
    EXPECT_NE(std::find(last.begin(), last.end(), "!AGST0000W\r\n"), last.end());
}

TEST(PanTiltHead, APortThatCannotOpenShowsFailureAndKeepsCommandsQueued)
{
    CSerial::SetPortPath(kCom + 2, "/dev/no-such-pan-tilt-port");
    CPanAndTilt pt;
    pt.m_model = kSidusModel;
    pt.OnModelChanged();
    pt.m_portNum = kCom + 2;
    pt.OnCommPortChanged();
    EXPECT_EQ(pt.m_portStatus, CPanAndTilt::kPortFailed);
    EXPECT_FALSE(pt.ReaderRunning());
    EXPECT_TRUE(pt.NeedsInit());
    pt.OnPoll(); // still no port: initialisation waits
    EXPECT_TRUE(pt.NeedsInit());
    EXPECT_TRUE(Queued(pt, "!AGST0000W\r\n"));
}

namespace {

// The news the reader gave for levels without the alarm console, in order.
struct Notices {
    static void Take(const std::string& text, Oru::NewsKind kind)
    {
        std::lock_guard<std::mutex> lock(mx);
        said.emplace_back(text, kind);
    }
    static std::vector<std::pair<std::string, Oru::NewsKind>> Said()
    {
        std::lock_guard<std::mutex> lock(mx);
        return said;
    }
    static inline std::mutex mx;
    static inline std::vector<std::pair<std::string, Oru::NewsKind>> said;
};

} // namespace

// The head's line hangs up under the open port (the adapter pulled: here the simulator's end of the
// pseudo-terminal closes). The reader says so, waits without spinning, and when the line is back
// under the same COM number opens it again and reads the head as before. Each is news once too, in the
// alarm's words, for the levels that read news elsewhere than on the alarm console.
TEST(PanTiltHead, AHungUpLineIsSaidWaitedOnQuietlyAndOpenedAgainWhenItIsBack)
{
    PtTest::ReportTap reports;
    const Oru::NewsNotice before = Oru::SetNewsNotice(&Notices::Take);
    auto sim = std::make_unique<PtSim>(PtSim::kSidus);
    ASSERT_FALSE(sim->SlavePath().empty());
    CSerial::SetPortPath(kCom + 3, sim->SlavePath());
    sim->SetSpeed(500.0);
    CPanAndTilt pt;
    pt.m_model = kSidusModel;
    pt.OnModelChanged();
    pt.m_portNum = kCom + 3;
    pt.OnCommPortChanged();
    ASSERT_TRUE(pt.ReaderRunning());
    ASSERT_TRUE(WaitFor([&] { return !sim->Received().empty() && Sidus(pt)->QueuedFrames().empty(); }, 5000));

    sim.reset();
    ASSERT_TRUE(WaitFor([&] { return !reports.Alarms(Kel4Alarm::kPanTiltLine).empty(); }, 5000));
    EXPECT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine)[0].state, AlarmState::kSoundOnce);
    EXPECT_TRUE(pt.ReaderRunning());

    // The reader's CPU time while the line stays down: a thread that spun on it would use most of a
    // core, one that waits a few milliseconds in a second.
    const double cpuBefore = Sys::ThreadCpuSeconds("PanTiltReader");
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const double cpu = Sys::ThreadCpuSeconds("PanTiltReader") - cpuBefore;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_GE(cpuBefore, 0.0);
    EXPECT_LT(cpu / elapsed, 0.03) << cpu << " s of CPU in " << elapsed << " s";
    EXPECT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).size(), 1u);
    auto notices = Notices::Said();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, reports.Alarms(Kel4Alarm::kPanTiltLine)[0].text);
    EXPECT_EQ(notices[0].second, Oru::NewsKind::kLasting);

    // The line comes back (a new device node under the same COM number): opened again, and the
    // head follows a demand as before.
    PtSim back{PtSim::kSidus};
    back.SetSpeed(500.0);
    CSerial::SetPortPath(kCom + 3, back.SlavePath());
    ASSERT_TRUE(WaitFor([&] { return reports.Alarms(Kel4Alarm::kPanTiltLine).size() >= 2; }, 10000));
    EXPECT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).back().state, AlarmState::kNote);
    EXPECT_TRUE(pt.IsPortOpen());
    ASSERT_TRUE(PansTo(pt, 30.0, 10000));
    notices = Notices::Said();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, reports.Alarms(Kel4Alarm::kPanTiltLine)[1].text);
    EXPECT_EQ(notices[1].second, Oru::NewsKind::kInfo);
    Oru::SetNewsNotice(before);
}

// The head on a socat link, as an operator wires it: the link killed (the cable pulled) is said within
// seconds and the lamp turns red; started again, the port opens by itself and the head follows a demand.
// A head that goes quiet on a line that stays (its power gone) is said too, and its answers again clear it.
TEST(PanTiltHead, ALinkKilledOrAHeadGoneQuietIsSaidWithinSecondsAndBackByItself)
{
    if (!PtTest::SocatLink::Available())
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    PtTest::ReportTap reports;
    PtSim sim{PtSim::kSidus};
    ASSERT_FALSE(sim.SlavePath().empty());
    sim.SetSpeed(500.0);
    const std::string link = ::testing::TempDir() + "pt_link_" + std::to_string(::getpid());
    auto socat = std::make_unique<PtTest::SocatLink>(link, sim.SlavePath());
    ASSERT_TRUE(socat->Up(10000));
    CSerial::SetPortPath(kCom + 5, link);
    CPanAndTilt pt;
    pt.m_model = kSidusModel;
    pt.OnModelChanged();
    pt.m_portNum = kCom + 5;
    pt.OnCommPortChanged();
    ASSERT_EQ(pt.m_portStatus, CPanAndTilt::kPortOpen);
    ASSERT_TRUE(WaitFor([&] { return !sim.Received().empty() && Sidus(pt)->QueuedFrames().empty(); }, 10000));
    auto lampIs = [&](int status) {
        return [&pt, status] {
            pt.OnTrigger();
            return pt.m_portStatus == status;
        };
    };
    auto lastSaid = [&] {
        const auto said = reports.Alarms(Kel4Alarm::kPanTiltLine);
        return said.empty() ? Oru::Report{} : said.back();
    };

    socat.reset();
    ASSERT_TRUE(WaitFor(lampIs(CPanAndTilt::kPortFailed), 10000));
    ASSERT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).size(), 1u);
    EXPECT_EQ(lastSaid().state, AlarmState::kSoundOnce);
    EXPECT_EQ(lastSaid().text.rfind(
                  "Pan and tilt: the line of COM" + std::to_string(kCom + 5) + " (" + link + ") was lost: ", 0),
              0u)
        << lastSaid().text;
    EXPECT_EQ(lastSaid().text.find("(error "), std::string::npos) << "a number, not words: " << lastSaid().text;

    socat = std::make_unique<PtTest::SocatLink>(link, sim.SlavePath());
    ASSERT_TRUE(socat->Up(10000));
    ASSERT_TRUE(WaitFor(lampIs(CPanAndTilt::kPortOpen), 20000));
    EXPECT_EQ(lastSaid().state, AlarmState::kNote);
    ASSERT_TRUE(PansTo(pt, 30.0, 10000));

    const size_t before = reports.Alarms(Kel4Alarm::kPanTiltLine).size();
    sim.SetSilent(true);
    ASSERT_TRUE(WaitFor(lampIs(CPanAndTilt::kPortFailed), 20000));
    ASSERT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).size(), before + 1);
    EXPECT_EQ(lastSaid().state, AlarmState::kSoundOnce);
    EXPECT_NE(lastSaid().text.find("has not answered"), std::string::npos) << lastSaid().text;
    sim.SetSilent(false);
    ASSERT_TRUE(WaitFor(lampIs(CPanAndTilt::kPortOpen), 20000));
    EXPECT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).size(), before + 2);
    EXPECT_EQ(lastSaid().state, AlarmState::kNote);
}

// The port switched off while its line is down: the reader waiting to open it again stops with it,
// and nothing opens the port behind the operator's back.
TEST(PanTiltHead, SwitchingOffAHungUpLineStopsTheReaderWaitingForIt)
{
    PtTest::ReportTap reports;
    auto sim = std::make_unique<PtSim>(PtSim::kSidus);
    ASSERT_FALSE(sim->SlavePath().empty());
    CSerial::SetPortPath(kCom + 4, sim->SlavePath());
    CPanAndTilt pt;
    pt.m_model = kSidusModel;
    pt.OnModelChanged();
    pt.m_portNum = kCom + 4;
    pt.OnCommPortChanged();
    ASSERT_TRUE(pt.ReaderRunning());
    sim.reset();
    ASSERT_TRUE(WaitFor([&] { return !reports.Alarms(Kel4Alarm::kPanTiltLine).empty(); }, 5000));
    PtSim back{PtSim::kSidus};
    CSerial::SetPortPath(kCom + 4, back.SlavePath());
    pt.m_portNum = 0;
    pt.OnCommPortChanged();
    EXPECT_EQ(pt.m_portStatus, CPanAndTilt::kPortOff);
    EXPECT_FALSE(pt.ReaderRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_FALSE(pt.IsPortOpen());
    EXPECT_EQ(reports.Alarms(Kel4Alarm::kPanTiltLine).size(), 1u);
}
