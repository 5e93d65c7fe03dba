// OpenGL tests of image drawing under Xvfb: fans and their mirror, beams without geometry, missing textures, texture names of destroyed images, boundaries, points, blocks and targets.
#include "core/tests/GLFixture.h"

#include "core/display/ColTbl.h"
#include "core/display/Dsp.h"
#include "core/math/RangeMarkers.h"
#include "data/TgtImg.h"
#include "data/TgtImgTex.h"
#include "platform/gui/Image.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using TestGL::IsBlue;
using TestGL::IsLit;
using TestGL::IsRed;

// A plan display of one pixel per metre with the origin in its middle, drawing what the test asks.
struct ImgDsp : CDsp {
    std::function<void(ImgDsp&)> scene;
    ImgDsp() { m_name = "Image View"; }
    void AddPropCtrls(CCtrlCat*) override {}
    void SetViewingVolume() override
    {
        GetClientRect(&m_client);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-m_client.Width() / 2.0, m_client.Width() / 2.0, -m_client.Height() / 2.0, m_client.Height() / 2.0,
                -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
    }
    void SetEye() override
    {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void RenderScene() override
    {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        if (scene)
            scene(*this);
    }
    void GetMouseValues(CPoint, CV3& implicit, CV3& other) override { implicit = other = CV3(0, 0, ORU_NO_DATA); }
};

// One display for the whole program, and a capture of what a scene draws on it.
struct DrawFixture : ::testing::Test {
    static constexpr int kW = 400, kH = 300;
    TestGL::TempImages tmp;
    ImgDsp dsp;
    void SetUp() override
    {
        if (!TestGL::g_haveDisplay)
            GTEST_SKIP() << "needs OpenGL: run under xvfb-run";
        dsp.CreateEx(0, CDsp::s_dspClass.c_str(), dsp.m_name.c_str(), WS_OVERLAPPED | WS_VISIBLE,
                     CRect(40, 40, 40 + kW, 40 + kH), nullptr, 0);
        TestGL::Pump();
        CDsp::s_pCurDsp = &dsp; // no shared cursor in these pictures
    }
    void TearDown() override { CDsp::s_pCurDsp = nullptr; }
    void Draw(CImage& img, std::function<void(ImgDsp&)> scene)
    {
        dsp.scene = std::move(scene);
        dsp.ExportDsp(tmp.root + "/img.png");
        EXPECT_TRUE(img.Load(tmp.root + "/img.png"));
    }
    void Draw(std::function<void(ImgDsp&)> scene)
    {
        CImage img;
        Draw(img, std::move(scene));
    }
    // The captured colour at polar position (r, degrees from +x, counter-clockwise) around the middle.
    static COLORREF At(const CImage& img, double r, double deg)
    {
        const double a = deg * M_PI / 180;
        return img.GetPixel(int(kW / 2 + r * std::cos(a)), int(kH / 2 - r * std::sin(a)));
    }
};

// Entry 0 transparent, low values blue, high values red.
CColTbl TwoColours()
{
    CColTbl ct;
    ct.entries.resize(256);
    ct.entries[0] = CRgb(0, 0, 0, 0);
    for (int i = 1; i < 256; ++i)
        ct.entries[size_t(i)] = i < 128 ? CRgb(0, 0, 255, 255) : CRgb(255, 0, 0, 255);
    return ct;
}

// The bearing table and one-metre lines of an image whose pixels are set, and its texture in two colours.
void MakeFanPing(CTgtImg& img, const std::vector<double>& brg, unsigned lines)
{
    CPing& p = *img.Ping();
    p.SetBearingTable(brg.data(), int(brg.size()));
    p.SosAtXd = 1500.0f;
    p.SamplePeriod = 2.0 / 1500.0;
    img.m_nStartRng = 0;
    img.m_nEndRng = lines;
    CColTbl ct = TwoColours();
    img.CreateImg(ct, 3, 0, 0, 1, false);
}

// 64 beams from -60 to +60 degrees and 140 one-metre lines: the first half of the beams red beyond 70 m,
// the second half blue at every range.
void MakeFanImage(CTgtImg& img)
{
    const unsigned beams = 64, lines = 140;
    img.Alloc(lines, beams);
    for (unsigned l = 0; l < lines; ++l)
        for (unsigned b = 0; b < beams; ++b)
            img.m_pData[l * beams + b] = b < 32 ? (l >= 70 ? 200 : 0) : 50;
    std::vector<double> brg(beams);
    for (unsigned b = 0; b < beams; ++b)
        brg[b] = (-60.0 + 120.0 * b / (beams - 1)) * M_PI / 180;
    MakeFanPing(img, brg, lines);
}

TEST_F(DrawFixture, FanLightsTheExpectedBearingsAndRangesAndMirrorSwapsThem)
{
    TestGL::ReportTap tap;
    CTgtImg img;
    MakeFanImage(img);
    const double up = M_PI / 2; // bearing 0 straight up: the first beams land right of the middle

    CImage fan;
    Draw(fan, [&](ImgDsp&) { img.DrawFan(up, 0, 0.0f); });
    EXPECT_TRUE(IsRed(At(fan, 110, 55)));
    EXPECT_FALSE(IsRed(At(fan, 35, 55)) || IsBlue(At(fan, 35, 55)));
    EXPECT_TRUE(IsBlue(At(fan, 35, 125)));
    EXPECT_TRUE(IsBlue(At(fan, 110, 125)));
    EXPECT_FALSE(IsRed(At(fan, 100, 10)) || IsBlue(At(fan, 100, 10))); // outside the aperture
    EXPECT_FALSE(IsRed(At(fan, 150, 90)) || IsBlue(At(fan, 150, 90))); // beyond the last range
    EXPECT_EQ(img.m_bTexDirty, 0u);

    CImage mirrored;
    Draw(mirrored, [&](ImgDsp&) { img.DrawFan(up, 1, 0.0f); });
    EXPECT_TRUE(IsBlue(At(mirrored, 35, 55)));
    EXPECT_TRUE(IsBlue(At(mirrored, 110, 55)));
    EXPECT_TRUE(IsRed(At(mirrored, 110, 125)));
    EXPECT_FALSE(IsRed(At(mirrored, 35, 125)) || IsBlue(At(mirrored, 35, 125)));
    EXPECT_EQ(tap.Count(Oru::ReportKind::Status, 6042), 0);
}

// A new ping in the same image goes into the texture it already has: every row it draws must be its
// own, also rows beyond those the previous, shorter ping used.
TEST_F(DrawFixture, ALongerPingInTheSameImageReplacesEveryRowItDraws)
{
    CTgtImg img;
    CColTbl ct = TwoColours();
    auto ping = [&](unsigned lines, uint8_t value) {
        const unsigned beams = 64;
        img.Alloc(lines, beams);
        for (unsigned i = 0; i < lines * beams; ++i)
            img.m_pData[i] = value;
        std::vector<double> brg(beams);
        for (unsigned b = 0; b < beams; ++b)
            brg[b] = (-60.0 + 120.0 * b / (beams - 1)) * M_PI / 180;
        CPing& p = *img.Ping();
        p.SetBearingTable(brg.data(), int(beams));
        p.SosAtXd = 1500.0f;
        p.SamplePeriod = 2.0 / 1500.0;
        img.m_nStartRng = 0;
        img.m_nEndRng = lines;
        img.CreateImg(ct, 3, 0, 0, 1, false);
    };
    const double up = M_PI / 2;
    ping(70, 50);
    CImage shortBlue;
    Draw(shortBlue, [&](ImgDsp&) { img.DrawFan(up, 0, 0.0f); });
    EXPECT_TRUE(IsBlue(At(shortBlue, 35, 90)));
    EXPECT_FALSE(IsBlue(At(shortBlue, 110, 90)));
    const unsigned rows = img.m_nTexRows;

    ping(140, 200);
    ASSERT_EQ(img.m_nTexRows, rows); // the same texture, so the new rows go into the old storage
    CImage longRed;
    Draw(longRed, [&](ImgDsp&) { img.DrawFan(up, 0, 0.0f); });
    for (double r : {12.0, 35.0, 69.0, 71.0, 110.0, 138.0})
        for (double deg : {35.0, 90.0, 145.0})
            EXPECT_TRUE(IsRed(At(longRed, r, deg))) << r << " m at " << deg << " degrees";
}

// Few wide beams, one of them bright, drawn from an apex near the bottom of the view: each pixel must show
// the beam data at its own bearing at every range. Drawn as slivers from a shared apex, the data leaned up
// to a whole beam towards the next beam near the apex, so a target showed at the wrong bearing.
struct WideBeams {
    static constexpr unsigned kBeams = 16, kLines = 280, kBright = 5;
    static constexpr double kApexY = -140.0; // view units (pixels) below the middle
    // Evenly spaced over 120 degrees rising or falling (as a head may list them), or evenly in sine as a
    // flat array steers them.
    enum Spacing { kRising, kFalling, kSine };
    CTgtImg img;
    std::vector<double> brg;

