// The synthetic images: the same bytes for one seed, each object's truth on its cells as the image's own ping reads them, blobs stepping a line an image, each sonar's own geometry and the objects on the fan's edges.
#include "tools/detectkit/SynthScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/TgtImg.h"

namespace {

constexpr uint32_t kSeed = 11;
constexpr double kPi = 3.14159265358979323846;

// Two sonars of different geometry: the second reaches further over fewer, wider beams, in slower water.
std::vector<SynthSonar> Two()
{
    SynthSonar second;
    second.lines = 300;
    second.beams = 96;
    second.rangeM = 15.0;
    second.apertureDeg = 90.0;
    second.soundSpeed = 1480.0f;
    return {SynthSonar{}, second};
}

CSynthScene::Options Clean()
{
    CSynthScene::Options o;
    o.noise = false;
    o.seabed = false;
    return o;
}

uint8_t At(const CTgtImg& img, long line, long beam)
{
    return img.m_pData[size_t(line) * img.m_nBrgs + size_t(beam)];
}

bool SameImage(const CTgtImg& a, const CTgtImg& b)
{
    const CPing &p = *a.Ping(), &q = *b.Ping();
    return a.m_nRngs == b.m_nRngs && a.m_nBrgs == b.m_nBrgs && a.m_nDataSize == b.m_nDataSize &&
           std::memcmp(a.m_pData, b.m_pData, a.m_nDataSize) == 0 && a.m_tgtRec.m_tm == b.m_tgtRec.m_tm &&
           a.m_tgtRec.m_slot == b.m_tgtRec.m_slot && p.PingID == q.PingID && p.NumBeams == q.NumBeams &&
           std::memcmp(p.Bearings(), q.Bearings(), size_t(p.NumBeams) * sizeof(double)) == 0 &&
           p.SosAtXd == q.SosAtXd && p.ModFreq == q.ModFreq;
}

struct Cell {
    long line = -1, beam = -1;
};

// The cell the image's own ping puts a point in, as the detection engine reads a ping: the line from
// its range scale, the beam whose bearing-table entry lies nearest (the table in radians, to port).
Cell CellOf(const CTgtImg& img, double x, double y)
{
    const CPing& p = *img.Ping();
    Cell c;
    c.line = long(std::floor(std::hypot(x, y) / p.GetImgRLM(1)));
    const double phi = std::atan2(y, x) - kPi / 2.0;
    double best = 1e9;
    for (int b = 0; b < p.NumBeams; ++b)
        if (std::abs(p.Bearings()[b] - phi) < best) {
            best = std::abs(p.Bearings()[b] - phi);
            c.beam = b;
        }
    return c;
}

// The brightest cell within a few cells of a place; ties go to the first.
Cell BrightestNear(const CTgtImg& img, long line, long beam, long span = 4)
{
    Cell c;
    int level = -1;
    for (long n = std::max(0L, line - span); n <= std::min<long>(img.m_nRngs - 1, line + span); ++n)
        for (long b = std::max(0L, beam - span); b <= std::min<long>(img.m_nBrgs - 1, beam + span); ++b)
            if (At(img, n, b) > level) {
                level = At(img, n, b);
                c = {n, b};
            }
    return c;
}

} // namespace

TEST(SynthScene, OneSeedGivesTheSameBytesWhateverWasDrawnBefore)
{
    CSynthScene a = CSynthScene::Busy(kSeed, {}, Two()), b = CSynthScene::Busy(kSeed, {}, Two());
    CTgtImg x, y;
    // b draws other sonars and frames first: nothing of them may carry over.
    b.Image(2, 9, y);
    b.Image(1, 4, y);
    for (int sonar : {1, 2}) {
        for (int frame : {0, 3}) {
            SCOPED_TRACE(testing::Message() << "sonar " << sonar << " frame " << frame);
            a.Image(sonar, frame, x);
            b.Image(sonar, frame, y);
            EXPECT_TRUE(SameImage(x, y));
        }
    }
    a.Image(1, 3, x);
    a.Image(1, 4, y);
    EXPECT_NE(std::memcmp(x.m_pData, y.m_pData, x.m_nDataSize), 0) << "the next frame is the same";
    CSynthScene::Busy(kSeed + 1, {}, Two()).Image(1, 3, y);
    EXPECT_NE(std::memcmp(x.m_pData, y.m_pData, x.m_nDataSize), 0) << "another seed, the same image";

    // A pooled image that held a larger image of another sonar comes back as a fresh one would.
    CTgtImg* pooled = a.NewImage(2, 3);
    CTgtImg::DelImg(pooled);
    pooled = a.NewImage(1, 3);
    EXPECT_TRUE(SameImage(*pooled, x));
    CTgtImg::DelImg(pooled);
    CTgtImg::CleanupStatic();
}

