// Test main of the window tests of OruCore: the application object on Qt's offscreen platform, then Oru::Init.
#include "core/base/Oru.h"
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Under ThreadSanitizer (the tsan preset): Qt is not instrumented, so races inside its own thread pools
// (image painting, font loading) are reported falsely. Our own code is not suppressed.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "race:libQt6Core.so.6\n"
           "race:libQt6Gui.so.6\n";
}

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment: never try to reach a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    Gui::App app(argc, argv);
    Oru::Init();
    return RUN_ALL_TESTS();
}
