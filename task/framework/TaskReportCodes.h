// OruTask's alarm and status codes: every code the task library reports under, in one table.
#pragma once

#include <cstdint>

#include "data/DataReportCodes.h"

// Alarms and status lines are two lists, so a code may stand in both for different things. A code
// marked "+ TaskID" is a base: each task adds its own id, so two tasks keep apart lines.
// kGeneral is the line every uncoded remark shares: a passing note that nothing clears or counts apart,
// each one overwriting the last.

namespace TaskAlarm {
inline constexpr uint32_t kGeneral = 0;

// The image path: an image dropped because the pre-buffer or the buffer was full.
inline constexpr uint32_t kPreBufferFull = 2050;
inline constexpr uint32_t kBufferFull = 2051;

// The ".buf" and ".xyz" files of the waterfall, the volume viewer and the volume buffers.
inline constexpr uint32_t kBufferSave = 2010;
inline constexpr uint32_t kBufferLoad = 2020;
inline constexpr uint32_t kSaveXyz = 2030;

// Forward-looking correlation: images of different sizes, no valid points (both + TaskID).
inline constexpr uint32_t kCorrelationSize = 2030;
inline constexpr uint32_t kCorrelationEmpty = 2040;

// The sonar image window: disk space low on the first or second recording disk, external sound speed
// stale.
inline constexpr uint32_t kDiskLow = 6160;
inline constexpr uint32_t kDiskLowSecond = 6161;
inline constexpr uint32_t kExternalSosTimeout = 6180;

// The simple vehicle page: no sonar matches the page's id, no mount, no transducer.
inline constexpr uint32_t kSonarIdMismatch = 1150;
inline constexpr uint32_t kNoMount = 99997;
inline constexpr uint32_t kNoTransducer = 99998;
} // namespace TaskAlarm

namespace TaskStatus {
inline constexpr uint32_t kGeneral = 0;

// The image path.
inline constexpr uint32_t kTxAngle = 2010;        // + TaskID: the transmit angle and its corrections
inline constexpr uint32_t kPoseDiagnostic = 2020; // the receiver's pose against its targets' mean
inline constexpr uint32_t kRecord = 2030;         // + TaskID: what became of a record leaving the buffer
inline constexpr uint32_t kBufferSpan = 2040;     // + TaskID: the times the buffer holds
inline constexpr uint32_t kPostProcessing = 2060; // + TaskID: accumulation and persistence
inline constexpr uint32_t kCalcTimes = 992040;    // + TaskID: average times of a buffer flush
// The image filter's line, which the filter itself also reports its time on.
inline constexpr uint32_t kFilterTime = DataStatus::kFilterTime;
inline constexpr uint32_t kPreBufferFill = 2361;
inline constexpr uint32_t kBufferFill = 2362;

// The task kinds.
inline constexpr uint32_t kCorrelationTime = 2060; // + TaskID: a forward-looking correlation's time and peak
inline constexpr uint32_t kCorrelationRow = 2070;  // + half the window width + the row offset: the surface
inline constexpr uint32_t kVolumeNormalise = 2050; // the volume buffer's normalisation time
inline constexpr uint32_t kDigitised = 9906;       // a bathymetric image digitised

// The sonar views.
inline constexpr uint32_t kDiskSpace = 6010;    // the sonar image window's recording disk
inline constexpr uint32_t kScanTextureSize = 8; // the raw scan window's largest texture
inline constexpr uint32_t kScanResample = 9;    // the raw scan window resampling a tall image
} // namespace TaskStatus
