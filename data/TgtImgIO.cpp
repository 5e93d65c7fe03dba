// Archive payloads of the sonar image (image, ping extension, acoustic zoom) and run-length packing.
#include "data/PingGain.h"
#include "data/TgtImg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/EUtil.h"
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "core/base/OruReport.h"
#include "data/DataReportCodes.h"
#include "data/ImgKernels.h"
#include "platform/sys/Archive.h"

namespace {

// Packing buffers belong to the thread, so images may be written or read on several threads at once.
std::vector<uint8_t>& PackBuf(int which)
{
    thread_local std::vector<uint8_t> bufs[2];
    return bufs[which];
}

// Writes size bytes of p, or zeros where the record has no block of that size.
void WriteBlock(CArchive& ar, const uint8_t* p, size_t have, size_t size)
{
    if (p)
        ar.Write(p, have < size ? have : size);
    static const uint8_t zeros[256] = {};
    for (size_t done = p ? have : 0; done < size;) {
        const size_t k = size - done < sizeof zeros ? size - done : sizeof zeros;
        ar.Write(zeros, k);
        done += k;
    }
}

void Skip(CArchive& ar, uint32_t n)
{
    uint8_t scratch[256];
    while (n && !ar.Failed()) {
        const uint32_t k = n < sizeof scratch ? n : uint32_t(sizeof scratch);
        ar.Read(scratch, k);
        n -= k;
    }
}

bool BlockTooBig(uint64_t a, uint64_t b, uint64_t c = 1)
{
    return a * b * c > CTgtImg::kMaxBlockBytes;
}

// True when the archive knows it holds fewer than need bytes: a damaged file then fails before
// the block is allocated, not after.
bool ShortOf(const CArchive& ar, uint64_t need)
{
    const int64_t left = ar.Remaining();
    return left >= 0 && uint64_t(left) < need;
}

// The five words an image and its acoustic zoom both begin their shape with, in archive order.
struct Extent {
    uint32_t lines = 0;
    uint32_t startBrg = 0, endBrg = 0;
    uint32_t startRng = 0, endRng = 0;
};

void WriteExtent(CArchive& ar, const Extent& x)
{
    ar.WriteU32(x.lines);
    ar.WriteU32(x.startBrg);
    ar.WriteU32(x.endBrg);
    ar.WriteU32(x.startRng);
    ar.WriteU32(x.endRng);
}

Extent ReadExtent(CArchive& ar)
{
    Extent x;
    x.lines = ar.ReadU32();
    x.startBrg = ar.ReadU32();
    x.endBrg = ar.ReadU32();
    x.startRng = ar.ReadU32();
    x.endRng = ar.ReadU32();
    return x;
}

// ---- the image record ----

// What an image record says of itself ahead of its blocks.
struct ImageHeader {
    uint32_t stored = 0; // the content flags
    uint8_t bpp = 0;
    Extent extent;
    bool rx2 = false;
    uint32_t beams = 0;
};

// The blocks of columns per image line: a column count, then each plane of the first receiver and,
// with a second receiver, each of its planes, in archive order.
struct ColumnBlock {
    unsigned flag;
    uint32_t CTgtImg::*cols;
    uint32_t CTgtImg::*size; // bytes of one plane
    void (CTgtImg::*alloc)(unsigned lines, unsigned cols);
    int planes; // planes a receiver keeps
    uint8_t* CTgtImg::*first[2];
    uint8_t* CTgtImg::*second[2];
};

const ColumnBlock kColumnBlocks[] = {
    {IMG_QI, &CTgtImg::m_nQICols, &CTgtImg::m_nQISize, &CTgtImg::AllocQI, 1, {&CTgtImg::m_pQI}, {&CTgtImg::m_pQI2}},
    {IMG_PA,
     &CTgtImg::m_nPACols,
     &CTgtImg::m_nPASize,
     &CTgtImg::AllocPA,
     2,
     {&CTgtImg::m_pPhase, &CTgtImg::m_pAmp},
     {&CTgtImg::m_pPhase2, &CTgtImg::m_pAmp2}},
};

template <class Fn> void ForEachPlane(const ColumnBlock& b, bool rx2, Fn fn)
{
    for (int i = 0; i < b.planes; ++i)
        fn(b.first[i]);
    if (rx2)
        for (int i = 0; i < b.planes; ++i)
            fn(b.second[i]);
}

// The pixel planes of the two receivers.
uint8_t* CTgtImg::*const kPixelPlanes[2] = {&CTgtImg::m_pData, &CTgtImg::m_pData2};

// Lengths of the receivers' packed pixels in PackBuf(0) and PackBuf(1).
struct PackedPixels {
    unsigned n[2] = {0, 0};
};

// Packed first: whether packing pays decides the flag word written ahead of it, so the flags come back
// without IMG_RLE when any receiver's pixels do not shrink.
unsigned PackPixels(const CTgtImg& img, unsigned flags, bool rx2, PackedPixels& packed)
{
    if (!(flags & IMG_DATA) || !(flags & IMG_RLE) || !img.m_nDataSize)
        return flags;
    const uint8_t thr = uint8_t(img.m_nRLEThresh & 0xFF);
    for (int r = 0; r < (rx2 ? 2 : 1); ++r) {
        std::vector<uint8_t>& buf = PackBuf(r);
        if (buf.size() < img.m_nDataSize)
            buf.resize(img.m_nDataSize);
        if (const uint8_t* plane = img.*kPixelPlanes[r])
            packed.n[r] = CTgtImg::Pack(plane, img.m_nDataSize, buf.data(), thr);
        if (!packed.n[r])
            return flags & ~IMG_RLE;
    }
    return flags;
}

// The targets ride in one of two forms, chosen by the content flags; the same calls write and read them.
void SerializeTargets(CArchive& ar, CTgtRec& rec, unsigned flags)
{
    if (flags & IMG_TGT)
        rec.SerializeTgt(ar);
    else if (flags & IMG_TGT_RB)
        rec.SerializeRB(ar);
}

void WriteImageHeader(CArchive& ar, const CTgtImg& img, unsigned flags)
{
    ar.WriteU32(flags);
    ar.WriteU8(img.m_nBpp);
    WriteExtent(ar, {img.m_nRngs, img.m_nStartBrg, img.m_nEndBrg, img.m_nStartRng, img.m_nEndRng});
    ar.WriteU32(uint32_t(int32_t(img.Ping()->RX2_ID)));
    ar.WriteU32(img.m_nBrgs);
}

// The ping's bearing table, then with IMG_GEOM three points a beam (near, far, direction), zeros for
// beams the image has no point for.
void WriteBeams(CArchive& ar, const CTgtImg& img, unsigned flags)
{
    if (!img.m_nBrgs)
        return;
    const CPing& ping = *img.Ping();
    for (int i = 0; i < ping.NumBeams; ++i)
        ar.WriteDouble(ping.m_pBrg[i]);
    if (!(flags & IMG_GEOM))
        return;
    for (const std::vector<CV3>* v : {&img.m_nearPts, &img.m_farPts, &img.m_beamDirs})
        for (uint32_t i = 0; i < img.m_nBrgs; ++i) {
            CV3 p = i < v->size() ? (*v)[i] : CV3();
            p.Serialize(ar);
        }
}

void WriteColumnBlock(CArchive& ar, const CTgtImg& img, const ColumnBlock& b, bool rx2)
{
    ar.WriteU32(img.*b.cols);
    const uint32_t size = img.*b.size;
    if (size)
        ForEachPlane(b, rx2, [&](uint8_t* CTgtImg::*plane) { WriteBlock(ar, img.*plane, size, size); });
}

void WritePixels(CArchive& ar, const CTgtImg& img, unsigned flags, const PackedPixels& packed, bool rx2)
{
    ar.WriteU32(img.m_nBrgs);
    const uint32_t size = img.m_nDataSize;
    if (!size)
        return;
    const int receivers = rx2 ? 2 : 1;
    if (!(flags & IMG_RLE)) {
        for (int r = 0; r < receivers; ++r)
            WriteBlock(ar, img.*kPixelPlanes[r], size, size);
        return;
    }
    for (int r = 0; r < receivers; ++r) {
        ar.WriteU32(packed.n[r]);
        ar.Write(PackBuf(r).data(), packed.n[r]);
    }
    const unsigned n = packed.n[0];
    Oru::Status(DataStatus::kCompression + uint32_t(int32_t(img.m_tgtRec.m_taskId)), 1,
                "Compression Ratio %02.0lf%% (%1.1lf of %1.1lfkB)", 100.0 * (double(size) - n) / size, n / 1024.0,
                size / 1024.0);
}

void WriteBoundaries(CArchive& ar, const CTgtImg& img)
{
    ar.WriteU32(uint32_t(img.m_bnds.GetCount()));
    for (COruPtr* n = img.m_bnds.head; n; n = n->next)
        static_cast<CBnd*>(n->data)->Serialize(ar);
}

void StoreImage(CArchive& ar, CTgtImg& img, unsigned flags)
{
    const bool rx2 = img.Ping()->RX2_ID != 0;
    PackedPixels packed;
    flags = PackPixels(img, flags, rx2, packed);
    img.m_tgtRec.Serialize(ar);
    WriteImageHeader(ar, img, flags);
    WriteBeams(ar, img, flags);
    SerializeTargets(ar, img.m_tgtRec, flags);
    for (const ColumnBlock& b : kColumnBlocks)
        if (flags & b.flag)
            WriteColumnBlock(ar, img, b, rx2);
    if (flags & IMG_DATA)
        WritePixels(ar, img, flags, packed, rx2);
    WriteBoundaries(ar, img);
}

// False when the archive failed or the header cannot be this image's.
bool ReadImageHeader(CArchive& ar, ImageHeader& h, bool pingRx2)
{
    h.stored = ar.ReadU32();
    h.bpp = ar.ReadU8();
    h.extent = ReadExtent(ar);
    const uint32_t rx2Word = ar.ReadU32();
    h.beams = ar.ReadU32();
    if (ar.Failed())
        return false;
    const uint32_t lines = h.extent.lines;
    // The second-receiver word must agree with the ping's receiver, whose blocks it sizes.
    if (h.bpp < 1 || h.bpp > 2 || lines > CTgtImg::kMaxLines || h.beams > CTgtImg::kMaxBeams ||
        BlockTooBig(h.bpp, lines, h.beams) || (rx2Word != 0) != pingRx2) {
        ar.SetError();
        return false;
    }
    h.rx2 = rx2Word != 0;
    return true;
}

void ApplyImageHeader(CTgtImg& img, const ImageHeader& h)
{
    img.m_nState = h.stored;
    img.m_nBpp = h.bpp;
    img.m_nStartBrg = h.extent.startBrg;
    img.m_nEndBrg = h.extent.endBrg;
    img.m_nStartRng = h.extent.startRng;
    img.m_nEndRng = h.extent.endRng;
    CPing& ping = *img.Ping();
    ping.StartRngL = int32_t(h.extent.startRng);
    ping.EndRngL = int32_t(h.extent.endRng);
    ping.StartRngM = float(ping.SosAtXd * 0.5 * double(h.extent.startRng) / ping.ModFreq);
    ping.EndRngM = float(ping.SosAtXd * 0.5 * double(h.extent.endRng) / ping.ModFreq);
}

void ReadBeams(CArchive& ar, CTgtImg& img, const ImageHeader& h)
{
    if (!h.beams)
        return;
    img.Alloc(h.extent.lines, h.beams);
    CPing& ping = *img.Ping();
    for (int i = 0; i < ping.NumBeams; ++i)
        ping.m_pBrg[i] = ar.ReadDouble();
    if (!(h.stored & IMG_GEOM))
        return;
    for (std::vector<CV3>* v : {&img.m_nearPts, &img.m_farPts, &img.m_beamDirs})
        for (uint32_t i = 0; i < h.beams && !ar.Failed(); ++i)
            (*v)[i].Serialize(ar);
}

// False when the archive failed or the block cannot belong to this image.
bool ReadColumnBlock(CArchive& ar, CTgtImg& img, const ColumnBlock& b, const ImageHeader& h)
{
    const uint32_t cols = ar.ReadU32();
    if (ar.Failed())
        return false;
    const uint32_t lines = h.extent.lines;
    if (cols > CTgtImg::kMaxCols || BlockTooBig(lines, cols) || ShortOf(ar, uint64_t(lines) * cols * b.planes)) {
        ar.SetError();
        return false;
    }
    (img.*b.alloc)(lines, cols);
    const uint32_t size = img.*b.size;
    if (size)
        ForEachPlane(b, h.rx2, [&](uint8_t* CTgtImg::*plane) { ar.Read(img.*plane, size); });
    return true;
}

bool ReadPackedPlane(CArchive& ar, CTgtImg& img, uint8_t* plane)
{
    const uint32_t n = ar.ReadU32();
    // Packed data never outgrows the image it describes.
    if (ar.Failed() || n > img.m_nDataSize || ShortOf(ar, n)) {
        ar.SetError();
        return false;
    }
    std::vector<uint8_t>& buf = PackBuf(0);
    if (buf.size() < n)
        buf.resize(n);
    if (ar.Read(buf.data(), n) != n)
        return false;
    img.Uncompress(plane, buf.data(), n);
    return true;
}

// False when the archive failed or the pixels cannot belong to this image.
bool ReadPixels(CArchive& ar, CTgtImg& img, const ImageHeader& h)
{
    const uint32_t beams = ar.ReadU32();
    if (ar.Failed())
        return false;
    const uint32_t lines = h.extent.lines;
    const bool packed = h.stored & IMG_RLE;
    const int receivers = h.rx2 ? 2 : 1;
    // Unpacked pixels must all be there; packed ones take at least the length word.
    const uint64_t need = packed ? 4 : uint64_t(h.bpp) * lines * beams * receivers;
    if (beams > CTgtImg::kMaxBeams || BlockTooBig(h.bpp, lines, beams) || ShortOf(ar, need)) {
        ar.SetError();
        return false;
    }
    img.Alloc(lines, beams);
    if (!img.m_nDataSize)
        return true;
    if (!packed) {
        for (int r = 0; r < receivers; ++r)
            ar.Read(img.*kPixelPlanes[r], img.m_nDataSize);
        return true;
    }
    for (int r = 0; r < receivers && !ar.Failed(); ++r)
        if (!ReadPackedPlane(ar, img, img.*kPixelPlanes[r]))
            return false;
    return true;
}

// Boundaries already in the record are read into and kept; those beyond the stored count go.
void ReadBoundaries(CArchive& ar, CTgtImg& img)
{
    const int32_t count = ar.ReadI32();
    if (ar.Failed())
        return;
    if (count > int32_t(CTgtImg::kMaxBnds)) {
        ar.SetError();
        return;
    }
    COruPtr* pos = img.m_bnds.head;
    for (int32_t i = 0; i < count && !ar.Failed(); ++i) {
        CBnd* b;
        if (pos) {
            b = static_cast<CBnd*>(pos->data);
            pos = pos->next;
        } else {
            b = new CBnd;
            img.m_bnds.AddTail(b);
        }
        b->Serialize(ar);
    }
    while (pos) {
        COruPtr* next = pos->next;
        delete static_cast<CBnd*>(pos->data);
        img.m_bnds.RemoveAt(pos);
        pos = next;
    }
}

void LoadImage(CArchive& ar, CTgtImg& img)
{
    img.m_tgtRec.Serialize(ar);
    img.m_bTexDirty = 1;
    ImageHeader h;
    if (ar.Failed() || !ReadImageHeader(ar, h, img.Ping()->RX2_ID != 0))
        return;
    ApplyImageHeader(img, h);
    ReadBeams(ar, img, h);
    SerializeTargets(ar, img.m_tgtRec, h.stored);
    if (ar.Failed())
        return;
    for (const ColumnBlock& b : kColumnBlocks)
        if ((h.stored & b.flag) && !ReadColumnBlock(ar, img, b, h))
            return;
    if ((h.stored & IMG_DATA) && !ReadPixels(ar, img, h))
        return;
    if (!ar.Failed())
        ReadBoundaries(ar, img);
}

// ---- the ping extension ----

// Two layouts. The first holds only the per-line entries: their count, their size, the entries. The
// second starts with a zero word, a version and the length of a header of sections; the entries'
// count and size ride in its first section. Each entry is two 16-bit words, stored swapped.
struct PingExShape {
    uint32_t count = 0;
    uint32_t entrySize = 4;
};

// The versions this program writes, by sonar mode.
constexpr uint32_t kPingExProfiling = 33;
constexpr uint32_t kPingExImaging = 52;

// The header's sections in archive order. A version has a section when has() says so; a reader
// takes it only where the header length leaves room, and otherwise absent() fills in what the
// older version meant.
struct PingExSection {
    uint32_t bytes;
    bool (*has)(uint32_t version);
    void (*write)(CArchive& ar, const CTgtImg& img, const PingExShape& shape);
    void (*read)(CArchive& ar, CTgtImg& img, PingExShape& shape);
    void (*absent)(CTgtImg& img);
};

const PingExSection kPingExSections[] = {
    // The entries and the gain ramp and range compression.
    {12, [](uint32_t) { return true; },
     [](CArchive& ar, const CTgtImg& img, const PingExShape& shape) {
         ar.WriteU32(shape.count);
         ar.WriteU32(shape.entrySize);
         ar.WriteU16(img.Ping()->SWGainRamp);
         ar.WriteU16(img.Ping()->RangeCompression);
     },
     [](CArchive& ar, CTgtImg& img, PingExShape& shape) {
         CPing& ping = *img.Ping();
         shape.count = ar.ReadU32();
         shape.entrySize = ar.ReadU32();
         ping.SWGainRamp = ar.ReadU16();
         ping.RangeCompression = ar.ReadU16();
         if (ping.RangeCompression)
             ping.BaseMF = int32_t(uint32_t(int64_t(ping.RangeCompression) * ping.ModFreq));
     },
     nullptr},
    // The gain mode and source level.
    {4, [](uint32_t) { return true; },
     [](CArchive& ar, const CTgtImg& img, const PingExShape&) {
         ar.WriteU16(img.Ping()->GainMode);
         ar.WriteU16(uint16_t(img.Ping()->TxSrcLevel));
     },
     [](CArchive& ar, CTgtImg& img, PingExShape&) {
         img.Ping()->GainMode = ar.ReadU16();
         img.Ping()->TxSrcLevel = int16_t(ar.ReadU16());
     },
     nullptr},
    // The gain in percent; older versions imply it from the gain mode.
    {2, [](uint32_t version) { return version >= 32; },
     [](CArchive& ar, const CTgtImg& img, const PingExShape&) { ar.WriteU16(uint16_t(img.Ping()->PercentGain)); },
     [](CArchive& ar, CTgtImg& img, PingExShape&) { img.Ping()->PercentGain = int16_t(ar.ReadU16()); },
     [](CTgtImg& img) {
         CPing& ping = *img.Ping();
         if (ping.GainMode == PingGain::kLinear)
             ping.PercentGain = int16_t(ping.SpreadGain / 5);
         else if (ping.GainMode == PingGain::kDb)
             ping.PercentGain = 0;
         else if (ping.GainMode == PingGain::kPercent)
             ping.PercentGain = 10;
     }},
    // A profiling head's roll.
    {7, [](uint32_t version) { return version == 1 || version == kPingExProfiling; },
     [](CArchive& ar, const CTgtImg& img, const PingExShape&) {
         ar.WriteU8(img.m_rollTgt1);
         ar.WriteU8(img.m_rollTgt2);
         ar.WriteFloat(img.m_roll);
         ar.WriteU8(img.m_rollFlag);
     },
     [](CArchive& ar, CTgtImg& img, PingExShape&) {
         img.m_rollTgt1 = ar.ReadU8();
         img.m_rollTgt2 = ar.ReadU8();
         img.m_roll = ar.ReadFloat();
         img.m_rollFlag = ar.ReadU8();
     },
     nullptr},
    // An imaging head's vector (x and y).
    {16, [](uint32_t version) { return version == 20 || version == kPingExImaging; },
     [](CArchive& ar, const CTgtImg& img, const PingExShape&) {
         ar.WriteDouble(img.m_pingExVec.x);
         ar.WriteDouble(img.m_pingExVec.y);
     },
     [](CArchive& ar, CTgtImg& img, PingExShape&) {
         img.m_pingExVec.x = ar.ReadDouble();
         img.m_pingExVec.y = ar.ReadDouble();
     },
     nullptr},
};

void StorePingEx(CArchive& ar, const CTgtImg& img)
{
    const uint32_t version = Oru::oruMode == OruMode::kProfiling ? kPingExProfiling : kPingExImaging;
    const PingExShape shape{img.m_nLXSize && img.m_pLX ? img.m_nRngs : 0, 4};
    uint32_t len = 0;
    for (const PingExSection& s : kPingExSections)
        if (s.has(version))
            len += s.bytes;
    ar.WriteU32(0);
    ar.WriteU32(version);
    ar.WriteU32(len);
    for (const PingExSection& s : kPingExSections)
        if (s.has(version))
            s.write(ar, img, shape);
    for (uint32_t i = 0; i < shape.count; ++i) {
        uint16_t w0 = 0, w1 = 0;
        if (size_t(i) * 4 + 4 <= img.m_nLXSize) {
            std::memcpy(&w0, img.m_pLX + size_t(i) * 4, 2);
            std::memcpy(&w1, img.m_pLX + size_t(i) * 4 + 2, 2);
        }
        ar.WriteU16(w1);
        ar.WriteU16(w0);
    }
}

// Reads either layout's header into shape; false when the archive failed or the header is refused.
bool ReadPingExHeader(CArchive& ar, CTgtImg& img, PingExShape& shape)
{
    const uint32_t w0 = ar.ReadU32();
    const uint32_t w1 = ar.ReadU32();
    if (ar.Failed())
        return false;
    if (w0 != 0) {
        shape = {w0, w1};
        return true;
    }
    const uint32_t version = w1;
    uint32_t len = ar.ReadU32();
    if (ar.Failed())
        return false;
    if (len > CTgtImg::kMaxPingExHeader) {
        ar.SetError();
        return false;
    }
    for (const PingExSection& s : kPingExSections) {
        if (s.has(version) && len >= s.bytes) {
            s.read(ar, img, shape);
            len -= s.bytes;
        } else if (s.absent) {
            s.absent(img);
        }
    }
    Skip(ar, len);
    return true;
}

void ReadLineEntries(CArchive& ar, CTgtImg& img, const PingExShape& shape)
{
    const uint32_t count = shape.count;
    if (ar.Failed() || count == 0)
        return;
    // One entry per image line: any other count cannot belong to this image.
    if (count != img.m_nRngs || shape.entrySize > CTgtImg::kMaxPingExEntry) {
        ar.SetError();
        return;
    }
    img.m_nLXSize = count * 4;
    img.m_pLX = static_cast<uint8_t*>(EUtil::Realloc(img.m_pLX, img.m_nLXSize));
    std::memset(img.m_pLX, 0, img.m_nLXSize);
    img.m_nRngs = count;
    for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
        const uint16_t second = ar.ReadU16();
        const uint16_t first = ar.ReadU16();
        std::memcpy(img.m_pLX + size_t(i) * 4, &first, 2);
        std::memcpy(img.m_pLX + size_t(i) * 4 + 2, &second, 2);
        if (shape.entrySize > 4)
            Skip(ar, shape.entrySize - 4);
    }
}

} // namespace

