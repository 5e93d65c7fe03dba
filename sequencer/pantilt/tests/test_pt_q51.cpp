// Q51 unit against the simulated unit on a pseudo-terminal: frames, echoes, positions, moves, survey, stop and closing.
#include "sequencer/pantilt/LumPT.h"

#include "platform/sys/SerialPort.h"
#include "sequencer/pantilt/tests/PtTestRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "tools/ptsim/PtSim.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace std::chrono;
using Oru::ReportKind;
using PtTest::WaitFor;

namespace {

constexpr int kCom = 47;

struct Q51Rig : ::testing::Test {
    PtTest::ReportTap tap;
    PtSim sim{PtSim::kQ51};
    CLumPT pt;

    void SetUp() override
    {
        ASSERT_FALSE(sim.SlavePath().empty());
        CSerial::SetPortPath(kCom, sim.SlavePath());
        pt.m_portNum = kCom;
    }
    void TearDown() override { pt.ClosePort(); }
    void Open()
    {
        pt.InitComPort();
        ASSERT_TRUE(pt.IsPortOpen());
    }
    size_t Count(const std::string& frame)
    {
        const auto r = sim.Received();
        return size_t(std::count(r.begin(), r.end(), frame));
    }
};

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST_F(Q51Rig, MoveSendsTheTruncatedCountAndWaitsUntilThePolledPositionArrives)
{
    sim.SetSpeed(400.0);
    Open();
    EXPECT_TRUE(pt.GoToPos(CLumPT::kAxisPan, 90.0));
    EXPECT_EQ(Count("#AMML6023W\r\n"), 1u);
    EXPECT_GE(pt.PanPosition(), 90.0 - PanTilt::kDegPerCount);
    EXPECT_EQ(pt.TxText(), "#AMML6023W\r\n");
    // A target equal to where the unit is returns without waiting for a poll.
    const auto t0 = steady_clock::now();
    EXPECT_TRUE(pt.GoToPos(CLumPT::kAxisPan, pt.PanPosition()));
    EXPECT_LT(steady_clock::now() - t0, milliseconds(300));
}

TEST_F(Q51Rig, PollerKeepsBothPositionsAndReportsThem)
{
    sim.SetPosition(PtSim::kTilt, 87.9);
    Open();
    ASSERT_TRUE(WaitFor([&] { return std::fabs(pt.TiltPosition() - 87.9) < 1e-9; }, 3000));
    EXPECT_EQ(pt.PanPosition(), 0.0);
    // The reader reports the position just after it keeps it.
    EXPECT_TRUE(WaitFor(
        [&] {
            return tap.Has(ReportKind::Status, Kel4Status::kQ51Position,
                           "Q51 - Pan Position: 0.00°, Tilt Position: 87.90°");
        },
        3000));
    // Position requests go out with "R" and are never echo-checked.
    EXPECT_GT(Count("#AMRL0000R\r\n"), 0u);
    EXPECT_GT(Count("$AMRL0000R\r\n"), 0u);
}

TEST(Q51Framer, FramesFromTheirUnitCharacterToTheLineFeed)
{
    PtTest::ReportTap tap;
    struct Case {
        const char* bytes;
        double pan;
        double tilt;
        bool reported;
    } cases[] = {
        {"#AMRL5000W\r\n", 0.0, 0.0, true},
        {"$AMRL6000W\r\n", 0.0, 87.9, true},
        {"xx#AMRL4000W\r\n", -87.9, 0.0, true}, // noise before the unit character is skipped
        {"#AMRL400W\r\n", 0.0, 0.0, false},     // 11 bytes: dropped
        {"#AMRL40000W\r\n", 0.0, 0.0, false},   // 13 bytes: dropped
        {"!AMRL6000W\r\n", 0.0, 0.0, true},     // no axis of its own: reported, nothing stored
        {"#AMRL -12W\r\n", (-12 - 5000) * 0.0879, 0.0, true},
        {"#AMRLabcdW\r\n", -5000 * 0.0879, 0.0, true},
    };
    for (const Case& c : cases) {
        CLumPT pt;
        tap.Clear();
        for (const char* p = c.bytes; *p; ++p)
            pt.AddByteToBuffer(uint8_t(*p));
        EXPECT_NEAR(pt.PanPosition(), c.pan, 1e-9) << c.bytes;
        EXPECT_NEAR(pt.TiltPosition(), c.tilt, 1e-9) << c.bytes;
        EXPECT_EQ(tap.Of(ReportKind::Status, Kel4Status::kQ51Position).size(), c.reported ? 1u : 0u) << c.bytes;
    }
    // Noise longer than the buffer wraps its index; the frame after it still completes.
    CLumPT pt;
    for (int i = 0; i < 150; ++i)
        pt.AddByteToBuffer('x');
    for (const char* p = "$AMRL6000W\r\n"; *p; ++p)
        pt.AddByteToBuffer(uint8_t(*p));
    EXPECT_NEAR(pt.TiltPosition(), 87.9, 1e-9);
}

TEST_F(Q51Rig, EchoConfirmsACommandAndSilenceFailsItAfterThreeAttempts)
{
    Open();
    EXPECT_TRUE(pt.EncodeCmd(CLumPT::kUnitPan, "MMF", "0001"));
    EXPECT_TRUE(tap.Has(ReportKind::Status, Kel4Status::kQ51Command, "Q51 - TX Command: #AMMF0001W\r\n"));
    EXPECT_TRUE(pt.EncodeCmd(CLumPT::kUnitPan, "MST", "0001"));

    sim.SetSilent(true);
    sim.ClearReceived();
    tap.Clear();
    const auto t0 = steady_clock::now();
    EXPECT_FALSE(pt.EncodeCmd(CLumPT::kUnitTilt, "MMB", "0001"));
    const auto took = steady_clock::now() - t0;
    EXPECT_GE(took, milliseconds(3 * CLumPT::kAckWaitMs));
    // The simulator reads on its own thread: the last attempt may still be on its way to it.
    EXPECT_TRUE(WaitFor([&] { return Count("$AMMB0001W\r\n") >= 3u; }, 30000));
    EXPECT_EQ(Count("$AMMB0001W\r\n"), 3u);
    // A slow machine may let the silence run long enough for the reader to say the unit went quiet too.
    auto alarms = tap.Of(ReportKind::Alarm, Kel4Alarm::kQ51Unit);
    alarms.erase(
        std::remove_if(alarms.begin(), alarms.end(),
                       [](const Oru::Report& a) { return a.text.find("has not answered") != std::string::npos; }),
        alarms.end());
    ASSERT_EQ(alarms.size(), 3u);
    for (const auto& a : alarms) {
        EXPECT_EQ(a.state, 0);
        EXPECT_EQ(a.text, "$AMMB0001W\r\n Command not received by Q51 unit");
    }
    EXPECT_TRUE(tap.Has(ReportKind::Status, Kel4Status::kQ51Command, "Q51 - TX Command:  "));
    EXPECT_EQ(pt.TxText(), " ");
}

TEST_F(Q51Rig, RefusedUnitsAndCommandsSendNothing)
{
    Open();
    sim.ClearReceived();
    EXPECT_FALSE(pt.EncodeCmd(2, "MMF", "0001"));
    EXPECT_FALSE(pt.EncodeCmd(4, "MMF", "0001"));
    EXPECT_FALSE(pt.EncodeCmd(CLumPT::kUnitPan, "XYZ", "0001"));
    EXPECT_FALSE(pt.EncodeCmd(CLumPT::kUnitPan, "MMF", "01"));
    EXPECT_FALSE(pt.SendMRLCmd(CLumPT::kUnitAll));
    std::this_thread::sleep_for(milliseconds(100));
    for (const std::string& f : sim.Received())
        EXPECT_EQ(f.substr(2, 3), "MRL") << f;
}

TEST_F(Q51Rig, ClosedPortRefusesCommandsAndSaysSo)
{
    EXPECT_FALSE(pt.EncodeCmd(CLumPT::kUnitPan, "MMF", "0001"));
    EXPECT_TRUE(tap.Has(ReportKind::Status, Kel4Status::kQ51Command, "Q51 - TX Command:  "));
    EXPECT_FALSE(pt.GoToPos(CLumPT::kAxisPan, 10.0));
    pt.Sweep360();
    EXPECT_FALSE(pt.MoverAlive());

    Open();
    pt.m_portNum = 0;
    pt.InitComPort();
    EXPECT_FALSE(pt.IsPortOpen());
    EXPECT_FALSE(pt.ReaderAlive());
    EXPECT_FALSE(pt.PollerAlive());
    const auto alarms = tap.Of(ReportKind::Alarm, Kel4Alarm::kQ51Unit);
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.back().state, 3);
    EXPECT_EQ(alarms.back().text, "Q51: COM Port not available");

