// The exported C functions of the hubs and of a head's network, serial and configuration-area commands.
#include "sonarnet/LumaroComms.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
CLumHub* HubById(uint16_t id) { return CLumaroNetwork::Instance().FindOrCreateHub(id); }
CLumSonar* Cur() { return CLumaroNetwork::Instance().GetCurrentSonar(); }
CLumSonar* ById(uint16_t id) { return CLumaroNetwork::Instance().FindOrCreateSonar(id); }
} // namespace

LUM_EXPORT void LUMHUB_SetHubType(uint16_t id, int type)
{
    if (CLumHub* h = HubById(id))
        h->SetHubType(type);
}

LUM_EXPORT void LUMHUB_ConfigPort(uint16_t id, int port, int baudIndex, int dataBitsCode, int parityCode, int stopBitsCode, int mode)
{
    if (CLumHub* h = HubById(id))
        h->ConfigPort(port, baudIndex, dataBitsCode, parityCode, stopBitsCode, mode);
}

LUM_EXPORT int LUMHUB_SendSerialCommand(uint16_t id, int port, uint16_t length, const char* data)
{
    if (length > CLumHub::kMaxSerialData)
        return CLumHub::kSerialTooLong;
    CLumHub* h = HubById(id);
    return h ? h->SendSerial(port, length, data) : 0;
}

// ---- a head's network link, MDIO and serial ports ----

