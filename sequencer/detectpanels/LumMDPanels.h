// CLumMDPanels: the detect-and-track engine's panels: their rows, handlers, colour choosers and the controls
// they keep, built on one engine and told what changed through the view the engine owns.
#pragma once

#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "platform/gui/GdiObject.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/LumMDPanelView.h"
#include "sequencer/sonartask/TaskEngine.h"

class CCtrlCat;
class CECombo;
class CECtrl;
class CTskLumaro;

class CLumMDPanels : public COruWnd, public ITaskPanels, public ILumMDPanelView {
    ORU_DECLARE_DYNCREATE(CLumMDPanels)

public:
    static constexpr int kPanelWidths = 9;
    // The engine's layout widths, in the order m_panelWidths holds them: the panel, a lamp, half a panel, a
    // label, a quarter, the gap between fields, a corner field, a value and a small field.
    enum EPanelWidth {
        kFullWidth,
        kLampWidth,
        kHalfWidth,
        kLabelWidth,
        kQuarterWidth,
        kGapWidth,
        kCornerWidth,
        kValueWidth,
        kSmallWidth
    };
    static_assert(kSmallWidth + 1 == kPanelWidths, "one index per layout width");

    // Made by its run-time class beside the engine (TaskEngine.h); bound by Attach.
    CLumMDPanels();
    // Bound to md at once: how tests build the panels on an engine of their own.
    explicit CLumMDPanels(CLumMD& md);
    // Lets go of the engine and of every window it attached to.
    ~CLumMDPanels() override;
    CLumMDPanels(const CLumMDPanels&) = delete;
    CLumMDPanels& operator=(const CLumMDPanels&) = delete;

    // The task's panels, or null when its engine has none.
    static CLumMDPanels* Of(const CTskLumaro& task);
    // The panels built on an engine, or null.
    static CLumMDPanels* Of(const CLumMD& md);

    // ---- the sonar task's way to the panels ----
    bool Attach(ITaskEngine& engine) override;
    void AddPipeCtrls(COruWnd* wnd, const std::string& topic) override;
    void UpdatePipeCounters() override;
    // The windows the panels build their rows on tell them as they go (ORUNFY_GOING): every control of
    // that window the panels keep is let go of, and written to no more.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    void LetGoOfPanel(const COruWnd& wnd);

    // ---- what the engine tells them ----
    void OnModeChanged() override { ShowRowsOfMode(); }
    void OnQuickSetChanged() override { FillTgtQuickSet(); }
    void OnTidalFlowChanged() override { RefreshControls(); }
    void OnGateVerticesChanged() override { RefreshControls(); }
    void OnTrackerLampsChanged() override;
    void OnStatusLampsChanged() override;
    void RefreshLabels() override;
    void RefreshControls() override;
    void OnEngineGoing() override { m_md = nullptr; }

    // The engine the panels show; null only before Attach.
    CLumMD* m_md = nullptr;
    int m_panelWidths[kPanelWidths] = {};
    COruWnd* m_pStdWnd = nullptr;
    COruWnd* m_pAdvWnd = nullptr;
    CECtrl* m_mdLed = nullptr;
    CECtrl* m_advMdLed = nullptr;
    CECtrl* m_sbLed = nullptr;

    // ---- colour handlers (LumMDHandlers.cpp) ----
    // The colour chooser opened on a colour in force, caption as its title. A confirmed colour is stored and
    // its brush made again, and the engine's panels show it; a cancelled one changes nothing.
    void OpenColorDialogTargetType(eTargetType type, const std::string& caption);
    void OpenColorDialogGate(const std::string& caption); // the gate's, which the pipe gate shares
    void OpenColorDialogGate2(const std::string& caption);
    void OpenColorProximityArea(const std::string& caption);
    void OpenColorCollisionAlertZone(const std::string& caption);
    // Runs the chooser on colour; on confirmation the colour is stored, brush made of it again and the
    // panels refreshed.
    void ChooseColour(const std::string& caption, COLORREF& colour, CBrush& brush);
    // The colour buttons of the panels, each with its caption.
    void OnBnGateColourChange();
    void OnBnPipeDetGateColourChange();
    void OnBnGate2ColourChange();
    void OnBnProximityAreaColourChange();
    void OnBnCollisionAlertColourChange();
    void OnBnProbable();
    void OnBnPossible();
    void OnBnLarge();
    void OnBnSmall();
    void OnBnTidal();
    void OnBnPotential();
    void OnBnGroup();
    void OnBnShark();
    void OnBnRayBaitBall();
    void OnBnTracked();

    // ---- display and mask rows (LumMDDisplayRows.cpp, LumMDPipeRows.cpp) ----
    void AddMaskSensitivityControls(CCtrlCat* cat);
    void OnShowChange();
    void AddTargetDisplayControl(CCtrlCat* cat);
    // Only in the Pelagrix mode.
    void AddTgtTrackingSensitivityControls(CCtrlCat* cat);

