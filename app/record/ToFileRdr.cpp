// CToFileRdr: loading, the queue of files, transport, online switching, the clock's hand-over of each
// record to the tasks, windows and sensor list, and the capture settings.
#include "app/record/ToFileRdr.h"
#include "app/base/AppReportCodes.h"
#include "app/record/ToLogger.h"
#include "app/record/ToLoggerName.h"
#include "core/base/LastingReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/report/MsgBox.h"
#include "core/report/ToolTip.h"
#include "core/settings/ESet.h"
#include "core/time/Tm80.h"
#include "core/video/VideoRecorder.h"
#include "data/PingGain.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "kits/sharedata/ShareData.h"
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Image.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/Task.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/TskInf.h"
#include "task/framework/TskPing.h"
#include "task/view/TskWnd.h"
#include "vehicle/Node.h"
#include "vehicle/Vehicle.h"

ORU_IMPLEMENT_DYNCREATE(CToFileRdr, CToWnd)

namespace {

// Status line of a replayed image: the task's record code plus its task id.
constexpr uint32_t kStRecord = TaskStatus::kRecord;
constexpr double kDefaultSpeed = 100.0;
constexpr int kMaxSonars = CTask::kSlots;
constexpr int kMsgBarFlags = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
constexpr int kYesNoFlags = MB_MODAL | MB_YESNO_BTN | MB_ICON_WARNING;
// Closing waits this long between looks at a load that is ending.
constexpr int kCloseWaitMs = 10;
// The loader's window: 250 by 66 pixels near the top of the screen.
constexpr int kLoaderHalfW = 125, kLoaderTop = 6, kLoaderBottom = 72;

double ImgTime(const CTgtImg* img)
{
    return img->m_tgtRec.m_tm;
}

} // namespace

CToFileRdr::CToFileRdr()
{
    m_name = "Reader";
    m_playInf.m_speed = static_cast<int>(kDefaultSpeed);
    m_ldr.m_owner = this;
    AddOwnCtrls();
    s_infoRx.AddTail(this);
    s_trigRx.AddTail(this);
    s_pollRx.AddTail(this);
    m_capW = CaptureSide(0, GetSystemMetrics(SM_CXSCREEN), kFallbackCaptureW);
    m_capH = CaptureSide(0, GetSystemMetrics(SM_CYSCREEN), kFallbackCaptureH);
    // Record Video works before any settings page names a format: the settings panel's default.
    SetVideoFormat(kDefaultVideoFormat);
    CreateLoaderWnd();
}

// The loader's progress window, shown by its worker while a load runs, so a long load can be
// watched and cancelled: top-most, without a parent, centred at the top of the screen.
void CToFileRdr::CreateLoaderWnd()
{
    const int mid = GetSystemMetrics(SM_CXFULLSCREEN) / 2;
    m_ldr.CreateEx(WS_EX_TOPMOST, Oru::wndClass.c_str(), "Loading ...", WS_POPUP | WS_CLIPCHILDREN,
                   CRect(mid - kLoaderHalfW, kLoaderTop, mid + kLoaderHalfW, kLoaderBottom), nullptr, 0);
}

CToFileRdr::~CToFileRdr()
{
    Unlink();
    m_ldr.m_appClosing = 1;
    m_ldr.OnCancel();
    m_ldr.Join();
    for (auto& t : m_deleters)
        t->Join();
    FlushPreBuffer();
    for (CTgtImg* img : m_imgs)
        delete img;
    for (CSnsrInf* s : m_snsrs)
        delete s;
    m_earlierHeads.Stop();
    DropEarlierPictures();
}

// ---------------------------------------------------------------- settings and options

void CToFileRdr::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    obj.Item("Filename", m_playInf.m_file);
    obj.Item("Directory", m_dir);
    obj.Item("RootA", m_rootA);
}

void CToFileRdr::SetOption(const std::string& key, const std::string& value)
{
    COruWnd::SetOption(key, value);
    // The capture view follows the same task, palette and names as the tool.
    m_capOptions.emplace_back(key, value);
    if (m_capWnd)
        m_capWnd->SetOption(key, value);
    if (key == "Task") {
        if (CTskInf* inf = CTask::GetTask(value); inf && inf->Owner())
            m_task = inf->Owner();
    } else if (key == "AdvTabTskWnd") {
        m_advWnd = dynamic_cast<CTskWnd*>(COruWnd::GetWnd(value));
    } else if (key == "UsrTabTskWnd") {
        m_usrWnd = dynamic_cast<CTskWnd*>(COruWnd::GetWnd(value));
    }
}

// ---------------------------------------------------------------- messages

