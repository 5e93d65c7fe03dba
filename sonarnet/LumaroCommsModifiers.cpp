// The helpers of the beamformer-modifier and calibration pairs (calculation, programming, checking, the modifiers file) and the message hook.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumMessage.h"
#include "sonarnet/LumModifierJobs.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstring>

using namespace LumApi;

namespace {

// A caller's file name is read to its end or to 299 characters, whichever comes first, so a text that
// lacks its terminating NUL is not read beyond that; a longer name is cut there, and its file then fails
// to open as any missing file does.
std::string Name(const char* s)
{
    return s ? std::string(s, strnlen(s, 299)) : std::string();
}

} // namespace

void LumApi::InitCalibrationValuesOn(CLumSonar& s, int mode, const char* transmitterFile, const char* receiverFile)
{
    std::lock_guard<std::mutex> l(s.modifiers.lock);
    s.modifiers.calibrationMode = uint8_t(mode);
    s.modifiers.transmitterFile = Name(transmitterFile);
    s.modifiers.receiverFile = Name(receiverFile);
}

int LumApi::CalculateModifiersOn(CLumSonar& s)
{
    return LumModifierJobs::Calculate(s) ? 1 : 0;
}
int LumApi::WriteModifiersToFileOn(CLumSonar& s, const char* fileName)
{
    return LumModifierJobs::WriteFile(s, fileName);
}
int LumApi::ReadModifiersFromFileOn(CLumSonar& s, const char* fileName)
{
    return LumModifierJobs::ReadFile(s, fileName);
}

// Programming and checking the flash are production matters.
void LumApi::ProgramModifiersOn(CLumSonar& s)
{
    if (Prod())
        LumModifierJobs::StartProgramming(s);
}

void LumApi::AbortModifierProgrammingOn(CLumSonar& s)
{
    if (Prod())
        s.abortModifiers = true;
}

void LumApi::CheckModifiersOn(CLumSonar& s)
{
    if (Prod())
        LumModifierJobs::StartCheck(s);
}

LUM_EXPORT void LUM_SetMessageHook(LUM_MessageFn fn)
{
    LumMessage::SetHook(fn);
}
