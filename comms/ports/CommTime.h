// CECommTime: clock models that map a head's or hub's microsecond clock to system time, fitted from (source, PC) and (source, GPS) pairs.
#pragma once

#include "comms/decoders/Decode.h"
#include "core/time/Tm80.h"
#include "platform/sys/Sync.h"

#include <memory>
#include <vector>

class CSystemTimeProxy;

// One sample of a fit and the model that held from it on: y = M·x + C.
struct CBufEntry {
    double x = 0.0; // source time, seconds of the head's or hub's clock
    double y = 0.0; // target time, seconds since 1980
    double M = 1.0;
    double C = 0.0;
};

// A least-squares fit over the last kCapacity samples whose slope is steered, never jumped, so that
// mapped times stay continuous while the source clock drifts.
class CTimeFitBuf {
public:
    static constexpr unsigned kCapacity = 60;
    static constexpr double kMaxSlopeStep = 1e-5;
    static constexpr double kMaxSlope = 1.01;
    static constexpr double kMinSlope = 0.99;
    // How far ahead a steered slope aims to meet the fitted line.
    static constexpr double kSteerSeconds = 100.0;

    // Adds (x, y) and refits; a first fit (slope straight from the samples) is made when asked for
    // and exactly four samples are held.
    void Add(double x, double y, bool firstFit);
    // The model of the newest sample at or below x; false before the second-oldest sample.
    bool Map(double x, double& y) const;
    // The newest entry; false when the fit is empty.
    bool Latest(CBufEntry& e) const;
    void Clear();
    unsigned Count() const;

private:
    void Refit(bool firstFit);
    unsigned Before(unsigned i) const { return (i + m_count - 1) % m_count; }

    std::vector<CBufEntry> m_entries;
    unsigned m_count = 0;
    unsigned m_latest = 0;
    mutable CMutex m_mx;
};

class CECommTime {
public:
    static constexpr double kResetLimit = 2.0;

    CECommTime();
    virtual ~CECommTime();
    CECommTime(const CECommTime&) = delete;
    CECommTime& operator=(const CECommTime&) = delete;

    void AddPcTime(int first, double hubSeconds, double pcSeconds);
    // A GPS time at a source time; in profiling mode it also sets the PC clock.
    void ProcessGpsTime(const CUtcTime& gps, double hubMicroseconds, CTm80 gpsTime);
    // Only the PC clock (profiling mode), for a GPS time that no source-clock edge marks.
    void SyncPcTime(const CUtcTime& gps);
    CTm80& ConvertTime(CTm80& out, double hubSeconds);
    // The same, and whether the fit mapped this time: out is otherwise the last time mapped (before any,
    // the construction time), which a caller dating something of its own must not take for its time.
    bool Map(CTm80& out, double hubSeconds);
    // Whether a fit has mapped a time yet: until then a conversion answers with the construction
    // time, which is no time of the source at all.
    bool Trained() const { return m_trained; }
    void ManagePcTime();
    void ManageGpsTime();
    // A change clears both fits: a model of one source must not answer for the other.
    void SetUseGps(int use);

    int GetUseGps() const { return m_useGps; }
    int GetSyncPcClock() const { return m_bSyncPcClock; }
    int GetMissCount() const { return m_missCount; }
    double GetPcResidual() const { return m_pcResidual; }
    double GetGpsResidual() const { return m_gpsResidual; }
    double GetPcDrift() const { return m_pcDrift; }
    double GetGpsDrift() const { return m_gpsDrift; }
    const CTimeFitBuf& PcFit() const { return m_pcFit; }
    const CTimeFitBuf& GpsFit() const { return m_gpsFit; }
    // The clock GPS times are written to; null puts the system clock back. Tests give their own.
    void SetClockProxy(std::shared_ptr<CSystemTimeProxy> clock);

private:
    void SetPcClock(const CUtcTime& utc);
    void Manage(CTimeFitBuf& fit, double& drift, double& residual, uint32_t code, const char* label);

    double m_pcResidual = 0.0;
    double m_gpsResidual = 0.0;
    double m_pcDrift = 0.0;
    double m_gpsDrift = 0.0;
    int m_useGps;
    const int m_bSyncPcClock;
    CTimeFitBuf m_pcFit;
    CTimeFitBuf m_gpsFit;
    int m_missCount = 0;
    CTm80 m_lastTime;
    bool m_trained = false;
    std::shared_ptr<CSystemTimeProxy> m_clock;
    // Set once the clock refused us for lack of privilege: retrying every second only repeats the alarm.
    bool m_clockRefused = false;
    bool m_syncOffReported = false;
};
