// OruComms's alarm and status codes, in one table: the numbers the alarm and status windows, their logs and the operators key on.
#pragma once

#include <cstdint>

// Numbers are kept as the product has always shown them, so some are shared between an alarm and
// a status line, or between two status lines of different windows.
namespace CommsAlarm {

constexpr uint32_t kPortAge = 3010;          // plus the port number: no good message within the alarm age
constexpr uint32_t kPpsAge = 3019;           // no pulse per second within its alarm age
constexpr uint32_t kSettingsFile = 3020;     // the hub window cannot read or write a settings file
constexpr uint32_t kComRead = 3030;          // a PC COM port's read failed
constexpr uint32_t kComRing = 3060;          // received bytes dropped, the port's ring was full
constexpr uint32_t kClockSync = 3065;        // the PC clock could not be set from GPS
constexpr uint32_t kUdpSend = 3100;          // a text did not go out as a UDP packet
constexpr uint32_t kStallChecksum = 3110;    // a UDP stall ping failed its checksum
constexpr uint32_t kTriggerChecksum = 3111;  // a UDP trigger ping failed its checksum
constexpr uint32_t kComOpen = 99999;         // a PC COM port cannot be opened or set up

} // namespace CommsAlarm

namespace CommsStatus {

constexpr uint32_t kHub = 1190;             // plus the hub's index: a hub seen or gone
constexpr uint32_t kHubRx = 3020;           // bytes the hub link drained in a trigger
constexpr uint32_t kZdaSentence = 3021;     // a ZDA sentence's whole second, from its decoder
constexpr uint32_t kHeadRx = 3021;          // bytes the sonar-head ports drained in a trigger
constexpr uint32_t kHubZda = 3022;          // the hub's ZDA time at a pulse per second
constexpr uint32_t kPcFit = 3023;           // the PC clock's fit to the sonar clock
constexpr uint32_t kGpsFit = 3024;          // the GPS time's fit to the sonar clock
constexpr uint32_t kHeadZda = 3027;         // a head's ZDA time at a pulse per second
constexpr uint32_t kPpsEdge = 3030;         // a pulse per second's PC and FPGA times
constexpr uint32_t kClockSync = CommsAlarm::kClockSync;  // why the PC clock was not set, on its alarm's line
constexpr uint32_t kComStart = 9010;        // plus the port number: a COM port's reader started
constexpr uint32_t kComEnd = 9030;          // plus the port number: a COM port's reader ended
constexpr uint32_t kComSilent = 9040;       // a COM port received nothing for a while
constexpr uint32_t kComSent = 9050;         // plus the port number: bytes written to a COM port

} // namespace CommsStatus
