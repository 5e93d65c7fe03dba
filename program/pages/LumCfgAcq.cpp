// CLumCfg: acquisition, output and sonar unit controls of the configuration page, and their handlers.
#include "program/pages/LumCfg.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <string>

#include "comms/windows/SerComm.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EText.h"
#include "core/controls/EWnd.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "core/report/MsgBox.h"
#include "data/SpdSnd.h"
#include "platform/sys/SerialPort.h"
#include "program/pages/PageRows.h"
#include "sequencer/pantilt/LumPT.h"
#include "sequencer/pantilt/TskLumVol.h"
#include "sequencer/rx/Kel4ReportCodes.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "task/framework/TaskCtrls.h"
#include "task/framework/TskPing.h"

using namespace PageRows;

namespace {

// Widths of this file's own rows.
constexpr int kCheckW = 315;
constexpr int kWideCheckW = 317;
constexpr int kUnitW = 50;
constexpr int kWideUnitW = 65;
constexpr int kCloseGap = 5;
constexpr int kLampW = 16;
constexpr int kSwatchW = 20;
constexpr int kMarkerValueW = 93;
constexpr int kMarkerWidthLabelW = 127;
constexpr int kMarkerWidthEditW = 136;

// Development rows.
constexpr int kDevTextW = 100;
constexpr int kDevValueW = 40;
constexpr int kBoostDrop = 26;
constexpr int kBoostCurveX = 112;
constexpr int kBoostCurveW = 101;
constexpr int kBoostCurveH = 50;
constexpr int kRescaleH = 64;
constexpr int kGpiTextW = 82;
constexpr int kGpiComboW = 40;
constexpr int kGpiIdTextW = 34;
constexpr int kGpiIdW = 25;

// The curves' own scales: the rescale curve maps 256 levels to 256, the gain boost spans 0 to 100 %
// of the range and 0 to 50 dB.
constexpr int kCurvePoints = 256;
// Counts both 0 % and 100 %, so the far end of a gain line is kBoostSpan - 1 = 100.
constexpr int kBoostSpan = 101;
constexpr int kBoostTop = 50;

// Roll-compensation lamp states until the heads report: asked for, and switched off.
constexpr int32_t kRollOn = 1;
constexpr int32_t kRollOff = 3;

// The first-generation heads beamform "Fixed (Low Bandwidth)" on a velocity grid of 3.2 m/s from 1400.
constexpr double kSosMin = 1400.0;
// The last grid velocity: 1400 + 59 steps of 3.2 is 1588.8. A change to the step or to either
// limit has to keep them in line.
constexpr double kSosMax = 1588.8;
constexpr double kSosStep = 3.2;
// The bfType value of "Fixed (Low Bandwidth)" in kSpacing. Handlers compare bfType with it to lock
// the beam angles and to bring the fixed velocity onto the grid.
constexpr int kFixedSpacing = -1;
constexpr int kQ51Ports = 128;

// The values are those of m_useManual: 1 takes the typed velocity, 0 the measured one.
// SetPingVelocity tests the same field.
constexpr Choice kVelocitySource[] = {{"Fixed", 1}, {"Measured", 0}};
constexpr Choice kOnOff[] = {{"Disabled", 0}, {"Enabled", 1}};
constexpr Choice kSpacing[] = {
    {"Equidistant", 1}, {"Equiangular", 2}, {"Inverse Sinusoid", 0}, {"Fixed (Low Bandwidth)", kFixedSpacing}};
// OnSurveyNetwork tests these numbers to decide which of the host, port and sample rate rows are
// usable, so a new format needs a look there too.
constexpr Choice kOutType[] = {{"None", 0}, {"Varnoch", 3}, {"R Theta", 1}, {"RI Theta", 2}};

// The groups of "Filter Settings": a combo of weights on the task's field or, with no weights, the
// movement filter's slider.
struct FilterGroup {
    const char* heading;
    const char* label;
    // A pointer to member rather than an address, so one constant table serves whichever task
    // AddFilterCtrls is given.
    double CTask::*field;
    // An empty span is what selects the slider instead of the combo.
    std::span<const Choice> weights;
};
const FilterGroup kFilters[] = {
    {"Select the averaging to be applied by the averaging filter", "Averaging", &CTask::AccVal, kAverages},
    {"Select the persistence to be applied by the persistance filter", "Persistence", &CTask::PstVal, kPersistences},
    {"The amount of background removed by the movement filter", "Movement", &CTask::SctVal, {}},
};
constexpr int kFilterGroups = int(std::size(kFilters));
const char* const kFilterTopic = "Lumaro_Post_Processing";
constexpr Choice kTxLength[] = {{"Auto", 255}, {"0", 0},   {"4", 4},   {"8", 8},
                                {"16", 16},    {"32", 32}, {"64", 64}, {"128", 128}};
constexpr Choice kShading[] = {{"None", 0},   {"-15 dB", 1}, {"-20 dB", 2}, {"-25 dB", 3},
                               {"-30 dB", 4}, {"-35 dB", 5}, {"-40 dB", 6}};
constexpr Choice kGpiSonar[] = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}};

// Head types by how they take the speed of sound: measured by the head itself, or given from outside.
constexpr int kOwnSosTypes[] = {0, 1, 4, 6, 7};
constexpr int kExternalSosTypes[] = {2, 3, 30, 33, 208};
// PingFlags of a live velocity: the heads' own measurement, or an external one.
constexpr int kOwnSosPingTypes[] = {0, 1, 4, 6, 7, 30, 33};
constexpr int kExternalSosPingTypes[] = {2, 3, 208};

// The table's length is deduced from the array, so a head type can be added to a list without a
// count to keep in step.
template <size_t N> bool OneOf(int v, const int (&set)[N])
{
    for (int x : set)
        if (x == v)
            return true;
    return false;
}

// Passes null through, so a creating call can be wrapped directly and the result tested once by
// the caller. Without a tip the control keeps the one it has.
CECtrl* Captioned(CECtrl* c, const char* caption, const char* tip = nullptr)
{
    if (c) {
        c->m_text = caption;
        if (tip)
            c->m_tip = tip;
    }
    return c;
}

// The cast is unchecked: c must have been created as ECT_SLIDER, or be null, which comes back as
// null.
CESlider* Slider(CECtrl* c, double min, double max, double step)
{
    auto* s = static_cast<CESlider*>(c);
    if (s) {
        s->SetRange(min, max, min);
        s->SetStep(step);
    }
    return s;
}

} // namespace

