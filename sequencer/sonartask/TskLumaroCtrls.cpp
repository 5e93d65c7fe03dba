// The sonar task's controls (standard rows, post-processing, screen radio groups, tidal flow with its override), the gain-boost preview and the change hooks that recompute tables and gates.
#include "sequencer/sonartask/TskLumaro.h"

#include <cstdio>
#include <string>

#include "core/controls/CtrlCat.h"
#include "core/controls/ECheck.h"
#include "core/controls/ECtrl.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "data/TgtImg.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/TaskCtrls.h"

namespace {

// Row widths of the standard panel.
constexpr int kStdLabelW = 80;
constexpr int kCtrlW = 150;
constexpr int kValueW = 50;
constexpr int kAutoW = 40;
constexpr int kPulseW = 110;
constexpr int kRadioW = 110;

// The screen groups belong to a control set anchored at the screen's top right.
constexpr int kScrnRightSet = CAT_ANCHORED | CAT_RIGHT | CAT_TOP;
constexpr int kScrnRadioX = 190;
constexpr int kScrnTopDrop = 5;
constexpr int kScrnGroupDrop = 76;

// Tidal-flow rows.
constexpr int kTidalX = 10;
constexpr int kTidalTitleH = 14;
constexpr int kTidalRowH = 20;
// Each flow component is edited within -1 to 1; the edit boxes take this range and two decimals.
constexpr double kTidalLimit = 1.0;
constexpr int kTidalDecimals = 2;
constexpr uint32_t kTidalLabelFormat = 0x24;
constexpr uint32_t kOverrideFormat = 0x25;

// The post-processing panel sits a little below its header.
constexpr int kPostCategoryDrop = 4;

constexpr const char* kTvgTip = "Time Varying Gain (TVG) control";
constexpr const char* kPulseTip = "Pulse length is the \nlength of time that \nthe transmitter fires";

// The first pair of tips belongs to the override check box, the second pair to the two flow edits
// while the override is off.
constexpr const char* kTipLiveOverride = "Use value from UI (not from ADCP/COM)";
constexpr const char* kTipSavedOverride = "Use value from UI (not from file)";
constexpr const char* kTipOnline = "Override to change whilst online";
constexpr const char* kTipReplaying = "Override to change whilst replaying";

// A control redraws when it has a window.
void Redraw(CECtrl* c)
{
    // A null control is accepted, so callers can pass pointers that AddTidalFlowControls has not
    // filled yet.
    if (c && c->GetSafeHwnd())
        c->Update(0);
}

// True only for a control that exists and has a window. The tidal-flow methods use it to give up
// early while their panel is not on screen.
bool Created(const CECtrl* c)
{
    return c && c->GetSafeHwnd();
}

} // namespace

// ---- controls ----

void CTskLumaro::SetupCtrls()
{
    // The task passes itself twice: as the window that takes the rows and as the task whose values
    // they edit.
    AddStdCtrls(this, this);

    CCtrlCat* cat = GetCat("Post Processing Options", CAT_HEADER, 0, 0);
    cat->ShiftY(kPostCategoryDrop, -1);
    TaskCtrls::AddSonarPostCtrls(cat, this);
}

