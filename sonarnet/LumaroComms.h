/* The C interface of LumaroComms, the sonar network library: lifecycle, callbacks, devices and commands. */
#ifndef LUMARO_COMMS_H
#define LUMARO_COMMS_H

#include <stdint.h>

#if defined(LUMARO_COMMS_BUILD)
#define LUM_API __attribute__((visibility("default")))
#else
#define LUM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Handler codes: the first argument of the sonar handler. The record pointer is valid only during the call. */
enum {
    PING_HEAD = 0,
    PING_LINE = 1,
    PING_TAIL = 2,
    LUM_STATUS = 3,
    HEAD_MSG_I = 4,
    SERIAL_DATA = 5,
    FLASH_ACK = 6,
    BEAM_DATA = 7,
    FLASH_DATA = 8,
    HEAD_MSG_J = 9,
    PING_TAIL_EX = 10,
    NETWORK_CHANGED = 11,
    UNKNOWN_MSG = 12,
    HEAD_MSG_G = 13,
    LOCAL_SERIAL_DATA = 14,
    HEAD_MSG_K = 15,
    GPI_STATUS = 16,
    DIAGNOSTIC_INFO = 17,
    GPI_TIMING = 20,
    SERIAL_ACK = 21,
    LUM_DMG_DATA = 22,
    SONAR_TIME = 23,
    LUM_TIME = SONAR_TIME,
    VANT_TYPE17 = 24,
    VANT_TYPE18 = 25,
    VANT_PING_HEAD = 26,
    VANT_PING_LINE = 27,
    AZ_PING_HEAD = 28,
    AZ_PING_LINE = 29,
    AZ_PING_TAIL = 30,
    AZ_PING_TAIL_EX = 31,
    AZ_BEAM_DATA = 32,
    /* Codes of the hub handler. */
    HUB_STATUS = 100,
    HUB_SERIAL_DATA = 101,
    HUB_SERIAL_ACK = 102,
    HUB_SERIAL_STATUS = 103
};

/* Handlers and hooks run on the library's threads and must return quickly. Any of them may delete a
   device (the one it is called for included) or stop the network: a deleted device is gone from every
   look-up at once and is destroyed, and a stop is carried out, as soon as the dispatch that made the call
   has returned. */
typedef void (*LUM_HandlerFn)(int code, int length, void* packet);
typedef void (*LUM_ProgressFn)(int code, int a, int b, int c, int d, int e);
typedef int (*LUM_TimeSyncFn)(unsigned lowUs, unsigned highUs, unsigned* outLow, unsigned* outHigh);
typedef int (*LUM_RollSyncFn)(double timeSec, int sonarId, float* roll);
typedef int (*LUM_SectorAngleSyncFn)(int sonarId, float* firstAngle, float* secondAngle);

/* Lifecycle, callbacks and versions. */
LUM_API void LUM_StartLumaroNetwork(int sonarId);
LUM_API int LUM_StartLumaroNetworkWithResult(int sonarId);
/* Why the last start left the network without its sockets ("UDP port 52900: Address already in use",
   typically another program holding the sonar ports); empty after a start that opened them all. The
   buffer holds size + 1 bytes; a text that does not fit leaves it empty. */
LUM_API void LUM_GetNetworkStartFailure(char* buffer, int size);
LUM_API void LUM_StopLumaroNetwork(void);
LUM_API void LUM_SetLumaroSoftwareMode(const char* mode);
LUM_API void LUM_SetHandlerFunction(LUM_HandlerFn fn);
LUM_API void LUMHUB_SetHandlerFunction(LUM_HandlerFn fn);
LUM_API void LUM_SetProgressFunction(LUM_ProgressFn fn);
LUM_API void LUM_SetTimeSyncFunction(LUM_TimeSyncFn fn);
LUM_API void LUM_SetRollSyncFunction(LUM_RollSyncFn fn);
LUM_API void LUM_SetSectorAngleSyncFunction(LUM_SectorAngleSyncFn fn);
LUM_API void LUM_SetActiveRollCorrection(int on);
LUM_API int LUM_ResetInternalCounters(void);
/* A ping its next head closed while it still waited for resends (lost whole to the handler), with the
   library's own counts of it: what it asked for again and what never came. */
typedef struct {
    /* Its place among the pings so closed since the start or the reset, 1 the first. */
    uint32_t number;
    uint16_t sonarId;
    uint8_t pingId;
    uint16_t lines;           /* lines its head announced */
    uint16_t received;        /* of them, those that came */
    uint16_t givenUp;         /* asked for again as often as a line may be, and never came */
    uint16_t gapRequests;     /* lines asked for again because later ones came first */
    uint16_t tailLineResends; /* lines asked for again at its final tails */
    uint16_t tailResends;     /* its final tail asked for again */
    int32_t headLagUs;        /* how far the receive thread was behind the kernel at the next head (-1: unknown) */
    int32_t askLagUs;         /* the same when its tail last asked for resends (-1: none asked) */
    /* The longest the host took, from its head to the next, to wake the waiting receive thread for a
       datagram or at the end of its pause to let datagrams gather (0: never a millisecond; -1: unknown);
       a wake-up begun before its head counts from the head. Nothing of the library runs meanwhile. */
    int32_t wakeLagUs;
    /* The longest the kernel held a datagram, from its head to the next, after stamping it and before
       queuing it to the socket: at least from its stamp to a moment a read found the socket empty (0:
       never a millisecond; -1: unknown). The receive thread could not have read it sooner. */
    int32_t kernelHeldUs;
} LUM_SupersededPing;
/* The pings closed so since the network started or its counters were reset (the latest 256 are kept),
   oldest first: copies at most max of the latest into out and answers how many it copied. */
