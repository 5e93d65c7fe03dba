// Modal boxes and dialogs under a window manager: opened over the program's windows and a held message bar, they come out on top with the keyboard.
#include "platform/gui/App.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Wnd.h"
#include "platform/gui/tests/ScreenProbe.h"
#include "platform/gui/tests/XcbLeakSuppressions.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ScreenProbe;
namespace fs = std::filesystem;

// Generous: a loaded machine may take long to map and paint a window, never this long.
constexpr auto kPatience = std::chrono::seconds(30);

std::string g_skip; // why this machine cannot run the tests, empty when it can

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
        if (colon > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return {};
}

// Starts a program of ours with its output thrown away (and, when keepFd >= 0, that descriptor kept open).
pid_t Spawn(std::vector<std::string> args, int keepFd = -1)
{
    // Everything the child needs is made before the fork: it only redirects and runs the program.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd)
            close(fd);
    execv(argv[0], argv.data());
    _exit(127);
}

void Stop(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// An X server of our own with openbox managing its windows. The shared Xvfb of the gl tests has no
// window manager, and starting one there would restack the windows of the tests running beside us.
class ManagedDisplay {
public:
    ~ManagedDisplay()
    {
        Stop(m_wm);
        Stop(m_server);
        if (!m_dir.empty())
            fs::remove_all(m_dir);
    }

    // Sets DISPLAY to the new server once openbox manages it; why says what failed.
    bool Start(std::string& why)
    {
        const std::string xvfb = FindProgram("Xvfb"), openbox = FindProgram("openbox");
        if (xvfb.empty() || openbox.empty()) {
            why = "needs Xvfb and the openbox window manager (apt-get install xvfb openbox)";
            return false;
        }
        const int number = StartServer(xvfb);
        if (number < 0) {
            why = "Xvfb did not start";
            return false;
        }
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
        // Openbox runs its start-up command once it manages the screen.
        char tmpl[] = "/tmp/lumaro_wm_XXXXXX";
        m_dir = mkdtemp(tmpl);
        const std::string ready = m_dir + "/ready";
        m_wm = Spawn({openbox, "--sm-disable", "--startup", "touch " + ready});
        for (auto until = std::chrono::steady_clock::now() + kPatience; !fs::exists(ready);) {
            if (std::chrono::steady_clock::now() > until || waitpid(m_wm, nullptr, WNOHANG) != 0) {
                why = "openbox did not start";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    // The display number the server chose, or -1.
    int StartServer(const std::string& xvfb)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return -1;
        m_server = Spawn(
            {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, fds[1]);
        close(fds[1]);
        std::string line;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, int(std::chrono::milliseconds(kPatience).count())) > 0 && read(fds[0], &c, 1) == 1 &&
               c != '\n')
            line += c;
        close(fds[0]);
        return c == '\n' && !line.empty() ? std::atoi(line.c_str()) : -1;
    }

    pid_t m_server = 0, m_wm = 0;
    std::string m_dir;
};

QWindow* WindowOf(const CWnd& w)
{
    auto* widget = reinterpret_cast<QWidget*>(w.GetSafeHwnd());
    return widget ? widget->windowHandle() : nullptr;
}

// Pumps events until the window shows its face on screen.
bool ShownOnScreen(const Face& w)
{
    for (auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
        Gui::App::WaitEvents(50);
        if (Shows(ScreenOf(w), w.Seen()))
            return true;
    }
    return false;
}

constexpr COLORREF kMainFace = 0x203020, kBarFace = 0x204080, kBoxFace = 0x402010, kText = 0xFFFFFF;

// What the screen and the keyboard showed of a modal window while its loop ran.
struct Outcome {
    bool onTop = false, hasKeyboard = false;
    std::string focus; // the window that had the keyboard instead
};

// Watches from inside a modal loop until the window, found by find(), is seen on top with the
// keyboard (or time runs out), then ends the loop with end().
void WatchThenEnd(std::function<QWindow*()> find, std::function<QRect()> where, Look look, std::function<void()> end,
                  Outcome& out)
{
    const auto until = std::chrono::steady_clock::now() + kPatience;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [=, &out] {
        const QRect r = where();
        // Not one pixel of the held bar shows through.
        out.onTop = !r.isEmpty() && Shows(r, look) && CountNear(ScreenAt(r), ScreenColour(kBarFace), 8) == 0;
        QWindow* focus = QGuiApplication::focusWindow();
        out.hasKeyboard = focus && focus == find();
        if (!(out.onTop && out.hasKeyboard) && std::chrono::steady_clock::now() < until)
            return;
        out.focus = focus ? focus->title().toStdString() : "no window of ours";
        timer->deleteLater();
        end();
    });
    timer->start(50);
}

// The program as it stands when a modal window opens: its framed main window, and maybe a held
// message bar centred on it, where the question will open too.
class ModalOnTopBase {
protected:
    const CRect kCentre{315, 316, 885, 584};

    void ShowTheProgram(bool heldBar)
    {
        ASSERT_TRUE(m_main.CreateEx(0, "", "Main", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, CRect(0, 0, 1200, 900),
                                    nullptr, 0));
        ASSERT_TRUE(ShownOnScreen(m_main)) << "the main window never showed";
        if (!heldBar)
            return;
        ASSERT_TRUE(m_bar.CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "", "Held bar", WS_POPUP, kCentre, nullptr, 0));
        m_bar.ShowWindow(SW_SHOWNA);
        m_bar.BringWindowToTop();
        ASSERT_TRUE(ShownOnScreen(m_bar)) << "the bar never showed";
    }
    void CloseTheProgram()
    {
        m_bar.DestroyWindow();
        m_main.DestroyWindow();
    }

private:
    Face m_main{kMainFace, kText, "Lumaro"};
    Face m_bar{kBarFace, kText, "running offline"};
};

