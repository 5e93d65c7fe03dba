// CTask: construction, the image path from the acquisition thread to the broadcast, the slots' pose snapshot and the timing line.
#include "task/framework/Task.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/display/MdlPos.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "core/time/Tm80.h"
#include "data/SnsrInf.h"
#include "data/SpdSnd.h"
#include "data/TgtImg.h"
#include "statbuf/StatBuf.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/TskInf.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

ORU_IMPLEMENT_DYNAMIC(CTask, COruWnd)

namespace {

// Rolling statistics of the flushes of all tasks, for the timing line: main thread only.
struct FlushStats {
    static constexpr unsigned kSamples = 60;
    enum { ALL, DIG, TGT, NDIG, NTGT, COUNT };
    CStatBuf buf[COUNT];
    FlushStats()
    {
        for (CStatBuf& b : buf)
            b.SetSize(kSamples);
    }
};

FlushStats*& StatsPtr()
{
    // The pointer lives in a function so that ResetImagePathStatics can delete the statistics and
    // null it; the next call of Stats then builds a fresh set.
    static FlushStats* s = nullptr;
    return s;
}

FlushStats& Stats()
{
    FlushStats*& s = StatsPtr();
    if (!s)
        s = new FlushStats;
    return *s;
}

// Set by the first hand-over after a take; the main loop's wake is called only then, so a burst of
// images costs one wake-up.
std::atomic<bool> g_handedOver{false};
std::atomic<void (*)()> g_handOverWake{nullptr};

const char* OnOff(const void* p)
{
    return p ? "ON" : "OFF";
}
const char* OkFailed(int ok)
{
    return ok ? "OK" : "Failed";
}

} // namespace

CTask::CTask()
{
    m_colTbl.entries.resize(kColours);
    JoinRegistry();
    COruWnd::s_trigRx.AddTail(this);
    COruWnd::s_snsrRx.AddTail(this);
    SetMutex(&m_mainLock);
}

CTask::~CTask()
{
    Unlink();
    // Moves what is still pre-buffered into the main buffer, so that ClearBuffer after it frees
    // the images of both.
    FlushPreBuffer();
    ClearBuffer();
    LeaveRegistry();
    CMdlPos::DeRegMdlAll(this);
}

// ---------------------------------------------------------------- hand-over (acquisition thread)

int CTask::PreBufferImgToAll(CTgtImg* img)
{
    // The result tells who owns the image. On 0 no task matched and it stays with the caller; on 1
    // it belongs to the first matching task and must not be touched again.
    if (!img)
        return 0;
    const int id = int(img->m_tgtRec.m_taskId); // the 16-bit word, sign-extended
    CTask* first = nullptr;
    // Every copy is taken before the first task's PreBufferImg appends the image: once appended, the
    // main thread may flush, post-process and return it to the pool.
    COruPtr* pos = s_tasks.GetHeadPos();
    while (CTskInf* rec = NextTask(pos)) {
        CTask* t = rec->Owner();
        if (!t || t->TaskID != id)
            continue;
        if (!first) {
            first = t;
            // Sharpening before the copies are made lets them inherit the result and its IMG_SHARP
            // flag, so the filter runs once. If the first task's filter is off, PreBufferImg lets
            // each other task sharpen its own copy.
            first->SharpenOnHandOver(img);
            continue;
        }
        CTgtImg* copy = CTgtImg::GetImg();
        *copy = *img;
        t->PreBufferImg(copy);
    }
    if (!first)
        return 0;
    first->PreBufferImg(img);
    return 1;
}

void CTask::SharpenOnHandOver(CTgtImg* img)
{
    // Skips images without data and those already sharpened. That is why PreBufferImg can call
    // this again for an image PreBufferImgToAll has handled.
    if (!m_flt.m_bActive || !(img->m_nState & IMG_DATA) || (img->m_nState & IMG_SHARP))
        return;
    img->m_nState |= IMG_SHARP;
    CTmPrd watch;
    watch.Start();
    Sharpen(img);
    watch.Stop();
    // A device number still negative after the filter ran is settled to 0, which the status line
    // reports as CPU.
    if (s_nCuDev < 0)
        s_nCuDev = 0;
    Oru::Status(TaskStatus::kFilterTime, 1, "Filter Time (%s) %1.3lfms", s_nCuDev > 0 ? "CUDA" : "CPU", watch.GetMS());
}

