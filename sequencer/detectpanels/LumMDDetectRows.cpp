// CLumMDPanels' target detection rows: counters, sizes, persistence, quick sets and their handlers.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <iterator>
#include <string>
#include <utility>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/EUnits.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/TaskCtrls.h"

using namespace LumMDRows;

namespace {

constexpr int kPelagrixCtrlHeight = 14;
// Upper end of the range given to the target size and shark length edits in AddLengthPairRow; the
// lower end is 0. The quick sets write the fields directly and do not pass this range, so new
// entries in that table should stay under it.
constexpr double kSizeLimit = 100.0;
constexpr double kSpeedLimit = 30.0;
constexpr double kEarlyWarningLimit = 120.0;
constexpr int kPersistMin = 1, kPersistMax = 100;

// Shark lengths give the size limits in these shares of the shortest (L1) and longest (L2) length.
constexpr double kSharkMin0OfL1 = 0.2, kSharkMin1OfL2 = 0.4, kSharkMax1OfL2 = 1.3;

// The quick-set sizes by MD_TgtQuickSet. The entry shows one length of the class, which for "XL Targets"
// is the large class's; XL changes no minimum. "Medium" brings back the engine's default sizes, largest
// sizes as well: with 10 x 20 its targets would never be large. (The settings table it reads them from is
// a constant, there before this table is made.)
struct QuickSet {
    // A format with one %s, which FillTgtQuickSet fills with the shown length as text with two
    // decimals. A second placeholder would have no argument to read.
    const char* entry;
    double shown;
    // False leaves both minimum fields as they were before the choice; min0 and min1 are then not
    // read.
    bool setsMinimum;
    // OnTgtQuickSet copies each pair as it stands, without the swap that OnTgtChange makes, so the
    // smaller side has to come first here.
    double min0, min1;
    double max0, max1;
    // Used for the event line alone; XL and the fallback have an empty one.
    const char* name;
};
// MD_TgtQuickSet is the index into this table and FillTgtQuickSet lists the entries in the same
// order, so 0 is Small and 3 is XL. Moving a row changes what an index already chosen means.
const QuickSet kQuickSets[] = {
    {"Small Targets (%s)", 0.15, true, 0.075, 0.15, 10.0, 20.0, "Small"},
    {"Medium Targets (%s)", 0.3, true, CLumMD::SettingDefault("MD_TgtSzMin0"), CLumMD::SettingDefault("MD_TgtSzMin1"),
     CLumMD::SettingDefault("MD_TgtSzMax0"), CLumMD::SettingDefault("MD_TgtSzMax1"), "Medium"},
    {"Large Targets (%s)", 0.6, true, 0.6, 0.65, 10.0, 20.0, "Large"},
    {"XL Targets (%s)", 0.6, false, 0.0, 0.0, 10.0, 20.0, ""},
};
// An index outside the table keeps the minimum and opens the maximum, as XL does.
constexpr QuickSet kOtherQuickSet = {"", 0.0, false, 0.0, 0.0, 10.0, 20.0, ""};

// One counter row per target type: its caption, tip and colour button; the Pelagrix edition calls
// its type-1 targets singles.
struct CounterRow {
    // AddTgtCounterRow finds a row by comparing this, not by position, so the order of the table
    // is free.
    eTargetType type;
    const char* label;
    const char* tip;
    // Null keeps the plain label and tip in shark mode as well. The shark tip is taken on the
    // strength of this field, so the two shark texts must be filled in together.
    const char* sharkLabel;
    const char* sharkTip;
    void (CLumMDPanels::*onColour)();
};
// In shark mode the TGT_PROBABLE row reads "Single", which keeps it apart from the TGT_SHARK row,
// itself labelled "Probable".
constexpr CounterRow kCounterRows[] = {
    {TGT_PROBABLE, "Probable", "Number of probable targets detected", "Single",
     "Number of individual \napprently self-propelled \ntargets detected", &CLumMDPanels::OnBnProbable},
    {TGT_LARGE, "Large", "Number of large targets detected", nullptr, nullptr, &CLumMDPanels::OnBnLarge},
    {TGT_SMALL, "Small", "Number of small targets detected", nullptr, nullptr, &CLumMDPanels::OnBnSmall},
    {TGT_TIDAL, "Tidal/Drift", "Number of targets moving with the tide detected", nullptr, nullptr,
     &CLumMDPanels::OnBnTidal},
    {TGT_POSSIBLE, "Possible", "Number of possible targets detected", nullptr, nullptr, &CLumMDPanels::OnBnPossible},
    {TGT_POTENTIAL, "Potential", "Number of out of potential targets detected", nullptr, nullptr,
     &CLumMDPanels::OnBnPotential},
    {TGT_GROUP, "Group", "Number of targets detected that are probably fish", nullptr, nullptr,
     &CLumMDPanels::OnBnGroup},
    {TGT_SHARK, "Probable", "Num. tgts with a high probability of being sharks", nullptr, nullptr,
     &CLumMDPanels::OnBnShark},
    {TGT_RAY, "Ray/Baitball", "Num. tgts with a high probability of being a ray or baitball", nullptr, nullptr,
     &CLumMDPanels::OnBnRayBaitBall},
};

// The counter groups: rows of up to two counters; a row without counters stays empty.
using CounterBuilder = void (CLumMDPanels::*)(CECtrl*, CCtrlCat*);
struct CounterLine {
    // AddTgtCounterGroup starts a row before it looks at either pointer, so two nulls make the
    // blank line, and a null second leaves the right half free.
    CounterBuilder first, second;
};
constexpr CounterLine kTwoARow[] = {
    {&CLumMDPanels::AddProbableTargetsDetectedControls, &CLumMDPanels::AddSmallTargetsDetectedControls},
    {&CLumMDPanels::AddPotentialTargetsDetectedControls, &CLumMDPanels::AddLargeTargetsDetectedControls},
    {&CLumMDPanels::AddPossibleTargetsDetectedControls, &CLumMDPanels::AddTidalDriftTargetsDetectedControls},
};
// The pair of nulls separates the shark, group and probable counters from the rest: nine lines,
// eight counters.
constexpr CounterLine kOneARow[] = {
    {&CLumMDPanels::AddSharkTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddGroupTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddProbableTargetsDetectedControls, nullptr},
    {nullptr, nullptr},
    {&CLumMDPanels::AddPotentialTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddPossibleTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddSmallTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddLargeTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddTidalDriftTargetsDetectedControls, nullptr},
};
constexpr CounterLine kPelagrixCounters[] = {
    {&CLumMDPanels::AddSharkTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddGroupTargetsDetectedControls, nullptr},
    {&CLumMDPanels::AddProbableTargetsDetectedControls, nullptr},
};
struct CounterGroup {
    const CounterLine* lines;
    int count;
};
// Looked up with the constants declared below it, so the order here and those numbers must change
// together.
constexpr CounterGroup kCounterGroups[] = {
    {kTwoARow, int(std::size(kTwoARow))},
    {kOneARow, int(std::size(kOneARow))},
    {kPelagrixCounters, int(std::size(kPelagrixCounters))},
};
constexpr int kTwoARowGroup = 0, kOneARowGroup = 1, kPelagrixGroup = 2;

// The four size limits as the size events show them.
std::string SizeText(double min0, double min1, double max0, double max1)
{
    // Each limit is narrowed to float and widened again, so the text shows the single-precision
    // value; %8.3f then rounds it to three decimals in at least eight characters, 0.15 giving
    // 0.150. The line break is part of the text.
    return Oru::Format("%8.3f:%8.3f - %8.3f:%8.3f\n", double(float(min0)), double(float(min1)), double(float(max0)),
                       double(float(max1)));
}

std::string SharkText(double lenMin, double lenMax)
{
    return Oru::Format("%8.3f - %8.3f\n", double(float(lenMin)), double(float(lenMax)));
}

} // namespace