TEST(SynthScene, EachSonarImagesWithItsOwnGeometryAndTime)
{
    CSynthScene::Options o = Clean();
    o.frameSeconds = 0.25;
    o.taskId = 3;
    CSynthScene synth(kSeed, o, Two());
    SceneObject rock;
    rock.kind = SceneObject::Kind::Clutter;
    rock.x = 1.0;
    rock.y = 6.0;
    rock.radius = 0.1;
    synth.Add(rock);
    ASSERT_EQ(synth.Sonars(), 2);
    for (int sonar : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "sonar " << sonar);
        const SynthSonar& s = synth.Sonar(sonar);
        CTgtImg img;
        synth.Image(sonar, 5, img);
        const CPing& p = *img.Ping();
        EXPECT_EQ(img.m_nRngs, unsigned(s.lines));
        EXPECT_EQ(img.m_nBrgs, unsigned(s.beams));
        EXPECT_EQ(p.NumBeams, s.beams);
        EXPECT_EQ(img.m_nState, IMG_DATA);
        EXPECT_EQ(p.PingID, sonar) << "the sonar index";
        EXPECT_EQ(img.m_tgtRec.m_slot, sonar);
        EXPECT_EQ(img.m_tgtRec.m_taskId, 3);
        EXPECT_EQ(p.RX1_ID, 100 + sonar);
        EXPECT_DOUBLE_EQ(img.m_tgtRec.m_tm, CSynthScene::kStartTime + 5 * 0.25);
        EXPECT_EQ(p.SosAtXd, s.soundSpeed);
        // The range the lines span, to within a line.
        EXPECT_NEAR(p.GetImgRLM(s.lines), s.rangeM, p.GetImgRLM(1));
        EXPECT_DOUBLE_EQ(p.GetImgRLM(1), synth.Fan(sonar).lineMetres);
        // Bearings from +A/2 at beam 0 down to -A/2 at the last.
        const double half = s.apertureDeg / 2.0 * kPi / 180.0;
        EXPECT_NEAR(p.Bearings()[0], half, 1e-12);
        EXPECT_NEAR(p.Bearings()[s.beams - 1], -half, 1e-12);
        for (int b = 1; b < s.beams; ++b)
            ASSERT_LT(p.Bearings()[b], p.Bearings()[b - 1]) << b;

        // The rock stands where it stands whatever sonar looks, and each image shows it at its own cell.
        const SceneTruth t = synth.Truths(sonar, 5).at(0);
        EXPECT_NEAR(t.x, 1.0, 1e-12);
        EXPECT_NEAR(t.y, 6.0, 1e-12);
        const Cell c = CellOf(img, t.x, t.y), peak = BrightestNear(img, c.line, c.beam);
        EXPECT_LE(std::abs(peak.line - c.line), 1);
        EXPECT_LE(std::abs(peak.beam - c.beam), 1);
    }
    EXPECT_NE(synth.Truths(1, 0)[0].line, synth.Truths(2, 0)[0].line);
}

// Every object of the busy scene alone on a clean bed, in both sonars at two frames: its truth in
// metres falls within a cell of its truth in cells as the image's ping reads it, and the image shows it
// there: a blob as its 6 x 4 box peaking at 200, clutter at its brightest, the pipe's arc lit.
TEST(SynthScene, EachObjectsTruthMapsToItsCells)
{
    const CSynthScene busy = CSynthScene::Busy(kSeed, {}, Two());
    int seen[3] = {};
    for (size_t i = 0; i < busy.Objects().size(); ++i) {
        CSynthScene alone(kSeed, Clean(), Two());
        alone.Add(busy.Objects()[i]);
        for (int sonar : {1, 2}) {
            for (int frame : {0, 6}) {
                SCOPED_TRACE(testing::Message() << "object " << i << " sonar " << sonar << " frame " << frame);
                const SceneTruth t = alone.Truths(sonar, frame).at(0);
                if (!t.inFan)
                    continue;
                ++seen[int(t.kind)];
                CTgtImg img;
                alone.Image(sonar, frame, img);
                const Cell c = CellOf(img, t.x, t.y);
                EXPECT_LE(std::abs(c.line - t.line), 1.0);
                EXPECT_LE(std::abs(c.beam - t.beam), 1.0);
                const long line = std::lround(t.line), beam = std::lround(t.beam);
                if (t.kind == SceneObject::Kind::Pipe) {
                    EXPECT_GT(At(img, line, beam), 30) << "the arc's middle is dark";
                    continue;
                }
                const Cell peak = BrightestNear(img, line, beam);
                EXPECT_LE(std::abs(peak.line - line), 1);
                EXPECT_LE(std::abs(peak.beam - beam), 1);
                if (busy.Objects()[i].cellLines == 0)
                    continue;
                EXPECT_EQ(At(img, line, beam), CSynthScene::kBlobLevel);
                // Alone on a clean bed, every lit cell is the blob's: within its box, at 0.4 of its peak or more.
                int lit = 0;
                for (long n = 0; n < long(img.m_nRngs); ++n) {
                    for (long b = 0; b < long(img.m_nBrgs); ++b) {
                        if (!At(img, n, b))
                            continue;
                        ++lit;
                        EXPECT_LE(std::abs(n - line), 3) << n << ", " << b;
                        EXPECT_LE(std::abs(b - beam), 2) << n << ", " << b;
                        EXPECT_GE(At(img, n, b), 0.4 * CSynthScene::kBlobLevel) << n << ", " << b;
                    }
                }
                const bool whole =
                    line >= 3 && line + 3 < long(img.m_nRngs) && beam >= 2 && beam + 2 < long(img.m_nBrgs);
                if (whole) {
                    EXPECT_EQ(lit, CSynthScene::kBlobLines * CSynthScene::kBlobBeams);
                }
            }
        }
    }
    EXPECT_GT(seen[int(SceneObject::Kind::Target)], 0);
    EXPECT_GT(seen[int(SceneObject::Kind::Clutter)], 0);
    EXPECT_GT(seen[int(SceneObject::Kind::Pipe)], 0);
}

