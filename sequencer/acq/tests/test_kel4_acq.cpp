// The acquisition loop against the real network library and simulated heads on loopback: images reach the sonar task whole, also over a link that loses, reorders and duplicates and across the 8-bit ping-number wrap; a ping a head completes out of its turn reaches every slot that head serves, once each; a ping the next head closes before its tail makes no image and its missing lines reach the lost-line figures; a silent head raises the time-out alarm with its running count and one link-lost message per run, a trigger never waits for the library while it holds the status list, stops return at once and never leave two loops, pings drained in one wake-up each keep a time of their own, a held-up loop gets every ping its ring holds and counts each one kept out, the loop runs at real-time priority where permitted and waits between rounds that ping nothing, and the ping-complete sentence of ping on demand.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/tests/ReportTap.h"
#include "core/time/TmSync.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/sys/tests/SysNice.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumBytes.h"
#include "sonarnet/LumPingBuild.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

// Threads of this process with that name.
int ThreadsNamed(const std::string& name)
{
    return int(Sys::ThreadsNamed(name).size());
}

// Whether a thread of this process may run at real-time priority.
bool RealTimePermitted()
{
    bool permitted = false;
    std::thread([&] {
        sched_param sp{};
        sp.sched_priority = sched_get_priority_min(SCHED_FIFO);
        permitted = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
    }).join();
    return permitted;
}

class Kel4AcqNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        OneHeadOnline(seq, task, kId);
        // The head runs on its own once a configuration with the run bit reaches it.
        task.m_ping.Trigger = PingTrigger::kRun;
    }
    void TearDown() override
    {
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        task.ClearBuffer();
        ReleaseImages(task);
        CTask::ClearLumStatus();
    }
    std::unique_ptr<Head> StartHead(const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args{"--type", "2",      "--beams", "64",       "--lines",
                                      "200",    "--rate", "20",      "--period", "20"};
        args.insert(args.end(), more.begin(), more.end());
        auto head = std::make_unique<Head>(kId, 2, args);
        // The loop's first configuration reaches the head, so no ping waits for a time-out.
        EXPECT_TRUE(WaitForLinkUp(kId));
        return head;
    }
    int Images() { return task.PreBufferCount(); }
    // A datagram the test composed, sent by the head to the library as its own.
    static void Send(Head& head, const LumPingBuild::Bytes& d)
    {
        static const char digits[] = "0123456789abcdef";
        std::string hex;
        for (uint8_t b : d) {
            hex += digits[b >> 4];
            hex += digits[b & 0xF];
        }
        ASSERT_TRUE(head.Cmd("send " + hex));
    }
    std::vector<CTgtImg*> TakeImages() { return Kel4Net::TakeImages(task); }
    // Counts the images handed over, per head, from now until the probe is cleared.
    void CountHandOvers()
    {
        std::lock_guard<CMutex> l(m_handedMx);
        m_handed.clear();
        seq.m_handOverProbe = [this](const CTgtImg& img, int64_t) {
            std::lock_guard<CMutex> l(m_handedMx);
            ++m_handed[img.Ping()->RX1_ID];
        };
    }
    int HandedOf(uint16_t id)
    {
        std::lock_guard<CMutex> l(m_handedMx);
        return m_handed[id];
    }

    static constexpr uint16_t kId = 5;
    CKel4Seq seq;
    CTskLumaro task;
    // The probe takes it on the acquisition thread, at real-time priority, while this thread polls
    // under it: a lock that lends its priority, or a test thread the busy machine holds off its CPU
    // inside it holds the loop, and the fast head's pings pile up past its ring.
    CMutex m_handedMx;
    std::map<int, int> m_handed;
};

} // namespace

TEST(Kel4AcqSentence, ThePingCompleteSentenceCarriesItsChecksumInLowercase)
{
    EXPECT_EQ(CKel4Seq::PingCompleteSentence(), "$PQVXTRC,1*57\r\n");
}

TEST_F(Kel4AcqNet, PingsReachTheTaskAsWholeImagesAndAStopReturnsAtOnce)
{
    auto head = StartHead();
    seq.SetActive(1);
    ASSERT_TRUE(WaitUntil([&] { return Images() >= 3; }, 10000));
    {
        CMutexLock hold(task.m_preLock);
        const CTgtImg* img = task.m_preBuf.GetHead();
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Ping()->RX1_ID, kId);
        EXPECT_EQ(img->m_nBrgs, 64u);
        EXPECT_EQ(img->m_nRngs, 200u);
        EXPECT_GT(img->m_tgtRec.m_tm, 0.0);
    }
    EXPECT_EQ(seq.m_timeouts.Get(), 0);
    // A head running on its own may bring two pings to one wake-up: each still becomes an image.
    EXPECT_GE(seq.m_pingCount.Get(), 1);
    EXPECT_EQ(ThreadsNamed(CKel4Seq::kAcqThreadName), 1);

    const auto t0 = std::chrono::steady_clock::now();
    seq.SetActive(0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(ThreadsNamed(CKel4Seq::kAcqThreadName), 0);
    EXPECT_EQ(seq.RxBufCount(), 0) << "the loop's end takes every receive buffer";
}