// ---- composed rows ----

namespace {

// Expects a cat that is not null: the panel methods that lead here test it first.
void AddTargetDataHeading(CLumMDPanels& panels, CCtrlCat* cat)
{
    cat->SetX(kRowX);
    if (CEText* heading = cat->InsText(panels.m_panelWidths[CLumMDPanels::kFullWidth], "Target Data")) {
        heading->m_style = CEStyle::s_head;
        // Comes after the style is assigned, since copying the whole shared style would overwrite
        // the format.
        heading->m_style.format = kCentredFormat;
    }
}

// The Tidora and Pelagrix panels' head: the heading, what is shown, the fine sizes and the valid-target frames.
void AddFineTargetDataRows(CLumMDPanels& panels, CECtrl* ctrl, CCtrlCat* cat)
{
    AddTargetDataHeading(panels, cat);
    panels.AddTargetDisplayControl(cat);
    panels.AddTargetSizeFineControls(cat);
    // AddValidTargetFramesControls puts its first text at the current position without starting a
    // row itself, so the position goes back to the row's start first.
    cat->SetX(kRowX);
    panels.AddValidTargetFramesControls(ctrl, cat);
}

// Click + Track's and pipe tracking's rows: tracked targets, their position and the reset button.
void AddTrackedTargetRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    cat->NewLn();
    // The pipe-tracking panel shows the tracked position itself; only Click + Track lists these rows.
    panels.AddUserSelectedTgtDetectedCtrls(cat, !panels.m_md->PipeTracking());
}

