// CLumMD's standard and advanced panels: the frames every row builder hangs on, their lamps and handlers.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/base/Oru.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/math/EUnits.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TaskCtrls.h"

using namespace LumMDRows;

namespace {

constexpr double kRangeLimit = 120.005;       // a hair above 120 m, so 120 m shown in other units still passes
constexpr int kStdCtrlHeight = 16;
constexpr int kScreenCtrlHeight = 20;
constexpr const char* kTrackingTopic = "Target Tracking";
constexpr const char* kClickTrackTopic = "Click + Track";

// The advanced panel's categories: each under a header the operator opens, closed at first.
constexpr int kCatKind = CAT_HEADER, kCatTitle = 0, kCatState = 0;

// A field label: the caption in front of a control, carrying the row's tip.
CEText* FieldLabel(CCtrlCat* cat, int w, const char* text, const char* tip)
{
    CEText* label = cat->InsText(w, text);
    if (label && tip) label->m_tip = tip;
    return label;
}

CEText* Heading(CCtrlCat* cat, int w, const char* text)
{
    CEText* heading = cat->InsText(w, text);
    if (heading) heading->m_style = CEStyle::s_head;
    return heading;
}

CECtrl* LargeFont(CECtrl* ctrl)
{
    if (ctrl) ctrl->m_style.font = &Oru::largeF;
    return ctrl;
}

// The sliders of the advanced panel's "Target Tracking" category, one a row; a byte field or a double.
struct SliderRow {
    const char* label;
    const char* tip;
    double min, max;
    double CLumMD::*real;
    unsigned char CLumMD::*byte;
};
constexpr SliderRow kSliderRows[] = {
    {"Avg Spd", "Averaging speed", 0.01, 0.2, &CLumMD::MD_AvgSpd, nullptr},
    {"Avg Sub", "Amount of average data to remove", 0.0, 2.0, &CLumMD::MD_AvgSub, nullptr},
    {"DetThresh", "Intensity threshold \nfor detecting movement", 2, 255, nullptr, &CLumMD::MD_DetThresh},
    {"FldThresh", "Intensity threshold \nfor flooding moving targets", 0, 255, nullptr, &CLumMD::MD_FldThresh},
    {"DetPoints", "Num of Flooded points \nthat must be over \nthe detect threshold", 0.0, 0.2, &CLumMD::MD_PtsThresh,
     nullptr},
};
constexpr int kSliderLabelWidth = 60, kSliderWidth = 150, kSliderValueWidth = 50;

// The advanced panel's range row; the operator screens' row takes the layout widths.
constexpr CLumMD::RangeRowLook kAdvRangeLook{60, 50, 15, 28, false};

struct ActionChoice {
    const char* text;
    bool allLayouts; // false: not offered in the turbine layout, which has no logger to start
};
constexpr ActionChoice kActionChoices[] = {{"Do Nothing", true}, {"Pause Player", true}, {"Start Logging", false}};

} // namespace

// ---- the two panels of the sonar task ----

void CLumMD::AddStdCtrls(COruWnd* wnd)
{
    if (!wnd) return;
    m_pStdWnd = wnd;
    AddHeaderAndTrackingSelectionCtrls(wnd, kTrackingTopic);
    AddUserSelectTidoraTrackingCtrls(wnd, kClickTrackTopic);
    AddSBTargetTrackingControls(wnd);
    if (m_trackingCat) m_trackingCat->SetCtrlY(kStdCtrlHeight);
}

void CLumMD::AddAdvCtrls(COruWnd* wnd)
{
    if (!wnd) return;
    m_pAdvWnd = wnd;
    AddTurbineSetupRows(wnd->GetCat("Turbine Setup", kCatKind, kCatTitle, kCatState));
    AddAdvTrackingRows(wnd->GetCat("Target Tracking", kCatKind, kCatTitle, kCatState));
    CCtrlCat* more = wnd->GetCat("More Movement Detection", kCatKind, kCatTitle, kCatState);
    m_bMoreMDCtrls = 1;
    AddTgtDetectedCtrls(nullptr, more, true);
}

