// CTskLumaro: the sonar task (settings of up to four heads, their identification and validation, bearing tables and digitisation gates) and CLumSonarRec, the saved geometry of one head.
#pragma once

#include <cstdint>
#include <list>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "comms/decoders/TaskOutputs.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"
#include "kits/bottom/BottomDetector.h"
#include "platform/sys/Sync.h"
#include "sequencer/sonartask/TaskEngine.h"
#include "task/framework/Task.h"
#include "task/framework/TaskOutbox.h"

class CCtrlCat;
class CECtrl;
class CESetObj;
class CTskLumaro;
class CRcGrp;
class CLumStatus;
class CNode;
class CPing;
class CTgtImg;
class CTgtRec;
class CTskPing;

// The geometry of one head as it was when the settings were last stored, applied again when that
// head reappears in its slot. id 0: the record is empty.
struct CLumSonarRec {
    int16_t id = 0;
    CV3 offset;            // the mount node's position, metres
    double rotation = 0.0; // the mount node's third rotation angle, degrees
    double head = 0.0;     // its heading
    double pitch = 0.0;
    float startAngle = 0.0f; // the slot's aperture, degrees
    float endAngle = 0.0f;
    double isFwdAft = 0.0; // the slot's ForeAft

    // The nine items under the prefix "Sonar<n>".
    void Settings(CESetObj& obj, const std::string& prefix);
    void Clear() { *this = CLumSonarRec(); }
};

class CTskLumaro : public CTask, public ITaskOutputs {
    ORU_DECLARE_DYNCREATE(CTskLumaro)

public:
    static constexpr int kHeads = CTask::kSlots;
    static constexpr int kDefaultInhibitCount = 96;

    // Sonar-class words of a slot.
    static constexpr uint16_t CLASS_ORDINARY = 0;
    static constexpr uint16_t CLASS_IMAGING_TYPE3 = 1; // a profiler head used for imaging
    static constexpr uint16_t CLASS_MK2 = 2;           // a second-generation head

    // Gate types.
    static constexpr int GATE_FIXED = 0;
    static constexpr int GATE_DEPTH = 1;

    // Transmit roles of a slot.
    static constexpr int TX_NORMAL = 0;
    static constexpr int TX_OFF = 1;
    static constexpr int TX_WITH_PINGING = 2;

    // GPI states.
    static constexpr int GPI_SONAR_CHANGED = 3;

    CTskLumaro();
    ~CTskLumaro() override;

    // ---- settings, per-head records and broadcasts (TskLumaro.cpp) ----
    void SetOption(const std::string& key, const std::string& value) override;
    // A serial comms window the task links by name (option "SComm") lets the task go as it closes.
    void OnNfyWnd(COruWnd* wnd, int id, void* payload) override;
    // Option "MD": the first pass makes the engine of the class the option names (without its leading C,
    // "LumMD" for CLumMD), a later pass keeps it (panels bind its members). A name of no class makes
    // none; a class that is not an engine is refused on the console.
    void MakeEngine(const std::string& name);
    // The engine's panels by the run-time class of that name, bound to the engine just made; none when no
    // such class exists, and a class that is not panels of this engine is refused on the console.
    void MakeEnginePanels(const std::string& className);
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;
    void OnInfoMsg(int id, void* payload) override;
    void Settings(CESetObj& obj) override;
    void Digitise(CTgtImg* img) override;
    void CalcTgts(CTgtRec*) override {}
    int GetWarning() override;
    void UpdateDataFromCOMString() override;
    // The models the slots in use hold: bit 1 for each second-generation head, bit 0 for any other.
    int GetActiveLumModelState() const override;

    void ResetAutoBottomVars();
    void UpdateSonarsFromSavedValues();
    void OnNPings();
    void UpdateVehicle();
    void AddFilesToECDFilesToCopyList(const std::string& file);
    void UpdateTargetPositionImperialMetric();
    // Images older than the time stay where they are: the pools recycle them on their own.
    void ClearStaleImages(double) {}