// The size rows as the layout and mode in force want them, if at all.
void AddTgtSizeRowsFor(CLumMDPanels& panels, CCtrlCat* cat)
{
    // This row starts in either case, so with pipe tracking outside shark and Tidora mode it is
    // all that is added. The Tidora flag read below is the task's own; without a task the choice
    // rests on pipe tracking alone.
    NewRow(cat);
    // The operator layouts edit sizes in every mode; elsewhere pipe tracking has no use for them.
    if (panels.m_md->m_pTask && (panels.m_md->SharkMode() || panels.m_md->m_pTask->m_bTidoraMode)) {
        panels.AddTargetSizeFineControls(cat);
    } else if (!panels.m_md->PipeTracking()) {
        panels.AddTargetSizeFineControls(cat);
        cat->NewLn();
    }
}

// The counter group for the panel: the full list once the advanced panel asked for it.
void AddTgtCounters(CLumMDPanels& panels, CECtrl* ctrl, CCtrlCat* cat, bool pelagrix)
{
    // The request for more controls wins over the edition: with m_bMoreMDCtrls set, a Pelagrix
    // panel too gets the eight counters one to a line instead of its three.
    if (panels.m_bMoreMDCtrls)
        panels.AddAllTargetsDetectedControls(ctrl, cat);
    else if (pelagrix)
        panels.AddPelagrixTargetsDetectedControls(ctrl, cat);
    else
        panels.AddTargetsDetectedControls(ctrl, cat);
}

void FinishTgtDetectedRows(CLumMDPanels& panels, CECtrl* ctrl, CCtrlCat* cat, bool showDrift)
{
    // Once the advanced panel shows the full list, its thresholds belong to the first category only.
    if (!panels.m_bMoreMDCtrls)
        panels.AddAdvTidalDriftControls(ctrl, cat, showDrift);
    cat->NewLn();
}

} // namespace

// Builds three different lists. Click + Track gets the tracked target rows, without heading or
// counters. Pipe tracking gets the heading, pipe diameter and tracked target rows, and sizes where
// AddTgtSizeRowsFor allows them. With neither in force come the heading, display choice, tidal
// flow if available, sizes, frames and counters. The drift thresholds can follow in all three.
void CLumMDPanels::AddTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift)
{
    if (!cat)
        return;
    if (!m_md->ClickTrack())
        AddTargetDataHeading(*this, cat);
    if (!m_md->PipeTracking() && !m_md->ClickTrack())
        AddTargetDisplayControl(cat);
    if (m_md->PipeTracking()) {
        NewRow(cat);
        AddPipeDiameterControls(cat);
    }
    // The tidal flow rows belong to the task, hence the test for it. The Tidora flag here is
    // m_md's own, unlike the task's flag that AddTgtSizeRowsFor reads.
    if (!m_md->m_bTidoraMode && !m_md->PipeTracking() && !m_md->ClickTrack() && m_md->m_pTask) {
        NewRow(cat);
        NewRow(cat);
        m_md->m_pTask->AddTidalFlowControls(cat, m_panelWidths[kFullWidth], m_panelWidths[kLabelWidth],
                                            m_panelWidths[kValueWidth]);
        cat->NewLn();
    }
    if (m_md->ClickTrack() || m_md->PipeTracking())
        AddTrackedTargetRows(*this, cat);
    if (!m_md->ClickTrack()) {
        AddTgtSizeRowsFor(*this, cat);
        if (!m_md->PipeTracking()) {
            cat->SetX(kRowX);
            AddValidTargetFramesControls(ctrl, cat);
            cat->NewLn();
            AddTgtCounters(*this, ctrl, cat, false);
        }
    }
    FinishTgtDetectedRows(*this, ctrl, cat, showDrift);
}

