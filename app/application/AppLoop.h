// COruLoop: the timed main loop. Each pass pumps window events for a bounded time, triggers the
// windows every 50 ms, redraws the displays every 100 ms, polls once a second, shows tooltips after
// the mouse has rested, and waits out the rest of its 50 ms cycle. An image handed over to a task
// ends the wait, and the pass takes it then, between triggers: a shown image waits on the drawing,
// not on the trigger's beat. The loop's thread waits at real-time priority where permitted, so a
// wake-up finds a core at once on a busy machine, and drops to normal priority for a pass that runs past
// its cycle, so a heavy one cannot hold the core above every other program. While a modal box or dialog
// holds the thread in its own event loop, that loop runs the phases (ModalPass), so nothing behind the box
// stands still; between those passes, the box's own work and its wait for an answer run at normal priority.
//
// CLoopIo is everything a pass takes from outside (the clock, the window system's events, the mouse),
// so tests can script time and input; CLoopIo::Real() is the running program's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "statbuf/StatBuf.h"

class CECtrl;

class CLoopIo {
public:
    virtual ~CLoopIo() = default;
    // Seconds of the system time base.
    virtual double Now() = 0;
    // Non-zero when the left button is down, or was pressed since the previous read.
    virtual int LeftButton() = 0;
    // The control under the cursor with a non-empty tip (its text in tip), or null.
    virtual CECtrl* TipAt(std::string& tip) = 0;
    // Delivers waiting events for at most maxMs milliseconds (-1: until none waits), calling onMouse
    // before each mouse event is delivered. True once the quit message has arrived (its code in code).
    virtual bool Pump(int maxMs, const std::function<void()>& onMouse, int& code) = 0;
    // True when an event waits, without taking it.
    virtual bool Waiting() = 0;
    // Waits at most ms milliseconds for an event; returns as soon as one arrives.
    virtual void Wait(int ms) = 0;

    // The window layer's events, button and cursor on the time base, or on the clock now when given
    // (a loop run without the time base's synchronisation thread, as in tests and benchmarks).
    static std::unique_ptr<CLoopIo> Real(double (*now)() = nullptr);
};

class COruLoop {
public:
    static constexpr double kTriggerPeriod = 0.05; // s
    static constexpr double kRedrawPeriod = 0.1;   // s
    static constexpr double kPollPeriod = 1.0;     // s
    static constexpr int kMessageBudgetMs = 100;
    static constexpr int kCycleMs = 50;
    static constexpr unsigned kStatPlaces = 20;

    // The loop listens for images handed over to the tasks, and runs its phases from inside every modal
    // box or dialog of the window layer, from its making to its end.
    explicit COruLoop(CLoopIo& io);
    ~COruLoop();
    COruLoop(const COruLoop&) = delete;
    COruLoop& operator=(const COruLoop&) = delete;

    // Runs passes until the quit message; returns its code.
    int Run();
    // One pass; true when the quit message arrived (its code in code).
    bool Pass(int& code);
    // A pass made from inside a modal box's loop, which delivers the events itself: the phases that are
    // due and the status line, no tooltips and no wait; its phases run at the priority of a main loop's pass,
    // and it leaves the thread at normal priority. Returns the milliseconds until the next phase is due.
    int ModalPass();

    // Milliseconds the pass would wait: the cycle less the mean message, trigger and redraw phase
    // times, cut toward zero, at least 1.
    int Delay() const;
    // The last status text and whether the last pass waited.
    const std::string& StatusText() const { return m_statusText; }
    bool Delayed() const { return m_delayed; }
    // Whether the loop's thread runs at real-time priority (while the loop waits between passes that
    // keep within their cycle, where the process may have it; never while a box is up).
    bool RealTime() const { return m_realTime; }
    // The control whose tooltip is shown (null when none) and its text.
    CECtrl* TipCtrl() const { return m_tipCtrl; }
    const std::string& TipText() const { return m_tipText; }

    // Phase statistics in milliseconds (tests put figures in them).
    CStatBuf m_msgStat, m_trgStat, m_drawStat, m_pollStat;

    // Called with the idle count after each poll (the place of the framework's idle handler).
    std::function<void(int)> m_idle;

private:
    void HideTipOnPress(double now, int button);
    void ShowTipAtRest(double now, int button);
    void OnMouseEvent(double now, int button);
    // The trigger, redraw and poll phases as they come due, in the pass begun at passStart; true when the
    // pass polled (it then does not wait).
    bool Phases(double now, uint32_t opts, double passStart);
    void WriteStatus(int delay, uint32_t opts);
    // The thread's priority for a loop that waits between passes (real-time) or not (normal); back to
    // normal at the loop's end.
    void KeepPriority(bool waits);
    // Whether the pass begun at passStart has run past its cycle, and the drop to normal priority then.
    bool PastCycle(double passStart);
    void GiveBackPastCycle(double passStart);

    CLoopIo& m_io;
    double m_lastTrigger = 0.0, m_lastRedraw = 0.0, m_lastPoll = 0.0, m_lastMouse = 0.0;
    CECtrl* m_tipCtrl = nullptr;
    std::string m_tipText;
    int m_idleCount = 0;
    bool m_delayed = false;
    std::string m_statusText;
    // Whether the last pass would wait, and the thread's priority for it.
    bool m_waits = false, m_realTime = false;
    // A redraw under way, which a box opened in it holds.
    bool m_redrawing = false;
    // The phases the window layer ran in modal loops before this loop was made.
    std::function<int()> m_outerPhases;
};