// ---- controls ----

void CLumCfg::AddAcquisitionCtrls()
{
    // The row builders below use the task and its sound velocity object without tests of their
    // own, so this check has to come before them.
    if (!m_task || !m_task->m_spdSnd)
        return;
    CCtrlCat& cat = *GetCat(kConfigurationOptions, CAT_HEADER, 0, 0);
    AddSoundVelocityRows(cat);
    AddDataRateRows(cat);
    if (Oru::oruMode == OruMode::kProfiling) {
        AddMaxFrequencyRows(cat);
    } else {
        Captioned(TaskCtrls::Bind(&cat, m_task, kCheckW, ECT_CHECK, m_task->UseHalfRateAq), "Half Speed Acquisition",
                  "Slow data acquisition to reduce network usage");
        EndGroup(cat);
    }
    // Profiling and Q51 take the hub's and the COM ports' inputs whatever the page says.
    if (!ProfilingOrQ51(Oru::oruMode))
        AddSerialInputRows(cat);
}

// Builds the velocity source and the fixed velocity rows. Both controls end in ApplySoundVelocity,
// which carries a change on to the ping and the sound velocity object.
void CLumCfg::AddSoundVelocityRows(CCtrlCat& cat)
{
    CSpdSnd* sos = m_task->m_spdSnd;
    // With this flag set there is no choice of source and m_selVelHeading stays null, which is why
    // UpdateSoundVelocityRange tests it before use.
    if (!m_task->FeatureFlag[0]) {
        m_selVelHeading = Heading(cat, "Select velocity");
        Label(cat, "Sound Velocity");
        if (CECombo* c = ValueCombo(cat, kValueW, sos->m_useManual, kVelocitySource)) {
            // The velocity fields are guarded by the sound velocity object's own lock, not by the
            // task's m_mainLock. The handlers take the same lock when they read or write them.
            c->SetMutex(&sos->m_lock);
            c->SetCallback(this, &CLumCfg::ApplySoundVelocity);
        }
        EndGroup(cat);
    }
    m_fixedVelHeading = Heading(cat, "Fixed velocity");
    Label(cat, "Fixed Velocity");
    m_fixedVelEdit = cat.InsCtrl(kValueW - kUnitW - 2, ECT_EDIT, sos->m_sosManual);
    if (m_fixedVelEdit) {
        m_fixedVelEdit->SetMutex(&sos->m_lock);
        m_fixedVelEdit->m_unit = EUnits::SPEED;
        // A starting range. UpdateSoundVelocityRange replaces it, with the head's own limits when
        // the fixed spacing is in use.
        m_fixedVelEdit->SetRange(kSosMin, kSosMax);
        m_fixedVelEdit->SetCallback(this, &CLumCfg::ApplySoundVelocity);
    }
    cat.InsCtrl(kUnitW, ECT_LABEL, m_speedUnit);
    EndGroup(cat);
}

void CLumCfg::AddDataRateRows(CCtrlCat& cat)
{
    CPing& p = m_task->m_ping;
    Heading(cat, "Configure the sonar data rate");
    Captioned(TaskCtrls::Bind(&cat, m_task, kCheckW, ECT_CHECK, p.RLEEnable), "Enable Compression",
              "Use Run Length Encoding to compress data");
    cat.ShiftY(kRowToRow, kLeft);
    Label(cat, "Compression");
    // The stored level runs from 0 to 200 and the label halves it, so a stored 150 reads as 75.
    if (CESlider* s = Slider(TaskCtrls::Bind(&cat, m_task, kValueW - 2, ECT_SLIDER, p.RLELevel), 0, 200, 1))
        s->SetupLabel(kUnitW, 0.5, 0, EUnits::RATIO, "");
    EndGroup(cat);
}

void CLumCfg::AddMaxFrequencyRows(CCtrlCat& cat)
{
    Heading(cat, "Desired Maximum Frequency for Images and Targets");
    Label(cat, "Max Frequency");
    // The edit writes PingRateDesired itself. OnDataRateChanged then asks for confirmation and
    // puts the old rate back when the answer is no. The limits of 1 and 50 Hz correspond to ping
    // delays of 1000 and 20 ms.
    if (CECtrl* e = TaskCtrls::Bind(&cat, m_task, kValueW - kUnitW - 4, ECT_EDIT, m_task->m_ping.PingRateDesired)) {
        e->SetRange(1, 50);
        e->SetCallback(this, &CLumCfg::OnDataRateChanged);
    }
    Label(cat, "Hz", kUnitW);
    cat.ShiftY(kRowToRow, kLeft);
    // CtrlChanged is a member of CTask, so the task is cast to that base to match the class of the
    // member pointer.
    if (CECtrl* c = Captioned(TaskCtrls::Bind(&cat, m_task, kCheckW, ECT_CHECK, m_task->PassiveMode),
                              "Enable Passive Mode", "Enable sonar listening only mode"))
        c->SetCallback(static_cast<CTask*>(m_task), &CTask::CtrlChanged);
    EndGroup(cat);
}

void CLumCfg::AddSerialInputRows(CCtrlCat& cat)
{
    Heading(cat, "Enable serial inputs from the Lumaro Hub and COM ports");
    // The entries hold references, so the combos work on m_addHub and m_addSerial themselves and
    // not on copies that end with this method.
    const struct {
        const char* label;
        int32_t& var;
    } inputs[] = {{"Lumaro Hub", m_addHub}, {"COM ports", m_addSerial}};
    for (const auto& in : inputs) {
        // Label and combo both join the online-locked list, so a row greys as a whole.
        m_onlineLocked.AddTail(Label(cat, in.label));
        CECombo* c = ValueCombo(cat, kValueW, in.var, kOnOff);
        if (c)
            c->SetCallback(this, &CLumCfg::OnSerialInputs);
        m_onlineLocked.AddTail(c);
        cat.ShiftY(kRowToRow, kLeft);
    }
    // This row belongs to the second-generation list, so ShowMk2Ctrls shows or hides it apart from
    // the two rows above.
    m_mk2Ctrls.AddTail(Label(cat, "Aux power"));
    m_mk2Ctrls.AddTail(TaskCombo(cat, m_task, kValueW, m_task->AuxPower, kOnOff));
    EndGroup(cat);
}

