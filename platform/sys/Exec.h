// Starting the program again in the same process, for a restart that must keep the process id and
// arguments (a change of sonar mode), and writing to the pipes of child processes.
#pragma once

#include <cstddef>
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

// Writes all of size bytes to a pipe or stream socket whose reader may already be gone (a child that
// exited or failed to start). A gone reader makes it return false with errno EPIPE, where a plain
// write would raise SIGPIPE and end the whole process; the signal is held for the calling thread only,
// so every other thread and the process's own handling of SIGPIPE stay as they were.
bool WriteToReader(int fd, const void* data, size_t size);

} // namespace Sys
