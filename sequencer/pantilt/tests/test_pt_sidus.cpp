// Sidus SS109HT driver: frame encodings, the coalescing queue, reply parsing, and its sender against the simulated head.
#include "sequencer/pantilt/PanTiltSidus.h"

#include "platform/sys/SerialPort.h"
#include "sequencer/pantilt/tests/PtTestRig.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "tools/ptsim/PtSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

using namespace std::chrono;
using Oru::ReportKind;
using PtTest::WaitFor;
using Frames = std::vector<std::string>;

namespace {

// The number is only a key: SetUp maps it to the simulator's path before opening it, so no real
// port is involved. Any number free of other mappings would serve.
constexpr int kCom = 57;

// Stands in for the port reader, so a test decides exactly where a read ends. The driver has to
// put frames together itself, whatever the chunks.
void Feed(CPanTiltSidusSS109HT& d, const std::string& bytes)
{
    d.ProcessData(reinterpret_cast<const unsigned char*>(bytes.data()), unsigned(bytes.size()));
}

} // namespace

// Angles become counts around 5000, and the fraction is dropped after the centre is added: 45
// degrees gives 5511, but -45 gives 4488, which is 512 below. Speed is a percentage of 30 with a
// floor of 1, so 50 gives 15, 1 gives 1 and 500 stops at 30. Drive current is held within 10 to
// 100. The first character picks the axis, # for pan and $ for tilt, and the letter before the
// line end tells writes (W) from reads (R).
TEST(SidusFrames, EachOperationQueuesItsFrameWithValuesClampedAndEncoded)
{
    using D = CPanTiltSidusSS109HT;
    struct Case {
        std::function<void(D&)> op;
        const char* frame;
    } cases[] = {
        {[](D& d) { d.SetPanAngle(90.0); }, "#AMML6023W\r\n"},
        {[](D& d) { d.SetPanAngle(500.0); }, "#AMML9095W\r\n"},
        {[](D& d) { d.SetTiltAngle(-500.0); }, "$AMML0904W\r\n"},
        {[](D& d) { d.SetMinLimit(1, -45.0); }, "$AMLB4488W\r\n"},
        {[](D& d) { d.SetMaxLimit(0, 45.0); }, "#AMLF5511W\r\n"},
        {[](D& d) { d.SetMaxLimit(0, 1000.0); }, "#AMLF9095W\r\n"},
        {[](D& d) { d.SetMinLimit(0, -1000.0); }, "#AMLB0905W\r\n"},
        {[](D& d) { d.SetSpeed(0, 50); }, "#AMSP0015W\r\n"},
        {[](D& d) { d.SetSpeed(0, 1); }, "#AMSP0001W\r\n"},
        {[](D& d) { d.SetSpeed(1, 500); }, "$AMSP0030W\r\n"},
        {[](D& d) { d.SetDriveCurrent(1, 5); }, "$AMMC0010W\r\n"},
        {[](D& d) { d.SetDriveCurrent(0, 250); }, "#AMMC0100W\r\n"},
        {[](D& d) { d.SetBrake(0, true); }, "#AMBS0000W\r\n"},
        {[](D& d) { d.SetBrake(1, false); }, "$AMBR0000W\r\n"},
        {[](D& d) { d.SetBrakePower(7, -5); }, "#AMBP0000W\r\n"}, // an unknown axis addresses pan
        {[](D& d) { d.PanForward(); }, "#AMMF0000W\r\n"},
        {[](D& d) { d.TiltBackward(); }, "$AMMB0000W\r\n"},
        {[](D& d) { d.TiltStop(); }, "$AMST0000W\r\n"},
        {[](D& d) { d.GetPanAngle(); }, "#AMRL0000R\r\n"},
        {[](D& d) { d.GetTiltAngle(); }, "$AMRL0000R\r\n"},
    };
    for (const Case& c : cases) {
        // A new driver for each case, since commands left from an earlier case would stay queued.
        // Start is not called, so nothing drains the queue before it is read.
        D d(nullptr);
        c.op(d);
        EXPECT_EQ(d.QueuedFrames(), Frames{c.frame}) << c.frame;
    }
}

TEST(SidusQueue, ALaterCommandTakesTheWaitingOnesPlaceAndAllStopClearsTheRest)
{
    CPanTiltSidusSS109HT d(nullptr);
    d.SetPanAngle(10.0);
    d.SetTiltAngle(5.0);
    d.SetSpeed(0, 50);
    // Same axis and operation as the first entry, so 5227 replaces 5113 in first place rather than
    // joining the end.
    d.SetPanAngle(20.0);
    d.SetSpeed(1, 50); // another axis: its own entry
    EXPECT_EQ(d.QueuedFrames(), (Frames{"#AMML5227W\r\n", "$AMML5056W\r\n", "#AMSP0015W\r\n", "$AMSP0015W\r\n"}));
    d.AllStop();
    EXPECT_EQ(d.QueuedFrames(), Frames{"!AGST0000W\r\n"});
}