// A head running on its own fills the ring while the loop pauses after the trigger mode changes,
// and the loop drains that backlog in one wake-up. With no time source to convert the head's
// stamps, each of those images is its own ping and must carry its own time: never the trigger's
// for all of them, which put a burst at one pose and made replay pass them as one instant.
TEST_F(Kel4AcqNet, PingsDrainedInOneWakeUpEachKeepATimeOfTheirOwn)
{
    constexpr size_t kImages = 8;
    auto head = StartHead({"--rate", "25"});
    struct Stamp {
        int wakeUp;      // the trigger count when it was handed over: one per wake-up
        double image;    // the image's time stamp as handed over
        double handOver; // the time base when it was handed over
    };
    CMutex mx;
    std::vector<Stamp> stamps;
    seq.m_handOverProbe = [&](const CTgtImg& img, int64_t) {
        std::lock_guard<CMutex> l(mx);
        stamps.push_back({seq.m_pingCount.Get(), img.m_tgtRec.m_tm, TmSync::GetTm()});
    };
    const double started = TmSync::GetTm();
    seq.SetActive(1);
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<CMutex> l(mx);
        return stamps.size() >= kImages;
    }));
    seq.SetActive(0);
    seq.m_handOverProbe = nullptr;

    ASSERT_GE(stamps.size(), kImages);
    // The head starts with the first trigger, so every ping of the first wake-up came after it.
    ASSERT_GE(stamps.size(), 2u);
    ASSERT_EQ(stamps[1].wakeUp, stamps[0].wakeUp) << "the first wake-up found no backlog to drain";
    EXPECT_GE(stamps[0].image, started) << "the first image is dated at its trigger";
    for (size_t i = 0; i < stamps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(stamps[i].image, stamps[i].handOver) << "an image dated after it was handed over";
        if (i == 0)
            continue;
        // A later wake-up may take a ping that came in while it was triggering; that one comes just
        // after the trigger's time, never at it or before it.
        EXPECT_GT(stamps[i].image, stamps[i - 1].image)
            << (stamps[i].wakeUp == stamps[0].wakeUp ? "two pings of one burst share one time"
                                                     : "an image dated at or before the one handed over before it");
    }
}

// Two heads running on their own, one slow and one fast: the loop waits on the slow one while the
// fast one completes its pings. When its turn comes those are taken at once; waiting for its next
// ping first held them up, and the last pings of a head that then falls silent never came out.
TEST_F(Kel4AcqNet, PingsAHeadCompletedWhileTheLoopServedAnotherAreTakenWithoutWaitingForItsNext)
{
    constexpr uint16_t kFast = 6;
    constexpr int kFastPings = 6;
    task.NPings = 2;
    task.SelectedId(2) = task.ConfiguredId(2) = kFast;
    auto slow = StartHead({"--rate", "2"});
    Head fast(kFast, 3,
              {"--type", "2", "--beams", "64", "--lines", "200", "--rate", "20", "--period", "20", "--pings",
               std::to_string(kFastPings)});
    ASSERT_TRUE(WaitForLinkUp(kFast));
    CountHandOvers();
    seq.SetActive(1);
    EXPECT_TRUE(WaitUntil([&] { return HandedOf(kFast) >= kFastPings; }, 20000))
        << HandedOf(kFast) << " of the fast head's " << kFastPings << " pings reached the task";
    seq.SetActive(0);
    seq.m_handOverProbe = nullptr;
}

// Lumsim's count of the pings it sent.
static unsigned long SentPings(CLumSimClient& head)
{
    unsigned long pings = 0;
    return std::sscanf(head.Ask("stats").c_str(), "stats pings %lu", &pings) == 1 ? pings : 0;
}

// Heads of very different rates running on their own. The loop triggers them in turn and waits up
// to a second on the one it chose; a ping the other completes meanwhile is handed over as it
// completes. Taken only at its turn, a fast head filled its ring during each long wait on the slow
// one and lost the pings past it; here every ping each head sent becomes an image, none is kept out
// of a ring, and the heads' own counts, not a clock, say how many there were.
TEST_F(Kel4AcqNet, EveryPingOfAFastHeadBesideASlowOneReachesTheTask)
{
    constexpr uint16_t kFast = 6;
    struct Case {
        const char* slowRate;
        const char* fastRate;
        int slowPings, fastPings;
    } cases[] = {{"0.8", "10", 6, 75}, {"0.8", "25", 4, 125}};
    task.NPings = 2;
    task.SelectedId(2) = task.ConfiguredId(2) = kFast;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a head at ") + c.slowRate + " Hz beside one at " + c.fastRate + " Hz");
        auto slow = StartHead({"--rate", c.slowRate, "--pings", std::to_string(c.slowPings)});
        Head fast(kFast, 3,
                  {"--type", "2", "--beams", "64", "--lines", "200", "--rate", c.fastRate, "--period", "20", "--pings",
                   std::to_string(c.fastPings)});
        ASSERT_TRUE(WaitForLinkUp(kFast));
        CountHandOvers();
        const CKel4Seq::UnassembledTotals before = seq.m_unassembled;
        seq.SetActive(1);
        // Both heads send all their pings, and every one of them comes out, or the wait ends.
        const bool allSent = WaitUntil(
            [&] { return SentPings(*slow) >= unsigned(c.slowPings) && SentPings(fast) >= unsigned(c.fastPings); },
            60000);
        EXPECT_TRUE(allSent);
        WaitUntil([&] { return HandedOf(kId) >= c.slowPings && HandedOf(kFast) >= c.fastPings; }, 20000);
        seq.SetActive(0);
        seq.m_handOverProbe = nullptr;
        EXPECT_EQ(HandedOf(kFast), int(SentPings(fast))) << "every ping of the fast head becomes an image";
        EXPECT_EQ(HandedOf(kId), int(SentPings(*slow))) << "every ping of the slow head becomes an image";
        EXPECT_EQ(seq.m_unassembled.overrunRecords - before.overrunRecords, 0) << "pings kept out of a full ring";
        ReleaseImages(task);
    }
}

