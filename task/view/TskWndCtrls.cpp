// The sonar image window's control panel: palette bar, gain and range sliders, the row of display
// checks, filters, indicators, marker and pointer read-outs, and the two corner bitmaps.
#include <cmath>

#include "core/base/Oru.h"
#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/display/ColTblCb.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"
#include "data/PingGain.h"
#include "platform/gui/GdiObject.h"
#include "task/framework/Task.h"
#include "task/framework/TaskCtrls.h"
#include "task/view/TskWnd.h"

// One check of the row across the top of the panel, bound to a field of the window or, written
// under the task's lock, of the task. A radio check sets its field to its own value; in and hiddenIn
// are masks of the sonar modes that get the check and that start with it hidden.
struct CTskWnd::CheckRow {
    int32_t CTskWnd::*own;     // the window's field, or null
    int32_t CTask::*taskField; // the task's field, or null
    int states;                // 0: the check's own two
    int radio;                 // -1: an on/off check
    int bmp;
    const char* tip;             // null: the window writes it (the CHIRP states)
    void (CTskWnd::*onChange)(); // null: none
    CECheck* CTskWnd::*keep;     // where the window keeps it, or null
    unsigned in;
    unsigned hiddenIn;
};

namespace {

constexpr uint32_t kGrey = 0x999999;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kMaxPercentGain = 100.0, kMaxBfGain = 96.0;
constexpr int kHandheldGainStep = 5;
constexpr int kRangeValueW = 64; // "120.0m", "393ft 8in"
// Panel places in the 600 x 400 design frame.
constexpr int kCheckW = 40, kCheckH = 40;
constexpr int kZoomBtnW = 14, kZoomBtnH = 20;
constexpr int kIndicatorX = 438, kIndicatorW = 160;
constexpr int kMarkerX = 453, kMarkerRow = 22;
constexpr int kLabelW = 75, kValueW = 68;
constexpr int kStatusY = 379;

// Width and height of a bitmap resource; 0 x 0 for no id or a missing bitmap.
CSize BitmapSize(int id)
{
    if (!id)
        return CSize(0, 0);
    CBitmap bmp;
    if (!bmp.LoadBitmap(uint32_t(id)))
        return CSize(0, 0);
    return bmp.GetSize();
}

// The sonar modes a control of the panel is made in, or starts hidden in.
enum PanelModes : unsigned {
    kInImaging = 1u,
    kInProfiling = 2u,
    kInQ51 = 4u,
    kInAll = kInImaging | kInProfiling | kInQ51,
    kInNotProfiling = kInImaging | kInQ51,
};

unsigned CurrentPanelMode()
{
    if (CTskWnd::Profiling())
        return kInProfiling;
    return CTskWnd::ProfilingOrQ51() ? kInQ51 : kInImaging;
}

// The view checks, side by side from the left of the row; the zoom buttons follow them.
const CTskWnd::CheckRow kViewChecks[] = {
    {&CTskWnd::m_azOn, nullptr, 0, -1, CTskWnd::BMP_AZOOM, "Acoustic Zoom", &CTskWnd::OnAcousticZoomEnabled,
     &CTskWnd::m_azCtrl, kInNotProfiling, kInAll},
    {nullptr, &CTask::ChirpMode, 3, -1, CTskWnd::BMP_CHIRP, nullptr, &CTskWnd::OnChirp, &CTskWnd::m_chirpCtrl,
     kInNotProfiling, kInAll},
    {&CTskWnd::RotateDisplay, nullptr, 0, -1, CTskWnd::BMP_INVERT, "Invert Images (Up/Down)",
     &CTskWnd::OnInvertSonarView, &CTskWnd::m_invertCtrl, kInAll, kInProfiling},
    {&CTskWnd::InvertDisplay, nullptr, 0, -1, CTskWnd::BMP_FLIP, "Flip Images (Left/Right)", &CTskWnd::OnFlipSonarView,
     &CTskWnd::m_flipCtrl, kInAll, kInProfiling},
    {&CTskWnd::RotateDsp90, nullptr, 0, -1, CTskWnd::BMP_ROTATE90, "Rotate Image (90\u00B0)",
     &CTskWnd::OnRotateSonarView, &CTskWnd::m_rotateCtrl, kInNotProfiling, 0},
    {&CTskWnd::DrawGrid, nullptr, 0, -1, CTskWnd::BMP_GRID, "Draw Grid", &CTskWnd::OnDspUpd, nullptr, kInAll, 0},
    {&CTskWnd::m_zoomCheck, nullptr, 0, -1, CTskWnd::BMP_ZOOM, "Zoom", &CTskWnd::OnZoomEnabled, &CTskWnd::m_zoomCtrl,
     kInAll, 0},
};

// The image filters after the zoom buttons, as radio checks on the task's filter mode.
const CTskWnd::CheckRow kFilterChecks[] = {
    {nullptr, &CTask::AccImg, 0, 0, CTskWnd::BMP_NO_FILTER, "No Filter", &CTskWnd::OnFilterChanged, nullptr, kInImaging,
     0},
    {nullptr, &CTask::AccImg, 0, 1, CTskWnd::BMP_AVG_FILTER, "Average Filter", &CTskWnd::OnFilterChanged, nullptr,
     kInImaging, 0},
    {nullptr, &CTask::AccImg, 0, 2, CTskWnd::BMP_PERSIST_FILTER, "Persistence Filter", &CTskWnd::OnFilterChanged,
     nullptr, kInImaging, 0},
    {nullptr, &CTask::AccImg, 0, 3, CTskWnd::BMP_MOVE_FILTER, "Movement Filter", &CTskWnd::OnFilterChanged, nullptr,
     kInImaging, 0},
};

// A label and value of the marker block: the distance from the marker to the set point.
struct DistanceRow {
    const char* label;
    double CV3::*axis;
    const char* tip;
};
const DistanceRow kDistances[] = {{"Distance X", &CV3::x, "Marker to Set Point X Distance"},
                                  {"Distance Y", &CV3::y, "Marker to Set Point Y Distance"}};

// A pointer read-out below the markers: a label and the value under the pointer.
struct ReadoutRow {
    const char* label;
    double CTskWnd::*value; // a value in metres or radians, or null
    double CV3::*axis;      // of the pointer's position, when value is null and intensity is false
    bool intensity;         // the whole-number intensity, shown in profiling only
    int unit;
    double scale;
    const char* suffix;
};
const ReadoutRow kReadouts[] = {{"Range", &CTskWnd::m_mouseRng, nullptr, false, EUnits::LENGTH, 1.0, ""},
                                {"Bearing", &CTskWnd::m_mouseBrg, nullptr, false, EUnits::ANGLE, -ML::r2d, ""},
                                {"X", nullptr, &CV3::x, false, EUnits::LENGTH, 1.0, ""},
                                {"Y", nullptr, &CV3::y, false, EUnits::LENGTH, 1.0, ""},
                                {"Intensity", nullptr, nullptr, true, EUnits::NONE, 1.0, " dB"}};

} // namespace

