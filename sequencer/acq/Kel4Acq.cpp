// CKel4Seq's acquisition loop: the worker thread, one iteration from the choice of an image to its delivery with the pings other heads complete meanwhile served as they come, the time-outs and the link-lost edge, pacing and statistics, the reset at its end, the ping-complete sentence and the QI path.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "comms/decoders/Decode.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/time/TmSync.h"
#include "data/Ping.h"
#include "data/PingGain.h"
#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Thread.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/Scheduler.h"
#include "sequencer/acq/TargetImageProxy.h"
#include "sequencer/acq/XDCalibration.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"

namespace {

constexpr uint32_t kDataWaitMs = 1000;
constexpr uint32_t kGateWaitMs = 2000;
constexpr uint32_t kTimeoutPauseMs = 200;
constexpr uint32_t kTriggerChangePauseMs = 200;
// A round that pinged nothing (no slot ready, or its task stalls pinging) waits this long at least
// before the next: the loop runs time-critical, and rounds back to back would hold a core.
constexpr int kIdlePauseMs = 10;
// The least a ping drained after another of its head is dated after it, seconds.
constexpr double kAfterPreviousS = 1e-6;
// Waits are cut into slices so that a stop is seen within one.
constexpr uint32_t kWaitSliceMs = 50;
constexpr int kLagLimit = 7;
constexpr int kBacklogLimit = 7;
constexpr int kPingNumberWrap = 10;
constexpr double kRateCeilingHz = 100.0;
constexpr double kCorrectionLimitMs = 50.0;
// The dT field of the loop's status line: a fixed 1000, shown as it always was.
constexpr int kStatusDeltaT = 1000;

// Image state: the main image alone among the low four bits.
constexpr unsigned kStateLowBits = 0xF;
constexpr unsigned kStateMainImage = 0x4;
constexpr int kSchedPrecisionNone = 0;

// Of two different 8-bit ping numbers the older is the smaller unless they lie 10 or more apart,
// when the numbers have wrapped.
bool Older(uint8_t a, uint8_t b)
{
    if (a == b)
        return false;
    const int diff = std::abs(int(a) - int(b));
    return diff < kPingNumberWrap ? a < b : a > b;
}

int Backlog(int write, int read)
{
    return (write - read + CLumRxBuffer::kRing) % CLumRxBuffer::kRing;
}

// Whether any ring of the buffer holds a record the loop has not taken yet.
bool HoldsRecords(CLumRxBuffer& buf)
{
    return Backlog(buf.headWrite.Get(), buf.headRead) || Backlog(buf.profileWrite.Get(), buf.profileRead) ||
           Backlog(buf.zoomWrite.Get(), buf.zoomRead);
}

// When the handler closed the chosen records' slots, the latest of them: the ping is whole only
// then. Under the receive list's lock, before the read indices move on.
int64_t ClosedAt(const CLumRxBuffer& buf, const CKel4Seq::Choice& c)
{
    int64_t at = 0;
    if (c.head)
        at = std::max(at, buf.headClosedAt[buf.headRead]);
    if (c.dmg)
        at = std::max(at, buf.profileClosedAt[buf.profileRead]);
    if (c.zoom)
        at = std::max(at, buf.zoomClosedAt[buf.zoomRead]);
    return at;
}

// Which of the buffer's records to take now, and when the handler closed them. The handler writes
// ring entries under the receive list's lock, and the choice reads the entries it may take next:
// under the same lock it never sees one half written.
CKel4Seq::Choice LockedChoice(CKel4Seq& seq, CLumRxBuffer& buf, uint16_t id, int64_t& closedAt)
{
    CLumRxBufLock choosing(seq, id, 0);
    const CKel4Seq::Choice c = seq.ChooseRecords(buf);
    closedAt = ClosedAt(buf, c);
    return c;
}

// A full copy of a finished image goes to the tasks as the image of another slot.
void HandOverCopy(const CTgtImg& img, CKel4Seq::SlotRef slot)
{
    CTgtImg* copy = CTgtImg::GetImg();
    *copy = img;
    copy->m_tgtRec.m_taskId = slot.taskId;
    copy->m_tgtRec.m_slot = slot.pingId;
    copy->Ping()->PingID = uint8_t(slot.pingId);
    if (CTask::PreBufferImgToAll(copy) == 0)
        CTgtImg::DelImg(copy);
}

// A 50-sample statistics buffer emptied.
void Empty(CStatBuf& s)
{
    s.SetSize(0);
    s.SetSize(CKel4Seq::kRateSamples);
}

} // namespace

// ---- start and stop ----

void CKel4Seq::SetActive(int on)
{
    if (!on) {
        StopActive();
        return;
    }
    // Without a linked sonar task the first one of the registry is linked now, on the main thread, so that
    // its going stops acquisition as a linked task's does.
    if (!m_task.load())
        if (CTskLumaro* task = FirstLumaroTask())
            LinkTask(task);
    CMutexLock hold(m_acqStartLock);
    if (m_active.load() == 1 && m_acqWorker.IsRunning())
        return;
    // A loop still ending from an earlier stop is waited for, so two never run.
    if (!m_acqWorker.IsCurrent())
        m_acqWorker.Join();
    m_acqStop.Reset();
    m_active.store(1);
    m_acqThread = true;
    // Time-critical, as the receive thread it drains: heads ping at their own pace whatever load
    // the machine carries, and at normal priority a busy machine held the loop off until a head
    // had filled its ring, every further ping lost. A round's work is one image's assembly and
    // hand-over, and between rounds it waits, so it never keeps a core from the rest for long.
    if (!m_acqWorker.Start(kAcqThreadName, ThreadPriority::TimeCritical, [this] { ControlLoop(); })) {
        m_acqThread = false;
        m_active.store(0);
        return;
    }
    Oru::Console(0, "Started Aq");
}

