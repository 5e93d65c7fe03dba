// CLumCfg: the online configuration page; its options, settings, info messages, control lists, the order of its categories, and its layout.
#include "program/pages/LumCfg.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/PlayInf.h"
#include "core/controls/ECtrl.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "data/SpdSnd.h"
#include "platform/gui/App.h"
#include "program/pages/PageRows.h"
#include "sequencer/pantilt/PanAndTilt.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TskInf.h"

// Builds the online configuration page around one sonar task and keeps its controls in step with
// it. SetOption binds the task, and SetupCtrls does nothing beyond clearing old pointers until
// that has happened. Settings moves the page's values to and from storage, after which the
// settings-loaded message applies them to the task, mounts and brushes. From then on OnInfoMsg
// drives the page: online state, replay, units and detected heads each lock, show or re-range
// controls through pointers that stay null where a mode did not build them.
ORU_IMPLEMENT_DYNCREATE(CLumCfg, COruWnd)

namespace {

// The page's logos and their sizes: product logos at the top, maker logos at the bottom.
struct Logo {
    // The size does more than describe the bitmap: AddLogo reserves the row and places the bottom
    // logo from it, and LayoutAboveLogo later tests the resulting height.
    int bitmap, width, height;
};
constexpr Logo kTopLogo{7032, 325, 83};
constexpr Logo kTopLogoEdition{7038, 325, 83};
constexpr Logo kBottomLogo{17033, 143, 92};
constexpr Logo kBottomLogoEdition{17040, 286, 92};

// A client exactly this high is the page shown as a strip: the logo stays.
constexpr int kStripHeight = 78;

const char* const kConfigurationTopic = "Lumaro_Configuration_Options";

// The manuals message 271 points the help at: the Q49 heads', the other second-generation heads' and
// the first-generation heads'.
struct HelpFile {
    // Appended directly to Oru::projDir, so the path has to stay relative.
    const char* file;
    const char* start;
    const char* prefix;
};
constexpr HelpFile kHelpQ49{"Help/LumaroQ49.html", "Using the Software", "Lumaro2_"};
constexpr HelpFile kHelpMk2{"Help/LumaroMk2.html", "Using the Software", "Lumaro2_"};
constexpr HelpFile kHelpMk1{"Help/Lumaro.html", "Using the Software", "Lumaro_"};

bool Profiling()
{
    return Oru::oruMode == OruMode::kProfiling;
}
// This one test decides which categories are built, whether the serial inputs are forced on and
// which task values are applied after a load, so those places have to keep using the same
// condition.
bool ProfilingOrQ51()
{
    return Oru::oruMode == OruMode::kProfiling || Oru::oruMode == OruMode::kQ51;
}

} // namespace

CLumCfg::CLumCfg()
    : m_selMode(int32_t(Oru::oruMode)), m_lengthUnit(EUnits::Get(EUnits::LENGTH)),
      m_speedUnit(EUnits::Get(EUnits::SPEED))
{
    s_infoRx.AddTail(this);
    s_pollRx.AddTail(this);
    s_trigRx.AddTail(this);
}

CLumCfg::~CLumCfg()
{
    // The engine keeps pointers into the panels this page holds: it lets go of them here.
    Leave();
}

// Goes from the name to the task's info record and from there to its owner. The result is null
// both for an unknown name and for an owner that is another kind of task.
CTskLumaro* CLumCfg::TaskNamed(const std::string& name)
{
    CTskInf* inf = CTask::GetTask(name);
    return inf ? dynamic_cast<CTskLumaro*>(inf->Owner()) : nullptr;
}

void CLumCfg::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    if (key == "Task") {
        // A name that finds no sonar task leaves the earlier binding in place.
        if (CTskLumaro* task = TaskNamed(value)) {
            m_task = task;
            SetPingRate(task->m_ping.PingRateDesired);
        }
    } else if (key == "SerComm") {
        m_hubWnd = COruWnd::GetWnd(value);
    } else if (key == "PanTilt") {
        // The value is not looked at: the key alone creates the object, and a repeated key keeps
        // the one there is. Its existence is what turns on the pan and tilt steps in Settings,
        // OnPoll, OnTrigger and SetupCtrls.
        if (!m_panTilt)
            m_panTilt = std::make_unique<CPanAndTilt>();
    }
}

// ---- settings ----