void CLumMD::AddTurbineSetupRows(CCtrlCat* cat)
{
    constexpr int labelW = 150, editW = 70;
    FieldLabel(cat, labelW, "Number of Turbines", "Number of Turbines (1 or 2)");
    SetupEdit(cat->InsCtrl(editW, ECT_EDIT, NumTurbines), 1, 2, -1, 0, false);
    cat->NewLn();
    FieldLabel(cat, labelW, "Dist Sonar to Turbine centre", "Largest dist from Sonar to Turbine centre");
    CECtrl* dist = cat->InsCtrl(editW, ECT_EDIT, DistSonarTurbine);
    if (SetupEdit(dist, 0, 100, EUnits::LENGTH, kDecimals, false))
        dist->SetCallback(this, &CLumMD::OnDistTurbinesChange);
    cat->NewLn();
    FieldLabel(cat, labelW, "Shutdown Distance", "Shutdown when mammal detected at x metres");
    CECtrl* shutdown = cat->InsCtrl(editW, ECT_EDIT, ProximityDist);
    if (SetupEdit(shutdown, 0, 100, EUnits::LENGTH, kDecimals, false))
        shutdown->SetCallback(this, &CLumMD::OnProximityDistChange);
    cat->NewLn();
}

void CLumMD::AddAdvTrackingRows(CCtrlCat* cat)
{
    AddAdvEnableRow(cat);
    AddAdvShowRow(cat);
    AddAdvSliderRows(cat);
    // In pipe tracking the range is the pipe gate's depth span: the edits move its near and far edges.
    if (m_bPipeTracking && m_pTask)
        AddRangeRow(cat, kAdvRangeLook, m_pTask->m_vGate[0].y, m_pTask->m_vGate[1].y, true);
    else
        AddRangeRow(cat, kAdvRangeLook, MD_TgtRngMin0, MD_TgtRngMax1, false);
    cat->NewLn();
    AddAdvActionRows(cat);
    AddTgtDetectedCtrls(nullptr, cat, true);
}

void CLumMD::AddAdvEnableRow(CCtrlCat* cat)
{
    m_advMdLed = cat->InsCtrl(m_panelWidths[kLampWidth], ECT_LED, m_iStatusLed);
    if (m_advMdLed) m_advMdLed->m_tip = m_iStatusLed ? "Movement detection active" : "Movement detection disabled";
    if (CECtrl* check = cat->InsCtrl(142, ECT_CHECK, MD_Enable)) {
        check->m_text = "Detect Movement";
        check->m_tip = "Enable or disable movement detection";
        check->SetCallback(this, &CLumMD::OnBnEnableMD);
    }
    if (CEBtn* reset = cat->InsBtn(50, "Defaults", 0, this, &CLumMD::ResetToDefaults))
        reset->m_tip = "Reset Movement Detection to defaults";
    cat->NewLn();
}

void CLumMD::AddAdvShowRow(CCtrlCat* cat)
{
    struct ShowCombo {
        int CLumMD::*field;
        const char* tip;
        const char* texts[4];
    };
    static constexpr ShowCombo combos[] = {
        {&CLumMD::MD_ShowImg, "Image to display", {"Img:Normal", "Img:Average", "Img:Movement", "Img:CumulativeAvg"}},
        {&CLumMD::MD_ShowTgts, "Moving target highlight", {"Tgts:None", "Tgts:Box", "Tgts:Box+Pts", "Tgts:Flood"}},
    };
    for (const ShowCombo& c : combos) {
        auto* combo = static_cast<CECombo*>(cat->InsCtrl(105, ECT_COMBO, this->*c.field));
        if (!combo) continue;
        for (int v = 0; v < 4; ++v) combo->AddValue(c.texts[v], v);
        combo->m_tip = c.tip;
        combo->SetCallback(this, &CLumMD::OnShowChange);
    }
    cat->NewLn();
}

void CLumMD::AddAdvSliderRows(CCtrlCat* cat)
{
    for (const SliderRow& row : kSliderRows) {
        FieldLabel(cat, kSliderLabelWidth, row.label, row.tip);
        CECtrl* ctrl = row.real ? cat->InsCtrl(kSliderWidth, ECT_SLIDER, this->*row.real)
                                : cat->InsCtrl(kSliderWidth, ECT_SLIDER, this->*row.byte);
        if (auto* slider = static_cast<CESlider*>(ctrl)) {
            slider->SetRange(row.min, row.max, 0);
            slider->SetupLabel(kSliderValueWidth, 1.0, -1, -1, "");
        }
        cat->NewLn();
    }
}

void CLumMD::AddRangeRow(CCtrlCat* cat, const RangeRowLook& look, double& min, double& max, bool taskFields)
{
    if (look.screen)
        ScreenLabel(cat, look.label, "Range", "Target Range");
    else
        FieldLabel(cat, look.label, "Range", "Target Range");
    for (double* end : {&min, &max}) {
        CECtrl* e = SetupEdit(cat->InsCtrl(look.edit, ECT_EDIT, *end), 0, kRangeLimit, EUnits::LENGTH, kDecimals,
                              look.screen);
        // The gate's corners are the task's, read under its lock.
        if (taskFields) TaskCtrls::Guard(m_pTask, e, end);
        if (e) e->SetCallback(this, &CLumMD::OnRangeChange);
        if (end != &min) continue;
        CECtrl* to = cat->InsCtrl(look.to, ECT_LABEL, "to");
        if (look.screen) LargeFont(to);
    }
    CECtrl* unit = cat->InsCtrl(look.unit, ECT_LABEL, m_sUnits);
    if (look.screen) LargeFont(unit);
}

