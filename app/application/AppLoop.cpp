// COruLoop: the passes of the main loop, its timing statistics and its status line.
#include "app/application/AppLoop.h"

#include <algorithm>
#include <cmath>

#include "app/base/AppReportCodes.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/controls/ECtrl.h"
#include "core/controls/OruWnd.h"
#include "core/display/Dsp.h"
#include "core/display/DspGrp.h"
#include "core/report/ToolTip.h"
#include "core/time/TmSync.h"
#include "platform/gui/App.h"
#include "platform/gui/Cursor.h"
#include "platform/gui/EventPump.h"
#include "platform/sys/RealTime.h"
#include "task/framework/Task.h"

namespace {

class CRealLoopIo : public CLoopIo {
public:
    explicit CRealLoopIo(double (*now)()) : m_now(now) {}
    double Now() override { return m_now ? m_now() : TmSync::GetTm(); }
    int LeftButton() override { return Gui::LeftButtonAsync(); }
    CECtrl* TipAt(std::string& tip) override { return CECtrl::GetTip(GetCursorPos(), tip); }
    bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) override
    {
        return Gui::PumpEventsWithMouse(maxMs, onMouse, code);
    }
    // The wait below returns as soon as an event arrives, so a waiting event never costs a cycle.
    bool Waiting() override { return false; }
    void Wait(int ms) override { Gui::WaitEventsPrecise(ms); }

private:
    double (*m_now)();
};

// An empty job is an event the loop's wait returns on: the pass that follows takes the images.
void WakeForImages()
{
    Gui::PostToMain([] {});
}

} // namespace

std::unique_ptr<CLoopIo> CLoopIo::Real(double (*now)())
{
    return std::make_unique<CRealLoopIo>(now);
}

COruLoop::COruLoop(CLoopIo& io) : m_io(io)
{
    const double now = m_io.Now();
    m_lastTrigger = m_lastRedraw = m_lastPoll = m_lastMouse = now;
    for (CStatBuf* s : {&m_msgStat, &m_trgStat, &m_drawStat, &m_pollStat})
        s->SetSize(kStatPlaces);
    CTask::SetHandOverWake(&WakeForImages);
    m_outerPhases = Gui::SetModalPhases([this] { return ModalPass(); });
}

COruLoop::~COruLoop()
{
    Gui::SetModalPhases(std::move(m_outerPhases));
    CTask::SetHandOverWake(nullptr);
    if (m_realTime)
        Sys::SetCurrentThreadRealTime(false);
}

// A woken loop is only as quick as the core it gets: at normal priority beside busy threads (views, a
// recorder, other programs) each wake-up queues for one, tens of milliseconds and more, however little
// the pass itself costs. At real-time priority, below the acquisition and receive threads, it runs the
// moment an image or an event wakes it. A loop that never waits goes back to normal, so that it cannot
// hold a core above everyone else.
void COruLoop::KeepPriority(bool waits)
{
    if (waits == m_waits)
        return;
    m_waits = waits;
    m_realTime = Sys::SetCurrentThreadRealTime(waits) ? waits : m_realTime && !waits;
}

// The priority is for the wake-up, not for the work: a pass that runs past its cycle (a heavy redraw, a
// software OpenGL frame, a long poll) would otherwise hold its core above every normal program, the X
// server and the desktop included. So the thread drops to normal priority as soon as the pass is past its
// cycle, and takes real-time again only before the wait of a pass that kept within it.
bool COruLoop::PastCycle(double passStart)
{
    return m_io.Now() - passStart > kCycleMs / 1000.0;
}

void COruLoop::GiveBackPastCycle(double passStart)
{
    if (PastCycle(passStart))
        KeepPriority(false);
}

int COruLoop::Run()
{
    int code = 0;
    while (!Pass(code)) {}
    return code;
}

int COruLoop::Delay() const
{
    const int busy = int(m_msgStat.GetAvg() + m_trgStat.GetAvg() + m_drawStat.GetAvg());
    return std::max(1, kCycleMs - busy);
}

void COruLoop::HideTipOnPress(double now, int button)
{
    // A click whose press and release came between two passes brings no mouse event with the button down:
    // the press the button state kept since the last pass hides the tip, and the rest starts again from it.
    if (!button || !m_tipCtrl)
        return;
    if (Oru::toolTip)
        Oru::toolTip->Hide();
    m_tipCtrl = nullptr;
    m_tipText.clear();
    m_lastMouse = now;
}

void COruLoop::ShowTipAtRest(double now, int button)
{
    if (button || !(Oru::options & Oru::OPT_TOOLTIPS) || m_tipCtrl || !(m_lastMouse + Oru::hoverTime < now))
        return;
    std::string tip;
    CECtrl* ctrl = m_io.TipAt(tip);
    if (!ctrl)
        return;
    m_tipCtrl = ctrl;
    m_tipText = tip;
    if (Oru::toolTip)
        Oru::toolTip->SetText(tip, 1, ctrl);
}

void COruLoop::OnMouseEvent(double now, int button)
{
    if (Oru::oruClosing || !m_tipCtrl)
        return;
    std::string tip;
    CECtrl* ctrl = m_io.TipAt(tip);
    if (ctrl && !button) {
        const bool same = ctrl == m_tipCtrl;
        m_tipCtrl = ctrl;
        m_tipText = tip;
        if (Oru::toolTip)
            Oru::toolTip->SetText(tip, same ? 0 : 1, ctrl);
    } else {
        if (Oru::toolTip)
            Oru::toolTip->Hide();
        m_tipCtrl = nullptr;
        m_tipText.clear();
    }
    m_lastMouse = now;
}