void CKel4Seq::StopActive()
{
    {
        // Under the start lock, so a start from another thread cannot slip in between the flag and
        // the join and leave this stop waiting for a loop that was told to run on.
        CMutexLock hold(m_acqStartLock);
        m_active.store(0);
        m_acqStop.Set();
        // A loop serving the other heads sleeps on this event, not on the stop.
        m_anyPing.Set();
        if (!m_acqWorker.IsCurrent())
            m_acqWorker.Join();
    }
    // The loop deletes the buffers at its end; without a loop they go now (a closing waits for the
    // list to empty).
    if (!m_acqThread.load())
        DeleteRxBufs();
}

bool CKel4Seq::AcqWait(CEvent& ev, uint32_t ms)
{
    for (uint32_t waited = 0; waited < ms; waited += kWaitSliceMs) {
        if (ev.Wait(std::min(kWaitSliceMs, ms - waited)))
            return true;
        if (m_acqStop.IsSet())
            return false;
    }
    return false;
}

// ---- look-ups ----

CTskInf* CKel4Seq::GetTskInf(int taskId)
{
    CMutexLock hold(m_ctrlLock);
    for (COruPtr* pos = CTask::s_tasks.GetHeadPos(); CTskInf* inf = CTask::NextTask(pos);)
        if (inf->Owner()->TaskID == taskId)
            return inf;
    return nullptr;
}

CTskLumaro* CKel4Seq::GetLumaroTask()
{
    if (CTskLumaro* task = m_task.load())
        return task;
    // A task made after the start serves without a link: links are made on the main thread only.
    return FirstLumaroTask();
}

CTskLumaro* CKel4Seq::FirstLumaroTask()
{
    CMutexLock hold(m_ctrlLock);
    for (COruPtr* pos = CTask::s_tasks.GetHeadPos(); CTskInf* inf = CTask::NextTask(pos);)
        if (auto* task = dynamic_cast<CTskLumaro*>(inf->Owner()))
            return task;
    return nullptr;
}

// ---- the ping-complete sentence ----

std::string CKel4Seq::PingCompleteSentence()
{
    return CommsText::WithChecksum(kPingComplete, CommsText::EHexCase::kLower);
}

void CKel4Seq::SendPingCompleteUDP()
{
    if (CTskLumaro* task = GetLumaroTask())
        task->m_outbox.PostUdp(PingCompleteSentence());
}

// ---- the loop ----

// The images one head's pings go into as they are drained: the first, and a copy for each further
// ping of the same wake-up.
struct CKel4Seq::Take {
    CTgtImg* img = nullptr;         // the first ping's image, until it is handed over
    CTgtImg* spare = nullptr;       // a copy for a further ping drained in the same wake-up
    bool delivered = false;         // an image went to the tasks
    bool triggered = true;          // img is the ping the round triggered, dated at its trigger
    std::vector<SlotRef> alsoFor{}; // served out of turn: the head's further ready slots, each handed a copy
};

// What the loop carries from one ping to the next, and what one round of it (one pass: a choice,
// a trigger, the records drained) gathers for its pacing and its status line.
struct CKel4Seq::AcqLoop {
    CStatBuf intervals;        // ms between the trigger times of delivered pings
    CStatBuf durations;        // ms from a trigger to the end of its delivery
    int knownDelay = 0;        // the inter-ping delay the intervals were measured under
    double prevPingTime = 0.0; // the last ping's trigger time; 0 after a time-out
    double prevHeadTime = 0.0; // image times of the last head, profile and zoom records
    double prevProfileTime = 0.0;
    double prevZoomTime = -1.0;
    bool timedOut = false;     // the last wait for data timed out
    bool prevTimedOut = false; // as the last round left it: the link-lost edge
    // Every head's receive buffer and the write indices of its rings when the loop last looked for
    // pings to serve: a head is looked at again only when one has moved.
    struct Watched {
        CLumRxBuffer* buf = nullptr;
        int looked[3] = {-1, -1, -1};
    };
    std::vector<Watched> watched;
    struct Round {
        double start = 0.0;       // when the round began
        bool scheduled = false;   // the scheduler chose the image
        Take take{};              // the triggered image and its copies
        double triggerTime = 0.0; // just before the trigger
        double pingTime = 0.0;    // just after it; 0 without a ping
        bool pinged = false;
        bool freeRunning = false; // the ping was free-running
        double pingDelay = 0.0;   // the ping's own delay, ms
        double latency = 0.0;     // s from the trigger to the first data
        double rate = 0.0;        // pings per second, from the head records' times
        int delay = 0;            // ms to sleep before the next round
    } round;
};

