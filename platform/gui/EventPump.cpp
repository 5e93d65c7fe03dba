// The main loop's event queue: the quit message, mouse events, its phases inside modal loops, termination signals.
#include "platform/gui/EventPump.h"

#include "platform/gui/App.h"
#include "platform/gui/GuiPrivate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> s_quit{false};
std::atomic<int> s_quitCode{0};
// Mouse events seen by our windows and not yet handed to a pump's callback (main thread only).
int s_mouseEvents = 0;
bool s_leftDown = false;
bool s_leftPressed = false;

int s_sigPipe[2] = {-1, -1};
volatile sig_atomic_t s_sigCount = 0;
std::function<void(int)> s_onSignal;
QSocketNotifier* s_sigNotifier = nullptr;

extern "C" void OnSignal(int sig)
{
    // Only async-signal-safe calls here: the close itself runs on the main thread.
    if (s_sigCount > 0)
        _exit(128 + sig);
    s_sigCount = 1;
    const unsigned char b = static_cast<unsigned char>(sig);
    ssize_t n = write(s_sigPipe[1], &b, 1);
    (void)n;
}

// The main loop's phases inside modal loops (main thread only).
std::function<int()> s_modalPhases;
int s_modalDepth = 0; // modal loops in progress
QPointer<QTimer> s_phaseTimer;

// Jobs that wait for the last modal loop to end, in the order they were given (main thread only).
std::vector<std::function<void()>> s_afterModalLoops;

void RunWhenNoModalLoop(std::function<void()> job)
{
    if (s_modalDepth > 0)
        s_afterModalLoops.push_back(std::move(job));
    else
        job();
}

// How soon the phases come again should they open a box themselves: that box's loop runs them on.
constexpr int kPhasesAgainMs = 50;

void RunModalPhases()
{
    if (!s_modalPhases || s_modalDepth == 0)
        return;
    s_phaseTimer->start(kPhasesAgainMs);
    const std::function<int()> phases = s_modalPhases; // the phases may set others meanwhile
    const int next = phases();
    if (s_modalDepth > 0 && s_phaseTimer)
        s_phaseTimer->start(std::max(0, next));
}

} // namespace

namespace GuiPriv {

void EnterModalPhases()
{
    if (s_modalDepth++ > 0 || !QCoreApplication::instance())
        return;
    if (!s_phaseTimer) {
        s_phaseTimer = new QTimer(QCoreApplication::instance());
        s_phaseTimer->setTimerType(Qt::PreciseTimer);
        s_phaseTimer->setSingleShot(true);
        QObject::connect(s_phaseTimer, &QTimer::timeout, &RunModalPhases);
    }
    s_phaseTimer->start(0);
}

void LeaveModalPhases()
{
    if (--s_modalDepth > 0)
        return;
    if (s_phaseTimer)
        s_phaseTimer->stop();
    // Posted, not run here: the box's owner still has its answer to take, below this loop's end.
    for (std::function<void()>& job : std::exchange(s_afterModalLoops, {}))
        Gui::PostWhenNoModalLoop(std::move(job));
}

void NoteMouseEvent(bool leftPressed, bool leftDown)
{
    ++s_mouseEvents;
    s_leftDown = leftDown;
    if (leftPressed)
        s_leftPressed = true;
}

} // namespace GuiPriv

namespace Gui {

void PostQuit(int code)
{
    s_quitCode = code;
    s_quit = true;
    // Wakes a waiting loop so the quit is seen at once.
    PostToMain([] {});
}

bool QuitPosted(int& code)
{
    if (!s_quit)
        return false;
    code = s_quitCode;
    return true;
}

void ClearQuit()
{
    s_quit = false;
    s_quitCode = 0;
}

bool PumpEventsWithMouse(int maxMs, const std::function<void()>& onMouse, int& code)
{
    if (maxMs < 0) {
        // Until none waits: Qt's own call without a time limit delivers what is pending and returns.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        App::PumpEvents(0);
    } else {
        App::PumpEvents(maxMs);
    }
    const int n = s_mouseEvents;
    s_mouseEvents = 0;
    if (onMouse)
        for (int i = 0; i < n; ++i)
            onMouse();
    return QuitPosted(code);
}

void WaitEventsPrecise(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return;
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.setSingleShot(true);
    wake.start(std::max(0, timeoutMs));
    GuiPriv::PumpBudget budget(std::max(0, timeoutMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    App::PumpEvents(0);
}

std::function<int()> SetModalPhases(std::function<int()> phases)
{
    std::swap(s_modalPhases, phases);
    return phases;
}

bool ModalLoopUp()
{
    return s_modalDepth > 0;
}

void PostWhenNoModalLoop(std::function<void()> job)
{
    PostToMain([job = std::move(job)]() mutable { RunWhenNoModalLoop(std::move(job)); });
}

int LeftButtonAsync()
{
    const int state = (s_leftDown || s_leftPressed) ? 1 : 0;
    s_leftPressed = false;
    return state;
}

void OnTerminationSignal(std::function<void(int)> onSignal)
{
    s_onSignal = std::move(onSignal);
    if (s_sigNotifier || !QCoreApplication::instance())
        return;
    if (pipe2(s_sigPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    s_sigNotifier = new QSocketNotifier(s_sigPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(s_sigNotifier, &QSocketNotifier::activated, [] {
        unsigned char b = 0;
        while (read(s_sigPipe[0], &b, 1) == 1)
            if (s_onSignal)
                s_onSignal(b);
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

} // namespace Gui
