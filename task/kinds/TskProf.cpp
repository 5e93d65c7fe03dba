// CTskProf and CTskTgt: construction, settings, configuration and screen controls, the profile task's model origin and the transmit-mode switch.
#include "task/kinds/TskProf.h"

#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "core/settings/ESet.h"
#include "task/framework/TaskCtrls.h"
#include "vehicle/Node.h"

// Builds the controls of two imaging tasks and lets the operator switch their ping between a
// narrow and a wide transmit beam. Both tasks work on ping slot 1, whose node fields are tied to
// the selector combos in OnCreate, once the window exists. A mode control writes WideBeam and then
// calls SetWide, which hands the value to the shared ApplyWide and so to the ping's transmit
// radius. CTskProf lays out its configuration in SetupCtrls, while CTskTgt does so in its
// constructor. CTskProf also derives a model origin from its receiver's pose.
ORU_IMPLEMENT_DYNCREATE(CTskProf, CTask)
ORU_IMPLEMENT_DYNCREATE(CTskTgt, CTask)

namespace {

constexpr int kLabelW = 60;
constexpr int kTgtLabelW = 80;
constexpr int kCtrlW = 150;
constexpr int kValueW = 50;
constexpr int kCheckW = 50;
constexpr int kModeW = 110;
constexpr int kWideW = 80;
// Bits of DwFlags drawn: the image and the grid.
constexpr uint32_t kDrawImage = 0x1, kDrawGrid = 0x8;
// Screen control set of the mode switches: anchored at the window's top right.
constexpr int kModeSet = CAT_ANCHORED | CAT_RIGHT | CAT_TOP;
constexpr int kModeTop = 5;
constexpr int kProfModeX = 190;
constexpr int kTgtModeX = 215;
// Below the imaging-mode group, where the shared view switches start.
constexpr int kModeGroupDrop = 42;
constexpr int kFirstRowX = 5, kFirstRowY = 5;
constexpr const char* kWideTip = "Toggle between wide beam and narrow beam illumination";

// The "Image" and "Grid" checks on the task's drawing bits.
void DrawChecks(CCtrlCat* cat, CTask* task)
{
    const struct {
        const char* caption;
        uint32_t bit;
    } draws[] = {{"Image", kDrawImage}, {"Grid", kDrawGrid}};
    for (const auto& d : draws)
        if (auto* c = static_cast<CECheck*>(TaskCtrls::Bind(cat, task, kCheckW, ECT_CHECK, task->DwFlags))) {
            c->m_text = d.caption;
            // Both checks are bound to the same DwFlags word, so the mask is what keeps them
            // apart: "Image" has bit 0x1 and "Grid" has bit 0x8.
            c->m_mask = int(d.bit);
        }
}

} // namespace

// ---------------------------------------------------------------- CTskProf

CTskProf::CTskProf()
{
    NPings = 1;
    m_rxCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    m_txCombo.SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskProf::~CTskProf()
{
    // The combos are members: the catalogues let go of them before they go.
    DestroyCtrls();
    Unlink();
}

int CTskProf::OnCreate()
{
    // The window has to exist before the selectors are bound; a failed creation is passed on as -1
    // with the combos still unbound.
    if (COruWnd::OnCreate() == -1)
        return -1;
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxCombo, m_txCombo);
    return 0;
}

void CTskProf::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    // Taken after the base call, so the lock covers just this class's own item.
    CMutexLock lock(m_mainLock);
    obj.Item("WideBeam", WideBeam);
}

void CTskProf::DrawModel(CDsp& dsp)
{
    CTask::DrawModel(dsp);
}

void CTskProf::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    TaskCtrls::AddSweepCtrls(this, this);
    CCtrlCat* cat = GetCat("Options", CAT_HEADER, 0, 0);
    cat->InsText(kLabelW, "Draw");
    DrawChecks(cat, this);
    cat->NewLn();
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection", CAT_HEADER, 0, 0), this, m_pings[0], m_rxCombo, m_txCombo);
}

void CTskProf::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    // Anchored, right and top must all be set; a request with only some of these bits gets the
    // base controls alone.
    if (!wnd || (flags & kModeSet) != kModeSet)
        return;
    CCtrlCat* cat = wnd;
    // The base call may have moved the layout position, so the vertical position is reset before
    // the mode group is placed.
    cat->SetY(0);
    cat->ShiftY(kModeTop, kProfModeX);
    if (CERadio* mode = TaskCtrls::Radio(cat, this, kModeW, WideBeam, {"Profile Imaging", "Forward Looking"},
                                         "Imaging Mode", kWideTip))
        mode->SetCallback(this, &CTskProf::SetWide);
    cat->ShiftY(kModeGroupDrop, kProfModeX);
    TaskCtrls::AddViewModeCtrls(cat, this, kProfModeX);
}

int CTskProf::GetMdlOrg(CMat& pose, CV3& origin, double& radius)
{
    CNode* rx = m_pings[0].node[CTskPing::RX1];
    if (!rx)
        return 0;
    // The pose goes into a local first, so one that fails the finite test does not reach the
    // caller's outputs.
    CMat now;
    double heave = 0.0;
    rx->GetMatAtTime(-1.0, now, heave, true);
    if (!now.Finite())
        return 0;
    const double range = m_ping.EndRngM;
    pose = now;
    // Local y points ahead of the receiver: with a range of 40 the origin is the local point (0,
    // 20, 0) in global coordinates, and the radius is 40.
    origin = now.LocalToGlobal(CV3(0.0, range / 2.0, 0.0));
    radius = range;
    return 1;
}

