// 8-bit text files with CR LF line ends, whole-file reads, and atomic file replacement.
#include "platform/sys/TextFile.h"

#include "platform/sys/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Sys {

bool ReadFileBytes(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return false;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // close may overwrite errno, so the read's error is put back for the caller.
            const int e = errno;
            close(fd);
            out.clear();
            errno = e;
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, size_t(n));
    }
    close(fd);
    return true;
}

// Splits at LF and drops one CR directly before it. A final line end adds no empty line:
// "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and "". Empty text gives no lines, and a
// CR at the end of an unended last line stays.
std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        const bool ended = j != std::string_view::npos;
        if (!ended)
            j = text.size();
        size_t e = j;
        if (ended && e > i && text[e - 1] == '\r')
            --e;
        lines.emplace_back(text.substr(i, e - i));
        i = ended ? j + 1 : j;
    }
    return lines;
}

bool ReadLatin1Lines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    for (std::string& l : SplitLines(bytes))
        lines.push_back(Latin1ToUtf8(l));
    return true;
}

// With replacement 0 the first line that cannot be converted empties out and ends the call. With
// any other replacement, false still comes with the complete text.
bool JoinLatin1Lines(const std::vector<std::string>& lines, std::string& out, char replacement)
{
    out.clear();
    bool clean = true;
    std::string l1;
    for (const std::string& l : lines) {
        if (!Utf8ToLatin1(l, l1, replacement ? replacement : '?')) {
            clean = false;
            if (!replacement) {
                out.clear();
                return false;
            }
        }
        out += l1;
        out += "\r\n";
    }
    return clean;
}

bool WriteLatin1Lines(const std::string& path, const std::vector<std::string>& lines, char replacement)
{
    std::string bytes;
    // With a replacement, a false result does not stop the write.
    if (!JoinLatin1Lines(lines, bytes, replacement) && !replacement) {
        errno = EILSEQ;
        return false;
    }
    return WriteFileAtomic(path, bytes);
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped. On failure
// errno is the write's, and part of the data may already be in the file.
static bool WriteAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The process umask, read without changing it (umask() would change it for other threads
// for a moment).
static mode_t CurrentUmask()
{
    // Stays in force when the status file cannot be opened or has no Umask line.
    unsigned int um = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "Umask: %o", &um) == 1)
                break;
        std::fclose(f);
    }
    return mode_t(um);
}

// Writes a temporary file beside the target and renames it over the path, so a reader opening the
// path finds the old content or the new, not a mixture. Both must share a folder because rename
// cannot cross file systems.
bool WriteFileAtomic(const std::string& path, std::string_view bytes)
{
    if (path.empty() || path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const size_t slash = path.rfind('/');
    // "/a/b.ini" gives folder "/a/" and temporary name "/a/.b.ini.XXXXXX"; a bare "b.ini" gives
    // "." and ".b.ini.XXXXXX".
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    // Dot-prefixed so listings and globs of the folder pass over it while it exists.
    std::string tmp = (slash == std::string::npos ? std::string() : folder) + "." +
                      path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;

    // mkstemp makes the file 0600; keep the mode of the file replaced, else the usual 0644.
    struct stat st;
    mode_t mode;
    if (stat(path.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else
        mode = 0644 & ~CurrentUmask();

    // The sync comes before the rename; otherwise a crash could leave the new name on data that
    // never reached the disk.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    int err = ok ? 0 : errno;
    // An earlier error is kept over one from close, since the first failure is what the caller
    // gets in errno.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmp.c_str());
        errno = err;
        return false;
    }
    // Make the rename itself durable.
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already replaced here, so a failure to open or sync the folder does not change
    // the result.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// Returns 0 or an errno value; opened tells a file that could not be opened from one that failed
// while being written. A failure after opening may leave part of the bytes appended.
int AppendBytes(const std::string& path, std::string_view bytes, bool& opened)
{
    const int fd = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    opened = fd >= 0;
    if (!opened)
        return path.empty() ? ENOENT : errno;
    int err = WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
    // A failed close can be the first report of a lost write (NFS, full disk).
    if (close(fd) != 0 && err == 0 && errno != EINTR)
        err = errno;
    return err;
}

} // namespace Sys
