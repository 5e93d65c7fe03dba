// The main loop's view of the event queue: the quit message, mouse events counted while pumping, the
// left button's async state, and termination signals handled on the main thread.
#include "platform/gui/App.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/Synth.h"
#include "platform/gui/Wnd.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(EventPump, QuitFromAnotherThreadIsSeenByThePump)
{
    Gui::ClearQuit();
    int code = 0;
    EXPECT_FALSE(Gui::PumpEventsWithMouse(10, nullptr, code));
    std::thread([] { Gui::PostQuit(3); }).join();
    EXPECT_TRUE(Gui::PumpEventsWithMouse(10, nullptr, code));
    EXPECT_EQ(code, 3);
    // It stays until cleared, as the loop may look again while closing.
    EXPECT_TRUE(Gui::QuitPosted(code));
    Gui::ClearQuit();
    EXPECT_FALSE(Gui::QuitPosted(code));
}

TEST(EventPump, MouseEventsAndLeftButtonState)
{
    CWnd w;
    ASSERT_TRUE(w.Create(nullptr, nullptr, WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 1));
    int code = 0;
    Gui::PumpEventsWithMouse(0, nullptr, code); // forget earlier events
    Gui::LeftButtonAsync();

    int seen = 0;
    Gui::Synth::MouseMove(&w, CPoint(10, 10));
    Gui::Synth::MouseMove(&w, CPoint(12, 10));
    Gui::PumpEventsWithMouse(
        0, [&] { ++seen; }, code);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(Gui::LeftButtonAsync(), 0);

    // A click between two reads still counts as pressed, once.
    Gui::Synth::Click(&w, CPoint(10, 10));
    EXPECT_EQ(Gui::LeftButtonAsync(), 1);
    EXPECT_EQ(Gui::LeftButtonAsync(), 0);
    // Held: down at every read until released.
    Gui::Synth::ButtonDown(&w, CPoint(10, 10));
    EXPECT_EQ(Gui::LeftButtonAsync(), 1);
    EXPECT_EQ(Gui::LeftButtonAsync(), 1);
    Gui::Synth::ButtonUp(&w, CPoint(10, 10));
    EXPECT_EQ(Gui::LeftButtonAsync(), 0);
    seen = 0;
    Gui::PumpEventsWithMouse(
        0, [&] { ++seen; }, code);
    EXPECT_EQ(seen, 4);
    w.DestroyWindow();
}

TEST(EventPump, TerminationSignalRunsOnTheMainThreadAndASecondEndsTheProcess)
{
    // In a child of its own: the handlers stay installed for the whole process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int got = 0;
        bool onMain = false;
        Gui::OnTerminationSignal([&](int sig) {
            got = sig;
            onMain = Gui::IsMainThread();
        });
        kill(getpid(), SIGTERM);
        for (int i = 0; i < 50 && !got; ++i)
            Gui::App::WaitEvents(20);
        if (got != SIGTERM || !onMain)
            _exit(2);
        // The close is under way; a second signal ends the process at once.
        kill(getpid(), SIGINT);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
}