LUM_API int LUM_GetSupersededPings(LUM_SupersededPing* out, int max);
LUM_API int LUM_GetVStringLen(void);
LUM_API void LUM_GetVString(char* buffer, int size);
LUM_API int LUM_GetVNumStringLen(void);
LUM_API void LUM_GetVNumString(char* buffer, int size);
LUM_API uint8_t LUM_GetDLLLinkVersionNumber(void);
LUM_API uint8_t LUM_GetSonarLinkVersionNumber(void);
LUM_API uint8_t LUMX_GetSonarLinkVersionNumber(uint16_t id);
LUM_API uint8_t LUMHUB_GetHubLinkVersionNumber(uint16_t id);

/* Discovery. */
LUM_API uint16_t LUM_GetSonarID(void);
LUM_API void LUM_SetDLLSonarID(uint16_t id);
LUM_API int LUMX_GetSonars(short* ids);
LUM_API int LUMX_DeleteSonarID(uint16_t id);
LUM_API int LUMHUB_GetHubs(short* ids);
LUM_API int LUMHUB_DeleteDeviceID(uint16_t id);

/* Head type and name. */
LUM_API void LUM_SetHeadType(int type);
LUM_API void LUMX_SetHeadType(uint16_t id, int type);
LUM_API void LUM_GetDeviceName(char* buffer, int length);
LUM_API void LUMX_GetDeviceName(uint16_t id, char* buffer, int length);

/* The address every head and hub answers on out of the box (192.168.2.200), packed with the first octet in the top
   byte: the library sends there to a device until it is told to use its alternative address, so no device may be
   given it. */
#define LUM_FIXED_ADDRESS 0xC0A802C8u

/* Addressing. Addresses are given octet by octet, first octet first. */
LUM_API void LUM_GetAltSonarIPAddress(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e, uint8_t* f,
                                      uint8_t* g, uint8_t* h);
LUM_API void LUMX_GetAltSonarIPAddress(uint16_t id, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e,
                                       uint8_t* f, uint8_t* g, uint8_t* h);
LUM_API void LUM_UseAltSonarIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g,
                                      uint8_t h);
LUM_API void LUMX_UseAltSonarIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                       uint8_t g, uint8_t h);
LUM_API void LUM_TxToAltIPAddress(int on);
LUM_API void LUMX_TxToAltIPAddress(uint16_t id, int on);

/* Short commands. */
LUM_API void LUM_SendLumaroStayAlive(void);
LUM_API void LUMX_SendLumaroStayAlive(uint16_t id);
LUM_API void LUM_RebootSonar(void);
LUM_API void LUMX_RebootSonar(uint16_t id);
LUM_API void LUM_RebootIntoBootloader(void);
LUM_API void LUMX_RebootIntoBootloader(uint16_t id);
LUM_API void LUM_InhibitSonarReboot(void);
LUM_API void LUMX_InhibitSonarReboot(uint16_t id);
LUM_API void LUM_CommandPOST(void);
LUM_API void LUMX_CommandPOST(uint16_t id);
LUM_API void LUM_CommandProductionTest(int run, unsigned first, unsigned second);
LUM_API void LUMX_CommandProductionTest(uint16_t id, int run, unsigned first, unsigned second);
LUM_API void LUM_AbortProductionTest(void);
LUM_API void LUMX_AbortProductionTest(uint16_t id);
LUM_API void LUM_RequestTestResult(void);
LUM_API void LUMX_RequestTestResult(uint16_t id);
LUM_API void LUM_RequestRetry(uint16_t kind, uint16_t index, uint16_t count);
LUM_API void LUMX_RequestRetry(uint16_t id, uint16_t kind, uint16_t index, uint16_t count);
LUM_API void LUM_SendResetMaxTempsCommand(void);
LUM_API void LUMX_SendResetMaxTempsCommand(uint16_t id);
LUM_API void LUM_RequestDiagnosticInfo(void);
LUM_API void LUMX_RequestDiagnosticInfo(uint16_t id);
LUM_API void LUM_SendGPIOReadCommand(void);
LUM_API void LUMX_SendGPIOReadCommand(uint16_t id);
LUM_API void LUM_SendTxDriveGPICommand(uint16_t value);
LUM_API void LUMX_SendTxDriveGPICommand(uint16_t id, uint16_t value);
LUM_API void LUM_SendGPOWriteCommand(int bit, uint16_t type, uint16_t flag);
LUM_API void LUMX_SendGPOWriteCommand(uint16_t id, int bit, uint16_t type, uint16_t flag);
LUM_API void LUMX_BroadCastFlashLed(uint16_t id);
LUM_API void LUM_ReadFromFlash(uint32_t address);
LUM_API void LUMX_ReadFromFlash(uint16_t id, uint32_t address);
/* One 1024-byte block; addresses 0x3E0000, 0x7C0000 and 0x7E0000 are refused. */
LUM_API void LUM_WriteToFlash(uint32_t address, int last, const void* data);
LUM_API void LUMX_WriteToFlash(uint16_t id, uint32_t address, int last, const void* data);
LUM_API void LUM_ReadFlashInfoBlock(uint16_t block);
LUM_API void LUMX_ReadFlashInfoBlock(uint16_t id, uint16_t block);

