// The choice of the next image of CKel4Seq: the ping slots in rotation, or one slot per interval of the ping scheduler's cycle, or the slots of a head that completed a ping out of its turn, and the image prepared for that slot.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/base/OruReport.h"
#include "core/time/TmSync.h"
#include "data/TgtImg.h"
#include "platform/sys/Clock.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/acq/Scheduler.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "task/framework/TskInf.h"

namespace {

constexpr int kShadeCoeffs = 96;
// The image-source word of a ping the sequencer triggers.
constexpr uint16_t kSourceSequencer = 1;
constexpr int32_t kBeamformInHead = 2;

class CSysSchedClock final : public CKel4Seq::ISchedClock {
public:
    double Now() override { return TmSync::GetTm(); }
    void SleepMs(uint32_t ms) override { Sys::SleepMs(ms); }
};

CSysSchedClock s_sysClock;

bool Enabled(CTskInf* inf)
{
    return inf && inf->Use.Get() != 0 && inf->Owner();
}

// The registry keeps the record of a closed task until the workspace closes: the first record
// from pos on whose task is still open, or null. Passing closed ones costs the choice no step, or
// a session that had closed a few task windows would spend its whole search on them, and the
// scheduled choice would take a closed first task for its own and never ping again.
COruPtr* OpenFrom(COruPtr* pos)
{
    while (pos) {
        const auto* inf = static_cast<CTskInf*>(pos->data);
        if (inf && inf->Owner())
            return pos;
        pos = pos->next;
    }
    return nullptr;
}

// A slot is ready when its transmitter reports and the slot names a receiver and a transmitter.
bool SlotReady(CTask& task, int slot)
{
    if (slot < 0 || slot >= task.NPings || slot >= CTask::kSlots)
        return false;
    const CTskPing& ping = task.m_pings[slot];
    const bool reporting = bool(CLumStatusLock(uint16_t(ping.sonarId[CTskPing::TX1]), 0));
    return reporting && ping.Valid();
}

} // namespace

// The sonar-specific part of a fresh image: line rate, range in lines and shading. A head that
// reports no line rate keeps the task's, rather than the image getting an infinite range.
static void PrepareImg(CTgtImg& img, CShadeCoeffs& shade)
{
    CPing& ping = *img.Ping();
    const uint16_t id = uint16_t(ping.RX1_ID);
    ping.Aux1 = kSourceSequencer;
    ping.bfInXd = kBeamformInHead;
    const uint16_t factor = LUMX_GetRequestedCompressionFactor(id);
    int modFreq = LUMX_GetLumaroModFrequency(id);
    if (factor) {
        ping.RangeCompression = factor;
        modFreq /= factor;
    }
    if (modFreq > 0) {
        ping.ModFreq = modFreq;
        ping.SamplePeriod = 1.0 / modFreq;
    }
    if (ping.ModFreq > 0 && ping.SosAtXd > 0.0f)
        ping.EndRngL = int32_t(std::floor(ping.EndRngM / ping.GetImgRLM(1) + 0.5));

    shade.Init(ping.Shading, kShadeCoeffs);
    // The image's spare block carries the ping's shading coefficients.
    img.m_extra.assign(size_t(kShadeCoeffs) * sizeof(double), 0);
    if (shade.m_pCoeffs)
        std::memcpy(img.m_extra.data(), shade.m_pCoeffs, img.m_extra.size());
}

// The head's own bearings on the image about to be taken; the image is still the sequencer's alone.
static void HeadBearings(CPing& ping)
{
    const std::vector<float> table =
        CTskLumaro::HeadBearingTable(uint16_t(ping.RX1_ID), CTskLumaro::HoldsBearings(ping.Bearings(), ping.NumBeams));
    if (!table.empty())
        ping.SetBearingTable(table.data(), int(table.size()), true);
}

// A slot's image as the acquisition loop fills it: the sonar's own settings and bearings.
static CTgtImg* Prepared(CTgtImg* img, CShadeCoeffs& shade)
{
    if (!img)
        return nullptr;
    PrepareImg(*img, shade);
    HeadBearings(*img->Ping());
    return img;
}

CTgtImg* CKel4Seq::GetNextTgtImg()
{
    CTgtImg* img = nullptr;
    {
        std::lock_guard<CMutex> hold(m_ctrlLock);
        const int steps = 2 * m_xyScale;
        for (int step = 0; step < steps && !img; ++step) {
            if (COruPtr* open = OpenFrom(m_cursorTask); open != m_cursorTask) {
                m_cursorTask = open;
                m_cursorSlot = 0;
            }
            if (!m_cursorTask) {
                m_cursorTask = OpenFrom(CTask::s_tasks.GetHeadPos());
                m_cursorSlot = 0;
                if (!m_cursorTask)
                    return nullptr;
            }
            auto* inf = static_cast<CTskInf*>(m_cursorTask->data);
            CTask* task = inf ? inf->Owner() : nullptr;
            if (!Enabled(inf) || !task || m_cursorSlot >= task->NPings) {
                m_cursorTask = m_cursorTask->next;
                m_cursorSlot = 0;
                continue;
            }
            if (!SlotReady(*task, m_cursorSlot)) {
                ++m_cursorSlot;
                continue;
            }
            img = task->GetImg(m_cursorSlot + 1);
            if (m_cursorSlot + 1 < task->NPings) {
                ++m_cursorSlot;
            } else {
                m_cursorTask = m_cursorTask->next;
                m_cursorSlot = 0;
            }
        }
    }
    return Prepared(img, m_shade);
}