    // ---- identification and validation (TskLumaroId.cpp) ----
    void OnId();
    bool CheckDuplicateIds();
    // 1 when the head type suits the application mode, else 0.
    static int CheckHeadTypeForMode(uint8_t type);
    // True for the head types the profiling mode accepts: the profilers.
    static bool IsProfilerType(int headType);
    static int GetLumCountForMode();
    // A dotted quad, first octet in the top byte.
    static uint32_t IPStrtoNum(const char* text);
    bool ValidateSonarID() override;
    bool ValidateSonarID(int slot);
    void OnGPIStatusTest();
    void OnGPISonarChanged();
    void OnRestartLumaroNetwork();
    // Sends a found head its addresses, quality and network configuration.
    void ConfigureHead(const CLumStatus& st);

    // ---- bearing tables, gates and per-head settings (TskLumaroBearing.cpp) ----
    void GetBearingTable(bool all);
    bool GetBearingTable(int slot, bool update);
    void UpdateBearingTable(uint16_t sonarId, CPing* ping, CTskPing* slot);
    // The head's bearings (as the library counts them, not negated) to set on a ping or slot; empty
    // when the current table stays. hasTable: whoever asks already holds a table.
    static std::vector<float> HeadBearingTable(uint16_t sonarId, bool hasTable);
    // A table all of whose bearings are zero spans no angle: it is the one a new ping starts with.
    static bool HoldsBearings(const double* table, int count);
    // The gates run on the acquisition thread, while the vehicle's nodes belong to the main thread
    // (moved, edited and removed there): the gates read the poses the main thread last published.
    void GenGates(CPing* ping);
    bool GenGates(CPing* ping, double roll, double time);
    struct GatePoses {
        bool nodes = false; // the slot had receive and transmit nodes
        CMat rx, tx;
        bool mru = false; // a motion sensor above the receiver
        CV3 mruPosition;
        CMat mruFrame;
    };
    // Main thread: each slot's poses as its nodes give them now (polled, and when going online).
    void PublishGatePoses();
    GatePoses PublishedGatePoses(int slot);
    static double GetLinePlaneIntersectionInMeters(const CV3& ref, const CMat& frame, const CMat& other, const CV3& p,
                                                   const CV3& q, double depth, double tilt, CV3* point, bool* behind);
    static double GetIntersectionInMeters(const CMat& frame, const CV3& direction, double depth, double tilt);
    void UpdateGainClampParam(uint16_t headType);
    void GetBMGRescaleCurve(int slot);
    void UpdateVDSLSetting();
    void SetRangeCompression();
    void SendSACPhaseFilterCoefficients();
    void SetSurveyNetwork();
    // ---- end of bearing tables, gates and per-head settings

    // ---- controls and tidal flow (TskLumaroCtrls.cpp) ----
    void SetupCtrls() override;
    // The range, gain, TVG and pulse rows of the sonar task, bound to task's fields, in wnd's own category.
    static void AddStdCtrls(COruWnd* wnd, CTask* task);
    void AddScrnCtrls(COruWnd* wnd, CRcGrp* grp, int x, int y, int flags) override;
    void AddTidalFlowControls(CCtrlCat* cat, int w1, int w2, int w3) override;
    void SetTidalFlow(CV3 flow, int fromSentence) override;
    void SetTidalFlowTask(CV3 flow);
    CV3 GetTidalFlow();
    CV3 GetTidalFlowFromMemberTskPing();
    void OnTidalFlowChange() override;
    void OnButtonOverrideTidalFlowChange() override;
    void UpdateOverrideRelatedCtrlText();
    void PreviewGainBoost();
    void PercentGainCtrlChanged() override;
    void RangeCtrlChanged() override;
    void ApertureCtrlChanged(bool all) override;
    void AddMDStdCtrls(COruWnd* wnd);
    void AddMDAdvCtrls(COruWnd* wnd);
    void AddMDPipeDetCtrls(COruWnd* wnd);
    void UpdateMDPipePosCtrls();
    // ---- end of controls and tidal flow

