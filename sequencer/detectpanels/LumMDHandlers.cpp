// CLumMD's colour buttons, tracking-mode change and the other handlers of its panels.
#include "sequencer/detect/LumMD.h"

#include <cstdint>
#include <string>

#include "core/base/EUtil.h"
#include "core/report/MsgBox.h"
#include "sequencer/detectpanels/LumMDRows.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/sonartask/TskLumaro.h"

using namespace LumMDRows;

namespace {

// On the message bar, held until the operator clicks it away.
constexpr int kKitMissingFlags = MB_OK_BTN | MB_HOLD | MB_ICON_STOP;
// Names the file looked for, so whoever installs the kit sees where it belongs.
constexpr const char* kKitMissingText =
    "Detect + Track is not available:\nthe tracker kit %s\nis missing or incomplete.\nPlease contact Varnoch for more information.";

// The switches each tracking mode sets in engine and task: click-and-track, pipe tracking and the Pelagrix
// mode. Detect + Track sets pipe tracking alone and leaves the other two as they were; a mode not listed
// (3) clears all three.
struct ModeSwitches {
    int mode;
    bool pipeOnly;
    uint8_t clickTrack;
    int32_t pipeTracking;
    uint8_t pelagrix;
};
constexpr ModeSwitches kModeSwitches[] = {
    {CLumMD::kClickAndTrack, false, 1, 0, 0},
    {CLumMD::kDetectAndTrack, true, 0, 0, 0},
    {CLumMD::kMovementDetection, false, 0, 0, 0},
    {CLumMD::kPipeTracking, false, 0, 1, 0},
    {CLumMD::kPelagrix, false, 0, 0, 1},
};
constexpr ModeSwitches kAllOff{-1, false, 0, 0, 0};

const ModeSwitches& SwitchesOf(int mode)
{
    for (const ModeSwitches& m : kModeSwitches)
        if (m.mode == mode) return m;
    return kAllOff;
}

} // namespace

// ---- colour dialogs ----

void CLumMD::ChooseColour(const std::string& caption, COLORREF& colour, CBrush& brush)
{
    CLumColorDialog dialog(colour, caption);
    if (!dialog.DoModal()) return;
    colour = dialog.GetColor();
    brush.DeleteObject();
    brush.CreateSolidBrush(colour);
    for (COruWnd* panel : {m_pStdWnd, m_pAdvWnd})
        if (panel) panel->UpdateCtrls();
}

void CLumMD::OpenColorDialogTargetType(eTargetType type, const std::string& caption)
{
    if (type >= unsigned(kTgtTypes)) return;
    ChooseColour(caption, MD_TgtCols[type], m_tgtBrushes[type]);
}

void CLumMD::OpenColorDialogGate(const std::string& caption)
{
    if (m_pTask) ChooseColour(caption, m_pTask->MD_ColourGate, m_pTask->m_zoneBrushes[kGateBrush]);
}

void CLumMD::OpenColorDialogGate2(const std::string& caption)
{
    if (m_pTask) ChooseColour(caption, m_pTask->MD_ColourGate2, m_pTask->m_zoneBrushes[kGate2Brush]);
}

void CLumMD::OpenColorProximityArea(const std::string& caption)
{
    if (m_pTask)
        ChooseColour(caption, m_pTask->MD_ColourProximityArea, m_pTask->m_zoneBrushes[kProximityBrush]);
}

void CLumMD::OpenColorCollisionAlertZone(const std::string& caption)
{
    if (m_pTask)
        ChooseColour(caption, m_pTask->MD_ColourCollisionAlert, m_pTask->m_zoneBrushes[kCollisionAlertBrush]);
}

// ---- colour buttons ----