    // A number whose device is missing fails the same way.
    pt.m_portNum = 48;
    CSerial::SetPortPath(48, "/dev/no-such-q51-port");
    tap.Clear();
    pt.InitComPort();
    EXPECT_FALSE(pt.IsPortOpen());
    EXPECT_TRUE(tap.Has(ReportKind::Alarm, Kel4Alarm::kQ51Unit, "Q51: COM Port not available"));
}

TEST_F(Q51Rig, ReopeningKeepsOneReaderAndOnePoller)
{
    Open();
    pt.InitComPort();
    ASSERT_TRUE(pt.IsPortOpen());
    sim.ClearReceived();
    std::this_thread::sleep_for(milliseconds(1100));
    // One poller asks each axis about twice a second; a second one left over would double that.
    EXPECT_LE(Count("#AMRL0000R\r\n"), 3u);
    EXPECT_GE(Count("#AMRL0000R\r\n"), 1u);
}

namespace {

// The move frames of a survey in the order the unit saw them, each target once: a frame sent again
// (a late echo, a stalled move) repeats the one before it.
std::vector<std::string> SurveyTargets(const std::vector<std::string>& received)
{
    std::vector<std::string> moves;
    for (const std::string& f : received)
        if (f.substr(2, 3) == "MML" && (moves.empty() || moves.back() != f))
            moves.push_back(f);
    return moves;
}

std::string PanMove(double degrees)
{
    char frame[16];
    std::snprintf(frame, sizeof frame, "#AMML%04dW\r\n", PanTilt::AngleToCount(degrees));
    return frame;
}

// Both axes to zero, then the pan axis at 0, 5, ... 355 degrees.
void ExpectAWholeTurn(const std::vector<std::string>& targets)
{
    ASSERT_EQ(targets.size(), 2u + 72u);
    EXPECT_EQ(targets[0], "#AMML5000W\r\n");
    EXPECT_EQ(targets[1], "$AMML5000W\r\n");
    for (int k = 0; k < 72; ++k)
        EXPECT_EQ(targets[size_t(2 + k)], PanMove(5.0 * k)) << k;
}

} // namespace

