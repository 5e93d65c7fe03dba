// CLumCfg: the digitisation category of the configuration page: gates, automatic bottom tracking, tolerances and colours.
#include "program/pages/LumCfg.h"

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "data/Ping.h"
#include "data/TgtImg.h"
#include "program/pages/PageRows.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/TskPing.h"
#include "task/view/TskWnd.h"

using namespace PageRows;

namespace {

constexpr int kGateLabelW = 93;
constexpr int kSwatchW = 20;
// The swatch and the 2-pixel gap beside it come out of the value width, so a gate's slider ends
// level with the full-width controls of the other rows.
constexpr int kGateSliderW = kValueW - kSwatchW - 2;
constexpr int kDrawGatesW = 105;
constexpr int kDrawImageW = 210;
// Behind the targets' caption and colour: it ends where the image box above it does.
constexpr int kDrawTargetsW = kDrawImageW - (kGateLabelW + 2 + kSwatchW - kDrawGatesW);
constexpr int kTrackingW = 317;
constexpr int kValueLabelW = 50;

constexpr double kGateStep = 0.5;
// Far below kGateStep, so it absorbs rounding but never lets through a pair of gates that is a
// whole slider step too close.
constexpr double kGateSlack = 1e-6;
constexpr double kMaxGateTilt = 90.0;

constexpr int kBarFlags = MB_HOLD | MB_OK_BTN | MB_ICON_WARNING;
constexpr const char* kReplayText = "Automatic Bottom Tracking not available on \n file replay.";
constexpr const char* kDepthOnlyText = "Automatic Bottom Tracking only available \n with 'Gate Type: Depth'.";

// A label of this category, narrower than the page's, with its tip.
CECtrl* TipLabel(CCtrlCat& cat, const char* text, const char* tip = nullptr)
{
    CECtrl* l = PageRows::Label(cat, text, kGateLabelW);
    if (l && tip)
        l->m_tip = tip;
    return l;
}

CESlider* Slider(CECtrl* c, double min, double max, double step, int decimals, int unit, const char* caption)
{
    // The cast is unchecked, so the caller must pass a control made as ECT_SLIDER. Null is passed
    // on, which lets callers nest the Bind call and test only the result.
    auto* s = static_cast<CESlider*>(c);
    if (!s)
        return nullptr;
    s->SetRange(min, max, min);
    s->SetStep(step);
    s->SetupLabel(kValueLabelW, 1.0, decimals, unit, "");
    s->m_text = caption;
    return s;
}

CECtrl* Check(CECtrl* c, const char* caption)
{
    // Returns its argument, null included, so that making a check box, captioning it and testing
    // it fit in one condition.
    if (c)
        c->m_text = caption;
    return c;
}

// The value that goes with an image's gates: the roll its first target carries, 0 without targets.
double GateRangeValue(CTgtImg& img)
{
    const CTgt* first = img.m_tgtRec.IsEmpty() ? nullptr : img.m_tgtRec.GetHead();
    return first ? first->m_value : 0.0;
}

} // namespace

// ---- controls ----

void CLumCfg::AddDigitisationCtrls()
{
    // The rows bind directly to members of the task, so without a task there is nothing to build
    // them on.
    if (!m_task)
        return;
    // Set before the rows are made, because AddDisplayRows hands both flags to their check boxes.
    // Targets and gates are therefore switched on again whenever this category is built.
    m_drawTargets = 1;
    m_drawGates = 1;
    CCtrlCat& cat = *GetCat("Digitisation", CAT_HEADER, 0, 0);
    AddDisplayRows(cat);
    AddGateRows(cat);
    AddTrackingRows(cat);
    AddNetworkOutputCtrls(cat);
}

void CLumCfg::AddDisplayRows(CCtrlCat& cat)
{
    Heading(cat, "Select data/display options");
    if (CECtrl* c = Check(cat.InsCtrl(kDrawGatesW, ECT_CHECK, m_drawGates), "Draw Gates"))
        c->SetCallback(this, &CLumCfg::RefreshDigitisation);
    if (CECtrl* c = Check(TaskCtrls::Bind(&cat, m_task, kDrawImageW, ECT_CHECK, m_task->GetImgData),
                          "Draw(Acquire) Sonar Image"))
        c->SetCallback(this, &CLumCfg::RefreshDigitisation);
    cat.ShiftY(kRowToRow, kLeft);
    if (CEText* t = cat.InsText(kGateLabelW, "Targets"))
        t->m_tip = "Digitisation colour used";
    m_targetColourBtn = ColourButton(cat, kTargetColour0, &CLumCfg::OnTargetColour);
    if (CECtrl* c = Check(cat.InsCtrl(kDrawTargetsW, ECT_CHECK, m_drawTargets), "Draw Targets"))
        c->SetCallback(this, &CLumCfg::RefreshDigitisation);
    EndGroup(cat);
}

