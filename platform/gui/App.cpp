// The Qt application object, event pumping, cross-thread posting, error box and screen metrics.
#include "platform/gui/App.h"

#include "platform/gui/EventPump.h"
#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex s_postLock;
bool s_ready = false;                       // the application object exists
std::vector<std::function<void()>> s_early; // jobs posted before it did
QApplication* s_app = nullptr;

// The posted jobs and messages in order (under s_postLock). Qt delivers every event posted before a
// pass in that one pass, however long it takes; this queue lets the main loop cut its message phase.
std::deque<std::function<void()>> s_jobs;
bool s_drainPosted = false;

// The budget of the pump in progress (main thread only).
struct Budget {
    bool set = false;
    long long end = 0; // steady clock, nanoseconds
    int level = 0;     // event-loop level of the pump
};
Budget s_budget;

long long SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool BudgetSpent()
{
    return s_budget.set && s_budget.level == GuiPriv::LoopLevel() && SteadyNs() >= s_budget.end;
}

void Drain();

// Under s_postLock.
void PostDrainLocked()
{
    if (s_drainPosted || s_jobs.empty())
        return;
    s_drainPosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &Drain, Qt::QueuedConnection);
}

// Runs the jobs waiting when it starts, one at a time, until the budget is spent; later posts wait
// for the next delivery, as Qt's own posted events do, so a job that posts again cannot hold the pass.
// The next delivery is asked for before each job runs: a job that opens a modal loop (a message box)
// does not return until someone answers, and the rest of the batch, the answer perhaps among it, must
// run inside that loop rather than wait for a post that may never come.
void Drain()
{
    size_t n = 0;
    {
        std::lock_guard<std::mutex> g(s_postLock);
        s_drainPosted = false;
        n = s_jobs.size();
    }
    for (size_t i = 0; i < n; ++i) {
        std::function<void()> job;
        {
            std::lock_guard<std::mutex> g(s_postLock);
            if (s_jobs.empty())
                break;
            job = std::move(s_jobs.front());
            s_jobs.pop_front();
            if (s_ready)
                PostDrainLocked();
        }
        job();
        if (BudgetSpent())
            break;
    }
    std::lock_guard<std::mutex> g(s_postLock);
    if (s_ready)
        PostDrainLocked();
}

