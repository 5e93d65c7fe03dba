// The sonar task's bearing tables, digitisation gates and the settings it sends to every head.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "sequencer/sonartask/GateGeometry.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/LumStatus.h"
#include "vehicle/NdCrp.h"
#include "vehicle/Node.h"

// The network library calls back on its own threads, and the sector-angle callback reads the slots'
// sectors; so every library call here is made with the task's main mutex given back, and the mutex is
// held only while task fields are read or written.

namespace {

// Software modes of the library: the raw image lines, or range-compressed ones.
constexpr const char* kModeRaw = "Oru";
constexpr const char* kModeCompressed = "OruC";

// Range compression code and flag that switch compression off (factor 2^0).
constexpr int kCompressionOffCode = 0;
constexpr int kCompressionOffFlag = 0;

// The largest beam count the network library builds a table for.
constexpr int kMaxHeadBeams = 1024;

// The gain-boost values and clamp a head model starts from.
struct GainPreset {
    bool (*model)(unsigned short type);
    uint16_t start, longRange, shortRange, clamp;
};
constexpr GainPreset kGainPresets[] = {
    {CTask::IsQ46, 6, 12, 30, 95},
    {CTask::IsQ49, 8, 14, 32, 99},
};

// The motion sensor of a slot: the child "MRU" of the "CRP" ancestor of its receiver node.
CNode* MotionSensor(CNode* rx)
{
    CNode* crp = rx;
    while (crp && crp->name != "CRP")
        crp = crp->parent;
    return crp ? crp->FindChildWithName("MRU") : nullptr;
}

// The selected sonar id of every slot in use, read under the task's main mutex.
std::vector<uint16_t> SelectedIds(CTskLumaro& task)
{
    std::lock_guard<CMutex> hold(task.m_mainLock);
    std::vector<uint16_t> ids;
    for (int n = 1; n <= task.NPings && n <= CTskLumaro::kHeads; ++n)
        ids.push_back(uint16_t(task.m_pings[n - 1].sonarId[CTskPing::RX1]));
    return ids;
}

// What fixed and bottom-following gates both start from: the ping's beams, bearings, range window
// and transmit tilt, the slot's published receiver and transmitter poses when it had nodes (identity
// otherwise), and the near and far limits of the window.
GateGeometry::GateJob PingGateJob(const CPing& ping, double lineRange, const CTskLumaro::GatePoses& poses, int gateType,
                                  double nearLimit, double farLimit)
{
    GateGeometry::GateJob job;
    job.lineRange = lineRange;
    if (poses.nodes) {
        job.rx = poses.rx;
        job.tx = poses.tx;
    }
    job.beams = ping.NumBeams;
    job.bearings = ping.Bearings();
    job.startRng = ping.StartRngM;
    job.endRng = ping.EndRngM;
    job.txTiltDeg = ping.TxAngle;
    job.gateType = gateType;
    job.nearLimit = nearLimit;
    job.farLimit = farLimit;
    return job;
}

} // namespace

// ---------------------------------------------------------------- bearing tables

void CTskLumaro::GetBearingTable(bool all)
{
    int slots = 0;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        slots = std::min<int>(NPings, kHeads);
    }
    for (int n = 1; n <= slots; ++n) {
        bool rebuild = all;
        {
            std::lock_guard<CMutex> hold(m_mainLock);
            rebuild = rebuild || !m_pings[n - 1].m_pCurImg;
        }
        GetBearingTable(n, rebuild);
    }
}

bool CTskLumaro::GetBearingTable(int slot, bool update)
{
    if (slot < 1 || slot > kHeads)
        return false;
    CTskPing& s = m_pings[slot - 1];
    int id = 0;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        id = s.sonarId[CTskPing::RX1];
    }
    const uint16_t sonarId = uint16_t(id);
    const int aperture = id > 0 ? LUMX_GetLumaroAperture(sonarId) : 0;

    bool sendSpacing = false;
    GateGeometry::Spacing spacing;
    int spacingMode = 0;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        if (id > 0)
            s.m_fullAperture = float(aperture);
        const GateGeometry::Sector sector =
            GateGeometry::LimitsSectorToAperture(HeadType[slot - 1])
                ? GateGeometry::ClampSector({s.bfStartAng, s.bfEndAng}, s.m_fullAperture)
                : GateGeometry::FullSector(s.m_fullAperture);
        s.bfStartAng = sector.start;
        s.bfEndAng = sector.end;
        if (GateGeometry::LimitsSectorToAperture(HeadType[slot - 1])) {
            sendSpacing = true;
            spacing = GateGeometry::BeamSpacing(sector, RollCompensation != 0);
            // The ping's beamforming type, read as the head's spacing mode.
            spacingMode = int16_t(m_ping.bfType);
        }
    }
    if (sendSpacing)
        LUMX_SetBeamSpacing(sonarId, spacingMode, spacing.a, spacing.b);
    if (update)
        UpdateBearingTable(sonarId, &m_ping, &s);
    return false;
}

