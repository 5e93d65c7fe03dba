// TmSync: our time base and the clock-synchronisation thread; the clock models it polls.
#include "core/time/TmSync.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>

#include "core/base/OruReport.h"
#include "core/base/ReportCodes.h"
#include "platform/sys/Locale.h"
#include "platform/sys/Thread.h"
#include "statbuf/StatBuf.h"

int64_t TmSync::scale = 1;
int64_t TmSync::start = 0;
double TmSync::offset = 0.0;
uint32_t TmSync::interval = 1000;
double TmSync::err = 0.0;
CTmFnClock TmSync::ltf;

namespace {

// The thread and the model list. The list lock is held for a whole pass of the thread, so
// RemoveTmFn and Exit return only when the thread no longer touches a model they drop.
struct SyncState {
    CMutex listLock;
    std::vector<CTmFn*> fns;
    CEvent exitEv{false, false};
    CEvent exitedEv{false, false};
    CThread thread;
};

SyncState& State()
{
    // Never destroyed: a model or a late caller may still reach it while the library unloads.
    static SyncState* s = new SyncState;
    return *s;
}

// "Mon Jan 15 10:20:30 2024" in local time, the form the status console has always shown (no
// line feed: the line is logged as one CSV row).
std::string AscTime(double since1980)
{
    // asctime's layout, with the day of the month padded by a blank.
    return Sys::FormatLocalC("%a %b %e %H:%M:%S %Y", int64_t(std::trunc(since1980) + Sys::kUnixTo1980));
}

int FracMs(double t)
{
    return int((t - std::floor(t)) * 1000.0);
}

} // namespace

// ---- CTmFn ----

void CTmFn::AddTm(double source, double pc)
{
    const CTmEnt* ref = nullptr;
    if (m_store.empty())
        ref = m_haveFirst ? &m_first : nullptr;
    else if (int(m_store.size()) < kStore)
        ref = &m_store.back();
    else
        ref = &m_store[size_t((m_ringIdx + kStore - 1) % kStore)];

    if (!ref) {
        // The first sample has nothing to pair with: it becomes the reference of the second.
        m_first = CTmEnt{pc, source, 1.0, source - pc};
        m_haveFirst = true;
        CalcMC();
        return;
    }
    if (pc == ref->pc || source == ref->source) {
        CalcMC();
        return;
    }
    CTmEnt e;
    e.pc = pc;
    e.source = source;
    e.slope = (source - ref->source) / (pc - ref->pc);
    e.offset = source - pc * e.slope;

    if (int(m_store.size()) < kStore) {
        m_store.push_back(e);
    } else {
        // The oldest slot takes the new entry; the entry it held leaves the sorted list too.
        CTmEnt& slot = m_store[size_t(m_ringIdx)];
        auto old = std::find(m_sorted.begin(), m_sorted.end(), slot);
        if (old != m_sorted.end())
            m_sorted.erase(old);
        slot = e;
        m_ringIdx = (m_ringIdx + 1) % kStore;
    }

    auto same = std::find(m_sorted.begin(), m_sorted.end(), e);
    if (same != m_sorted.end())
        m_sorted.erase(same);
    auto pos = std::find_if(m_sorted.begin(), m_sorted.end(), [&](const CTmEnt& x) { return !(x.slope < e.slope); });
    m_sorted.insert(pos, e);
    CalcMC();
}

void CTmFn::CalcMC()
{
    double m = 1.0;
    double c = 0.0;
    if (m_store.size() == 1) {
        m = m_store[0].slope;
        c = m_store[0].offset;
    } else if (m_store.size() == 2) {
        m = (m_store[0].slope + m_store[1].slope) / 2.0;
        c = (m_store[0].offset + m_store[1].offset) / 2.0;
    } else if (!m_sorted.empty()) {
        double sm = 0.0;
        double sc = 0.0;
        for (const CTmEnt& x : m_sorted) {
            sm += x.slope;
            sc += x.offset;
        }
        m = sm / double(m_sorted.size());
        c = sc / double(m_sorted.size());
    }
    SetMC(m, c);
}

double CTmFn::GetTm(double source)
{
    double m = 1.0;
    double c = 0.0;
    if (!GetMC(m, c))
        return -1.0;
    return (source - c) / m;
}

int CTmFn::SetMC(double m, double c)
{
    CMutexLock lock(m_mutex);
    if (!lock.IsLocked())
        return 0;
    m_m = m;
    m_c = c;
    return 1;
}

int CTmFn::GetMC(double& m, double& c)
{
    CMutexLock lock(m_mutex);
    if (!lock.IsLocked())
        return 0;
    m = m_m;
    c = m_c;
    return 1;
}

CTmFnClock::CTmFnClock()
{
    m_name = "PC Clock";
    tzset();
}

int CTmFnClock::PollTm(double& t)
{
    int64_t s = 0;
    int ms = 0;
    Sys::UnixTime(s, ms);
    t = double(s) + ms / 1000.0;
    return 1;
}

