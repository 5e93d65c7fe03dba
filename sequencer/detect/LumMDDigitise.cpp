// CLumMD's per-image driver: settling, the running average and movement images, the chosen image and overlays drawn into the task's display, the logger hand-over, the timing lines and the info messages it answers.
#include "sequencer/detect/LumMD.h"

#include "sequencer/detect/LumMDPanelView.h"
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"
#include "core/time/Tm80.h"
#include "data/TgtImg.h"
#include "sequencer/detect/LumMDProximityAlarm.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"

namespace {

// Geometry changes up to this many lines or beams are the same picture: no settling.
constexpr int64_t kGeometrySlack = 5;
// A change of sound speed beyond this (m/s) moves every echo: settle.
constexpr double kSoundSpeedSlack = 5.0;
// Without any target for this long the average is rebuilt, so slow changes of the scene do not stay in it.
constexpr double kAvgRebuildSeconds = 3600.0;
// Settle counts: the longest, and the one step of an average that takes each image whole.
constexpr int kMaxSettle = 100;

// A texel's colour channels (the fourth byte is its alpha).
constexpr size_t kTexel = 4;

bool IsZero(const CV3& v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}

// Texels of a rendered image (0 without a texture).
size_t Texels(const CTgtImg& img)
{
    return img.m_pTex ? size_t(img.m_nBrgs) * img.m_nTexRows : 0;
}

void DetectIn(CLumMD& md, CTgtImg* img, int index);
void FollowGeometry(CLumMD& md, CTgtImg* img, CLumMDSonar& sonar);
void ForgetOnRangeChange(CLumMD& md, CTgtImg* img, int index);
CTgtImg* PrepareFlood(CLumMD& md, CLumMDSonar& sonar, const CTgtImg& move, int index);
void KeepFloodAsPrevious(CLumMD& md, CLumMDSonar& sonar, int index);
void Segment(CLumMD& md, CTgtImg* img, CTgtImg* flood, CTgtImg* move);
void FinishImage(CLumMD& md, CTgtImg* img, int index);
void ReleaseImages(CLumMD& md, int index);
void ShowChosenImage(CLumMD& md, int index, CTgtImg* move, CTmPrd& stage);
void CopyTexture(CTgtImg& dst, const CTgtImg& src);
void DrawOverlay(CLumMD& md, int index, CTgtImg* flood, CColTbl* palette, CTmPrd& stage);
void DrawTrackerOverlay(CLumMD& md, CTgtImg* img, int index);
void HandLogFilesOver(CLumMD& md);
bool PassLogFile(CLumMD& md, std::string& name);

} // namespace

void SLumMDImageWork::CImgDeleter::operator()(CTgtImg* p) const
{
    delete p;
}

size_t CLumMD::UsableCells(const CTgtImg* img)
{
    if (!img)
        return 0;
    const uint64_t cells = uint64_t(img->m_nRngs) * img->m_nBrgs;
    if (!cells || !img->m_pData || cells * img->m_nBpp > img->m_nDataSize)
        return 0;
    return size_t(cells);
}

// ---- the per-image entry ----

void CLumMD::Digitise(CTgtImg* img)
{
    if (!img || !m_pTask)
        return;
    m_pTask->m_sAlarmText.clear();
    if (m_bNewFile) {
        EventLog("MD:Digitise - a new file has just been loaded");
        CleanLists();
        m_bNewFile = false;
    }
    if (m_bTidoraMode)
        GetProximityRegion();
    m_pCurImg = img;
    GetRangeOverlap(img);
    m_nImgBeams = img->m_nBrgs;
    m_dTime_MD = img->m_tgtRec.m_tm;
    HandLogFilesOver(*this);
    m_dReportTime = m_dTime_MD;

    const int index = SonarIndexOf(*img);
    if (index) {
        if (MD_Enable) {
            DetectIn(*this, img, index);
        } else {
            ReleaseImages(*this, index);
            RefuseClickWhileDisabled(*img);
        }
        DrawTrackerOverlay(*this, img, index);
    }
    FinishImage(*this, img, index);
}

bool CLumMD::IsAnotherHeadsClick(const CTgtImg& img) const
{
    const int clicked = m_pTask ? m_pTask->m_selSonar : 0;
    return clicked != 0 && clicked != img.Ping()->PingID;
}

