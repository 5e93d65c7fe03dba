// CLumCfg: the online configuration page of the Advanced page (the sonar task's set-up, the hub window, pan and tilt, and the application settings).
#pragma once

#include <memory>

#include "core/controls/OruWnd.h"
#include "core/math/V3.h"
#include "platform/gui/GdiObject.h"
#include "program/pages/LumApplicationSettings.h"

class CCtrlCat;
class CECtrl;
class CDC;
class CESlider;
class CEWnd;
class CLumPT;
class CNode;
class CEBtn;
class CEFlex;
class CEText;
class CESetObj;
class CPanAndTilt;
class CPlayInf;
class CTask;
class CTskLumaro;

class CLumCfg : public COruWnd {
    ORU_DECLARE_DYNCREATE(CLumCfg)

public:
    CLumCfg();
    ~CLumCfg() override;

    // The sonar task a "Task" option names, null when it names none; the other pages share it.
    static CTskLumaro* TaskNamed(const std::string& name);
    // A transducer turned on its mount as the page turns it in a sonar mode (heading, pitch and roll): the
    // mount's own turn is then the operator's heading alone. A profiler's roll follows its side besides.
    static void TurnTransducer(CNode& xd, int mode);

    // What a control of the online-locked list says while it is greyed.
    static constexpr const char* kOnlineLockedTip =
        "Locked while online: start Lumaro with /noautoonline to change it before going online";

    // "Task": the sonar task; "SerComm": the hub window; "PanTilt" (any value): a pan-and-tilt unit.
    void SetOption(const std::string& key, const std::string& value) override;
    void SetupCtrls() override;
    void OnInfoMsg(int id, void* p) override;

    CTskLumaro* m_task = nullptr;
    COruWnd* m_hubWnd = nullptr;
    int32_t m_selMode = 0;
    int32_t m_online = 0;
    CLumApplicationSettings m_appSettings;
    std::unique_ptr<CPanAndTilt> m_panTilt;

public:
    // ---- page itself: settings, messages, lists, layout (LumCfg.cpp) ----
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;
    void LayoutWnd(int quiet) override;
    // The layout of both configuration pages: the bottom logo shows only where the open categories
    // leave it room (or on a strip 78 high), and the page scrolls when shorter than its categories.
    static void LayoutAboveLogo(COruWnd& page, CECtrl* logo, int quiet);
    // A logo of both configuration pages at its own size: the product's at the top, or the maker's hanging
    // from the page's right edge just above the current line; edition pages carry the edition's.
    static CEText* AddLogo(COruWnd& page, bool bottom, bool edition);
    // Where the two configuration pages set out the same rows differently: offline the labels lead with a
    // blank instead of standing right-aligned, the combos take the large font, the value labels are wider,
    // the groups sit closer and the filter category carries its help topic.
    enum class PageLook { kOnline, kOffline };
    // Category "Filter Settings" of both configuration pages: the averaging and persistence weights and
    // the movement filter's share, written under the task's lock.
    static void AddFilterCtrls(COruWnd& page, CTskLumaro* task, PageLook look);
    void Settings(CESetObj& obj) override;
    // The controls of the second-generation list show (rows open) or hide (rows closed).
    void ShowMk2Ctrls(bool show);

    // Fills of the colour buttons, by index into m_brushes.
    enum Brush {
        kTargetColour0,
        kTargetColour1,
        kStartGateColour,
        kEndGateColour,
        kDistanceMarkerColour,
        kSetPointColour,
        kBrushes
    };

    int32_t m_playing = 0; // the state word of the last replay status
    CEText* m_topLogo = nullptr;
    CEText* m_bottomLogo = nullptr;
    uint16_t m_deviceId = 1; // the device "Send Device Settings" changes
    uint8_t m_newAddr[4] = {192, 168, 2, 201};
    uint8_t m_newMask[4] = {255, 255, 255, 0};
    uint8_t m_broadcastOff = 0;
    int32_t m_drawTargets = 0; // settings key DrawData
    int32_t m_drawGates = 0;   // settings key DrawGates
    CBrush m_brushes[kBrushes];
    // The serial inputs' switches (settings keys AddHub, AddSerial), on until the settings file says
    // otherwise: a start that reads no file shows their tabs, so the switches say so, and the file that
    // start saves keeps the tabs for the next.
    int32_t m_addHub = 1;
    int32_t m_addSerial = 1;
    // Controls usable only while no sonar is online; controls of second-generation heads only.
    CList_Ptr<CECtrl> m_onlineLocked;
    CList_Ptr<CECtrl> m_mk2Ctrls;
    double m_savedEndRange = 0.0, m_savedStartGate = 0.0, m_savedEndGate = 0.0;
    std::string m_lengthUnit, m_speedUnit;
    // ---- end of LumCfg.cpp ----

