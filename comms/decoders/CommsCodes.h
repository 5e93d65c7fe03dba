// OruComms's alarm and status codes, in one table: the numbers the alarm and status windows, their logs and the operators key on.
#pragma once

#include <cstdint>

// Numbers are kept as the product has always shown them, so some are shared between an alarm and
// a status line, or between two status lines of different windows.
namespace CommsCode {

// ---- alarms ----
constexpr uint32_t kAlarmPortAge = 3010;          // plus the port number: no good message within the alarm age
constexpr uint32_t kAlarmPpsAge = 3019;           // no pulse per second within its alarm age
constexpr uint32_t kAlarmSettingsFile = 3020;     // the hub window cannot read a settings file
constexpr uint32_t kAlarmComRead = 3030;          // a PC COM port's read failed
constexpr uint32_t kAlarmComWrite = 3050;         // a PC COM port's write failed
constexpr uint32_t kAlarmComRing = 3060;          // received bytes dropped, the port's ring was full
constexpr uint32_t kAlarmClockSync = 3065;        // the PC clock could not be set from GPS
constexpr uint32_t kAlarmUdpSend = 3100;          // a text did not go out as a UDP packet
constexpr uint32_t kAlarmStallChecksum = 3110;    // a UDP stall ping failed its checksum
constexpr uint32_t kAlarmTriggerChecksum = 3111;  // a UDP trigger ping failed its checksum
constexpr uint32_t kAlarmComOpen = 99999;         // a PC COM port cannot be opened or set up

// ---- status lines ----
constexpr uint32_t kStatusHub = 1190;             // plus the hub's index: a hub seen or gone
constexpr uint32_t kStatusHubRx = 3020;           // bytes the hub link drained in a trigger
constexpr uint32_t kStatusZdaSentence = 3021;     // a ZDA sentence's whole second, from its decoder
constexpr uint32_t kStatusHeadRx = 3021;          // bytes the sonar-head ports drained in a trigger
constexpr uint32_t kStatusHubZda = 3022;          // the hub's ZDA time at a pulse per second
constexpr uint32_t kStatusPcFit = 3023;           // the PC clock's fit to the sonar clock
constexpr uint32_t kStatusGpsFit = 3024;          // the GPS time's fit to the sonar clock
constexpr uint32_t kStatusHeadZda = 3027;         // a head's ZDA time at a pulse per second
constexpr uint32_t kStatusPpsEdge = 3030;         // a pulse per second's PC and FPGA times
constexpr uint32_t kStatusClockSync = kAlarmClockSync;  // why the PC clock was not set, on its alarm's line
constexpr uint32_t kStatusComStart = 9010;        // plus the port number: a COM port's reader started
constexpr uint32_t kStatusComEnd = 9030;          // plus the port number: a COM port's reader ended
constexpr uint32_t kStatusComSilent = 9040;       // a COM port received nothing for a while
constexpr uint32_t kStatusComSent = 9050;         // plus the port number: bytes written to a COM port

} // namespace CommsCode
