// Test main of the window tests of OruCore: the application object on Qt's offscreen platform, then Oru::Init.
#include "core/base/Oru.h"
#include "core/report/OruInit.h"
#include "core/tests/QtTsanSuppressions.h"
#include "platform/gui/App.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests of every program in a row, on a machine that may be busy: listing
    // starts no window system, which alone takes seconds there.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    // Run by hand, without the test environment, it still needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Gui::App app(argc, argv);
    Oru::Init();
    return RUN_ALL_TESTS();
}
