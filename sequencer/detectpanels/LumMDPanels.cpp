// CLumMDPanels' standard and advanced panels: the frames every row builder hangs on, their lamps and handlers.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/controls/OruWnd.h"
#include "core/math/EUnits.h"
#include "platform/sys/RuntimeClass.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/TaskCtrls.h"

using namespace LumMDRows;

namespace {

constexpr double kRangeLimit = 120.005; // a hair above 120 m, so 120 m shown in other units still passes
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
    if (label && tip)
        label->m_tip = tip;
    return label;
}

CEText* Heading(CCtrlCat* cat, int w, const char* text)
{
    CEText* heading = cat->InsText(w, text);
    if (heading)
        heading->m_style = CEStyle::s_head;
    return heading;
}

// Hands its argument back, null included, so it can be wrapped around the call that creates a
// control and the result tested once.
CECtrl* LargeFont(CECtrl* ctrl)
{
    if (ctrl)
        ctrl->m_style.font = &Oru::largeF;
    return ctrl;
}

// The sliders of the advanced panel's "Target Tracking" category, one a row; a byte field or a double.
struct SliderRow {
    const char* label;
    const char* tip;
    double min, max;
    // Exactly one of the two pointers is set in each row. AddAdvSliderRows tests this one first
    // and uses the byte field when it is null.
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

// Widths of a range row's label, edits, "to" and unit; the operator screens draw it in the large font.
struct RangeRowLook {
    int label, edit, to, unit;
    bool screen;
};

// The advanced panel's range row; the operator screens' row takes the layout widths.
constexpr RangeRowLook kAdvRangeLook{60, 50, 15, 28, false};

struct ActionChoice {
    const char* text;
    bool allLayouts; // false: not offered in the turbine layout, which has no logger to start
};
// The combo is filled in this order. The restricted entry stands last, so leaving it out does not
// move the positions of the other two; put new unrestricted entries before it only with care for
// stored choices.
constexpr ActionChoice kActionChoices[] = {{"Do Nothing", true}, {"Pause Player", true}, {"Start Logging", false}};

} // namespace

ORU_IMPLEMENT_DYNCREATE(CLumMDPanels, COruWnd)

namespace {

// The layout widths, in the order of EPanelWidth.
constexpr int kPanelWidthValues[CLumMDPanels::kPanelWidths] = {315, 16, 155, 113, 77, 5, 46, 64, 32};
constexpr const char* kMdLampOnTip = "Movement detection active";
constexpr const char* kMdLampOffTip = "Movement detection disabled";

} // namespace

namespace {

// The panels' host windows that still exist.
std::vector<COruWnd*> HostWnds(const CLumMDPanels& panels)
{
    // A page closed before the task takes its panel with it; only windows still registered are reached.
    std::vector<COruWnd*> out;
    // The pointer is looked up among the registered windows before anything is called on it, so
    // one left over from a closed window is compared but not followed.
    for (COruWnd* wnd : {panels.m_pStdWnd, panels.m_pAdvWnd})
        if (wnd && std::find(COruWnd::s_wnds.begin(), COruWnd::s_wnds.end(), wnd) != COruWnd::s_wnds.end())
            out.push_back(wnd);
    return out;
}

} // namespace

// ---- the object ----

CLumMDPanels::CLumMDPanels()
{
    m_name = "Lumaro Movement Detection Panels";
    // The widths are copied per object, indexed by EPanelWidth. The row builders read them from
    // here, so both lists must keep the same order.
    for (int i = 0; i < kPanelWidths; ++i)
        m_panelWidths[i] = kPanelWidthValues[i];
}

// Delegates first, so the name and the widths are in place before the engine learns of the panel.
CLumMDPanels::CLumMDPanels(CLumMD& md) : CLumMDPanels()
{
    Attach(md);
}

CLumMDPanels::~CLumMDPanels()
{
    // The view is cleared only if it is still this object: another panel may have attached to the
    // engine since, and its registration must survive. The pointer is null if the engine went
    // first, through OnEngineGoing.
    if (m_md && m_md->PanelView() == this)
        m_md->SetPanelView(nullptr);
    Unlink();
}

