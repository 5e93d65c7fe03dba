// SimCommands: the simulator's line commands on stdin: each setting by its name, and the commands that
// report what it received and sent, send what a test asks for, and fault its flash.
#pragma once

#include "tools/lumsim/SimSettings.h"

#include <atomic>

class Simulator;

namespace SimCommands {
// Commands with no setting behind them, for the usage text.
extern const char* const kHelp;

// Says "ready", then answers command lines until "quit", a signal (quit), or closed input when the
// simulator quits on it; otherwise a closed input leaves it running until quit.
void Run(Simulator& sim, const SimSettings::Table& settings, const std::atomic<bool>& quit);
} // namespace SimCommands
