// CLumMD's Detect + Track: images handed to the tracker kit on its own thread, the tracks' boxes over the picture, and track selection and active tracking.
#include "sequencer/detect/LumMD.h"

#include "sequencer/detect/LumMDPanelView.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"
#include "core/math/ML.h"
#include "core/report/MsgBox.h"
#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDTrackerContext.h"

namespace {

constexpr uint32_t kHandOverWaitMs = 1; // the main loop never waits longer for a busy kit
constexpr uint32_t kProcessWaitMs = 10; // bounds the delay between an image and its processing
constexpr unsigned short kDetectionCapacity = 20;
constexpr unsigned kStatSamples = 10;     // an active box's size is the mean of this many
constexpr double kRepeatedImageS = 0.001; // images of one head closer in time than this are one image
constexpr unsigned kClickMargin = 5;      // cells a right-click may fall outside a box and still hit it
constexpr uint8_t kDetectedCell = 1, kTrackedCell = 2;
// A refused start of active tracking says why on the message bar, then goes.
constexpr int kRefusedBar = MB_OK_BTN | MB_ICON_WARNING;
constexpr const char* kNoTracker = "Active tracking not started: Detect + Track is not running.\nTick \"Enable Target "
                                   "Detection\" first.";
constexpr const char* kNothingSelected = "Active tracking not started: no detected target is selected.\nRight-click "
                                         "a detected target's box to select it first.";
constexpr const char* kMissedBox = "Active tracking not started: no detected target's box was double-clicked.\n"
                                   "Right double-click on a detected target's box to track it.";
constexpr const char* kAllRefused = "Active tracking not started: the tracker refused the selected targets.";

// Lines reversed (the farthest first), each byte widened: the rows the kit reads.
void WidenFlippedInto(const CTgtImg& img, uint16_t* out)
{
    const size_t beams = img.m_nBrgs;
    for (size_t line = 0; line < img.m_nRngs; ++line) {
        const uint8_t* from = img.m_pData + line * beams;
        uint16_t* to = out + (img.m_nRngs - 1 - line) * beams;
        for (size_t beam = 0; beam < beams; ++beam)
            to[beam] = from[beam];
    }
}

// A cell index from a position already truncated toward zero, kept where unsigned arithmetic holds: below
// 0 is 0, and anything past limit is limit (past every line or beam, so the drawing skips it).
unsigned CellOf(double v, unsigned limit)
{
    if (!(v > 0.0))
        return 0;
    return v >= double(limit) ? limit : unsigned(v);
}

// The leading entries with a non-zero id: the tracks of the frame.
template <class F> void ForEachTrack(const SBDetectionArray& tracks, F&& fn)
{
    for (unsigned short i = 0; i < tracks.Size() && tracks[i].ID; ++i)
        fn(tracks[i]);
}

bool IsCurrentTrack(const SBDetectionArray& tracks, uint32_t id)
{
    return tracks.getByID(id).ID == id && id != 0;
}

void CollectTracks(CLumMD& md, CTgtImg* img);
void HandOverImage(CLumMD& md, CTgtImg* img);
void RefreshTrackerPanels(CLumMD& md);
void RefreshTrackReadouts(CLumMD& md);
bool IsActiveTrack(const CLumMD& md, uint32_t id);
CLumMD::CSBActiveTrack* ActiveTrackOf(const CLumMD& md, uint32_t id);

} // namespace

// ---- the hand-over and the processing thread ----

void CLumMD::WidenFlipped(const CTgtImg& img, std::vector<uint16_t>& out)
{
    out.resize(size_t(img.m_nRngs) * img.m_nBrgs);
    if (!out.empty())
        WidenFlippedInto(img, out.data());
}

SLumMDTrackerState::CSBActiveTrack::CSBActiveTrack(uint32_t id) : ID(id)
{
    m_widthStats.With([](CStatBuf& s) { s.SetSize(kStatSamples); });
    m_heightStats.With([](CStatBuf& s) { s.SetSize(kStatSamples); });
}

