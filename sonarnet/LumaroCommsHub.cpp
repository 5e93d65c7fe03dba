// The exported C functions of the hubs and of a head's network, serial and configuration-area commands.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumApi;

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
    // The send blocks up to a second; the hub it holds outlives a delete made meanwhile.
    std::shared_ptr<CLumHub> h = Net().HubRef(id);
    return h ? h->SendSerial(port, length, data) : 0;
}

// ---- a head's network link, MDIO and serial ports ----

static void SendLumaroNetworkConfigOn(CLumSonar* d)
{
    if (d)
        d->SendNetworkConfig();
}
LUM_EXPORT void LUM_SendLumaroNetworkConfig(void) { SendLumaroNetworkConfigOn(Cur()); }
LUM_EXPORT void LUMX_SendLumaroNetworkConfig(uint16_t id) { SendLumaroNetworkConfigOn(ById(id)); }

static void SetNetworkIFGsOn(CLumSonar* d, uint8_t gap1, uint8_t gap2)
{
    if (d)
        CLumNetCmds::SetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUM_SetNetworkIFGs(uint8_t gap1, uint8_t gap2) { SetNetworkIFGsOn(Cur(), gap1, gap2); }
LUM_EXPORT void LUMX_SetNetworkIFGs(uint16_t id, uint8_t gap1, uint8_t gap2) { SetNetworkIFGsOn(ById(id), gap1, gap2); }

static void GetNetworkIFGsOn(CLumSonar* d, uint8_t* gap1, uint8_t* gap2)
{
    if (d)
        CLumNetCmds::GetIFGs(*d, gap1, gap2);
}
LUM_EXPORT void LUM_GetNetworkIFGs(uint8_t* gap1, uint8_t* gap2) { GetNetworkIFGsOn(Cur(), gap1, gap2); }
LUM_EXPORT void LUMX_GetNetworkIFGs(uint16_t id, uint8_t* gap1, uint8_t* gap2) { GetNetworkIFGsOn(ById(id), gap1, gap2); }

static void SetNetworkAdvertiseGigaBitOn(CLumSonar* d, int on)
{
    if (d)
        CLumNetCmds::SetAdvertiseGigaBit(*d, on);
}
LUM_EXPORT void LUM_SetNetworkAdvertiseGigaBit(int on) { SetNetworkAdvertiseGigaBitOn(Cur(), on); }
LUM_EXPORT void LUMX_SetNetworkAdvertiseGigaBit(uint16_t id, int on) { SetNetworkAdvertiseGigaBitOn(ById(id), on); }

static void SetNetworkRetriggerVDSLRateAdaptionOn(CLumSonar* d, int on)
{
    if (d)
        CLumNetCmds::SetOption(*d, 0, on);
}
LUM_EXPORT void LUM_SetNetworkRetriggerVDSLRateAdaption(int on) { SetNetworkRetriggerVDSLRateAdaptionOn(Cur(), on); }
LUM_EXPORT void LUMX_SetNetworkRetriggerVDSLRateAdaption(uint16_t id, int on) { SetNetworkRetriggerVDSLRateAdaptionOn(ById(id), on); }

static void SetNetworkInhibitRecommendedRateAdaptionOn(CLumSonar* d, int on)
{
    if (d)
        CLumNetCmds::SetOption(*d, 1, on);
}
LUM_EXPORT void LUM_SetNetworkInhibitRecommendedRateAdaption(int on) { SetNetworkInhibitRecommendedRateAdaptionOn(Cur(), on); }
LUM_EXPORT void LUMX_SetNetworkInhibitRecommendedRateAdaption(uint16_t id, int on) { SetNetworkInhibitRecommendedRateAdaptionOn(ById(id), on); }

static void SetNetworkEnableAllRateAdaptionOn(CLumSonar* d, int on)
{
    if (d)
        CLumNetCmds::SetOption(*d, 2, on);
}
LUM_EXPORT void LUM_SetNetworkEnableAllRateAdaption(int on) { SetNetworkEnableAllRateAdaptionOn(Cur(), on); }
LUM_EXPORT void LUMX_SetNetworkEnableAllRateAdaption(uint16_t id, int on) { SetNetworkEnableAllRateAdaptionOn(ById(id), on); }

static void SetNetworkEnableRAMonitoringOn(CLumSonar* d, int on)
{
    if (d)
        CLumNetCmds::SetOption(*d, 3, on);
}
LUM_EXPORT void LUM_SetNetworkEnableRAMonitoring(int on) { SetNetworkEnableRAMonitoringOn(Cur(), on); }
LUM_EXPORT void LUMX_SetNetworkEnableRAMonitoring(uint16_t id, int on) { SetNetworkEnableRAMonitoringOn(ById(id), on); }

static void SetNetworkRS232BaudRateOn(CLumSonar* d, unsigned baud)
{
    if (d)
        CLumNetCmds::SetRS232BaudRate(*d, baud);
}
LUM_EXPORT void LUM_SetNetworkRS232BaudRate(unsigned baud) { SetNetworkRS232BaudRateOn(Cur(), baud); }
LUM_EXPORT void LUMX_SetNetworkRS232BaudRate(uint16_t id, unsigned baud) { SetNetworkRS232BaudRateOn(ById(id), baud); }

static void SetNetworkConfigToDefaultsOn(CLumSonar* d)
{
    if (d)
        CLumNetCmds::SetDefaults(*d);
}
LUM_EXPORT void LUM_SetNetworkConfigToDefaults(void) { SetNetworkConfigToDefaultsOn(Cur()); }
LUM_EXPORT void LUMX_SetNetworkConfigToDefaults(uint16_t id) { SetNetworkConfigToDefaultsOn(ById(id)); }

static void SetNetworkInterPacketGapOn(CLumSonar* d, uint16_t gap)
{
    if (d)
        CLumNetCmds::SetInterPacketGap(*d, gap);
}
LUM_EXPORT void LUM_SetNetworkInterPacketGap(uint16_t gap) { SetNetworkInterPacketGapOn(Cur(), gap); }
LUM_EXPORT void LUMX_SetNetworkInterPacketGap(uint16_t id, uint16_t gap) { SetNetworkInterPacketGapOn(ById(id), gap); }

static void SetNetworkRS232RoutingOn(CLumSonar* d, unsigned port, int routed)
{
    if (d)
        CLumNetCmds::SetRS232Routing(*d, port, routed);
}
LUM_EXPORT void LUM_SetNetworkRS232Routing(unsigned port, int routed) { SetNetworkRS232RoutingOn(Cur(), port, routed); }
LUM_EXPORT void LUMX_SetNetworkRS232Routing(uint16_t id, unsigned port, int routed) { SetNetworkRS232RoutingOn(ById(id), port, routed); }

static void MDIOInitOn(CLumSonar* d)
{
    if (d)
        d->MDIOInit();
}
LUM_EXPORT void LUM_MDIOInit(void) { MDIOInitOn(Cur()); }
LUM_EXPORT void LUMX_MDIOInit(uint16_t id) { MDIOInitOn(ById(id)); }

static void MDIOAddVDSLRegOn(CLumSonar* d, uint16_t reg, uint8_t value)
{
    if (d)
        CLumNetCmds::MDIOAddVDSLReg(*d, reg, value);
}
LUM_EXPORT void LUM_MDIOAddVDSLReg(uint16_t reg, uint8_t value) { MDIOAddVDSLRegOn(Cur(), reg, value); }
LUM_EXPORT void LUMX_MDIOAddVDSLReg(uint16_t id, uint16_t reg, uint8_t value) { MDIOAddVDSLRegOn(ById(id), reg, value); }

static void MDIOAddSwitchToEthernetOn(CLumSonar* d)
{
    if (d)
        d->MDIOAddWord(0x55);
}
LUM_EXPORT void LUM_MDIOAddSwitchToEthernet(void) { MDIOAddSwitchToEthernetOn(Cur()); }
LUM_EXPORT void LUMX_MDIOAddSwitchToEthernet(uint16_t id) { MDIOAddSwitchToEthernetOn(ById(id)); }

static void MDIOAddSwitchToVDSLOn(CLumSonar* d)
{
    if (d)
        d->MDIOAddWord(0x56);
}
LUM_EXPORT void LUM_MDIOAddSwitchToVDSL(void) { MDIOAddSwitchToVDSLOn(Cur()); }
LUM_EXPORT void LUMX_MDIOAddSwitchToVDSL(uint16_t id) { MDIOAddSwitchToVDSLOn(ById(id)); }

static void MDIOSendOn(CLumSonar* d)
{
    if (d)
        d->MDIOSend();
}
LUM_EXPORT void LUM_MDIOSend(void) { MDIOSendOn(Cur()); }
LUM_EXPORT void LUMX_MDIOSend(uint16_t id) { MDIOSendOn(ById(id)); }

static void SetVDSLSettingOn(CLumSonar* d, uint16_t setting)
{
    if (d)
        d->SetVDSLSetting(setting);
}
LUM_EXPORT void LUM_SetVDSLSetting(uint16_t setting) { SetVDSLSettingOn(Cur(), setting); }
LUM_EXPORT void LUMX_SetVDSLSetting(uint16_t id, uint16_t setting) { SetVDSLSettingOn(ById(id), setting); }

static void SendLumaroSerialConfigOn(CLumSonar* d, int index)
{
    if (d)
        CLumNetCmds::SendSerialConfig(*d, index);
}
LUM_EXPORT void LUM_SendLumaroSerialConfig(int index) { SendLumaroSerialConfigOn(Cur(), index); }
LUM_EXPORT void LUMX_SendLumaroSerialConfig(uint16_t id, int index) { SendLumaroSerialConfigOn(ById(id), index); }

static void SetSerialRS232BaudRateOn(CLumSonar* d, int index, unsigned baud)
{
    if (d)
        CLumNetCmds::SetSerialBaudRate(*d, index, baud);
}
LUM_EXPORT void LUM_SetSerialRS232BaudRate(int index, unsigned baud) { SetSerialRS232BaudRateOn(Cur(), index, baud); }
LUM_EXPORT void LUMX_SetSerialRS232BaudRate(uint16_t id, int index, unsigned baud) { SetSerialRS232BaudRateOn(ById(id), index, baud); }

static void SetSerialRS232TimeStampsOn(CLumSonar* d, int index, int flags)
{
    if (d)
        CLumNetCmds::SetSerialTimeStamps(*d, index, flags);
}
LUM_EXPORT void LUM_SetSerialRS232TimeStamps(int index, int flags) { SetSerialRS232TimeStampsOn(Cur(), index, flags); }
LUM_EXPORT void LUMX_SetSerialRS232TimeStamps(uint16_t id, int index, int flags) { SetSerialRS232TimeStampsOn(ById(id), index, flags); }

static uint16_t GetNetworkInterPacketGapOn(CLumSonar* d)
{
    return d ? CLumNetCmds::GetInterPacketGap(*d) : 0;
}
LUM_EXPORT uint16_t LUM_GetNetworkInterPacketGap(void) { return GetNetworkInterPacketGapOn(Cur()); }
LUM_EXPORT uint16_t LUMX_GetNetworkInterPacketGap(uint16_t id) { return GetNetworkInterPacketGapOn(ById(id)); }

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
