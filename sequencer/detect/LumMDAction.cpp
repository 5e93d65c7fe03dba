// CLumMD's action on a valid target: the replay paused or a recording started for a set time, and the stop of replay.
#include "sequencer/detect/LumMD.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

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

} // namespace

// ---- the action ----

void CLumMD::Action()
{
    switch (MD_Action) {
    case kPausePlayer: PausePlayer(); break;
    case kStartLogging: StartLogging(); break;
    default: break;
    }
}

// The replay tool takes the payload as its play state: 0 pauses it.
void CLumMD::PausePlayer()
{
    m_bReplay = 1;
    SendOwn(ORUMSG_FREEZE, 0);
}

// Both folders are measured before anything is done, and the first decides: the data logger starts and
// rolls over on its first folder alone, so a low second folder is reported but stops nothing. Stopping on
// it, as each image's valid target restarted recording, would leave a file per image.
void CLumMD::StartLogging()
{
    m_bReplay = 0;
    // A recording someone else started runs as they chose, without a countdown of ours.
    if (m_logman != 0) return;
    std::string first, second;
    {
        CMutexLock hold(m_eventLock);
        first = m_sLogTo_loc0_MD;
        second = m_sLogTo_loc1_MD;
    }
    double percent = 0.0;
    const double free0 = GetDSR_GB_0(percent);
    const double free1 = second.empty() ? 0.0 : GetDSR_GB_1(percent);
    if (!second.empty() && free1 <= kLowDiskGB) ReportLowDisk(1, free1, second);
    // Unset, the first folder reads -1.0 GB: no room either.
    if (free0 > kLowDiskGB)
        KeepRecording();
    else
        RefuseRecording(free0, first);
}

void CLumMD::KeepRecording()
{
    if (m_iLogTimeLeft == 0) {
        SendOwn(ORUMSG_LOG, 1);
        EventLog("MD: LOG:AUTO ON");
    }
    // A further valid target restarts the full time.
    m_iLogTimeLeft = RecordingSeconds();
}

void CLumMD::RefuseRecording(double freeGB, const std::string& folder)
{
    ReportLowDisk(0, freeGB, folder);
    SendOwn(ORUMSG_LOG, 0);
    SendOwn(ORUMSG_LOG_REQUEST, 0);
    // The stop ends automatic recording here: unheard, it would leave a countdown to stop nothing, and the
    // next image with room would not start recording again.
    if (m_iLogTimeLeft != 0) {
        m_iLogTimeLeft = 0;
        EventLog("MD: LOG:AUTO OFF");
        UpdateEWLabels();
    }
}

void CLumMD::ReportLowDisk(int which, double freeGB, const std::string& folder)
{
    if (!m_bLowDiskReported[which]) {
        EventLog("MD: ALM:SYSFAULT Disk Space Low (%.1fGB free) on %s", freeGB, folder.c_str());
        m_bLowDiskReported[which] = 1;
    }
    Oru::MsgBox(kLowDiskBar, "Disk Space Low (%.1fGB free) on %s.", freeGB, folder.c_str());
}

void CLumMD::SendOwn(int id, int value)
{
    m_bSending = 1;
    InfoMsg(id, IntPayload(value));
    m_bSending = 0;
}

int CLumMD::RecordingSeconds() const
{
    return std::clamp(MD_LogTime, kMinLogSeconds, kMaxLogSeconds);
}

// ---- the panels' handler ----

void CLumMD::OnActionChange()
{
    if (MD_Action == kStartLogging) {
        // A shorter time takes effect at once; a longer one waits for the next valid target.
        if (m_iLogTimeLeft > RecordingSeconds()) {
            m_iLogTimeLeft = RecordingSeconds();
            UpdateEWLabels();
        }
        return;
    }
    if (m_iLogTimeLeft == 0) return;
    m_iLogTimeLeft = 0;
    SendOwn(ORUMSG_LOG, 0);
    EventLog("MD: LOG:AUTO OFF");
    UpdateEWLabels();
}

void CLumMD::InitActionVars()
{
    std::fill(std::begin(m_bLowDiskReported), std::end(m_bLowDiskReported), uint8_t{0});
}

// ---- the end of replay ----

void CLumMD::Stop()
{
    std::fill(std::begin(m_nLastRngs), std::end(m_nLastRngs), 0);
    EventLog("Stop()");
    CleanLists();
    if (!m_tracker) return;
    // Held throughout, so the processing thread never runs between the old tracker and the new.
    CMutexLock hold(m_tracker->m_lock);
    if (SB_Enabled == 1 && m_tracker->m_tracker) RestartRezIdorTracking();
}