/* Addressing commands and ids. Packed addresses carry the first octet in the top byte. */
LUM_API void LUM_SetAltSonarIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g);
LUM_API void LUMX_SetAltSonarIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                       uint8_t g);
/* The flag word of LUMX_SetAltSonarIPAddressWithFlag that stops a head sending broadcasts; 0 leaves them on. */
enum { LUM_ADDRESS_FLAG_NO_BROADCAST = 1 };
LUM_API void LUMX_SetAltSonarIPAddressWithFlag(uint16_t id, uint32_t address, uint32_t mask, uint32_t flag);
LUM_API void LUM_ProgramSonarID(uint16_t newId, int keep);
LUM_API void LUMX_ProgramSonarID(uint16_t id, uint16_t newId, int keep);

/* Hubs: name, addressing and short commands. */
LUM_API void LUMHUB_GetDeviceName(uint16_t id, char* buffer, int length);
LUM_API void LUMHUB_GetAltDeviceIPAddress(uint16_t id, uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, uint8_t* e,
                                          uint8_t* f, uint8_t* g, uint8_t* h);
LUM_API void LUMHUB_UseAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                          uint8_t g, uint8_t h);
LUM_API void LUMHUB_SetAltDeviceIPAddress(uint16_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f,
                                          uint8_t g);
LUM_API void LUMHUB_TxToAltIPAddress(uint16_t id, int on);
LUM_API void LUMHUB_ProgramDeviceID(uint16_t id, uint16_t newId);
LUM_API void LUMHUB_SendHubStayAlive(uint16_t id);
LUM_API void LUMHUB_RebootHub(uint16_t id);
LUM_API void LUMHUB_RebootIntoBootloader(uint16_t id);
LUM_API void LUMHUB_InhibitDeviceReboot(uint16_t id);
LUM_API void LUMHUB_CommandProductionTest(uint16_t id, int run, unsigned first, unsigned second);
LUM_API void LUMHUB_AbortProductionTest(uint16_t id);
LUM_API void LUMHUB_RequestTestResult(uint16_t id);
LUM_API void LUMHUB_RequestRetry(uint16_t id, uint16_t kind, uint16_t index);
LUM_API void LUMHUB_SendResetMaxTempsCommand(uint16_t id);
LUM_API void LUMHUB_RequestDiagnosticInfo(uint16_t id);
LUM_API void LUMHUB_CommandLEDTest(uint16_t id, int on);

