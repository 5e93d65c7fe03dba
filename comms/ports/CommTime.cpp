// The fits of CECommTime and the PC clock set from GPS time.
#include "comms/ports/CommTime.h"

#include "comms/decoders/CommsReportCodes.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruReport.h"
#include "core/time/TmSync.h"
#include "kits/gpsclock/GpsTimeSync.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

// Samples fill the buffer up to kCapacity and then go round it as a ring. Refit runs under the
// same lock, so Map and Latest cannot see a sample without its model.
void CTimeFitBuf::Add(double x, double y, bool firstFit)
{
    CMutexLock lock(m_mx);
    if (m_count < kCapacity) {
        if (m_entries.size() <= m_count)
            m_entries.emplace_back();
        // After Clear the entries are still in the vector, so a reused one is reset before it is
        // filled.
        m_entries[m_count] = CBufEntry{};
        m_latest = m_count++;
    } else {
        // The slot after the newest holds the oldest sample, which is overwritten here.
        m_latest = (m_latest + 1) % kCapacity;
    }
    m_entries[m_latest].x = x;
    m_entries[m_latest].y = y;
    Refit(firstFit && m_count == 4);
}

// The caller holds m_mx. Writes the newest entry's model and leaves the older ones as they are, so
// times already passed keep the model they were mapped with.
void CTimeFitBuf::Refit(bool firstFit)
{
    CBufEntry& p = m_entries[m_latest];
    const double n = m_count;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    // Sums relative to the newest sample keep the precision of hub times of many days.
    for (unsigned i = 0; i < m_count; ++i) {
        const double dx = m_entries[i].x - p.x;
        const double dy = m_entries[i].y - p.y;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        sxy += dx * dy;
    }
    const double d = n * sxx - sx * sx;
    // One sample, or samples that share one x, give no slope: the model then runs at slope 1
    // through the newest sample.
    if (d == 0.0) {
        p.M = 1.0;
        p.C = p.y - p.x;
        return;
    }
    const double s = (n * sxy - sx * sy) / d;
    const double c = (sy - s * sx) / n;
    if (firstFit || m_count < 2) {
        // The first fit takes the fitted slope within its limits and passes exactly through the
        // newest sample, without steering from the previous model.
        p.M = std::clamp(s, kMinSlope, kMaxSlope);
        p.C = p.y - p.M * p.x;
        return;
    }
    const CBufEntry& q = m_entries[Before(m_latest)];
    // The slope that takes the previous model's value at p to the fitted line kSteerSeconds later.
    double steer = (kSteerSeconds * s + c - (q.M * p.x + q.C - p.y)) / kSteerSeconds;
    // If the previous model lies 1 ms below the fitted line at p, the aim is s + 0.001 / 100,
    // which is 1e-5 steeper than the fit. The step limit then bounds the change from the previous
    // slope, so one late sample cannot bend the model much.
    steer = std::clamp(steer, q.M - kMaxSlopeStep, q.M + kMaxSlopeStep);
    p.M = std::clamp(steer, kMinSlope, kMaxSlope);
    p.C = (q.M - p.M) * q.x + q.C;
}

bool CTimeFitBuf::Map(double x, double& y) const
{
    CMutexLock lock(m_mx);
    if (m_count == 0)
        return false;
    const unsigned oldest = m_count < kCapacity ? 0 : (m_latest + 1) % kCapacity;
    unsigned i = m_latest;
    // Walks back from the newest sample. With samples at 10, 11 and 12, a time of 11.5 uses the
    // model of 11, a time of 13 extrapolates that of 12, and 10.5 reaches the oldest and fails. A
    // single sample therefore maps nothing.
    while (i != oldest && m_entries[i].x > x)
        i = Before(i);
    if (i == oldest)
        return false;
    y = m_entries[i].M * x + m_entries[i].C;
    return true;
}

bool CTimeFitBuf::Latest(CBufEntry& e) const
{
    CMutexLock lock(m_mx);
    if (m_count == 0)
        return false;
    e = m_entries[m_latest];
    return true;
}

void CTimeFitBuf::Clear()
{
    CMutexLock lock(m_mx);
    m_count = 0;
    m_latest = 0;
}

unsigned CTimeFitBuf::Count() const
{
    CMutexLock lock(m_mx);
    return m_count;
}

