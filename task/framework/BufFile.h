// BufFile: the one reader and writer of ".buf" volume files: a 32-bit record count, two range
// values, then that many image records (CTgtImg::Serialize). Window-free: the fuzz target builds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CArchive;
class CTgtImg;

namespace BufFile {

using ImgList = std::vector<std::unique_ptr<CTgtImg>>;

// What a file holds. The meaning of the two range values is the writer's: the volume buffer
// stores its end and start angles, the waterfall its own pair.
struct Contents {
    double first = 0.0;
    double second = 0.0;
    ImgList imgs; // fresh images (plain new), in file order
};

enum class ReadResult {
    Ok,         // header and every record read
    CannotOpen, // missing, unreadable, or not a regular file
    Damaged,    // count out of bounds, file cut short or a record malformed
};

// Reads a whole file. The count is checked against the bytes left before anything is sized, and
// images are made only as their records arrive, so no allocation exceeds the record caps of
// CTgtImg. out is assigned only on Ok; on any failure it is left exactly as it was.
ReadResult Read(const std::string& path, Contents& out);
ReadResult Read(CArchive& ar, Contents& out);

enum class WriteResult {
    Ok,
    CannotOpen, // the file could not be created (or the path names a device or special file)
    Failed,     // opened, but a write failed (disk full, I/O error)
};

// Writes the header and the images in order. Each image's packing threshold is set to compress
// first; a non-zero compress stores its samples run-length packed (flags 76), zero unpacked (68).
// A null image is written as an empty record, so the count always matches.
WriteResult Write(const std::string& path, double first, double second, CTgtImg* const* imgs, uint32_t n, int compress);
void Write(CArchive& ar, double first, double second, CTgtImg* const* imgs, uint32_t n, int compress);

// The record flags the writer passes for a compress threshold.
unsigned RecordFlags(int compress);

// True when path may be created or replaced as a file: it does not exist yet, or is a regular
// file. Devices, FIFOs, sockets and folders are refused (opening a FIFO to write would block).
bool CanWriteTo(const std::string& path);

// A snapshot or volume folder from a setting, with '/' separators and a trailing '/': an empty
// setting or one that starts with a drive letter ("D:\data") becomes fallback (e.g. "Volumes")
// under the data folder; a relative one is taken under the data folder; an absolute one stays.
std::string FolderUnderData(const std::string& setting, const std::string& fallback);

} // namespace BufFile