/* Network configuration and MDIO. */
LUM_API void LUM_SendLumaroNetworkConfig(void);
LUM_API void LUMX_SendLumaroNetworkConfig(uint16_t id);
LUM_API void LUM_SetNetworkIFGs(uint8_t gap1, uint8_t gap2);
LUM_API void LUMX_SetNetworkIFGs(uint16_t id, uint8_t gap1, uint8_t gap2);
LUM_API void LUM_GetNetworkIFGs(uint8_t* gap1, uint8_t* gap2);
LUM_API void LUMX_GetNetworkIFGs(uint16_t id, uint8_t* gap1, uint8_t* gap2);
LUM_API void LUM_SetNetworkAdvertiseGigaBit(int on);
LUM_API void LUMX_SetNetworkAdvertiseGigaBit(uint16_t id, int on);
LUM_API void LUM_SetNetworkRetriggerVDSLRateAdaption(int on);
LUM_API void LUMX_SetNetworkRetriggerVDSLRateAdaption(uint16_t id, int on);
LUM_API void LUM_SetNetworkInhibitRecommendedRateAdaption(int on);
LUM_API void LUMX_SetNetworkInhibitRecommendedRateAdaption(uint16_t id, int on);
LUM_API void LUM_SetNetworkEnableAllRateAdaption(int on);
LUM_API void LUMX_SetNetworkEnableAllRateAdaption(uint16_t id, int on);
LUM_API void LUM_SetNetworkEnableRAMonitoring(int on);
LUM_API void LUMX_SetNetworkEnableRAMonitoring(uint16_t id, int on);
LUM_API void LUM_SetNetworkRS232BaudRate(unsigned baud);
LUM_API void LUMX_SetNetworkRS232BaudRate(uint16_t id, unsigned baud);
LUM_API void LUM_SetNetworkConfigToDefaults(void);
LUM_API void LUMX_SetNetworkConfigToDefaults(uint16_t id);
LUM_API void LUM_SetNetworkInterPacketGap(uint16_t gap);
LUM_API void LUMX_SetNetworkInterPacketGap(uint16_t id, uint16_t gap);
LUM_API uint16_t LUM_GetNetworkInterPacketGap(void);
LUM_API uint16_t LUMX_GetNetworkInterPacketGap(uint16_t id);
LUM_API void LUM_SetNetworkRS232Routing(unsigned port, int routed);
LUM_API void LUMX_SetNetworkRS232Routing(uint16_t id, unsigned port, int routed);
LUM_API void LUM_MDIOInit(void);
LUM_API void LUMX_MDIOInit(uint16_t id);
LUM_API void LUM_MDIOAddVDSLReg(uint16_t reg, uint8_t value);
LUM_API void LUMX_MDIOAddVDSLReg(uint16_t id, uint16_t reg, uint8_t value);
LUM_API void LUM_MDIOAddSwitchToEthernet(void);
LUM_API void LUMX_MDIOAddSwitchToEthernet(uint16_t id);
LUM_API void LUM_MDIOAddSwitchToVDSL(void);
LUM_API void LUMX_MDIOAddSwitchToVDSL(uint16_t id);
LUM_API void LUM_MDIOSend(void);
LUM_API void LUMX_MDIOSend(uint16_t id);
LUM_API void LUM_SetVDSLSetting(uint16_t setting);
LUM_API void LUMX_SetVDSLSetting(uint16_t id, uint16_t setting);

/* Serial configuration, serial data and the local COM ports. */
LUM_API void LUM_SendLumaroSerialConfig(int index);
LUM_API void LUMX_SendLumaroSerialConfig(uint16_t id, int index);
LUM_API void LUM_SetSerialRS232BaudRate(int index, unsigned baud);
LUM_API void LUMX_SetSerialRS232BaudRate(uint16_t id, int index, unsigned baud);
LUM_API void LUM_SetSerialRS232TimeStamps(int index, int flags);
LUM_API void LUMX_SetSerialRS232TimeStamps(uint16_t id, int index, int flags);
LUM_API void LUM_SendRS232(int length, const char* data);
LUM_API void LUMX_SendRS232(uint16_t id, int length, const char* data);
LUM_API void LUMX_SendRS232Ex(uint16_t id, int length, const char* data, int link);
LUM_API int LUM_GetRS232TXRetryCount(void);
LUM_API int LUMX_GetRS232TXRetryCount(uint16_t id);
LUM_API int LUM_GetRS232RXRetryCount(void);
LUM_API int LUMX_GetRS232RXRetryCount(uint16_t id);
LUM_API int LUM_InitComPort(int comPort, int baud, int forwardToClient, int headToPort, int link);
LUM_API int LUMX_InitComPort(uint16_t id, int comPort, int baud, int forwardToClient, int headToPort, int link);
LUM_API int LUM_WriteToComPort(const char* data, int length, int link);
LUM_API int LUMX_WriteToComPort(uint16_t id, const char* data, int length, int link);

/* Maintenance jobs. */
LUM_API int LUMX_WriteConfiguration(uint16_t id, const void* data, int length, int* written);
LUM_API int LUMX_ReadConfiguration(uint16_t id, void* buffer, int length, int* read);

/* Firmware programming. */
LUM_API int LUMX_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName, int programmingType);
LUM_API int LUMHUB_ProgramFPGA(uint16_t id, const char* fileName, const char* regionName);
LUM_API void LUM_AbortFPGAProgramming(void);
LUM_API void LUMX_AbortFPGAProgramming(uint16_t id);
LUM_API void LUMHUB_AbortFPGAProgramming(uint16_t id);

/* Modifiers and calibration. */
LUM_API void LUM_InitCalibrationValues(int mode, const char* transmitterFile, const char* receiverFile);
LUM_API void LUMX_InitCalibrationValues(uint16_t id, int mode, const char* transmitterFile, const char* receiverFile);
LUM_API int LUM_CalculateModifiers(void);
LUM_API int LUMX_CalculateModifiers(uint16_t id);
LUM_API void LUM_ProgramModifiers(void);
LUM_API void LUMX_ProgramModifiers(uint16_t id);
LUM_API void LUM_AbortModifierProgramming(void);
LUM_API void LUMX_AbortModifierProgramming(uint16_t id);
LUM_API void LUM_CheckModifiers(void);
LUM_API void LUMX_CheckModifiers(uint16_t id);
LUM_API int LUM_WriteModifiersToFile(const char* fileName);
LUM_API int LUMX_WriteModifiersToFile(uint16_t id, const char* fileName);
LUM_API int LUM_ReadModifiersFromFile(const char* fileName);
LUM_API int LUMX_ReadModifiersFromFile(uint16_t id, const char* fileName);
/* The library has no windows: its messages (text, title) go to this hook, on whichever thread met
   the matter (the calculating thread for the two calibration-file messages; the starting thread for
   the survey output's port notice). Without a hook only the two calibration-file messages are written,
   to standard error; the others are dropped. */