void CLumMD::OnBnGateColourChange() { OpenColorDialogGate("Colour for exclusion zone shaded box"); }
void CLumMD::OnBnPipeDetGateColourChange() { OpenColorDialogGate("Colour for shade of pipe detection gate"); }
void CLumMD::OnBnGate2ColourChange() { OpenColorDialogGate2("Colour for downstream exclusion area shaded box"); }
void CLumMD::OnBnProximityAreaColourChange()
{
    OpenColorProximityArea("Colour for Collision Risk Warning Area outline");
}
void CLumMD::OnBnCollisionAlertColourChange() { OpenColorCollisionAlertZone("Colour for Collision Alert Zone outline"); }
void CLumMD::OnBnProbable() { OpenColorDialogTargetType(TGT_PROBABLE, "Colour for probable targets"); }
void CLumMD::OnBnPossible() { OpenColorDialogTargetType(TGT_POSSIBLE, "Colour for possible targets"); }
void CLumMD::OnBnLarge() { OpenColorDialogTargetType(TGT_LARGE, "Colour for large targets"); }
void CLumMD::OnBnSmall() { OpenColorDialogTargetType(TGT_SMALL, "Colour for small targets"); }
void CLumMD::OnBnTidal() { OpenColorDialogTargetType(TGT_TIDAL, "Colour for tidal targets"); }
void CLumMD::OnBnPotential() { OpenColorDialogTargetType(TGT_POTENTIAL, "Colour for potential targets"); }
void CLumMD::OnBnGroup() { OpenColorDialogTargetType(TGT_GROUP, "Colour for group targets"); }
void CLumMD::OnBnShark() { OpenColorDialogTargetType(TGT_SHARK, "Colour for Shark targets"); }
// Ray and baitball targets have the twelfth colour, which no settings key keeps.
void CLumMD::OnBnRayBaitBall() { OpenColorDialogTargetType(TGT_RAY, "Colour for Ray/baitball targets"); }
void CLumMD::OnBnTracked() { OpenColorDialogTargetType(TGT_SELECTED, "Colour for tracked targets"); }

// ---- tracking mode ----

void CLumMD::OnTrackingModeChange()
{
    if (MD_TrackingMode == kDetectAndTrack && !TrackerKit().m_bAvailable) {
        Oru::MsgBox(kKitMissingFlags, kKitMissingText, TrackerKitPath().c_str());
        MD_TrackingMode = kClickAndTrack;
    }
    UpdateTrackingModeUI();
    SwitchToTrackingMode();
    COruWnd::UpdateAllWnds();
}

void CLumMD::SwitchToTrackingMode()
{
    SwitchPipeTrackingToMode();
    const ModeSwitches& s = SwitchesOf(MD_TrackingMode);
    if (s.pipeOnly) return;
    m_bClickTrack = s.clickTrack;
    if (m_pTask) {
        m_pTask->EngineFlag = s.clickTrack;
        m_pTask->m_bSharkMode = s.pelagrix;
    }
}

void CLumMD::SwitchPipeTrackingToMode()
{
    m_bPipeTracking = SwitchesOf(MD_TrackingMode).pipeTracking;
    if (m_pTask) m_pTask->m_bPipeTracking = m_bPipeTracking;
}

// ---- reports and data folders ----

void CLumMD::OnResetTimeLastReportWritten()
{
    m_dLastReportTime = 0.0;
}

namespace {

double FreeSpaceOf(CLumMD& md, int which, double& percent)
{
    std::string folder;
    {
        // The folders change on the thread the data-folder messages come on.
        CMutexLock l(md.m_eventLock);
        folder = which == 0 ? md.m_sLogTo_loc0_MD : md.m_sLogTo_loc1_MD;
    }
    if (folder.empty()) {
        md.EventLog("%s", which == 0 ? "MD:m_sLogTo_loc0_MD not valid " : "MD:m_sLogTo_loc1_MD not valid ");
        percent = -1.0;
        return -1.0;
    }
    return EUtil::GetDSR_GB(folder, percent);
}

} // namespace

double CLumMD::GetDSR_GB_0(double& percent) { return FreeSpaceOf(*this, 0, percent); }

double CLumMD::GetDSR_GB_1(double& percent) { return FreeSpaceOf(*this, 1, percent); }
