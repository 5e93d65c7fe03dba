// The sonar image window's object: construction, options, settings, the display switches and the state
// of its panel controls (chirp, gain assist, zoom kind, range step).
#include "task/view/TskWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "platform/sys/Paths.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/TskInf.h"

// Keeps a sonar view's display switches in step with its task, the program's data folders and the
// other views of its class. Values arrive through SetOption, Settings or the panel handlers. The
// handlers that mirror or turn the picture first move the stored points to match, then call
// OnDspUpd, which writes the mirror flags to the task, redraws and ends in SyncToThis. That last
// step copies the shared switches to every other window on s_syncList, which the constructor joins
// and the destructor leaves. Ping fields that other threads read are written under the task's
// m_mainLock.
ORU_IMPLEMENT_DYNCREATE(CTskWnd, CGLWnd)

CList_Ptr<CTskWnd> CTskWnd::s_syncList;
// One line serves all the views, so a view may only give back its own hold on it, as the
// destructor does.
CHeldAlarm& CTskWnd::s_externalSos = CHeldAlarm::Line(TaskAlarm::kExternalSosTimeout);

namespace {

constexpr int kChirpOff = 0;
constexpr int kChirpOn = 1;
// The active-model state in which only second-generation heads are in use: they always assist gain.
constexpr int kModelsOnlyMk2 = 2;
// Range slider steps, metres, and the ranges at which they change.
constexpr double kFineStep = 0.5, kMidStep = 1.0, kCoarseStep = 5.0;
// Which step applies exactly at 5 m and 15 m depends on the direction; RangeStep decides it.
constexpr double kFineBelow = 5.0, kMidBelow = 15.0;

// The image folder under a data folder: exactly one separator before "Images".
std::string ImageFolder(const std::string& data)
{
    std::string dir = Sys::WithSlash(data) + "Images/";
    // Collapses doubled slashes anywhere in the path, not only before "Images". One character goes
    // per pass and the search restarts, so "/data///x/Images/" needs two passes to become
    // "/data/x/Images/".
    for (size_t at; (at = dir.find("//")) != std::string::npos;)
        dir.erase(at, 1);
    return dir;
}

// A data folder read from the settings is taken only when it is an absolute path on this machine (a
// file written on another system names "C:\..."); with $LUMARO_DATA set the environment holds the
// first folder for the whole run.
void TakeDataFolder(const std::string& loaded, std::string& folder, const char* key, bool envWins)
{
    if (envWins) {
        const char* env = std::getenv("LUMARO_DATA");
        // A variable that is set but empty counts as not set, and the loaded folder is then
        // considered.
        if (env && *env)
            return;
    }
    // An empty setting means different things for the two folders: the first keeps the value it
    // has, since the program needs somewhere to write, while the second is cleared.
    if (loaded.empty()) {
        if (!envWins)
            folder.clear(); // no second folder
        return;
    }
    const std::string path = Sys::NativePath(loaded);
    // The test is made on the converted path, while the message quotes the text as it was loaded.
    // On refusal the folder keeps its earlier value.
    if (path[0] != '/') {
        Oru::Console(0, "%s \"%s\" is not a folder of this machine: the data stays in \"%s\"", key, loaded.c_str(),
                     folder.c_str());
        return;
    }
    folder = Sys::WithSlash(path);
}

} // namespace

bool CTskWnd::Profiling()
{
    return Oru::oruMode == OruMode::kProfiling;
}
bool CTskWnd::ProfilingOrQ51()
{
    // The leading :: picks the free function; without it the name would resolve to this member,
    // which takes no argument.
    return ::ProfilingOrQ51(Oru::oruMode);
}
bool CTskWnd::DataDriven() const
{
    return Profiling() && m_task && m_task->m_dataDrivenAperture;
}

CTskWnd::CTskWnd()
{
    // The fan, grid and overlays are flat and drawn in order: nothing tests depth.
    m_usesDepth = false;
    m_inset.left = TwGeom::MARGIN_LEFT;
    m_inset.top = TwGeom::MARGIN_TOP;
    m_inset.bottom = TwGeom::MARGIN_BOTTOM;
    const bool imaging = !ProfilingOrQ51();
    // The slots start mirrored in the imaging modes and unmirrored in profiling and Q51.
    for (int32_t& m : m_slotMirror)
        m = imaging ? 1 : 0;
    m_diskRate.SetSize(10);
    // The window receives messages from here on, before it has a task or controls, so handlers
    // must cope with both being null.
    s_pollRx.AddTail(this);
    s_dataRx.AddTail(this);
    s_infoRx.AddTail(this);
    s_snsrRx.AddTail(this);
    s_syncList.AddTail(this);
}

