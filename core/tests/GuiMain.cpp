// Test main of the window tests of OruCore: the application object on Qt's offscreen platform, then Oru::Init.
#include "core/base/Oru.h"
#include "core/report/OruInit.h"
#include "core/tests/QtTsanSuppressions.h"
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Test discovery runs without the test environment: never try to reach a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    Gui::App app(argc, argv);
    Oru::Init();
    return RUN_ALL_TESTS();
}
