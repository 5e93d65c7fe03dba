// CLumMD's click-and-track: the target grown at a click, followed from image to image, and its selection reset.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/base/OruReport.h"
#include "core/report/MsgBox.h"
#include "data/TgtImg.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// A listed target larger than this either way is no longer something a click picks out.
constexpr int64_t kMaxHitExtent = 50;
// A region grown at a click beyond these is the seabed or a wall, not an object to follow.
constexpr int64_t kMaxGrownBeams = 100;
constexpr int64_t kMaxGrownLines = 200;
// A follow-up candidate narrower than this either way is speckle.
constexpr int64_t kMinFollowExtent = 2;
// The search around a click that hit no bright cell, in cells towards the far lines and higher beams.
constexpr int kClickSearchCells = 5;
// A box still holding more than this share of its bright cells lives one image longer.
constexpr double kBrightShare = 0.6;
// Cells below this share of the seed threshold do not count as the target still being there.
constexpr double kCountShare = 0.8;
// A candidate of an area between these shares of the followed box moves the whole box.
constexpr double kLeastAreaShare = 0.5;
constexpr double kMostAreaShare = 2.0;
// An echo on a bed brighter than the flood threshold floods into the bed and comes out too large to follow.
// Grown down to this share of its peak instead, it stands out: these are the cells segmentation counts as
// its bright ones.
constexpr double kLiftShare = 1.0 / 3.0;
// A followed echo that floods into its bed at its level is grown at the lowest level up to this share of its
// peak (the cells segmentation counts as its high ones) at which it stays apart from the bed: an echo fading by
// range as it heads out over a brighter bed still stands out of it. One that floods into the bed even there is
// no longer told from it.
constexpr double kMostRaisedShare = 0.5;
// A region grown at a raised level stays apart from the bed while it spans at most this many times the
// followed box's lines and beams.
constexpr int64_t kApartExtentFactor = 2;
// Said on the message bar when a click selects nothing.
constexpr int kUntakenBar = MB_OK_BTN | MB_ICON_WARNING;
constexpr const char* kNothingAtClick = "Nothing tracked: no object's echo at the right-clicked point.\nRight-click "
                                        "on the echo of the object to track.";
constexpr const char* kTrackingOff = "Nothing tracked: target tracking is off.\nTick \"Enable Target Tracking\", "
                                     "then right-click the object to track.";
// Said on the message bar when a followed target's track ends, below the target and the reason.
constexpr int kTrackEndedBar = MB_OK_BTN | MB_ICON_WARNING;
constexpr const char* kTrackAgain = "Right-click on its echo to track it again.";

int64_t LineExtent(const CLumTgt& t)
{
    return int64_t(t.m_nRMax) - int64_t(t.m_nRMin);
}
int64_t BeamExtent(const CLumTgt& t)
{
    return int64_t(t.m_nBMax) - int64_t(t.m_nBMin);
}

bool IsTooLargeToSelect(int64_t lines, int64_t beams)
{
    return beams > kMaxGrownBeams || lines > kMaxGrownLines;
}
bool IsTooLargeToSelect(const CLumTgt& t)
{
    return IsTooLargeToSelect(LineExtent(t), BeamExtent(t));
}

// Lines of img whose cells all lie in its buffer.
int64_t UsableLines(const CTgtImg& img)
{
    return img.m_nBrgs ? int64_t(CLumMD::UsableCells(&img) / img.m_nBrgs) : 0;
}

bool IsOnImage(const CTgtImg& img, int64_t line, int64_t beam)
{
    return line >= 0 && beam >= 0 && line < UsableLines(img) && beam < int64_t(img.m_nBrgs);
}

// Cells two spans share along one axis; at least 1, so spans that only touch still weigh.
int64_t SharedCells(int64_t aMin, int64_t aMax, int64_t bMin, int64_t bMax)
{
    return std::max<int64_t>((aMax - aMin) + (bMax - bMin) - (std::max(aMax, bMax) - std::min(aMin, bMin)), 1);
}