int CLumMD::SonarIndexOf(const CTgtImg& img) const
{
    const int index = img.m_tgtRec.m_ping.PingID;
    // A replay may carry any number: only the sonars the task has are worked on.
    return index >= 1 && index <= kSonars && index <= m_pTask->NPings ? index : 0;
}

namespace {

// Detection in one image: settling, the movement image, segmentation, the lists and the overlay.
void DetectIn(CLumMD& md, CTgtImg* img, int index)
{
    CLumMDSonar& sonar = md.m_sonars[index - 1];
    CTmPrd whole, stage;
    whole.Start();
    sonar.m_dLastImageTime = md.m_dTime_MD;
    FollowGeometry(md, img, sonar);
    if (sonar.m_bListsCleared) {
        md.ResetAvgImg(img);
        // The lists were cleared before this sonar's image: whatever they hold now was found since, in the other
        // heads' images (a target clicked there), and stays.
        md.BeginSettle(&sonar, "lists have just been cleared");
        sonar.m_bListsCleared = false;
    }
    if (md.m_tgtList.empty() && md.m_dTime_MD - md.m_dAvgStart > kAvgRebuildSeconds)
        md.ResetAvgImg(img);

    if (CLumMD::UsableCells(img)) {
        CTgtImg* move = md.AddImg(*img);
        move->m_nBrgs = img->m_nBrgs;
        ShowChosenImage(md, index, move, stage);
        ForgetOnRangeChange(md, img, index);
        if (sonar.m_nSettle && --sonar.m_nSettle == 0)
            md.UpdateStatusLEDs();
        CTgtImg* flood = PrepareFlood(md, sonar, *move, index);
        Segment(md, img, flood, move);
        md.m_bProxAlarm = md.m_bEwAlarm = 0;
        md.UpdateTargetList(img->Ping(), img);
        md.m_tgtList.sort(CLumMD::SortFuncTgtList);
        std::unique_ptr<CColTbl> palette(md.CreatePal(flood, move->Ping(), img));
        KeepFloodAsPrevious(md, sonar, index);
        DrawOverlay(md, index, sonar.m_pFloodImg, palette.get(), stage);
    }
    whole.Stop();
    Oru::Status(Kel4Status::kMDDigitise, StatusState::kVerbose, "LumMD: Digitise %1.2lfms", whole.GetMS());
}

// Following the image's geometry: a sonar's first image only records it; a real change settles.
void FollowGeometry(CLumMD& md, CTgtImg* img, CLumMDSonar& sonar)
{
    const int64_t rngs = img->m_nRngs, brgs = img->m_nBrgs;
    if (sonar.m_nRngs != rngs || sonar.m_nBrgs != brgs) {
        if (sonar.m_nRngs && sonar.m_nBrgs &&
            (std::llabs(sonar.m_nRngs - rngs) > kGeometrySlack || std::llabs(sonar.m_nBrgs - brgs) > kGeometrySlack)) {
            md.SayFollowedTargetsEnd("the head's picture changed its size, and detection settles again");
            md.StartSettle(&sonar, "pImg->m_nRngs != pSonar->m_nRngs && m_nBrgs");
            float range = img->Ping()->EndRngM;
            COruWnd::InfoMsg(ORUMSG_PIPE_DATA, &range);
        }
        sonar.m_nRngs = int32_t(std::min<int64_t>(rngs, INT32_MAX));
        sonar.m_nBrgs = int32_t(std::min<int64_t>(brgs, INT32_MAX));
    }
    // A damaged record's speed may be any double: only what a float holds is compared.
    const float sos = float(std::clamp(img->m_tgtRec.m_sos, double(-FLT_MAX), double(FLT_MAX)));
    if (sonar.m_fSpdSnd != sos) {
        if (sonar.m_fSpdSnd != 0.0f && std::fabs(double(sonar.m_fSpdSnd) - sos) > kSoundSpeedSlack) {
            md.SayFollowedTargetsEnd("the head's speed of sound changed, and detection settles again");
            md.StartSettle(&sonar, "Speed-of-sound changes");
        }
        sonar.m_fSpdSnd = sos;
    }
}

// Forgetting on a range change: targets found at another range would be reported where nothing is. A sonar's first image
// changes no range: it has no targets yet, and clearing would rebuild the average at its second image.
void ForgetOnRangeChange(CLumMD& md, CTgtImg* img, int index)
{
    const int64_t last = md.m_nLastRngs[index - 1];
    if (last == 0 || std::llabs(int64_t(img->m_nRngs) - last) <= kGeometrySlack)
        return;
    md.m_bPipeFound = false;
    if (!IsZero(md.m_vLastPipePos)) {
        md.m_pTask->m_vSelPt = md.m_vLastPipePos;
        md.m_pTask->m_selSonar = 0;
    }
    md.EventLog("MD:Digitise - range has changed, reset lists");
    md.SayFollowedTargetsEnd("the head's range changed");
    md.CleanLists();
}

// Preparing the flood: the sonar's previous flood image follows the movement image's size, and this
// frame's starts empty.
CTgtImg* PrepareFlood(CLumMD& md, CLumMDSonar& sonar, const CTgtImg& move, int index)
{
    if (!sonar.m_pFloodImg)
        sonar.m_pFloodImg = new CTgtImg;
    if (sonar.m_pFloodImg->m_nRngs != move.m_nRngs || sonar.m_pFloodImg->m_nBrgs != move.m_nBrgs)
        sonar.m_pFloodImg->Alloc(move.m_nRngs, move.m_nBrgs);
    CLumMD::CImgPtr& flood = md.m_work[index - 1].flood;
    if (!flood)
        flood.reset(new CTgtImg);
    flood->m_tgtRec.m_ping = move.m_tgtRec.m_ping;
    flood->m_tgtRec.m_slot = move.m_tgtRec.m_slot;
    flood->m_tgtRec.m_tm = move.m_tgtRec.m_tm;
    if (flood->m_nRngs != move.m_nRngs || flood->m_nBrgs != move.m_nBrgs || !flood->m_pData)
        flood->Alloc(move.m_nRngs, move.m_nBrgs);
    flood->ClearData();
    return flood.get();
}

// The frame's flood becomes the sonar's previous one: the two blocks change places, and the old previous
// one is the next frame's to fill.
void KeepFloodAsPrevious(CLumMD& md, CLumMDSonar& sonar, int index)
{
    CTgtImg* previous = sonar.m_pFloodImg;
    sonar.m_pFloodImg = md.m_work[index - 1].flood.release();
    md.m_work[index - 1].flood.reset(previous);
}

// Segmentation: the pipe is looked for first in pipe tracking, and the mask decides when it is not found;
// otherwise the flood fill (not in click-and-track) and the selected targets.
void Segment(CLumMD& md, CTgtImg* img, CTgtImg* flood, CTgtImg* move)
{
    if (md.PipeTracking()) {
        md.FindPipe(img, flood, move);
        int maxInt = 0, maxLine = 0, maxBeam = 0;
        if (!md.m_bPipeFound) {
            md.FloodFillImage(move, flood, maxInt, maxLine, maxBeam);
            md.CompareFloodFillToMask(img, flood);
        }
        md.CheckFirstMaxIntMaskMatch(img, flood, maxLine, maxBeam);
        return;
    }
    if (!md.ClickTrack())
        md.FloodFillImage(move, flood);
    md.UpdateSelectedTargets(img, flood);
}

// What follows detection in every image, whether detection ran or not: the first target's position, the
// proximity lamp, the image's times and ranges, the lists' size and the status outputs.
void FinishImage(CLumMD& md, CTgtImg* img, int index)
{
    if (md.MD_Enable)
        md.CalculateFirstTargetPosition(img->Ping());
    // Only an image the alarms looked at raises: the flag of an earlier one must not pulse the lamp again
    // while detection is off or images carry no cells.
    if (md.m_pProxAlarm && md.m_bProxAlarm && md.MD_Enable && index && CLumMD::UsableCells(img))
        md.m_pProxAlarm->RaiseAlarm();
    md.m_dPrevTime = md.m_dTime_MD;
    md.m_bImgSeen = true;
    if (index)
        md.m_nLastRngs[index - 1] = int(std::min<uint32_t>(img->m_nRngs, INT32_MAX));
    md.m_pCurImg = nullptr;
    md.CheckListsManageable();
    if (!md.SharkMode()) {
        if (md.m_bTidoraMode)
            md.CreateTELOutputStatusMessage();
        md.CreateTargetListForOutput();
        double time = md.m_dTime_MD;
        COruWnd::InfoMsg(ORUMSG_PIPE_TIME, &time);
    }
    if (md.PipeTracking() && md.m_tgtList.empty()) {
        md.EventLog("CLumMD::Digitise: Pipe tracking lost");
        COruWnd::InfoMsg(ORUMSG_PIPE_LOST, nullptr);
    }
}

} // namespace

