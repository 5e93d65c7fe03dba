// CLumMDPanels' pipe-tracking panel: the gate's vertices, the pipe's size and the display's history.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <string>

#include "core/base/OruMsg.h"
#include "core/controls/CtrlCat.h"
#include "core/controls/EBtn.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "core/math/BoundingBox.h"
#include "core/math/EUnits.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"

using namespace LumMDRows;

namespace {

// Builds the operator's controls for pipe tracking and binds them to fields of the engine, m_md,
// and its sonar task, so an edit works directly on live settings and the readouts show live
// values. AddHoltmarkCtrls drives the rest: it fills one category with mask settings and target
// readouts, then has AddPipeGateCtrls fill a second one with the gate. The row methods share the
// category's cursor and row height, so the order of calls decides the layout. Controls recorded in
// m_pipeTrackedCtrls are later shown or hidden by ShowRowsOfMode. Nearly every row method needs
// m_pTask or a category and adds nothing without it.
constexpr const char* kPanelCat = "Pipe Tracking";
// The mask-sensitivity row's combo.
constexpr int kMaskComboWidth = 200;
constexpr const char* kGateCat = "MD: Gate Set Up";
constexpr int kCatDrop = 5;
constexpr int kRowHeight = 20, kGateRowHeight = 16, kNoteHeight = 14;
constexpr int kWideEdit = 150, kEdit = 99, kUnitWidth = 45;
// Beside the gate's colour button the check box leaves room for it.
constexpr int kCheckBesideColour = 299;
// With no DT_VCENTER, a unit is drawn at the top of its box, while field labels are centred
// vertically.
constexpr uint32_t kUnitFormat = DT_SINGLELINE;
// The gate's shade while the pipe is tracked: it tells the pipe gate from the exclusion zone at a glance.
constexpr COLORREF kPipeGateColour = 0xC08000;
constexpr double kMaxDiameterMm = 10000.0;
constexpr int kMinHistorySeconds = 1, kMaxHistorySeconds = 1000;
// Fewer than three vertices enclose nothing.
constexpr int kMinVertices = 3;
// Bounds each vertex coordinate to -100..100; the coordinates may be negative, unlike the pipe's
// diameter.
constexpr double kVertexLimit = 100.0;

// Inserts a caption and returns it, or null if the category gave none. The topic is read from the
// category at this moment, so the category must have its topic first.
CEText* Text(CCtrlCat* cat, int width, const char* text, const CEStyle& style, uint32_t format)
{
    CEText* t = cat->InsText(width, text);
    if (!t)
        return nullptr;
    // Assigning the style replaces the format too, so the format has to be set after it.
    t->m_style = style;
    t->m_style.format = format;
    t->m_topic = cat->topic;
    return t;
}

CEText* FieldLabel(CCtrlCat* cat, int width, const char* text, const char* tip = nullptr)
{
    CEText* t = Text(cat, width, text, CEStyle::s_scrn3, kLabelFormat);
    if (t && tip)
        t->m_tip = tip;
    return t;
}

void UnitLabel(CCtrlCat* cat, const char* unit)
{
    Text(cat, kUnitWidth, unit, CEStyle::s_scrn3, kUnitFormat);
}

// An edit field in the large font within min and max; unit -1 shows the value as it is.
template <class T> CEEdit* Edit(CCtrlCat* cat, int width, T& value, double min, double max, int unit, int decimals)
{
    // The control is bound to value by reference, so value must be a field that outlives the
    // panel, not a local. SetupEdit passes a null control through, which is why one null check
    // after it is enough.
    auto* edit = static_cast<CEEdit*>(SetupEdit(cat->InsCtrl(width, ECT_EDIT, value), min, max, unit, decimals, true));
    if (!edit)
        return nullptr;
    edit->m_topic = cat->topic;
    return edit;
}

// A category of the panel: found or made, its title in the large font, the cursor a little below it.
CCtrlCat* PanelCat(COruWnd* wnd, const char* name)
{
    CCtrlCat* cat = wnd->GetCat(name, CAT_HEADER, 0, 0);
    if (!cat)
        return nullptr;
    if (cat->hdrLabel)
        cat->hdrLabel->m_style.font = &Oru::largeF;
    cat->ShiftY(kCatDrop, kRowX);
    return cat;
}

} // namespace

// ---- the panel ----

