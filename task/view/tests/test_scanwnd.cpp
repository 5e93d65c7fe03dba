// The raw scan window's buffer, texture and zoom without a window: texture sizing and row merging,
// 8- and 16-bit palette lookup, the value read-out and the zoom region.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/OruReport.h"
#include "core/display/Pal.h"
#include "platform/sys/RuntimeClass.h"
#include "task/view/ScanWnd.h"

namespace {

// A window whose palette entry i is (i, 255 - i, 7): every entry tells its index.
struct Scan : CScanWnd {
    Scan()
    {
        for (int i = 0; i < 256; ++i)
            m_palette[i] = CRgb(uint8_t(i), uint8_t(255 - i), 7);
    }
    // Palette index of texel (row, col), read back from its red channel.
    int Texel(int row, int col) const
    {
        const size_t at = (size_t(row) * size_t(Width()) + size_t(col)) * 4;
        EXPECT_EQ(m_tex[at + 1], 255 - m_tex[at]);
        return m_tex[at];
    }
};

std::vector<uint8_t> Words(const std::vector<int>& samples)
{
    std::vector<uint8_t> b;
    for (int s : samples) {
        b.push_back(uint8_t(s >> 8));
        b.push_back(uint8_t(s & 0xFF));
    }
    return b;
}

} // namespace

TEST(ScanWnd, TextureHeightHalvesTheLimitUntilItFitsUnlessAnySizeIsAccepted)
{
    struct Case {
        int maxTex, rows;
        bool anySize;
        int height;
    };
    const Case cases[] = {{256, 1000, false, 256},  {1024, 1000, false, 512}, {1024, 300, false, 256},
                          {1024, 256, false, 256},  {1024, 1, false, 1},      {256, 1000, true, 256},
                          {4096, 1000, true, 1000}, {4096, 0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CScanWnd::TexHeight(c.maxTex, c.rows, c.anySize), c.height)
            << c.maxTex << " " << c.rows << " " << c.anySize;
}

TEST(ScanWnd, EightBitTexelsTakeTheLargestSampleOfTheRowsTheyMerge)
{
    Scan w;
    w.m_iMaxTex = 4;
    w.m_bAnySizeTex = 0;
    // 9 rows of 3 samples onto a texture 4 high: 2 rows a texel, 4 texel rows, the last row dropped.
    std::vector<uint8_t> buf;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 3; ++c)
            buf.push_back(uint8_t(10 * r + c));
    w.TakeBuffer(buf.data(), 3, 9);
    EXPECT_EQ(w.m_iTexH, 4);
    EXPECT_EQ(w.m_iTexStep, 2);
    EXPECT_EQ(w.m_iTexRows, 3);
    ASSERT_EQ(w.m_tex.size(), size_t(3 * 4 * 4));
    EXPECT_EQ(w.Texel(0, 0), 20);
    EXPECT_EQ(w.Texel(0, 2), 22);
    EXPECT_EQ(w.Texel(2, 1), 81);
    EXPECT_EQ(w.m_tex[3], 255) << "texels are opaque";
}

