// The leak suppressions of a test main that starts Qt on the xcb platform; included by exactly one file of a test program.
#pragma once

// Allocations that the Mesa driver and D-Bus (reached by Qt's xcb platform) keep until exit are
// theirs, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_dri.so\n"
           "leak:libdbus-1.so\n";
}