void CToFileRdr::OnInfoMsg(int id, void* payload)
{
    const auto value = PayloadInt(payload);
    switch (id) {
    case ORUMSG_ONLINE:
        if (value) {
            StopReplay(true);
            m_online = 1;
            SetState(kPlayerOnline);
        } else {
            m_online = 0;
            SetState(kPlayerOffline);
        }
        WatchHeads();
        break;
    case ORUMSG_LOG_STATUS:
        // The logger's state and, when it refused its last start, why: a Record click or an automatic
        // start that it refused says so in its words.
        if (const auto* inf = static_cast<const CLogInf*>(payload)) {
            m_loggerLogging = inf->m_logging;
            m_logRefusal = inf->m_refusal;
            ShowRecordStopped(*inf);
        }
        break;
    case ORUMSG_LOG:
        // While our own request goes round, only a refusal counts: the request itself reaches this
        // handler too, and after the logger's refusal when the logger heard it first.
        if (m_logRequest < 0 || value != m_logRequest)
            m_recording = value;
        RedrawWnd();
        break;
    case ORUMSG_FREEZE:
        // Space in a live view pauses that view only: the live session takes no replay, no file is
        // loaded into it, and the task is not marked as replaying (which would stop identifying heads).
        if (m_online)
            break;
        m_playInf.m_play = value;
        OnPlay();
        break;
    case ORUMSG_CLOSING:
        StopReplay(true);
        m_ldr.m_appClosing = 1;
        m_ldr.OnCancel();
        m_earlierHeads.Stop();
        while (m_ldr.m_loading.Get())
            Sys::SleepMs(kCloseWaitMs);
        break;
    case ORUMSG_AUTO_LOG:
        // The logger starts the recording itself; whether it refused is known once every window has
        // heard the message, at the next poll.
        if (value == 1)
            m_autoLogAsked = true;
        break;
    case ORUMSG_LOG_REQUEST:
        m_recording = value;
        InfoMsg(ORUMSG_LOG, payload);
        UpdateCtrls();
        // The event log tells whether a recording asked for came while live or in a replay.
        if (auto* lum = dynamic_cast<CTskLumaro*>(m_task); lum && lum->m_md)
            lum->m_md->EventLogLine(Oru::Format("FileRDR: m_online: %d", m_online));
        break;
    case ORUMSG_CAPTURE: OnCapture(); break;
    case ORUMSG_DATA_DIR:
        // Load opens where the logger records.
        if (payload) {
            m_dir = RecordingsFolder(*static_cast<std::string*>(payload));
            m_rootA = m_dir;
        }
        break;
    case ORUMSG_DATA_DIR2: UpdateCtrls(); break;
    case ORUMSG_CAPTURE_SIZE:
        if (payload) {
            const auto* r = static_cast<CRect*>(payload);
            SetCaptureResolution(r->right - r->left, r->bottom - r->top);
        }
        break;
    case ORUMSG_CAPTURE_NAME:
        if (payload)
            m_capFormat = *static_cast<std::string*>(payload);
        break;
    case ORUMSG_VIDEO_FORMAT:
        if (payload)
            SetVideoFormat(*static_cast<std::string*>(payload));
        break;
    case ORUMSG_CAPTURE_TO_FILE:
        if (payload)
            OnCaptureToFile(*static_cast<std::string*>(payload));
        break;
    default: break;
    }
}

void CToFileRdr::BroadcastStatus(int id)
{
    InfoMsg(id, &m_playInf);
}

void CToFileRdr::SetStatus(const char* fmt, const std::string& arg)
{
    char text[1024];
    std::snprintf(text, sizeof text, fmt, arg.c_str());
    m_playInf.m_status = text;
    // A new status replaces the reason shown.
    if (m_playInf.m_flag == CPlayInf::kFileFault)
        m_playInf.m_flag = CPlayInf::kFileReady;
}

void CToFileRdr::ShowFault(const std::string& why)
{
    m_playInf.m_status = why;
    m_playInf.m_flag = CPlayInf::kFileFault;
    BroadcastStatus(ORUMSG_PLAY_STATUS);
    RefreshLabels();
}

void CToFileRdr::SetState(int state)
{
    m_state = state;
    if (state >= 0 && state < kPlayerStates)
        m_ctrlStates[state].SetState();
    InfoMsg(ORUMSG_PLAYER_STATE, IntPayload(state));
}

void CToFileRdr::RefreshLabels()
{
    UpdateLabels();
}

// ---------------------------------------------------------------- loading

std::string CToFileRdr::LoadFolder() const
{
    // Before any file was loaded (or once its folder has gone) the dialog opens where recordings go, not in
    // whatever folder the program was started from.
    if (!m_dir.empty() && Sys::IsDir(m_dir))
        return m_dir;
    const std::string recordings = RecordingsFolder(Oru::dataDir);
    return Sys::IsDir(recordings) ? recordings : Oru::dataDir;
}

void CToFileRdr::OnLoad()
{
    std::vector<std::string> paths;
    const std::string start = Sys::WithSlash(LoadFolder()) + "*.ecd";
    // The dialog runs its own loop, in which the main loop never sees the click that opened it: the button's
    // tip would stay over the dialog.
    if (Oru::toolTip)
        Oru::toolTip->Hide();
    const bool chosen = Gui::OpenFilesDialog("Select Data File", start, paths,
                                             {{"Data Files (*.ecd)", "*.ecd"}, {"All Files (*.*)", "*.*"}}, this);
    LoadFiles(chosen ? paths : std::vector<std::string>{});
}

void CToFileRdr::LoadFiles(std::vector<std::string> paths)
{
    m_firstPolls = 0;
    m_sonarsChecked = 0;
    if (!paths.empty()) {
        StopReplay(true);
        ClearLoadedData();
        // A recording shown stopped (its file could not be made) is still waiting to go on: it ends too.
        if (m_recording || m_loggerLogging) {
            m_recording = 0;
            InfoMsg(ORUMSG_LOG, nullptr);
        }
        m_ldr.OnCancel();
        m_dir = Sys::FolderOf(paths.front());
        // Exact comparison of the whole path (upper case sorts before lower case, as file lists of
        // recordings are named), except that a recording numbered because its name was taken plays after
        // the one that took it.
        std::sort(paths.begin(), paths.end(), LogFileBefore);
        std::string chosen = paths.front();
        m_files = std::move(paths);
        const std::string first = m_files.front();
        m_files.erase(m_files.begin());
        DropEarlierPictures();
        m_earlierHeads.Stop();
        m_lookBack = true;
        LoadFile(first);
        RefreshLabels();
        if (m_task)
            m_task->m_replay = 1;
        InfoMsg(ORUMSG_REPLAY_LOADED, &chosen);
        BroadcastStatus(ORUMSG_REPLAY_RESTART);
    }
    BroadcastStatus(ORUMSG_REPLAY_PLAYING);
    InfoMsg(ORUMSG_REPLAY_STOPPED, IntPayload(1));
    m_clock.ResetRate();
}

