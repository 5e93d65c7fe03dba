// Exported functions whose device work arrives with later parts of the library: until then each finds
// or creates its device by the rules every function follows and returns the stated default.
#include "sonarnet/LumaroComms.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

namespace {
// Keeps a family of exported calls linkable and side-effect compatible: each casts its arguments
// away, looks up its sonar and returns nothing or 0. The LUM_ forms go through Cur(), which takes
// the first sonar not marked deleted; the LUMX_ forms go through ById(). Both lead to the shared
// CLumaroNetwork instance, whose list lock guards the lookup.
CLumaroNetwork& Net() { return CLumaroNetwork::Instance(); }
CLumSonar* Cur() { return Net().GetCurrentSonar(); }
CLumSonar* ById(uint16_t id) { return Net().FindOrCreateSonar(id); }
[[maybe_unused]] CLumHub* HubById(uint16_t id) { return Net().FindOrCreateHub(id); }
} // namespace

#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

// Modifiers and calibration.
LUM_EXPORT void LUM_InitCalibrationValues(int mode, const char* transmitterFile, const char* receiverFile)
{
    (void)mode;
    (void)transmitterFile;
    (void)receiverFile;
    // The result is dropped on purpose: the call matters because an empty list gains a sonar with
    // id 0 here, and the service threads are woken for it.
    Cur();
}
LUM_EXPORT void LUMX_InitCalibrationValues(uint16_t id, int mode, const char* transmitterFile, const char* receiverFile)
{
    (void)mode;
    (void)transmitterFile;
    (void)receiverFile;
    // Id 0 creates nothing, and neither does a list lock that stays busy for a second; both give
    // null, which is harmless as the pointer is not used.
    ById(id);
}
LUM_EXPORT int LUM_CalculateModifiers(void)
{
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_CalculateModifiers(uint16_t id)
{
    ById(id);
    return int(0);
}
LUM_EXPORT void LUM_ProgramModifiers(void)
{
    Cur();
}
LUM_EXPORT void LUMX_ProgramModifiers(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_AbortModifierProgramming(void)
{
    Cur();
}
LUM_EXPORT void LUMX_AbortModifierProgramming(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_CheckModifiers(void)
{
    Cur();
}
LUM_EXPORT void LUMX_CheckModifiers(uint16_t id)
{
    ById(id);
}
LUM_EXPORT int LUM_WriteModifiersToFile(const char* fileName)
{
    (void)fileName;
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_WriteModifiersToFile(uint16_t id, const char* fileName)
{
    (void)fileName;
    ById(id);
    return int(0);
}
LUM_EXPORT int LUM_ReadModifiersFromFile(const char* fileName)
{
    (void)fileName;
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_ReadModifiersFromFile(uint16_t id, const char* fileName)
{
    (void)fileName;
    ById(id);
    return int(0);
}