void CLumMD::AddAdvActionRows(CCtrlCat* cat)
{
    FieldLabel(cat, 60, "Action", "Action to take when \na valid target is detected");
    AddActionCombo(cat, 150, false);
    cat->NewLn();
    FieldLabel(cat, 60, "LogTime", "Duration of logging");
    if (CECtrl* e = SetupEdit(cat->InsCtrl(50, ECT_EDIT, MD_LogTime), 1, 3600, -1, -1, false))
        e->SetCallback(this, &CLumMD::OnActionChange);
    cat->InsCtrl(15, ECT_LABEL, "s");
    cat->ShiftX(30);
    if (CECtrl* left = cat->InsCtrl(50, ECT_LABEL, m_iLogTimeLeft)) left->m_tip = "Log time remaining";
    cat->NewLn();
    FieldLabel(cat, 60, "Persist", "Frames target must persist \nfor to be considered valid");
    if (CECtrl* e = SetupEdit(cat->InsCtrl(50, ECT_EDIT, m_iPersistFramesCtrl), 1, 3600, -1, -1, false))
        e->SetCallback(this, &CLumMD::OnPersistFramesChange);
    cat->InsCtrl(50, ECT_LABEL, "frames");
    cat->NewLn();
}

CECombo* CLumMD::AddActionCombo(CCtrlCat* cat, int w, bool screen)
{
    auto* combo = static_cast<CECombo*>(cat->InsCtrl(w, ECT_COMBO, MD_Action));
    if (!combo) return nullptr;
    for (const ActionChoice& c : kActionChoices)
        if (c.allLayouts || (!screen && !m_bTidoraMode)) combo->AddString(c.text);
    if (screen) LargeFont(combo);
    combo->SetCallback(this, &CLumMD::OnActionChange);
    return combo;
}

// ---- operator screens ----

void CLumMD::AddTidoraStandardCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    AddOperatorScreen(wnd, true);
}

void CLumMD::AddPelagrixStandardCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    AddOperatorScreen(wnd, false);
}

void CLumMD::AddOperatorScreen(COruWnd* wnd, bool tidora)
{
    if (!wnd) return;
    m_pStdWnd = wnd;
    CCtrlCat* cat = m_trackingCat;
    if (!cat) return;
    const size_t before = cat->ctrls.size();
    AddScreenEnableRow(cat, tidora);
    const int full = m_panelWidths[kFullWidth];
    NewRow(cat);
    Heading(cat, full, "Movement Detection");
    NewRow(cat);
    AddRangeControls(cat);
    NewRow(cat);
    AddActionControls(cat);
    for (int i = 0; i < 2; ++i) {
        NewRow(cat);
    }
    if (m_pTask) m_pTask->AddTidalFlowControls(cat, full, m_panelWidths[kLabelWidth], m_panelWidths[kValueWidth]);
    cat->NewLn();
    if (tidora)
        AddTidoraStdTgtDetectedCtrls(nullptr, cat, false);
    else
        AddPelagrixSpecificCtrls(nullptr, cat, false);
    AddScreenAlertRows(cat);
    std::vector<CECtrl*>& list = tidora ? m_tidoraCtrls : m_pelagrixCtrls;
    list.insert(list.end(), cat->ctrls.begin() + std::ptrdiff_t(before), cat->ctrls.end());
}

void CLumMD::AddScreenEnableRow(CCtrlCat* cat, bool tidora)
{
    if (tidora) cat->ShiftY(-2, -1);
    CECtrl* led = cat->InsCtrl(m_panelWidths[kLampWidth], ECT_LED, m_iStatusLed);
    if (led) {
        led->m_tip = "Target tracking disabled";
        led->m_topic = kTrackingTopic;
    }
    (tidora ? m_mdLed : m_pelagrixLed) = led;
    cat->ShiftY(-3, -1);
    cat->SetCtrlY(kScreenCtrlHeight);
    if (CECtrl* check = LargeFont(cat->InsCtrl(m_panelWidths[kFullWidth] - 18, ECT_CHECK, MD_Enable))) {
        check->m_text = "Enable Target Tracking";
        check->m_tip = "Enable or disable target tracking";
        check->m_topic = kTrackingTopic;
        check->SetCallback(this, &CLumMD::OnBnEnableMD);
    }
}

