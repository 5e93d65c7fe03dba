// CLumMDPanels' output rows: target files, reports, JSON and buoy settings.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <cstdlib>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/targets/TidoraParentTgt.h"

using namespace LumMDRows;

namespace {

constexpr int kEditWidth = 70, kUnitWidth = 28;

// A check box of the output rows: width, field, caption, tip, change handler (null: none). The check boxes
// place one control where the cursor stands, so several share a row.
struct OutputCheck {
    int width;
    // A pointer to member keeps the table constant and free of any one engine; AddOutputCheck
    // resolves it against the engine of the panel being built.
    int CLumMD::*field;
    const char* text;
    const char* tip;
    // The handler belongs to the panel, not the engine, so it is registered with the panel as its
    // target.
    void (CLumMDPanels::*changed)();
};
constexpr OutputCheck kProbableCheck{113, &CLumMD::MD_LogTgtData, "Log Target Data",
                                     "Enable or disable writing \nof movement detection text files",
                                     &CLumMDPanels::OnBnEnableMDLog};
constexpr OutputCheck kPotentialCheck{113, &CLumMD::m_bInclPotentials, "Incl. Potentials",
                                      "Also use Potential targets \nas triggers for logging (+ probable)",
                                      &CLumMDPanels::OnBnEnablePotentialAsTrigger};
constexpr OutputCheck kLogAllCheck{93, &CLumMD::m_bLogAllTgts, "Log All Tgts", "Log all Target data",
                                   &CLumMDPanels::OnBnEnableLogAllTgtsAsTrigger};
constexpr OutputCheck kCsvCheck{113, &CLumMD::MD_EnableCSVFiles, "Target CSVs",
                                "Enable or disable writing \nof target CSV files: \nwarning slow playback to < 50% "
                                "\nor enable 'Replay All Frames'",
                                nullptr};
constexpr OutputCheck kLocalTimeCheck{315, &CLumMD::UseLocalTimeForReporting, "Use local time for reporting",
                                      "Sonar transmit time \nis recorded using UTC, \nenabling this option will \nadd "
                                      "(machine) local \ntime zone offsets \nfor reporting",
                                      &CLumMDPanels::EnableUseLocalTime};

// A report time field as typed: a whole number within 1 to max, else 0; the text shows it in two digits.
int TakeTimeField(std::string& text, int max)
{
    // strtol stops at the first character that is not part of a number, so "7x" gives 7 and a text
    // with no leading number gives 0.
    long v = std::strtol(text.c_str(), nullptr, 10);
    // An out-of-range value falls back to 0 and is not clamped to the limit: with max 23, "24"
    // becomes 0 and not 23.
    if (v < 1 || v > max)
        v = 0;
    // Writing the text back keeps it in step with the number returned: "7" turns into "07", and
    // "75" with max 59 turns into "00".
    text = Oru::Format("%02ld", v);
    return int(v);
}

} // namespace

// ---- check boxes ----

namespace {

// One check box of the output rows where the cursor stands.
CECtrl* AddOutputCheck(CLumMDPanels& panels, CCtrlCat* cat, const OutputCheck& row)
{
    // A missing category means there is nowhere to place the box, so null is returned before the
    // cursor is used.
    if (!cat)
        return nullptr;
    // The box is made on the engine's own field. The change handlers get no argument and read that
    // same field for the new state.
    CECtrl* check = cat->InsCtrl(row.width, ECT_CHECK, panels.m_md->*row.field);
    if (!check)
        return nullptr;
    check->m_text = row.text;
    check->m_tip = row.tip;
    check->m_style.font = &Oru::largeF;
    // A row without a handler, such as kCsvCheck, is still a working box; a click on it just runs
    // no panel code.
    if (row.changed)
        check->SetCallback(&panels, row.changed);
    return check;
}

} // namespace

// Leaves the cursor on the same row, so the caller can put more boxes beside it and must end the
// row itself. The two logging boxes and the CSV box below work the same way.
void CLumMDPanels::AddProbableReportingControl(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    AddOutputCheck(*this, cat, kProbableCheck);
}

void CLumMDPanels::AddLogPotentialControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    AddOutputCheck(*this, cat, kPotentialCheck);
}

void CLumMDPanels::AddLogAllControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    AddOutputCheck(*this, cat, kLogAllCheck);
}

void CLumMDPanels::AddOutputTargetCSVFiles(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    AddOutputCheck(*this, cat, kCsvCheck);
}

void CLumMDPanels::AddTimeZoneOffsetControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    if (!cat)
        return;
    // Unlike the boxes above, this row sets its own start and ends itself: the box is 315 wide,
    // the full panel width, and leaves no room for a neighbour.
    cat->SetX(kRowX);
    AddOutputCheck(*this, cat, kLocalTimeCheck);
    cat->NewLn();
}

// ---- JSON, HTTP and buoy rows ----