    explicit WideBeams(Spacing spacing)
    {
        img.Alloc(kLines, kBeams);
        for (unsigned l = 0; l < kLines; ++l)
            for (unsigned b = 0; b < kBeams; ++b)
                img.m_pData[l * kBeams + b] = b == kBright ? 200 : 0;
        const double edge = 60.0 * M_PI / 180;
        for (unsigned b = 0; b < kBeams; ++b) {
            const double f = -1.0 + 2.0 * b / (kBeams - 1);
            const double sine = std::asin(f * std::sin(edge));
            brg.push_back(spacing == kSine ? sine : spacing == kFalling ? -f * edge : f * edge);
        }
        MakeFanPing(img, brg, kLines);
    }
    void Draw(int mirror)
    {
        glTranslated(0.0, kApexY, 0.0);
        img.DrawFan(M_PI / 2, mirror, 0.0f);
    }
    // The bearing a fraction of the way from beam b to beam b + 1 (or back, for a negative fraction).
    double Between(unsigned b, double f) const
    {
        const unsigned other = f < 0 ? b - 1 : b + 1;
        return brg[b] + (brg[other] - brg[b]) * std::fabs(f);
    }
    // The red of the pixel at range r along a fan bearing (bearing 0 straight up, the first beams right).
    static int RedAt(const CImage& pic, double r, double bearing)
    {
        const double a = M_PI / 2 + bearing;
        const long x = std::lround(DrawFixture::kW / 2 + r * std::cos(a));
        const long y = std::lround(DrawFixture::kH / 2 - kApexY - r * std::sin(a));
        return int(pic.GetPixel(int(x), int(y)) & 0xFF);
    }
};

TEST_F(DrawFixture, EveryPixelShowsTheBeamAtItsOwnBearingAtEveryRange)
{
    struct Case {
        const char* name;
        WideBeams::Spacing spacing;
        int mirror;
        unsigned shownAt; // the beam whose bearing shows the bright column
    };
    constexpr unsigned kMirrored = WideBeams::kBeams - 1 - WideBeams::kBright;
    for (const Case c : {Case{"even", WideBeams::kRising, 0, WideBeams::kBright},
                         Case{"even, mirrored", WideBeams::kRising, 1, kMirrored},
                         Case{"falling", WideBeams::kFalling, 0, WideBeams::kBright},
                         Case{"falling, mirrored", WideBeams::kFalling, 1, kMirrored},
                         Case{"sine-spaced", WideBeams::kSine, 0, WideBeams::kBright}}) {
        SCOPED_TRACE(c.name);
        WideBeams wide(c.spacing);
        CImage pic;
        Draw(pic, [&](ImgDsp&) { wide.Draw(c.mirror); });
        for (double part : {0.2, 0.5, 0.9}) {
            const double r = part * WideBeams::kLines;
            SCOPED_TRACE(testing::Message() << part * 100 << " % of the range");
            // A fifth of a beam either side is mostly the bright beam, three quarters mostly its neighbour
            // (the filtered texel is blended by its own alpha, so red falls as the square of the weight).
            for (double f : {-0.2, 0.0, 0.2})
                EXPECT_GT(WideBeams::RedAt(pic, r, wide.Between(c.shownAt, f)), 90) << "a fifth of a beam: " << f;
            for (double f : {-0.75, 0.75, -1.0, 1.0})
                EXPECT_LT(WideBeams::RedAt(pic, r, wide.Between(c.shownAt, f)), 60) << "towards a neighbour: " << f;
        }
    }
}

// A GL that cannot build the polar shader still gets its fans, drawn beam by beam, and the console hears
// why once with the GL's own words.
TEST_F(DrawFixture, AFanIsStillDrawnWhenItsShaderCannotBeBuilt)
{
    TestReport::ReportTap tap;
    FanShader::SetFragmentSource("void main() { gl_FragColor = not_declared; }\n");
    WideBeams wide(WideBeams::kRising);
    CImage first, second;
    Draw(first, [&](ImgDsp&) { wide.Draw(0); });
    Draw(second, [&](ImgDsp&) { wide.Draw(0); });
    FanShader::SetFragmentSource(nullptr);

    for (const CImage* pic : {&first, &second}) {
        EXPECT_GT(WideBeams::RedAt(*pic, 250.0, wide.brg[WideBeams::kBright]), 150);
        EXPECT_LT(WideBeams::RedAt(*pic, 250.0, wide.brg[WideBeams::kBright + 2]), 60);
    }
    std::vector<std::string> told;
    for (const Oru::Report& r : tap.Of(Oru::ReportKind::Console, 0))
        if (r.text.find("polar shader") != std::string::npos)
            told.push_back(r.text);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("not_declared"), std::string::npos) << told[0];

