// Tests of the image payloads and run-length packing: packing table, flag combinations, ping extension, acoustic zoom, damaged records.
#include "core/base/Oru.h"
#include "core/base/OruMode.h"
#include "data/ImgKernels.h"
#include "data/TgtImg.h"
#include "platform/sys/Archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include <memory>
#include <random>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pack(const Bytes& src, uint8_t thr)
{
    Bytes out(src.size());
    const unsigned n = CTgtImg::Pack(src.data(), unsigned(src.size()), out.data(), thr);
    out.resize(n);
    return out;
}

Bytes Unpack(const Bytes& packed, size_t size)
{
    Bytes out(size, 0xEE);
    CTgtImg::Unpack(out.data(), unsigned(size), packed.data(), unsigned(packed.size()));
    return out;
}

Bytes ZeroRun(size_t zeros, std::initializer_list<uint8_t> tail)
{
    Bytes b(zeros, 0);
    b.insert(b.end(), tail);
    return b;
}

Bytes Thresholded(Bytes b, uint8_t thr)
{
    for (uint8_t& v : b)
        if (v < thr)
            v = 0;
    return b;
}

Bytes StoreImg(CTgtImg& img, unsigned flags)
{
    Bytes b;
    CArchive ar(b, CArchive::store);
    img.Serialize(ar, flags);
    return b;
}

bool LoadImg(CTgtImg& img, const Bytes& b)
{
    CArchive ar(b.data(), b.size());
    img.Serialize(ar, 0);
    return !ar.Failed();
}

uint32_t StoredFlags(const Bytes& b)
{
    uint32_t f;
    std::memcpy(&f, &b[105], 4);
    return f;
}

// An image with every block filled with sonar-like bytes (zeros between echoes).
void Fill(CTgtImg& img, bool rx2, unsigned seed)
{
    std::mt19937 rng(seed);
    img.Ping()->RX2_ID = rx2 ? 2 : 0;
    img.Ping()->SetNumBeams(8);
    for (int i = 0; i < 8; ++i)
        img.Ping()->m_pBrg[i] = -0.4 + 0.1 * i;
    img.Alloc(12, 8);
    img.AllocQI(12, 16);
    img.AllocPA(12, 6);
    auto fill = [&](uint8_t* p, uint32_t n) {
        if (!p)
            return;
        for (uint32_t i = 0; i < n; ++i)
            p[i] = rng() % 3 ? 0 : uint8_t(20 + rng() % 236);
    };
    fill(img.m_pData, img.m_nDataSize);
    fill(img.m_pData2, img.m_nDataSize);
    fill(img.m_pQI, img.m_nQISize);
    fill(img.m_pQI2, img.m_nQISize);
    fill(img.m_pPhase, img.m_nPASize);
    fill(img.m_pAmp, img.m_nPASize);
    fill(img.m_pPhase2, img.m_nPASize);
    fill(img.m_pAmp2, img.m_nPASize);
    for (unsigned i = 0; i < 8; ++i) {
        img.m_nearPts[i] = CV3(i, 0, 1);
        img.m_farPts[i] = CV3(i, 10, 1);
        img.m_beamDirs[i] = CV3(0, 1, 0);
    }
    img.m_nStartRng = 2;
    img.m_nEndRng = 12;
    img.m_nEndBrg = 8;
    for (int k = 0; k < 2; ++k) {
        CTgt* t = new CTgt;
        t->m_nRng = 1000 * (k + 1);
        t->m_pos = CV3(k, k, k);
        img.m_tgtRec.AddTail(t);
    }
    CBnd* b = new CBnd;
    b->m_name = "Edge";
    b->SetNRngs(3);
    b->m_pRngs[2].m_near = 4.0;
    img.m_bnds.AddTail(b);
}

bool Same(const uint8_t* a, const uint8_t* b, size_t n)
{
    return a && b && std::memcmp(a, b, n) == 0;
}

} // namespace

TEST(Pack, Table)
{
    struct Case {
        const char* what;
        Bytes src;
        uint8_t thr;
        Bytes packedStart;
    };
    const Case cases[] = {
        {"worked example", {0, 0, 0, 0, 9, 12, 3, 0, 0, 200, 0, 0}, 8, {0, 4, 9, 12, 0, 3, 200, 0, 2, 2, 2}},
        {"run of 256", ZeroRun(256, {9, 9, 9}), 8, {0, 255, 1, 9, 9, 9, 2, 2}},
        {"run of 300", ZeroRun(300, {9}), 8, {0, 255, 0, 45, 9, 2, 2}},
        {"single low byte", {9, 3, 9, 0, 0, 0, 0, 0}, 8, {9, 1, 9, 0, 5, 2, 2}},
        // The run before a 255 pixel is split so the reader cannot swallow the pixel.
        {"run of 255 then 255", ZeroRun(255, {255, 9}), 8, {0, 254, 1, 255, 9, 2, 2}},
        {"run of 510 then 255", ZeroRun(510, {255}), 8, {0, 255, 0, 254, 1, 255, 2, 2}},
    };
    for (const Case& c : cases) {
        const Bytes packed = Pack(c.src, c.thr);
        EXPECT_EQ(packed, c.packedStart) << c.what;
        EXPECT_LE(packed.size(), c.src.size()) << c.what;
        EXPECT_EQ(Unpack(packed, c.src.size()), Thresholded(c.src, c.thr)) << c.what;
    }
}

