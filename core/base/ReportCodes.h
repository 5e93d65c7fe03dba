// OruCore's alarm and status codes: the keys of the alarm and status console lines its parts raise.
#pragma once

#include <cstdint>

namespace Oru {

// A code keys one line of its console: a later report with the same code replaces the line, so two
// reports share a code only when the newer one may hide the older. The values are the numbers the
// consoles show and log, so they never change.

// Alarms (Oru::Alarm).
// The shared line of reports that have no line of their own (folders that cannot be made, a display
// context that shares no lists).
constexpr uint32_t kAlarmGeneral = 0;
constexpr uint32_t kAlarmTextureSize = 10;     // a model's texture bitmap too large or not a power of 2
constexpr uint32_t kAlarmTextureLoad = 20;     // a model's texture file unreadable
constexpr uint32_t kAlarmCtrlValue = 30;       // a control's text is no value
constexpr uint32_t kAlarmCtrlLocked = 31;      // a control's value is locked by another thread
constexpr uint32_t kAlarmCtrlBitmap = 32;      // a control's bitmap resource is missing
constexpr uint32_t kAlarmEditText = 40;        // an edit box's text refused
constexpr uint32_t kAlarmModelFile = 50;       // a 3DS model file unreadable or damaged
constexpr uint32_t kAlarmModelFormat = 60;     // a model file not in 3DS format
constexpr uint32_t kAlarmColTbl = 70;          // a colour table file unreadable
constexpr uint32_t kAlarmDspSave = 100;        // a display's image not saved
constexpr uint32_t kAlarmDspImage = 110;       // a display's image not drawn
constexpr uint32_t kAlarmClockThread = 4003;   // the clock-synchronisation thread not started
constexpr uint32_t kAlarmAppendOpen = 6010;    // AppendToFile: the file cannot be opened
constexpr uint32_t kAlarmAppendWrite = 6020;   // AppendToFile: the text cannot be written
constexpr uint32_t kAlarmGlNoBuffer = 8707;    // a GL window's capture buffer missing
constexpr uint32_t kAlarmGlCapture = 8708;     // a GL window's capture failed
constexpr uint32_t kAlarmWriteImg = 8709;      // WriteImg: the image file not saved
constexpr uint32_t kAlarmAviOpen = 8710;       // the AVI file not opened
constexpr uint32_t kAlarmAviCodec = 8711;      // no AVI codec opened
constexpr uint32_t kAlarmAviNotOpen = 8713;    // a frame for an AVI file not open
constexpr uint32_t kAlarmVideoNoImage = 8714;  // a frame without an image (AVI)
constexpr uint32_t kAlarmVideoNotDib = 8715;   // a frame of another size or form (AVI and WMV)
constexpr uint32_t kAlarmAviWrite = 8717;      // an AVI frame not written
constexpr uint32_t kAlarmAviNoStream = 8718;   // no AVI stream after the codec choice
constexpr uint32_t kAlarmWmvNoImage = 8719;    // a frame without an image (WMV)
constexpr uint32_t kAlarmWmvRefused = 8720;    // a WMV frame not written
constexpr uint32_t kAlarmGlShareLists = 8721;  // a GL window's context shares no lists
constexpr uint32_t kAlarmGlFont = 8722;        // a GL window's glyph lists not built
constexpr uint32_t kAlarmGlNotCurrent = 8723;  // a GL window's context cannot be made current
constexpr uint32_t kAlarmGlFboInit = 8728;     // a GL window's frame buffer incomplete when made
constexpr uint32_t kAlarmGlFboCapture = 8729;  // a GL window's frame buffer incomplete when read

// Status lines (Oru::Status).
constexpr uint32_t kStatusGeneral = 0;         // the shared line (the help topic last opened)
constexpr uint32_t kStatusClockTime = 4000;    // the synchronised clock's time
constexpr uint32_t kStatusSysTime = 4001;      // the system time
constexpr uint32_t kStatusClockError = 4002;   // elapsed time and the clock error
constexpr uint32_t kStatusClockModels = 4100;  // the first clock model's line; one line per model from here
constexpr uint32_t kStatusRcPress = 5004;      // the remote control's pseudo press
constexpr uint32_t kStatusRcInit = 5005;       // the remote control device opening
constexpr uint32_t kStatusGlVersion = 5010;    // the OpenGL version and vendor

} // namespace Oru