// A cell and its intensity.
struct CCellPeak {
    int line = 0, beam = 0;
    uint8_t value = 0;
};

// The brightest cell of lines [lineFrom, lineTo) and beams [beamFrom, beamTo) of img, the first of equals.
CCellPeak BrightestIn(const CTgtImg& img, int64_t lineFrom, int64_t lineTo, int64_t beamFrom, int64_t beamTo)
{
    CCellPeak peak{int(lineFrom), int(beamFrom), 0};
    const int64_t beams = img.m_nBrgs;
    for (int64_t l = std::max<int64_t>(lineFrom, 0); l < std::min(lineTo, UsableLines(img)); ++l)
        for (int64_t b = std::max<int64_t>(beamFrom, 0); b < std::min(beamTo, beams); ++b)
            if (img.m_pData[l * beams + b] > peak.value)
                peak = {int(l), int(b), img.m_pData[l * beams + b]};
    return peak;
}

// The peak of the echo under a cell: up its slope, each step to the brightest cell of the click's search window
// around the last, until none there is brighter. Every step climbs, so the walk ends.
CCellPeak ClimbToPeak(const CTgtImg& img, int line, int beam)
{
    const int64_t beams = img.m_nBrgs;
    CCellPeak at{line, beam, img.m_pData[int64_t(line) * beams + beam]};
    for (;;) {
        const CCellPeak next =
            BrightestIn(img, int64_t(at.line) - kClickSearchCells, int64_t(at.line) + kClickSearchCells,
                        int64_t(at.beam) - kClickSearchCells, int64_t(at.beam) + kClickSearchCells);
        if (next.value <= at.value)
            return at;
        at = next;
    }
}

// The level an echo of this peak is grown down to at a share of it, never below the flood threshold.
uint8_t ShareLevel(const CLumMD& md, uint8_t peak, double share)
{
    return std::max(md.MD_FldThresh, uint8_t(share * peak));
}

// The level an echo of this peak is grown down to out of its bed.
uint8_t LiftLevel(const CLumMD& md, uint8_t peak)
{
    return ShareLevel(md, peak, kLiftShare);
}

void SelectAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam);
CLumTgtPtr GrowAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam);
CLumTgtPtr LiftAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam);
CLumTgtPtr HitSelectedTarget(const CLumMD& md, int line, int beam);
CLumTgtPtr GrowSelectedTarget(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam, uint8_t level);
void FollowSelectedTarget(CLumMD& md, CTgtImg* img, CTgtImg* fl, CLumTgt& t);
// The level a followed target is grown at in an image, and whether the echo in its box floods into its bed even
// at the highest level tried: then nothing there stands out of the bed.
struct CFollowLevel {
    uint8_t level = 0;
    bool inBed = false;
};
CFollowLevel FollowLevel(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CLumTgt& t);
CLumTgtPtr BestFollowCandidate(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CLumTgt& t, uint8_t level,
                               int64_t& counted);
CRBMinMax GrownBox(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CCellPeak& at, uint8_t level);
bool IsApartFromBed(const CRBMinMax& grown, const CLumTgt& t);
void TakeFollowCandidate(CTgtImg* img, CLumTgt& t, const CLumTgt& n);

} // namespace

// ---- the per-image step ----

void CLumMD::UpdateSelectedTargets(CTgtImg* img, CTgtImg* fl)
{
    if (!ClickTrack() || !img || !fl || !m_pTask)
        return;
    m_trackedPos = CV3();
    const CV3 click = m_pTask->m_vSelPt;
    if (click == m_vPrevSelPt || IsAnotherHeadsClick(*img)) {
        RefreshSelectedTargets(img, fl);
        return;
    }
    // A point at the sonar or outside the fan converts to no cell: it stays off the image.
    int line = -1, beam = -1;
    CartesianToPolar(img, click.x, click.y, img, line, beam);
    SelectAtClick(*this, img, fl, line, beam);
    // Handled whatever it found: the same point again is no new click.
    m_vPrevSelPt = click;
}