CLumMDPanels* CLumMDPanels::Of(const CTskLumaro& task)
{
    // The cast gives null both for a task without panels and for panels of another kind, so
    // callers need one test.
    return dynamic_cast<CLumMDPanels*>(task.m_mdPanels);
}

CLumMDPanels* CLumMDPanels::Of(const CLumMD& md)
{
    return dynamic_cast<CLumMDPanels*>(md.PanelView());
}

// Links both directions: the panel keeps the engine, and the engine reports changes through the
// panel. It must succeed before rows are built, because the builders use m_md without testing it.
bool CLumMDPanels::Attach(ITaskEngine& engine)
{
    // Casting the address gives null for another kind of engine, where casting the reference would
    // throw. On failure the earlier binding stays as it was.
    auto* md = dynamic_cast<CLumMD*>(&engine);
    if (!md)
        return false;
    m_md = md;
    m_md->SetPanelView(this);
    return true;
}

void CLumMDPanels::AddPipeCtrls(COruWnd* wnd, const std::string& topic)
{
    AddHoltmarkCtrls(wnd, topic);
}

void CLumMDPanels::UpdatePipeCounters()
{
    UpdateRBXYCtrs();
}

void CLumMDPanels::OnNfyWnd(COruWnd* wnd, int id, void* payload)
{
    // The base class handles the notice first; the panel then drops its pointers while the window
    // can still be asked which controls it holds.
    COruWnd::OnNfyWnd(wnd, id, payload);
    if (id == ORUNFY_GOING && wnd)
        LetGoOfPanel(*wnd);
}

// Clears out of the panel's own bookkeeping whatever belongs to the closing window. Controls on
// the other host window stay, so one panel can close while the other keeps working. A new member
// that stores a control has to be added here too.
void CLumMDPanels::LetGoOfPanel(const COruWnd& wnd)
{
    // Collected once into a set, so each stored pointer is tested by address and never followed.
    const std::unordered_set<const CECtrl*> held = TaskCtrls::HeldBy(wnd);
    const auto gone = [&held](const CECtrl* c) { return c && held.count(c) != 0; };
    // The list holds the addresses of the members, so that the members themselves can be set to
    // null.
    for (CECtrl** c : {&m_mdLed, &m_advMdLed, &m_sbLed, &m_pelagrixLed, &m_pipeRangeLbl, &m_pipeBearingLbl})
        if (gone(*c))
            *c = nullptr;
    // The array keeps its twelve slots: entries become null instead of being removed, so the
    // indexes of the others do not shift.
    for (CECtrl*& c : m_exclZone2Ctrls)
        if (gone(c))
            c = nullptr;
    // Handled apart from the lamps because it is a CECombo pointer, whose address does not fit the
    // list of CECtrl pointers above.
    if (gone(m_quickSetCombo))
        m_quickSetCombo = nullptr;
    // The lists have no fixed positions, so their entries are erased; the order of the remaining
    // controls is kept.
    for (std::vector<CECtrl*>* list : {&m_tidoraCtrls, &m_pelagrixCtrls, &m_clickCtrls, &m_sbCtrls, &m_rbCtrls,
                                       &m_positionLbls, &m_pipeTrackedCtrls})
        std::erase_if(*list, gone);
    const auto& cats = wnd.m_cats;
    // The tracking category goes if it is the closing window itself or one of that window's
    // categories.
    if (m_trackingCat == &wnd || std::find(cats.begin(), cats.end(), m_trackingCat) != cats.end())
        m_trackingCat = nullptr;
    if (m_pStdWnd == &wnd)
        m_pStdWnd = nullptr;
    if (m_pAdvWnd == &wnd)
        m_pAdvWnd = nullptr;
}

// ---- what the engine tells them ----

void CLumMDPanels::OnStatusLampsChanged()
{
    const int value = m_md->m_iStatusLed;
    // The lamps of the standard and the advanced panel follow the status. Either may be null,
    // since the panels are built and closed independently.
    for (CECtrl* led : {m_mdLed, m_advMdLed}) {
        if (!led)
            continue;
        led->m_tip = value ? kMdLampOnTip : kMdLampOffTip;
        // The tip is set in any case, but a repaint is asked for only once the control has a real
        // window.
        if (led->IsWindowCreated())
            led->InvalidateRect(nullptr, true);
    }
}

