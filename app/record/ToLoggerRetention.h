// Rolling retention of the logger's recordings: which kept recordings are due for their permanent copy, the copy
// itself, and the removal of temporary recordings past the retention period.
#pragma once

#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

// One line for the event log; the caller decides where it goes.
using LogEventFn = std::function<void(const std::string& line)>;

// Where one kept recording goes: from its root A into the permanent store of each root.
struct CLogCopyJob {
    std::string entry;      // as listed: relative to the root, with extension
    std::string source;     // root A + entry
    std::string dayFolderA; // "<rootA>/Tidora/ECDLogFiles/<yyyymmdd>"
    std::string destA;
    std::string dayFolderB; // empty without root B
    std::string destB;
};

// The copy of entry; false when its name tells no day (it cannot be placed).
bool MakeLogCopyJob(const std::string& entry, const std::string& rootA, const std::string& rootB, CLogCopyJob& job);

// An entry is due when it names the file just closed, or when its file was last written more than an
// hour before now (Unix seconds); a file that cannot be found counts as old.
bool LogCopyDue(const CLogCopyJob& job, const std::string& closedName, double now);

// Copies the source into each permanent day folder, never over an existing file. True when every
// destination now holds the recording (a copy already there counts); err says what failed.
bool RunLogCopy(const CLogCopyJob& job, std::string& err);

// What a clean-up leaves alone: the file being recorded and the files listed to keep, as entries
// relative to the root.
struct CLogKeep {
    std::string current;
    std::set<std::string> listed;
};

// Removes the temporary recordings ("<root>/Tidora/TempStorage/*.ecd") last written more than days
// before now (Unix seconds), except those kept and those another process holds locked (being
// recorded or replayed). Returns the paths removed.
std::vector<std::string> DeleteLogFilesOlderThan(const std::string& root, double days, double now, const CLogKeep& keep,
                                                 const LogEventFn& event);

// Unix seconds now, and the last write of a file (negative when it cannot be found).
double LogNow();
double LogFileWriteTime(const std::string& path);
