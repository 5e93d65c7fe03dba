// CToLogger: recording of images and sensor records, roll-over, destinations, low disk and rolling retention.
#include "app/record/ToLogger.h"

#include "app/base/AppReportCodes.h"
#include "app/base/DataFolderLock.h"
#include "app/record/ToLoggerName.h"
#include "app/record/ToLoggerRetention.h"
#include "core/base/EUtil.h"
#include "core/base/LastingReport.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/EBtn.h"
#include "core/controls/OruGfx.h"
#include "core/report/MsgBox.h"
#include "core/settings/ESet.h"
#include "core/time/Tm80.h"
#include "data/SnsrInf.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/DC.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "sequencer/sonartask/TskLumaro.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>

ORU_IMPLEMENT_DYNCREATE(CToLogger, CToWnd)

namespace {

constexpr int kLabelW = 80;
constexpr int kDirW = 100;
constexpr int kThreshW = 20;
constexpr int kCheckW = 15;
constexpr int kMaxThresh = 254;
constexpr int kMsgBar = MB_OK_BTN | MB_HOLD | MB_ICON_WARNING;
const char* const kHeaderMain = "Main Data";
const char* const kHeaderAux = "Aux Data";
const char* const kHeaderPartialAux = "Partial Aux Data";
const char* const kTopic = "/Logger.htm";

std::string NoTrailingSlashes(std::string s)
{
    while (s.size() > 1 && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    return s;
}

std::string Join(const std::string& root, const std::string& rel)
{
    return Sys::NativePath(root + "/" + rel);
}

// An empty root would put the recording at the top of the file system: that destination fails.
bool OpenDest(CLogStream& s, const std::string& root, const std::string& rel, const char* header, size_t keep)
{
    if (root.empty()) {
        s.Close();
        Oru::Alarm(AppAlarm::kLogOpen, 1, "Logger <Open>: unable to open %s, cause = no folder is set", rel.c_str());
        return false;
    }
    return s.Open(Join(root, rel), header, keep);
}

} // namespace

// What a retention worker reports for one kept entry.
struct CToLogger::CopyResult {
    std::string entry;
    bool copied = false;
    std::string error;
};

CToLogger::CToLogger() : m_alive(std::make_shared<CToLogger*>(this))
{
    m_name = "Data Logger";
    m_topic = kTopic;
    m_logInf.m_folderA = RecordingsFolder(Sys::DataDir());
    s_snsrRx.AddTail(this);
    s_dataRx.AddTail(this);
    s_pollRx.AddTail(this);
    s_infoRx.AddTail(this);

    SetPos(5, 5);
    InsText(kLabelW, "Dir");
    // A folder box too narrow for its path shows the folder's name and gives up the path before it.
    if (CECtrl* c = InsCtrl(kDirW, ECT_BTN, m_logInf.m_folderA, &CEFlex::s_er)) {
        c->m_style.format |= DT_PATH_ELLIPSIS;
        c->SetCallback(this, &CToLogger::SetDirA);
    }
    NewLn();
    InsText(kLabelW, "Threshold A");
    if (CECtrl* c = InsCtrl(kThreshW, ECT_EDIT, m_imgA.m_rleThresh))
        c->SetRange(0, kMaxThresh);
    NewLn();
    InsText(kLabelW, "Dir (Aux)");
    if (CECtrl* c = InsCtrl(kDirW, ECT_BTN, m_logInf.m_folderB, &CEFlex::s_er)) {
        c->m_style.format |= DT_PATH_ELLIPSIS;
        c->SetCallback(this, &CToLogger::SetDirB);
    }
    NewLn();
    InsText(kLabelW, "Log Aux");
    if (CECtrl* c = InsCtrl(kCheckW, ECT_CHECK, m_logInf.m_auxEnabled))
        c->SetCallback(this, &CToLogger::LogB);
    NewLn();
    InsText(kLabelW, "Threshold B");
    if (CECtrl* c = InsCtrl(kThreshW, ECT_EDIT, m_imgB.m_rleThresh))
        c->SetRange(0, kMaxThresh);
    NewLn();

    m_freeSpace = [](const std::string& root) {
        // A folder not made yet (a full disk has no room for it) is on the disk of its nearest existing parent.
        std::string folder = NoTrailingSlashes(root);
        while (!folder.empty() && folder != "/" && !Sys::IsDir(folder))
            folder = NoTrailingSlashes(Sys::FolderOf(folder));
        double percent = 0.0;
        return EUtil::GetDSR_GB(folder.empty() ? root : folder, percent);
    };
    m_clock = [] { return Sys::UnixTime() - Sys::kUnixTo1980; };
    // The task's engine keeps the event log while the task has one (it takes lines from any thread, the
    // clean-up worker's too); without it the console shows them.
    m_eventLog = [this](const std::string& line) {
        if (m_task && m_task->m_md)
            m_task->m_md->EventLogLine(line);
        else
            Oru::Console(0, "%s", line.c_str());
    };
}

CToLogger::~CToLogger()
{
    Unlink();
    m_alive.reset();
    JoinWorkers();
    m_keepFiles.clear();
    m_curFile.clear();
}

void CToLogger::Settings(CESetObj& obj)
{
    obj.Item("LogAux", m_logInf.m_auxEnabled);
    obj.Item("RootA", m_logInf.m_folderA);
    obj.Item("RootB", m_logInf.m_folderB);
    obj.Item("CThresh", m_cThresh);
    obj.Item("ThreshA", m_imgA.m_rleThresh);
    obj.Item("ThreshB", m_imgB.m_rleThresh);
}

void CToLogger::SetThresh()
{
    m_imgA.m_rleThresh = int(m_cThresh);
    m_imgB.m_rleThresh = int(m_cThresh);
}

void CToLogger::SetDirA()
{
    if (Oru::GetDir(m_logInf.m_folderA, true))
        UpdateCtrls();
}

void CToLogger::SetDirB()
{
    if (Oru::GetDir(m_logInf.m_folderB, true))
        UpdateCtrls();
}

double CToLogger::FreeGB(const std::string& root)
{
    return m_freeSpace ? m_freeSpace(root) : 0.0;
}

void CToLogger::Event(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string line = Oru::VFormat(fmt, ap);
    va_end(ap);
    if (m_eventLog)
        m_eventLog(line);
}

void CToLogger::Status()
{
    COruWnd::InfoMsg(ORUMSG_LOG_STATUS, &m_logInf);
}

bool CToLogger::Rolling() const
{
    return m_task && m_task->RollingRetention;
}

std::string CToLogger::StartProblem(const std::string& rootA)
{
    if (rootA.empty())
        return "Primary logging directory is not set.";
    if (std::string unlocked = CDataFolderLock::RecordingRefusal(rootA); !unlocked.empty())
        return unlocked;
    const bool made = Oru::CreateDirPath(Sys::NativePath(rootA + "/temp.txt")) || Sys::IsDir(Sys::NativePath(rootA));
    const double gb = FreeGB(rootA);
    if (gb <= kLowDiskGB && gb >= 0.0)
        return Oru::Format("Disk space low (%s free) on %s", EUtil::FreeSpaceText(gb).c_str(), rootA.c_str());
    if (!made || gb < 0.0)
        return Oru::Format("Primary logging directory %s cannot be made.", rootA.c_str());
    return std::string();
}

void CToLogger::StartLog()
{
    if (m_logInf.m_logging)
        CloseNow();
    // Whoever asked learns the reason from the status that follows the refusal.
    m_logInf.m_refusal = StartProblem(NoTrailingSlashes(m_logInf.m_folderA));
    if (!m_logInf.m_refusal.empty()) {
        COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
        Status();
        return;
    }
    m_openPending = 1;
    m_logInf.m_logging = 1;
    // A new recording counts every link as up until it is lost while recording.
    m_linkDown = false;
    m_headsSeen.clear();
    m_headsAwaited.clear();
    // A start always runs until it is stopped: no close left over from before may end it.
    m_logInf.m_closePending = 0;
    m_mainStopped = false;
    m_logInf.m_closeCount = m_snsrSeen ? kSnsrOnlyPolls : 0;
    m_logInf.m_mainStatus = DEST_OPENING;
    if (m_logInf.m_auxEnabled)
        m_logInf.m_auxStatus = DEST_OPENING;
    Status();
}

void CToLogger::Open(double t)
{
    m_openPending = 0;
    m_logInf.m_folderA = NoTrailingSlashes(m_logInf.m_folderA);
    m_logInf.m_folderB = NoTrailingSlashes(m_logInf.m_folderB);
    // The PC's clock names the file: the first record's own time may come from a head or an instrument with
    // a wrong clock, or from a stranger, and would file a recording under a day years away.
    const std::string stem = LogFileStem(m_clock ? m_clock() : t, Rolling());
    const std::string ext = LogFileExt(Oru::oruMode);
    m_logInf.m_file = stem;
    m_logInf.m_snsrRecs = 0;
    m_logInf.m_dataRecs = 0;

    // A change of file into a data folder this run could not lock is refused as a start there is.
    const std::string refused = CDataFolderLock::RecordingRefusal(m_logInf.m_folderA);
    const bool okA = refused.empty() && OpenDest(m_imgA, m_logInf.m_folderA, stem + ext, kHeaderMain, ext.size());
    // A taken name was numbered: the current file is the one made, so the engine names it right.
    m_curFile = okA ? Sys::FolderOf(stem) + Sys::FileName(m_imgA.Path()) : stem + ext;
    m_imgA.m_sFileName = m_curFile;
    Event("CToLogger::Open(%f) : m_imgA.m_sFileName %s", t, m_imgA.m_sFileName.c_str());
    if (m_logInf.m_auxEnabled)
        OpenAux(stem + ext, kHeaderAux, ext.size());
    m_logInf.m_mainStatus = okA ? DEST_ON : DEST_FAILED;
    // The stream's alarm says only that one file failed: that the recording stopped with it, and that it goes
    // on again once a file can be made, is said where the operator and an unattended run see it.
    if (!okA && !m_mainStopped && !refused.empty()) {
        std::string why = refused;
        why[0] = char(std::tolower(static_cast<unsigned char>(why[0])));
        why.pop_back();
        SayStopped(why, std::string());
    } else if (!okA && !m_mainStopped) {
        std::string cause = m_logInf.m_folderA.empty() ? std::string("no folder is set") : m_imgA.OpenCause();
        if (!cause.empty() && cause.back() == '.')
            cause.pop_back();
        SayStopped(Oru::Format("no file can be made there (%s)", cause.c_str()), std::string());
    } else if (okA && m_mainStopped) {
        SayGoesOn();
    }
    Status();
}

void CToLogger::SayStopped(const std::string& why, const std::string& lead)
{
    m_mainStopped = true;
    const std::string& root = m_logInf.m_folderA;
    const std::string text = Oru::Format("Logger: recording into %s stopped: %s. Make the folder available again: "
                                         "recording goes on there as soon as a file can be made",
                                         root.c_str(), why.c_str());
    Oru::Lasting(AppAlarm::kLogStopped, 1, text);
    Event("%s", text.c_str());
    Oru::MsgBox(kMsgBar,
                "%sRecording into %s stopped: %s.\nMake the folder available again: recording goes on there\nas "
                "soon as a file can be made.",
                lead.c_str(), root.c_str(), why.c_str());
}

void CToLogger::SayGoesOn()
{
    m_mainStopped = false;
    const std::string text =
        Oru::Format("Logger: recording into %s goes on in %s", m_logInf.m_folderA.c_str(), m_imgA.Path().c_str());
    Oru::Lasting(AppAlarm::kLogStopped, AlarmState::kNote, text);
    Event("%s", text.c_str());
    Oru::MsgBox(kMsgBar, "Recording goes on in %s.", m_imgA.Path().c_str());
}

void CToLogger::OpenAux(const std::string& rel, const char* header, size_t keep)
{
    m_imgB.m_sFileName = m_curFile;
    // An emptied secondary folder ends the second copies, as it ends the detection engine's: no file, no
    // failure at every start, and one word that the copies stopped.
    if (m_logInf.m_folderB.empty()) {
        m_imgB.Close();
        m_logInf.m_auxStatus = DEST_OFF;
        if (!m_auxUnsetSaid)
            Oru::Alarm(AppAlarm::kLogOpen, 1, "Logger <Open>: no secondary folder is set: recordings are not copied");
        m_auxUnsetSaid = true;
        return;
    }
    m_auxUnsetSaid = false;
    const bool ok = m_imgB.Open(Join(NoTrailingSlashes(m_logInf.m_folderB), rel), header, keep);
    m_logInf.m_auxStatus = ok ? DEST_ON : DEST_FAILED;
}

void CToLogger::CheckFailed(CLogStream& s, int& state)
{
    if (state != DEST_FAILED && !s.IsOpen()) {
        state = DEST_FAILED;
        Status();
    }
}

void CToLogger::TakeLinkLost()
{
    if (m_headsChanged.exchange(false)) {
        m_linkDown = false;
        m_headsAwaited.clear();
    }
    if (!m_linkLost.exchange(false) || !m_logInf.m_logging || m_openPending || m_linkDown)
        return;
    m_linkDown = true;
    m_headsAwaited = std::move(m_headsSeen);
    m_headsSeen.clear();
    NextFile();
}

void CToLogger::HeadDelivered(const CTgtImg& img)
{
    const int head = img.Ping()->RX1_ID;
    m_headsSeen.insert(head);
    // A loss before any image leaves no head to wait for: the first image shows the link back.
    if (m_linkDown) {
        m_headsAwaited.erase(head);
        m_linkDown = !m_headsAwaited.empty();
    }
}

void CToLogger::OnSnsrMsg(int type, void* p)
{
    (void)type;
    m_snsrSeen = 1;
    if (!m_logInf.m_logging)
        return;
    TakeLinkLost();
    auto* rec = static_cast<CSnsrInf*>(p);
    if (rec && FarFromClock(rec->time))
        SayOddClock(Oru::Format("sensor input %d (%s)", int(rec->sensorId),
                                rec->type < SNSR_TYPES ? CSnsrInf::s_types[rec->type].c_str() : "unknown"),
                    rec->time);
    if (m_openPending)
        Open(rec ? rec->time : 0.0);
    // A secondary file that is not open (no folder) takes nothing; one that stops on a write fails.
    const bool toB = m_logInf.m_auxEnabled && m_logInf.m_auxStatus != DEST_FAILED && m_imgB.IsOpen();
    if (Counted(toB))
        ++m_logInf.m_snsrRecs;
    if (m_logInf.m_mainStatus != DEST_FAILED) {
        m_imgA.AddSnsr(rec);
        CheckFailed(m_imgA, m_logInf.m_mainStatus);
    }
    if (toB) {
        m_imgB.AddSnsr(rec);
        CheckFailed(m_imgB, m_logInf.m_auxStatus);
    }
    if (m_logInf.m_snsrRecs >= kMaxSnsrRecs) {
        NextFile();
        Event("LOGGER: New File due to m_logInf.m_snsrRec %i >= 100000", m_logInf.m_snsrRecs);
    }
}

void CToLogger::SayLowDisk(const std::string& root, double gb, const char* where)
{
    const std::string free = EUtil::FreeSpaceText(gb);
    Event("ALM:SYSFAULT Disk Space Low (%s free) on %s %s", free.c_str(), root.c_str(), where);
    Oru::MsgBox(kMsgBar, "Disk Space Low (%s free) on %s.\nRecording stopped.", free.c_str(), root.c_str());
}

void CToLogger::LowDisk(const std::string& root, double gb)
{
    SayLowDisk(root, gb, "CToLogger::OnDataMsg");
    COruWnd::InfoMsg(ORUMSG_LOG_REQUEST, COruWnd::IntPayload(0));
}

void CToLogger::WriteImage(CLogStream& s, int& state, CTgtImg* img)
{
    int qi = 0, pa = 0, data = 0, tgtRB = 0, tgt = 0;
    img->GetFlags(qi, pa, data, tgtRB, tgt);
    if (tgtRB)
        s.AddTgtRec(&img->m_tgtRec);
    s.AddTgtImg(img);
    s.AddPingEx(img);
    s.AddAcousticZoom(img);
    CheckFailed(s, state);
}

std::string CToLogger::FullReason(const CLogStream& s, const char* where) const
{
    if (const uint64_t pos = s.GetPosition(); pos > kMaxFileBytes)
        return Oru::Format("LOGGER: New File on %s Log location due to filesize limit: %d ", where, int(pos));
    if (m_logInf.m_dataRecs >= kMaxImagesPerFile)
        return Oru::Format("LOGGER: New File on %s Log location due to max number of records (%d)", where,
                           m_logInf.m_dataRecs);
    return std::string();
}

void CToLogger::OnDataMsg(int id, void* p)
{
    if (id != ORUMSG_IMAGE || !m_logInf.m_logging || m_logInf.m_closeCount != 0)
        return;
    auto* img = static_cast<CTgtImg*>(p);
    if (!img)
        return;
    TakeLinkLost();
    if (!m_logInf.m_logging)
        return;
    HeadDelivered(*img);
    // Checked with or without a sonar task: a profiler or Q51 session fills a disk as well.
    const double freeA = FreeGB(m_logInf.m_folderA);
    if (freeA < kLowDiskGB) {
        if (!m_lowA) {
            LowDisk(m_logInf.m_folderA, freeA);
            m_lowA = 1;
        }
        return;
    }
    m_lowA = 0;
    if (!m_logInf.m_folderB.empty()) {
        const double freeB = FreeGB(m_logInf.m_folderB);
        if (freeB < kLowDiskGB) {
            if (!m_lowB) {
                LowDisk(m_logInf.m_folderB, freeB);
                m_lowB = 1;
            }
        } else {
            m_lowB = 0;
        }
    }

    if (FarFromClock(img->m_tgtRec.m_tm))
        SayOddClock(Oru::Format("head %d", int(img->Ping()->RX1_ID)), img->m_tgtRec.m_tm);
    if (m_openPending)
        Open(img->m_tgtRec.m_tm);
    const bool toA = m_logInf.m_mainStatus != DEST_FAILED;
    const bool toB = m_logInf.m_auxEnabled && m_logInf.m_auxStatus != DEST_FAILED && m_imgB.IsOpen();
    if (Counted(toB))
        ++m_logInf.m_dataRecs;
    if (toA)
        WriteImage(m_imgA, m_logInf.m_mainStatus, img);
    if (toB)
        WriteImage(m_imgB, m_logInf.m_auxStatus, img);
    // Both copies take the image before either rolls over, and a roll-over ends both: the two copies'
    // files hold the same images, and the second copy loses none at the change of file. The count ends a
    // file even when a write failure stopped its stream, so that one gets its next try.
    std::string why = toA || !toB ? FullReason(m_imgA, "Primary") : std::string();
    if (why.empty() && toB)
        why = FullReason(m_imgB, "Secondary");
    if (why.empty())
        return;
    NextFile();
    Event("%s", why.c_str());
}

void CToLogger::NextFile()
{
    const std::string rootA = NoTrailingSlashes(m_logInf.m_folderA);
    if (const double gb = FreeGB(rootA); gb <= kLowDiskGB) {
        // A roll-over refused ends the recording: the operator is told, as for a disk that runs low mid-file.
        SayLowDisk(rootA, gb, "CToLogger::NextFile");
        CloseNow();
        COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(0));
        return;
    }
    const std::string closed = Sys::FileName(m_imgA.Path());
    m_imgA.Close();
    if (m_logInf.m_auxEnabled)
        m_imgB.Close();
    m_openPending = 1;
    if (Rolling())
        CopyFilesToPermanent(closed, "LoggerDeleteFilesOlderThan");
}

