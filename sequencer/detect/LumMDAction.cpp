// CLumMD's action on a valid target: the replay paused or a recording started for a set time, and the stop of replay.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "core/base/EUtil.h"
#include "core/base/OruMsg.h"
#include "core/report/MsgBox.h"
#include "sequencer/targets/LumMDTrackerContext.h"

namespace {

// The choices of MD_Action; any other value does nothing.
enum EAction { kDoNothing = 0, kPausePlayer = 1, kStartLogging = 2 };

// Free space, in GB, at or below which a data folder takes no recording: the data logger's own limit.
constexpr double kLowDiskGB = 1.0;
constexpr int kMinLogSeconds = 1, kMaxLogSeconds = 3600;
// The message bar, held until the operator clicks it: recording around a target stays off until then.
constexpr int kLowDiskBar = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;

// One of the engine's own requests, which it must not take for someone else's.
void SendOwn(CLumMD& md, int id, int value)
{
    md.m_bSending = 1;
    md.InfoMsg(id, md.IntPayload(value));
    md.m_bSending = 0;
}

// MD_LogTime within the seconds a countdown can run.
int RecordingSeconds(const CLumMD& md)
{
    return std::clamp(md.MD_LogTime, kMinLogSeconds, kMaxLogSeconds);
}

// A low folder (which: 0 first, 1 second), said once a spell: in the event log and on the bar, with the room
// there is, until the folder has room again or the flags are reset. Said at every image, the bar came back
// after each click for as long as targets were seen.
void ReportLowDisk(CLumMD& md, int which, double freeGB, const std::string& folder)
{
    if (!md.m_lowDisk[which].Start())
        return;
    const std::string room = EUtil::FreeSpaceText(freeGB);
    md.EventLog("MD: ALM:SYSFAULT Disk Space Low (%s free) on %s", room.c_str(), folder.c_str());
    if (which == 0 && folder.empty())
        Oru::MsgBox(kLowDiskBar, "No folder to record into is set: recording around targets stopped.");
    else if (which == 0)
        Oru::MsgBox(kLowDiskBar, "Disk Space Low (%s free) on %s. Recording stopped.", room.c_str(), folder.c_str());
    else
        Oru::MsgBox(kLowDiskBar, "Disk Space Low (%s free) on %s: no second copy is kept.", room.c_str(),
                    folder.c_str());
}

// The replay tool takes the payload as its play state: 0 pauses it.
void PausePlayer(CLumMD& md)
{
    md.m_bReplay = 1;
    SendOwn(md, ORUMSG_FREEZE, 0);
}

// The first folder has room: recording starts unless automatic recording runs, whose time starts again.
void KeepRecording(CLumMD& md)
{
    if (md.m_iLogTimeLeft == 0) {
        SendOwn(md, ORUMSG_LOG, 1);
        md.EventLog("MD: LOG:AUTO ON");
    }
    // A further valid target restarts the full time.
    md.m_iLogTimeLeft = RecordingSeconds(md);
}

// The first folder is low or unset: recording stops, asked for by the engine itself.
void RefuseRecording(CLumMD& md, double freeGB, const std::string& folder)
{
    ReportLowDisk(md, 0, freeGB, folder);
    SendOwn(md, ORUMSG_LOG, 0);
    SendOwn(md, ORUMSG_LOG_REQUEST, 0);
    // The stop ends automatic recording here: unheard, it would leave a countdown to stop nothing, and the
    // next image with room would not start recording again.
    if (md.m_iLogTimeLeft != 0) {
        md.m_iLogTimeLeft = 0;
        md.EventLog("MD: LOG:AUTO OFF");
        md.UpdateEWLabels();
    }
}

// Both folders are measured before anything is done, and the first decides: the data logger starts and
// rolls over on its first folder alone, so a low second folder is reported but stops nothing. Stopping on
// it, as each image's valid target restarted recording, would leave a file per image.
void StartLogging(CLumMD& md)
{
    md.m_bReplay = 0;
    // A recording someone else started runs as they chose, without a countdown of ours.
    if (md.m_logman != 0)
        return;
    std::string first, second;
    {
        CMutexLock hold(md.m_eventLock);
        first = md.m_sLogTo_loc0_MD;
        second = md.m_sLogTo_loc1_MD;
    }
    double percent = 0.0;
    const double free0 = md.GetDSR_GB_0(percent);
    const double free1 = second.empty() ? 0.0 : md.GetDSR_GB_1(percent);
    if (!second.empty() && free1 <= kLowDiskGB)
        ReportLowDisk(md, 1, free1, second);
    else
        md.m_lowDisk[1].End();
    // Unset, the first folder reads -1.0 GB: no room either.
    if (free0 > kLowDiskGB) {
        md.m_lowDisk[0].End();
        KeepRecording(md);
    } else {
        RefuseRecording(md, free0, first);
    }
}

} // namespace

// ---- the action ----

void CLumMD::Action()
{
    switch (MD_Action) {
    case kPausePlayer: PausePlayer(*this); break;
    case kStartLogging: StartLogging(*this); break;
    default: break;
    }
}

// ---- the panels' handler ----

void CLumMD::OnActionChange()
{
    if (MD_Action == kStartLogging) {
        // A shorter time takes effect at once; a longer one waits for the next valid target.
        if (m_iLogTimeLeft > RecordingSeconds(*this)) {
            m_iLogTimeLeft = RecordingSeconds(*this);
            UpdateEWLabels();
        }
        return;
    }
    if (m_iLogTimeLeft == 0)
        return;
    m_iLogTimeLeft = 0;
    SendOwn(*this, ORUMSG_LOG, 0);
    EventLog("MD: LOG:AUTO OFF");
    UpdateEWLabels();
}

void CLumMD::InitActionVars()
{
    for (CSpell& low : m_lowDisk)
        low.End();
}

// ---- the end of replay ----

void CLumMD::Stop()
{
    std::fill(std::begin(m_nLastRngs), std::end(m_nLastRngs), 0);
    EventLog("Stop()");
    CleanLists();
    if (!m_tracker)
        return;
    // Held throughout, so the processing thread never runs between the old tracker and the new.
    CMutexLock hold(m_tracker->m_lock);
    if (SB_Enabled == 1 && m_tracker->m_tracker)
        RestartRezIdorTracking();
}

namespace {

double FreeSpaceOf(CLumMD& md, int which, double& percent)
{
    std::string folder;
    {
        // The folders change on the thread the data-folder messages come on.
        CMutexLock l(md.m_eventLock);
        folder = which == 0 ? md.m_sLogTo_loc0_MD : md.m_sLogTo_loc1_MD;
    }
    if (folder.empty()) {
        md.EventLog("%s", which == 0 ? "MD:m_sLogTo_loc0_MD not valid " : "MD:m_sLogTo_loc1_MD not valid ");
        percent = -1.0;
        return -1.0;
    }
    return EUtil::GetDSR_GB(folder, percent);
}

} // namespace

double CLumMD::GetDSR_GB_0(double& percent)
{
    return FreeSpaceOf(*this, 0, percent);
}

double CLumMD::GetDSR_GB_1(double& percent)
{
    return FreeSpaceOf(*this, 1, percent);
}
