// LumModifierJobs: the beamformer-modifier jobs of a sonar and their progress codes.
#pragma once

#include "sonarnet/LumCodes.h"
#include "sonarnet/LumModifiers.h"

#include <cstdint>

class CLumSonar;

// The modifier jobs of a sonar. Programming and checking run on a thread of their own, one flash
// job per device at a time; the progress callback reports them.
namespace LumModifierJobs {
// Progress codes of the jobs, from the library's table of codes.
using enum LumCodes::Modifiers::Code;

// The angles of the beam table in force, then the speed tables; stores and returns modifiersValid.
bool Calculate(CLumSonar& s);
// Start the jobs; false (and the failure reported) when another flash job runs on the device.
bool StartProgramming(CLumSonar& s);
bool StartCheck(CLumSonar& s);
// Calculates first when the tables are not valid.
int WriteFile(CLumSonar& s, const char* fileName);
int ReadFile(CLumSonar& s, const char* fileName);

// Time-out of a check read-back, shortened by tests.
extern uint32_t readWaitMs;
} // namespace LumModifierJobs