    // ---- device network settings and forced addresses (LumCfgAddress.cpp) ----
    // Category "Device Network Settings".
    void AddDeviceNetworkCtrls();
    // The per-sonar forced addresses of "Configuration Options"; only with the task's force-address flag.
    void AddForcedAddressCtrls();
    // Why the new address or mask may not be used; empty when they may.
    std::string ValidateDeviceAddress();
    void OnSendDeviceSettings();
    void OnBroadcastChanged();
    // The "Broadcast" check box, and the label and address control of each sonar's forced address.
    CECtrl* m_broadcastCheck = nullptr;
    CECtrl* m_forcedAddrLabel[4] = {};
    CECtrl* m_forcedAddrCtrl[4] = {};
    // ---- end of LumCfgAddress.cpp ----

    // ---- mode change, factory defaults and reboot rows (LumCfgMode.cpp) ----
    // Callback of "Sonar Type": a confirmed change restarts the program in the chosen mode.
    void OnSonarTypeChanged();
    // The mode change of both configuration pages: the running mode asks nothing; a confirmed change
    // restarts the program in selMode; any other answer puts selMode back and refreshes page.
    static void ChangeSonarMode(COruWnd& page, int32_t& selMode);
    // The heading of "Development" and its four rows of reboot buttons.
    void AddRebootRows();
    // Captions and rows of the reboot buttons for the task's sonar count; LayoutEquipment calls it.
    void LayoutRebootRows();
    void OnReboot1WithChirp();
    void OnReboot1NoChirp();
    void OnReboot2WithChirp();
    void OnReboot2NoChirp();
    void OnReboot3WithChirp();
    void OnReboot3NoChirp();
    void OnReboot4WithChirp();
    void OnReboot4NoChirp();
    CEBtn* m_rebootBtns[4][2] = {}; // sonar n-1: with chirp, no chirp
    // ---- end of LumCfgMode.cpp ----

    // ---- sonar selection and equipment positions (LumCfgSonars.cpp) ----
    // "Choose the type and number of Lumaro Sonars": type, count, the equipment table and, profiling, the roll sign.
    void AddSonarSelectionCtrls();
    // Places, binds, captions and shows the equipment table for the mode, the sonar count and lat/long.
    void LayoutEquipment();
    void UpdatePositionTitles();
    // Mount nodes to the table's values and back: metres, or latitude/longitude about the reference.
    void NodesToPositions();
    void PositionsToNodes();
    void OnPositionChanged();
    void OnForeAftChanged();
    // Every view of task follows the slots' fore/aft settings.
    void UpdateForeAft(CTskLumaro* task);
    // The transducer under slot's mount (0-based) that carries the slot's sonar id; null when none.
    CNode* FindMountTransducer(int slot);
    // Each slot gets an articulation node "Mount<n>" under the vessel with its transducer.
    void RebuildMounts();

    // The equipment table: rows of sonars 1 to 4 and the motion sensor; cells of the id (or "MRU"),
    // four values and the fore/aft combo (profiling only).
    static constexpr int kEquipRows = 5;
    static constexpr int kEquipCells = 6;
    int32_t m_posMode = 0;      // SonarPosMode: 0 metres, 1 latitude/longitude
    CV3 m_posValue[kEquipRows]; // x stbd (latitude), y fwd (longitude), z down
    CV3 m_refPos;               // x latitude, y longitude: the origin of lat/long positions
    uint8_t m_latLong = 0;      // the table shows latitude and longitude
    std::string m_posTitle[kEquipCells];
    CECtrl* m_equipHeading = nullptr;
    CECtrl* m_titleCtrl[kEquipCells] = {};
    CECtrl* m_nPingsCtrl = nullptr;
    CECtrl* m_equipCell[kEquipRows][kEquipCells] = {};
    // ---- end of LumCfgSonars.cpp ----

