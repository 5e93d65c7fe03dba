// The calling thread's own priority, for a thread that the platform layer did not start (the main thread).
#pragma once

namespace Sys {
// Runs the calling thread at the lowest real-time priority, below time-critical threads, where the
// process may have it (on), or at normal priority (off). Threads it starts afterwards start at normal
// priority. False when refused, which is said once.
bool SetCurrentThreadRealTime(bool on);
} // namespace Sys