void CLumCfg::Settings(CESetObj& obj)
{
    // One list of items serves both loading and saving, so the two cannot drift apart. The key
    // strings are the stored format: a renamed key no longer finds its saved value.
    COruWnd::Settings(obj);
    for (int i = 0; i < 4; ++i)
        obj.Item(Oru::Format("IpAddr%d", i), m_newAddr[i]);
    for (int i = 0; i < 4; ++i)
        obj.Item(Oru::Format("SubNet%d", i), m_newMask[i]);
    obj.Item("AddHub", m_addHub);
    obj.Item("AddSerial", m_addSerial);
    obj.Item("DrawData", m_drawTargets);
    obj.Item("DrawGates", m_drawGates);
    obj.Item("CaptureRes", m_appSettings.m_resIndex);
    obj.Item("CaptureFormat", m_appSettings.m_captureFormat);
    obj.Item("VideoFormat", m_appSettings.m_videoFormat);
    obj.Item("SonarPosMode", m_posMode);
    for (int i = 0; i < kEquipRows; ++i) {
        obj.Item(Oru::Format("VehOffsetUIValue_%dx", i), m_posValue[i].x);
        obj.Item(Oru::Format("VehOffsetUIValue_%dy", i), m_posValue[i].y);
    }
    // The reference is stored as one more row after the table, under index kEquipRows. With 4
    // rows, for example, the table would use 0 to 3 and the reference 4; changing the row count
    // therefore also moves the reference's key.
    obj.Item(Oru::Format("VehOffsetUIValue_%dx", kEquipRows), m_refPos.x);
    obj.Item(Oru::Format("VehOffsetUIValue_%dy", kEquipRows), m_refPos.y);
    if (m_panTilt)
        m_panTilt->Settings(obj);
    if (!obj.IsLoading())
        return;
    // The mounts are the truth: the saved table values give way to what the nodes say and go back to
    // them, while the saved reference stays.
    UpdatePositionTitles();
    NodesToPositions();
    PositionsToNodes();
    // Loading writes the block's fields directly, without the combo callbacks that would otherwise
    // send the choices on.
    m_appSettings.AnnounceCapture();
}

// ---- poll, trigger, layout ----

void CLumCfg::OnPoll(double)
{
    if (Profiling())
        UpdateRollLamp();
    if (m_panTilt)
        m_panTilt->OnPoll();
}

void CLumCfg::OnTrigger(double, double)
{
    if (m_panTilt)
        m_panTilt->OnTrigger();
}

void CLumCfg::LayoutWnd(int quiet)
{
    LayoutAboveLogo(*this, m_bottomLogo, quiet);
}

// Hides the logo, lays out the categories, and only then measures how far down they reach. With a
// 92 high logo and categories ending at 600, the logo needs a client of 697; at 650 it stays
// hidden but no scroll bar appears, and below 600 the scroll bar comes on.
void CLumCfg::LayoutAboveLogo(COruWnd& page, CECtrl* logo, int quiet)
{
    if (!page.GetSafeHwnd())
        return;
    CRect client;
    page.GetClientRect(&client);
    // The logo sits below the categories: it comes back only where it cannot cover an open one.
    if (logo)
        logo->SetFlag(ECF_SHOWN, false);
    page.CCtrlCat::LayoutCtrls(client);
    const int mgrY = page.GetMgrY();
    if (logo) {
        const bool room = client.Height() == kStripHeight || client.Height() >= logo->m_rect.Height() + mgrY + 5;
        logo->SetFlag(ECF_SHOWN, room);
        if (logo->GetSafeHwnd())
            logo->Update(1);
    }
    const bool scroll = client.Height() < mgrY;
    // The first argument removes styles and the second adds them, so exactly one of the two
    // carries WS_VSCROLL.
    page.ModifyStyle(scroll ? 0 : WS_VSCROLL, scroll ? WS_VSCROLL : 0);
    page.UpdateFlex();
    // The qualified call matters: the virtual LayoutWnd of this page leads back into this function
    // and would recurse without end.
    page.COruWnd::LayoutWnd(quiet);
}

// ---- control lists ----

void CLumCfg::Enable(CECtrl* c, bool on)
{
    // Many controls exist only in some modes, so callers pass their pointers here without testing
    // them.
    if (!c)
        return;
    c->SetFlag(ECF_ENABLED, on);
    if (c->GetSafeHwnd())
        c->Update(1);
}