void CLumCfg::AddGainSettingsCtrls()
{
    if (!m_task)
        return;
    CCtrlCat& cat = *GetCat("Gain Settings", CAT_HEADER, 0, 0);
    Heading(cat, "Set the absorption loss in dB/km");
    Label(cat, "Absorption");
    if (CESlider* s = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, m_task->m_ping.AbsorbGain), 70, 200, 1))
        s->SetupLabel(kUnitW, 1.0, 0, EUnits::NONE, "");
    cat.ShiftY(kRowToRow, kLeft);
    m_task->AddAbsorptionCalculatorCtrls(&cat);
    EndGroup(cat);
}

void CLumCfg::AddBeamSettingsCtrls()
{
    if (!m_task)
        return;
    CCtrlCat& cat = *GetCat("Beam Settings", CAT_HEADER, 0, 0);
    Heading(cat, "Set the beam spacing, start angle and end angle");
    m_spacingLabel = Label(cat, "Spacing");
    m_spacingCombo = TaskCombo(cat, m_task, kValueW, m_task->m_ping.bfType, kSpacing);
    if (m_spacingCombo)
        m_spacingCombo->SetCallback(this, &CLumCfg::ApplyBeamSpacing);
    cat.ShiftY(kRowToRow, kLeft);
    // Rows are made for all the slots, whatever the present sonar count, so a later change of
    // count needs no new controls. LayoutAngleRows deals with the slots in use.
    for (int k = 0; k < 2 * CTskLumaro::kHeads; ++k)
        AddAngleRow(cat, k);
    EndGroup(cat);
    Heading(cat, "Roll Compensation");
    m_rollLamp = TaskCtrls::Bind(&cat, m_task, kLampW, ECT_LED, m_task->RollCorrectionState);
    if (m_rollLamp)
        m_rollLamp->m_tip = "Roll Compensation Status";
    // The check box gives up the lamp's width, so the two together are as wide as a plain check
    // row.
    if (CECtrl* c = Captioned(TaskCtrls::Bind(&cat, m_task, kCheckW - kLampW, ECT_CHECK, m_task->RollCompensation),
                              "Enable Roll Compensation"))
        c->SetCallback(this, &CLumCfg::OnRollCompensation);
    EndGroup(cat);
}

void CLumCfg::AddAngleRow(CCtrlCat& cat, int k)
{
    // For k = 5 the slot is 5 / 2 = 2 and, as 5 is odd, the angle is that slot's end angle. The
    // handlers rely on the same order: 2 * slot is the start, 2 * slot + 1 the end.
    CTskPing& slot = m_task->m_pings[k / 2];
    float& angle = k % 2 ? slot.bfEndAng : slot.bfStartAng;
    // The aperture is centred on zero: 130 degrees gives a slider from -65 to 65. The limits are
    // those of the aperture at the time the row is made.
    const double half = slot.m_fullAperture / 2.0;
    m_angleLabels[k] = Label(cat, "Angle");
    m_angleSliders[k] = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, angle), -half, half, 1);
    if (CESlider* s = m_angleSliders[k]) {
        s->SetupLabel(kUnitW, 1.0, 1, EUnits::ANGLE, "");
        s->SetCallback(this, &CLumCfg::OnBeamAngleChanged);
        s->m_execOnRelease = 1;
        m_task->m_scrnCtrls.AddTail(s);
    }
    cat.ShiftY(kRowToRow, kLeft);
}

// Builds four rows but keeps only three of them in m_outLabels and m_outEdits. The format combo is
// left out because OnSurveyNetwork greys the others according to it, and it has to stay usable
// itself.
void CLumCfg::AddNetworkOutputCtrls(CCtrlCat& cat)
{
    Heading(cat, "Set up network data output");
    CEEdit* edits[3] = {};
    const struct {
        const char* label;
        int kind;
    } rows[] = {{"Hostname", 0}, {"Port", 1}, {"Format", 2}, {"Sample Rate", 3}};
    for (const auto& row : rows) {
        CECtrl* label = Label(cat, row.label);
        CECtrl* value = nullptr;
        switch (row.kind) {
        case 0: value = TaskCtrls::Bind(&cat, m_task, kValueW, ECT_EDIT, m_task->Hostname); break;
        case 1: value = TaskCtrls::Bind(&cat, m_task, kValueW, ECT_EDIT, m_task->Port); break;
        case 2: value = TaskCombo(cat, m_task, kValueW, m_task->OutType, kOutType); break;
        default: value = TaskCtrls::Bind(&cat, m_task, kValueW, ECT_EDIT, m_task->SampRate); break;
        }
        if (value)
            value->SetCallback(this, &CLumCfg::OnSurveyNetwork);
        if (row.kind != 2) {
            // Sample Rate is kind 3 but takes index 2, closing the gap left by Format.
            // OnSurveyNetwork counts on 0 and 1 being host and port and 2 the sample rate.
            const int n = row.kind == 3 ? 2 : row.kind;
            m_outLabels[n] = label;
            m_outEdits[n] = value;
            // The kinds that reach this point were all created as ECT_EDIT, which is what makes
            // the unchecked cast valid.
            edits[n] = static_cast<CEEdit*>(value);
        }
        cat.ShiftY(kRowToRow, kLeft);
    }
    // Links the three edits in a ring that passes over the format combo. For n = 0 the neighbours
    // are edits 2 and 1; for n = 2 they are 1 and 0. This needs a second loop because the
    // neighbours must exist first.
    for (int n = 0; n < 3; ++n)
        if (edits[n])
            edits[n]->SetLinks(edits[(n + 2) % 3], edits[(n + 1) % 3]);
    EndGroup(cat);
}

void CLumCfg::AddQ51Ctrls()
{
    // The controls are bound to fields and methods of the window named "Q51", so that window has
    // to exist before this page builds its controls. Otherwise the category is left out.
    auto* pt = dynamic_cast<CLumPT*>(COruWnd::GetWnd("Q51"));
    if (!m_task || !pt)
        return;
    CCtrlCat& cat = *GetCat("Q51 Control", CAT_HEADER, 0, 0);
    Heading(cat, "Select COM Port for Q51 unit");
    Label(cat, "COM Port");
    // Bound to the window's own port number, where 0 stands for no port. A choice goes straight to
    // that window's InitComPort and not through this page.
    if (auto* c = static_cast<CECombo*>(cat.InsCtrl(kValueW, ECT_COMBO, pt->m_portNum))) {
        c->AddValue("None", 0);
        // The table says which ports have a device; opening each would disturb whatever holds it.
        for (int n = 1; n <= kQ51Ports; ++n)
            if (CSerial::PortExists(n))
                c->AddValue(Oru::Format("COM%d", n), n);
        c->SetCallback(pt, &CLumPT::InitComPort);
    }
    EndGroup(cat);
    Heading(cat, "Set the required stepping angle for the survey");
    Label(cat, "Stepping Angle");
    if (CESlider* s = Slider(TaskCtrls::Bind(&cat, m_task, kValueW, ECT_SLIDER, m_task->TxStep), 0.5, 180, 0.5))
        s->SetupLabel(kUnitW, 1.0, 1, EUnits::ANGLE, "");
    EndGroup(cat);
    AddQ51Buttons(cat, pt);
}

