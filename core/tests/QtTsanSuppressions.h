// The ThreadSanitizer suppressions of the test mains that start Qt; included by exactly one file of a test program.
#pragma once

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