void CLumCfg::AddGateRows(CCtrlCat& cat)
{
    Heading(cat, "Select the gates for Digitisation");
    TipLabel(cat, "Gate Type");
    if (auto* c = static_cast<CECombo*>(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_COMBO, m_task->GateType))) {
        c->AddValue("Range", CTskLumaro::GATE_FIXED);
        c->AddValue("Depth", CTskLumaro::GATE_DEPTH);
        c->m_text = "Gate Type";
        c->SetCallback(this, &CLumCfg::RefreshDigitisation);
        // Kept so that OnAutoBottomTracking can lock the choice while tracking is on.
        m_gateTypeCombo = c;
    }
    cat.ShiftY(kRowToRow, kLeft);
    // The button, gate and slider fields are references: the loop below fills the page's own
    // pointers and binds each slider straight to MinZ or MaxZ. A new entry needs real members
    // behind it, not temporaries.
    const struct {
        const char* label;
        int brush;
        void (CLumCfg::*pick)();
        CECtrl*& button;
        double& gate;
        const char* caption;
        CESlider*& slider;
    } gates[] = {
        {"Start", kStartGateColour, &CLumCfg::OnStartGateColour, m_startColourBtn, m_task->MinZ, "Start Gate",
         m_startGateSlider},
        {"End", kEndGateColour, &CLumCfg::OnEndGateColour, m_endColourBtn, m_task->MaxZ, "End Gate", m_endGateSlider},
    };
    for (const auto& g : gates) {
        TipLabel(cat, g.label);
        g.button = ColourButton(cat, g.brush, g.pick);
        g.slider = Slider(TaskCtrls::Bind(&cat, m_task, kGateSliderW, ECT_SLIDER, g.gate), CPing::MinGateLimit,
                          CPing::MaxGateLimit, kGateStep, 2, EUnits::LENGTH, g.caption);
        // Both sliders share one callback because the rule in CheckGates concerns the pair,
        // whichever of the two was moved.
        if (g.slider)
            g.slider->SetCallback(this, &CLumCfg::OnGateChanged);
        cat.ShiftY(kRowToRow, kLeft);
    }
    EndGroup(cat);
}

void CLumCfg::AddTrackingRows(CCtrlCat& cat)
{
    CPercentBasedToleranceAlgorithmParams& bp = m_task->BottomParams;
    Heading(cat, "Start automatic bottom tracking");
    m_autoBottomCheck = Check(TaskCtrls::Bind(&cat, m_task, kTrackingW, ECT_CHECK, m_task->AutoBottomTracking),
                              "Automatic Bottom Tracking");
    if (m_autoBottomCheck)
        m_autoBottomCheck->SetCallback(this, &CLumCfg::OnAutoBottomTracking);
    cat.ShiftY(kRowToRow, kLeft);
    TipLabel(cat, "Tolerance", "Set tolerance percentage for Start gate, End gate and end range");
    // The upper limit is the value of count when the rows are built; a later change to count does
    // not move the slider's range.
    m_toleranceSlider = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, bp.tolerance), 1, bp.count, 1, 0,
                               EUnits::RATIO, "EGP");
    if (m_toleranceSlider)
        m_toleranceSlider->SetCallback(this, &CLumCfg::OnTolerance);
    cat.ShiftY(kRowToRow, kLeft);
    TipLabel(cat, "Min Tolerance", "Set minimum blanket tolerance , irrespective of tolerance %");
    m_minToleranceSlider = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, bp.minTolerance), 0.1, 10, 0.1, 1,
                                  EUnits::LENGTH, "EGP");
    if (m_minToleranceSlider)
        m_minToleranceSlider->SetCallback(this, &CLumCfg::OnMinTolerance);
    EndGroup(cat);
    Heading(cat, "Set tilt angle for gates (+/- 90)");
    TipLabel(cat, "Gate Tilt", "Set tilt angle for gates (+/- 90)");
    m_gateTiltSlider = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, m_task->GateTilt), -kMaxGateTilt,
                              kMaxGateTilt, 1, 0, -1, "GateTilt");
    EndGroup(cat);
}

