// CToFileRdr: the replay tool. Plays recorded ".ecd" files back into the running system as if the sonar
// were live (each image to its task and every window, the sensor records up to its time), switches
// between replay and live operation, asks for recording, and keeps the player state the player bars show.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/record/EarlierHeads.h"
#include "app/record/FileLdr.h"
#include "app/record/ReplayClock.h"
#include "app/tools/ToWnd.h"
#include "core/base/PlayInf.h"
#include "core/controls/ECtrl.h"
#include "platform/sys/Sync.h"

class CECtrl;
class CSnsrInf;
class CTask;
class CTgtImg;
class CImage;
class CPing;
class CThread;
class CTskWnd;
class IVideoRecorder;

// Player states, broadcast as ORUMSG_PLAYER_STATE; each has its set of enabled, disabled and hidden
// controls.
enum EPlayerState : int {
    kPlayerOffline = 0,
    kPlayerOnline = 1,
    kPlayerStopped = 2, // stopped or paused
    kPlayerPlaying = 3,
    kPlayerVideo = 4,
    kPlayerStates = 5,
};

class CToFileRdr : public CToWnd, public CFileLdrOwner {
    ORU_DECLARE_DYNCREATE(CToFileRdr)

public:
    CToFileRdr();
    ~CToFileRdr() override;
    CToFileRdr(const CToFileRdr&) = delete;
    CToFileRdr& operator=(const CToFileRdr&) = delete;

    // ---- window slots ----
    void Settings(CESetObj& obj) override;
    void SetOption(const std::string& key, const std::string& value) override;
    void OnInfoMsg(int id, void* payload) override;
    void OnTrigger(double t, double dt) override;
    void OnPoll(double t) override;

    // ---- loading and the queue of files ----
    void OnLoad();
    // The folder Load's dialog opens in: the last files' folder, or else where the logger records.
    std::string LoadFolder() const;
    // The files an open dialog chose (empty: cancelled): sorted by exact comparison of the whole path,
    // queued, and the first loaded.
    void LoadFiles(std::vector<std::string> paths);
    bool LoadFile(const std::string& path);
    void LoadNextFile();
    void ClearLoadedData();

    // ---- transport ----
    void OnPlay();
    void OnStop();
    void StopReplay(bool rewind);
    void OnRev();
    void OnFwd();
    void OnRecordChange();
    // Goes online or offline as m_online asks; asked while a box is up, once the last box has closed.
    void OnOnline();
    void OnRec();
    // Says on the message bar why the logger refused to start (no folder, low disk) and tells the windows.
    void ReportLogRefused();
    void QueryForPlaybackSettings();
    void SetState(int state);

    // ---- the clock and the hand-over of records ----
    void FlushPreBuffer();
    void Send();
    void AdvanceTo(int rec);
    void SnsrSend();
    void EvaluateTimeContinuous(const CTgtImg* img);
    void OutputDataToSharedFile();
    unsigned GetSize() const { return static_cast<unsigned>(m_imgs.size()); }
    CTgtImg* GetAt(unsigned i) const { return i < m_imgs.size() ? m_imgs[i] : nullptr; }

    // ---- player bars ----
    // The full bar (bitmap transport buttons, frame and speed sliders, the rate readout) and the
    // reduced one (text buttons and sliders) in a host window's catalogue; each ends in state 0.
    void AddPlayerCtrls(COruWnd* host);
    void AddSimplePlayerCtrls(COruWnd* host);

    // ---- heads lost while online (OnlineLamp.cpp) ----
    // Each poll, and as the tool goes online or offline: the heads of the task's slots that are no
    // longer heard. A change writes the event log's line; the views' status lines say which heads are lost
    // for as long as they are. The Online/Offline button shows the online state alone.
    void WatchHeads();
    // The status line's text for lost heads: each head's own status, then the acquisition's time-out
    // alarm while it stands; empty for none.
    static std::string HeadLossText(const std::vector<int>& lost);
    std::vector<int> m_lostHeads;

    // ---- captures ----
    void OnCapture();
    void OnCaptureToFile(const std::string& path);
    // Renders the capture view into m_image and draws the overlay; 1 on success, 0 on failure.
    int PrintScn(const std::string& caption);
    // The task's alarm text as the views flag it, beside the caption.
    void DrawAlarmText(CDC& dc, bool captionOnTop, int W, int H);
    // Creates or resizes the capture view and prepares its off-screen buffer; false without a task.
    bool CapWnd(int width, int height);
    void OnAvi();
    void SetCaptureResolution(int width, int height);
    void SetVideoFormat(const std::string& format);
    std::string GetNextCaptureFilename(const std::string& extension);

