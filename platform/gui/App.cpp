// The Qt application object, event pumping, cross-thread posting, error box and screen metrics.
#include "platform/gui/App.h"

#include "platform/gui/GuiPrivate.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Wnd.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QStyle>
#include <QSurfaceFormat>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex s_postLock;
bool s_ready = false;                        // the application object exists
std::vector<std::function<void()>> s_early;  // jobs posted before it did
QApplication* s_app = nullptr;

void Post(std::function<void()> job)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
}

void DeleteDeferred()
{
    // Windows destroyed from inside their own handlers are deleted here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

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
    std::setlocale(LC_NUMERIC, "C");
    std::vector<std::function<void()>> early;
    {
        std::lock_guard<std::mutex> g(s_postLock);
        s_ready = true;
        early.swap(s_early);
    }
    for (auto& job : early)
        Post(std::move(job));
}

App::~App()
{
    if (!owns || !s_app)
        return;
    {
        std::lock_guard<std::mutex> g(s_postLock);
        s_ready = false;
    }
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
    Post(std::move(job));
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
    return app && QThread::currentThread() == app->thread();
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
    QMessageBox::critical(nullptr, QString::fromStdString(title), QString::fromStdString(text));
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