void CLumMDPanels::AddTidoraStdTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift)
{
    if (!cat)
        return;
    AddFineTargetDataRows(*this, ctrl, cat);
    AddTgtCounters(*this, ctrl, cat, false);
    FinishTgtDetectedRows(*this, ctrl, cat, showDrift);
}

void CLumMDPanels::AddPelagrixSpecificCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift)
{
    if (!cat)
        return;
    AddFineTargetDataRows(*this, ctrl, cat);
    // Adds nothing outside shark mode, in which case the counters follow the frames row directly.
    AddTgtTrackingSensitivityControls(cat);
    AddTgtCounters(*this, ctrl, cat, true);
    FinishTgtDetectedRows(*this, ctrl, cat, showDrift);
    cat->NewLn();
    cat->SetCtrlY(kPelagrixCtrlHeight);
}

void CLumMDPanels::AddSideViewTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift)
{
    if (!cat)
        return;
    AddTargetDataHeading(*this, cat);
    AddTargetDisplayControl(cat);
    // AddTargetSizeFineControls starts a row of its own, so this one makes an extra break below
    // the display choice that the Tidora and Pelagrix head does not have.
    NewRow(cat);
    AddTargetSizeFineControls(cat);
    cat->SetX(kRowX);
    AddValidTargetFramesControls(ctrl, cat);
    cat->NewLn();
    AddTgtCounters(*this, ctrl, cat, false);
    FinishTgtDetectedRows(*this, ctrl, cat, showDrift);
}

// ---- setting rows ----

namespace {

// A label, two length edits with a text between them, and the unit.
void AddLengthPairRow(CLumMDPanels& panels, CCtrlCat* cat, const char* label, const char* tip, double& first,
                      const char* between, double& second, void (CLumMDPanels::*onChange)())
{
    const int value = panels.m_panelWidths[CLumMDPanels::kValueWidth],
              small = panels.m_panelWidths[CLumMDPanels::kSmallWidth];
    ScreenLabel(cat, panels.m_panelWidths[CLumMDPanels::kLabelWidth], label, tip);
    // Going through the two fields in order lays out edit, text, edit, unit; the address test
    // tells which half is being built.
    for (double* field : {&first, &second}) {
        // The edit is bound to the field itself, which is why the onChange handlers read m_md and
        // no control. The referenced value must therefore outlive the control, so pass the
        // engine's fields and no locals.
        if (CECtrl* e =
                SetupEdit(cat->InsCtrl(value, ECT_EDIT, *field), 0, kSizeLimit, EUnits::LENGTH, kDecimals, true))
            e->SetCallback(&panels, onChange);
        if (field == &first)
            cat->InsCtrl(small, ECT_LABEL, between);
        else
            cat->InsCtrl(small, ECT_LABEL, panels.m_md->m_sUnits);
    }
}

} // namespace

// Both rows report to OnTgtChange, which sorts either pair, so the operator may type the two sides
// in any order.
void CLumMDPanels::AddTargetSizeFineControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    NewRow(cat);
    AddLengthPairRow(*this, cat, "Min Target Size", "Minimum Target Size", m_md->MD_TgtSzMin0, "x", m_md->MD_TgtSzMin1,
                     &CLumMDPanels::OnTgtChange);
    NewRow(cat);
    AddLengthPairRow(*this, cat, "Max Target Size", "Maximum Target Size", m_md->MD_TgtSzMax0, "x", m_md->MD_TgtSzMax1,
                     &CLumMDPanels::OnTgtChange);
    cat->NewLn();
}