void CLumMDPanels::AddJSONPayloadFrequencyControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "JSON freq.",
                "Min. number of seconds \nbetween transmitting \nJSON payloads");
    // SetupEdit hands the edit back or null, so the handler is set only on an edit that exists.
    // The limits are 0 to 30, with one decimal, the same precision the handler logs.
    if (CECtrl* e = SetupEdit(cat->InsCtrl(kEditWidth, ECT_EDIT, m_md->JSONPostingFrequency), 0, 30, -1, 1, true))
        e->SetCallback(this, &CLumMDPanels::OnJSONPostingFrequencyChange);
    cat->InsCtrl(kUnitWidth, ECT_LABEL, "s");
    cat->NewLn();
}

void CLumMDPanels::AddJSONHeartbeatHealthcheckControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "Heartbeat freq.",
                "No. of seconds \nbetween transmitting \nheartbeat/health-check");
    // The edit holds whole minutes, 0 to 60, as the "m" label says. The seconds value is a
    // separate field, which OnJSONHealthCheckFrequencyChange derives from it.
    if (CECtrl* e = SetupEdit(cat->InsCtrl(kEditWidth, ECT_EDIT, m_md->m_iHealthCheckMinutes), 0, 60, -1, 0, true))
        e->SetCallback(this, &CLumMDPanels::OnJSONHealthCheckFrequencyChange);
    cat->InsCtrl(kUnitWidth, ECT_LABEL, "m");
    cat->NewLn();
}

void CLumMDPanels::AddHTTPPostControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    // The choice is kept and stored only: JSON payloads are prepared whatever it says.
    if (auto* combo =
            static_cast<CECombo*>(cat->InsCtrl(m_panelWidths[kFullWidth], ECT_COMBO, m_md->EnableHTTP_POSTs))) {
        // Each entry carries its stored value explicitly, so the texts can be reordered without
        // changing what EnableHTTP_POSTs means.
        combo->AddValue("Do not prepare or transmit target data", 0);
        combo->AddValue("Create JSON payloads for COM port", 1);
        combo->m_style.font = &Oru::largeF;
    }
    cat->NewLn();
}

void CLumMDPanels::AddBuoyLatLongControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "Buoy Lat / Long",
                "Manual Entry of \nBuoy position using \nLatLong co-ordinates");
    // The position vector holds latitude in x and longitude in y, hence the limits of 90 and 180
    // degrees. Six decimals resolve about 0.11 m of latitude. Both edits share one handler, which
    // passes on the whole position whichever half was edited.
    if (CECtrl* e = SetupEdit(cat->InsCtrl(kEditWidth, ECT_EDIT, m_md->m_vBuoyLatLong.x), -90, 90, -1, 6, true))
        e->SetCallback(this, &CLumMDPanels::OnBuoyLatLongChange);
    cat->InsCtrl(kUnitWidth, ECT_LABEL, "Lat");
    if (CECtrl* e = SetupEdit(cat->InsCtrl(kEditWidth, ECT_EDIT, m_md->m_vBuoyLatLong.y), -180, 180, -1, 6, true))
        e->SetCallback(this, &CLumMDPanels::OnBuoyLatLongChange);
    cat->InsCtrl(kUnitWidth, ECT_LABEL, "Long");
    cat->NewLn();
}

// ---- reporting ----

namespace {

// "Daily Report Time": hour, minute and second fields linked for tabbing.
void AddReportTimeRow(CLumMDPanels& panels, CCtrlCat* cat)
{
    // Each field exists twice in the engine: as the text being edited and as the number in use.
    // The handler named here converts the first into the second.
    struct TimeField {
        std::string CLumMD::*text;
        int CLumMD::*value;
        const char* unit;
        int unitWidth;
        void (CLumMDPanels::*changed)();
    };
    static constexpr TimeField fields[] = {
        {&CLumMD::m_sReportHour, &CLumMD::m_iReportHour, "h", 10, &CLumMDPanels::OnEditReportHours},
        {&CLumMD::m_sReportMinute, &CLumMD::m_iReportMinute, "m", 15, &CLumMDPanels::OnEditReportMins},
        {&CLumMD::m_sReportSecond, &CLumMD::m_iReportSecond, "s", 10, &CLumMDPanels::OnEditReportSeconds},
    };
    constexpr int fieldWidth = 20, fieldHeight = 14;
    // The height in force is kept because this row uses lower fields; it is put back at the end so
    // that later rows are not affected.
    const int rowHeight = cat->ctrlH;
    cat->SetX(kRowX);
    ScreenLabel(cat, panels.m_panelWidths[CLumMDPanels::kLabelWidth], "Daily Report Time ", nullptr);
    cat->SetCtrlY(fieldHeight);
    CEEdit* prev = nullptr;
    for (const TimeField& f : fields) {
        // The texts follow the stored time, which the settings may have changed since construction.
        panels.m_md->*f.text = Oru::Format("%02d", panels.m_md->*f.value);
        // The edit works on the text, not on the number, so a typed value takes effect when the
        // field's handler parses it.
        auto* edit = static_cast<CEEdit*>(cat->InsCtrl(fieldWidth, ECT_EDIT, panels.m_md->*f.text));
        cat->InsCtrl(f.unitWidth, ECT_LABEL, f.unit);
        // The unit label is already placed, so a missing edit leaves a gap in the tab chain but
        // not in the row.
        if (!edit)
            continue;
        edit->m_style.font = &Oru::largeF;
        edit->SetCallback(&panels, f.changed);
        if (prev) {
            // Only the forward link of the previous field changes; its backward link is passed in
            // again to preserve it. The minute field first gets (hour, null), then (hour, second)
            // once the second field exists.
            prev->SetLinks(prev->m_prev, edit);
            edit->SetLinks(prev, nullptr);
        }
        // Reached only by edits that were created, so the next link joins the last real field even
        // if one was skipped.
        prev = edit;
    }
    cat->SetCtrlY(rowHeight);
    cat->NewLn();
}

} // namespace

