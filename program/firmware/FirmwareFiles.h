// FirmwareTable: the firmware image files of the program folder, the newest of each kind per product code, and the rule that says a head needs them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class CLumStatus;

// What the first nine bytes of an image file say once unscrambled.
struct FirmwareHeader {
    static constexpr size_t kSize = 9;

    uint8_t product = 0;  // the sonar type byte of the heads the file is for
    uint16_t version = 0; // high byte first in the file
    uint8_t kind = 0;     // 2 or 4; a head takes one file of each
};

// The newest file of each kind for one product code; version 0 and an empty path when there is none.
struct FirmwareEntry {
    uint16_t version2 = 0;
    std::string path2;
    int kind2 = 0;
    uint16_t version4 = 0;
    std::string path4;
    int kind4 = 0;
};

// One table per program, built on the main thread when a popup is made and read there by the status
// window: it takes no lock of its own.
class FirmwareTable {
public:
    // Same size as the library's key (CLumFirmware::Key).
    using Key = std::array<uint8_t, 80>;

    // Rebuilds the table from dataFolder (the program folder's "Data/") with the library's key file.
    // Without a usable key the table stays empty and the console hears it once per program.
    void ScanFiles(const std::string& dataFolder);
    // The same with a key given by the caller.
    void ScanFiles(const std::string& dataFolder, const Key& key);
    // Reads the header of path and takes the file when it is the newest of its kind. False when the
    // file cannot be opened or its header names no kind this table keeps.
    bool ReadHeader(const std::string& path, const Key& key);
    // Unscrambles up to nine bytes; missing bytes count as 0. False for a kind other than 2 or 4.
    static bool ParseHeader(const uint8_t* bytes, size_t n, const Key& key, FirmwareHeader& out);
    // A file name (no folder) the scan looks at: ".gbf" in any case, and a stem of more than two
    // non-empty "_"-separated parts.
    static bool IsImageName(const std::string& fileName);

    // The file becomes its product's file of that kind when it is newer than the one held; among
    // equal versions the first kept stays, and version 0 is never taken.
    void Take(const FirmwareHeader& h, const std::string& path);
    void Clear() { m_entries.clear(); }

    bool HasEntry(uint8_t product) const { return m_entries.count(product) != 0; }
    // Null when the product has no entry.
    const FirmwareEntry* Find(uint8_t product) const;
    uint16_t Version2(uint8_t product) const;
    uint16_t Version4(uint8_t product) const;
    size_t Size() const { return m_entries.size(); }

private:
    std::map<uint8_t, FirmwareEntry> m_entries;
};

// A head needs an update when its product has an entry and it has fallen back to its bootloader (bit 1 of
// either status word), or a version it reports (non-zero) is older than the entry's file of that kind.
bool NeedsUpdate(const CLumStatus& st, const FirmwareTable& table);