    // ---- the loader's side ----
    void LdrResetCounters() override;
    bool LdrTakeSnsr(CSnsrInf* rec) override;
    bool LdrTakeImage(CTgtImg* img) override;
    CTask* LdrTask() override { return m_task; }
    void LdrEnded(uint64_t load, bool cancelled, const std::string& fault) override;

    int Rec() const { return m_playInf.m_dataPos.Get(); }
    int State() const { return m_state; }
    // The files before the first one of the replay are still being read for heads it lacks.
    bool LookingBack() const { return m_earlierHeads.Pending(); }
    const std::vector<std::string>& Queue() const { return m_files; }

    CPlayInf m_playInf;
    CMutex m_preLock;
    CFileLdr m_ldr;
    std::string m_txTime;
    CSafeDbl m_firstTime, m_lastTime;
    CReplayClock m_clock;
    int m_recording = 0;
    // The recording state this tool is asking for while its request is broadcast, else none.
    static constexpr int kNoLogRequest = -1;
    int m_logRequest = kNoLogRequest;
    // An automatic start was asked for since the last poll, and whether the logger's last status said
    // it was recording.
    bool m_autoLogAsked = false;
    int m_loggerLogging = 0;
    // Why the logger refused its last start, as its status said; empty when it started.
    std::string m_logRefusal;
    // A recording whose primary file could not be made records nothing until one can: the Record button
    // shows it out meanwhile, and lit again once a file opens; a click on it then asks for a recording
    // afresh, which starts at once or says why it cannot.
    void ShowRecordStopped(const CLogInf& inf);
    bool m_recordStopped = false;
    int m_online = 0;
    // A change of the online state waiting for the last box to close, and what outlives the tool for it.
    bool m_onlineWaits = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
    int m_state = kPlayerOffline;
    std::string m_dir;
    std::string m_rootA;
    CTask* m_task = nullptr;
    int m_video = 0;
    int m_countdown = kAutoOnlinePolls;
    uint8_t m_firstPolls = 1;
    uint8_t m_ignoreTrigger = 0;
    uint8_t m_sonarsChecked = 0;
    CCtrlState m_ctrlStates[kPlayerStates];
    std::vector<CTgtImg*> m_preImgs;
    std::vector<CSnsrInf*> m_preSnsrs;
    // How a load ended: as the loader thread leaves it beside the records (m_preEnd, under m_preLock),
    // and as the main thread took it with them (m_loadEnd).
    struct SLoadEnd {
        uint64_t load = 0; // the loader's number of the load; 0: none
        bool cancelled = false;
        std::string fault; // the alarm that stopped the reading early
    };
    SLoadEnd m_preEnd, m_loadEnd;
    // The load whose end the tool waits for (the loader's number), 0 when none: until then the file may
    // still grow, and at its end the tool learns whether there is anything to play.
    uint64_t m_awaitedLoad = 0;
    // Why the file in play stopped before its end word: said once its last record has been shown.
    std::string m_endFault;
    std::vector<CTgtImg*> m_imgs;
    std::vector<double> m_imgTimes; // beside m_imgs, for the clock
    std::vector<CSnsrInf*> m_snsrs;
    std::vector<double> m_snsrTimes;
    std::unique_ptr<IVideoRecorder> m_recorder;
    // The capture picture: a bitmap only during a still capture and while a video is written.
    std::unique_ptr<CImage> m_image;
    // The capture view, made at the first capture with the options the tool was given.
    std::unique_ptr<CTskWnd> m_capWnd;
    std::vector<std::pair<std::string, std::string>> m_capOptions;
    // The shown views whose orientation a capture takes over ("AdvTabTskWnd", "UsrTabTskWnd").
    CTskWnd* m_advWnd = nullptr;
    CTskWnd* m_usrWnd = nullptr;
    std::vector<std::string> m_files;
    int m_savedModels = 0;
    // m_savedModels holds the live word, saved by the first file of a replay.
    bool m_liveModelsSaved = false;
    CReplayContinuity m_continuity;
    std::string m_lastFile;
    uint8_t m_continuous = 0;
    CVideoPace m_videoPace;
    int m_capW = 0, m_capH = 0;
    // A capture size and a video format told while a video was being written, taken once it ends.
    struct SNextCapture {
        std::optional<std::pair<int, int>> size;
        std::string videoFormat;
    };
    SNextCapture m_nextCapture;
    std::string m_capFormat = "jpg";
    uint8_t m_capByButton = 0;
    int m_fps = 0; // record changes per second, as the bars show it
    // Bounds of the record sliders: the main thread's copy of the record count.
    double m_minRec = 1.0, m_maxRec = 1.0;

