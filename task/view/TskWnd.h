// CTskWnd: the sonar image window, one fan per ping slot of a task with its grid, gates, markers, zoom
// insets, pointer read-outs, warnings and a small panel of controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/OruList.h"
#include "core/base/Spell.h"
#include "core/display/Aoi.h"
#include "core/display/GLWnd.h"
#include "core/math/V3.h"
#include "statbuf/StatBuf.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/view/HeldAlarm.h"
#include "task/view/TskWndGeom.h"

class CAcousticZoom;
class CLogInf;
class CPlayInf;
class CColTblCb;
class CEBtn;
class CECheck;
class CECtrl;
class CESetObj;
class CESlider;
class CEText;
class CPing;
class CTgtImg;
class CTskPing;

class CTskWnd : public CGLWnd {
    ORU_DECLARE_DYNCREATE(CTskWnd)

public:
    static constexpr int kSlots = 4;
    // Client width at which capture text has its normal size.
    static constexpr double kCaptureTextWidth = 874.0;
    // Catalogue design frame of the panel.
    static constexpr int kDesignW = 600, kDesignH = 400;
    // The sonar mode the program runs in, as the view's drawing, pointer and zoom ask it.
    static bool Profiling();
    static bool ProfilingOrQ51();
    // Profiling with the task's aperture following the sector each image's points mark.
    bool DataDriven() const;

    // Warnings drawn over the picture. The first four are what the task's GetWarning returns; the
    // others are the view's own.
    enum Warning : int {
        WARN_NONE = CTask::WARN_NONE,
        WARN_OVER_TEMP = CTask::WARN_OVER_TEMP,
        WARN_OUT_OF_WATER = CTask::WARN_OUT_OF_WATER,
        WARN_OFFLINE = CTask::WARN_OFFLINE,
        WARN_NO_DATA = 6,
        WARN_HIBERNATE_SOON = 7,
        WARN_HIBERNATING = 8,
    };
    // Where the speed of sound of a ping comes from (the values of PingSosSource).
    enum SoundSpeedSource : int { SOS_FIXED = 0, SOS_MEASURED = 1, SOS_EXTERNAL = 2 };
    // An external speed of sound older than this, seconds, is stale.
    static constexpr double kSosMaxAge = 30.0;
    // Seconds out of water before the sonar hibernates.
    static constexpr double kHibernateAfter = 1200.0;
    // In a replay, a head whose newest image lags the image on show by more than this was lost when it was
    // recorded: the sonar network drops a head after three seconds of silence.
    static constexpr double kReplayLostAfter = 3.0;

    // Panel bitmaps.
    static constexpr int BMP_INVERT = 22020;
    static constexpr int BMP_NO_FILTER = 22021;
    static constexpr int BMP_AVG_FILTER = 22022;
    static constexpr int BMP_PERSIST_FILTER = 22023;
    static constexpr int BMP_MOVE_FILTER = 22024;
    static constexpr int BMP_FLIP = 22025;
    static constexpr int BMP_GRID = 22026;
    static constexpr int BMP_AZOOM = 22027;
    static constexpr int BMP_ZOOM_OUT = 22029;
    static constexpr int BMP_ZOOM_IN = 22030;
    static constexpr int BMP_GAIN_ASSIST = 22031;
    static constexpr int BMP_ZOOM = 22032;
    static constexpr int BMP_CHIRP = 22033;
    static constexpr int BMP_ROTATE90 = 22035;

    CTskWnd();
    ~CTskWnd() override;
    // Copies every field of the window (not its platform window or catalogue).
    CTskWnd& operator=(const CTskWnd& o);

    // ---- object, options, settings and panel (TskWnd.cpp, TskWndCtrls.cpp) ----
    void SetOption(const std::string& key, const std::string& value) override;
    void Settings(CESetObj& obj) override;
    void SetupCtrls() override;
    // SetupCtrls' steps, in the order the panel's controls are made (their ids follow it).
    struct CheckRow;
    void MeasureCornerBitmaps();
    void InsPaletteBar();
    void InsGainAndRange();
    void InsStatusLine();
    // The checks across the top: the view checks, the zoom buttons and the image filters.
    void InsCheckRow();
    template <size_t N> void InsChecks(const CheckRow (&rows)[N]);
    // The sound velocity, rate, annotation and proximity labels down the right.
    void InsIndicators();
    CECtrl* InsRateIndicator(std::string& text);
    // The marker's distances to the set point, then the pointer read-outs below them.
    void InsMarkerBlock();
    void InsCornerBitmaps();
    // A control bound to a field of the task writes it under the task's lock.
    CECtrl* GuardTaskField(CECtrl* c, const void* field);