bool CToFileRdr::LoadFile(const std::string& path)
{
    m_playInf.m_file = path;
    m_clock.Rewind();
    m_playInf.m_loaded = 1;
    m_firstTime = 0.0;
    m_lastTime = 0.0;
    m_playInf.m_play = 1;
    m_playInf.m_dataPos = 1;
    m_playInf.m_snsrPos = kSnsrCursorStart;
    m_fedThrough = 0;
    // Nothing plays until the first image is in: a file that cannot be read never shows as playing.
    m_playInf.m_flag = CPlayInf::kFileWaiting;
    m_endFault.clear();
    // The loader sets the models the file shows from its own thread: the live word is saved and
    // cleared before it starts, or its first ping extension would be lost or saved as live.
    // The next file of a queue finds the word holding the last file's models: the live one saved at
    // the first file is kept.
    if (m_task) {
        if (!m_liveModelsSaved) {
            m_savedModels = m_task->LumModels;
            m_liveModelsSaved = true;
        }
        m_task->LumModels = 0;
    }
    m_awaitedLoad = m_ldr.LoadFile(path) ? m_ldr.Started() : 0;
    BroadcastStatus(ORUMSG_PLAY_STATUS);
    if (!m_continuous)
        BroadcastStatus(ORUMSG_REPLAY_RESTART);
    if (m_task) {
        {
            // A new recording plays at its own gains until the operator sets one.
            CMutexLock hold(m_task->m_mainLock);
            m_task->m_ping.Aux8 = -1;
            m_task->m_ping.Aux9 = -1;
        }
        InfoMsg(ORUMSG_SONAR_MODEL, nullptr);
    }
    SetState(kPlayerPlaying);
    return true;
}

void CToFileRdr::LoadNextFile()
{
    if (!m_playInf.m_loaded)
        return;
    if (!m_files.empty()) {
        const std::string next = m_files.front();
        m_files.erase(m_files.begin());
        SetStatus("RDR: load next file in the list %s", m_playInf.m_file);
        KeepLastPictures();
        ClearLoadedData();
        LoadFile(next);
        Send();
    } else {
        StopReplay(false);
        const int n = static_cast<int>(GetSize());
        SetStatus("RDR: EOF file %s", m_playInf.m_file);
        // The clock shows the last record before it ends the file; only a file ended some other way
        // (the loader's last records arriving late) still needs it sent.
        if (Rec() != n)
            AdvanceTo(n);
        m_playInf.m_dataPos = n;
        InfoMsg(ORUMSG_REPLAY_NEXT_FILE, &m_playInf);
        if (m_video) {
            m_video = 0;
            OnAvi();
        }
        SetState(kPlayerStopped);
        if (!m_endFault.empty())
            ShowFault(
                Oru::Format("\"%s\" ended early: %s", Sys::FileName(m_playInf.m_file).c_str(), m_endFault.c_str()));
    }
    RefreshLabels();
}

void CToFileRdr::ClearLoadedData()
{
    // The end of a load left behind is no longer awaited, and says nothing of what comes next.
    m_awaitedLoad = 0;
    FlushPreBuffer();
    m_loadEnd = SLoadEnd{};
    m_endFault.clear();
    if (m_playInf.m_flag == CPlayInf::kFileFault) {
        m_playInf.m_flag = CPlayInf::kFileReady;
        BroadcastStatus(ORUMSG_PLAY_STATUS);
    }
    if (!m_imgs.empty()) {
        auto thread = std::make_unique<CThread>();
        auto doomed = std::make_shared<std::vector<CTgtImg*>>(std::move(m_imgs));
        m_imgs.clear();
        m_imgTimes.clear();
        // Freeing a large file's images takes long: done beside the main loop, which goes on.
        if (!thread->Start("DeleteLoadedData", ThreadPriority::Normal, [doomed] {
                for (CTgtImg* img : *doomed)
                    delete img;
            })) {
            for (CTgtImg* img : *doomed)
                delete img;
        }
        m_deleters.push_back(std::move(thread));
    }
    for (CSnsrInf* s : m_snsrs)
        delete s;
    m_snsrs.clear();
    m_snsrTimes.clear();
    m_playInf.m_count = 0.0;
}

// ---------------------------------------------------------------- the loader's side

void CToFileRdr::LdrResetCounters()
{
    m_playInf.m_snsrPos = 0;
    m_playInf.m_dataPos = 0;
    m_playInf.m_count = 0.0;
}

bool CToFileRdr::LdrTakeSnsr(CSnsrInf* rec)
{
    CMutexLock hold(m_preLock);
    m_preSnsrs.push_back(rec);
    return true;
}

bool CToFileRdr::LdrTakeImage(CTgtImg* img)
{
    CMutexLock hold(m_preLock);
    m_preImgs.push_back(img);
    return true;
}

// ---------------------------------------------------------------- transport

void CToFileRdr::StopReplay(bool rewind)
{
    if (rewind)
        m_playInf.m_dataPos = 1;
    if (!m_playInf.m_loaded)
        return;
    SetStatus("Stop Replay of file %s", m_playInf.m_file);
    m_clock.m_rateStart = 0.0;
    m_clock.Rewind();
    m_playInf.m_play = 0;
    m_firstTime = 0.0;
    m_lastTime = 0.0;
    BroadcastStatus(ORUMSG_PLAY_STATUS);
    if (!m_continuous)
        BroadcastStatus(ORUMSG_REPLAY_RESTART);
    SetState(kPlayerStopped);
}