    // Our own shader again once it is handed back.
    CImage again;
    Draw(again, [&](ImgDsp&) { wide.Draw(0); });
    EXPECT_LT(WideBeams::RedAt(again, 56.0, wide.Between(WideBeams::kBright, 0.75)), 100);
}

// A fan drawn with its black fill in one pass leaves every pixel as the fill with the fan blended over it
// did, also half transparent, with a bearing table that needs the column table, and with a fill that
// does not hold the whole fan (drawn in two passes then).
TEST_F(DrawFixture, AFanWithItsFillInOnePassLooksAsFillThenFan)
{
    struct Case {
        const char* name;
        WideBeams::Spacing spacing;
        float transparency;
        double fillHalfDeg, fillRange;
    };
    for (const Case c : {Case{"even", WideBeams::kRising, 0.0f, 62.0, 285.0},
                         Case{"half transparent", WideBeams::kRising, 0.5f, 62.0, 285.0},
                         Case{"falling", WideBeams::kFalling, 0.0f, 62.0, 285.0},
                         Case{"sine-spaced", WideBeams::kSine, 0.0f, 62.0, 285.0},
                         Case{"fill just the fan", WideBeams::kRising, 0.0f, 60.0, 280.0},
                         Case{"fill narrower than the fan", WideBeams::kRising, 0.0f, 30.0, 285.0},
                         Case{"fill shorter than the fan", WideBeams::kRising, 0.0f, 62.0, 200.0}}) {
        SCOPED_TRACE(c.name);
        WideBeams wide(c.spacing);
        CFanFill fill;
        fill.brgStart = M_PI / 2 - c.fillHalfDeg * M_PI / 180;
        fill.brgEnd = M_PI / 2 + c.fillHalfDeg * M_PI / 180;
        fill.rngMax = c.fillRange;
        fill.arcPoints = 101;
        CImage twoPasses, onePass;
        Draw(twoPasses, [&](ImgDsp&) {
            glTranslated(0.0, WideBeams::kApexY, 0.0);
            CTgtImg::FillFan(fill);
            wide.img.DrawFan(M_PI / 2, 0, c.transparency);
        });
        Draw(onePass, [&](ImgDsp&) {
            glTranslated(0.0, WideBeams::kApexY, 0.0);
            wide.img.DrawFan(M_PI / 2, 0, c.transparency, &fill);
        });
        int worst = 0, lit = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const COLORREF a = twoPasses.GetPixel(x, y), b = onePass.GetPixel(x, y);
                for (int shift : {0, 8, 16})
                    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                lit += (a & 0xFF) > 100;
            }
        EXPECT_LE(worst, 1);  // blending rounds in eight bits, the shader in floating point
        EXPECT_GT(lit, 1000); // the bright beam is there to compare
    }
}