TEST_F(Q51Rig, SurveyVisitsEveryFiveDegreesOfTheTurn)
{
    sim.SetSpeed(2000.0);
    sim.SetPosition(PtSim::kPan, 30.0);
    sim.SetPosition(PtSim::kTilt, -20.0);
    Open();
    ASSERT_TRUE(WaitFor([&] { return pt.PanPosition() > 29.0; }, 30000));
    pt.Sweep360();
    EXPECT_TRUE(pt.IsMoving());
    pt.Sweep360(); // a second survey does not start beside the first
    ASSERT_TRUE(WaitFor([&] { return !pt.MoverAlive(); }, 180000));
    EXPECT_FALSE(pt.IsMoving());
    ExpectAWholeTurn(SurveyTargets(sim.Received()));
    EXPECT_NEAR(sim.Position(PtSim::kPan), 355.0, 0.1);
}

TEST_F(Q51Rig, SurveyWithMissedEchoesGoesOnToTheNextAngles)
{
    sim.SetSpeed(2000.0);
    Open();
    pt.Sweep360();
    // The unit falls silent once it has seen the move to 20 degrees, and speaks again after every
    // attempt at 35 degrees went unanswered: 25, 30 and 35 degrees fail on missed echoes.
    ASSERT_TRUE(WaitFor([&] { return Count(PanMove(20.0)) > 0; }, 60000));
    sim.SetSilent(true);
    ASSERT_TRUE(WaitFor([&] { return Count(PanMove(35.0)) >= size_t(CLumPT::kSendAttempts); }, 60000));
    sim.SetSilent(false);
    ASSERT_TRUE(WaitFor([&] { return !pt.MoverAlive(); }, 180000));
    EXPECT_FALSE(pt.IsMoving());
    for (double missed : {25.0, 30.0, 35.0})
        EXPECT_EQ(Count(PanMove(missed)), size_t(CLumPT::kSendAttempts)) << missed;
    EXPECT_TRUE(tap.Has(ReportKind::Alarm, Kel4Alarm::kQ51Unit, PanMove(30.0) + " Command not received by Q51 unit"));
    ExpectAWholeTurn(SurveyTargets(sim.Received()));
    EXPECT_NEAR(sim.Position(PtSim::kPan), 355.0, 0.1);
}

