// OruData's alarm and status codes: the keys of the alarm and status console lines the data library raises.
#pragma once

#include <cstdint>

// A code keys one line of its console: a later report with the same code replaces the line. The
// values are the numbers the consoles show and log, so they never change. Alarms and status lines are
// two lists, so a number may stand in both. A code marked "+ TaskID" is a base: each task adds its
// own id, so two tasks keep apart lines.

namespace DataAlarm {
// An acoustic-zoom image whose bearing count differs from the zoom's own.
inline constexpr uint32_t kZoomBearings = 6044;
} // namespace DataAlarm

namespace DataStatus {
inline constexpr uint32_t kFilterTime = 2360;    // the image filter's time, or that it timed out
inline constexpr uint32_t kCompression = 6020;   // + TaskID: the packing ratio of an image being stored
inline constexpr uint32_t kBadArrayRow = 6026;   // a ping record names an array the table does not have
inline constexpr uint32_t kNorm16to8 = 6030;     // the intensity range of a 16-bit image brought to 8 bits
inline constexpr uint32_t kTargetsDrawn = 6031;  // how many targets an image drew
inline constexpr uint32_t kImageNotDrawn = 6040; // an image without texture or shape, not drawn flat
inline constexpr uint32_t kFanNotDrawn = 6041;   // an image without texture or shape, not drawn as a fan
inline constexpr uint32_t kFanBearings = 6042;   // a fan whose bearing count differs from its ping's beams
inline constexpr uint32_t kZoomNotDrawn = 6043;  // an acoustic-zoom image without texture or shape, not drawn
inline constexpr uint32_t kGeoConversion = 6170; // why positions are not converted (cleared when they are again)
} // namespace DataStatus
