// Tests of the image arithmetic: combining, point operations, normalising, geometry and look-ups.
#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "data/TgtImg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Shape(CTgtImg& img, unsigned lines, unsigned beams, uint8_t value)
{
    img.Alloc(lines, beams);
    std::memset(img.m_pData, value, img.m_nDataSize);
    img.m_nEndRng = lines;
    img.m_nEndBrg = beams;
}

void Words(CTgtImg& img, unsigned lines, const std::vector<uint16_t>& w)
{
    img.AllocQI(lines, unsigned(w.size() / lines * 2));
    std::memcpy(img.m_pQI, w.data(), w.size() * 2);
}

} // namespace

TEST(ImgOps, PointOperationsTable)
{
    struct Case {
        const char* what;
        uint8_t in;
        uint8_t out;
        void (*op)(CTgtImg&);
    };
    const Case cases[] = {
        {"scale 2 of 200", 200, 255, [](CTgtImg& i) { i.Scale(2.0); }},
        {"scale 0.5 of 201", 201, 100, [](CTgtImg& i) { i.Scale(0.5); }},
        {"root of 64", 64, 127, [](CTgtImg& i) { i.RootImg(); }},
        {"square of 128", 128, 64, [](CTgtImg& i) { i.SqrImg(); }},
        {"square of 255", 255, 255, [](CTgtImg& i) { i.SqrImg(); }},
    };
    for (const Case& c : cases) {
        CTgtImg img;
        Shape(img, 2, 3, c.in);
        c.op(img);
        EXPECT_EQ(img.m_pData[5], c.out) << c.what;
    }
    CTgtImg empty;
    empty.Scale(2.0); // nothing to do, nothing touched
    EXPECT_EQ(empty.m_pData, nullptr);
}

TEST(ImgOps, CombiningEightBit)
{
    CTgtImg acc, img;
    Shape(acc, 2, 2, 100);
    Shape(img, 2, 2, 50);
    img.m_nState = IMG_DATA | IMG_TGT;
    img.m_nStartRng = 1;
    acc.AccImg(img, 0.0);
    EXPECT_EQ(acc.m_pData[0], 100);
    EXPECT_EQ(acc.m_nState, img.m_nState);
    EXPECT_EQ(acc.m_nStartRng, 1u);
    acc.AccImg(img, 1.0);
    EXPECT_EQ(acc.m_pData[3], 50);
    Shape(acc, 2, 2, 100);
    acc.AccImg(img, 0.25);
    EXPECT_EQ(acc.m_pData[1], 87); // 50 * 0.25 + 100 * 0.75 = 87.5, truncated

    Shape(acc, 2, 2, 30);
    acc.SubImg(img, 1.0);
    EXPECT_EQ(acc.m_pData[0], 0); // never wraps below zero
    Shape(acc, 2, 2, 200);
    acc.SubImg(img, 2.0);
    EXPECT_EQ(acc.m_pData[0], 100);

    // Persistence: a bright pixel decays until something newer is brighter.
    Shape(acc, 2, 2, 200);
    for (int k = 0; k < 3; ++k)
        acc.PstImg(img, 0.5);
    EXPECT_EQ(acc.m_pData[0], 50);
    Shape(acc, 2, 2, 200);
    acc.PstImg(img, 0.5);
    EXPECT_EQ(acc.m_pData[0], 100);

    // A new shape takes the new image's shape (zeroed first).
    CTgtImg wide;
    Shape(wide, 2, 4, 80);
    acc.AccImg(wide, 0.5);
    EXPECT_EQ(acc.m_nBrgs, 4u);
    EXPECT_EQ(acc.m_pData[7], 40);
}