void CToLogger::Close()
{
    // A stop with nothing recording has nothing to close: a count-down set now would end the next
    // recording at its third poll.
    if (!m_logInf.m_logging)
        return;
    m_logInf.m_closePending = 1;
    if (m_logInf.m_mainStatus != DEST_FAILED)
        m_logInf.m_mainStatus = DEST_CLOSING;
    if (m_logInf.m_auxEnabled && m_logInf.m_auxStatus != DEST_FAILED && m_logInf.m_auxStatus != DEST_OFF)
        m_logInf.m_auxStatus = DEST_CLOSING;
    if (m_snsrSeen)
        m_logInf.m_closeCount = kSnsrOnlyPolls;
    else
        CloseNow();
    Status();
}

void CToLogger::CloseNow()
{
    const std::string closed = Sys::FileName(m_imgA.Path());
    m_imgA.Close();
    if (m_logInf.m_auxEnabled)
        m_imgB.Close();
    m_logInf.m_closePending = 0;
    m_logInf.m_logging = 0;
    m_logInf.m_mainStatus = DEST_OFF;
    m_logInf.m_auxStatus = DEST_OFF;
    Status();
    if (Rolling())
        CopyFilesToPermanent(closed, "DeleteFilesOlderThan");
}

bool CToLogger::FarFromClock(double t) const
{
    if (!m_clock)
        return false;
    const double off = t - m_clock();
    return !std::isfinite(off) || std::fabs(off) > kOddClockSeconds;
}