TEST_F(DrawFixture, ZoomFanCoversItsOwnBeamsAndMirrors)
{
    // The zoom window takes beams 16 to 47 of the 64-beam fan; its first half red, its second blue,
    // over 120 samples of one metre.
    TestGL::ReportTap tap;
    CTgtImg img;
    MakeFanImage(img);
    const unsigned azBeams = 32, azLines = 120;
    img.AllocAZ(azLines, azBeams);
    for (unsigned l = 0; l < azLines; ++l)
        for (unsigned b = 0; b < azBeams; ++b)
            img.m_pAZ[l * azBeams + b] = b < 16 ? 200 : 50;
    img.m_nAZStartBrg = 16, img.m_nAZEndBrg = 47;
    img.m_nAZStartRng = 0, img.m_nAZEndRng = azLines;
    CPing& p = *img.Ping();
    p.AcousticZoom.CompressionAux = azBeams;
    p.AcousticZoom.RangeCompression = 1;
    p.BaseMF = 750; // 1500 m/s * 0.5 / 750: one metre a sample
    CColTbl ct = TwoColours();
    img.CreateImg(ct, 3, 0, 0, 1, false);

    CImage fan, mirrored;
    Draw(fan, [&](ImgDsp&) { img.DrawAZFan(M_PI / 2, 0, 0.0); });
    Draw(mirrored, [&](ImgDsp&) { img.DrawAZFan(M_PI / 2, 1, 0.0); });
    EXPECT_TRUE(IsRed(At(fan, 80, 75)));
    EXPECT_TRUE(IsBlue(At(fan, 80, 105)));
    EXPECT_TRUE(IsBlue(At(mirrored, 80, 75)));
    EXPECT_TRUE(IsRed(At(mirrored, 80, 105)));
    for (const CImage* pic : {&fan, &mirrored}) {
        EXPECT_FALSE(IsRed(At(*pic, 80, 40)) || IsBlue(At(*pic, 80, 40)));   // a beam outside the zoom
        EXPECT_FALSE(IsRed(At(*pic, 130, 90)) || IsBlue(At(*pic, 130, 90))); // beyond its last range
    }
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 6044), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Status, 6043), 0);
}