void CTask::PreBufferImg(CTgtImg* img)
{
    SharpenOnHandOver(img);
    int count = 0, cap = 0;
    bool overflow = false;
    {
        std::lock_guard<CMutex> hold(m_preLock);
        // The new image is counted before it is appended, so trimming leaves room for it. With a
        // capacity of 10 and 10 images stored, the count becomes 11, the oldest is dropped and 10
        // remain afterwards; the messages below still report 11.
        count = ++m_nPreBuf;
        cap = BufferCapacity();
        overflow = m_nPreBuf > cap;
        while (m_nPreBuf > cap && !m_preBuf.IsEmpty()) {
            CTgtImg* old = m_preBuf.RemoveHead();
            CTgtImg::DelImg(old);
            --m_nPreBuf;
        }
        m_preBuf.AddTail(img);
    }
    // The flag is raised only after the image is in the list, so a main loop woken by it finds the
    // image. exchange returns the old value: only the caller that turns false into true wakes the
    // loop, and only if a wake function is set.
    if (!g_handedOver.exchange(true))
        if (void (*wake)() = g_handOverWake.load())
            wake();
    // Reported outside the lock: a report hook may take locks of its own.
    Oru::Status(TaskStatus::kPreBufferFill, 2, "Prebuffer: %d Images (Max: %d)", count, cap);
    if (overflow)
        Oru::Alarm(TaskAlarm::kPreBufferFull, 1, "Delete PreBuffer Image - Entries: %d (Max: %d)", count, cap);
}

int CTask::BufferCapacity() const
{
    // The limit grows with the pings, which share one buffer: a RecBufferMax of 20 and 3 pings
    // allow 60 images. Both the pre-buffer and the main buffer use it.
    return NPings > 1 ? RecBufferMax * NPings : RecBufferMax;
}

int CTask::PreBufferCount()
{
    std::lock_guard<CMutex> hold(m_preLock);
    return m_nPreBuf;
}

void CTask::SetHandOverWake(void (*wake)())
{
    g_handOverWake.store(wake);
}

bool CTask::TakeHandOver()
{
    // Take the flag before flushing. An image that arrives during the flush then raises it again
    // and causes another wake; clearing it afterwards could lose that signal.
    return g_handedOver.exchange(false);
}

// ---------------------------------------------------------------- buffers (main thread)

void CTask::FlushHandedOver()
{
    // NextTask moves pos on, so the loop has no step of its own. Tasks with an empty pre-buffer
    // are passed over, and images they hold for late placement wait for their next FlushBuffer.
    for (COruPtr* pos = s_tasks.GetHeadPos(); CTskInf* rec = NextTask(pos);)
        if (CTask* t = rec->Owner(); t && t->PreBufferCount() > 0)
            t->FlushBuffer();
}

void CTask::FlushPreBuffer()
{
    CList_Ptr<CTgtImg> taken;
    {
        std::lock_guard<CMutex> hold(m_preLock);
        // The whole list is taken in one step together with its count, so the acquisition thread
        // waits only for the move and not for the work on each image.
        taken = std::move(m_preBuf);
        m_nPreBuf = 0;
    }
    // AddToBuffer reports and may drop; neither needs the pre-buffer lock.
    while (CTgtImg* img = taken.RemoveHead())
        AddToBuffer(img);
}

void CTask::AddToBuffer(CTgtImg* img)
{
    // Counted before it is appended, as in PreBufferImg, so the trimming below removes the oldest
    // images until the new one fits.
    ++m_nBuf;
    const int cap = BufferCapacity();
    Oru::Status(TaskStatus::kBufferFill, 2, "Image Buffer: %d Images (Max: %d)", m_nBuf, cap);
    if (m_nBuf > cap) {
        Oru::Alarm(TaskAlarm::kBufferFull, 1, "Delete Buffer Image - Entries: %d (Max: %d)", m_nBuf, cap);
        while (m_nBuf > cap && !m_buf.IsEmpty())
            RemoveFromBuffer(m_buf.GetHeadPos());
    }
    m_buf.AddTail(img);
}