void CToLogger::SayOddClock(const std::string& source, double t)
{
    if (!m_oddClockSaid.insert(source).second)
        return;
    const double off = t - m_clock();
    CTm80 stamp;
    stamp.m_tm = std::isfinite(t) ? t : 0.0;
    Oru::Alarm(AppAlarm::kLogOddClock, 1,
               "Logger: records of %s are stamped %s, %.0f days from the PC's clock: recorded as they came, in files "
               "named by the PC's clock",
               source.c_str(), stamp.Format("%Y-%m-%d %H:%M:%S UTC").c_str(),
               std::isfinite(off) ? off / kOddClockSeconds : 0.0);
}

std::string CToLogger::FolderProblem(const std::string& root)
{
    if (Sys::CreateDirs(Sys::NativePath(root)))
        return std::string();
    return Oru::Format("the folder cannot be made again (%s)", Oru::ErrorString(uint32_t(errno)).c_str());
}

bool CToLogger::Counted(bool toB) const
{
    return !m_mainStopped || toB;
}

bool CToLogger::NextFileCanBeMade()
{
    const std::string rootA = NoTrailingSlashes(m_logInf.m_folderA);
    if (rootA.empty() || !CDataFolderLock::RecordingRefusal(rootA).empty())
        return false;
    // Where the next file goes, day folder and all, made now, and a file made there.
    const std::string next = Join(rootA, LogFileStem(m_clock ? m_clock() : 0.0, Rolling()) + LogFileExt(Oru::oruMode));
    Oru::CreateDirPath(next);
    return Sys::CanMakeFileIn(Sys::FolderOf(next));
}