void CTskWnd::ShowCtrl(CECtrl* c, bool show)
{
    if (!c || bool(c->m_flags & ECF_SHOWN) == show)
        return;
    c->SetFlag(ECF_SHOWN, show);
    c->Update(1);
}

void CTskWnd::EnableCtrl(CECtrl* c, bool enable)
{
    if (!c || bool(c->m_flags & ECF_ENABLED) == enable)
        return;
    c->SetFlag(ECF_ENABLED, enable);
    c->Update(1);
}

void CTskWnd::SetupCtrls()
{
    CCtrlCat* cat = this;
    cat->SetExtents(kDesignW, kDesignH);
    MeasureCornerBitmaps();
    cat->SetPos(5, 5);
    cat->ShiftY(16);
    if (!m_task)
        return;
    // The task lists controls of this view among its own (m_scrnCtrls): it hears when the view goes.
    AttachWnd(m_task);
    InsPaletteBar();
    InsGainAndRange();
    InsStatusLine();
    InsCheckRow();
    InsIndicators();
    InsMarkerBlock();
    InsCornerBitmaps();
    // The check row runs past the design frame in imaging mode; the edges still follow the frame.
    cat->SetExtents(kDesignW, kDesignH);
}

void CTskWnd::MeasureCornerBitmaps()
{
    const CSize lb = BitmapSize(m_lBmpId), rb = BitmapSize(m_rBmpId);
    m_lBmpW = lb.cx;
    m_lBmpH = lb.cy;
    m_rBmpW = rb.cx;
    m_rBmpH = rb.cy;
}

CECtrl* CTskWnd::GuardTaskField(CECtrl* c, const void* field)
{
    return TaskCtrls::Guard(m_task, c, field);
}