unsigned CLumMD::RezIdorProcessingThread(CLumMDTrackerContext* ctx)
{
    const CRezIdorFunctions& kit = ctx->Kit();
    for (;;) {
        if (ctx->m_processEvent.Wait(kProcessWaitMs)) {
            CMutexLock hold(ctx->m_lock);
            if (ctx->m_tracker) {
                const uint64_t frame = ctx->m_frame++;
                ctx->m_result = kit.Process(ctx->m_tracker, ctx->m_image, ctx->m_time, frame, ctx->m_rows, ctx->m_cols,
                                            ctx->m_minRange, ctx->m_maxRange, ctx->m_minBearing, ctx->m_maxBearing);
                ctx->m_resultReady = true;
            }
        }
        if (ctx->m_stopEvent.Wait(0))
            return 0;
    }
}

// ---- start, configuration and stop ----

void CLumMD::StartRezIdorTracking()
{
    const CRezIdorFunctions& found = TrackerKit();
    if (!found.m_bAvailable)
        return;
    // A settings reload while tracking: the old tracker and array go first rather than leak.
    if (m_tracker)
        StopRezIdorTracking();
    if (!m_tracker) {
        m_tracker = std::make_unique<CLumMDTrackerContext>(found);
        m_sbImageSize = 0;
    }
    CLumMDTrackerContext& ctx = *m_tracker;
    const CRezIdorFunctions& kit = ctx.Kit();
    {
        CMutexLock hold(ctx.m_lock);
        ctx.m_tracker = kit.Tracker_Create();
    }
    if (!ctx.m_tracker && !m_sbCreateFailReported) {
        m_sbCreateFailReported = true;
        Oru::Console(0, "MD: the tracker kit made no tracker: Detect + Track finds no tracks");
    }
    m_sbDetections = kit.DetectionArray_Create(kDetectionCapacity);
    ConfigureRezIdorTracking();
    if (!m_trackerThread) {
        m_trackerThread = std::make_unique<CThread>();
        CLumMDTrackerContext* shared = &ctx;
        m_trackerThread->Start("LumMDTracker", ThreadPriority::Normal, [shared] { RezIdorProcessingThread(shared); });
    }
}

void CLumMD::ConfigureRezIdorTracking()
{
    if (!m_tracker)
        return;
    ROVazuvizParameters p = m_sbParams;
    if (Oru::oruLevel < kExpertLevel) {
        p.TargetHeight = p.TargetWidth = SB_TargetSize;
        p.MaxWidth = std::max(p.MaxWidth, p.TargetWidth);
        p.MaxHeight = std::max(p.MaxHeight, p.TargetHeight);
    }
    p.Reserved = 0;
    CLumMDTrackerContext& ctx = *m_tracker;
    CMutexLock hold(ctx.m_lock);
    if (ctx.m_tracker)
        ctx.Kit().Configure(ctx.m_tracker, &p);
}

void CLumMD::StopRezIdorTracking()
{
    if (!m_tracker)
        return;
    CLumMDTrackerContext& ctx = *m_tracker;
    const CRezIdorFunctions& kit = ctx.Kit();
    CMutexLock hold(ctx.m_lock);
    if (ctx.m_tracker) {
        m_sbSelectedIds.clear();
        if (!m_sbActiveTracks.empty())
            DisableRezIdorActiveTracking();
        if (m_sbActiveTracking) {
            m_sbActiveTracking = 0;
            RefreshTrackerPanels(*this);
        }
        kit.ClearTracks(ctx.m_tracker);
        kit.Tracker_Destroy(ctx.m_tracker);
        ctx.m_tracker = nullptr;
    }
    // The array goes even when the kit made no tracker: it was made all the same.
    if (m_sbDetections)
        kit.DetectionArray_Destroy(m_sbDetections);
    m_sbDetections = nullptr;
    ctx.m_frame = 1;
    ctx.m_resultReady = false;
}

void CLumMD::RestartRezIdorTracking()
{
    StopRezIdorTracking();
    StartRezIdorTracking();
}