LUM_EXPORT void LUM_SendLumaroNetworkConfig(void)
{
    if (CLumSonar* d = Cur())
        d->SendNetworkConfig();
}
LUM_EXPORT void LUMX_SendLumaroNetworkConfig(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->SendNetworkConfig();
}
LUM_EXPORT void LUM_SetNetworkIFGs(uint8_t gap1, uint8_t gap2)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUMX_SetNetworkIFGs(uint16_t id, uint8_t gap1, uint8_t gap2)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUM_GetNetworkIFGs(uint8_t* gap1, uint8_t* gap2)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::GetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUMX_GetNetworkIFGs(uint16_t id, uint8_t* gap1, uint8_t* gap2)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::GetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUM_SetNetworkAdvertiseGigaBit(int on)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetAdvertiseGigaBit(*d, on);
}
LUM_EXPORT void LUMX_SetNetworkAdvertiseGigaBit(uint16_t id, int on)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetAdvertiseGigaBit(*d, on);
}
LUM_EXPORT void LUM_SetNetworkRetriggerVDSLRateAdaption(int on)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetOption(*d, 0, on);
}
LUM_EXPORT void LUMX_SetNetworkRetriggerVDSLRateAdaption(uint16_t id, int on)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetOption(*d, 0, on);
}
LUM_EXPORT void LUM_SetNetworkInhibitRecommendedRateAdaption(int on)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetOption(*d, 1, on);
}
LUM_EXPORT void LUMX_SetNetworkInhibitRecommendedRateAdaption(uint16_t id, int on)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetOption(*d, 1, on);
}
LUM_EXPORT void LUM_SetNetworkEnableAllRateAdaption(int on)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetOption(*d, 2, on);
}
LUM_EXPORT void LUMX_SetNetworkEnableAllRateAdaption(uint16_t id, int on)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetOption(*d, 2, on);
}
LUM_EXPORT void LUM_SetNetworkEnableRAMonitoring(int on)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetOption(*d, 3, on);
}
LUM_EXPORT void LUMX_SetNetworkEnableRAMonitoring(uint16_t id, int on)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetOption(*d, 3, on);
}
LUM_EXPORT void LUM_SetNetworkRS232BaudRate(unsigned baud)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetRS232BaudRate(*d, baud);
}
LUM_EXPORT void LUMX_SetNetworkRS232BaudRate(uint16_t id, unsigned baud)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetRS232BaudRate(*d, baud);
}
LUM_EXPORT void LUM_SetNetworkConfigToDefaults(void)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetDefaults(*d);
}
LUM_EXPORT void LUMX_SetNetworkConfigToDefaults(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetDefaults(*d);
}
LUM_EXPORT void LUM_SetNetworkInterPacketGap(uint16_t gap)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetInterPacketGap(*d, gap);
}
LUM_EXPORT void LUMX_SetNetworkInterPacketGap(uint16_t id, uint16_t gap)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetInterPacketGap(*d, gap);
}
LUM_EXPORT void LUM_SetNetworkRS232Routing(unsigned port, int routed)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetRS232Routing(*d, port, routed);
}
LUM_EXPORT void LUMX_SetNetworkRS232Routing(uint16_t id, unsigned port, int routed)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetRS232Routing(*d, port, routed);
}
LUM_EXPORT void LUM_MDIOInit(void)
{
    if (CLumSonar* d = Cur())
        d->MDIOInit();
}
LUM_EXPORT void LUMX_MDIOInit(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->MDIOInit();
}
LUM_EXPORT void LUM_MDIOAddVDSLReg(uint16_t reg, uint8_t value)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::MDIOAddVDSLReg(*d, reg, value);
}
LUM_EXPORT void LUMX_MDIOAddVDSLReg(uint16_t id, uint16_t reg, uint8_t value)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::MDIOAddVDSLReg(*d, reg, value);
}
LUM_EXPORT void LUM_MDIOAddSwitchToEthernet(void)
{
    if (CLumSonar* d = Cur())
        d->MDIOAddWord(0x55);
}
LUM_EXPORT void LUMX_MDIOAddSwitchToEthernet(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->MDIOAddWord(0x55);
}
LUM_EXPORT void LUM_MDIOAddSwitchToVDSL(void)
{
    if (CLumSonar* d = Cur())
        d->MDIOAddWord(0x56);
}
LUM_EXPORT void LUMX_MDIOAddSwitchToVDSL(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->MDIOAddWord(0x56);
}
LUM_EXPORT void LUM_MDIOSend(void)
{
    if (CLumSonar* d = Cur())
        d->MDIOSend();
}
LUM_EXPORT void LUMX_MDIOSend(uint16_t id)
{
    if (CLumSonar* d = ById(id))
        d->MDIOSend();
}
LUM_EXPORT void LUM_SetVDSLSetting(uint16_t setting)
{
    if (CLumSonar* d = Cur())
        d->SetVDSLSetting(setting);
}
LUM_EXPORT void LUMX_SetVDSLSetting(uint16_t id, uint16_t setting)
{
    if (CLumSonar* d = ById(id))
        d->SetVDSLSetting(setting);
}
LUM_EXPORT void LUM_SendLumaroSerialConfig(int index)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SendSerialConfig(*d, index);
}
LUM_EXPORT void LUMX_SendLumaroSerialConfig(uint16_t id, int index)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SendSerialConfig(*d, index);
}
LUM_EXPORT void LUM_SetSerialRS232BaudRate(int index, unsigned baud)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetSerialBaudRate(*d, index, baud);
}
LUM_EXPORT void LUMX_SetSerialRS232BaudRate(uint16_t id, int index, unsigned baud)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetSerialBaudRate(*d, index, baud);
}
LUM_EXPORT void LUM_SetSerialRS232TimeStamps(int index, int flags)
{
    if (CLumSonar* d = Cur())
        CLumNetCmds::SetSerialTimeStamps(*d, index, flags);
}
LUM_EXPORT void LUMX_SetSerialRS232TimeStamps(uint16_t id, int index, int flags)
{
    if (CLumSonar* d = ById(id))
        CLumNetCmds::SetSerialTimeStamps(*d, index, flags);
}
LUM_EXPORT uint16_t LUM_GetNetworkInterPacketGap(void)
{
    CLumSonar* d = Cur();
    return d ? CLumNetCmds::GetInterPacketGap(*d) : 0;
}
LUM_EXPORT uint16_t LUMX_GetNetworkInterPacketGap(uint16_t id)
{
    CLumSonar* d = ById(id);
    return d ? CLumNetCmds::GetInterPacketGap(*d) : 0;
}

// ---- the configuration area ----

LUM_EXPORT int LUMX_WriteConfiguration(uint16_t id, const void* data, int length, int* written)
{
    // Refused arguments are answered before any device is looked for.
    if (!data || !written || length < 0 || length > CLumNetCmds::kMaxConfigLength)
        return CLumNetCmds::kBadArguments;
    CLumSonar* d = ById(id);
    return d ? CLumNetCmds::WriteConfiguration(*d, data, length, written) : CLumNetCmds::kBadArguments;
}
LUM_EXPORT int LUMX_ReadConfiguration(uint16_t id, void* buffer, int length, int* read)
{
    if (!buffer || !read || length < 0 || length > CLumNetCmds::kMaxConfigLength)
        return CLumNetCmds::kBadArguments;
    CLumSonar* d = ById(id);
    return d ? CLumNetCmds::ReadConfiguration(*d, buffer, length, read) : CLumNetCmds::kBadArguments;
}
