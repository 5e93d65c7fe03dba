// Exported functions of beamformer modifiers and calibration: calculation, programming, checking, the modifiers file and the message hook.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumMessage.h"
#include "sonarnet/LumModifierJobs.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstring>

using namespace LumApi;

namespace {

// File names keep at most 299 characters, as the stored names always did.
std::string Name(const char* s) { return s ? std::string(s, strnlen(s, 299)) : std::string(); }

void InitCalibration(CLumSonar* s, int mode, const char* transmitterFile, const char* receiverFile)
{
    if (!s)
        return;
    std::lock_guard<std::mutex> l(s->modifiers.lock);
    s->modifiers.calibrationMode = uint8_t(mode);
    s->modifiers.transmitterFile = Name(transmitterFile);
    s->modifiers.receiverFile = Name(receiverFile);
}

int Calculate(CLumSonar* s) { return s && LumModifierJobs::Calculate(*s) ? 1 : 0; }

void Program(CLumSonar* s)
{
    if (s && Prod())
        LumModifierJobs::StartProgramming(*s);
}

void Abort(CLumSonar* s)
{
    if (s && Prod())
        s->abortModifiers = true;
}

void Check(CLumSonar* s)
{
    if (s && Prod())
        LumModifierJobs::StartCheck(*s);
}

int WriteFile(CLumSonar* s, const char* fileName) { return s ? LumModifierJobs::WriteFile(*s, fileName) : 0; }
int ReadFile(CLumSonar* s, const char* fileName) { return s ? LumModifierJobs::ReadFile(*s, fileName) : 0; }
} // namespace

LUM_EXPORT void LUM_InitCalibrationValues(int mode, const char* transmitterFile, const char* receiverFile)
{
    InitCalibration(Cur(), mode, transmitterFile, receiverFile);
}
LUM_EXPORT void LUMX_InitCalibrationValues(uint16_t id, int mode, const char* transmitterFile, const char* receiverFile)
{
    InitCalibration(ById(id), mode, transmitterFile, receiverFile);
}
LUM_EXPORT int LUM_CalculateModifiers(void) { return Calculate(Cur()); }
LUM_EXPORT int LUMX_CalculateModifiers(uint16_t id) { return Calculate(ById(id)); }
LUM_EXPORT void LUM_ProgramModifiers(void) { Program(Cur()); }
LUM_EXPORT void LUMX_ProgramModifiers(uint16_t id) { Program(ById(id)); }
LUM_EXPORT void LUM_AbortModifierProgramming(void) { Abort(Cur()); }
LUM_EXPORT void LUMX_AbortModifierProgramming(uint16_t id) { Abort(ById(id)); }
LUM_EXPORT void LUM_CheckModifiers(void) { Check(Cur()); }
LUM_EXPORT void LUMX_CheckModifiers(uint16_t id) { Check(ById(id)); }
LUM_EXPORT int LUM_WriteModifiersToFile(const char* fileName) { return WriteFile(Cur(), fileName); }
LUM_EXPORT int LUMX_WriteModifiersToFile(uint16_t id, const char* fileName) { return WriteFile(ById(id), fileName); }
LUM_EXPORT int LUM_ReadModifiersFromFile(const char* fileName) { return ReadFile(Cur(), fileName); }
LUM_EXPORT int LUMX_ReadModifiersFromFile(uint16_t id, const char* fileName) { return ReadFile(ById(id), fileName); }

LUM_EXPORT void LUM_SetMessageHook(LUM_MessageFn fn) { LumMessage::SetHook(fn); }