void CLumCfg::AddQ51Buttons(CCtrlCat& cat, CLumPT* pt)
{
    Heading(cat, "Update motor control");
    // UpdateExt belongs to CTskLumVol, so the button is made only when the task is of that class.
    if (auto* vol = dynamic_cast<CTskLumVol*>(m_task))
        cat.InsBtn(kCheckW, "Update motor control", 0, vol, &CTskLumVol::UpdateExt);
    EndGroup(cat);
    Heading(cat, "Execute 360\u00B0 survey of an area of interest");
    cat.InsBtn(kCheckW, "Execute 360\u00B0 Survey", 0, this, &CLumCfg::OnQ51Survey);
    EndGroup(cat);
    const struct {
        const char* heading;
        const char* text;
        void (CLumPT::*fn)();
    } buttons[] = {
        {"Reset Q51 motors", "Reset", &CLumPT::Reset},
        {"Send STOP command to the Q51 unit", "STOP", &CLumPT::EStop},
    };
    // Both buttons call the "Q51" window directly; this page has no handler in between.
    for (const auto& b : buttons) {
        Heading(cat, b.heading);
        cat.InsBtn(kCheckW, b.text, 0, pt, b.fn);
        EndGroup(cat);
    }
}

void CLumCfg::OnQ51Survey()
{
    // The window is looked up again at each press instead of being kept from the time the button
    // was made, so a press after it has gone does nothing.
    auto* pt = dynamic_cast<CLumPT*>(COruWnd::GetWnd("Q51"));
    if (!pt || !m_task)
        return;
    // A survey already under way keeps its own step.
    if (!pt->MoverAlive()) {
        // The lock covers the copy of the step and is released before Sweep360 starts.
        CMutexLock lock(m_task->m_mainLock);
        pt->m_sweepStep = m_task->TxStep;
    }
    pt->Sweep360();
}

// Static, and given page and task, because both configuration pages call it. The look changes
// labels, fonts and gaps; the fields and the choices are the same on either page.
void CLumCfg::AddFilterCtrls(COruWnd& page, CTskLumaro* task, PageLook look)
{
    if (!task)
        return;
    const bool offline = look == PageLook::kOffline;
    CCtrlCat& cat = *page.GetCat("Filter Settings", CAT_HEADER, 0, 0);
    if (offline) {
        cat.topic = kFilterTopic;
        cat.ShiftY(0, kLeft);
    }
    for (int g = 0; g < kFilterGroups; ++g) {
        const FilterGroup& group = kFilters[g];
        Heading(cat, group.heading);
        if (!offline)
            Label(cat, group.label);
        else if (CEText* t = cat.InsText(kLabelW, std::string(" ") + group.label))
            t->m_style = CEStyle::s_scrn3;
        // Resolves the table's member pointer on this task, so the control is bound to the live
        // field.
        double& field = task->*group.field;
        if (!group.weights.empty()) {
            CECombo* c = TaskCombo(cat, task, kValueW, field, group.weights);
            if (c && offline)
                c->m_style.font = &Oru::largeF;
        } else if (CESlider* s = Slider(TaskCtrls::Bind(&cat, task, kValueW, ECT_SLIDER, field), 0, 1, 0.01)) {
            // The stored share runs from 0 to 1 and the label multiplies it by 100, so 0.25 reads
            // as 25.
            s->SetupLabel(offline ? kWideUnitW : kUnitW, 100.0, 0, EUnits::RATIO, "");
            s->m_text = group.label;
        }
        // Offline a fixed gap of 5 closes the group in place of the online page's EndGroup, which
        // keeps the groups closer together.
        if (offline) {
            cat.NewLn();
            cat.ShiftY(kCloseGap, kLeft);
        } else {
            EndGroup(cat);
        }
    }
}

void CLumCfg::AddDevelopmentRows()
{
    // Outside imaging mode these rows do not exist, so the members they set, such as
    // m_gainBoostWnd and m_gpiLamp, stay null.
    if (!m_task || Oru::oruMode != OruMode::kImaging)
        return;
    CCtrlCat& cat = *GetCat("Development", CAT_HEADER, 0, 0);
    CPing& p = m_task->m_ping;
    DevText(cat, "Tx Length");
    if (CECtrl* c = Captioned(TaskCombo(cat, m_task, kValueW, p.TxLength, kTxLength), "Tx Length"))
        c->SetCallback(static_cast<CTask*>(m_task), &CTask::CtrlChanged);
    cat.ShiftY(kRowToRow, kLeft);
    DevSlider(cat, "SW Gain", p.bfGain, 96, "dB", &CTask::CtrlChanged);
    // This row has a check box between its text and its slider, so it is put together from the two
    // halves that DevSlider normally joins.
    DevText(cat, "Spreading");
    TaskCtrls::Bind(&cat, m_task, kDevTextW, ECT_CHECK, m_task->Mk1Spreading);
    DevSliderHere(cat, "Spreading", p.SpreadGain, 500, "", &CTask::CtrlChanged);
    AddGainBoostRows(cat);
    AddShadingAndGpiRows(cat);
}

// With mk2 the text joins the second-generation list as well. A row's text and slider need the
// same flag, or ShowMk2Ctrls would leave half of the row standing.
void CLumCfg::DevText(CCtrlCat& cat, const char* text, bool mk2)
{
    CEText* t = cat.InsText(kDevTextW, text);
    if (t)
        t->m_style = CEStyle::s_scrn3;
    if (mk2)
        m_mk2Ctrls.AddTail(t);
}

