// The simulated scene: its pictures repeat by seed, each object's echo peaks where its truth says and moves with it, and the fan's range and lines decide what it shows.
#include "tools/scene/SimScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kSeed = 7;

// A fan of a modest size, as the detect-and-track tests image: 10 m in 400 lines.
SceneFan Fan(int lines = 400, double rangeM = 10.0)
{
    SceneFan f;
    f.beams = 128;
    f.lines = lines;
    f.lineMetres = rangeM / lines;
    return f;
}

CSimScene::Options Clean()
{
    CSimScene::Options o;
    o.noise = false;
    o.seabed = false;
    return o;
}

struct Peak {
    int line = -1, beam = -1, level = -1;
};

Peak Brightest(const std::vector<uint8_t>& picture, const SceneFan& f)
{
    Peak p;
    for (int n = 0; n < f.lines; ++n)
        for (int b = 0; b < f.beams; ++b)
            if (picture[size_t(n) * size_t(f.beams) + size_t(b)] > p.level)
                p = {n, b, picture[size_t(n) * size_t(f.beams) + size_t(b)]};
    return p;
}

} // namespace

TEST(SimScene, TheSameSeedGivesTheSamePingsAndNoiseAloneTellsPingsApart)
{
    const SceneFan f = Fan();
    std::vector<uint8_t> a, b, c;
    CSimScene one = CSimScene::Live(kSeed, {}), two = CSimScene::Live(kSeed, {});
    one.Render(f, 3.5, 12, a);
    two.Render(f, 3.5, 12, b);
    ASSERT_EQ(a.size(), size_t(f.lines) * size_t(f.beams));
    EXPECT_EQ(a, b) << "one seed, two pictures";
    CSimScene::Live(kSeed + 1, {}).Render(f, 3.5, 12, c);
    EXPECT_NE(a, c) << "another seed, the same picture";
    one.Render(f, 3.5, 13, b);
    EXPECT_NE(a, b) << "the next ping's speckle is the same";

    CSimScene::Options quiet;
    quiet.noise = false;
    CSimScene still = CSimScene::Live(kSeed, quiet);
    still.Render(f, 3.5, 12, a);
    still.Render(f, 3.5, 13, b);
    EXPECT_EQ(a, b) << "without noise, pings of one time differ";
}

// The bed's speckle belongs to the bed: a still head over a still bed sees it again at every ping, and only
// the noise floor (at most 10 levels) tells two pings apart. Drawn anew at each ping it would flicker where the
// bottom's first return is bright, and a movement detector would take the flicker for moving targets.
TEST(SimScene, AStillBedKeepsItsSpeckleFromPingToPing)
{
    const SceneFan f = Fan(1450, 12.0);
    CSimScene bed(kSeed, {});
    std::vector<uint8_t> a, b, smooth;
    bed.Render(f, 3.5, 12, a);
    bed.Render(f, 3.6, 13, b);
    CSimScene::Options quiet;
    quiet.noise = false;
    CSimScene(kSeed, quiet).Render(f, 3.5, 12, smooth);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), smooth.size());
    int most = 0;
    size_t speckled = 0, bright = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        bright += smooth[i] > 40;
        speckled += smooth[i] > 40 && std::abs(int(a[i]) - int(smooth[i])) > 20;
    }
    EXPECT_LE(most, 10) << "the bed's speckle changed between two pings";
    ASSERT_GT(bright, 0u);
    EXPECT_GT(speckled, bright / 4) << "the bed shows no speckle";
}

// One object at a time on an empty bed: the brightest cell lies within a cell of its truth, at two
// times a second apart, and a moving object's peak moves.
TEST(SimScene, AnObjectsEchoPeaksWhereItsTruthSaysAndMovesWithIt)
{
    using Pin = SceneObject::Pin;
    struct Case {
        const char* what;
        double x, y, speed, heading, radius;
        Pin pin;
    };
    const Case cases[] = {
        {"a large slow target", -1.0, 5.0, 0.3, 60.0, 0.35, Pin::None},
        {"a small quick target, smaller than a beam's width", 1.5, 7.0, 1.8, 200.0, 0.03, Pin::None},
        {"a target near the head", 0.2, 2.0, 1.0, 10.0, 0.05, Pin::None},
        {"a target off to the side", 4.5, 3.0, 1.0, 0.0, 0.08, Pin::None},
        {"a rock on the last line", 0.5, 4.0, 0.0, 0.0, 0.1, Pin::LastLine},
        {"a rock on beam 0", 2.0, 4.0, 0.0, 0.0, 0.1, Pin::FirstBeam},
    };
    const SceneFan f = Fan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSimScene scene(kSeed, Clean());
        SceneObject o;
        o.pin = c.pin;
        o.kind = c.pin == Pin::None ? SceneObject::Kind::Target : SceneObject::Kind::Clutter;
        o.x = c.x;
        o.y = c.y;
        o.speed = c.speed;
        o.headingDeg = c.heading;
        o.radius = c.radius;
        scene.Add(o);
        Peak at[2];
        for (int s : {0, 1}) {
            const SceneTruth t = scene.Truth(0, f, s);
            ASSERT_TRUE(t.inFan) << "at " << s << " s";
            std::vector<uint8_t> picture;
            scene.Render(f, s, uint32_t(s), picture);
            at[s] = Brightest(picture, f);
            EXPECT_GT(at[s].level, 0);
            EXPECT_LE(std::abs(at[s].line - t.line), 1.0) << "at " << s << " s";
            EXPECT_LE(std::abs(at[s].beam - t.beam), 1.0) << "at " << s << " s";
            EXPECT_NEAR(std::hypot(t.vx, t.vy), c.pin == Pin::None ? c.speed : 0.0, 1e-9);
        }
        if (c.pin == Pin::LastLine) {
            EXPECT_EQ(at[0].line, f.lines - 1);
        }
        if (c.pin == Pin::FirstBeam) {
            EXPECT_EQ(at[0].beam, 0);
        }
        if (c.speed > 0.0) {
            EXPECT_TRUE(at[0].line != at[1].line || at[0].beam != at[1].beam) << "it stood still";
        }
    }
}