void CTskProf::ApplyWide(CTask& task, int32_t wide)
{
    // The lock belongs to the task being changed. Being static, the method also serves CTskTgt,
    // which does not derive from CTskProf.
    CMutexLock lock(task.m_mainLock);
    task.m_ping.TxRadius = wide ? kWideRadius : 0.0f;
}

void CTskProf::SetWide()
{
    ApplyWide(*this, WideBeam);
}

// ---------------------------------------------------------------- CTskTgt

CTskTgt::CTskTgt()
{
    NPings = 1;
    for (CNdSelCB* c : {&m_rx1Combo, &m_rx2Combo, &m_txCombo})
        c->SetCallback(static_cast<CTask*>(this), &CTask::UpdateXd);

    // The task is its own control catalogue, and these rows are laid out once, at construction.
    CCtrlCat* cat = this;
    cat->SetPos(kFirstRowX, kFirstRowY);
    cat->InsText(kTgtLabelW, "Range");
    if (CESlider* range = TaskCtrls::Slider(cat, this, kCtrlW, m_ping.EndRngM, s_minRng, s_maxRng, &CTask::CtrlChanged))
        range->SetupLabel(kValueW, 1.0, 2, EUnits::NONE, "");
    cat->NewLn();
    cat->InsText(kTgtLabelW, "Gain");
    // The label factor turns the raw gain into a share of 100: 4095 reads as 100 and 2048 as about
    // 50.01.
    if (CESlider* gain = TaskCtrls::Slider(cat, this, kCtrlW, m_ping.MainGain, 0, 4095, &CTask::CtrlChanged))
        gain->SetupLabel(kValueW, 100.0 / 4095.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    cat->InsText(kTgtLabelW, "Tx Angle");
    if (CESlider* angle = TaskCtrls::Slider(cat, this, kCtrlW, TxSweepAngle, TxMin, TxMax)) {
        // Takes the addresses of TxMin and TxMax, not their values, so the limits can still move
        // after the slider is laid out.
        angle->DynRange(&TxMin, &TxMax, nullptr);
        angle->SetupLabel(kValueW, 1.0, 2, EUnits::ANGLE, "");
    }
    cat->NewLn();
    TaskCtrls::AddExtentCtrls(cat, this);
    cat->InsText(kTgtLabelW, "Draw");
    DrawChecks(cat, this);
    cat->NewLn();
    // OnCreate binds the same three combos to the same node fields, so the pairings here and there
    // must agree.
    CTskPing& slot = m_pings[0];
    TaskCtrls::SelectorRow(cat, this, kTgtLabelW, "Receiver 1", m_rx1Combo, slot.node[CTskPing::RX1]);
    TaskCtrls::SelectorRow(cat, this, kTgtLabelW, "Receiver 2", m_rx2Combo, slot.node[CTskPing::RX2]);
    TaskCtrls::SelectorRow(cat, this, kTgtLabelW, "Transmitter", m_txCombo, slot.node[CTskPing::TX1]);
    // Last, once the task is whole: the info list also carries alarms raised on other threads.
    COruWnd::s_infoRx.AddTail(this);
}

CTskTgt::~CTskTgt()
{
    // The constructor put the combos into this task's own catalogue; they are released here
    // because members are destroyed after this body ends.
    DestroyCtrls();
    Unlink();
}

int CTskTgt::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    CTskPing& slot = m_pings[0];
    TaskCtrls::BindSelector(m_rx1Combo, this, slot.node[CTskPing::RX1], TaskCtrls::kReceiveArrays);
    TaskCtrls::BindSelector(m_rx2Combo, this, slot.node[CTskPing::RX2], TaskCtrls::kReceiveArrays);
    TaskCtrls::BindSelector(m_txCombo, this, slot.node[CTskPing::TX1], TaskCtrls::kTransmitArrays);
    return 0;
}

void CTskTgt::Settings(CESetObj& obj)
{
    CTask::Settings(obj);
    CMutexLock lock(m_mainLock);
    obj.Item("WideBeam", WideBeam);
}

void CTskTgt::DrawModel(CDsp& dsp)
{
    CTask::DrawModel(dsp);
}

void CTskTgt::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd || (flags & kModeSet) != kModeSet)
        return;
    CCtrlCat* cat = wnd;
    cat->SetY(0);
    cat->ShiftY(kModeTop, kTgtModeX);
    // A single check on WideBeam takes the place of the two-way group in CTskProf; unticked is the
    // narrow beam.
    if (CECtrl* wide = TaskCtrls::Bind(cat, this, kWideW, ECT_CHECK, WideBeam)) {
        wide->m_text = "Wide Beam";
        wide->m_tip = kWideTip;
        wide->SetCallback(this, &CTskTgt::SetWide);
    }
}

void CTskTgt::SetWide()
{
    CTskProf::ApplyWide(*this, WideBeam);
}