// ---- images ----

CTgtImg* CLumMD::AddImg(CTgtImg& img)
{
    const int index = SonarIndexOf(img);
    if (!index)
        return nullptr;
    CLumMDSonar& sonar = m_sonars[index - 1];
    CImgPtr& move = m_work[index - 1].move;
    if (!move)
        move.reset(new CTgtImg);
    *move = img;
    if (!sonar.m_pAvgImg)
        sonar.m_pAvgImg = new CTgtImg(img);
    // The average takes the image in first, so what moves is measured against an average that holds it.
    sonar.m_pAvgImg->AccImg(img, MD_AvgSpd);
    move->SubImg(*sonar.m_pAvgImg, MD_AvgSub);
    return move.get();
}

void CLumMD::ResetAvgImg(CTgtImg* img)
{
    const int index = img ? SonarIndexOf(*img) : 0;
    if (!index)
        return;
    EventLog("MD: ResetAvgImg: %d\n", int(std::clamp(img->m_tgtRec.m_tm, double(INT32_MIN), double(INT32_MAX))));
    CLumMDSonar& sonar = m_sonars[index - 1];
    if (sonar.m_pAvgImg)
        *sonar.m_pAvgImg = *img;
    else
        sonar.m_pAvgImg = new CTgtImg(*img);
    m_dAvgStart = m_dTime_MD;
}

