// The CPU time a named thread of this process has used, for benchmarks that weigh a thread's work apart from its waits.
#pragma once

#include "platform/sys/Thread.h"

using Sys::ThreadCpuSeconds;