// The entries are used without a null test, so only controls that were really made may be put in
// the list.
void CLumCfg::ShowMk2Ctrls(bool show)
{
    for (COruPtr* pos = m_mk2Ctrls.GetHeadPos(); pos;) {
        CECtrl* c = m_mk2Ctrls.GetNext(pos);
        c->SetFlag(ECF_SHOWN, show);
        c->SetFlag(ECF_COLLAPSED, !show);
        if (c->GetSafeHwnd())
            c->Update(1);
    }
}

// ---- SetupCtrls ----

void CLumCfg::SetupCtrls()
{
    // The controls of an earlier build are gone with their catalogue.
    m_onlineLocked.RemoveAll();
    m_mk2Ctrls.RemoveAll();
    // Cleared before the early return below, so that a page left without controls gives LayoutWnd
    // a null logo and not a deleted one.
    m_topLogo = m_bottomLogo = nullptr;
    for (auto& row : m_rebootBtns)
        for (CEBtn*& b : row)
            b = nullptr;
    // The category builders called from here use m_task without testing it again.
    if (!m_task || !m_task->m_spdSnd)
        return;
    const bool edition = m_task->EditionFlag != 0;
    SetPos(5, 5);
    m_topLogo = AddLogo(*this, false, edition);
    NewLn();
    ShiftY(10);
    AddConfigurationOptions();
    m_appSettings.AddCtrls(this, m_task);
    if (m_task->m_ping.GainMode == 1)
        AddGainSettingsCtrls();
    AddModeCategories();
    AddDeviceNetworkCtrls();
    if (m_task->Development) {
        AddRebootRows();
        AddDevelopmentRows();
    }
    AddDistanceMarkerCtrls();
    if (m_panTilt)
        m_panTilt->SetupCtrls(*this);
    const bool engine = m_task->m_md != nullptr;
    if (engine && m_task->AnyFeature())
        m_task->AddMDStdCtrls(this);
    PageRows::EndCategories(*this);
    // The wide bottom logo needs both the engine and the edition flag, while the top logo follows
    // the flag alone. An edition without the engine thus shows bitmap 7038 above and 17033 below.
    m_latLong = engine && edition;
    m_bottomLogo = AddLogo(*this, true, m_latLong);
    // The table's rows stand where the sonar count puts them from the start, not where they were made.
    LayoutEquipment();
    // The only way to these while the network is there is a start that does not go online by itself.
    for (COruPtr* pos = m_onlineLocked.GetHeadPos(); pos;)
        m_onlineLocked.GetNext(pos)->m_greyTip = kOnlineLockedTip;
    // The reset button belongs to the settings block and is not in the locked list, so it gets its
    // tip separately, just as ORUMSG_ONLINE enables it separately. It is null when the block was
    // built offline.
    if (m_appSettings.m_resetCtrl)
        m_appSettings.m_resetCtrl->m_greyTip = kOnlineLockedTip;
}

CEText* CLumCfg::AddLogo(COruWnd& page, bool bottom, bool edition)
{
    const Logo& l = bottom ? (edition ? kBottomLogoEdition : kBottomLogo) : (edition ? kTopLogoEdition : kTopLogo);
    // Moves back up by the logo's height plus 5 and sets the left edge so that 5 remain on the
    // right: with a fixed size of 400, the 143 wide logo starts at 252.
    if (bottom)
        page.ShiftY(-5 - l.height, page.m_fixedSize - l.width - 5);
    page.SetCtrlY(l.height);
    CEText* logo = page.InsText(l.width, "", 0, bottom ? &CEFlex::s_sd : nullptr);
    if (logo)
        logo->LoadBitmapW(l.bitmap);
    return logo;
}

void CLumCfg::AddConfigurationOptions()
{
    CCtrlCat* cat = GetCat(PageRows::kConfigurationOptions, CAT_HEADER, 0, 0);
    cat->topic = kConfigurationTopic;
    // Profiling and Q51 take their serial inputs from the hub and the COM ports whatever the file says.
    if (ProfilingOrQ51())
        m_addHub = m_addSerial = 1;
    AddSonarSelectionCtrls();
    if (m_task->ForceIP)
        AddForcedAddressCtrls();
    AddAcquisitionCtrls();
}