CTgtImg* CKel4Seq::GetTgtImgFor(uint16_t sonarId, std::vector<SlotRef>& further)
{
    CTgtImg* img = nullptr;
    {
        std::lock_guard<CMutex> hold(m_ctrlLock);
        SlotRef first;
        for (COruPtr* pos = OpenFrom(CTask::s_tasks.GetHeadPos()); pos; pos = OpenFrom(pos->next)) {
            auto* inf = static_cast<CTskInf*>(pos->data);
            CTask* task = inf->Owner();
            // A task that stalls pinging gets no image, as its own turn in the rotation gets none.
            if (!Enabled(inf) || task->m_stallPing[0].load())
                continue;
            for (int slot = 0; slot < task->NPings && slot < CTask::kSlots; ++slot) {
                if (uint16_t(task->m_pings[slot].sonarId[CTskPing::RX1]) != sonarId || !SlotReady(*task, slot))
                    continue;
                const SlotRef at{int16_t(task->TaskID), int16_t(slot + 1)};
                if (!img) {
                    img = task->GetImg(slot + 1);
                    first = at;
                } else if (at != first && std::find(further.begin(), further.end(), at) == further.end()) {
                    // Tasks sharing a task id share the hand-over too: their slot is handed the image once.
                    further.push_back(at);
                }
            }
        }
    }
    return Prepared(img, m_shade);
}

CTgtImg* CKel4Seq::GetNextScheduledTgtImg()
{
    ISchedClock& clock = m_schedClock ? *m_schedClock : static_cast<ISchedClock&>(s_sysClock);
    std::unique_lock<CMutex> hold(m_ctrlLock);
    m_cursorTask = OpenFrom(CTask::s_tasks.GetHeadPos());
    auto* inf = m_cursorTask ? static_cast<CTskInf*>(m_cursorTask->data) : nullptr;
    CTask* task = inf ? inf->Owner() : nullptr;
    if (!Enabled(inf) || !task) {
        hold.unlock();
        clock.SleepMs(uint32_t(std::max(m_interPingMs.Get(), 0)));
        return nullptr;
    }

    const double now = clock.Now();
    int n = 1, interval = 1, variance = 0;
    {
        // The scheduler window may go on the main thread meanwhile: it is read under the links' lock.
        std::shared_lock links(m_commLock);
        if (auto* scheduler = dynamic_cast<CScheduler*>(m_scheduler.load()))
            scheduler->GetInfo(n, interval, variance);
    }
    n = std::max(n, 1);
    interval = std::max(interval, 1);
    const int cycle = n * interval;
    const int t = int(std::fmod(now, cycle / 1000.0) * 1000.0);
    const int r = t % interval;
    const int wait = std::max(interval - r, 0);
    int slot = int(int64_t(t) * n / cycle);
    // Past the first millisecond of an interval its slot has gone: the coming one is next.
    if (r > 1)
        slot = slot + 1 >= n ? 0 : slot + 1;
    const int previous = m_cursorSlot;
    m_cursorSlot = slot;

    if (!SlotReady(*task, slot)) {
        hold.unlock();
        clock.SleepMs(uint32_t(std::max(wait / 2, 1)));
        return nullptr;
    }
    CTgtImg* img = task->GetImg(slot + 1);
    hold.unlock();
    if (!img)
        return nullptr;

    PrepareImg(*img, m_shade);
    if (CTskLumaro* seqTask = m_task.load())
        seqTask->UpdateBearingTable(uint16_t(img->Ping()->RX1_ID), img->Ping(), nullptr);

    if (wait > 0)
        clock.SleepMs(uint32_t(wait));
    const double sent = clock.Now();
    img->m_tgtRec.m_tm = sent;
    const int late = int((sent - now) * 1000.0) - wait;
    const bool skipped = late > variance;
    const bool inTurn = slot == (previous + 1 >= n ? 0 : previous + 1);
    const bool missed = (n > 1 && !inTurn) || skipped;
    {
        std::shared_lock links(m_commLock);
        if (auto* scheduler = dynamic_cast<CScheduler*>(m_scheduler.load()))
            scheduler->AddPing(missed);
    }
    Oru::Status(Kel4Status::kSchedulerSlot + uint32_t(slot), StatusState::kShown,
                "Scheduler: %d StartTime: %10.3fs TxTime: %10.3fs Sleep: %3dms (%3dms)%s", slot, now, sent, wait, late,
                skipped ? " SKIPPED" : "");
    if (skipped) {
        CTgtImg::DelImg(img);
        return nullptr;
    }
    return img;
}