TEST_F(DrawFixture, GridRingsStepThroughTheRangeInsideTheAperture)
{
    CTgtImg img;
    img.Ping()->EndRngM = 100.0f;
    img.Ping()->Aperture = 120.0f;
    const uint32_t savedGrid = CDsp::s_grdCol;
    CDsp::s_grdCol = 0xFFFFFFFF;
    CImage grid;
    Draw(grid, [&](ImgDsp& d) { img.DrawGrid(d, 4); });
    CDsp::s_grdCol = savedGrid;

    // Bearing a is measured from straight up towards the right; 7.5 degrees lies between two spokes.
    auto litNear = [&](double r, double deg) {
        const double a = deg * M_PI / 180;
        const int x = int(std::lround(kW / 2 + r * std::sin(a))), y = int(std::lround(kH / 2 - r * std::cos(a)));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (IsLit(grid.GetPixel(x + dx, y + dy)))
                    return true;
        return false;
    };
    const double step = Oru::NearestMkr(100.0 / 4);
    ASSERT_GT(step, 0.0);
    for (double r = step; r < 100.0 + step; r += step) {
        EXPECT_TRUE(litNear(std::min(r, 100.0), 7.5)) << r;
        EXPECT_TRUE(litNear(std::min(r, 100.0), -52.5)) << r;
        EXPECT_FALSE(litNear(std::min(r, 100.0), 75)) << r; // outside the aperture of 120 degrees
    }
    EXPECT_FALSE(litNear(step * 1.5, -52.5)); // between two rings and two spokes
    EXPECT_TRUE(litNear(step * 0.5, 60));     // the outermost spoke sits on the aperture's edge
}

