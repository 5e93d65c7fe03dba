// CKel4Seq's side of the network library's callbacks: the current sequencer, the receive-buffer list, the packet host, GPI and re-identification hooks, and the two synchronisation callbacks of roll compensation.
#include <algorithm>
#include <atomic>
#include <shared_mutex>
#include <thread>

#include "comms/windows/SComm.h"
#include "core/base/OruReport.h"
#include "data/SnsrInf.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/Task.h"
#include "task/framework/TskInf.h"
#include "vehicle/NdCrp.h"
#include "vehicle/NdSensor.h"
#include "vehicle/Vehicle.h"

namespace {

// The sequencer the library's callbacks reach. A callback counts itself in before it looks, so the
// destructor, which clears the pointer and then waits for the count to reach 0, never leaves one
// running on a sequencer that is gone; callbacks that come later find none and do nothing.
std::atomic<CKel4Seq*> s_current{nullptr};
std::atomic<int> s_inCallback{0};

class CCallbackScope {
public:
    CCallbackScope()
    {
        s_inCallback.fetch_add(1);
        m_seq = s_current.load();
    }
    ~CCallbackScope() { s_inCallback.fetch_sub(1); }
    CCallbackScope(const CCallbackScope&) = delete;
    CCallbackScope& operator=(const CCallbackScope&) = delete;
    CKel4Seq* Seq() const { return m_seq; }

private:
    CKel4Seq* m_seq = nullptr;
};

// How long a library thread waits for the task's main mutex: a main thread that holds it while it
// waits for the library must not stall that thread for good.
constexpr uint32_t kStayAliveWaitMs = 10;
constexpr uint32_t kReidentifyWaitMs = 1000;

// The slot (0-based) of the first of the task's slots in use that selects the sonar, or -1.
int SelectingSlot(CTskLumaro& task, uint16_t sonarId)
{
    for (int n = 1; n <= std::min<int>(task.NPings, CTask::kSlots); ++n)
        if (task.SelectedId(n) == sonarId)
            return n - 1;
    return -1;
}

} // namespace

// ---- the current sequencer ----

void CKel4Seq::SetCurrent(CKel4Seq* seq)
{
    s_current.store(seq);
    if (seq)
        return;
    while (s_inCallback.load() != 0)
        std::this_thread::yield();
}

CKel4Seq* CKel4Seq::Current()
{
    return s_current.load();
}

void CKel4Seq::PacketHandler(int code, int length, void* packet)
{
    CCallbackScope scope;
    if (CKel4Seq* seq = scope.Seq())
        CKel4PacketHandler::Handle(seq->m_host, code, length, static_cast<const uint8_t*>(packet));
}

// ---- receive buffers ----

CLumRxBufLock::CLumRxBufLock(CKel4Seq& seq, uint16_t sonarId, int create) : m_buf(seq.GetRxBuf(sonarId, create))
{
    if (m_buf)
        m_mx = &seq.m_rxLock;
}

CLumRxBufLock& CLumRxBufLock::operator=(CLumRxBufLock&& o) noexcept
{
    if (this != &o) {
        Release();
        m_mx = o.m_mx;
        m_buf = o.m_buf;
        o.m_mx = nullptr;
        o.m_buf = nullptr;
    }
    return *this;
}

void CLumRxBufLock::Release()
{
    if (m_mx)
        m_mx->Unlock();
    m_mx = nullptr;
    m_buf = nullptr;
}

CLumRxBuffer* CKel4Seq::RxBufOf(uint16_t sonarId)
{
    if (sonarId == 0)
        return m_rxBufs.GetHead();
    for (COruPtr* pos = m_rxBufs.GetHeadPos(); pos;) {
        CLumRxBuffer* b = m_rxBufs.GetNext(pos);
        if (b->SonarId() == sonarId)
            return b;
    }
    return nullptr;
}