void CLumMDPanels::RefreshLabels()
{
    for (COruWnd* wnd : HostWnds(*this))
        wnd->UpdateLabels();
}

// Also the answer to tidal flow and gate vertex changes from the engine. HostWnds is asked again
// on each call because a window may have closed since the last one.
void CLumMDPanels::RefreshControls()
{
    for (COruWnd* wnd : HostWnds(*this))
        wnd->UpdateCtrls();
}

// ---- the two panels of the sonar task ----

namespace {

void AddTurbineSetupRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    constexpr int labelW = 150, editW = 70;
    FieldLabel(cat, labelW, "Number of Turbines", "Number of Turbines (1 or 2)");
    // A plain count of 1 or 2, with no length unit and no decimals. The two distances below are
    // lengths, limited to 0 to 100, and have handlers in the panel.
    SetupEdit(cat->InsCtrl(editW, ECT_EDIT, panels.m_md->NumTurbines), 1, 2, -1, 0, false);
    cat->NewLn();
    FieldLabel(cat, labelW, "Dist Sonar to Turbine centre", "Largest dist from Sonar to Turbine centre");
    CECtrl* dist = cat->InsCtrl(editW, ECT_EDIT, panels.m_md->DistSonarTurbine);
    if (SetupEdit(dist, 0, 100, EUnits::LENGTH, kDecimals, false))
        dist->SetCallback(&panels, &CLumMDPanels::OnDistTurbinesChange);
    cat->NewLn();
    FieldLabel(cat, labelW, "Shutdown Distance", "Shutdown when mammal detected at x metres");
    CECtrl* shutdown = cat->InsCtrl(editW, ECT_EDIT, panels.m_md->ProximityDist);
    if (SetupEdit(shutdown, 0, 100, EUnits::LENGTH, kDecimals, false))
        shutdown->SetCallback(&panels, &CLumMDPanels::OnProximityDistChange);
    cat->NewLn();
}

void AddAdvEnableRow(CLumMDPanels& panels, CCtrlCat* cat)
{
    // Kept in a member so that OnStatusLampsChanged can find the lamp. The tip set below covers
    // the time until the first such call.
    panels.m_advMdLed =
        cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kLampWidth], ECT_LED, panels.m_md->m_iStatusLed);
    if (panels.m_advMdLed)
        panels.m_advMdLed->m_tip =
            panels.m_md->m_iStatusLed ? "Movement detection active" : "Movement detection disabled";
    if (CECtrl* check = cat->InsCtrl(142, ECT_CHECK, panels.m_md->MD_Enable)) {
        check->m_text = "Detect Movement";
        check->m_tip = "Enable or disable movement detection";
        // This switch and the reset button call the engine directly; the panel has no part in
        // them.
        check->SetCallback(panels.m_md, &CLumMD::OnBnEnableMD);
    }
    if (CEBtn* reset = cat->InsBtn(50, "Defaults", 0, panels.m_md, &CLumMD::ResetToDefaults))
        reset->m_tip = "Reset Movement Detection to defaults";
    cat->NewLn();
}

void AddAdvShowRow(CLumMDPanels& panels, CCtrlCat* cat)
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
        auto* combo = static_cast<CECombo*>(cat->InsCtrl(105, ECT_COMBO, panels.m_md->*c.field));
        if (!combo)
            continue;
        // The stored value is the index in the text table, so the order of the texts is fixed by
        // the engine's fields: "Img:Movement" stores 2 in MD_ShowImg.
        for (int v = 0; v < 4; ++v)
            combo->AddValue(c.texts[v], v);
        combo->m_tip = c.tip;
        combo->SetCallback(&panels, &CLumMDPanels::OnShowChange);
    }
    cat->NewLn();
}

void AddAdvSliderRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    for (const SliderRow& row : kSliderRows) {
        FieldLabel(cat, kSliderLabelWidth, row.label, row.tip);
        // The choice is between two whole calls, because the fields differ in type. A conditional
        // inside the argument would turn the byte into a temporary double, and the slider would no
        // longer refer to the engine's field.
        CECtrl* ctrl = row.real ? cat->InsCtrl(kSliderWidth, ECT_SLIDER, panels.m_md->*row.real)
                                : cat->InsCtrl(kSliderWidth, ECT_SLIDER, panels.m_md->*row.byte);
        // A static_cast of null stays null, so a slider that was not made is skipped while its
        // label and row break remain.
        if (auto* slider = static_cast<CESlider*>(ctrl)) {
            slider->SetRange(row.min, row.max, 0);
            slider->SetupLabel(kSliderValueWidth, 1.0, -1, -1, "");
        }
        cat->NewLn();
    }
}

// The range row: label, the two ends (the task's fields, under its lock, when taskFields), "to", unit.
void AddRangeRow(CLumMDPanels& panels, CCtrlCat* cat, const RangeRowLook& look, double& min, double& max,
                 bool taskFields)
{
    if (look.screen)
        ScreenLabel(cat, look.label, "Range", "Target Range");
    else
        FieldLabel(cat, look.label, "Range", "Target Range");
    // Running over the addresses lets both ends share one setup, and comparing with the first
    // address shows which end is in hand.
    for (double* end : {&min, &max}) {
        CECtrl* e =
            SetupEdit(cat->InsCtrl(look.edit, ECT_EDIT, *end), 0, kRangeLimit, EUnits::LENGTH, kDecimals, look.screen);
        // The gate's corners are the task's, read under its lock.
        if (taskFields)
            TaskCtrls::Guard(panels.m_md->m_pTask, e, end);
        if (e)
            e->SetCallback(&panels, &CLumMDPanels::OnRangeChange);
        // The word "to" belongs between the ends, so it is placed after the first one only.
        if (end != &min)
            continue;
        CECtrl* to = cat->InsCtrl(look.to, ECT_LABEL, "to");
        if (look.screen)
            LargeFont(to);
    }
    // The unit text comes from the engine. The row is left open here, and ending it is the
    // caller's job.
    CECtrl* unit = cat->InsCtrl(look.unit, ECT_LABEL, panels.m_md->m_sUnits);
    if (look.screen)
        LargeFont(unit);
}

// "Start Logging" only on the advanced panel outside the turbine layout.
CECombo* AddActionCombo(CLumMDPanels& panels, CCtrlCat* cat, int w, bool screen)
{
    auto* combo = static_cast<CECombo*>(cat->InsCtrl(w, ECT_COMBO, panels.m_md->MD_Action));
    if (!combo)
        return nullptr;
    // The operator screens get two entries in any layout. The advanced panel gets all three, or
    // two in the turbine layout.
    for (const ActionChoice& c : kActionChoices)
        if (c.allLayouts || (!screen && !panels.m_md->m_bTidoraMode))
            combo->AddString(c.text);
    if (screen)
        LargeFont(combo);
    // The engine handles the choice itself; the log time edit in AddAdvActionRows reports to the
    // same method.
    combo->SetCallback(panels.m_md, &CLumMD::OnActionChange);
    return combo;
}

void AddAdvActionRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    FieldLabel(cat, 60, "Action", "Action to take when \na valid target is detected");
    AddActionCombo(panels, cat, 150, false);
    cat->NewLn();
    FieldLabel(cat, 60, "LogTime", "Duration of logging");
    // Between 1 and 3600 seconds, so a log runs for an hour at most by this setting.
    if (CECtrl* e = SetupEdit(cat->InsCtrl(50, ECT_EDIT, panels.m_md->MD_LogTime), 1, 3600, -1, -1, false))
        e->SetCallback(panels.m_md, &CLumMD::OnActionChange);
    cat->InsCtrl(15, ECT_LABEL, "s");
    cat->ShiftX(30);
    if (CECtrl* left = cat->InsCtrl(50, ECT_LABEL, panels.m_md->m_iLogTimeLeft))
        left->m_tip = "Log time remaining";
    cat->NewLn();
    FieldLabel(cat, 60, "Persist", "Frames target must persist \nfor to be considered valid");
    // The edit works on a separate control value. OnPersistFramesChange hands it over to the count
    // itself.
    if (CECtrl* e = SetupEdit(cat->InsCtrl(50, ECT_EDIT, panels.m_md->m_iPersistFramesCtrl), 1, 3600, -1, -1, false))
        e->SetCallback(&panels, &CLumMDPanels::OnPersistFramesChange);
    cat->InsCtrl(50, ECT_LABEL, "frames");
    cat->NewLn();
}

void AddAdvTrackingRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    AddAdvEnableRow(panels, cat);
    AddAdvShowRow(panels, cat);
    AddAdvSliderRows(panels, cat);
    // In pipe tracking the range is the pipe gate's depth span: the edits move its near and far edges.
    if (panels.m_md->PipeTracking() && panels.m_md->m_pTask)
        AddRangeRow(panels, cat, kAdvRangeLook, panels.m_md->m_pTask->m_vGate[0].y, panels.m_md->m_pTask->m_vGate[1].y,
                    true);
    else
        AddRangeRow(panels, cat, kAdvRangeLook, panels.m_md->MD_TgtRngMin0, panels.m_md->MD_TgtRngMax1, false);
    // Ends the range row that either branch above has left open.
    cat->NewLn();
    AddAdvActionRows(panels, cat);
    panels.AddTgtDetectedCtrls(nullptr, cat, true);
}

} // namespace

void CLumMDPanels::AddStdCtrls(COruWnd* wnd)
{
    if (!wnd)
        return;
    // The engine keeps this panel and controls of it: the panel tells it when it goes.
    wnd->AttachWnd(this);
    m_pStdWnd = wnd;
    // This call comes first: it starts the "Target Tracking" category that the two calls below
    // continue, and their order is the order of the rows on the panel.
    AddHeaderAndTrackingSelectionCtrls(wnd, kTrackingTopic);
    AddUserSelectTidoraTrackingCtrls(wnd, kClickTrackTopic);
    AddSBTargetTrackingControls(wnd);
    // Set after the rows are in, so it applies to what is added to the category later. The
    // category may still be null, hence the test.
    if (m_trackingCat)
        m_trackingCat->SetCtrlY(kStdCtrlHeight);
}

// Fills three closed categories in turn. The window is attached first, so that its closing reaches
// OnNfyWnd and the controls stored while building are let go of.
void CLumMDPanels::AddAdvCtrls(COruWnd* wnd)
{
    if (!wnd)
        return;
    wnd->AttachWnd(this);
    m_pAdvWnd = wnd;
    AddTurbineSetupRows(*this, wnd->GetCat("Turbine Setup", kCatKind, kCatTitle, kCatState));
    AddAdvTrackingRows(*this, wnd->GetCat("Target Tracking", kCatKind, kCatTitle, kCatState));
    CCtrlCat* more = wnd->GetCat("More Movement Detection", kCatKind, kCatTitle, kCatState);
    // Must stand between the two uses of AddTgtDetectedCtrls: the call inside AddAdvTrackingRows
    // passes the same arguments, and this flag makes the next one give the full counter list
    // without drift rows.
    m_bMoreMDCtrls = 1;
    AddTgtDetectedCtrls(nullptr, more, true);
}

// ---- operator screens ----