// A change here runs OnSharkTgtChange, which overwrites all four target size limits, including
// those typed in the fine size rows.
void CLumMDPanels::AddPelagrixTargetSizeControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    NewRow(cat);
    AddLengthPairRow(*this, cat, "Approx. Length", "Approx. Length of shark", m_md->m_dSharkLenMin, "to",
                     m_md->m_dSharkLenMax, &CLumMDPanels::OnSharkTgtChange);
    cat->NewLn();
}

void CLumMDPanels::AddValidTargetFramesControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    if (!cat)
        return;
    if (CEText* text = cat->InsText(m_panelWidths[kFullWidth], "Valid Target defined by:"))
        text->m_style = CEStyle::s_scrn6;
    NewRow(cat);
    // The label spans the size rows' label, edit and unit columns, so the field lines up under their edits.
    const int labelW = m_panelWidths[kLabelWidth] + m_panelWidths[kValueWidth] + 2 * m_panelWidths[kSmallWidth] +
                       m_panelWidths[kGapWidth];
    ScreenLabel(cat, labelW, "Minimum Num Frames for Valid Target ID",
                "A target must be detected \nfor this number of frames \nto be upgraded to Probable.");
    if (CECtrl* e = SetupEdit(cat->InsCtrl(m_panelWidths[kValueWidth], ECT_EDIT, m_md->m_iPersistFramesCtrl),
                              kPersistMin, kPersistMax, -1, -1, true)) {
        e->m_style.brush = &Oru::blackB;
        e->SetCallback(this, &CLumMDPanels::OnPersistFramesChange);
    }
    // Goes back to the row's start without closing the line; the callers either do that or go on
    // with rows that begin with NewRow.
    cat->SetX(kRowX);
}

void CLumMDPanels::AddMaxExpectedSpeedControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    constexpr int editW = 150, unitW = 45;
    cat->SetX(kRowX);
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "Expected Speed", "Maximum Expected Speed \nof any target");
    if (CECtrl* e = SetupEdit(cat->InsCtrl(editW, ECT_EDIT, m_md->MD_TgtMaxSpeed), 0, kSpeedLimit, -1, -1, true))
        e->SetCallback(this, &CLumMDPanels::OnTgtMaxSpeedChange);
    cat->InsCtrl(unitW, ECT_LABEL, "mps");
    cat->NewLn();
}

void CLumMDPanels::AddTidalFlowControls(CCtrlCat* cat)
{
    if (cat && m_md->m_pTask)
        m_md->m_pTask->AddTidalFlowControls(cat, m_panelWidths[kFullWidth], m_panelWidths[kLabelWidth],
                                            m_panelWidths[kValueWidth]);
}

void CLumMDPanels::AddTgtQuickSetControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    if (!cat)
        return;
    constexpr int comboW = 210;
    ScreenLabel(cat, m_panelWidths[kLabelWidth], "Size", "Minimum Target Size");
    cat->ShiftX(m_panelWidths[kGapWidth]);
    // Kept in a member so that FillTgtQuickSet can reach the list. The cast holds because
    // ECT_COMBO is the kind asked for.
    m_quickSetCombo = static_cast<CECombo*>(cat->InsCtrl(comboW, ECT_COMBO, m_md->MD_TgtQuickSet));
    if (m_quickSetCombo)
        m_quickSetCombo->SetCallback(this, &CLumMDPanels::OnTgtQuickSet);
    FillTgtQuickSet();
}

void CLumMDPanels::AddUseGroupsControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    if (!cat)
        return;
    NewRow(cat);
    if (CECtrl* check = cat->InsCtrl(m_panelWidths[kLabelWidth], ECT_CHECK, m_md->m_bUseGroups)) {
        check->m_text = "Use Groups";
        check->m_tip = "Enable/disable group classification";
        check->SetCallback(this, &CLumMDPanels::OnBnEnableGroups);
    }
    cat->NewLn();
}