void CTask::RemoveFromBuffer(COruPtr* node)
{
    if (!node)
        return;
    CTgtImg* img = m_buf.GetAt(node);
    CTgtImg::DelImg(img);
    m_buf.RemoveAt(node);
    --m_nBuf;
}

void CTask::ClearBuffer()
{
    // Deletes the images outright, where RemoveFromBuffer passes each one to CTgtImg::DelImg.
    while (CTgtImg* img = m_buf.RemoveHead())
        delete img;
    m_nBuf = 0;
}

// What one flush did, for the timing line: time spent digitising and placing targets, and how many.
struct CTask::FlushTally {
    double digMs = 0.0;
    double tgtMs = 0.0;
    int nDig = 0;
    int nTgt = 0;
};

void CTask::FlushBuffer()
{
    CTmPrd whole;
    whole.Start();
    // Read once, so that every image of this flush is judged against the same ready time.
    const double ready = m_vehicle ? m_vehicle->crp.GetReadyTime() : 0.0;
    FlushPreBuffer();
    // Negative means no image seen yet. FlushImg narrows and widens the span from there, and an
    // empty flush reports no times.
    m_earliest = m_latest = -1.0;
    FlushTally tally;
    for (COruPtr* pos = m_buf.GetHeadPos(); pos;) {
        // GetNext moves pos on before the image is handled, so removing node afterwards does not
        // break the walk.
        COruPtr* node = pos;
        if (FlushImg(m_buf.GetNext(pos), ready, tally))
            RemoveFromBuffer(node);
    }
    whole.Stop();
    if (m_earliest >= 0.0)
        ReportFlushTimes(whole.GetMS(), tally, ready);
}

// True tells FlushBuffer to drop the image, whether it was shown, skipped or failed. Only
// PlaceLateTargets can answer false, which keeps the image for the next flush.
bool CTask::FlushImg(CTgtImg* img, double ready, FlushTally& tally)
{
    CTgtRec& rec = img->m_tgtRec;
    const int pid = rec.m_slot;
    rec.m_tmPlace = rec.m_tm;
    m_earliest = m_earliest < 0.0 ? rec.m_tm : std::min(m_earliest, rec.m_tm);
    m_latest = m_latest < 0.0 ? rec.m_tm : std::max(m_latest, rec.m_tm);

    // Such records are broadcast without being placed. Past this test pid lies in 1..kSlots, which
    // the index pid - 1 below relies on.
    if (img->m_nState == IMG_QI || pid < 1 || pid > kSlots) {
        Oru::Status(TaskStatus::kRecord + TaskID, 1, "%s: QI Record PID:%d @ %1.3lf", COruWnd::m_name.c_str(), pid,
                    rec.m_tm);
        COruWnd::DataMsg(ORUMSG_IMAGE, img);
        return true;
    }
    // No data to place, or placed already.
    if (!(img->m_nState & IMG_DATA) || (img->m_nState & IMG_TGT_RB))
        return true;
    CTskPing& slot = m_pings[pid - 1];
    if (!slot.node[CTskPing::RX1] || !slot.node[CTskPing::TX1]) {
        ShowWithoutNodes(img, slot);
        return true;
    }
    // A sonar with a second receiver: its targets wait until the vehicle's sources reach them.
    if (rec.m_ping.RX2_ID)
        return PlaceLateTargets(img, ready, tally);
    CTmPrd dig;
    dig.Start();
    // Taken at depth 0.0, unlike the speed GetImg puts in the ping, which uses the depth of the
    // slot's first receiver.
    rec.m_sos = m_spdSnd ? m_spdSnd->GetXd(0.0) : kDefaultSos;
    if (m_georef)
        DigitiseGeoreferenced(img, slot, tally);
    else
        DigitiseUnplaced(img, tally);
    dig.Stop();
    tally.digMs += dig.GetMS();
    return true;
}

void CTask::ShowWithoutNodes(CTgtImg* img, CTskPing& slot)
{
    const char* name = COruWnd::m_name.c_str();
    const int pid = img->m_tgtRec.m_slot;
    // A slot that knows its sonar but lacks a node still shows the image, without poses. With no
    // sonar id the record is only reported; either way FlushImg then drops it.
    if (slot.sonarId[CTskPing::RX1]) {
        AddImgToTsk(img, &slot);
        COruWnd::DataMsg(ORUMSG_IMAGE, img);
        Digitise(img);
        Oru::Status(TaskStatus::kRecord + TaskID, 1, "%s: Imaging Record PID:%d", name, pid);
    } else {
        Oru::Status(TaskStatus::kRecord + TaskID, 1, "%s: Deleting Record PID:%d Ping:%s, RX:%s, TX:%s", name, pid,
                    "ON", OnOff(slot.node[CTskPing::RX1]), OnOff(slot.node[CTskPing::TX1]));
    }
}