void CKel4Seq::ControlLoop()
{
    AcqLoop loop;
    StartLoop(loop);
    while (m_active.load() == 1) {
        loop.round = {.start = TmSync::GetTm()};
        ForgetIntervalsOnDelayChange(loop);
        if (m_pingOnDemand.Get() == 1 && !WaitForTrigger())
            continue;
        if (!ChooseImage(loop))
            continue;
        if (!loop.round.take.img) {
            m_noImage.Increment();
        } else if (!CollectPing(loop)) {
            ServingWait(loop, m_acqStop, kIdlePauseMs, nullptr);
            continue;
        }
        EndRound(loop);
        Pace(loop);
        ReportLoop(loop);
        if (loop.round.pingTime > 0.0)
            loop.prevPingTime = loop.round.pingTime;
        // The pause between rounds serves every head, the one just pinged too.
        ServingWait(loop, m_acqStop, uint32_t(std::max(0, loop.round.delay)), nullptr);
    }
    EndAcquisition();
}

void CKel4Seq::StartLoop(AcqLoop& loop)
{
    loop.intervals.SetSize(kRateSamples);
    loop.durations.SetSize(kRateSamples);
    for (CLockedValue<CStatBuf>* rate : {&m_imgRate, &m_profileRate})
        rate->With([](CStatBuf& s) { Empty(s); });
    loop.knownDelay = m_interPingMs.Get();
}

void CKel4Seq::ForgetIntervalsOnDelayChange(AcqLoop& loop)
{
    if (const int d = m_interPingMs.Get(); d != loop.knownDelay) {
        Empty(loop.intervals);
        loop.knownDelay = d;
    }
}

bool CKel4Seq::WaitForTrigger()
{
    if (!AcqWait(m_pingGate, kGateWaitMs))
        return false;
    const int pending = m_pendingTriggers.Get();
    if (pending >= 1 && m_pendingTriggers.Set(pending - 1) == 0)
        m_pingGate.Reset();
    return true;
}

bool CKel4Seq::ChooseImage(AcqLoop& loop)
{
    {
        // The scheduler window may go on the main thread meanwhile: it is read under the links' lock.
        std::shared_lock links(m_commLock);
        auto* sched = dynamic_cast<CScheduler*>(m_scheduler.load());
        loop.round.scheduled = sched && sched->IsEnabled();
    }
    if (!loop.round.scheduled) {
        loop.round.take.img = GetNextTgtImg();
        return true;
    }
    // Timer precision is the kernel's own on Linux: nothing to raise around the choice.
    loop.round.take.img = GetNextScheduledTgtImg();
    if (!loop.round.take.img)
        loop.prevHeadTime = 0.0;
    return loop.round.take.img != nullptr;
}

bool CKel4Seq::CollectPing(AcqLoop& loop)
{
    AcqLoop::Round& r = loop.round;
    CTskInf* inf = GetTskInf(r.take.img->m_tgtRec.m_taskId);
    if (inf && inf->Owner() && inf->Owner()->m_stallPing[0].load()) {
        CTgtImg::DelImg(r.take.img);
        return false;
    }
    const uint16_t id = uint16_t(r.take.img->Ping()->RX1_ID);
    CLumRxBuffer& buf = TriggerPing(loop);
    DrainPing(loop, buf, id);
    CountUnassembledLines(buf, id, r.take.delivered);
    return true;
}

CLumRxBuffer& CKel4Seq::TriggerPing(AcqLoop& loop)
{
    AcqLoop::Round& r = loop.round;
    CPing& ping = *r.take.img->Ping();
    // The buffer lives until this thread's own end-of-acquisition reset deletes it.
    CLumRxBuffer& buf = RxBufServing(loop, uint16_t(ping.RX1_ID));
    r.triggerTime = TmSync::GetTm();
    // Its event is reset before the trigger, so a reply faster than the wait is not lost.
    buf.pingEvent.Reset();
    TrigAq(r.take.img, ping);
    r.pingTime = TmSync::GetTm();
    r.take.img->m_tgtRec.m_tm = r.pingTime;
    r.freeRunning = ping.Trigger == PingTrigger::kFree;
    r.pingDelay = ping.PingDelay;
    r.pinged = true;
    m_pingCount.Increment();
    if (buf.lastTrigger != ping.Trigger) {
        buf.lastTrigger = ping.Trigger;
        ServingWait(loop, m_acqStop, kTriggerChangePauseMs, &buf);
    }
    return buf;
}

// A new buffer's store gets its pages as it is made: tens of milliseconds, hundreds on a busy
// machine. Made on this thread, it held up every other head meanwhile, and one pinging on its own
// filled its ring and lost the pings past it. A helper at normal priority makes it while this
// thread goes on handing over the other heads' pings.
CLumRxBuffer& CKel4Seq::RxBufServing(AcqLoop& loop, uint16_t id)
{
    {
        CMutexLock hold(m_rxLock);
        if (CLumRxBuffer* listed = RxBufOf(id))
            return *listed;
    }
    CLumRxBuffer* fresh = nullptr;
    CEvent made(true);
    CThread maker;
    const auto make = [&] {
        fresh = new CLumRxBuffer(id);
        made.Set();
    };
    if (!maker.Start("Kel4RxBufMake", ThreadPriority::Normal, make))
        make();
    // On a stop the store is still finished, and listed: the loop's end deletes every buffer.
    while (!made.IsSet() && !m_acqStop.IsSet())
        ServingWait(loop, made, kDataWaitMs, nullptr);
    maker.Join();
    CMutexLock hold(m_rxLock);
    return *ListRxBuf(fresh);
}