typedef void (*LUM_MessageFn)(const char* text, const char* title);
LUM_API void LUM_SetMessageHook(LUM_MessageFn fn);

/* Hubs. */
LUM_API void LUMHUB_SetHubType(uint16_t id, int type);
LUM_API void LUMHUB_ConfigPort(uint16_t id, int port, int baudIndex, int dataBitsCode, int parityCode, int stopBitsCode,
                               int mode);
LUM_API int LUMHUB_SendSerialCommand(uint16_t id, int port, uint16_t length, const char* data);

/* VANT devices. */
LUM_API void VANT_SetHeadType(uint16_t id, int type);
LUM_API void VANT_GetDeviceName(uint16_t id, char* buffer, int length);
LUM_API int VANT_SendInterrogateRequest(void);
LUM_API int VANT_SendStatusRequest(void);
LUM_API int VANT_SendPingConfig(uint16_t id, const char* config);
LUM_API void VANT_RequestRetry(uint16_t id, uint16_t item, uint16_t count);
LUM_API int VANT_GetFrequency(uint16_t id);
LUM_API int VANT_GetModFrequency(uint16_t id);
LUM_API int VANT_GetAperture(uint16_t id);
LUM_API int VANT_GetRxNumChans(uint16_t id);
LUM_API unsigned VANT_GetIPAddress(uint16_t id);

/* Survey-network output. */
LUM_API void LUM_SetSurveyNetworkMode(const char* host, int port, int format, int sampleRate);
LUM_API void LUM_SetSurveyNetworkEnable(uint16_t value);
LUM_API void LUMX_SetSurveyNetworkEnable(uint16_t id, uint16_t value);
LUM_API void LUMHUB_SetSurveyNetworkEnable(uint16_t id, uint16_t value);