CECommTime::CECommTime()
    : m_useGps(Oru::oruMode == OruMode::kProfiling ? 1 : 0), m_bSyncPcClock(Oru::oruMode == OruMode::kProfiling ? 1 : 0)
{
    m_lastTime = TmSync::GetTm();
}

CECommTime::~CECommTime() = default;

void CECommTime::AddPcTime(int first, double hubSeconds, double pcSeconds)
{
    m_pcFit.Add(hubSeconds, pcSeconds, first != 0);
}

void CECommTime::ProcessGpsTime(const CUtcTime& gps, double hubMicroseconds, CTm80 gpsTime)
{
    // The fit works in seconds, so the microseconds are scaled here.
    m_gpsFit.Add(hubMicroseconds * 1e-6, gpsTime, true);
    SyncPcTime(gps);
}

void CECommTime::SyncPcTime(const CUtcTime& gps)
{
    if (m_bSyncPcClock) {
        SetPcClock(gps);
    } else if (!m_syncOffReported) {
        // Outside profiling mode this is the normal state, so it is said once and not alarmed every second.
        m_syncOffReported = true;
        Oru::Status(CommsStatus::kClockSync, 2, "CECommTime::ProcessGpsTime: m_bSyncPcClock is FALSE");
    }
}

void CECommTime::SetClockProxy(std::shared_ptr<CSystemTimeProxy> clock)
{
    m_clock = std::move(clock);
}

void CECommTime::SetPcClock(const CUtcTime& utc)
{
    if (m_clockRefused)
        return;
    SYSTEMTIME gps;
    gps.wYear = utc.year;
    gps.wMonth = utc.month;
    gps.wDayOfWeek = utc.dayOfWeek;
    gps.wDay = utc.day;
    gps.wHour = utc.hour;
    gps.wMinute = utc.minute;
    gps.wSecond = utc.second;
    gps.wMilliseconds = utc.milliseconds;
    std::shared_ptr<CSystemTimeProxy> clock = m_clock ? m_clock : std::make_shared<CSystemTimeProxy>();
    CGpsTimeSync sync(*clock);
    unsigned long error = 0;
    int ok = 0;
    sync.SyncPcTime(gps, error, ok);
    if (ok)
        return;
    Oru::Alarm(CommsAlarm::kClockSync, 1, "CECommTime::ProcessGpsTime: FAILED with error %d", int(error));
    if (error == EPERM) {
        m_clockRefused = true;
        Oru::Status(CommsStatus::kClockSync, 2,
                    "PC clock left to the system (no right to set it); sonar times follow GPS");
    }
}

CTm80& CECommTime::ConvertTime(CTm80& out, double hubSeconds)
{
    Map(out, hubSeconds);
    return out;
}

bool CECommTime::Map(CTm80& out, double hubSeconds)
{
    double y = 0.0;
    // The PC fit also answers when GPS is in use but its fit cannot map this time. A failed fit
    // leaves y untouched.
    const bool mapped = (m_useGps && m_gpsFit.Map(hubSeconds, y)) || m_pcFit.Map(hubSeconds, y);
    if (mapped) {
        m_lastTime = y;
        m_trained = true;
    } else {
        ++m_missCount;
    }
    out = m_lastTime;
    return mapped;
}

// Stores the slope's distance from 1 as drift and the model's error at the newest sample as
// residual. An empty fit leaves both as they were.
void CECommTime::Manage(CTimeFitBuf& fit, double& drift, double& residual, uint32_t code, const char* label)
{
    CBufEntry e;
    if (!fit.Latest(e))
        return;
    drift = e.M - 1.0;
    residual = e.M * e.x + e.C - e.y;
    Oru::Status(code, 2, "%s M=%lf, C=%lf", label, e.M, e.C);
    // Steering by at most 1e-5 a sample would take very long to absorb a jump of the target clock,
    // so an error above two seconds starts the fit afresh.
    if (std::fabs(residual) > kResetLimit)
        fit.Clear();
}

void CECommTime::ManagePcTime()
{
    Manage(m_pcFit, m_pcDrift, m_pcResidual, CommsStatus::kPcFit, "ManagePcTime ");
}

void CECommTime::ManageGpsTime()
{
    Manage(m_gpsFit, m_gpsDrift, m_gpsResidual, CommsStatus::kGpsFit, "ManageGpsTime");
}

void CECommTime::SetUseGps(int use)
{
    if (use == m_useGps)
        return;
    m_useGps = use;
    m_pcFit.Clear();
    m_gpsFit.Clear();
}