    // The selected (RX1) and configured (TX1) sonar id of slot n (1..4).
    int& SelectedId(int n) { return m_pings[n - 1].sonarId[CTskPing::RX1]; }
    int& ConfiguredId(int n) { return m_pings[n - 1].sonarId[CTskPing::TX1]; }

    // ---- members, in the order the sequencer and the settings know them ----
    int32_t UseHalfRateAq = 0;
    int32_t Delay = 0;
    std::string m_spareText[3];
    const std::string* m_link = nullptr; // set by the workspace builder; read by the engine
    std::string ReplayFile;
    std::list<std::string>* EcdCopyList = nullptr; // set by the workspace builder; not owned
    uint16_t VDSLSetting = 0;
    uint8_t Advanced = 0;
    uint32_t RngCompress = 1;
    int32_t AutoLogging = 0;
    uint8_t AutoConnect = 0;
    // The detect-and-track engine, made by option "MD" = "LumMD" and owned; null without one, and then
    // every step that needs it is skipped. The task reaches it only through ITaskEngine (TaskEngine.h).
    ITaskEngine* m_md = nullptr;
    // The engine's panels, made with it when its class has them (TaskEngine.h); null otherwise.
    ITaskPanels* m_mdPanels = nullptr;
    uint8_t OuterInhibit = 0;
    int32_t m_spare2 = 0;
    uint8_t Online = 0;
    int32_t InhibitCount = kDefaultInhibitCount;
    int32_t ExtInhibit = 0;          // any channel inhibited; under InhibitLock
    int32_t* InhibitTable = nullptr; // InhibitCount entries, under InhibitLock
    CMutex InhibitLock;
    int32_t InhibitChanged = 0; // under InhibitLock
    int32_t PowerDownAmps = 1;
    int32_t PowerDownSecond = 1;
    int32_t InhibitPhase = 0;
    int32_t GateType = GATE_DEPTH;
    int32_t SACPhaseRamp = 4;
    int32_t SACWindowSize = 0;
    std::string Hostname = "localhost";
    uint32_t Port = 1000;
    uint16_t OutType = 3;
    uint32_t SampRate = 30000;
    CMutex SurveyLock;
    int32_t SurveyChangeCount = 0; // under SurveyLock
    int32_t HeadType[kHeads] = {};
    CNode* MountNode[kHeads] = {}; // not owned
    uint8_t ForceIP = 0;
    uint8_t ForcedAddr[kHeads][4] = {{192, 168, 2, 201}, {192, 168, 2, 202}, {192, 168, 2, 203}, {192, 168, 2, 204}};
    std::string m_spareText2[4];
    uint8_t Development = 0;
    int32_t HideWarnings = 0;
    int32_t TxRole[kHeads] = {};
    // The serial comms window of option "SComm" (not owned), null once it has gone. The sonar library's
    // thread reads it for roll timestamps: it is set and cleared under SCommLock held uniquely, and read
    // off the main thread under SCommLock held shared.
    COruWnd* SComm = nullptr;
    std::shared_mutex SCommLock;
    double ForeAft[kHeads] = {};
    // The first listed target's position, the tracked target's range (x, m) and bearing (y, degrees) as the
    // view shows them, and a spare position.
    CV3 TgtPosA, TgtPosB, TgtPosC;
    // The running mean direction of the targets (unit length once a target moved): the second reference
    // direction of classification.
    CV3 m_vRefDir2;
    uint8_t StartGatePercentile = 15;
    uint8_t StopGatePercentile = 40;
    CPercentBasedToleranceAlgorithmParams BottomParams;
    int32_t Mk1Spreading = 0;
    uint16_t GainBoostStartL = 6, GainBoostLRL = 12, GainBoostSRL = 30;
    uint16_t GainBoostPreviewA = 12, GainBoostPreviewB = 6;
    uint16_t GainClamp = 95;
    uint8_t RescaleCurve[256] = {};
    int32_t GpiState = GPI_SONAR_CHANGED;
    int32_t GpiIndex = 1;
    int32_t GpiSonarId = 0;
    CMutex RefreshLock;
    int32_t RefreshPending = 0; // under RefreshLock
    CV3 TidalFlow{0.0, -1.0, 0.0};
    CV3 MemberTidalFlow;
    CECtrl* TidalXCtrl = nullptr; // set once by AddTidalFlowControls; owned by its window
    CECtrl* TidalYCtrl = nullptr;
    CECtrl* OverrideCtrl = nullptr;
    int32_t Override = 0;
    int32_t LastPlayState = 0;
    CLumSonarRec SavedSonar[kHeads];