// The rows edit the ping and flags of the task passed in, not those of this object, so the two may
// differ. Without a window or a task nothing is built.
void CTskLumaro::AddStdCtrls(COruWnd* wnd, CTask* task)
{
    if (!wnd || !task)
        return;
    CCtrlCat* cat = wnd;
    CPing& p = task->m_ping;
    // The limits are read now: a later change of the task limits reaches controls built after it.
    cat->InsText(kStdLabelW, "Range");
    TaskCtrls::Slider(cat, task, kCtrlW, p.EndRngM, CTask::s_minRng, CTask::s_maxRng, &CTask::CtrlChanged)
        ->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
    cat->NewLn();
    cat->InsText(kStdLabelW, "Gain");
    // The gain is held as 0 to 4095 and shown as a percentage: 4095 reads 100.00 and 2048 reads
    // 50.01.
    TaskCtrls::Slider(cat, task, kCtrlW, p.MainGain, 0.0, 4095.0, &CTask::CtrlChanged)
        ->SetupLabel(kValueW, 100.0 / 4095.0, 2, EUnits::RATIO, "");
    cat->NewLn();
    cat->InsText(kStdLabelW, "TVG");
    // This row calls the percent-gain hook instead of the general CtrlChanged used by its
    // neighbours.
    CESlider* tvg = TaskCtrls::Slider(cat, task, kCtrlW, p.SpreadGain, 0.0, 40.0, &CTask::PercentGainCtrlChanged);
    tvg->SetupLabel(kValueW, 1.0, CEVal::kAutoDecimals, EUnits::NONE, "");
    tvg->m_tip = kTvgTip;
    cat->NewLn();
    cat->InsText(kStdLabelW, "Pulse Length");
    TaskCtrls::Check(cat, task, kAutoW, task->AutoTxLen, "Auto", &CTask::CtrlChanged);
    // The check box (40) and this slider (110) together fill the 150 of the other rows; the margin
    // is taken off for the gap between them, which keeps the value column in line.
    CESlider* pulse = TaskCtrls::Slider(cat, task, kPulseW - cat->margin, p.TxLength, CTask::s_minTx, CTask::s_maxTx,
                                        &CTask::CtrlChanged);
    pulse->SetupLabel(kValueW, 1.0, 2, EUnits::NONE, "");
    pulse->m_tip = kPulseTip;
    cat->NewLn();
}

void CTskLumaro::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    // The base class adds its controls whatever the flags are; only the two radio groups below
    // depend on the anchor.
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    // All three bits of the set must be present: a set anchored at the right but not at the top
    // gets no radio groups.
    if (!wnd || (flags & kScrnRightSet) != kScrnRightSet)
        return;
    CCtrlCat* cat = wnd;
    cat->SetY(0);
    cat->ShiftY(kScrnTopDrop, kScrnRadioX);
    TaskCtrls::Radio(cat, this, kRadioW, AccImg, {"Standard", "Average", "Persist"}, "Filter Mode",
                     "Toggle between different display filters");
    cat->ShiftY(kScrnGroupDrop, kScrnRadioX);
    if (CERadio* display = TaskCtrls::Radio(cat, this, kRadioW, AlphaType, {"Opaque", "Ramped", "Clipped"},
                                            "Display Mode", "Toggle between different intensity displays"))
        display->SetCallback(static_cast<CTask*>(this), &CTask::CalcPalette);
}

// Builds the title, the two flow edits and the override box, and keeps pointers to the last three.
// SetTidalFlow and UpdateOverrideRelatedCtrlText do nothing until both edits have windows.
void CTskLumaro::AddTidalFlowControls(CCtrlCat* cat, int w1, int w2, int w3)
{
    if (!cat)
        return;
    cat->SetX(kTidalX);
    cat->SetCtrlY(kTidalTitleH);
    cat->InsText(w1, "Use tidal direction to ID up/downstream:")->m_style = CEStyle::s_scrn6;
    cat->NewLn();
    cat->SetX(kTidalX);
    cat->SetCtrlY(kTidalRowH);
    CEText* label = cat->InsText(w2, "Tidal Flow (x,y)");
    label->m_style = CEStyle::s_scrn3;
    label->m_style.format = kTidalLabelFormat;
    CECtrl* edits[2] = {};
    double* axes[2] = {&TidalFlow.x, &TidalFlow.y};
    for (int i = 0; i < 2; ++i) {
        // The edits are bound to the components of TidalFlow itself, so that vector is both the
        // operator's entry and the task's current flow.
        CECtrl* e = TaskCtrls::Bind(cat, this, w3, ECT_EDIT, *axes[i]);
        e->SetRange(-kTidalLimit, kTidalLimit);
        e->m_decimals = kTidalDecimals;
        e->m_style.font = &Oru::largeF;
        e->SetCallback(static_cast<CTask*>(this), &CTask::OnTidalFlowChange);
        edits[i] = e;
    }
    TidalXCtrl = edits[0];
    TidalYCtrl = edits[1];
    CECtrl* over = TaskCtrls::Bind(cat, this, w3, ECT_CHECK, Override);
    over->m_text = "Override";
    over->m_style.font = &Oru::largeF;
    over->m_style.format = kOverrideFormat;
    over->SetCallback(static_cast<CTask*>(this), &CTask::OnButtonOverrideTidalFlowChange);
    OverrideCtrl = over;
    cat->NewLn();
}

// ---- tidal flow ----