void CToFileRdr::OnPlay()
{
    if (m_task)
        m_task->m_replay = 1;
    const int n = static_cast<int>(GetSize());
    // A load whose worker has not begun yet is under way too: a second one would feed the same lists.
    // One whose end has come is over, even while its worker is still leaving.
    const bool loading = m_awaitedLoad != 0;
    if (n == 0 && !loading) {
        // Only a play loads the file the settings name: a pause with nothing loaded stays a pause.
        if (m_playInf.m_play && !m_playInf.m_file.empty() && m_playInf.m_file != "No File") {
            SetStatus("RDR: OnPlay(): %s", m_playInf.m_file);
            LoadFile(m_playInf.m_file);
            BroadcastStatus(ORUMSG_REPLAY_RESTART);
        } else {
            SetStatus("RDR: OnPlay(): else 1 %s", m_playInf.m_file);
        }
    } else if (Rec() >= n) {
        // Play at the end starts the file again and shows its first record with its first sensor
        // record at once, as a repeat does: the clock only ever moves on from the record on show.
        m_playInf.m_dataPos = 1;
        m_playInf.m_snsrPos = kSnsrCursorStart;
        m_clock.Rewind();
        SetStatus("RDR: OnPlay(): End of file %s", m_playInf.m_file);
        BroadcastStatus(ORUMSG_PLAY_STATUS);
        if (n > 0)
            Send();
    } else {
        SetStatus("RDR: OnPlay(): else 1 %s", m_playInf.m_file);
    }
    BroadcastStatus(ORUMSG_PLAY_STATUS);
    RefreshLabels();
    SetState(m_playInf.m_play ? kPlayerPlaying : kPlayerStopped);
    BroadcastStatus(ORUMSG_REPLAY_PLAYING);
}

void CToFileRdr::OnStop()
{
    InfoMsg(ORUMSG_REPLAY_STOP, nullptr);
    StopReplay(true);
    InfoMsg(ORUMSG_REPLAY_STOPPED, IntPayload(1));
    m_clock.ResetRate();
    m_sonarsChecked = 0;
    RefreshLabels();
}

void CToFileRdr::OnRev()
{
    if (GetSize() == 0)
        return;
    m_playInf.m_dataPos = std::max(Rec() - 1, 1);
    m_clock.Rewind();
    Send();
    RefreshLabels();
}

void CToFileRdr::OnFwd()
{
    const int n = static_cast<int>(GetSize());
    if (n == 0)
        return;
    m_playInf.m_dataPos = std::min(Rec() + 1, n);
    m_clock.Rewind();
    Send();
    RefreshLabels();
}

void CToFileRdr::OnRecordChange()
{
    const int n = static_cast<int>(GetSize());
    if (Rec() >= n)
        m_playInf.m_dataPos = n;
    Send();
}

// The change rebuilds pages and tells every window: a box up meanwhile may belong to one of them, whose handler
// goes on with it after the answer, so the change waits for the last box to close and then takes the state
// asked for last.
void CToFileRdr::OnOnline()
{
    if (!Gui::ModalLoopUp()) {
        SwitchOnline();
        return;
    }
    if (std::exchange(m_onlineWaits, true))
        return;
    Gui::PostWhenNoModalLoop([this, alive = std::weak_ptr<char>(m_alive)] {
        // A close that ended the box comes first: nothing changes under windows being torn down.
        if (alive.expired() || !std::exchange(m_onlineWaits, false) || Oru::oruClosing)
            return;
        SwitchOnline();
        COruWnd::UpdateAllWnds();
    });
}

void CToFileRdr::SwitchOnline()
{
    m_onlineWaits = false;
    m_firstPolls = 0;
    m_ldr.OnCancel();
    if (m_task && m_online) {
        m_task->m_replay = 0;
        if ((m_state == kPlayerStopped || m_state == kPlayerPlaying) && m_task->LumModels != m_savedModels) {
            m_task->LumModels = m_savedModels;
            InfoMsg(ORUMSG_SONAR_MODEL, nullptr);
        }
        // Live again: the word is the live one's until the next replay saves it.
        m_liveModelsSaved = false;
    }
    if (m_playInf.m_play) {
        StopReplay(true);
        m_playInf.m_loaded = 0;
    }
    ClearLoadedData();
    if (!m_online) {
        m_recording = 0;
        OnRec();
        SetState(kPlayerOffline);
    } else {
        COruPtr* pos = CTask::s_tasks.GetHeadPos();
        while (CTskInf* inf = CTask::NextTask(pos)) {
            auto* lum = dynamic_cast<CTskLumaro*>(inf->Owner());
            if (!lum)
                continue;
            if (!lum->IdDone)
                lum->NPings = std::min(CTask::GetLumCount(), kMaxSonars);
            else
                lum->IdDone = 0;
            lum->OnNPings();
            m_online = lum->ValidateSonarID() ? 1 : 0;
        }
        SetState(kPlayerOnline);
    }
    const auto online = COruWnd::IntPayload(m_online);
    InfoMsg(ORUMSG_ONLINE, online);
    InfoMsg(ORUMSG_COMMS_ENABLE, online);
    BroadcastStatus(ORUMSG_REPLAY_PLAYING);
    RefreshLabels();
}

void CToFileRdr::OnPoll(double)
{
    WatchHeads();
    // An automatic start the logger refused is said as a refused Record click is, and the Record
    // button shows no recording.
    if (std::exchange(m_autoLogAsked, false) && !m_loggerLogging) {
        m_recording = 0;
        // Nobody clicked: the operator may learn of it only later, so it goes where it lasts as well.
        Oru::Lasting(AppAlarm::kLogRefused, 1,
                     "Automatic recording could not be started" +
                         (m_logRefusal.empty() ? std::string() : ": " + m_logRefusal));
        ReportLogRefused();
    }
    if (!m_firstPolls)
        return;
    if (!Oru::userLog.empty()) {
        m_firstPolls = 0;
        StopReplay(true);
        m_dir = Sys::FolderOf(Oru::userLog);
        LoadFile(Oru::userLog);
        RefreshLabels();
    }
    auto* lum = dynamic_cast<CTskLumaro*>(m_task);
    // The automatic start waits for a box to be answered, as a change asked for by a control does.
    if (m_firstPolls && Oru::oruAutoOnline && Oru::oruOnline && lum && CTskLumaro::GetLumCountForMode() > 0 &&
        !Gui::ModalLoopUp()) {
        if (m_countdown > 0) {
            --m_countdown;
            return;
        }
        m_online = 1;
        OnOnline();
        COruWnd::UpdateAllWnds();
        m_firstPolls = 0;
    }
}

