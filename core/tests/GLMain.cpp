// Test main of the OpenGL tests of OruCore: the application object on a platform with OpenGL (xcb under Xvfb), then Oru::Init.
#include "GLFixture.h"

#include "core/base/Oru.h"
#include "core/report/OruInit.h"
#include "core/tests/QtTsanSuppressions.h"
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

bool TestGL::g_haveDisplay = false;

// Allocations that the Mesa driver and D-Bus (reached by Qt's xcb platform) keep until exit are
// theirs, not ours. The driver is kept loaded so that the leak report can still name it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\n"
           "leak:libdbus-1.so\n";
}

namespace {

void KeepDriversLoaded()
{
    for (const char* driver :
         {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        dlopen(driver, RTLD_NOW | RTLD_NODELETE);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs outside Xvfb: listing the tests needs no window system at all.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    TestGL::g_haveDisplay = display && *display;
    // Without a display the tests skip themselves; the offscreen platform at least lets the program run.
    setenv("QT_QPA_PLATFORM", TestGL::g_haveDisplay ? "xcb" : "offscreen", 0);
    if (TestGL::g_haveDisplay)
        KeepDriversLoaded();
    Gui::App app(argc, argv);
    Oru::Init();
    return RUN_ALL_TESTS();
}
