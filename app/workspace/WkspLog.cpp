// CWkspLog: recording status, per-destination time left and low-disk alarms.
#include "app/workspace/WkspLog.h"

#include "app/base/AppReportCodes.h"
#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "core/controls/OruGfx.h"
#include "task/view/HeldAlarm.h"
#include "task/view/TskWnd.h"

#include <algorithm>
#include <iterator>

namespace {

enum { kMain = 0, kAux = 1 };
// Status line and low-disk alarm of each destination.
constexpr uint32_t kStatusCode[2] = {AppStatus::kLogDiskMain, AppStatus::kLogDiskAux};
enum { kStatusShown = 1, kAlarmRaised = 2 };
enum { kDestFailed = 2 }; // CLogInf::s_status index

constexpr COLORREF kRecordingCol = 0xcccccc, kIdleCol = 0x999999, kValueCol = 0x00ff00;

} // namespace

void CWkspLog::CDiskEst::Feed(int64_t freeBytes, double dt)
{
    // A disk that cannot be asked keeps its previous figure, so one failed look does not turn into
    // a burst of data written.
    if (freeBytes < 0)
        return;
    if (hasPrev) {
        const double u = double(prevFree - freeBytes);
        if (u > 0.0) {
            used = u;
            rate = u / dt;
            avg.SetValue(double(freeBytes) / rate);
            text = LeftText(avg.GetAvg());
            estimated = true;
        }
    }
    prevFree = freeBytes;
    hasPrev = true;
}

std::string CWkspLog::LeftText(double seconds)
{
    return seconds < 43200.0 ? Oru::Format("%1.1lfhrs", seconds / 3600.0) : Oru::Format("%1.1lfdys", seconds / 86400.0);
}

CWkspLog::CWkspLog() : m_dsr(EUtil::GetDSR)
{
    m_buffered = 1;
    s_infoRx.AddTail(this);
    s_pollRx.AddTail(this);
}

CWkspLog::~CWkspLog()
{
    // The views that stay clear a low-disk line this panel raised, once they find room.
    for (uint32_t code : CTskWnd::kDiskLowCodes)
        CHeldAlarm::Line(code).GiveBack(this);
    Unlink();
}

void CWkspLog::OnInfoMsg(int id, void* p)
{
    if (id != ORUMSG_LOG_STATUS || !p || !GetSafeHwnd())
        return;
    m_status = *static_cast<const CLogInf*>(p);
    Invalidate();
}

void CWkspLog::OnPoll(double t)
{
    if (m_prevTime == 0.0) {
        m_prevTime = t;
        return;
    }
    // A disk said to be low is looked at after the recording too (the logger stops on a full disk), so the
    // line goes once room is made.
    if (!(t > m_prevTime) || (!m_status.m_logging && !HoldsLowDisk()))
        return;
    const double dt = t - m_prevTime;
    if (dt <= kEstimateEvery)
        return;
    m_prevTime = t;

    const std::string* folders[2] = {&m_status.m_folderA, &m_status.m_folderB};
    const CDiskEst* shortest = nullptr;
    for (int d : {kMain, kAux}) {
        CHeldAlarm& low = CHeldAlarm::Line(CTskWnd::kDiskLowCodes[d]);
        // A destination with no folder records nothing: it has no disk to report on.
        if (folders[d]->empty()) {
            low.Fresh(this);
            continue;
        }
        CDiskEst& est = m_disk[d];
        double percent = -1.0;
        const int64_t freeBytes = m_dsr ? m_dsr(*folders[d], percent) : -1;
        // A disk that cannot be asked leaves the line as it was.
        if (freeBytes >= 0 && freeBytes < kLowDisk)
            low.Hold(this, kAlarmRaised, Oru::Format("Disk space remaining %1.1lf percent", percent));
        else if (freeBytes >= kLowDisk)
            low.Fresh(this);
        if (!m_status.m_logging)
            continue;
        est.Feed(freeBytes, dt);
        Oru::Status(kStatusCode[d], kStatusShown, "DSR: %1.3lfMb ps:%1.1lfkB sl:%1.0lf nUsed:%lf int:%1.3lf %s",
                    double(freeBytes) / 1048576.0, est.rate / 1024.0, est.avg.GetAvg(), est.used, dt, est.text.c_str());
        if (est.estimated && (!shortest || est.avg.GetAvg() < shortest->avg.GetAvg()))
            shortest = &est;
    }
    // The recording stops when the first disk is full: that is the time the operator has.
    if (shortest)
        m_remaining = shortest->text;
}

bool CWkspLog::HoldsLowDisk() const
{
    return std::any_of(std::begin(CTskWnd::kDiskLowCodes), std::end(CTskWnd::kDiskLowCodes),
                       [this](uint32_t code) { return CHeldAlarm::Line(code).Holds(this); });
}

void CWkspLog::Draw(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillRect(client, &Oru::backB);
    dc->SetBkMode(TRANSPARENT);
    const bool rec = m_status.m_logging != 0;
    dc->SetTextColor(rec ? kRecordingCol : kIdleCol);
    constexpr int y = 1;
    dc->SelectObject(&Oru::boldF);
    dc->TextOut(2, y, "File :");
    dc->TextOut(200, y, "Record :");
    dc->TextOut(376, y, "Status :");
    dc->TextOut(466, y, "Aux :");
    dc->TextOut(541, y, "DSR :");

    dc->SelectObject(&Oru::normalF);
    const COLORREF valueCol = rec ? kValueCol : kIdleCol;
    dc->SetTextColor(valueCol);
    dc->TextOut(32, y, Oru::Format("\"...%s...\"", m_status.m_file.c_str()));
    dc->TextOut(252, y, Oru::Format("Data = %04d Snsr = %04d", m_status.m_dataRecs, m_status.m_snsrRecs));
    auto stateText = [&](int x, int state) {
        const bool valid = state >= 0 && state < int(std::size(CLogInf::s_status));
        dc->SetTextColor(rec && state == kDestFailed ? RGB(255, 0, 0) : valueCol);
        dc->TextOut(x, y, valid ? CLogInf::s_status[state] : std::string());
    };
    stateText(423, m_status.m_mainStatus);
    stateText(498, m_status.m_auxStatus);
    dc->SetTextColor(valueCol);
    dc->TextOut(573, y, m_remaining);
}