// ---- TmSync ----

double TmSync::GetClock()
{
    int64_t s = 0;
    int ms = 0;
    Sys::UnixTime(s, ms);
    return double(s) - Sys::kUnixTo1980 + ms / 1000.0;
}

void TmSync::Init()
{
    SyncState& st = State();
    if (st.thread.IsRunning())
        return;

    scale = Sys::CounterFrequency();
    start = Sys::Counter();
    offset = 0.0;
    // The wall clock read between two counter reads, paired with their midpoint.
    const int64_t c0 = Sys::Counter();
    const double wall = Sys::UnixTime() - Sys::kUnixTo1980;
    const int64_t c1 = Sys::Counter();
    offset = wall - (double(c0 - start) + double(c1 - c0) / 2.0) / double(scale);

    AddTmFn(&ltf);
    st.exitEv.Reset();
    st.exitedEv.Reset();
    if (!st.thread.Start("TmSyncInit", ThreadPriority::TimeCritical, &TmSync::PollTm))
        Oru::Alarm(OruAlarm::kClockThread, 1, "Clock synchronisation thread could not be started");
}

void TmSync::Exit()
{
    SyncState& st = State();
    st.exitEv.Set();
    // The wait is cut short by the event, so the thread leaves within one pass.
    st.thread.Join();
    st.exitEv.Reset();
    CMutexLock lock(st.listLock);
    st.fns.clear();
}

bool TmSync::Running()
{
    return State().thread.IsRunning();
}

void TmSync::AddTmFn(CTmFn* fn)
{
    if (!fn)
        return;
    SyncState& st = State();
    CMutexLock lock(st.listLock);
    st.fns.push_back(fn);
}

void TmSync::RemoveTmFn(CTmFn* fn)
{
    SyncState& st = State();
    CMutexLock lock(st.listLock);
    st.fns.erase(std::remove(st.fns.begin(), st.fns.end(), fn), st.fns.end());
}

std::vector<CTmFn*> TmSync::TmFns()
{
    SyncState& st = State();
    CMutexLock lock(st.listLock);
    return st.fns;
}

void TmSync::PollTm()
{
    SyncState& st = State();
    CStatBuf periods;
    CStatBuf errors;
    periods.SetSize(60);
    errors.SetSize(60);
    double prevPc = 0.0;  // P
    double prevClk = 0.0; // Q

    while (!st.exitEv.Wait(interval)) {
        // Model lines are shown after the list is released: a status receiver may take its own
        // locks, and a thread registering a model must not wait on them through this one.
        std::vector<std::pair<uint32_t, std::string>> modelLines;
        {
            CMutexLock lock(st.listLock);
            for (CTmFn* fn : st.fns) {
                double source = 0.0;
                const double t0 = GetTm();
                const int ok = fn->PollTm(source);
                const double t1 = GetTm();
                if (ok)
                    fn->AddTm(source, (t0 + t1) / 2.0);
            }
            uint32_t k = OruStatus::kClockModels;
            for (CTmFn* fn : st.fns) {
                double m = 1.0;
                double c = 0.0;
                fn->GetMC(m, c);
                if (fn->m_store.empty())
                    continue;
                // The newest entry: the slot before the ring index once the store is a ring.
                const int n = int(fn->m_store.size());
                const CTmEnt& e =
                    n < CTmFn::kStore ? fn->m_store.back() : fn->m_store[size_t((fn->m_ringIdx + n - 1) % n)];
                fn->m_lastTm = (e.source - c) / m;
                modelLines.emplace_back(
                    k, Oru::Format("%s %1.4lf %1.10lf %1.5lf", fn->m_name.c_str(), fn->m_lastTm - e.pc, m, c));
                ++k;
            }
        }
        for (const auto& [code, text] : modelLines)
            Oru::Status(code, 2, "%s", text.c_str());

        const double e = GetPc();
        const double clk = GetClock();
        const double sys = offset + e;
        const double f = GetPc();
        if (prevPc != 0.0)
            periods.SetValue(f - prevPc);
        prevPc = f;

        Oru::Status(OruStatus::kClockTime, 1, "Clk Time: %s (%03d)", AscTime(clk).c_str(), FracMs(clk));
        Oru::Status(OruStatus::kSysTime, 1, "Sys Time: %s (%03d)", AscTime(sys).c_str(), FracMs(sys));

        const double ms = (clk - sys) * 1000.0;
        errors.SetValue(ms);
        err = errors.GetAvg();
        Oru::Status(OruStatus::kClockError, 1, "Elpsd:%1.1lfmin Err:%1.2lfms (%1.2lfms) %lld %1.6lf %1.6lf", e / 60.0,
                    ms, err, static_cast<long long>(scale), periods.GetAvg(), prevClk - clk);
        prevClk = clk;
    }
    st.exitedEv.Set();
}
