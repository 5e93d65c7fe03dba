// CScheduler: the ping scheduler window (its settings, controls and the success rate of scheduled pings), read by the acquisition thread.
#pragma once

#include <string>

#include "core/base/SafeVal.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/Sync.h"
#include "statbuf/StatBuf.h"

class CECtrl;
class CESetObj;

// The window holds the settings and the statistics only; the acquisition loop asks it whether
// scheduling is on, reads the interval settings, waits for the slot itself and reports each
// scheduled ping back. Found by the sequencer through its option "Scheduler = <window name>".
class CScheduler : public COruWnd {
    ORU_DECLARE_DYNCREATE(CScheduler)

public:
    // LED states.
    static constexpr int STATUS_LOW = 0;
    static constexpr int STATUS_OK = 2;
    static constexpr int STATUS_OFF = 3;
    // Scheduled pings the success rate covers.
    static constexpr unsigned kRateWindow = 100;
    // A ping's entry in the statistics.
    static constexpr double kKept = 100.0;
    static constexpr double kMissed = 0.0;
    static constexpr const char* kTipOk = "Status OK";
    static constexpr const char* kTipLow = "Ping rate is lower than minimum";

    CScheduler();
    ~CScheduler() override;
    CScheduler(const CScheduler&) = delete;
    CScheduler& operator=(const CScheduler&) = delete;

    // ---- window slots ----
    void SetupCtrls() override;
    void OnPoll(double t) override;
    void Settings(CESetObj& obj) override;

    // ---- acquisition thread ----
    // True only when the enabled value is exactly 1.
    bool IsEnabled();
    // The three settings as stored (interval and variance in ms); the caller raises values below 1.
    void GetInfo(int& intervals, int& interval, int& variance);
    // The timer precision in ms when its use is on (true); otherwise false and ms untouched.
    bool GetPrecision(int& ms);
    // One scheduled ping: missed when it started too late or out of its turn.
    void AddPing(bool missed);

    // ---- main thread ----
    // Empties the statistics: the success rate reads 0 until the next scheduled ping.
    void OnReset();
    int Status() const { return m_status; }
    double SuccessRate() const { return m_successRate; }
    const std::string& StatusTip() const { return m_statusTip; }

    // Settings, in their key order after the base window's.
    CSafeInt m_enabled;       // "Scheduler"
    int m_intervals = 1;      // "Intervals", 1 to 4
    int m_interval = 100;     // "Interval", ms, 10 to 1000
    int m_variance = 15;      // "Variance", ms, 0 to 100
    double m_minRate = 100.0; // "PingRateMin", %
    int m_precision = 1;      // "Precision", ms, 1 to 15
    int m_usePrecision = 0;   // "UsePrecision"

private:
    // Guards the interval settings: the acquisition thread reads them while the controls and the
    // settings write them on the main thread.
    CMutex m_settingsLock;
    CMutex m_statsLock;
    CStatBuf m_stats; // under m_statsLock
    CECtrl* m_led = nullptr;
    CECtrl* m_rateCtrl = nullptr;
    int m_status = STATUS_OFF;
    double m_successRate = 0.0;
    std::string m_statusTip;
};