// The slider of a development row that has its text already, and the row's end.
template <class T>
CESlider* CLumCfg::DevSliderHere(CCtrlCat& cat, const char* caption, T& var, double max, const char* suffix,
                                 void (CTask::*changed)(), bool mk2)
{
    // The text column and the slider share kValueW, so the slider takes what the text leaves. The
    // range starts at 0 and moves in whole steps.
    CESlider* s = Slider(TaskCtrls::Bind(&cat, m_task, kValueW - kDevTextW, ECT_SLIDER, var), 0, max, 1);
    if (s) {
        s->SetupLabel(kDevValueW, 1.0, 0, EUnits::NONE, suffix);
        s->m_text = caption;
        s->SetCallback(static_cast<CTask*>(m_task), changed);
        if (mk2)
            m_mk2Ctrls.AddTail(s);
    }
    cat.ShiftY(kRowToRow, kLeft);
    return s;
}

// The header only declares this template and DevSliderHere. Their bodies are here, so code in
// another source file cannot use them with a field type of its own.
template <class T>
CESlider* CLumCfg::DevSlider(CCtrlCat& cat, const char* text, T& var, double max, const char* suffix,
                             void (CTask::*changed)(), bool mk2, const char* caption)
{
    DevText(cat, text, mk2);
    // Without a caption the row's text names the slider too. The gain boost rows give one, since
    // "Start dB" alone would not say what it belongs to.
    return DevSliderHere(cat, caption ? caption : text, var, max, suffix, changed, mk2);
}

// Places the preview value below the row's text and the curve to the right of both, then goes on
// below the curve with the sliders. The cursor moves and height changes come in pairs and have to
// be edited together.
void CLumCfg::AddGainBoostRows(CCtrlCat& cat)
{
    DevText(cat, "Gain Boost", true);
    // Moves down for the preview value. The later shift by -kBoostDrop returns to the top of the
    // row, so that the curve starts level with the text.
    cat.ShiftY(kBoostDrop, kLeft);
    if (CECtrl* l = TaskCtrls::Bind(&cat, m_task, kDevTextW, ECT_LABEL, m_task->GainBoostPreviewA)) {
        l->m_suffix = "dB";
        l->m_decimals = 0;
        m_mk2Ctrls.AddTail(l);
    }
    cat.ShiftY(-kBoostDrop, kBoostCurveX);
    // The height applies to the controls inserted from here on, so it is set back to kRowH once
    // the curve is in. Without that the sliders below would be as tall as the curve.
    cat.SetCtrlY(kBoostCurveH);
    m_gainBoostWnd = OwnerDrawn(cat, kBoostCurveW, &CLumCfg::DrawGainBoost);
    cat.SetCtrlY(kRowH);
    cat.ShiftY(kBoostCurveH + 2, kLeft);
    const struct {
        const char* text;
        uint16_t& var;
    } ends[] = {{"Start dB", m_task->GainBoostStartL},
                {"LR End dB", m_task->GainBoostLRL},
                {"SR End dB", m_task->GainBoostSRL}};
    // The limit of 50 equals kBoostTop, the top of the drawn scale. A higher limit would need that
    // constant raised too, or DrawGainBoost would draw above its frame.
    for (const auto& e : ends)
        DevSlider(cat, e.text, e.var, 50, "dB", &CTask::PercentGainCtrlChanged, true, "Gain Boost");
    DevSlider(cat, "Gain Clamp", m_task->GainClamp, 150, "dB", &CTask::CtrlChanged, true);
    DevText(cat, "Rescale Curve", true);
    cat.SetCtrlY(kRescaleH);
    // The window is as wide as it is high: 64 pixels for 256 levels, four levels to a pixel in
    // both directions.
    m_rescaleWnd = OwnerDrawn(cat, kRescaleH, &CLumCfg::DrawRescaleCurve);
    cat.SetCtrlY(kRowH);
    cat.ShiftY(kRescaleH + 2, kLeft);
}

CEWnd* CLumCfg::OwnerDrawn(CCtrlCat& cat, int w, void (CLumCfg::*draw)(CEWnd*, CDC*, CRect&))
{
    // The catalogue makes no owner-drawn controls of its own: it takes this one and deletes it.
    auto* wnd = new CEWnd;
    cat.InsCtrl(w, wnd, 0);
    wnd->SetCallback(this, draw);
    m_mk2Ctrls.AddTail(wnd);
    return wnd;
}

void CLumCfg::AddShadingAndGpiRows(CCtrlCat& cat)
{
    CPing& p = m_task->m_ping;
    DevText(cat, "Shading", true);
    CECtrl* shading = TaskCombo(cat, m_task, kValueW - kDevTextW, p.Shading, kShading);
    m_mk2Ctrls.AddTail(Captioned(shading, "Shading"));
    cat.ShiftY(kRowToRow, kLeft);
    // The GPI controls are not put on the second-generation list, so they stay when ShowMk2Ctrls
    // hides the rows above.
    m_gpiLamp = TaskCtrls::Bind(&cat, m_task, kLampW, ECT_LED, m_task->GpiState);
    cat.InsText(kGpiTextW, "GPI Status");
    cat.InsText(kUnitW, "Sonar");
    if (CECtrl* c = TaskCombo(cat, m_task, kGpiComboW, m_task->GpiIndex, kGpiSonar))
        c->SetCallback(m_task, &CTskLumaro::OnGPISonarChanged);
    cat.InsText(kGpiIdTextW, "ID");
    TaskCtrls::Bind(&cat, m_task, kGpiIdW, ECT_LABEL, m_task->GpiSonarId);
    cat.InsBtn(kUnitW, "Test", 0, m_task, &CTskLumaro::OnGPIStatusTest);
    EndGroup(cat);
}