    // Task values the sonar heads need that the task base does not hold.
    uint16_t PingSonarClass = CLASS_ORDINARY; // the ping's class word, copied into every slot
    uint16_t SonarClass[kHeads] = {};         // per slot
    uint8_t ApertureSupported[kHeads] = {};   // per slot
    int32_t IdDone = 0;                       // identification ran; cleared by the log reader
    int32_t AutoBottomTracking = 0;
    double DetectedFar = 0.0;
    double DetectedNear = 0.0;
    double DetectedEndRange = 0.0;
    double DetectedState = 0.0;
    int32_t RollCompensation = 0;
    int32_t ActiveRollCorrection = 0;
    int32_t RollCorrectionState = 0;
    double BottomPlaneTilt = 0.0; // degrees
    double GateTilt = 0.0;
    int32_t RollingRetention = 0;
    double RetentionDays = 0.0;
    // Ping configuration switches the sequencer reads (no settings keys).
    int32_t Scheme1TxOff = 0;  // scheme 1: the transmitter stays off
    int32_t LongPulseMode = 0; // 2: long pulses chosen by the transmit length
    int32_t ImageInhibit = 0;  // profilers send no image data
    // Switches of the product's edition and features, written by the workspace builder before the option
    // passes; the configuration pages read them (logos, latitude/longitude positions, the engine's rows).
    uint8_t EditionFlag = 0; // the shark-detection edition
    static constexpr int kFeatureFlags = 5;
    uint8_t FeatureFlag[kFeatureFlags] = {};
    bool AnyFeature() const
    {
        for (uint8_t f : FeatureFlag)
            if (f)
                return true;
        return false;
    }
    // Sonar words the configuration page binds: listening only, and the hub's auxiliary power output.
    int32_t PassiveMode = 0;
    int32_t AuxPower = 0;
    // The engineering page's readouts of the acquisition: image rate, valid and invalid counts, third counter.
    std::string RateText, CountsText, ThirdCountText;

    // ---- output ----
    // The engine's target sentences, status sentence and JSON payloads and the acquisition's ping-complete
    // sentence on their way out, and the UDP controller's switches for them. The comms windows below the
    // task take from it through ITaskOutputs.
    CTaskOutbox m_outbox;
    CTaskOutbox& Outbox() override { return m_outbox; }

private:
    // (sonar id, head type) of each status record, in the list's order.
    using HeadIds = std::vector<std::pair<uint16_t, uint8_t>>;
    // OnId's steps. The slots' ids settle under the main mutex and come back as the ids the slots
    // gave up; SelectPresentHeads, ResolveSharedSelections and AdoptSelections run with it held.
    std::vector<int> SettleSlotIds();
    void SelectPresentHeads(const HeadIds& statuses);
    void ResolveSharedSelections();
    std::vector<int> AdoptSelections();
    // Slot n (1-based) takes its head's type, class, model bit and aperture from the status record
    // of id, its selected sonar.
    void TakeHeadStatus(int n, int id, CLumStatus rec);
    // The transducer node under slot n's mount takes the head's id and frequency.
    void NameTransducer(int n, int id);
    // One slot with a profiler pings on demand; several ping free-running.
    void ChooseTrigger();

    CMutex m_poseLock;
    GatePoses m_gatePoses[kHeads]; // under m_poseLock
};
