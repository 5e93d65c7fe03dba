// The list of the C interface's LUM_ / LUMX_ pairs: one row per pair, from which both functions and their helper's declaration are made.
#pragma once

#include <cstdint>

// Turns one table of rows into function declarations and keeps the table ready for a second
// expansion into definitions. LUM_SONAR_PAIRS takes two macro names and applies the first to rows
// without a result and the second to rows with one. Here it is given the two declaring macros and
// yields the helper prototypes in LumApi; LumaroCommsPairs.cpp gives it two defining macros and
// gets the exported functions. Both expansions use the prepend macros, so these stay defined after
// the header, while the declaring macros are removed at its end. The sonar is only taken by
// reference here, so a forward declaration is enough.
class CLumSonar;

// Most of the C interface comes in pairs: LUM_Name(...) acts on the current sonar, LUMX_Name(id, ...)
// on the sonar of an id, made on first use. Both hand their sonar to one helper,
// LumApi::NameOn(CLumSonar&, ...), defined beside the other functions of its kind; without a sonar
// the pair does nothing or returns the row's last value. The public header keeps the declarations
// written out for C callers, and the definitions made from this list must agree with them or the
// library does not compile.
//   DO(Name, (parameters), (arguments))                     a pair without a result
//   GET(type, Name, (parameters), (arguments), no sonar)    a pair with one
// LUM_WriteToComPort is no row: it answers a bad link with -1 even when there is no sonar.
#define LUM_SONAR_PAIRS(DO, GET)                                                                                       \
    /* Versions, head type and name, addressing. */                                                                    \
    GET(uint8_t, GetSonarLinkVersionNumber, (), (), 0)                                                                 \
    DO(SetHeadType, (int type), (type))                                                                                \
    DO(GetDeviceName, (char* buffer, int length), (buffer, length))                                                    \
    DO(GetAltSonarIPAddress,                                                                                           \
       (uint8_t * a, uint8_t * b, uint8_t * c, uint8_t * d, uint8_t * e, uint8_t * f, uint8_t * g, uint8_t * h),       \
       (a, b, c, d, e, f, g, h))                                                                                       \
    DO(UseAltSonarIPAddress, (uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g, uint8_t h), \
       (a, b, c, d, e, f, g, h))                                                                                       \
    DO(TxToAltIPAddress, (int on), (on))                                                                               \
    /* Short commands. */                                                                                              \
    DO(SendLumaroStayAlive, (), ())                                                                                    \
    DO(RebootSonar, (), ())                                                                                            \
    DO(RebootIntoBootloader, (), ())                                                                                   \
    DO(InhibitSonarReboot, (), ())                                                                                     \
    DO(CommandPOST, (), ())                                                                                            \
    DO(CommandProductionTest, (int run, unsigned first, unsigned second), (run, first, second))                        \
    DO(AbortProductionTest, (), ())                                                                                    \
    DO(RequestTestResult, (), ())                                                                                      \
    DO(RequestRetry, (uint16_t kind, uint16_t index, uint16_t count), (kind, index, count))                            \
    DO(SendResetMaxTempsCommand, (), ())                                                                               \
    DO(RequestDiagnosticInfo, (), ())                                                                                  \
    DO(SendGPIOReadCommand, (), ())                                                                                    \
    DO(SendTxDriveGPICommand, (uint16_t value), (value))                                                               \
    DO(SendGPOWriteCommand, (int bit, uint16_t type, uint16_t flag), (bit, type, flag))                                \
    DO(ReadFromFlash, (uint32_t address), (address))                                                                   \
    DO(WriteToFlash, (uint32_t address, int last, const void* data), (address, last, data))                            \
    DO(ReadFlashInfoBlock, (uint16_t block), (block))                                                                  \
    /* Addressing commands and ids. */                                                                                 \
    DO(SetAltSonarIPAddress, (uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e, uint8_t f, uint8_t g),            \
       (a, b, c, d, e, f, g))                                                                                          \
    DO(ProgramSonarID, (uint16_t newId, int keep), (newId, keep))                                                      \
    /* Network configuration and MDIO. */                                                                              \
    DO(SendLumaroNetworkConfig, (), ())                                                                                \
    DO(SetNetworkIFGs, (uint8_t gap1, uint8_t gap2), (gap1, gap2))                                                     \
    DO(GetNetworkIFGs, (uint8_t * gap1, uint8_t * gap2), (gap1, gap2))                                                 \
    DO(SetNetworkAdvertiseGigaBit, (int on), (on))                                                                     \
    DO(SetNetworkRetriggerVDSLRateAdaption, (int on), (on))                                                            \
    DO(SetNetworkInhibitRecommendedRateAdaption, (int on), (on))                                                       \
    DO(SetNetworkEnableAllRateAdaption, (int on), (on))                                                                \
    DO(SetNetworkEnableRAMonitoring, (int on), (on))                                                                   \
    DO(SetNetworkRS232BaudRate, (unsigned baud), (baud))                                                               \
    DO(SetNetworkConfigToDefaults, (), ())                                                                             \
    DO(SetNetworkInterPacketGap, (uint16_t gap), (gap))                                                                \
    GET(uint16_t, GetNetworkInterPacketGap, (), (), 0)                                                                 \
    DO(SetNetworkRS232Routing, (unsigned port, int routed), (port, routed))                                            \
    DO(MDIOInit, (), ())                                                                                               \
    DO(MDIOAddVDSLReg, (uint16_t reg, uint8_t value), (reg, value))                                                    \
    DO(MDIOAddSwitchToEthernet, (), ())                                                                                \
    DO(MDIOAddSwitchToVDSL, (), ())                                                                                    \
    DO(MDIOSend, (), ())                                                                                               \
    DO(SetVDSLSetting, (uint16_t setting), (setting))                                                                  \
    /* Serial configuration, serial data and the PC serial ports. */                                                   \
    DO(SendLumaroSerialConfig, (int index), (index))                                                                   \
    DO(SetSerialRS232BaudRate, (int index, unsigned baud), (index, baud))                                              \
    DO(SetSerialRS232TimeStamps, (int index, int flags), (index, flags))                                               \
    DO(SendRS232, (int length, const char* data), (length, data))                                                      \
    GET(int, GetRS232TXRetryCount, (), (), 0)                                                                          \
    GET(int, GetRS232RXRetryCount, (), (), 0)                                                                          \
    GET(int, InitComPort, (int comPort, int baud, int forwardToClient, int headToPort, int link),                      \
        (comPort, baud, forwardToClient, headToPort, link), 0)                                                         \
    /* Firmware programming, modifiers and calibration. */                                                             \
    DO(AbortFPGAProgramming, (), ())                                                                                   \
    DO(InitCalibrationValues, (int mode, const char* transmitterFile, const char* receiverFile),                       \
       (mode, transmitterFile, receiverFile))                                                                          \
    GET(int, CalculateModifiers, (), (), 0)                                                                            \
    DO(ProgramModifiers, (), ())                                                                                       \
    DO(AbortModifierProgramming, (), ())                                                                               \
    DO(CheckModifiers, (), ())                                                                                         \
    GET(int, WriteModifiersToFile, (const char* fileName), (fileName), 0)                                              \
    GET(int, ReadModifiersFromFile, (const char* fileName), (fileName), 0)                                             \
    /* Survey-network output. */                                                                                       \
    DO(SetSurveyNetworkEnable, (uint16_t value), (value))                                                              \
    /* Ping configuration. */                                                                                          \
    DO(SetDigitisationGates, (const uint16_t* gates), (gates))                                                         \
    DO(SetInhibitImageData, (uint16_t value), (value))                                                                 \
    DO(AutoPingConfig, (float rangeM, int percentGain, float speedOfSound), (rangeM, percentGain, speedOfSound))       \
    DO(AutoPingConfig2, (float rangeM, int softGain, float speedOfSound), (rangeM, softGain, speedOfSound))            \
    DO(SetLumaroOruQuality, (uint8_t quality), (quality))                                                              \
    GET(uint16_t, GetRequestedCompressionFactor, (), (), 1)                                                            \
    GET(uint16_t, GetRXAddress1, (), (), 0)                                                                            \
    DO(SetRXAddress1, (uint16_t value), (value))                                                                       \
    GET(uint16_t, GetRXAddress2, (), (), 0)                                                                            \
    DO(SetRXAddress2, (uint16_t value), (value))                                                                       \
    GET(uint16_t, GetTXAddress1, (), (), 0)                                                                            \
    DO(SetTXAddress1, (uint16_t value), (value))                                                                       \
    GET(uint16_t, GetTXAddress2, (), (), 0)                                                                            \
    DO(SetTXAddress2, (uint16_t value), (value))                                                                       \
    DO(SetRunMode, (int run, int mode), (run, mode))                                                                   \
    DO(GetRunMode, (short* run, short* mode), (run, mode))                                                             \
    DO(SetRunModeBits, (uint16_t keepMask, uint16_t bits), (keepMask, bits))                                           \
    DO(SetPingMode, (uint16_t mode), (mode))                                                                           \
    GET(uint16_t, GetPingMode, (), (), 0)                                                                              \
    DO(SetExtModeDataType, (int value), (value))                                                                       \
    DO(SetExtModeDataSize, (int value), (value))                                                                       \
    DO(SetExtModeFocusMode, (int value), (value))                                                                      \
    DO(SetExtModeEnableSnippetData, (int value), (value))                                                              \
    DO(SetExtModeInhibitPhaseDigitisation, (int value), (value))                                                       \
    DO(SetExtModeVelDataEnable, (int value), (value))                                                                  \
    DO(SetExtModeOutOfWaterOverride, (int value), (value))                                                             \
    DO(SetExtModeScopeEnable, (int value), (value))                                                                    \
    DO(SetExtModeTDBFlag, (int value), (value))                                                                        \
    DO(SetExtModeSimCQIFlag, (int value), (value))                                                                     \
    DO(SetExtModeSimADCFlag, (int value), (value))                                                                     \
    DO(SetExtModeVelDataEnableOnce, (int value), (value))                                                              \
    DO(SetExtModeInhibitChannels, (int value), (value))                                                                \
    DO(SetInhibitChannels, (int count, const int* inhibit), (count, inhibit))                                          \
    DO(SendSACPhaseFilterCoefficients, (uint8_t value), (value))                                                       \
    DO(SetStartRange, (uint16_t lines), (lines))                                                                       \
    GET(uint16_t, GetStartRange, (), (), 0)                                                                            \
    DO(SetEndRange, (uint16_t lines), (lines))                                                                         \
    GET(uint16_t, GetEndRange, (), (), 0)                                                                              \
    DO(SetInterPingPeriod, (uint32_t period), (period))                                                                \
    GET(uint32_t, GetInterPingPeriod, (), (), 0)                                                                       \
    GET(uint16_t, AutoTXLength, (float rangeM), (rangeM), 0)                                                           \
    DO(SetTXLength, (uint16_t length), (length))                                                                       \
    GET(uint16_t, GetTXLength, (), (), 0)                                                                              \
    DO(SetTXSourceLevel, (int level), (level))                                                                         \
    GET(int, GetTXSourceLevel, (), (), 1)                                                                              \
    DO(SetTXAngle, (int hundredthsOfDegree), (hundredthsOfDegree))                                                     \
    DO(SetFilterBank, (uint16_t value), (value))                                                                       \
    DO(SetShadeBank, (uint16_t value), (value))                                                                        \
    DO(SetSpeedOfSound, (uint16_t decimetresPerSecond), (decimetresPerSecond))                                         \
    DO(GetSpeedOfSound, (short* current, short* minimum, short* maximum), (current, minimum, maximum))                 \
    DO(SetRangeCompression, (int code, int flag), (code, flag))                                                        \
    DO(GetRangeCompression, (short* code, short* flag), (code, flag))                                                  \
    DO(SetRLEThreshold, (uint16_t value), (value))                                                                     \
    DO(SetChannelSample, (uint16_t value), (value))                                                                    \
    DO(SetStartBeam, (uint16_t beam), (beam))                                                                          \
    DO(SetEndBeam, (uint16_t beam), (beam))                                                                            \
    DO(SetPingToDefaults, (), ())                                                                                      \
    DO(SetPowerManagement, (uint8_t value), (value))                                                                   \
    GET(uint8_t, GetPowerManagement, (), (), 0)                                                                        \
    DO(SendLumaroPingConfig, (), ())                                                                                   \
    /* Beam tables and acoustic constants. */                                                                          \
    DO(SetBeamSpacing, (int mode, float startDeg, float endDeg), (mode, startDeg, endDeg))                             \
    DO(GetBeamSpacing, (short* mode, float* startDeg, float* endDeg), (mode, startDeg, endDeg))                        \
    GET(int, GetLumaroFrequency, (), (), 0)                                                                            \
    GET(int, GetLumaroModFrequency, (), (), 0)                                                                         \
    GET(int, GetLumaroAperture, (), (), 0)                                                                             \
    GET(uint16_t, GetLumaroBeams, (float* bearings), (bearings), 0)                                                    \
    DO(SetLumaroBeams, (int count), (count))                                                                           \
    GET(int, GetRxNumChans, (), (), 0)                                                                                 \
    GET(float, GetRxIES, (), (), 0.0f)                                                                                 \
    /* Gain. */                                                                                                        \
    DO(SetMainGain, (int range, int code), (range, code))                                                              \
    DO(GetMainGain, (short* range, short* code), (range, code))                                                        \
    DO(SetMainGainPerCent, (int percent), (percent))                                                                   \
    GET(int, GetMainGainPerCent, (), (), 0)                                                                            \
    DO(SetMainGainUnits, (int units), (units))                                                                         \
    GET(int, GetMainGainUnits, (), (), 0)                                                                              \
    DO(SetAbsorbGain, (uint16_t value), (value))                                                                       \
    GET(uint16_t, GetAbsorbGain, (), (), 0)                                                                            \
    DO(SetSoftGain, (uint32_t value), (value))                                                                         \
    GET(uint32_t, GetSoftGain, (), (), 0)                                                                              \
    DO(SetSpreadGain, (uint16_t value), (value))                                                                       \
    GET(uint16_t, GetSpreadGain, (), (), 0)                                                                            \
    DO(SetAutoGain, (int on, int value), (on, value))                                                                  \
    DO(SetSoftwareGainRamp, (uint8_t value), (value))                                                                  \
    GET(uint8_t, GetSoftwareGainRamp, (), (), 0)                                                                       \
    /* Velocimeter and offline configuration. */                                                                       \
    DO(SetVelocimeterMode, (int flag, int mode), (flag, mode))                                                         \
    DO(SetVelocimeterGain, (uint16_t gain), (gain))                                                                    \
    DO(SetVelocimeterTXLength, (uint16_t value), (value))                                                              \
    DO(SetVelocimeterTXPeriod, (uint8_t value), (value))                                                               \
    DO(SetVelocimeterTXMark, (uint8_t value), (value))                                                                 \
    DO(ProgramVelocimeterCoeffs, (int c1, int c2), (c1, c2))                                                           \
    DO(SetOfflineConfigVelConfig, (int on), (on))                                                                      \
    DO(SetOfflineConfigVGAPowerUp, (int on), (on))                                                                     \
    DO(SendLumaroOfflineConfig, (), ())