    // ---- acquisition, output and sonar unit controls (LumCfgAcq.cpp) ----
    // Rows of "Configuration Options": sound velocity, data rate, maximum frequency or half-speed
    // acquisition, serial inputs and auxiliary power.
    void AddAcquisitionCtrls();
    // Categories, each offered where the page's SetupCtrls decides.
    void AddGainSettingsCtrls();
    void AddBeamSettingsCtrls();
    void AddQ51Ctrls();
    // "Execute 360° Survey": the unit steps by the stepping angle the page shows.
    void OnQ51Survey();
    void AddDistanceMarkerCtrls();
    // Rows of "Development" that follow the reboot buttons.
    void AddDevelopmentRows();
    void ApplySoundVelocity();
    void UpdateSoundVelocityRange();
    void OnDataRateChanged();
    void SetPingRate(double rate);
    void OnSerialInputs();
    void OnSurveyNetwork();
    void ApplyBeamSpacing();
    void OnBeamAngleChanged();
    void OnRollCompensation();
    // The lamp follows the task's roll-compensation status; the page's poll calls it in profiling mode.
    void UpdateRollLamp();
    void DrawGainBoost(CEWnd* wnd, CDC* dc, CRect& rect);
    void DrawRescaleCurve(CEWnd* wnd, CDC* dc, CRect& rect);

    // Controls the replay status and sonar changes enable or re-range too (null until created).
    CECtrl* m_spacingLabel = nullptr;
    CECtrl* m_spacingCombo = nullptr;
    // Start and end of slots 1 to 4: [2 * slot] start, [2 * slot + 1] end.
    CECtrl* m_angleLabels[8] = {};
    CESlider* m_angleSliders[8] = {};
    // The last rate accepted and the delay it gave: a declined change puts the rate back.
    double m_pingRateCopy = 0.0;
    float m_pingDelayCopy = 0.0f;
    // ---- end of LumCfgAcq.cpp ----

    // ---- digitisation, gates and automatic bottom tracking (LumCfgDigitise.cpp) ----
    // Category "Digitisation", ending with the network data output.
    void AddDigitisationCtrls();
    void RefreshDigitisation();
    void OnGateChanged();
    void CheckGates();
    // Also the handler of ORUMSG_CFG_REFRESH.
    void OnAutoBottomTracking();
    void OnTolerance();
    void OnMinTolerance();
    void OnTargetColour();
    void OnStartGateColour();
    void OnEndGateColour();
    void OnDistanceMarkerColour();
    void OnSetPointColour();

    // Controls the replay status enables too (null until created).
    CECtrl* m_gateTypeCombo = nullptr;
    CESlider* m_startGateSlider = nullptr;
    CESlider* m_endGateSlider = nullptr;
    CECtrl* m_autoBottomCheck = nullptr;
    // ---- end of LumCfgDigitise.cpp ----

protected:
    intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // LUMCFG_WM_FACTORY_DEFAULTS.
    void OnFactoryDefaults();

private:
    // LumCfg.cpp steps.
    void AddConfigurationOptions();
    void AddModeCategories();
    void OnPlayStatus(const CPlayInf& play);
    void OnSonarModel();
    void OnSettingsLoaded();
    void OnUnitsChanged();
    void OnSonarsChanged();
    // Sets a control's enabled flag and brings a created control in line.
    static void Enable(CECtrl* c, bool on);
    // Expires with the page: work posted to the main thread skips a page that has gone meanwhile.
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
    // end of LumCfg.cpp steps

    // LumCfgAddress.cpp steps.
    // end of LumCfgAddress.cpp steps

    // LumCfgMode.cpp steps.
    // Sonar n (1..4) reboots into its bootloader (chirp) or its application.
    void RebootSonar(int n, bool chirp);
    // end of LumCfgMode.cpp steps

    // LumCfgSonars.cpp steps.
    void AddEquipmentTable(CCtrlCat& cat, int mode);
    void AddEquipmentRow(CCtrlCat& cat, int mode, int row);
    void OnRollSign();
    // Top of a table row in the catalogue: row 0 holds the titles.
    int EquipRowTop(int row) const;
    // Title i back in use after a single sonar's layout disabled it.
    void EnableTitle(int i);
    void LayoutImagingTable();
    void LayoutSingleSonar();
    void LayoutProfilingTable();
    void BindImagingRow(int row);
    // Row row's cells bound to node: a sonar's mount, or the motion sensor; unbound without one.
    void BindProfilingRow(int row, CNode* node);
    void HideMruRow();
    // The beam angle rows and forced addresses of the slots in use, captioned for the sonar count.
    void LayoutAngleRows();
    void LayoutForcedAddressRows();
    // The mounts moved: poses, gates and views follow.
    void MountsMoved();
    // The roll of slot's transducer on a profiler: turned over when it faces forward.
    double XdRoll(int slot) const;
    std::string XdTypeName(int n) const;
    // Mount n as an articulation node with a transducer, made again when missing or of another class.
    CNode* EnsureMount(int n);
    void SetUpTransducer(int n, CNode* mount, int mode);
    // The roll sign combo's copy of CNdCrp::s_invertRoll, which other threads read.
    int32_t m_rollSign = 1;
    // end of LumCfgSonars.cpp steps