void CToFileRdr::OnRec()
{
    const int wanted = m_recording;
    m_logRequest = wanted;
    InfoMsg(ORUMSG_LOG, IntPayload(wanted));
    m_logRequest = kNoLogRequest;
    if (m_recording != wanted)
        ReportLogRefused();
}

void CToFileRdr::ShowRecordStopped(const CLogInf& inf)
{
    const bool running = inf.m_logging && !inf.m_closePending;
    const bool stopped = running && inf.m_mainStatus == CToLogger::DEST_FAILED;
    if (stopped == m_recordStopped)
        return;
    m_recordStopped = stopped;
    // A stop or a start of the operator's own is shown by the request itself.
    if (!running)
        return;
    m_recording = stopped ? 0 : 1;
    RedrawWnd();
}

void CToFileRdr::ReportLogRefused()
{
    // The logger knows which folder it records into and what it found there; its status says why it refused.
    const std::string reason = m_logRefusal.empty() ? std::string() : "\n" + m_logRefusal;
    Oru::MsgBox(kMsgBarFlags, "Logging could not be started. %s", reason.c_str());
    BroadcastStatus(ORUMSG_REPLAY_REC);
}

void CToFileRdr::QueryForPlaybackSettings()
{
    const int n = m_ldr.m_maxSlot.load();
    if (n == 0)
        return;
    if (n > kMaxSonars) {
        Oru::MsgBox(kMsgBarFlags,
                    "This file was recorded with %d sonars,\nand cannot be replayed with this\nversion of the "
                    "Lumaro software.",
                    n);
    } else if (m_task) {
        bool update = m_task->NPings == 0;
        if (!update)
            update = Oru::MsgBox(kYesNoFlags,
                                 "This file was recorded with %d sonar%s.\nUpdate the current settings to match?", n,
                                 n > 1 ? "s" : "") == MB_ANSWER_YES;
        if (update) {
            m_task->NPings = n;
            BindRecordedHeads(*m_task);
            InfoMsg(ORUMSG_SONARS_CHANGED, nullptr);
        }
    }
    m_ignoreTrigger = 1;
    m_sonarsChecked = 1;
}

// Settings of fewer sonars than the file bound no transducers to the slots the file adds, whose fans
// would all lie at the reference point. Each such slot takes the arrays of the head that recorded it,
// found in the vehicle by the head's id and array rows as its images carry them: its fan lies where
// that head is mounted, where the live view drew it.
void CToFileRdr::BindRecordedHeads(CTask& task)
{
    CVehicle* vehicle = task.GetVehicle();
    if (!vehicle)
        return;
    CList_Ptr<CNode> arrays;
    vehicle->crp.EnumerateList(ND_ARR, arrays);
    const auto keyOf = [&arrays](int sonarId, int row) {
        for (COruPtr* p = arrays.GetHeadPos(); p; p = p->next) {
            const auto* n = static_cast<const CNode*>(p->data);
            if (CTskPing::NodeSonarId(n) == sonarId && CTskPing::NodeArrayIndex(n) == row)
                return n->key;
        }
        return std::string();
    };
    for (int k = 1; k <= std::min(task.NPings, static_cast<int32_t>(kMaxSonars)); ++k) {
        CTskPing& slot = *task.Slot(k);
        if (slot.Rx1Node())
            continue;
        const auto img =
            std::find_if(m_imgs.begin(), m_imgs.end(), [k](const CTgtImg* i) { return i->m_tgtRec.m_slot == k; });
        if (img == m_imgs.end())
            continue;
        const CPing& ping = *(*img)->Ping();
        slot.key[CTskPing::RX1] = keyOf(ping.RX1_ID, ping.Rx1);
        slot.key[CTskPing::TX1] = keyOf(ping.TX1_ID, ping.Tx1);
    }
    task.BindSlots();
}

// ---------------------------------------------------------------- the clock and the hand-over

void CToFileRdr::FlushPreBuffer()
{
    {
        CMutexLock hold(m_preLock);
        for (CTgtImg* img : m_preImgs) {
            if (m_imgs.empty())
                m_firstTime = ImgTime(img);
            m_lastTime = ImgTime(img);
            m_imgs.push_back(img);
            m_imgTimes.push_back(ImgTime(img));
        }
        m_preImgs.clear();
        for (CSnsrInf* s : m_preSnsrs) {
            m_snsrs.push_back(s);
            m_snsrTimes.push_back(s->time);
        }
        m_preSnsrs.clear();
        if (m_preEnd.load)
            m_loadEnd = std::exchange(m_preEnd, SLoadEnd{});
    }
    m_playInf.m_count = static_cast<double>(m_imgs.size());
    m_maxRec = std::max(1.0, static_cast<double>(m_imgs.size()));
}

void CToFileRdr::LdrEnded(uint64_t load, bool cancelled, const std::string& fault)
{
    CMutexLock hold(m_preLock);
    m_preEnd = SLoadEnd{load, cancelled, fault};
}