// (first, a, b) from first and (a, b): the id before a pair's parameters, the sonar before its arguments.
#define LUM_PAIR_UNPAREN(...) __VA_ARGS__
// __VA_OPT__ yields the comma only when something follows the first item. With CLumSonar& s and
// int on the result is (CLumSonar& s, int on); with nothing after it the result is (CLumSonar& s),
// where a plain comma would leave a dangling one that does not compile. Rows without parameters,
// such as MDIOInit, depend on this. __VA_OPT__ came with C++20, so the compiler has to support it.
// The outer parentheses belong to the result: they serve as the parameter list in a declaration
// and as the argument list in a call, so the macros that use it add none of their own.
#define LUM_PAIR_JOIN(first, ...) (first __VA_OPT__(, ) __VA_ARGS__)
// Gives the preprocessor a step in which to unwrap the list. The arguments of a macro are fully
// expanded before they are put into its body, so LUM_PAIR_UNPAREN (range, code) has already become
// range, code when LUM_PAIR_JOIN is reached. For SetMainGain the call goes from *s and (range,
// code) to LUM_PAIR_JOIN(*s, range, code) and ends as (*s, range, code). An empty list arrives
// there as no tokens at all, which is what the test for the comma needs. Using # or ## on the
// arguments here would stop that early expansion and leave the unwrapping macro's name in the
// text.
#define LUM_PAIR_PREPEND_LIST(first, ...) LUM_PAIR_JOIN(first, __VA_ARGS__)
// The list must bring its own parentheses, because LUM_PAIR_UNPAREN is written without any and is
// expanded only when an opening parenthesis follows it. The same parentheses let a row hand over
// (int range, int code) as one macro argument; without them its comma would split it in two. A
// pair without parameters therefore still has to write () in both places. The first item has no
// such protection and must not contain a bare comma, which holds for the ones in use: uint16_t id,
// CLumSonar& s and *s.
#define LUM_PAIR_PREPEND(first, list) LUM_PAIR_PREPEND_LIST(first, LUM_PAIR_UNPAREN list)

