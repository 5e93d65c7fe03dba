// The serial links: the helpers of their pairs (bytes to the head ports, retry counts, opening a PC serial port) and the exported functions that are not pairs.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#include <cstdio>

using namespace LumApi;

namespace {

void SendTo(CLumSonar& s, int length, const char* data, int link)
{
    if (link == 0 || link == 1)
        s.serialLinks[link].QueueToHead(reinterpret_cast<const uint8_t*>(data), length);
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

void LumApi::SendRS232On(CLumSonar& s, int length, const char* data)
{
    SendTo(s, length, data, 0);
}

LUM_EXPORT void LUMX_SendRS232Ex(uint16_t id, int length, const char* data, int link)
{
    if (CLumSonar* s = ById(id))
        SendTo(*s, length, data, link);
}

int LumApi::GetRS232TXRetryCountOn(CLumSonar& s)
{
    return int(s.serialLinks[0].txRetries.load());
}
int LumApi::GetRS232RXRetryCountOn(CLumSonar& s)
{
    return int(s.serialLinks[0].rxRetries.load());
}

int LumApi::InitComPortOn(CLumSonar& s, int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    if (comPort <= 0 || (link != 0 && link != 1))
        return 0;
    char name[32];
    std::snprintf(name, sizeof name, comPort <= 9 ? "COM%d" : "\\\\.\\COM%d", comPort);
    return s.serialLinks[link].Open(name, baud, forwardToClient == 1, headToPort == 1) ? 1 : 0;
}

// Not a pair made from the list: a bad link is answered with -1 even when there is no sonar.
LUM_EXPORT int LUM_WriteToComPort(const char* data, int length, int link)
{
    return WritePort(Cur(), data, length, link);
}
LUM_EXPORT int LUMX_WriteToComPort(uint16_t id, const char* data, int length, int link)
{
    return WritePort(ById(id), data, length, link);
}