CTskWnd::~CTskWnd()
{
    // A view that goes no longer judges the sound speed nor the disks: the views that stay clear what it said.
    s_externalSos.GiveBack(this);
    for (uint32_t code : kDiskLowCodes)
        CHeldAlarm::Line(code).GiveBack(this);
    // The task lists some of this view's controls and refreshes them for its other views: it is told first.
    Leave();
    // A view that has gone must not be reached by the next SyncToThis of another view.
    s_syncList.Remove(this);
}

CTskWnd& CTskWnd::operator=(const CTskWnd& o)
{
    if (this == &o)
        return *this;
    CGLWnd::operator=(o);
    // Only the pointer is copied: both windows then show and steer the same task.
    m_task = o.m_task;
    for (int i = 0; i < kSlots; ++i) {
        m_fans[i] = o.m_fans[i];
        m_slotMirror[i] = o.m_slotMirror[i];
        m_inFan[i] = o.m_inFan[i];
        m_azAnchored[i] = o.m_azAnchored[i];
        m_azAnchorRng[i] = o.m_azAnchorRng[i];
    }
    DrawGates = o.DrawGates;
    DrawData = o.DrawData;
    m_dwData = o.m_dwData;
    DrawGrid = o.DrawGrid;
    Zoom = o.Zoom;
    InvertDisplay = o.InvertDisplay;
    RotateDisplay = o.RotateDisplay;
    RotateDsp90 = o.RotateDsp90;
    m_textSize = o.m_textSize;
    m_labelSize = o.m_labelSize;
    m_mouseRng = o.m_mouseRng;
    m_mouseBrg = o.m_mouseBrg;
    m_mousePt = o.m_mousePt;
    m_mouseSlot = o.m_mouseSlot;
    m_mouseLine = o.m_mouseLine;
    m_mouseBeam = o.m_mouseBeam;
    m_mouseDb = o.m_mouseDb;
    m_pt1 = o.m_pt1;
    m_pt2 = o.m_pt2;
    m_dragging = o.m_dragging;
    m_recording = o.m_recording;
    m_frozen = o.m_frozen;
    m_statusText = o.m_statusText;
    m_oowSince = o.m_oowSince;
    m_pollTime = o.m_pollTime;
    m_diskCheck = o.m_diskCheck;
    m_lastFree[0] = o.m_lastFree[0];
    m_lastFree[1] = o.m_lastFree[1];
    m_diskText = o.m_diskText;
    m_diskRate = o.m_diskRate;
    m_lBmpId = o.m_lBmpId;
    m_lBmpW = o.m_lBmpW;
    m_lBmpH = o.m_lBmpH;
    m_rBmpId = o.m_rBmpId;
    m_rBmpW = o.m_rBmpW;
    m_rBmpH = o.m_rBmpH;
    m_zoomCheck = o.m_zoomCheck;
    m_zoomOn = o.m_zoomOn;
    m_azOn = o.m_azOn;
    m_zoomMag = o.m_zoomMag;
    m_azMag = o.m_azMag;
    m_zoomLeft = o.m_zoomLeft;
    m_azLeft = o.m_azLeft;
    m_azSupported = o.m_azSupported;
    m_savedChirp = o.m_savedChirp;
    m_mouse = o.m_mouse;
    m_online = o.m_online;
    m_measuring = o.m_measuring;
    m_warning = o.m_warning;
    m_transparency = o.m_transparency;
    m_replayFile = o.m_replayFile;
    m_grabSetPoint = o.m_grabSetPoint;
    m_grabMarker = o.m_grabMarker;
    m_annotation = o.m_annotation;
    m_vec1 = o.m_vec1;
    m_vec2 = o.m_vec2;
    m_handheld = o.m_handheld;
    m_pixSize = o.m_pixSize;
    m_view = o.m_view;
    m_svLabel = o.m_svLabel;
    m_rateText[0] = o.m_rateText[0];
    m_rateText[1] = o.m_rateText[1];
    // The controls belong to the source's catalogue: this window makes its own.
    return *this;
}