TEST(ScanWnd, SixteenBitSamplesStretchOverThePaletteAndAFlatBufferTakesEntryZero)
{
    Scan w;
    w.m_bAnySizeTex = 1;
    w.DWORD = 1;
    // Range 1000..2000: the lowest sample is entry 0, the highest entry 255, and the sample that
    // stretches to 255 (1000 + 255 * 1000 / 65535 rounds down to 1003) keeps to the low twelve entries.
    const std::vector<uint8_t> ramp = Words({1000, 2000, 1500, 1003});
    w.TakeBuffer(ramp.data(), int(ramp.size()), 1);
    ASSERT_EQ(w.Width(), 4);
    EXPECT_EQ(w.Texel(0, 0), 0);
    EXPECT_EQ(w.Texel(0, 1), 255);
    EXPECT_EQ(w.Texel(0, 2), CScanWnd::Index16(int(int64_t(500) * 65535 / 1000)));
    EXPECT_LE(w.Texel(0, 3), 12);

    const std::vector<uint8_t> flat = Words({4321, 4321, 4321, 4321, 4321, 4321});
    w.TakeBuffer(flat.data(), int(flat.size()) / 2, 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(w.Texel(r, c), 0) << r << "," << c;

    // The palette split: 255 is the last low entry, 65535 the last entry.
    EXPECT_EQ(CScanWnd::Index16(0), 0);
    EXPECT_EQ(CScanWnd::Index16(255), 12);
    EXPECT_EQ(CScanWnd::Index16(65535), 255);
}

TEST(ScanWnd, ValueReadOutIsTheSelectedSampleOrOutside)
{
    Scan w;
    w.m_bAnySizeTex = 1;
    const std::vector<uint8_t> buf = Words({1, 2, 300, 4});
    w.nX = 2;
    w.nY = 1;
    w.TakeBuffer(buf.data(), int(buf.size()), 1);
    EXPECT_EQ(w.m_iValue, 1) << "8-bit: the second byte of the first word";
    EXPECT_EQ(w.m_iScanCount, 1);
    w.DWORD = 1;
    w.On16Bit();
    EXPECT_EQ(w.Width(), 4) << "16-bit halves the samples across";
    w.TakeBuffer(buf.data(), int(buf.size()), 1);
    EXPECT_EQ(w.m_iValue, 2);
    struct Case {
        int nX, nY, value;
    };
    for (const Case& c : std::vector<Case>{{3, 1, 300},
                                           {0, 1, CScanWnd::kOutside},
                                           {5, 1, CScanWnd::kOutside},
                                           {1, 2, CScanWnd::kOutside},
                                           {1, -3, CScanWnd::kOutside}}) {
        w.nX = c.nX;
        w.nY = c.nY;
        w.TakeBuffer(buf.data(), int(buf.size()), 1);
        EXPECT_EQ(w.m_iValue, c.value) << c.nX << "," << c.nY;
    }
    // A missing buffer empties the picture and reads nothing.
    w.nX = w.nY = 1;
    w.TakeBuffer(nullptr, 8, 1);
    EXPECT_EQ(w.m_iValue, CScanWnd::kOutside);
    EXPECT_TRUE(w.m_tex.empty());
}

TEST(ScanWnd, ScanCountWrapsAtAThousand)
{
    Scan w;
    const uint8_t one = 5;
    w.m_iScanCount = 998;
    w.TakeBuffer(&one, 1, 1);
    w.TakeBuffer(&one, 1, 1);
    EXPECT_EQ(w.m_iScanCount, 0);
}

TEST(ScanWnd, ZoomPercentStaysWithinOneToAHundredAndTheRegionInsideTheImage)
{
    Scan w;
    for (int i = 0; i < 40; ++i)
        w.IncZoom();
    EXPECT_EQ(w.ZoomPCT, CScanWnd::kMinZoomPct);
    for (int i = 0; i < 150; ++i)
        w.DecZoom();
    EXPECT_EQ(w.ZoomPCT, CScanWnd::kMaxZoomPct);
    w.DecZoom();
    EXPECT_EQ(w.ZoomPCT, CScanWnd::kMaxZoomPct);

    std::vector<uint8_t> buf(100 * 50, 1);
    w.TakeBuffer(buf.data(), 100, 50);
    struct Case {
        int pct, zx, zy;
        int rgn[4];
    };
    const Case cases[] = {
        {20, 50, 25, {30, 15, 70, 35}},  // centred
        {20, 5, 2, {0, 0, 40, 20}},      // slid right and down from the corner
        {20, 99, 49, {60, 30, 100, 50}}, // slid back from the far corner
        {100, 10, 10, {0, 0, 100, 50}},  // wider than the image: the whole image
    };
    for (const Case& c : cases) {
        w.ZoomPCT = c.pct;
        w.ZX = c.zx;
        w.ZY = c.zy;
        w.CalcZoomRgn();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(w.m_zoomRgn[i], c.rgn[i]) << "case " << c.zx << "," << c.zy << " [" << i << "]";
    }
}

TEST(ScanWnd, PaletteOptionCopiesTheNamedPaletteAndFollowsItsChanges)
{
    CPal pal;
    pal.m_name = "Scan Test Palette";
    // 512 colours: entry i of the window takes colour 2i.
    pal.m_scrolled.entries.clear();
    for (int i = 0; i < 512; ++i)
        pal.m_scrolled.entries.push_back(CRgb(uint8_t(i / 2), 9, uint8_t(i % 256), 0));
    Scan w;
    w.SetOption("Palette", "Scan Test Palette");
    EXPECT_EQ(w.m_pPal, &pal);
    EXPECT_EQ(w.m_palette[100].r, 100);
    EXPECT_EQ(w.m_palette[100].b, 200);
    EXPECT_EQ(w.m_palette[100].a, 255) << "copied colours are opaque";
    for (CRgb& c : pal.m_scrolled.entries)
        c.g = 77;
    pal.NotifyWnd(0, nullptr);
    EXPECT_EQ(w.m_palette[3].g, 77);

    std::vector<std::string> lines;
    auto prev = Oru::SetReportHook([&lines](const Oru::Report& r) { lines.push_back(r.text); });
    w.SetOption("Palette", "No Such Palette");
    Oru::SetReportHook(prev);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Cannot find a palette called No Such Palette");
    EXPECT_EQ(w.m_pPal, &pal);
}

TEST(ScanWnd, MadeByClassNameAndNamedByItsOptions)
{
    std::unique_ptr<CObject> o(CRuntimeClass::CreateObject("CScanWnd"));
    auto* w = dynamic_cast<CScanWnd*>(o.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_name, "Scan");
    w->ParseOptions("Name=Scan 2");
    EXPECT_EQ(w->m_name, "Scan 2");
}

TEST(ScanWnd, IdOptionsTakeOnlyASingleNumber)
{
    Scan w;
    struct Case {
        const char* key;
        const char* value;
        int task, beam;
    };
    const Case cases[] = {{"Id", "3", 3, 0},  {"Pid", "5", 5, 0}, {"Id", "2x", 5, 0},
                          {"Bid", "1", 5, 1}, {"Bid", "", 5, 1},  {"Pid", " 4", 4, 1}};
    for (const Case& c : cases) {
        w.SetOption(c.key, c.value);
        EXPECT_EQ(w.TaskID, c.task) << c.key << "=" << c.value;
        EXPECT_EQ(w.m_iBeam, c.beam) << c.key << "=" << c.value;
    }
}