void CLumCfg::AddModeCategories()
{
    if (ProfilingOrQ51()) {
        AddBeamSettingsCtrls();
        // Overrides whatever DrawData and DrawGates had set by this point, on each build.
        m_drawTargets = m_drawGates = 1;
        AddDigitisationCtrls();
    }
    // Depends on a window of that name existing, not on the operating mode.
    if (COruWnd::GetWnd("Q51"))
        AddQ51Ctrls();
    if (Oru::oruMode == OruMode::kImaging)
        AddFilterCtrls(*this, m_task, PageLook::kOnline);
}

// ---- info messages ----

void CLumCfg::OnInfoMsg(int id, void* p)
{
    switch (id) {
    case ORUMSG_ONLINE:
        m_online = PayloadInt(p);
        // The locked controls work against the online state: they are enabled only while it is
        // zero.
        for (COruPtr* pos = m_onlineLocked.GetHeadPos(); pos;)
            Enable(m_onlineLocked.GetNext(pos), !m_online);
        Enable(m_appSettings.m_resetCtrl, !m_online);
        if (m_appSettings.m_host)
            m_appSettings.m_host->UpdateCtrls();
        if (!m_task)
            break;
        // Going online or offline during a replay must not leave bottom tracking on, for the
        // reason given in OnPlayStatus. The flag is cleared before the broadcast below, which
        // carries its value.
        if (m_playing)
            m_task->AutoBottomTracking = 0;
        COruWnd::InfoMsg(ORUMSG_CFG_REFRESH, COruWnd::IntPayload(m_task->AutoBottomTracking));
        break;
    case ORUMSG_LOG:
    case ORUMSG_DATA_DIR:
    case ORUMSG_DATA_DIR2:
    case ORUMSG_MARKERS: UpdateCtrls(); break;
    case ORUMSG_APP_STARTED:
        if (Profiling() && m_task) {
            CMutexLock lock(m_task->m_mainLock);
            // The delay is the period in milliseconds: a desired rate of 20 gives 50. The rate has
            // to be non-zero here.
            m_task->m_ping.PingDelay = float(1000.0 / m_task->m_ping.PingRateDesired);
        }
        break;
    case ORUMSG_SETTINGS_LOADED: OnSettingsLoaded(); break;
    case ORUMSG_UNITS: OnUnitsChanged(); break;
    case ORUMSG_SONARS_CHANGED: OnSonarsChanged(); break;
    // A null payload means that no capture is running, which frees the format and resolution
    // controls again.
    case ORUMSG_VIDEO_CAPTURE: m_appSettings.EnableCaptureCtrls(p == nullptr); break;
    case ORUMSG_CFG_REFRESH: OnAutoBottomTracking(); break;
    case ORUMSG_BUOY_POS:
        if (p)
            m_refPos = *static_cast<const CV3*>(p);
        break;
    case ORUMSG_SONARS_RESTORED:
        OnPositionChanged();
        COruWnd::UpdateAllWnds();
        break;
    case ORUMSG_SONAR_MODEL: OnSonarModel(); break;
    case ORUMSG_PLAY_STATUS:
        if (p)
            OnPlayStatus(*static_cast<const CPlayInf*>(p));
        break;
    default: break;
    }
}

// Loading fills in values without running the control handlers, so their effects are applied here
// in one go. UpdateCtrls comes last, to show what the earlier steps changed.
void CLumCfg::OnSettingsLoaded()
{
    ApplySoundVelocity();
    RebuildMounts();
    if (m_task) {
        if (ProfilingOrQ51()) {
            m_task->AccImg = 0;
            ApplyBeamSpacing();
            RefreshDigitisation();
            OnSurveyNetwork();
            m_brushes[kTargetColour0].CreateSolidBrush(m_task->TgtCols0);
            m_brushes[kTargetColour1].CreateSolidBrush(m_task->TgtCols1);
            m_brushes[kStartGateColour].CreateSolidBrush(m_task->GateCols0);
            m_brushes[kEndGateColour].CreateSolidBrush(m_task->GateCols1);
        }
        m_brushes[kDistanceMarkerColour].CreateSolidBrush(m_task->DistanceMkrColour);
        m_brushes[kSetPointColour].CreateSolidBrush(m_task->SetPointMkrColour);
    }
    OnSerialInputs();
    UpdateCtrls();
}

