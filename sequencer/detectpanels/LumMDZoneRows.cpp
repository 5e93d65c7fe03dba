// CLumMDPanels' zone and alarm rows: the exclusion zone, the warning areas, the second zone and the alarm port.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <algorithm>
#include <string>

#include "core/base/OruReport.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "platform/sys/SerialPort.h"
#include "sequencer/detect/LumMDProximityAlarm.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"

using namespace LumMDRows;

namespace {

constexpr int kHeadingHeight = 14, kRowHeight = 20;
// A heading's switch sits beside it: one row down, in from the left.
constexpr int kSwitchShiftY = 16, kSwitchX = 10;
// The alarm switch lines up with its lamp.
constexpr int kAlarmShiftY = -3, kAlarmX = -1;
// Separates the two x,y pairs of a corner row, so that left and right corners read as two groups.
constexpr int kSeparatorWidth = 7;
constexpr int kGateLabelWidth = 116;
constexpr int kProximityEditWidth = 40, kUnitLabelWidth = 28;
constexpr int kPortLabelWidth = 105, kPortComboWidth = 210, kAlarmSwitchWidth = 247;
// Corner fields accept -100 to 100 on either axis, while the proximity distance runs from 0 to 100
// because it is a distance and has no sign.
constexpr double kCornerLimit = 100.0, kProximityLimit = 100.0;
// The highest COM number the port list offers.
constexpr int kLastComPort = 128;
// Each rate serves as both the value stored in the alarm and, through std::to_string, the text of
// its entry in the list.
constexpr int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};

// The task's corners, in the order it keeps them.
constexpr int kNearLeft = 0, kFarRight = 1, kNearRight = 2, kFarLeft = 3;

// "Downstream Detection Behaviour": the gated noise area first, although it is value 1.
struct DownstreamChoice {
    // The value is what lands in the task's m_iDownstreamMode. The position in the table sets just
    // the order of the list, so entries can be moved without changing what a stored mode means.
    const char* text;
    int value;
};
constexpr DownstreamChoice kDownstreamChoices[] = {{"Exclude Gated Noise Area", 1},
                                                   {"Exclude Downstream Detection", 0}};

// Starts at the left edge of a row and inserts the text at the lower heading height. The normal
// row height is put back afterwards even when no text control was made, so that controls added
// next don't inherit the 14.
void Heading(CCtrlCat* cat, int width, const char* text, const char* tip = nullptr)
{
    cat->SetX(kRowX);
    cat->SetCtrlY(kHeadingHeight);
    if (CEText* t = cat->InsText(width, text)) {
        t->m_style = CEStyle::s_scrn6;
        if (tip)
            t->m_tip = tip;
    }
    cat->SetCtrlY(kRowHeight);
}

// Inserts a check box on value, which is passed by reference because the click handlers take no
// argument and read the new state from that same variable. Returns null when no control was made,
// so callers add font and callback inside an if.
CECtrl* Switch(CCtrlCat* cat, int width, int& value, const char* caption, const char* tip)
{
    CECtrl* check = cat->InsCtrl(width, ECT_CHECK, value);
    if (!check)
        return nullptr;
    check->m_text = caption;
    check->m_tip = tip;
    return check;
}

// The button shows its colour through a pointer to swatch, not a copy, so the brush must outlive
// the button. The callers here pass brushes held in the task's m_zoneBrushes.
CEBtn* ColourButton(CCtrlCat* cat, int width, CLumMDPanels* panels, void (CLumMDPanels::*onClick)(), CBrush& swatch)
{
    CEBtn* b = cat->InsBtn(width, "", 0, panels, onClick);
    if (!b)
        return nullptr;
    b->m_tip = "Click to set colour";
    b->m_style.brush = &swatch;
    return b;
}

