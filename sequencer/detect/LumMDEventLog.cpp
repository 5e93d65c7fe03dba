// CLumMD's event log: the daily event file, the per-minute probable-target lists and the PC clock they stamp with.
#include "sequencer/detect/LumMD.h"

#include "core/base/OruReport.h"
#include "platform/sys/Clock.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <cstdarg>

namespace {

double SystemClock()
{
    return Sys::UnixTime();
}

std::atomic<CLumMD::PcClock> s_pcClock{&SystemClock};

// Calendar texts of a Unix time in the PC's zone: "hh:mm:ss", the folders' "YYYY" and "MM", the day
// "YYYYMMDD" and "hhmm".
struct LocalTexts {
    std::string time, year, month, date, hourMinute;
};

LocalTexts LocalTextsOf(double unixTime)
{
    LocalTexts t;
    const std::string stamp = FormatLocalTimeStamp(unixTime, t.date, t.hourMinute);
    t.time = stamp.substr(11);
    t.year = t.date.substr(0, 4);
    t.month = t.date.substr(4, 2);
    return t;
}

// Both files lie in the year and month folders of the clock that names them.
std::string LogFolder(const LocalTexts& t)
{
    return "Tidora/TidoraLog/" + t.year + "/" + t.month + "/";
}

void LogEventText(CLumMD& md, const std::string& text);

} // namespace

// ---- the PC clock and the folders ----

CLumMD::PcClock CLumMD::SetPcClock(PcClock clock)
{
    return s_pcClock.exchange(clock ? clock : &SystemClock);
}

double CLumMD::PcTime()
{
    return s_pcClock.load()();
}

void CLumMD::SetDataFolder(int which, const std::string& folder)
{
    CMutexLock l(m_eventLock);
    (which == 0 ? m_sLogTo_loc0_MD : m_sLogTo_loc1_MD) = folder;
}

// Until the first image the sonar time is the PC's: a line never carries 1980.
double CLumMD::SonarUnixTime(double pcNow) const
{
    const double t = m_dTime_MD;
    return t == 0.0 ? pcNow : t + Sys::kUnixTo1980;
}

// The line leaves with a copy of the roots, so a folder that changes later never reaches a line
// already made.
CTidoraReportLogger CLumMD::RefreshLogRoots(bool firstAlways)
{
    CMutexLock l(m_eventLock);
    if (m_pTask && (firstAlways || !m_sLogTo_loc0_MD.empty()))
        m_reportLogger.m_loc0 = m_sLogTo_loc0_MD;
    // An emptied secondary folder ends the second copies: the operator took that drive out of use.
    m_reportLogger.m_loc1 = m_sLogTo_loc1_MD;
    return m_reportLogger;
}

// ---- writers ----

void CLumMD::EventLog(const char* format, ...)
{
    if (PipeTracking())
        return;
    va_list ap;
    va_start(ap, format);
    const std::string text = Oru::VFormat(format, ap);
    va_end(ap);
    LogEventText(*this, text);
}

namespace {

void LogEventText(CLumMD& md, const std::string& text)
{
    {
        CMutexLock l(md.m_eventLock);
        md.m_sLastEvent = text;
    }
    const double pcNow = CLumMD::PcTime();
    const LocalTexts sonar = LocalTextsOf(md.SonarUnixTime(pcNow));
    // The file is the PC's day: just after midnight a line joins the new day's file, whatever day the
    // image was taken.
    const LocalTexts pc = LocalTextsOf(pcNow);
    const std::string name = LogFolder(pc) + "MD_" + pc.date + ".txt";
    const std::string line = Oru::Format("%s R/Tx %s: %s\n", pc.time.c_str(), sonar.time.c_str(), text.c_str());
    AppendLineToLogs(md.RefreshLogRoots(false), name, line);
}

} // namespace

void CLumMD::EventLogProbableList(const char* format, ...)
{
    if (PipeTracking() || SharkMode())
        return;
    va_list ap;
    va_start(ap, format);
    std::string text = Oru::VFormat(format, ap);
    va_end(ap);
    // A file a minute of sonar time, in the sonar's own year and month folders.
    const LocalTexts sonar = LocalTextsOf(SonarUnixTime(PcTime()));
    const std::string name = LogFolder(sonar) + sonar.date + "_" + sonar.hourMinute + "_probs.txt";
    const std::string replay = m_pTask ? m_pTask->ReplayFile : std::string();
    const std::string line = Oru::Format("R/Tx: %s, %s, \tF: %d, \t\t %s\n", sonar.hourMinute.c_str(), text.c_str(),
                                         m_iReplayFrame, replay.c_str());
    {
        CMutexLock l(m_eventLock);
        m_sLastEvent = std::move(text);
    }
    AppendLineToLogs(RefreshLogRoots(true), name, line);
}

// Shark events are kept by nothing yet: the calls stand where their reports will hook in.
void CLumMD::EventLogShark(CLumTgtPtr, const char*, ...) {}

void CLumMD::EventLogSharkProbData(std::shared_ptr<CTidoraParentTgt>, const char*, ...) {}