void CToLogger::RetryStopped()
{
    if (!m_mainStopped || !m_logInf.m_logging || m_openPending || m_logInf.m_closePending)
        return;
    if (NextFileCanBeMade())
        NextFile();
}

void CToLogger::CheckFilesLinked()
{
    if (!m_logInf.m_logging || m_openPending)
        return;
    const bool goneA = m_imgA.IsOpen() && m_imgA.Unlinked();
    const bool goneB = m_logInf.m_auxEnabled && m_imgB.IsOpen() && m_imgB.Unlinked();
    if (!goneA && !goneB)
        return;
    const std::string rootA = NoTrailingSlashes(m_logInf.m_folderA);
    // As at any roll-over, a disk too full for the new file stops the recording, and that is said as well.
    const bool room = FreeGB(rootA) > kLowDiskGB;
    // The removed folder is made again now, so what is said of the next file is what will become of it: a
    // file standing where the folder was stops the recording until a poll finds it gone.
    const std::string blocked = room ? FolderProblem(rootA) : std::string();
    const char* next = !room             ? "no new file is made"
                       : blocked.empty() ? "recording goes on in a new file"
                                         : "recording stopped";
    for (const CLogStream* s : {goneA ? &m_imgA : nullptr, goneB ? &m_imgB : nullptr}) {
        if (!s)
            continue;
        const std::string text =
            Oru::Format("Logger: the recording %s was removed while it was written: %s", s->Path().c_str(), next);
        Oru::Lasting(AppAlarm::kLogFileGone, 1, text);
        Event("%s", text.c_str());
    }
    const std::string lead = Oru::Format("The recording %s was removed while it was written.\n",
                                         Sys::FileName((goneA ? m_imgA : m_imgB).Path()).c_str());
    if (!blocked.empty())
        SayStopped(blocked, lead);
    else
        Oru::MsgBox(kMsgBar, "%s%s.", lead.c_str(), room ? "Recording goes on in a new file" : "Recording stopped");
    NextFile();
}