    // Polls before going online by itself once a sonar of the current mode is seen.
    static constexpr int kAutoOnlinePolls = 5;
    // The video format until the settings broadcast one.
    static constexpr const char* kDefaultVideoFormat = "wmv";

private:
    // Controls whose value the tool changes by itself (Play, the record sliders): redrawn wherever
    // they are when the labels are refreshed.
    void Bind(CECtrl* c) { m_labels.AddTail(c); }
    void AddOwnCtrls();
    void CreateLoaderWnd();
    void RefreshLabels();
    void BroadcastStatus(int id);
    void SetStatus(const char* fmt, const std::string& arg);
    // The first images of a load make the file play; a load that ends with none says why.
    void FollowLoad();
    // The change of the online state itself.
    void SwitchOnline();
    // The status becomes why the file cannot play or ended early, shown in place of a play status.
    void ShowFault(const std::string& why);
    void TakeRecordedSettings(CTask& task, CTgtImg& img);
    void BindRecordedHeads(CTask& task);
    static void TakeGainOverride(const CPing& live, CPing& rec);
    void FollowPausedSettings(CTask& task);
    void DrawMarkerReadout(CDC& dc, bool captionOnTop, int W, int H, CSize logo);
    // Takes what m_nextCapture holds, after a video.
    void TakeNextCapture();
    // One video frame of an image handed to a task.
    void VideoFrame(CTask& task, const CTgtImg& img);
    // Feeds one image to every task of its task id, as a live image arrives.
    void FeedImage(CTgtImg* img, bool fullSend);
    // Each head without an image among records from..rec (the skipped ones about to be fed and the one about
    // to be shown) gets its latest image before them, unless its fans show it already: the fans are then as
    // a replay from the file's start would have left them, and a replay started or moved part-way (the frame
    // slider, a step, a skip at speed, a video begun mid-file) shows a head missing there as lost ("No
    // Data"), never a picture from another part of the file. The search back ends once every head of the
    // file was found for the task of record rec; a head of that task it does not find before the file's
    // start shows no picture from later in the file (ForgetLaterPicture).
    void FeedEachHeadsLatest(int from, int rec);
    // Whether every task of the image's task id shows it on the fan of its head.
    static bool Shown(const CTgtImg& img);
    // Every task of the task id drops its picture of that head (ping slot) when the picture is of time tm or
    // later: a replay from the file's start shows nothing of a head before its first image.
    static void ForgetLaterPicture(int taskId, int slot, double tm);
    // The fans show every head as a replay from the file's start would after this record; 0: none yet.
    int m_fedThrough = 0;

    // ---- heads the recording lost before the file in play ----
    // Once the first file of a replay is loaded: when a head of the task is missing from it, or comes only
    // after the time a head counts as lost, the files before it are looked at for its last picture.
    void LookBackIfHeadsAreAway();
    // The pictures m_earlierHeads found, once it has ended: the replay under way shows them at once.
    void TakeEarlierPictures();
    // Each head of m_earlier whose fans show no picture gets its picture, as a replay from the recording's
    // first file would have left it; whether any did.
    bool ShowEarlierPictures();
    // The highest head (ping slot) of the task id among m_earlier; 0 for none.
    int EarlierHeads(int taskId) const;
    // Before the next file of the queue: m_earlier becomes the last picture of each head so far, from the
    // file that ends or, for a head it did not hold, from before it.
    void KeepLastPictures();
    void DropEarlierPictures();
    // Reads the files before the one a replay starts at for the heads the recording lost before it.
    CEarlierHeads m_earlierHeads;
    // The last picture of each head (task id and ping slot) in the recording before the file in play: a head
    // that file lacks shows "No Data" on its fan once the replay is past it, wherever the replay started.
    // Owned; freed with CTgtImg::DelImg.
    std::vector<CTgtImg*> m_earlier;
    // The file loading is the first of a replay: the files before it may hold heads it lacks.
    bool m_lookBack = false;
    // Frees loaded images on workers, never on the main loop; joined before the tool goes.
    std::vector<std::unique_ptr<CThread>> m_deleters;
};
