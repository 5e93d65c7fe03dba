// Names of the logger's recordings: their folder in a data folder, the local-time stem, the extension of the sonar mode and the day a name tells.
#pragma once

#include <string>

#include "core/base/OruMode.h"

// Where a data folder keeps its recordings, "<data folder>/DataA": the logger records there, the replay
// tool opens there, whether the data folder is the start-up default, a saved one or one just chosen.
std::string RecordingsFolder(const std::string& dataFolder);
// The name of a recording that starts at system time t (seconds since 1 January 1980 UTC), relative
// to its root, in the PC's local time: "LD20240305/142233", or with rolling retention
// "Tidora/TempStorage/LD20240305_142233".
std::string LogFileStem(double t, bool rolling);
// "_PRF.ecd" in profiling mode, else "_IMG.ecd".
std::string LogFileExt(OruMode mode);
// The day (yyyymmdd) that a recording's name tells: the eight digits after "LD" in its last folder
// or file name, whatever follows them ("_1_IMG.ecd" included). False when the name tells none.
bool LogFileDay(const std::string& name, std::string& day);
// Playing order of two recordings: the byte order of their paths, except that a numbered twin
// ("142233_1_IMG.ecd", made when "142233_IMG.ecd" was taken) follows the name it was numbered from and
// its lower-numbered twins, as it was recorded after them.
bool LogFileBefore(const std::string& a, const std::string& b);
