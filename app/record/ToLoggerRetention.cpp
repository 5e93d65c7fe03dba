// Rolling retention of the logger's recordings: permanent copies and the clean-up of the temporary store.
#include "app/record/ToLoggerRetention.h"

#include "app/record/ToLoggerName.h"
#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "platform/sys/Paths.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Seconds since the last write, compared strictly: a file written exactly 3600 s ago is not yet
// due on age alone.
constexpr double kCopyAfterSeconds = 3600.0;
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;
const char* const kPermanentFolder = "Tidora/ECDLogFiles";
const char* const kTemporaryFolder = "Tidora/TempStorage";
const char* const kLogExtension = ".ecd";

// Doubled separators come from roots given with a closing slash and names given with a leading one.
std::string Collapse(const std::string& path)
{
    // With root "/data/" and entry "/LD1.ecd", the joined "/data///LD1.ecd" comes out as
    // "/data/LD1.ecd".
    std::string out;
    out.reserve(path.size());
    for (char c : Sys::NativePath(path)) {
        if (c == '/' && !out.empty() && out.back() == '/')
            continue;
        out += c;
    }
    return out;
}

std::string DayFolder(const std::string& root, const std::string& day)
{
    return Collapse(root + "/" + kPermanentFolder + "/" + day);
}

// Leaves dest complete or absent: the data goes to a ".part" file in the same folder, which then
// gets its final name by a hard link. On false, err names the path that failed.
bool CopyOne(const std::string& source, const std::string& dayFolder, const std::string& dest, std::string& err)
{
    std::error_code ec;
    fs::create_directories(dayFolder, ec);
    if (ec) {
        err = dayFolder + ": " + ec.message();
        return false;
    }
    if (fs::exists(dest, ec))
        return true; // never replaced; the name holds the recording's start, so it is this one
    // Through a temporary name, so an interrupted copy never passes for a finished one, and linked
    // into place, which fails rather than replace a file that appeared meanwhile.
    const std::string part = dest + ".part";
    // A ".part" left by an interrupted run would make the copy below fail, as copy_options::none
    // refuses an existing target.
    fs::remove(part, ec);
    if (!fs::copy_file(source, part, fs::copy_options::none, ec)) {
        err = source + ": " + ec.message();
        // This call overwrites ec, so the message is built first.
        fs::remove(part, ec);
        return false;
    }
    fs::create_hard_link(part, dest, ec);
    // A separate code keeps the link's result in ec for the test below. Removing the ".part" name
    // leaves the data reachable through dest.
    std::error_code rm;
    fs::remove(part, rm);
    // A failed link still counts as success when dest exists by now, because another copy got
    // there first.
    if (ec && !fs::exists(dest, rm)) {
        err = dest + ": " + ec.message();
        return false;
    }
    return true;
}

} // namespace

double LogNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double LogFileWriteTime(const std::string& path)
{
    std::error_code ec;
    const auto t = fs::last_write_time(Sys::NativePath(path), ec);
    if (ec)
        return -1.0;
    // The file clock may count from another epoch, so the time is converted to system time before
    // it is compared with LogNow.
    return std::chrono::duration<double>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
}

// For root "/data" and entry "Tidora/TempStorage/LD20240305_142233_IMG.ecd", destA is
// "/data/Tidora/ECDLogFiles/20240305/LD20240305_142233_IMG.ecd". On false, job is left untouched.
bool MakeLogCopyJob(const std::string& entry, const std::string& rootA, const std::string& rootB, CLogCopyJob& job)
{
    std::string day;
    if (!LogFileDay(entry, day))
        return false;
    const std::string name = Sys::FileName(Sys::NativePath(entry));
    job.entry = entry;
    job.source = Collapse(rootA + "/" + entry);
    job.dayFolderA = DayFolder(rootA, day);
    job.destA = job.dayFolderA + "/" + name;
    // Cleared because job may be reused; RunLogCopy takes an empty destB to mean there is no
    // second copy.
    job.dayFolderB.clear();
    job.destB.clear();
    if (!rootB.empty()) {
        job.dayFolderB = DayFolder(rootB, day);
        job.destB = job.dayFolderB + "/" + name;
    }
    return true;
}

bool LogCopyDue(const CLogCopyJob& job, const std::string& closedName, double now)
{
    // Only the file names are compared, so closedName matches with or without folders.
    if (!closedName.empty() && Sys::FileName(job.source) == Sys::FileName(Sys::NativePath(closedName)))
        return true;
    const double written = LogFileWriteTime(job.source);
    // A missing source is due at once, and RunLogCopy then reports it as an error.
    return written < 0.0 || now - written > kCopyAfterSeconds;
}

bool RunLogCopy(const CLogCopyJob& job, std::string& err)
{
    err.clear();
    if (!Sys::IsRegularFile(job.source)) {
        err = job.source + ": no such file";
        return false;
    }
    bool ok = CopyOne(job.source, job.dayFolderA, job.destA, err);
    // The second root is tried even when the first failed, so one bad disk does not cost both
    // copies; the two errors are joined with "; ".
    if (!job.destB.empty()) {
        std::string errB;
        if (!CopyOne(job.source, job.dayFolderB, job.destB, errB)) {
            ok = false;
            err = err.empty() ? errB : err + "; " + errB;
        }
    }
    return ok;
}

std::vector<std::string> DeleteLogFilesOlderThan(const std::string& root, double days, double now, const CLogKeep& keep,
                                                 const LogEventFn& event)
{
    std::vector<std::string> removed;
    if (root.empty())
        return removed;
    const std::string folder = Collapse(root + "/" + kTemporaryFolder);
    // Bare file names, since the entries carry folders and the listing below does not.
    std::set<std::string> kept;
    for (const std::string& e : keep.listed)
        kept.insert(Sys::FileName(Sys::NativePath(e)));
    if (!keep.current.empty())
        kept.insert(Sys::FileName(Sys::NativePath(keep.current)));
    // 30 days give 2,592,000 s; a file exactly that old stays.
    const double limit = days * kSecondsPerDay;
    for (const Sys::DirEntry& e : Sys::ListDir(folder)) {
        const std::string& name = e.name;
        // The length test keeps size() - 4 from wrapping around and also passes over a file named
        // just ".ecd".
        if (e.isDir || name.size() <= 4 || name.compare(name.size() - 4, 4, kLogExtension) != 0)
            continue;
        if (kept.count(name))
            continue;
        const std::string path = folder + "/" + name;
        const double written = LogFileWriteTime(path);
        // An unreadable write time keeps the file here, the opposite of LogCopyDue, where it makes
        // the copy due.
        if (written < 0.0 || now - written <= limit)
            continue;
        // Being recorded or replayed by some process: its holder still needs it.
        if (Sys::IsFileLocked(path))
            continue;
        std::error_code ec;
        if (fs::remove(path, ec)) {
            removed.push_back(path);
            if (event)
                event(Oru::Format("LOG:DELETE %s", path.c_str()));
        } else if (event) {
            event(Oru::Format("LOG:DELETE file %s, error: %d %s", path.c_str(), ec.value(), ec.message().c_str()));
        }
    }
    return removed;
}