std::vector<float> CTskLumaro::HeadBearingTable(uint16_t sonarId, bool hasTable)
{
    int beams = LUMX_GetLumaroBeams(sonarId, nullptr);
    int maxBeams = 0;
    {
        CLumStatusLock st(sonarId, 0);
        if (!st)
            return {};
        if (st->TypeWord() == 0)
            return {};
        maxBeams = GetSonarMaxBeams(*st);
    }
    if (beams == 0)
        return {};
    if (maxBeams == beams) {
        LUMX_SetLumaroBeams(sonarId, maxBeams);
        beams = LUMX_GetLumaroBeams(sonarId, nullptr);
    } else if (hasTable) {
        // A head whose beam count is not its model's keeps the table it has.
        return {};
    }
    // Without any table such a head's image would have no bearings at all and its fan would fold to a
    // single line: it gets the bearings for the beams it forms, and its beam count is left alone.
    if (beams <= 0)
        return {};
    // The library fills as many bearings as its table holds when asked, which another thread may have
    // changed since the count: the buffer takes the largest table it builds.
    std::vector<float> bearings(size_t(std::max(beams, kMaxHeadBeams)), 0.0f);
    beams = std::min<int>(LUMX_GetLumaroBeams(sonarId, bearings.data()), int(bearings.size()));
    bearings.resize(size_t(std::max(beams, 0)));
    return bearings;
}

bool CTskLumaro::HoldsBearings(const double* table, int count)
{
    return table && count > 0 && std::any_of(table, table + count, [](double b) { return b != 0.0; });
}

void CTskLumaro::UpdateBearingTable(uint16_t sonarId, CPing* ping, CTskPing* slot)
{
    bool hasTable = true;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        if (ping && !HoldsBearings(ping->Bearings(), ping->NumBeams))
            hasTable = false;
        if (slot && !HoldsBearings(slot->Bearings(), slot->BearingCount()))
            hasTable = false;
    }
    const std::vector<float> bearings = HeadBearingTable(sonarId, hasTable);
    const int beams = int(bearings.size());
    if ((!ping && !slot) || beams <= 0)
        return;
    std::lock_guard<CMutex> hold(m_mainLock);
    // The head counts its bearings the other way round.
    if (ping)
        ping->SetBearingTable(bearings.data(), beams, true);
    if (slot)
        slot->SetBearingTable(bearings.data(), beams, true);
}

// ---------------------------------------------------------------- digitisation gates

void CTskLumaro::PublishGatePoses()
{
    GatePoses poses[kHeads];
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        for (int n = 0; n < kHeads; ++n) {
            const CTskPing& slot = m_pings[n];
            GatePoses& p = poses[n];
            if (!slot.Rx1Node() || !slot.Tx1Node())
                continue;
            double heave = 0.0;
            p.nodes = true;
            slot.Rx1Node()->GetMatAtTime(-1.0, p.rx, heave, true);
            slot.Tx1Node()->GetMatAtTime(-1.0, p.tx, heave, true);
            // Without a motion sensor the planes hang from the vehicle's own frame.
            if (CNode* mru = MotionSensor(slot.Rx1Node())) {
                p.mru = true;
                p.mruPosition = mru->offset;
                mru->GetMatAtTime(-1.0, p.mruFrame, heave, true);
            }
        }
    }
    std::lock_guard<CMutex> hold(m_poseLock);
    for (int n = 0; n < kHeads; ++n)
        m_gatePoses[n] = poses[n];
}

CTskLumaro::GatePoses CTskLumaro::PublishedGatePoses(int slot)
{
    if (slot < 0 || slot >= kHeads)
        return {};
    std::lock_guard<CMutex> hold(m_poseLock);
    return m_gatePoses[slot];
}

void CTskLumaro::GenGates(CPing* ping)
{
    if (!ping)
        return;
    std::lock_guard<CMutex> hold(m_mainLock);
    const int id = ping->PingID;
    if (id == 0 || id > NPings || id > kHeads || !GateGeometry::HasFixedGates(HeadType[id - 1]))
        return;
    const double lineRange = ping->GetTgtRLM(1);
    if (lineRange == 0.0)
        return;
    const GateGeometry::GateJob job = PingGateJob(*ping, lineRange, PublishedGatePoses(id - 1), GateType, MinZ, MaxZ);
    GateGeometry::GateOut out;
    out.startLine = ping->GateStartL;
    out.endLine = ping->GateEndL;
    GateGeometry::FixedGates(job, out);
}