void CLumMD::FollowSonarOfClick()
{
    if (!m_pTask)
        return;
    const int heads = std::min(m_pTask->NPings, kSonars);
    const int clicked = m_pTask->m_selSonar;
    // A point the engine set itself (0) is no head's.
    int sonar = clicked >= 1 && clicked <= heads ? clicked : m_sbSonar;
    if (sonar > heads)
        sonar = 1;
    if (sonar == m_sbSonar)
        return;
    m_sbSonar = sonar;
    // Points are of their own head's frame: the new head's click may repeat the last one handled, and is new.
    m_lastSbClick = CV3();
    if (!SB_Enabled || !m_tracker)
        return;
    CMutexLock hold(m_tracker->m_lock);
    RestartRezIdorTracking();
    // The image handed over last is the other head's; the thread may have woken for it already, so the new
    // tracker is given it without cells, which it skips.
    m_tracker->m_rows = m_tracker->m_cols = 0;
}

// ---- per image ----

void CLumMD::RezIdorTrack(CTgtImg* img)
{
    if (!m_tracker || !img)
        return;
    CLumMDTrackerContext& ctx = *m_tracker;
    CMutexLock hold(ctx.m_lock, kHandOverWaitMs);
    // The thread is inside Process: this image is neither collected nor handed over.
    if (!hold.IsLocked())
        return;
    if (!ctx.m_tracker || !SB_Enabled)
        return;
    if (ctx.m_resultReady)
        CollectTracks(*this, img);
    HandOverImage(*this, img);
}

namespace {

void CollectTracks(CLumMD& md, CTgtImg* img)
{
    CLumMDTrackerContext& ctx = *md.m_tracker;
    ctx.m_resultReady = false;
    if (ctx.m_result != 0 && !md.m_sbActiveTracks.empty())
        md.RestartRezIdorTracking();
    if (!ctx.m_tracker || !md.m_sbDetections)
        return;
    ctx.Kit().GetTracks(ctx.m_tracker, md.m_sbDetections);
    for (size_t i = md.m_sbActiveTracks.size(); i-- > 0;) {
        const uint32_t id = md.m_sbActiveTracks[i]->ID;
        if (IsCurrentTrack(*md.m_sbDetections, id))
            continue;
        if (md.m_sbActiveTracks.size() == 1) {
            md.RestartRezIdorTracking();
            break;
        }
        md.DisableRezIdorActiveTracking(id);
    }
    md.m_sbActiveCount = uint32_t(md.m_sbActiveTracks.size());
    if (!md.m_sbDetections)
        return;
    ForEachTrack(*md.m_sbDetections, [&](const SBDetection& t) {
        CLumMD::CSBActiveTrack* active = ActiveTrackOf(md, t.ID);
        if (!active)
            return;
        active->m_widthStats.AddSample(t.Width);
        active->m_heightStats.AddSample(t.Height);
        if (t.ID != md.m_sbShownId)
            return;
        const double bearing = md.GetRealBearingFromRezIdorBearing(img, t.Bearing);
        md.m_sbShownBearing = md.m_pTask && md.m_pTask->m_inverted ? -bearing : bearing;
        md.m_sbShownRange = t.Range;
        md.m_sbShownWidth = t.Width;
        md.m_sbShownHeight = t.Height;
    });
    RefreshTrackReadouts(md);
    if (!md.m_sbActiveTracks.empty())
        md.CreateRezIdorTargetListForOutput(img);
}

void HandOverImage(CLumMD& md, CTgtImg* img)
{
    CLumMDTrackerContext& ctx = *md.m_tracker;
    if (!CLumMD::UsableCells(img))
        return;
    // A replay hands the task each image twice, the second time within microseconds of the first: the kit
    // would take the echoes' speckle between the two as speeds of thousands of metres a second and lose
    // every track to them. An image no later than the last handed over tells the kit nothing new.
    if (ctx.m_time != 0.0 && std::abs(img->m_tgtRec.m_tm - ctx.m_time) < kRepeatedImageS)
        return;
    const uint32_t cells = img->m_nRngs * img->m_nBrgs;
    if (cells != md.m_sbImageSize) {
        delete[] ctx.m_image;
        ctx.m_image = new uint16_t[cells];
        md.m_sbImageSize = cells;
    }
    WidenFlippedInto(*img, ctx.m_image);
    const CPing* ping = img->Ping();
    ctx.m_time = img->m_tgtRec.m_tm;
    ctx.m_rows = img->m_nRngs;
    ctx.m_cols = img->m_nBrgs;
    ctx.m_minRange = 0.0f;
    ctx.m_maxRange = float(ping->GetImgRLM(int(img->m_nRngs)));
    ctx.m_minBearing = -ping->Aperture / 2.0f;
    ctx.m_maxBearing = ping->Aperture / 2.0f;
    ctx.m_processEvent.Set();
}

} // namespace

