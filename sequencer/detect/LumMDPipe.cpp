// CLumMD's pipe finding: the pipe's cross-section searched around where it was last seen, and the pipe gate drawn.
#include "sequencer/detect/LumMD.h"

#include "core/math/BoundingBox.h"
#include "sequencer/detect/LumMDPanelView.h"
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <memory>

#include "core/base/OruMsg.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMask.h"
#include "sequencer/targets/LumTgt.h"

namespace {

// A new pipe's search starts at the near face of the echo clicked on: up to this many lines nearer than the
// brightest line reached, while the echo stays above kPipeEchoLevel.
constexpr int kRefineLines = 10;
constexpr unsigned kPipeEchoLevel = 25;

// The pixel of a cell that lies inside the image and its buffer; false for any other cell, which is never bright.
bool PixelAt(const CTgtImg& img, int64_t line, int64_t beam, unsigned& value)
{
    if (!img.m_pData || line < 0 || beam < 0 || line >= int64_t(img.m_nRngs) || beam >= int64_t(img.m_nBrgs))
        return false;
    const int64_t at = line * int64_t(img.m_nBrgs) + beam;
    if (at >= int64_t(img.m_nDataSize))
        return false;
    value = img.m_pData[at];
    return true;
}

// The last beam of the image's bearing table: a cell beyond it has no bearing to build the mask from.
int LastTableBeam(const CTgtImg& img)
{
    return int(img.Ping()->NumBeams) - 1;
}

void FollowFoundPipe(CLumMD& md, CTgtImg* img);
int AcquirePipeCell(CLumMD& md, CTgtImg* img, CTgtImg* geo);
void MatchListedPipes(CLumMD& md, CTgtImg* img);
void CreatePipeTarget(CLumMD& md, CTgtImg* img, int startLine);
bool MatchPipeAt(CLumMD& md, const CLumTgtPtr& tgt, CTgtImg* img, int& line, int& beam);
void KeepPipeMatch(CLumMD& md, CLumTgt& tgt, int line, int beam);

} // namespace

// ---- following the pipe ----

void CLumMD::FindPipe(CTgtImg* img, CTgtImg* /*fl*/, CTgtImg* mv)
{
    if (!img || !m_pTask)
        return;
    const CV3& sel = m_pTask->m_vSelPt;
    if (sel.IsZero() && m_vLastPipePos.IsZero())
        return;
    if (m_tgtList.empty())
        m_bPipeFound = false;
    // A new right click: where the pipe was last matched says nothing of what the operator points at now.
    if (sel != m_vPrevSelPt) {
        m_iLastPipeRng = m_iLastPipeBrg = 0;
        m_vPrevSelPt = sel;
    }
    if (sel != m_vLastPipePos)
        m_bPipeFound = false;
    if (m_bPipeFound) {
        FollowFoundPipe(*this, img);
        return;
    }
    const int startLine = AcquirePipeCell(*this, img, mv);
    MatchListedPipes(*this, img);
    if (m_tgtList.empty() && !m_pTask->m_vSelPt.IsZero())
        CreatePipeTarget(*this, img, startLine);
}