namespace {

void AddScreenEnableRow(CLumMDPanels& panels, CCtrlCat* cat, bool tidora)
{
    if (tidora)
        cat->ShiftY(-2, -1);
    CECtrl* led = cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kLampWidth], ECT_LED, panels.m_md->m_iStatusLed);
    if (led) {
        // A starting text only. On the turbine screen the lamp is stored in m_mdLed, so
        // OnStatusLampsChanged replaces the tip; the Pelagrix lamp is not among those it updates.
        led->m_tip = "Target tracking disabled";
        led->m_topic = kTrackingTopic;
    }
    (tidora ? panels.m_mdLed : panels.m_pelagrixLed) = led;
    cat->ShiftY(-3, -1);
    cat->SetCtrlY(kScreenCtrlHeight);
    // The box gets 315 - 18 = 297, which fits beside the 16 wide lamp: together they take 313 of
    // the 315.
    if (CECtrl* check = LargeFont(
            cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kFullWidth] - 18, ECT_CHECK, panels.m_md->MD_Enable))) {
        check->m_text = "Enable Target Tracking";
        check->m_tip = "Enable or disable target tracking";
        check->m_topic = kTrackingTopic;
        check->SetCallback(panels.m_md, &CLumMD::OnBnEnableMD);
    }
}

void AddScreenAlertRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    const int full = panels.m_panelWidths[CLumMDPanels::kFullWidth];
    NewRow(cat);
    Heading(cat, full, "Proximity Alert");
    NewRow(cat);
    panels.AddEarlyWarningControls(nullptr, cat);
    NewRow(cat);
    // The reset runs in the engine, the same method as the "Defaults" button of the advanced
    // panel.
    if (CEBtn* reset = cat->InsBtn(full, "Reset to Defaults", 0, panels.m_md, &CLumMD::ResetToDefaults)) {
        reset->m_style = CEStyle::s_scrn3;
        reset->m_tip = "Reset Target Tracking Variables \nto Default Values";
        reset->m_topic = kTrackingTopic;
    }
    cat->NewLn();
}

// Builds either operator screen. The window is only attached and remembered; the rows go into the
// tracking category, which AddStdCtrls must have set up before. Without it the function stops
// after attaching.
void AddOperatorScreen(CLumMDPanels& panels, COruWnd* wnd, bool tidora)
{
    if (!wnd)
        return;
    wnd->AttachWnd(&panels);
    panels.m_pStdWnd = wnd;
    CCtrlCat* cat = panels.m_trackingCat;
    if (!cat)
        return;
    // Marks where this screen's controls will start. Nothing called from here on may remove
    // controls or insert any before this point, or the range copied at the end would be wrong.
    const size_t before = cat->ctrls.size();
    AddScreenEnableRow(panels, cat, tidora);
    const int full = panels.m_panelWidths[CLumMDPanels::kFullWidth];
    NewRow(cat);
    Heading(cat, full, "Movement Detection");
    NewRow(cat);
    panels.AddRangeControls(cat);
    NewRow(cat);
    panels.AddActionControls(cat);
    for (int i = 0; i < 2; ++i) {
        NewRow(cat);
    }
    // The tidal flow row is the task's own, so an engine without a task shows the screen without
    // it.
    if (panels.m_md->m_pTask)
        panels.m_md->m_pTask->AddTidalFlowControls(cat, full, panels.m_panelWidths[CLumMDPanels::kLabelWidth],
                                                   panels.m_panelWidths[CLumMDPanels::kValueWidth]);
    cat->NewLn();
    if (tidora)
        panels.AddTidoraStdTgtDetectedCtrls(nullptr, cat, false);
    else
        panels.AddPelagrixSpecificCtrls(nullptr, cat, false);
    AddScreenAlertRows(panels, cat);
    // Each screen has its own list because its controls are shown in their own mode alone.
    std::vector<CECtrl*>& list = tidora ? panels.m_tidoraCtrls : panels.m_pelagrixCtrls;
    // Copies what was added since the mark: with 12 controls before and 40 now, entries 12 to 39
    // are taken, 28 in all. Controls of earlier rows stay out of the list.
    list.insert(list.end(), cat->ctrls.begin() + std::ptrdiff_t(before), cat->ctrls.end());
}

} // namespace

void CLumMDPanels::AddTidoraStandardCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    AddOperatorScreen(*this, wnd, true);
}

void CLumMDPanels::AddPelagrixStandardCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    AddOperatorScreen(*this, wnd, false);
}