void CTskWnd::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // Text that does not start with a number leaves the field as it was. Trailing text is ignored,
    // so "12abc" gives 12.
    auto number = [&value](int32_t& out) {
        int v = 0;
        if (std::sscanf(value.c_str(), "%d", &v) == 1)
            out = v;
    };
    if (key == "Task") {
        // An unknown task name, or a record without an owner, leaves the present task in place.
        CTskInf* rec = CTask::GetTask(value);
        if (rec && rec->Owner())
            m_task = rec->Owner();
    } else if (key == "LDisplay") {
        number(m_lBmpId);
    } else if (key == "RDisplay") {
        number(m_rBmpId);
    } else if (key == "DwData") {
        // One value sets two fields: "1" marks the view as steered by the configuration pages and
        // turns its data on, "0" clears both. Text that is no number clears m_dwData but leaves
        // DrawData alone.
        int drawing = 0;
        number(drawing);
        m_dwData = drawing != 0;
        number(DrawData);
    } else if (key == "DwGates") {
        number(DrawGates);
    } else if (key == "Handheld") {
        if (value == "Yes")
            m_handheld = true;
        else if (value == "No")
            m_handheld = false;
    }
}

void CTskWnd::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    const bool loading = obj.IsLoading();
    obj.Item("DrawGates", DrawGates);
    obj.Item("DrawGrid", DrawGrid);
    obj.Item("DrawData", DrawData);
    // The folders pass through copies, so that a loaded value reaches the globals only after
    // TakeDataFolder has checked it. When saving, the copies carry the current folders out.
    std::string data = Oru::dataDir, data2 = Oru::dataDir2;
    obj.Item("LogTo0", data);
    obj.Item("LogTo1", data2);
    obj.Item("InvertDisplay", InvertDisplay);
    obj.Item("RotateDisplay", RotateDisplay);
    obj.Item("RotateDsp90", RotateDsp90);
    obj.Item("Zoom", Zoom);
    // Everything below applies loaded values; saving must not change folders or send messages.
    if (!loading)
        return;
    // In profiling any non-zero value is reduced to 1.
    if (Profiling() && RotateDisplay)
        RotateDisplay = 1;
    TakeDataFolder(data, Oru::dataDir, "LogTo0", true);
    TakeDataFolder(data2, Oru::dataDir2, "LogTo1", false);
    // Derived from the folder finally accepted, so it must follow TakeDataFolder: a refused
    // setting leaves the images beside the data. The messages come after it, when all three
    // folders agree.
    Oru::imgDir = ImageFolder(Oru::dataDir);
    InfoMsg(ORUMSG_DATA_DIR, &Oru::dataDir);
    InfoMsg(ORUMSG_DATA_DIR2, &Oru::dataDir2);
    OnDspUpd();
}

bool CTskWnd::IsReplaying() const
{
    return m_task && m_task->m_replay;
}

void CTskWnd::SyncToThis()
{
    // GetNext moves pos on before the window is used. Only display and zoom switches are copied;
    // the task, DrawData and DrawGates stay each view's own. The other windows get UpdateCtrls and
    // not OnDspUpd, which would call back into this method and recurse.
    for (COruPtr* pos = s_syncList.GetHeadPos(); pos;) {
        CTskWnd* w = s_syncList.GetNext(pos);
        if (!w || w == this)
            continue;
        w->DrawGrid = DrawGrid;
        w->RotateDisplay = RotateDisplay;
        w->InvertDisplay = InvertDisplay;
        w->RotateDsp90 = RotateDsp90;
        w->m_zoomCheck = m_zoomCheck;
        w->m_zoomOn = m_zoomOn;
        w->m_azOn = m_azOn;
        w->m_zoomMag = m_zoomMag;
        w->m_azMag = m_azMag;
        w->m_zoomLeft = m_zoomLeft;
        w->m_azLeft = m_azLeft;
        w->UpdateCtrls();
    }
}