// The click is spent as a click the engine took would be: enabling tracking later does not act on a point the
// object has long left.
void CLumMD::RefuseClickWhileDisabled(const CTgtImg& img)
{
    if (!ClickTrack() || MD_Enable || !m_pTask)
        return;
    const CV3 click = m_pTask->m_vSelPt;
    if (click == m_vPrevSelPt || IsAnotherHeadsClick(img))
        return;
    m_vPrevSelPt = click;
    Oru::MsgBox(kUntakenBar, "%s", kTrackingOff);
}

namespace {

void SelectAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam)
{
    if (!md.m_bUseMultipleTrackedTargets)
        md.ClearTargetList();
    CLumTgtPtr tgt = HitSelectedTarget(md, line, beam);
    if (!tgt) {
        tgt = GrowAtClick(md, img, fl, line, beam);
        if (!tgt) {
            Oru::MsgBox(kUntakenBar, "%s", kNothingAtClick);
            return;
        }
        if (tgt->m_dFirstTime == 0.0)
            tgt->m_dFirstTime = img->m_tgtRec.m_tm;
        // A target hit keeps its flag as it was; only a new one is marked chosen.
        tgt->m_bSelected = 1;
        md.m_tgtList.push_back(tgt);
    }
    tgt->m_nType = TGT_SELECTED;
    tgt->m_iLife = md.m_iPersistFrames;
    // The line of an earlier track's end goes: a target is tracked again.
    if (std::exchange(md.m_bTrackEndSaid, false))
        Oru::Alarm(Kel4Alarm::kTrackEnded, AlarmState::kClear, "%s", "");
    md.UpdateTrackedTargetPosition(img->Ping(), tgt);
}

// The region at the click, else the first one seeded near it, else the echo there lifted out of its bed. A
// click off the image grows nothing: the window around it could reach back onto the image and pick an echo
// the operator did not point at.
CLumTgtPtr GrowAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam)
{
    if (!IsOnImage(*img, line, beam))
        return nullptr;
    CLumTgtPtr tgt = GrowSelectedTarget(md, img, fl, line, beam, md.MD_FldThresh);
    if (tgt && !IsTooLargeToSelect(*tgt))
        return tgt;
    bool tooLarge = tgt != nullptr;
    // A region too large to follow stays flooded, so the search around the click looks past it.
    tgt = md.FindSelectedTarget(img, fl, line, beam, kClickSearchCells, kClickSearchCells);
    if (tgt && !IsTooLargeToSelect(*tgt))
        return tgt;
    tooLarge = tooLarge || tgt;
    return tooLarge ? LiftAtClick(md, img, fl, line, beam) : nullptr;
}

// The echo under the click grown from its peak down to a share of that peak, when at the flood threshold it ran
// into a region too large to follow: on a seabed, or any ground, brighter than that threshold the region is the
// whole bed. Only when that raises the level, and only an echo whose box comes within the click's search window:
// one farther off is another object the climb reached.
CLumTgtPtr LiftAtClick(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam)
{
    const CCellPeak peak = ClimbToPeak(*img, line, beam);
    const uint8_t level = LiftLevel(md, peak.value);
    if (peak.value < md.MD_DetThresh || level <= md.MD_FldThresh)
        return nullptr;
    // The flood holds only this click's regions, all of them too large or none: the lifted echo is among them.
    fl->ClearData();
    CLumTgtPtr tgt = GrowSelectedTarget(md, img, fl, peak.line, peak.beam, level);
    if (!tgt || IsTooLargeToSelect(*tgt))
        return nullptr;
    const int64_t near = kClickSearchCells;
    const bool holdsClick = line + near >= int64_t(tgt->m_nRMin) && line - near <= int64_t(tgt->m_nRMax) &&
                            beam + near >= int64_t(tgt->m_nBMin) && beam - near <= int64_t(tgt->m_nBMax);
    if (!holdsClick)
        return nullptr;
    tgt->m_bLifted = 1;
    return tgt;
}