void CLumMDPanels::AddHoltmarkCtrls(COruWnd* wnd, const std::string& topic)
{
    if (!wnd || !m_md->m_pTask)
        return;
    CCtrlCat* cat = PanelCat(wnd, kPanelCat);
    if (!cat)
        return;
    // The engine keeps value labels of this panel: the panel tells it when it goes.
    wnd->AttachWnd(this);
    // The topic comes before any row because the helpers copy it into each control as they create
    // it; rows added earlier would miss it.
    cat->topic = topic;
    cat->SetCtrlY(kRowHeight);
    Text(cat, m_panelWidths[kFullWidth], "Pipe Detection", CEStyle::s_head, kCentredFormat);
    // Replaces whatever gate colour the task held. A COLORREF is laid out as 0x00BBGGRR, so
    // 0xC08000 means blue 192, green 128, red 0.
    m_md->m_pTask->MD_ColourGate = kPipeGateColour;
    m_md->ResetBrushes();

    NewRow(cat);
    AddPipeDiameterControls(cat);
    cat->NewLn();
    AddPipeHistogramTimePeriodControls(cat);
    AddMaskSensitivityControls(cat);

    cat->SetX(kRowX);
    Text(cat, m_panelWidths[kFullWidth], "Target Data", CEStyle::s_head, kCentredFormat);
    cat->NewLn();
    AddPipeTrackedTargetsControls(cat);
    NewRow(cat);
    // Passing false keeps these rows out of m_rbCtrls, so tracking several targets does not hide
    // them. Their labels still join m_positionLbls, through which UpdateRBXYCtrs repaints them.
    AddTargetPositionControls(cat, false);
    NewRow(cat);
    if (CEBtn* reset = cat->InsBtn(m_panelWidths[kFullWidth], "Reset Targets", 0, m_md, &CLumMD::OnBnResetTracked)) {
        reset->m_style.font = &Oru::largeF;
        reset->m_tip = "Reset the current Tracked Targets";
        reset->m_topic = topic;
    }

    NewRow(cat);
    cat->SetCtrlY(kGateRowHeight);
    // The flag is raised just for this call: AddPipeDetectionGateHeadings reads it to leave out
    // the colour button. It must drop again afterwards, or a gate built elsewhere would lose its
    // button too.
    m_bHoltmarkPanel = true;
    AddPipeGateCtrls(wnd);
    m_bHoltmarkPanel = false;
    // No mode shows another's rows: the tracked pipe's rows wait for pipe tracking, which the display's
    // first frame switches on.
    ShowRowsOfMode();
}

// ---- its rows ----

void CLumMDPanels::AddPipeDiameterControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    FieldLabel(cat, m_panelWidths[kLabelWidth], "Pipe Diameter", "Diameter of target pipe in mm");
    // Millimetres whatever the length unit: a pipe is ordered by its bore.
    if (CEEdit* e = Edit(cat, kWideEdit, m_md->m_pipeMask.m_dDiameter, 0.0, kMaxDiameterMm, -1, kDecimals))
        e->SetCallback(m_md, &CLumMD::OnPipeSizeChange);
    UnitLabel(cat, "mm");
}

void CLumMDPanels::AddPipeHistogramTimePeriodControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    FieldLabel(cat, m_panelWidths[kLabelWidth], "Histogram time");
    // Whole seconds from 1 to 1000; the lower limit keeps a zero-length history from being
    // entered.
    if (CEEdit* e = Edit(cat, kWideEdit, m_md->m_iPipeHistTime, kMinHistorySeconds, kMaxHistorySeconds, -1, 0))
        e->SetCallback(m_md, &CLumMD::OnPipeHistogramTimeChange);
    UnitLabel(cat, "s");
}

// The caption goes into m_pipeTrackedCtrls along with the two values, so that the whole row
// appears and disappears with pipe tracking.
void CLumMDPanels::AddPipeTrackedTargetsControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    if (CECtrl* label = cat->InsCtrl(m_panelWidths[kLabelWidth], ECT_LABEL, "Range/Bearing")) {
        label->m_style.format = kCentredFormat;
        label->m_tip = "Range/Bearing of the tracked target";
        label->m_topic = cat->topic;
        m_pipeTrackedCtrls.push_back(label);
    }
    // Makes one readout bound to v. A null control is returned but not recorded, because SetHidden
    // dereferences every entry of the list unchecked; UpdateRBXYCtrs does test the two label
    // pointers for null.
    const auto value = [&](double& v, int unit) {
        CECtrl* c = cat->InsCtrl(kEdit, ECT_LABEL, v);
        if (!c)
            return c;
        c->m_unit = unit;
        c->m_decimals = kDecimals;
        c->m_style.font = &Oru::largeF;
        c->m_style.format = kCentredFormat;
        c->m_topic = cat->topic;
        m_pipeTrackedCtrls.push_back(c);
        return c;
    };
    // TgtPosB is polar: x holds the range and y the bearing, hence a length unit for one and an
    // angle unit for the other.
    m_pipeRangeLbl = value(m_md->m_pTask->TgtPosB.x, EUnits::LENGTH);
    m_pipeBearingLbl = value(m_md->m_pTask->TgtPosB.y, EUnits::ANGLE);
}

void CLumMDPanels::AddPipeGateCtrls(COruWnd* wnd)
{
    if (!wnd)
        return;
    CCtrlCat* cat = PanelCat(wnd, kGateCat);
    if (!cat)
        return;
    cat->SetCtrlY(kGateRowHeight);
    cat->SetX(kRowX);
    Text(cat, m_panelWidths[kFullWidth], "Pipe Gate Set Up", CEStyle::s_scrn6, kCentredFormat);
    cat->SetX(kRowX);
    AddPipeDetectionGateHeadings(cat);
    NewRow(cat);
    // These rows take the height of 20 that the headings left set; the line after puts the gate's
    // own 16 back for whatever follows.
    AddHoltmarkPipeDetectionGateControls(cat);
    cat->SetCtrlY(kGateRowHeight);
}

