// CLumMDPanels' target display row and the Pelagrix panel's sensitivity sliders.
#include "sequencer/detectpanels/LumMDPanels.h"

#include "core/controls/CtrlCat.h"
#include "core/controls/EList.h"
#include "core/controls/ESlider.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruGfx.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"

using namespace LumMDRows;

namespace {

// The display choices the standard panel offers for MD_ShowTgts.
struct ShowChoice {
    // Handed to AddValue with its text, so the choice is tied to this value and not to the entry's
    // place in the list; the rows can be reordered freely.
    int value;
    const char* text;
};
constexpr ShowChoice kShowChoices[] = {
    {CLumMD::kShowNone, "No Display: Background Calc"},
    {CLumMD::kShowBoxes, "Bounding Box"},
    {CLumMD::kShowMovedBoxes, "Box Tgts with >1 path step "},
    {CLumMD::kShowBoxesOverFlood, "Tgts:Box+Pts"},
};

// The sensitivity sliders of the Pelagrix panel.
struct SensitivityRow {
    const char* text;
    const char* tip;
    // A pointer to member, so that one loop can bind each slider to a different field of the
    // engine.
    unsigned char CLumMD::*threshold;
    double min, max;
    bool largeFont;
};
// Both ranges end at 100, which fits the unsigned char fields they are for.
constexpr SensitivityRow kSensitivityRows[] = {
    {"Movement Sens.", "Intensity threshold for \ndetecting movement: default = 13", &CLumMD::MD_DetThresh, 2.0, 100.0,
     true},
    {"Static Target Sens.", "Intensity threshold for \nidentifying targets: default = 8", &CLumMD::MD_FldThresh, 0.0,
     100.0, false},
};

} // namespace

void CLumMDPanels::OnShowChange()
{
    m_md->UpdateEWControls();
    m_md->EventLog("MD: Change Display Targets Option %d", m_md->MD_ShowTgts);
}

void CLumMDPanels::AddTargetDisplayControl(CCtrlCat* cat)
{
    if (!cat)
        return;
    NewRow(cat);
    const int labelWidth = m_panelWidths[kLabelWidth];
    if (CEText* text = cat->InsText(labelWidth, "Display Targets:")) {
        text->m_style = CEStyle::s_scrn3;
        text->m_tip = "Detected targets display method";
    }
    // What is left of the full width after the label and a lamp's width: 300, 100 and 15 would
    // leave 185. AddTgtTrackingSensitivityControls works out the same width, so keep the two in
    // step.
    const int width = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth] - labelWidth;
    auto* combo = static_cast<CECombo*>(cat->InsCtrl(width, ECT_COMBO, m_md->MD_ShowTgts));
    if (!combo)
        return;
    combo->m_style.font = &Oru::largeF;
    for (const ShowChoice& c : kShowChoices)
        combo->AddValue(c.text, c.value);
    combo->SetCallback(this, &CLumMDPanels::OnShowChange);
    combo->m_tip = "Moving target highlight";
}

void CLumMDPanels::AddTgtTrackingSensitivityControls(CCtrlCat* cat)
{
    // Outside shark mode no slider is added, so AddPelagrixSpecificCtrls can call this without a
    // test of its own.
    if (!cat || !m_md->SharkMode())
        return;
    const int labelWidth = m_panelWidths[kLabelWidth];
    const int width = m_panelWidths[kFullWidth] - m_panelWidths[kLampWidth] - labelWidth;
    for (const SensitivityRow& row : kSensitivityRows) {
        NewRow(cat);
        if (CEText* text = cat->InsText(labelWidth, row.text)) {
            text->m_style = CEStyle::s_scrn3;
            text->m_tip = row.tip;
        }
        auto* slider = static_cast<CESlider*>(cat->InsCtrl(width, ECT_SLIDER, m_md->*row.threshold));
        // A slider that was not made leaves its text standing, and the next row is still tried.
        if (!slider)
            continue;
        // The lower end is passed again as the third argument: 2, 100, 2 for the movement slider.
        slider->SetRange(row.min, row.max, row.min);
        slider->SetupLabel(m_panelWidths[kSmallWidth], 1.0, 0, -1, "");
        if (row.largeFont)
            slider->m_style.font = &Oru::largeF;
    }
}