bool COruLoop::Pass(int& code)
{
    double now = m_io.Now();
    const double start = now; // the stopwatch, on the loop's own clock
    const uint32_t opts = Oru::options;

    // Once closing, the loop only empties the queue until the quit message: no phase may run on
    // windows that are being torn down.
    if (Oru::oruClosing)
        return m_io.Pump(-1, nullptr, code);

    const int button = m_io.LeftButton();
    HideTipOnPress(now, button);
    ShowTipAtRest(now, button);

    if (m_io.Pump(
            kMessageBudgetMs, [&] { OnMouseEvent(m_io.Now(), button); }, code))
        return true;
    if (Oru::oruClosing)
        return false;
    now = m_io.Now();
    m_msgStat.SetValue((now - start) * 1000.0);
    GiveBackPastCycle(start);

    const bool polled = Phases(now, opts, start);
    const int delay = Delay();
    m_delayed = false;
    KeepPriority(!(opts & Oru::OPT_TRIGGER_ALL) && !PastCycle(start));
    if (!polled && !(opts & Oru::OPT_TRIGGER_ALL) && !m_io.Waiting()) {
        m_io.Wait(delay);
        m_delayed = true;
    }
    WriteStatus(delay, opts);
    return false;
}

int COruLoop::ModalPass()
{
    if (Oru::oruClosing)
        return kCycleMs;
    const uint32_t opts = Oru::options;
    const double start = m_io.Now();
    // The pass itself runs as the main loop's do: at real-time until it is past its cycle.
    KeepPriority(!(opts & Oru::OPT_TRIGGER_ALL));
    Phases(start, opts, start);
    m_delayed = false;
    WriteStatus(Delay(), opts);
    // Between passes the box's loop is the box's own work (a chooser filling a large folder, a dialog painting)
    // and its wait is for a person, not for an image: both at normal priority. The main loop takes real-time
    // again before a wait of its own, after a pass that kept within its cycle.
    KeepPriority(false);
    if (opts & Oru::OPT_TRIGGER_ALL)
        return 0;
    // The box's loop calls again once the next phase is due (strictly after its period), not a cycle on: its
    // own events take no share of the cycle here.
    const double due =
        std::min({m_lastTrigger + kTriggerPeriod, m_lastRedraw + kRedrawPeriod, m_lastPoll + kPollPeriod});
    return std::clamp(int(std::floor((due - m_io.Now()) * 1000.0)) + 1, 0, kCycleMs);
}

bool COruLoop::Phases(double now, uint32_t opts, double passStart)
{
    double mark = now;
    // Taken before the trigger, which flushes the tasks too: an image handed over after it is
    // taken by the next pass.
    const bool handedOver = CTask::TakeHandOver();
    if ((opts & Oru::OPT_TRIGGER_ALL) || now > m_lastTrigger + kTriggerPeriod) {
        // Noted before the broadcast: a box a window opens in it runs the phases on from its own loop.
        const double since = now - m_lastTrigger;
        m_lastTrigger = now;
        COruWnd::Trigger(now, since);
    } else if (handedOver) {
        CTask::FlushHandedOver();
    }
    double t = m_io.Now();
    m_trgStat.SetValue((t - mark) * 1000.0);
    mark = t;
    GiveBackPastCycle(passStart);

    // A redraw is one pass over the views' drawing contexts, never entered again from a box opened in it.
    if (!m_redrawing && ((opts & Oru::OPT_REDRAW_ALL) || now > m_lastRedraw + kRedrawPeriod)) {
        const double since = now - m_lastRedraw;
        m_lastRedraw = now;
        if (CDsp::s_pDspGrp) {
            m_redrawing = true;
            CDsp::s_pDspGrp->OnTrigger(now, since);
            m_redrawing = false;
        }
    }
    t = m_io.Now();
    m_drawStat.SetValue((t - mark) * 1000.0);
    GiveBackPastCycle(passStart);

    if (!(now > m_lastPoll + kPollPeriod))
        return false;
    mark = m_io.Now();
    m_lastPoll = now;
    COruWnd::Poll(now);
    if (m_idle)
        m_idle(m_idleCount);
    ++m_idleCount;
    m_pollStat.SetValue((m_io.Now() - mark) * 1000.0);
    GiveBackPastCycle(passStart);
    return true;
}

void COruLoop::WriteStatus(int delay, uint32_t opts)
{
    m_statusText = Oru::Format(
        "Application times (ms) Msg:%1.2lf Trg:%1.2lf DG:%1.2lf Delay:%d (%s) (%s) [Poll:%1.2lf]", m_msgStat.GetAvg(),
        m_trgStat.GetAvg(), m_drawStat.GetAvg(), delay, (opts & Oru::OPT_TRIGGER_ALL) ? "OFF" : "ON",
        m_delayed ? "Delayed" : "Not Delayed", m_pollStat.GetAvg());
    Oru::Status(AppStatus::kAppLoop, 0, "%s", m_statusText.c_str());
}
