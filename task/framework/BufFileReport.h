// The alarms a ".buf" load or save raises, in the words of the window that asked: one copy for the
// volume buffers, the waterfall and the viewer. Apart from BufFile itself, which stays free of the
// report layer so its fuzz target builds alone.
#pragma once

#include "core/base/OruReport.h"
#include "platform/sys/Paths.h"
#include "task/framework/BufFile.h"

#include <cstdint>
#include <string>

namespace BufFile {

// Reads the file into out. True when it was read whole; otherwise raises alarm with
// "<who> <Load>:..." and says why.
inline bool Load(const std::string& path, Contents& out, uint32_t alarm, const char* who)
{
    const ReadResult r = Read(path, out);
    if (r == ReadResult::CannotOpen)
        Oru::Alarm(alarm, 1, "%s <Load>:Unable to open file %s", who, path.c_str());
    else if (r == ReadResult::Damaged)
        Oru::Alarm(alarm, 1, "%s <Load>:File %s is damaged", who, path.c_str());
    return r == ReadResult::Ok;
}

// True when the file was written whole; otherwise raises alarm with "<who> <Save>:...".
inline bool Saved(WriteResult r, uint32_t alarm, const char* who, const std::string& path)
{
    if (r == WriteResult::CannotOpen)
        Oru::Alarm(alarm, 1, "%s <Save>:Unable to open file %s", who, path.c_str());
    else if (r == WriteResult::Failed)
        Oru::Alarm(alarm, 1, "%s <Save>:Unable to write file %s", who, path.c_str());
    return r == WriteResult::Ok;
}

// Makes the folders of a snapshot's file. False when they cannot be made: the snapshot is skipped, and the
// alarm "<who> <Save>:..." says so, as a failed save does.
inline bool SnapshotFolder(const std::string& path, uint32_t alarm, const char* who)
{
    if (Sys::CreateParentDirs(path))
        return true;
    Oru::Alarm(alarm, 1, "%s <Save>:Unable to make the folder of %s: the snapshot is skipped", who, path.c_str());
    return false;
}

} // namespace BufFile