void CToFileRdr::FollowLoad()
{
    if (m_playInf.m_flag == CPlayInf::kFileWaiting && !m_imgs.empty()) {
        m_playInf.m_flag = CPlayInf::kFileReady;
        BroadcastStatus(ORUMSG_PLAY_STATUS);
    }
    if (!m_awaitedLoad || m_loadEnd.load != m_awaitedLoad)
        return;
    const SLoadEnd end = std::exchange(m_loadEnd, SLoadEnd{});
    m_awaitedLoad = 0;
    if (!m_imgs.empty()) {
        // What was read plays on; why it stopped early is said at its end.
        if (!end.cancelled)
            m_endFault = end.fault;
        LookBackIfHeadsAreAway();
        return;
    }
    std::string why = end.fault;
    if (why.empty())
        why = Oru::Format("Reader: File = %s, cause = %s", m_playInf.m_file.c_str(),
                          end.cancelled ? "loading cancelled" : "no images to replay");
    // One unplayable file in a queue does not end the replay of the rest: the operator is told which
    // file was passed over and why, and the next one plays. A cancel is the operator's own stop.
    if (!end.cancelled && !m_files.empty()) {
        Oru::Console(0, "RDR: %s cannot be played, the next file in the list plays: %s", m_playInf.m_file.c_str(),
                     why.c_str());
        LoadNextFile();
        return;
    }
    StopReplay(true);
    ShowFault(why);
}

void CToFileRdr::OnTrigger(double, double dt)
{
    FlushPreBuffer();
    FollowLoad();
    TakeEarlierPictures();
    OutputDataToSharedFile();
    const int n = static_cast<int>(GetSize());
    if (n == 0)
        return;
    if (m_ignoreTrigger) {
        m_ignoreTrigger = 0;
        return;
    }
    if (!m_playInf.m_play) {
        if (!m_online && m_playInf.m_loaded && m_task)
            FollowPausedSettings(*m_task);
        return;
    }
    const bool loading = m_awaitedLoad != 0;
    // The file's number of sonars is known once the loader has read it all: a file whose first
    // images are all of one head (filed as the heads completed them) would otherwise be asked
    // about as a one-sonar file. More sonars than the task's are known at once. A head the recording
    // lost before the file counts too, once the files before it have been read.
    const int fileSonars = std::max(m_ldr.m_maxSlot.load(), m_task ? EarlierHeads(m_task->TaskID) : 0);
    const bool headsKnown = !loading && !m_earlierHeads.Pending();
    if (m_task && !m_sonarsChecked && fileSonars != m_task->NPings && (headsKnown || fileSonars > m_task->NPings)) {
        QueryForPlaybackSettings();
        return;
    }
    // With the task's "Replay All Frames" each trigger shows the next record however long the pass took
    // (the clock's speed 0): a machine that cannot keep pace passes over no image.
    const int speed = m_task && m_task->m_bReplayAllFrames ? 0 : m_playInf.m_speed.Get();
    const auto step = m_clock.Step(Rec(), m_imgTimes, dt, speed, m_video != 0, m_playInf.m_repeat != 0, loading);
    m_fps = m_clock.m_fps;
    switch (step.act) {
    case CReplayClock::EAct::kRunOn: RefreshLabels(); break;
    case CReplayClock::EAct::kAdvance:
        AdvanceTo(step.rec);
        RefreshLabels();
        break;
    case CReplayClock::EAct::kLoadNext:
        SetStatus("RDR: Auto start next file %s", m_playInf.m_file);
        LoadNextFile();
        break;
    case CReplayClock::EAct::kRestart:
        m_playInf.m_dataPos = 1;
        m_playInf.m_snsrPos = kSnsrCursorStart;
        m_clock.Rewind();
        Send();
        BroadcastStatus(ORUMSG_PLAY_STATUS);
        break;
    default: break;
    }
}

// A paused replay follows the gain and display settings the operator changes: each slot's picture is
// drawn again, once, with the task's gain overrides and gain assist. A negative override is none.
void CToFileRdr::FollowPausedSettings(CTask& task)
{
    int16_t percentOverride, dbOverride;
    int32_t gainAssist;
    {
        CMutexLock hold(task.m_mainLock);
        percentOverride = task.m_ping.Aux8;
        dbOverride = task.m_ping.Aux9;
        gainAssist = task.m_ping.GainAssist;
    }
    for (int k = 1; k <= std::min(task.NPings, static_cast<int32_t>(CTask::kSlots)); ++k) {
        CTgtImg* img = task.Slot(k) ? task.Slot(k)->m_pCurImg : nullptr;
        if (!img)
            continue;
        CPing& shown = *img->Ping();
        bool changed = false;
        auto follow = [&changed](auto& field, auto value) {
            if (field != value) {
                field = value;
                changed = true;
            }
        };
        if (percentOverride >= 0)
            follow(shown.Aux8, percentOverride);
        if (dbOverride >= 0)
            follow(shown.Aux9, dbOverride);
        follow(shown.GainAssist, gainAssist);
        if (!changed)
            continue;
        img->CreateImg(task.m_colTbl, task.ImgQual, task.ZPal, task.Z0, task.Z1, true);
        DataMsg(ORUMSG_IMAGE, img);
    }
}

// The task's replay gain override of its gain mode goes into the image, which is drawn compensated to
// it (Aux8 percent, Aux9 dB; negative: none).
void CToFileRdr::TakeGainOverride(const CPing& live, CPing& rec)
{
    switch (live.GainMode) {
    case PingGain::kLinear:
    case PingGain::kPercent: rec.Aux8 = live.Aux8; break;
    case PingGain::kDb: rec.Aux9 = live.Aux9; break;
    default: break;
    }
    rec.GainAssist = live.GainAssist;
}

// The task shows the range and gain the image was recorded with, as the sonar had them live, unless the
// operator set a gain of their own while replaying (the task's override): then the task keeps it and
// the image is drawn at it. The image takes the task's gain assist as well.
void CToFileRdr::TakeRecordedSettings(CTask& task, CTgtImg& img)
{
    CMutexLock hold(task.m_mainLock);
    CPing& live = task.m_ping;
    CPing& rec = *img.Ping();
    live.EndRngM = static_cast<float>(std::clamp(rec.GetImgRLM(1) * img.m_nEndRng, CTask::s_minRng, CTask::s_maxRng));
    live.MainGain = rec.MainGain;
    switch (live.GainMode) {
    case PingGain::kLinear:
    case PingGain::kPercent:
        if (live.Aux8 < 0)
            live.PercentGain = rec.PercentGain;
        break;
    case PingGain::kDb:
        if (live.Aux9 < 0)
            live.bfGain = rec.bfGain;
        break;
    default: break;
    }
    TakeGainOverride(live, rec);
}