TEST(Pack, RefusesWhatItCannotStoreFaithfully)
{
    EXPECT_EQ(Pack({0, 0, 0, 0}, 1).size(), 0u); // threshold below 2
    EXPECT_EQ(Pack({5, 0, 0, 0}, 0).size(), 0u);
    EXPECT_EQ(Pack({0}, 8).size(), 0u);             // no room for the end mark
    EXPECT_EQ(Pack({9, 9, 9, 9, 9}, 8).size(), 0u); // does not shrink
    EXPECT_EQ(Pack({9, 9, 0, 0, 0}, 8).size(), 0u); // 9 9 0 3 and the end mark need 6
    EXPECT_EQ(Pack({9, 9, 0, 0, 0, 0}, 8), (Bytes{9, 9, 0, 4, 2, 2}));
}

TEST(Pack, UnpackNeverWritesOrReadsPastItsLimits)
{
    // A run longer than the image stops at the image's end; a trailing 0 is a pixel.
    Bytes out(5, 0xEE);
    const Bytes packed = {0, 200};
    CTgtImg::Unpack(out.data(), 3, packed.data(), 2);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0xEE, 0xEE}));
    EXPECT_EQ(Unpack({9, 0}, 2), (Bytes{9, 0}));
    // Data that end early leave the rest of the image cleared, never stale.
    Bytes image(6, 0xEE);
    const Bytes shortData = {9, 9};
    CTgtImg::Unpack(image.data(), 5, shortData.data(), 2);
    EXPECT_EQ(image, (Bytes{9, 9, 0, 0, 0, 0xEE}));
}

TEST(ImgPayload, ThresholdsThatCannotPackRoundTripExactly)
{
    for (int thr : {0, 1, 8}) {
        CTgtImg w;
        w.Alloc(4, 64);
        std::mt19937 rng(thr);
        for (uint32_t i = 0; i < w.m_nDataSize; ++i)
            w.m_pData[i] = uint8_t(rng());
        if (thr == 8)
            for (uint32_t i = 0; i < w.m_nDataSize; ++i)
                w.m_pData[i] |= 0x80; // incompressible
        w.m_nRLEThresh = thr;
        const Bytes b = StoreImg(w, IMG_DATA | IMG_RLE);
        EXPECT_EQ(StoredFlags(b), IMG_DATA) << thr;
        CTgtImg r;
        ASSERT_TRUE(LoadImg(r, b)) << thr;
        ASSERT_EQ(r.m_nDataSize, w.m_nDataSize);
        EXPECT_TRUE(Same(r.m_pData, w.m_pData, w.m_nDataSize)) << thr;
    }
}

TEST(ImgPayload, SmallestRecord)
{
    CTgtImg w;
    const Bytes b = StoreImg(w, 0);
    EXPECT_EQ(b.size(), 142u);
    CTgtImg r;
    EXPECT_TRUE(LoadImg(r, b));
    // Flag 8 without flag 4 stores no image block.
    EXPECT_EQ(StoreImg(w, IMG_RLE).size(), 142u);
}

TEST(ImgPayload, RoundTripOverContentFlags)
{
    const unsigned flagSets[] = {IMG_QI, IMG_PA, IMG_DATA, IMG_DATA | IMG_RLE, IMG_TGT_RB, IMG_TGT, IMG_GEOM};
    for (bool rx2 : {false, true})
        for (unsigned flags : flagSets) {
            SCOPED_TRACE(::testing::Message() << "flags " << flags << " rx2 " << rx2);
            CTgtImg w;
            Fill(w, rx2, flags);
            w.m_nRLEThresh = 8;
            const Bytes b = StoreImg(w, flags);
            EXPECT_EQ(StoredFlags(b), flags);
            CTgtImg r;
            r.m_bnds.AddTail(new CBnd); // surplus boundaries of the reader go
            r.m_bnds.AddTail(new CBnd);
            ASSERT_TRUE(LoadImg(r, b));
            EXPECT_EQ(r.m_nState, flags);
            EXPECT_EQ(r.m_nStartRng, 2u);
            EXPECT_EQ(r.Ping()->EndRngL, 12);
            EXPECT_FLOAT_EQ(r.Ping()->EndRngM, float(1500.0 * 0.5 * 12 / 40000));
            EXPECT_EQ(r.Ping()->m_pBrg[7], w.Ping()->m_pBrg[7]);
            ASSERT_EQ(r.m_bnds.GetCount(), 1);
            EXPECT_EQ(r.m_bnds.GetHead()->m_pRngs[2].m_near, 4.0);
            if (flags & IMG_QI) {
                EXPECT_TRUE(Same(r.m_pQI, w.m_pQI, w.m_nQISize));
                if (rx2) {
                    EXPECT_TRUE(Same(r.m_pQI2, w.m_pQI2, w.m_nQISize));
                }
            }
            if (flags & IMG_PA) {
                EXPECT_TRUE(Same(r.m_pPhase, w.m_pPhase, w.m_nPASize));
                EXPECT_TRUE(Same(r.m_pAmp, w.m_pAmp, w.m_nPASize));
                if (rx2) {
                    EXPECT_TRUE(Same(r.m_pAmp2, w.m_pAmp2, w.m_nPASize));
                }
            }
            if (flags & IMG_DATA) {
                EXPECT_TRUE(Same(r.m_pData, w.m_pData, w.m_nDataSize));
                if (rx2) {
                    EXPECT_TRUE(Same(r.m_pData2, w.m_pData2, w.m_nDataSize));
                }
            }
            if (flags & (IMG_TGT | IMG_TGT_RB)) {
                ASSERT_EQ(r.m_tgtRec.GetCount(), 2);
                EXPECT_EQ(r.m_tgtRec.GetTail()->m_nRng, 2000);
                EXPECT_EQ(r.m_tgtRec.GetTail()->m_pos.x, flags & IMG_TGT ? 1.0 : 0.0);
            } else {
                EXPECT_EQ(r.m_tgtRec.GetCount(), 0);
            }
            if (flags & IMG_GEOM) {
                EXPECT_EQ(r.m_farPts[5], w.m_farPts[5]);
            }
        }
}