// The first listed target of a size a click picks out whose box, one cell wider all round (never below cell
// 0), holds the cell.
CLumTgtPtr HitSelectedTarget(const CLumMD& md, int line, int beam)
{
    for (const CLumTgtPtr& t : md.m_tgtList) {
        if (!t || LineExtent(*t) > kMaxHitExtent || BeamExtent(*t) > kMaxHitExtent)
            continue;
        const int64_t rMin = std::max<int64_t>(int64_t(t->m_nRMin) - 1, 0), rMax = int64_t(t->m_nRMax) + 1;
        const int64_t bMin = std::max<int64_t>(int64_t(t->m_nBMin) - 1, 0), bMax = int64_t(t->m_nBMax) + 1;
        if (line >= rMin && line <= rMax && beam >= bMin && beam <= bMax)
            return t;
    }
    return nullptr;
}

// A target of the region at the cell down to level, over the whole image, with its last usable beam set.
CLumTgtPtr GrowSelectedTarget(CLumMD& md, CTgtImg* img, CTgtImg* fl, int line, int beam, uint8_t level)
{
    const CRBMinMax whole{0, img->m_nRngs, 0, img->m_nBrgs};
    CLumTgtPtr tgt = md.Flood(img, fl, line, beam, whole, true, level);
    if (tgt)
        tgt->SetNumBearings(img->m_nBrgs, md.m_pTask && md.m_pTask->IsMk2SonarDetected());
    return tgt;
}

} // namespace

// The window runs from dLines and dBeams before the cell, never before cell 0, up to (not including) as
// many after it, never past the image.
CLumTgtPtr CLumMD::FindSelectedTarget(CTgtImg* img, CTgtImg* fl, int line, int beam, int dLines, int dBeams)
{
    if (!img || !fl || !IsOnImage(*img, line, beam))
        return nullptr;
    const int64_t beams = img->m_nBrgs;
    const int64_t lineTo = std::min<int64_t>(UsableLines(*img), int64_t(line) + dLines);
    const int64_t beamTo = std::min<int64_t>(beams, int64_t(beam) + dBeams);
    for (int64_t l = std::max<int64_t>(int64_t(line) - dLines, 0); l < lineTo; ++l) {
        const uint8_t* row = img->m_pData + l * beams;
        for (int64_t b = std::max<int64_t>(int64_t(beam) - dBeams, 0); b < beamTo; ++b) {
            if (row[b] < MD_DetThresh)
                continue;
            if (CLumTgtPtr tgt = GrowSelectedTarget(*this, img, fl, int(l), int(b), MD_FldThresh))
                return tgt;
        }
    }
    return nullptr;
}

// ---- following ----

void CLumMD::RefreshSelectedTargets(CTgtImg* img, CTgtImg* fl)
{
    if (!img || !fl)
        return;
    // A target renewed at the last search has been aged once since: it is searched every second image. Each
    // is searched for in its own head's images only; another head's cells at the same line and beam are
    // another place.
    const uint32_t sonar = uint32_t(img->Ping()->PingID);
    for (const CLumTgtPtr& t : m_tgtList)
        if (t && t->m_bSelected && t->m_nSonar == sonar && t->m_iLife < m_iPersistFrames - 1)
            FollowSelectedTarget(*this, img, fl, *t);
}