namespace {

void ReleaseImages(CLumMD& md, int index)
{
    CLumMDSonar& sonar = md.m_sonars[index - 1];
    delete sonar.m_pAvgImg;
    sonar.m_pAvgImg = nullptr;
    delete sonar.m_pFloodImg;
    sonar.m_pFloodImg = nullptr;
    // Detection off costs no memory: the working images go as well (the tracker's overlay stays in use).
    md.m_work[index - 1].move.reset();
    md.m_work[index - 1].flood.reset();
}

int SettleCount(const CLumMD& md)
{
    if (md.MD_DetThresh == 0 || !(md.MD_AvgSpd > 0.0 && md.MD_AvgSpd <= 1.0))
        return kMaxSettle;
    if (md.MD_AvgSpd == 1.0)
        return 1;
    // Images an exponential average needs before a full-scale step has decayed below the threshold.
    const double n = std::floor(std::log(md.MD_DetThresh / 255.0) / std::log(1.0 - md.MD_AvgSpd) + 0.5) + 1.0;
    return n >= kMaxSettle ? kMaxSettle : int(n);
}

} // namespace

void CLumMD::BeginSettle(CLumMDSonar* sonar, const std::string& reason)
{
    if (!sonar)
        return;
    sonar->m_nSettle = SettleCount(*this);
    UpdateStatusLEDs();
    EventLog("MD: StartSettle(): %s", reason.c_str());
}

void CLumMD::StartSettle(CLumMDSonar* sonar, const std::string& reason)
{
    if (!sonar)
        return;
    BeginSettle(sonar, reason);
    ClearTargetList();
}

void CLumMD::PtsImg(CTgtImg* a, CTgtImg* b)
{
    if (!a || !b || !a->m_pData || !b->m_pData)
        return;
    const size_t n = std::min({size_t(UsableCells(a)), size_t(b->m_nDataSize)});
    for (size_t i = 0; i < n; ++i)
        if (a->m_pData[i] < MD_DetThresh)
            b->m_pData[i] = 0;
}