// The seed's scene has what the detect-and-track tests look for, and its moving targets keep within
// the scene's bounds however long it runs.
TEST(SimScene, TheLiveSceneHoldsEveryKindOfObjectAndKeepsItsTargetsInBounds)
{
    const SceneFan f = Fan();
    CSimScene scene = CSimScene::Live(kSeed, Clean());
    int targets = 0, quick = 0, clutter = 0, pipes = 0, pinned = 0;
    for (const SceneObject& o : scene.Objects()) {
        targets += o.kind == SceneObject::Kind::Target;
        quick += o.kind == SceneObject::Kind::Target && o.speed > 0.5;
        clutter += o.kind == SceneObject::Kind::Clutter;
        pipes += o.kind == SceneObject::Kind::Pipe;
        pinned += o.pin != SceneObject::Pin::None;
    }
    EXPECT_EQ(targets, 4);
    EXPECT_EQ(quick, 3);
    EXPECT_GE(clutter, 4);
    EXPECT_EQ(pipes, 1);
    EXPECT_EQ(pinned, 2);

    const double e = CSimScene::Options{}.extentM;
    std::vector<uint8_t> picture;
    for (double s : {0.0, 1.0, 37.5, 1000.0}) {
        SCOPED_TRACE(s);
        scene.Render(f, s, 0, picture);
        for (const SceneTruth& t : scene.Truths(f, s)) {
            if (t.kind == SceneObject::Kind::Target) {
                EXPECT_LE(std::abs(t.x), 0.7 * e + 1e-9);
                EXPECT_TRUE(t.y >= 0.15 * e - 1e-9 && t.y <= e + 1e-9) << t.y;
            }
            // Whatever lies in the fan shows at its truth's cell.
            if (t.inFan && t.kind != SceneObject::Kind::Pipe) {
                EXPECT_GT(picture[size_t(std::lround(t.line)) * size_t(f.beams) + size_t(std::lround(t.beam))], 20);
            }
        }
    }
}

// A longer range over as many lines puts a fixed object on an earlier line: the scene stands in the
// world, not in the fan.
TEST(SimScene, ARangeChangeMovesAnObjectAcrossTheLines)
{
    CSimScene scene(kSeed, Clean());
    SceneObject rock;
    rock.kind = SceneObject::Kind::Clutter;
    rock.x = 0.0;
    rock.y = 4.0;
    scene.Add(rock);
    std::vector<uint8_t> near, far;
    scene.Render(Fan(400, 5.0), 0.0, 0, near);
    scene.Render(Fan(400, 10.0), 0.0, 0, far);
    EXPECT_NEAR(Brightest(near, Fan(400, 5.0)).line, 4.0 / 5.0 * 400, 1.0);
    EXPECT_NEAR(Brightest(far, Fan(400, 10.0)).line, 4.0 / 10.0 * 400, 1.0);
    EXPECT_FALSE(scene.Truth(0, Fan(400, 3.0), 0.0).inFan) << "beyond the range, yet in the fan";
}

// Echoes fall with range: the seabed's return far out is weaker than near the first bottom return.
TEST(SimScene, TheSeabedBeginsAtTheAltitudeAndFadesWithRange)
{
    CSimScene::Options o;
    o.noise = false;
    CSimScene scene(kSeed, o);
    const SceneFan f = Fan();
    std::vector<uint8_t> picture;
    scene.Render(f, 0.0, 0, picture);
    const auto rowMean = [&](double rangeM) {
        const int n = int(std::lround(f.LineAt(rangeM)));
        double sum = 0;
        for (int b = 0; b < f.beams; ++b)
            sum += picture[size_t(n) * size_t(f.beams) + size_t(b)];
        return sum / f.beams;
    };
    EXPECT_EQ(rowMean(o.altitudeM * 0.5), 0.0) << "a return from the water column";
    EXPECT_GT(rowMean(o.altitudeM + 0.1), 2.0 * rowMean(9.5));
    EXPECT_GT(rowMean(9.5), 5.0) << "no seabed far out";
}