// GetPanAngle and GetTiltAngle return the last known angle and also queue a position request. The
// angle checks therefore change the queue that the following checks expect.
TEST(SidusReplies, RepliesRemoveTheirCommandAndPositionsInRangeAreKept)
{
    CPanTiltSidusSS109HT d(nullptr);
    d.GetPanAngle();
    d.TiltStop();
    // A reply is matched by axis and operation, not by its digits: 4000 answers the request sent
    // with 0000. It lies 1000 counts below centre, and the angle is held in tenths of a degree.
    Feed(d, "#AMRL4000W\r\n");
    EXPECT_NEAR(d.GetPanAngle(), -87.9, 1e-9); // the call queues a new request
    EXPECT_EQ(d.QueuedFrames(), (Frames{"$AMST0000W\r\n", "#AMRL0000R\r\n"}));
    Feed(d, "#AMRL0100W\r\n"); // count out of range: request answered, angle kept
    EXPECT_EQ(d.QueuedFrames(), Frames{"$AMST0000W\r\n"});
    // This call queues the pan request that is still there after the tilt stop has been answered.
    EXPECT_NEAR(d.GetPanAngle(), -87.9, 1e-9);
    // A broken start is dropped and the reply after it handled.
    Feed(d, "#AM$AMST0000W\r\n");
    EXPECT_EQ(d.QueuedFrames(), Frames{"#AMRL0000R\r\n"});
    // No command waits for it: only the angle moves. Split across two reads.
    Feed(d, "$AMRL60");
    Feed(d, "00W\r\n");
    EXPECT_NEAR(d.GetTiltAngle(), 87.9, 1e-9);
    // Too short to be a reply.
    Feed(d, "#AMRL\r\n");
    EXPECT_EQ(d.QueuedFrames(), (Frames{"#AMRL0000R\r\n", "$AMRL0000R\r\n"}));
    // A reply without its line feed is handled when the next one starts.
    Feed(d, "#AMRL5000W\r$");
    // The closing $ already belongs to the next frame; its arrival is what completes the pan reply
    // before it.
    EXPECT_EQ(d.QueuedFrames(), Frames{"$AMRL0000R\r\n"});
    EXPECT_NEAR(d.GetPanAngle(), 0.0, 1e-9);
}

// The driver on the simulated head's line, with the controller's part (the port and its reader) played here.
struct SidusRig : ::testing::Test {
    PtTest::ReportTap tap;
    PtSim sim{PtSim::kSidus};
    CSerial port;
    CMutex portLock;
    // Keeps pointers to the port and its lock, so it is declared after them and destroyed before
    // them.
    CPanTiltSidusSS109HT dev{&port, &portLock};
    std::atomic<bool> reading{true};
    std::thread reader;

    void SetUp() override
    {
        ASSERT_FALSE(sim.SlavePath().empty());
        CSerial::SetPortPath(kCom, sim.SlavePath());
        ASSERT_TRUE(PanTilt::OpenUnitPort(port, kCom));
        reader = std::thread([this] {
            while (reading.load()) {
                // The wait is limited to 20 ms so that the loop soon sees the flag cleared and
                // StopReader's join does not hang on a quiet line.
                if (port.WaitEvent(nullptr, 20) != CSerial::kSuccess)
                    continue;
                unsigned char buf[100];
                uint32_t got = 0;
                port.Read(buf, sizeof buf, &got);
                dev.ProcessData(buf, got);
            }
        });
    }
    void TearDown() override
    {
        // Both threads must end before the members go: they use the port and the driver, and
        // destroying a joinable std::thread terminates the program.
        dev.Stop();
        StopReader();
    }
    void StopReader()
    {
        reading.store(false);
        // May be called twice, by a test and then by TearDown, or with no thread at all when SetUp
        // failed early.
        if (reader.joinable())
            reader.join();
    }
    size_t Count(const std::string& frame)
    {
        const auto r = sim.Received();
        return size_t(std::count(r.begin(), r.end(), frame));
    }
};

TEST_F(SidusRig, UnansweredCommandIsResentEveryHalfSecondUntilTheHeadAnswers)
{
    sim.SetSilent(true);
    dev.SetPanAngle(90.0);
    dev.Start();
    EXPECT_TRUE(dev.SenderRunning());
    // Sends fall at about 0, 500 and 1000 ms, so three are expected; the bounds leave one either
    // way for a loaded machine.
    std::this_thread::sleep_for(milliseconds(1250));
    const size_t sent = Count("#AMML6023W\r\n");
    EXPECT_GE(sent, 2u);
    EXPECT_LE(sent, 4u);
    EXPECT_EQ(dev.QueuedFrames().size(), 1u);
    sim.SetSilent(false);
    ASSERT_TRUE(WaitFor([&] { return dev.QueuedFrames().empty(); }, 1500));
    // Answered: nothing more goes out.
    const size_t total = sim.Received().size();
    // Longer than one resend interval, so a command still being repeated would show up.
    std::this_thread::sleep_for(milliseconds(700));
    EXPECT_EQ(sim.Received().size(), total);
}