void CTskWnd::InsPaletteBar()
{
    CCtrlCat* cat = this;
    CTask* task = m_task;
    cat->SetPos(1, 161);
    cat->SetCtrlY(111 - m_lBmpH);
    m_palCtrl = new CColTblCb(&task->m_colTbl);
    m_palCtrl->Init(reinterpret_cast<void**>(&task->m_colTbl.source));
    m_palCtrl->SetCallback(this, &CTskWnd::UserPalSelect);
    m_palCtrl->m_tip = "Palette Selector";
    cat->InsCtrl(16, m_palCtrl, 0, &CEFlex::s_ed);
    m_palCtrl->SetMutex(&task->m_mainLock);
    // The capture's view, made at the first capture, takes the palette as it is: working it out again draws
    // the task's current pictures anew, without what the detection drew over them, just before they are taken.
    if (!m_passive || !task->m_palValid)
        task->CalcPalette();
}

void CTskWnd::InsGainAndRange()
{
    CCtrlCat* cat = this;
    CTask* task = m_task;
    CPing& ping = task->m_ping;
    cat->SetPos(5 + 3, 283 - m_lBmpH);
    cat->SetCtrlY(18);
    m_gainAssistCtrl = static_cast<CECheck*>(
        GuardTaskField(cat->InsCtrl(120, ECT_CHECK, ping.GainAssist, &CEFlex::s_sd), &ping.GainAssist));
    m_gainAssistCtrl->LoadBitmapW(BMP_GAIN_ASSIST);
    m_gainAssistCtrl->QuadBmp(1);
    m_gainAssistCtrl->m_tip = "Reduces gain for very bright targets";
    UpdateGainAssistCheck();
    cat->ShiftY(32, 5);

    // The gain slider shows the ping's gain in the unit of its gain mode.
    if (ping.GainMode == PingGain::kDb) {
        m_gainCtrl = static_cast<CESlider*>(
            GuardTaskField(cat->InsCtrl(340, ECT_SLIDER, ping.bfGain, &CEFlex::s_sd), &ping.bfGain));
        m_gainCtrl->SetRange(0, kMaxBfGain, 0);
        m_gainCtrl->m_suffix = "dB";
        m_gainCtrl->SetCallback(task, &CTask::BfGainCtrlChanged);
    } else {
        m_gainCtrl = static_cast<CESlider*>(
            GuardTaskField(cat->InsCtrl(340, ECT_SLIDER, ping.PercentGain, &CEFlex::s_sd), &ping.PercentGain));
        m_gainCtrl->SetRange(0, kMaxPercentGain, 0);
        m_gainCtrl->SetCallback(task, &CTask::PercentGainCtrlChanged);
    }
    m_gainCtrl->SetTitle("Gain", 75);
    m_gainCtrl->m_tip = "Gain";
    m_gainCtrl->SetStep(1);
    m_gainCtrl->SetSlider(1);
    task->m_scrnCtrls.AddTail(m_gainCtrl);
    cat->ShiftY(32, 5);

    m_rangeCtrl = static_cast<CESlider*>(
        GuardTaskField(cat->InsCtrl(340, ECT_SLIDER, ping.EndRngM, &CEFlex::s_sd), &ping.EndRngM));
    m_rangeCtrl->SetRange(CTask::s_minRng, CTask::s_maxRng, CTask::s_minRng);
    m_rangeCtrl->SetStep(0.5);
    m_rangeCtrl->SetTitle("Range", 75);
    // The range in force in figures, in the operator's unit: the bar alone says only roughly where it is.
    m_rangeCtrl->SetupLabel(kRangeValueW, 1.0, 1, EUnits::LENGTH, "");
    m_rangeCtrl->m_tip = "Range";
    m_rangeCtrl->SetCallback(this, &CTskWnd::OnRange);
    task->m_scrnCtrls.AddTail(m_rangeCtrl);
    if (m_handheld) {
        m_gainCtrl->SetStep(kHandheldGainStep);
        SetRangeSliderStep(true);
    }
}

void CTskWnd::InsStatusLine()
{
    CCtrlCat* cat = this;
    cat->SetPos(5, kStatusY);
    cat->SetCtrlY(20);
    m_statusCtrl = cat->InsCtrl(590, ECT_LABEL, m_statusText, &CEFlex::s_ersd);
    m_statusCtrl->m_style = CEStyle::s_scrn2;
    m_svLabel = "Sound Velocity";
    m_rateText[0] = m_rateText[1] = "---";
}