void CToFileRdr::FeedImage(CTgtImg* img, bool fullSend)
{
    COruPtr* pos = CTask::s_tasks.GetHeadPos();
    while (CTskInf* inf = CTask::NextTask(pos)) {
        CTask* task = inf->Owner();
        if (!task || task->TaskID != img->m_tgtRec.m_taskId)
            continue;
        if (fullSend) {
            m_task = task;
            TakeRecordedSettings(*task, *img);
        } else {
            CMutexLock hold(task->m_mainLock);
            TakeGainOverride(task->m_ping, *img->Ping());
        }
        // A task that drops image data clears the record it is given, and one that hands back its
        // post-processed picture writes it there. The loaded record must keep its pixels for the
        // tasks after this one, the next pass and a change of those settings, so such a task gets a
        // pooled copy, as each task gets a record of its own live.
        CTgtImg* fed = img;
        if (!task->GetImgData || task->UsePP) {
            fed = CTgtImg::GetImg();
            *fed = *img;
        }
        task->AddImgToTsk(fed, task->Slot(fed->m_tgtRec.m_slot));
        task->Digitise(fed);
        DataMsg(ORUMSG_IMAGE, fed);
        Oru::Status(kStRecord + static_cast<uint32_t>(task->TaskID), 1, "%s: Imaging Record PID:%d",
                    task->COruWnd::m_name.c_str(), static_cast<int>(fed->m_tgtRec.m_slot));
        if (fullSend && m_video && m_recorder)
            VideoFrame(*task, *fed);
        if (fed != img)
            CTgtImg::DelImg(fed);
    }
}

namespace {

// fn on the slot of head slot in every task of task id taskId, while fn returns true: whether it always did.
template <class F> bool EveryHeadSlot(int taskId, int slot, F&& fn)
{
    COruPtr* pos = CTask::s_tasks.GetHeadPos();
    while (CTskInf* inf = CTask::NextTask(pos)) {
        CTask* task = inf->Owner();
        if (!task || task->TaskID != taskId)
            continue;
        if (CTskPing* ping = task->Slot(slot); ping && !fn(*ping))
            return false;
    }
    return true;
}

} // namespace

bool CToFileRdr::Shown(const CTgtImg& img)
{
    return EveryHeadSlot(img.m_tgtRec.m_taskId, img.m_tgtRec.m_slot, [&](const CTskPing& ping) {
        return ping.m_pCurImg && ping.m_pCurImg->m_tgtRec.m_tm == img.m_tgtRec.m_tm;
    });
}

void CToFileRdr::ForgetLaterPicture(int taskId, int slot, double tm)
{
    EveryHeadSlot(taskId, slot, [&](CTskPing& ping) {
        if (ping.m_pCurImg && ping.m_pCurImg->m_tgtRec.m_tm >= tm)
            ping.ClearCurrentImg();
        return true;
    });
}

void CToFileRdr::FeedEachHeadsLatest(int from, int rec)
{
    const int n = static_cast<int>(GetSize());
    if (rec < 1 || rec > n || from < 1)
        return;
    const int taskId = m_imgs[static_cast<size_t>(rec - 1)]->m_tgtRec.m_taskId;
    const int heads = std::max({1, m_ldr.m_maxSlot.load(), EarlierHeads(taskId)});
    std::set<std::pair<int, int>> found; // task id and head (ping slot)
    int foundOfTask = 0;
    std::vector<CTgtImg*> latest; // newest first
    for (int k = rec; k >= 1 && foundOfTask < heads; --k) {
        CTgtImg* img = m_imgs[static_cast<size_t>(k - 1)];
        if (!found.insert({img->m_tgtRec.m_taskId, img->m_tgtRec.m_slot}).second)
            continue;
        foundOfTask += img->m_tgtRec.m_taskId == taskId;
        if (k < from)
            latest.push_back(img);
    }
    if (foundOfTask < heads) {
        const double tm = m_imgs[static_cast<size_t>(rec - 1)]->m_tgtRec.m_tm;
        for (int slot = 1; slot <= heads; ++slot)
            if (!found.count({taskId, slot}))
                ForgetLaterPicture(taskId, slot, tm);
    }
    // In file order, so the tasks see time run forward as they would have.
    for (auto it = latest.rbegin(); it != latest.rend(); ++it)
        if (!Shown(**it))
            FeedImage(*it, false);
}

void CToFileRdr::Send()
{
    const int r = Rec();
    const int n = static_cast<int>(GetSize());
    const int jump = std::abs(r - m_clock.m_prevRec);
    if (jump > 1 && m_playInf.m_file == m_lastFile)
        InfoMsg(ORUMSG_REPLAY_SEND, IntPayload(jump));
    if (r >= 1 && r <= n) {
        if (r != m_fedThrough + 1)
            FeedEachHeadsLatest(r, r);
        ShowEarlierPictures();
        m_fedThrough = r;
        CTgtImg* img = m_imgs[static_cast<size_t>(r - 1)];
        EvaluateTimeContinuous(img);
        CTm80 tm;
        tm.m_tm = ImgTime(img);
        m_txTime = tm.Format("Tx Time (UTC): %#c");
        FeedImage(img, true);
        SnsrSend();
        DataMsg(ORUMSG_CAPTURE_FRAME, nullptr);
    }
    m_clock.m_prevRec = Rec();
}

