// CLumMD's gates and zones: the gate and zone polygons, the tests of a target against them, the downstream edge of the exclusion zone, and the record of a target's entry into an area.
#include "sequencer/detect/LumMD.h"

#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// A zone's corners are stored near-left, far-right, near-right, far-left; polygons walk them near-left,
// near-right, far-right, far-left.
constexpr int kNL = 0, kFR = 1, kNR = 2, kFL = 3;
constexpr int kPolygonOrder[4] = {kNL, kNR, kFR, kFL};

void ZonePolygon(const CV3 zone[4], double out[4][2])
{
    for (int i = 0; i < 4; ++i) {
        out[i][0] = zone[kPolygonOrder[i]].x;
        out[i][1] = zone[kPolygonOrder[i]].y;
    }
}

// The edges of the exclusion zone in the order a flow line is tested against them, the first crossing
// deciding. A target is behind the back edge when it lies beyond that edge's line, seen from the zone:
// left of the directed line for the left and near edges, right of it (or on it) for the right and far ones.
struct BackEdgeRow {
    const char* name;
    uint16_t code;
    int from, to;      // stored corner indices
    bool behindIfLeft; // beyond the line is its left side
};
constexpr BackEdgeRow kBackEdges[] = {
    {"Right", 0, kNR, kFR, false},
    {"Left", 2, kNL, kFL, true},
    {"Near", 3, kNR, kNL, true},
    {"Far", 1, kFR, kFL, false},
};