TEST(ImgOps, CombiningSixteenBit)
{
    CTgtImg acc, img;
    Words(acc, 1, {1000, 60000});
    Words(img, 1, {3000, 10000});
    CTgtImg a = acc;
    a.AccImg16(img, 0.5);
    uint16_t w[2];
    std::memcpy(w, a.m_pQI, 4);
    EXPECT_EQ(w[0], 2000);
    EXPECT_EQ(w[1], 35000);
    CTgtImg s = acc;
    s.SubImg16(img, 1.0);
    std::memcpy(w, s.m_pQI, 4);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 50000);
    CTgtImg p = acc;
    p.PstImg16(img, 0.1);
    std::memcpy(w, p.m_pQI, 4);
    EXPECT_EQ(w[0], 3000);
    EXPECT_EQ(w[1], 10000);
}

// Samples rising smoothly across the beams and down the lines, through several byte boundaries.
std::vector<uint16_t> Rising(unsigned lines, unsigned beams, unsigned from, unsigned step)
{
    std::vector<uint16_t> w(size_t(lines) * beams);
    for (unsigned l = 0; l < lines; ++l)
        for (unsigned b = 0; b < beams; ++b)
            w[size_t(l) * beams + b] = uint16_t(from + step * b + l);
    return w;
}

// The words as a head's image holds them: high byte first.
std::vector<uint16_t> HeadOrder(const std::vector<uint16_t>& w)
{
    std::vector<uint16_t> out(w.size());
    for (size_t i = 0; i < w.size(); ++i) {
        const uint8_t bytes[2] = {uint8_t(w[i] >> 8), uint8_t(w[i])};
        std::memcpy(&out[i], bytes, 2);
    }
    return out;
}

std::vector<uint16_t> QIWords(const CTgtImg& img)
{
    std::vector<uint16_t> w(img.m_nQISize / 2);
    std::memcpy(w.data(), img.m_pQI, w.size() * 2);
    return w;
}

TEST(ImgOps, SixteenBitOperationsReadAHeadsRowsAsItsSamples)
{
    // Each operation on a head's rows gives what it gives on the same samples in the machine's order:
    // the same 8-bit picture, and 16-bit words that are those results held as the head holds them.
    constexpr unsigned kLines = 60, kBeams = 40;
    const std::vector<uint16_t> mine = Rising(kLines, kBeams, 224, 20), other = Rising(kLines, kBeams, 300, 23);
    using Op = void (*)(CTgtImg & t, CTgtImg & n, std::endian order);
    const struct Case {
        const char* what;
        int16_t gain;
        Op op;
    } cases[] = {
        {"accumulate", 255, [](CTgtImg& t, CTgtImg& n, std::endian o) { t.AccImg16(n, 0.5, o); }},
        {"persist", 255, [](CTgtImg& t, CTgtImg& n, std::endian o) { t.PstImg16(n, 0.94, o); }},
        {"subtract", 255, [](CTgtImg& t, CTgtImg& n, std::endian o) { t.SubImg16(n, 0.25, o); }},
        {"normalise to 8 bits", 255, [](CTgtImg& t, CTgtImg&, std::endian o) { t.Normalise8(0, o); }},
        {"normalise to 8 bits by beam", 255, [](CTgtImg& t, CTgtImg&, std::endian o) { t.Normalise8(1, o); }},
        {"normalise to 8 bits, wrapping gain", -200, [](CTgtImg& t, CTgtImg&, std::endian o) { t.Normalise8(1, o); }},
        {"normalise in 16 bits", 255, [](CTgtImg& t, CTgtImg&, std::endian o) { t.Normalise16(1, o); }},
        {"subtract to 8 bits", 100, [](CTgtImg& t, CTgtImg& n, std::endian o) { t.SubImg16to8(n, 0.75, n, o); }},
    };
    for (const Case& c : cases) {
        CTgtImg t, n, headT, headN;
        for (CTgtImg* img : {&t, &n, &headT, &headN}) {
            img->Ping()->bfGain = c.gain;
            img->Ping()->TdbFlag = 0;
            img->m_nBrgs = kBeams;
        }
        Words(t, kLines, mine);
        Words(n, kLines, other);
        Words(headT, kLines, HeadOrder(mine));
        Words(headN, kLines, HeadOrder(other));
        c.op(t, n, std::endian::native);
        c.op(headT, headN, CTgtImg::kHeadWordOrder);
        EXPECT_EQ(QIWords(headT), HeadOrder(QIWords(t))) << c.what;
        ASSERT_EQ(headT.m_nDataSize, t.m_nDataSize) << c.what;
        if (t.m_nDataSize) {
            EXPECT_EQ(std::memcmp(headT.m_pData, t.m_pData, t.m_nDataSize), 0) << c.what;
        }
    }

    // The picture rises as the samples do.
    CTgtImg head;
    head.Ping()->bfGain = 255;
    Words(head, kLines, HeadOrder(mine));
    head.Normalise8(0, CTgtImg::kHeadWordOrder);
    for (unsigned b = 1; b < kBeams; ++b)
        EXPECT_GT(head.m_pData[b], head.m_pData[b - 1]) << b;
}