void CLumMDPanels::AddRangeControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    const int small = m_panelWidths[kSmallWidth];
    // The look is filled in the order label, edit, "to", unit. With the default widths the row
    // takes 113 + 64 + 32 + 64 + 32 = 305 of the 315. The ends are the engine's own fields, so no
    // task lock is asked for.
    AddRangeRow(*this, cat, {m_panelWidths[kLabelWidth], m_panelWidths[kValueWidth], small, small, true},
                m_md->MD_TgtRngMin0, m_md->MD_TgtRngMax1, false);
}

void CLumMDPanels::AddActionControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    const int label = m_panelWidths[kLabelWidth];
    ScreenLabel(cat, label, "Action", "Action to take when a \nvalid target is detected");
    // The combo takes what the label and the gap leave: 315 - 5 - 113 = 197.
    AddActionCombo(*this, cat, m_panelWidths[kFullWidth] - m_panelWidths[kGapWidth] - label, true);
}

void CLumMDPanels::AddPelagrixSetupCtrls(COruWnd* wnd, const std::string& /*topic*/)
{
    if (!wnd)
        return;
    CCtrlCat* cat = wnd->GetCat("Pelagrix Setup", kCatKind, kCatTitle, kCatState);
    cat->ShiftY(5, 10);
    cat->SetCtrlY(kStdCtrlHeight);
    cat->SetX(kRowX);
    // Each of the four builders called here ends its own row.
    AddBuoyLatLongControls(cat);
    NewRow(cat);
    AddHTTPPostControls(cat);
    cat->SetX(kRowX);
    AddJSONPayloadFrequencyControls(cat);
    cat->SetX(kRowX);
    AddJSONHeartbeatHealthcheckControls(cat);
    cat->NewLn();
}

void CLumMDPanels::AddSideViewCtrls(COruWnd* /*wnd*/, const std::string& /*topic*/) {}

void CLumMDPanels::AddReplayEveryFrame(CECtrl* /*ctrl*/, CCtrlCat* cat)
{
    // The flag belongs to the task, not to the engine, so there is nothing to bind without one.
    if (!cat || !m_md->m_pTask)
        return;
    // Bound through the task, unlike the engine's own boxes. The row is left open:
    // AddDailyReportControls puts this box beside the CSV one and breaks the row itself.
    CECtrl* check = LargeFont(
        TaskCtrls::Bind(cat, m_md->m_pTask, m_panelWidths[kLabelWidth], ECT_CHECK, m_md->m_pTask->m_bReplayAllFrames));
    if (!check)
        return;
    check->m_text = "Replay All Frames";
    check->m_tip = "Replay every frame: \nvs. replay at desired speed";
}

// ---- handlers ----

void CLumMDPanels::OnRangeChange()
{
    // The ends may be typed in either order: 30 to 20 becomes 20 to 30. The swap comes before the
    // controls are updated, so both edits show the sorted range.
    if (m_md->MD_TgtRngMax1 < m_md->MD_TgtRngMin0)
        std::swap(m_md->MD_TgtRngMin0, m_md->MD_TgtRngMax1);
    for (COruWnd* wnd : HostWnds(*this))
        wnd->UpdateCtrls();
    // The task is updated after the range is in order, so it does not see the ends reversed; an
    // engine without a task skips this.
    if (m_md->m_pTask)
        m_md->m_pTask->Update();
    m_md->EventLog("MD:Range Changed to (min, max): %f %f\n", double(float(m_md->MD_TgtRngMin0)),
                   double(float(m_md->MD_TgtRngMax1)));
}

void CLumMDPanels::OnPersistFramesChange()
{
    m_md->EventLog("MD:OnPersistFramesChange: %d\n", m_md->m_iPersistFrames);
    // Hands the edited value over to the count that the engine keeps.
    m_md->m_iPersistFrames = m_md->m_iPersistFramesCtrl;
}

void CLumMDPanels::OnActionChangeToggleTideAvg()
{
    // Reports the choice without changing it: 0 logs "Tidal", 1 logs "Average" and any other value
    // logs an empty text.
    const char* mode = m_md->m_iTideAvg == 0 ? "Tidal" : m_md->m_iTideAvg == 1 ? "Average" : "";
    m_md->EventLog("MD:Toggle Tide/Avg Changed : %s\n", mode);
}