// ---- gates and refresh ----

void CLumCfg::CheckGates()
{
    // The rule needs both values, so nothing is checked until both sliders exist.
    if (!m_startGateSlider || !m_endGateSlider)
        return;
    double s = m_startGateSlider->GetVal();
    double e = m_endGateSlider->GetVal();
    const double offset = CPing::GateMinimumOffset;
    const double minimum = CPing::MinGateLimit;
    // The limits are single-precision: gates exactly the offset apart sit a rounding short of it.
    if (e >= s + offset - kGateSlack)
        return;
    // The end gate wins: the start gate is pulled back to sit one offset before it. Only when that
    // would fall below the lower limit do both move, to the limit and one offset above it. With an
    // offset of 1 and a limit of 0, say, start 5 and end 3 become 2 and 3, while start 5 and end
    // 0.5 become 0 and 1.
    if (minimum > e - offset) {
        s = minimum;
        e = minimum + offset;
    } else {
        s = e - offset;
    }
    m_startGateSlider->SetVal(s);
    m_endGateSlider->SetVal(e);
    Refresh(m_startGateSlider);
    Refresh(m_endGateSlider);
}

void CLumCfg::OnGateChanged()
{
    // The pair is put right first, so that the refresh works from gates that keep their distance.
    CheckGates();
    RefreshDigitisation();
}

void CLumCfg::RefreshDigitisation()
{
    if (!m_task)
        return;
    if (ProfilingOrQ51(Oru::oruMode)) {
        if (m_online && !m_task->GetImgData)
            m_task->ClearStaleImages(0);
        // Gates are rebuilt here only for still data, neither live nor playing.
        if (!m_online && !m_playing)
            RegenerateGates();
        if (m_playing && m_task->AutoBottomTracking)
            StopTrackingForReplay();
    }
    // Runs in every mode, so that the views' gate flag is also cleared outside profiling and Q51.
    SyncViewDrawFlags();
}

void CLumCfg::RegenerateGates()
{
    // Bounded by kHeads as well as by the sonar count, so the index stays within the heads the
    // task has.
    for (int n = 0; n < m_task->NPings && n < CTskLumaro::kHeads; ++n) {
        CTgtImg* img = m_task->m_pings[n].m_pCurImg;
        // A head with an image gets gates from that image's ping and roll. Without one, a lone
        // sonar falls back to the task's own ping with a roll of 0; with several sonars the head
        // is skipped.
        if (img)
            m_task->GenGates(img->Ping(), GateRangeValue(*img), 0);
        else if (m_task->NPings == 1)
            m_task->GenGates(&m_task->m_ping, 0, 0);
    }
}

void CLumCfg::SyncViewDrawFlags()
{
    const bool gates = ProfilingOrQ51(Oru::oruMode) && m_drawGates;
    // The list is shared by the views, and no task is compared here, so views of other tasks take
    // this page's flags too.
    for (COruPtr* pos = CTskWnd::s_syncList.head; pos; pos = pos->next) {
        auto* view = static_cast<CTskWnd*>(pos->data);
        if (!view || !view->m_dwData)
            continue;
        view->DrawGates = gates ? 1 : 0;
        view->DrawData = m_drawTargets;
        view->Invalidate();
    }
}

void CLumCfg::StopTrackingForReplay()
{
    Oru::MsgBox(kBarFlags, "%s", kReplayText);
    // Cleared before the message goes out, so that a refresh it sets off finds tracking off and
    // does not raise the bar again.
    m_task->AutoBottomTracking = 0;
    COruWnd::InfoMsg(ORUMSG_CFG_REFRESH, COruWnd::IntPayload(0));
}

// ---- automatic bottom tracking ----