// A zone's two rows of corner fields, far then near; each zone's rows are a table.
struct CZoneCornerRows {
    // Pointer to a four-corner array member of CTask. It names which zone to edit without needing
    // a task, so the tables can be constants and the task is supplied when the rows are built.
    CV3 (CTask::*corners)[4];
    int labelWidth; // 0: the panels' label width
    const char* farLabel;
    const char* farTip;
    const char* nearLabel;
    const char* nearTip;
    void (CLumMDPanels::*onChange)();

    // Declared here and defined below, because the struct is still incomplete at this point and
    // can't hold initialised constants of its own type.
    static const CZoneCornerRows kGate, kCollisionAlert, kExclZone2;
};

const CZoneCornerRows CZoneCornerRows::kGate = {&CTask::m_vGate,
                                                kGateLabelWidth,
                                                "Far Left:Right (x,y) m",
                                                "Farthest/Top \nLeft and Right Hand Corners \nof Gate in m",
                                                "Near L:R (x,y)",
                                                "Closest/Bottom \nLeft and Right Hand Corners \nof Gate in m",
                                                &CLumMDPanels::OnGateChange};
const CZoneCornerRows CZoneCornerRows::kCollisionAlert = {
    &CTask::m_vCollisionAlert,
    0,
    "3) Far L:R (x,y) m",
    "Farthest/Top \nLeft and Right Hand Corners \nof Collision Alert Zone in m",
    "3) Nr L:R (x,y)",
    "\nClosest/Bottom \nLeft and Right Hand Corners \nof Gate in m",
    &CLumMDPanels::OnCollisionAlertZoneChanged};
const CZoneCornerRows CZoneCornerRows::kExclZone2 = {
    &CTask::m_vExclZone2,
    0,
    "2) Far L:R (x,y) m",
    "Farthest/Top \nLeft and Right Hand Corners \nof Exclusion Zone 2 in m",
    "2) Nr L:R (x,y)",
    "Closest/Bottom \nLeft and Right Hand Corners \nof Gate in m",
    &CLumMDPanels::OnExclZone2Change};

} // namespace

// ---- row steps ----

namespace {

// Makes one coordinate field, limited to -100 to 100, that edits value in place and calls onChange
// on the panels. Returns null if there is no field; AddCornerRows stores that null so the
// positions of the other controls stay the same.
CECtrl* AddCornerField(CLumMDPanels& panels, CCtrlCat* cat, double& value, void (CLumMDPanels::*onChange)())
{
    CECtrl* field = SetupEdit(cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kCornerWidth], ECT_EDIT, value),
                              -kCornerLimit, kCornerLimit, EUnits::LENGTH, kDecimals, true);
    if (!field)
        return nullptr;
    field->SetCallback(&panels, onChange);
    return field;
}

// A zone's corner rows; keep, when given, takes the rows' twelve controls.
void AddCornerRows(CLumMDPanels& panels, CCtrlCat* cat, const CZoneCornerRows& rows, CECtrl** keep)
{
    // Applying the member pointer to the task gives the zone's own array, so the fields below work
    // on the task's corners and not on a copy. The task must exist; the builders that call this
    // check it first.
    CV3* corners = panels.m_md->m_pTask->*rows.corners;
    // The gate's table asks for 116; the other two hold 0 and so get the panels' common label
    // width.
    const int labelWidth = rows.labelWidth ? rows.labelWidth : panels.m_panelWidths[CLumMDPanels::kLabelWidth];
    const struct {
        const char* label;
        const char* tip;
        // Indexes into the task's corner array, needed because its order isn't the order on
        // screen. The far row edits corners 3 and 1, the near row corners 0 and 2, so left stands
        // before right in both.
        int left, right;
    } lines[2] = {{rows.farLabel, rows.farTip, kFarLeft, kFarRight},
                  {rows.nearLabel, rows.nearTip, kNearLeft, kNearRight}};
    // Six controls per row (label, x, y, separator, x, y) times two rows makes the twelve entries.
    // Adding a control to a row means raising kExclZone2Ctrls too, or this array and the caller's
    // overflow.
    CECtrl* made[CLumMDPanels::kExclZone2Ctrls];
    int n = 0;
    cat->SetX(kRowX);
    for (int i = 0; i < 2; ++i) {
        if (i)
            NewRow(cat);
        made[n++] = ScreenLabel(cat, labelWidth, lines[i].label, lines[i].tip);
        made[n++] = AddCornerField(panels, cat, corners[lines[i].left].x, rows.onChange);
        made[n++] = AddCornerField(panels, cat, corners[lines[i].left].y, rows.onChange);
        CEText* sep = cat->InsText(kSeparatorWidth, ":");
        if (sep)
            sep->m_style = CEStyle::s_scrn1;
        made[n++] = sep;
        made[n++] = AddCornerField(panels, cat, corners[lines[i].right].x, rows.onChange);
        made[n++] = AddCornerField(panels, cat, corners[lines[i].right].y, rows.onChange);
    }
    // Entries that could not be made are copied as null, so whoever uses the kept array has to
    // test each one.
    if (keep)
        std::copy(made, made + n, keep);
}