void CLumMDPanels::AddAdvTidalDriftControls(CECtrl* /*ctrl*/, CCtrlCat* cat, bool show)
{
    if (!cat || !show)
        return;
    constexpr int labelW = 70, editW = 30;
    ScreenLabel(cat, labelW, "Tidal/drift", "1.0 = same direction");
    // Neither threshold is given a callback here, so no handler of these panels logs or refreshes
    // anything when one is edited.
    SetupEdit(cat->InsCtrl(editW, ECT_EDIT, m_md->m_dTidalThresh), 0, 1, -1, -1, true);
    cat->ShiftX(m_panelWidths[kGapWidth]);
    ScreenLabel(cat, labelW, "Other", "0.0 = perpendicular");
    SetupEdit(cat->InsCtrl(editW, ECT_EDIT, m_md->m_dOtherThresh), 0, 1, -1, -1, true);
    cat->NewLn();
}

void CLumMDPanels::AddEarlyWarningControls(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    // Both halves of the row go together: without a task there is no switch to bind, and the
    // distance edit is left out too.
    if (!cat || !m_md->m_pTask)
        return;
    const int checkW = m_panelWidths[kLabelWidth] + m_panelWidths[kValueWidth] + m_panelWidths[kSmallWidth];
    // The same switch as the zone panel's "Use Collision Alert Zone": the task's, under its lock.
    if (CECtrl* check = TaskCtrls::Bind(cat, m_md->m_pTask, checkW, ECT_CHECK, m_md->m_pTask->m_bUseCollisionAlert)) {
        check->m_style = CEStyle::s_scrn3;
        check->m_text = "Proximity Alert Distance";
        check->m_tip = "When target detected \nwithin x metres";
    }
    cat->ShiftX(m_panelWidths[kGapWidth]);
    if (CECtrl* e = SetupEdit(cat->InsCtrl(m_panelWidths[kValueWidth], ECT_EDIT, m_md->EarlyWarningDist), 0,
                              kEarlyWarningLimit, EUnits::LENGTH, -1, true))
        e->SetCallback(this, &CLumMDPanels::OnEarlyWarningDistChange);
    if (CECtrl* unit = cat->InsCtrl(m_panelWidths[kSmallWidth], ECT_LABEL, m_md->m_sUnits))
        unit->m_style.format = kCentredFormat;
}

void CLumMDPanels::AddExpectedDirectionControls(CECtrl* /*ctrl*/, CCtrlCat* /*cat*/) {}

// ---- counters ----

namespace {

void AddTgtCounterGroup(CLumMDPanels& panels, CECtrl* ctrl, CCtrlCat* cat, int group)
{
    if (!cat)
        return;
    NewRow(cat);
    cat->InsText(panels.m_panelWidths[CLumMDPanels::kFullWidth], "Targets Detected: ");
    // The index is not checked, so callers pass one of the three group constants.
    const CounterGroup& g = kCounterGroups[group];
    for (int i = 0; i < g.count; ++i) {
        NewRow(cat);
        const CounterLine& line = g.lines[i];
        if (line.first)
            (panels.*line.first)(ctrl, cat);
        if (!line.second)
            continue;
        cat->ShiftX(panels.m_panelWidths[CLumMDPanels::kGapWidth]);
        (panels.*line.second)(ctrl, cat);
    }
}

// The type serves twice: as the key for kCounterRows, then as the index into m_tgtBrushes and
// m_iTgtCounts. The arrays are reached only after a row has matched, so a type the table lacks
// adds nothing and reads nothing.
void AddTgtCounterRow(CLumMDPanels& panels, CCtrlCat* cat, int type)
{
    if (!cat)
        return;
    for (const CounterRow& row : kCounterRows) {
        if (row.type != unsigned(type))
            continue;
        const bool shark = panels.m_md->SharkMode() && row.sharkLabel;
        // The label and the colour button together take a field label's width.
        const int labelW = panels.m_panelWidths[CLumMDPanels::kLabelWidth] +
                           panels.m_panelWidths[CLumMDPanels::kGapWidth] -
                           panels.m_panelWidths[CLumMDPanels::kLampWidth];
        // With widths of, say, 100, 10 and 15 for label, gap and lamp, the text gets 95 and the
        // button 15: 110 together, the same as a label plus its gap.
        if (CEText* label = cat->InsText(labelW, shark ? row.sharkLabel : row.label)) {
            label->m_style = CEStyle::s_scrn3;
            label->m_tip = shark ? row.sharkTip : row.tip;
        }
        if (CEBtn* colour = cat->InsBtn(panels.m_panelWidths[CLumMDPanels::kLampWidth], "", 0, &panels, row.onColour)) {
            colour->m_tip = "Click to set colour";
            // Points at the brush object rather than copying the colour. ChooseColour rebuilds the
            // brush inside that same object, so the button needs no new pointer after a change.
            colour->m_style.brush = &panels.m_md->m_tgtBrushes[type];
        }
        cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kSmallWidth], ECT_LABEL, panels.m_md->m_iTgtCounts[type]);
        return;
    }
}

} // namespace