    // LumCfgAcq.cpp steps.
    void AddSoundVelocityRows(CCtrlCat& cat);
    void AddDataRateRows(CCtrlCat& cat);
    void AddMaxFrequencyRows(CCtrlCat& cat);
    void AddSerialInputRows(CCtrlCat& cat);
    // Row k of the beam angles: slot k / 2, its start (even k) or end.
    void AddAngleRow(CCtrlCat& cat, int k);
    // The network data output, at the end of "Digitisation".
    void AddNetworkOutputCtrls(CCtrlCat& cat);
    void AddQ51Buttons(CCtrlCat& cat, CLumPT* pt);
    // Development rows: a row's text (on the second-generation list when mk2), its slider on a task
    // field from 0 to max, and both together.
    void DevText(CCtrlCat& cat, const char* text, bool mk2 = false);
    template <class T>
    CESlider* DevSliderHere(CCtrlCat& cat, const char* caption, T& var, double max, const char* suffix,
                            void (CTask::*changed)(), bool mk2 = false);
    template <class T>
    CESlider* DevSlider(CCtrlCat& cat, const char* text, T& var, double max, const char* suffix,
                        void (CTask::*changed)(), bool mk2 = false, const char* caption = nullptr);
    void AddGainBoostRows(CCtrlCat& cat);
    void AddShadingAndGpiRows(CCtrlCat& cat);
    // A second-generation owner-drawn control w wide, drawn by draw.
    CEWnd* OwnerDrawn(CCtrlCat& cat, int w, void (CLumCfg::*draw)(CEWnd*, CDC*, CRect&));
    // A marker's row: label, colour button, x and y; second (when given) gets the y value's control.
    CECtrl* MarkerRow(CCtrlCat& cat, const char* text, CV3& at, int brush, void (CLumCfg::*pick)(), CECtrl** second);
    // A 20-pixel button filled with brush m_brushes[brush] that runs pick.
    CECtrl* ColourButton(CCtrlCat& cat, int brush, void (CLumCfg::*pick)());
    // "Fixed (Low Bandwidth)" on a first-generation head beamforms only on the 3.2 m/s grid.
    void SnapFixedVelocity();
    // Offline, the ping takes the fixed or live velocity and says which.
    void SetPingVelocity();
    // The background, frame and origin of an owner-drawn curve.
    static CPoint CurveFrame(CDC* dc, const CRect& rect);

    CEText* m_selVelHeading = nullptr;
    CEText* m_fixedVelHeading = nullptr;
    CECtrl* m_fixedVelEdit = nullptr;
    CECtrl* m_rollLamp = nullptr;
    // Hostname, port and sample rate.
    CECtrl* m_outLabels[3] = {};
    CECtrl* m_outEdits[3] = {};
    CECtrl* m_gpiLamp = nullptr;
    CECtrl* m_setPointBtn = nullptr;
    CECtrl* m_distMkrBtn = nullptr;
    CEWnd* m_gainBoostWnd = nullptr;
    CEWnd* m_rescaleWnd = nullptr;
    // The gate tilt in force when roll compensation came on, restored when it goes off.
    double m_savedGateTilt = 0.0;
    // end of LumCfgAcq.cpp steps

    // LumCfgDigitise.cpp steps.
    // Offline and not replaying: each slot's gates again from its current image.
    void RegenerateGates();
    // Every drawing view takes the page's draw flags and redraws.
    void SyncViewDrawFlags();
    // Tracking cannot follow a replay: the user is told and tracking goes off.
    void StopTrackingForReplay();
    void AddDisplayRows(CCtrlCat& cat);
    void AddGateRows(CCtrlCat& cat);
    void AddTrackingRows(CCtrlCat& cat);
    // The colour picker of a button: colour edited, its caption and the brush that shows it.
    void PickColour(uint32_t& colour, const char* caption, int brush, CECtrl* button);

    CECtrl* m_targetColourBtn = nullptr;
    CECtrl* m_startColourBtn = nullptr;
    CECtrl* m_endColourBtn = nullptr;
    CESlider* m_toleranceSlider = nullptr;
    CESlider* m_minToleranceSlider = nullptr;
    CESlider* m_gateTiltSlider = nullptr;
    // end of LumCfgDigitise.cpp steps
};