void CKel4Seq::DrainPing(AcqLoop& loop, CLumRxBuffer& buf, uint16_t id)
{
    // Records completed before the trigger are taken at once. A head pinging on its own fills its
    // ring while the loop waits on the other heads; waiting for its next ping first would hold
    // each of those a ping period longer, and with several heads the ring until it overflows.
    bool waiting = !HoldsRecords(buf);
    if (!waiting)
        DataArrived(loop);
    while (m_active.load() == 1) {
        if (waiting) {
            if (!WaitForData(loop, buf))
                break;
            waiting = false;
        }
        int64_t closedAt = 0;
        const Choice c = LockedChoice(*this, buf, id, closedAt);
        if (!c.Any()) {
            if (!loop.round.take.delivered) {
                waiting = true;
                continue;
            }
            break;
        }
        CTgtImg* target = NextTarget(loop.round.take, closedAt);
        if (!target)
            break;
        Deliver(loop, loop.round.take, buf, c, target, closedAt);
    }
}

bool CKel4Seq::ServingWait(AcqLoop& loop, CEvent& ev, uint32_t ms, const CLumRxBuffer* except)
{
    {
        // Buffers come with a head's first record and go only at this thread's own end: the list
        // is read once a wait, not at every look.
        CMutexLock hold(m_rxLock);
        for (COruPtr* pos = m_rxBufs.GetHeadPos(); pos;) {
            CLumRxBuffer* buf = m_rxBufs.GetNext(pos);
            if (std::none_of(loop.watched.begin(), loop.watched.end(),
                             [buf](const AcqLoop::Watched& w) { return w.buf == buf; }))
                loop.watched.push_back({buf});
        }
    }
    const bool others = std::any_of(loop.watched.begin(), loop.watched.end(),
                                    [except](const AcqLoop::Watched& w) { return w.buf != except; });
    if (!others)
        return AcqWait(ev, ms);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        ServeCompleted(loop, except);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Every head's completed ping sets the one event, the awaited head's too: the loop sleeps
        // until a ping is there to hand over instead of looking at the rings on a beat.
        m_anyPing.Wait(std::min(kWaitSliceMs, uint32_t(left)));
        if (ev.Wait(0))
            return true;
        if (m_acqStop.IsSet())
            return false;
    }
}

void CKel4Seq::ServeCompleted(AcqLoop& loop, const CLumRxBuffer* except)
{
    for (AcqLoop::Watched& w : loop.watched) {
        if (w.buf == except)
            continue;
        const int write[3] = {w.buf->headWrite.Get(), w.buf->profileWrite.Get(), w.buf->zoomWrite.Get()};
        if (std::equal(std::begin(write), std::end(write), std::begin(w.looked)))
            continue;
        std::copy(std::begin(write), std::end(write), std::begin(w.looked));
        if (HoldsRecords(*w.buf))
            ServeHead(loop, *w.buf);
    }
}

void CKel4Seq::ServeHead(AcqLoop& loop, CLumRxBuffer& buf)
{
    const uint16_t id = buf.SonarId();
    Take take{.triggered = false};
    while (m_active.load() == 1) {
        int64_t closedAt = 0;
        const Choice c = LockedChoice(*this, buf, id, closedAt);
        // An image is taken only for records to go into; a head no ready slot serves leaves its
        // records in its ring, where its own turn in the rotation takes them.
        if (!c.Any() || (!take.delivered && !take.img && !(take.img = GetTgtImgFor(id, take.alsoFor))))
            break;
        CTgtImg* target = NextTarget(take, closedAt);
        if (!target)
            break;
        Deliver(loop, take, buf, c, target, closedAt);
    }
    if (take.img)
        CTgtImg::DelImg(take.img);
    if (take.spare)
        CTgtImg::DelImg(take.spare);
    CountUnassembledLines(buf, id, take.delivered);
}

bool CKel4Seq::WaitForData(AcqLoop& loop, CLumRxBuffer& buf)
{
    if (!ServingWait(loop, buf.pingEvent, kDataWaitMs, &buf)) {
        if (m_active.load() != 1)
            return false;
        // Time-out: the count runs on at each one; the link-lost edge comes at the round's end.
        m_timeouts.Increment();
        Oru::Alarm(Kel4Alarm::kPingTimeout, AlarmState::kSoundOnce, "Sequencer <Control Loop>: Lumaro Timeout = %d",
                   m_timeouts.Get());
        loop.prevPingTime = 0.0;
        ServingWait(loop, m_acqStop, kTimeoutPauseMs, nullptr);
        loop.timedOut = true;
        return false;
    }
    DataArrived(loop);
    return true;
}

void CKel4Seq::DataArrived(AcqLoop& loop)
{
    loop.round.latency = TmSync::GetTm() - loop.round.pingTime;
    if (m_pingOnDemand.Get() == 1 && m_pendingTriggers.Get() == 0)
        SendPingCompleteUDP();
}