    // Copies the display options to every other window of s_syncList and refreshes their controls.
    void SyncToThis();
    void OnDspUpd();
    void OnFilterChanged();
    void OnInvertSonarView();
    void OnFlipSonarView();
    void OnRotateSonarView();
    void OnChirp();
    void OnRange();
    void UserPalSelect();
    // Range slider step for the ping's range, stepping up or down.
    void SetRangeSliderStep(bool up);
    void UpdateGainAssistCheck();
    void UpdateChirpControls();
    void UpdateDisplayControls();
    void UpdateChirpTooltip();
    bool IsReplaying() const;
    // The slider step for range r, stepping up or down.
    static double RangeStep(double r, bool up);
    // Shows or hides, enables or disables a control; it is updated only when that changes it.
    static void ShowCtrl(CECtrl* c, bool show);
    static void EnableCtrl(CECtrl* c, bool enable);

    // ---- messages, poll, keys and warnings (TskWndMsg.cpp) ----
    void OnInfoMsg(int id, void* payload) override;
    void OnDataMsg(int id, void* payload) override;
    void OnSnsrMsg(int type, void* record) override;
    void OnPoll(double t) override;
    void DrawWarning(Warning code, const CAoi& area);
    // The banner text of a warning code; empty for codes without a banner.
    std::string WarningText(Warning code) const;
    // Where the speed of sound of a ping came from. A ping that does not say (one read from a log) has
    // the task's source as it is now: its manual or live choice, or without one a fixed value.
    SoundSpeedSource SosSource(const CPing& ping) const;
    // The sound-velocity label and the colour of its value for a source; stale: an external value is
    // missing or too old.
    void UpdateSvIndicator(SoundSpeedSource source, bool stale);
    // The external sound speed's alarm: raised once when the value goes missing or stale, cleared when a
    // fresh one is in use again in every view that still finds it. last: the time of the last value
    // taken, 0 for none yet.
    void SayExternalSos(bool stale, double last, double t);
    // The external sound speed's alarm line, held by the views that find the value stale.
    static CHeldAlarm& s_externalSos;
    // The scan-rate texts and colours for a rate payload (image and target rate, tenths of a hertz).
    void UpdateRates(const int* rates);
    void OnLogStatus(const CLogInf& inf);
    void OnPlayStatus(const CPlayInf& inf);
    // The heads of the task's slots in use that are no longer heard (their status records gone), in slot
    // order: while online, what the status line and the Online lamp tell the operator.
    static std::vector<int> LostHeads(const CTask& task);
    // A head is gone once its status record is: it has not been heard for the status list's time.
    static bool Gone(int sonarId);
    // Puts the lost heads' text on the status line, in red over whatever it said, until an empty text
    // gives the line back. The recording and replay lines that come meanwhile do not hide it.
    void ShowHeadLoss(const std::string& text);
    // Writes the lost heads' text over the status line while there is one; false when there is none.
    bool KeepHeadLoss();
    // Free space and time left on the disks of the data folders, with their alarms.
    void CheckDisks(double t);
    // Whether this view holds a low-disk line: it goes on looking until it finds room, recording or not.
    bool HoldsDiskLow() const;
    // The G and B keys: every slot's aperture one degree wider or narrower at each side.
    void StepApertures(bool widen);
    // Writes a slot's aperture from its fan's handles, under the task's main mutex.
    void StoreAperture(int slot);
    // Sets the GL colour from an interface colour (0x00BBGGRR).
    static void GlColour(uint32_t colour, float alpha);