// Takes the same three arguments as the defining macro so that either can be passed as DO, but
// uses only the name and the parameters. SetMainGain becomes void SetMainGainOn (CLumSonar& s, int
// range, int code); with the semicolon supplied here, since the rows have none. The added
// parameter is called s, and the LUMX_ definitions add one called id, so a row must not name a
// parameter s or id: the name would then appear twice in one parameter list and fail to compile.
// ProgramSonarID keeps clear of this by calling its parameter newId.
#define LUM_PAIR_DECLARE_DO(name, params, args) void name##On LUM_PAIR_PREPEND(CLumSonar& s, params);
// The form for rows with a result: the type comes first in the row and is placed before the
// helper's name, so GetStartRange gives uint16_t GetStartRangeOn (CLumSonar& s); for its empty
// parameter list. The arguments and the value for no sonar are accepted but not used, because a
// helper always receives a sonar by reference. That value matters only to the exported functions,
// and it is not 0 in every row: GetRequestedCompressionFactor and GetTXSourceLevel answer 1. A
// change to a row's last value therefore alters what C callers get without touching any helper.
#define LUM_PAIR_DECLARE_GET(type, name, params, args, none) type name##On LUM_PAIR_PREPEND(CLumSonar& s, params);

namespace LumApi {
// Declares one helper per row, inside the namespace where the sources define them. Those sources
// write the names qualified, as in LumApi::SetNetworkIFGsOn, and C++ accepts such a definition
// only if a matching declaration already exists, so a helper whose parameters or result differ
// from its row fails to compile instead of becoming a separate overload. A source that defines
// helpers must therefore include this header first. A new row needs its helper written as well:
// without it the exported pair still compiles, but the call to the helper is left as an unresolved
// symbol.
LUM_SONAR_PAIRS(LUM_PAIR_DECLARE_DO, LUM_PAIR_DECLARE_GET)
} // namespace LumApi

#undef LUM_PAIR_DECLARE_DO
#undef LUM_PAIR_DECLARE_GET
