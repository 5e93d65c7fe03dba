// LumCodes: every code the library hands its client, as the progress function's first argument or as a job's result, in one table.
#pragma once

// The jobs share one numbering, so that a client tells a code's job from the code alone. The jobs'
// own headers take their groups in by name (CLumFirmware::kStarted is Firmware::kStarted).
namespace LumCodes {

// Programming the beamformer modifiers (0 to 11), then checking them against the flash (40 to 48).
namespace Modifiers {
enum Code : int {
    kStarted = 0,
    kBlockOk = 1,
    kAckError = 2,
    kAllDone = 3,
    kMisaligned = 4,
    kDiffers = 5,
    kTimeout = 6,
    kCalculating = 7,
    kAborted = 8,
    kBelowBase = 9,
    kFailed = 10,
    kCalcFailed = 11,
    kCheckStarted = 40,
    kCheckBlockOk = 41,
    kCheckPassed = 42,
    kCheckDiffers = 43,
    kCheckTimeout = 44,
    kCheckCalculating = 45,
    kCheckFailed = 47,
    kCheckCalcFailed = 48,
};
} // namespace Modifiers

// Programming firmware (20 to 34); the failures are also Start's result. kWaitReady is reported by
// every job that waits for a head's link, the configuration-area jobs too.
namespace Firmware {
enum Code : int {
    kStarted = 20,
    kBlockOk = 21,
    kAckError = 22,
    kDone = 23,
    kMisaligned = 24,
    kDiffers = 25,
    kTimeout = 26,
    kAborted = 27,
    kNoFile = 29,
    kNoRegion = 30,
    kFailed = 31,
    kImageRead = 32,
    kNoSync = 33,
    kWaitReady = 34,
};
} // namespace Firmware

// Results of the configuration-area jobs (50 to 58), returned and not reported.
namespace ConfigArea {
enum Code : int {
    kNotReady = 50,
    kNoArea = 51,
    kBadArguments = 52,
    kWriteError = 53,
    kWriteDiffers = 54,
    kWriteDone = 55,
    kWriteTimeout = 56,
    kReadTimeout = 57,
    kReadDone = 58,
};
} // namespace ConfigArea

// A hub's serial send: the result for data longer than a hub takes (the data limit itself, 1022).
constexpr int kHubSerialTooLong = 1022;

} // namespace LumCodes
