// The ".buf" volume file: count, two range values and the image records, read whole or not at all.
#include "task/framework/BufFile.h"

#include <cctype>
#include <vector>

#include "data/TgtImg.h"
#include "platform/sys/Archive.h"
#include "platform/sys/Paths.h"

namespace BufFile {

namespace {

constexpr unsigned kFlagsUnpacked = IMG_GEOM | IMG_DATA;
constexpr unsigned kFlagsPacked = IMG_GEOM | IMG_DATA | IMG_RLE;

// The fewest bytes any record can take: an empty image stored with no optional part. A count
// that would need more than the bytes left is damage, found before a single image is made.
uint64_t MinRecordBytes()
{
    static const uint64_t bytes = [] {
        CTgtImg empty;
        std::vector<uint8_t> out;
        CArchive ar(out, CArchive::store);
        empty.Serialize(ar, 0);
        ar.Close();
        return uint64_t(out.size());
    }();
    return bytes;
}

} // namespace

unsigned RecordFlags(int compress)
{
    return compress ? kFlagsPacked : kFlagsUnpacked;
}

ReadResult Read(CArchive& ar, Contents& out)
{
    const int32_t count = ar.ReadI32();
    const double first = ar.ReadDouble();
    const double second = ar.ReadDouble();
    if (ar.Failed() || count < 0)
        return ReadResult::Damaged;
    const int64_t left = ar.Remaining();
    if (left >= 0 && uint64_t(count) > uint64_t(left) / MinRecordBytes())
        return ReadResult::Damaged;

    Contents fresh;
    fresh.first = first;
    fresh.second = second;
    // Grown record by record, so a count larger than the records present costs nothing.
    for (int32_t i = 0; i < count; ++i) {
        auto img = std::make_unique<CTgtImg>();
        img->Serialize(ar, 0);
        if (ar.Failed())
            return ReadResult::Damaged;
        fresh.imgs.push_back(std::move(img));
    }
    out = std::move(fresh);
    return ReadResult::Ok;
}

ReadResult Read(const std::string& path, Contents& out)
{
    CArchive ar(path, CArchive::load);
    if (!ar.IsOpen())
        return ReadResult::CannotOpen;
    return Read(ar, out);
}

void Write(CArchive& ar, double first, double second, CTgtImg* const* imgs, uint32_t n, int compress)
{
    // The count is written signed; a buffer never holds anywhere near 2^31 images.
    ar.WriteI32(int32_t(n > uint32_t(INT32_MAX) ? INT32_MAX : n));
    ar.WriteDouble(first);
    ar.WriteDouble(second);
    const unsigned flags = RecordFlags(compress);
    CTgtImg empty;
    for (uint32_t i = 0; i < n && i < uint32_t(INT32_MAX); ++i) {
        CTgtImg* img = imgs[i] ? imgs[i] : &empty;
        img->m_nRLEThresh = compress;
        img->Serialize(ar, flags);
    }
}

WriteResult Write(const std::string& path, double first, double second, CTgtImg* const* imgs, uint32_t n, int compress)
{
    if (!CanWriteTo(path))
        return WriteResult::CannotOpen;
    CArchive ar(path, CArchive::store);
    if (!ar.IsOpen())
        return WriteResult::CannotOpen;
    Write(ar, first, second, imgs, n, compress);
    return ar.Close() ? WriteResult::Ok : WriteResult::Failed;
}

bool CanWriteTo(const std::string& path)
{
    return !path.empty() && (!Sys::Exists(path) || Sys::IsRegularFile(path));
}

std::string FolderUnderData(const std::string& setting, const std::string& fallback)
{
    const bool driveLetter =
        setting.size() >= 2 && std::isalpha(static_cast<unsigned char>(setting[0])) && setting[1] == ':';
    if (setting.empty() || driveLetter)
        return Sys::WithSlash(Sys::JoinPath(Sys::DataDir(), fallback));
    const std::string native = Sys::NativePath(setting);
    if (native.front() == '/')
        return Sys::WithSlash(native);
    return Sys::WithSlash(Sys::JoinPath(Sys::DataDir(), native));
}

} // namespace BufFile