CTgtImg* CKel4Seq::NextTarget(Take& take, int64_t closedAt)
{
    if (!take.delivered) {
        // A ping served as its head completed it was never triggered this round: dated, like a
        // further ping below, when its last record came in.
        if (!take.triggered && take.img)
            take.img->m_tgtRec.m_tm = TmSync::TmAt(closedAt);
        return take.img;
    }
    // A second ping in the same wake-up goes into the copy taken before the first was handed
    // over; without one it waits for the next wake-up.
    if (!take.spare)
        return nullptr;
    CTgtImg* target = take.spare;
    take.spare = nullptr;
    // This ping was not the one triggered at pingTime: without a time source to convert the head's
    // own stamp (which then overwrites this one), it is dated when its last record came in, so a
    // burst drained in one wake-up does not share one pose and one replay instant. The copy still
    // holds the time of the image before it, which it always comes after: a replay reads two images
    // of one head at one time as a restart of the recording.
    target->m_tgtRec.m_tm = std::max(TmSync::TmAt(closedAt), target->m_tgtRec.m_tm + kAfterPreviousS);
    return target;
}

void CKel4Seq::Deliver(AcqLoop& loop, Take& take, CLumRxBuffer& buf, const Choice& c, CTgtImg* target, int64_t closedAt)
{
    buf.lagCounter = 0;
    const bool tableChanged =
        ProcessRecords(target, &buf, c, loop.prevHeadTime, loop.prevProfileTime, loop.prevZoomTime, loop.round.rate);
    FinishImage(target, tableChanged);
    loop.timedOut = false;
    // A ping served out of turn is every ready slot's of its head, as each slot's own turn would
    // have given it one: each further slot gets a full copy, taken before the first is handed over.
    for (const SlotRef& slot : take.alsoFor)
        HandOverCopy(*target, slot);
    // Once handed over the image belongs to the tasks: a further ping already waiting gets a full
    // copy of it, without its targets, taken now.
    if (HoldsRecords(buf)) {
        take.spare = CTgtImg::GetImg();
        *take.spare = *target;
        take.spare->m_tgtRec.ClearTgts();
    }
    if (target == take.img)
        take.img = nullptr;
    if (m_handOverProbe)
        m_handOverProbe(*target, closedAt);
    if (CTask::PreBufferImgToAll(target) == 0)
        CTgtImg::DelImg(target);
    take.delivered = true;
}

void CKel4Seq::CountUnassembledLines(CLumRxBuffer& buf, uint16_t id, bool delivered)
{
    // A ping the library closed at the next head never enters the ring: the handler kept what it
    // lacked, and the operator's figures get it here. Without an image this time its loss is the
    // last ping's. Nor does a record the handler kept out of a ring this loop had not yet freed a
    // slot of: all its lines are lost.
    CLumRxBuffer::Superseded pings, zoomPings;
    CLumRxBuffer::Overruns overruns;
    {
        CLumRxBufLock taking(*this, id, 0);
        pings = buf.TakeSuperseded(false);
        zoomPings = buf.TakeSuperseded(true);
        overruns = buf.TakeOverruns();
    }
    m_linesLostTotal += pings.lines + zoomPings.lines + overruns.lines;
    m_unassembled.supersededPings += pings.pings + zoomPings.pings;
    m_unassembled.supersededLines += pings.lines + zoomPings.lines;
    m_unassembled.overrunRecords += overruns.records;
    m_unassembled.overrunLines += overruns.lines;
    if (!delivered && pings.pings > 0)
        m_linesLostPing = pings.lastLines;
    if (!delivered && zoomPings.pings > 0)
        m_zoomLinesLost = zoomPings.lastLines;
}

void CKel4Seq::EndRound(AcqLoop& loop)
{
    AcqLoop::Round& r = loop.round;
    if (r.take.img)
        CTgtImg::DelImg(r.take.img);
    if (r.take.spare)
        CTgtImg::DelImg(r.take.spare);
    if (loop.timedOut != loop.prevTimedOut) {
        loop.prevTimedOut = loop.timedOut;
        if (loop.timedOut)
            COruWnd::InfoMsg(ORUMSG_LINK_LOST, IntPayload(0));
    }
    if (r.take.delivered) {
        if (loop.prevPingTime > 0.0 && r.pingTime > 0.0)
            loop.intervals.SetValue((r.pingTime - loop.prevPingTime) * 1000.0);
        if (r.triggerTime > 0.0)
            loop.durations.SetValue((TmSync::GetTm() - r.triggerTime) * 1000.0);
    }
}

void CKel4Seq::Pace(AcqLoop& loop)
{
    AcqLoop::Round& r = loop.round;
    if (Oru::oruMode == OruMode::kProfiling && r.pinged && r.freeRunning) {
        // A free-running profiler keeps its ping delay from trigger to trigger: the round's own
        // time comes off, and the average interval's drift from the delay is corrected.
        double d = std::round(r.pingDelay - (TmSync::GetTm() - r.start) * 1000.0);
        const double avg = loop.intervals.GetAvg();
        if (loop.intervals.GetCount() > 0 && avg > 0.0)
            d += std::clamp(r.pingDelay - avg, -kCorrectionLimitMs, kCorrectionLimitMs);
        r.delay = std::max(1, int(std::lround(d)));
    } else if (r.scheduled) {
        r.delay = 0;
        Oru::Status(Kel4Status::kScheduledPing, StatusState::kShown, "Scheduler, OruPingTime: %8.4fms",
                    loop.durations.GetAvg());
    } else {
        r.delay = m_interPingMs.Get();
    }
    // A head that pings on its trigger or on its own asks for no delay; a round that pinged
    // nothing would then come round again at once, and likely find nothing again.
    if (!r.pinged)
        r.delay = std::max(r.delay, kIdlePauseMs);
}