void CTskWnd::OnDspUpd()
{
    if (m_task) {
        // The task's flag still holds the previous state here, so the markers are negated only on
        // a real change: y = 5 becomes -5, and a second call with the same switch leaves it at -5.
        // The flag must therefore be written after this test. As the switch is synced to the other
        // views, one sharing this task will not negate them again.
        if (m_task->m_inverted2 != RotateDisplay) {
            // The markers stay on the same spot of the picture when it turns upside down.
            m_task->m_mkr1.y = -m_task->m_mkr1.y;
            m_task->m_mkr2.y = -m_task->m_mkr2.y;
            m_task->m_mkrDiff = m_task->m_mkr1 - m_task->m_mkr2;
        }
        // Profiling forces this switch on whatever the panel or settings say. It happens before
        // the copy to the task and before SyncToThis, so both receive the forced value.
        if (Profiling())
            InvertDisplay = 1;
        m_task->m_inverted = InvertDisplay;
        m_task->m_inverted2 = RotateDisplay;
    } else if (Profiling()) {
        InvertDisplay = 1;
    }
    m_transparency = -1.0f;
    if (GetSafeHwnd() && IsWindowVisible()) {
        Invalidate(false);
        UpdateAllWnds();
    }
    SyncToThis();
}

void CTskWnd::OnInvertSonarView()
{
    // With several slots and no quarter turn, the stored point is left where it is.
    if (RotateDsp90) {
        m_pt1.x = -m_pt1.x;
        if (m_task) {
            m_task->m_mkr1.x = -m_task->m_mkr1.x;
            m_task->m_mkr2.x = -m_task->m_mkr2.x;
        }
    } else if (m_task && m_task->NPings == 1) {
        m_pt1.y = -m_pt1.y;
    }
    OnDspUpd();
}

void CTskWnd::OnFlipSonarView()
{
    if (RotateDsp90)
        m_pt1.y = -m_pt1.y;
    else if (m_task && m_task->NPings == 1)
        m_pt1.x = -m_pt1.x;
    if (m_task) {
        bool written = false;
        for (int i = 0; i < m_task->NPings && i < kSlots; ++i) {
            CTWFan& f = m_fans[i];
            if (!f.handles)
                continue;
            // Equal handles mean that no sector is set yet, so the fan's own edges are taken:
            // edges of -0.5 and 0.7 rad give a centre of 0.1. Without this a sector of zero width
            // would be stored.
            if (f.hStart == f.hEnd) {
                f.hStart = f.brgStart;
                f.hEnd = f.brgEnd;
                f.hCentre = (f.hStart + f.hEnd) / 2;
            }
            StoreAperture(i);
            written = true;
        }
        // The task is told once, after all slots are stored and StoreAperture has released the
        // mutex.
        if (written)
            m_task->ApertureCtrlChanged(true);
    }
    OnDspUpd();
}

// Needs a task and a slot index valid for both m_fans and the task's pings; the callers check.
void CTskWnd::StoreAperture(int i)
{
    const CTWFan& f = m_fans[i];
    CTskPing& slot = m_task->m_pings[i];
    // The slot's aperture is written under the task's main mutex, as releasing a handle writes it.
    CMutexLock hold(m_task->m_mainLock);
    // The handles may lie in either order, so the smaller becomes the start; radians become
    // degrees. Handles at 0.5236 and -0.7854 are stored as about -45 and 30.
    slot.bfStartAng = float(std::min(f.hStart, f.hEnd) * 180.0 / ML::pi);
    slot.bfEndAng = float(std::max(f.hStart, f.hEnd) * 180.0 / ML::pi);
}

void CTskWnd::OnRotateSonarView()
{
    // Relies on RotateDsp90 already holding the new state. Turning on takes (3, 4) to (-4, 3), and
    // turning off takes that back to (3, 4). A zero point is skipped.
    if (!m_pt1.IsZero()) {
        const double x = m_pt1.x, y = m_pt1.y;
        m_pt1.x = RotateDsp90 ? -y : y;
        m_pt1.y = RotateDsp90 ? x : -x;
    }
    if (m_task) {
        for (CV3* p : {&m_task->m_mkr1, &m_task->m_mkr2}) {
            const double x = p->x, y = p->y;
            p->x = -y;
            p->y = -x;
        }
    }
    OnDspUpd();
}

void CTskWnd::OnFilterChanged()
{
    UpdateCtrls();
    // The running average of the old mode must not seed the new one.
    if (m_task)
        m_task->ClearImg();
}

