// File and folder helpers over POSIX calls.
#include "platform/sys/Paths.h"

#include "platform/sys/SettingsStore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace Sys {

// Spells paths with "/", finds the data and program folders, walks and lists folders, and takes
// advisory locks, all over direct POSIX calls. WithSlash and FolderOf keep the trailing "/" on
// folder names, so callers append to them directly. Case-insensitive look-ups run from
// ResolveCaseInsensitive through FindCaseInsensitive to ListDir, reading a folder only where the
// exact name is missing. The locks all go through LockFile, and the lock classes hold one by
// keeping its descriptor open. Failures come back as false, -1 or an empty value.
std::string NativePath(const std::string& path)
{
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// An empty folder stays empty: adding "/" would turn the current folder into the root.
std::string WithSlash(const std::string& folder)
{
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + "/";
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // Leading slashes of name are dropped, so JoinPath("a", "//b") gives "a/b". With an empty
    // folder the name came back above unchanged, slashes included.
    size_t b = 0;
    while (b < name.size() && name[b] == '/')
        ++b;
    return WithSlash(folder) + name.substr(b);
}

std::string HomeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return WithSlash(h);
    // The strings of pw point into buf, so the home folder is copied out before buf goes. A record
    // that does not fit in buf makes the call fail, and "/" is returned.
    passwd pw{};
    passwd* res = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir)
        return WithSlash(res->pw_dir);
    return "/";
}

std::string DataDir()
{
    if (const char* d = std::getenv("LUMARO_DATA"); d && *d)
        return WithSlash(NativePath(d));
    std::string proj = CSettingsStore(CSettingsStore::Scope::Machine).GetString("Data", "Project Dir");
    if (!proj.empty())
        return WithSlash(NativePath(proj));
    return HomeDir() + "LumaroData/";
}

// The folder that holds the running executable's bin/ (<prefix>/bin/program -> <prefix>/), ending in "/";
// "./" when the executable cannot be found.
static std::string ProgramPrefix()
{
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "./";
    // readlink does not terminate what it writes; the buffer size passed above leaves room for
    // this byte.
    exe[n] = '\0';
    std::string bin = FolderOf(exe);
    // FolderOf keeps the slash, so it must go before the second step up: "/opt/x/bin/prog" gives
    // "/opt/x/bin/", then "/opt/x/bin", then "/opt/x/". A program directly in the root keeps its
    // "/".
    if (bin.size() > 1)
        bin.pop_back();
    return FolderOf(bin);
}

std::string ProgramDir()
{
    if (const char* d = std::getenv("LUMARO_PROGRAM_DIR"); d && *d)
        return WithSlash(d);
    return ProgramPrefix() + "share/lumaro/";
}

std::string ProgramLibDir()
{
    return ProgramPrefix() + "lib/";
}

// Folds only A to Z, by hand, so the answer does not depend on the locale, and bytes outside ASCII
// must match exactly.
static bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string FindCaseInsensitive(const std::string& folder, const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return std::string();
    const std::string dir = folder.empty() ? std::string(".") : folder;
    // Exists follows links, so a dangling link of the exact name is not found here, only by the
    // listing below.
    if (Exists(JoinPath(dir, name)))
        return name;
    // ListDir is sorted, so among several case variants the same one is found every time.
    for (const DirEntry& e : ListDir(dir))
        if (EqualNoCase(e.name, name))
            return e.name;
    return std::string();
}