void CKel4Seq::ReportLoop(const AcqLoop& loop)
{
    const AcqLoop::Round& r = loop.round;
    Oru::Status(Kel4Status::kAcqLoop, StatusState::kShown,
                "AQ:%d NP:%d TO:%d LL:%d LT:%ld dT:%d TxTime: %02.4fs FPS: %5.2f, Delay: %3dms, AvgTx: %8.4fms",
                m_pingCount.Get(), m_noImage.Get(), m_timeouts.Get(), m_linesLostPing, long(m_linesLostTotal),
                kStatusDeltaT, r.latency, r.rate, r.delay, loop.intervals.GetAvg());
}

CKel4Seq::Choice CKel4Seq::ChooseRecords(CLumRxBuffer& buf)
{
    Choice c;
    const int headWrite = buf.headWrite.Get(), dmgWrite = buf.profileWrite.Get(), zoomWrite = buf.zoomWrite.Get();
    bool headNew = buf.headRead != headWrite;
    bool dmgNew = buf.profileRead != dmgWrite;
    bool zoomNew = buf.zoomRead != zoomWrite;
    const CLumPingHead& head = buf.Head(buf.headRead);
    const CLumDMGData::Header& dmg = buf.Profile(buf.profileRead);
    // Ping numbers are 8-bit: a profile's 32-bit number is compared by its low byte.
    const uint8_t headNo = head.pingId;
    const uint8_t dmgNo = uint8_t(dmg.ping);
    const uint8_t zoomNo = buf.ZoomHead(buf.zoomRead).ping.pingId;
    const bool profiler = CTskLumaro::IsProfilerType(buf.headType);
    const bool headDone = head.CompletionBits() != 0;
    const int profileBits = dmg.kind;

    if (Oru::oruMode == OruMode::kProfiling) {
        if (headNew && dmgNew) {
            if (headNo == dmgNo)
                c.head = c.dmg = true;
            else if (Older(headNo, dmgNo))
                c.head = true;
            else
                c.dmg = true;
        } else if (headNew) {
            if (profiler && !headDone) {
                if (++buf.lagCounter >= kLagLimit) {
                    Oru::Alarm(Kel4Alarm::kProfileTimeout, AlarmState::kSoundOnce,
                               "Sequencer <Control Loop>: Lumaro DMGI timeout");
                    c.head = true;
                }
            } else {
                c.head = true;
            }
        } else if (dmgNew) {
            if (profiler && profileBits == 1) {
                c.dmg = true;
            } else if (++buf.lagCounter >= kLagLimit) {
                Oru::Alarm(Kel4Alarm::kImageTimeout, AlarmState::kSoundOnce,
                           "Sequencer <Control Loop>: Lumaro Img timeout");
                c.dmg = true;
            }
        }
        return c;
    }

    if (!headNew && !dmgNew && !zoomNew)
        return c;
    uint8_t target = headNo;
    bool have = headNew;
    for (auto [isNew, no] : {std::pair<bool, uint8_t>{dmgNew, dmgNo}, {zoomNew, zoomNo}}) {
        if (!isNew)
            continue;
        target = have ? (Older(no, target) ? no : target) : no;
        have = true;
    }
    headNew = headNew && headNo == target;
    dmgNew = dmgNew && dmgNo == target;
    zoomNew = zoomNew && zoomNo == target;
    if (headNew) {
        if (!(profiler && !headDone) || dmgNew || Older(headNo, dmgNo)) {
            c.head = true;
        } else if (Backlog(headWrite, buf.headRead) >= kBacklogLimit) {
            Oru::Alarm(Kel4Alarm::kProfileTimeout, AlarmState::kSoundOnce,
                       "Sequencer <Control Loop>: Lumaro DMGI timeout");
            c.head = true;
        }
    }
    if (dmgNew) {
        if ((profiler && profileBits == 1) || headNew || Older(dmgNo, headNo)) {
            c.dmg = true;
        } else if (Backlog(dmgWrite, buf.profileRead) >= kBacklogLimit) {
            Oru::Alarm(Kel4Alarm::kProfileTimeout, AlarmState::kSoundOnce,
                       "Sequencer <Control Loop>: Lumaro Img timeout");
            c.dmg = true;
        }
    }
    if (zoomNew) {
        if (headNew || Older(zoomNo, headNo)) {
            c.zoom = true;
        } else if (Backlog(zoomWrite, buf.zoomRead) >= kBacklogLimit) {
            Oru::Alarm(Kel4Alarm::kProfileTimeout, AlarmState::kSoundOnce,
                       "Sequencer <Control Loop>: Lumaro Img timeout");
            c.zoom = true;
        }
    }
    return c;
}