double CLumMD::GetRealBearingFromRezIdorBearing(CTgtImg* img, float bearing)
{
    const CPing* ping = img ? img->Ping() : nullptr;
    // Without an aperture the kit's bearings span nothing: there is no beam to look up.
    if (!ping || !(ping->Aperture != 0.0f))
        return bearing;
    const float h = -(ping->Aperture * 0.5f);
    // Tested before truncation: a bearing just left of the aperture would truncate onto beam 0.
    const double at = double((bearing - h) / (-h - h)) * img->m_nBrgs;
    const double column = std::trunc(at);
    const double* table = ping->Bearings();
    const int beams = ping->NumBeams;
    if (!table || beams <= 0 || !(at >= 0.0) || column >= double(beams))
        return bearing;
    const float v = float(table[int(column)] * ML::r2d);
    return table[0] > table[beams - 1] ? -v : v;
}

// ---- the page's handlers ----

void CLumMD::OnBnEnableRezIdorMD()
{
    if (SB_Enabled) {
        StartRezIdorTracking();
    } else {
        StopRezIdorTracking();
        // Joined, never abandoned: a thread left inside the kit would outlive the memory it works on.
        StopTrackerThread();
    }
    RefreshTrackerPanels(*this);
    UpdateRezIdorStatusLEDs();
    EventLog("MD: ENABLE:REZIDOR MD %s", SB_Enabled ? "ON" : "OFF");
}

void CLumMD::OnUpdateRezIdorSonarParameters()
{
    ROVazuvizParameters& p = m_sbParams;
    bool changed = false;
    for (auto [min, max] : {std::pair{&p.MinWidth, &p.MaxWidth}, std::pair{&p.MinHeight, &p.MaxHeight},
                            std::pair{&p.MinWorkRange, &p.MaxWorkRange}, std::pair{&p.MinBearing, &p.MaxBearing}}) {
        if (*min > *max) {
            *max = *min;
            changed = true;
        }
    }
    if (SB_Enabled == 1 && m_tracker)
        ConfigureRezIdorTracking();
    if (changed)
        RefreshTrackerPanels(*this);
}

void CLumMD::OnBnResetRezIdorSettings()
{
    // The engine's defaults; the tracker takes them at its next start or parameter change.
    ROVazuvizParameters& p = m_sbParams;
    p.TargetHeight = p.TargetWidth = SB_TargetSize = 1.0f;
    p.MinWidth = p.MinHeight = 0.0f;
    p.MaxWidth = p.MaxHeight = 4.0f;
    p.MinWorkRange = 0.5f;
    p.MaxWorkRange = 100.0f;
    p.TrackerError = 1.0f;
    p.MaxDetections = 5;
    p.Sensitivity = 50.0f;
    p.DetectionFrames = 2;
    p.MinBearing = -90.0f;
    p.MaxBearing = 90.0f;
    p.DetectProb = 0.1f;
    SB_ActiveRngWin = 3.0;
    SB_ActiveBrgWin = 10.0;
    RefreshTrackerPanels(*this);
}