// A fast head beside a slow one, serving two slots: one of another task, or two of one task. While
// the loop waits on the slow head, each ping the fast one completes is handed over as it completes,
// and every slot it serves gets it, as that slot's own turn in the rotation would have given it one.
// Handed to the first such slot alone, the other slot got only the pings of its own turns. A ping
// taken at a slot's turn still goes to that slot alone: those are the pings its turn's trigger
// waited for, and at the head's first trigger what it sent during the pause for the new trigger mode.
TEST_F(Kel4AcqNet, APingServedOutOfTurnReachesEverySlotItsHeadServesOnce)
{
    constexpr uint16_t kFast = 6;
    constexpr int kFastPings = 100;
    using Slot = std::pair<int, int>; // task id, ping id
    struct Case {
        const char* what;
        bool otherTask; // the second slot is another task's, else the sonar task's third
    } cases[] = {{"a slot of another task", true}, {"a further slot of the same task", false}};
    task.SelectedId(2) = task.ConfiguredId(2) = kFast;
    task.SelectedId(3) = task.ConfiguredId(3) = kFast;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        task.NPings = c.otherTask ? 2 : 3;
        std::unique_ptr<CTskLumaro> other;
        std::vector<Slot> fastSlots{{0, 2}, {0, 3}};
        if (c.otherTask) {
            other = std::make_unique<CTskLumaro>();
            other->TaskID = 1;
            // Running on its own under either task's configuration: a change of trigger mode would
            // hold the loop on the head at each of its turns.
            other->m_ping.Trigger = PingTrigger::kRun;
            other->NPings = 1;
            other->SelectedId(1) = other->ConfiguredId(1) = kFast;
            fastSlots[1] = {1, 1};
        }
        // Per time stamp of the fast head's images, how many each slot got. A stamp names a ping, but
        // pings drained in one burst at a slot's turn may share one where the test's time base is
        // too coarse to step them apart: a stamp stands for as many pings as one slot got of it.
        std::map<double, std::map<Slot, int>> got;
        auto collect = [&] {
            for (CTask* t : {static_cast<CTask*>(&task), static_cast<CTask*>(other.get())}) {
                if (!t)
                    continue;
                for (CTgtImg* img : Kel4Net::TakeImages(*t)) {
                    const CTgtRec& rec = img->m_tgtRec;
                    EXPECT_EQ(img->Ping()->PingID, rec.m_slot) << "an image's ping names another slot";
                    if (img->Ping()->RX1_ID == kFast)
                        ++got[rec.m_tm][{rec.m_taskId, rec.m_slot}];
                    CTgtImg::DelImg(img);
                }
            }
        };
        // The fast head's pings that reached a slot, and of them those that missed one of its slots.
        auto tally = [&](int& missedASlot) {
            int pings = 0;
            missedASlot = 0;
            for (auto& [stamp, bySlot] : got) {
                int most = 0, least = std::numeric_limits<int>::max();
                for (const Slot& s : fastSlots) {
                    most = std::max(most, bySlot[s]);
                    least = std::min(least, bySlot[s]);
                }
                pings += most;
                missedASlot += most - least;
            }
            return pings;
        };
        auto reached = [&] {
            int missed = 0;
            return tally(missed);
        };

        auto slow = StartHead({"--rate", "0.8"});
        Head fast(kFast, 3,
                  {"--type", "2", "--beams", "64", "--lines", "200", "--rate", "25", "--period", "20", "--pings",
                   std::to_string(kFastPings)});
        ASSERT_TRUE(WaitForLinkUp(kFast));
        const CKel4Seq::UnassembledTotals before = seq.m_unassembled;
        seq.SetActive(1);
        EXPECT_TRUE(WaitUntil([&] { return SentPings(fast) >= unsigned(kFastPings); }, 60000, collect));
        // Every ping comes out, or the wait ends: a machine too busy to run the loop in time keeps
        // some out of a full ring, which the loop counts, and those are no slot's.
        WaitUntil([&] { return reached() >= kFastPings; }, 10000, collect);
        seq.SetActive(0);
        collect();

        const int keptOut = int(seq.m_unassembled.overrunRecords - before.overrunRecords) +
                            int(seq.m_unassembled.supersededPings - before.supersededPings);
        int toOneSlot = 0;
        // More than came in: a slot was handed one ping twice.
        EXPECT_EQ(tally(toOneSlot), int(SentPings(fast)) - keptOut)
            << "a ping that came in reached no slot, or one slot twice (" << keptOut << " kept out)";
        EXPECT_LE(toOneSlot, seq.m_pingCount.Get() + CLumRxBuffer::kRing)
            << "pings served out of turn went to one slot of the head alone";
        ReleaseImages(task);
    }
}

