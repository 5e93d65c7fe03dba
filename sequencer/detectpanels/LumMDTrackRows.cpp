// CLumMDPanels' tracking rows: the tracking mode, Click + Track and Detect + Track, and their lamps.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <algorithm>
#include <cstdint>
#include <vector>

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
#include "sequencer/targets/LumTgt.h"

using namespace LumMDRows;

namespace {

// The collapse flag takes a row out of the next layout; the hidden flag keeps a refresh before it from showing it.
constexpr int kHideFlags = ECF_COLLAPSED | ECF_HIDDEN;
constexpr int kLampOn = 2;

constexpr int kRowHeight = 20, kNoteHeight = 14, kEndHeight = 16;
constexpr int kLampLift = -3; // the check box beside a lamp sits a little higher
constexpr int kHeaderDrop = 5, kHeaderGap = 10, kSBLift = -2;
constexpr int kComboWidth = 200;
constexpr int kShortNoteWidth = 210, kLongNoteWidth = 312;
constexpr int kTargetsLabelWidth = 91, kDetectedLabelWidth = 130, kTrackedLabelWidth = 138;
constexpr int kCheckWidth = 297, kSBCheckWidth = 299;
constexpr int kReadoutWidth = 99;
// The shown values of "Detect + Track": a label wide enough for "Number of Targets", readouts narrower to match.
constexpr int kShownLabelWidth = 121, kShownReadoutWidth = 95;
constexpr int kSwatchWidth = 20;
constexpr int kUnitWidth = 20;
constexpr const char* kCatName = "Target Tracking";
constexpr const char* kLampOffTip = "Target tracking disabled";
constexpr const char* kLampOnTip = "Target tracking active";
constexpr const char* kDegrees = "\u00b0";

const char* LampTip(int state)
{
    return state ? kLampOnTip : kLampOffTip;
}

// A caption in front of a row, in the large font.
CEText* RowLabel(CCtrlCat* cat, int w, const char* text, const char* tip)
{
    CEText* label = cat->InsText(w, text);
    if (!label)
        return nullptr;
    label->m_style.font = &Oru::largeF;
    label->m_style.format = kLabelFormat;
    if (tip)
        label->m_tip = tip;
    return label;
}

void Note(CCtrlCat* cat, int w, const char* text)
{
    cat->SetCtrlY(kNoteHeight);
    if (CEText* note = cat->InsText(w, text))
        note->m_style = CEStyle::s_scrn6;
}

// A value label: the bound number with 2 decimals in the given unit (-1: none).
CECtrl* ValueLabel(CECtrl* label, int unit, int decimals = kDecimals)
{
    if (!label)
        return nullptr;
    label->m_unit = unit;
    label->m_decimals = decimals;
    label->m_style.format = kCentredFormat;
    return label;
}

CEBtn* Swatch(CEBtn* button, CBrush& brush, const char* tip)
{
    if (!button)
        return nullptr;
    button->m_style = CEStyle::s_scrn3;
    button->m_style.brush = &brush;
    button->m_tip = tip;
    return button;
}

// The fields the Detect + Track rows edit and show: the kit's record or the engine's own.
template <class T> T& FieldOf(CLumMDPanels& panels, T ROVazuvizParameters::*f)
{
    return panels.m_md->m_sbParams.*f;
}
// A member of the engine's, in whichever of the records it is made of the member lives.
template <class T, class Record> T& FieldOf(CLumMDPanels& panels, T Record::*f)
{
    CLumMD& engine = *panels.m_md;
    return engine.*f;
}
template <auto Field> CECtrl* BindField(CLumMDPanels& panels, CCtrlCat* cat, int w, int type)
{
    return cat->InsCtrl(w, type, FieldOf(panels, Field));
}
using FieldBinder = CECtrl* (*)(CLumMDPanels&, CCtrlCat*, int, int);

struct SBField {
    FieldBinder bind;
    double min, max;
};

// Which user levels a row of the Detect + Track settings is built at.
enum class SBLevel { kAll, kBelowExpert, kExpert };
enum class SBInput { kEdit, kSlider };

struct SBSettingRow {
    const char* text;
    const char* tip;
    SBLevel level;
    SBInput input;
    int unit;          // EUnits kind; -1 none. The slider rows take it for their value label.
    SBField fields[2]; // the second bind null for a row of one field
    void (CLumMD::*handler)();
    double scale; // slider rows: the value label's scale
};

// The label is as wide as "Min. Detection Probability" in the large font; the inputs give up that width.
constexpr int kSingleEditWidth = 126, kPairEditWidth = 57, kSliderWidth = 148, kSliderValueWidth = 40;
constexpr int kSBLabelWidth = 164;

// The settings of Detect + Track, one row each in order; at the lower levels one size stands for width and
// height, and the kit keeps its own limits and error. A row a setting, laid out by hand as a table.
// clang-format off
const SBSettingRow kSBSettingRows[] = {
    {"Target Size", "Preferred target size (width or height)", SBLevel::kBelowExpert, SBInput::kEdit, EUnits::LENGTH,
     {{&BindField<&CLumMD::SB_TargetSize>, 0, 50}, {}}, &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Target Width/Height", "Preferred target width and height", SBLevel::kExpert, SBInput::kEdit, EUnits::LENGTH,
     {{&BindField<&ROVazuvizParameters::TargetWidth>, 0, 50}, {&BindField<&ROVazuvizParameters::TargetHeight>, 0, 50}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Width Min/Max", "Min/Max target size across beams", SBLevel::kExpert, SBInput::kEdit, EUnits::LENGTH,
     {{&BindField<&ROVazuvizParameters::MinWidth>, 0, 50}, {&BindField<&ROVazuvizParameters::MaxWidth>, 0, 50}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Height Min/Max", "Min/Max target size in range direction", SBLevel::kExpert, SBInput::kEdit, EUnits::LENGTH,
     {{&BindField<&ROVazuvizParameters::MinHeight>, 0, 50}, {&BindField<&ROVazuvizParameters::MaxHeight>, 0, 50}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Range Min/Max", "Targets outside of [Min, Max] range are ignored", SBLevel::kExpert, SBInput::kEdit,
     EUnits::LENGTH,
     {{&BindField<&ROVazuvizParameters::MinWorkRange>, 0, 10},
      {&BindField<&ROVazuvizParameters::MaxWorkRange>, 5, 200}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Bearing Min/Max", "Targets outside of [Min, Max] bearing are ignored", SBLevel::kExpert, SBInput::kEdit,
     EUnits::ANGLE,
     {{&BindField<&ROVazuvizParameters::MinBearing>, -180, 180},
      {&BindField<&ROVazuvizParameters::MaxBearing>, -180, 180}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Tracker Error", "Maximum object distance between subsequent frames", SBLevel::kExpert, SBInput::kEdit,
     EUnits::LENGTH, {{&BindField<&ROVazuvizParameters::TrackerError>, 0.5, 10}, {}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Maximum Targets", "Maximum targets detected for each frame.", SBLevel::kAll, SBInput::kEdit, EUnits::NONE,
     {{&BindField<&ROVazuvizParameters::MaxDetections>, 1, 20}, {}}, &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Detection Frames", "", SBLevel::kAll, SBInput::kEdit, EUnits::NONE,
     {{&BindField<&ROVazuvizParameters::DetectionFrames>, 2, 10}, {}}, &CLumMD::OnUpdateRezIdorSonarParameters, 1},
    {"Min. Detection Probability",
     "The minimum probability below which a target is dropped.\nIncrease value to drop targets more easily.",
     SBLevel::kAll, SBInput::kSlider, EUnits::RATIO, {{&BindField<&ROVazuvizParameters::DetectProb>, 0, 1}, {}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 100},
    {"Active Range Window", "", SBLevel::kAll, SBInput::kEdit, EUnits::LENGTH,
     {{&BindField<&CLumMD::SB_ActiveRngWin>, 0.1, 100}, {}}, &CLumMD::OnUpdateActiveTrackingParameters, 1},
    {"Active Bearing Window", "", SBLevel::kAll, SBInput::kEdit, EUnits::ANGLE,
     {{&BindField<&CLumMD::SB_ActiveBrgWin>, 0.1, 100}, {}}, &CLumMD::OnUpdateActiveTrackingParameters, 1},
    {"Sensitivity", "Detection sensitivity. Increase to more easily detect objects.", SBLevel::kAll, SBInput::kSlider,
     EUnits::RATIO, {{&BindField<&ROVazuvizParameters::Sensitivity>, 0, 100}, {}},
     &CLumMD::OnUpdateRezIdorSonarParameters, 1},
};
// clang-format on

bool BuiltAtThisLevel(SBLevel level)
{
    const bool expert = Oru::oruLevel >= CLumMD::kExpertLevel;
    return level == SBLevel::kAll || (level == SBLevel::kExpert) == expert;
}

// What the actively tracked targets show.
struct SBShownField {
    FieldBinder bind;
    int unit;
    int decimals;
};
struct SBShownRow {
    const char* text;
    const char* tip;
    SBShownField fields[2];
};
const SBShownRow kSBShownRows[] = {
    {"Number of Targets",
     "Number of actively tracked targets",
     {{&BindField<&CLumMD::m_sbActiveCount>, EUnits::NONE, 0}, {}}},
    {"Range/Bearing",
     "Range/Bearing of the tracked target",
     {{&BindField<&CLumMD::m_sbShownRange>, EUnits::LENGTH, kDecimals},
      {&BindField<&CLumMD::m_sbShownBearing>, EUnits::ANGLE, kDecimals}}},
    {"Width/Height",
     "X/YPosition of the tracked target",
     {{&BindField<&CLumMD::m_sbShownWidth>, EUnits::LENGTH, kDecimals},
      {&BindField<&CLumMD::m_sbShownHeight>, EUnits::LENGTH, kDecimals}}},
};

void Touch(CCtrlCat* cat, std::vector<CCtrlCat*>& touched)
{
    if (cat && std::find(touched.begin(), touched.end(), cat) == touched.end())
        touched.push_back(cat);
}

void SetHidden(CECtrl* c, bool hide, std::vector<CCtrlCat*>& touched)
{
    c->SetFlag(kHideFlags, hide);
    Touch(c->m_cat, touched);
}

void SetHidden(const std::vector<CECtrl*>& ctrls, bool hide, std::vector<CCtrlCat*>& touched)
{
    for (CECtrl* c : ctrls)
        SetHidden(c, hide, touched);
}

void GiveTopic(CCtrlCat* cat, size_t first, const std::string& topic)
{
    for (size_t i = first; i < cat->ctrls.size(); ++i)
        cat->ctrls[i]->m_topic = topic;
}

// One row of the settings: its label, then a slider or one or two edits with the unit after them.
void AddSettingRow(CLumMDPanels& panels, CCtrlCat* cat, const SBSettingRow& row)
{
    NewRow(cat);
    ScreenLabel(cat, kSBLabelWidth, row.text, row.tip);
    if (row.input == SBInput::kSlider) {
        const SBField& f = row.fields[0];
        auto* slider = static_cast<CESlider*>(f.bind(panels, cat, kSliderWidth, ECT_SLIDER));
        if (!slider)
            return;
        slider->SetRange(f.min, f.max, f.min);
        slider->SetupLabel(kSliderValueWidth, row.scale, 0, row.unit, "");
        slider->SetCallback(panels.m_md, row.handler);
        return;
    }
    const bool pair = row.fields[1].bind != nullptr;
    const bool counted = row.unit == EUnits::NONE;
    for (const SBField& f : row.fields) {
        if (!f.bind)
            continue;
        CECtrl* edit = SetupEdit(f.bind(panels, cat, pair ? kPairEditWidth : kSingleEditWidth, ECT_EDIT), f.min, f.max,
                                 row.unit, counted ? 0 : kDecimals, true);
        if (edit)
            edit->SetCallback(panels.m_md, row.handler);
    }
    if (row.unit == EUnits::LENGTH)
        cat->InsCtrl(kUnitWidth, ECT_LABEL, panels.m_md->m_sUnits);
    else if (row.unit == EUnits::ANGLE)
        cat->InsCtrl(kUnitWidth, ECT_LABEL, kDegrees);
}

} // namespace

// ---- the "Target Tracking" category of the standard panel ----

namespace {

// The modes the operator chooses from, and those only the program or another panel sets: such a mode is
// offered from the first time it is in force on, so that a mode the engine ran in can be chosen again, and a
// combo never lacks an entry for the value it shows (it would show an error instead of the mode).
struct ModeName {
    int mode;
    const char* name;
};
constexpr ModeName kOfferedModes[] = {
    {CLumMD::kClickAndTrack, "Click + Track"},
    {CLumMD::kDetectAndTrack, "Detect + Track"},
    {CLumMD::kMovementDetection, "Movement Detection"},
};
constexpr ModeName kOtherModes[] = {
    {CLumMD::kPipeTracking, "Pipe Tracking"},
    {CLumMD::kPelagrix, "Pelagrix"},
};

uint32_t ModeBit(int mode)
{
    return mode >= 0 && mode < 32 ? 1u << mode : 0u;
}

void FillModeCombo(CLumMDPanels& panels, CECombo& combo)
{
    // The entries go without ResetContent, which would write "none chosen" into the engine's mode.
    combo.m_list.m_ents.clear();
    for (const ModeName& m : kOfferedModes)
        combo.AddValue(m.name, m.mode);
    for (const ModeName& m : kOtherModes)
        if (panels.m_md->ModesInForce() & ModeBit(m.mode))
            combo.AddValue(m.name, m.mode);
}

// The "Tracking Mode" combo of the category: the one bound to the engine's mode.
CECombo* ModeCombo(CLumMDPanels& panels)
{
    if (!panels.m_trackingCat)
        return nullptr;
    for (CECtrl* c : panels.m_trackingCat->ctrls)
        if (c && c->m_pVal == &panels.m_md->MD_TrackingMode)
            return dynamic_cast<CECombo*>(c);
    return nullptr;
}

// The standard panel's "Target Tracking" category of wnd, made m_trackingCat.
CCtrlCat* TrackingCategory(CLumMDPanels& panels, COruWnd* wnd, const std::string& topic)
{
    panels.m_trackingCat = wnd->GetCat(kCatName, CAT_HEADER, 0, 0);
    panels.m_trackingCat->margin = kRowX;
    panels.m_trackingCat->topic = topic;
    return panels.m_trackingCat;
}

} // namespace

void CLumMDPanels::AddHeaderAndTrackingSelectionCtrls(COruWnd* wnd, const std::string& topic)
{
    if (!wnd)
        return;
    CCtrlCat* cat = TrackingCategory(*this, wnd, topic);
    cat->ShiftY(kHeaderDrop, kRowX);
    cat->SetCtrlY(kRowHeight);
    RowLabel(cat, m_panelWidths[kLabelWidth], "Tracking Mode", nullptr);
    if (auto* combo = static_cast<CECombo*>(cat->InsCtrl(kComboWidth, ECT_COMBO, m_md->MD_TrackingMode))) {
        combo->m_style.font = &Oru::largeF;
        // The panel shows the mode in force: building it changes no setting.
        FillModeCombo(*this, *combo);
        combo->SetCallback(m_md, &CLumMD::OnTrackingModeChange);
    }
    cat->NewLn();
    cat->ShiftY(kHeaderGap, -1);
}

// ---- Click + Track ----

void CLumMDPanels::AddUserSelectTidoraTrackingCtrls(COruWnd* wnd, const std::string& topic)
{
    if (!wnd)
        return;
    CCtrlCat* cat = m_trackingCat ? m_trackingCat : TrackingCategory(*this, wnd, wnd->m_topic);
    const size_t first = cat->ctrls.size();
    // The standard panel is built first: the position rows start their lists here.
    m_rbCtrls.clear();
    m_positionLbls.clear();
    m_mdLed = cat->InsCtrl(m_panelWidths[kLampWidth], ECT_LED, m_md->m_iStatusLed);
    if (m_mdLed)
        m_mdLed->m_tip = kLampOffTip;
    cat->ShiftY(kLampLift, -1);
    cat->SetCtrlY(kRowHeight);
    if (CECtrl* check = cat->InsCtrl(kCheckWidth, ECT_CHECK, m_md->MD_Enable)) {
        check->m_text = "Enable Target Tracking";
        check->m_tip = "Enable or disable target tracking";
        check->m_style.font = &Oru::largeF;
        check->SetCallback(m_md, &CLumMD::OnBnEnableMD);
    }
    NewRow(cat);
    Note(cat, kShortNoteWidth, "Right-click an object to track it");
    NewRow(cat);
    cat->SetCtrlY(kRowHeight);
    AddUserSelectedTgtDetectedCtrls(cat, true);
    if (!m_bMoreMDCtrls)
        AddAdvTidalDriftControls(nullptr, cat, true);
    GiveTopic(cat, first, topic);
    m_clickCtrls.assign(cat->ctrls.begin() + long(first), cat->ctrls.end());
}

void CLumMDPanels::AddUserSelectedTgtDetectedCtrls(CCtrlCat* cat, bool addToRbList)
{
    if (!cat)
        return;
    AddTrackedTargetsControls(cat);
    NewRow(cat);
    AddTargetPositionControls(cat, addToRbList);
    NewRow(cat);
    if (CEBtn* reset = cat->InsBtn(m_panelWidths[kFullWidth], "Reset Targets", 0, m_md, &CLumMD::OnBnResetTracked)) {
        reset->m_style.font = &Oru::largeF;
        reset->m_tip = "Reset the current Tracked Targets";
    }
    cat->NewLn();
}

void CLumMDPanels::AddTrackedTargetsControls(CCtrlCat* cat)
{
    if (!cat)
        return;
    RowLabel(cat, kTargetsLabelWidth, "Targets", nullptr);
    Swatch(cat->InsBtn(kSwatchWidth, "", 0, this, &CLumMDPanels::OnBnTracked), m_md->m_tgtBrushes[TGT_SELECTED],
           "Click to set colour of tracked targets");
    if (auto* combo = static_cast<CECombo*>(cat->InsCtrl(kComboWidth, ECT_COMBO, m_md->m_bUseMultipleTrackedTargets))) {
        combo->m_style.font = &Oru::largeF;
        combo->AddValue("Track Single Target", 0);
        combo->AddValue("Track Multiple Targets", 1);
        combo->SetCallback(this, &CLumMDPanels::OnUseMultipleTrackedTargets);
    }
}

void CLumMDPanels::AddTargetPositionControls(CCtrlCat* cat, bool addToRbList)
{
    if (!cat || !m_md->m_pTask)
        return;
    const size_t first = cat->ctrls.size();
    const int labelWidth = m_panelWidths[kLabelWidth];
    RowLabel(cat, labelWidth, "Range/Bearing", "Range/Bearing of the tracked target");
    for (const auto& [value, unit] :
         {std::pair{&m_md->m_pTask->TgtPosB.x, EUnits::LENGTH}, std::pair{&m_md->m_pTask->TgtPosB.y, EUnits::ANGLE}})
        if (CECtrl* label = ValueLabel(cat->InsCtrl(kReadoutWidth, ECT_LABEL, *value), unit))
            m_positionLbls.push_back(label);
    NewRow(cat);
    cat->SetCtrlY(kRowHeight);
    RowLabel(cat, labelWidth, "X/Y Position", "X/YPosition of the tracked target");
    for (double* axis : {&m_md->m_pTask->TgtPosA.x, &m_md->m_pTask->TgtPosA.y})
        if (CECtrl* value = ValueLabel(cat->InsCtrl(kReadoutWidth, ECT_LABEL, *axis), EUnits::LENGTH))
            m_positionLbls.push_back(value);
    if (addToRbList)
        m_rbCtrls.insert(m_rbCtrls.end(), cat->ctrls.begin() + long(first), cat->ctrls.end());
}

// ---- Detect + Track ----

namespace {

// The lamp and switch, the note, the two colours.
void AddSBEnableRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    panels.m_sbLed = cat->InsCtrl(panels.m_panelWidths[CLumMDPanels::kLampWidth], ECT_LED, panels.m_md->m_iSBStatusLed);
    // A panel built while the tracker already runs shows so at once.
    if (panels.m_sbLed)
        panels.m_sbLed->m_tip = LampTip(panels.m_md->m_iSBStatusLed);
    cat->ShiftY(kLampLift, -1);
    cat->SetCtrlY(kRowHeight);
    if (CECtrl* check = cat->InsCtrl(kSBCheckWidth, ECT_CHECK, panels.m_md->SB_Enabled)) {
        check->m_text = "Enable Target Detection";
        check->m_tip = "Enable or disable target detection";
        check->m_style.font = &Oru::largeF;
        check->SetCallback(panels.m_md, &CLumMD::OnBnEnableRezIdorMD);
    }
    NewRow(cat);
    Note(cat, kLongNoteWidth, "Right-click a detected target to select/deselect it");
    NewRow(cat);
    cat->SetCtrlY(kRowHeight);
    ScreenLabel(cat, kDetectedLabelWidth, "Detected Targets", "Detected targets colour");
    Swatch(cat->InsBtn(kSwatchWidth, "", 0, &panels, &CLumMDPanels::OnBnRezIdorDetectedColour),
           panels.m_md->m_sbDetectBrush, "Click to set the detected targets colour");
    ScreenLabel(cat, kTrackedLabelWidth, "Tracked Targets", "Tracked targets colour");
    Swatch(cat->InsBtn(kSwatchWidth, "", 0, &panels, &CLumMDPanels::OnBnRezIdorTrackedColour),
           panels.m_md->m_sbTrackBrush, "Click to set the tracked targets colour");
}

// The reset of the settings, active tracking and what it shows.
void AddSBActiveTrackingRows(CLumMDPanels& panels, CCtrlCat* cat)
{
    const int fullWidth = panels.m_panelWidths[CLumMDPanels::kFullWidth];
    NewRow(cat);
    if (CEBtn* reset = cat->InsBtn(fullWidth, "Reset to Defaults", 0, panels.m_md, &CLumMD::OnBnResetRezIdorSettings))
        reset->m_tip = "Reset the target tracking parameters to defaults";
    NewRow(cat);
    Note(cat, kShortNoteWidth, "Click to track selected targets");
    NewRow(cat);
    cat->SetCtrlY(kRowHeight);
    if (CECtrl* check = cat->InsCtrl(fullWidth, ECT_CHECK, panels.m_md->m_sbActiveTracking)) {
        check->m_text = "Enable Active Tracking";
        check->m_tip = "Enable or disable target tracking";
        check->m_style.font = &Oru::largeF;
        check->SetCallback(panels.m_md, &CLumMD::OnBnEnableActiveTracking);
    }
    NewRow(cat);
    Note(cat, kLongNoteWidth, "Tracked Targets - right-click a target to display information");
    cat->SetCtrlY(kRowHeight);
    for (const SBShownRow& row : kSBShownRows) {
        NewRow(cat);
        RowLabel(cat, kShownLabelWidth, row.text, row.tip);
        for (const SBShownField& f : row.fields)
            if (f.bind)
                ValueLabel(f.bind(panels, cat, kShownReadoutWidth, ECT_LABEL), f.unit, f.decimals);
    }
    NewRow(cat);
    if (CEBtn* reset =
            cat->InsBtn(fullWidth, "Reset Detected Targets", 0, panels.m_md, &CLumMD::OnBnResetRezIdorTracked))
        reset->m_tip = "Reset the selection of detected targets";
    cat->NewLn();
}

} // namespace

void CLumMDPanels::AddSBTargetTrackingControls(COruWnd* wnd)
{
    if (!wnd)
        return;
    CCtrlCat* cat = m_trackingCat ? m_trackingCat : TrackingCategory(*this, wnd, wnd->m_topic);
    cat->ShiftY(kSBLift, -1);
    cat->SetCtrlY(kNoteHeight);
    const size_t first = cat->ctrls.size();
    AddSBEnableRows(*this, cat);
    for (const SBSettingRow& row : kSBSettingRows)
        if (BuiltAtThisLevel(row.level))
            AddSettingRow(*this, cat, row);
    AddSBActiveTrackingRows(*this, cat);
    cat->SetCtrlY(kEndHeight);
    m_sbCtrls.assign(cat->ctrls.begin() + long(first), cat->ctrls.end());
    // Building shows the mode in force and changes no setting.
    ShowRowsOfMode();
}

// ---- the page follows the mode ----

namespace {

// Sets the hide flags of every mode's rows for MD_TrackingMode and the position rows for the number of
// tracked targets; the categories holding them join touched.
void HideRowsOfOtherModes(CLumMDPanels& panels, std::vector<CCtrlCat*>& touched)
{
    const int mode = panels.m_md->MD_TrackingMode;
    SetHidden(panels.m_clickCtrls, mode != CLumMD::kClickAndTrack, touched);
    // Movement detection searches every image without a click: of Click + Track's rows it keeps the lamp and the
    // switch, so that its detection can be turned on and off where the mode was chosen.
    if (mode == CLumMD::kMovementDetection)
        for (CECtrl* c : panels.m_clickCtrls)
            if (c == panels.m_mdLed || c->m_pVal == &panels.m_md->MD_Enable)
                SetHidden(c, false, touched);
    SetHidden(panels.m_sbCtrls, mode != CLumMD::kDetectAndTrack, touched);
    SetHidden(panels.m_tidoraCtrls, mode != CLumMD::kMovementDetection, touched);
    SetHidden(panels.m_pelagrixCtrls, mode != CLumMD::kPelagrix, touched);
    SetHidden(panels.m_pipeTrackedCtrls, mode != CLumMD::kPipeTracking, touched);
    // The position rows stay hidden while several targets are tracked, whatever the mode shows; those of
    // other panels show again otherwise.
    for (CECtrl* c : panels.m_rbCtrls) {
        const bool clickRow =
            std::find(panels.m_clickCtrls.begin(), panels.m_clickCtrls.end(), c) != panels.m_clickCtrls.end();
        const bool hide = panels.m_md->m_bUseMultipleTrackedTargets || (clickRow && mode != CLumMD::kClickAndTrack);
        SetHidden(c, hide, touched);
    }
}

} // namespace

void CLumMDPanels::ShowRowsOfMode()
{
    if (CECombo* combo = ModeCombo(*this))
        FillModeCombo(*this, *combo);
    std::vector<CCtrlCat*> touched;
    HideRowsOfOtherModes(*this, touched);
    Touch(m_trackingCat, touched);
    for (CCtrlCat* cat : touched) {
        cat->LayoutCtrls(CRect());
        cat->UpdateCtrls();
    }
}

void CLumMDPanels::OnUseMultipleTrackedTargets()
{
    m_md->EventLog("MD: Enable Multiple Tracked %s", m_md->m_bUseMultipleTrackedTargets ? "ON" : "OFF");
    std::vector<CCtrlCat*> touched;
    HideRowsOfOtherModes(*this, touched);
    for (COruWnd* panel : {m_pStdWnd, m_pAdvWnd}) {
        if (!panel || !panel->GetSafeHwnd())
            continue;
        CRect client;
        panel->GetClientRect(&client);
        panel->LayoutCtrls(client);
    }
    COruWnd::UpdateAllWnds();
}

void CLumMDPanels::OnBnRezIdorDetectedColour()
{
    ChooseColour("Colour for Detected targets", m_md->SB_DetectCol, m_md->m_sbDetectBrush);
}
void CLumMDPanels::OnBnRezIdorTrackedColour()
{
    ChooseColour("Colour for Tracked targets", m_md->SB_TrackedCol, m_md->m_sbTrackBrush);
}

void CLumMDPanels::UpdateRBXYCtrs()
{
    std::vector<CECtrl*> shown = m_positionLbls;
    shown.push_back(m_pipeRangeLbl);
    shown.push_back(m_pipeBearingLbl);
    for (CECtrl* c : shown)
        if (c && c->GetSafeHwnd())
            c->InvalidateRect(nullptr, true);
}

void CLumMDPanels::OnTrackerLampsChanged()
{
    if (!m_sbLed)
        return;
    m_sbLed->m_tip = LampTip(m_md->m_iSBStatusLed);
    if (m_sbLed->GetSafeHwnd())
        m_sbLed->InvalidateRect(nullptr, true);
}