void CLumMD::BlendImg(CTgtImg* dst, CTgtImg* src)
{
    if (!dst || !src)
        return;
    const size_t n = std::min(Texels(*dst), Texels(*src));
    uint8_t* d = dst->m_pTex;
    const uint8_t* s = src->m_pTex;
    // An overlay is black almost everywhere: four texels are looked at together, and only those with colour
    // are written. A texel is its four bytes read as one little-endian word, colour in the low three.
    static_assert(std::endian::native == std::endian::little, "texels are read as little-endian words");
    using V4 = uint32_t __attribute__((vector_size(16)));
    constexpr uint32_t kColour = 0x00ffffffu, kOpaque = 0xff000000u;
    size_t i = 0;
    for (; i + 4 <= n; i += 4, d += 4 * kTexel, s += 4 * kTexel) {
        V4 sv;
        std::memcpy(&sv, s, sizeof(sv));
        const V4 colour = sv & kColour;
        uint64_t halves[2];
        std::memcpy(halves, &colour, sizeof(halves));
        if (!(halves[0] | halves[1]))
            continue;
        const V4 hit = (V4)(colour != 0);
        V4 dv;
        std::memcpy(&dv, d, sizeof(dv));
        dv = (hit & (colour | kOpaque)) | (~hit & dv);
        std::memcpy(d, &dv, sizeof(dv));
    }
    for (; i < n; ++i, d += kTexel, s += kTexel) {
        if (!(s[0] | s[1] | s[2]))
            continue;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xff;
    }
    dst->m_bTexDirty = 1;
}

void CLumMD::UpdateStatusLEDs()
{
    const int value = MD_Enable ? 2 : 0;
    if (value == m_iStatusLed)
        return;
    m_iStatusLed = value;
    if (m_view)
        m_view->OnStatusLampsChanged();
}

// ---- drawing into the task's display ----

namespace {

CTgtImg* DisplayImage(const CLumMD& md, int index)
{
    CTskPing* slot = md.m_pTask->Slot(index);
    return slot ? slot->m_pCurImg : nullptr;
}

// The chosen image: the average (1) or movement image (2) in place of the sonar's picture.
void ShowChosenImage(CLumMD& md, int index, CTgtImg* move, CTmPrd& stage)
{
    CTgtImg* display = DisplayImage(md, index);
    CTgtImg* shown = md.MD_ShowImg == 1 ? md.m_sonars[index - 1].m_pAvgImg : md.MD_ShowImg == 2 ? move : nullptr;
    if (!display || !shown)
        return;
    stage.Start();
    shown->CreateImg(md.m_pTask->m_colTbl, md.m_pTask->ImgQual, 0, md.m_pTask->Z0, md.m_pTask->Z1, true);
    stage.Stop();
    Oru::Status(Kel4Status::kMDCreateImg, StatusState::kVerbose,
                md.MD_ShowImg == 1 ? "LumMD: CreateImg(average) %1.2lfms" : "LumMD: CreateImg(movement) %1.2lfms",
                stage.GetMS());
    CopyTexture(*display, *shown);
}

void CopyTexture(CTgtImg& dst, const CTgtImg& src)
{
    // The same image at the same quality: the same texture. A display of another shape keeps its own.
    if (!dst.m_pTex || !src.m_pTex || dst.m_nBrgs != src.m_nBrgs || dst.m_nTexRows != src.m_nTexRows)
        return;
    std::memcpy(dst.m_pTex, src.m_pTex, Texels(src) * kTexel);
    dst.m_bTexDirty = 1;
}

// The overlay: the targets over the picture, as boxes, the flooded cells or both. The frame's flood is the
// sonar's previous one by now, so boxes are drawn on the spare block rather than into it.
void DrawOverlay(CLumMD& md, int index, CTgtImg* flood, CColTbl* palette, CTmPrd& stage)
{
    CTgtImg* display = DisplayImage(md, index);
    if (!palette || !display || !flood || md.MD_ShowTgts == CLumMD::kShowNone)
        return;
    CTgtImg* canvas = flood;
    if (md.MD_ShowTgts == CLumMD::kShowBoxes || md.MD_ShowTgts == CLumMD::kShowMovedBoxes ||
        md.MD_ShowTgts == CLumMD::kShowBoxesOverFlood) {
        CLumMD::CImgPtr& spare = md.m_work[index - 1].flood;
        if (!spare)
            spare.reset(new CTgtImg);
        canvas = spare.get();
        canvas->Set(*flood);
        if (md.MD_ShowTgts == CLumMD::kShowBoxesOverFlood && canvas->m_pData && flood->m_pData &&
            canvas->m_nDataSize == flood->m_nDataSize)
            std::memcpy(canvas->m_pData, flood->m_pData, flood->m_nDataSize);
        else
            canvas->ClearData();
        md.BoxImg(canvas);
    }
    stage.Start();
    canvas->CreateImg(*palette, md.m_pTask->ImgQual, 0, md.m_pTask->Z0, md.m_pTask->Z1, false);
    stage.Stop();
    Oru::Status(Kel4Status::kMDFloodImg, StatusState::kVerbose, "LumMD: CreateImg(flood) %1.2lfms", stage.GetMS());
    md.BlendImg(display, canvas);
}

// The tracker's overlay: its boxes over the picture of the head it follows; the other heads' fans show none,
// since the tracks are of that head's picture alone.
void DrawTrackerOverlay(CLumMD& md, CTgtImg* img, int index)
{
    if (index != md.m_sbSonar)
        return;
    CTgtImg* display = DisplayImage(md, index);
    if (!md.SB_Enabled || !display || !CLumMD::UsableCells(img))
        return;
    CLumMD::CImgPtr& overlay = md.m_work[index - 1].overlay;
    if (!overlay)
        overlay.reset(new CTgtImg);
    overlay->m_tgtRec.m_ping = display->m_tgtRec.m_ping;
    overlay->m_tgtRec.m_slot = display->m_tgtRec.m_slot;
    overlay->Alloc(display->m_nRngs, display->m_nBrgs);
    std::unique_ptr<CColTbl> palette(md.CreateRezIdorPal());
    if (!palette)
        return;
    overlay->ClearData();
    md.DrawRezIdorBoxes(overlay.get());
    md.CheckForTargetSelection(overlay.get());
    md.CheckForActiveTracking(overlay.get());
    overlay->CreateImg(*palette, md.m_pTask->ImgQual, 0, md.m_pTask->Z0, md.m_pTask->Z1, false);
    md.BlendImg(display, overlay.get());
}

} // namespace