TEST(ImgPayload, DamagedHeadersFailWithoutHugeAllocations)
{
    CTgtImg w;
    Fill(w, false, 1);
    const Bytes good = StoreImg(w, IMG_DATA | IMG_QI);
    // Offsets after the 105-byte record header: flags 0, bpp 4, lines 5, ..., rx2 25, beams 29.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
    };
    const Case cases[] = {
        {"bytes per pixel 3", 105 + 4, 3, 1},
        {"lines beyond cap", 105 + 5, 0x7FFFFFFF, 4},
        {"beams beyond cap", 105 + 29, 0x00FFFFFF, 4},
        {"second receiver the ping lacks", 105 + 25, 1, 4},
        {"columns beyond cap", 105 + 33 + 8 * 8, 0xFFFFFFF0, 4},
    };
    for (const Case& c : cases) {
        Bytes b = good;
        std::memcpy(&b[c.at], &c.value, size_t(c.width));
        CTgtImg r;
        EXPECT_FALSE(LoadImg(r, b)) << c.what;
        EXPECT_LE(uint64_t(r.m_nQISize) + r.m_nDataSize, CTgtImg::kMaxBlockBytes) << c.what;
    }
    {
        // Within the caps but beyond what the record still holds: refused before allocating.
        Bytes b = good;
        const uint32_t cols = 200000;
        std::memcpy(&b[105 + 33 + 8 * 8], &cols, 4);
        CTgtImg r;
        EXPECT_FALSE(LoadImg(r, b));
        EXPECT_EQ(r.m_nQISize, 0u);
    }
    // A packed length larger than the image is refused; a cut record fails.
    CTgtImg p;
    p.Alloc(4, 64);
    p.m_pData[3] = 50;
    Bytes packed = StoreImg(p, IMG_DATA | IMG_RLE);
    ASSERT_EQ(StoredFlags(packed), IMG_DATA | IMG_RLE);
    const size_t nAt = 105 + 33 + 256 * 8 + 4; // after the default ping's 256 bearings
    const uint32_t huge = 100000;
    std::memcpy(&packed[nAt], &huge, 4);
    CTgtImg r;
    EXPECT_FALSE(LoadImg(r, packed));
    Bytes cut(good.begin(), good.end() - 7);
    EXPECT_FALSE(LoadImg(r, cut));
}

TEST(PingEx, WrittenVersionsReadBack)
{
    for (OruMode m : {OruMode::kProfiling, OruMode::kImaging}) {
        Oru::oruMode = m;
        const bool profiling = m == OruMode::kProfiling;
        CTgtImg w;
        w.Alloc(3, 4);
        w.AllocLX(3, 4);
        const uint16_t words[6] = {10, 11, 20, 21, 30, 31};
        std::memcpy(w.m_pLX, words, 12);
        w.m_roll = 1.5f;
        w.m_rollTgt1 = 2;
        w.m_pingExVec = CV3(4, 5, 6);
        w.Ping()->RangeCompression = 2;
        w.Ping()->PercentGain = 33;
        Bytes b;
        {
            CArchive ar(b, CArchive::store);
            w.SerializePingEx(ar);
        }
        EXPECT_EQ(b.size(), (profiling ? 12u + 25 : 12u + 34) + 12);
        CTgtImg r;
        r.Alloc(3, 4);
        CArchive ar(b.data(), b.size());
        r.SerializePingEx(ar);
        EXPECT_FALSE(ar.Failed());
        ASSERT_EQ(r.m_nLXSize, 12u);
        EXPECT_EQ(std::memcmp(r.m_pLX, words, 12), 0);
        EXPECT_EQ(r.Ping()->PercentGain, 33);
        EXPECT_EQ(r.Ping()->BaseMF, 80000);
        EXPECT_EQ(r.m_roll, profiling ? 1.5f : 0.0f);
        EXPECT_EQ(r.m_pingExVec.y, profiling ? 0.0 : 5.0);
        EXPECT_EQ(r.m_pingExVec.z, 0.0);
    }
    Oru::oruMode = OruMode::kImaging;
}

