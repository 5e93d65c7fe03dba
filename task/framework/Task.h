// CTask: the base of every task (image path from the acquisition thread to the broadcast, ping slots, post-processing, settings, controls, registry and sonar status list).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "core/controls/OruWnd.h"
#include "core/display/ColTbl.h"
#include "core/display/Mdl.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "data/Ping.h"
#include "data/TgtImgFlt.h"
#include "platform/gui/GdiObject.h"
#include "platform/sys/Sync.h"
#include "task/framework/TskPing.h"

class CDsp;
class CECtrl;
class CEEdit;
class CESet;
class CESetObj;
class CEWnd;
class CMdlPos;
class CNode;
class CPal;
class CRcGrp;
class CSnsStreamStallPing;
class CSpdSnd;
class CTgtImg;
class CTgtRec;
class CVehicle;
class CTskInf;
class CLumStatus;
class CAbsCalc;

// One transducer status record, read by the simple vehicle set-up page and the application framework.
struct CXdStatus {
    uint8_t verLo = 0;
    uint8_t verHi = 0;
    uint16_t sonarId = 0; // 0: no sonar in this slot
    uint32_t freqHz = 0;
    uint16_t failures = 0;
    uint16_t flags = 0;
    uint16_t temp[4] = {}; // tenths of a degree
    uint16_t supply = 0;   // tenths of a volt
};

// The switches of the detect engine's tracking mode as the task keeps them: click-and-track, pipe tracking and
// the Pelagrix (shark) mode. The sonar task starts out detecting and click-tracking.
struct alignas(4) TrackingFlags {
    bool clickTrack = true;
    bool pipeTracking = false;
    bool sharkMode = false;
    bool operator==(const TrackingFlags&) const = default;
};

class CTask : public COruWnd, public CMdl {
    ORU_DECLARE_DYNAMIC(CTask)

public:
    static constexpr int kSlots = 4;
    static constexpr int kColours = 256;
    // Image content flag of a sharpened image.
    static constexpr unsigned IMG_SHARP = 0x80;
    // Sound speed when the task has no source, m/s.
    static constexpr double kDefaultSos = 1500.0;

    CTask();
    ~CTask() override;
    CTask(const CTask&) = delete;
    CTask& operator=(const CTask&) = delete;

    // ---- COruWnd slots ----
    void SetOption(const std::string& key, const std::string& value) override;
    // Publishes the slots' pose snapshot, then FlushBuffer.
    void OnTrigger(double t, double dt) override;
    void OnInfoMsg(int id, void* payload) override;
    void OnSnsrMsg(int type, void* record) override;
    // Node removals (OnNodeDeleting) and renames (ids and rows again, UpdateXd) from the vehicle,
    // palette changes, and windows going (ORUNFY_GOING: DropScrnCtrlsOf). Overrides pass what they do not
    // handle themselves on to this one.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    void DrawEWnd(CEWnd* ctrl, CDC* dc, CRect& rect) override;
    // The catalogue's and the model's settings slot alike.
    void Settings(CESetObj& obj) override;

    // ---- CMdl slots ----
    void DrawModel(CDsp& dsp) override;
    void MouseEvent(CDsp&) override {}
    void OnMdlPos(int id, void* payload) override;
    int GetMdlOrg(CMat& mat, CV3& origin, double& zoom) override;

