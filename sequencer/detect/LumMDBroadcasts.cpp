// CLumMD's answers to the system's info broadcasts (one table of the messages it follows) and its once-a-second poll: automatic logging's end, the sonar links, the status sentence and the daily report's time.
#include "sequencer/detect/LumMD.h"

#include "sequencer/detect/LumMDPanelView.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <iterator>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/base/PlayInf.h"
#include "core/math/EUnits.h"
#include "platform/sys/Clock.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/LumStatus.h"

namespace {

// Polls a sonar's link counts as up after its status record was last found.
constexpr int kLinkLifePolls = 5;
// The logger's state of a file open for recording ("On" of its state texts).
constexpr int kLoggerOn = 1;

// What an info message carries, as its sender passes it.
enum class EPayload {
    None,  // nothing
    Value, // a small integer in the pointer itself
    Int,   // int*
    Text,  // std::string*
    Play,  // CPlayInf*: the replay tool's status record
    Log,   // CLogInf*: the data logger's status record
};

// The thread a message comes on. m_bSending belongs to the main thread: a message of another thread
// neither reads it nor is held back by it.
enum class EThread { Main, Any };

// A payload read as its kind; a pointer kind reaches its handler only when it is not null.
struct CInfoArg {
    void* p;
    int Value() const { return COruWnd::PayloadInt(p); }
    int Int() const { return *static_cast<const int*>(p); }
    const std::string& Text() const { return *static_cast<const std::string*>(p); }
    const CPlayInf& Play() const { return *static_cast<const CPlayInf*>(p); }
    const CLogInf& Log() const { return *static_cast<const CLogInf*>(p); }
};

// The latest time at or before now at which the local clock read h:m:s (now's local parts given), in
// Unix seconds; -1 when the calendar cannot say.
int64_t LatestTimeOfDay(const std::tm& nowParts, int64_t now, int h, int m, int s)
{
    for (int daysBack = 0; daysBack < 2; ++daysBack) {
        std::tm at = nowParts;
        at.tm_mday -= daysBack;
        at.tm_hour = h;
        at.tm_min = m;
        at.tm_sec = s;
        at.tm_isdst = -1;
        const std::time_t when = std::mktime(&at);
        if (when != std::time_t(-1) && when <= now)
            return when;
    }
    return -1;
}

} // namespace

// ---- the info messages ----

namespace {

// The daily reports of a status change, written as the replay reports are named.
void ReportOnStatusChange(CLumMD& md)
{
    md.m_bReplay = 1;
    md.UpdateDailyReportsOnStatusChange();
    md.m_bReplay = 0;
}

// The table of info messages with their handlers.
struct CInfoRoutes {
    using Handler = void (*)(CLumMD& md, CInfoArg arg);
    struct Route {
        int id;
        EPayload kind;
        EThread thread;
        Handler handler;
    };
    static const Route kRoutes[];
    static const Route* Find(int id);

    static void Online(CLumMD& md, CInfoArg arg);
    static void Log(CLumMD& md, CInfoArg arg);
    static void Freeze(CLumMD& md, CInfoArg arg);
    static void Closing(CLumMD& md, CInfoArg arg);
    static void AppStarted(CLumMD& md, CInfoArg arg);
    static void Units(CLumMD& md, CInfoArg arg);
    static void ReplayStop(CLumMD& md, CInfoArg arg);
    static void ReplayLoaded(CLumMD& md, CInfoArg arg);
    static void ReplaySend(CLumMD& md, CInfoArg arg);
    static void DataDir(CLumMD& md, CInfoArg arg);
    static void NextFile(CLumMD& md, CInfoArg arg);
    static void DataDir2(CLumMD& md, CInfoArg arg);
    static void LinkLost(CLumMD& md, CInfoArg arg);
    static void EventText(CLumMD& md, CInfoArg arg);
    static void LogFiles(CLumMD& md, CInfoArg arg);
    static void LogStatus(CLumMD& md, CInfoArg arg);
    static void PlayStatus(CLumMD& md, CInfoArg arg);
    static void ReplayRestart(CLumMD& md, CInfoArg arg);
    static void ReplayPlaying(CLumMD& md, CInfoArg arg);
    static void ReplayRec(CLumMD& md, CInfoArg arg);
    static void ReplayStopped(CLumMD& md, CInfoArg arg);
    static void ReplayStep(CLumMD& md, CInfoArg arg);
    static void PipeDrawn(CLumMD& md, CInfoArg arg);
};

} // namespace

