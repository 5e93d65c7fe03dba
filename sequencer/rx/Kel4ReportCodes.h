// OruKel4's alarm and status codes in one table: the numbers the alarm and status consoles, their logs and the operators key on.
#pragma once

#include <cstdint>

// A code keys one line of its console: a later report with the same code replaces the line. The
// values are the numbers the consoles show and log, so they never change. Alarms and status lines are
// two lists, so a number may stand in both, and two status lines of different devices share 7002. A
// code marked "+ ..." is a base: each sonar, status-list entry or slot adds its own number to it.

namespace Kel4Alarm {

// The line every uncoded remark shares: a passing note (the volume's extents) that nothing clears.
inline constexpr uint32_t kGeneral = 0;
// The sonar network could not start (its ports held, most often by another instance): the program runs offline.
inline constexpr uint32_t kNetworkOffline = 1100;
inline constexpr uint32_t kPingTimeout = 1110; // no data came within the wait after a ping
// Records taken without the rest of their ping: a head without its profile ("DMGI"), or outside
// profiling any record once the ring's backlog is long.
inline constexpr uint32_t kProfileTimeout = 1111;
inline constexpr uint32_t kImageTimeout = 1112; // profiling: a profile taken without its ping's head
inline constexpr uint32_t kSosRange = 1200;     // the speed of sound out of range, 1500 m/s used
// Detect and track: a moving target's box came within the proximity range (once an image).
inline constexpr uint32_t kMovementInArea = 6130;
// The proximity alarm's output failed: its port did not open, or its sentence or RTS pulse did not go out.
inline constexpr uint32_t kProximityOutput = 6131;
// Click + Track: a clicked target's track ended without the operator ending it (its echo lost, the lists
// cleared under it); a new selection clears the line.
inline constexpr uint32_t kTrackEnded = 6132;
// The engine's log writer fell behind its bound: lines are dropped until it catches up (one alarm a spell).
inline constexpr uint32_t kLogQueueFull = 6200;
inline constexpr uint32_t kQ51Unit = 7001;     // the Q51 unit's port missing or lost, or a command unanswered
inline constexpr uint32_t kPanTiltLine = 7003; // the pan-and-tilt unit's line lost, and back

} // namespace Kel4Alarm

namespace Kel4Status {

inline constexpr uint32_t kLastPing = 100;       // + sonar id: the last ping head (or zoom head) received
inline constexpr uint32_t kLastProfile = 110;    // + sonar id: the last profile received
inline constexpr uint32_t kRollSync = 500;       // the roll a head asked for at its time
inline constexpr uint32_t kSectorSync = 600;     // the sector angles a head asked for
inline constexpr uint32_t kAcqLoop = 1060;       // the acquisition loop's counters, latency, rate and delay
inline constexpr uint32_t kScheduledPing = 1061; // the scheduler's trigger-to-delivery time
inline constexpr uint32_t kSchedulerSlot = 1062; // + slot: the scheduler's interval for the slot
inline constexpr uint32_t kPingIds = 1130;       // the configured ping's id, delay, range and heads
inline constexpr uint32_t kPingGains = 1140;     // the configured ping's gain, ranges and expected time
inline constexpr uint32_t kSonarLine1 = 1170;    // + index in the status list: a head's first status line
inline constexpr uint32_t kSonarLine2 = 1180;    // + index in the status list: its second
inline constexpr uint32_t kGpiHigh = 1200;       // the GPI test's high half
inline constexpr uint32_t kGpiLow = 1201;        // the GPI test's low half
inline constexpr uint32_t kBeamformPrep = 2310;  // an element image prepared for beamforming
inline constexpr uint32_t kBaseGain = 3025;      // the base gain sent with engineering settings
inline constexpr uint32_t kQ51Position = 7001;   // the Q51 unit's pan and tilt positions
inline constexpr uint32_t kQ51Command = 7002;    // the Q51 unit's last command, or a move timed out
inline constexpr uint32_t kSidusSilent = 7002;   // the Sidus unit does not answer
// The detect-and-track engine's timing of one image, so slow frames show.
inline constexpr uint32_t kMDCreateImg = 9912;   // rendering the average or movement image shown in the picture
inline constexpr uint32_t kMDFloodImg = 9913;    // rendering the target overlay
inline constexpr uint32_t kMDDigitise = 9919;    // the whole of one image's detection
inline constexpr uint32_t kRxCounts = 9990;      // records and lines the first receive buffer took
inline constexpr uint32_t kRxRetries = 9991;     // its resend passes
inline constexpr uint32_t kAcqRates = 9992;      // image and profile rates, pings and time-outs
inline constexpr uint32_t kVolumeDraw = 991010;  // how many slices of the pan-and-tilt volume were drawn
inline constexpr uint32_t kVolumeSlot = 9999989; // the slot of the volume a cyclic image went to

} // namespace Kel4Status
