// CLumMD's target overlay painted into the flood image and its alarm cells.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "data/TgtImg.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"

namespace {

// The Pelagrix mode shows what may be a shark, and whatever is grouped with one.
bool ShownInSharkMode(uint32_t type)
{
    return type == TGT_PROBABLE || type == TGT_GROUP || type == TGT_SHARK;
}

bool InImage(const CTgtImg& img, int64_t line, int64_t beam)
{
    return line >= 0 && beam >= 0 && line < int64_t(img.m_nRngs) && beam < int64_t(img.m_nBrgs);
}

// A box's edge lines and beams, signed: one cell outside line or beam 0 is off the image.
struct CCellBox {
    int64_t top = 0, bottom = -1, left = 0, right = -1;
};

// One cell outside the cells given, clipped to the far line and the last beam; false for cells from line or
// beam 0, whose box would lie partly off the image.
bool BoxAround(uint32_t rMin, uint32_t rMax, uint32_t bMin, uint32_t bMax, const CTgtImg& img, CCellBox& box)
{
    if (rMin == 0 || bMin == 0)
        return false;
    box.top = int64_t(rMin) - 1;
    box.bottom = std::min(int64_t(rMax) + 1, int64_t(img.m_nRngs) - 1);
    box.left = int64_t(bMin) - 1;
    box.right = std::min(int64_t(bMax) + 1, int64_t(img.m_nBrgs) - 1);
    return true;
}

// The side edges, then the top and bottom edges; a pair of cells is painted only when both lie in the image,
// and with alarms each painted cell is tested for the movement alarm.
void PaintBox(CLumMD& md, CTgtImg* fl, const CCellBox& box, uint32_t type, bool alarms)
{
    const uint8_t value = uint8_t(std::min<uint32_t>(type, UINT8_MAX));
    const int64_t beams = fl->m_nBrgs;
    const auto paintPair = [&](int64_t line0, int64_t beam0, int64_t line1, int64_t beam1) {
        if (!InImage(*fl, line0, beam0) || !InImage(*fl, line1, beam1))
            return;
        fl->m_pData[line0 * beams + beam0] = value;
        fl->m_pData[line1 * beams + beam1] = value;
        if (!alarms)
            return;
        md.EvaluateAlarm(fl, int(line0), int(beam0));
        md.EvaluateAlarm(fl, int(line1), int(beam1));
    };
    for (int64_t line = box.top; line <= box.bottom; ++line)
        paintPair(line, box.left, line, box.right);
    for (int64_t beam = box.left; beam <= box.right; ++beam)
        paintPair(box.top, beam, box.bottom, beam);
}

// The running mean direction of the targets classification compares with.
void FollowRefDirection(CLumMD& md, const CLumTgt& tgt)
{
    CV3 heading = tgt.m_vVel;
    // A damaged velocity would spoil the mean for good.
    if (!std::isfinite(heading.x) || !std::isfinite(heading.y) || !std::isfinite(heading.z))
        return;
    heading.Normalise();
    CV3& mean = md.m_pTask->m_vRefDir2;
    mean += heading;
    mean.Normalise();
}

bool RaiseMovementAlarm(CLumMD& md)
{
    if (md.PipeTracking()) {
        md.m_pTask->m_sAlarmText.clear();
        return true;
    }
    // Every edge cell of a box may qualify: the console hears of it once an image.
    if (!md.m_bMovementAlarmed) {
        Oru::Alarm(Kel4Alarm::kMovementInArea, AlarmState::kSoundOnce, "Movement detected in area");
        md.m_bMovementAlarmed = true;
    }
    if (md.m_bTidoraMode) {
        md.m_pTask->m_sAlarmText = "Collision Risk";
    } else {
        md.m_pTask->m_sAlarmText = "Proximity Alert";
        md.m_bProxAlarm = 1;
    }
    return true;
}

} // namespace

// ---- boxes ----

void CLumMD::BoxImg(CTgtImg* fl)
{
    if (!UsableCells(fl) || !m_pTask)
        return;
    m_bMovementAlarmed = false;
    const bool sharkMode = SharkMode();
    const uint32_t sonar = fl->Ping()->PingID;
    for (const CLumTgtPtr& tgt : m_tgtList) {
        if (!tgt)
            continue;
        if (sharkMode && MD_ShowTgts != kShowBoxesOverFlood && !ShownInSharkMode(tgt->m_nType))
            continue;
        FollowRefDirection(*this, *tgt);
        tgt->m_bGrouped = 0;
        if (tgt->m_nSonar != sonar)
            continue;
        CCellBox box;
        if (!BoxAround(tgt->m_nRMin, tgt->m_nRMax, tgt->m_nBMin, tgt->m_nBMax, *fl, box))
            continue;
        if (MD_ShowTgts == kShowMovedBoxes && tgt->m_hist.m_nSamples < kMinShownSteps)
            continue;
        const bool alarms = !PipeTracking() && tgt->m_nType == (sharkMode ? TGT_SHARK : TGT_PROBABLE);
        PaintBox(*this, fl, box, tgt->m_nType, alarms);
    }
    BoxTidoraParentImg(fl);
}

void CLumMD::BoxTidoraParentImg(CTgtImg* fl)
{
    if (!UsableCells(fl))
        return;
    const uint32_t sonar = fl->Ping()->PingID;
    for (const auto& parent : m_tidoraParentList) {
        if (!parent || !parent->m_pTgt || parent->m_pTgt->m_nSonar != sonar)
            continue;
        CCellBox box;
        if (!BoxAround(parent->m_nRMin, parent->m_nRMax, parent->m_nBMin, parent->m_nBMax, *fl, box))
            continue;
        // A parent from beam 1 keeps its left edge on its own first beam.
        if (parent->m_nBMin == 1)
            box.left = 1;
        PaintBox(*this, fl, box, parent->m_pTgt->m_nType, false);
    }
}

// ---- the movement alarm ----

bool CLumMD::EvaluateAlarm(CTgtImg* img, int line, int beam)
{
    if (ClickTrack() || !img || !m_pTask)
        return false;
    if (m_bTidoraMode)
        return m_bProxAlarm && m_pTask->m_bUseExclZone && RaiseMovementAlarm(*this);
    const CPing* ping = img->Ping();
    const double range = ping->GetImgRLM(line);
    if (SharkMode()) {
        const bool near = range < EarlyWarningDist && MD_TgtRngMin0 < range && range < MD_TgtRngMax1;
        return near && RaiseMovementAlarm(*this);
    }
    if (PipeTracking())
        return false;
    if (range < ProximityDist)
        return RaiseMovementAlarm(*this);
    if (range < 1.5 * ProximityDist && img->m_nBrgs) {
        // Off the fan's axis the distance ahead is shorter than the range.
        const double offAxisDeg = std::fabs(ping->Aperture / 2.0 * (1.0 - 2.0 * beam / double(img->m_nBrgs)));
        if (range * std::cos(offAxisDeg * std::numbers::pi / 180.0) < ProximityDist)
            return RaiseMovementAlarm(*this);
    }
    return false;
}
