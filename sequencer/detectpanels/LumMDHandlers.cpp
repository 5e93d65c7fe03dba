// CLumMDPanels' colour buttons, tracking-mode change and the other handlers of its panels.
#include "sequencer/detectpanels/LumMDPanels.h"

#include <cstdint>
#include <string>

#include "core/base/EUtil.h"
#include "core/report/MsgBox.h"
#include "sequencer/detectpanels/LumColorDialog.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"

using namespace LumMDRows;

namespace {} // namespace

// ---- colour dialogs ----

void CLumMDPanels::ChooseColour(const std::string& caption, COLORREF& colour, CBrush& brush)
{
    // The dialog works on a copy of the colour, so cancelling leaves the colour, the brush and the
    // panels as they were.
    CLumColorDialog dialog(colour, caption);
    if (!dialog.DoModal())
        return;
    colour = dialog.GetColor();
    // The old GDI brush is deleted before the new one is created in the same CBrush, or its handle
    // would be left behind. The object itself has to stay, since the counter rows' colour buttons
    // hold its address.
    brush.DeleteObject();
    brush.CreateSolidBrush(colour);
    // Either panel window may be absent; those present are refreshed so that their buttons show
    // the new brush.
    for (COruWnd* panel : {m_pStdWnd, m_pAdvWnd})
        if (panel)
            panel->UpdateCtrls();
}

void CLumMDPanels::OpenColorDialogTargetType(eTargetType type, const std::string& caption)
{
    // The type indexes both the colour and the brush array, so a value from kTgtTypes upwards ends
    // here before a dialog opens.
    if (type >= unsigned(m_md->kTgtTypes))
        return;
    ChooseColour(caption, m_md->MD_TgtCols[type], m_md->m_tgtBrushes[type]);
}

void CLumMDPanels::OpenColorDialogGate(const std::string& caption)
{
    // The gate's colour and brush are the task's, so without a task the button does nothing. The
    // next three methods follow the same rule. Colour and brush must belong to the same zone: a
    // mixed pair would store one zone's colour and repaint another's brush.
    if (m_md->m_pTask)
        ChooseColour(caption, m_md->m_pTask->MD_ColourGate, m_md->m_pTask->m_zoneBrushes[kGateBrush]);
}

void CLumMDPanels::OpenColorDialogGate2(const std::string& caption)
{
    if (m_md->m_pTask)
        ChooseColour(caption, m_md->m_pTask->MD_ColourGate2, m_md->m_pTask->m_zoneBrushes[kGate2Brush]);
}

void CLumMDPanels::OpenColorProximityArea(const std::string& caption)
{
    if (m_md->m_pTask)
        ChooseColour(caption, m_md->m_pTask->MD_ColourProximityArea, m_md->m_pTask->m_zoneBrushes[kProximityBrush]);
}

void CLumMDPanels::OpenColorCollisionAlertZone(const std::string& caption)
{
    if (m_md->m_pTask)
        ChooseColour(caption, m_md->m_pTask->MD_ColourCollisionAlert,
                     m_md->m_pTask->m_zoneBrushes[kCollisionAlertBrush]);
}

// ---- colour buttons ----

void CLumMDPanels::OnBnGateColourChange()
{
    OpenColorDialogGate("Colour for exclusion zone shaded box");
}
void CLumMDPanels::OnBnPipeDetGateColourChange()
{
    // Changes the same colour as OnBnGateColourChange; just the caption differs, so a choice made
    // from either button applies to both.
    OpenColorDialogGate("Colour for shade of pipe detection gate");
}
void CLumMDPanels::OnBnGate2ColourChange()
{
    OpenColorDialogGate2("Colour for downstream exclusion area shaded box");
}
void CLumMDPanels::OnBnProximityAreaColourChange()
{
    OpenColorProximityArea("Colour for Collision Risk Warning Area outline");
}
void CLumMDPanels::OnBnCollisionAlertColourChange()
{
    OpenColorCollisionAlertZone("Colour for Collision Alert Zone outline");
}
void CLumMDPanels::OnBnProbable()
{
    // The type passed here must match the kCounterRows entry that points to this handler, or the
    // button would change another type's colour.
    OpenColorDialogTargetType(TGT_PROBABLE, "Colour for probable targets");
}
void CLumMDPanels::OnBnPossible()
{
    OpenColorDialogTargetType(TGT_POSSIBLE, "Colour for possible targets");
}
void CLumMDPanels::OnBnLarge()
{
    OpenColorDialogTargetType(TGT_LARGE, "Colour for large targets");
}
void CLumMDPanels::OnBnSmall()
{
    OpenColorDialogTargetType(TGT_SMALL, "Colour for small targets");
}
void CLumMDPanels::OnBnTidal()
{
    OpenColorDialogTargetType(TGT_TIDAL, "Colour for tidal targets");
}
void CLumMDPanels::OnBnPotential()
{
    OpenColorDialogTargetType(TGT_POTENTIAL, "Colour for potential targets");
}
void CLumMDPanels::OnBnGroup()
{
    OpenColorDialogTargetType(TGT_GROUP, "Colour for group targets");
}
void CLumMDPanels::OnBnShark()
{
    OpenColorDialogTargetType(TGT_SHARK, "Colour for Shark targets");
}
// Ray and baitball targets have the twelfth colour, which no settings key keeps.
void CLumMDPanels::OnBnRayBaitBall()
{
    OpenColorDialogTargetType(TGT_RAY, "Colour for Ray/baitball targets");
}
void CLumMDPanels::OnBnTracked()
{
    OpenColorDialogTargetType(TGT_SELECTED, "Colour for tracked targets");
}

// ---- tracking mode ----

// ---- reports and data folders ----
