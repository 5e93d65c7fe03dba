// FirmwareTable: the firmware image files of the program folder, the newest of each kind per product code, and the rule that says a head needs them.
#include "program/firmware/FirmwareFiles.h"

#include "platform/sys/Paths.h"
#include "platform/sys/Thread.h"
#include "sonarnet/LumFirmware.h"
#include "task/framework/LumStatus.h"

#include <atomic>
#include <cctype>
#include <unistd.h>

static_assert(std::tuple_size_v<FirmwareTable::Key> == size_t(CLumFirmware::kKeySize));

namespace {

constexpr int kKind2 = 2, kKind4 = 4;

// Header layout: 0 unused, 1 product code, 2-3 version high byte first, 4 kind, 5-8 unused.
constexpr size_t kProductAt = 1, kVersionAt = 2, kKindAt = 4;

bool EndsWithGbf(const std::string& name)
{
    static const char kExt[] = ".gbf";
    if (name.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - 4 + i])) != kExt[i])
            return false;
    return true;
}

int NonEmptyParts(const std::string& stem)
{
    int parts = 0;
    size_t start = 0;
    while (start <= stem.size()) {
        size_t end = stem.find('_', start);
        if (end == std::string::npos)
            end = stem.size();
        if (end > start)
            ++parts;
        start = end + 1;
    }
    return parts;
}

} // namespace

bool FirmwareTable::IsImageName(const std::string& fileName)
{
    return EndsWithGbf(fileName) && NonEmptyParts(fileName.substr(0, fileName.size() - 4)) > 2;
}

void FirmwareTable::ScanFiles(const std::string& dataFolder)
{
    Clear();
    Key key{};
    if (!CLumFirmware::LoadKey(CLumFirmware::KeyPath(), key)) {
        // The files are useless without the key the library unscrambles them with: offer none.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            Sys::Notice("Firmware updates are not offered: no firmware key file in the machine settings folder");
        return;
    }
    ScanFiles(dataFolder, key);
}

void FirmwareTable::ScanFiles(const std::string& dataFolder, const Key& key)
{
    Clear();
    for (const Sys::DirEntry& e : Sys::ListDir(dataFolder)) {
        if (e.isDir || !IsImageName(e.name))
            continue;
        // A link to a device or a FIFO is refused by the open; only regular files are read.
        ReadHeader(Sys::JoinPath(dataFolder, e.name), key);
    }
}

bool FirmwareTable::ReadHeader(const std::string& path, const Key& key)
{
    const int fd = Sys::OpenRegularFile(path);
    if (fd < 0)
        return false;
    uint8_t bytes[FirmwareHeader::kSize] = {};
    size_t n = 0;
    while (n < sizeof bytes) {
        const ssize_t got = ::read(fd, bytes + n, sizeof bytes - n);
        if (got <= 0)
            break;
        n += size_t(got);
    }
    ::close(fd);
    FirmwareHeader h;
    if (!ParseHeader(bytes, n, key, h))
        return false;
    Take(h, path);
    return true;
}

bool FirmwareTable::ParseHeader(const uint8_t* bytes, size_t n, const Key& key, FirmwareHeader& out)
{
    // Only the bytes read are unscrambled; the rest of a short header stays 0.
    uint8_t plain[FirmwareHeader::kSize] = {};
    for (size_t i = 0; i < n && i < FirmwareHeader::kSize; ++i)
        plain[i] = uint8_t(bytes[i] ^ key[i]);
    out.product = plain[kProductAt];
    out.version = uint16_t(plain[kVersionAt] << 8 | plain[kVersionAt + 1]);
    out.kind = plain[kKindAt];
    return out.kind == kKind2 || out.kind == kKind4;
}

void FirmwareTable::Take(const FirmwareHeader& h, const std::string& path)
{
    if (h.kind != kKind2 && h.kind != kKind4)
        return;
    // A product gets an entry only with a file it can take, so no head is offered an empty update.
    const FirmwareEntry* held = Find(h.product);
    if (h.version <= (held ? (h.kind == kKind2 ? held->version2 : held->version4) : 0))
        return;
    FirmwareEntry& e = m_entries[h.product];
    (h.kind == kKind2 ? e.version2 : e.version4) = h.version;
    (h.kind == kKind2 ? e.path2 : e.path4) = path;
    (h.kind == kKind2 ? e.kind2 : e.kind4) = h.kind;
}

const FirmwareEntry* FirmwareTable::Find(uint8_t product) const
{
    auto it = m_entries.find(product);
    return it == m_entries.end() ? nullptr : &it->second;
}

uint16_t FirmwareTable::Version2(uint8_t product) const
{
    const FirmwareEntry* e = Find(product);
    return e ? e->version2 : 0;
}

uint16_t FirmwareTable::Version4(uint8_t product) const
{
    const FirmwareEntry* e = Find(product);
    return e ? e->version4 : 0;
}

bool NeedsUpdate(const CLumStatus& st, const FirmwareTable& table)
{
    const FirmwareEntry* e = table.Find(st.SonarType);
    if (!e)
        return false;
    if ((st.StatusFlags | st.StatusFlags2) & CLumStatus::STATUS_BOOTLOADER)
        return true;
    return (st.BfVersion != 0 && st.BfVersion < e->version2) || (st.DaVersion != 0 && st.DaVersion < e->version4);
}