bool CTask::PlaceLateTargets(CTgtImg* img, double ready, FlushTally& tally)
{
    CTgtRec& rec = img->m_tgtRec;
    // A negative ready time means there is nothing to wait for. With sources ready up to 100.2, an
    // image to be placed at 100.5 stays in the buffer and is tried again at each flush; if it
    // waits too long, AddToBuffer may drop it as the oldest.
    const bool sourcesReached = ready < 0.0 || ready >= rec.m_tmPlace;
    if (!sourcesReached)
        return false;
    CTmPrd tgt;
    tgt.Start();
    CalcTgts(&rec);
    // Both flags are set before the broadcast, so receivers see the image as placed, and the
    // IMG_TGT_RB test in FlushImg would not place it twice.
    img->m_nState |= IMG_TGT_RB | IMG_TGT;
    COruWnd::DataMsg(ORUMSG_IMAGE_LATE, img);
    ++tally.nTgt;
    tgt.Stop();
    tally.tgtMs += tgt.GetMS();
    return true;
}

void CTask::DigitiseGeoreferenced(CTgtImg* img, CTskPing& slot, FlushTally& tally)
{
    CTgtRec& rec = img->m_tgtRec;
    CMat rxPose, txPose;
    double heave = 0.0;
    slot.node[CTskPing::RX1]->GetMatAtTime(rec.m_tm, rxPose, heave, true);
    slot.node[CTskPing::TX1]->GetMatAtTime(rec.m_tm, txPose, heave, true);
    // A pose with a value that is not finite would spoil every point computed from it, so both are
    // checked before the extents are set up.
    const int rxOk = rxPose.Finite(), txOk = txPose.Finite();
    if (!rxOk || !txOk) {
        Oru::Status(TaskStatus::kRecord + TaskID, 1, "%s: Deleting Record PID:%d Vehicle Failed (RX:%s TX:%s)",
                    COruWnd::m_name.c_str(), rec.m_slot, OkFailed(rxOk), OkFailed(txOk));
        // The image gets no broadcast here, and FlushImg still returns true, so it is dropped
        // rather than tried again.
        return;
    }
    if (Quadrant < 0)
        rec.m_txAngle = 0.0;
    img->SetupExtents(rxPose, txPose);
    AddImgToTsk(img, &slot);
    Digitise(img);
    img->m_nState |= IMG_TGT_RB;
    ++tally.nDig;
    // Broadcast last, when extents, samples and flags are complete; the model position follows
    // once the image is out.
    COruWnd::DataMsg(ORUMSG_IMAGE, img);
    UpdateMdlPos();
}

void CTask::DigitiseUnplaced(CTgtImg* img, FlushTally& tally)
{
    // No pose is applied on this path, so the points and beam directions are zeroed first;
    // otherwise values left in the image could pass for positions.
    for (std::vector<CV3>* v : {&img->m_nearPts, &img->m_farPts, &img->m_beamDirs})
        for (CV3& p : *v)
            p.Zero();
    Digitise(img);
    img->m_nState |= IMG_TGT_RB;
    ++tally.nDig;
    COruWnd::DataMsg(ORUMSG_IMAGE, img);
}