void CLumMD::AddScreenAlertRows(CCtrlCat* cat)
{
    const int full = m_panelWidths[kFullWidth];
    NewRow(cat);
    Heading(cat, full, "Proximity Alert");
    NewRow(cat);
    AddEarlyWarningControls(nullptr, cat);
    NewRow(cat);
    if (CEBtn* reset = cat->InsBtn(full, "Reset to Defaults", 0, this, &CLumMD::ResetToDefaults)) {
        reset->m_style = CEStyle::s_scrn3;
        reset->m_tip = "Reset Target Tracking Variables \nto Default Values";
        reset->m_topic = kTrackingTopic;
    }
    cat->NewLn();
}

void CLumMD::AddRangeControls(CCtrlCat* cat)
{
    if (!cat) return;
    const int small = m_panelWidths[kSmallWidth];
    AddRangeRow(cat, {m_panelWidths[kLabelWidth], m_panelWidths[kValueWidth], small, small, true}, MD_TgtRngMin0,
                MD_TgtRngMax1, false);
}

void CLumMD::AddActionControls(CCtrlCat* cat)
{
    if (!cat) return;
    const int label = m_panelWidths[kLabelWidth];
    ScreenLabel(cat, label, "Action", "Action to take when a \nvalid target is detected");
    AddActionCombo(cat, m_panelWidths[kFullWidth] - m_panelWidths[kGapWidth] - label, true);
}

void CLumMD::AddPelagrixSetupCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    if (!wnd) return;
    CCtrlCat* cat = wnd->GetCat("Pelagrix Setup", kCatKind, kCatTitle, kCatState);
    cat->ShiftY(5, 10);
    cat->SetCtrlY(kStdCtrlHeight);
    cat->SetX(kRowX);
    AddBuoyLatLongControls(cat);
    NewRow(cat);
    AddHTTPPostControls(cat);
    cat->SetX(kRowX);
    AddJSONPayloadFrequencyControls(cat);
    cat->SetX(kRowX);
    AddJSONHeartbeatHealthcheckControls(cat);
    cat->NewLn();
}

void CLumMD::AddSideViewCtrls(COruWnd* /*wnd*/, const std::string& /*topic*/) {}

void CLumMD::AddReplayEveryFrame(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    if (!cat || !m_pTask) return;
    CECtrl* check = LargeFont(TaskCtrls::Bind(cat, m_pTask, m_panelWidths[kLabelWidth], ECT_CHECK,
                                              m_pTask->m_bReplayAllFrames));
    if (!check) return;
    check->m_text = "Replay All Frames";
    check->m_tip = "Replay every frame: \nvs. replay at desired speed";
}

// ---- handlers ----

std::vector<COruWnd*> CLumMD::HostWnds() const
{
    // A page closed before the task takes its panel with it; only windows still registered are reached.
    std::vector<COruWnd*> out;
    for (COruWnd* wnd : {m_pStdWnd, m_pAdvWnd})
        if (wnd && std::find(s_wnds.begin(), s_wnds.end(), wnd) != s_wnds.end()) out.push_back(wnd);
    return out;
}

void CLumMD::OnBnEnableMD()
{
    if (MD_Enable) {
        for (int i = 0; i < SonarSlots(); ++i) StartSettle(&m_sonars[i], "CLumMD::OnBnEnableMD");
    } else {
        ClearTargetList(); // counts as well
    }
    UpdateStatusLEDs();
    EventLog("MD: ENABLE:MD %s", MD_Enable ? "ON" : "OFF");
    for (COruWnd* wnd : HostWnds()) wnd->UpdateLabels();
}

void CLumMD::OnRangeChange()
{
    if (MD_TgtRngMax1 < MD_TgtRngMin0) std::swap(MD_TgtRngMin0, MD_TgtRngMax1);
    for (COruWnd* wnd : HostWnds()) wnd->UpdateCtrls();
    if (m_pTask) m_pTask->Update();
    EventLog("MD:Range Changed to (min, max): %f %f\n", double(float(MD_TgtRngMin0)), double(float(MD_TgtRngMax1)));
}

void CLumMD::OnPersistFramesChange()
{
    EventLog("MD:OnPersistFramesChange: %d\n", m_iPersistFrames);
    m_iPersistFrames = m_iPersistFramesCtrl;
}

void CLumMD::OnActionChangeToggleTideAvg()
{
    const char* mode = m_iTideAvg == 0 ? "Tidal" : m_iTideAvg == 1 ? "Average" : "";
    EventLog("MD:Toggle Tide/Avg Changed : %s\n", mode);
}