void CTskWnd::OnChirp()
{
    if (!m_task)
        return;
    const int mode = m_task->ChirpMode;
    // Any other mode is automatic and leaves LongPulse as it stands.
    if (mode == kChirpOff || mode == kChirpOn) {
        // The acquisition thread copies the ping under this lock.
        CMutexLock hold(m_task->m_mainLock);
        m_task->m_ping.LongPulse = mode != kChirpOff ? 1 : 0;
    }
    UpdateChirpTooltip();
    m_savedChirp = mode;
    UpdateChirpMode();
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate(false);
    // The chirp mode is not among the copied switches; the call serves to refresh the other views'
    // controls.
    SyncToThis();
}

void CTskWnd::UpdateChirpTooltip()
{
    // The control is null until SetupCtrls has made it, and this may run earlier.
    if (!m_chirpCtrl || !m_task)
        return;
    const int mode = m_task->ChirpMode;
    m_chirpCtrl->m_tip = mode == kChirpOff  ? "CHIRP Disabled"
                         : mode == kChirpOn ? "CHIRP Enabled"
                                            : "Auto CHIRP Enabled";
}

void CTskWnd::UpdateGainAssistCheck()
{
    bool show = true;
    if (m_task) {
        // For a replayed file the models come from the task's LumModels; otherwise the task is
        // asked for its active state. Without a task the check stays visible.
        const int state = m_replayFile ? m_task->LumModels : m_task->GetActiveLumModelState();
        show = state != kModelsOnlyMk2;
    }
    ShowCtrl(m_gainAssistCtrl, show);
}

void CTskWnd::UpdateChirpControls()
{
    // Both features start as unsupported, which is also the result without a task and in live
    // profiling.
    bool az = false, chirp = false;
    if (m_task) {
        if (IsReplaying()) {
            // A replay has no live heads to ask, so the model bits decide for both features.
            az = chirp = (m_task->LumModels & CTask::LUM_MODELS_MK2) != 0;
        } else if (!Profiling()) {
            for (int i = 0; i < m_task->NPings && i < kSlots; ++i) {
                CLumStatusLock st(uint16_t(m_task->m_pings[i].sonarId[CTskPing::TX1]), 0);
                // A head without a status record has no say; it neither grants nor removes
                // support.
                if (!st)
                    continue;
                // One head supporting both features is enough for the whole view.
                if (CTask::IsAcousticZoomSupported(*st) && CTask::IsChirpSupported(*st))
                    az = chirp = true;
            }
        }
    }
    m_azSupported = az;
    // Acoustic zoom is switched on only in a replay, so leaving one drops it even where the heads
    // support it. The chirp check is the reverse: visible in both cases but usable only live.
    if (!az || !IsReplaying())
        m_azOn = 0;
    ShowCtrl(m_azCtrl, az && IsReplaying());
    ShowCtrl(m_chirpCtrl, chirp);
    EnableCtrl(m_chirpCtrl, !IsReplaying());
}

void CTskWnd::UpdateDisplayControls()
{
    const bool one = m_task && m_task->NPings == 1;
    // The quarter turn is kept only with exactly one slot; without a task, or with several, it is
    // cleared before the check is disabled.
    if (!one)
        RotateDsp90 = 0;
    EnableCtrl(m_rotateCtrl, one);
}

void CTskWnd::OnRange()
{
    if (!m_task)
        return;
    m_task->RangeCtrlChanged();
    InfoMsg(ORUMSG_VIEW_CHANGED, nullptr);
    if (GetSafeHwnd())
        Invalidate(false);
}

void CTskWnd::UserPalSelect()
{
    if (!m_task)
        return;
    m_task->UserPalSelect();
    if (GetSafeHwnd())
        Invalidate(false);
}

double CTskWnd::RangeStep(double r, bool up)
{
    // At a limit the step belongs to the side being entered, so going up and down visits the same
    // ranges. From 5 m, up gives 1 m and leads to 6, down gives 0.5 m and leads to 4.5. From 15 m,
    // up leads to 20 and down to 14.
    if (up ? r < kFineBelow : r <= kFineBelow)
        return kFineStep;
    if (up ? r < kMidBelow : r <= kMidBelow)
        return kMidStep;
    return kCoarseStep;
}

void CTskWnd::SetRangeSliderStep(bool up)
{
    if (!m_task || !m_rangeCtrl)
        return;
    // The step follows the ping's present end range, so it has to be set again whenever the range
    // or the direction changes.
    m_rangeCtrl->SetStep(RangeStep(m_task->m_ping.EndRngM, up));
}
