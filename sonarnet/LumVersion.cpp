// The library's version text.
#include "sonarnet/LumVersion.h"

#include <cstdio>

#ifndef LUMARO_COMMS_VERSION_MAJOR
// A number the build leaves undefined stays negative, and one such number turns the whole text
// into "0.00.00".
#define LUMARO_COMMS_VERSION_MAJOR -1
#endif
#ifndef LUMARO_COMMS_VERSION_MINOR
#define LUMARO_COMMS_VERSION_MINOR -1
#endif
#ifndef LUMARO_COMMS_VERSION_BUILD
#define LUMARO_COMMS_VERSION_BUILD -1
#endif

std::string LumFormatVersion(int major, int minor, int build)
{
    if (major < 0 || minor < 0 || build < 0)
        return "0.00.00";
    char text[48];
    // Two digits are a minimum: 3, 7, 123 gives "3.07.123". Three 10-digit numbers still fit.
    std::snprintf(text, sizeof text, "%d.%02d.%02d", major, minor, build);
    return text;
}

std::string LumLibraryVersion()
{
    return LumFormatVersion(LUMARO_COMMS_VERSION_MAJOR, LUMARO_COMMS_VERSION_MINOR, LUMARO_COMMS_VERSION_BUILD);
}