// The loops live with the other image kernels, built for this processor.
unsigned CTgtImg::Pack(const unsigned char* src, unsigned size, unsigned char* dst, unsigned char thr)
{
    return ImgKernels::Active().pack(src, size, dst, thr);
}

void CTgtImg::Unpack(unsigned char* dst, unsigned size, const unsigned char* src, unsigned n)
{
    ImgKernels::Active().unpack(dst, size, src, n);
}

unsigned CTgtImg::Compress(const unsigned char* src, unsigned char* dst, unsigned char thr) const
{
    return Pack(src, m_nDataSize, dst, thr);
}

void CTgtImg::Uncompress(unsigned char* dst, const unsigned char* src, unsigned n) const
{
    Unpack(dst, m_nDataSize, src, n);
}

void CTgtImg::Serialize(CArchive& ar, unsigned flags)
{
    if (ar.IsStoring())
        StoreImage(ar, *this, flags);
    else
        LoadImage(ar, *this);
}

void CTgtImg::SerializePingEx(CArchive& ar)
{
    if (ar.IsStoring()) {
        StorePingEx(ar, *this);
        return;
    }
    PingExShape shape;
    if (ReadPingExHeader(ar, *this, shape))
        ReadLineEntries(ar, *this, shape);
}

bool CTgtImg::SerializeAcousticZoom(CArchive& ar)
{
    if (!m_tgtRec.SerializeAcousticZoom(ar))
        return false;
    if (ar.IsStoring()) {
        WriteExtent(ar, {m_nAZRngs, m_nAZStartBrg, m_nAZEndBrg, m_nAZStartRng, m_nAZEndRng});
        ar.WriteU32(m_nAZBrgs);
        const size_t size = size_t(m_nBpp) * m_nAZRngs * m_nAZBrgs;
        WriteBlock(ar, m_pAZ, m_pAZ ? m_nAZSize : 0, size);
        return true;
    }
    const Extent x = ReadExtent(ar);
    const uint32_t brgs = ar.ReadU32();
    if (ar.Failed())
        return false;
    if (x.lines > kMaxLines || brgs > kMaxBeams || BlockTooBig(m_nBpp, x.lines, brgs)) {
        ar.SetError();
        return false;
    }
    m_nAZRngs = x.lines;
    m_nAZStartBrg = x.startBrg;
    m_nAZEndBrg = x.endBrg;
    m_nAZStartRng = x.startRng;
    m_nAZEndRng = x.endRng;
    m_nAZBrgs = brgs;
    if (brgs) {
        AllocAZ(x.lines, brgs);
        if (m_nAZSize)
            ar.Read(m_pAZ, m_nAZSize);
    }
    return true;
}