void CLumCfg::AddDistanceMarkerCtrls()
{
    if (!m_task)
        return;
    CCtrlCat& cat = *GetCat("Distance Marker", CAT_HEADER, 0, 0);
    Heading(cat, "Configure the Distance Marker");
    if (CECtrl* c = Captioned(TaskCtrls::Bind(&cat, m_task, kWideCheckW, ECT_CHECK, m_task->m_distMkrs),
                              "Enable Distance Marker"))
        c->SetCallback(static_cast<CTask*>(m_task), &CTask::OnEnableDistMarkers);
    cat.ShiftY(kRowToRow, kLeft);
    // The task refreshes the set point's second value when a marker record comes.
    m_setPointBtn =
        MarkerRow(cat, "Set Point", m_task->m_mkr2, kSetPointColour, &CLumCfg::OnSetPointColour, &m_task->m_mkrCtrl);
    m_distMkrBtn = MarkerRow(cat, "Distance Marker", m_task->m_mkr1, kDistanceMarkerColour,
                             &CLumCfg::OnDistanceMarkerColour, nullptr);
    Captioned(TaskCtrls::Bind(&cat, m_task, kWideCheckW, ECT_CHECK, m_task->DistanceMkrSensor),
              "Distance Range From Sensor");
    cat.ShiftY(kRowToRow, kLeft);
    Label(cat, "Marker Width", kMarkerWidthLabelW);
    if (CECtrl* e = TaskCtrls::Bind(&cat, m_task, kMarkerWidthEditW, ECT_EDIT, m_task->m_mkrScale)) {
        e->SetRange(0, 10);
        e->m_unit = EUnits::LENGTH;
        e->m_decimals = 2;
    }
    cat.InsCtrl(kUnitW, ECT_LABEL, m_lengthUnit);
    EndGroup(cat);
}

// Returns the colour button, which the page keeps for its colour handler. The y value's control
// goes out through second, for a caller that has to refresh it.
CECtrl* CLumCfg::MarkerRow(CCtrlCat& cat, const char* text, CV3& at, int brush, void (CLumCfg::*pick)(),
                           CECtrl** second)
{
    Label(cat, text);
    CECtrl* swatch = ColourButton(cat, brush, pick);
    CECtrl* value = nullptr;
    // The labels are bound to the marker's own coordinates through these pointers, so at has to
    // outlive the controls. After the loop value holds the control for y, the last one made.
    for (double* v : {&at.x, &at.y}) {
        value = TaskCtrls::Bind(&cat, m_task, kMarkerValueW, ECT_LABEL, *v);
        if (value) {
            value->m_unit = EUnits::LENGTH;
            value->m_decimals = 2;
        }
    }
    if (second)
        *second = value;
    cat.ShiftY(kRowToRow, kLeft);
    return swatch;
}

CECtrl* CLumCfg::ColourButton(CCtrlCat& cat, int brush, void (CLumCfg::*pick)())
{
    CEBtn* b = cat.InsBtn(kSwatchW, "", 0, this, pick);
    if (b) {
        b->m_style = CEStyle::s_scrn3;
        // The style was copied into the button just before, so this changes the one button and not
        // the shared s_scrn3. The button points at the page's brush, so it takes on the colour
        // when that brush is remade.
        b->m_style.brush = &m_brushes[brush];
        b->m_tip = "Click to set colour";
    }
    return b;
}

// ---- handlers ----

void CLumCfg::ApplySoundVelocity()
{
    if (!m_task || !m_task->m_spdSnd)
        return;
    // Snapping comes first because SetPingVelocity reads the fixed velocity back and would
    // otherwise send the value from before the correction. Second-generation heads are not held to
    // the grid.
    if (m_task->m_ping.bfType == kFixedSpacing && !CTask::IsMk2Platform(uint16_t(m_task->HeadType[0])))
        SnapFixedVelocity();
    if (!m_online)
        SetPingVelocity();
    // Told last, so that the sound velocity object finds the snapped value in place.
    m_task->m_spdSnd->CtrlChanged();
}

void CLumCfg::SnapFixedVelocity()
{
    CSpdSnd* sos = m_task->m_spdSnd;
    double v = 0.0;
    {
        CMutexLock lock(sos->m_lock);
        v = sos->m_sosManual;
    }
    // Rounds to the nearest grid velocity. For 1500 the sum is 31.25 + 0.5, the floor is 31 and
    // the result is 1400 + 31 * 3.2 = 1499.2.
    double snapped = kSosMin + kSosStep * std::floor((v - kSosMin) / kSosStep + 0.5);
    // The edit's limits may have come from the head through UpdateSoundVelocityRange, so they are
    // applied after the rounding.
    if (m_fixedVelEdit && m_fixedVelEdit->m_rangeOn)
        snapped = std::clamp(snapped, m_fixedVelEdit->m_min, m_fixedVelEdit->m_max);
    // The grid's own values come back from the sum a rounding away from themselves.
    if (std::fabs(snapped - v) < 1e-6)
        return;
    {
        CMutexLock lock(sos->m_lock);
        sos->m_sosManual = snapped;
    }
    // The edit still shows what was typed. The refresh and the note to the operator come after the
    // lock is released.
    UpdateCtrls();
    Oru::Alarm(Kel4Alarm::kGeneral, AlarmState::kNote, "Fixed velocity modified from %1.1lf to %1.1lf for Lumaro", v,
               snapped);
}

void CLumCfg::SetPingVelocity()
{
    CSpdSnd* sos = m_task->m_spdSnd;
    // Copies both fields under the sound velocity lock and lets it go before m_mainLock is taken
    // below, so this method never holds the two locks together.
    int manual = 0;
    double fixed = 0.0;
    {
        CMutexLock lock(sos->m_lock);
        manual = sos->m_useManual;
        fixed = sos->m_sosManual;
    }
    // The measured velocity is asked for only when the manual one is off, and with neither lock
    // held by this method.
    const double live = manual ? fixed : sos->GetXd(0.0);
    const int type = m_task->HeadType[0];
    CMutexLock lock(m_task->m_mainLock);
    CPing& p = m_task->m_ping;
    // The flag tells where the velocity comes from: 0 fixed, 1 measured by the head, 2 measured
    // externally. A head type in neither list leaves the flag as it was, while the velocity below
    // is still updated.
    if (manual)
        p.PingFlags = 0;
    else if (OneOf(type, kOwnSosPingTypes))
        p.PingFlags = 1;
    else if (OneOf(type, kExternalSosPingTypes))
        p.PingFlags = 2;
    p.SosAtXd = float(live);
}