// The loop held up inside a hand-over, as a machine too busy to run it would hold it, while the
// head pings on. Every ping the ring has room for still becomes an image once the loop runs again;
// each one past that is kept out, counted as an overrun and its rows go to the lost lines, so the
// operator's figures tell a late loop from pings the library closed unfinished.
TEST_F(Kel4AcqNet, AHeldUpLoopGetsEveryPingTheRingHoldsAndCountsEachOneKeptOut)
{
    constexpr int kLines = 200; // the head's, as StartHead sets it
    // The slot of the image being handed over is already free again, so the ring holds one ping
    // less than its slots.
    constexpr int kRoom = CLumRxBuffer::kRing - 1;
    struct Case {
        const char* what;
        int whileHeld; // pings the head sends while the loop is held
    } cases[] = {{"as many pings as the ring has room for", kRoom}, {"three pings more", kRoom + 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int pings = 1 + c.whileHeld, keptOut = std::max(0, c.whileHeld - kRoom);
        auto head = StartHead({"--pings", std::to_string(pings)});
        std::atomic<bool> held{false}, letGo{false};
        std::atomic<int> handed{0};
        seq.m_handOverProbe = [&](const CTgtImg&, int64_t) {
            if (handed++ > 0)
                return;
            held = true;
            WaitUntil([&] { return letGo.load(); }, 60000);
        };
        const long lostBefore = seq.m_linesLostTotal;
        const CKel4Seq::UnassembledTotals before = seq.m_unassembled;
        seq.SetActive(1);
        ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
        // Every ping is in: its tail reached the handler, in the ring or kept out of it.
        EXPECT_TRUE(WaitUntil(
            [&] {
                CLumRxBufLock buf(seq, kId, 0);
                return buf && buf->tails >= pings;
            },
            30000));
        letGo = true;
        EXPECT_TRUE(WaitUntil([&] { return handed.load() >= pings - keptOut; }, 30000));
        seq.SetActive(0);
        seq.m_handOverProbe = nullptr;
        EXPECT_EQ(handed.load(), pings - keptOut);
        EXPECT_EQ(seq.m_unassembled.overrunRecords - before.overrunRecords, keptOut);
        EXPECT_EQ(seq.m_unassembled.overrunLines - before.overrunLines, long(keptOut) * kLines);
        EXPECT_EQ(seq.m_linesLostTotal - lostBefore, long(keptOut) * kLines) << "only the pings kept out lose lines";
        ReleaseImages(task);
    }
}

// The loop assembles every ping the heads send at their own pace: on a busy machine a loop at
// normal priority fell a whole ring behind. It asks for real-time scheduling as the receive
// thread does; where that is refused it runs on at normal priority and the refusal is said.
TEST_F(Kel4AcqNet, TheLoopRunsAtRealTimePriorityWherePermittedAndSaysSoWhereRefused)
{
    if (!RealTimePermitted())
        GTEST_SKIP() << "real-time scheduling is not permitted here";
    static CMutex noticeMx;
    static std::vector<std::string> notices;
    // The platform's notices as this program's threads give them (the library routes its own
    // copy's to its message hook; ours go to standard error until a hook is set).
    Sys::SetNoticeHook([](const char* text) {
        std::lock_guard<CMutex> l(noticeMx);
        notices.emplace_back(text);
    });
    auto head = StartHead();
    struct Case {
        const char* what;
        bool refused; // started from a thread without the right to real-time scheduling
        int policy;
    } cases[] = {{"permitted", false, SCHED_FIFO}, {"refused", true, SCHED_OTHER}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseImages(task);
        if (c.refused) {
            std::thread([&] {
                DropSysNice();
                seq.SetActive(1);
            }).join();
        } else {
            seq.SetActive(1);
        }
        EXPECT_TRUE(WaitUntil([&] { return Images() >= 3; }));
        EXPECT_EQ(SchedPolicyOf(CKel4Seq::kAcqThreadName), c.policy);
        seq.SetActive(0);
    }
    Sys::SetNoticeHook(nullptr);
    std::lock_guard<CMutex> l(noticeMx);
    // The platform says a refusal once; no other thread of this program was refused.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(CKel4Seq::kAcqThreadName), std::string::npos) << notices[0];
}

// A round that pings nothing, because the task stalls pinging or no slot's head reports any
// more, still waits before the next. The loop runs at real-time priority, where rounds back to
// back would keep a core from every normal thread for as long as nothing is pinged.
TEST_F(Kel4AcqNet, ALoopWithNothingToPingWaitsBetweenRoundsRatherThanHoldingACore)
{
    struct Case {
        const char* what;
        bool stall; // the task stalls pinging; else the head goes silent and its status is dropped
    } cases[] = {{"the task stalls pinging", true}, {"the head has gone silent", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto head = StartHead();
        seq.SetActive(1);
        ASSERT_TRUE(WaitUntil([&] { return Images() >= 1; }));
        const int idleBefore = seq.m_noImage.Get();
        if (c.stall) {
            task.m_stallPing[0] = 1;
        } else {
            head.reset();
            // Past the loop's data wait and its time-out, a round finds no slot ready. A status
            // still on its way when the head went may bring the slot back: it is dropped again.
            ASSERT_TRUE(WaitUntil([&] {
                CTask::ClearLumStatus();
                return seq.m_noImage.Get() > idleBefore;
            }));
        }
        // A bound on the loop's CPU time, which a busy machine can only make smaller: a loop that
        // waits takes a few milliseconds a second, one that does not all it is given.
        const double cpuBefore = Sys::ThreadCpuSeconds(CKel4Seq::kAcqThreadName);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpu = Sys::ThreadCpuSeconds(CKel4Seq::kAcqThreadName) - cpuBefore;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seq.SetActive(0);
        task.m_stallPing[0] = 0;
        EXPECT_LT(cpu, 0.2 * wall) << cpu << " s of CPU in " << wall << " s";
        ReleaseImages(task);
    }
}

// A link that loses, reorders and duplicates datagrams, and a run whose 8-bit ping numbers wrap
// from 250 past 255 to 3 and beyond: every ping the head sends still reaches the task once, with
// every line in its row, through the library's resends.
TEST_F(Kel4AcqNet, OverALossyLinkEveryPingArrivesWholeAcrossThePingNumberWrap)
{
    constexpr int kPings = 24, kLines = 200, kBeams = 64, kFirst = 250;
    struct Case {
        const char* bits;
        unsigned state; // 8-bit data, or the 16-bit QI image and the 8-bit image made from it
        unsigned bytesPerSample;
    } cases[] = {{"8", IMG_DATA, 1}, {"16", IMG_QI | IMG_DATA, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bits) + "-bit samples");
        // 1 % of first transmissions lost, 1 % held back behind the next, 1 % sent twice. The head
        // keeps only its last ping's lines for resends, until its next ping begins; so it pings
        // once per configuration (a burst), and the loop sends the next one only when it has the
        // ping whole: the resends have all the time the library takes for them, however late a
        // busy machine lets its requests go out, rather than what is left of a fixed period.
        auto head =
            StartHead({"--bits", c.bits, "--loss", "10000", "--reorder", "10000", "--dup", "10000", "--seed", "7",
                       "--first", std::to_string(kFirst), "--pings", std::to_string(kPings), "--burst", "16"});
        const int lostBefore = seq.m_linesLostTotal;
        // The task keeps every image until the check takes it, however long a busy machine keeps
        // the check from running: a full pre-buffer would drop the oldest.
        task.RecBufferMax = kPings;
        // The loop's own record of the ping each image was assembled from, read on its thread.
        CMutex mx;
        std::vector<int> handed;
        seq.m_handOverProbe = [&](const CTgtImg&, int64_t) {
            std::lock_guard<CMutex> l(mx);
            handed.push_back(seq.m_asmPingNumber);
        };
        seq.SetActive(1);
        int whole = 0, images = 0;
        auto check = [&] {
            for (CTgtImg* img : TakeImages()) {
                ++images;
                // The rows as they came: the 8-bit samples, or the 16-bit ones in the QI image.
                const bool eightBit = c.bytesPerSample == 1;
                const uint8_t* rows = eightBit ? img->m_pData : img->m_pQI;
                const unsigned width = kBeams * c.bytesPerSample;
                // A row is the beams' samples side by side.
                bool ok = img->m_nState == c.state && img->m_nRngs == unsigned(kLines) && rows &&
                          (eightBit ? img->m_nBrgs : img->m_nQICols) == width;
                for (int n = 0; ok && n < kLines; ++n)
                    for (int b = 0; ok && b < kBeams; ++b) {
                        // 16-bit samples keep the head's byte order: high byte first.
                        const uint8_t* at = rows + n * width + b * c.bytesPerSample;
                        ok = at[c.bytesPerSample - 1] == SimSample(n, b) && (c.bytesPerSample == 1 || at[0] == 0);
                    }
                whole += ok;
                CTgtImg::DelImg(img);
            }
        };
        EXPECT_TRUE(WaitUntil([&] { return images >= kPings; }, 120000, check))
            << images << " images, " << seq.m_timeouts.Get() << " time-outs";
        seq.SetActive(0);
        seq.m_handOverProbe = nullptr;
        check();
        EXPECT_EQ(images, kPings) << "each ping once: a duplicate or a stale ring entry made no image";
        EXPECT_EQ(whole, images) << "an image had a line missing or out of its row";
        EXPECT_EQ(seq.m_linesLostTotal, lostBefore);
        std::vector<int> expected;
        for (int i = 0; i < kPings; ++i)
            expected.push_back((kFirst + i) % 256);
        EXPECT_EQ(handed, expected) << "pings in the order sent, through 255 to 0";
        unsigned long pings = 0, lines = 0, resent = 0;
        ASSERT_EQ(
            std::sscanf(head->Ask("stats").c_str(), "stats pings %lu lines %lu resent %lu", &pings, &lines, &resent),
            3);
        EXPECT_EQ(pings, unsigned(kPings));
        EXPECT_GT(resent, 0u) << "the link lost nothing: the resends went untested";
        head.reset();
        CTask::ClearLumStatus();
    }
}

// The lines lost in the last ping and in total, as the loop's status line shows them; false
// before the first status line.
bool LostFigures(StatusTap& status, int& lastPing, long& total)
{
    const std::string line = status.Line(1060);
    const size_t at = line.find("LL:");
    return at != std::string::npos && std::sscanf(line.c_str() + at, "LL:%d LT:%ld", &lastPing, &total) == 2;
}

// A ping whose head comes but not its tail is closed by the network library when the next head
// arrives. It must make no image, and the lines it lacked must reach the operator's figures: the
// total, and the last ping's when no image came since.
TEST_F(Kel4AcqNet, APingClosedByTheNextHeadMakesNoImageAndItsMissingLinesAreLost)
{
    StatusTap status;
    // One ping of the head's own brings the loop up; then it stays silent and sends only what the
    // test gives it, through the real library.
    auto head = StartHead({"--pings", "1"});
    std::atomic<int> handed{0};
    seq.m_handOverProbe = [&](const CTgtImg&, int64_t) { ++handed; };
    seq.SetActive(1);
    ASSERT_TRUE(WaitUntil([&] { return Images() >= 1; }, 10000));
    int lastPing = 0;
    long before = 0;
    ASSERT_TRUE(WaitUntil([&] { return LostFigures(status, lastPing, before); }));
    const int handedBefore = handed.load();

    constexpr int kBeams = 64, kLines = 200;
    auto send = [&](const LumPingBuild::Bytes& d) { Send(*head, d); };
    // A head of kLines lines and its first lines; no tail ever.
    auto ping = [&](uint8_t pingId, int lines) {
        LumPingBuild::HeadShape shape;
        shape.id = kId;
        shape.pingId = pingId;
        shape.beams = kBeams;
        shape.end = kLines;
        send(LumPingBuild::Head(shape));
        std::vector<uint16_t> samples(kBeams);
        for (int n = 0; n < lines; ++n) {
            for (int b = 0; b < kBeams; ++b)
                samples[size_t(b)] = uint16_t(n + b + 1);
            send(LumPingBuild::Line(kId, pingId, uint16_t(n), samples.data(), kBeams, true, false));
        }
    };
    // Each ping is closed by the head of the next; ping 41 has every line, yet no tail: it lacks
    // nothing and makes no image either. The last one stays open.
    struct Step {
        uint8_t pingId;
        int lines;
        long total; // lost since the start once this ping's head closed the one before
    };
    const Step steps[] = {{40, 120, 0}, {41, kLines, 80}, {42, 50, 80}, {43, 0, 80 + 150}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& st = steps[i];
        SCOPED_TRACE(st.pingId);
        ping(st.pingId, st.lines);
        if (i == 0)
            continue;
        const int lacked = kLines - steps[i - 1].lines;
        long total = 0;
        EXPECT_TRUE(WaitUntil([&] {
            return LostFigures(status, lastPing, total) && total == before + st.total && lastPing == lacked;
        })) << status.Line(1060);
    }
    seq.SetActive(0);
    seq.m_handOverProbe = nullptr;
    EXPECT_EQ(handed.load(), handedBefore) << "a ping without its tail became an image";
}

// A head's 16-bit pings of a scene that rises smoothly across eight beams, through byte boundaries,
// post-processed by the task as "Persist - Accumulate" in 16 bits with the picture handed back: the
// slot's picture and the record the logger takes rise as the samples do, as the image operations make
// them of the samples' values.
TEST_F(Kel4AcqNet, ASixteenBitHeadsPostProcessedPictureRisesAsItsSamplesDo)
{
    constexpr int kBeams = 8, kLines = 16, kPings = 3;
    // Each ping a little brighter than the one before.
    auto sample = [](int ping, int n, int b) { return uint16_t(224 + 60 * b + n + 7 * ping); };
    // One ping of the head's own brings the loop up; then it stays silent and sends only what the
    // test gives it.
    auto head = StartHead({"--bits", "16", "--pings", "1"});
    seq.SetActive(1);
    ASSERT_TRUE(WaitUntil([&] { return Images() >= 1; }, 10000));
    ReleaseImages(task);
    for (int k = 0; k < kPings; ++k) {
        const uint8_t pingId = uint8_t(40 + k);
        LumPingBuild::HeadShape shape;
        shape.id = kId;
        shape.pingId = pingId;
        shape.beams = kBeams;
        shape.end = kLines;
        shape.eight = false;
        Send(*head, LumPingBuild::Head(shape));
        std::vector<uint16_t> samples(kBeams);
        for (int n = 0; n < kLines; ++n) {
            for (int b = 0; b < kBeams; ++b)
                samples[size_t(b)] = sample(k, n, b);
            LumPingBuild::Bytes line =
                LumPingBuild::Line(kId, pingId, uint16_t(n), samples.data(), kBeams, false, false);
            // The line's header says how much data it carries, in 4-byte units, as a head's does.
            LumBytes::Put16(line.data(), CLumPingLine::kWord14,
                            uint16_t(2 * kBeams / CLumPingLine::kDataLengthUnit << CLumPingLine::kDataLengthShift));
            Send(*head, line);
        }
        Send(*head, LumPingBuild::Tail(kId, pingId, true));
    }
    std::vector<CTgtImg*> records;
    EXPECT_TRUE(WaitUntil([&] { return records.size() >= size_t(kPings); }, 30000,
                          [&] {
                              for (CTgtImg* img : TakeImages())
                                  records.push_back(img);
                          }));
    seq.SetActive(0);
    ASSERT_EQ(records.size(), size_t(kPings));

    // The same pings with their samples' values in the machine's order, through the same operations.
    std::vector<CTgtImg> plain(kPings);
    for (int k = 0; k < kPings; ++k) {
        ASSERT_EQ(records[size_t(k)]->m_nQICols, unsigned(2 * kBeams));
        ASSERT_EQ(records[size_t(k)]->m_nRngs, unsigned(kLines));
        plain[size_t(k)] = *records[size_t(k)];
        uint16_t* words = reinterpret_cast<uint16_t*>(plain[size_t(k)].m_pQI);
        for (int n = 0; n < kLines; ++n)
            for (int b = 0; b < kBeams; ++b)
                words[n * kBeams + b] = sample(k, n, b);
    }
    task.AccImg = 3;
    task.Use16 = 1;
    task.UsePP = 1;
    CTskPing& slot = task.m_pings[0];
    for (CTgtImg* img : records)
        task.AddImgToTsk(img, &slot);
    // The first ping is shown as it came, the second starts both products, the third goes into them.
    CTgtImg acc, pst, want;
    acc = plain[1];
    pst = plain[1];
    acc.AccImg16(plain[2], task.AccVal);
    pst.PstImg16(plain[2], task.PstVal);
    want = pst;
    want.SubImg16to8(acc, task.SctVal, plain[2]);

    ASSERT_NE(slot.m_pCurImg, nullptr);
    const CTgtImg& shown = *slot.m_pCurImg;
    const CTgtImg& logged = *records.back();
    ASSERT_EQ(shown.m_nBrgs, unsigned(kBeams));
    for (int n = 0; n < kLines; ++n) {
        const std::vector<uint8_t> row(shown.m_pData + n * kBeams, shown.m_pData + (n + 1) * kBeams);
        const std::vector<uint8_t> wantRow(want.m_pData + n * kBeams, want.m_pData + (n + 1) * kBeams);
        const std::vector<uint8_t> loggedRow(logged.m_pData + n * kBeams, logged.m_pData + (n + 1) * kBeams);
        EXPECT_EQ(row, wantRow) << "line " << n;
        EXPECT_EQ(loggedRow, wantRow) << "the record handed back, line " << n;
        for (int b = 1; b < kBeams; ++b)
            EXPECT_GT(wantRow[size_t(b)], wantRow[size_t(b - 1)])
                << "the samples' picture, line " << n << " beam " << b;
    }
    for (CTgtImg* img : records)
        CTgtImg::DelImg(img);
}

TEST_F(Kel4AcqNet, ASilentHeadTimesOutWithARunningCountAndOneLinkLostPerRun)
{
    InfoTap info;
    TestReport::ReportTap reports;
    const auto timeouts = [&reports] { return reports.Alarms(1110); };
    // The link losses broadcast when the loop last handed an image over: a loaded machine may keep
    // a ping from a loop for a second while its head still runs, and that run of time-outs is
    // over only at the next image. Read on the loop's thread, which broadcasts them too.
    // Images are counted as the loop hands them over: the task's pre-buffer, full after ten, would
    // stop counting.
    std::atomic<int> linkLostAtImage{0}, handed{0};
    seq.m_handOverProbe = [&](const CTgtImg&, int64_t) {
        linkLostAtImage = info.Count(ORUMSG_LINK_LOST);
        ++handed;
    };
    // The loop stops before what the probe reads goes, whichever way the test ends.
    struct ProbeOff {
        CKel4Seq& seq;
        ~ProbeOff()
        {
            seq.SetActive(0);
            seq.m_handOverProbe = nullptr;
        }
    } probeOff{seq};
    auto head = StartHead();
    seq.SetActive(1);
    ASSERT_TRUE(WaitUntil([&] { return handed.load() >= 1; }, 30000));

    // The head goes: its status record stays, so the loop keeps pinging it and waiting in vain.
    head.reset();
    const size_t raisedBefore = timeouts().size();
    std::vector<std::string> raised;
    ASSERT_TRUE(WaitUntil(
        [&] {
            raised.clear();
            const std::vector<Oru::Report> all = timeouts();
            for (size_t i = raisedBefore; i < all.size(); ++i)
                if (all[i].state == 3)
                    raised.push_back(all[i].text);
            return raised.size() >= 3;
        },
        60000));
    EXPECT_EQ(info.Count(ORUMSG_LINK_LOST), linkLostAtImage.load() + 1)
        << "one link loss for the whole run of time-outs";
    const std::string prefix = "Sequencer <Control Loop>: Lumaro Timeout = ";
    ASSERT_EQ(raised[0].rfind(prefix, 0), 0u) << raised[0];
    const int first = std::atoi(raised[0].c_str() + prefix.size());
    EXPECT_GE(first, 1);
    EXPECT_EQ(raised[1], prefix + std::to_string(first + 1)) << "the count runs on at each time-out";
    EXPECT_EQ(raised[2], prefix + std::to_string(first + 2)) << "the count runs on at each time-out";

    // A stop while the loop waits for data ends the loop; it does not sit out more waits.
    seq.SetActive(0);
    EXPECT_EQ(ThreadsNamed(CKel4Seq::kAcqThreadName), 0);
    seq.SetActive(1);

    // The head is back: its next image clears the alarm; a second silence is a second link loss.
    const int before = handed.load();
    head = StartHead();
    ASSERT_TRUE(WaitUntil([&] { return handed.load() > before; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return !timeouts().empty() && timeouts().back().state == -1; }, 30000));
    const int linkLostBack = info.Count(ORUMSG_LINK_LOST);
    head.reset();
    ASSERT_TRUE(WaitUntil([&] { return info.Count(ORUMSG_LINK_LOST) >= linkLostBack + 1; }, 30000));
    EXPECT_EQ(ThreadsNamed(CKel4Seq::kAcqThreadName), 1);
}

namespace {

// The library's receive thread writes a head's status into our status list while it holds its own
// list of heads. This handler keeps that thread there, at one status, until a send has begun and
// then until the send holds our status list (or a fifth of a second has gone by), as a loaded
// machine may happen to order them.
std::atomic<bool> g_holdStatus{false}, g_statusHeld{false}, g_sending{false};
void HoldingHandler(int code, int length, void* packet)
{
    if (code == LUM_STATUS && g_holdStatus.exchange(false)) {
        g_statusHeld = true;
        WaitUntil([] { return g_sending.load(); }, 5000);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < end) {
            if (!CTask::s_lumStLock.TryLock())
                break;
            CTask::s_lumStLock.Unlock();
            std::this_thread::yield();
        }
    }
    CKel4Seq::PacketHandler(code, length, packet);
}

} // namespace

