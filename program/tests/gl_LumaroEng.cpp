// The real program at user level 5, offline, on an X display: every page the builder makes is in the
// engineering settings file it saves when a termination signal closes it.
#include "app/application/tests/ProgramRun.h"
#include "platform/sys/tests/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

TEST(LumaroEng, LevelFiveOfflineBuildsEveryPageAndSavesTheEngineeringFileOnSigterm)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (xvfb-run)";
    TempDir scratch;
    const fs::path dir = scratch.Dir();
    const pid_t pid = progtest::StartProgram(progtest::BuiltProgram("Lumaro"), dir, {"/el5", "/offline"}, [] {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The Mesa driver and D-Bus keep allocations until exit, and the driver is unloaded before the
        // leak report can name it; the offscreen run of program_Lumaro checks the program's own leaks.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    });
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(progtest::WaitUntilCatching(pid, SIGTERM)) << "Lumaro never took its termination signals";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(progtest::WaitExit(pid, 120), 0);

    const fs::path settings = dir / "data/Settings/LumaroEng.xml";
    ASSERT_TRUE(fs::is_regular_file(settings));
    EXPECT_FALSE(fs::exists(dir / "data/Settings/Lumaro.xml")) << "from level 2 the engineering file is the one saved";
    const std::string text = progtest::FileText(settings);
    // A window of each page: "User", "Advanced" (its offline page and tab pane), "Engineering" and "Eng".
    for (const char* name :
         {"UserView", "Plan View", "AdvancedView", "Adv Tab Task Window", "Bottom", "BottomE", "Scan 1", "Scan 2"})
        EXPECT_NE(text.find(std::string("name=\"") + name + "\""), std::string::npos) << name;
}

} // namespace