TEST_F(DrawFixture, ImageOnItsGeometrySkipsBeamsWithoutOne)
{
    // Four beams standing upright at x = -60, -20, 20, 60, from y -50 to 50; the second has no far point.
    CTgtImg img;
    img.Alloc(32, 4);
    std::fill(img.m_pData, img.m_pData + img.m_nDataSize, uint8_t(200));
    for (unsigned b = 0; b < 4; ++b) {
        img.m_nearPts[b] = CV3(-60.0 + 40 * b, -50, 0);
        img.m_farPts[b] = CV3(-60.0 + 40 * b, 50, 0);
    }
    img.m_farPts[1].x = std::numeric_limits<double>::quiet_NaN();
    CColTbl ct = TwoColours();
    img.CreateImg(ct, 0, 0, 0, 1, false);

    CImage pic;
    Draw(pic, [&](ImgDsp& d) { img.DrawImg(d, 0.0); });
    // The strip joins the first beam to the third across the one left out, and goes on to the fourth.
    for (int x : {-50, -40, -30, 0, 40})
        EXPECT_TRUE(IsRed(pic.GetPixel(kW / 2 + x, kH / 2))) << x;
    EXPECT_FALSE(IsRed(pic.GetPixel(kW / 2 + 80, kH / 2)));
    EXPECT_FALSE(IsRed(pic.GetPixel(kW / 2, kH / 2 - 80)));
}

TEST_F(DrawFixture, MissingTexturesAreReportedAndNothingIsDrawn)
{
    TestGL::ReportTap tap;
    CTgtImg empty;
    CImage pic;
    Draw(pic, [&](ImgDsp& d) {
        empty.DrawImg(d, 0.0);
        empty.DrawFan(0.0, 0, 0.0f);
        empty.DrawAZFan(0.0, 0, 0.0);
    });
    const struct {
        uint32_t code;
        const char* text;
    } expected[] = {
        {6040, "Not drawing image IMG:FAIL Brgs:0 Height:0"},
        {6041, "Not drawing image IMG:FAIL Brgs:0 Height:0"},
        {6043, "Not drawing image IMG:FAIL Brgs:0 Rngs:0"},
    };
    for (const auto& e : expected) {
        bool found = false;
        for (const auto& r : tap.Statuses(e.code))
            found |= r.text == e.text && r.state == 0;
        EXPECT_TRUE(found) << e.code;
    }
    EXPECT_EQ(TestGL::LitColumns(pic).first, -1);
}

TEST_F(DrawFixture, ADestroyedImagesTextureIsDeletedAtTheNextDraw)
{
    CTgtImg* gone = new CTgtImg;
    CTgtImg kept;
    MakeFanImage(*gone);
    MakeFanImage(kept);
    Draw([&](ImgDsp&) {
        gone->DrawFan(0.0, 0, 0.0f);
        kept.DrawFan(0.0, 0, 0.0f);
    });
    const uint32_t goneId = gone->m_texId, keptId = kept.m_texId;
    ASSERT_NE(goneId, 0u);
    ASSERT_NE(keptId, 0u);
    delete gone;

    bool goneBefore = false, goneAfter = true, keptAfter = false;
    Draw([&](ImgDsp&) {
        goneBefore = glIsTexture(goneId);
        kept.DrawFan(0.0, 0, 0.0f);
        goneAfter = glIsTexture(goneId);
        keptAfter = glIsTexture(keptId);
    });
    EXPECT_TRUE(goneBefore);
    EXPECT_FALSE(goneAfter);
    EXPECT_TRUE(keptAfter);
    EXPECT_EQ(kept.m_texId, keptId);
}

TEST_F(DrawFixture, BlocksIgnoreWeakPixelsWhateverTheThreshold)
{
    // Two beams pointing up at x = -60 and 60 with one strong pixel each: 12 on the left, 13 on the right.
    CTgtImg img;
    img.Alloc(4, 2);
    img.m_pData[2 * 2 + 0] = 12;
    img.m_pData[2 * 2 + 1] = 13;
    for (unsigned b = 0; b < 2; ++b) {
        img.m_nearPts[b] = CV3(b ? 60 : -60, 0, 0);
        img.m_beamDirs[b] = CV3(0, 1, 0);
    }
    img.Ping()->SamplePeriod = 2.0 / 1500.0;
    img.m_tgtRec.m_sos = 1500.0;
    CColTbl white;
    white.entries.assign(4, CRgb(255, 255, 255, 255));
    CImage pic;
    Draw(pic, [&](ImgDsp& d) { img.DrawBlocks(d, 0.0, white, 0, 0, 1, 4000.0); });
    // Line 2 lies 2 m out; a block of value 13 and size 4000 has a radius of about 10 pixels.
    EXPECT_TRUE(IsLit(pic.GetPixel(kW / 2 + 60, kH / 2 - 2)));
    EXPECT_FALSE(IsLit(pic.GetPixel(kW / 2 - 60, kH / 2 - 2)));
}