    // ---- fan rendering (TskWndDraw.cpp) ----
    void Render() override;
    // Recomputes a slot's fan from its image, node and ping.
    void CalcFan(int slot);
    void ClearSonarPPI(int slot);
    void ClearFan(const CTWFan& fan);
    // A single fan with an image fills its sector in the same pass as the image (DrawSonarPPI); otherwise
    // every fan is filled before any is drawn, so that an overlapping fan is blended over the other's
    // picture.
    bool FillsWithImage() const;
    // The mirrors of a slot's picture: a mirrored head in profiling, else the flip and the upside-down turn.
    void ApplyMirrors(int slot) const;
    void DrawSonarPPI(int slot);
    void DrawFanGrid(CTWFan& fan, const std::string& label, int slot);
    // A slot's targets, gates and grid in the fan's own frame, which the caller has placed.
    void DrawFanOverlays(CTWFan& fan, CTgtImg* img, int slot);
    void DrawArcs(CTWFan& fan);
    void DrawRadials(CTWFan& fan, int slot);
    void DrawApertureHandles(CTWFan& fan);
    // The image's detected points; with a data-driven aperture they also give the task its roll and the
    // slot its sector, and only the points inside the marked sector are drawn.
    void DrawImgData(CTgtImg* img, int slot);
    void DrawImgGates(CTgtImg* img);
    void DrawPingGates(CPing* ping);
    // The engine's zones in the turbine layout (outside pipe tracking), each while its switch is on: the
    // second exclusion zone, the collision-alert zone, the proximity area and the gate.
    void DrawExclusionZone();
    // The pipe gate's outline in pipe tracking (not in the turbine layout) while the pipe view shows it.
    void DrawPipeDetectionGate();
    void XyReadableText(double x, double y, double angle, bool mirrored, double size, unsigned align, const char* fmt,
                        ...) __attribute__((format(printf, 8, 9)));
    float GetTransparencyCoefficient();

    // ---- zoom and acoustic zoom (TskWndZoom.cpp) ----
    void OnZoomEnabled();
    void OnAcousticZoomEnabled();
    void OnZoomIn();
    void OnZoomOut();
    void UpdateChirpMode();
    void DetermineZoomType();
    void DrawZoom();
    void DrawAcousticZoom(CAcousticZoom& az, int slot);
    void DrawAZBox(CAcousticZoom& az, int slot);
    void DrawTracers(CTgtImg* img, int slot);
    void GetAcousticZoomParam(CAcousticZoom& az, int slot);
    void CalculateAZRangeBearings(CPing* ping, CTskPing* tskPing, CAcousticZoom& az, int slot);
    void TransformXYToRangeBearing(const CV3& p, int slot, bool mirror, double& rng, double& brg) const;
    void TransformRangeBearingToXY(double rng, double brg, int slot, bool mirror, CV3& p) const;

    // ---- pointer, aperture handles and markers (TskWndPointer.cpp) ----
    // The world point under a client pixel.
    CV3 GetScanPt(CPoint px) const;
    // Finds the slot whose aperture holds p; true when one does.
    bool GetScanPt(const CV3& p, bool anchor);
    // Range and bearing of a view point as the slot's image reads them, and whether that reading takes the
    // view's mirrors.
    void ImageRangeBearing(const CV3& p, int slot, double& rng, double& brg) const;
    bool ImageMirrored(int slot) const;
    bool GetApertureAdjustPt(CPoint px, CV3& p);
    void UpdateMouse(bool moved);
    bool CheckApertureAdjustGrabs(CPoint px);
    bool CheckApertureAdjustGrabs();
    void ResetApertureAdjustGrabs();
    void UpdateDistanceMarkerControls();
    // The text at the middle of the measuring line, by the task's MeasurementMode; empty for none.
    std::string MeasureLabel() const;
    void DrawMeasure();
    void DrawDistMarker();

    static CList_Ptr<CTskWnd> s_syncList;