// The "COM Port" combo box of the alarm. Only ports that exist are offered, asked of the COM table: opening a
// device to see whether it is there moves its RTS line, which is what lights the alarm's lamp or sounds its
// sounder.
void AddAlarmPortCombo(CLumMDPanels& panels, CCtrlCat* cat)
{
    // The entry values are the port numbers themselves: choosing COM3 stores 3 in PA_CommID, and 0
    // stands for "Off".
    auto* port = static_cast<CECombo*>(cat->InsCtrl(kPortComboWidth, ECT_COMBO, panels.m_md->m_pProxAlarm->PA_CommID));
    if (!port)
        return;
    port->m_style.font = &Oru::largeF;
    port->AddValue("Off", 0);
    for (int n = 1; n <= kLastComPort; ++n)
        if (CSerial::PortExists(n))
            port->AddValue(Oru::Format("COM%d", n), n);
    // With "Off" alone there is nothing to change to.
    if (port->GetCount() > 1)
        port->SetCallback(panels.m_md->m_pProxAlarm.get(), &CLumMDProximityCommPortAlarm::ReopenPort);
}

} // namespace

// ---- builders ----

void CLumMDPanels::AddTELGateControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    // The engine keeps the downstream zone's corner rows: their window tells it when it goes.
    if (cat->wnd)
        cat->wnd->AttachWnd(this);
    // The order of these calls is the order on screen. The risk area's builder ends in the middle
    // of a row, hence the NewRow after it; the other three finish their last row themselves.
    AddExclusionZoneGateControls(cat);
    AddCollisionRiskWarningAreaControls(cat);
    NewRow(cat);
    AddCollisionAlertZoneControls(cat);
    AddExclusionZoneGateNoiseControls(cat);
    // Called by hand because no choice has been made yet: it enables or greys the corner rows to
    // match the stored mode. It has to follow the noise controls, which fill m_exclZone2Ctrls.
    OnBnEnableDrawExclZone2();
}

// Holds the switch and colour button for the zone whose corners AddExclusionZoneGateControls
// edits. It begins with a new row but doesn't end its last one, so whatever follows must start its
// own.
void CLumMDPanels::AddSideViewGateHeadings(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    NewRow(cat);
    Heading(cat, m_panelWidths[kFullWidth], "Do not perform Target Detection in this area:");
    NewRow(cat);
    // Leaves exactly the lamp's width free, so that switch and colour button together fill the
    // full row. The other zone builders split their rows the same way.
    const int switchWidth = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth];
    if (CECtrl* use =
            Switch(cat, switchWidth, m_md->m_pTask->m_bUseExclZone, "Use Exclusion Zone", "Specify gate region")) {
        use->m_style.font = &Oru::largeF;
        use->SetCallback(this, &CLumMDPanels::OnBnEnableDrawExclusionZone);
    }
    ColourButton(cat, m_panelWidths[kLampWidth], this, &CLumMDPanels::OnBnGateColourChange,
                 m_md->m_pTask->m_zoneBrushes[kGateBrush]);
}