// A trigger that held the status list while it asked the library for the head's beam count would
// wait for the library as the library waited for it: the library gives up after a second, the
// loop sits that second with no image and no time-out, and the beam count, read as none, asks for
// a needless identification of the heads.
TEST_F(Kel4AcqNet, ATriggerNeverWaitsForTheLibraryWhileItHoldsTheStatusList)
{
    auto head = StartHead();
    ASSERT_TRUE(seq.SendConfigIfPresent(kId));
    ASSERT_FALSE(seq.m_onIdPosted.load()) << "the head's beam count should agree with its status";

    g_statusHeld = false;
    g_sending = false;
    LUM_SetHandlerFunction(&HoldingHandler);
    g_holdStatus = true;
    ASSERT_TRUE(WaitUntil([] { return g_statusHeld.load(); }));
    g_sending = true;
    EXPECT_TRUE(seq.SendConfigIfPresent(kId));
    LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
    EXPECT_FALSE(seq.m_onIdPosted.load()) << "the beam count was read while the library waited for the status list";
}

TEST_F(Kel4AcqNet, StopAndStartInQuickSuccessionNeverRunTwoLoops)
{
    auto head = StartHead();
    for (int i = 0; i < 5; ++i) {
        seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(1));
        // The new thread names itself as it starts.
        EXPECT_LE(ThreadsNamed(CKel4Seq::kAcqThreadName), 1);
        EXPECT_TRUE(WaitUntil([] { return ThreadsNamed(CKel4Seq::kAcqThreadName) == 1; }, 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(30 * i));
        seq.OnInfoMsg(ORUMSG_ONLINE, COruWnd::IntPayload(0));
    }
    EXPECT_EQ(ThreadsNamed(CKel4Seq::kAcqThreadName), 0);
}

