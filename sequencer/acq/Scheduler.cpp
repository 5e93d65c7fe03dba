// The ping scheduler window: settings read by the acquisition thread, controls, and the success rate of scheduled pings.
#include "sequencer/acq/Scheduler.h"

#include "core/controls/EBtn.h"
#include "core/controls/ECheck.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/settings/ESet.h"

// Keeps the ping timing settings and a running record of how many scheduled pings went off as
// planned. The acquisition thread asks IsEnabled, GetInfo and GetPrecision for its timing and
// reports each ping through AddPing; OnPoll turns that record into a rate, a status and a tip for
// the LED and label. One lock guards the timing settings and the minimum rate, another the
// statistics. Where both are needed, the settings lock is taken first, and new code must keep that
// order.
ORU_IMPLEMENT_DYNCREATE(CScheduler, COruWnd)

namespace {

constexpr int kLabelW = 140;
constexpr int kRateLabelW = 122;
constexpr int kCtrlW = 80;
constexpr int kUnitW = 30;

} // namespace

CScheduler::CScheduler()
{
    m_name = "Scheduler";
    {
        CMutexLock hold(m_statsLock);
        m_stats.SetSize(kRateWindow);
    }
    s_pollRx.AddTail(this);
}

// The sequencer keeps a link to it, read on the acquisition thread: it is told before the window goes.
CScheduler::~CScheduler()
{
    Leave();
}

bool CScheduler::IsEnabled()
{
    return m_enabled.Get() == 1;
}

// If the lock is not obtained the arguments stay as they were, so the caller must initialise them.
// One hold covers all three reads, so no locked write can fall between them.
void CScheduler::GetInfo(int& intervals, int& interval, int& variance)
{
    CMutexLock hold(m_settingsLock);
    if (!hold.IsLocked())
        return;
    intervals = m_intervals;
    interval = m_interval;
    variance = m_variance;
}

bool CScheduler::GetPrecision(int& ms)
{
    CMutexLock hold(m_settingsLock);
    if (!hold.IsLocked() || !m_usePrecision)
        return false;
    ms = m_precision;
    return true;
}

void CScheduler::AddPing(bool missed)
{
    CMutexLock hold(m_statsLock);
    // Entries are 100 or 0, so their mean is already a percentage: 97 kept and 3 missed average
    // 97.
    if (hold.IsLocked())
        m_stats.SetValue(missed ? kMissed : kKept);
}

void CScheduler::OnPoll(double)
{
    {
        CMutexLock hold(m_settingsLock);
        if (!hold.IsLocked())
            return;
        // IsEnabled takes no settings lock itself, so calling it under the hold cannot lock twice.
        if (IsEnabled()) {
            double avg = 0.0;
            {
                CMutexLock stats(m_statsLock);
                if (!stats.IsLocked())
                    return;
                avg = m_stats.GetAvg();
            }
            m_successRate = avg;
            // With the default minimum of 100, one miss in a full window gives 99 and the low
            // status. Empty statistics read 0, which is low for any minimum above 0.
            const bool ok = m_successRate >= m_minRate;
            m_status = ok ? STATUS_OK : STATUS_LOW;
            m_statusTip = ok ? kTipOk : kTipLow;
        } else {
            // The last success rate stays on show while scheduling is off; only the status and tip
            // change.
            m_status = STATUS_OFF;
            m_statusTip.clear();
        }
    }
    // Both locks are released here, so updating the controls does not hold up the acquisition
    // thread. The pointers are null until SetupCtrls has run.
    if (m_led) {
        m_led->m_tip = m_statusTip;
        m_led->Update(1);
    }
    if (m_rateCtrl)
        m_rateCtrl->Update(1);
}

void CScheduler::OnReset()
{
    {
        CMutexLock hold(m_statsLock);
        m_stats.SetSize(0);
    }
    CMutexLock hold(m_statsLock);
    m_stats.SetSize(kRateWindow);
}

void CScheduler::Settings(CESetObj& obj)
{
    COruWnd::Settings(obj);
    // Needs no settings lock: the value is a CSafeInt, which IsEnabled also reads without one.
    obj.Item("Scheduler", m_enabled);
    {
        CMutexLock hold(m_settingsLock);
        obj.Item("Intervals", m_intervals);
        obj.Item("Interval", m_interval);
        obj.Item("Variance", m_variance);
        obj.Item("PingRateMin", m_minRate);
        obj.Item("Precision", m_precision);
        obj.Item("UsePrecision", m_usePrecision);
    }
    // Linux timers and clock_nanosleep already wake within well under a millisecond, so no finer
    // timer is asked for: the precision is kept as a setting, for the files that carry it, and
    // handed to the acquisition loop.
}

void CScheduler::SetupCtrls()
{
    // The interval settings' controls take the settings lock, so the acquisition thread never
    // reads a value being written.
    auto bind = [this](CECtrl* c, const char* tip) {
        if (c) {
            c->SetMutex(&m_settingsLock);
            c->m_tip = tip;
        }
        return c;
    };
    auto edit = [&](const char* label, int& value, double lo, double hi, const char* tip) {
        InsText(kLabelW, label);
        if (CECtrl* c = bind(InsCtrl(kCtrlW, ECT_EDIT, value), tip))
            c->SetRange(lo, hi);
        InsText(kUnitW, "ms");
    };

    if (CECtrl* c = InsCtrl(180, ECT_CHECK, m_enabled)) {
        c->m_text = "Enable Scheduler";
        c->m_tip = "Enable sonar ping schedueling";
    }
    NewLn();

    InsText(kLabelW, "Ping Intervals");
    if (auto* combo = static_cast<CECombo*>(bind(InsCtrl(kCtrlW, ECT_COMBO, m_intervals), "Number of ping intervals")))
        for (int n = 1; n <= 4; ++n)
            combo->AddValue(std::to_string(n), n);
    NewLn();

    edit("Interval", m_interval, 10, 1000, "Time of each ping interval");
    NewLn();
    edit("Variance", m_variance, 0, 100, "How long into the interval can a ping start");
    NewLn();
    const char* precisionTip = "Windows timer precision. Small values may increase power usage.";
    edit("Timer Precision", m_precision, 1, 15, precisionTip);
    if (CECtrl* c = bind(InsCtrl(60, ECT_CHECK, m_usePrecision), precisionTip))
        c->m_text = "Enabled";
    NewLn();

    // The narrower label makes room for the LED: 122 + 16 = 138, close to the 140 of the other
    // labels.
    InsText(kRateLabelW, "Success Rate");
    m_led = InsCtrl(16, ECT_LED, m_status);
    if (m_led)
        m_led->m_tip = "Scheduler status";
    m_rateCtrl = InsCtrl(kCtrlW, ECT_LABEL, m_successRate);
    if (m_rateCtrl) {
        m_rateCtrl->m_decimals = 2;
        m_rateCtrl->m_style = CEStyle::s_scrn5;
        m_rateCtrl->m_tip = "Ping success rate";
    }
    InsText(kUnitW, "%");
    InsBtn(60, "Reset", 0, this, &CScheduler::OnReset);
    NewLn();

    InsText(kLabelW, "Success Tolerance");
    // Bound to the settings lock as well, because OnPoll compares the rate with this value under
    // it.
    if (CECtrl* c = bind(InsCtrl(kCtrlW, ECT_EDIT, m_minRate), "Acceptable ping success rate"))
        c->SetRange(0, 100);
    InsText(kUnitW, "%");
    NewLn();
}