// ---- the logger hand-over ----

namespace {

// The logger hand-over: the recording files around a notable event reach the logger's list of files to keep.
void HandLogFilesOver(CLumMD& md)
{
    if (!md.m_sCurLogFile.empty() && md.m_bKeepCurFile && !md.m_bCurFileKept && PassLogFile(md, md.m_sCurLogFile)) {
        md.m_bKeepCurFile = 0;
        md.m_bCurFileKept = 1;
    }
    const std::string* link = md.m_pTask ? md.m_pTask->m_link : nullptr;
    if (!link || *link == md.m_sCurLogFile)
        return;
    if (md.m_bKeepPrevFile && !md.m_sPrevLogFile.empty() && PassLogFile(md, md.m_sPrevLogFile))
        md.m_bKeepPrevFile = 0;
    md.m_sPrevLogFile = md.m_sCurLogFile;
    md.m_sCurLogFile = *link;
    md.m_bCurFileKept = 0;
    if (md.m_bKeepNextFile && PassLogFile(md, md.m_sCurLogFile)) {
        md.m_bKeepNextFile = 0;
        md.m_bCurFileKept = 1;
    }
}

bool PassLogFile(CLumMD& md, std::string& name)
{
    // One name at a time: the next waits for the logger's answer, at a later image.
    if (md.m_logFilePending.exchange(true))
        return false;
    COruWnd::InfoMsg(ORUMSG_LOG_ADD_FILE, &name);
    return true;
}

} // namespace

void CLumMD::OnBnEnableMD()
{
    if (MD_Enable) {
        for (int i = 0; i < SonarSlots(); ++i)
            StartSettle(&m_sonars[i], "CLumMD::OnBnEnableMD");
    } else {
        ClearTargetList(); // counts as well
    }
    UpdateStatusLEDs();
    EventLog("MD: ENABLE:MD %s", MD_Enable ? "ON" : "OFF");
    UpdateEWLabels();
}