// Builds the whole reporting block in order: heading, time row, logging switches, then the CSV box
// with the replay box. The box builders leave their rows open, so the row breaks are made here.
void CLumMDPanels::AddDailyReportControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    if (CEText* heading = cat->InsText(m_panelWidths[kFullWidth], "Reporting")) {
        // The assignment replaces the whole style, so the centred format has to be set after it or
        // it would be lost.
        heading->m_style = CEStyle::s_head;
        heading->m_style.format = kCentredFormat;
    }
    cat->NewLn();
    AddReportTimeRow(*this, cat);
    cat->SetX(kRowX);
    AddProbableReportingControl(nullptr, cat);
    // The two extra logging switches are offered in the turbine layout alone, on the same row as
    // "Log Target Data". The mode is read while building, so a later change does not add them.
    if (m_md->m_bTidoraMode) {
        AddLogPotentialControls(nullptr, cat);
        AddLogAllControls(nullptr, cat);
    }
    NewRow(cat);
    AddOutputTargetCSVFiles(nullptr, cat);
    // Shares the row with the CSV box, whose tip refers the operator to this setting. It adds
    // nothing when the engine has no task.
    AddReplayEveryFrame(nullptr, cat);
    cat->NewLn();
}

// ---- handlers ----

void CLumMDPanels::OnEditReportHours()
{
    // TakeTimeField rewrites the text as well as returning the number, so the windows are updated
    // afterwards to show the accepted value. Typing "24" stores hour 0 and shows "00".
    m_md->m_iReportHour = TakeTimeField(m_md->m_sReportHour, 23);
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnEditReportMins()
{
    m_md->m_iReportMinute = TakeTimeField(m_md->m_sReportMinute, 59);
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnEditReportSeconds()
{
    m_md->m_iReportSecond = TakeTimeField(m_md->m_sReportSecond, 59);
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnJSONPostingFrequencyChange()
{
    // The edit has already changed the engine's field, so nothing is left to do but log it.
    m_md->EventLog("MD:JSON Posting Frequency Changed: %s", Oru::Format("%.1f", m_md->JSONPostingFrequency).c_str());
}

void CLumMDPanels::OnJSONHealthCheckFrequencyChange()
{
    // Keeps the value in seconds in step with the minutes edited: 5 minutes become 300.0. Code
    // that sets the minutes without coming through here must do the same conversion.
    m_md->JSONHealthCheckFrequency = 60.0 * m_md->m_iHealthCheckMinutes;
    m_md->EventLog("MD:JSON Health Check Frequency Changed: %s",
                   Oru::Format("%d", m_md->m_iHealthCheckMinutes).c_str());
}

void CLumMDPanels::OnBuoyLatLongChange()
{
    m_md->EventLog("MD: Buoy LatLong Changed: %f %f", m_md->m_vBuoyLatLong.x, m_md->m_vBuoyLatLong.y);
    // The engine takes in the new position before the windows are told, so a window that asks the
    // engine during the message finds it up to date.
    m_md->BuoyLatLongUpdate();
    // The message carries the address of the engine's own vector, not a copy made here.
    COruWnd::InfoMsg(ORUMSG_BUOY_POS, &m_md->m_vBuoyLatLong);
}

void CLumMDPanels::EnableUseLocalTime()
{
    m_md->EventLog("MD: Enable Use Local Time: %d", m_md->UseLocalTimeForReporting);
    // The targets hold their own copy of the setting, so it is pushed to each parent now in the
    // list. Null entries are skipped, and the engine's int becomes a bool: above 0 means local
    // time.
    for (const std::shared_ptr<CTidoraParentTgt>& parent : m_md->m_tidoraParentList)
        if (parent)
            parent->m_bUseLocalTime = m_md->UseLocalTimeForReporting > 0;
}

void CLumMDPanels::OnBnEnableMDLog()
{
    // The field already holds the new state when the handler runs, so this and the two handlers
    // below change nothing and leave a trace in the event log.
    m_md->EventLog("MD: LOG:MD LOGGING %s", OnOff(m_md->MD_LogTgtData));
}

void CLumMDPanels::OnBnEnablePotentialAsTrigger()
{
    m_md->EventLog("MD: LOG:INCL. POTENTIALS %s", OnOff(m_md->m_bInclPotentials));
}

void CLumMDPanels::OnBnEnableLogAllTgtsAsTrigger()
{
    m_md->EventLog("MD: LOG:LOG ALL TGTS %s", OnOff(m_md->m_bLogAllTgts));
}