void CLumCfg::UpdateSoundVelocityRange()
{
    if (!m_task || !m_task->m_spdSnd)
        return;
    double min = kSosMin, max = kSosMax;
    const bool fixed = m_task->m_ping.bfType == kFixedSpacing;
    // SelectedId counts sonars from 1. With no sonar the id is 0 and the default range stands.
    const int id = m_task->NPings >= 1 ? m_task->SelectedId(1) : 0;
    if (id && fixed) {
        // The limits pass as whole tenths: 14000 and 15888. The upper one is rounded because
        // 1588.8 has no exact binary form, and plain truncation could lose a tenth.
        short lo = short(kSosMin * 10), hi = short(std::lround(kSosMax * 10));
        // lo and hi go in already holding the defaults, so a limit the call does not write keeps
        // its default.
        LUMX_GetSpeedOfSound(uint16_t(id), nullptr, &lo, &hi);
        min = lo / 10.0;
        max = hi / 10.0;
        m_task->m_spdSnd->SetMinMax(min, max);
    }
    const int type = m_task->HeadType[0];
    if (m_selVelHeading) {
        if (OneOf(type, kOwnSosTypes))
            m_selVelHeading->m_text = "Use fixed or Lumaro's measured sound velocity";
        else if (OneOf(type, kExternalSosTypes))
            m_selVelHeading->m_text = "Use fixed or externally measured sound velocity";
        Refresh(m_selVelHeading);
    }
    auto speed = [](double v) { return EUnits::Get(EUnits::SPEED, v, "%0.1lf", 1); };
    if (m_fixedVelHeading) {
        // The condition for naming steps matches the one in ApplySoundVelocity for snapping.
        // Change both together, or the heading will promise a grid that is not applied.
        m_fixedVelHeading->m_text =
            fixed && !CTask::IsMk2Platform(uint16_t(type))
                ? Oru::Format("Fixed velocity in steps of %s between %s and %s", speed(kSosStep).c_str(),
                              speed(min).c_str(), speed(max).c_str())
                : Oru::Format("Fixed velocity between %s and %s", speed(min).c_str(), speed(max).c_str());
        Refresh(m_fixedVelHeading);
    }
    if (m_fixedVelEdit) {
        m_fixedVelEdit->SetRange(min, max);
        Refresh(m_fixedVelEdit);
    }
}

void CLumCfg::OnDataRateChanged()
{
    if (!m_task)
        return;
    // The edit has already stored the new rate in the field, so the last accepted one is known
    // only from m_pingRateCopy. An unchanged rate ends here and asks nothing.
    const double rate = m_task->m_ping.PingRateDesired;
    if (rate == m_pingRateCopy)
        return;
    if (Oru::MsgBox(MB_MODAL | MB_YESNO_BTN | MB_ICON_WARNING, "WARNING: Changing the sonar data rate.\nContinue?") ==
        MB_ANSWER_NO) {
        // Only an explicit no puts the old rate back; any other answer goes on to SetPingRate.
        CMutexLock lock(m_task->m_mainLock);
        m_task->m_ping.PingRateDesired = m_pingRateCopy;
    } else {
        SetPingRate(rate);
    }
    // Needed after either answer: a declined rate has been put back in the field while the edit
    // still shows the typed one.
    COruWnd::UpdateAllWnds();
}

void CLumCfg::SetPingRate(double rate)
{
    // A rate of 0 would ask for an endless delay between pings.
    if (!m_task || !(rate > 0.0))
        return;
    {
        CMutexLock lock(m_task->m_mainLock);
        // The delay is in milliseconds: 20 Hz gives 50. The test above is written as !(rate > 0.0)
        // so that it turns away a NaN as well as zero and negative rates.
        m_task->m_ping.PingDelay = float(1000.0 / rate);
        m_pingDelayCopy = m_task->m_ping.PingDelay;
    }
    m_pingRateCopy = rate;
    // The message carries whole milliseconds rounded to the nearest: 30 Hz gives a delay of 33.33
    // and sends 33.
    const intptr_t ms = intptr_t(std::floor(m_pingDelayCopy + 0.5));
    COruWnd::InfoMsg(ORUMSG_PING_RATE, IntPayload(int(ms)));
}

void CLumCfg::OnSerialInputs()
{
    if (ProfilingOrQ51(Oru::oruMode))
        return;
    // "Sensors" serves both kinds of input, so it goes only when both switches are off. The hub's
    // two windows and the serial two follow their own switch.
    const struct {
        const char* name;
        int show;
    } windows[] = {{"Hubs", m_addHub},
                   {"Hub Setup", m_addHub},
                   {"Serial Setup", m_addSerial},
                   {"Sonar Ports", m_addSerial},
                   {"Sensors", m_addHub || m_addSerial}};
    for (const auto& w : windows)
        COruWnd::ShowOruWnd(w.name, w.show ? 1 : 0);
    COruWnd::UpdateAllWnds();
}

void CLumCfg::OnSurveyNetwork()
{
    if (!m_task)
        return;
    const int type = m_task->OutType;
    // Every real format needs a host and a port, but the sample rate applies only to "R Theta" and
    // "RI Theta". With "Varnoch", type 3, the sample rate row is greyed.
    const bool hostAndPort = type >= 1 && type <= 3;
    const bool sampleRate = type == 1 || type == 2;
    for (int n = 0; n < 3; ++n) {
        const bool on = n < 2 ? hostAndPort : sampleRate;
        Enable(m_outLabels[n], on);
        Enable(m_outEdits[n], on);
    }
    m_task->SetSurveyNetwork();
    // The hub window is optional. The cast gives null when there is none or it is of another
    // class, and the update is then skipped.
    if (auto* hub = dynamic_cast<CSerComm*>(m_hubWnd))
        hub->UpdateSurveyNetwork(type);
}

void CLumCfg::ApplyBeamSpacing()
{
    if (!m_task)
        return;
    const bool fixed = m_task->m_ping.bfType == kFixedSpacing;
    // Bounded by kHeads as well as by NPings, so the count cannot run past the arrays of slots and
    // controls.
    for (int n = 0; n < m_task->NPings && n < CTskLumaro::kHeads; ++n) {
        CTskPing& slot = m_task->m_pings[n];
        if (fixed) {
            CMutexLock lock(m_task->m_mainLock);
            // The fixed spacing uses the whole aperture: 120 degrees gives -60 to 60. This
            // overwrites the operator's angles, and choosing another spacing later does not bring
            // them back.
            slot.bfStartAng = -slot.m_fullAperture / 2;
            slot.bfEndAng = slot.m_fullAperture / 2;
        }
        for (int k = 2 * n; k < 2 * n + 2; ++k) {
            Enable(m_angleLabels[k], !fixed);
            Enable(m_angleSliders[k], !fixed);
        }
    }
    m_task->GetBearingTable(false);
    if (!m_online)
        RefreshDigitisation();
    // Has to run before ApplySoundVelocity, whose snapping clamps to the limits this call sets on
    // the edit.
    UpdateSoundVelocityRange();
    if (fixed)
        ApplySoundVelocity();
    UpdateForeAft(m_task);
}

