// Test main of the window layer: the application object on Qt's offscreen platform.
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment: never try to reach a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    Gui::App app(argc, argv);
    return RUN_ALL_TESTS();
}
