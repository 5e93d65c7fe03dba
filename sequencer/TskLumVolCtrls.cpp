// CTskLumVol controls: the export row of the task window and the depth and volume panels of a sonar view.
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"
#include "core/math/EUnits.h"
#include "sequencer/TskLumVol.h"
#include "task/TaskCtrls.h"

namespace {

// Lays out controls row by row, with NewLn closing a row, and ties sliders and check boxes to task
// fields through TaskCtrls::Bind. SetupCtrls fills the task's own control catalogue, while
// AddScrnCtrls fills the window it is given and picks its panels by flag bits. Sliders and check
// boxes made for a window also go into m_scrnCtrls, and buttons call member functions on this
// task.
constexpr int kLabelW = 60, kShortLabelW = 40, kSliderW = 150, kValueW = 50, kBtnW = 80;
constexpr int kThresholdRowW = 90;
constexpr double kDepthMax = 10.0, kAngleMax = 10.0, kPercentMax = 100.0;

CESlider* Slider(CCtrlCat* cat, CTask* task, int w, auto& field, double min, double max)
{
    // The cast is unchecked, so the type passed to Bind must stay a slider type. A null result
    // passes through it unchanged, which is why callers test the pointer before use.
    auto* s = static_cast<CESlider*>(TaskCtrls::Bind(cat, task, w, ECT_SLIDER, field));
    if (s) s->SetRange(min, max, min);
    return s;
}

} // namespace

void CTskLumVol::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    CCtrlCat* cat = this;
    cat->InsBtn(kBtnW, "Export XYZ", 0, this, &CTskLumVol::ExpXyz);
    cat->InsText(kLabelW, "Threshold");
    if (CESlider* s = Slider(cat, this, kThresholdRowW - cat->margin, ExpThresh, 0.0, kPercentMax))
        s->SetupLabel(kValueW, 1.0, 1, EUnits::RATIO, "");
    cat->NewLn();
}

void CTskLumVol::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    // The base class has already run by now, even for a null window; only the controls below need
    // one.
    if (!wnd) return;
    CCtrlCat* cat = wnd;
    // Comparing with the whole mask demands every bit of it: if the mask were 6, flags of 2 would
    // not open this panel.
    if ((flags & kDepthSet) == kDepthSet) {
        cat->InsText(kShortLabelW, "Depth");
        if (CESlider* depth = Slider(cat, this, kSliderW, Z1, 0.0, kDepthMax)) {
            depth->m_tip = "Bottom of palette and 3D grid";
            depth->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
            // The handler is a CTask member, so the object is passed as a CTask pointer to match.
            depth->SetCallback(static_cast<CTask*>(this), &CTask::UpdateImgs);
            m_scrnCtrls.AddTail(depth);
            if (grp) grp->AddSet("Z Scale")->LinkSlider(depth);
        }
        cat->NewLn();
        cat->InsText(kShortLabelW, "Angle");
        if (CESlider* angle = Slider(cat, this, kSliderW, TxCentre, -kAngleMax, kAngleMax)) {
            angle->m_tip = "Centre angle of tx sweep";
            angle->SetupLabel(kValueW, 1.0, 2, -1, "");
            m_scrnCtrls.AddTail(angle);
        }
        cat->NewLn();
    }
    if ((flags & kVolumeSet) != kVolumeSet) return;

    // One row per check box. A null changed pointer means no callback is set. The table holds
    // addresses of this task's members, so it must be rebuilt on each call and cannot be static
    // like the button table.
    struct Check {
        const char* caption;
        int32_t* field;
        void (CTask::*changed)();
        const char* tip;
    };
    const Check checks[] = {
        {"Buffer Data", &Mode, nullptr, "Only update image every buffer"},
        {"Sharpen", &m_flt.m_bActive, nullptr, "Toggle the sharpening filter on and off"},
        {"Use Depths", &ZPal, &CTask::CalcPalette, "Draw depth data rather than intensity"},
        {"Draw Points", &DWPoints, &CTask::CtrlChanged, "Draw the volume as points not scans"},
        {"Show Grid", &Grid, nullptr, "Show the 3D grid display"},
    };
    for (const Check& k : checks) {
        CECtrl* c = TaskCtrls::Bind(cat, this, kBtnW, ECT_CHECK, *k.field);
        // A box that could not be made takes its line break with it, so no blank row is left.
        if (!c) continue;
        c->m_text = k.caption;
        c->m_tip = k.tip;
        if (k.changed) c->SetCallback(static_cast<CTask*>(this), k.changed);
        m_scrnCtrls.AddTail(c);
        cat->NewLn();
    }

    struct Button {
        const char* text;
        void (CTskLumVol::*fn)();
        const char* tip;
    };
    // "Save To File" saves the volume, as its caption says.
    static const Button kButtons[] = {
        {"Clear Buffer", &CTskLumVol::ClrBuf, "Clear contents of buffer"},
        {"Snapshot", &CTskLumVol::AutoExpBuf, "Save volume to current indexed disk location"},
        {"Save To File", &CTskLumVol::ExpBuf, "Select file to save volume to"},
        {"Load From File", &CTskLumVol::ImpBuf, "Load volume from the selected file"},
    };
    for (const Button& b : kButtons) {
        if (CEBtn* btn = cat->InsBtn(kBtnW, b.text, 0, this, b.fn)) btn->m_tip = b.tip;
        cat->NewLn();
    }
    // Two half buttons plus one margin fill a full button width: with a margin of 4, 40 - 2 gives
    // 38, and 38 + 4 + 38 is 80.
    const int stepW = kBtnW / 2 - cat->margin / 2;
    if (CEBtn* prev = cat->InsBtn(stepW, "Prev", 0, this, &CTskLumVol::Prev))
        prev->m_tip = "Load the previous volume relative to the last selected";
    if (CEBtn* next = cat->InsBtn(stepW, "Next", 0, this, &CTskLumVol::Next))
        next->m_tip = "Load the next volume relative to the last selected";
    cat->NewLn();
}