bool CTskLumaro::GenGates(CPing* ping, double roll, double /*time: the published sensor frame stands for it*/)
{
    std::lock_guard<CMutex> hold(m_mainLock);
    double baseNear = MinZ, baseFar = MaxZ;
    if (AutoBottomTracking) {
        // The detector's "nothing yet" marker: start again from the configured window.
        if (DetectedEndRange == 1.0) {
            DetectedEndRange = m_ping.EndRngM;
            DetectedFar = MaxZ;
            DetectedNear = MinZ;
            DetectedState = 0.0;
        }
        if (ping)
            ping->EndRngM = float(DetectedEndRange);
        m_ping.EndRngM = float(DetectedEndRange);
        baseNear = DetectedNear;
        baseFar = DetectedFar;
        if (DetectedNear > 0.0)
            MinZ = DetectedNear;
        if (DetectedFar > 0.0)
            MaxZ = DetectedFar;
    }
    // A window of no depth cannot track a bottom, whatever the gates below become.
    const bool result = baseNear != baseFar;

    if (!ping)
        return result;
    const int id = ping->PingID;
    if (id == 0 || id > NPings || id > kHeads || !GateGeometry::HasAutoGates(HeadType[id - 1]))
        return result;
    const double lineRange = ping->GetTgtRLM(1);
    if (lineRange == 0.0)
        return result;
    const GatePoses poses = PublishedGatePoses(id - 1);
    const GateGeometry::GateJob job = PingGateJob(*ping, lineRange, poses, GateType, baseNear, baseFar);
    GateGeometry::BottomJob bottom;
    // The sensor's frame is its latest published one; the profile's own roll below is what follows
    // the ping's time.
    if (poses.nodes && poses.mru) {
        bottom.mruPosition = poses.mruPosition;
        bottom.frame = poses.mruFrame;
    }
    bottom.foreAft = ForeAft[id - 1] != 0.0;
    bottom.rawTiltDeg = BottomPlaneTilt;
    bottom.planeTiltDeg = CNdCrp::s_invertRoll ? -BottomPlaneTilt : BottomPlaneTilt;
    bottom.rollCompensation = RollCompensation != 0;
    bottom.roll = roll;
    GateGeometry::GateOut out;
    out.startLine = ping->GateStartL;
    out.endLine = ping->GateEndL;
    out.startM = ping->GateStartM;
    out.endM = ping->GateEndM;
    if (GateGeometry::BottomGates(job, bottom, out))
        GateTilt = roll;
    return result;
}

double CTskLumaro::GetLinePlaneIntersectionInMeters(const CV3&, const CMat& frame, const CMat&, const CV3& p,
                                                    const CV3& q, double depth, double tilt, CV3* point, bool* behind)
{
    const GateGeometry::PlaneCut cut = GateGeometry::CutTiltedPlane(frame, p, q, depth, tilt);
    if (point)
        *point = cut.point;
    if (behind)
        *behind = cut.behind;
    return cut.dist;
}

double CTskLumaro::GetIntersectionInMeters(const CMat& frame, const CV3& direction, double depth, double tilt)
{
    return GateGeometry::DistanceToDepth(frame, direction, depth, tilt);
}

// ---------------------------------------------------------------- settings sent to every head

void CTskLumaro::UpdateGainClampParam(uint16_t headType)
{
    std::lock_guard<CMutex> hold(m_mainLock);
    if (Advanced)
        return;
    for (const GainPreset& p : kGainPresets) {
        if (!p.model(headType))
            continue;
        GainBoostStartL = p.start;
        GainBoostLRL = p.longRange;
        GainBoostSRL = p.shortRange;
        GainClamp = p.clamp;
        return;
    }
}

void CTskLumaro::GetBMGRescaleCurve(int slot)
{
    int id = 0;
    uint8_t curve[sizeof RescaleCurve];
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        if (slot < 1 || slot > NPings || slot > kHeads)
            return;
        id = m_pings[slot - 1].sonarId[CTskPing::RX1];
        std::copy(std::begin(RescaleCurve), std::end(RescaleCurve), curve);
    }
    // The library copies only for models that have a curve; the others keep the task's.
    LUMX_GetBMGRescaleCurve(uint16_t(id), curve);
    std::lock_guard<CMutex> hold(m_mainLock);
    std::copy(std::begin(curve), std::end(curve), RescaleCurve);
}

void CTskLumaro::UpdateVDSLSetting()
{
    uint16_t setting = 0;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        setting = VDSLSetting;
    }
    for (uint16_t id : SelectedIds(*this))
        LUMX_SetVDSLSetting(id, setting);
}

void CTskLumaro::SetRangeCompression()
{
    bool off = false;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        off = Advanced && RngCompress == 0;
    }
    if (!off) {
        LUM_SetLumaroSoftwareMode(kModeCompressed);
        return;
    }
    LUM_SetLumaroSoftwareMode(kModeRaw);
    for (uint16_t id : SelectedIds(*this))
        LUMX_SetRangeCompression(id, kCompressionOffCode, kCompressionOffFlag);
}

void CTskLumaro::SendSACPhaseFilterCoefficients()
{
    uint8_t coefficients = 0;
    {
        std::lock_guard<CMutex> hold(m_mainLock);
        // Ramp in the high nibble, window size in the low one; only the low 8 bits go to the head.
        coefficients = uint8_t(uint32_t(SACPhaseRamp) * 16u + uint32_t(SACWindowSize));
    }
    for (uint16_t id : SelectedIds(*this))
        LUMX_SendSACPhaseFilterCoefficients(id, coefficients);
}

void CTskLumaro::SetSurveyNetwork()
{
    std::lock_guard<CMutex> hold(SurveyLock);
    ++SurveyChangeCount;
}