// Four beams pointing up at x = -90, -30, 30 and 90, one metre a line, drawn as points over a white table.
TEST_F(DrawFixture, PointsMarkEachBeamsStrongestReturnBeforeTheLastLine)
{
    const unsigned lines = 70, beams = 4;
    CTgtImg img;
    img.Alloc(lines, beams);
    auto at = [&](unsigned l, unsigned b) -> uint8_t& { return img.m_pData[l * beams + b]; };
    for (unsigned l = 0; l < lines; ++l)
        at(l, 1) = 50;                      // never above the threshold
    at(20, 0) = 100, at(40, 0) = 200;       // the peak wins
    at(10, 2) = 60, at(lines - 1, 2) = 250; // the last line is never searched
    at(30, 3) = 150, at(60, 3) = 150;       // the first of equal peaks wins
    const double xs[] = {-90, -30, 30, 90};
    for (unsigned b = 0; b < beams; ++b) {
        img.m_nearPts[b] = CV3(xs[b], 0, 0);
        img.m_beamDirs[b] = CV3(0, 1, 0);
    }
    img.Ping()->SamplePeriod = 2.0 / 1500.0;
    img.m_tgtRec.m_sos = 1500.0;
    CColTbl white;
    white.entries.assign(4, CRgb(255, 255, 255, 255));
    CImage pic;
    Draw(pic, [&](ImgDsp& d) { img.DrawPoints(d, 50.7, white, 0, 0, 1); });
    auto lit = [&](double x, double y) { return IsLit(pic.GetPixel(int(kW / 2 + x), int(kH / 2 - y))); };
    EXPECT_TRUE(lit(-90, 40));
    EXPECT_FALSE(lit(-90, 20));
    for (int y = 0; y < int(lines); y += 2)
        EXPECT_FALSE(lit(-30, y)) << y;
    EXPECT_TRUE(lit(30, 10));
    EXPECT_FALSE(lit(30, lines - 1));
    EXPECT_TRUE(lit(90, 30));
    EXPECT_FALSE(lit(90, 60));
}

TEST_F(DrawFixture, TargetBlocksNeedAStateAndADepthStrictlyInsideTheRange)
{
    // Two entries over depths 0 to 10: red above 2.5 m, blue below it.
    CColTbl ct;
    ct.entries = {CRgb(255, 0, 0, 255), CRgb(0, 0, 255, 255)};
    struct Case {
        CV3 pos;
        uint8_t state;
    } cases[] = {
        {CV3(-60, 40, 1), 1},  // drawn red
        {CV3(60, 40, 8), 2},   // drawn blue
        {CV3(-60, -40, 5), 0}, // no state
        {CV3(0, -40, 0), 1},   // on z0
        {CV3(60, -40, 10), 1}, // on z1
    };
    CTgtImg img;
    for (const Case& c : cases) {
        CTgt* t = new CTgt;
        t->m_pos = c.pos;
        t->m_state = c.state;
        t->m_level = 205; // full brightness by depth
        img.m_tgtRec.AddTail(t);
    }
    CImage pic;
    Draw(pic, [&](ImgDsp& d) { img.DrawTgtsAsBlocks(d, ct, 1, 0, 10); });
    auto colour = [&](double x, double y) { return pic.GetPixel(int(kW / 2 + x), int(kH / 2 - y)); };
    EXPECT_TRUE(IsRed(colour(-60, 40)));
    EXPECT_TRUE(IsBlue(colour(60, 40)));
    for (const Case& c : cases)
        if (c.pos.y < 0) {
            const COLORREF px = colour(c.pos.x, c.pos.y);
            EXPECT_FALSE(IsRed(px) || IsBlue(px)) << c.pos.x << " " << c.pos.z;
        }
}