void CTask::ReportFlushTimes(double allMs, const FlushTally& tally, double ready)
{
    FlushStats& st = Stats();
    // The buffers are shared by all tasks, so the averages printed under one task's status code
    // also include the flushes of the others.
    st.buf[FlushStats::ALL].SetValue(allMs);
    st.buf[FlushStats::DIG].SetValue(tally.digMs);
    st.buf[FlushStats::TGT].SetValue(tally.tgtMs);
    st.buf[FlushStats::NDIG].SetValue(tally.nDig);
    st.buf[FlushStats::NTGT].SetValue(tally.nTgt);
    Oru::Status(TaskStatus::kCalcTimes + TaskID, 1,
                "Calc Times: All:%1.2lfms Dig:%1.2lfms Tgt:%1.2lfms nDig:%1.1lf nTgt:%1.1lf",
                st.buf[FlushStats::ALL].GetAvg(), st.buf[FlushStats::DIG].GetAvg(), st.buf[FlushStats::TGT].GetAvg(),
                st.buf[FlushStats::NDIG].GetAvg(), st.buf[FlushStats::NTGT].GetAvg());
    // InBuffer is the time span of the images seen and Age is how far the newest lies ahead of the
    // ready time. Images from 10.0 to 10.5 with ready at 10.3 give 0.5 and 0.2.
    Oru::Status(TaskStatus::kBufferSpan + TaskID, 1,
                "%s: Buffer (%1.3lf - %1.3lf) Ready:%1.3lf InBuffer:%1.3lf Age:%1.3lf", COruWnd::m_name.c_str(),
                m_earliest, m_latest, ready, m_latest - m_earliest, m_latest - ready);
}

void CTask::ResetImagePathStatics()
{
    delete StatsPtr();
    StatsPtr() = nullptr;
}

void CTask::OnTrigger(double t, double)
{
    // The slot poses are published before the flush, so images requested while it runs already
    // carry the poses of this trigger.
    PublishSlots(t);
    FlushBuffer();
}

void CTask::SetStallPing(uint8_t first, uint8_t second, uint8_t third)
{
    m_stallPing[0].store(first);
    m_stallPing[1].store(second);
    m_stallPing[2].store(third);
}

void CTask::SetStallPing(const CSnsStreamStallPing& ping)
{
    SetStallPing(ping.stall, 0, ping.stallOn);
}

// ---------------------------------------------------------------- acquisition images

CTgtImg* CTask::GetImg(int pingId)
{
    // Valid ids run from 1 to the smaller of NPings and kSlots. The test comes before an image is
    // taken, so a null result leaves nothing to give back.
    if (pingId > NPings || pingId <= 0 || pingId > kSlots)
        return nullptr;
    CTgtImg* img = CTgtImg::GetImg();
    // Held to the end, so the slot, its snapshot and the shared ping block cannot change while the
    // image is filled from them.
    std::lock_guard<CMutex> hold(m_mainLock);
    CTskPing& slot = m_pings[pingId - 1];
    CTgtRec& rec = img->m_tgtRec;
    CPing& ping = rec.m_ping;
    rec.ClearTgts();
    rec.m_taskId = int16_t(TaskID);
    rec.m_slot = int16_t(pingId);
    // The shared ping block is copied whole first; the fields of this slot must be set after it or
    // the copy would overwrite them.
    ping = m_ping;
    ping.PingID = uint8_t(pingId);
    ping.RX1_ID = int16_t(slot.sonarId[CTskPing::RX1]);
    ping.RX2_ID = int16_t(slot.sonarId[CTskPing::RX2]);
    ping.TX1_ID = int16_t(slot.sonarId[CTskPing::TX1]);
    ping.TX2_ID = int16_t(slot.sonarId[CTskPing::TX2]);
    // The ping keeps its own beam count; a shorter slot table leaves the remaining bearings at zero
    // rather than reading past its end.
    const int beams = ping.NumBeams;
    if (slot.BearingCount() >= beams) {
        ping.SetBearingTable(slot.Bearings(), beams);
    } else {
        ping.SetBearingTable(static_cast<const double*>(nullptr), beams);
        // With 256 beams and a slot table of 200, the first 200 bearings are copied and the last
        // 56 stay zero.
        for (int i = 0; i < slot.BearingCount(); ++i)
            ping.Bearings()[i] = slot.Bearings()[i];
    }
    ping.Aperture = slot.m_fullAperture;
    ping.PingFlags = int16_t(slot.m_pingFlags);
    double sos = kDefaultSos;
    int16_t sosSource = PingSosSource::kFixed;
    if (m_spdSnd && slot.node[CTskPing::RX1]) {
        // The depth comes from the published snapshot and not from the node, whose tree belongs to
        // the main thread. An invalid receiver pose was published as depth 0.0.
        sos = m_spdSnd->GetXd(slot.m_snap.rx1Depth);
        sosSource = m_spdSnd->GetSource();
    }
    ping.SetSOSAtXd(float(sos));
    ping.SosSource = sosSource;
    if (ping.HasFtSet)
        GetFTSet(ping.FtSet);
    if (slot.node[CTskPing::TX1]) {
        float second = 0.0f;
        // The negative time is the one TxPose answers from the snapshot when the node is the
        // slot's own first transmitter. The angle returned in second is not stored.
        TxAngle(pingId, -1.0, slot.node[CTskPing::TX1], ping.TxAngle, second);
    }
    rec.m_txAngle = ping.TxAngle;
    return img;
}