    CTask* m_task = nullptr;
    CTWFan m_fans[kSlots];
    int32_t DrawGates = 0;
    int32_t DrawData = 1;
    // Made with "DwData" set: the configuration pages steer this view's targets and gates. Kept apart from
    // DrawData, which those pages clear, so a view once switched off stays theirs to switch on.
    int32_t m_dwData = 0;
    int32_t DrawGrid = 1;
    int32_t Zoom = 0;
    int32_t InvertDisplay = 0;
    int32_t RotateDisplay = 0;
    int32_t RotateDsp90 = 0;
    int32_t m_slotMirror[kSlots] = {};
    double m_textSize = 20.0, m_labelSize = 25.0;
    double m_mouseRng = 0.0, m_mouseBrg = 0.0;
    CV3 m_mousePt;
    int32_t m_mouseSlot = -1;
    int32_t m_mouseLine = 0, m_mouseBeam = 0, m_mouseDb = 0;
    CV3 m_pt1, m_pt2;
    bool m_dragging = false;
    int32_t m_recording = 0;
    std::string m_statusText;
    double m_oowSince = 0.0, m_pollTime = 0.0;
    double m_diskCheck = 0.0;
    int64_t m_lastFree[2] = {-1, -1}; // free bytes of each data folder's disk at the last check
    // The low-disk alarm of the data folder and of the second one, a line held with every other view and the
    // recording panel.
    static constexpr uint32_t kDiskLowCodes[2] = {TaskAlarm::kDiskLow, TaskAlarm::kDiskLowSecond};
    std::string m_diskText;
    CStatBuf m_diskRate;
    int32_t m_lBmpId = 0, m_lBmpW = 0, m_lBmpH = 0;
    int32_t m_rBmpId = 0, m_rBmpW = 0, m_rBmpH = 0;
    int32_t m_zoomCheck = 0, m_zoomOn = 0, m_azOn = 0;
    double m_zoomMag = 10.0, m_azMag = 1.5;
    bool m_zoomLeft = true, m_azLeft = false;
    bool m_azSupported = false;
    int32_t m_savedChirp = -1;
    CPoint m_mouse;
    int32_t m_online = 0;
    bool m_measuring = false;
    Warning m_warning = WARN_NONE;
    // Per fan: shown live while its head is no longer heard (its status record gone), and in a replay
    // while the recording had lost it. Its last picture and boxes would otherwise pass for current ones.
    bool m_stale[kSlots] = {};
    // Per fan, in a replay: its image lags the image the replay sent last by more than kReplayLostAfter.
    void MarkLostInReplay(int slots);
    // The time of the last image of the task's that reached the view.
    double m_lastImgTime = 0.0;
    // The status line's text while a head is lost; empty while every head is heard.
    std::string m_headLoss;
    float m_transparency = -1.0f;
    bool m_replayFile = false;
    bool m_grabSetPoint = false, m_grabMarker = false;
    std::string m_annotation;
    bool m_inFan[kSlots] = {true, true, true, true};
    bool m_azAnchored[kSlots] = {};
    double m_azAnchorRng[kSlots] = {};
    std::vector<double> m_vec1, m_vec2;
    bool m_handheld = false;
    // World units per pixel of the last render, and the view rectangle it showed.
    double m_pixSize = 1.0;
    CAoi m_view;

    // Texts of the indicators the panel binds.
    std::string m_svLabel = "Sound Velocity";
    std::string m_rateText[2] = {"---", "---"};

    // Controls kept for later updates; null until SetupCtrls made them.
    CColTblCb* m_palCtrl = nullptr;
    CECheck* m_gainAssistCtrl = nullptr;
    CESlider* m_gainCtrl = nullptr;
    CESlider* m_rangeCtrl = nullptr;
    CECheck* m_chirpCtrl = nullptr;
    CECheck* m_zoomCtrl = nullptr;
    CECheck* m_azCtrl = nullptr;
    CECheck* m_rotateCtrl = nullptr;
    CECheck* m_invertCtrl = nullptr;
    CECheck* m_flipCtrl = nullptr;
    CECtrl* m_svLabelCtrl = nullptr;
    CECtrl* m_svValueCtrl = nullptr;
    CECtrl* m_rateCtrl = nullptr;
    CECtrl* m_rate2Ctrl = nullptr;
    CECtrl* m_annotationCtrl = nullptr;
    CECtrl* m_proximityCtrl = nullptr;
    CECtrl* m_statusCtrl = nullptr;
    CECtrl* m_markerCtrls[5] = {}; // "Marker to Set Point", "Distance X" label and value, "Distance Y" likewise

protected:
    void OnMouseMove(uint32_t flags, CPoint p) override;
    void OnLButtonDown(uint32_t flags, CPoint p) override;
    void OnLButtonUp(uint32_t flags, CPoint p) override;
    void OnRButtonDown(uint32_t flags, CPoint p) override;
    void OnRButtonUp(uint32_t flags, CPoint p) override;
    void OnRButtonDblClk(uint32_t flags, CPoint p) override;
    bool OnMouseWheel(uint32_t flags, short delta, CPoint screen) override;
    void OnKeyDown(uint32_t vk, uint32_t repeat, uint32_t flags) override;
};