void CLumMDPanels::AddExclusionZoneGateControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    AddCornerRows(*this, cat, CZoneCornerRows::kGate, nullptr);
    NewRow(cat);
}

void CLumMDPanels::AddCollisionRiskWarningAreaControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    Heading(cat, m_panelWidths[kFullWidth], "Collision Risk Alarm: within x metres of Exclusion Zone (EZ):");
    NewRow(cat);
    const int switchWidth = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth];
    if (CECtrl* use = Switch(cat, switchWidth, m_md->m_pTask->m_bUseCollisionRisk, "Use Collision Risk Warning Area",
                             "Collision Risk Alarm when \nmammal detected within x metres: \ntrigger data "
                             "collection; \ncan only be activated when \nExclusion Zone is used")) {
        use->m_style = CEStyle::s_scrn3;
        use->SetCallback(this, &CLumMDPanels::OnBnEnableCollisionRisk);
    }
    ColourButton(cat, m_panelWidths[kLampWidth], this, &CLumMDPanels::OnBnProximityAreaColourChange,
                 m_md->m_pTask->m_zoneBrushes[kProximityBrush]);
    NewRow(cat);
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "Proximity to EZ", nullptr);
    // The distance is edited in m_md->ProximityDist, whereas the switch and colour above belong to
    // the task.
    if (CECtrl* dist = SetupEdit(cat->InsCtrl(kProximityEditWidth, ECT_EDIT, m_md->ProximityDist), 0.0, kProximityLimit,
                                 EUnits::LENGTH, kDecimals, false))
        dist->SetCallback(this, &CLumMDPanels::OnProximityDistChange);
    if (CECtrl* unit = cat->InsCtrl(kUnitLabelWidth, ECT_LABEL, m_md->m_sUnits))
        unit->m_style = CEStyle::s_scrn3;
}

void CLumMDPanels::AddCollisionAlertZoneControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    Heading(cat, m_panelWidths[kFullWidth], "Early Warning / Collision Alert Zone:");
    cat->ShiftY(kSwitchShiftY, kSwitchX);
    const int switchWidth = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth];
    if (CECtrl* use = Switch(cat, switchWidth, m_md->m_pTask->m_bUseCollisionAlert, "Use Collision Alert Zone",
                             "Specify Collision Alert Zone; \ncan only be activated when \nExclusion Zone is used")) {
        use->m_style.font = &Oru::largeF;
        use->SetCallback(this, &CLumMDPanels::OnBnEnableCollisionAlert);
    }
    ColourButton(cat, m_panelWidths[kLampWidth], this, &CLumMDPanels::OnBnCollisionAlertColourChange,
                 m_md->m_pTask->m_zoneBrushes[kCollisionAlertBrush]);
    NewRow(cat);
    AddCornerRows(*this, cat, CZoneCornerRows::kCollisionAlert, nullptr);
    NewRow(cat);
}

void CLumMDPanels::AddExclusionZoneGateNoiseControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    Heading(cat, m_panelWidths[kFullWidth],
            "Downstream Detection Behaviour:", "Can only be activated \nwhen Exclusion Zone is used");
    cat->ShiftY(kSwitchShiftY, kSwitchX);
    const int comboWidth = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth];
    // The combo takes the place of a check box: its value is the mode, and any value other than 0
    // turns the second zone's corner rows on.
    if (auto* mode = static_cast<CECombo*>(cat->InsCtrl(comboWidth, ECT_COMBO, m_md->m_pTask->m_iDownstreamMode))) {
        mode->m_style.font = &Oru::largeF;
        mode->m_style.format = kCentredFormat;
        for (const DownstreamChoice& c : kDownstreamChoices)
            mode->AddValue(c.text, c.value);
        mode->SetCallback(this, &CLumMDPanels::OnBnEnableDrawExclZone2);
    }
    ColourButton(cat, m_panelWidths[kLampWidth], this, &CLumMDPanels::OnBnGate2ColourChange,
                 m_md->m_pTask->m_zoneBrushes[kGate2Brush]);
    NewRow(cat);
    // The one zone whose controls are kept, since OnBnEnableDrawExclZone2 has to reach them later
    // to enable or grey them.
    AddCornerRows(*this, cat, CZoneCornerRows::kExclZone2, m_exclZone2Ctrls);
    NewRow(cat);
}