TEST_F(SidusRig, AnsweredQueueDrainsInOrderAndPositionsFollowTheHead)
{
    sim.SetSpeed(200.0);
    dev.Start();
    dev.SetSpeed(0, 50);
    dev.SetPanAngle(45.0);
    ASSERT_TRUE(WaitFor([&] { return dev.QueuedFrames().empty(); }, 30000));
    // A frame answered late on a busy machine goes out again after half a second: it counts once.
    auto r = sim.Received();
    // Merges neighbouring repeats only, so a frame sent out of order would still be seen.
    r.erase(std::unique(r.begin(), r.end()), r.end());
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0], "#AMSP0015W\r\n");
    EXPECT_EQ(r[1], "#AMML5511W\r\n");
    // Each poll also queues the next position request, so the wait itself keeps the angle fresh.
    // An empty queue only means the commands were answered, not that the head has arrived.
    ASSERT_TRUE(WaitFor([&] { return std::fabs(dev.GetPanAngle() - 45.0) < 0.1; }, 30000));
}

TEST_F(SidusRig, AHeadThatNeverAnswersIsReportedAndOnlyStopsStayQueued)
{
    sim.SetSilent(true);
    dev.SetPanAngle(90.0);
    dev.PanStop();
    dev.SetSpeed(1, 50);
    dev.Start();
    // Allows three intervals beyond the last resend before the test gives up.
    ASSERT_TRUE(WaitFor([&] { return !tap.Of(ReportKind::Status, Kel4Status::kSidusSilent).empty(); },
                        (CPanTiltSidusSS109HT::kGiveUpResends + 3) * int(CPanTiltSidusSS109HT::kResendMs)));
    const auto st = tap.Of(ReportKind::Status, Kel4Status::kSidusSilent);
    EXPECT_EQ(st.front().text, "Sidus: unit not answering");
    // The first send plus the resends. The tilt speed is dropped along with the move, while the
    // pan stop remains queued.
    EXPECT_EQ(Count("#AMML6023W\r\n"), size_t(1 + CPanTiltSidusSS109HT::kGiveUpResends));
    EXPECT_EQ(dev.QueuedFrames(), Frames{"#AMST0000W\r\n"});
}

TEST_F(SidusRig, AllStopGoesOutAtOnceAheadOfAWaitingResend)
{
    sim.SetSilent(true);
    dev.SetPanAngle(90.0);
    dev.SetTiltAngle(10.0);
    dev.Start();
    ASSERT_TRUE(WaitFor([&] { return Count("#AMML6023W\r\n") == 1; }, 1000));
    // Gives the sender time to settle into its resend wait, so the stop has to interrupt that
    // wait. The 200 ms limit is well below the half second it would otherwise last.
    std::this_thread::sleep_for(milliseconds(50));
    const auto t0 = steady_clock::now();
    dev.AllStop();
    ASSERT_TRUE(WaitFor([&] { return Count("!AGST0000W\r\n") == 1; }, 1000));
    EXPECT_LT(steady_clock::now() - t0, milliseconds(200));
    // One frame is outstanding at a time, so the tilt move was still behind the unanswered pan
    // move when AllStop cleared it.
    EXPECT_EQ(Count("$AMML5113W\r\n"), 0u);
}

TEST_F(SidusRig, StopEndsTheSenderAndAClosedPortKeepsCommandsForLater)
{
    dev.Start();
    dev.Stop();
    EXPECT_FALSE(dev.SenderRunning());
    StopReader(); // the controller's part: its reader ends before its port closes
    {
        // The driver was given this same lock, so the port is not closed in the middle of its use.
        CMutexLock lock(portLock);
        port.Close();
    }
    dev.Start();
    dev.SetPanAngle(10.0);
    // Longer than one resend interval: with the port closed the command is neither dropped nor
    // reported as unanswered.
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_EQ(dev.QueuedFrames(), Frames{"#AMML5113W\r\n"});
    EXPECT_TRUE(tap.Of(ReportKind::Status, Kel4Status::kSidusSilent).empty());
    dev.Stop();
    const auto t0 = steady_clock::now();
    dev.Start();
    dev.Stop();
    // Stop has to wake the sender; sitting out a resend interval would take about 500 ms.
    EXPECT_LT(steady_clock::now() - t0, milliseconds(100));
}