    // ---- standard and advanced panels (LumMDPanels.cpp) ----
    // The sonar task's standard and advanced panels.
    void AddStdCtrls(COruWnd* wnd) override;
    void AddAdvCtrls(COruWnd* wnd) override;
    void AddTidoraStandardCtrls(COruWnd* wnd, const std::string& topic);
    void AddPelagrixStandardCtrls(COruWnd* wnd, const std::string& topic);
    void AddPelagrixSetupCtrls(COruWnd* wnd, const std::string& topic);
    void AddSideViewCtrls(COruWnd* wnd, const std::string& topic);
    void AddRangeControls(CCtrlCat* cat);
    void AddActionControls(CCtrlCat* cat);
    void AddReplayEveryFrame(CECtrl* ctrl, CCtrlCat* cat);
    void OnRangeChange();
    void OnPersistFramesChange();
    void OnActionChangeToggleTideAvg();
    CECtrl* m_pelagrixLed = nullptr;    // the Pelagrix screen's lamp; UpdateStatusLEDs leaves it alone
    std::vector<CECtrl*> m_tidoraCtrls; // the operator screens' controls, shown only in their own mode
    std::vector<CECtrl*> m_pelagrixCtrls;
    // ---- end of standard and advanced panels

    // ---- target detection rows (LumMDDetectRows.cpp) ----
    // The composed target-data rows of the advanced panel and the operator screens; showDrift adds the
    // direction thresholds. ctrl is passed on and never used.
    void AddTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift);
    void AddTidoraStdTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift);
    void AddPelagrixSpecificCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift);
    void AddSideViewTgtDetectedCtrls(CECtrl* ctrl, CCtrlCat* cat, bool showDrift);
    // Setting rows.
    void AddTargetSizeFineControls(CCtrlCat* cat);
    void AddValidTargetFramesControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddAdvTidalDriftControls(CECtrl* ctrl, CCtrlCat* cat, bool show);
    void AddEarlyWarningControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddPelagrixTargetSizeControls(CCtrlCat* cat);
    void AddMaxExpectedSpeedControls(CCtrlCat* cat);
    void AddTidalFlowControls(CCtrlCat* cat);
    void AddTgtQuickSetControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddUseGroupsControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddExpectedDirectionControls(CECtrl* ctrl, CCtrlCat* cat);
    // Counter groups and their rows: one label, colour button and count per target type.
    void AddTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddAllTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddPelagrixTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddProbableTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddLargeTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddSmallTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddTidalDriftTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddPossibleTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddPotentialTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddGroupTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddSharkTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddRayBaitballTargetsDetectedControls(CECtrl* ctrl, CCtrlCat* cat);
    // Change handlers of the rows above and of the distance rows of the other panels.
    void OnTgtChange();
    void OnSharkTgtChange();
    void OnTgtQuickSet();
    void OnTgtMaxSpeedChange();
    void OnBnEnableGroups();
    void OnDistTurbinesChange();
    void OnProximityDistChange();
    void OnEarlyWarningDistChange();
    // The quick-set entries again in the current unit, keeping the chosen one.
    void FillTgtQuickSet();
    CECombo* m_quickSetCombo = nullptr; // null until the quick-set row is built
    uint8_t m_bMoreMDCtrls = 0;         // set by the advanced panel: full counter list, no drift rows
    // ---- end of target detection rows

    // ---- zone and alarm rows (LumMDZoneRows.cpp) ----
    // The zone panel: the exclusion zone's corners, the collision risk warning area, the collision alert zone
    // and the second zone, whose corner fields start enabled after the downstream mode.
    void AddTELGateControls(CCtrlCat* cat);
    void AddExclusionZoneGateControls(CCtrlCat* cat);
    void AddCollisionRiskWarningAreaControls(CCtrlCat* cat);
    void AddCollisionAlertZoneControls(CCtrlCat* cat);
    void AddExclusionZoneGateNoiseControls(CCtrlCat* cat);
    // The exclusion zone's heading, switch and colour.
    void AddSideViewGateHeadings(CCtrlCat* cat);
    // The alarm port's lamp, switch, port and baud rate; nothing without the alarm object.
    void AddProximityCommPortAlarmControls(CCtrlCat* cat);
    // The zone switches. Risk and alert need the exclusion zone; in the turbine layout they follow it.
    void OnBnEnableDrawExclusionZone();
    void OnBnEnableCollisionRisk();
    void OnBnEnableCollisionAlert();
    // The downstream mode: the second zone's rows are editable only while it excludes the gated noise area.
    void OnBnEnableDrawExclZone2();
    // Corner edits only log: the zone tests and the sonar view read the corners at their next run.
    void OnGateChange();
    void OnExclZone2Change();
    void OnCollisionAlertZoneChanged();
    void OnBnEnableProxAlarm();
    // The second zone's row labels, separators and corner fields; null until its rows are built.
    static constexpr int kExclZone2Ctrls = 12;
    CECtrl* m_exclZone2Ctrls[kExclZone2Ctrls] = {};
    // ---- end of zone and alarm rows

    // ---- tracking rows (LumMDTrackRows.cpp) ----
    // The standard panel's "Target Tracking" category: the mode combo, then the Click + Track rows, then the
    // Detect + Track rows; only the rows of the mode in force are shown.
    void AddHeaderAndTrackingSelectionCtrls(COruWnd* wnd, const std::string& topic);
    void AddUserSelectTidoraTrackingCtrls(COruWnd* wnd, const std::string& topic);
    void AddSBTargetTrackingControls(COruWnd* wnd);
    // Click + Track's row pieces. The tracked-target row, the position rows and "Reset
    // Targets"; the tracked-target row alone (colour and the number of targets); the Range/Bearing and X/Y
    // rows of the task's tracked and first target. The position rows also serve the pipe-tracking panel,
    // which keeps them out of m_rbCtrls.
    void AddUserSelectedTgtDetectedCtrls(CCtrlCat* cat, bool addToRbList);
    void AddTrackedTargetsControls(CCtrlCat* cat);
    void AddTargetPositionControls(CCtrlCat* cat, bool addToRbList);
    // Only the rows of the mode in force show, in every panel built so far, laid out again; the pipe-tracking
    // panel asks for it too.
    void ShowRowsOfMode();
    void OnUseMultipleTrackedTargets();
    void OnBnRezIdorDetectedColour();
    void OnBnRezIdorTrackedColour();
    // Repaints the tracked position's value labels of the Click + Track rows and the pipe-tracking panel.
    void UpdateRBXYCtrs();
    CCtrlCat* m_trackingCat = nullptr;   // "Target Tracking" of the standard panel; null until built
    std::vector<CECtrl*> m_clickCtrls;   // the rows of kClickAndTrack
    std::vector<CECtrl*> m_sbCtrls;      // the rows of kDetectAndTrack
    std::vector<CECtrl*> m_rbCtrls;      // the position rows hidden while several targets are tracked
    std::vector<CECtrl*> m_positionLbls; // the Range/Bearing and X/Y value labels of the position rows, repainted
    // ---- end of tracking rows

    // ---- output rows (LumMDOutputRows.cpp) ----
    // Row builders for the outputs; each row starts at x 10 and ends with a new line. The first five take
    // the panel's parent control, which they ignore.
    void AddProbableReportingControl(CECtrl* ctrl, CCtrlCat* cat);
    void AddLogPotentialControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddLogAllControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddOutputTargetCSVFiles(CECtrl* ctrl, CCtrlCat* cat);
    void AddTimeZoneOffsetControls(CECtrl* ctrl, CCtrlCat* cat);
    void AddJSONPayloadFrequencyControls(CCtrlCat* cat);
    void AddJSONHeartbeatHealthcheckControls(CCtrlCat* cat);
    void AddHTTPPostControls(CCtrlCat* cat);
    void AddBuoyLatLongControls(CCtrlCat* cat);
    void AddDailyReportControls(CCtrlCat* cat);
    void OnEditReportHours();
    void OnEditReportMins();
    void OnEditReportSeconds();
    void OnJSONPostingFrequencyChange();
    void OnJSONHealthCheckFrequencyChange();
    void OnBuoyLatLongChange();
    void EnableUseLocalTime();
    void OnBnEnableMDLog();
    void OnBnEnablePotentialAsTrigger();
    void OnBnEnableLogAllTgtsAsTrigger();
    // ---- end of output rows

    // ---- pipe-tracking panel (LumMDPipeRows.cpp) ----
    // The categories "Pipe Tracking" and "MD: Gate Set Up" of the window: the pipe's size, the pipe view's
    // history, the tracked pipe's position and the pipe gate.
    void AddHoltmarkCtrls(COruWnd* wnd, const std::string& topic);
    // Its rows; each starts where the cursor is and gives its controls the category's help topic.
    void AddPipeDiameterControls(CCtrlCat* cat);
    void AddPipeHistogramTimePeriodControls(CCtrlCat* cat);
    void AddPipeTrackedTargetsControls(CCtrlCat* cat);
    void AddPipeGateCtrls(COruWnd* wnd);
    void AddPipeDetectionGateHeadings(CCtrlCat* cat);
    void AddHoltmarkPipeDetectionGateControls(CCtrlCat* cat);
    bool m_bHoltmarkPanel = false;           // while the pipe panel is built: no gate colour button
    std::vector<CECtrl*> m_pipeTrackedCtrls; // the pipe panel's Range/Bearing row
    CECtrl* m_pipeRangeLbl = nullptr;        // its two value labels, repainted by UpdateRBXYCtrs
    CECtrl* m_pipeBearingLbl = nullptr;
    // ---- end of pipe-tracking panel
};