// Depends on the alarm object and not on a task, unlike the zone builders. The switch and both
// combos call the alarm directly, so changes to them bypass the panels' handlers.
void CLumMDPanels::AddProximityCommPortAlarmControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pProxAlarm)
        return;
    CLumMDProximityCommPortAlarm& alarm = *m_md->m_pProxAlarm;
    if (CECtrl* lamp = cat->InsCtrl(m_panelWidths[kLampWidth], ECT_LED, alarm.PA_LED)) {
        lamp->m_tip = "Proximity Alarm Inactive";
        // The alarm gets a plain pointer to the lamp and doesn't own it, so it must not use the
        // pointer once the control is gone.
        alarm.m_pLed = static_cast<CELed*>(lamp);
    }
    cat->ShiftY(kAlarmShiftY, kAlarmX);
    cat->SetCtrlY(kRowHeight);
    if (CECtrl* on =
            Switch(cat, kAlarmSwitchWidth, alarm.PA_Enabled, "Proximity Alarm", "Enable or disable proximity alarm")) {
        on->m_style.font = &Oru::largeF;
        on->SetCallback(&alarm, &CLumMDProximityCommPortAlarm::ApplyEnable);
    }
    NewRow(cat);
    ScreenLabel(cat, kPortLabelWidth, "COM Port", "COM Port number");
    AddAlarmPortCombo(*this, cat);
    NewRow(cat);
    ScreenLabel(cat, kPortLabelWidth, "Baud Rate", "COM Port Baud Rate");
    if (auto* baud = static_cast<CECombo*>(cat->InsCtrl(kPortComboWidth, ECT_COMBO, alarm.PA_BaudRate))) {
        baud->m_style.font = &Oru::largeF;
        for (int rate : kBaudRates)
            baud->AddValue(std::to_string(rate), rate);
        // A new rate goes through ReopenPort just as a new port does. No count is tested here,
        // because the list of rates is fixed and offers a choice regardless of the machine.
        baud->SetCallback(&alarm, &CLumMDProximityCommPortAlarm::ReopenPort);
    }
    NewRow(cat);
}

// ---- handlers ----

namespace {

// Both areas are measured from the exclusion zone: without it neither may be on.
void RequireExclusionZone(CLumMDPanels& panels)
{
    // Callers must have checked the task. They run this before logging, so that a refused click is
    // reported as off: with the zone off, ticking collision risk sets 1, this puts it back to 0,
    // and the handler logs and redraws that 0.
    CTask& t = *panels.m_md->m_pTask;
    if (!t.m_bUseExclZone)
        t.m_bUseCollisionRisk = t.m_bUseCollisionAlert = 0;
}

// Logs near left, near right, far left, far right, which is array order 0, 2, 3, 1. Null corners
// log nothing, which lets the change handlers pass null when there is no task.
void LogZoneCorners(CLumMDPanels& panels, const char* what, const CV3* c)
{
    if (!c)
        return;
    panels.m_md->EventLog("%s (NL:NR:FL:FR): (%f,%f) : (%f,%f) : (%f,%f) : (%f,%f)\n", what, c[kNearLeft].x,
                          c[kNearLeft].y, c[kNearRight].x, c[kNearRight].y, c[kFarLeft].x, c[kFarLeft].y,
                          c[kFarRight].x, c[kFarRight].y);
}

} // namespace