TEST_F(Q51Rig, StopEndsAResetHalfWayAndStopsBothAxes)
{
    sim.SetSpeed(10.0);
    sim.SetPosition(PtSim::kPan, 60.0);
    Open();
    ASSERT_TRUE(WaitFor([&] { return pt.PanPosition() > 59.0; }, 3000));
    pt.Reset();
    ASSERT_TRUE(WaitFor([&] { return pt.PanPosition() < 55.0; }, 5000));
    const auto t0 = steady_clock::now();
    pt.EStop();
    EXPECT_FALSE(pt.IsMoving());
    ASSERT_TRUE(WaitFor([&] { return !pt.MoverAlive(); }, 1000));
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1500));
    EXPECT_EQ(Count("#AMST0000W\r\n"), 1u);
    EXPECT_EQ(Count("$AMST0000W\r\n"), 1u);
    // The reset's tilt move never went out: the stop came first.
    EXPECT_EQ(Count("$AMML5000W\r\n"), 0u);
    const double stoppedAt = sim.Position(PtSim::kPan);
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(sim.Position(PtSim::kPan), stoppedAt);
    EXPECT_GT(stoppedAt, 1.0);
}

TEST_F(Q51Rig, AMoveThatNeverArrivesTimesOut)
{
    sim.SetSpeed(0.01);
    Open();
    pt.m_unitDegPerSec = 1000.0; // the allowance is then the slack alone
    // A busy machine can keep the unit's three echoes of the move past their waits: the move then
    // fails before its arrival wait, which is what is under test here, so it goes again.
    const auto timedOut = [&] {
        return tap.Has(ReportKind::Status, Kel4Status::kQ51Command, "Q51 - move to 90.00° timed out");
    };
    double took = 0.0;
    for (int tries = 0; tries < 10 && !timedOut(); ++tries) {
        const auto t0 = steady_clock::now();
        EXPECT_FALSE(pt.GoToPos(CLumPT::kAxisPan, 90.0));
        took = duration<double>(steady_clock::now() - t0).count();
    }
    ASSERT_TRUE(timedOut());
    EXPECT_GE(took, CLumPT::kArrivalSlackS);
    // It ends at its deadline, not at some later look at the position (bounded generously for a busy machine).
    EXPECT_LT(took, CLumPT::kArrivalSlackS + 10.0);
    // An upward move that stalls sends its frame again each second.
    EXPECT_GE(Count("#AMML6023W\r\n"), 2u);
}

TEST_F(Q51Rig, ClosingWhileTheUnitIsSilentReturnsPromptlyWithEveryThreadJoined)
{
    Open();
    sim.SetSilent(true);
    pt.Sweep360();
    ASSERT_TRUE(pt.MoverAlive());
    std::this_thread::sleep_for(milliseconds(150));
    const auto t0 = steady_clock::now();
    pt.ClosePort();
    EXPECT_LT(steady_clock::now() - t0, milliseconds(1000));
    EXPECT_FALSE(pt.MoverAlive());
    EXPECT_FALSE(pt.ReaderAlive());
    EXPECT_FALSE(pt.PollerAlive());
    EXPECT_FALSE(pt.IsMoving());
}

TEST_F(Q51Rig, AnIdleReaderWaitsOnTheLineInsteadOfSpinning)
{
    Open();
    sim.SetSilent(true);
    std::this_thread::sleep_for(milliseconds(200));
    const double before = CpuSeconds();
    std::this_thread::sleep_for(milliseconds(1000));
    // A reader looping on empty reads would burn most of a core in this second.
    EXPECT_LT(CpuSeconds() - before, 0.25);
    EXPECT_TRUE(pt.ReaderAlive());
}