namespace {

// The panels built on the engine show the tracker's values again.
void RefreshTrackerPanels(CLumMD& md)
{
    md.UpdateEWControls();
}

// The count and the shown track's values change with every collection: their labels are repainted with them.
void RefreshTrackReadouts(CLumMD& md)
{
    md.UpdateEWLabels();
}

} // namespace

// ---- boxes ----

CColTbl* CLumMD::CreateRezIdorPal()
{
    if (!m_sbDetections || (*m_sbDetections)[0].ID == 0)
        return nullptr;
    auto* palette = new CColTbl;
    palette->SetElement(kDetectedCell, SB_DetectCol);
    palette->SetElement(kTrackedCell, SB_TrackedCol);
    return palette;
}

bool CLumMD::GetRezIdorBoxCoordinates(CTgtImg* image, const SBDetection& track, unsigned& firstLine, unsigned& lastLine,
                                      unsigned& firstBeam, unsigned& lastBeam)
{
    const unsigned lines = image->m_nRngs, beams = image->m_nBrgs;
    firstLine = firstBeam = 0;
    lastLine = lines ? lines - 1 : 0;
    lastBeam = beams ? beams - 1 : 0;
    if (!image->m_pData)
        return false;
    const CPing* ping = image->Ping();
    const double farRange = ping->GetImgRLM(int(lines));
    const double aperture = ping->Aperture;
    const double r = track.Range;
    // A track at no range, or an image that spans none, has no place in cells.
    if (!(r > 0.0) || !(farRange > 0.0) || !(aperture > 0.0))
        return false;
    double w = track.Width, h = track.Height;
    if (CSBActiveTrack* active = ActiveTrackOf(*this, track.ID)) {
        w = active->m_widthStats.With([](CStatBuf& s) { return s.GetAvg(); });
        h = active->m_heightStats.With([](CStatBuf& s) { return s.GetAvg(); });
    }
    lastLine = std::min(CellOf(std::trunc((r + h / 2) * lines / farRange), lines), lastLine);
    firstLine = r - h / 2 >= 0.0 ? CellOf(std::trunc((r - h / 2) * lines / farRange), lines) : 0;
    const double halfAngle = w / (4.0 * ML::pi * r) * 360.0;
    const double b = track.Bearing;
    const double lower = std::max(b - halfAngle, -aperture / 2);
    firstBeam = CellOf(std::trunc((lower + aperture / 2) * beams / aperture), beams);
    lastBeam = std::min(CellOf(std::trunc((b + halfAngle + aperture / 2) * beams / aperture), beams), lastBeam);
    return true;
}

void CLumMD::DrawRezIdorBoxes(CTgtImg* overlay)
{
    if (!m_sbDetections || !overlay || !overlay->m_pData)
        return;
    const uint64_t beams = overlay->m_nBrgs;
    const uint64_t size = uint64_t(overlay->m_nRngs) * beams;
    uint8_t* cells = overlay->m_pData;
    ForEachTrack(*m_sbDetections, [&](const SBDetection& t) {
        unsigned l0, l1, c0, c1;
        if (!GetRezIdorBoxCoordinates(overlay, t, l0, l1, c0, c1))
            return;
        const uint8_t v = IsActiveTrack(*this, t.ID) ? kTrackedCell : kDetectedCell;
        const bool cross = v == kTrackedCell ? t.ID == m_sbShownId
                                             : std::find(m_sbSelectedIds.begin(), m_sbSelectedIds.end(), t.ID) !=
                                                   m_sbSelectedIds.end();
        // Both ends inside the buffer or neither is drawn: a row or column off the image is skipped, not clipped.
        auto mark = [&](uint64_t a, uint64_t z, uint64_t middle) {
            if (a >= size || z >= size)
                return;
            cells[a] = cells[z] = v;
            if (cross && middle < size)
                cells[middle] = v;
        };
        for (uint64_t l = l0; l <= l1; ++l)
            mark(l * beams + c0, l * beams + c1, (l * beams + c0 + l * beams + c1) / 2);
        for (uint64_t c = c0; c <= c1; ++c)
            mark(l0 * beams + c, l1 * beams + c, ((uint64_t(l0) + l1) / 2) * beams + c);
    });
}