void CLumCfg::OnAutoBottomTracking()
{
    // Narrower than RefreshDigitisation, which also serves Q51: tracking is handled in profiling
    // mode alone.
    if (!m_task || Oru::oruMode != OruMode::kProfiling)
        return;
    if (m_playing && m_task->AutoBottomTracking)
        StopTrackingForReplay();
    // Read after the replay check, which may have just cleared the flag. A tick made during
    // playback thus takes the switched-off path below.
    const bool on = m_task->AutoBottomTracking != 0;
    // This bar only informs: tracking goes ahead, and the gate type is set to depth below.
    if (m_online && on && m_task->GateType == CTskLumaro::GATE_FIXED)
        Oru::MsgBox(kBarFlags, "%s", kDepthOnlyText);
    if (on) {
        {
            // The inner block releases the lock before RefreshDigitisation, so it is not held
            // while gates are rebuilt and views repainted. The range and gates are saved under the
            // same lock, as one consistent set.
            CMutexLock lock(m_task->m_mainLock);
            m_savedEndRange = m_task->m_ping.EndRngM;
            m_savedStartGate = m_task->MinZ;
            m_savedEndGate = m_task->MaxZ;
            m_task->GateType = CTskLumaro::GATE_DEPTH;
        }
        RefreshDigitisation();
    } else if (m_savedEndRange != 0.0) {
        // A saved end range of 0 means nothing has been saved yet, so switching off then leaves
        // the range and gates alone. The gate type is not put back.
        CMutexLock lock(m_task->m_mainLock);
        m_task->m_ping.EndRngM = float(m_savedEndRange);
        m_task->MinZ = m_savedStartGate;
        m_task->MaxZ = m_savedEndGate;
    }
    // Range controls are locked during playback as well as tracking; the gate controls below
    // depend on tracking alone.
    for (COruPtr* pos = CTskWnd::s_syncList.head; pos; pos = pos->next)
        if (auto* view = static_cast<CTskWnd*>(pos->data))
            Enable(view->m_rangeCtrl, !on && !m_playing);
    for (CECtrl* c : {static_cast<CECtrl*>(m_gateTypeCombo), static_cast<CECtrl*>(m_startGateSlider),
                      static_cast<CECtrl*>(m_endGateSlider)})
        Enable(c, !on);
    // The gate type and gates were changed in the task, not through their controls, so the page
    // must read them again.
    UpdateCtrls();
}

void CLumCfg::OnTolerance()
{
    if (!m_task)
        return;
    CMutexLock lock(m_task->m_mainLock);
    CPercentBasedToleranceAlgorithmParams& bp = m_task->BottomParams;
    // One slider drives all three tolerances: setting it to 20 makes the second and third 20 as
    // well.
    bp.secondTolerance = bp.thirdTolerance = bp.tolerance;
}

void CLumCfg::OnMinTolerance()
{
    if (!m_task)
        return;
    CMutexLock lock(m_task->m_mainLock);
    CPercentBasedToleranceAlgorithmParams& bp = m_task->BottomParams;
    // The minimum follows the same pattern, one slider for three values, under the task's lock.
    bp.secondMinTolerance = bp.thirdMinTolerance = bp.minTolerance;
}

// ---- colours ----

void CLumCfg::PickColour(uint32_t& colour, const char* caption, int brush, CECtrl* button)
{
    CLumColorDialog dlg(colour, caption);
    if (!dlg.DoModal(this))
        return;
    // The colour is a reference into the task, so this assignment is the whole update. A cancelled
    // dialog has already returned, leaving colour and brush as they were.
    colour = dlg.GetColor();
    // The old brush is deleted before its replacement is made, so its GDI handle is not leaked.
    // The button is refreshed only once the new brush exists.
    m_brushes[brush].DeleteObject();
    m_brushes[brush].CreateSolidBrush(colour);
    Refresh(button);
    RefreshDigitisation();
}

void CLumCfg::OnTargetColour()
{
    // The test must come first, since the call binds a reference to a member of the task. The
    // brush index and the button must belong together, or the wrong swatch is repainted.
    if (m_task)
        PickColour(m_task->TgtCols0, "Colour for digitisation", kTargetColour0, m_targetColourBtn);
}

void CLumCfg::OnStartGateColour()
{
    if (m_task)
        PickColour(m_task->GateCols0, "Colour for start gate", kStartGateColour, m_startColourBtn);
}

void CLumCfg::OnEndGateColour()
{
    if (m_task)
        PickColour(m_task->GateCols1, "Colour for end gate", kEndGateColour, m_endColourBtn);
}

void CLumCfg::OnDistanceMarkerColour()
{
    if (m_task)
        PickColour(m_task->DistanceMkrColour, "Colour for the Distance Marker", kDistanceMarkerColour, m_distMkrBtn);
}

void CLumCfg::OnSetPointColour()
{
    if (m_task)
        PickColour(m_task->SetPointMkrColour, "Colour for Point Marker", kSetPointColour, m_setPointBtn);
}
