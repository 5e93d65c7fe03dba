// Process-wide values of the Oru namespace (folders, texts, flags, colours) and its file and byte helpers.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/OruMode.h"
#include "core/base/OruReport.h"

namespace Oru {

// Folders end in "/" and are built from the data and program folders when the library loads.
// Other static objects must not read them during their own static construction.
extern std::string projDir;  // program folder
extern std::string dataDir;  // data folder; the consoles' "Logs/" lies under it
extern std::string dataDir2; // second (copy) data folder, empty = none
extern std::string imgDir;   // dataDir + "Images/"
extern std::string setFile;  // dataDir + "Settings/Lumaro.xml"
extern std::string runDir;   // kept for callers; nothing of ours reads it
extern std::string appTitle; // "No Assigned Title"; starts the fatal-error messages
extern std::string swVer;    // "2.08"
extern std::string hwVer;    // "0.00"
extern std::string appVer;   // "0.00"
extern std::string helpFile;
extern std::string helpDefault; // "Using the Software"
extern std::string helpPrefix;
extern std::string userSet;
extern std::string userLog;
extern std::string wndClass; // empty until Init
extern std::string ctlClass; // empty until Init

// Option bits of options.
constexpr uint32_t OPT_TOOLTIPS = 0x1;    // control tooltips after hoverTime seconds
constexpr uint32_t OPT_TRIGGER_ALL = 0x2; // trigger phase every pass, no sleep
constexpr uint32_t OPT_PAINT_NOW = 0x4;   // displays paint at once instead of invalidating
constexpr uint32_t OPT_MUTE = 0x8;        // mute every sound but the alarm
constexpr uint32_t OPT_REDRAW_ALL = 0x10; // redraw the display group every pass
constexpr uint32_t OPT_MUTE_ALL = 0x20;   // mute every sound, the alarm included

extern uint32_t options;  // 0x29: tooltips on, all sounds muted; settings key "Flags"
extern double hoverTime;  // 0.3 s
extern double minRng;     // 4.0 m
extern double maxRng;     // 120.0 m
extern int oruOnline;     // 1 live, 0 replay
extern int oruAutoOnline; // 1
extern int imgInd;        // 1; running number of saved images, settings key "ImgInd"
extern int oruLevel;      // 0; current user level
extern int oruClosing;    // 0; non-zero while the application closes
extern int oruRestart;    // 0
extern OruMode oruMode;   // kImaging; sonar mode chosen at start
extern int oruSetToSnsr;  // 0
extern int seqType;       // 0

// Colours, COLORREF 0x00BBGGRR.
constexpr uint32_t light = 0xF5F5F5;
constexpr uint32_t back = 0x271200;
constexpr uint32_t med = 0xAA784B;
constexpr uint32_t dark = 0x7D7D7D;
constexpr uint32_t blue = 0xF0281E;
constexpr uint32_t yellow = 0x00AAAA;
constexpr uint32_t green = 0x00C800;
constexpr uint32_t slate = 0x161616;
constexpr uint32_t grey = 0x323232;
constexpr uint32_t cyan = 0xF79B62;
constexpr uint32_t red = 0x0000C8;
constexpr uint32_t teal = 0x4B3C00;

// 0x12 -> 0x21.
uint8_t SwapByte(uint8_t b);
// Reverse byte order.
uint16_t SwapWord(uint16_t w);
uint32_t SwapDWord(uint32_t d);

// File name of path without folder and extension, every further "." dropped
// ("C:\Tables\Sea.Floor.clt" -> "SeaFloor"). 1 when non-empty (stored in name), else 0 and name unchanged.
int NamePart(const std::string& path, std::string& name);

// Creates the missing folders of a file path ("\" or "/" separated; the last part is the file name,
// also after a final separator). Non-zero on success; a failure raises alarm OruAlarm::kGeneral.
int CreateDirPath(const std::string& path);

// Deletes the files below folder whose names contain part (an empty part deletes none), descending
// into sub-folders (never "." or ".."), and removes emptied sub-folders when removeFolders is non-zero.
// Entries without write permission are left alone.
void ClearDirOfFiles(const std::string& folder, const std::string& part, int removeFolders);

// Appends the formatted text to file, creating its folders and the file as needed. An empty text
// does nothing. Failures raise OruAlarm::kAppendOpen or OruAlarm::kAppendWrite, but never for a file that is
// already failing further up on this thread (a console logging its own append failure).
void AppendToFile(const std::string& file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The C library's message for an error number (errno value).
std::string ErrorString(uint32_t code);

// File-exception causes, as kept by file exceptions.
enum FileCause {
    FE_NONE = 0,
    FE_GENERIC = 1,
    FE_FILE_NOT_FOUND = 2,
    FE_BAD_PATH = 3,
    FE_TOO_MANY_OPEN_FILES = 4,
    FE_ACCESS_DENIED = 5,
    FE_INVALID_FILE = 6,
    FE_REMOVE_CURRENT_DIR = 7,
    FE_DIRECTORY_FULL = 8,
    FE_BAD_SEEK = 9,
    FE_HARD_IO = 10,
    FE_SHARING_VIOLATION = 11,
    FE_LOCK_VIOLATION = 12,
    FE_DISK_FULL = 13,
    FE_END_OF_FILE = 14,
};
// Text of a cause; "Unknown Error" for any other value.
std::string FileExceptionStr(int cause);
// The cause that an errno value stands for (FE_GENERIC for those without a closer one; 0 for 0).
int FileCauseFromErrno(int err);

} // namespace Oru
