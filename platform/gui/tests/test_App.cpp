// The application object's loop, screen metrics and the fatal-error box.
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(App, WaitEndsWhenAJobArrivesNotAtTheTimeout)
{
    std::atomic<bool> ran{false};
    // The lambda holds references to locals of this test, so the thread must be joined before they
    // go out of scope.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Gui::PostToMain([&] { ran = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    // A wait may end for some other event before the job has run, hence the loop. The 20 s limit
    // is checked only between waits, so a lost job still ends the test.
    while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        Gui::App::WaitEvents(10000);
    const auto waited = std::chrono::steady_clock::now() - start;
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(waited, std::chrono::seconds(5)); // woken by the job, far before the 10 s timeout
}

TEST(App, WaitReturnsAfterItsTimeoutWithoutEvents)
{
    // Handles what earlier tests left queued, so that the wait below starts with few or no events
    // pending.
    Gui::App::PumpEvents(50);
    const auto start = std::chrono::steady_clock::now();
    Gui::App::WaitEvents(30);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(App, ScreenMetricsComeFromThePrimaryScreen)
{
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_GT(GetSystemMetrics(SM_CYSCREEN), 0);
    // The virtual screen spans all monitors, so with a single one the two widths are equal.
    EXPECT_GE(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_GE(GetSystemMetrics(SM_CMONITORS), 1);
    EXPECT_GT(GetSystemMetrics(SM_CXVSCROLL), 0);
    // An index that names no metric yields 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

TEST(App, FatalBoxNeverBlocksWithoutADisplay)
{
    // The message must arrive on stderr, and the call must return by itself: a box waiting for a
    // click would hang the test here.
    testing::internal::CaptureStderr();
    Gui::FatalBox("Lumaro", "has to exit due to an error");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("has to exit due to an error"), std::string::npos);
}

TEST(App, OnlyOneApplicationObject)
{
    int argc = 1;
    char name[] = "second";
    char* argv[] = {name, nullptr};
    // Keeps whatever the refusal prints out of the test output; the text is dropped unchecked
    // below.
    testing::internal::CaptureStderr();
    {
        // The inner scope runs the destructor before Exists() is asked.
        Gui::App second(argc, argv); // refused
    }
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Gui::App::Exists()); // and its end leaves the first alone
}

} // namespace