/* Ping configuration. */
LUM_API void LUM_SetDigitisationGates(const uint16_t* gates);
LUM_API void LUMX_SetDigitisationGates(uint16_t id, const uint16_t* gates);
LUM_API void LUM_SetInhibitImageData(uint16_t value);
LUM_API void LUMX_SetInhibitImageData(uint16_t id, uint16_t value);
LUM_API void LUM_AutoPingConfig(float rangeM, int percentGain, float speedOfSound);
LUM_API void LUMX_AutoPingConfig(uint16_t id, float rangeM, int percentGain, float speedOfSound);
LUM_API void LUM_AutoPingConfig2(float rangeM, int softGain, float speedOfSound);
LUM_API void LUMX_AutoPingConfig2(uint16_t id, float rangeM, int softGain, float speedOfSound);
LUM_API void LUM_SetLumaroOruQuality(uint8_t quality);
LUM_API void LUMX_SetLumaroOruQuality(uint16_t id, uint8_t quality);
LUM_API uint16_t LUM_GetRequestedCompressionFactor(void);
LUM_API uint16_t LUMX_GetRequestedCompressionFactor(uint16_t id);
LUM_API uint16_t LUM_GetRXAddress1(void);
LUM_API uint16_t LUMX_GetRXAddress1(uint16_t id);
LUM_API void LUM_SetRXAddress1(uint16_t value);
LUM_API void LUMX_SetRXAddress1(uint16_t id, uint16_t value);
LUM_API uint16_t LUM_GetRXAddress2(void);
LUM_API uint16_t LUMX_GetRXAddress2(uint16_t id);
LUM_API void LUM_SetRXAddress2(uint16_t value);
LUM_API void LUMX_SetRXAddress2(uint16_t id, uint16_t value);
LUM_API uint16_t LUM_GetTXAddress1(void);
LUM_API uint16_t LUMX_GetTXAddress1(uint16_t id);
LUM_API void LUM_SetTXAddress1(uint16_t value);
LUM_API void LUMX_SetTXAddress1(uint16_t id, uint16_t value);
LUM_API uint16_t LUM_GetTXAddress2(void);
LUM_API uint16_t LUMX_GetTXAddress2(uint16_t id);
LUM_API void LUM_SetTXAddress2(uint16_t value);
LUM_API void LUMX_SetTXAddress2(uint16_t id, uint16_t value);
LUM_API void LUM_SetRunMode(int run, int mode);
LUM_API void LUMX_SetRunMode(uint16_t id, int run, int mode);
LUM_API void LUM_GetRunMode(short* run, short* mode);
LUM_API void LUMX_GetRunMode(uint16_t id, short* run, short* mode);
LUM_API void LUM_SetRunModeBits(uint16_t keepMask, uint16_t bits);
LUM_API void LUMX_SetRunModeBits(uint16_t id, uint16_t keepMask, uint16_t bits);
LUM_API void LUM_SetPingMode(uint16_t mode);
LUM_API void LUMX_SetPingMode(uint16_t id, uint16_t mode);
LUM_API uint16_t LUM_GetPingMode(void);
LUM_API uint16_t LUMX_GetPingMode(uint16_t id);
LUM_API void LUM_SetExtModeDataType(int value);
LUM_API void LUMX_SetExtModeDataType(uint16_t id, int value);
LUM_API void LUM_SetExtModeDataSize(int value);
LUM_API void LUMX_SetExtModeDataSize(uint16_t id, int value);
LUM_API void LUM_SetExtModeFocusMode(int value);
LUM_API void LUMX_SetExtModeFocusMode(uint16_t id, int value);
LUM_API void LUM_SetExtModeEnableSnippetData(int value);
LUM_API void LUMX_SetExtModeEnableSnippetData(uint16_t id, int value);
LUM_API void LUM_SetExtModeInhibitPhaseDigitisation(int value);
LUM_API void LUMX_SetExtModeInhibitPhaseDigitisation(uint16_t id, int value);
LUM_API void LUM_SetExtModeVelDataEnable(int value);
LUM_API void LUMX_SetExtModeVelDataEnable(uint16_t id, int value);
LUM_API void LUM_SetExtModeOutOfWaterOverride(int value);
LUM_API void LUMX_SetExtModeOutOfWaterOverride(uint16_t id, int value);
LUM_API void LUM_SetExtModeScopeEnable(int value);
LUM_API void LUMX_SetExtModeScopeEnable(uint16_t id, int value);
LUM_API void LUM_SetExtModeTDBFlag(int value);
LUM_API void LUMX_SetExtModeTDBFlag(uint16_t id, int value);
LUM_API void LUM_SetExtModeSimCQIFlag(int value);
LUM_API void LUMX_SetExtModeSimCQIFlag(uint16_t id, int value);
LUM_API void LUM_SetExtModeSimADCFlag(int value);
LUM_API void LUMX_SetExtModeSimADCFlag(uint16_t id, int value);
LUM_API void LUM_SetExtModeVelDataEnableOnce(int value);
LUM_API void LUMX_SetExtModeVelDataEnableOnce(uint16_t id, int value);
LUM_API void LUM_SetExtModeInhibitChannels(int value);
LUM_API void LUMX_SetExtModeInhibitChannels(uint16_t id, int value);
LUM_API void LUM_SetInhibitChannels(int count, const int* inhibit);
LUM_API void LUMX_SetInhibitChannels(uint16_t id, int count, const int* inhibit);
LUM_API void LUM_SendSACPhaseFilterCoefficients(uint8_t value);
LUM_API void LUMX_SendSACPhaseFilterCoefficients(uint16_t id, uint8_t value);
LUM_API void LUM_SetStartRange(uint16_t lines);
LUM_API void LUMX_SetStartRange(uint16_t id, uint16_t lines);
LUM_API uint16_t LUM_GetStartRange(void);
LUM_API uint16_t LUMX_GetStartRange(uint16_t id);
LUM_API void LUM_SetEndRange(uint16_t lines);
LUM_API void LUMX_SetEndRange(uint16_t id, uint16_t lines);
LUM_API uint16_t LUM_GetEndRange(void);
LUM_API uint16_t LUMX_GetEndRange(uint16_t id);
LUM_API void LUM_SetInterPingPeriod(uint32_t period);
LUM_API void LUMX_SetInterPingPeriod(uint16_t id, uint32_t period);
LUM_API uint32_t LUM_GetInterPingPeriod(void);
LUM_API uint32_t LUMX_GetInterPingPeriod(uint16_t id);
LUM_API uint16_t LUM_AutoTXLength(float rangeM);
LUM_API uint16_t LUMX_AutoTXLength(uint16_t id, float rangeM);
LUM_API void LUM_SetTXLength(uint16_t length);
LUM_API void LUMX_SetTXLength(uint16_t id, uint16_t length);
LUM_API uint16_t LUM_GetTXLength(void);
LUM_API uint16_t LUMX_GetTXLength(uint16_t id);
LUM_API void LUM_SetTXSourceLevel(int level);
LUM_API void LUMX_SetTXSourceLevel(uint16_t id, int level);
LUM_API int LUM_GetTXSourceLevel(void);
LUM_API int LUMX_GetTXSourceLevel(uint16_t id);
LUM_API void LUM_SetTXAngle(int hundredthsOfDegree);
LUM_API void LUMX_SetTXAngle(uint16_t id, int hundredthsOfDegree);
LUM_API void LUM_SetFilterBank(uint16_t value);
LUM_API void LUMX_SetFilterBank(uint16_t id, uint16_t value);
LUM_API void LUM_SetShadeBank(uint16_t value);
LUM_API void LUMX_SetShadeBank(uint16_t id, uint16_t value);
LUM_API void LUM_SetSpeedOfSound(uint16_t decimetresPerSecond);
LUM_API void LUMX_SetSpeedOfSound(uint16_t id, uint16_t decimetresPerSecond);
LUM_API void LUM_GetSpeedOfSound(short* current, short* minimum, short* maximum);
LUM_API void LUMX_GetSpeedOfSound(uint16_t id, short* current, short* minimum, short* maximum);
LUM_API void LUM_SetRangeCompression(int code, int flag);
LUM_API void LUMX_SetRangeCompression(uint16_t id, int code, int flag);
LUM_API void LUM_GetRangeCompression(short* code, short* flag);
LUM_API void LUMX_GetRangeCompression(uint16_t id, short* code, short* flag);
LUM_API void LUM_SetRLEThreshold(uint16_t value);
LUM_API void LUMX_SetRLEThreshold(uint16_t id, uint16_t value);
LUM_API void LUM_SetChannelSample(uint16_t value);
LUM_API void LUMX_SetChannelSample(uint16_t id, uint16_t value);
LUM_API void LUM_SetStartBeam(uint16_t beam);
LUM_API void LUMX_SetStartBeam(uint16_t id, uint16_t beam);
LUM_API void LUM_SetEndBeam(uint16_t beam);
LUM_API void LUMX_SetEndBeam(uint16_t id, uint16_t beam);
LUM_API void LUM_SetPingToDefaults(void);
LUM_API void LUMX_SetPingToDefaults(uint16_t id);
LUM_API void LUM_SetPowerManagement(uint8_t value);
LUM_API void LUMX_SetPowerManagement(uint16_t id, uint8_t value);
LUM_API uint8_t LUM_GetPowerManagement(void);
LUM_API uint8_t LUMX_GetPowerManagement(uint16_t id);
LUM_API void LUM_SendLumaroPingConfig(void);
LUM_API void LUMX_SendLumaroPingConfig(uint16_t id);