TEST(PingEx, OlderVersionsAndDamage)
{
    // Hand-made headers of versions 1, 20 and 32 with one entry each.
    auto make = [](uint32_t version, uint32_t len, uint16_t gainMode, bool pg, bool roll, bool vec) {
        Bytes b;
        CArchive ar(b, CArchive::store);
        ar.WriteU32(0);
        ar.WriteU32(version);
        ar.WriteU32(len);
        ar.WriteU32(1);
        ar.WriteU32(6);
        ar.WriteU16(0);
        ar.WriteU16(0);
        ar.WriteU16(gainMode);
        ar.WriteU16(0);
        if (pg)
            ar.WriteU16(44);
        if (roll) {
            ar.WriteU8(1);
            ar.WriteU8(2);
            ar.WriteFloat(0.5f);
            ar.WriteU8(1);
        }
        if (vec) {
            ar.WriteDouble(7.0);
            ar.WriteDouble(8.0);
        }
        ar.WriteU16(0xBBBB);
        ar.WriteU16(0xAAAA);
        ar.WriteU16(0xCCCC); // entry of 6 bytes
        ar.WriteU8(0x77);
        return b;
    };
    struct Case {
        uint32_t version;
        Bytes bytes;
        int16_t percent;
        float roll;
        double vecX;
    };
    const Case cases[] = {
        {1, make(1, 23, 2, false, true, false), 10, 0.5f, 0.0},
        {20, make(20, 32, 1, false, false, true), 0, 0.0f, 7.0},
        {32, make(32, 18, 0, true, false, false), 44, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        CTgtImg r;
        r.Alloc(1, 4);
        r.Ping()->PercentGain = -5;
        CArchive ar(c.bytes.data(), c.bytes.size());
        r.SerializePingEx(ar);
        EXPECT_FALSE(ar.Failed()) << c.version;
        EXPECT_EQ(r.Ping()->PercentGain, c.percent) << c.version;
        EXPECT_EQ(r.m_roll, c.roll) << c.version;
        EXPECT_EQ(r.m_pingExVec.x, c.vecX) << c.version;
        uint16_t first;
        std::memcpy(&first, r.m_pLX, 2);
        EXPECT_EQ(first, 0xAAAA) << c.version;
        EXPECT_EQ(ar.ReadU8(), 0x77) << c.version;
    }
    // The old layout: only entries.
    {
        Bytes b;
        CArchive w(b, CArchive::store);
        w.WriteU32(2);
        w.WriteU32(4);
        w.WriteU16(1);
        w.WriteU16(2);
        w.WriteU16(3);
        w.WriteU16(4);
        CTgtImg r;
        r.Alloc(2, 4);
        CArchive ar(b.data(), b.size());
        r.SerializePingEx(ar);
        EXPECT_FALSE(ar.Failed());
        EXPECT_EQ(r.m_nLXSize, 8u);
    }
    // A count that is not the image's line count, and a header that claims too much, fail.
    for (const Bytes& b : {make(32, 18, 0, true, false, false), make(32, 0xFFFFFF, 0, true, false, false)}) {
        CTgtImg r;
        r.Alloc(500, 4);
        CArchive ar(b.data(), b.size());
        r.SerializePingEx(ar);
        EXPECT_TRUE(ar.Failed());
        EXPECT_EQ(r.m_pLX, nullptr);
    }
    // A header shorter than 12 bytes has no entries.
    {
        Bytes b;
        CArchive w(b, CArchive::store);
        w.WriteU32(0);
        w.WriteU32(52);
        w.WriteU32(4);
        w.WriteU16(1);
        w.WriteU16(0);
        CTgtImg r;
        r.Alloc(1, 1);
        CArchive ar(b.data(), b.size());
        r.SerializePingEx(ar);
        EXPECT_FALSE(ar.Failed());
        EXPECT_EQ(r.m_pLX, nullptr);
    }
}

TEST(AcousticZoomPayload, InactiveAndActive)
{
    CTgtImg w;
    Bytes off;
    {
        CArchive ar(off, CArchive::store);
        EXPECT_FALSE(w.SerializeAcousticZoom(ar));
    }
    EXPECT_EQ(off.size(), 11u);
    w.Ping()->AcousticZoom.Active = true;
    w.m_nBpp = 2;
    w.AllocAZ(3, 4);
    w.m_pAZ[23] = 0x42;
    w.m_nAZEndBrg = 3;
    Bytes on;
    {
        CArchive ar(on, CArchive::store);
        EXPECT_TRUE(w.SerializeAcousticZoom(ar));
    }
    EXPECT_EQ(on.size(), 39u + 24 + 24);
    CTgtImg r;
    r.m_nBpp = 2;
    {
        CArchive ar(on.data(), on.size());
        EXPECT_TRUE(r.SerializeAcousticZoom(ar));
        EXPECT_FALSE(ar.Failed());
    }
    EXPECT_EQ(r.m_nAZSize, 24u);
    EXPECT_EQ(r.m_pAZ[23], 0x42);
    EXPECT_EQ(r.m_nAZEndBrg, 3u);
    // A zoom image larger than any head sends is refused.
    Bytes bad = on;
    const uint32_t huge = 0x40000000;
    std::memcpy(&bad[39], &huge, 4);
    CTgtImg h;
    CArchive ar(bad.data(), bad.size());
    EXPECT_FALSE(h.SerializeAcousticZoom(ar));
    EXPECT_TRUE(ar.Failed());
    EXPECT_EQ(h.m_pAZ, nullptr);
}

TEST(ImgPayload, RecordsOfOnePingThroughARealFile)
{
    char path[] = "/tmp/lumaro_img_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    CTgtImg w;
    Fill(w, false, 5);
    w.m_nRLEThresh = 3;
    w.AllocLX(w.m_nRngs, 4);
    w.m_pLX[4] = 9;
    w.Ping()->AcousticZoom.Active = true;
    w.AllocAZ(2, 3);
    w.m_pAZ[5] = 0x33;
    {
        // The order a log file holds them in: image, ping extension, acoustic zoom.
        CArchive ar(std::string(path), CArchive::store);
        ASSERT_TRUE(ar.IsOpen());
        w.Serialize(ar, IMG_DATA | IMG_RLE);
        w.SerializePingEx(ar);
        w.SerializeAcousticZoom(ar);
        ar.WriteU16(0xDEDE);
        EXPECT_TRUE(ar.Close());
    }
    CTgtImg* r = CTgtImg::GetImg();
    {
        CArchive ar(std::string(path), CArchive::load);
        r->Serialize(ar, 0);
        r->SerializePingEx(ar);
        EXPECT_TRUE(r->SerializeAcousticZoom(ar));
        EXPECT_EQ(ar.ReadU16(), 0xDEDE);
        EXPECT_FALSE(ar.Failed());
    }
    unlink(path);
    EXPECT_EQ(r->m_nState, IMG_DATA | IMG_RLE);
    EXPECT_TRUE(Same(r->m_pData, w.m_pData, w.m_nDataSize));
    ASSERT_EQ(r->m_nLXSize, w.m_nLXSize);
    EXPECT_EQ(r->m_pLX[4], 9);
    EXPECT_EQ(r->m_pAZ[5], 0x33);
    CTgtImg::DelImg(r);
    CTgtImg::CleanupStatic();
}

namespace {

// Packs as the format describes it, byte by byte; empty where the packer refuses (fewer than 2
// bytes, a threshold below 2, or output that does not leave room for the end mark).
Bytes PackByByte(const Bytes& src, uint8_t thr)
{
    if (src.size() < 2 || thr < 2)
        return {};
    Bytes out;
    unsigned run = 0;
    auto flush = [&](bool before255) {
        while (run > 0) {
            if (run == 1) {
                out.push_back(1);
                run = 0;
                break;
            }
            unsigned c = std::min(run, 255u);
            if (c == 255 && run == 255 && before255)
                c = 254;
            out.push_back(0);
            out.push_back(uint8_t(c));
            run -= c;
        }
    };
    for (uint8_t b : src) {
        if (b < thr) {
            ++run;
            continue;
        }
        flush(b == 255);
        out.push_back(b);
    }
    flush(false);
    if (out.size() > src.size() - 2)
        return {};
    out.push_back(2);
    out.push_back(2);
    return out;
}

// Unpacks into exactly size bytes; pixels the data do not reach are cleared.
Bytes UnpackByByte(const Bytes& src, size_t size)
{
    Bytes out(size, 0);
    size_t i = 0, o = 0;
    while (i < src.size() && o < size) {
        const uint8_t b = src[i++];
        if (b == 0 && i < src.size()) {
            size_t c = src[i++];
            if (c == 255 && i < src.size() && src[i] == 255)
                ++i;
            for (; c && o < size; --c)
                out[o++] = 0;
        } else {
            out[o++] = b == 1 ? 0 : b;
        }
    }
    return out;
}

} // namespace

TEST(Pack, SpansOfEveryLengthMatchTheByteRule)
{
    // Long and short spans on both sides of the threshold, 255 pixels after runs, sizes that end
    // inside and at the edge of a 16-byte block.
    std::mt19937 rng(42);
    for (int round = 0; round < 400; ++round) {
        Bytes src;
        const size_t size = 2 + rng() % 1500;
        while (src.size() < size) {
            const bool low = rng() % 2;
            const size_t span = rng() % 4 == 0 ? rng() % 600 : rng() % 20;
            for (size_t k = 0; k < span && src.size() < size; ++k)
                src.push_back(low ? uint8_t(rng() % 8) : rng() % 5 == 0 ? 255 : uint8_t(8 + rng() % 248));
        }
        const Bytes want = PackByByte(src, 8);
        const Bytes packed = Pack(src, 8);
        ASSERT_EQ(packed, want) << "round " << round;
        if (!packed.empty()) {
            ASSERT_EQ(Unpack(packed, src.size()), Thresholded(src, 8)) << "round " << round;
        }
    }
}

TEST(Pack, UnpackOfAnyBytesMatchesTheByteRule)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        Bytes packed(rng() % 300);
        for (uint8_t& b : packed) {
            const unsigned r = rng() % 8;
            b = r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 255 : uint8_t(rng());
        }
        const size_t size = rng() % 2000;
        Bytes out(size, 0xEE);
        CTgtImg::Unpack(out.data(), unsigned(size), packed.data(), unsigned(packed.size()));
        ASSERT_EQ(out, UnpackByByte(packed, size)) << "round " << round;
    }
}