void CTskLumaro::SetTidalFlow(CV3 flow, int fromSentence)
{
    // Without both edits on screen the whole call is dropped: TidalFlow, MemberTidalFlow and the
    // images stay as they were. SetTidalFlowTask has no such condition.
    if (!Created(TidalXCtrl) || !Created(TidalYCtrl))
        return;
    std::string overrideNote, imageNote;
    if (Override)
        overrideNote = "; override enabled";
    if (fromSentence) {
        // The operator's value wins over the instrument's: not even the images take it.
        if (Override)
            return;
        // The flow is stored in the image of each slot that has one; GetTidalFlowFromMemberTskPing
        // reads it back from the first slot.
        for (CTskPing& slot : m_pings)
            if (slot.m_pCurImg)
                slot.m_pCurImg->m_pingExVec = flow;
        imageNote = "; Image tidal flow also updated";
    }
    // Compared before the assignment, which would make the two equal. An unchanged flow causes no
    // redraw and no log line, so a repeated sentence does not fill the log.
    const bool changed = flow != TidalFlow;
    TidalFlow = flow;
    if (changed) {
        Redraw(TidalXCtrl);
        Redraw(TidalYCtrl);
    }
    MemberTidalFlow = TidalFlow;
    if (changed && m_md) {
        // At most one of the two notes is filled, because a sentence arriving under override has
        // already returned. A line too long for the buffer is cut at 255 characters.
        char line[256];
        std::snprintf(line, sizeof line, "SetTidalFlow to (%f, %f) %s %s", flow.x, flow.y, imageNote.c_str(),
                      overrideNote.c_str());
        m_md->EventLogLine(line);
    }
}

// Sets the flow without touching the images, the log or the override rule. Redraw skips missing
// edits, so this also works before the panel is built.
void CTskLumaro::SetTidalFlowTask(CV3 flow)
{
    if (flow != TidalFlow) {
        TidalFlow = flow;
        Redraw(TidalXCtrl);
        Redraw(TidalYCtrl);
    }
    MemberTidalFlow = TidalFlow;
}

// With the override on, the operator's TidalFlow is the answer; otherwise it is the flow stored in
// the first slot's current image.
CV3 CTskLumaro::GetTidalFlow()
{
    if (Override)
        return TidalFlow;
    return GetTidalFlowFromMemberTskPing();
}

CV3 CTskLumaro::GetTidalFlowFromMemberTskPing()
{
    if (const CTgtImg* img = m_pings[0].m_pCurImg)
        return img->m_pingExVec;
    // With no image in the first slot, the caller gets a default vector.
    return CV3();
}

void CTskLumaro::OnTidalFlowChange()
{
    // Needs the override box, detection enabled and the engine; the engine is used below without
    // further checks.
    if (!OverrideCtrl || !m_dtEnable || !m_md)
        return;
    UpdateOverrideRelatedCtrlText();
    int fromSentence = 0;
    if (m_md->Replaying()) {
        OverrideCtrl->m_text = "Override Saved";
        OverrideCtrl->m_tip = kTipSavedOverride;
    } else {
        OverrideCtrl->m_text = "Manual";
        OverrideCtrl->m_tip = kTipLiveOverride;
        // Live with the override on, this makes SetTidalFlow return before it changes anything, as
        // TidalFlow already holds the operator's entry.
        fromSentence = Override;
    }
    Redraw(OverrideCtrl);
    // With the override off, GetTidalFlow returns the image's flow, so a value typed into the
    // edits is replaced by the recorded one.
    SetTidalFlow(GetTidalFlow(), fromSentence);
    m_md->OnTidalFlowChange();
    // Set here as well because SetTidalFlow may have returned before reaching its own copy.
    MemberTidalFlow = GetTidalFlow();
}

// Changes only texts, tips and the log; the flow values themselves are left to OnTidalFlowChange.
void CTskLumaro::OnButtonOverrideTidalFlowChange()
{
    if (!OverrideCtrl)
        return;
    UpdateOverrideRelatedCtrlText();
    OverrideCtrl->m_text = "Manual";
    const char* note = nullptr;
    if (m_md && m_md->Replaying()) {
        OverrideCtrl->m_tip = kTipSavedOverride;
        note = Override == 1 ? "override saved value" : "no override - use saved";
    } else {
        OverrideCtrl->m_tip = kTipLiveOverride;
        note = Override == 1 ? "override live value" : "no override - use live";
    }
    Redraw(OverrideCtrl);
    if (m_md)
        m_md->EventLogLine(std::string("CTskLumaro:OnButtonOverrideTidalFlowChange(): ") + note);
}