TEST(ImgOps, SixteenToEightBits)
{
    CTgtImg img;
    img.Ping()->bfGain = 300; // the floor is min(gain, 255)
    Words(img, 2, {0, 254, 255, 1000});
    img.Norm16to8(0);
    ASSERT_EQ(img.m_nBrgs, 2u);
    EXPECT_EQ(img.m_pData[0], 0);
    EXPECT_EQ(img.m_pData[1], 0);
    EXPECT_EQ(img.m_pData[2], 1);
    EXPECT_EQ(img.m_pData[3], 255);

    // When the largest word is the floor, every word at or above it becomes 1.
    CTgtImg flat;
    flat.Ping()->bfGain = 100;
    Words(flat, 1, {100, 99, 100});
    flat.Norm16to8(0);
    EXPECT_EQ(flat.m_pData[0], 1);
    EXPECT_EQ(flat.m_pData[1], 0);
    EXPECT_EQ(flat.m_pData[2], 1);
}

// The difference of two 16-bit images pictured in 8 bits shows what the 8-bit path shows: SubImg of the two
// images' Norm16to8 pictures, made on the same span, to within their rounding.
TEST(ImgOps, SixteenBitDifferenceShowsAsTheEightBitPicturesDifference)
{
    constexpr unsigned kLines = 4, kBeams = 64;
    // The persisted and the accumulated words, the same largest word in both, so that Norm16to8 gives both
    // pictures the span it gives the persisted image's.
    auto words = [](unsigned top, unsigned from, unsigned step, unsigned dark) {
        std::vector<uint16_t> w(kLines * kBeams);
        for (size_t i = 0; i < w.size(); ++i)
            w[i] = i % 5 == 0 ? uint16_t(dark) : uint16_t(std::min<size_t>(from + step * i, top));
        w.back() = uint16_t(top);
        return w;
    };
    const struct Case {
        const char* what;
        int16_t gain; // the floor is min(gain, 255)
        unsigned top, dark;
        double w;
    } cases[] = {
        {"a head's scene in the high bytes, no floor", 0, 65535, 0, 0.75},
        {"small samples, no floor", 0, 255, 0, 0.75},
        {"a floor, dark words below it", 40, 300, 20, 0.75},
        {"no span: the floor is the samples' largest", 300, 255, 20, 0.5},
        {"no subtraction", 0, 1000, 3, 0.0},
    };
    for (const Case& c : cases) {
        CTgtImg pst, acc;
        for (CTgtImg* img : {&pst, &acc})
            img->Ping()->bfGain = c.gain;
        Words(pst, kLines, words(c.top, 10, 700 * c.top / 65535 + 1, c.dark));
        Words(acc, kLines, words(c.top, 90, 400 * c.top / 65535 + 1, 0));
        CTgtImg want = pst, accPicture = acc, shown = pst;
        want.Norm16to8(0);
        accPicture.Norm16to8(0);
        want.SubImg(accPicture, c.w);

        shown.SubImg16to8(acc, c.w, pst);
        ASSERT_EQ(shown.m_nDataSize, want.m_nDataSize) << c.what;
        int most = 0, lit = 0;
        for (size_t i = 0; i < want.m_nDataSize; ++i) {
            most = std::max(most, std::abs(int(shown.m_pData[i]) - int(want.m_pData[i])));
            lit += want.m_pData[i] > 0;
        }
        EXPECT_LE(most, 1) << c.what;
        EXPECT_GT(lit, 0) << c.what << ": the case pictures nothing";
        // The words hold the difference SubImg16 makes.
        CTgtImg diff = pst;
        diff.SubImg16(acc, c.w);
        EXPECT_EQ(QIWords(shown), QIWords(diff)) << c.what;
    }

    // An echo persisted above the record's largest word is full, not wrapped.
    CTgtImg record, pst, acc;
    Words(record, 1, {0, 1000});
    Words(pst, 1, {5000, 1000});
    Words(acc, 1, {0, 0});
    pst.SubImg16to8(acc, 0.75, record);
    EXPECT_EQ(pst.m_pData[0], 255);
    EXPECT_EQ(pst.m_pData[1], 254) << "the record's largest word less three quarters of a zero word's 1";
}