const BackEdgeRow* BackEdgeNamed(const std::string& name)
{
    for (const BackEdgeRow& row : kBackEdges)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The area names the zone tests record under, exactly as written.
struct AreaRow {
    const char* name;
    CLumMDDayRecord::EArea area;
};
constexpr AreaRow kAreas[] = {
    {"Exclusion", CLumMDDayRecord::EArea::ExclZone},
    {"Proximity", CLumMDDayRecord::EArea::RiskArea},
    {"Early Warning", CLumMDDayRecord::EArea::AlertZone},
};

bool SamePoint(const CV3& a, const CV3& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

// ---- polygons ----

void CLumMD::GetGate(CTgtImg*)
{
    if (m_pTask)
        ZonePolygon(m_pTask->m_vGate, m_dGateXY);
}

void CLumMD::GetCollisionAlertZone(CTgtImg*)
{
    if (m_pTask)
        ZonePolygon(m_pTask->m_vCollisionAlert, m_dCollisionZoneXY);
}

void CLumMD::GetExcludedNoiseArea(CTgtImg* img, int out[4][2])
{
    for (int i = 0; i < 4; ++i) {
        int line = 0, beam = 0;
        if (m_pTask && img) {
            const CV3& corner = m_pTask->m_vExclZone2[kPolygonOrder[i]];
            CartesianToPolar(img, corner.x, corner.y, img, line, beam);
        }
        out[i][0] = beam;
        out[i][1] = line;
    }
}

// ---- the back edge ----

double CLumMD::WhichSideOfTheLine(CV3 a, CV3 b, CV3 p)
{
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
}

bool SegmentIntersection(CV3 a, CV3 b, CV3 c, CV3 d, CV3& x)
{
    if (SamePoint(a, b) || SamePoint(c, d))
        return false;
    if (SamePoint(a, c) || SamePoint(b, c) || SamePoint(a, d) || SamePoint(b, d))
        return false;
    // Turn the plane about a so that a-b runs along the positive x axis; c-d crosses it where its ends lie
    // on opposite sides, an end on the axis counting with the side above.
    const double bx = b.x - a.x, by = b.y - a.y;
    const double dist = std::sqrt(bx * bx + by * by);
    const double cosA = bx / dist, sinA = by / dist;
    const auto turn = [&](const CV3& p, double& px, double& py) {
        const double tx = p.x - a.x, ty = p.y - a.y;
        px = tx * cosA + ty * sinA;
        py = ty * cosA - tx * sinA;
    };
    double cx = 0.0, cy = 0.0, dx = 0.0, dy = 0.0;
    turn(c, cx, cy);
    turn(d, dx, dy);
    if ((cy < 0.0 && dy < 0.0) || (cy >= 0.0 && dy >= 0.0))
        return false;
    const double pos = dx + (cx - dx) * dy / (dy - cy);
    if (!(pos >= 0.0 && pos <= dist))
        return false;
    x = CV3(a.x + pos * cosA, a.y + pos * sinA, a.z);
    return true;
}

void CLumMD::DesignateBackOfExclusionZone()
{
    m_sEZBack.clear();
    if (!m_pTask)
        return;
    const CV3* zone = m_pTask->m_vGate;
    m_vEZCentre = (zone[kNR] + zone[kFR] + zone[kNL] + zone[kFL]) * 0.25;
    // The flow line reaches past the zone from its centre whatever the zone's proportions.
    const double reach = std::max((zone[kNR] - zone[kNL]).Length(), (zone[kNR] - zone[kFR]).Length());
    CV3 flow = m_pTask->GetTidalFlow();
    if (flow.IsZero())
        flow = CV3(1.0, 0.0, 0.0);
    flow.Normalise();
    const CV3 end = m_vEZCentre + flow * reach;
    for (const BackEdgeRow& row : kBackEdges) {
        CV3 crossing;
        if (SegmentIntersection(m_vEZCentre, end, zone[row.from], zone[row.to], crossing)) {
            m_sEZBack = row.name;
            m_iEZBack = row.code;
            break;
        }
    }
    if (m_iEZBackPrev == kNoEdge)
        m_iEZBackPrev = m_iEZBack;
    m_iEZBackCur = m_iEZBack;
}

bool CLumMD::IsTargetBehindExclusionZone(CLumTgtPtr tgt)
{
    if (!tgt || !m_pTask || tgt->m_vCentre.IsZero())
        return false;
    const BackEdgeRow* edge = BackEdgeNamed(m_sEZBack);
    if (!edge)
        return false;
    const CV3* zone = m_pTask->m_vGate;
    const double side = WhichSideOfTheLine(zone[edge->from], zone[edge->to], tgt->m_vCentre);
    return edge->behindIfLeft ? side > 0.0 : side <= 0.0;
}

// ---- a target against the zones ----

bool CLumMD::IsTargetInGate(CLumTgtPtr tgt, CPing* ping)
{
    if (!tgt || !m_pTask)
        return false;
    if (!m_pTask->m_bUseExclZone) {
        if (!PipeTracking())
            return false;
        // The pipe gate holds as many vertices as the task has edited, never more than it can store.
        const int n = std::clamp<int>(m_pTask->m_iNumberOfPipeGateVertices, 0, CTask::kPipeGateVertices);
        return !tgt->IsAnyCornerTargetCartesianOutsideArea(m_dGateXY, n);
    }
    const double d = (tgt->m_vCentre - m_vEZCentre).Length();
    if (d < MD_TgtRngMin0 || d > MD_TgtRngMax1)
        return false;
    const bool in = tgt->IsAnyCornerTargetCartesianInArea(m_dGateXY, 4);
    if (in)
        UpdateTargetInArea(tgt, "Exclusion", ping);
    return in;
}

bool CLumMD::IsTargetInUnwantedArea(CLumTgtPtr tgt, CPing* ping, CTgtImg* img)
{
    if (ClickTrack() || !m_pTask)
        return false;
    if (!m_bTidoraMode || !m_pTask->m_bUseExclZone)
        return false;
    if (m_pTask->m_iDownstreamMode == 0)
        return IsTargetBehindExclusionZone(tgt);
    // A second zone of a single corner is no area: it is not drawn yet.
    const CV3* zone2 = m_pTask->m_vExclZone2;
    const auto drawn = std::count_if(zone2, zone2 + 4, [](const CV3& c) { return !c.IsZero(); });
    return drawn > 1 && IsTargetInGatedNoiseArea(tgt, img, ping);
}

bool CLumMD::IsTargetInGatedNoiseArea(CLumTgtPtr tgt, CTgtImg*, CPing* ping)
{
    if (!tgt || !m_pTask || !m_bTidoraMode || !m_pTask->m_bUseExclZone || !m_pTask->m_iDownstreamMode)
        return false;
    double zone2[4][2];
    ZonePolygon(m_pTask->m_vExclZone2, zone2);
    const bool in = tgt->IsAnyCornerTargetCartesianInArea(zone2, 4);
    if (in && tgt->m_bProbable)
        UpdateTargetInArea(tgt, "Exclusion", ping);
    return in;
}

bool CLumMD::IsTargetInCollisionAlertZone(CLumTgtPtr tgt, CTgtImg* img, CPing* ping)
{
    if (!tgt || !m_pTask || !m_bTidoraMode || !m_pTask->m_bUseCollisionAlert)
        return false;
    GetCollisionAlertZone(img);
    const bool in = tgt->IsAnyCornerTargetCartesianInArea(m_dCollisionZoneXY, 4);
    if (in)
        UpdateTargetInArea(tgt, "Early Warning", ping);
    return in;
}

// ---- the day's record of area entries ----

const std::string& CLumMD::CurrentLogFile()
{
    if (!m_pTask)
        return m_sCurLogFile;
    if (!m_pTask->m_link)
        m_pTask->m_link = &m_sCurLogFile;
    return *m_pTask->m_link;
}

void CLumMD::UpdateTargetInArea(CLumTgtPtr tgt, const std::string& area, CPing* ping)
{
    // A target that never moved and was never typed has nothing to report yet.
    if (!tgt || (tgt->m_hist.m_nSamples == 0 && tgt->m_nType == TGT_NONE))
        return;
    const double now = m_dTime_MD;
    CLumMDEventRec r = LumMDEventAt(now, tgt->m_nID, tgt->GetTargetTypeString());
    r.m_nSteps = tgt->m_hist.m_nSamples;
    r.m_vCentre = tgt->m_vCentre;
    if (tgt->m_dFrontBrg == 0.0 && tgt->m_dFrontRange == 0.0)
        tgt->GetCentreFrontMD(ping);
    r.m_vBrgRng = CV3(tgt->m_dFrontBrg, tgt->m_dFrontRange, 0.0);
    r.m_sSummaryFile = tgt->m_sDataFile;
    const std::string& logFile = CurrentLogFile();
    r.AddName(LumLogNameTail(logFile));
    tgt->m_event = r;
    const auto row =
        std::find_if(std::begin(kAreas), std::end(kAreas), [&](const AreaRow& a) { return area == a.name; });
    if (row != std::end(kAreas))
        m_dayRecord.AddSighting(row->area, r, logFile);
}