void CToLogger::OnPoll(double)
{
    if (m_logInf.m_closeCount > 0) {
        --m_logInf.m_closeCount;
        if (m_logInf.m_closeCount == 0 && m_logInf.m_closePending)
            CloseNow();
    }
    CheckFilesLinked();
    TakeLinkLost();
    RetryStopped();
    if (m_logInf.m_logging)
        Status();
}

void CToLogger::LogB()
{
    if (!m_logInf.m_logging || m_logInf.m_closePending)
        return;
    if (m_logInf.m_auxEnabled) {
        const std::string ext = LogFileExt(Oru::oruMode);
        OpenAux(m_logInf.m_file + ext, kHeaderPartialAux, ext.size());
    } else {
        m_imgB.Close();
        m_logInf.m_auxStatus = DEST_OFF;
    }
    Status();
}

void CToLogger::OnInfoMsg(int id, void* p)
{
    switch (id) {
    case ORUMSG_LOG:
        if (PayloadInt(p))
            StartLog();
        else
            Close();
        break;
    case ORUMSG_CLOSING: CloseNow(); break;
    // The messages name data folders (sent again at every settings load): a data folder's recordings go to
    // its recordings folder, so a restart records where the run before it did.
    case ORUMSG_DATA_DIR:
        if (p) {
            m_logInf.m_folderA = RecordingsFolder(*static_cast<std::string*>(p));
            UpdateCtrls();
        }
        break;
    case ORUMSG_DATA_DIR2:
        if (p) {
            const std::string& second = *static_cast<std::string*>(p);
            m_logInf.m_folderB = second.empty() ? std::string() : RecordingsFolder(second);
            if (!m_logInf.m_folderB.empty())
                m_logInf.m_auxEnabled = 1;
            UpdateCtrls();
        }
        break;
    case ORUMSG_LINK_LOST:
        // Sent on the acquisition thread: only the main thread touches the streams, so the roll-over
        // is marked here and made before the next record or at the next poll.
        m_linkLost.store(true);
        if (Gui::IsMainThread())
            TakeLinkLost();
        break;
    case ORUMSG_SONARS_CHANGED:
    case ORUMSG_SONAR_HEAD_CHANGED: m_headsChanged.store(true); break;
    case ORUMSG_AUTO_LOG:
        // A recording that is closing is ending: the automatic start begins the next one.
        if (PayloadInt(p) == 1 && (!m_logInf.m_logging || m_logInf.m_closePending))
            COruWnd::InfoMsg(ORUMSG_LOG, COruWnd::IntPayload(1));
        break;
    case ORUMSG_LOG_SETTING:
        if (p)
            m_retentionDays = *static_cast<double*>(p);
        break;
    case ORUMSG_LOG_ADD_FILE:
        if (p) {
            const std::string& name = *static_cast<std::string*>(p);
            if (!name.empty() && std::find(m_keepFiles.begin(), m_keepFiles.end(), name) == m_keepFiles.end())
                m_keepFiles.push_back(name);
            COruWnd::InfoMsg(ORUMSG_LOG_FILES, nullptr);
        }
        break;
    default: break;
    }
}