namespace {

// The named parts of a native relative path, in order: empty parts and "." name nothing.
std::vector<std::string> NamedParts(const std::string& rel)
{
    // "a//./b/" gives "a" and "b". A ".." is passed on, since the two callers treat it
    // differently.
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos)
            j = rel.size();
        std::string part = rel.substr(i, j - i);
        i = j + 1;
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace

std::string ResolveCaseInsensitive(const std::string& base, const std::string& relative)
{
    std::string path = base;
    for (const std::string& part : NamedParts(NativePath(relative))) {
        if (part == "..") {
            // Left for the file system to resolve, so after a symbolic link it means the parent of
            // the link's target, and it may lead above base. ResolveUnder cancels ".." by name
            // instead.
            path = JoinPath(path, part);
            continue;
        }
        const std::string real = FindCaseInsensitive(path, part);
        if (real.empty())
            return std::string();
        path = JoinPath(path, real);
    }
    return path;
}

bool ResolveUnder(const std::string& base, const std::string& relative, std::string& out)
{
    const std::string rel = NativePath(relative);
    // Backslashes are already turned, so "\a" counts as absolute too. A zero byte would cut the
    // path short in the system calls.
    if (rel.empty() || rel[0] == '/' || rel.find('\0') != std::string::npos)
        return false;
    std::vector<std::string> parts;
    for (const std::string& part : NamedParts(rel)) {
        if (part == "..") {
            // Nothing left to cancel means the path leaves base: "a/../b" gives "b" under base,
            // while "a/../../b" fails at the second "..".
            if (parts.empty())
                return false;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    // A path such as "." or "a/.." names base itself, which is refused. The disk is not looked at,
    // so the result need not exist, and out is written only on success.
    if (parts.empty())
        return false;
    std::string p = base;
    for (const std::string& part : parts)
        p = JoinPath(p, part);
    out = p;
    return true;
}

std::vector<DirEntry> ListDir(const std::string& folder)
{
    std::vector<DirEntry> out;
    DIR* d = opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        DirEntry de;
        de.name = name;
        // The type from readdir saves a stat for each plain entry. Links must be followed, and
        // some file systems report no type, so those two cases ask IsDir.
        if (e->d_type == DT_DIR)
            de.isDir = true;
        else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
            de.isDir = IsDir(JoinPath(folder, name));
        out.push_back(std::move(de));
    }
    closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

bool CreateDirs(const std::string& path)
{
    if (path.empty()) {
        // No system call has failed here, so errno is set by hand for the caller.
        errno = ENOENT;
        return false;
    }
    if (IsDir(path))
        return true;
    size_t i = 0;
    while (i < path.size()) {
        // Searching from i + 1 steps over the slash where the last part ended: "/a/b" makes "/a",
        // then "/a/b". For "a//b" the piece "a/" ends in a slash and is skipped below.
        size_t j = path.find('/', i + 1);
        if (j == std::string::npos)
            j = path.size();
        const std::string sub = path.substr(0, j);
        i = j;
        if (sub.empty() || sub == "/" || (sub.size() >= 1 && sub.back() == '/'))
            continue;
        // EEXIST is the normal case for parents already there, and covers a folder that another
        // process makes meanwhile.
        if (mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST also lets a plain file of that name through the loop, so only this check proves that
    // the path is a folder.
    if (!IsDir(path)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool CreateParentDirs(const std::string& filePath)
{
    const std::string folder = FolderOf(filePath);
    if (folder.empty() || folder == "/")
        return true;
    return CreateDirs(folder);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool StatEntry(const std::string& path, EntryStatus& out)
{
    out = EntryStatus{};
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return false;
    out.isDir = S_ISDIR(st.st_mode);
    out.isLink = S_ISLNK(st.st_mode);
    out.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool DiskSpace(const std::string& folder, uint64_t& availBytes, uint64_t& totalBytes)
{
    availBytes = totalBytes = 0;
    struct statvfs st;
    if (folder.empty() || statvfs(folder.c_str(), &st) != 0 || st.f_blocks == 0)
        return false;
    // Block counts are in units of f_frsize; f_bsize stands in when that is zero. With 4096-byte
    // units, 1000 available blocks give 4096000 bytes.
    const uint64_t unit = st.f_frsize ? st.f_frsize : st.f_bsize;
    availBytes = uint64_t(st.f_bavail) * unit;
    totalBytes = uint64_t(st.f_blocks) * unit;
    return true;
}

bool IsDir(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int OpenRegularFile(const std::string& path)
{
    // Non-blocking, so a FIFO does not hang the open; the flag is cleared again for the reads.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    // The type is tested on the open descriptor, not the path, so the file tested is the file
    // returned even if the name changes hands meanwhile.
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        err = errno;
    if (err) {
        close(fd);
        // close may change errno, so the reason is put back after it.
        errno = err;
        return -1;
    }
    return fd;
}

int CreateNewFile(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
}

bool CanMakeFileIn(const std::string& folder)
{
    std::string probe = (folder.empty() ? std::string(".") : folder);
    if (probe.back() != '/')
        probe += '/';
    probe += ".probe.XXXXXX";
    // mkostemp writes the chosen name over the X's, so probe must be writable, and the unlink
    // below then removes the right file.
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

bool LockFile(int fd, FileLock kind)
{
    // flock locks belong to the open file, not the process: two opens of one file conflict even
    // within one process, while duplicated descriptors share the lock.
    const int op = kind == FileLock::Shared ? LOCK_SH : kind == FileLock::Exclusive ? LOCK_EX : LOCK_UN;
    for (;;) {
        if (flock(fd, op | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool IsFileLocked(const std::string& path)
{
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    const bool locked = !LockFile(fd, FileLock::Exclusive);
    // Closing also drops the lock if the test obtained it.
    close(fd);
    return locked;
}

// The descriptor just opened (or -1), locked exclusively: fd, or -1 with it closed and errno kept.
static int LockOpened(int fd)
{
    if (fd < 0 || LockFile(fd, FileLock::Exclusive))
        return fd;
    const int err = errno;
    close(fd);
    errno = err;
    return -1;
}

bool FolderLock::Take(const std::string& path)
{
    // The path is not compared: while a lock is held, a Take of another folder keeps the first and
    // returns true.
    if (m_fd >= 0)
        return true;
    m_fd = LockOpened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return m_fd >= 0;
}

void FolderLock::Release()
{
    if (m_fd >= 0)
        close(m_fd);
    // Closing gave up the lock; -1 makes a second Release, such as the destructor's, do nothing.
    m_fd = -1;
}

std::string NameLock::LockPath(const std::string& path)
{
    // "a/b/c.txt" gives "a/b/.c.txt.lock".
    return FolderOf(path) + "." + FileName(path) + ".lock";
}

// The lock file, made when it is not there. One left by a run of another user (a run as the superuser) is
// not ours to write, and need not be: a lock is taken on a descriptor opened for reading as well.
static int OpenLockFile(const std::string& lockPath)
{
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Only a refusal to write leads to the read-only try. Other errors, such as ELOOP for a
    // symbolic link, go straight back.
    if (fd >= 0 || (errno != EACCES && errno != EROFS))
        return fd;
    const int err = errno;
    // Not waiting for a writer, should a pipe have the name.
    const int readOnly = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // Not there to be read either: what stopped the making is the reason.
    if (readOnly < 0)
        errno = err;
    return readOnly;
}

bool NameLock::Take(const std::string& path)
{
    if (m_fd >= 0)
        return true;
    const std::string lockPath = LockPath(path);
    for (;;) {
        const int fd = LockOpened(OpenLockFile(lockPath));
        if (fd < 0)
            return false;
        // A holder that let go between our open and our lock removed the file we hold: the name is
        // then another file's (or none), and the lock is taken again on what the name is now.
        struct stat held, named;
        // Device and inode together identify a file. Say we open inode 10, its holder unlinks and
        // closes it, and we then lock it: the name is gone or leads to inode 11, so we start over.
        // A lock held by somebody else does not loop, as LockOpened fails and ends the Take.
        if (fstat(fd, &held) == 0 && stat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            m_fd = fd;
            m_lockPath = lockPath;
            return true;
        }
        close(fd);
    }
}

void NameLock::Release()
{
    // m_lockPath outlives the lock, so without this test a second Release would remove a lock file
    // that another holder may have made since.
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody takes the lock on a file about to lose its name.
    unlink(m_lockPath.c_str());
    close(m_fd);
    m_fd = -1;
}

bool RemoveFile(const std::string& path)
{
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool RemoveDir(const std::string& path)
{
    return !path.empty() && rmdir(path.c_str()) == 0;
}

// A path ending in "/" has an empty file name. FolderOf(path) + FileName(path) always gives path
// back.
std::string FileName(const std::string& path)
{
    const size_t s = path.rfind('/');
    return s == std::string::npos ? path : path.substr(s + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t s = path.rfind('/');
    return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

} // namespace Sys