void CTskWnd::InsCheckRow()
{
    CCtrlCat* cat = this;
    cat->SetPos(Profiling() ? 246 : 206, 12);
    cat->SetCtrlY(kCheckH);
    const int gap = cat->gap;
    cat->gap = 0; // the checks touch
    InsChecks(kViewChecks);
    UpdateChirpTooltip();

    // The zoom buttons, one above the other; the row then goes on beside them.
    const int btnX = cat->x, rowY = cat->y;
    cat->SetCtrlY(kZoomBtnH);
    cat->InsBtn(kZoomBtnW, "", BMP_ZOOM_IN, this, &CTskWnd::OnZoomIn, &CEFlex::s_sr)->m_tip = "Zoom In";
    cat->SetPos(btnX, rowY + kZoomBtnH);
    cat->InsBtn(kZoomBtnW, "", BMP_ZOOM_OUT, this, &CTskWnd::OnZoomOut, &CEFlex::s_sr)->m_tip = "Zoom Out";
    cat->SetPos(btnX + kZoomBtnW + 20, rowY);
    cat->SetCtrlY(kCheckH);

    InsChecks(kFilterChecks);
    cat->gap = gap;
}

template <size_t N> void CTskWnd::InsChecks(const CheckRow (&rows)[N])
{
    CCtrlCat* cat = this;
    const unsigned mode = CurrentPanelMode();
    for (const CheckRow& r : rows) {
        if (!(r.in & mode))
            continue;
        CECtrl* c = r.own ? cat->InsCtrl(kCheckW, ECT_CHECK, this->*r.own, &CEFlex::s_sr)
                          : GuardTaskField(cat->InsCtrl(kCheckW, ECT_CHECK, m_task->*r.taskField, &CEFlex::s_sr),
                                           &(m_task->*r.taskField));
        auto* check = static_cast<CECheck*>(c);
        if (r.states)
            check->m_states = r.states;
        if (r.radio >= 0)
            check->SetRadio(r.radio);
        check->LoadBitmapW(r.bmp);
        check->QuadBmp(1);
        if (r.tip)
            check->m_tip = r.tip;
        if (r.onChange)
            check->SetCallback(this, r.onChange);
        if (r.hiddenIn & mode)
            check->SetFlag(ECF_SHOWN, false);
        if (r.keep)
            this->*r.keep = check;
    }
}

void CTskWnd::InsIndicators()
{
    CCtrlCat* cat = this;
    CTask* task = m_task;
    const bool profiling = Profiling();
    // Only profiling's short check row ends left of the column; the Q51 row's seven checks and the zoom
    // buttons reach under it as the imaging row does, so there too the column starts below the row.
    cat->SetPos(kIndicatorX, profiling ? 12 : 60);
    cat->SetCtrlY(22);
    m_svLabelCtrl = cat->InsCtrl(kIndicatorW, ECT_LABEL, m_svLabel, &CEFlex::s_sr);
    m_svLabelCtrl->m_style = CEStyle::s_scrn3;
    cat->ShiftY(cat->lineH, kIndicatorX);
    CPing& ping = task->m_ping;
    m_svValueCtrl = GuardTaskField(cat->InsCtrl(kIndicatorW, ECT_LABEL, ping.SosAtXd, &CEFlex::s_sr), &ping.SosAtXd);
    m_svValueCtrl->m_unit = EUnits::SPEED;
    m_svValueCtrl->m_style = CEStyle::s_scrn4;
    if (profiling) {
        m_rateCtrl = InsRateIndicator(m_rateText[0]);
        m_rate2Ctrl = InsRateIndicator(m_rateText[1]);
    }
    cat->ShiftY(cat->lineH, kIndicatorX);
    m_annotationCtrl = cat->InsCtrl(kIndicatorW, ECT_LABEL, m_annotation, &CEFlex::s_sr);
    m_annotationCtrl->m_style = CEStyle::s_scrn3;
    m_annotationCtrl->SetFlag(ECF_SHOWN, false);
    if (profiling)
        return;
    cat->ShiftY(cat->lineH, kIndicatorX);
    m_proximityCtrl =
        GuardTaskField(cat->InsCtrl(158, ECT_LABEL, task->m_sAlarmText, &CEFlex::s_sr), &task->m_sAlarmText);
    m_proximityCtrl->m_style = CEStyle::s_scrn3;
    m_proximityCtrl->m_style.textCol = kWhite;
    m_proximityCtrl->m_style.brush = &Oru::redB;
    m_proximityCtrl->m_style.font = &Oru::headF;
    m_proximityCtrl->m_tip = "Proximity Alert Indicator";
    m_proximityCtrl->SetFlag(ECF_SHOWN, false);
    task->m_scrnCtrls.AddTail(m_proximityCtrl);
    if (task->m_bTidoraMode)
        m_rateCtrl = InsRateIndicator(m_rateText[0]);
}