CLumRxBuffer* CKel4Seq::GetRxBuf(uint16_t sonarId, int create)
{
    m_rxLock.Lock();
    if (CLumRxBuffer* b = RxBufOf(sonarId))
        return b;
    if (!create) {
        m_rxLock.Unlock();
        return nullptr;
    }
    // Made outside the lock: writing a new buffer's store takes a while, and the packet handler
    // looks buffers up under this lock on the receive thread, which must not wait meanwhile.
    m_rxLock.Unlock();
    auto* fresh = new CLumRxBuffer(sonarId);
    m_rxLock.Lock();
    return ListRxBuf(fresh);
}

CLumRxBuffer* CKel4Seq::ListRxBuf(CLumRxBuffer* fresh)
{
    if (CLumRxBuffer* made = RxBufOf(fresh->SonarId())) {
        delete fresh;
        return made;
    }
    fresh->anyPingEvent = &m_anyPing;
    m_rxBufs.AddTail(fresh);
    return fresh;
}

void CKel4Seq::DeleteRxBufs()
{
    CMutexLock hold(m_rxLock);
    while (CLumRxBuffer* b = m_rxBufs.RemoveHead())
        delete b;
}

int CKel4Seq::RxBufCount()
{
    CMutexLock hold(m_rxLock);
    return m_rxBufs.GetCount();
}

// ---- GPI and re-identification ----

void CKel4Seq::SetGPIStatus(uint16_t sonarId, bool state)
{
    // The library's thread: the task is not let go meanwhile.
    std::shared_lock links(m_commLock);
    CTskLumaro* task = m_task.load();
    if (!task)
        return;
    // Both under the task's refresh lock: this runs on the library's thread, the task reads them on
    // the main thread.
    CMutexLock hold(task->RefreshLock);
    if (sonarId == task->GpiSonarId)
        task->GpiState = state ? 2 : 0;
    else
        task->GpiState = 1;
    task->RefreshPending = 1;
}

void CKel4Seq::CheckNewStatusWhileOnline(uint16_t sonarId)
{
    int slot = -1;
    {
        std::shared_lock links(m_commLock);
        CTskLumaro* task = m_task.load();
        if (!task)
            return;
        CMutexLock hold(task->m_mainLock, kReidentifyWaitMs);
        if (!hold.IsLocked())
            return;
        slot = SelectingSlot(*task, sonarId);
    }
    if (slot >= 0)
        m_pendingSelection.Set(slot + 1);
}

void CKel4Seq::SendStayAlive(uint16_t sonarId)
{
    if (sonarId == 0 || m_active.load() == 0)
        return;
    {
        std::shared_lock links(m_commLock);
        CTskLumaro* task = m_task.load();
        if (!task)
            return;
        CMutexLock hold(task->m_mainLock, kStayAliveWaitMs);
        if (!hold.IsLocked() || SelectingSlot(*task, sonarId) < 0)
            return;
    }
    LUMX_SendLumaroStayAlive(sonarId);
}

// ---- the packet host ----

bool CKel4Seq::CPacketHost::Acquiring()
{
    return m_seq.m_active.load() == 1;
}

CLumRxBuffer* CKel4Seq::CPacketHost::FindRxBuf(uint16_t sonarId)
{
    return m_seq.GetRxBuf(sonarId, 0);
}

void CKel4Seq::CPacketHost::ReleaseRxBuf()
{
    m_seq.UnlockRxList();
}

void CKel4Seq::CPacketHost::SerialData(int length, const uint8_t* packet)
{
    std::shared_lock hold(m_seq.m_commLock);
    if (CSComm* comm = m_seq.m_scomm.load())
        comm->LumRxData(length, packet);
}

void CKel4Seq::CPacketHost::StatusToPorts(const uint8_t* packet)
{
    std::shared_lock hold(m_seq.m_commLock);
    if (CSComm* comm = m_seq.m_scomm.load())
        comm->LumRxStatus(packet, CLumStatusPacket::kSize);
}