// Every other id is ignored. Each row with what its sender passes.
const CInfoRoutes::Route CInfoRoutes::kRoutes[] = {
    {ORUMSG_ONLINE, EPayload::Value, EThread::Main, Online},                // 1: a live sonar
    {ORUMSG_LOG, EPayload::Value, EThread::Main, Log},                      // 0: recording stopped
    {ORUMSG_FREEZE, EPayload::Value, EThread::Main, Freeze},                // 1: the space key froze the picture
    {ORUMSG_CLOSING, EPayload::None, EThread::Main, Closing},               // null
    {ORUMSG_APP_STARTED, EPayload::None, EThread::Main, AppStarted},        // 0
    {ORUMSG_UNITS, EPayload::Value, EThread::Main, Units},                  // 1: imperial
    {ORUMSG_REPLAY_STOP, EPayload::None, EThread::Main, ReplayStop},        // null
    {ORUMSG_REPLAY_LOADED, EPayload::Text, EThread::Main, ReplayLoaded},    // "/home/op/LumaroData/Logs/a.ecd"
    {ORUMSG_REPLAY_SEND, EPayload::Value, EThread::Main, ReplaySend},       // 40: images jumped over
    {ORUMSG_DATA_DIR, EPayload::Text, EThread::Main, DataDir},              // "/home/op/LumaroData/"
    {ORUMSG_REPLAY_NEXT_FILE, EPayload::Play, EThread::Main, NextFile},     // status "Playing b.ecd"
    {ORUMSG_DATA_DIR2, EPayload::Text, EThread::Main, DataDir2},            // "" for no second folder
    {ORUMSG_LINK_LOST, EPayload::None, EThread::Any, LinkLost},             // 0, on the acquisition thread
    {ORUMSG_EVENT_TEXT, EPayload::Text, EThread::Main, EventText},          // "Diver seen at the stern"
    {ORUMSG_LOG_FILES, EPayload::None, EThread::Main, LogFiles},            // null: the logger took the name
    {ORUMSG_LOG_STATUS, EPayload::Log, EThread::Main, LogStatus},           // file "2026_06_01_120000", On, 0 records
    {ORUMSG_PLAY_STATUS, EPayload::Play, EThread::Main, PlayStatus},        // playing, image 120 of a.ecd
    {ORUMSG_REPLAY_RESTART, EPayload::Play, EThread::Main, ReplayRestart},  // status "Restarted a.ecd"
    {ORUMSG_REPLAY_PLAYING, EPayload::Play, EThread::Main, ReplayPlaying},  // playing a.ecd
    {ORUMSG_REPLAY_REC, EPayload::Play, EThread::Main, ReplayRec},          // status "Recording from replay"
    {ORUMSG_REPLAY_STOPPED, EPayload::Value, EThread::Main, ReplayStopped}, // 1
    {ORUMSG_REPLAY_STEP, EPayload::Value, EThread::Main, ReplayStep},       // 1: the replay's time jumped
    {ORUMSG_PIPE_DRAWN, EPayload::Int, EThread::Main, PipeDrawn},           // 1: the pipe view drew its gate
};

const CInfoRoutes::Route* CInfoRoutes::Find(int id)
{
    const Route* route =
        std::find_if(std::begin(kRoutes), std::end(kRoutes), [id](const Route& r) { return r.id == id; });
    return route == std::end(kRoutes) ? nullptr : route;
}