bool CKel4Seq::ProcessRecords(CTgtImg* img, CLumRxBuffer* buf, const Choice& c, double& prevHeadTime,
                              double& prevProfileTime, double& prevZoomTime, double& rate)
{
    bool tableChanged = false;
    // The operating-mode bit of a record against the buffer's last one; the first only sets it.
    auto noteMode = [&](uint8_t bit) {
        if (!buf->opModeKnown) {
            buf->opModeKnown = true;
            buf->opMode = bit;
        } else if (buf->opMode != bit) {
            buf->opMode = bit;
            tableChanged = true;
        }
    };
    auto rateOf = [](double& prev, double t, CLockedValue<CStatBuf>& stats, bool ceiling) {
        if (prev > 0.0 && prev < t) {
            const double r = 1.0 / (t - prev);
            if (!ceiling || r < kRateCeilingHz)
                stats.AddSample(r);
        }
    };

    if (c.head) {
        const int slot = buf->headRead;
        if (ProcessPingHead(img, buf)) {
            // A ping head's operating-mode bit reads inverted beside a profile's and a zoom head's.
            noteMode(buf->Head(slot).OperatingMode() ? 0 : 1);
            const double t = img->m_tgtRec.m_tm;
            rateOf(prevHeadTime, t, m_imgRate, true);
            if (prevHeadTime != 0.0) {
                const double dt = t - prevHeadTime;
                if (dt < 0.0)
                    rate = 0.0;
                else if (dt > 0.0)
                    rate = 1.0 / dt;
            }
            prevHeadTime = t;
        }
        const int expected = std::clamp<int>(int(img->m_nEndRng) - int(img->m_nStartRng), 0, CLumRxBuffer::kLines);
        m_linesReceived = 0;
        for (int i = 0; i < expected; ++i)
            ProcessPingLineInt(img, &buf->Line(slot, i));
        m_linesLostPing = expected - m_linesReceived;
        m_linesLostTotal += m_linesLostPing;
        // Only now, with the slot's last byte read, may the handler fill it again.
        buf->headRead.store(CLumRxBuffer::NextIndex(slot), std::memory_order_release);
    }
    if (c.dmg) {
        const int slot = buf->profileRead;
        if (ProcessDMGData(img, buf, c.head ? 0 : 1)) {
            noteMode(buf->Profile(slot).OperatingMode() ? 1 : 0);
            rateOf(prevProfileTime, img->m_tgtRec.m_tm, m_profileRate, true);
            prevProfileTime = img->m_tgtRec.m_tm;
            // The roll and time of this profile shape the next ping's gates.
            m_lastProfileTime = img->m_tgtRec.m_tm;
            if (const CTgt* first = img->m_tgtRec.GetHead())
                m_lastProfileRoll = first->m_value;
            if (Oru::oruMode == OruMode::kProfiling)
                if (CTskLumaro* task = GetLumaroTask())
                    DetectBottom(m_bottom, task, *img, m_dmgRanges);
        }
        buf->profileRead.store(CLumRxBuffer::NextIndex(slot), std::memory_order_release);
    }
    if (c.zoom) {
        const int slot = buf->zoomRead;
        if (ProcessAZPingHead(img, buf)) {
            noteMode(buf->ZoomHead(slot).ping.OperatingMode() ? 1 : 0);
            const double t = img->m_tgtRec.m_tm;
            if (prevZoomTime >= 0.0 && prevZoomTime < t)
                m_zoomRate.AddSample(1.0 / (t - prevZoomTime));
            prevZoomTime = t;
            const int expected =
                std::clamp<int>(int(img->m_nAZEndRng) - int(img->m_nAZStartRng) + 1, 0, CLumRxBuffer::kLines);
            const unsigned width = std::min<unsigned>(img->m_nAZBrgs, CLumRxBuffer::kLineData);
            const uint8_t zoomPing = buf->ZoomHead(slot).ping.pingId;
            int received = 0;
            for (int i = 0; i < expected; ++i) {
                const CLumRxBuffer::StoredLine& rec = buf->ZoomLine(slot, i);
                const int lineIndex = rec.header.line;
                // Each line is stored at its own index, so a record of another ping there (an earlier
                // zoom ping's, or none yet) is a line of this one that never came: it stays out of the
                // picture, booked lost, and the lines after it are still this ping's.
                if (rec.header.header.id != uint16_t(img->Ping()->RX1_ID) || rec.header.pingId != zoomPing ||
                    lineIndex >= int(img->m_nAZRngs))
                    continue;
                if ((img->m_nState & kStateLowBits) == kStateMainImage && img->m_pAZ && rec.header.SampleOrder() == 0) {
                    std::copy_n(rec.data, width, img->m_pAZ + size_t(lineIndex) * img->m_nAZBrgs);
                    ++received;
                }
                if (img->m_pAZLX && unsigned(lineIndex) < img->m_nAZLXCount)
                    img->m_pAZLX[lineIndex] = rec.header.HeaderWords();
            }
            m_zoomLinesReceived = received;
            m_zoomLinesLost = expected - received;
            m_linesLostTotal += m_zoomLinesLost;
        }
        buf->zoomRead.store(CLumRxBuffer::NextIndex(slot), std::memory_order_release);
    }
    return tableChanged;
}