CECtrl* CTskWnd::InsRateIndicator(std::string& text)
{
    CCtrlCat* cat = this;
    cat->ShiftY(cat->lineH, kIndicatorX);
    CECtrl* c = cat->InsCtrl(kIndicatorW, ECT_LABEL, text, &CEFlex::s_sr);
    c->m_style = CEStyle::s_scrn4;
    c->m_style.textCol = kGrey;
    c->SetFlag(ECF_SHOWN, false);
    return c;
}

void CTskWnd::InsMarkerBlock()
{
    CCtrlCat* cat = this;
    CTask* task = m_task;
    const bool profiling = Profiling();
    const int markerY = 225 - m_rBmpH - (profiling ? 22 : 0);
    cat->SetPos(kMarkerX, markerY);
    cat->SetCtrlY(20);
    auto row = [&](int n) { cat->SetPos(kMarkerX, markerY + n * kMarkerRow); };
    // The marker's lines are hidden until the task's distance marker is switched on.
    auto hide = [&](CECtrl* c) {
        c->SetFlag(ECF_SHOWN, false);
        task->m_scrnCtrls.AddTail(c);
        return c;
    };
    m_markerCtrls[0] = hide(cat->InsText(145, "Marker to Set Point", 0, &CEFlex::s_srsd));
    m_markerCtrls[0]->m_style = CEStyle::s_scrn3;
    int n = 1;
    for (const DistanceRow& d : kDistances) {
        row(n);
        CECtrl* label = hide(cat->InsText(kLabelW, d.label, 0, &CEFlex::s_srsd));
        label->m_style.textCol = kGreen;
        CECtrl* value = hide(cat->InsCtrl(kValueW, ECT_LABEL, task->m_mkrDiff.*d.axis, &CEFlex::s_srsd));
        value->m_decimals = 2;
        value->m_unit = EUnits::LENGTH;
        value->m_tip = d.tip;
        m_markerCtrls[2 * n - 1] = label;
        m_markerCtrls[2 * n] = value;
        ++n;
    }

    // The pointer read-outs below the markers.
    for (const ReadoutRow& r : kReadouts) {
        if (r.intensity && !profiling)
            continue;
        row(n++);
        cat->InsText(kLabelW, r.label, 0, &CEFlex::s_srsd)->m_style = CEStyle::s_scrn3;
        CECtrl* v = r.intensity ? cat->InsCtrl(kValueW, ECT_LABEL, m_mouseDb, &CEFlex::s_srsd)
                    : r.value   ? cat->InsCtrl(kValueW, ECT_LABEL, this->*r.value, &CEFlex::s_srsd)
                                : cat->InsCtrl(kValueW, ECT_LABEL, m_mousePt.*r.axis, &CEFlex::s_srsd);
        v->m_style = CEStyle::s_scrn5;
        v->m_decimals = 2;
        v->m_unit = r.unit;
        v->m_scale = r.scale;
        v->m_suffix = r.suffix;
    }
}

void CTskWnd::InsCornerBitmaps()
{
    CCtrlCat* cat = this;
    auto picture = [&](int id, int x, int y, int w, int h, const CEFlex* flex) {
        if (!id)
            return;
        cat->SetPos(x, y);
        cat->SetCtrlY(h);
        cat->InsText(w, "", 0, flex)->LoadBitmapW(id);
    };
    picture(m_lBmpId, 5, kStatusY - m_lBmpH, m_lBmpW, m_lBmpH, &CEFlex::s_sd);
    picture(m_rBmpId, kDesignW - m_rBmpW, kStatusY - m_rBmpH, m_rBmpW, m_rBmpH, &CEFlex::s_srsd);
}