void CLumMDPanels::AddTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat)
{
    AddTgtCounterGroup(*this, ctrl, cat, kTwoARowGroup);
}

void CLumMDPanels::AddAllTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat)
{
    AddTgtCounterGroup(*this, ctrl, cat, kOneARowGroup);
}

void CLumMDPanels::AddPelagrixTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat)
{
    AddTgtCounterGroup(*this, ctrl, cat, kPelagrixGroup);
}

// This and the single-counter methods after it share the CounterBuilder signature so that the
// group tables can point to them, which is why they take a ctrl they do not use. A null cat is
// caught in AddTgtCounterRow.
void CLumMDPanels::AddProbableTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_PROBABLE);
}
void CLumMDPanels::AddLargeTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_LARGE);
}
void CLumMDPanels::AddSmallTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_SMALL);
}
void CLumMDPanels::AddTidalDriftTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_TIDAL);
}
void CLumMDPanels::AddPossibleTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_POSSIBLE);
}
void CLumMDPanels::AddPotentialTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_POTENTIAL);
}
void CLumMDPanels::AddGroupTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_GROUP);
}
void CLumMDPanels::AddSharkTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_SHARK);
}
void CLumMDPanels::AddRayBaitballTargetsDetectedControls(CECtrl*, CCtrlCat* cat)
{
    AddTgtCounterRow(*this, cat, TGT_RAY);
}

// ---- handlers ----

void CLumMDPanels::OnTgtChange()
{
    const std::string before = SizeText(m_md->MD_TgtSzMin0, m_md->MD_TgtSzMin1, m_md->MD_TgtSzMax0, m_md->MD_TgtSzMax1);
    // Sorts each pair so that side 0 is the smaller: 0.5 x 0.2 becomes 0.2 x 0.5, and equal sides
    // stay. The sort comes before the refresh and the task's update so that both come upon ordered
    // limits.
    if (m_md->MD_TgtSzMin1 < m_md->MD_TgtSzMin0)
        std::swap(m_md->MD_TgtSzMin0, m_md->MD_TgtSzMin1);
    if (m_md->MD_TgtSzMax1 < m_md->MD_TgtSzMax0)
        std::swap(m_md->MD_TgtSzMax0, m_md->MD_TgtSzMax1);
    m_md->UpdateEWControls();
    if (m_md->m_pTask)
        m_md->m_pTask->Update();
    const std::string after = SizeText(m_md->MD_TgtSzMin0, m_md->MD_TgtSzMin1, m_md->MD_TgtSzMax0, m_md->MD_TgtSzMax1);
    m_md->EventLog("MD:Tgt Size Changed \t from: %s \t\t\t\t\t\t to  : %s\n", before.c_str(), after.c_str());
}