void CKel4Seq::FinishImage(CTgtImg* img, bool tableChanged)
{
    CPing& ping = *img->Ping();
    CTskLumaro* task = GetLumaroTask();
    if (tableChanged && task)
        task->GetBearingTable(ping.PingID, true);
    if (task && ping.GainMode == PingGain::kPercent && ping.PingID >= 1 && ping.PingID <= task->NPings &&
        ping.PingID <= CTask::kSlots)
        LUMX_GetBMGRescaleCurve(uint16_t(task->SelectedId(ping.PingID)), task->RescaleCurve);
    Oru::Alarm(Kel4Alarm::kPingTimeout, AlarmState::kClear, "%s", "");
    if (ping.DataType == PingDataType::kElements && img->m_nQICols != 0) {
        // Channel data: prepared for the beamforming.
        BfmImg(img);
    } else if (ping.DataType == PingDataType::kImage && ping.bfBits == PingSampleBits::k16Bit) {
        // A head's 16-bit image becomes the 8-bit image the tasks show and record; a profile alone brings
        // no lines and stays as it came. Its rows keep the head's samples, high byte first, as recordings
        // hold them, and the conversion reads them so.
        if (img->Norm16to8(1.0, CTgtImg::kHeadWordOrder))
            img->m_nState |= kStateMainImage;
    }
    if (m_doCalOnNextData)
        g_xdCalibration.Update(img);
}

void CKel4Seq::EndAcquisition()
{
    // The buffers leave the list under its mutex; the library is called after it is given back.
    std::vector<std::pair<uint16_t, int>> sonars;
    std::vector<CLumRxBuffer*> gone;
    {
        CMutexLock hold(m_rxLock);
        while (CLumRxBuffer* buf = m_rxBufs.RemoveHead()) {
            sonars.emplace_back(buf->SonarId(), buf->headType);
            gone.push_back(buf);
        }
    }
    for (CLumRxBuffer* buf : gone)
        delete buf;
    for (auto [id, headType] : sonars) {
        short trigger = 0;
        LUMX_GetRunMode(id, nullptr, &trigger);
        LUMX_SetExtModeOutOfWaterOverride(id, 0);
        if (CTask::IsMk2Platform(uint16_t(headType))) {
            LUMX_SetAcousticZoomActive(id, 0, 0);
            LUMX_SendLumaroAcousticZoomConfig(id, 0);
        }
        if (trigger != 0)
            LUMX_SetRunMode(id, 0, 0);
        SendConfigIfPresent(id);
    }
    m_acqThread = false;
}

// ---- beamform preparation and the QI path ----

void CKel4Seq::BfmImg(CTgtImg* img)
{
    CTmPrd watch;
    watch.Start();
    CPing& ping = *img->Ping();
    const uint16_t id = uint16_t(ping.RX1_ID);
    ping.SetNumBeams(LUMX_GetLumaroBeams(id, nullptr));
    const int channels = LUMX_GetRxNumChans(id);
    const unsigned lines = img->m_nRngs;
    const unsigned beams = unsigned(std::max<int>(0, ping.NumBeams));
    img->Alloc(lines, beams);
    img->m_nStartBrg = 0;
    img->m_nEndBrg = beams ? beams - 1 : 0;
    img->m_nState |= kStateMainImage;
    std::vector<uint16_t> work(size_t(lines) * beams);
    if (img->m_pQI) {
        if (ping.bfGenPA)
            img->GenPA16();
        img->ClearData();
    }
    watch.Stop();
    Oru::Status(Kel4Status::kBeamformPrep, StatusState::kShown,
                "Bfm Img (CUDA): nLines:%d nBeams:%d nEl:%d(%d) %1.1lfms", int(lines), int(beams), channels,
                int(img->m_nQICols), watch.GetMS());
}

void CKel4Seq::BfmLoop()
{
    while (m_active.load() == 1) {
        if (!AcqWait(m_qiEvent, kDataWaitMs))
            continue;
        for (;;) {
            CTgtImg* img = nullptr;
            {
                CMutexLock hold(m_qiLock);
                img = m_qiList.RemoveHead();
            }
            if (!img)
                break;
            BfmImg(img);
            if (CTask::PreBufferImgToAll(img) == 0)
                CTgtImg::DelImg(img);
            m_qiCount.With([](int& n) { --n; });
        }
    }
    ClearQI();
}

void CKel4Seq::ProcQIPkt(const unsigned char* packet, unsigned int length)
{
    constexpr unsigned kQIData = CLumQiPacket::kData;
    CTgtImg* img = m_qiImg;
    if (!img || !img->m_pQI || !packet || length < unsigned(CLumQiPacket::kSonarId) + 2)
        return;
    const uint16_t id = CLumQiPacket::SonarId(packet);
    const unsigned width = img->m_nQICols;
    if (id != uint16_t(img->Ping()->RX1_ID) || length < width + kQIData)
        return;
    const int left = m_qiLeft.Get();
    if (left < int(width) || unsigned(left) > img->m_nQISize)
        return;
    std::copy_n(packet + kQIData, width, img->m_pQI + (img->m_nQISize - unsigned(left)));
    m_qiLeft.Set(left - int(width));
}
