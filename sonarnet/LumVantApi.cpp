// Exported functions of the VANT devices: broadcasts, resend requests, names, constants and addresses.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumVant.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumApi;

namespace {
CVANT* VantById(uint16_t id)
{
    return Net().FindOrCreateVANT(id);
}

int Broadcast(uint8_t kind)
{
    const uint8_t request[CVANT::kRequestSize] = {kind, 0, 0, 0, 0, 0, 0, 1};
    Net().SendVANT(request, sizeof request);
    return 0;
}
} // namespace

LUM_EXPORT void VANT_SetHeadType(uint16_t id, int type)
{
    CVANT* v = VantById(id);
    if (!v)
        return;
    // Only a change turns VANT mode on: it ends the dispatch of every sonar datagram, and a
    // client that names the type a device already has (8 from its creation) means no change.
    if (v->headType.exchange(type) != type)
        Net().vantMode = true;
}
LUM_EXPORT void VANT_GetDeviceName(uint16_t id, char* buffer, int length)
{
    if (CVANT* v = VantById(id))
        v->GetDeviceName(buffer, length);
}
LUM_EXPORT int VANT_SendInterrogateRequest(void)
{
    return Broadcast(1);
}
LUM_EXPORT int VANT_SendStatusRequest(void)
{
    return Broadcast(2);
}
LUM_EXPORT int VANT_SendPingConfig(uint16_t id, const char* config)
{
    VantById(id);
    if (config)
        Net().SendVANT(reinterpret_cast<const uint8_t*>(config), CVANT::kPingConfigSize);
    return 0;
}
LUM_EXPORT void VANT_RequestRetry(uint16_t id, uint16_t item, uint16_t count)
{
    if (CVANT* v = VantById(id))
        v->RequestRetry(item, count);
}
LUM_EXPORT int VANT_GetFrequency(uint16_t id)
{
    return VantById(id) ? 240000 : 0;
}
LUM_EXPORT int VANT_GetModFrequency(uint16_t id)
{
    return VantById(id) ? 30000 : 0;
}
LUM_EXPORT int VANT_GetAperture(uint16_t id)
{
    return VantById(id) ? 120 : 0;
}
LUM_EXPORT int VANT_GetRxNumChans(uint16_t id)
{
    return VantById(id) ? 192 : 0;
}
LUM_EXPORT unsigned VANT_GetIPAddress(uint16_t id)
{
    CVANT* v = VantById(id);
    return v ? unsigned(v->address.load()) : 0u;
}
