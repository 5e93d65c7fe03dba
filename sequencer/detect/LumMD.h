// CLumMD: the detect-and-track engine of one sonar task (its members, lifecycle, settings, event log, lists, per-image driver and image geometry) and CLumColorDialog, the colour chooser of its panels.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "core/math/V3.h"
#include "kits/tracker/ROVazuviz.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "sequencer/detect/LumMDDayRecord.h"
#include "sequencer/detect/LumMDLog.h"
#include "sequencer/detect/LumMDSonar.h"
#include "sequencer/detect/LumMask.h"

class CCtrlCat;
class CColTbl;
class CECtrl;
class CESetObj;
class CLumMDTrackerContext;
class CLumTgt;
class CMultiSonarTidoraParentTarget;
class CPing;
class CTgtImg;
class CTmPrd;
class CTidoraParentTgt;
class CTskLumaro;

using CLumTgtPtr = std::shared_ptr<CLumTgt>;
using CLumTgtList = std::list<CLumTgtPtr>;
using CTidoraParentList = std::list<std::shared_ptr<CTidoraParentTgt>>;
using CMultiSonarList = std::list<std::shared_ptr<CMultiSonarTidoraParentTarget>>;

// The colour chooser every colour button of the engine's panels opens: the current colour to start from and
// a caption naming what the colour is for. Tests and headless runs answer it through the hook.
class CLumColorDialog {
public:
    // What stands in for the operator: the caption and the colour to start from in, true and the new colour out
    // on confirmation. Empty: the platform's colour dialog.
    using Hook = std::function<bool(const std::string& caption, COLORREF& colour)>;

    CLumColorDialog() = default;
    CLumColorDialog(COLORREF initial, std::string caption) : m_colour(initial), m_caption(std::move(caption)) {}

    // True when the operator confirmed; the chosen colour is then in m_colour.
    bool DoModal(CWnd* parent = nullptr);
    COLORREF GetColor() const { return m_colour; }

    // Replaces the chooser for every dialog until the hook is put back; returns the previous one.
    static Hook SetHook(Hook hook);

    COLORREF m_colour = 0;
    std::string m_caption;
};

// Whether segments a-b and c-d cross, and where (x); false for a segment of zero length, for segments
// that share an end point and for parallel ones.
bool SegmentIntersection(CV3 a, CV3 b, CV3 c, CV3 d, CV3& x);

class CLumMD : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumMD)

