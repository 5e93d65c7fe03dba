// CTskLumVol controls: the export row of the task window and the depth and volume panels of a sonar view.
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/ESlider.h"
#include "core/math/EUnits.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "task/framework/TaskCtrls.h"

namespace {

constexpr int kLabelW = 60, kValueW = 50, kBtnW = 80;
constexpr int kThresholdRowW = 90;
constexpr double kPercentMax = 100.0;

} // namespace

void CTskLumVol::SetupCtrls()
{
    TaskCtrls::AddStdCtrls(this, this);
    CCtrlCat* cat = this;
    cat->InsBtn(kBtnW, "Export XYZ", 0, this, &CTskLumVol::ExpXyz);
    cat->InsText(kLabelW, "Threshold");
    // The slider runs to 100, but ExpXyz lowers ExpThresh to kMaxXyzThreshold before writing, so
    // 20 set here becomes 5 at export.
    if (CESlider* s = TaskCtrls::Slider(cat, this, kThresholdRowW - cat->margin, ExpThresh, 0.0, kPercentMax))
        s->SetupLabel(kValueW, 1.0, 1, EUnits::RATIO, "");
    cat->NewLn();
}

void CTskLumVol::AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags)
{
    // Names CTask directly, so an override in CTskLumaro would not run; a null wnd still reaches
    // this call.
    CTask::AddScrnCtrls(wnd, grp, x, y, flags);
    if (!wnd)
        return;
    CCtrlCat* cat = wnd;
    // The two sets share bits 0x1004, so each test compares the whole mask: 0x1104 adds only the
    // sliders, 0x1504 both panels.
    if ((flags & kDepthSet) == kDepthSet) {
        TaskCtrls::AddDepthAngleSliders(cat, this, grp, kValueW, 2);
    }
    if ((flags & kVolumeSet) != kVolumeSet)
        return;

    TaskCtrls::AddVolumeChecks(cat, this, kBtnW, Mode, Grid, true);
    // Half-width buttons leave room for the gap: with a margin of 4, 38 + 4 + 38 fills 80. The
    // handlers share one type, so a swapped pair would still compile.
    TaskCtrls::AddVolumeFileBtns<CTskLumVol>(cat, this, kBtnW, kBtnW / 2 - cat->margin / 2,
                                             {&CTskLumVol::ClrBuf, &CTskLumVol::AutoExpBuf, &CTskLumVol::ExpBuf,
                                              &CTskLumVol::ImpBuf, &CTskLumVol::Prev, &CTskLumVol::Next});
}
