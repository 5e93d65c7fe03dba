// OruCore's alarm and status codes: the keys of the alarm and status console lines its parts raise.
#pragma once

#include <cstdint>

// A code keys one line of its console: a later report with the same code replaces the line, so two
// reports share a code only when the newer one may hide the older. The values are the numbers the
// consoles show and log, so they never change.

namespace OruAlarm {

// The shared line of reports that have no line of their own (folders that cannot be made, a display
// context that shares no lists).
constexpr uint32_t kGeneral = 0;
constexpr uint32_t kTextureSize = 10;    // a model's texture bitmap too large or not a power of 2
constexpr uint32_t kTextureLoad = 20;    // a model's texture file unreadable
constexpr uint32_t kCtrlValue = 30;      // a control's text is no value
constexpr uint32_t kCtrlLocked = 31;     // a control's value is locked by another thread
constexpr uint32_t kCtrlBitmap = 32;     // a control's bitmap resource is missing
constexpr uint32_t kEditText = 40;       // an edit box's text refused
constexpr uint32_t kModelFile = 50;      // a 3DS model file unreadable or damaged
constexpr uint32_t kModelFormat = 60;    // a model file not in 3DS format
constexpr uint32_t kColTbl = 70;         // a colour table file unreadable
constexpr uint32_t kZoomArea = 80;       // a plan display asked to zoom in past its smallest area
constexpr uint32_t kHelpPage = 85;       // a help page missing, or no program to show it
constexpr uint32_t kDspSave = 100;       // a display's image not saved
constexpr uint32_t kDspImage = 110;      // a display's image not drawn
constexpr uint32_t kClockThread = 4003;  // the clock-synchronisation thread not started
constexpr uint32_t kAppendOpen = 6010;   // AppendToFile: the file cannot be opened
constexpr uint32_t kAppendWrite = 6020;  // AppendToFile: the text cannot be written
constexpr uint32_t kGlNoBuffer = 8707;   // a GL window's capture buffer missing
constexpr uint32_t kGlCapture = 8708;    // a GL window's capture failed
constexpr uint32_t kWriteImg = 8709;     // WriteImg: the image file not saved
constexpr uint32_t kAviOpen = 8710;      // the AVI file not opened
constexpr uint32_t kAviCodec = 8711;     // no AVI codec opened
constexpr uint32_t kAviNotOpen = 8713;   // a frame for an AVI file not open
constexpr uint32_t kVideoNoImage = 8714; // a frame without an image (AVI)
constexpr uint32_t kVideoNotDib = 8715;  // a frame of another size or form (AVI and WMV)
constexpr uint32_t kAviWrite = 8717;     // an AVI frame not written
constexpr uint32_t kAviNoStream = 8718;  // no AVI stream after the codec choice
constexpr uint32_t kWmvNoImage = 8719;   // a frame without an image (WMV)
constexpr uint32_t kWmvRefused = 8720;   // a WMV frame not written
constexpr uint32_t kGlShareLists = 8721; // a GL window's context shares no lists
constexpr uint32_t kGlFont = 8722;       // a GL window's glyph lists not built
constexpr uint32_t kGlNotCurrent = 8723; // a GL window's context cannot be made current
constexpr uint32_t kGlFboInit = 8728;    // a GL window's frame buffer incomplete when made
constexpr uint32_t kGlFboCapture = 8729; // a GL window's frame buffer incomplete when read

} // namespace OruAlarm

namespace OruStatus {

constexpr uint32_t kGeneral = 0;        // the shared line (the help topic last opened)
constexpr uint32_t kClockTime = 4000;   // the synchronised clock's time
constexpr uint32_t kSysTime = 4001;     // the system time
constexpr uint32_t kClockError = 4002;  // elapsed time and the clock error
constexpr uint32_t kClockModels = 4100; // the first clock model's line; one line per model from here
constexpr uint32_t kRcPress = 5004;     // the remote control's pseudo press
constexpr uint32_t kRcInit = 5005;      // the remote control device opening
constexpr uint32_t kGlVersion = 5010;   // the OpenGL version and vendor

} // namespace OruStatus