// Our own modal box: what lies under it when it opens.
struct Scene {
    const char* name;
    bool heldBar;     // a topmost message bar held on the screen, where the box will open
    bool shownInLoop; // the box is made hidden and shown once its loop runs
};

void PrintTo(const Scene& scene, std::ostream* os)
{
    *os << scene.name;
}

const Scene kScenes[] = {
    {"OverTheMainWindow", false, false},
    {"OverAHeldBar", true, false},
    {"OverAHeldBarShownFromItsLoop", true, true},
};

class ModalOnTop : public ModalOnTopBase, public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
    }
};

TEST_P(ModalOnTop, TheBoxComesOnTopAndTakesTheKeyboard)
{
    const Scene& scene = GetParam();
    ShowTheProgram(scene.heldBar);
    // The question, as the program opens it: centred the same way.
    Face box(kBoxFace, kText, "Update the current settings to match?");
    const uint32_t visible = scene.shownInLoop ? 0 : WS_VISIBLE;
    ASSERT_TRUE(box.CreateEx(WS_EX_TOPMOST, "", "Question", WS_POPUP | visible, kCentre, nullptr, 0));
    if (scene.shownInLoop) {
        Gui::PostToMain([&box] { box.ShowWindow(SW_SHOW); });
    } else {
        box.BringWindowToTop();
        box.SetFocus();
    }
    Outcome out;
    WatchThenEnd([&box] { return WindowOf(box); }, [&box] { return ScreenOf(box); }, box.Seen(),
                 [&box] { box.EndModalLoop(1); }, out);
    EXPECT_EQ(box.RunModalLoop(), 1);
    EXPECT_TRUE(out.onTop) << "the box stayed under another window";
    EXPECT_TRUE(out.hasKeyboard) << "the box left the keyboard with " << out.focus;
    box.DestroyWindow();
    CloseTheProgram();
}

INSTANTIATE_TEST_SUITE_P(Scenes, ModalOnTop, ::testing::ValuesIn(kScenes),
                         [](const ::testing::TestParamInfo<Scene>& info) { return std::string(info.param.name); });

// Qt's dialogs, run modally by the layer, over a held bar.
struct QtDialog {
    const char* name;
    void (*run)();
};

void PrintTo(const QtDialog& dialog, std::ostream* os)
{
    *os << dialog.name;
}

const QtDialog kQtDialogs[] = {
    {"TheFileDialog",
     [] {
         std::string path = ::testing::TempDir() + "*.ecd";
         Gui::OpenFileDialog("Select Data File", path, {{"Data Files (*.ecd)", "*.ecd"}});
     }},
    {"TheFolderDialog",
     [] {
         std::string folder = ::testing::TempDir();
         Gui::FolderDialog("Choose a folder", folder);
     }},
    {"TheErrorBox", [] { Gui::FatalBox("Lumaro", "The settings file could not be written."); }},
};

class QtDialogOnTop : public ModalOnTopBase, public ::testing::TestWithParam<QtDialog> {
protected:
    void SetUp() override
    {
        if (!g_skip.empty())
            GTEST_SKIP() << g_skip;
    }
};

TEST_P(QtDialogOnTop, TheDialogComesOnTopOfAHeldBarAndTakesTheKeyboard)
{
    ShowTheProgram(true);
    const QPalette pal = QApplication::palette();
    Outcome out;
    Gui::PostToMain([&] {
        WatchThenEnd([] { return OpenDialog() ? OpenDialog()->windowHandle() : nullptr; },
                     [] { return Inside(OpenDialog()); },
                     {pal.color(QPalette::Window), pal.color(QPalette::WindowText)},
                     [] {
                         if (QDialog* d = OpenDialog())
                             d->reject();
                     },
                     out);
    });
    GetParam().run();
    EXPECT_TRUE(out.onTop) << "the dialog stayed under the bar";
    EXPECT_TRUE(out.hasKeyboard) << "the dialog left the keyboard with " << out.focus;
    CloseTheProgram();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QtDialogOnTop, ::testing::ValuesIn(kQtDialogs),
                         [](const ::testing::TestParamInfo<QtDialog>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests without any window system.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    ManagedDisplay display;
    if (!display.Start(g_skip))
        return RUN_ALL_TESTS();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Gui::App app(argc, argv);
    return RUN_ALL_TESTS();
}
