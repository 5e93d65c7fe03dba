// Every alarm and status code the application library raises, named once, by the part that raises it.
#pragma once

#include <cstdint>

// A code keys one line of its console: a later report with the same code replaces the line. The values
// are the numbers the consoles show and log, so they never change.

namespace AppAlarm {

// The shared line of one-off messages the whole program raises without a code of their own (a missing
// sonar task at a capture, a settings path without a folder).
constexpr uint32_t kGeneral = 0;

// The settings file: it cannot be read, or it cannot be written; or it was written but the dated backup of
// the file it replaced was not.
constexpr uint32_t kSettingsLoad = 90;
constexpr uint32_t kSettingsSave = 91;
constexpr uint32_t kSettingsBackup = 92;
// The data folder or the settings file lies on a file system that locks no files: a second instance on it
// is not kept from saving over this one's settings.
constexpr uint32_t kInstancesUnguarded = 93;

// Pictures: a picture of a display area or a capture that cannot be saved, a capture that cannot be
// rendered off-screen.
constexpr uint32_t kPictureSave = 120;
constexpr uint32_t kCaptureRender = 121;

// The replay loader: a file that cannot be opened for replay (also one that is being recorded).
constexpr uint32_t kLoaderOpen = 6040;

// The reader of log files, all raised with state 1 and the file's name.
constexpr uint32_t kReadVersion = 6030;
constexpr uint32_t kReadEndTag = 6060;
constexpr uint32_t kReadArchive = 6070;
constexpr uint32_t kReadTag = 6100;

// The writer of log files: a file that cannot be made, and a failed write of each record kind.
constexpr uint32_t kLogOpen = 6120;
constexpr uint32_t kLogSensor = 6130;
constexpr uint32_t kLogTargetRecord = 6140;
constexpr uint32_t kLogImage = 6150;
// Ping extensions and acoustic zoom records share one.
constexpr uint32_t kLogPingExtension = 6170;

// A recording file whose folder was removed while it was written (said, and the recording goes on in a new
// file); a record stamped more than a day from the PC's clock (said once per head or sensor input); an
// automatic recording the logger refused; a recording whose next file cannot be made (said once, tried again
// about once a second, and its going on said on the same line).
constexpr uint32_t kLogFileGone = 6121;
constexpr uint32_t kLogOddClock = 6122;
constexpr uint32_t kLogRefused = 6123;
constexpr uint32_t kLogStopped = 6124;

} // namespace AppAlarm

namespace AppStatus {

// The main loop's timing line.
constexpr uint32_t kAppLoop = 20;

// The recording status line of each destination (main, aux).
constexpr uint32_t kLogDiskMain = 6010;
constexpr uint32_t kLogDiskAux = 6011;

} // namespace AppStatus
