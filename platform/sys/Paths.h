// File and folder helpers: native path spelling, the data and program folders, listings and checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Sys {

// Our code builds names with backslashes ("Logs\\Console.csv"); on disk they use "/".
std::string NativePath(const std::string& path);

// Joins a folder and a name with exactly one "/" between them (an empty folder gives name).
std::string JoinPath(const std::string& folder, const std::string& name);

// Ensures a non-empty folder name ends in "/".
std::string WithSlash(const std::string& folder);

// The data folder: $LUMARO_DATA, else the machine setting "Project Dir", else ~/LumaroData/.
// Always ends in "/".
std::string DataDir();

// The program folder (resources, palettes, firmware images under "Data"): $LUMARO_PROGRAM_DIR,
// else ../share/lumaro beside the running executable (the installed or the build tree's).
// Always ends in "/".
std::string ProgramDir();

// The program's library folder, where the libraries it loads at run time live: ../lib beside the running
// executable, in the installed or the build tree alike. Nothing moves it: what the program loads from here
// runs inside it. Always ends in "/".
std::string ProgramLibDir();

// The home folder of the user ($HOME, else the password database), ending in "/".
std::string HomeDir();

// The real name of the entry of folder whose name equals name ignoring ASCII case; an exact
// match wins. Empty when there is none.
std::string FindCaseInsensitive(const std::string& folder, const std::string& name);

// Resolves a relative path (with "/" or "\\") under base component by component, ignoring ASCII
// case where the exact name is missing. Returns the full path found, or empty when some
// component does not exist.
std::string ResolveCaseInsensitive(const std::string& base, const std::string& relative);

// For paths read from files: the relative path (with "/" or "\\") placed under base, with "."
// and ".." resolved by name. False when it is absolute, empty, or climbs out of base.
bool ResolveUnder(const std::string& base, const std::string& relative, std::string& out);

struct DirEntry {
    std::string name;
    bool isDir = false;
};

// The entries of a folder sorted by name (byte order), without "." and "..". Symbolic links are
// followed for the folder flag. Empty when the folder cannot be read.
std::vector<DirEntry> ListDir(const std::string& folder);

// Creates path and every missing parent folder (like mkdir -p). True when the folder exists at
// the end; errno tells why when false.
bool CreateDirs(const std::string& path);
// Creates the folders above a file path (the last component is taken as the file name).
bool CreateParentDirs(const std::string& filePath);

bool Exists(const std::string& path);

// What a folder listing needs to know of an entry itself: a symbolic link is reported as a link,
// never followed.
struct EntryStatus {
    bool isDir = false;
    bool isLink = false;
    bool ownerWritable = false;
};
// False when the entry does not exist or cannot be examined.
bool StatEntry(const std::string& path, EntryStatus& out);

// The space of the file system that holds folder, in bytes: what an ordinary writer can still use
// (the root reserve left out, as recordings need it) and the whole size. False when the folder
// cannot be examined or its file system reports no size.
bool DiskSpace(const std::string& folder, uint64_t& availBytes, uint64_t& totalBytes);
bool IsDir(const std::string& path);
bool IsRegularFile(const std::string& path);
// Opens a regular file for reading (close-on-exec) and returns its descriptor, or -1 with errno
// set. Folders (EISDIR), devices, FIFOs and sockets (EINVAL) are refused without blocking on them.
int OpenRegularFile(const std::string& path);
// Creates a new file for writing (close-on-exec, mode 0644 less the umask) that must not exist
// yet: an existing entry of that name, file or link, is never opened or replaced (EEXIST).
// Returns the descriptor, or -1 with errno set.
int CreateNewFile(const std::string& path);
// Whether a file can be made in folder now, found by making a hidden one of a name of its own and removing
// it: only a file actually made tells (mode bits do not stop the superuser, a read-only mount does). False
// with errno set when it cannot.
bool CanMakeFileIn(const std::string& folder);
// Advisory whole-file lock on an open descriptor: shared for readers, exclusive for the writer.
// Never waits: false (errno EWOULDBLOCK) when another open file holds a lock that conflicts.
// The lock goes with the last close of the descriptor.
enum class FileLock { Shared, Exclusive, Unlock };
bool LockFile(int fd, FileLock kind);
// Whether another open file holds a lock on path that an exclusive lock would conflict with.
// False when the file cannot be opened.
bool IsFileLocked(const std::string& path);
// An exclusive advisory lock on a folder, held while the object lives. The folder stays open
// close-on-exec, so a program that starts itself again lets it go.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { Release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // False with errno set when the folder cannot be opened, or EWOULDBLOCK when another open of it, in
    // this process or another, holds the lock. A lock already held is kept (true).
    bool Take(const std::string& path);
    void Release();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
// An exclusive advisory lock on a file's name, held while the object lives: on a hidden lock file
// ".<name>.lock" beside it, so a file that is replaced by a rename stays held. The holder removes the
// lock file when it lets go; one left behind by a run that ended otherwise is simply taken again. The
// lock file stays open close-on-exec, so a program that starts itself again lets it go. A lock file this
// process may read but not write (left by a run of another user) is locked all the same.
class NameLock {
public:
    NameLock() = default;
    ~NameLock() { Release(); }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;
    // False with errno set when the lock file cannot be made or opened, or EWOULDBLOCK when another
    // holder, in this process or another, has it; ENOLCK or EOPNOTSUPP when its file system locks no
    // files. A lock already held is kept (true).
    bool Take(const std::string& path);
    void Release();
    bool Held() const { return m_fd >= 0; }
    // The lock file of path.
    static std::string LockPath(const std::string& path);

private:
    int m_fd = -1;
    std::string m_lockPath;
};
// Removes a file (not a folder). True when it was removed.
bool RemoveFile(const std::string& path);
// Removes an empty folder. True when it was removed.
bool RemoveDir(const std::string& path);

// The last component of a path ("a/b/c.txt" -> "c.txt"), and everything before it ("a/b/").
std::string FileName(const std::string& path);
std::string FolderOf(const std::string& path);

} // namespace Sys