void CToFileRdr::AdvanceTo(int rec)
{
    const int n = static_cast<int>(GetSize());
    const auto [first, end] = SkippedFeed(Rec(), rec, m_ldr.m_maxSlot.load());
    // Heads whose latest image lies before the skipped records get it first, so time runs forward.
    if (rec != m_fedThrough + 1)
        FeedEachHeadsLatest(first, rec);
    for (int k = first; k < end; ++k) {
        if (k >= 1 && k <= n)
            FeedImage(m_imgs[static_cast<size_t>(k - 1)], false);
    }
    m_fedThrough = std::clamp(rec - 1, 0, n);
    m_playInf.m_dataPos = rec;
    Send();
}

void CToFileRdr::LookBackIfHeadsAreAway()
{
    if (!std::exchange(m_lookBack, false) || m_imgs.empty())
        return;
    // When the file's heads all come within the time a head counts as lost, nothing before it can show.
    const double firstTime = m_imgTimes.front();
    std::map<std::pair<int, int>, double> firstOf; // task id and head: the time of its first image
    for (const CTgtImg* img : m_imgs)
        firstOf.emplace(std::make_pair(int(img->m_tgtRec.m_taskId), int(img->m_tgtRec.m_slot)), ImgTime(img));
    std::map<int, int> tasks; // task id: its heads in the file
    bool late = false;
    for (const auto& [key, tm] : firstOf) {
        ++tasks[key.first];
        late = late || tm - firstTime > CTskWnd::kReplayLostAfter;
    }
    const int heads = m_task ? std::max<int>(m_task->NPings, 1) : 1;
    const bool missing = std::any_of(tasks.begin(), tasks.end(), [&](const auto& t) { return t.second < heads; });
    if (late || missing)
        m_earlierHeads.Start(m_playInf.m_file, firstTime, heads);
}

void CToFileRdr::TakeEarlierPictures()
{
    std::vector<CTgtImg*> found;
    if (!m_earlierHeads.Take(found))
        return;
    DropEarlierPictures();
    m_earlier = std::move(found);
    // The picture of the record on show is told again after them, not fed again (a post-processing task
    // would blend it twice): the fans are held against its time.
    const int r = Rec();
    if (r < 1 || r > static_cast<int>(GetSize()) || !ShowEarlierPictures())
        return;
    const CTgtRec& onShow = m_imgs[static_cast<size_t>(r - 1)]->m_tgtRec;
    EveryHeadSlot(onShow.m_taskId, onShow.m_slot, [](CTskPing& ping) {
        if (ping.m_pCurImg)
            DataMsg(ORUMSG_IMAGE, ping.m_pCurImg);
        return true;
    });
}

bool CToFileRdr::ShowEarlierPictures()
{
    bool shown = false;
    for (CTgtImg* img : m_earlier) {
        const bool none = EveryHeadSlot(img->m_tgtRec.m_taskId, img->m_tgtRec.m_slot,
                                        [](const CTskPing& ping) { return ping.m_pCurImg == nullptr; });
        if (none) {
            FeedImage(img, false);
            shown = true;
        }
    }
    return shown;
}

int CToFileRdr::EarlierHeads(int taskId) const
{
    int heads = 0;
    for (const CTgtImg* img : m_earlier)
        if (img->m_tgtRec.m_taskId == taskId)
            heads = std::max<int>(heads, img->m_tgtRec.m_slot);
    return heads;
}

void CToFileRdr::KeepLastPictures()
{
    // A look back still under way was for the file that ends: the file itself now tells what came before.
    m_earlierHeads.Stop();
    std::map<std::pair<int, int>, CTgtImg*> last;
    for (CTgtImg* img : m_earlier)
        last[{img->m_tgtRec.m_taskId, img->m_tgtRec.m_slot}] = img;
    std::set<std::pair<int, int>> inFile;
    for (auto it = m_imgs.rbegin(); it != m_imgs.rend(); ++it) {
        const std::pair<int, int> key{(*it)->m_tgtRec.m_taskId, (*it)->m_tgtRec.m_slot};
        if (!inFile.insert(key).second)
            continue;
        CTgtImg*& kept = last[key];
        if (kept)
            CTgtImg::DelImg(kept);
        kept = CTgtImg::GetImg();
        *kept = **it;
    }
    m_earlier.clear();
    for (auto& [key, img] : last)
        m_earlier.push_back(img);
}

void CToFileRdr::DropEarlierPictures()
{
    for (CTgtImg*& img : m_earlier)
        CTgtImg::DelImg(img);
    m_earlier.clear();
}

void CToFileRdr::SnsrSend()
{
    if (m_snsrs.empty())
        return;
    const int r = Rec();
    const int n = static_cast<int>(GetSize());
    const double imgTime = (r >= 1 && r <= n) ? m_imgTimes[static_cast<size_t>(r - 1)] : 0.0;
    const int cursor = SnsrDue(m_snsrTimes, m_playInf.m_snsrPos.Get(), imgTime, [this](int k) {
        CSnsrInf* s = m_snsrs[static_cast<size_t>(k)];
        SnsrMsg(s->type, s);
    });
    m_playInf.m_snsrPos = cursor;
}

void CToFileRdr::EvaluateTimeContinuous(const CTgtImg* img)
{
    m_continuous = m_continuity.Take(img->m_tgtRec.m_slot, ImgTime(img)) ? 1 : 0;
    m_lastFile = m_playInf.m_file;
    if (!m_continuous)
        BroadcastStatus(ORUMSG_REPLAY_RESTART);
}

void CToFileRdr::OutputDataToSharedFile()
{
    if (!m_task || !m_task->m_share)
        return;
    std::string text, status;
    {
        // The detect-and-track side writes the list under this lock; the copies leave it at once.
        CMutexLock lock(m_task->m_shareLock);
        text = m_task->m_shareText;
        for (const std::string& s : m_task->m_shareList)
            status += " " + s;
    }
    ShareData_WriteString(text);
    if (!status.empty())
        ShareData_WriteStatus(status);
}
