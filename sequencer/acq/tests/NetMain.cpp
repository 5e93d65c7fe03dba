// Test main of the sequencer's network tests: a network namespace of the test's own with only loopback when the process may make one, then the application object on Qt's offscreen platform and Oru::Init.
#include "core/base/Oru.h"
#include "core/report/OruInit.h"
#include "core/tests/QtTsanSuppressions.h"
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment: never try to reach a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Before any thread exists, so the library's threads and the simulated heads share the
    // namespace: nothing can leave the machine and the fixed ports are the test's alone.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") != 0)
        std::fprintf(stderr, "loopback could not be brought up in the test's network namespace\n");
    Gui::App app(argc, argv);
    Oru::Init();
    return RUN_ALL_TESTS();
}