void CLumCfg::OnUnitsChanged()
{
    UpdateSoundVelocityRange();
    double foot = 1.0;
    // Converts 1.0 in place from the displayed length unit, so an imperial gate slider moves one
    // foot per step. Metric ignores the result and steps by 0.5.
    EUnits::D2N(EUnits::LENGTH, foot);
    const double step = EUnits::system == EUnits::IMPERIAL ? foot : 0.5;
    if (m_startGateSlider)
        m_startGateSlider->SetStep(step);
    if (m_endGateSlider)
        m_endGateSlider->SetStep(step);
    m_lengthUnit = EUnits::Get(EUnits::LENGTH);
    m_speedUnit = EUnits::Get(EUnits::SPEED);
    LayoutEquipment();
}

void CLumCfg::OnSonarsChanged()
{
    ShowMk2Ctrls(m_task && m_task->IsMk2SonarDetected());
    UpdateSoundVelocityRange();
    if (m_task) {
        for (int slot = 0; slot < m_task->NPings && slot < CTskLumaro::kHeads; ++slot) {
            // Each slot owns two neighbouring sliders, so slot 1 uses entries 2 and 3. A full
            // aperture of 120 gives both the range -60 to 60.
            const double half = m_task->m_pings[slot].m_fullAperture / 2.0;
            for (CESlider* s : {m_angleSliders[2 * slot], m_angleSliders[2 * slot + 1]})
                if (s)
                    s->SetRange(-half, half, 0.0);
        }
    }
    LayoutEquipment();
}

// The loader announces a new head model from its worker: the help and the controls belong to the main
// thread, which may by then have closed the page.
void CLumCfg::OnSonarModel()
{
    // Captured by value because the posted call may run after the page is gone, when even reading
    // m_alive through this would be invalid.
    std::weak_ptr<char> alive = m_alive;
    Gui::PostToMain([this, alive] {
        if (alive.expired())
            return;
        const bool mk2 = m_task && m_task->IsMk2SonarDetected();
        if (Oru::oruMode == OruMode::kImaging) {
            // The generation is tested first, so the Q49 manual is chosen only when a
            // second-generation head was detected too. Outside imaging mode the help stays as it
            // was, while the controls are still switched.
            const HelpFile& h = !mk2 ? kHelpMk1 : m_task->IsQ49SonarDetected() ? kHelpQ49 : kHelpMk2;
            Oru::helpFile = Oru::projDir + h.file;
            Oru::helpDefault = h.start;
            Oru::helpPrefix = h.prefix;
        }
        ShowMk2Ctrls(mk2);
    });
}

void CLumCfg::OnPlayStatus(const CPlayInf& play)
{
    // Kept even without a task, since the ORUMSG_ONLINE branch reads it later.
    m_playing = play.m_play;
    if (!m_task)
        return;
    m_task->LastPlayState = m_playing;
    const bool playing = m_playing != 0;
    // A replay brings its own gates: tracking the bottom would fight them.
    if (playing && m_task->AutoBottomTracking) {
        m_task->AutoBottomTracking = 0;
        OnAutoBottomTracking();
    }
    const bool roll = m_task->RollCompensation != 0;
    // Read after the replay branch above, which may just have cleared it. Live with tracking on
    // and roll compensation off, for example, the spacing combo and the gate controls are locked
    // while the angle sliders stay usable; in a replay all of them are locked.
    const bool tracking = m_task->AutoBottomTracking != 0;
    const bool fixedSpacing = m_task->m_ping.bfType == -1;
    Enable(m_spacingCombo, !(playing || roll || tracking));
    for (int slot = 0; slot < m_task->NPings && slot < CTskLumaro::kHeads; ++slot) {
        Enable(m_angleLabels[2 * slot], !(playing || fixedSpacing));
        Enable(m_angleLabels[2 * slot + 1], !(playing || fixedSpacing));
    }
    Enable(m_gateTypeCombo, !(playing || tracking));
    Enable(m_startGateSlider, !(playing || tracking));
    Enable(m_endGateSlider, !(playing || tracking));
    for (CESlider* s : m_angleSliders)
        Enable(s, !(roll || playing));
    Enable(m_autoBottomCheck, !playing);
}

intptr_t CLumCfg::WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    // Arrives as a posted message, so the sequence starts after the button's own handler has
    // returned. The result 1 marks it handled, and the base class does not see it.
    if (msg == LUMCFG_WM_FACTORY_DEFAULTS) {
        OnFactoryDefaults();
        return 1;
    }
    return COruWnd::WindowProc(msg, wParam, lParam);
}