void CLumCfg::OnBeamAngleChanged()
{
    if (!m_task)
        return;
    for (int n = 0; n < m_task->NPings && n < CTskLumaro::kHeads; ++n) {
        CTskPing& slot = m_task->m_pings[n];
        // Equal start and end angles would leave a sector of no width, so the slot goes back to
        // its full aperture. Slots with differing angles are left alone.
        if (slot.bfEndAng != slot.bfStartAng)
            continue;
        {
            CMutexLock lock(m_task->m_mainLock);
            slot.bfStartAng = -slot.m_fullAperture / 2;
            slot.bfEndAng = slot.m_fullAperture / 2;
            slot.CheckFullApertureDegrees(m_task->RollCompensation);
        }
        // The angles were changed behind the sliders, so both are redrawn to show them.
        Refresh(m_angleSliders[2 * n]);
        Refresh(m_angleSliders[2 * n + 1]);
    }
    m_task->GetBearingTable(true);
    // The gates and the drawing flags are renewed here only offline, and only in the profiling and
    // Q51 modes.
    if (m_online || !ProfilingOrQ51(Oru::oruMode))
        return;
    RegenerateGates();
    SyncViewDrawFlags();
}

void CLumCfg::OnRollCompensation()
{
    if (!m_task)
        return;
    const bool on = m_task->RollCompensation != 0;
    // Remembered before the slider is greyed below, so that switching off can return to it.
    if (on)
        m_savedGateTilt = m_task->GateTilt;
    // Covers all the slots and not just those in use. n counts from 1 because GetBearingTable
    // does, hence n - 1 for the slot, and the lock is released before that call.
    for (int n = 1; n <= CTskLumaro::kHeads; ++n) {
        {
            CMutexLock lock(m_task->m_mainLock);
            m_task->m_pings[n - 1].CheckFullApertureDegrees(m_task->RollCompensation);
        }
        m_task->GetBearingTable(n, true);
    }
    // Two conditions hold these controls: roll compensation and a running replay. Testing both
    // keeps the end of one from freeing them while the other lasts. The gate tilt below depends on
    // roll compensation alone.
    Enable(m_spacingCombo, !on && !m_playing);
    for (CESlider* s : m_angleSliders)
        Enable(s, !on && !m_playing);
    Enable(m_gateTiltSlider, !on);
    {
        CMutexLock lock(m_task->m_mainLock);
        if (!on)
            m_task->GateTilt = m_savedGateTilt;
        // The heads correct their own data for roll only while the page asks for it.
        m_task->ActiveRollCorrection = m_task->RollCompensation;
        m_task->RollCorrectionState = on ? kRollOn : kRollOff;
    }
    UpdateCtrls();
}

void CLumCfg::UpdateRollLamp()
{
    Refresh(m_rollLamp);
}

// ---- owner-drawn curves ----

void CLumCfg::DrawRescaleCurve(CEWnd*, CDC* dc, CRect& rect)
{
    const CPoint o = CurveFrame(dc, rect);
    if (!m_task)
        return;
    // Levels per pixel as a whole number: a width of 64 gives 4. The inner max avoids a division
    // by zero on an empty rectangle. The outer one keeps the step at 1 when the window is wider
    // than 256, since 256 / 300 is 0 and i is divided by it.
    const int xs = std::max(1, kCurvePoints / std::max(1, rect.Width()));
    const int ys = std::max(1, kCurvePoints / std::max(1, rect.Height()));
    dc->SelectObject(&Oru::lightL);
    for (int i = 0; i < kCurvePoints; ++i) {
        // Screen y grows downwards, so the level is turned over: with 4 levels to a pixel, 255
        // lands on the top row and 0 on row 63.
        const CPoint p(o.x + i / xs, o.y + (kCurvePoints - 1 - m_task->RescaleCurve[i]) / ys);
        if (i == 0)
            dc->MoveTo(p);
        else
            dc->LineTo(p);
    }
}

void CLumCfg::DrawGainBoost(CEWnd*, CDC* dc, CRect& rect)
{
    const CPoint o = CurveFrame(dc, rect);
    if (!m_task)
        return;
    const int xs = std::max(1, kBoostSpan / std::max(1, rect.Width()));
    const int ys = std::max(1, kBoostTop / std::max(1, rect.Height()));
    // Turns a percentage and a dB level into a point with 50 dB at the top. In a window 101 by 50
    // both steps are 1, so 100 % at 20 dB lies 100 right and 30 down from the origin.
    auto at = [&](int x, int level) { return CPoint(o.x + x / xs, o.y + (kBoostTop - level) / ys); };
    const CPoint start = at(0, m_task->GainBoostStartL);
    dc->SelectObject(&Oru::lightL);
    // Both lines leave from the one start level, which is why there is a single start setting and
    // two end settings.
    for (int end : {int(m_task->GainBoostLRL), int(m_task->GainBoostSRL)}) {
        dc->MoveTo(start);
        dc->LineTo(at(kBoostSpan - 1, end));
    }
    dc->SelectObject(&Oru::redL);
    dc->MoveTo(start);
    dc->LineTo(at(kBoostSpan - 1, m_task->GainBoostPreviewB));
    // A vertical mark at the present percentage, on the same horizontal scale as the lines it
    // crosses.
    const int x = o.x + m_task->m_ping.PercentGain / xs;
    dc->MoveTo(CPoint(x, o.y + kBoostTop / ys));
    dc->LineTo(CPoint(x, o.y));
}

// Shared by both curves. It leaves the grey pen selected, so the callers choose their own pen
// before drawing, and it returns the corner from which they measure.
CPoint CLumCfg::CurveFrame(CDC* dc, const CRect& rect)
{
    dc->FillRect(rect, &Oru::backB);
    dc->SelectObject(&Oru::greyL);
    dc->MoveTo(CPoint(rect.left, rect.top));
    // The right and bottom of a rectangle lie just outside it, so the frame is drawn one pixel in
    // to stay visible.
    dc->LineTo(CPoint(rect.right - 1, rect.top));
    dc->LineTo(CPoint(rect.right - 1, rect.bottom - 1));
    dc->LineTo(CPoint(rect.left, rect.bottom - 1));
    dc->LineTo(CPoint(rect.left, rect.top));
    return rect.TopLeft();
}