TEST(ImgOps, NormaliseEightWidensBrightLines)
{
    const unsigned lines = 10, beams = 4;
    std::vector<uint16_t> w(lines * beams, 2000);
    for (unsigned b = 0; b < beams; ++b)
        w[5 * beams + b] = 60000; // one bright line
    for (int tdb : {0, 1}) {
        CTgtImg img;
        img.Ping()->bfGain = 255;
        img.Ping()->TdbFlag = tdb;
        Words(img, lines, w);
        img.Normalise8(0);
        ASSERT_EQ(img.m_nBrgs, beams);
        EXPECT_EQ(img.m_pData[5 * beams], 255);
        // The widening takes the maxima of the lines three away on either side.
        for (unsigned l : {2u, 8u}) {
            if (tdb)
                EXPECT_EQ(img.m_pData[l * beams], uint8_t(2000.0 * 255 / 60000)) << l;
            else
                EXPECT_EQ(img.m_pData[l * beams], 255) << l;
        }
        for (unsigned l : {1u, 3u, 4u, 6u, 7u, 9u})
            EXPECT_EQ(img.m_pData[l * beams], 255) << l;
    }
    CTgtImg n16;
    n16.Ping()->bfGain = 100;
    n16.Ping()->TdbFlag = 0;
    Words(n16, 1, {1000, 500});
    n16.m_nBrgs = 2;
    n16.Normalise16(0);
    uint16_t out[2];
    std::memcpy(out, n16.m_pQI, 4);
    EXPECT_EQ(out[0], 65535);
    EXPECT_EQ(out[1], 32767);
}

TEST(ImgOps, PhaseAndAmplitude)
{
    CTgtImg img;
    img.Ping()->bfGain = 1;
    // Row 0 has 64 elements; two bytes a sample: (a, b) = (0, 127) and (127, 0).
    std::vector<uint8_t> raw(2 * 64, 0);
    raw[1] = 127;
    raw[2] = 127;
    img.AllocQI(1, 128);
    std::memcpy(img.m_pQI, raw.data(), raw.size());
    img.GenPA8();
    ASSERT_EQ(img.m_nPACols, 64u);
    EXPECT_EQ(img.m_pPhase[0], 0);
    EXPECT_EQ(img.m_pAmp[0], uint8_t(127.0 / 255 * 255.99));
    EXPECT_EQ(img.m_pPhase[1], uint8_t(ML::pi_2 * 255.99 / ML::pi));
}

