// The library's version text, from the version numbers compiled into it.
#pragma once

#include <string>

// "%d.%02d.%02d" of major, minor and build; "0.00.00" when any of them is unknown (negative).
std::string LumFormatVersion(int major, int minor, int build);
// The version text of this build of the library.
std::string LumLibraryVersion();