namespace {

std::vector<const ImgKernels::Table*> AllBuilds()
{
    const ImgKernels::Table* t[4];
    const int n = ImgKernels::Builds(t, 4);
    return std::vector<const ImgKernels::Table*>(t, t + n);
}

// Unpacks into a buffer of exactly size bytes from a copy of exactly the packed bytes, so the
// address sanitizer sees any byte read or written beyond either.
Bytes UnpackWith(const ImgKernels::Table& k, const Bytes& packed, size_t size)
{
    const std::unique_ptr<uint8_t[]> src(new uint8_t[packed.size()]);
    std::copy(packed.begin(), packed.end(), src.get());
    Bytes out(size, 0xEE);
    k.unpack(out.data(), unsigned(size), src.get(), unsigned(packed.size()));
    return out;
}

// Each build, and the span-by-span loop the fuzz target takes for reference, against the byte rule;
// the message names the build and the case.
void ExpectUnpacksAsTheByteRule(const Bytes& packed, size_t size, const std::string& what)
{
    const Bytes want = UnpackByByte(packed, size);
    for (const ImgKernels::Table* k : AllBuilds())
        ASSERT_EQ(UnpackWith(*k, packed, size), want) << k->name << ": " << what;
    ImgKernels::Table plain = ImgKernels::Active();
    plain.unpack = ImgKernels::UnpackPlain;
    ASSERT_EQ(UnpackWith(plain, packed, size), want) << "plain: " << what;
}

// A sonar-like image: weak noise that mostly falls below the threshold, a band of strong echoes,
// quiet shadow behind it, and now and then a pixel of 255 or 1.
Bytes SonarImage(std::mt19937& rng, size_t lines, size_t beams)
{
    Bytes img(lines * beams);
    std::exponential_distribution<double> noise(1.0 / 4.0);
    const size_t seabed = lines / 2 + rng() % (lines / 4 + 1);
    for (size_t l = 0; l < lines; ++l)
        for (size_t b = 0; b < beams; ++b) {
            double v = noise(rng);
            if (l >= seabed && l < seabed + lines / 8 + 1)
                v = 20.0 + double(rng() % 236);
            else if (l > seabed)
                v *= 0.2;
            if (rng() % 97 == 0)
                v = rng() % 2 ? 255.0 : 1.0;
            img[l * beams + b] = uint8_t(std::min(v, 255.0));
        }
    return img;
}

} // namespace