// The unit on a socat link: the link killed is said within seconds, and started again the reader opens
// it by itself and the positions come again; the unit gone quiet on its line is said, and its answers
// again say it is back.
TEST(Q51Line, ALinkKilledOrAUnitGoneQuietIsSaidWithinSecondsAndBackByItself)
{
    if (!PtTest::SocatLink::Available())
        GTEST_SKIP() << "socat is not installed (scripts/install-deps installs it)";
    PtTest::ReportTap tap;
    PtSim sim{PtSim::kQ51};
    ASSERT_FALSE(sim.SlavePath().empty());
    const std::string link = ::testing::TempDir() + "q51_link_" + std::to_string(::getpid());
    auto socat = std::make_unique<PtTest::SocatLink>(link, sim.SlavePath());
    ASSERT_TRUE(socat->Up(10000));
    CSerial::SetPortPath(kCom + 6, link);
    CLumPT pt;
    pt.m_portNum = kCom + 6;
    pt.InitComPort();
    ASSERT_TRUE(pt.IsPortOpen());
    auto said = [&] { return tap.Of(ReportKind::Alarm, Kel4Alarm::kQ51Unit); };
    auto stateIs = [&](PanTilt::LineWatch::State s) { return [&pt, s] { return pt.LineState() == s; }; };

    socat.reset();
    ASSERT_TRUE(WaitFor(stateIs(PanTilt::LineWatch::kLost), 10000));
    ASSERT_EQ(said().size(), 1u);
    EXPECT_EQ(said().back().state, AlarmState::kSoundOnce);
    EXPECT_EQ(said().back().text.rfind("Q51: the line of COM" + std::to_string(kCom + 6), 0), 0u) << said().back().text;

    sim.SetPosition(PtSim::kTilt, 12.0);
    socat = std::make_unique<PtTest::SocatLink>(link, sim.SlavePath());
    ASSERT_TRUE(socat->Up(10000));
    ASSERT_TRUE(WaitFor([&] { return std::fabs(pt.TiltPosition() - 12.0) < 0.1; }, 20000));
    EXPECT_EQ(pt.LineState(), PanTilt::LineWatch::kAnswering);
    EXPECT_EQ(said().back().state, AlarmState::kNote);

    const size_t before = said().size();
    sim.SetSilent(true);
    ASSERT_TRUE(WaitFor(stateIs(PanTilt::LineWatch::kQuiet), 20000));
    ASSERT_EQ(said().size(), before + 1);
    EXPECT_EQ(said().back().state, AlarmState::kSoundOnce);
    EXPECT_NE(said().back().text.find("has not answered"), std::string::npos) << said().back().text;
    sim.SetSilent(false);
    ASSERT_TRUE(WaitFor(stateIs(PanTilt::LineWatch::kAnswering), 20000));
    EXPECT_EQ(said().size(), before + 2);
    EXPECT_EQ(said().back().state, AlarmState::kNote);
    pt.ClosePort();
}

TEST(Q51Export, WritesItsOneLineOfZeros)
{
    const std::string path = ::testing::TempDir() + "q51_export.txt";
    CLumPT pt;
    pt.ExportXYZ(path);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "X (x0), Y (x0), Z (x0)\n");
    pt.ExportXYZ("/no-such-folder/q51.txt"); // nothing to open: nothing happens
}

// The simulator as the program an operator starts by hand: its device, opened through the COM table.
TEST(Q51Program, MovesTheUnitThatPtsimPlays)
{
    int toSim[2], fromSim[2];
    ASSERT_EQ(::pipe(toSim), 0);
    ASSERT_EQ(::pipe(fromSim), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toSim[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromSim[1], 1);
    posix_spawn_file_actions_addclose(&actions, toSim[1]);
    posix_spawn_file_actions_addclose(&actions, fromSim[0]);
    char* argv[] = {const_cast<char*>(PTSIM_FILE), const_cast<char*>("--speed"), const_cast<char*>("400"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, PTSIM_FILE, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toSim[0]);
    ::close(fromSim[1]);
    std::FILE* out = ::fdopen(fromSim[0], "r");
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    std::string ready = line;
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    ready.erase(ready.find_last_not_of("\r\n") + 1);
    CSerial::SetPortPath(kCom + 5, ready.substr(6));
    {
        CLumPT pt;
        pt.m_portNum = kCom + 5;
        pt.InitComPort();
        ASSERT_TRUE(pt.IsPortOpen());
        EXPECT_TRUE(pt.GoToPos(CLumPT::kAxisTilt, 45.0));
        EXPECT_NEAR(pt.TiltPosition(), 45.0, 0.1);
    }
    ASSERT_EQ(::write(toSim[1], "quit\n", 5), 5);
    ::close(toSim[1]);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::fclose(out);
}