/* Beam tables and acoustic constants. */
LUM_API void LUM_SetBeamSpacing(int mode, float startDeg, float endDeg);
LUM_API void LUMX_SetBeamSpacing(uint16_t id, int mode, float startDeg, float endDeg);
LUM_API void LUM_GetBeamSpacing(short* mode, float* startDeg, float* endDeg);
LUM_API void LUMX_GetBeamSpacing(uint16_t id, short* mode, float* startDeg, float* endDeg);
LUM_API int LUM_GetLumaroFrequency(void);
LUM_API int LUMX_GetLumaroFrequency(uint16_t id);
LUM_API int LUM_GetLumaroModFrequency(void);
LUM_API int LUMX_GetLumaroModFrequency(uint16_t id);
LUM_API int LUM_GetLumaroAperture(void);
LUM_API int LUMX_GetLumaroAperture(uint16_t id);
LUM_API uint16_t LUM_GetLumaroBeams(float* bearings);
LUM_API uint16_t LUMX_GetLumaroBeams(uint16_t id, float* bearings);
LUM_API void LUM_SetLumaroBeams(int count);
LUM_API void LUMX_SetLumaroBeams(uint16_t id, int count);
LUM_API int LUM_GetRxNumChans(void);
LUM_API int LUMX_GetRxNumChans(uint16_t id);
LUM_API float LUM_GetRxIES(void);
LUM_API float LUMX_GetRxIES(uint16_t id);

/* Gain. */
LUM_API void LUM_SetMainGain(int range, int code);
LUM_API void LUMX_SetMainGain(uint16_t id, int range, int code);
LUM_API void LUM_GetMainGain(short* range, short* code);
LUM_API void LUMX_GetMainGain(uint16_t id, short* range, short* code);
LUM_API void LUM_SetMainGainPerCent(int percent);
LUM_API void LUMX_SetMainGainPerCent(uint16_t id, int percent);
LUM_API int LUM_GetMainGainPerCent(void);
LUM_API int LUMX_GetMainGainPerCent(uint16_t id);
LUM_API void LUM_SetMainGainUnits(int units);
LUM_API void LUMX_SetMainGainUnits(uint16_t id, int units);
LUM_API int LUM_GetMainGainUnits(void);
LUM_API int LUMX_GetMainGainUnits(uint16_t id);
LUM_API void LUM_SetAbsorbGain(uint16_t value);
LUM_API void LUMX_SetAbsorbGain(uint16_t id, uint16_t value);
LUM_API uint16_t LUM_GetAbsorbGain(void);
LUM_API uint16_t LUMX_GetAbsorbGain(uint16_t id);
LUM_API void LUM_SetSoftGain(uint32_t value);
LUM_API void LUMX_SetSoftGain(uint16_t id, uint32_t value);
LUM_API uint32_t LUM_GetSoftGain(void);
LUM_API uint32_t LUMX_GetSoftGain(uint16_t id);
LUM_API void LUM_SetSpreadGain(uint16_t value);
LUM_API void LUMX_SetSpreadGain(uint16_t id, uint16_t value);
LUM_API uint16_t LUM_GetSpreadGain(void);
LUM_API uint16_t LUMX_GetSpreadGain(uint16_t id);
LUM_API void LUM_SetAutoGain(int on, int value);
LUM_API void LUMX_SetAutoGain(uint16_t id, int on, int value);
LUM_API void LUM_SetSoftwareGainRamp(uint8_t value);
LUM_API void LUMX_SetSoftwareGainRamp(uint16_t id, uint8_t value);
LUM_API uint8_t LUM_GetSoftwareGainRamp(void);
LUM_API uint8_t LUMX_GetSoftwareGainRamp(uint16_t id);
LUM_API void LUMX_SetMultiBeamTransmitOverride(uint16_t id, int on);
LUM_API int LUMX_GetMultiBeamTransmitOverride(uint16_t id);
LUM_API void LUMX_SetGainBoostParams(uint16_t id, int start, int longRange, int shortRange);
LUM_API void LUMX_GetGainBoostParams(uint16_t id, int* start, int* longRange, int* shortRange);
LUM_API void LUMX_PreviewGainBoost(uint16_t id, int start, int longRange, int shortRange, float endRangeM,
                                   int percentGain, short* boost, short* top);