TEST(Pack, EveryBuildPacksAndUnpacksSonarImagesAsTheByteRule)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 24; ++round) {
        const Bytes img = SonarImage(rng, 8 + rng() % 300, 1 + rng() % 520);
        for (uint8_t thr : {uint8_t(2), uint8_t(5), uint8_t(8), uint8_t(60), uint8_t(255)}) {
            const std::string what = "round " + std::to_string(round) + " threshold " + std::to_string(thr);
            const Bytes want = PackByByte(img, thr);
            for (const ImgKernels::Table* k : AllBuilds()) {
                Bytes packed(img.size());
                packed.resize(k->pack(img.data(), unsigned(img.size()), packed.data(), thr));
                ASSERT_EQ(packed, want) << k->name << ": " << what;
            }
            if (want.empty())
                continue;
            ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(want, img.size(), what));
            ASSERT_EQ(UnpackByByte(want, img.size()), Thresholded(img, thr)) << what;
        }
    }
}

TEST(Pack, EveryBuildUnpacksZeroStretchesAtEveryBlockOffset)
{
    // Zeros in a row alternate between opening a run and being its length, so where a stretch
    // starts and ends against the 64-byte blocks decides how it reads. Each stretch is followed
    // by a byte that is a marker or a maximal length in its own right.
    std::mt19937 rng(5);
    const size_t stretches[] = {0, 1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 66, 127, 128, 129};
    const Bytes afters[] = {{9}, {1, 9}, {255, 255, 9}, {255, 0, 255, 255}, {255, 255, 255}};
    for (size_t lead = 0; lead < 140; ++lead)
        for (size_t stretch : stretches)
            for (const Bytes& after : afters) {
                Bytes packed;
                for (size_t k = 0; k < lead; ++k)
                    packed.push_back(uint8_t(rng() % 5 == 0 ? 1 : 2 + rng() % 254));
                packed.insert(packed.end(), stretch, 0);
                packed.insert(packed.end(), after.begin(), after.end());
                // Then ordinary runs well past the next block, so the blocks, not the tail, read the stretch.
                for (int k = 0; k < 40; ++k) {
                    packed.push_back(0);
                    packed.push_back(uint8_t(1 + rng() % 60));
                    packed.push_back(uint8_t(8 + rng() % 200));
                }
                const std::string what = "lead " + std::to_string(lead) + " stretch " + std::to_string(stretch) +
                                         " then " + std::to_string(after[0]);
                // Room for everything, and an image that ends in the middle of the data.
                ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(packed, 4000, what));
                ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(packed, lead + 70, what + " (short image)"));
            }
}

