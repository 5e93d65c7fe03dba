// CTskWF controls: the configuration panel and the screen controls of the waterfall views.
#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/RemoteCtrl.h"
#include "core/math/EUnits.h"
#include "task/framework/TaskCtrls.h"
#include "task/kinds/TskWF.h"

namespace {

constexpr int kLabelW = 60, kCtrlW = 150, kValueW = 50, kShortW = 50, kBtnW = 80, kHalfBtnW = 39;
constexpr int kOrientations = 4;
// Control sets that get the sliders, and the switches and file buttons.
constexpr int kSliderSet = 0x1104;
constexpr int kButtonSet = 0x1404;
constexpr int kButtonsX = 220, kButtonsY = 5;
constexpr int kOptionsDrop = 4;
constexpr const char* kPointsTip = "Draw the volume as points not scans";
constexpr const char* kPaletteTip = "Bottom of palette and 3D grid";

// A screen slider on a task field; null handler: none.
template <class T>
CESlider* ScrnSlider(CCtrlCat* cat, CTskWF* task, T& field, const char* caption, double max, const char* tip,
                     void (CTask::*changed)())
{
    // Lays out one row, a caption and a slider from 0 to max, and also adds the slider to the
    // task's own list of screen controls.
    cat->InsText(kLabelW, caption);
    CESlider* s = TaskCtrls::Slider(cat, task, kCtrlW, field, 0, max, changed);
    s->m_tip = tip;
    task->m_scrnCtrls.AddTail(s);
    cat->NewLn();
    return s;
}

CECtrl* ScrnCheck(CCtrlCat* cat, CTskWF* task, int32_t& field, const char* caption, const char* tip,
                  void (CTask::*changed)() = nullptr)
{
    CECtrl* c = TaskCtrls::ScreenCheck(cat, task, kBtnW, field, caption, tip, changed);
    cat->NewLn();
    return c;
}

} // namespace

void CTskWF::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    TaskCtrls::AddSweepCtrls(this, this);
    CCtrlCat* cat = GetCat("Options", CAT_HEADER, 0, 0);
    cat->ShiftY(kOptionsDrop);
    cat->InsText(kLabelW, "Direction");
    // LoadIndex gets the number of orientation codes, so the choices stay in line with Direction's
    // range of 0 to 3. The cast relies on ECT_COMBO being the kind requested in the same
    // statement.
    static_cast<CECombo*>(TaskCtrls::Bind(cat, this, kShortW, ECT_COMBO, Direction))->LoadIndex(kOrientations);
    TaskCtrls::Bind(cat, this, kShortW, ECT_CHECK, DWPoints)->m_text = "Points";
    // The tip goes to the control added last, so nothing may be inserted between the check box
    // above and this line.
    cat->ctrls.back()->m_tip = kPointsTip;
    cat->NewLn();
    cat = GetCat("Extents", CAT_HEADER, 0, 0);
    cat->InsText(kLabelW, "Number of scans");
    // This is the same field as the "N Scans" screen slider, which limits it to 1000; no limits
    // are passed here.
    TaskCtrls::Bind(cat, this, kShortW, ECT_EDIT, MaxImgs);
    cat->NewLn();
    cat->InsText(kLabelW, "Step rate");
    // Shift appears as "Step rate" here and as "Speed" on the screen, where the slider runs from 0
    // to 5.
    TaskCtrls::Bind(cat, this, kShortW, ECT_EDIT, Shift);
    cat->NewLn();
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection", CAT_HEADER, 0, 0), this, m_pings[0], m_rxCombo, m_txCombo);
}

// The base class runs first, even for a null window, and this task's own controls need a real one.
// Each mask is compared in full because the two share bits, and a view whose flags contain both
// sets gets both groups.
void CTskWF::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd)
        return;
    CCtrlCat* cat = wnd;
    if ((flags & kSliderSet) == kSliderSet) {
        // The scan count and the speed have no change handler: Digitise reads both when the next
        // image arrives, so the trail follows a new value from then on.
        CESlider* scans =
            ScrnSlider(cat, this, MaxImgs, "N Scans", 1000, "Set the number of scans in the image", nullptr);
        CESlider* speed = ScrnSlider(cat, this, Shift, "Speed", 5, "The speed of the vehicle", nullptr);
        // Start and End are built into the images when they are rendered, so a change must call
        // UpdateImgs to redraw those already in the trail.
        ScrnSlider(cat, this, Z0, "Start", 40, kPaletteTip, &CTask::UpdateImgs);
        CESlider* end = ScrnSlider(cat, this, Z1, "End", 40, kPaletteTip, &CTask::UpdateImgs);
        end->SetupLabel(kValueW, 1.0, 2, EUnits::LENGTH, "");
        // The group is optional. Where there is one, the scan, speed and End sliders each join a
        // named set; Start is left out of the Z scale set.
        if (grp) {
            grp->AddSet("Number of Images")->LinkSlider(scans);
            grp->AddSet("Vehicle speed")->LinkSlider(speed);
            grp->AddSet("Z Scale")->LinkSlider(end);
        }
    }
    if ((flags & kButtonSet) == kButtonSet) {
        cat->SetPos(kButtonsX, kButtonsY);
        // This switch also decides whether Load sharpens the images it reads; those already in the
        // trail are not reworked by the switch itself.
        ScrnCheck(cat, this, m_flt.m_bActive, "Sharpen", "Toggle the sharpening filter on and off");
        // Switching between depth and intensity changes what the colours stand for, so the palette
        // is recalculated at once.
        ScrnCheck(cat, this, ZPal, "Use Depths", "Draw depth data rather than intensity", &CTask::CalcPalette);
        ScrnCheck(cat, this, DWPoints, "Draw Points", kPointsTip, &CTask::CtrlChanged);
        // The handlers are matched to the buttons by position, in the same order as in the volume
        // task's list.
        TaskCtrls::AddVolumeFileBtns<CTskWF>(cat, this, kBtnW, kHalfBtnW,
                                             {&CTskWF::ClearImgs, &CTskWF::AutoExportBuf, &CTskWF::ExportBuf,
                                              &CTskWF::ImportBuf, &CTskWF::Prev, &CTskWF::Next});
        ScrnCheck(cat, this, DWPoints, "Draw Points", kPointsTip, &CTask::CtrlChanged);
    }
}