TEST(ImgOps, RangeBearingCellAndIntensity)
{
    CTgtImg img;
    img.Ping()->SetNumBeams(5);
    const double brg[5] = {0.5, 0.25, 0.0, -0.25, -0.5}; // descending tables work as well
    std::memcpy(img.Ping()->m_pBrg, brg, sizeof brg);
    Shape(img, 100, 5, 0);
    img.m_nStartRng = 10;
    int line = -7, beam = -7;
    const double k = double(float(1500.0 * 0.5 / 40000));
    EXPECT_TRUE(img.GetRngBrg(20 * k, 0.04, line, beam));
    EXPECT_EQ(line, 20);
    EXPECT_EQ(beam, 2);
    EXPECT_TRUE(img.GetRngBrg(20 * k, 0.375, line, beam));
    EXPECT_EQ(beam, 0); // a tie goes to the larger bearing
    line = beam = -7;
    EXPECT_FALSE(img.GetRngBrg(5 * k, 0.0, line, beam));
    EXPECT_FALSE(img.GetRngBrg(200 * k, 0.0, line, beam));
    EXPECT_EQ(line, -7);
    EXPECT_EQ(beam, -7);

    img.m_pData[20 * 5 + 2] = 255;
    EXPECT_EQ(img.GetIntensityDB(20, 2, 1), 0.0); // only in gain mode 1
    img.Ping()->GainMode = 1;
    EXPECT_EQ(img.GetIntensityDB(20, 2, 1), 12.0); // 20 log10(255 / 64) is just above the ceiling
    EXPECT_EQ(img.GetIntensityDB(21, 3, 1), 12.0);
    EXPECT_EQ(img.GetIntensityDB(22, 4, 1), -84.0);
    EXPECT_EQ(img.GetIntensityDB(30, 2, 1), -84.0);
    EXPECT_EQ(img.GetIntensityDB(5, 2, 1), 0.0);
    img.AllocLX(100, 4);
    img.m_pLX[20 * 4] = 4; // the head's gain for line 20
    EXPECT_NEAR(img.GetIntensityDB(20, 2, 0), 20 * std::log10(255.0 / 4 / 64), 1e-9);
}

TEST(ImgOps, SetupExtentsPlacesBeams)
{
    CTgtImg none;
    CMat rx, tx;
    rx.Translate(1, 2, 3);
    none.SetupExtents(rx, tx);
    EXPECT_EQ(none.m_tgtRec.m_pose.X(), 0.0); // no arrays: not even the pose changes

    CTgtImg img;
    img.Ping()->Rx1 = 12; // the circular array
    Shape(img, 100, 4, 0);
    img.m_nStartRng = 40;
    img.m_nEndRng = 80;
    img.SetupExtents(rx, tx);
    EXPECT_EQ(img.m_tgtRec.m_pose.X(), 1.0);
    const double rN = 40 * (1.0 / 40000) * 0.5 * 1500;
    const double R = rN + 0.0954844435875365;
    EXPECT_NEAR(img.m_nearPts[1].x, 1.0, 1e-9); // beam 1 points a quarter turn round
    EXPECT_NEAR(img.m_nearPts[1].y, 2.0 + R, 1e-9);
    EXPECT_NEAR(img.m_beamDirs[1].Length(), 1.0, 1e-12);
}

TEST(ImgOps, RollValuesReachTargets)
{
    CTgtImg img;
    for (int i = 0; i < 3; ++i)
        img.m_tgtRec.AddTail(new CTgt);
    img.m_roll = 2.5f;
    img.m_rollTgt1 = 2;
    img.m_rollTgt2 = 0;
    img.UpdateTargetsWithRollCompensationData();
    COruPtr* pos = img.m_tgtRec.GetHeadPos();
    const uint8_t marks[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        CTgt* t = img.m_tgtRec.GetNext(pos);
        EXPECT_EQ(t->m_value, 2.5f);
        EXPECT_EQ(t->m_mark, marks[i]);
    }
}