TEST(Pack, EveryBuildUnpacksDamagedAndTruncatedDataAsTheByteRule)
{
    std::mt19937 rng(11);
    // Bytes that mean something to the reader (0, 1, 255) in any order and amount, against images
    // shorter and longer than the data describe.
    for (int round = 0; round < 300; ++round) {
        Bytes packed(rng() % 3000);
        const unsigned bias = 2 + rng() % 6;
        for (uint8_t& b : packed) {
            const unsigned r = rng() % (bias + 3);
            b = r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 255 : uint8_t(rng());
        }
        const size_t size = rng() % 3 == 0 ? rng() % 200 : rng() % 40000;
        ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(packed, size, "round " + std::to_string(round)));
    }
    // A real packed image cut off at every length, and with bytes overwritten.
    const Bytes img = SonarImage(rng, 40, 64);
    const Bytes packed = PackByByte(img, 8);
    ASSERT_FALSE(packed.empty());
    for (size_t cut = 0; cut <= packed.size(); ++cut)
        ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(Bytes(packed.begin(), packed.begin() + cut), img.size(),
                                                           "cut at " + std::to_string(cut)));
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = packed;
        for (int k = 0; k < 4; ++k)
            damaged[rng() % damaged.size()] = uint8_t(rng() % 3 == 0 ? 0 : rng());
        ASSERT_NO_FATAL_FAILURE(ExpectUnpacksAsTheByteRule(damaged, img.size(), "damaged " + std::to_string(round)));
    }
}

namespace {

// The packer as it was before the block loop, kept whole as the reference the block loop must match
// byte for byte: sixteen-byte compares find each span's end, literal spans are copied by memcpy.
size_t PreviousSpanEnd(const uint8_t* p, size_t i, size_t n, uint8_t thr, bool want)
{
    if (thr > 0) {
        const __m128i top = _mm_set1_epi8(char(thr - 1));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            unsigned below = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, top), v)));
            const unsigned hit = want ? below : ~below & 0xFFFFu;
            if (hit)
                return i + unsigned(__builtin_ctz(hit));
        }
    }
    for (; i < n; ++i)
        if ((p[i] < thr) == want)
            return i;
    return n;
}

unsigned PreviousPack(const uint8_t* src, unsigned size, uint8_t* dst, uint8_t thr)
{
    if (size < 2 || thr < 2)
        return 0;
    const unsigned limit = size - 2;
    unsigned o = 0;
    unsigned run = 0;
    auto flush = [&](bool before255) -> bool {
        while (run > 0) {
            if (run == 1) {
                if (o + 1 > limit)
                    return false;
                dst[o++] = 1;
                run = 0;
                break;
            }
            unsigned c = run < 255 ? run : 255;
            if (c == 255 && run == 255 && before255)
                c = 254;
            if (o + 2 > limit)
                return false;
            dst[o++] = 0;
            dst[o++] = uint8_t(c);
            run -= c;
        }
        return true;
    };
    size_t i = 0;
    while (i < size) {
        const size_t j = PreviousSpanEnd(src, i, size, thr, true);
        if (j > i) {
            if (!flush(src[i] == 255) || o + (j - i) > limit)
                return 0;
            std::memcpy(dst + o, src + i, j - i);
            o += unsigned(j - i);
        }
        if (j == size)
            break;
        i = PreviousSpanEnd(src, j, size, thr, false);
        run += unsigned(i - j);
    }
    if (!flush(false))
        return 0;
    dst[o++] = 2;
    dst[o++] = 2;
    return o;
}

// Packs from a copy of exactly the image's bytes into a buffer of exactly its size, as the record
// writer's buffer may be, so the address sanitizer sees any byte read or written beyond either.
Bytes PackExact(const ImgKernels::Table& k, const Bytes& img, uint8_t thr)
{
    const std::unique_ptr<uint8_t[]> src(new uint8_t[img.size()]);
    const std::unique_ptr<uint8_t[]> dst(new uint8_t[img.size()]);
    std::copy(img.begin(), img.end(), src.get());
    const unsigned n = k.pack(src.get(), unsigned(img.size()), dst.get(), thr);
    return Bytes(dst.get(), dst.get() + n);
}

Bytes PackPrevious(const Bytes& img, uint8_t thr)
{
    Bytes out(img.size());
    out.resize(PreviousPack(img.data(), unsigned(img.size()), out.data(), thr));
    return out;
}

// Images of a kind: size pixels made from a seeded generator.
struct ImageKind {
    const char* what;
    Bytes (*make)(std::mt19937& rng, size_t size);
};

template <class F> Bytes Pixels(size_t size, F pixel)
{
    Bytes img(size);
    for (size_t i = 0; i < size; ++i)
        img[i] = pixel(i);
    return img;
}

