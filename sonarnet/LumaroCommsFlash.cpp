// Exported functions of firmware programming (starting and aborting a job on a sonar or a hub) and of the survey-network mode.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumCodes.h"
#include "sonarnet/LumFirmware.h"
#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumSurveyNetwork.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumApi;

LUM_EXPORT int LUMX_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName, int programmingType)
{
    CLumSonar* d = ById(id);
    if (!Prod())
        return 0;
    // A caller waits for a job's end code: a job that can have no device must say so at once.
    if (!d)
        return LumCodes::ConfigArea::kBadArguments;
    return CLumFirmware::Start(*d, fileName, regionName, programmingType, false, Prod());
}

LUM_EXPORT int LUMHUB_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName)
{
    CLumHub* d = HubById(id);
    if (!Prod())
        return 0;
    if (!d)
        return LumCodes::ConfigArea::kBadArguments;
    return CLumFirmware::Start(*d, fileName, regionName, 0, true, Prod());
}

void LumApi::AbortFPGAProgrammingOn(CLumSonar& s)
{
    if (Prod())
        s.abortProgramming = true;
}

LUM_EXPORT void LUMHUB_AbortFPGAProgramming(uint16_t id)
{
    if (CLumHub* d = HubById(id); d && Prod())
        d->abortProgramming = true;
}

LUM_EXPORT void LUM_SetSurveyNetworkMode(const char* host, int port, int format, int sampleRate)
{
    if (CSurveyNetwork* s = Net().survey.get())
        s->SetMode(host, port, format, sampleRate);
}