void DeleteDeferred()
{
    // Windows destroyed from inside their own handlers are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

namespace GuiPriv {

int LoopLevel()
{
    QThread* t = QThread::currentThread();
    return t ? t->loopLevel() : 0;
}

PumpBudget::PumpBudget(int maxMs) : m_set(s_budget.set), m_end(s_budget.end), m_level(s_budget.level)
{
    s_budget.set = maxMs >= 0;
    s_budget.end = SteadyNs() + (long long)std::max(0, maxMs) * 1000000LL;
    s_budget.level = LoopLevel();
}

PumpBudget::~PumpBudget()
{
    s_budget.set = m_set;
    s_budget.end = m_end;
    s_budget.level = m_level;
}

void PostEventInOrder(QWidget* receiver, QEvent* event)
{
    std::shared_ptr<QEvent> ev(event);
    Gui::PostToMain([to = QPointer<QWidget>(receiver), ev] {
        if (to)
            QCoreApplication::sendEvent(to, ev.get());
    });
}

} // namespace GuiPriv

namespace Gui {

App::App(int& argc, char** argv)
{
    if (QCoreApplication::instance()) {
        std::fprintf(stderr, "Gui::App: the application object exists already\n");
        return;
    }
    // OpenGL windows share their objects (display lists, textures) and use the compatibility profile
    // (fixed function, display lists); both must be settled before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    s_app = new QApplication(argc, argv);
    owns = true;
    QApplication::setQuitOnLastWindowClosed(false); // our own loop decides when to end
    GuiPriv::WatchActivations();
    std::setlocale(LC_NUMERIC, "C");
    std::lock_guard<std::mutex> g(s_postLock);
    s_ready = true;
    for (auto& job : s_early)
        s_jobs.push_back(std::move(job));
    s_early.clear();
    PostDrainLocked();
}

App::~App()
{
    if (!owns || !s_app)
        return;
    std::deque<std::function<void()>> dropped; // as Qt drops the events still posted
    {
        std::lock_guard<std::mutex> g(s_postLock);
        s_ready = false;
        s_drainPosted = false;
        dropped.swap(s_jobs);
    }
    dropped.clear();
    // Native windows end with the application object; window objects that outlive it (statics) keep
    // their values and may create again under a new one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (CWnd* wnd = GuiPriv::WndOf(w))
            wnd->DestroyWindow();
    DeleteDeferred();
    GuiPriv::ReleaseFonts();
    GuiPriv::ReleaseCursors();
    GuiPriv::ReleaseGL();
    delete s_app;
    s_app = nullptr;
}

void App::Ensure()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "lumaro";
    static char* argv[] = {name, nullptr};
    new App(argc, argv); // lives until the process ends
}

bool App::Exists()
{
    return QCoreApplication::instance() != nullptr;
}

void App::PumpEvents(int maxMs)
{
    if (!QCoreApplication::instance())
        return;
    GuiPriv::PumpBudget budget(std::max(0, maxMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents, std::max(0, maxMs));
    DeleteDeferred();
}

void App::WaitEvents(int timeoutMs)
{
    if (!QCoreApplication::instance())
        return;
    QTimer wake; // ends the wait when nothing else arrives
    wake.setSingleShot(true);
    wake.start(std::max(0, timeoutMs));
    GuiPriv::PumpBudget budget(std::max(0, timeoutMs));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    DeleteDeferred();
}

void PostToMain(std::function<void()> job)
{
    if (!job)
        return;
    std::lock_guard<std::mutex> g(s_postLock);
    if (!s_ready) {
        s_early.push_back(std::move(job));
        return;
    }
    s_jobs.push_back(std::move(job));
    PostDrainLocked();
}

bool SetAppIcon(uint32_t id)
{
    if (!QCoreApplication::instance())
        return false;
    const std::string file = ResourceFile("icons", id, ".png");
    QIcon icon(QString::fromStdString(file));
    if (file.empty() || icon.isNull() || icon.availableSizes().isEmpty())
        return false;
    QApplication::setWindowIcon(icon);
    return true;
}

bool IsMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    // A thread's answer stays the same while the application object does (its thread is the one that
    // made it and never moves): asked once per thread and application, since the sensor broadcasts ask
    // this for every record they hand on. Of the initial-exec model, the per-thread slots are plain
    // loads: no guard, no call into the dynamic linker.
    __attribute__((tls_model("initial-exec"))) static thread_local const QCoreApplication* askedOf = nullptr;
    __attribute__((tls_model("initial-exec"))) static thread_local bool isMain = false;
    if (app != askedOf) [[unlikely]] {
        isMain = app && QThread::currentThread() == app->thread();
        askedOf = app;
    }
    return isMain;
}

void FatalBox(const std::string& title, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
    if (!QCoreApplication::instance() || !IsMainThread())
        return;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return; // nobody could press OK
    // The process ends after it: nothing the main loop's phases would do may run meanwhile.
    SetModalPhases(nullptr);
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok);
    GuiPriv::ExecOnTop(box);
}

bool OpenDocument(const std::string& pathOrUrl)
{
    if (!QCoreApplication::instance() || pathOrUrl.empty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(pathOrUrl)));
}

} // namespace Gui

int GetSystemMetrics(int index)
{
    if (!QCoreApplication::instance())
        return 0;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect g = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    const QRect avail = screen ? screen->availableGeometry() : g;
    const QRect virt = screen ? screen->virtualGeometry() : g;
    QStyle* style = QApplication::style();
    switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return style ? style->pixelMetric(QStyle::PM_ScrollBarExtent) : 17;
    case SM_CYCAPTION: return style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXFULLSCREEN: return avail.width();
    case SM_CYFULLSCREEN: return avail.height();
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_XVIRTUALSCREEN: return virt.left();
    case SM_YVIRTUALSCREEN: return virt.top();
    case SM_CXVIRTUALSCREEN: return virt.width();
    case SM_CYVIRTUALSCREEN: return virt.height();
    case SM_CMONITORS: return int(QGuiApplication::screens().size());
    default: return 0;
    }
}

CRect Gui::ScreenWorkArea(CPoint at)
{
    if (!QCoreApplication::instance())
        return CRect();
    QScreen* screen = QGuiApplication::screenAt(QPoint(at.x, at.y));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return CRect();
    const QRect a = screen->availableGeometry();
    return CRect(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
}