TEST_F(Kel4AcqNet, PingOnDemandWaitsForATriggerAndReportsEachReleasedPing)
{
    auto head = StartHead();
    auto sent = [&] { return task.m_outbox.UdpTexts(); };
    seq.OnInfoMsg(ORUMSG_PING_ON_DEMAND, COruWnd::IntPayload(1));
    seq.SetActive(1);
    // Without a trigger nothing is pinged.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_EQ(seq.m_pingCount.Get(), 0);
    EXPECT_TRUE(sent().empty());

    // One trigger releases one ping; its data bring one sentence for the UDP controller, and nothing more follows.
    seq.OnInfoMsg(ORUMSG_TRIGGER_PING, COruWnd::IntPayload(1));
    ASSERT_TRUE(WaitUntil([&] { return !sent().empty(); }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(seq.m_pingCount.Get(), 1);
    EXPECT_EQ(sent(), std::deque<std::string>{CKel4Seq::PingCompleteSentence()});
}

TEST_F(Kel4AcqNet, AQualityPacketFillsItsImageFromTheStartAndOnlyForItsSonar)
{
    CTgtImg* img = CTgtImg::GetImg();
    img->Ping()->RX1_ID = kId;
    img->AllocQI(2, 8);
    ASSERT_NE(img->m_pQI, nullptr);
    seq.m_qiImg = img;
    seq.m_qiLeft.Set(int(img->m_nQISize));
    const unsigned width = img->m_nQICols;
    std::vector<uint8_t> packet(30 + width, 0);
    packet[17] = uint8_t(kId); // the sonar id, big-endian at 16
    for (unsigned i = 0; i < width; ++i)
        packet[30 + i] = uint8_t(i + 1);
    seq.ProcQIPkt(packet.data(), unsigned(packet.size()));
    for (unsigned i = 0; i < width; ++i)
        EXPECT_EQ(img->m_pQI[i], i + 1) << "byte " << i;
    EXPECT_EQ(seq.m_qiLeft.Get(), int(img->m_nQISize - width));

    // Another sonar's packet and a packet shorter than a line leave it as it was.
    packet[17] = uint8_t(kId + 1);
    seq.ProcQIPkt(packet.data(), unsigned(packet.size()));
    packet[17] = uint8_t(kId);
    seq.ProcQIPkt(packet.data(), unsigned(packet.size() - 1));
    EXPECT_EQ(seq.m_qiLeft.Get(), int(img->m_nQISize - width));
    seq.m_qiImg = nullptr;
    CTgtImg::DelImg(img);
}