TEST_F(DrawFixture, BoundariesOutlineTheirNearAndFarRangesAcrossTheirBeams)
{
    // Beams from the middle up-left, up and up-right; beam 0 is the image's first. Only boundaries of type 0 are drawn.
    CTgtImg img;
    img.Alloc(4, 3);
    for (unsigned b = 0; b < 3; ++b)
        img.m_beamDirs[b] = CV3(double(b) - 1.0, 1, 0) / CV3(double(b) - 1.0, 1, 0).Length();
    struct Case {
        int32_t type, startBeam;
        double nearR, farR;
    } cases[] = {
        {0, 1, 30, 90},  // beams 1 and 2, drawn
        {1, 0, 10, 60},  // not a boundary to draw
        {0, -5, 10, 60}, // every beam before the geometry: nothing
    };
    for (const Case& c : cases) {
        CBnd* bnd = new CBnd;
        bnd->m_type = c.type;
        bnd->m_startBeam = c.startBeam;
        bnd->SetNRngs(2);
        for (unsigned k = 0; k < 2; ++k)
            bnd->Rngs()[k].m_near = c.nearR, bnd->Rngs()[k].m_far = c.farR;
        img.m_bnds.AddTail(bnd);
    }
    // A range not measured (negative) leaves its beam out of the outline.
    CBnd* gap = new CBnd;
    gap->SetNRngs(3);
    for (unsigned k = 0; k < 3; ++k)
        gap->Rngs()[k].m_near = k == 0 ? -1.0 : 20.0, gap->Rngs()[k].m_far = 40.0;
    img.m_bnds.AddTail(gap);

    CImage pic;
    Draw(pic, [&](ImgDsp& d) { img.DrawBnds(d); });
    // The colour word 0xFFFF00 is blue and green: cyan.
    auto cyan = [&](CV3 p) {
        // A one-pixel line may land on either side of a pixel edge.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const COLORREF c =
                    pic.GetPixel(int(std::lround(kW / 2 + p.x)) + dx, int(std::lround(kH / 2 - p.y)) + dy);
                if ((c & 0xFF) < 60 && ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) > 200)
                    return true;
            }
        return false;
    };
    const CV3 up = img.m_beamDirs[1], right = img.m_beamDirs[2];
    EXPECT_TRUE(cyan(up * 30 + (right - up) * 30 * 0.5)); // the near edge from beam 1 to beam 2
    EXPECT_TRUE(cyan(up * 90 + (right - up) * 90 * 0.5)); // the far edge back
    EXPECT_TRUE(cyan(up * 60));                           // beam 1 from near to far
    EXPECT_FALSE(cyan(up * 60 + right * 10));             // inside the outline
    EXPECT_FALSE(cyan(img.m_beamDirs[0] * 35));           // type 1 boundary over beam 0
    // The gap boundary runs from beam 1 at 20 to beam 2 at 20 and back at 40; beam 0 is left out.
    EXPECT_TRUE(cyan((up + right) * 10));
    EXPECT_FALSE(cyan(img.m_beamDirs[0] * 30));
}

TEST_F(DrawFixture, TargetsAreCountedOnlyWhenThereAreAny)
{
    TestGL::ReportTap tap;
    CTgtImg img;
    Draw([&](ImgDsp& d) { img.DrawTgts(d); });
    EXPECT_EQ(tap.Count(Oru::ReportKind::Status, 6031), 0);

    for (uint8_t state : {0, 1, 2, 3, 0}) {
        CTgt* t = new CTgt;
        t->m_state = state;
        img.m_tgtRec.AddTail(t);
    }
    Draw([&](ImgDsp& d) { img.DrawTgts(d); });
    ASSERT_EQ(tap.Count(Oru::ReportKind::Status, 6031), 1);
    for (const auto& r : tap.Statuses(6031))
        EXPECT_EQ(r.text, "Drawing Tgts: 3");
}

} // namespace