void CTskLumaro::UpdateOverrideRelatedCtrlText()
{
    if (!Created(TidalXCtrl) || !Created(TidalYCtrl))
        return;
    const char* tip = "";
    // With the override on the tip is empty. With it off, the tip tells the operator to switch it
    // on before editing, worded for replay or for live use.
    if (!Override)
        tip = m_md && m_md->Replaying() ? kTipReplaying : kTipOnline;
    for (CECtrl* e : {TidalXCtrl, TidalYCtrl}) {
        e->m_tip = tip;
        Redraw(e);
    }
}

// ---- gain-boost preview and change hooks ----

void CTskLumaro::PreviewGainBoost()
{
    uint16_t id = 0;
    int start = 0, longRange = 0, shortRange = 0, percent = 0;
    float endRange = 0.0f;
    short first = 0, second = 0;
    {
        // All inputs are copied under one hold of the mutex, so the library gets a consistent set
        // even if a control changes meanwhile.
        CMutexLock lock(m_mainLock);
        id = uint16_t(SelectedId(1));
        start = GainBoostStartL;
        longRange = GainBoostLRL;
        shortRange = GainBoostSRL;
        endRange = m_ping.EndRngM;
        percent = m_ping.PercentGain;
        first = short(GainBoostPreviewA);
        second = short(GainBoostPreviewB);
    }
    // The library reads the slots' sectors from its own callbacks: call it with the main mutex given back.
    // It fills the results only for a head it knows; otherwise they keep their values.
    LUMX_PreviewGainBoost(id, start, longRange, shortRange, endRange, percent, &second, &first);
    CMutexLock lock(m_mainLock);
    // The casts to short and back keep all 16 bits: 65535 goes in as -1 and comes back as 65535.
    GainBoostPreviewA = uint16_t(first);
    GainBoostPreviewB = uint16_t(second);
}

void CTskLumaro::PercentGainCtrlChanged()
{
    PreviewGainBoost();
    CTask::PercentGainCtrlChanged();
}

void CTskLumaro::RangeCtrlChanged()
{
    // The preview is refreshed before the base class hook runs, so whatever that hook redraws
    // finds the new values.
    PreviewGainBoost();
    CTask::RangeCtrlChanged();
    bool gates = false;
    {
        CMutexLock lock(m_mainLock);
        gates = NPings == 1 && !m_pings[0].m_pCurImg;
    }
    // Called after the lock's scope has ended, since GenGates takes the main mutex itself. Only a
    // single slot without an image is handled here, with a roll of zero.
    if (gates)
        GenGates(&m_ping, 0.0, 0.0);
}

void CTskLumaro::ApertureCtrlChanged(bool all)
{
    CTask::ApertureCtrlChanged(all);
    // With all set, each slot in use gets a new table; otherwise only slots without an image do.
    // This must come before GenGates, which builds the gates from the ping's bearings.
    GetBearingTable(all);
    bool gates = false;
    {
        CMutexLock lock(m_mainLock);
        gates = NPings == 1 && !m_pings[0].m_pCurImg;
    }
    if (gates)
        GenGates(&m_ping, 0.0, 0.0);
}

// ---- the detect-and-track engine's controls ----

void CTskLumaro::AddMDStdCtrls(COruWnd* wnd)
{
    if (m_md && m_mdPanels)
        m_mdPanels->AddStdCtrls(wnd);
}

void CTskLumaro::AddMDAdvCtrls(COruWnd* wnd)
{
    if (m_md && m_mdPanels)
        m_mdPanels->AddAdvCtrls(wnd);
}

void CTskLumaro::AddMDPipeDetCtrls(COruWnd* wnd)
{
    // The window is checked here because its topic is read; the two methods above only pass the
    // pointer on.
    if (m_md && m_mdPanels && wnd)
        m_mdPanels->AddPipeCtrls(wnd, wnd->m_topic);
}

void CTskLumaro::UpdateMDPipePosCtrls()
{
    if (m_md && m_mdPanels)
        m_mdPanels->UpdatePipeCounters();
}