// A blob steps one line an image along its beam, out or in, in the fan of the sonar it was placed by,
// wherever it was placed.
TEST(SynthScene, ABlobStepsALineAnImage)
{
    CSynthScene synth(kSeed, Clean(), Two());
    struct Case {
        int sonar, line, beam;
        double step;
    };
    // Among them one nearer the head than the scene's bounds, and one beyond the first sonar's reach.
    const Case cases[] = {{1, 100, 64, 1.0}, {1, 300, 20, -1.0}, {1, 20, 64, 1.0},
                          {2, 150, 90, 1.0}, {2, 200, 5, -2.0},  {2, 290, 48, -1.0}};
    for (const Case& c : cases)
        synth.AddBlob(c.sonar, c.line, c.beam, c.step);
    for (int frame = 0; frame <= 8; ++frame) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << "blob " << i << " frame " << frame);
            const SceneTruth t = synth.Truths(c.sonar, frame).at(i);
            EXPECT_NEAR(t.line, c.line + c.step * frame, 1e-6);
            EXPECT_NEAR(t.beam, c.beam, 1e-6);
            CTgtImg img;
            synth.Image(c.sonar, frame, img);
            EXPECT_EQ(At(img, std::lround(t.line), c.beam), CSynthScene::kBlobLevel);
        }
    }

    // The busy scene's blobs move the same way in the first sonar's fan.
    const CSynthScene busy = CSynthScene::Busy(kSeed, {}, Two());
    const std::vector<SceneTruth> before = busy.Truths(1, 10), after = busy.Truths(1, 11);
    int blobs = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (busy.Objects()[i].cellLines == 0)
            continue;
        ++blobs;
        EXPECT_NEAR(std::abs(after[i].line - before[i].line), 1.0, 1e-6) << i;
        EXPECT_NEAR(after[i].beam, before[i].beam, 1e-6) << i;
    }
    EXPECT_EQ(blobs, 4);
}

// The objects pinned to the last line and to beam 0 lie inside every sonar's image, on that line or
// beam as the image's ping reads them, and show there.
TEST(SynthScene, ObjectsOnTheLastLineAndBeamZeroAreInside)
{
    CSynthScene busy = CSynthScene::Busy(kSeed, Clean(), Two());
    for (int sonar : {1, 2}) {
        CTgtImg img;
        busy.Image(sonar, 2, img);
        const std::vector<SceneTruth> truths = busy.Truths(sonar, 2);
        int pins = 0;
        for (size_t i = 0; i < truths.size(); ++i) {
            const SceneObject::Pin pin = busy.Objects()[i].pin;
            if (pin == SceneObject::Pin::None)
                continue;
            ++pins;
            SCOPED_TRACE(testing::Message() << "sonar " << sonar << " object " << i);
            const SceneTruth& t = truths[i];
            ASSERT_TRUE(t.inFan);
            const Cell c = CellOf(img, t.x, t.y);
            if (pin == SceneObject::Pin::LastLine) {
                EXPECT_EQ(std::lround(t.line), long(img.m_nRngs) - 1);
                EXPECT_EQ(c.line, long(img.m_nRngs) - 1);
                EXPECT_LT(t.rangeM, img.Ping()->GetImgRLM(int(img.m_nRngs)));
            } else {
                EXPECT_EQ(std::lround(t.beam), 0);
                EXPECT_EQ(c.beam, 0);
                EXPECT_NEAR(std::atan2(t.y, t.x) - kPi / 2.0, img.Ping()->Bearings()[0], 1e-9);
            }
            EXPECT_GT(At(img, std::lround(t.line), std::lround(t.beam)), 30) << "not shown";
        }
        EXPECT_EQ(pins, 2);
    }
}
