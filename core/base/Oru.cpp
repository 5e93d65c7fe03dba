// Process-wide values of the Oru namespace and its file and byte helpers.
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/ReportCodes.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/sys/Paths.h"
#include "platform/sys/TextFile.h"

namespace Oru {

std::string projDir = Sys::ProgramDir();
std::string dataDir = Sys::DataDir();
std::string dataDir2;
std::string imgDir = dataDir + "Images/";
std::string setFile = dataDir + "Settings/Lumaro.xml";
std::string runDir;
std::string appTitle = "No Assigned Title";
std::string swVer = "2.08";
std::string hwVer = "0.00";
std::string appVer = "0.00";
std::string helpFile = projDir + "Help/index.htm";
std::string helpDefault = "Using the Software";
std::string helpPrefix;
std::string userSet;
std::string userLog;
std::string wndClass;
std::string ctlClass;

uint32_t options = 0x29;
double hoverTime = 0.3;
double minRng = 4.0;
double maxRng = 120.0;
int oruOnline = 1;
int oruAutoOnline = 1;
int imgInd = 1;
int oruLevel = 0;
int oruClosing = 0;
int oruRestart = 0;
OruMode oruMode = OruMode::kImaging;
int oruSetToSnsr = 0;
int seqType = 0;

// ---- bytes ----

uint8_t SwapByte(uint8_t b)
{
    return uint8_t((b << 4) | (b >> 4));
}

uint16_t SwapWord(uint16_t w)
{
    return uint16_t((w << 8) | (w >> 8));
}

uint32_t SwapDWord(uint32_t d)
{
    return (d >> 24) | ((d >> 8) & 0xFF00u) | ((d << 8) & 0xFF0000u) | (d << 24);
}

// ---- names and folders ----

int NamePart(const std::string& path, std::string& name)
{
    // Only the last component counts: a dot in a folder name is no extension of the file.
    const std::string native = Sys::NativePath(path);
    const size_t slash = native.rfind('/');
    const std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos)
        return 0;
    std::string out;
    for (size_t i = 0; i < dot; ++i)
        if (last[i] != '.')
            out += last[i];
    if (out.empty())
        return 0;
    name = out;
    return 1;
}

namespace {

// Creates the folders above a file path; 0 on success, else the errno of the failure.
int MakeParents(const std::string& path)
{
    const std::string native = Sys::NativePath(path);
    if (native.empty() || Sys::Exists(native))
        return 0;
    // The last component is taken as the file name, also after a final separator, so
    // "A/B/" creates only A.
    std::string trimmed = native;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    const std::string folder = trimmed.substr(0, slash);
    if (Sys::CreateDirs(folder))
        return 0;
    return errno ? errno : EIO;
}

} // namespace

int CreateDirPath(const std::string& path)
{
    const int e = MakeParents(path);
    if (e == 0)
        return 1;
    Alarm(OruAlarm::kGeneral, 1, "Cannot create directory, Err=%s", ErrorString(uint32_t(e)).c_str());
    return 0;
}

void ClearDirOfFiles(const std::string& folder, const std::string& part, int removeFolders)
{
    const std::string dir = Sys::WithSlash(Sys::NativePath(folder));
    if (dir.empty())
        return;
    for (const Sys::DirEntry& de : Sys::ListDir(dir)) {
        // ListDir leaves out "." and ".."; the check stays so that no listing can lead upward.
        if (de.name == "." || de.name == "..")
            continue;
        const std::string full = dir + de.name;
        Sys::EntryStatus st;
        // A link to a folder is removed as a link, never followed out of the tree.
        if (!Sys::StatEntry(full, st))
            continue;
        if (!st.ownerWritable)
            continue; // read-only entries stay
        if (st.isDir) {
            ClearDirOfFiles(full, part, removeFolders);
            if (removeFolders)
                Sys::RemoveDir(full);
        } else if (!part.empty() && de.name.find(part) != std::string::npos) {
            Sys::RemoveFile(full);
        }
    }
}

// ---- appending ----

namespace {

// Files whose append is in progress on this thread. A failure report that comes back to append
// to one of them (a console logging the failure of its own log file) is written without a
// further report, which ends the chain.
thread_local std::vector<std::string> t_appending;

struct AppendGuard {
    explicit AppendGuard(const std::string& f) { t_appending.push_back(f); }
    ~AppendGuard() { t_appending.pop_back(); }
};

// Our text files keep CR LF line ends, so they move between installations unchanged.
std::string ToCrLf(const std::string& s)
{
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
            out += '\r';
        out += s[i];
    }
    return out;
}

} // namespace

void AppendToFile(const std::string& file, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = VFormat(fmt, ap);
    va_end(ap);
    if (text.empty())
        return;

    const std::string native = Sys::NativePath(file);
    const bool quiet = std::find(t_appending.begin(), t_appending.end(), native) != t_appending.end();
    AppendGuard guard(native);

    if (const int e = MakeParents(native); e != 0) {
        if (!quiet)
            Alarm(OruAlarm::kGeneral, 1, "Cannot create directory, Err=%s", ErrorString(uint32_t(e)).c_str());
        return;
    }
    // One write per text, so lines appended by several threads do not interleave.
    bool opened = false;
    const int err = Sys::AppendBytes(native, ToCrLf(text), opened);
    if (!opened) {
        if (!quiet)
            Alarm(OruAlarm::kAppendOpen, 1, "Append To File: Could not open file <%s> to log string <%s>", file.c_str(),
                  text.c_str());
        return;
    }
    if (err && !quiet)
        Alarm(OruAlarm::kAppendWrite, 1, "Append To File: Could not open file <%s> to log string <%s> cause:%s",
              file.c_str(), text.c_str(), FileExceptionStr(FileCauseFromErrno(err)).c_str());
}

// ---- error texts ----

std::string ErrorString(uint32_t code)
{
    char buf[256];
    // The GNU form returns the message, which may or may not live in buf.
    const char* s = strerror_r(int(code), buf, sizeof buf);
    return s ? std::string(s) : std::string();
}

std::string FileExceptionStr(int cause)
{
    static const char* const texts[] = {
        "No Error",
        "An unspecified error occurred.",
        "The file could not be located",
        "All or part of the path is invalid.",
        "The permitted number of open files was exceeded.",
        "The file could not be accessed.",
        "There was an attempt to use an invalid file handle.",
        "The current working directory cannot be removed.",
        "There are no more directory entries.",
        "There was an error trying to set the file pointer.",
        "There was a hardware error.",
        "SHARE.EXE was not loaded, or a shared region was locked.",
        "There was an attempt to lock a region that was already locked.",
        "The disk is full.",
        "The end of file was reached. ",
    };
    if (cause < 0 || cause >= int(std::size(texts)))
        return "Unknown Error";
    return texts[cause];
}

int FileCauseFromErrno(int err)
{
    switch (err) {
    case 0: return FE_NONE;
    case ENOENT: return FE_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return FE_BAD_PATH;
    case EMFILE:
    case ENFILE: return FE_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return FE_ACCESS_DENIED;
    case EBADF: return FE_INVALID_FILE;
    case EBUSY: return FE_REMOVE_CURRENT_DIR;
    case ESPIPE:
    case EOVERFLOW: return FE_BAD_SEEK;
    case EIO: return FE_HARD_IO;
    case ETXTBSY: return FE_SHARING_VIOLATION;
    case EAGAIN:
    case ENOLCK:
    case EDEADLK: return FE_LOCK_VIOLATION;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FE_DISK_FULL;
    default: return FE_GENERIC;
    }
}

} // namespace Oru
