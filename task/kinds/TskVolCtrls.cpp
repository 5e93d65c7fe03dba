// CTskVol controls: the node combos, the configuration panel and the screen controls of the volume views.
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "task/framework/TaskCtrls.h"
#include "task/kinds/TskVol.h"
#include "vehicle/Vehicle.h"

namespace {

// Control sets that get the depth and angle sliders, and the volume area panel.
constexpr int kDepthAngleSet = 0x1104;
// The two masks share the bits 0x1004, so AddScrnCtrls compares all the bits of a mask. A plain
// non-zero test would let either set bring in the other's controls.
constexpr int kVolumeAreaSet = 0x1404;
constexpr int kLabelW = 60, kValueW = 50, kBtnW = 80, kGridW = 80;
// The angle slider's value label: whole degrees in a narrow box.
constexpr int kAngleLabelW = 6;
constexpr int kAreaX = 220, kAreaY = 5;
constexpr int kDepthDrop = 4;

} // namespace

int CTskVol::OnCreate()
{
    if (COruWnd::OnCreate() == -1)
        return -1;
    // The selectors are bound once the base window exists; a failed creation has already returned
    // -1 above.
    TaskCtrls::BindSelectors(this, m_pings[0], m_rxSel, m_txSel);
    return 0;
}

void CTskVol::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    CCtrlCat* cat = this;
    cat->InsBtn(kBtnW, "Export XYZ", 0, this, &CTskVol::ExportXYZ);
    cat->InsText(kLabelW, "Threshold");
    // The slider takes what the label leaves of 90, so it is 90 - 60 = 30 wide. ExpThresh is a
    // percentage, hence the limits 0 and 100.
    if (CESlider* s = TaskCtrls::Slider(cat, this, 90 - kLabelW, ExpThresh, 0, 100))
        s->SetupLabel(kValueW, 1.0, 1, EUnits::RATIO, "");
    cat->NewLn();
    TaskCtrls::AddSelectorRows(GetCat("Sonar Selection"), this, m_pings[0], m_rxSel, m_txSel);
}

void CTskVol::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd)
        return;
    CCtrlCat* cat = wnd;
    if ((flags & kDepthAngleSet) == kDepthAngleSet) {
        cat->ShiftY(kDepthDrop);
        TaskCtrls::AddDepthAngleSliders(cat, this, grp, kAngleLabelW, 0);
    }
    if ((flags & kVolumeAreaSet) != kVolumeAreaSet)
        return;
    cat->SetPos(kAreaX, kAreaY);
    if (CEGrid* area = cat->InsGrid(kGridW, "Step", int(std::size(s_step)), GrdStep, "Extent", int(std::size(s_extent)),
                                    GrdExtent)) {
        TaskCtrls::Guard(this, area, &GrdStep);
        area->m_text = "Volume Area";
        area->m_tip = "Setup the extents and step frequency of the volume";
        // The counts passed to InsGrid are the sizes of these same two tables, so a table can grow
        // without a second number to change here.
        area->m_valsI = s_step;
        area->m_valsJ = s_extent;
        area->m_labels = 1;
        area->SetCallback(this, &CTskVol::SetupExtents);
    }
    cat->NewLn();
    TaskCtrls::AddVolumeChecks(cat, this, kBtnW, Mode, Grid, false);
    // Two half-width buttons and the gap between them fill one full button: with a gap of 2, 39 +
    // 2 + 39 = 80. The handlers are matched by position, so their order must stay clear, auto
    // export, export, import, previous, next.
    TaskCtrls::AddVolumeFileBtns<CTskVol>(cat, this, kBtnW, kBtnW / 2 - cat->gap / 2,
                                          {&CTskVol::ClearBuf, &CTskVol::AutoExportBuf, &CTskVol::ExportBuf,
                                           &CTskVol::ImportBuf, &CTskVol::Prev, &CTskVol::Next});
}