void CLumMDPanels::AddPipeDetectionGateHeadings(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    NewRow(cat);
    cat->SetCtrlY(kNoteHeight);
    Text(cat, m_panelWidths[kFullWidth], "Perform Target Detection in this area only:", CEStyle::s_scrn6, kLabelFormat);
    NewRow(cat);
    cat->SetCtrlY(kRowHeight);
    const int width = m_bHoltmarkPanel ? m_panelWidths[kFullWidth] : kCheckBesideColour;
    // Whatever its name suggests, m_iLastPipeDrawn holds the state of this "Use Gate" box.
    if (CECtrl* use = cat->InsCtrl(width, ECT_CHECK, m_md->m_iLastPipeDrawn)) {
        use->m_text = "Use Gate";
        use->m_tip = "Specify gate region";
        use->m_topic = cat->topic;
        use->SetCallback(m_md, &CLumMD::OnBnEnableDrawPipeDetGate);
    }
    // The pipe panel offers no colour choice, since AddHoltmarkCtrls sets the gate's colour
    // itself.
    if (m_bHoltmarkPanel)
        return;
    if (CEBtn* colour = cat->InsBtn(m_panelWidths[kLampWidth], "", 0, this, &CLumMDPanels::OnBnGateColourChange)) {
        colour->m_tip = "Click to set colour";
        colour->m_topic = cat->topic;
        // The button keeps a pointer to the task's own brush, not a copy, so the task must outlive
        // the button.
        colour->m_style.brush = &m_md->m_pTask->m_zoneBrushes[kGateBrush];
    }
}

// Builds a row for every possible vertex, whatever the current count. The count's upper limit is
// the same kPipeGateVertices that bounds the loop, so it cannot exceed the rows on show. A change
// of the count and a change of a coordinate reach the same handler.
void CLumMDPanels::AddHoltmarkPipeDetectionGateControls(CCtrlCat* cat)
{
    if (!cat || !m_md->m_pTask)
        return;
    FieldLabel(cat, m_panelWidths[kLabelWidth], "Number of Vertices");
    if (CEEdit* count =
            Edit(cat, kEdit, m_md->m_pTask->m_iNumberOfPipeGateVertices, kMinVertices, CTask::kPipeGateVertices, -1, 0))
        count->SetCallback(m_md, &CLumMD::OnChangeHoltmarkNumGateVertices);
    // The vertices' fields hand the keyboard on as they are read: x1, y1, x2, ... y6.
    CEEdit* prev = nullptr;
    // Chains each field to the one before. For x1 prev is null, so it is just remembered; y1 then
    // becomes x1's next and points back to x1, its own next staying null until x2 arrives. A field
    // that could not be made is skipped, and the chain closes over the gap.
    const auto link = [&prev](CEEdit* e) {
        if (!e)
            return;
        if (prev) {
            prev->m_next = e;
            e->SetLinks(prev, nullptr);
        }
        prev = e;
    };
    for (int n = 0; n < CTask::kPipeGateVertices; ++n) {
        NewRow(cat);
        // Labels count from 1 while the array counts from 0: n = 0 gives "Vertex[1]".
        const std::string label = "Vertex[" + std::to_string(n + 1) + "]";
        FieldLabel(cat, m_panelWidths[kLabelWidth], label.c_str());
        // Must be a reference: the edits bind to the task's array element, and a copy would be
        // gone after this pass of the loop.
        CV3& vertex = m_md->m_pTask->m_vPipeGateUIValues[n];
        for (double* axis : {&vertex.x, &vertex.y}) {
            CEEdit* e = Edit(cat, kEdit, *axis, -kVertexLimit, kVertexLimit, EUnits::LENGTH, kDecimals);
            if (e)
                e->SetCallback(m_md, &CLumMD::OnChangeHoltmarkNumGateVertices);
            link(e);
        }
    }
}

// ---- handlers ----

void CLumMDPanels::AddMaskSensitivityControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    cat->SetX(kRowX);
    if (CEText* text = cat->InsText(m_panelWidths[kLabelWidth], "Mask Sensitivity")) {
        text->m_style = CEStyle::s_scrn3;
        text->m_tip = "Sensitivity of mask matching";
        text->m_topic = kPanelCat;
    }
    // The entries carry no explicit value, unlike those the mode combo adds with AddValue, so
    // treat their order as part of the setting's meaning.
    if (auto* combo = static_cast<CECombo*>(cat->InsCtrl(kMaskComboWidth, ECT_COMBO, m_md->m_pipeMask.m_iMatchMode))) {
        combo->m_style.font = &Oru::largeF;
        combo->AddString("High");
        combo->AddString("Medium");
        combo->AddString("Low");
    }
    cat->NewLn();
}
