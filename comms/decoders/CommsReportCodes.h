// OruComms's alarm and status codes, in one table: the numbers the alarm and status windows, their logs and the operators key on.
#pragma once

#include <cstdint>

// Numbers are kept as the product has always shown them, so some are shared between an alarm and
// a status line, or between two status lines of different windows; alarms and status lines are two
// lists, so that hides nothing.
namespace CommsAlarm {

constexpr uint32_t kPortAge = 3010;         // the first PC ports' data-age lines (PortAge below)
constexpr uint32_t kPpsAge = 3019;          // no pulse per second within its alarm age
constexpr uint32_t kSettingsFile = 3020;    // the hub window cannot read or write a settings file
constexpr uint32_t kSharedBank = 3040;      // + record type: two ports give one type of reading on one bank
constexpr uint32_t kClockSync = 3065;       // the PC clock could not be set from GPS
constexpr uint32_t kUdpSend = 3100;         // a text did not go out as a UDP packet
constexpr uint32_t kStallChecksum = 3110;   // a UDP stall ping failed its checksum
constexpr uint32_t kTriggerChecksum = 3111; // a UDP trigger ping failed its checksum

// A port's own lines: the console keeps one line per code, so every port has its own line for each
// thing it reports, and one port's report never hides another's. A line's code is the base of its
// kind and port kind plus the port's place: a PC port's index (below kMaxPcPorts), or the place of a
// hub port or a sonar-head port (2 x slot + serial port, whatever the sonar's id), below kPlaces.
constexpr int kMaxPcPorts = 128;
constexpr int kPlaces = 8;
// The first nine PC ports keep the data-age lines they always had (3010 to 3018: 3019 is taken).
constexpr int kPcAgeLow = 9;
constexpr uint32_t kPcPortAgeHigh = 3200; // + index: data age of the PC ports from the tenth on
constexpr uint32_t kHeadPortAge = 3120;   // + place: a sonar-head port's data age
constexpr uint32_t kHubPortAge = 3130;    // + place: a hub port's data age
constexpr uint32_t kComRingLost = 3400;   // + index: received bytes dropped, the port's ring was full
constexpr uint32_t kComSendLost = 3600;   // + index: queued output dropped, the line was behind
constexpr uint32_t kComRead = 3800;       // + index: the port's line failed under it
constexpr uint32_t kComOpen = 4200;       // + index: the port cannot be opened or set up

enum class EPortKind { kPc, kHead, kHub };

// The data-age line of a port.
constexpr uint32_t PortAge(EPortKind kind, int place)
{
    switch (kind) {
    case EPortKind::kHead: return kHeadPortAge + uint32_t(place);
    case EPortKind::kHub: return kHubPortAge + uint32_t(place);
    case EPortKind::kPc: break;
    }
    return place < kPcAgeLow ? kPortAge + uint32_t(place) : kPcPortAgeHigh + uint32_t(place);
}
// The line of a record type whose bank two ports give.
constexpr uint32_t SharedBank(int type)
{
    return kSharedBank + uint32_t(type);
}
constexpr uint32_t ComRingLost(int index)
{
    return kComRingLost + uint32_t(index);
}
constexpr uint32_t ComSendLost(int index)
{
    return kComSendLost + uint32_t(index);
}
constexpr uint32_t ComRead(int index)
{
    return kComRead + uint32_t(index);
}
constexpr uint32_t ComOpen(int index)
{
    return kComOpen + uint32_t(index);
}

} // namespace CommsAlarm

namespace CommsStatus {

constexpr uint32_t kHub = 1190;                         // plus the hub's index: a hub seen or gone
constexpr uint32_t kHubRx = 3020;                       // bytes the hub link drained in a trigger
constexpr uint32_t kZdaSentence = 3021;                 // a ZDA sentence's whole second, from its decoder
constexpr uint32_t kHeadRx = 3021;                      // bytes the sonar-head ports drained in a trigger
constexpr uint32_t kHubZda = 3022;                      // the hub's ZDA time at a pulse per second
constexpr uint32_t kPcFit = 3023;                       // the PC clock's fit to the sonar clock
constexpr uint32_t kGpsFit = 3024;                      // the GPS time's fit to the sonar clock
constexpr uint32_t kHeadZda = 3027;                     // a head's ZDA time at a pulse per second
constexpr uint32_t kPpsEdge = 3030;                     // a pulse per second's PC and FPGA times
constexpr uint32_t kClockSync = CommsAlarm::kClockSync; // why the PC clock was not set, on its alarm's line
constexpr uint32_t kComStart = 9010;                    // plus the port number: a COM port's reader started
constexpr uint32_t kComEnd = 9030;                      // plus the port number: a COM port's reader ended
constexpr uint32_t kComSilent = 9040;                   // a COM port received nothing for a while
constexpr uint32_t kComSent = 9050;                     // plus the port number: bytes written to a COM port

} // namespace CommsStatus