void CToLogger::CopyFilesToPermanent(const std::string& closedName, const char* workerName)
{
    std::vector<CLogCopyJob> jobs;
    const std::string rootA = NoTrailingSlashes(m_logInf.m_folderA);
    const std::string rootB = NoTrailingSlashes(m_logInf.m_folderB);
    const double now = LogNow();
    for (const std::string& entry : m_keepFiles) {
        if (m_copying.count(entry))
            continue;
        CLogCopyJob job;
        if (!MakeLogCopyJob(entry, rootA, rootB, job)) {
            Event("LOG:COPY %s: the name tells no day, kept in the list", entry.c_str());
            continue;
        }
        if (LogCopyDue(job, closedName, now)) {
            m_copying.insert(entry);
            jobs.push_back(std::move(job));
        }
    }
    StartWorker(workerName, std::move(jobs));
}

void CToLogger::StartWorker(const char* name, std::vector<CLogCopyJob> jobs)
{
    // Workers that have ended are let go on the thread that starts them.
    JoinEnded(m_workers);
    // The worker works on the roots, the retention and the kept names as they are now.
    CLogKeep keep;
    keep.current = m_openPending ? std::string() : m_curFile;
    keep.listed.insert(m_keepFiles.begin(), m_keepFiles.end());
    const std::string rootA = NoTrailingSlashes(m_logInf.m_folderA);
    const std::string rootB = NoTrailingSlashes(m_logInf.m_folderB);
    const double days = m_retentionDays;
    LogEventFn event = m_eventLog;
    std::weak_ptr<CToLogger*> alive = m_alive;
    auto worker = std::make_unique<CThread>();
    const bool started = worker->Start(name, ThreadPriority::Normal, [=] {
        auto results = std::make_shared<std::vector<CopyResult>>();
        for (const CLogCopyJob& job : jobs) {
            CopyResult r;
            r.entry = job.entry;
            r.copied = RunLogCopy(job, r.error);
            if (r.copied && event)
                event(Oru::Format("LOG:COPY Permanent %s to %s & %s", job.source.c_str(), job.dayFolderA.c_str(),
                                  job.dayFolderB.c_str()));
            results->push_back(std::move(r));
        }
        const double now = LogNow();
        DeleteLogFilesOlderThan(rootA, days, now, keep, event);
        if (!rootB.empty())
            DeleteLogFilesOlderThan(rootB, days, now, keep, event);
        Gui::PostToMain([alive, results] {
            if (auto p = alive.lock())
                (*p)->Finished(*results);
        });
    });
    if (started) {
        m_workers.push_back(std::move(worker));
    } else {
        for (const CLogCopyJob& job : jobs)
            m_copying.erase(job.entry);
        Event("LOG:COPY no worker could be started; the kept files wait for the next roll-over");
    }
}

void CToLogger::Finished(const std::vector<CopyResult>& results)
{
    bool changed = false;
    for (const CopyResult& r : results) {
        m_copying.erase(r.entry);
        if (r.copied) {
            m_keepFiles.remove(r.entry);
            changed = true;
        } else {
            Event("LOG:COPY failed for %s (%s); it stays listed for the next roll-over", r.entry.c_str(),
                  r.error.c_str());
        }
    }
    if (changed)
        COruWnd::InfoMsg(ORUMSG_LOG_FILES, nullptr);
}

void CToLogger::JoinWorkers()
{
    for (auto& w : m_workers)
        w->Join();
    m_workers.clear();
}