// ---- selection and active tracking ----

namespace {

bool IsActiveTrack(const CLumMD& md, uint32_t id)
{
    return ActiveTrackOf(md, id) != nullptr;
}

CLumMD::CSBActiveTrack* ActiveTrackOf(const CLumMD& md, uint32_t id)
{
    for (const auto& track : md.m_sbActiveTracks)
        if (track->ID == id)
            return track.get();
    return nullptr;
}

} // namespace

void CLumMD::CheckForTargetSelection(CTgtImg* overlay)
{
    if (!m_pTask || !m_sbDetections || !overlay || !overlay->m_pData || IsAnotherHeadsClick(*overlay))
        return;
    const bool doubleClick = m_pTask->m_bRDblClick != 0;
    if (m_pTask->m_vSelPt == m_lastSbClick && !doubleClick)
        return;
    m_lastSbClick = m_pTask->m_vSelPt;
    unsigned line = 0, beam = 0;
    CartesianToPolar(overlay, m_lastSbClick.x, m_lastSbClick.y, line, beam);
    ForEachTrack(*m_sbDetections, [&](const SBDetection& t) {
        unsigned l0, l1, c0, c1;
        if (!GetRezIdorBoxCoordinates(overlay, t, l0, l1, c0, c1))
            return;
        if (l0 > kClickMargin)
            l0 -= kClickMargin;
        if (c0 > kClickMargin)
            c0 -= kClickMargin;
        if (line < l0 || line > uint64_t(l1) + kClickMargin || beam < c0 || beam > uint64_t(c1) + kClickMargin)
            return;
        if (IsActiveTrack(*this, t.ID)) {
            m_sbShownId = t.ID;
            return;
        }
        const auto selected = std::find(m_sbSelectedIds.begin(), m_sbSelectedIds.end(), t.ID);
        if (selected == m_sbSelectedIds.end())
            m_sbSelectedIds.push_back(t.ID);
        else if (!doubleClick)
            m_sbSelectedIds.erase(selected);
    });
}

void CLumMD::CheckForActiveTracking(CTgtImg* overlay)
{
    if (!m_pTask || (overlay && IsAnotherHeadsClick(*overlay)))
        return;
    if (m_pTask->m_bRDblClick) {
        if (!m_sbActiveTracking) {
            m_sbActiveTracking = 1;
            m_lastSbClick = CV3();
            // The double-click selects the box it falls on: with nothing selected it fell on none.
            if (const char* why = StartActiveTracking())
                Oru::MsgBox(kRefusedBar, "%s", why == kNothingSelected ? kMissedBox : why);
            else
                RefreshTrackerPanels(*this);
        } else {
            m_sbActiveTracking = 0;
            StopActiveTracking();
            RefreshTrackerPanels(*this);
        }
    }
    m_pTask->m_bRDblClick = 0;
}

const char* CLumMD::StartActiveTracking()
{
    if (m_sbSelectedIds.empty() || !m_tracker) {
        m_sbActiveTracking = 0;
        m_sbSelectedIds.clear();
        return m_tracker ? kNothingSelected : kNoTracker;
    }
    CLumMDTrackerContext& ctx = *m_tracker;
    {
        CMutexLock hold(ctx.m_lock);
        for (uint32_t id : m_sbSelectedIds) {
            // An id the kit refuses is dropped with the selection.
            if (ctx.m_tracker &&
                ctx.Kit().EnableActiveTracking(ctx.m_tracker, id, SB_ActiveRngWin, SB_ActiveBrgWin) == 0)
                m_sbActiveTracks.push_back(std::make_unique<CSBActiveTrack>(id));
        }
    }
    m_sbSelectedIds.clear();
    m_sbActiveCount = uint32_t(m_sbActiveTracks.size());
    RefreshTrackReadouts(*this);
    if (m_sbActiveTracks.empty()) {
        m_sbActiveTracking = 0;
        return kAllRefused;
    }
    m_sbShownId = m_sbActiveTracks.back()->ID;
    return nullptr;
}