namespace {

void FollowFoundPipe(CLumMD& md, CTgtImg* img)
{
    if (md.m_tgtList.empty())
        return;
    md.m_iPipeBrg = std::min(md.m_iPipeBrg, LastTableBeam(*img));
    const CLumTgtPtr& pipe = md.m_tgtList.front();
    md.m_bPipeFound = pipe && MatchPipeAt(md, pipe, img, md.m_iPipeRng, md.m_iPipeBrg);
    if (md.m_bPipeFound)
        KeepPipeMatch(md, *pipe, md.m_iPipeRng, md.m_iPipeBrg);
}

// Points the pipe cell where to look and returns the line the new pipe's search starts from.
// Seen before and the point moved off it (a range change put the last position back): look where it was last
// matched. Otherwise the point's cell, and the climb towards the sonar to the brightest line of the echo there.
int AcquirePipeCell(CLumMD& md, CTgtImg* img, CTgtImg* geo)
{
    CV3& sel = md.m_pTask->m_vSelPt;
    if (sel != md.m_vLastPipePos && md.m_iLastPipeRng != 0 && md.m_iLastPipeBrg != 0) {
        md.m_iPipeRng = md.m_iLastPipeRng;
        md.m_iPipeBrg = md.m_iLastPipeBrg;
        sel = md.m_vLastPipePos;
        return md.m_iPipeRng;
    }
    if (sel.IsZero())
        return 0;
    md.CartesianToPolar(img, sel.x, sel.y, geo, md.m_iPipeRng, md.m_iPipeBrg);
    md.m_iPipeBrg = std::min(md.m_iPipeBrg, LastTableBeam(*img));
    int line = md.m_iPipeRng;
    unsigned here = 0, nearer = 0;
    while (line - 1 > 0 && PixelAt(*img, line, md.m_iPipeBrg, here) && PixelAt(*img, line - 1, md.m_iPipeBrg, nearer) &&
           nearer > here)
        --line;
    return line;
}

void MatchListedPipes(CLumMD& md, CTgtImg* img)
{
    for (auto it = md.m_tgtList.begin(); it != md.m_tgtList.end(); ++it) {
        const CLumTgtPtr tgt = *it;
        if (!tgt)
            continue;
        const CV3 sel = md.m_pTask->m_vSelPt;
        if (!sel.IsZero() && md.m_tgtList.size() == 1) {
            // Farther from the point than the pipe could have moved since the last image: another pipe, or
            // another stretch of it, so another track.
            if (md.MD_TgtMaxSpeed * (md.m_dTime_MD - md.m_dPrevTime) < (sel - tgt->m_vCentre).Length()) {
                tgt->ResetTrackStats();
                tgt->m_nID = md.TakeTgtId(true);
            }
        }
        if (sel.IsZero() && md.m_tgtList.size() > 1) {
            // No point to go by: each pipe is searched for where its own box lies.
            int line = int(std::min<uint32_t>(tgt->m_nRMin, std::min<uint32_t>(img->m_nRngs, INT_MAX)));
            int beam = int(std::min<uint32_t>(tgt->m_nBrgAtRMin, std::min<uint32_t>(img->m_nBrgs, INT_MAX)));
            md.m_bPipeFound = MatchPipeAt(md, tgt, img, line, beam);
            if (md.m_bPipeFound)
                KeepPipeMatch(md, *tgt, line, beam);
        } else {
            md.m_bPipeFound = MatchPipeAt(md, tgt, img, md.m_iPipeRng, md.m_iPipeBrg);
            if (md.m_bPipeFound)
                KeepPipeMatch(md, *tgt, md.m_iPipeRng, md.m_iPipeBrg);
        }
        if (md.m_bPipeFound && md.PipeTracking() && !md.m_bUseMultipleTrackedTargets) {
            // One pipe is followed: the other pieces go.
            for (auto later = std::next(it); later != md.m_tgtList.end();)
                later = md.DeleteTarget(later);
            break;
        }
    }
}

void CreatePipeTarget(CLumMD& md, CTgtImg* img, int startLine)
{
    int line = startLine;
    unsigned v = 0;
    for (int r = startLine - 1;
         r >= startLine - kRefineLines && PixelAt(*img, r, md.m_iPipeBrg, v) && v > kPipeEchoLevel; --r)
        line = r;
    auto tgt = std::make_shared<CLumTgt>(std::max(line, 0), std::max(md.m_iPipeBrg, 0));
    tgt->m_nSonar = img->m_tgtRec.m_ping.PingID;
    tgt->SetNumBearings(img->m_nBrgs, md.m_pTask->IsMk2SonarDetected());
    md.m_iPipeRng = line;
    md.m_bPipeFound = MatchPipeAt(md, tgt, img, md.m_iPipeRng, md.m_iPipeBrg);
    if (!md.m_bPipeFound)
        return;
    KeepPipeMatch(md, *tgt, md.m_iPipeRng, md.m_iPipeBrg);
    if (tgt->m_dFirstTime == 0.0)
        tgt->m_dFirstTime = img->m_tgtRec.m_tm;
    md.m_tgtList.push_back(tgt);
}

// The mask searched for around the cell, which moves to the pipe on a match.
bool MatchPipeAt(CLumMD& md, const CLumTgtPtr& tgt, CTgtImg* img, int& line, int& beam)
{
    if (line <= 0 || beam < 0)
        return false;
    unsigned range = unsigned(line);
    if (!FindPipeMaskMatch(img, md.m_pipeMask, range, beam, md.MD_FldThresh, tgt))
        return false;
    line = int(std::min<unsigned>(range, INT_MAX));
    return true;
}

void KeepPipeMatch(CLumMD& md, CLumTgt& tgt, int line, int beam)
{
    md.m_iLastPipeRng = line;
    md.m_iLastPipeBrg = beam;
    md.m_vLastPipePos = tgt.m_vCentre;
    tgt.m_iLife = md.m_iPersistFrames;
}

} // namespace

// ---- the pipe view's gate, diameter and history ----

int CLumMD::PipeGateVertices() const
{
    return m_pTask ? std::clamp(m_pTask->m_iNumberOfPipeGateVertices, 0, CTask::kPipeGateVertices) : 0;
}

void CLumMD::OnBnEnableDrawPipeDetGate()
{
    if (!m_pTask)
        return;
    m_pTask->m_pipeDrawn = m_iLastPipeDrawn;
    EventLog("MD: Draw Pipe Gate %s", m_pTask->m_pipeDrawn ? "ON" : "OFF");
    OnChangeHoltmarkNumGateVertices();
    COruWnd::UpdateAllWnds();
}

void CLumMD::OnPipeSizeChange()
{
    InfoMsg(ORUMSG_PIPE_SIZE, &m_pipeMask.m_dDiameter);
}

void CLumMD::OnPipeHistogramTimeChange()
{
    EventLog("MD: Pipe Histogram Time Changed: %d", m_iPipeHistTime);
    InfoMsg(ORUMSG_PIPE_HIST_TIME, &m_iPipeHistTime);
}

void CLumMD::OnChangeHoltmarkNumGateVertices()
{
    CBoundingBox gate;
    for (int i = 0; i < PipeGateVertices(); ++i)
        gate.Add(m_pTask->m_vPipeGateUIValues[i]);
    InfoMsg(ORUMSG_PIPE_GATE, &gate);
    if (m_view)
        m_view->OnGateVerticesChanged();
}
