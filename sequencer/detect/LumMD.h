// CLumMD: the detect-and-track engine of one sonar task: its members, lifecycle, settings, event log, lists, per-image driver and image geometry; its panels are an object of their own above it (CLumMDPanels), told what changed through ILumMDPanelView (LumMDPanelView.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/controls/OruWnd.h"
#include "core/math/V3.h"
#include "kits/tracker/ROVazuviz.h"
#include "sequencer/detect/LumMDDimensions.h"
#include "sequencer/detect/LumMDImageWork.h"
#include "sequencer/detect/LumMDOutputState.h"
#include "sequencer/detect/LumMDSettingFields.h"
#include "sequencer/detect/LumMDTrackerState.h"
#include "sequencer/sonartask/TaskEngine.h"

class CCtrlCat;
class CColTbl;
class CECombo;
class CECtrl;
class CESetObj;
class CLumMDProximityCommPortAlarm;
class ILumMDPanelView;
class CNode;
class CPing;
class CPlayInf;
class CTmPrd;
class CTskLumaro;

// Whether segments a-b and c-d cross, and where (x); false for a segment of zero length, for segments
// that share an end point and for parallel ones.
bool SegmentIntersection(CV3 a, CV3 b, CV3 c, CV3 d, CV3& x);

// The engine's state is grouped by concern in the records it is made of, whose members it names as its own:
// the sizes they share (LumMDDimensions.h), the settings (LumMDSettingFields.h), the per-image work
// (LumMDImageWork.h), the outputs' bookkeeping (LumMDOutputState.h) and Detect + Track (LumMDTrackerState.h).
// What is left in the class body is its link to the task, its panels and its sources, and the tracking mode.
class CLumMD : public COruWnd,
               public ITaskEngine,
               public SLumMDDimensions,
               public SLumMDSettingFields,
               public SLumMDImageWork,
               public SLumMDOutputState,
               public SLumMDTrackerState {
    ORU_DECLARE_DYNCREATE(CLumMD)

public:
    // What MD_TrackingMode follows, named as the operator meets it (the settings key keeps these values; 3 is
    // no mode, and a file restores only the first three).
    enum ETrackingMode {
        kClickAndTrack = 0,     // "Click + Track": the object the operator right-clicks is followed
        kDetectAndTrack = 1,    // "Detect + Track": the tracker kit finds and follows the targets
        kMovementDetection = 2, // every image searched for moving targets, no click: the turbine screen's rows
        kPipeTracking = 4,      // the pipe drawn on the pipe view is followed
        kPelagrix = 5,          // the Pelagrix screen's shark detection
    };
    // From this user level the tracker's box is set as width and height apart, with its limits and error.
    static constexpr int kExpertLevel = 4;

    // Members only: joins no list and has no task, so nothing reaches it.
    CLumMD();
    // The working engine of a task: made, then attached to it (Attach).
    explicit CLumMD(CTskLumaro* task);
    // Joins the tracker thread before its context goes and writes what the log writer holds.
    ~CLumMD() override;
    CLumMD(const CLumMD&) = delete;
    CLumMD& operator=(const CLumMD&) = delete;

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
    // Takes the task's turbine layout and proximity-alarm option again (made and every later option pass); the
    // tracking mode's flags are read in the task, never copied.
    void TakeTaskFlags() override;
    static bool SortFuncMostRecent(const CLumTgt* a, const CLumTgt* b);
    // Destruction's tracker steps: the thread is stopped and joined, never abandoned.
    void StopTrackerThread();

    // ---- the sonar task's way to its engine (LumMD.cpp) ----
    // ITaskEngine's other calls are the members of their names: TakeTaskFlags, TakeComDetection and
    // OnTidalFlowChange.

    // The task's engine, or null when it has none or one of another class: how code above the task
    // reaches the engine's own members.
    static CLumMD* Of(const CTskLumaro& task);
    // Defaults with the task, then the poll and info lists.
    void Attach(CTskLumaro* task) override;
    void TakeImage(CTgtImg* img) override;
    void EventLogLine(const std::string& text) override;
    bool Replaying() const override;
    // The panels built on the engine, told what changes; null: none, and nothing is shown. Whoever builds
    // them sets it and clears it before they go.
    void SetPanelView(ILumMDPanelView* view) { m_view = view; }
    ILumMDPanelView* PanelView() const { return m_view; }

    // ---- settings (LumMDSettings.cpp) ----
    // The engine's own keys come from one table of key, member and default, in the order of the file; the
    // task's zones and colours, the colours by target type and what is derived on loading are code beside it.
    void Settings(CESetObj& set) override;
    // Which step brings a row of the table back to its default: "Reset to Defaults", the tracker's reset
    // (whose record starts from the engine's defaults, not the kit's), or only the making of an engine (the
    // operator's switches and choices, which no reset undoes).
    enum class ERestore { kDefaults, kTracker, kNewEngine };
    void RestoreSettings(ERestore which);
    // Every row of the table at its default, and what derives from them: the first step of making an
    // engine, before anything reads a setting. The table is the one place its members' defaults are written.
    void TakeSettingDefaults();
    // The default the table holds for a key; NaN for a key it does not hold.
    static double SettingDefault(const std::string& key);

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
    // The sonar time of a line, and the roots refreshed from the data folders (a copy goes with the line).
    double SonarUnixTime(double pcNow) const;
    CTidoraReportLogger RefreshLogRoots(bool firstAlways);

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
    void TakeComDetection() override;
    // The recordings kept around a related target.
    void KeepLogFilesAround();

    // ---- per-image driver (LumMDDigitise.cpp) ----
    // Cells an image claims that all lie inside its buffer; 0 without cells or with a short buffer (a
    // damaged replay may claim more lines or beams than it carries).
    static size_t UsableCells(const CTgtImg* img);
    void Digitise(CTgtImg* img);
    // The movement image of img's sonar. The engine keeps it and reuses it at the sonar's next image: the
    // caller does not delete it. Null for an image of a sonar the engine does not work on.
    CTgtImg* AddImg(CTgtImg& img);
    void ResetAvgImg(CTgtImg* img);
    // The sonar's results are not trusted for a while; StartSettle clears the target lists as well.
    void BeginSettle(CLumMDSonar* sonar, const std::string& reason);
    void StartSettle(CLumMDSonar* sonar, const std::string& reason);
    void PtsImg(CTgtImg* a, CTgtImg* b);
    void BlendImg(CTgtImg* dst, CTgtImg* src);
    // m_iStatusLed from MD_Enable, shown by the panels' lamps.
    void UpdateStatusLEDs();
    // The sonar (1 to 4) an image is worked on as; 0 for one the task does not have.
    int SonarIndexOf(const CTgtImg& img) const;
    // Whether the operator's last click fell on another head's fan than the image's. Such a click waits for
    // its own head's image: read in this one it would land on whatever lies at the same cells, and be spent.
    // A point the engine set itself (no head) belongs to every image.
    bool IsAnotherHeadsClick(const CTgtImg& img) const;

    // ---- image geometry and pipe masks (LumMDGeometry.cpp) ----
    void CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam, double& range,
                          double& bearing);
    void CartesianToPolar(CTgtImg* img, double x, double y, CTgtImg* geo, int& line, int& beam);
    void CartesianToPolar(CTgtImg* img, double x, double y, unsigned& line, unsigned& beam);
    void GetRangeOverlap(CTgtImg* img);
    // The overlap margin doubled, for the tests that look twice as far, without leaving an int.
    int DoubledRangeOverlap() const;
    void CompareFloodFillToMask(CTgtImg* img, CTgtImg* fl);
    void CheckFirstMaxIntMaskMatch(CTgtImg* img, CTgtImg* fl, int line, int beam);
    void GetExclZoneRngMBrgD(CTgtImg* img, CV3& nearLeft, CV3& nearRight, CV3& farLeft, CV3& farRight);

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
    // update allows a new region to continue an old target.
    CLumTgtPtr Flood(CTgtImg* mv, CTgtImg* fl, int line, int beam, CRBMinMax rb, bool update);
    // The same, the region taking cells down to level rather than down to the flood threshold.
    CLumTgtPtr Flood(CTgtImg* mv, CTgtImg* fl, int line, int beam, CRBMinMax rb, bool update, uint8_t level);
    // The scan-line region grower of every image: flooded cells set to 255 in fl.
    bool FloodFillRegionOld(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d, CRBMinMax rb);
    bool FloodFillRegionOld(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d, CRBMinMax rb,
                            uint8_t level);
    bool IsMaxIntyNeighbourValid(CTgtImg* mv, CFloodFillData& d);
    bool IsNeighbourhoodValid(CTgtImg* mv, CFloodFillData& d);
    // The second grower, for callers outside the per-image road: a recursive fill of at most 100 steps, meant
    // for small regions, which measures its bright and medium cells from the flood threshold up. Its target
    // has the region's box and data but no identity and continues no old target.
    CLumTgtPtr FloodNoNHoodEval(CTgtImg* mv, CTgtImg* fl, int line, int beam);
    bool FloodFillRegion(CTgtImg* mv, CTgtImg* fl, int line, int beam, CFloodFillData& d);
    // One step of the second grower; steps counts the whole region's and is never lowered.
    void FloodBinArea(CTgtImg* mv, CTgtImg* fl, int line, int beam, int& steps, CFloodFillData& d,
                      std::vector<uint32_t>& intensities);
    // The target of one region: it continues an overlapping old target of its sonar or gets a new id.
    CLumTgtPtr CreateFloodFillTarget(CPing* ping, int line, int beam, CFloodFillData& d, int sonar, bool update);
    void UpdateFromOverlappingTargets(CPing* ping, CLumTgtPtr newTgt, CLumTgtList& overlaps);
    // The id of a new target (stepFirst) or parent from the counter shared by both, at the image time.
    uint32_t TakeTgtId(bool stepFirst);

    // ---- list update and evaluation pass (LumMDEvaluate.cpp) ----
    // Ageing of targets and parents. A followed target ages at its own head's images alone, and its track
    // ends once that head has been silent for 3 s of the other heads' images.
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
    // Orders for callers outside the per-image road, on the list's shared pointers: by first range line; by
    // centre x.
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
    static double WhichSideOfTheLine(CV3 a, CV3 b, CV3 p);
    void DesignateBackOfExclusionZone();
    bool IsTargetBehindExclusionZone(CLumTgtPtr tgt);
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
    // The mount point of a sonar (1 to 4) at the image time, on the plane; the origin without a task or
    // mount node.
    CV3 MountPoint(uint32_t sonar) const;

    // ---- proximity area and alarms (LumMDAlarms.cpp) ----
    // The proximity area against the exclusion zone's upstream edge, into the task's corners and
    // m_dProxRegionXY; after a tidal flow change (m_bEZReplace) the collision alert zone and the second
    // exclusion zone move to the new front and back edges.
    void GetProximityRegion();
    // The zones follow the task's new tidal flow at the next image.
    void OnTidalFlowChange() override;
    // The evaluation pass's alarm and log steps for one classified target, in this order.
    void EvaluateProximityAlarm(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping);
    void EvaluateEarlyWarning(CTgtImg* img, CLumTgtPtr tgt, eTargetType type, CPing* ping);
    void LogTargetStatus(CLumTgtPtr tgt, CPing* ping, eTargetType type);
    // The labels, or the bound controls, of the panels built on the engine.
    void UpdateEWLabels();
    void UpdateEWControls();
    // ---- end of proximity area and alarms

    // ---- target sentences (LumMDSentences.cpp) ----
    // The sentences the engine sends, each one row of the formats' table.
    enum class ESentence { kTarget, kTrack, kTurbine, kStatus };
    static constexpr size_t kSentenceSize = 100; // body, checksum and terminating zero
    static constexpr size_t kTimeFieldSize = 10; // each of the date and time fields, with its zero
    // The image time as the PC's local time: "HHMMSS" into timeOut, "DDMMYYYY" into dateOut, both
    // kTimeFieldSize bytes. A time whose year needs more than four digits (a damaged replay's) reads as the
    // calendar's zero, "00011900" and "000000".
    void CreateTimeAndDateMsg(char* timeOut, char* dateOut);
    // Appends "*hh\r\n" to a sentence in a kSentenceSize buffer; false, and the sentence untouched, when the
    // checksum would not fit.
    static bool EvaluateChecksumAndAppend(char* sentence);
    // One target sentence per reported target of the list, in list order.
    void CreateTargetListForOutput();
    // The target sentences of the list, as CreateTargetListForOutput makes them, for callers outside the
    // program; it makes no JSON (the JSON records are WriteJSONPayload's).
    void CreateJSONPayloadForOutput() { CreateTargetListForOutput(); }
    // One "$PQVXTR1" per current track of the kit, only while an id is actively tracked.
    void CreateRezIdorTargetListForOutput(CTgtImg* img);
    // The turbine status sentence, stored as the task's status only.
    void CreateTELOutputStatusMessage();
    // The basic status sentence, stored as the task's status; also sent over UDP while the task's "Send Status
    // Messages" is on and the tracker kit is not.
    void CreateBasicOutputStatusMessage();
    // ---- end of target sentences

    // ---- broadcasts and poll (LumMDBroadcasts.cpp) ----
    // The info messages the engine follows, one table row each. While the engine broadcasts a request of
    // its own (m_bSending) it hears none; a lost link comes on the acquisition thread and is only logged.
    void OnInfoMsg(int id, void* payload) override;
    // Once a second (t: system time, s since 1980): automatic logging counts down; with detection on the
    // sonar links are looked at and the status sentence made; the daily report is asked for once when its
    // second passed since the previous poll.
    void OnPoll(double t) override;
    // The replay tool's record: its state becomes m_bReplay and the task's player state, its file the task's
    // replayed file; the task's override handler runs once per change of state.
    void UpdateSomePlayingRelatedVars(const CPlayInf* info);
    // The configured sonar slots the engine works on: 1 to this.
    int SonarSlots() const;
    // ---- end of broadcasts and poll

    // ---- target overlay and display choices (LumMDOverlay.cpp) ----
    // The boxes of the listed targets and parents painted into the flood image (palette indices = types),
    // with the movement alarm along the edges of the boxes that matter.
    void BoxImg(CTgtImg* fl);
    void BoxTidoraParentImg(CTgtImg* fl);
    // The movement alarm's test of one box-edge cell; true when it raised.
    bool EvaluateAlarm(CTgtImg* img, int line, int beam);
    // ---- end of target overlay and display choices

    // ---- parent targets (LumMDParents.cpp) ----
    // The Pelagrix mode's parent stage of one image: the targets offered to the parents, new parents grown,
    // overlapping parents resolved, then every parent refreshed. fl is the flood image, img the sonar's.
    void FindTidoraParentTargets(CColTbl* palette, CPing* ping, CTgtImg* fl, CTgtImg* img);
    // A parent grown from the target at seed and the first later target of its sonar that fits with it; a
    // parent of the seed alone when the seed was ever large. Empty when neither holds.
    std::shared_ptr<CTidoraParentTgt> CreateNewParent(CLumTgtList::iterator seed, CTgtImg* img, CPing* ping,
                                                      double rangeLimit, double bearingLimit);
    // Offers every target to every parent; true when one joined a parent.
    bool UpdateExistingTidoraParent(CTgtImg* img, bool first, double rangeLimit, double bearingLimit);
    // Leaves each listed target in one parent: the one it leads, else the one whose lead is nearest.
    void UpdateTargetsOnMultipleParentLists(CLumTgtList targets, CPing* ping);
    // Per-image refresh of every parent: alarms, place, shark verdict, counts, children and box.
    void UpdateParentsDataForDisplay(CColTbl* palette, CTgtImg* img, CTgtImg* second);
    // Whether the region flooded from the target's seed cell in img is larger than a target may be.
    bool CheckCumulativeImgForTargetSize(CLumTgtPtr tgt, CTgtImg* img, CTgtImg* second);
    // New parents join the list, the list is ordered, and parents that overlap later ones are resolved.
    void FindOverlappingTidoraParents(CTidoraParentList newParents, CTgtImg* img);
    // One survivor among parent and those overlapping it, or nested parents of one image merged.
    void UpdateFromOverlappingTidoraParents(CTgtImg* img, std::shared_ptr<CTidoraParentTgt> parent,
                                            CTidoraParentList overlapping, bool fresh);
    // Parents of the list without children or about to expire leave it and the engine's list.
    void EvaluateOverlappingParents(std::shared_ptr<CTidoraParentTgt> parent, CTidoraParentList& parents, bool flag,
                                    CPing* ping);
    // The pairs of parents that could be one object seen by two sonars. No record is formed from them.
    void CheckForMultiSonarTidoraTargets();
    bool AreTheseTwoTargetsInAMultiSonarTarget(std::shared_ptr<CTidoraParentTgt> a,
                                               std::shared_ptr<CTidoraParentTgt> b);
    bool UpdateTargetIfAlreadyOnMultiSonarList(std::shared_ptr<CTidoraParentTgt> parent);
    // ---- end of parent targets

    // ---- click-and-track (LumMDClickTrack.cpp) ----
    // The step of one image in click-and-track (fl: the frame's flood image): a new selection point of the task
    // selects the listed target it hits or a target grown there, marked "Selected" and published; without a
    // new point the selected targets are followed. A point off the image selects nothing new.
    void UpdateSelectedTargets(CTgtImg* img, CTgtImg* fl);
    void RefreshSelectedTargets(CTgtImg* img, CTgtImg* fl);
    // The step of one image in click-and-track while target tracking is off: a new selection point on the
    // image's head tracks nothing, which the message bar says.
    void RefuseClickWhileDisabled(const CTgtImg& img);
    // A target grown at the first seed in lines [line - dLines, line + dLines) and beams [beam - dBeams,
    // beam + dBeams) of img, the window kept on the image; empty when none grows or the cell is off the image.
    CLumTgtPtr FindSelectedTarget(CTgtImg* img, CTgtImg* fl, int line, int beam, int dLines, int dBeams);
    // A target the operator clicked and click-and-track follows.
    static bool IsFollowed(const CLumTgt& tgt);
    // A sonar (1 to kSonars) detection has seen images of, but none for the last 3 s of image time.
    bool IsSilentSonar(uint32_t sonar) const;
    // A followed target's track ended without the operator ending it: said once, on the alarm line of its own
    // and the message bar, with the reason in words. Every listed target still followed when the lists are
    // cleared for reason.
    void SayTrackEnded(const CLumTgt& tgt, const char* reason);
    void SayFollowedTargetsEnd(const char* reason);
    // "Reset Targets": no target stays selected; the selected ones become possible.
    void OnBnResetTracked();
    // ---- end of click-and-track

    // ---- tracking mode, reports and data folders (LumMD.cpp, LumMDReports.cpp, LumMDAction.cpp) ----
    // The detection switch: each sonar settles again, or the targets go; the lamp and the panels follow.
    void OnBnEnableMD();
    // Carries the "enabled" state over to the detector of MD_TrackingMode (pipe tracking always detects,
    // without the tracker) and tells the panels the mode, whose rows alone then show.
    void UpdateTrackingModeUI();
    // A bit per ETrackingMode the engine has been in, the one in force among them: the mode combo offers them.
    uint32_t ModesInForce() const;
    uint32_t m_modesInForce = 0;
    // The tracking-mode handler: Detect + Track without the tracker kit falls back to click-and-track with a
    // message; then the mode flags of engine and task follow MD_TrackingMode and every window is refreshed.
    void OnTrackingModeChange();
    // MD_TrackingMode is the one setting behind the task's tracking flags (click-and-track, pipe tracking and
    // the Pelagrix mode): these set them from one table of modes, through the task's one setter. A change of
    // mode sets all three, but Detect + Track leaves click-and-track and the Pelagrix mode as they were;
    // showing a mode's rows sets pipe tracking alone, so a panel built on an engine keeps the task's presets.
    // Without a task there is nothing to set.
    void SwitchToTrackingMode();
    void SwitchPipeTrackingToMode();
    void OnResetTimeLastReportWritten();
    // Free space of data folder 0 or 1 in units of 2^30 bytes, the free share in percent; -1.0 in both, with
    // an event line, for a folder not set.
    double GetDSR_GB_0(double& percent);
    double GetDSR_GB_1(double& percent);
    // ---- end of tracking mode, reports and data folders

    // ---- proximity alarm port (LumMDProximityAlarm.cpp) ----
    // Makes the alarm object when the engine has none; the task asks for it with its alarm option.
    void InitProximityAlarm();
    // The proximity alarm on a serial port; null until InitProximityAlarm.
    std::unique_ptr<CLumMDProximityCommPortAlarm> m_pProxAlarm;
    // ---- end of proximity alarm port

    // ---- tracker kit binding (LumMDTrackerBinding.cpp) ----
    // The process's tracker kit, bound from TrackerKitPath() by the first call (from any thread, once);
    // Detect + Track needs it available.
    static CRezIdorFunctions& TrackerKit();
    // Where the program looks for the tracker kit: the kit's file in the program's library folder.
    static std::string TrackerKitPath();
    // Loads the library at the absolute path and fills table with its twelve entry points, available only
    // when all twelve were found; a library missing some stays loaded. What table held before is given up
    // first. Only tests rebind the process's table, and none while an engine is tracking.
    static bool BindTrackerKit(const std::string& path, CRezIdorFunctions& table);
    // Gives up the library table holds and empties the table.
    static void UnbindTrackerKit(CRezIdorFunctions& table);
    // The table TrackerKit() binds; read it through TrackerKit().
    static CRezIdorFunctions s_SBFunctions;
    // ---- end of tracker kit binding

    // ---- Detect + Track, tracker boxes and track selection (LumMDTracker.cpp) ----
    // The hand-over to the kit: every cell widened to 16 bits, lines reversed so that row 0 is the farthest.
    static void WidenFlipped(const CTgtImg& img, std::vector<uint16_t>& out);
    // The processing thread's loop: each image the main thread leaves goes through the kit's Process.
    static unsigned RezIdorProcessingThread(CLumMDTrackerContext* ctx);
    // Collects the tracks of an earlier image and hands this one over; gives up after 1 ms when the kit is busy.
    void RezIdorTrack(CTgtImg* img);
    // A running tracker is stopped first; without the kit nothing starts.
    void StartRezIdorTracking();
    void StopRezIdorTracking();
    void ConfigureRezIdorTracking();
    // A kit bearing (linear across the aperture) as the bearing of its beam in the ping's table, degrees.
    double GetRealBearingFromRezIdorBearing(CTgtImg* img, float bearing);
    void OnBnEnableRezIdorMD();
    // m_iSBStatusLed from SB_Enabled, shown by the panels' tracker lamp.
    void UpdateRezIdorStatusLEDs();
    void OnUpdateRezIdorSonarParameters();
    void OnBnResetRezIdorSettings();
    CColTbl* CreateRezIdorPal();
    // The track's box in cells; false when it has none (no pixel buffer, a range not above 0, an image of
    // range 0 or of no aperture).
    bool GetRezIdorBoxCoordinates(CTgtImg* image, const SBDetection& track, unsigned& firstLine, unsigned& lastLine,
                                  unsigned& firstBeam, unsigned& lastBeam);
    void DrawRezIdorBoxes(CTgtImg* overlay);
    void CheckForTargetSelection(CTgtImg* overlay);
    void CheckForActiveTracking(CTgtImg* overlay);
    // Actively tracks the selected targets; when none is taken, active tracking stays off and the result says
    // why (null once started).
    const char* StartActiveTracking();
    void StopActiveTracking();
    void OnBnEnableActiveTracking();
    void DisableRezIdorActiveTracking();
    void DisableRezIdorActiveTracking(uint32_t id);
    void OnUpdateActiveTrackingParameters();
    void OnBnResetRezIdorTracked();
    // The recreation of the tracker: tracks, selections, active records and frame numbers start again.
    void RestartRezIdorTracking();
    // Before each image in Detect + Track: a click on another head's fan moves the tracker to that head, and a
    // followed head the task no longer has gives way to its first; either way the tracker restarts.
    void FollowSonarOfClick();
    // ---- end of Detect + Track, tracker boxes and track selection

    // ---- pipe finding (LumMDPipe.cpp) ----
    // Pipe tracking's search of one image before segmentation: the listed pipe followed where it was last
    // matched, else looked for from the task's selection point (or where it was last seen) and made the
    // list's one target. mv is the movement image, used for the point's conversion to cells only.
    void FindPipe(CTgtImg* img, CTgtImg* fl, CTgtImg* mv);
    double GetPipeSizeMask() const { return m_pipeMask.m_dDiameter; } // mm
    // The panel's "Use Gate" into the task, and the gate's vertices to the pipe view (11102).
    void OnBnEnableDrawPipeDetGate();
    void OnPipeSizeChange();          // the diameter to the pipe view (11103)
    void OnPipeHistogramTimeChange(); // the view's history length (11105)
    // The pipe gate's vertices in use: a count from a damaged file never reads past the six the task holds.
    int PipeGateVertices() const;
    // The gate's first m_iNumberOfPipeGateVertices vertices to the pipe view (11102).
    void OnChangeHoltmarkNumGateVertices();
    void OnChangeHoltmarkPipeGate() { OnChangeHoltmarkNumGateVertices(); }
    // ---- end of pipe finding

    // ---- action on a valid target (LumMDAction.cpp) ----
    // The image holds a valid target: by MD_Action nothing, the replay paused, or recording started (or its
    // time renewed) for MD_LogTime seconds when the first data folder has room.
    void Action();
    // The action or the recording time changed: a shorter time cuts the countdown; another action ends
    // automatic recording.
    void OnActionChange();
    // The replay stopped: the next image counts as a range change, the lists go, and a running tracker
    // starts again without tracks.
    void Stop();
    // The low-disk flags cleared, so each folder's next shortage is written to the event log again.
    void InitActionVars();
    // ---- end of action on a valid target

    // ---- JSON records and heartbeat (LumMDJSON.cpp) ----
    // In the Pelagrix mode, the record of a parent's preferred child, at most one per JSONPostingFrequency of
    // sonar time for each parent: to the child's file of the day under both roots, to the serial ports'
    // payloads and over UDP. The formatted text becomes the last event; it is not part of the record.
    void JSONLogShark(std::shared_ptr<CTidoraParentTgt> parent, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // The buoy's heartbeat, at most one per JSONHealthCheckFrequency of sonar time; without sonar time one at
    // every call while neither online nor replaying.
    void JSONHeartbeat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The queued lines to the task's outbox as JSONPostingFrequency allows, screenshot lines after them.
    void WriteJSONPayload();
    // m_geoPos again from the buoy and the mounts of the task's sonars.
    void BuoyLatLongUpdate();
    // No record, heartbeat or hand-over yet: the pacing as a new engine's (the reset to defaults).
    void InitJSONVars();
    // ---- end of JSON records and heartbeat

    // ---- screenshot list (LumMDScreenshot.cpp) ----
    // The picture of a JSON record (date "YYYYMMDD"): named after the date, the parent's preferred child and
    // its step count, captured by whoever hears 280, and its name queued as a line for the serial ports.
    // Nothing without a preferred child.
    void UpdateScreenshotAndList(const std::string& date, std::shared_ptr<CTidoraParentTgt> parent);
    // ---- end of screenshot list

    // ---- target data and classifier files (LumMDTargetFiles.cpp) ----
    // A target's track into its data file under both log roots: a header once, then each step once. The file
    // lies in the day and hour of the first detection and stays there; parent names a parent record's file
    // "_Parent". logFile is the text of every new row's last column.
    void LogTargetData(CLumTgtPtr tgt, CPing* ping, const std::string& logFile, bool parent);
    // The same for a parent's preferred child in short rows, in the child's own file.
    void LogParentTargetData(std::shared_ptr<CTidoraParentTgt> parent, CPing* ping);
    // A probable target's track (a potential one with "Incl. Potentials", any with "Log All Tgts") into its
    // classifier file from its second step on: each step and each second part once. A row names its step's
    // recording.
    void LogTargetDataForTKLRClassifiers(CLumTgtPtr tgt, CPing* ping);
    // For callers outside the program (it calls this nowhere): a parent's preferred child into a classifier
    // file of the parents' own folder, without the sonar column or second parts, at every tenth step of the
    // child, or at any step with force. The child's header and written flags are shared with the writer above,
    // so a step lands in one of the two files only.
    void LogParentTargetDataForTKLRClassifiers(std::shared_ptr<CTidoraParentTgt> parent, bool force);
    // A target type's text in every output: the target model's names, with 0 "None".
    static std::string GetTargetTypeString(int type);
    // ---- end of target data and classifier files

    // ---- daily reports and summaries (LumMDReports.cpp) ----
    // In the turbine mode, with a sonar time, and not within 65 s of sonar time of the last: the day record
    // becomes the report record and is written (the summary dated the previous day in the local hour 0),
    // and the day starts again.
    void UpdateDailyReportsOnStatusChange();
    // The exclusion zone, risk area and alert zone reports, then the summary.
    void CreateDailyReports();
    // The summary of the report record, appended to m_sSummaryFile; none in the profiling mode.
    void CreateDailySummary();
    // The link summary of the polls since the last one, whose statistics then start again.
    std::string DailyLinkReportInfo();
    // Each empties the report record's list of its area; the files are written only while m_bStatusReport
    // is set.
    void ReportAllTgtsInExclZone();
    void ReportAllTgtsInProximityArea();
    void ReportAllTgtsInEarlyWarningArea_ProbableOnly();
    // After every image: day record entries last seen more than 600 s (exclusion zone) or 300 s ago are
    // written to the day's area files as they leave; then a report, when one is due.
    void CheckListsManageable();
    // ---- end of daily reports and summaries

    // ---- target intensity matrices (LumMDMatrices.cpp) ----
    // For studying how targets look; nothing in the engine calls them. Each appends to a text file named by
    // the image's local day and hour and the target: its description, then the intensities of img's cells in
    // and around its box. Every target of the list, with an empty suffix.
    void OutputTargetIntensityValuesInBoundingBox(CTgtImg* img, CLumTgtList targets);
    void OutputIndividualTargetIntensityValuesInBoundingBox(CTgtImg* img, CLumTgtPtr tgt, const std::string& suffix);
    // The own target of every parent of img's sonar seen in this image (with 2 steps or more while only
    // moved targets are shown).
    void OutputParentTargetIntensityValuesInBoundingBox(CTgtImg* img);
    // ---- end of target intensity matrices

    // ---- link to the owner ----
    CTskLumaro* m_pTask = nullptr;

    // ---- detection parameters (persisted) ----
    int MD_TrackingMode = kClickAndTrack; // an ETrackingMode, held as the int the key and the mode combo bind
    // The mode is the one setting kept here, beside the mode flags it sets; the others are SLumMDSettingFields'.

    // ---- the panels built on the engine ----
    ILumMDPanelView* m_view = nullptr;

    // ---- acquisition and replay ----
    int m_online = 0;
    int m_logman = 0;
    int m_bReplay = 0;
    int m_iReplayFrame = 0;
    int m_bSending = 0; // while set every info message is ignored
    int m_iLogTimeLeft = 0;
    double m_dOnlineTime = 0.0; // m_dTime_MD at the last online message

    // ---- mode flags: the tracking mode's are the task's alone (its presets, then MD_TrackingMode through
    // SwitchToTrackingMode), read here and all off without a task; the turbine layout is the task's copied in
    // (TakeTaskFlags) ----
    uint8_t m_bTidoraMode = 0;
    bool ClickTrack() const;
    // Read on whichever thread logs as well (a link loss arrives on the acquisition thread): the task keeps it
    // atomic.
    bool PipeTracking() const;
    bool SharkMode() const;
};