    // ---- the task's own slots, in contract order ----
    virtual void Digitise(CTgtImg* img) = 0;
    virtual void CalcTgts(CTgtRec* rec) = 0;
    // node is the slot's TX1 node (a transducer or an array). On the acquisition thread (GetImg) the
    // pose comes from the slot's snapshot through TxPose, never from the node.
    virtual void TxAngle(int pingId, double t, CNode* node, float& angle, float& second);
    virtual void ScanMouse(int, CPoint, unsigned, double, double, int, int, int, int) {}
    virtual void ScanOverlay(CDsp&, int, int, int, int) {}
    virtual void GetFTSet(CFtSet&) {}
    virtual void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags);
    virtual void Update();
    virtual void PercentGainCtrlChanged();
    virtual void RangeCtrlChanged();
    virtual void ApertureCtrlChanged(bool);
    virtual void AddRemoteCtrls(CRcGrp& grp);
    virtual void DrawZBase(CDsp& dsp);
    // Puts OpenGL in the state task images are drawn in: unlit, alpha-blended textures clamped at
    // their edges, magnified smoothly and shrunk to the nearest texel, uploaded from tightly packed
    // rows and modulated by the vertex colour; smooth shading unless flatShading.
    static void ImageGlState(bool flatShading = false);
    virtual void UpdateImgs();
    virtual bool ValidateSonarID() { return true; }
    // What GetWarning returns, for the views to draw over the picture (they add warnings of their own).
    enum TaskWarning : int { WARN_NONE = 0, WARN_OVER_TEMP = 2, WARN_OUT_OF_WATER = 3, WARN_OFFLINE = 4 };
    virtual int GetWarning() { return WARN_NONE; }
    virtual void UpdateDataFromCOMString() {}
    virtual void OnTidalFlowChange() {}
    virtual void OnButtonOverrideTidalFlowChange() {}
    virtual void AddTidalFlowControls(CCtrlCat*, int, int, int) {}
    virtual void SetTidalFlow(CV3, int) {}
    virtual int GetActiveLumModelState() const { return 0; }

    // ---- image path (Task.cpp) ----
    // Acquisition thread: hands an image to every task of its task id; 1 when one took it, else 0
    // (the caller keeps the image).
    static int PreBufferImgToAll(CTgtImg* img);
    void PreBufferImg(CTgtImg* img);
    void FlushPreBuffer();
    void AddToBuffer(CTgtImg* img);
    void RemoveFromBuffer(COruPtr* node);
    void ClearBuffer();
    // Main thread: moves the pre-buffer in, then passes on, digitises or places each buffered image
    // and drops those done; an image waiting for the vehicle's sources stays.
    void FlushBuffer();
    // The main loop's wake for images handed over: called on the handing thread when an image comes
    // while none is waiting to be taken, so the loop takes it at once instead of at its next trigger.
    // Null (the default) when no loop listens.
    static void SetHandOverWake(void (*wake)());
    // Main thread: whether images were handed over since the last call, which forgets them.
    static bool TakeHandOver();
    // Main thread: flushes every task that holds images handed over since its last flush.
    static void FlushHandedOver();
    // FlushBuffer's steps. FlushImg takes one image through them and says whether it is done with.
    struct FlushTally;
    bool FlushImg(CTgtImg* img, double ready, FlushTally& tally);
    // A slot without both nodes: a sonar it knows still shows its image, unplaced; another's is dropped.
    void ShowWithoutNodes(CTgtImg* img, CTskPing& slot);
    // A second receiver's targets, once the vehicle's sources reach the record; false while they wait.
    bool PlaceLateTargets(CTgtImg* img, double ready, FlushTally& tally);
    void DigitiseGeoreferenced(CTgtImg* img, CTskPing& slot, FlushTally& tally);
    // Without georeferencing the fan's points and beam directions are zero: the image keeps no place.
    void DigitiseUnplaced(CTgtImg* img, FlushTally& tally);
    void ReportFlushTimes(double allMs, const FlushTally& tally, double ready);
    // Acquisition thread: a pooled image prepared for slot pingId (1..NPings), or null.
    CTgtImg* GetImg(int pingId);
    void ClearImg();
    void UpdateMdlPos();
    void ImageDiagnostic(CTgtImg* img, CMat& rx);
    // Capacity of each buffer: RecBufferMax, times NPings when NPings > 1.
    int BufferCapacity() const;
    int PreBufferCount();
    int BufferCount() const { return m_nBuf; }

    // ---- vehicle, slots and their snapshot (Task.cpp, TskPing.cpp) ----
    // Sets the vehicle and attaches the task to it (so it hears ORUNFY_NODE_DELETING), detaching from
    // the previous one; then publishes the snapshot. SetOption("Vehicle") goes through here.
    void SetVehicle(CVehicle* vehicle);
    CVehicle* GetVehicle() const { return m_vehicle; }
    // Drops, under the main mutex, every slot node in the doomed subtree (payload of
    // ORUNFY_NODE_DELETING), keeping the keys; then publishes the snapshot.
    void OnNodeDeleting(CNode* doomed);
    // Main thread: UpdateXD of every slot in use under the main mutex, then the snapshot
    // (ORUMSG_SETTINGS_LOADED and the vehicle pages call it).
    void BindSlots();
    // Main thread: takes the main mutex and refreshes every slot's snapshot from its nodes.
    void PublishSlots(double t = -1.0);
    // The items of every slot in use, in slot order, with the binding on load; CTask::Settings calls
    // it after the filter's items.
    void SlotSettings(CESetObj& obj);
    // Refreshes the sonar ids and array indices of every slot in use from its cached nodes.
    void UpdateXd();
    // The pose of a slot's TX1 node: from the snapshot for time -1 on the slot's own node, else from
    // the node itself (main thread only). 1 when the pose is finite.
    int TxPose(int pingId, double t, CNode* node, CMat& pose);
    CTskPing* Slot(int pingId) { return pingId >= 1 && pingId <= kSlots ? &m_pings[pingId - 1] : nullptr; }

    // ---- post-processing (TaskImg.cpp) ----
    void AddImgToTsk(CTgtImg* img, CTskPing* slot);
    void Sharpen(CTgtImg* img);
    // Acquisition thread: with the filter on, sharpens an image with data once (flag IMG_SHARP) and
    // reports the time.
    void SharpenOnHandOver(CTgtImg* img);
    // The vertex of the least-squares parabola through n values across beams (x = -k .. k about the
    // centre value), or 1.0 when the values have no curvature.
    static double LSBrg(const double* values, int n);

    // Test support: the timing statistics back to empty.
    static void ResetImagePathStatics();

    // ---- task fields ----
    CVehicle* m_vehicle = nullptr; // option "Vehicle"; set through SetVehicle
    CPal* m_pal = nullptr;         // option "Palette"
    CPal* m_pal2 = nullptr;        // option "Palette2"
    CSpdSnd* m_spdSnd = nullptr;   // option "SpdSnd"
    int32_t TaskID = 0;
    uint32_t DwFlags = 1;
    CPing m_ping;             // under m_mainLock
    CTskPing m_pings[kSlots]; // slot k has ping id k + 1
    int32_t NPings = 0;
    int32_t WaitForVh = 0;
    double SearchRng = 1.0, SearchBrg = 5.0;
    int32_t m_spare = 0;
    int32_t LockImg = 0;
    int32_t MinDigit = 5;
    // Guards the ping block, the slot nodes and snapshots and the variables bound to controls;
    // given to COruWnd::SetMutex, held by GetImg.
    CMutex m_mainLock;
    int32_t TskType = 0;
    int32_t m_arraySwap = 0;     // 1: the first slot takes its receiver and transmitter the other way round
    int32_t Quadrant = 0;        // transmit-angle mode; negative: placed images get angle 0
    int32_t m_georef = 1;        // 1: imaging records are placed with the transducer poses
    float m_txTotal = 0.0f;      // correction plus sweep, last value of TxAngle
    float TxSweepAngle = 0.0f;   // sweep angle, degrees (settings key "TxAngle")
    float m_txCorrection = 0.0f; // last correction of TxAngle
    double TxMin = -20.0, TxMax = 20.0;
    float TxStep = 0.1f;
    int32_t TxSweep = 1, TxCorrect = 0;
    int32_t m_sweepDown = 0; // 1 while a back-and-forth sweep runs downwards
    float TxCentre = 0.0f;   // sweep centre, degrees; bound by the volume views, not stored
    CColTbl m_colTbl;        // kColours entries
    CMutex m_preLock;        // guards m_preBuf and m_nPreBuf
    int32_t m_nBuf = 0;
    int32_t m_nPreBuf = 0;
    int32_t RecBufferMax = 10;
    int32_t AutoTxLen = 1;
    int32_t DataCtrl = 0;
    int32_t ImgQual = 7;
    int32_t AlphaType = 0;
    double AlphaBias = 10.0;
    double AlphaRamp = 1.0;
    int32_t AccImg = 0;
    double AccVal = 0.5;
    double PstVal = 0.94;
    double SctVal = 0.75;
    int32_t ZPal = 0;
    double Z0 = 0.0, Z1 = 5.0;
    int32_t ZBase = 0;
    int32_t UsePP = 0;
    int32_t Use16 = 0;
    int32_t ChirpMode = 2;
    int32_t DWPoints = 0;
    double ExpThresh = 12.0;
    double BlkSize = 0.0;
    double MinZ = 1.0, MaxZ = 10.0;
    int32_t GetImgData = 1; // settings key "GetImg": keep the record's image data
    uint32_t TgtCols0 = 0x0000FF, TgtCols1 = 0x00FF00;
    uint32_t GateCols0 = 0xFF00FF, GateCols1 = 0x00FFFF;
    CAcousticZoom m_az[kSlots];
    uint8_t m_development = 0;
    int32_t LumModels = 0;
    CTgtImgFlt m_flt;
    CList_Ptr<CTgtImg> m_preBuf; // acquisition thread to main thread, oldest first
    CList_Ptr<CTgtImg> m_buf;    // main thread only, oldest first
    // Controls of the task's views and pages that UpdateScrnCtrls and CalcPalette refresh. A window that
    // adds to it attaches the task to itself and calls Leave as it goes, so its controls leave the list.
    CList_Ptr<CECtrl> m_scrnCtrls;
    CMdlPos* m_mdlPos = nullptr;               // option "MdlPos"
    double m_earliest = -1.0, m_latest = -1.0; // image times of the last flush; negative: unset

    // --- registry and status list (TskInf.cpp, LumStatus.cpp)
    // The constructor calls JoinRegistry() and the destructor LeaveRegistry() after ClearBuffer: it
    // clears the record's owner (the record stays in s_tasks), empties the sonar status list and
    // deletes the absorption calculator. Every walk of s_tasks goes through NextTask, which skips
    // records whose task has gone. The stand-ins of this block are no longer needed: TskInf.cpp,
    // LumStatus.cpp and AbsCalc.cpp define every member.
    void JoinRegistry();
    void LeaveRegistry();
    // The next record from pos (start at s_tasks.head) whose task still exists, or null at the end.
    static CTskInf* NextTask(COruPtr*& pos);
    static CList_Mgd<CTskInf> s_tasks;
    static CTskInf* GetTask(const std::string& name);
    static CTskInf* GetTask(int id);
    static CTskInf* SetTask(const std::string& name, int exclusive);
    static CTskInf* SetTask(int id, int exclusive);
    static void LoadSet(CESet& set, int);
    static void SaveSet(CESet& set);
    // Our code reads records through CLumStatusLock (task/framework/LumStatus.h), which gives the lock back by
    // itself; the raw getters return with s_lumStLock held whenever they return a record.
    static CList_Ptr<CLumStatus> s_lumStatus;
    static CMutex s_lumStLock;
    static CLumStatus* GetLumStatus(unsigned short id, int create);
    static CLumStatus* GetLumFirst();
    static int GetLumCount();
    // Deletes every status record, under s_lumStLock.
    static void ClearLumStatus();
    static bool IsMk2Platform(unsigned short type);
    static bool IsQ49(unsigned short type);
    static bool IsQ46(unsigned short type);
    static unsigned short GetSonarMaxBeams(CLumStatus& st);
    static bool IsApertureSupported(CLumStatus& st);
    static bool IsAcousticZoomSupported(CLumStatus& st);
    static bool IsChirpSupported(CLumStatus& st);
    static std::string GetLumDescription(CLumStatus& st);
    static std::string GetLumDescription(unsigned char type, unsigned short bf, unsigned short da);
    // Bits of LumModels: the sonar generations the sonar task has identified.
    static constexpr int32_t LUM_MODELS_MK1 = 0x1;
    static constexpr int32_t LUM_MODELS_MK2 = 0x2;
    bool IsMk2SonarDetected() const;
    bool IsQ49SonarDetected() const;
    // The absorption calculator (owned, created on first use).
    void AddAbsorptionCalculatorCtrls(CCtrlCat* cat);
    void OnAbsorptionMethodChanged();
    void OnCalculateAbsorption();
    CAbsCalc* m_absCalc = nullptr;
    CEEdit* m_absSalinityEdit = nullptr;
    CEEdit* m_absAcidityEdit = nullptr;
    CTskInf* m_tskInf = nullptr; // this task's record in s_tasks
    // --- end of registry and status list

    // --- settings, options and controls (TaskSettings.cpp, TaskCtrls.cpp, TaskDraw.cpp)
    void UpdateScrnCtrls();
    // Takes the controls the window holds off m_scrnCtrls: several views may show one task, and one of
    // them closing must leave the others' controls working.
    void DropScrnCtrlsOf(const COruWnd& wnd);
    void CtrlChanged();
    void BfGainCtrlChanged();
    void OnEnableDistMarkers();
    void OnDistMarkersChanged();
    void CalcPalette();
    void UpdatePalette(CPal& pal);
    void UserPalSelect();
    CMat GetMRUNodeMatrix(CPing* ping, double t, CV3* offset);
    // Change handler of the "Threads" slider: the filter starts or stops band workers to match.
    void OnFltThreadsChanged();
    // The "-" and "+" buttons beside the "Start Tx" and "N Tx El" sliders.
    void TxStartDown();
    void TxStartUp();
    void TxLenDown();
    void TxLenUp();
    void StepTxField(int16_t& field, int delta);
    // Option "Vehicle" lists the task among the windows of the vehicle's model. This takes it off that
    // list again (without the deregistration's delete, which would delete the task).
    void LeaveVehicleModel();
    // The task's place on its vehicle model's window list; when the task goes, this member takes it off
    // (if the vehicle still exists), so node removals never reach a task that has gone.
    struct CVhModelReg {
        CVhModelReg() = default;
        CVhModelReg(const CVhModelReg&) = delete;
        CVhModelReg& operator=(const CVhModelReg&) = delete;
        ~CVhModelReg() { Leave(); }
        void Join(CVehicle* vehicle, COruWnd* wnd);
        void Leave();
        CVehicle* vehicle = nullptr;
        COruWnd* wnd = nullptr;
    };
    static int GetNCuDev();
    // Test support: the statics back to their initial values.
    static void ResetStatics();

    static double s_minRng, s_maxRng;
    static double s_minGate, s_maxGate;
    static int s_minTx, s_maxTx;
    static int s_nCuDev;
    static int s_nPings;
    static CXdStatus s_xdStatus[kSlots];

    int32_t m_distMkrs = 0; // distance markers enabled
    CV3 m_mkr1, m_mkr2, m_mkrDiff;
    double m_mkrScale = 1.0;
    int32_t DistanceMkrSensor = 0;
    uint32_t DistanceMkrColour = 0x00FFFF;
    uint32_t SetPointMkrColour = 0x0000FF;
    CECtrl* m_mkrCtrl = nullptr;
    int32_t m_replay = 0; // set by the log-file reader while it plays
    // Profiling: the fan follows the sector the head detected (the sonar view steers it from each
    // image's points and turns the picture by their roll); nothing sets it yet.
    int32_t m_dataDrivenAperture = 0;
    float m_roll = 0.0f; // degrees, the roll of the last image's points
    // The sonar view's measuring label: 0 range and bearing, 1 x and y, 2 none.
    int16_t MeasurementMode = 0;
    // The last right-click point of the sonar view and 1 after a right double-click; written by the view,
    // read and cleared by click-and-track. The point is in metres in the own frame of the head whose fan it
    // fell in (x to starboard, y ahead, the view's mirrors undone), as the engine turns it into a cell of that
    // head's image; zero: none. m_selSonar is that head's sonar number (1 to 4), 0 when the point is not the
    // view's (the engine's own pipe position), which any sonar's image takes.
    CV3 m_vSelPt;
    int32_t m_selSonar = 0;
    int32_t m_bRDblClick = 0;
    int32_t m_inverted = 0, m_inverted2 = 0; // display-inverted flag and its twin (the sonar view's)
    // Turbine layout, set by the workspace builder: the sonar view then shows its zones and scan rate.
    uint8_t m_bTidoraMode = 0;
    // The detect-and-track alarm text the sonar view shows while it is not empty, and the last
    // annotation the view received.
    std::string m_sAlarmText;
    // The engine's alarm text for a target in the collision alert zone, which the view shows in yellow.
    static constexpr const char* kCollisionAlert = "Collision Alert";
    std::string m_sAnnotation;
    int32_t m_pipeDrawn = 0;
    // The tracking mode's switches: the program's presets and then the engine's tracking mode set them, each
    // time all three at once; the engine, its panels and the sonar view read them. The engine's event log
    // reads them on whichever thread logs, so they are kept as one atomic word.
    TrackingFlags Tracking() const { return m_tracking.load(std::memory_order_relaxed); }
    void SetTracking(const TrackingFlags& flags) { m_tracking.store(flags, std::memory_order_relaxed); }
    // Detect-and-track zones: the engine persists the zones and colours; the sonar view draws them. Corners
    // are x, y in metres, stored near-left, far-right, near-right, far-left.
    CV3 m_vGate[4]{{-1.0, 1.0, 0.0}, {1.0, 3.0, 0.0}, {}, {}};
    CV3 m_vExclZone2[4];
    CV3 m_vCollisionAlert[4];
    CV3 m_vProxArea[4]; // built by the engine from the gate and the tide; never stored
    // Which zones are in use. m_iDownstreamMode: 0 targets behind the gate's downstream edge are
    // unwanted, 1 targets in the second exclusion zone are.
    int32_t m_bUseExclZone = 0;
    int32_t m_iDownstreamMode = 0;
    int32_t m_bUseCollisionRisk = 0;
    int32_t m_bUseCollisionAlert = 0;
    static constexpr int kPipeGateVertices = 6;
    CV3 m_vPipeGateUIValues[kPipeGateVertices];
    int32_t m_iNumberOfPipeGateVertices = 4;
    // Gate, second gate, proximity area, collision-alert zone (0x00BBGGRR), and their swatch brushes.
    uint32_t MD_ColourGate = 0x00FFFF, MD_ColourGate2 = 0xFF8000;
    uint32_t MD_ColourProximityArea = 0x0000FF, MD_ColourCollisionAlert = 0x00A5FF;
    CBrush m_zoneBrushes[4];
    int32_t m_palValid = 0;
    int32_t m_genImg = 1; // "Generate Task Image"
    uint8_t m_share = 0;  // shared-data outputs on
    // Set by the workspace builder: the task detects and tracks targets, or takes detections from a
    // COM port; either way its target sentences leave through the serial comms window's output ports.
    uint8_t m_dtEnable = 0;
    uint8_t m_comDetect = 0;
    // Replay every frame instead of at the set speed; a check box of the detect-and-track panels sets it
    // so slow per-frame outputs see every image. The file reader's replay clock steps by record under it.
    int m_bReplayAllFrames = 0;
    std::string m_shareText;
    std::vector<std::string> m_shareList;
    CMutex m_shareLock; // guards m_shareText and m_shareList
    // Written by the comms windows from target data and stall pings, and by the sequencer from stall
    // pings; the acquisition loop reads the first stall byte (set: the task is stalled).
    std::atomic<uint8_t> m_stallPing[3] = {};
    void SetStallPing(uint8_t first, uint8_t second, uint8_t third);
    // A stall ping's bytes: its stall flag first, the one the acquisition loop obeys, then 0, then its other
    // flag. Every window that hears the ping writes them so, whichever hears it last.
    void SetStallPing(const CSnsStreamStallPing& ping);
    // The outside detector's value from target data: non-zero after an impact alarm, which the
    // detect-and-track engine relates to its targets.
    double m_comDetectValue = 0.0;
    CVhModelReg m_vhModelReg;
    // --- end of settings, options and controls

private:
    // Written only through SetTracking.
    std::atomic<TrackingFlags> m_tracking{TrackingFlags{}};
    static_assert(std::atomic<TrackingFlags>::is_always_lock_free, "read on the event log's thread");
};