namespace {

void FollowSelectedTarget(CLumMD& md, CTgtImg* img, CTgtImg* fl, CLumTgt& t)
{
    int64_t counted = 0;
    const CFollowLevel search = FollowLevel(md, img, fl, t);
    const CLumTgtPtr n = BestFollowCandidate(md, img, fl, t, search.level, counted);
    if (n) {
        t.m_iLife = md.m_iPersistFrames;
        TakeFollowCandidate(img, t, *n);
    } else if (!search.inBed && double(counted) > kBrightShare * t.m_nBright) {
        // A box on a bed brighter than the seed threshold is full of bright cells whether the echo is there or
        // not: only one whose brightest cell stands out of the bed lives on by them.
        ++t.m_iLife;
    } else {
        t.m_nBright = uint32_t(kBrightShare * t.m_nBright);
    }
}

// Grows a candidate at every seed in t's box (cells already flooded seed nothing) and keeps the one that
// covers most of the box, the first of equals. counted: the cells of the box near the seed threshold.
CLumTgtPtr BestFollowCandidate(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CLumTgt& t, uint8_t level, int64_t& counted)
{
    const uint8_t low = uint8_t(kCountShare * md.MD_DetThresh);
    const int64_t beams = img->m_nBrgs;
    const int64_t lineTo = std::min<int64_t>(t.m_nRMax, UsableLines(*img));
    const int64_t beamTo = std::min<int64_t>(t.m_nBMax, beams);
    CLumTgtPtr best;
    int64_t bestOverlap = 0;
    for (int64_t l = t.m_nRMin; l < lineTo; ++l) {
        const uint8_t* row = img->m_pData + l * beams;
        for (int64_t b = t.m_nBMin; b < beamTo; ++b) {
            if (row[b] < low)
                continue;
            ++counted;
            if (row[b] < md.MD_DetThresh)
                continue;
            CLumTgtPtr n = GrowSelectedTarget(md, img, fl, int(l), int(b), level);
            if (!n)
                continue;
            if (n->m_dFirstTime == 0.0)
                n->m_dFirstTime = img->m_tgtRec.m_tm;
            if (BeamExtent(*n) < kMinFollowExtent || BeamExtent(*n) > kMaxGrownBeams ||
                LineExtent(*n) < kMinFollowExtent || LineExtent(*n) > kMaxGrownLines)
                continue;
            const int64_t overlap = SharedCells(n->m_nRMin, n->m_nRMax, t.m_nRMin, t.m_nRMax) *
                                    SharedCells(n->m_nBMin, n->m_nBMax, t.m_nBMin, t.m_nBMax);
            if (!best || overlap > bestOverlap)
                best = std::move(n), bestOverlap = overlap;
        }
    }
    return best;
}

// The level t is grown at in img: the flood threshold, or for a target lifted out of its bed as it was picked a
// share of the brightest cell in its box now; when the region at that cell floods past an object's size there,
// the lowest level above it at which the region stays apart from the bed. Levels above one that keeps the region
// apart keep it apart, so the level is searched by halves.
CFollowLevel FollowLevel(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CLumTgt& t)
{
    const CCellPeak peak = BrightestIn(*img, t.m_nRMin, t.m_nRMax, t.m_nBMin, t.m_nBMax);
    const uint8_t own = t.m_bLifted ? LiftLevel(md, peak.value) : md.MD_FldThresh;
    if (peak.value < md.MD_DetThresh)
        return {own, false};
    const CRBMinMax atOwn = GrownBox(md, img, fl, peak, own);
    if (!IsTooLargeToSelect(int64_t(atOwn.rMax) - atOwn.rMin, int64_t(atOwn.bMax) - atOwn.bMin))
        return {own, false};
    const auto apart = [&](uint8_t level) { return IsApartFromBed(GrownBox(md, img, fl, peak, level), t); };
    uint8_t below = own, level = ShareLevel(md, peak.value, kMostRaisedShare);
    if (level <= below || !apart(level))
        return {std::max(level, below), true};
    while (level - below > 1) {
        const uint8_t mid = uint8_t(below + (level - below) / 2);
        (apart(mid) ? level : below) = mid;
    }
    return {level, false};
}

// The box of the region at the cell, grown down to level, shape aside; the cell alone when nothing grows there.
// The flood image is left as it was found: the search that follows grows the region again at its own level.
CRBMinMax GrownBox(CLumMD& md, CTgtImg* img, CTgtImg* fl, const CCellPeak& at, uint8_t level)
{
    const size_t cells = std::min(CLumMD::UsableCells(img), CLumMD::UsableCells(fl));
    const std::vector<uint8_t> marks(fl->m_pData, fl->m_pData + cells);
    CFloodFillData d{uint32_t(at.line), uint32_t(at.beam), CFloodFillData::NoMeasures{}};
    const CRBMinMax whole{0, img->m_nRngs, 0, img->m_nBrgs};
    const bool grown = md.FloodFillRegionOld(img, fl, at.line, at.beam, d, whole, level);
    std::copy(marks.begin(), marks.end(), fl->m_pData);
    if (!grown)
        return {uint32_t(at.line), uint32_t(at.line), uint32_t(at.beam), uint32_t(at.beam)};
    return {d.rMin, d.rMax, d.bMin, d.bMax};
}

bool IsApartFromBed(const CRBMinMax& grown, const CLumTgt& t)
{
    const int64_t lines = int64_t(grown.rMax) - grown.rMin, beams = int64_t(grown.bMax) - grown.bMin;
    return !IsTooLargeToSelect(lines, beams) &&
           lines <= kApartExtentFactor * std::max(LineExtent(t), kMinFollowExtent) &&
           beams <= kApartExtentFactor * std::max(BeamExtent(t), kMinFollowExtent);
}

// The near edge always follows; the rest of the box only when the candidate is of about the same size, so a
// target merging with its neighbour or breaking up keeps its shape: a candidate of another size carries the box
// along its lines at its length. The sizes are compared before the near edge moves: measured after it, a target
// heading out a few lines between two searches read as a box cut short, its candidate as twice that, and only
// the near edge followed until the box was gone. Left behind, the far edge likewise squashed the box onto the
// near one as pieces of a fading echo, or its core grown above its rim, drew the near edge out.
void TakeFollowCandidate(CTgtImg* img, CLumTgt& t, const CLumTgt& n)
{
    const int64_t areaT = std::max<int64_t>(BeamExtent(t) * LineExtent(t), 1);
    const int64_t areaN = BeamExtent(n) * LineExtent(n);
    const int64_t length = LineExtent(t);
    const int lines = int(std::min<uint32_t>(img->m_nRngs, INT32_MAX));
    t.SetRMin(int(n.m_nRMin));
    const double share = double(areaN) / double(areaT);
    if (!(share > kLeastAreaShare && share < kMostAreaShare)) {
        t.SetRMax(int(std::min<int64_t>(int64_t(n.m_nRMin) + length, lines)), lines);
        return;
    }
    const uint32_t beams = img->m_nBrgs;
    t.SetRMax(int(n.m_nRMax), lines);
    if (t.m_nBMin < beams)
        t.SetBMin(int(n.m_nBMin));
    if (t.m_nBMax < beams)
        t.SetBMax(int(n.m_nBMax));
    t.m_vCentre = n.m_vCentre;
}

} // namespace

// ---- ends ----

bool CLumMD::IsFollowed(const CLumTgt& tgt)
{
    return tgt.m_nType == TGT_SELECTED;
}

void CLumMD::SayTrackEnded(const CLumTgt& tgt, const char* reason)
{
    const std::string text = Oru::Format("Target %u no longer tracked: %s", unsigned(tgt.m_nID), reason);
    EventLog("MD: %s", text.c_str());
    Oru::Alarm(Kel4Alarm::kTrackEnded, AlarmState::kNote, "%s", text.c_str());
    m_bTrackEndSaid = true;
    Oru::MsgBox(kTrackEndedBar, "%s.\n%s", text.c_str(), kTrackAgain);
}

void CLumMD::SayFollowedTargetsEnd(const char* reason)
{
    for (const CLumTgtPtr& t : m_tgtList)
        if (t && IsFollowed(*t))
            SayTrackEnded(*t, reason);
}

// ---- reset ----

void CLumMD::OnBnResetTracked()
{
    for (const CLumTgtPtr& t : m_tgtList) {
        if (!t)
            continue;
        t->m_bSelected = 0;
        if (t->m_nType == TGT_SELECTED)
            t->m_nType = TGT_POSSIBLE;
    }
}
