// Starting the program again in the same process, for a restart that must keep the process id and
// arguments (a change of sonar mode).
#pragma once

#include <string>
#include <vector>

namespace Sys {

// The arguments the process was started with (argv[0] included), kept by SaveArgs for ReExec.
void SaveArgs(int argc, char** argv);
const std::vector<std::string>& SavedArgs();

// Replaces the process image with the running executable (/proc/self/exe) and args. Every
// descriptor above standard error is closed on the exec, so the new image finds its ports and sockets
// free. Returns only on failure, with errno set.
void ReExec(const std::vector<std::string>& args);

} // namespace Sys
