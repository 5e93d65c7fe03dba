// Exported functions of the serial links: bytes to the head ports, retry counts and the PC serial ports.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstdio>

using namespace LumApi;

namespace {

void SendTo(CLumSonar* s, int length, const char* data, int link)
{
    if (s && (link == 0 || link == 1))
        s->serialLinks[link].QueueToHead(reinterpret_cast<const uint8_t*>(data), length);
}

int InitPort(CLumSonar* s, int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    if (!s || comPort <= 0 || (link != 0 && link != 1))
        return 0;
    char name[32];
    std::snprintf(name, sizeof name, comPort <= 9 ? "COM%d" : "\\\\.\\COM%d", comPort);
    return s->serialLinks[link].Open(name, baud, forwardToClient == 1, headToPort == 1) ? 1 : 0;
}

int WritePort(CLumSonar* s, const char* data, int length, int link)
{
    if (link != 0 && link != 1)
        return -1;
    if (!s)
        return 0;
    const int64_t r = s->serialLinks[link].WriteToPort(data, uint32_t(length) & 0xFFFF);
    return r < 0 ? 0 : int(r);
}
} // namespace

LUM_EXPORT void LUM_SendRS232(int length, const char* data)
{
    SendTo(Net().GetCurrentSonar(), length, data, 0);
}
LUM_EXPORT void LUMX_SendRS232(uint16_t id, int length, const char* data)
{
    SendTo(ById(id), length, data, 0);
}
LUM_EXPORT void LUMX_SendRS232Ex(uint16_t id, int length, const char* data, int link)
{
    SendTo(ById(id), length, data, link);
}
LUM_EXPORT int LUM_GetRS232TXRetryCount(void)
{
    CLumSonar* s = Net().GetCurrentSonar();
    return s ? int(s->serialLinks[0].txRetries.load()) : 0;
}
LUM_EXPORT int LUMX_GetRS232TXRetryCount(uint16_t id)
{
    CLumSonar* s = ById(id);
    return s ? int(s->serialLinks[0].txRetries.load()) : 0;
}
LUM_EXPORT int LUM_GetRS232RXRetryCount(void)
{
    CLumSonar* s = Net().GetCurrentSonar();
    return s ? int(s->serialLinks[0].rxRetries.load()) : 0;
}
LUM_EXPORT int LUMX_GetRS232RXRetryCount(uint16_t id)
{
    CLumSonar* s = ById(id);
    return s ? int(s->serialLinks[0].rxRetries.load()) : 0;
}
LUM_EXPORT int LUM_InitComPort(int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    return InitPort(Net().GetCurrentSonar(), comPort, baud, forwardToClient, headToPort, link);
}
LUM_EXPORT int LUMX_InitComPort(uint16_t id, int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    return InitPort(ById(id), comPort, baud, forwardToClient, headToPort, link);
}
LUM_EXPORT int LUM_WriteToComPort(const char* data, int length, int link)
{
    return WritePort(Net().GetCurrentSonar(), data, length, link);
}
LUM_EXPORT int LUMX_WriteToComPort(uint16_t id, const char* data, int length, int link)
{
    return WritePort(ById(id), data, length, link);
}