void CKel4Seq::CPacketHost::GpiStatus(uint16_t sonarId, bool state)
{
    m_seq.SetGPIStatus(sonarId, state);
}

void CKel4Seq::CPacketHost::NewSonarWhileOnline(uint16_t sonarId)
{
    m_seq.CheckNewStatusWhileOnline(sonarId);
}

void CKel4Seq::CPacketHost::HeadChanged()
{
    m_seq.m_headChanged.Set(1);
}

void CKel4Seq::CPacketHost::HeadIdentified(uint16_t sonarId, int headType, int beams)
{
    LUMX_SetHeadType(sonarId, headType);
    LUMX_SetLumaroBeams(sonarId, beams);
}

void CKel4Seq::CPacketHost::StayAlive(uint16_t sonarId)
{
    m_seq.SendStayAlive(sonarId);
}

// ---- synchronisation callbacks of roll compensation ----

int CKel4Seq::RollSyncCallback(double sonarTime, int sonarId, float* roll)
{
    CCallbackScope scope;
    if (!scope.Seq())
        return 0;
    for (COruPtr* pos = CTask::s_tasks.GetHeadPos(); CTskInf* inf = CTask::NextTask(pos);) {
        auto* task = dynamic_cast<CTskLumaro*>(inf->Owner());
        if (!task)
            continue;
        bool mine = false;
        for (int n = 1; n <= CTask::kSlots && !mine; ++n)
            mine = task->SelectedId(n) == sonarId;
        CVehicle* vehicle = task->m_vehicle;
        auto* mru = vehicle ? dynamic_cast<CNdMru*>(vehicle->crp.mruNode) : nullptr;
        if (!mine || !mru)
            continue;
        double t = 0.0;
        {
            // The serial comms window may close on the main thread meanwhile: it is read under the task's lock.
            std::shared_lock ports(task->SCommLock);
            if (auto* comm = dynamic_cast<CSComm*>(task->SComm)) {
                if (!comm->LumConvertToTimestamp(sonarTime, uint16_t(sonarId), t))
                    t = 0.0;
            }
        }
        CSnsrMru rec;
        mru->buffer.GetAtTime(rec, t);
        if (roll)
            *roll = CNdCrp::s_invertRoll ? rec.roll : -rec.roll;
        Oru::Status(Kel4Status::kRollSync, StatusState::kDetailed, "Device ID: %d Roll : %f UTC Time : %f", sonarId,
                    double(rec.roll), t);
        return 1;
    }
    return 0;
}

int CKel4Seq::SectorAngleSyncCallback(int sonarId, float* start, float* end)
{
    CCallbackScope scope;
    if (!scope.Seq())
        return 0;
    for (COruPtr* pos = CTask::s_tasks.GetHeadPos(); CTskInf* inf = CTask::NextTask(pos);) {
        CTask* task = inf->Owner();
        bool found = false;
        float first = 0.0f, last = 0.0f;
        {
            // The controls and the bearing refresh move the sector on the main thread; the two ends
            // must come from one setting, not half of the old and half of the new. A main thread that
            // holds the lock while it waits for the library gets no answer rather than a stalled link.
            CMutexLock hold(task->m_mainLock, kStayAliveWaitMs);
            if (!hold.IsLocked())
                return 0;
            for (const CTskPing& slot : task->m_pings) {
                if (slot.sonarId[CTskPing::RX1] != sonarId)
                    continue;
                first = std::min(slot.bfStartAng, slot.bfEndAng);
                last = std::max(slot.bfStartAng, slot.bfEndAng);
                found = true;
                break;
            }
        }
        if (!found)
            continue;
        if (start)
            *start = first;
        if (end)
            *end = last;
        Oru::Status(Kel4Status::kSectorSync, StatusState::kDetailed,
                    "Device ID: %d SectoStartAngle : %f, SectorEndAngle : %f ", sonarId, double(first), double(last));
        return 1;
    }
    return 0;
}
