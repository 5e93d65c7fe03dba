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
#include "data/PingGain.h"
#include "platform/gui/GdiObject.h"
#include "task/framework/Task.h"
#include "task/framework/TaskCtrls.h"
#include "task/view/TskWnd.h"

namespace {

constexpr uint32_t kGrey = 0x999999;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kMaxPercentGain = 100.0, kMaxBfGain = 96.0;
constexpr int kHandheldGainStep = 5;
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
    if (!id) return CSize(0, 0);
    CBitmap bmp;
    if (!bmp.LoadBitmap(uint32_t(id))) return CSize(0, 0);
    return bmp.GetSize();
}

} // namespace

void CTskWnd::ShowCtrl(CECtrl* c, bool show)
{
    if (!c || bool(c->m_flags & ECF_SHOWN) == show) return;
    c->SetFlag(ECF_SHOWN, show);
    c->Update(1);
}

void CTskWnd::EnableCtrl(CECtrl* c, bool enable)
{
    if (!c || bool(c->m_flags & ECF_ENABLED) == enable) return;
    c->SetFlag(ECF_ENABLED, enable);
    c->Update(1);
}

void CTskWnd::SetupCtrls()
{
    const bool profiling = Profiling();
    const bool imaging = !ProfilingOrQ51();
    CCtrlCat* cat = this;
    cat->SetExtents(kDesignW, kDesignH);
    const CSize lb = BitmapSize(m_lBmpId), rb = BitmapSize(m_rBmpId);
    m_lBmpW = lb.cx;
    m_lBmpH = lb.cy;
    m_rBmpW = rb.cx;
    m_rBmpH = rb.cy;
    cat->SetPos(5, 5);
    cat->ShiftY(16);
    if (!m_task) return;
    CTask* task = m_task;
    CPing& ping = task->m_ping;
    // A control bound to a field of the task writes it under the task's lock.
    auto guard = [task](CECtrl* c, const void* field) { return TaskCtrls::Guard(task, c, field); };

    // 1. Palette bar.
    cat->SetPos(1, 161);
    cat->SetCtrlY(111 - m_lBmpH);
    m_palCtrl = new CColTblCb(&task->m_colTbl);
    m_palCtrl->Init(reinterpret_cast<void**>(&task->m_colTbl.source));
    m_palCtrl->SetCallback(this, &CTskWnd::UserPalSelect);
    m_palCtrl->m_tip = "Palette Selector";
    cat->InsCtrl(16, m_palCtrl, 0, &CEFlex::s_ed);
    m_palCtrl->SetMutex(&task->m_mainLock);
    task->CalcPalette();

    // 2. Gain assist.
    cat->SetPos(5 + 3, 283 - m_lBmpH);
    cat->SetCtrlY(18);
    m_gainAssistCtrl = static_cast<CECheck*>(guard(cat->InsCtrl(120, ECT_CHECK, ping.GainAssist, &CEFlex::s_sd),
                                                   &ping.GainAssist));
    m_gainAssistCtrl->LoadBitmapW(BMP_GAIN_ASSIST);
    m_gainAssistCtrl->QuadBmp(1);
    m_gainAssistCtrl->m_tip = "Reduces gain for very bright targets";
    UpdateGainAssistCheck();
    cat->ShiftY(32, 5);

    // 3. Gain.
    CECtrl* gain = nullptr;
    if (ping.GainMode == PingGain::kDb) {
        gain = guard(cat->InsCtrl(340, ECT_SLIDER, ping.bfGain, &CEFlex::s_sd), &ping.bfGain);
        m_gainCtrl = static_cast<CESlider*>(gain);
        m_gainCtrl->SetRange(0, kMaxBfGain, 0);
        m_gainCtrl->m_suffix = "dB";
        m_gainCtrl->SetCallback(task, &CTask::BfGainCtrlChanged);
    } else {
        gain = guard(cat->InsCtrl(340, ECT_SLIDER, ping.PercentGain, &CEFlex::s_sd), &ping.PercentGain);
        m_gainCtrl = static_cast<CESlider*>(gain);
        m_gainCtrl->SetRange(0, kMaxPercentGain, 0);
        m_gainCtrl->SetCallback(task, &CTask::PercentGainCtrlChanged);
    }
    m_gainCtrl->SetTitle("Gain", 75);
    m_gainCtrl->m_tip = "Gain";
    m_gainCtrl->SetStep(1);
    m_gainCtrl->SetSlider(1);
    task->m_scrnCtrls.AddTail(m_gainCtrl);
    cat->ShiftY(32, 5);

    // 4. Range.
    m_rangeCtrl = static_cast<CESlider*>(guard(cat->InsCtrl(340, ECT_SLIDER, ping.EndRngM, &CEFlex::s_sd), &ping.EndRngM));
    m_rangeCtrl->SetRange(CTask::s_minRng, CTask::s_maxRng, CTask::s_minRng);
    m_rangeCtrl->SetStep(0.5);
    m_rangeCtrl->SetTitle("Range", 75);
    m_rangeCtrl->m_tip = "Range";
    m_rangeCtrl->SetCallback(this, &CTskWnd::OnRange);
    task->m_scrnCtrls.AddTail(m_rangeCtrl);
    if (m_handheld) {
        m_gainCtrl->SetStep(kHandheldGainStep);
        SetRangeSliderStep(true);
    }

    // 5. Status line.
    cat->SetPos(5, kStatusY);
    cat->SetCtrlY(20);
    m_statusCtrl = cat->InsCtrl(590, ECT_LABEL, m_statusText, &CEFlex::s_ersd);
    m_statusCtrl->m_style = CEStyle::s_scrn2;
    m_svLabel = "Sound Velocity";
    m_rateText[0] = m_rateText[1] = "---";

    // 6. Display checks, side by side.
    cat->SetPos(profiling ? 246 : 206, 12);
    cat->SetCtrlY(kCheckH);
    const int gap = cat->gap;
    cat->gap = 0; // the checks touch
    auto check = [&](int32_t& var, int bmp, const char* tip, void (CTskWnd::*fn)()) {
        auto* c = static_cast<CECheck*>(cat->InsCtrl(kCheckW, ECT_CHECK, var, &CEFlex::s_sr));
        c->LoadBitmapW(bmp);
        c->QuadBmp(1);
        c->m_tip = tip;
        if (fn) c->SetCallback(this, fn);
        return c;
    };
    if (!profiling) {
        m_azCtrl = check(m_azOn, BMP_AZOOM, "Acoustic Zoom", &CTskWnd::OnAcousticZoomEnabled);
        m_azCtrl->SetFlag(ECF_SHOWN, false);
        m_chirpCtrl = static_cast<CECheck*>(guard(cat->InsCtrl(kCheckW, ECT_CHECK, task->ChirpMode, &CEFlex::s_sr),
                                                  &task->ChirpMode));
        m_chirpCtrl->m_states = 3;
        m_chirpCtrl->LoadBitmapW(BMP_CHIRP);
        m_chirpCtrl->QuadBmp(1);
        m_chirpCtrl->SetCallback(this, &CTskWnd::OnChirp);
        m_chirpCtrl->SetFlag(ECF_SHOWN, false);
        UpdateChirpTooltip();
    }
    m_invertCtrl = check(RotateDisplay, BMP_INVERT, "Invert Images (Up/Down)", &CTskWnd::OnInvertSonarView);
    m_flipCtrl = check(InvertDisplay, BMP_FLIP, "Flip Images (Left/Right)", &CTskWnd::OnFlipSonarView);
    if (profiling) {
        m_invertCtrl->SetFlag(ECF_SHOWN, false);
        m_flipCtrl->SetFlag(ECF_SHOWN, false);
    } else {
        m_rotateCtrl = check(RotateDsp90, BMP_ROTATE90, "Rotate Image (90\u00B0)", &CTskWnd::OnRotateSonarView);
    }
    check(DrawGrid, BMP_GRID, "Draw Grid", &CTskWnd::OnDspUpd);
    m_zoomCtrl = check(m_zoomCheck, BMP_ZOOM, "Zoom", &CTskWnd::OnZoomEnabled);

    // 7. Zoom buttons, one above the other; the row then goes on beside them.
    const int btnX = cat->x, rowY = cat->y;
    cat->SetCtrlY(kZoomBtnH);
    cat->InsBtn(kZoomBtnW, "", BMP_ZOOM_IN, this, &CTskWnd::OnZoomIn, &CEFlex::s_sr)->m_tip = "Zoom In";
    cat->SetPos(btnX, rowY + kZoomBtnH);
    cat->InsBtn(kZoomBtnW, "", BMP_ZOOM_OUT, this, &CTskWnd::OnZoomOut, &CEFlex::s_sr)->m_tip = "Zoom Out";
    cat->SetPos(btnX + kZoomBtnW + 20, rowY);
    cat->SetCtrlY(kCheckH);

    // 8. Image filters, as radio buttons on the task's filter mode.
    if (imaging) {
        struct Filter {
            int bmp;
            const char* tip;
        };
        const Filter filters[] = {{BMP_NO_FILTER, "No Filter"},
                                  {BMP_AVG_FILTER, "Average Filter"},
                                  {BMP_PERSIST_FILTER, "Persistence Filter"},
                                  {BMP_MOVE_FILTER, "Movement Filter"}};
        for (int mode = 0; mode < 4; ++mode) {
            auto* c = static_cast<CECheck*>(guard(cat->InsCtrl(kCheckW, ECT_CHECK, task->AccImg, &CEFlex::s_sr),
                                                  &task->AccImg));
            c->SetRadio(mode);
            c->LoadBitmapW(filters[mode].bmp);
            c->QuadBmp(1);
            c->m_tip = filters[mode].tip;
            c->SetCallback(this, &CTskWnd::OnFilterChanged);
        }
    }

    cat->gap = gap;

    // 9. Indicator column.
    cat->SetPos(kIndicatorX, imaging ? 60 : 12);
    cat->SetCtrlY(22);
    m_svLabelCtrl = cat->InsCtrl(kIndicatorW, ECT_LABEL, m_svLabel, &CEFlex::s_sr);
    m_svLabelCtrl->m_style = CEStyle::s_scrn3;
    cat->ShiftY(cat->lineH, kIndicatorX);
    m_svValueCtrl = guard(cat->InsCtrl(kIndicatorW, ECT_LABEL, ping.SosAtXd, &CEFlex::s_sr), &ping.SosAtXd);
    m_svValueCtrl->m_unit = EUnits::SPEED;
    m_svValueCtrl->m_style = CEStyle::s_scrn4;
    auto rate = [&](std::string& text) {
        cat->ShiftY(cat->lineH, kIndicatorX);
        CECtrl* c = cat->InsCtrl(kIndicatorW, ECT_LABEL, text, &CEFlex::s_sr);
        c->m_style = CEStyle::s_scrn4;
        c->m_style.textCol = kGrey;
        c->SetFlag(ECF_SHOWN, false);
        return c;
    };
    if (profiling) {
        m_rateCtrl = rate(m_rateText[0]);
        m_rate2Ctrl = rate(m_rateText[1]);
    }
    cat->ShiftY(cat->lineH, kIndicatorX);
    m_annotationCtrl = cat->InsCtrl(kIndicatorW, ECT_LABEL, m_annotation, &CEFlex::s_sr);
    m_annotationCtrl->m_style = CEStyle::s_scrn3;
    m_annotationCtrl->SetFlag(ECF_SHOWN, false);
    if (!profiling) {
        cat->ShiftY(cat->lineH, kIndicatorX);
        m_proximityCtrl = guard(cat->InsCtrl(158, ECT_LABEL, task->m_sAlarmText, &CEFlex::s_sr), &task->m_sAlarmText);
        m_proximityCtrl->m_style = CEStyle::s_scrn3;
        m_proximityCtrl->m_style.textCol = kWhite;
        m_proximityCtrl->m_style.brush = &Oru::redB;
        m_proximityCtrl->m_style.font = &Oru::headF;
        m_proximityCtrl->m_tip = "Proximity Alert Indicator";
        m_proximityCtrl->SetFlag(ECF_SHOWN, false);
        task->m_scrnCtrls.AddTail(m_proximityCtrl);
        if (task->m_bTidoraMode) m_rateCtrl = rate(m_rateText[0]);
    }

    // 10. Marker block, hidden until the task's distance marker is switched on.
    const int markerY = 225 - m_rBmpH - (profiling ? 22 : 0);
    cat->SetPos(kMarkerX, markerY);
    cat->SetCtrlY(20);
    auto row = [&](int n) { cat->SetPos(kMarkerX, markerY + n * kMarkerRow); };
    auto hide = [&](CECtrl* c) {
        c->SetFlag(ECF_SHOWN, false);
        task->m_scrnCtrls.AddTail(c);
        return c;
    };
    m_markerCtrls[0] = hide(cat->InsText(145, "Marker to Set Point", 0, &CEFlex::s_srsd));
    m_markerCtrls[0]->m_style = CEStyle::s_scrn3;
    struct Distance {
        const char* label;
        double* value;
        const char* tip;
    };
    const Distance distances[] = {{"Distance X", &task->m_mkrDiff.x, "Marker to Set Point X Distance"},
                                  {"Distance Y", &task->m_mkrDiff.y, "Marker to Set Point Y Distance"}};
    int n = 1;
    for (const Distance& d : distances) {
        row(n);
        CECtrl* label = hide(cat->InsText(kLabelW, d.label, 0, &CEFlex::s_srsd));
        label->m_style.textCol = kGreen;
        CECtrl* value = hide(cat->InsCtrl(kValueW, ECT_LABEL, *d.value, &CEFlex::s_srsd));
        value->m_decimals = 2;
        value->m_unit = EUnits::LENGTH;
        value->m_tip = d.tip;
        m_markerCtrls[2 * n - 1] = label;
        m_markerCtrls[2 * n] = value;
        ++n;
    }

    // 11. Pointer read-outs below the markers.
    struct Readout {
        const char* label;
        void* value;
        bool isInt;
        int unit;
        double scale;
        const char* suffix;
    };
    const Readout readouts[] = {{"Range", &m_mouseRng, false, EUnits::LENGTH, 1.0, ""},
                                {"Bearing", &m_mouseBrg, false, EUnits::ANGLE, -180.0 / M_PI, ""},
                                {"X", &m_mousePt.x, false, EUnits::LENGTH, 1.0, ""},
                                {"Y", &m_mousePt.y, false, EUnits::LENGTH, 1.0, ""},
                                {"Intensity", &m_mouseDb, true, -1, 1.0, " dB"}};
    for (const Readout& r : readouts) {
        if (r.isInt && !profiling) continue;
        row(n++);
        cat->InsText(kLabelW, r.label, 0, &CEFlex::s_srsd)->m_style = CEStyle::s_scrn3;
        CECtrl* v = r.isInt ? cat->InsCtrl(kValueW, ECT_LABEL, *static_cast<int32_t*>(r.value), &CEFlex::s_srsd)
                            : cat->InsCtrl(kValueW, ECT_LABEL, *static_cast<double*>(r.value), &CEFlex::s_srsd);
        v->m_style = CEStyle::s_scrn5;
        v->m_decimals = 2;
        v->m_unit = r.unit;
        v->m_scale = r.scale;
        v->m_suffix = r.suffix;
    }

    // 12. The corner bitmaps.
    auto picture = [&](int id, int x, int y, int w, int h, const CEFlex* flex) {
        if (!id) return;
        cat->SetPos(x, y);
        cat->SetCtrlY(h);
        cat->InsText(w, "", 0, flex)->LoadBitmapW(id);
    };
    picture(m_lBmpId, 5, kStatusY - m_lBmpH, m_lBmpW, m_lBmpH, &CEFlex::s_sd);
    picture(m_rBmpId, kDesignW - m_rBmpW, kStatusY - m_rBmpH, m_rBmpW, m_rBmpH, &CEFlex::s_srsd);
    // The check row runs past the design frame in imaging mode; the edges still follow the frame.
    cat->SetExtents(kDesignW, kDesignH);
}