void CLumMDPanels::OnSharkTgtChange()
{
    const std::string before = SharkText(m_md->m_dSharkLenMin, m_md->m_dSharkLenMax);
    // Sorted first, as the limits derived below take l1 as the shortest and l2 as the longest
    // length.
    if (m_md->m_dSharkLenMax < m_md->m_dSharkLenMin)
        std::swap(m_md->m_dSharkLenMin, m_md->m_dSharkLenMax);
    const double l1 = m_md->m_dSharkLenMin, l2 = m_md->m_dSharkLenMax;
    // Lengths 2 to 4 give a minimum of 0.4 x 1.6 (0.2 of 2, 0.4 of 4) and a maximum of 1.8 x 5.2:
    // 2 - 0.5 * (2 - 1.6), then 1.3 of 4. Two lengths of 0 make all four limits 0.
    m_md->MD_TgtSzMin0 = kSharkMin0OfL1 * l1;
    m_md->MD_TgtSzMin1 = kSharkMin1OfL2 * l2;
    // Halfway between the shortest shark and the widest small target.
    m_md->MD_TgtSzMax0 = l1 - 0.5 * (l1 - kSharkMin1OfL2 * l2);
    m_md->MD_TgtSzMax1 = kSharkMax1OfL2 * l2;
    m_md->UpdateEWControls();
    if (m_md->m_pTask)
        m_md->m_pTask->Update();
    const std::string after = SharkText(m_md->m_dSharkLenMin, m_md->m_dSharkLenMax);
    m_md->EventLog("MD:Shark Tgt Size Changed \t from: %s \t\t\t to  : %s\n", before.c_str(), after.c_str());
}

void CLumMDPanels::OnTgtQuickSet()
{
    // Keeps an index that fits no entry away from the table: with four entries, -1 or 4 takes
    // kOtherQuickSet, and the maximum becomes 10 x 20.
    const bool listed = m_md->MD_TgtQuickSet >= 0 && m_md->MD_TgtQuickSet < int(std::size(kQuickSets));
    const QuickSet& q = listed ? kQuickSets[m_md->MD_TgtQuickSet] : kOtherQuickSet;
    if (q.setsMinimum) {
        m_md->MD_TgtSzMin0 = q.min0;
        m_md->MD_TgtSzMin1 = q.min1;
    }
    m_md->MD_TgtSzMax0 = q.max0;
    m_md->MD_TgtSzMax1 = q.max1;
    // The size rows show what is in force now, not what was typed before.
    m_md->UpdateEWControls();
    m_md->EventLog("MD:Tgt Quick Set Size Changed: %s", q.name);
}

void CLumMDPanels::FillTgtQuickSet()
{
    if (!m_quickSetCombo)
        return;
    // Emptying the list unsets the bound index: the choice is carried across.
    const int chosen = m_md->MD_TgtQuickSet;
    m_quickSetCombo->ResetContent();
    // The lengths are turned into text anew on each fill, so a refill shows whatever EUnits gives
    // for them by then.
    for (const QuickSet& q : kQuickSets)
        m_quickSetCombo->AddString(Oru::Format(q.entry, EUnits::Get(EUnits::LENGTH, q.shown, "%0.2lf", 1).c_str()));
    // Put back once the entries exist again and before Update, so the combo is refreshed with the
    // carried index.
    m_md->MD_TgtQuickSet = chosen;
    m_quickSetCombo->Update(1);
}

void CLumMDPanels::OnTgtMaxSpeedChange()
{
    // Records the change and nothing else: the edit has already put the value in the field. %g
    // drops trailing zeros, so 2.50 is logged as 2.5.
    m_md->EventLog("MD:Tgt Max Speed Changed: %s", Oru::Format("%g", m_md->MD_TgtMaxSpeed).c_str());
}

void CLumMDPanels::OnBnEnableGroups()
{
    m_md->EventLog("MD: Enable Groups %s", OnOff(m_md->m_bUseGroups));
}

void CLumMDPanels::OnDistTurbinesChange()
{
    m_md->EventLog("MD:Dist Turbines Changed: %s", Oru::Format("%g", m_md->DistSonarTurbine).c_str());
}

void CLumMDPanels::OnProximityDistChange()
{
    // %f writes six decimals, 12.5 becoming 12.500000; the detour through float limits the value
    // to single precision.
    m_md->EventLog("MD:Proximity Dist (Collision Risk Warning) Changed: %f", double(float(m_md->ProximityDist)));
}

void CLumMDPanels::OnEarlyWarningDistChange()
{
    m_md->EventLog("MD:Early Warning (Collision Alert Zone) Dist Changed: %f", double(float(m_md->EarlyWarningDist)));
}