public:
    static constexpr int kSonars = 4;
    static constexpr int kTgtTypes = 12;       // target types 0 to 11 are counted and coloured
    static constexpr int kTgtColourKeys = 11;  // MD_TgtCols0 .. MD_TgtCols10; the twelfth colour has no key
    static constexpr int kPanelWidths = 9;
    static constexpr COLORREF kOpenColour0 = 0x808080;  // type 0 until the settings or the operator choose
    static constexpr COLORREF kOpenColour11 = 0xFF00FF; // type 11, which has no settings key

    // Members only: joins no list and has no task, so nothing reaches it.
    CLumMD();
    // The working engine of a task: defaults with the task, then the poll and info lists.
    explicit CLumMD(CTskLumaro* task);
    // Joins the tracker thread before its context goes and writes what the log writer holds.
    ~CLumMD() override;
    CLumMD(const CLumMD&) = delete;
    CLumMD& operator=(const CLumMD&) = delete;

    // ---- broadcasts ----
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;

    // ---- object and lifecycle (LumMD.cpp) ----
    void InitVars();
    void InitLinkLogVars();
    void InitReportingVars();
    void InitMovementDetectionVars();
    void InitRezIdorVars();
    void ResetToDefaults();
    void ResetMDCounts();
    // The per-image type counts to 0 and the target lists cleared, with the panels refreshed.
    void ClearCountsAndLists();
    // Copies the task's mode flags into the engine again (made and every later option pass).
    void TakeTaskFlags();
    static bool SortFuncMostRecent(const CLumTgt* a, const CLumTgt* b);
    // The tracking-mode handler: the mode flags of engine and task follow MD_TrackingMode.
    void OnTrackingModeChange();

    // ---- settings (LumMDSettings.cpp) ----
    void Settings(CESetObj& set) override;

    // ---- event log (LumMDEventLog.cpp) ----
    void EventLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EventLogProbableList(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EventLogShark(CLumTgtPtr target, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void EventLogSharkProbData(std::shared_ptr<CTidoraParentTgt> parent, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The PC's clock in Unix seconds: every stamp, day and folder of the event log reads it here, so
    // tests pin it. SetPcClock returns the clock it replaces; null puts the system's back.
    using PcClock = double (*)();
    static PcClock SetPcClock(PcClock clock);
    static double PcTime();
    // A data folder (0 primary, info 217; 1 secondary, info 221) changes under the event lock.
    void SetDataFolder(int which, const std::string& folder);

    // ---- lists, counters, brushes, cross-references (LumMDLists.cpp) ----
    void ResetTargetCounts();
    void ResetBrushes();
    void UpdateDailySummaryIfNeeded();
    void CleanLists();
    void ClearTargetList();
    void ClearStaticTargetList();
    CLumTgtList::iterator DeleteTarget(CLumTgtList::iterator pos);
    bool DeleteTargetFromMainTargetList(CLumTgtPtr target);
    CTidoraParentList::iterator DeleteTidoraParentTarget(CTidoraParentList::iterator pos);
    bool DeleteTargetFromTidoraParentTargetList(std::shared_ptr<CTidoraParentTgt> parent);
    void ReplaceChildInTidoraParentLists(CTgtImg* img, CLumTgtPtr oldChild, CLumTgtPtr newChild);
    CLumTgtList::iterator FindTargetOnMainList(CLumTgtPtr target);
    void CrossReferenceImpactAlarmWithTargetsInExclusionZone();
    void CrossReferenceHydrophoneTargetWithTidoraTarget();
    // A detection the task took from a COM port: the impact and hydrophone cross-references, then the
    // proximity region and both panels' labels.
    void TakeComDetection();
    // The daily reports' step; empty until the reports exist.
    void UpdateDailyReportsOnStatusChange();

    // ---- per-image driver (LumMDDigitise.cpp) ----
    // Cells an image claims that all lie inside its buffer; 0 without cells or with a short buffer (a
    // damaged replay may claim more lines or beams than it carries).
    static size_t UsableCells(const CTgtImg* img);
    void Digitise(CTgtImg* img);
    // The movement image of img's sonar (second is not read). The engine keeps it and reuses it at the sonar's
    // next image: the caller does not delete it. Null for an image of a sonar the engine does not work on.
    CTgtImg* AddImg(CTgtImg& img, CTgtImg* second);
    void ResetAvgImg(CTgtImg* img);
    void StartSettle(CLumMDSonar* sonar, const std::string& reason);
    void PtsImg(CTgtImg* a, CTgtImg* b);
    void BlendImg(CTgtImg* dst, CTgtImg* src);
    void UpdateStatusLEDs();

    // ---- image geometry and pipe masks (LumMDGeometry.cpp) ----
    void CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam, double& range,
                          double& bearing);
    void CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam);
    void CartesianToPolar(CTgtImg* img, double x, double y, unsigned& line, unsigned& beam);
    void GetRangeOverlap(CTgtImg* img);
    void CompareFloodFillToMask(CTgtImg* img, CTgtImg* fl);
    void CheckFirstMaxIntMaskMatch(CTgtImg* img, CTgtImg* fl, int line, int beam);
    void GetExclZoneRngMBrgD(CTgtImg* img, CV3& nearLeft, CV3& nearRight, CV3& farLeft, CV3& farRight);
    void AddMaskSensitivityControls(CCtrlCat* cat);

    // ---- segmentation and target creation (LumMDSegment.cpp) ----
    // The scan of a whole movement image outside pipe tracking; new targets join the list's tail.
    void FloodFillImage(CTgtImg* mv, CTgtImg* fl);
    // The scan in pipe tracking, which also reports the brightest cell (the last of equals); the caller
    // zeroes the three outputs.
    void FloodFillImage(CTgtImg* mv, CTgtImg* fl, int& maxInt, int& maxLine, int& maxBeam);
    // The general scan: lines [lineFrom, lineTo), beams [beamFrom, beamTo); the new targets go to list
    // and, with append, on to the tail of the target list.
    void FloodFillImage(CTgtImg* mv, CTgtImg* fl, int& maxInt, int& maxLine, int& maxBeam, bool append,
                        unsigned lineFrom, unsigned lineTo, unsigned beamFrom, unsigned beamTo, CRBMinMax rb,
                        CLumTgtList list, bool update);
    // Grows, tests and makes a target of the region seeded at (line, beam); empty when there is none.
    // append is not read; update allows a new region to continue an old target.
    CLumTgtPtr Flood(CTgtImg* mv, CTgtImg* fl, int line, int beam, CRBMinMax rb, bool append, bool update);
    // The scan-line region grower: flooded cells set to 255 in fl.
    bool FloodFillRegionOld(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d, CRBMinMax rb);
    bool IsMaxIntyNeighbourValid(CTgtImg* mv, CFloodFillData& d);
    bool IsNeighbourhoodValid(CTgtImg* mv, CFloodFillData& d);
    // The recursive grower, offered beside the scan: a target of the seed's region without identity.
    CLumTgtPtr FloodNoNHoodEval(CTgtImg* mv, CTgtImg* fl, int line, int beam);
    bool FloodFillRegion(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d);
    void FloodBinArea(CTgtImg* mv, CTgtImg* fl, int line, int beam, int& steps, CFloodFillData& d,
                      std::vector<uint32_t>& intensities);
    // The target of one region: it continues an overlapping old target of its sonar or gets a new id.
    CLumTgtPtr CreateFloodFillTarget(CPing* ping, int line, int beam, CFloodFillData& d, int sonar, bool update);
    void UpdateFromOverlappingTargets(CPing* ping, CLumTgtPtr newTgt, CLumTgtList& overlaps);

    // ---- list update and evaluation pass (LumMDEvaluate.cpp) ----
    // Ageing of targets and parents.
    void UpdateTargetList(CPing* ping, CTgtImg* img);
    // The evaluation pass; the overlay palette, owned by the caller; null when no target is left.
    CColTbl* CreatePal(CTgtImg* fl, CPing* ping, CTgtImg* img);
    void CalculateFirstTargetPosition(CPing* ping);
    void DeleteAllButFirstTargetPosition();
    bool IsInProximityZone(CTgtImg* img, CLumTgtPtr tgt, CPing* ping);
    void GetRangeBearingOverlapValues(CLumTgtPtr tgt, double& rangeOverlap, double& bearingOverlap);
    // Publishes a target's front range and centre bearing to the task (mirrored as the view shows it).
    void UpdateTrackedTargetPosition(CPing* ping, CLumTgtPtr tgt);
    // The order of the target list: first range line, then last.
    static bool SortFuncTgtList(const CLumTgtPtr& a, const CLumTgtPtr& b);
    // The order of the parent list before overlapping parents merge.
    static bool SortFuncParents(const std::shared_ptr<CTidoraParentTgt>& a, const std::shared_ptr<CTidoraParentTgt>& b);
    // Offered orders: by first range line; by centre x.
    static bool SortFuncTgts(const CLumTgtPtr& a, const CLumTgtPtr& b);
    static bool SortFuncClosest(const CLumTgtPtr& a, const CLumTgtPtr& b);

    // ---- gates and zones (LumMDZones.cpp) ----
    void GetGate(CTgtImg* img);
    void GetCollisionAlertZone(CTgtImg* img);
    // The second exclusion zone's corners as (beam, line) cells of img.
    void GetExcludedNoiseArea(CTgtImg* img, int out[4][2]);
    bool IsTargetInGate(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetInUnwantedArea(CLumTgtPtr tgt, CPing* ping, CTgtImg* img);
    bool IsTargetInGatedNoiseArea(CLumTgtPtr tgt, CTgtImg* img, CPing* ping);
    bool IsTargetInCollisionAlertZone(CLumTgtPtr tgt, CTgtImg* img, CPing* ping);
    // Positive when p lies left of the directed line a to b, negative right, 0 on it.
    static double WhichSideOFTheLine(CV3 a, CV3 b, CV3 p);
    void DesignateBackOfExculsionZone();
    bool IsTargetBehindExculsionZone(CLumTgtPtr tgt);
    // Records a target's entry into "Exclusion", "Proximity" or "Early Warning" for the day's reports.
    void UpdateTargetInArea(CLumTgtPtr tgt, const std::string& area, CPing* ping);
    // The recording being made or replayed, as the task names it; a task that names none is pointed at
    // the engine's own name, which the logger hand-over keeps current.
    const std::string& CurrentLogFile();

    // ---- classification (LumMDClassify.cpp) ----
    eTargetType DetermineTargetStatus(CTgtImg* img, CLumTgtPtr tgt, CLumMDSonar* sonar, CPing* ping);
    // Marks overlapping targets grouped; in pipe tracking the older of two overlapping tracks survives.
    void ProcessOverlappingTargets(CPing* ping);
    bool IsTargetGrouped(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetSmallSize(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetLargeSize(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetExtraLargeSize(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetRayBaitball(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetProbable(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetPotential(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetTidal(CLumTgtPtr tgt);
    bool IsTargetPossible(CLumTgtPtr tgt, CPing* ping);
    bool IsTargetStatic(CLumTgtPtr tgt);
    bool DoesTgtOverlapAStaticTarget(CLumTgtPtr tgt);
    // The pipe gate's first vertices into the gate polygon (at most six).
    void GetHoltmarkGate(CTgtImg* img);
    // The pipe's gate state (0 inside the inner gate, 1 outside the gate, 2 between, 5 moved more than a
    // diameter since the last test), broadcast; false when a box corner lies outside the gate.
    bool IsPipeInGate(CLumTgtPtr tgt, CPing* ping);

    // ---- proximity area and alarms (LumMDAlarms.cpp) ----
    // ---- end of proximity area and alarms

    // ---- target sentences (LumMDSentences.cpp) ----
    // ---- end of target sentences

    // ---- broadcasts and poll (LumMDBroadcasts.cpp) ----
    // ---- end of broadcasts and poll

    // ---- target overlay and display choices (LumMDOverlay.cpp) ----
    // ---- end of target overlay and display choices

    // ---- parent targets (LumMDParents.cpp) ----
    // ---- end of parent targets

    // ---- click-and-track (LumMDClickTrack.cpp) ----
    // ---- end of click-and-track

    // ---- colour and mode handlers (LumMDHandlers.cpp) ----
    // ---- end of colour and mode handlers

    // ---- proximity alarm port (LumMDProximityAlarm.cpp) ----
    // ---- end of proximity alarm port

    // ---- steps of later stages the per-image driver calls, empty until those stages exist (LumMDDigitise.cpp) ----
    void FindPipe(CTgtImg* img, CTgtImg* fl, CTgtImg* mv);
    void UpdateSelectedTargets(CTgtImg* img, CTgtImg* fl);
    void BoxImg(CTgtImg* fl);
    CColTbl* CreateRezIdorPal();
    void DrawRezIdorBoxes(CTgtImg* overlay);
    void CheckForTargetSelection(CTgtImg* overlay);
    void CheckForActiveTracking(CTgtImg* overlay);
    void CheckListsManageable();
    void CreateTELOutputStatusMessage();
    void CreateTargetListForOutput();
    // The evaluation pass's alarm, log, parent and action steps.
    void EvaluateProximityAlarm(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping);
    void EvaluateEarlyWarning(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping);
    void LogTargetStatus(CLumTgtPtr tgt, CPing* ping, eTargetType type);
    void FindTidoraParentTargets(CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img);
    void Action();

    // ---- steps of later stages, called in their order and empty until those stages exist (LumMD.cpp) ----
    void RezIdorTrack(CTgtImg* img);
    void StartRezIdorTracking();
    void StopRezIdorTracking();
    void UpdateRezIdorStatusLEDs();
    void UpdateTrackingModeUI();
    void OnActionChange();
    void BuoyLatLongUpdate();
    void GetProximityRegion();
    void OnBnEnableDrawPipeDetGate();

    // ---- link to the owner ----
    CTskLumaro* m_pTask = nullptr;

    // ---- per-sonar records, indexed by an image's sonar index minus one ----
    CLumMDSonar m_sonars[kSonars];
    std::string m_sLogTo_loc0_MD;   // primary data folder (info 217)
    std::string m_sLogTo_loc1_MD;   // secondary data folder (info 221); empty for none
    CBrush m_tgtBrushes[kTgtTypes];

    // ---- detection parameters (persisted) ----
    int MD_Enable = 0;
    int MD_TrackingMode = 0;
    int MD_ShowImg = 0;
    int MD_ShowTgts = 1;
    double MD_AvgSpd = 0.1;
    double MD_AvgSub = 1.5;
    unsigned char MD_DetThresh = 13;
    unsigned char MD_FldThresh = 8;
    double MD_PtsThresh = 0.01875;
    int MD_TgtQuickSet = 1;
    double MD_TgtSzMin0 = 0.3, MD_TgtSzMin1 = 0.35, MD_TgtSzMax0 = 3.0, MD_TgtSzMax1 = 3.5;
    double m_dSharkLenMin = 1.5, m_dSharkLenMax = 5.0;  // not persisted
    double MD_TgtRngMin0 = 0.0, MD_TgtRngMax1 = 120.0;
    double MD_TgtMaxSpeed = 2.0;
    int m_iPersistFramesCtrl = 10;
    int m_iPersistFrames = 4;
    int MD_Action = 0;
    int MD_LogTime = 120;
    // MD_TgtCols0 .. MD_TgtCols10, then the twelfth colour (type 11), which has no settings key.
    COLORREF MD_TgtCols[kTgtTypes] = {kOpenColour0};
    int MD_LogTgtData = 1;
    int MD_EnableCSVSiles = 0;

    // ---- turbines and reporting ----
    int NumTurbines = 2;
    double DistSonarTurbine = 2.0, ProximityDist = 5.0, EarlyWarningDist = 30.0;
    int UseLocalTimeForReporting = 0;
    CV3 m_vBuoyLatLong{-33.895, 151.2805, 0.0};   // x latitude, y longitude
    double JSONPostingFrequency = 1.0;
    double JSONHealthCheckFrequency = 180.0;       // s
    int m_iHealthCheckMinutes = 3;
    int EnableHTTP_POSTs = 1;
    int m_iTideAvg = 0;                            // 0 tidal, 1 average
    int m_bLogAllTgts = 0;
    int m_bInclPotentials = 0;
    double m_dTidalThresh = 0.8, m_dOtherThresh = 0.6;
    int m_bUseGroups = 0;                          // overlapping targets classified as groups; not persisted
    int m_bUseMultipleTrackedTargets = 0;

    // ---- tracker ----
    int SB_Enabled = 0;
    ROVazuvizParameters m_sbParams;                // the SB_ fields the kit's record carries
    float SB_TargetSize = 1.0f;                    // kept with them; the kit's record has no place for it
    double SB_ActiveRngWin = 3.0, SB_ActiveBrgWin = 10.0;
    COLORREF SB_DetectCol = 0x00ff00, SB_TrackedCol = 0xffff00;
    CBrush m_sbDetectBrush, m_sbTrackBrush;
    int m_iSBStatusLed = 0;
    // The tracker context and its processing thread exist while the kit tracks; null otherwise.
    std::unique_ptr<CLumMDTrackerContext> m_tracker;
    std::unique_ptr<CThread> m_trackerThread;

    // ---- time and per-image state ----
    // Image being processed, s since 1980; atomic since events of any thread stamp with it.
    std::atomic<double> m_dTime_MD{0.0};
    double m_dPrevTime = 0.0;
    double m_dAvgStart = 0.0;
    CTgtImg* m_pCurImg = nullptr; // only during Digitise
    int m_nLastRngs[kSonars] = {};
    bool m_bImgSeen = false;
    bool m_bNewFile = false;
    bool m_bListsCleared = false;
    bool m_bPipeFound = false;
    int m_iRangeOverlap = 2;

    // ---- counters and display ----
    int m_iTgtCounts[kTgtTypes] = {};
    std::string m_sUnits;
    COruWnd* m_pStdWnd = nullptr;
    COruWnd* m_pAdvWnd = nullptr;
    int m_iStatusLed = 0;         // 0 detection disabled, 2 detection active
    CECtrl* m_mdLed = nullptr;
    CECtrl* m_advMdLed = nullptr;
    CECtrl* m_sbLed = nullptr;
    int m_panelWidths[kPanelWidths] = {};

    // ---- lists and records ----
    CLumTgtList m_tgtList;
    CLumTgtList m_staticTgtList;
    CTidoraParentList m_tidoraParentList;
    CMultiSonarList m_multiSonarList;
    CLumMask m_pipeMask;
    CV3 m_vHydrophoneDetection;   // x bearing (degrees), y range (m) of an outside detection; zero: none
    CLumMDDayRecord m_dayRecord;  // the reporting day's counters and lists, filled as it goes
    CTidoraReportLogger m_reportLogger;
    // The last event's text and the two roots change on any thread that logs: under this lock.
    CMutex m_eventLock;
    std::string m_sLastEvent;

    // ---- logger hand-over ----
    // Set before a file name goes to the logger (281), cleared by its answer (282): while it is set the
    // next name waits.
    std::atomic<bool> m_logFilePending{false};
    std::string m_sPrevLogFile;
    std::string m_sCurLogFile;
    uint8_t m_bKeepPrevFile = 0, m_bKeepCurFile = 0, m_bKeepNextFile = 0, m_bCurFileKept = 0;

    // ---- acquisition and replay ----
    int m_online = 0;
    int m_logman = 0;
    int m_bReplay = 0;
    int m_iReplayFrame = 0;
    int m_bSending = 0;           // while set every info message is ignored
    int m_iLogTimeLeft = 0;

    // ---- alarms and pipe ----
    uint8_t m_bProxAlarm = 0, m_bEwAlarm = 0;
    uint8_t m_bStatusReport = 0;
    int m_iPipeGateState = 0;
    int m_iLastPipeDrawn = 0;
    CV3 m_vLastGateTestPos;
    int m_iPipeHistTime = 30;
    int m_iPipeRng = 0, m_iPipeBrg = 0;
    int m_iLastPipeRng = 0, m_iLastPipeBrg = 0;
    CV3 m_vLastPipePos;
    bool m_bInProxRegion = false;
    CV3 m_vPrevSelPt;             // the task's selection point handled last
    CV3 m_trackedPos;             // front range, centre bearing of the target published last; unmirrored

    // ---- target identity (LumMDSegment.cpp) ----
    int m_iTgtCounter = 0;        // last counter of an id, 1 to 9999 within one second
    double m_dLastIdTime = 0.0;   // image time of the last id; 0 before the first

    // ---- evaluation (LumMDEvaluate.cpp) ----
    CV3 m_vFirstTgtPos;           // centre of the list's first target; zero for an empty list
    CV3 m_vMeanTgtVel;            // mean velocity of the last evaluation's valid targets

    // ---- gates and zones (LumMDZones.cpp) ----
    static constexpr int kGateVertices = 8;
    static constexpr uint16_t kNoEdge = 0xffff;
    // The gate polygon as (x, y) pairs: the exclusion zone's corners near-left, near-right, far-right,
    // far-left, or in pipe tracking the pipe gate's vertices.
    double m_dGateXY[kGateVertices][2] = {};
    double m_dCollisionZoneXY[4][2] = {};  // the collision alert zone in the same order
    CV3 m_vEZCentre;              // mean of the exclusion zone's corners; zero until the first designation
    std::string m_sEZBack;        // "Right", "Far", "Left", "Near", or empty: none found
    uint16_t m_iEZBack = kNoEdge;     // its code: 0 right, 1 far, 2 left, 3 near
    uint16_t m_iEZBackCur = kNoEdge;  // the latest designation's code
    uint16_t m_iEZBackPrev = kNoEdge; // the code in force before the last tidal flow change

    // ---- mode flags, copied from the task ----
    int m_bPipeTracking = 0;
    uint8_t m_bTidoraMode = 0;
    uint8_t m_bClickTrack = 0;

    // ---- per-image working state (LumMDDigitise.cpp) ----
    uint32_t m_nImgBeams = 0;     // beams of the image being processed, for the parent stage
    double m_dReportTime = 0.0;   // the image's time as the report stages read it

private:
    // The event log's steps: the sonar time of a line, the roots refreshed from the data folders (a
    // copy goes with the line), and the recordings kept around a related target.
    double SonarUnixTime(double pcNow) const;
    CTidoraReportLogger RefreshLogRoots(bool firstAlways);
    void LogEventText(const std::string& text);
    void KeepLogFilesAround();
    const CPing* PingOfSonar(uint32_t sonar) const;
    // What one image's passes work in, kept per sonar and reused: allocating these blocks for every image
    // cost many times the work done in them.
    struct CImgDeleter {
        void operator()(CTgtImg* p) const;
    };
    using CImgPtr = std::unique_ptr<CTgtImg, CImgDeleter>;
    struct CWorkImages {
        CImgPtr move;    // the movement image
        CImgPtr flood;   // this frame's flood image; after the frame, the spare the overlay draws on
        CImgPtr overlay; // the tracker's overlay
    };
    CWorkImages m_work[kSonars];

    // The evaluation pass's steps (LumMDEvaluate.cpp): a target's type for this image, whether it leaves
    // the list, its alarms, and what follows the last target.
    eTargetType ClassifyForPass(CTgtImg* fl, const CLumTgtPtr& tgt, CLumMDSonar* sonar, CPing* ping);
    bool LeavesThePass(const CLumTgt& tgt, eTargetType type, const CPing* ping) const;
    bool IsCrowdedSmallTarget(const CLumTgt& tgt, const CPing* ping) const;
    void RaiseTargetAlarms(CTgtImg* fl, const CLumTgtPtr& tgt, eTargetType type, CPing* ping);
    void FinishEvaluation(CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img);

    // Digitise's steps.
    int SonarIndexOf(const CTgtImg& img) const;
    void HandLogFilesOver();
    bool PassLogFile(std::string& name);
    void DetectIn(CTgtImg* img, int index);
    void FollowGeometry(CTgtImg* img, CLumMDSonar& sonar);
    void ForgetOnRangeChange(CTgtImg* img, int index);
    CTgtImg* PrepareFlood(CLumMDSonar& sonar, const CTgtImg& move, int index);
    void Segment(CTgtImg* img, CTgtImg* flood, CTgtImg* move);
    void KeepFloodAsPrevious(CLumMDSonar& sonar, int index);
    void ReleaseImages(int index);
    void FinishImage(CTgtImg* img, int index);
    int SettleCount() const;
    CTgtImg* DisplayImage(int index) const;
    void ShowChosenImage(int index, CTgtImg* move, CTmPrd& stage);
    static void CopyTexture(CTgtImg& dst, const CTgtImg& src);
    void DrawOverlay(int index, CTgtImg* flood, CColTbl* palette, CTmPrd& stage);
    void DrawTrackerOverlay(CTgtImg* img, int index);

    // Segmentation's steps. The scan of lines [lineFrom, lineTo) and beams [beamFrom, beamTo): peak, when
    // given, follows the brightest cell of every cell visited; each accepted region's target joins found.
    struct CScanArea {
        unsigned lineFrom, lineTo, beamFrom, beamTo;
    };
    struct CScanPeak {
        int& value;
        int& line;
        int& beam;
    };
    void ScanForRegions(CTgtImg* mv, CTgtImg* fl, const CScanArea& area, CRBMinMax rb, bool zoneRange,
                        CScanPeak* peak, CLumTgtList& found, bool update);
    // A seed's range from the exclusion zone's reference point.
    double RangeFromExclZone(double range, unsigned beam) const;
    // Accepts a grown region on its two shape tests (passed in pipe tracking); with sizeCounts a region large
    // both ways passes as well, and the region's beams are first brought within the ping's.
    bool IsRegionAccepted(CTgtImg* mv, CFloodFillData& d, bool sizeCounts);
    // A target of a region's box and data, without identity.
    CLumTgtPtr NewRegionTarget(int line, int beam, const CFloodFillData& d, int sonar) const;
    // The region's intensities, kept between regions so a region costs no allocation once the buffer has grown.
    std::vector<uint32_t> m_floodInts;

    // Construction's shared steps: the members' starting values, then (working engine) the task's.
    void BuildMembers();
    // The task's gate back to its default, or a turbine layout's by the tide.
    void ResetGate();
    // Destruction's tracker steps: the thread is stopped and joined, never abandoned.
    void StopTrackerThread();
    // Settings' steps.
    void SettingsDetection(CESetObj& set);
    void SettingsZones(CESetObj& set);
    void SettingsReporting(CESetObj& set);
    void SettingsTracker(CESetObj& set);
    void AfterSettingsLoaded();
    // Counts, indices and periods a file may hold out of range are put back where the arithmetic holds.
    void MakeLoadedValuesSafe();

    // Classification's steps. The mount point of a sonar (1 to 4) at the image time, on the plane; the
    // origin without a task or mount node.
    CV3 MountPoint(uint32_t sonar) const;
    void UpdateCentre(CLumTgt& tgt, CPing* ping);
    void ReportPipePosition(CPing* ping, const CLumTgtPtr& tgt);
    // The gate step: true when the target is invalid for lying in the gate (or, in pipe tracking, for the
    // pipe leaving it while other targets are listed).
    bool IsExcludedByGate(const CLumTgtPtr& tgt, CPing* ping);

    // Alarms steps (LumMDAlarms.cpp).
    // end of LumMDAlarms.cpp steps

    // Sentences steps (LumMDSentences.cpp).
    // end of LumMDSentences.cpp steps

    // Broadcasts steps (LumMDBroadcasts.cpp).
    // end of LumMDBroadcasts.cpp steps

    // Overlay steps (LumMDOverlay.cpp).
    // end of LumMDOverlay.cpp steps

    // Parents steps (LumMDParents.cpp).
    // end of LumMDParents.cpp steps

    // ClickTrack steps (LumMDClickTrack.cpp).
    // end of LumMDClickTrack.cpp steps

    // Handlers steps (LumMDHandlers.cpp).
    // end of LumMDHandlers.cpp steps

    // ProximityAlarm steps (LumMDProximityAlarm.cpp).
    // end of LumMDProximityAlarm.cpp steps
};