void CTask::ClearImg()
{
    for (int i = 0; i < NPings && i < kSlots; ++i)
        m_pings[i].ClearCurrentImg();
}

// ---------------------------------------------------------------- vehicle, slots, snapshot

void CTask::SetVehicle(CVehicle* vehicle)
{
    // The old vehicle lets go of this window before the pointer changes. Only the pointer itself
    // is swapped under the lock; attaching and publishing come after it, and rebinding the slots
    // is left to BindSlots.
    if (m_vehicle && m_vehicle != vehicle)
        m_vehicle->DetachWnd(this);
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        m_vehicle = vehicle;
    }
    if (vehicle)
        vehicle->AttachWnd(this);
    PublishSlots();
}

void CTask::OnNodeDeleting(CNode* doomed)
{
    if (!doomed)
        return;
    bool dropped = false;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        // The call must stand left of ||: with dropped first, the loop would stop calling
        // DropNodesUnder after the first hit and later slots would keep pointers to a dying node.
        for (CTskPing& slot : m_pings)
            dropped = slot.DropNodesUnder(doomed) || dropped;
    }
    // Publishing again replaces the snapshots of slots that lost a node with invalid ones. It
    // takes the lock itself, so it runs after the block above has released it.
    if (dropped)
        PublishSlots();
}

void CTask::BindSlots()
{
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        for (int i = 0; i < NPings && i < kSlots; ++i)
            m_pings[i].UpdateXD(m_vehicle);
    }
    PublishSlots();
}

void CTask::PublishSlots(double t)
{
    // The poses are read outside the lock (the tree is the main thread's) and published under it.
    CTskPingSnap snaps[kSlots];
    // Every slot is covered, not just the first NPings, and one without nodes publishes a default
    // snapshot, so no old pose survives.
    for (int i = 0; i < kSlots; ++i) {
        const CTskPing& slot = m_pings[i];
        CTskPingSnap& s = snaps[i];
        s.tm = t;
        double heave = 0.0;
        if (CNode* rx = slot.node[CTskPing::RX1]) {
            CMat m;
            rx->GetMatAtTime(-1.0, m, heave, true);
            s.rx1Valid = m.Finite();
            // A failed pose gives depth 0.0, which keeps a value that is not finite out of the
            // sound speed lookup in GetImg.
            s.rx1Depth = s.rx1Valid ? m.Z() : 0.0;
        }
        if (CNode* tx = slot.node[CTskPing::TX1]) {
            tx->GetMatAtTime(-1.0, s.tx1Pose, heave, true);
            s.tx1Valid = s.tx1Pose.Finite();
        }
    }
    // All slots are replaced under one lock, so a reader holding it sees poses of a single
    // publication.
    std::lock_guard<CMutex> hold(m_mainLock);
    for (int i = 0; i < kSlots; ++i)
        m_pings[i].m_snap = snaps[i];
}

int CTask::TxPose(int pingId, double t, CNode* node, CMat& pose)
{
    CTskPing* slot = Slot(pingId);
    // This is the path for the acquisition thread: a negative time with the slot's own first
    // transmitter is answered from the snapshot under the lock. Any other request reads the node
    // tree directly and belongs on the main thread.
    if (t < 0.0 && slot && node && node == slot->node[CTskPing::TX1]) {
        std::lock_guard<CMutex> hold(m_mainLock);
        pose = slot->m_snap.tx1Pose;
        return slot->m_snap.tx1Valid;
    }
    // Without a node the result is 0 and pose is left untouched, so callers must test the result
    // before using it.
    if (!node)
        return 0;
    double heave = 0.0;
    node->GetMatAtTime(t, pose, heave, true);
    return pose.Finite();
}