void CLumMD::StopActiveTracking()
{
    if (!m_tracker)
        return;
    CMutexLock hold(m_tracker->m_lock);
    // The kit ends active tracking only by being made anew.
    if (SB_Enabled == 1 && m_tracker->m_tracker)
        RestartRezIdorTracking();
}

void CLumMD::OnBnEnableActiveTracking()
{
    if (!m_sbActiveTracking) {
        StopActiveTracking();
        return;
    }
    // The check box goes off again with the reason on the bar, rather than by itself without a word.
    if (const char* why = StartActiveTracking()) {
        Oru::MsgBox(kRefusedBar, "%s", why);
        RefreshTrackerPanels(*this);
    }
}

void CLumMD::DisableRezIdorActiveTracking()
{
    if (m_tracker) {
        CLumMDTrackerContext& ctx = *m_tracker;
        CMutexLock hold(ctx.m_lock);
        if (ctx.m_tracker)
            ctx.Kit().DisableActiveTracking(ctx.m_tracker);
    }
    m_sbActiveTracks.clear();
    m_sbShownRange = m_sbShownBearing = m_sbShownWidth = m_sbShownHeight = 0.0;
    m_sbShownId = 0;
    m_sbActiveCount = 0;
}

void CLumMD::DisableRezIdorActiveTracking(uint32_t id)
{
    const auto it = std::find_if(m_sbActiveTracks.begin(), m_sbActiveTracks.end(),
                                 [id](const auto& track) { return track->ID == id; });
    if (it == m_sbActiveTracks.end())
        return;
    if (m_tracker) {
        CLumMDTrackerContext& ctx = *m_tracker;
        CMutexLock hold(ctx.m_lock);
        if (ctx.m_tracker)
            ctx.Kit().DisableActiveTrackingID(ctx.m_tracker, id);
    }
    m_sbActiveTracks.erase(it);
    // The shown id and the count wait for the next collection.
    if (m_sbActiveTracks.empty())
        m_sbShownRange = m_sbShownBearing = m_sbShownWidth = m_sbShownHeight = 0.0;
    else if (m_sbShownId == id)
        m_sbShownId = m_sbActiveTracks.front()->ID;
}

void CLumMD::OnUpdateActiveTrackingParameters()
{
    if (!m_tracker)
        return;
    CLumMDTrackerContext& ctx = *m_tracker;
    CMutexLock hold(ctx.m_lock);
    if (!SB_Enabled || !ctx.m_tracker || !m_sbDetections || (*m_sbDetections)[0].ID == 0 || m_sbActiveTracks.empty())
        return;
    std::vector<uint32_t> ids;
    for (const auto& track : m_sbActiveTracks)
        ids.push_back(track->ID);
    const uint32_t shown = m_sbShownId;
    DisableRezIdorActiveTracking();
    for (uint32_t id : ids)
        if (ctx.Kit().EnableActiveTracking(ctx.m_tracker, id, SB_ActiveRngWin, SB_ActiveBrgWin) == 0)
            m_sbActiveTracks.push_back(std::make_unique<CSBActiveTrack>(id));
    if (IsActiveTrack(*this, shown))
        m_sbShownId = shown;
    else if (!m_sbActiveTracks.empty())
        m_sbShownId = m_sbActiveTracks.front()->ID;
}

void CLumMD::OnBnResetRezIdorTracked()
{
    m_sbSelectedIds.clear();
}

void CLumMD::UpdateRezIdorStatusLEDs()
{
    // The lamp's "on" value, as the detection lamp's.
    const int state = SB_Enabled ? 2 : 0;
    if (state == m_iSBStatusLed)
        return;
    m_iSBStatusLed = state;
    if (m_view)
        m_view->OnTrackerLampsChanged();
}