void CLumMD::OnInfoMsg(int id, void* payload)
{
    const CInfoRoutes::Route* route = CInfoRoutes::Find(id);
    if (!route)
        return;
    if (route->thread == EThread::Main && m_bSending)
        return;
    const bool pointer = route->kind != EPayload::None && route->kind != EPayload::Value;
    if (pointer && !payload)
        return;
    route->handler(*this, CInfoArg{payload});
}

void CInfoRoutes::Online(CLumMD& md, CInfoArg arg)
{
    const int online = arg.Value();
    md.m_dOnlineTime = md.m_dTime_MD;
    md.m_online = online;
    md.EventLog("RDR: m_online: %d", online);
    md.m_bReplay = 0;
    if (!md.MD_Enable)
        return;
    for (int n = 1; n <= md.SonarSlots(); ++n)
        if (const int id = md.m_pTask->SelectedId(n))
            md.EventLog("MD: ACQ:%s ID %d", Oru::OnOff(online == 1), id);
}

void CInfoRoutes::Log(CLumMD& md, CInfoArg arg)
{
    const int recording = arg.Value();
    md.m_logman = recording;
    // A recording the operator starts or stops ends automatic logging's countdown.
    if (md.m_iLogTimeLeft != 0) {
        md.m_iLogTimeLeft = 0;
        md.UpdateEWLabels();
    }
    if (md.MD_Enable)
        md.EventLog("MD: MANUAL %s", Oru::OnOff(recording != 0));
    if (md.m_bTidoraMode)
        md.EventLog("MD: EXT TIME: SYS//m_dTime_MD: %f//%f", md.PcTime() - Sys::kUnixTo1980, md.m_dTime_MD.load());
    md.EventLog("LUMMD: OnInfoMsg: ORUMSG_LOG m_logman: %d", recording);
    if (recording == 0)
        ReportOnStatusChange(md);
    md.m_bReplay = 0;
}

void CInfoRoutes::Freeze(CLumMD& md, CInfoArg arg)
{
    if (arg.Value() != 0)
        md.m_bReplay = 1;
}

void CInfoRoutes::Closing(CLumMD& md, CInfoArg)
{
    if (md.MD_Enable)
        md.EventLog("MD: APP:CLOSE\n");
    md.StopRezIdorTracking();
}

void CInfoRoutes::AppStarted(CLumMD& md, CInfoArg)
{
    if (md.MD_Enable)
        md.EventLog("MD: APP:START Lumaro %s", Oru::appVer.c_str());
}

void CInfoRoutes::Units(CLumMD& md, CInfoArg)
{
    md.m_sUnits = EUnits::Get(0);
    if (ILumMDPanelView* view = md.PanelView())
        view->OnQuickSetChanged();
    md.UpdateEWLabels();
}

void CInfoRoutes::ReplayStop(CLumMD& md, CInfoArg)
{
    md.Stop();
}

void CInfoRoutes::ReplayLoaded(CLumMD& md, CInfoArg arg)
{
    md.EventLog("RDR: OnLoad(): %s", arg.Text().c_str());
    md.m_bReplay = 1;
    md.CleanLists();
}

void CInfoRoutes::ReplaySend(CLumMD& md, CInfoArg arg)
{
    // A jump longer than a target lives leaves nothing the lists could continue.
    if (arg.Value() > md.m_iPersistFramesCtrl)
        md.CleanLists();
}

void CInfoRoutes::DataDir(CLumMD& md, CInfoArg arg)
{
    md.SetDataFolder(0, arg.Text());
}

void CInfoRoutes::NextFile(CLumMD& md, CInfoArg arg)
{
    md.EventLog("%s", arg.Play().m_status.c_str());
    md.SayFollowedTargetsEnd("the replay went on to its next file");
    md.CleanLists();
}

void CInfoRoutes::DataDir2(CLumMD& md, CInfoArg arg)
{
    md.SetDataFolder(1, arg.Text());
}

