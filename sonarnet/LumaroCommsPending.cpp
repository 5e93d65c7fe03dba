// Exported functions whose device work arrives with later parts of the library: until then each finds
// or creates its device by the rules every function follows and returns the stated default.
#include "sonarnet/LumaroComms.h"

#include "sonarnet/LumHub.h"
#include "sonarnet/LumSonar.h"
#include "sonarnet/LumVant.h"
#include "sonarnet/LumaroNetwork.h"

namespace {
CLumaroNetwork& Net() { return CLumaroNetwork::Instance(); }
CLumSonar* Cur() { return Net().GetCurrentSonar(); }
CLumSonar* ById(uint16_t id) { return Net().FindOrCreateSonar(id); }
CLumHub* HubById(uint16_t id) { return Net().FindOrCreateHub(id); }
CVANT* VantById(uint16_t id) { return Net().FindOrCreateVANT(id); }
} // namespace

#define LUM_EXPORT extern "C" __attribute__((visibility("default")))

// Network configuration and MDIO.
LUM_EXPORT void LUM_SendLumaroNetworkConfig(void)
{
    Cur();
}
LUM_EXPORT void LUMX_SendLumaroNetworkConfig(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkIFGs(uint8_t gap1, uint8_t gap2)
{
    (void)gap1;
    (void)gap2;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkIFGs(uint16_t id, uint8_t gap1, uint8_t gap2)
{
    (void)gap1;
    (void)gap2;
    ById(id);
}
LUM_EXPORT void LUM_GetNetworkIFGs(uint8_t* gap1, uint8_t* gap2)
{
    (void)gap1;
    (void)gap2;
    Cur();
}
LUM_EXPORT void LUMX_GetNetworkIFGs(uint16_t id, uint8_t* gap1, uint8_t* gap2)
{
    (void)gap1;
    (void)gap2;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkAdvertiseGigaBit(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkAdvertiseGigaBit(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkRetriggerVDSLRateAdaption(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkRetriggerVDSLRateAdaption(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkInhibitRecommendedRateAdaption(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkInhibitRecommendedRateAdaption(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkEnableAllRateAdaption(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkEnableAllRateAdaption(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkEnableRAMonitoring(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkEnableRAMonitoring(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkRS232BaudRate(unsigned baud)
{
    (void)baud;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkRS232BaudRate(uint16_t id, unsigned baud)
{
    (void)baud;
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkConfigToDefaults(void)
{
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkConfigToDefaults(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_SetNetworkInterPacketGap(uint16_t gap)
{
    (void)gap;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkInterPacketGap(uint16_t id, uint16_t gap)
{
    (void)gap;
    ById(id);
}
LUM_EXPORT uint16_t LUM_GetNetworkInterPacketGap(void)
{
    Cur();
    return uint16_t(0);
}
LUM_EXPORT uint16_t LUMX_GetNetworkInterPacketGap(uint16_t id)
{
    ById(id);
    return uint16_t(0);
}
LUM_EXPORT void LUM_SetNetworkRS232Routing(unsigned port, int routed)
{
    (void)port;
    (void)routed;
    Cur();
}
LUM_EXPORT void LUMX_SetNetworkRS232Routing(uint16_t id, unsigned port, int routed)
{
    (void)port;
    (void)routed;
    ById(id);
}
LUM_EXPORT void LUM_MDIOInit(void)
{
    Cur();
}
LUM_EXPORT void LUMX_MDIOInit(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_MDIOAddVDSLReg(uint16_t reg, uint8_t value)
{
    (void)reg;
    (void)value;
    Cur();
}
LUM_EXPORT void LUMX_MDIOAddVDSLReg(uint16_t id, uint16_t reg, uint8_t value)
{
    (void)reg;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUM_MDIOAddSwitchToEthernet(void)
{
    Cur();
}
LUM_EXPORT void LUMX_MDIOAddSwitchToEthernet(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_MDIOAddSwitchToVDSL(void)
{
    Cur();
}
LUM_EXPORT void LUMX_MDIOAddSwitchToVDSL(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_MDIOSend(void)
{
    Cur();
}
LUM_EXPORT void LUMX_MDIOSend(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUM_SetVDSLSetting(uint16_t setting)
{
    (void)setting;
    Cur();
}
LUM_EXPORT void LUMX_SetVDSLSetting(uint16_t id, uint16_t setting)
{
    (void)setting;
    ById(id);
}

// Serial configuration, serial data and the local COM ports.
LUM_EXPORT void LUM_SendLumaroSerialConfig(int index)
{
    (void)index;
    Cur();
}
LUM_EXPORT void LUMX_SendLumaroSerialConfig(uint16_t id, int index)
{
    (void)index;
    ById(id);
}
LUM_EXPORT void LUM_SetSerialRS232BaudRate(int index, unsigned baud)
{
    (void)index;
    (void)baud;
    Cur();
}
LUM_EXPORT void LUMX_SetSerialRS232BaudRate(uint16_t id, int index, unsigned baud)
{
    (void)index;
    (void)baud;
    ById(id);
}
LUM_EXPORT void LUM_SetSerialRS232TimeStamps(int index, int flags)
{
    (void)index;
    (void)flags;
    Cur();
}
LUM_EXPORT void LUMX_SetSerialRS232TimeStamps(uint16_t id, int index, int flags)
{
    (void)index;
    (void)flags;
    ById(id);
}
LUM_EXPORT void LUM_SendRS232(int length, const char* data)
{
    (void)length;
    (void)data;
    Cur();
}
LUM_EXPORT void LUMX_SendRS232(uint16_t id, int length, const char* data)
{
    (void)length;
    (void)data;
    ById(id);
}
LUM_EXPORT void LUMX_SendRS232Ex(uint16_t id, int length, const char* data, int link)
{
    (void)length;
    (void)data;
    (void)link;
    ById(id);
}
LUM_EXPORT int LUM_GetRS232TXRetryCount(void)
{
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_GetRS232TXRetryCount(uint16_t id)
{
    ById(id);
    return int(0);
}
LUM_EXPORT int LUM_GetRS232RXRetryCount(void)
{
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_GetRS232RXRetryCount(uint16_t id)
{
    ById(id);
    return int(0);
}
LUM_EXPORT int LUM_InitComPort(int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    (void)comPort;
    (void)baud;
    (void)forwardToClient;
    (void)headToPort;
    (void)link;
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_InitComPort(uint16_t id, int comPort, int baud, int forwardToClient, int headToPort, int link)
{
    (void)comPort;
    (void)baud;
    (void)forwardToClient;
    (void)headToPort;
    (void)link;
    ById(id);
    return int(0);
}
LUM_EXPORT int LUM_WriteToComPort(const char* data, int length, int link)
{
    (void)data;
    (void)length;
    (void)link;
    Cur();
    return int(0);
}
LUM_EXPORT int LUMX_WriteToComPort(uint16_t id, const char* data, int length, int link)
{
    (void)data;
    (void)length;
    (void)link;
    ById(id);
    return int(0);
}

// Maintenance jobs.
LUM_EXPORT int LUMX_WriteConfiguration(uint16_t id, const void* data, int length, int* written)
{
    (void)data;
    (void)length;
    (void)written;
    ById(id);
    return int(0);
}
LUM_EXPORT int LUMX_ReadConfiguration(uint16_t id, void* buffer, int length, int* read)
{
    (void)buffer;
    (void)length;
    (void)read;
    ById(id);
    return int(0);
}

// Firmware programming.
LUM_EXPORT int LUMX_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName, int programmingType)
{
    (void)fileName;
    (void)regionName;
    (void)programmingType;
    ById(id);
    return int(0);
}
LUM_EXPORT int LUMHUB_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName)
{
    (void)fileName;
    (void)regionName;
    HubById(id);
    return int(0);
}
LUM_EXPORT void LUM_AbortFPGAProgramming(void)
{
    Cur();
}
LUM_EXPORT void LUMX_AbortFPGAProgramming(uint16_t id)
{
    ById(id);
}
LUM_EXPORT void LUMHUB_AbortFPGAProgramming(uint16_t id)
{
    HubById(id);
}

// Modifiers and calibration.
LUM_EXPORT void LUM_InitCalibrationValues(int mode, const char* transmitterFile, const char* receiverFile)
{
    (void)mode;
    (void)transmitterFile;
    (void)receiverFile;
    Cur();
}
LUM_EXPORT void LUMX_InitCalibrationValues(uint16_t id, int mode, const char* transmitterFile, const char* receiverFile)
{
    (void)mode;
    (void)transmitterFile;
    (void)receiverFile;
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

// Hubs.
LUM_EXPORT void LUMHUB_SetHubType(uint16_t id, int type)
{
    (void)type;
    HubById(id);
}
LUM_EXPORT void LUMHUB_ConfigPort(uint16_t id, int port, int baudIndex, int dataBitsCode, int parityCode, int stopBitsCode, int mode)
{
    (void)port;
    (void)baudIndex;
    (void)dataBitsCode;
    (void)parityCode;
    (void)stopBitsCode;
    (void)mode;
    HubById(id);
}
LUM_EXPORT int LUMHUB_SendSerialCommand(uint16_t id, int port, uint16_t length, const char* data)
{
    (void)port;
    (void)length;
    (void)data;
    HubById(id);
    return int(0);
}

// VANT devices.
LUM_EXPORT void VANT_SetHeadType(uint16_t id, int type)
{
    (void)type;
    VantById(id);
}
LUM_EXPORT void VANT_GetDeviceName(uint16_t id, char* buffer, int length)
{
    (void)buffer;
    (void)length;
    VantById(id);
}
LUM_EXPORT int VANT_SendInterrogateRequest(void)
{
    return int(0);
}
LUM_EXPORT int VANT_SendStatusRequest(void)
{
    return int(0);
}
LUM_EXPORT int VANT_SendPingConfig(uint16_t id, const char* config)
{
    (void)config;
    VantById(id);
    return int(0);
}
LUM_EXPORT void VANT_RequestRetry(uint16_t id, uint16_t item, uint16_t count)
{
    (void)item;
    (void)count;
    VantById(id);
}
LUM_EXPORT int VANT_GetFrequency(uint16_t id)
{
    return VantById(id) ? int(240000) : 0;
}
LUM_EXPORT int VANT_GetModFrequency(uint16_t id)
{
    return VantById(id) ? int(30000) : 0;
}
LUM_EXPORT int VANT_GetAperture(uint16_t id)
{
    return VantById(id) ? int(120) : 0;
}
LUM_EXPORT int VANT_GetRxNumChans(uint16_t id)
{
    return VantById(id) ? int(192) : 0;
}
LUM_EXPORT unsigned VANT_GetIPAddress(uint16_t id)
{
    VantById(id);
    return unsigned(0);
}

// Survey-network output.
LUM_EXPORT void LUM_SetSurveyNetworkMode(const char* host, int port, int format, int sampleRate)
{
    (void)host;
    (void)port;
    (void)format;
    (void)sampleRate;
    Cur();
}

// Gain model.
LUM_EXPORT void LUMX_SetGainBoostParams(uint16_t id, int start, int longRange, int shortRange)
{
    (void)start;
    (void)longRange;
    (void)shortRange;
    ById(id);
}
LUM_EXPORT void LUMX_GetGainBoostParams(uint16_t id, int* start, int* longRange, int* shortRange)
{
    (void)start;
    (void)longRange;
    (void)shortRange;
    ById(id);
}
LUM_EXPORT void LUMX_PreviewGainBoost(uint16_t id, int start, int longRange, int shortRange, float endRangeM, int percentGain, short* boost, short* top)
{
    (void)start;
    (void)longRange;
    (void)shortRange;
    (void)endRangeM;
    (void)percentGain;
    (void)boost;
    (void)top;
    ById(id);
}
LUM_EXPORT void LUMX_SetGainClamp(uint16_t id, int clamp)
{
    (void)clamp;
    ById(id);
}
LUM_EXPORT void LUMX_GetGainClamp(uint16_t id, int* clamp)
{
    (void)clamp;
    ById(id);
}
LUM_EXPORT void LUMX_GetBMGRescaleCurve(uint16_t id, uint8_t* curve256)
{
    (void)curve256;
    ById(id);
}
LUM_EXPORT void LUMX_SetPercentGain(uint16_t id, int percent)
{
    (void)percent;
    ById(id);
}
LUM_EXPORT void LUMX_GetPercentGain(uint16_t id, int* percent)
{
    (void)percent;
    ById(id);
}

// Acoustic zoom (the zoom index is taken and not used).
LUM_EXPORT void LUMX_SendLumaroAcousticZoomConfig(uint16_t id, int index)
{
    (void)index;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomActive(uint16_t id, int index, int value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomActive(uint16_t id, int index, uint8_t* active)
{
    (void)index;
    (void)active;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomStartRange(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomStartRange(uint16_t id, int index, uint16_t* value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomEndRange(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomEndRange(uint16_t id, int index, uint16_t* value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomStartBeam(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomStartBeam(uint16_t id, int index, uint16_t* value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomEndBeam(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomEndBeam(uint16_t id, int index, uint16_t* value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomMagnification(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomMagnification(uint16_t id, int index, uint16_t* value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomRangeCompression(uint16_t id, int index, int factor, int flag)
{
    (void)index;
    (void)factor;
    (void)flag;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomRangeCompression(uint16_t id, int index, short* code, short* flag)
{
    (void)index;
    (void)code;
    (void)flag;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomRLEThreshold(uint16_t id, int index, uint16_t value)
{
    (void)index;
    (void)value;
    ById(id);
}
LUM_EXPORT void LUMX_SetAcousticZoomXYPos(uint16_t id, int index, uint16_t x, uint16_t y)
{
    (void)index;
    (void)x;
    (void)y;
    ById(id);
}
LUM_EXPORT void LUMX_GetAcousticZoomXYPos(uint16_t id, int index, uint16_t* x, uint16_t* y)
{
    (void)index;
    (void)x;
    (void)y;
    ById(id);
}

// Velocimeter and offline configuration.
LUM_EXPORT void LUM_SetVelocimeterMode(int flag, int mode)
{
    (void)flag;
    (void)mode;
    Cur();
}
LUM_EXPORT void LUMX_SetVelocimeterMode(uint16_t id, int flag, int mode)
{
    (void)flag;
    (void)mode;
    ById(id);
}
LUM_EXPORT void LUM_SetVelocimeterGain(uint16_t gain)
{
    (void)gain;
    Cur();
}
LUM_EXPORT void LUMX_SetVelocimeterGain(uint16_t id, uint16_t gain)
{
    (void)gain;
    ById(id);
}
LUM_EXPORT void LUM_SetVelocimeterTXLength(uint16_t value)
{
    (void)value;
    Cur();
}
LUM_EXPORT void LUMX_SetVelocimeterTXLength(uint16_t id, uint16_t value)
{
    (void)value;
    ById(id);
}
LUM_EXPORT void LUM_SetVelocimeterTXPeriod(uint8_t value)
{
    (void)value;
    Cur();
}
LUM_EXPORT void LUMX_SetVelocimeterTXPeriod(uint16_t id, uint8_t value)
{
    (void)value;
    ById(id);
}
LUM_EXPORT void LUM_SetVelocimeterTXMark(uint8_t value)
{
    (void)value;
    Cur();
}
LUM_EXPORT void LUMX_SetVelocimeterTXMark(uint16_t id, uint8_t value)
{
    (void)value;
    ById(id);
}
LUM_EXPORT void LUM_ProgramVelocimeterCoeffs(int c1, int c2)
{
    (void)c1;
    (void)c2;
    Cur();
}
LUM_EXPORT void LUMX_ProgramVelocimeterCoeffs(uint16_t id, int c1, int c2)
{
    (void)c1;
    (void)c2;
    ById(id);
}
LUM_EXPORT void LUM_SetOfflineConfigVelConfig(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetOfflineConfigVelConfig(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SetOfflineConfigVGAPowerUp(int on)
{
    (void)on;
    Cur();
}
LUM_EXPORT void LUMX_SetOfflineConfigVGAPowerUp(uint16_t id, int on)
{
    (void)on;
    ById(id);
}
LUM_EXPORT void LUM_SendLumaroOfflineConfig(void)
{
    Cur();
}
LUM_EXPORT void LUMX_SendLumaroOfflineConfig(uint16_t id)
{
    ById(id);
}