void CLumMDPanels::OnBnEnableDrawExclusionZone()
{
    if (!m_md->m_pTask)
        return;
    CTask& t = *m_md->m_pTask;
    m_md->EventLog("MD: Draw Exclusion Zone %s", OnOff(t.m_bUseExclZone));
    // In pipe tracking the switch only shows or hides the gate; the turbine layout ties both areas to it.
    if (!t.Tracking().pipeTracking) {
        // The copy works both ways: switching the zone on also switches both areas on, and
        // switching it off clears both.
        if (t.m_bTidoraMode)
            t.m_bUseCollisionRisk = t.m_bUseCollisionAlert = t.m_bUseExclZone;
        // Switching the zone on resets all three flags, while the handlers of the two areas reset
        // just their own. Switching off leaves them as they are.
        if (t.m_bUseExclZone)
            m_md->m_bExclNotActiveNoted = m_md->m_bRiskNotActiveNoted = m_md->m_bAlertNotActiveNoted = 0;
    }
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnBnEnableCollisionRisk()
{
    if (!m_md->m_pTask)
        return;
    CTask& t = *m_md->m_pTask;
    RequireExclusionZone(*this);
    m_md->EventLog("MD: Enable Collision Risk %s", OnOff(t.m_bUseCollisionRisk));
    if (t.m_bUseCollisionRisk)
        m_md->m_bRiskNotActiveNoted = 0;
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnBnEnableCollisionAlert()
{
    if (!m_md->m_pTask)
        return;
    CTask& t = *m_md->m_pTask;
    RequireExclusionZone(*this);
    m_md->EventLog("MD: Enable Collision Alert %s", OnOff(t.m_bUseCollisionAlert));
    if (t.m_bUseCollisionAlert)
        m_md->m_bAlertNotActiveNoted = 0;
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnBnEnableDrawExclZone2()
{
    if (!m_md->m_pTask)
        return;
    // All twelve are tested before any is touched, so the rows are never left half enabled. A
    // single missing control ends the handler here, without redraw or log entry.
    for (CECtrl* c : m_exclZone2Ctrls)
        if (!c)
            return;
    // Reduces the mode to 0 or 1 for the flag and the log: "Exclude Gated Noise Area" gives 1 and
    // enables the rows, "Exclude Downstream Detection" gives 0 and greys them, labels and
    // separators included.
    const int on = m_md->m_pTask->m_iDownstreamMode != 0;
    for (CECtrl* c : m_exclZone2Ctrls) {
        c->SetFlag(ECF_ENABLED, on);
        c->Update(1);
    }
    COruWnd::UpdateAllWnds();
    m_md->m_pTask->UpdateScrnCtrls();
    // This also runs while the rows are being built, when the panels may not have a window yet, so
    // the handle is tested before its visibility is asked.
    if (GetSafeHwnd() && IsWindowVisible())
        Invalidate();
    m_md->EventLog("MD: Draw Exclusion Zone 2 %s", OnOff(on));
}

// The corner has already been changed in the task when this runs; the handler just records all
// four corners as they now stand.
void CLumMDPanels::OnGateChange()
{
    LogZoneCorners(*this, "MD:Gate Changed", m_md->m_pTask ? m_md->m_pTask->m_vGate : nullptr);
}

void CLumMDPanels::OnExclZone2Change()
{
    LogZoneCorners(*this, "MD:Gate Changed", m_md->m_pTask ? m_md->m_pTask->m_vExclZone2 : nullptr);
}

void CLumMDPanels::OnCollisionAlertZoneChanged()
{
    LogZoneCorners(*this, "MD:Collision Alert Zone Changed",
                   m_md->m_pTask ? m_md->m_pTask->m_vCollisionAlert : nullptr);
}

// Writes the switch's state to the log and does nothing to the alarm or its port.
void CLumMDPanels::OnBnEnableProxAlarm()
{
    if (m_md->m_pProxAlarm)
        m_md->EventLog("MD: Enable Proximity Alarm %s", OnOff(m_md->m_pProxAlarm->PA_Enabled));
}