void CInfoRoutes::LinkLost(CLumMD& md, CInfoArg)
{
    md.EventLog("LOGGER: Lumaro link lost");
}

void CInfoRoutes::EventText(CLumMD& md, CInfoArg arg)
{
    if (md.MD_Enable)
        md.EventLog("%s", arg.Text().c_str());
}

void CInfoRoutes::LogFiles(CLumMD& md, CInfoArg)
{
    // The logger took the name handed over last: the next may go.
    md.m_logFilePending = false;
}

void CInfoRoutes::LogStatus(CLumMD& md, CInfoArg arg)
{
    const CLogInf& log = arg.Log();
    if (md.MD_Enable && log.m_mainStatus == kLoggerOn && log.m_dataRecs == 0)
        md.EventLog("MD: LOG:FILE %s", log.m_file.c_str());
}

void CInfoRoutes::PlayStatus(CLumMD& md, CInfoArg arg)
{
    const CPlayInf& play = arg.Play();
    md.UpdateSomePlayingRelatedVars(&play);
    md.m_iReplayFrame = play.m_dataPos.Get();
    md.EventLog("%s", play.m_status.c_str());
    if (!md.m_pTask)
        return;
    // The pipe view scales to the range of the image in play; it copies the value it is sent.
    float range = 0.0f;
    {
        CMutexLock hold(md.m_pTask->m_mainLock);
        range = md.m_pTask->m_ping.EndRngM;
    }
    md.InfoMsg(ORUMSG_PIPE_DATA, &range);
}

void CInfoRoutes::ReplayRestart(CLumMD& md, CInfoArg arg)
{
    const CPlayInf& play = arg.Play();
    md.EventLog("%s CleanLists()", play.m_status.c_str());
    md.CleanLists();
    md.UpdateSomePlayingRelatedVars(&play);
}

void CInfoRoutes::ReplayPlaying(CLumMD& md, CInfoArg arg)
{
    md.UpdateSomePlayingRelatedVars(&arg.Play());
}

void CInfoRoutes::ReplayRec(CLumMD& md, CInfoArg arg)
{
    md.EventLog("%s CleanLists()", arg.Play().m_status.c_str());
    ReportOnStatusChange(md);
    md.OnTidalFlowChange();
}

void CInfoRoutes::ReplayStopped(CLumMD& md, CInfoArg)
{
    // The next image clears the lists: what follows is another file or live sonar.
    md.m_bNewFile = true;
}

void CInfoRoutes::ReplayStep(CLumMD& md, CInfoArg arg)
{
    // Static targets were learnt before the replay's time jumped; they say nothing of the new place.
    if (arg.Value() != 0)
        md.ClearStaticTargetList();
}

void CInfoRoutes::PipeDrawn(CLumMD& md, CInfoArg arg)
{
    md.m_iLastPipeDrawn = arg.Int();
    md.OnBnEnableDrawPipeDetGate();
    // A gate drawn on the pipe view means the operator follows a pipe, whatever mode was chosen.
    md.MD_TrackingMode = CLumMD::kPipeTracking;
    md.OnTrackingModeChange();
}

void CLumMD::UpdateSomePlayingRelatedVars(const CPlayInf* info)
{
    if (!info)
        return;
    m_bReplay = info->m_play;
    if (!m_pTask)
        return;
    m_pTask->ReplayFile = info->m_file;
    // The task hears the player's status itself and may have taken this state already.
    if (m_pTask->LastPlayState == info->m_play)
        return;
    m_pTask->LastPlayState = info->m_play;
    m_pTask->OnButtonOverrideTidalFlowChange();
}

int CLumMD::SonarSlots() const
{
    return m_pTask ? std::clamp(int(m_pTask->NPings), 0, kSonars) : 0;
}

// ---- the poll ----