const ImageKind kImageKinds[] = {
    {"random", [](std::mt19937& rng, size_t size) { return Pixels(size, [&](size_t) { return uint8_t(rng()); }); }},
    {"all zero", [](std::mt19937&, size_t size) { return Bytes(size, 0); }},
    {"all above",
     [](std::mt19937& rng, size_t size) { return Pixels(size, [&](size_t) { return uint8_t(8 + rng() % 248); }); }},
    {"all 255", [](std::mt19937&, size_t size) { return Bytes(size, 255); }},
    {"alternating",
     [](std::mt19937&, size_t size) { return Pixels(size, [](size_t i) { return uint8_t(i % 2 ? 200 : 3); }); }},
    {"alternating 255 and 0",
     [](std::mt19937&, size_t size) { return Pixels(size, [](size_t i) { return uint8_t(i % 2 ? 255 : 0); }); }},
    // The logger's pattern: mostly dark, speckle just under and over small thresholds, bright echoes.
    {"speckle",
     [](std::mt19937& rng, size_t size) {
         return Pixels(size, [&](size_t) {
             const unsigned r = rng() % 16;
             return r < 9 ? uint8_t(0) : r < 14 ? uint8_t(1 + rng() % 6) : uint8_t(40 + rng() % 200);
         });
     }},
    // Dark stretches of lengths around 255 and 510, each closed by a 255 or another bright pixel.
    {"long runs before 255",
     [](std::mt19937& rng, size_t size) {
         return Pixels(size, [&](size_t i) {
             return uint8_t(i % 521 == 520 || i % 700 == 699 ? (rng() % 2 ? 255 : 90) : rng() % 3);
         });
     }},
    // Spans of every length from 1 to 100 on both sides of the threshold, bright ones with 255s.
    {"spans",
     [](std::mt19937& rng, size_t size) {
         Bytes img;
         for (bool low = rng() % 2; img.size() < size; low = !low)
             for (size_t n = 1 + rng() % (rng() % 4 ? 12 : 100); n && img.size() < size; --n)
                 img.push_back(low ? uint8_t(rng() % 8) : rng() % 7 ? uint8_t(8 + rng() % 248) : uint8_t(255));
         return img;
     }},
};

} // namespace

TEST(Pack, EveryBuildPacksAsThePreviousPackerByteForByte)
{
    // Sizes on both sides of the 16-, 32- and 64-byte steps and of the 96 bytes the block loop
    // keeps clear of the end, up to a whole recorded image.
    const size_t sizes[] = {0,  1,   2,   3,   15,  16,  17,  31,  33,  63,  64,   65,   95,    96,
                            97, 127, 128, 129, 159, 160, 161, 255, 256, 257, 1000, 4099, 65537, 512 * 1500};
    std::mt19937 rng(66);
    for (const ImageKind& kind : kImageKinds)
        for (size_t size : sizes) {
            const Bytes img = kind.make(rng, size);
            for (uint8_t thr :
                 {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(8), uint8_t(200), uint8_t(255)}) {
                const std::string what =
                    std::string(kind.what) + " of " + std::to_string(size) + " threshold " + std::to_string(thr);
                const Bytes want = PackPrevious(img, thr);
                for (const ImgKernels::Table* k : AllBuilds())
                    ASSERT_EQ(PackExact(*k, img, thr), want) << k->name << ": " << what;
                if (want.empty())
                    continue;
                ASSERT_EQ(UnpackWith(ImgKernels::Active(), want, size), Thresholded(img, thr)) << what;
            }
        }
}

TEST(Pack, EveryBuildRefusesExactlyWhereOutputStopsShrinking)
{
    // Bright images with one dark stretch: the end mark and the run's code eat what up to 3 dark
    // pixels save, 4 leave the output exactly at its limit. The stretch sits at the start, inside the blocks, across a block's edge
    // and in the last bytes the blocks leave.
    const size_t size = 1000;
    for (size_t at : {size_t(0), size_t(62), size_t(63), size_t(500), size_t(900), size_t(996)})
        for (size_t dark : {1, 2, 3, 4, 5}) {
            if (at + dark > size)
                continue;
            Bytes img(size, 77);
            std::fill(img.begin() + long(at), img.begin() + long(at + dark), uint8_t(0));
            const Bytes want = PackPrevious(img, 8);
            const std::string what = std::to_string(dark) + " dark at " + std::to_string(at);
            ASSERT_EQ(want.empty(), dark < 4) << what;
            for (const ImgKernels::Table* k : AllBuilds())
                ASSERT_EQ(PackExact(*k, img, 8), want) << k->name << ": " << what;
        }
}

TEST(Pack, EveryBuildPacksSonarImagesAsThePreviousPacker)
{
    std::mt19937 rng(1500);
    for (int round = 0; round < 12; ++round) {
        const Bytes img = SonarImage(rng, 8 + rng() % 1500, 64 + rng() % 600);
        for (uint8_t thr : {uint8_t(3), uint8_t(8), uint8_t(30)}) {
            const Bytes want = PackPrevious(img, thr);
            for (const ImgKernels::Table* k : AllBuilds())
                ASSERT_EQ(PackExact(*k, img, thr), want) << k->name << ": round " << round << " threshold " << int(thr);
        }
    }
}