void CTask::SlotSettings(CESetObj& obj)
{
    const bool loading = obj.IsLoading();
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        // Every slot binds its own nodes, two slots on one head included (two pings of one sonar).
        for (int i = 0; i < NPings && i < kSlots; ++i) {
            CTskPing& slot = m_pings[i];
            slot.Settings(obj);
            // On loading, a slot is bound only after its own settings have been read. Saving
            // leaves the bindings alone and publishes nothing.
            if (loading)
                slot.UpdateXD(m_vehicle);
        }
    }
    if (loading)
        PublishSlots();
}

void CTask::UpdateXd()
{
    std::lock_guard<CMutex> hold(m_mainLock);
    // The ping block's array row of each transducer, in the slot's transducer order.
    uint8_t* rows[CTskPing::XD_COUNT] = {&m_ping.Rx1, &m_ping.Rx2, &m_ping.Tx1, &m_ping.Tx2};
    for (int i = 0; i < NPings && i < kSlots; ++i) {
        CTskPing& slot = m_pings[i];
        for (int x = 0; x < CTskPing::XD_COUNT; ++x) {
            CNode* n = slot.node[x];
            if (!n) {
                // A zero id marks the transducer as absent for GetImg and ShowWithoutNodes. The
                // array row in the ping block keeps its last value.
                slot.sonarId[x] = 0;
                continue;
            }
            slot.sonarId[x] = CTskPing::NodeSonarId(n);
            const int row = CTskPing::NodeArrayIndex(n);
            // All slots write to the same ping block, so the last valid row wins: first receivers
            // on rows 3 and 5 in slots 1 and 2 leave 5. An invalid row changes nothing.
            if (row >= 0 && CArrType::ValidRow(row))
                *rows[x] = uint8_t(row);
        }
    }
}

// ---------------------------------------------------------------- model position, diagnostics

void CTask::UpdateMdlPos()
{
    if (!m_mdlPos)
        return;
    CMat mat;
    CV3 origin;
    double zoom = 0.0;
    // Without an origin the model position stays as it was. Otherwise zoom, alignment and pan are
    // each updated only if the model position lets this task control them.
    if (!GetMdlOrg(mat, origin, zoom))
        return;
    if (m_mdlPos->CtrlZoom())
        m_mdlPos->m_zoom = zoom;
    if (m_mdlPos->CtrlAlign()) {
        // The cast assigns only the matrix part of the model position, leaving its zoom, centre
        // and other members alone.
        static_cast<CMat&>(*m_mdlPos) = mat;
        m_mdlPos->m_align = mat.Angle();
    }
    if (m_mdlPos->CtrlPan())
        m_mdlPos->m_centre = origin;
}

void CTask::ImageDiagnostic(CTgtImg* img, CMat& rx)
{
    if (!img)
        return;
    double ox = 0.0, oy = 0.0, oz = 0.0;
    rx.Origin(&ox, &oy, &oz);
    const CV3 origin(ox, oy, oz);
    int points = 0, failed = 0;
    CV3 sum;
    for (const std::vector<CV3>* v : {&img->m_nearPts, &img->m_farPts})
        for (const CV3& p : *v) {
            if (p.Finite()) {
                ++points;
                // Summed relative to the receiver, so the average is an offset from it: points at
                // x 12 and 14 with the receiver at 10 average 3.
                sum = sum + (p - origin);
            } else {
                ++failed;
            }
        }
    // With no finite point the average stays at the default vector, which avoids a division by
    // zero.
    const CV3 avg = points ? sum * (1.0 / points) : CV3();
    auto dist = [](double v) { return EUnits::Get(0, v, "%1.2lf", 1); };
    // The strings dist returns are temporaries that live until the end of this statement, so their
    // c_str pointers hold for the call but must not be stored.
    Oru::Status(TaskStatus::kPoseDiagnostic, 0, "%s: (Points:%d, Failed:%d) RX:[%sX, %sY, %sZ] - Avg:[%sX, %sY, %sZ]",
                COruWnd::m_name.c_str(), points, failed, dist(ox).c_str(), dist(oy).c_str(), dist(oz).c_str(),
                dist(avg.x).c_str(), dist(avg.y).c_str(), dist(avg.z).c_str());
}
