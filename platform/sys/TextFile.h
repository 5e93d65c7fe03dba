// 8-bit text files with CR LF line ends, whole-file reads, and atomic file replacement.
#pragma once

#include "platform/sys/Utf.h"

#include <string>
#include <string_view>
#include <vector>

namespace Sys {

// Reads a whole regular file as bytes. False (out empty) when it cannot be opened or read, or is
// a folder, device, FIFO or socket.
bool ReadFileBytes(const std::string& path, std::string& out);

// Splits text into lines: LF and CR LF both end a line (a lone CR stays in the text); a last
// line without its line end counts, an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view text);

// Reads a Latin-1 file into UTF-8 lines. False when the file cannot be read.
bool ReadLatin1Lines(const std::string& path, std::vector<std::string>& lines);

// Joins UTF-8 lines as Latin-1, each ended by CR LF. Characters above U+00FF: when replacement
// is 0 the result is false and out is left empty; otherwise they become replacement and the
// result is false too, with out filled. Callers that escape such characters check IsLatin1 first.
bool JoinLatin1Lines(const std::vector<std::string>& lines, std::string& out, char replacement = 0);

// Writes UTF-8 lines to a file as Latin-1 with CR LF line ends, atomically (WriteFileAtomic).
// With replacement 0, a line with characters above U+00FF fails the write and the file is not
// touched; otherwise such characters become replacement and the result tells whether the file
// was written.
bool WriteLatin1Lines(const std::string& path, const std::vector<std::string>& lines, char replacement = 0);

// Replaces path with bytes: writes a temporary file in the same folder, flushes it to disk and
// renames it over the target. On any failure the old file stays as it was, the temporary is
// removed, errno tells why, and the result is false. A new file gets mode 0644 (less the umask);
// an existing file keeps its mode.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// Appends bytes to a file, created with mode 0644 (less the umask) when missing. The bytes go out in
// one write (O_APPEND), so texts that several threads append to one log do not interleave.
// 0 on success, else the errno of the failure; opened tells whether the file could be opened at all.
int AppendBytes(const std::string& path, std::string_view bytes, bool& opened);

} // namespace Sys