namespace {

void CountDownAutoLog(CLumMD& md)
{
    if (md.m_iLogTimeLeft <= 0)
        return;
    if (--md.m_iLogTimeLeft == 0) {
        // The engine's own stop: it does not hear it back as the operator's.
        md.m_bSending = 1;
        md.InfoMsg(ORUMSG_LOG, md.IntPayload(0));
        md.m_bSending = 0;
        md.EventLog("MD: LOG:AUTO OFF");
    }
    // The panels show the time left.
    md.UpdateEWLabels();
}

void PollSonarLinks(CLumMD& md)
{
    for (int n = 1; n <= md.SonarSlots(); ++n) {
        const int id = md.m_pTask->SelectedId(n);
        if (id <= 0 || id > UINT16_MAX)
            continue;
        int32_t& life = md.m_sonars[n - 1].m_nLinkLife;
        CLumStatusLock st(uint16_t(id), 0);
        if (!st) {
            // A status record stays once made: a link counts as ended when its record went.
            if (life > 0 && --life == 0)
                md.EventLog("MD: COM:OFF ID %d", id);
            continue;
        }
        const uint16_t version = st->BfVersion;
        md.m_linkStats.Take(*st);
        // Events are written with the list free: the sequencer never waits on a log line.
        st.Release();
        if (life == 0)
            md.EventLog("MD: COM:ON ID %d Ver %02x.%02x", id, version >> 8, version & 0xFF);
        life = kLinkLifePolls;
    }
}

// The daily reports, once, when their second lies after the previous poll's and not after t's. The second is
// looked for in the time since the previous poll, not at the poll's own second alone: a poll that came late
// still writes the day's report, and only once.
void ReportWhenDue(CLumMD& md, double t)
{
    const double unixTime = t + Sys::kUnixTo1980;
    if (!(std::fabs(unixTime) < 1e15))
        return;
    const int64_t now = int64_t(std::floor(unixTime));
    // The first poll, or one whose clock went back, looks at its own second only.
    const int64_t after = md.m_lastPollSecond > 0 && md.m_lastPollSecond <= now ? md.m_lastPollSecond : now - 1;
    md.m_lastPollSecond = now;
    std::tm local{};
    if (!Sys::LocalParts(std::time_t(now), local))
        return;
    const int64_t due = LatestTimeOfDay(local, now, md.m_iReportHour, md.m_iReportMinute, md.m_iReportSecond);
    if (due < 0 || due <= after || due == md.m_lastReportSecond)
        return;
    md.m_lastReportSecond = due;
    md.EventLog("MD: Write report at time: local.tm_hour %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    md.UpdateDailyReportsOnStatusChange();
}

} // namespace

void CLumMD::OnPoll(double t)
{
    CountDownAutoLog(*this);
    if (MD_Enable) {
        PollSonarLinks(*this);
        if (SharkMode())
            JSONHeartbeat("%s", "");
        CreateBasicOutputStatusMessage();
    }
    ReportWhenDue(*this, t);
}

void SLumMDOutputState::CLinkStats::Take(const CLumStatus& st)
{
    const uint16_t quality = st.LinkQuality;
    qualityMin = qualityCount == 0 ? quality : std::min(qualityMin, quality);
    qualityMax = std::max(qualityMax, quality);
    qualitySum += quality;
    ++qualityCount;
    for (int i = 0; i < 2; ++i) {
        const double speed = st.LinkSpeeds[i];
        if (!std::isfinite(speed))
            continue;
        speedMin[i] = speedCount[i] == 0 ? speed : std::min(speedMin[i], speed);
        speedMax[i] = std::max(speedMax[i], speed);
        speedSum[i] += speed;
        ++speedCount[i];
    }
    packets = st.LinkCount2;
    dropped = st.Dropped;
    resent = st.Resent;
    if (!(st.LinkFlags & CLumStatus::LINK_VDSL))
        type = "Ethernet";
    else
        type = st.LinkFlags & CLumStatus::LINK_NEGOTIATING ? "VDSL (Negotiating)" : "VDSL";
}

void CLumMD::InitLinkLogVars()
{
    m_linkStats = CLinkStats{};
}
