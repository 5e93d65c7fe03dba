// The exported C functions of the hubs and the configuration area, and the helpers of a head's network and serial pairs.
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroCommsLookup.h"
#include "sonarnet/LumaroCommsPairs.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumNetCmds.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumaroNetwork.h"

using namespace LumApi;

// Forwards C calls and pair helpers to the object that does the work, and adds only device lookup,
// argument checks and fallback results. The hub functions look up a hub by id and do nothing, or
// answer 0, when there is none. The helpers ending in On are given a sonar already found by the
// exported pairs, so they test nothing and pass their values on to CLumSonar or CLumNetCmds. The
// two configuration functions are not rows of the pair list: they check their arguments and find
// their sonar themselves, because each refusal has its own result code.
LUM_EXPORT void LUMHUB_SetHubType(uint16_t id, int type)
{
    if (CLumHub* h = HubById(id))
        h->SetHubType(type);
}

// The port, the codes and the mode reach the hub exactly as given. With no hub for the id the call
// ends silently, as there is no result to tell the caller.
LUM_EXPORT void LUMHUB_ConfigPort(uint16_t id, int port, int baudIndex, int dataBitsCode, int parityCode,
                                  int stopBitsCode, int mode)
{
    if (CLumHub* h = HubById(id))
        h->ConfigPort(port, baudIndex, dataBitsCode, parityCode, stopBitsCode, mode);
}

LUM_EXPORT int LUMHUB_SendSerialCommand(uint16_t id, int port, uint16_t length, const char* data)
{
    // Tested before the hub is looked up, so an overlong text gets kSerialTooLong whatever the id.
    // A length of exactly kMaxSerialData passes.
    if (length > CLumHub::kMaxSerialData)
        return CLumHub::kSerialTooLong;
    // The send blocks up to a second; the hub it holds outlives a delete made meanwhile.
    std::shared_ptr<CLumHub> h = Net().HubRef(id);
    // A 0 is also the answer when no hub was found; otherwise the result is SendSerial's own.
    return h ? h->SendSerial(port, length, data) : 0;
}

// ---- a head's network link, MDIO and serial ports ----

void LumApi::SendLumaroNetworkConfigOn(CLumSonar& d)
{
    d.SendNetworkConfig();
}

void LumApi::SetNetworkIFGsOn(CLumSonar& d, uint8_t gap1, uint8_t gap2)
{
    CLumNetCmds::SetIFGs(d, gap1, gap2);
}

// The gaps come back through the pointers. When the exported pair finds no sonar this helper is
// not called, so the caller's two bytes keep their old values.
void LumApi::GetNetworkIFGsOn(CLumSonar& d, uint8_t* gap1, uint8_t* gap2)
{
    CLumNetCmds::GetIFGs(d, gap1, gap2);
}

void LumApi::SetNetworkAdvertiseGigaBitOn(CLumSonar& d, int on)
{
    CLumNetCmds::SetAdvertiseGigaBit(d, on);
}

// The four switches from here to the monitoring one share SetOption and differ only in the
// constant that selects the option; a wrong constant would still compile and change another
// option.
void LumApi::SetNetworkRetriggerVDSLRateAdaptionOn(CLumSonar& d, int on)
{
    CLumNetCmds::SetOption(d, CLumNetCmds::kRetriggerVdslRateAdaption, on);
}

void LumApi::SetNetworkInhibitRecommendedRateAdaptionOn(CLumSonar& d, int on)
{
    CLumNetCmds::SetOption(d, CLumNetCmds::kInhibitRecommendedRateAdaption, on);
}

void LumApi::SetNetworkEnableAllRateAdaptionOn(CLumSonar& d, int on)
{
    CLumNetCmds::SetOption(d, CLumNetCmds::kEnableAllRateAdaption, on);
}

void LumApi::SetNetworkEnableRAMonitoringOn(CLumSonar& d, int on)
{
    CLumNetCmds::SetOption(d, CLumNetCmds::kRateAdaptionMonitoring, on);
}

void LumApi::SetNetworkRS232BaudRateOn(CLumSonar& d, unsigned baud)
{
    CLumNetCmds::SetRS232BaudRate(d, baud);
}

void LumApi::SetNetworkConfigToDefaultsOn(CLumSonar& d)
{
    CLumNetCmds::SetDefaults(d);
}

void LumApi::SetNetworkInterPacketGapOn(CLumSonar& d, uint16_t gap)
{
    CLumNetCmds::SetInterPacketGap(d, gap);
}

void LumApi::SetNetworkRS232RoutingOn(CLumSonar& d, unsigned port, int routed)
{
    CLumNetCmds::SetRS232Routing(d, port, routed);
}

void LumApi::MDIOInitOn(CLumSonar& d)
{
    d.MDIOInit();
}

void LumApi::MDIOAddVDSLRegOn(CLumSonar& d, uint16_t reg, uint8_t value)
{
    CLumNetCmds::MDIOAddVDSLReg(d, reg, value);
}

// Both switch helpers add a fixed word from LumRec::MDIO, so unlike MDIOAddVDSLReg they take no
// value from the caller.
void LumApi::MDIOAddSwitchToEthernetOn(CLumSonar& d)
{
    d.MDIOAddWord(LumRec::MDIO::kToEthernet);
}

void LumApi::MDIOAddSwitchToVDSLOn(CLumSonar& d)
{
    d.MDIOAddWord(LumRec::MDIO::kToVDSL);
}

void LumApi::MDIOSendOn(CLumSonar& d)
{
    d.MDIOSend();
}

void LumApi::SetVDSLSettingOn(CLumSonar& d, uint16_t setting)
{
    d.SetVDSLSetting(setting);
}

void LumApi::SendLumaroSerialConfigOn(CLumSonar& d, int index)
{
    CLumNetCmds::SendSerialConfig(d, index);
}

void LumApi::SetSerialRS232BaudRateOn(CLumSonar& d, int index, unsigned baud)
{
    CLumNetCmds::SetSerialBaudRate(d, index, baud);
}

void LumApi::SetSerialRS232TimeStampsOn(CLumSonar& d, int index, int flags)
{
    CLumNetCmds::SetSerialTimeStamps(d, index, flags);
}

uint16_t LumApi::GetNetworkInterPacketGapOn(CLumSonar& d)
{
    return CLumNetCmds::GetInterPacketGap(d);
}

// ---- the configuration area ----

LUM_EXPORT int LUMX_WriteConfiguration(uint16_t id, const void* data, int length, int* written)
{
    // Refused arguments are answered before any device is looked for.
    if (!data || !written || length < 0 || length > CLumNetCmds::kMaxConfigLength)
        return CLumNetCmds::kBadArguments;
    // The lookup makes a sonar for an id on first use, so a call refused above leaves no new
    // device behind.
    CLumSonar* d = ById(id);
    // A missing sonar, as for id 0, gives the same code as bad arguments, and written is then left
    // untouched.
    return d ? CLumNetCmds::WriteConfiguration(*d, data, length, written) : CLumNetCmds::kBadArguments;
}
// Takes the same limits as writing: lengths 0 and kMaxConfigLength are both accepted, and a
// refusal here leaves buffer and read unchanged.
LUM_EXPORT int LUMX_ReadConfiguration(uint16_t id, void* buffer, int length, int* read)
{
    if (!buffer || !read || length < 0 || length > CLumNetCmds::kMaxConfigLength)
        return CLumNetCmds::kBadArguments;
    CLumSonar* d = ById(id);
    return d ? CLumNetCmds::ReadConfiguration(*d, buffer, length, read) : CLumNetCmds::kBadArguments;
}