LUM_API void LUMX_SetGainClamp(uint16_t id, int clamp);
LUM_API void LUMX_GetGainClamp(uint16_t id, int* clamp);
LUM_API void LUMX_GetBMGRescaleCurve(uint16_t id, uint8_t* curve256);
LUM_API void LUMX_SetPercentGain(uint16_t id, int percent);
LUM_API void LUMX_GetPercentGain(uint16_t id, int* percent);

/* Acoustic zoom (the zoom index is taken and not used). */
LUM_API void LUMX_SendLumaroAcousticZoomConfig(uint16_t id, int index);
LUM_API void LUMX_SetAcousticZoomActive(uint16_t id, int index, int value);
LUM_API void LUMX_GetAcousticZoomActive(uint16_t id, int index, uint8_t* active);
LUM_API void LUMX_SetAcousticZoomStartRange(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_GetAcousticZoomStartRange(uint16_t id, int index, uint16_t* value);
LUM_API void LUMX_SetAcousticZoomEndRange(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_GetAcousticZoomEndRange(uint16_t id, int index, uint16_t* value);
LUM_API void LUMX_SetAcousticZoomStartBeam(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_GetAcousticZoomStartBeam(uint16_t id, int index, uint16_t* value);
LUM_API void LUMX_SetAcousticZoomEndBeam(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_GetAcousticZoomEndBeam(uint16_t id, int index, uint16_t* value);
LUM_API void LUMX_SetAcousticZoomMagnification(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_GetAcousticZoomMagnification(uint16_t id, int index, uint16_t* value);
LUM_API void LUMX_SetAcousticZoomRangeCompression(uint16_t id, int index, int factor, int flag);
LUM_API void LUMX_GetAcousticZoomRangeCompression(uint16_t id, int index, short* code, short* flag);
LUM_API void LUMX_SetAcousticZoomRLEThreshold(uint16_t id, int index, uint16_t value);
LUM_API void LUMX_SetAcousticZoomXYPos(uint16_t id, int index, uint16_t x, uint16_t y);
LUM_API void LUMX_GetAcousticZoomXYPos(uint16_t id, int index, uint16_t* x, uint16_t* y);

/* Velocimeter and offline configuration. */
LUM_API void LUM_SetVelocimeterMode(int flag, int mode);
LUM_API void LUMX_SetVelocimeterMode(uint16_t id, int flag, int mode);
LUM_API void LUM_SetVelocimeterGain(uint16_t gain);
LUM_API void LUMX_SetVelocimeterGain(uint16_t id, uint16_t gain);
LUM_API void LUM_SetVelocimeterTXLength(uint16_t value);
LUM_API void LUMX_SetVelocimeterTXLength(uint16_t id, uint16_t value);
LUM_API void LUM_SetVelocimeterTXPeriod(uint8_t value);
LUM_API void LUMX_SetVelocimeterTXPeriod(uint16_t id, uint8_t value);
LUM_API void LUM_SetVelocimeterTXMark(uint8_t value);
LUM_API void LUMX_SetVelocimeterTXMark(uint16_t id, uint8_t value);
LUM_API void LUM_ProgramVelocimeterCoeffs(int c1, int c2);
LUM_API void LUMX_ProgramVelocimeterCoeffs(uint16_t id, int c1, int c2);
LUM_API void LUM_SetOfflineConfigVelConfig(int on);
LUM_API void LUMX_SetOfflineConfigVelConfig(uint16_t id, int on);
LUM_API void LUM_SetOfflineConfigVGAPowerUp(int on);
LUM_API void LUMX_SetOfflineConfigVGAPowerUp(uint16_t id, int on);
LUM_API void LUM_SendLumaroOfflineConfig(void);
LUM_API void LUMX_SendLumaroOfflineConfig(uint16_t id);

#ifdef __cplusplus
}
#endif

#endif /* LUMARO_COMMS_H */
