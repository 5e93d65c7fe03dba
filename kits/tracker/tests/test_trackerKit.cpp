// Tests of the tracker kit through its twelve entry points, the built library loaded by path, on generated sonar pictures.
#include "kits/tracker/ROVazuviz.h"
#include "tools/scene/SimScene.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 400;
constexpr int kBeams = 128;
constexpr double kRangeM = 10.0;
constexpr double kApertureDeg = 120.0;
constexpr double kFrameS = 0.1;
constexpr double kStartTime = 1464782400.0;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// The kit as the engine binds it: the library opened by its absolute path, the twelve entry points looked up.
class Kit {
public:
    Kit()
    {
        m_module = dlopen(LUMARO_TRACKER_KIT, RTLD_NOW | RTLD_LOCAL);
        if (!m_module)
            return;
        Bind(f.Tracker_Create, "Tracker_Create");
        Bind(f.Tracker_Destroy, "Tracker_Destroy");
        Bind(f.DetectionArray_Create, "DetectionArray_Create");
        Bind(f.DetectionArray_Destroy, "DetectionArray_Destroy");
        Bind(f.Configure, "Configure");
        Bind(f.Process, "Process");
        Bind(f.GetTracks, "GetTracks");
        Bind(f.GetTrack, "GetTrack");
        Bind(f.EnableActiveTracking, "EnableActiveTracking");
        Bind(f.DisableActiveTracking, "DisableActiveTracking");
        Bind(f.DisableActiveTrackingID, "DisableActiveTrackingID");
        Bind(f.ClearTracks, "ClearTracks");
        f.m_hModule = m_module;
        f.m_bAvailable = m_found == 12;
    }
    ~Kit()
    {
        if (m_module)
            dlclose(m_module);
    }
    bool Has(const char* name) const { return m_module && dlsym(m_module, name); }

    CRezIdorFunctions f;

private:
    template <typename F> void Bind(F& slot, const char* name)
    {
        slot = reinterpret_cast<F>(dlsym(m_module, name));
        m_found += slot != nullptr;
    }
    void* m_module = nullptr;
    int m_found = 0;
};

Kit& TheKit()
{
    static Kit kit;
    return kit;
}

SceneFan Fan()
{
    SceneFan fan;
    fan.lines = kLines;
    fan.beams = kBeams;
    fan.lineMetres = kRangeM / kLines;
    fan.apertureDeg = kApertureDeg;
    return fan;
}

// A blob of 6 lines by 4 beams at (x, y) metres, moving ahead at speed m/s (away from the head when positive).
SceneObject Blob(double x, double y, double speed = 0.0)
{
    SceneObject o;
    o.x = x;
    o.y = y;
    o.speed = std::abs(speed);
    o.headingDeg = speed < 0.0 ? 180.0 : 0.0;
    o.cellLines = 6;
    o.cellBeams = 4;
    return o;
}

// One tracker fed the pictures of a scene frame by frame, as the engine hands them over: rows flipped so
// row 0 is the farthest line, each byte widened to 16 bits, ranges 0 to the last line's far edge and
// bearings across the aperture.
class SceneRun {
public:
    explicit SceneRun(const std::vector<SceneObject>& objects, const ROVazuvizParameters& p = {})
        : m_kit(TheKit().f), m_scene(7, Options()), m_empty(7, Options())
    {
        for (const SceneObject& o : objects)
            m_scene.Add(o);
        m_tracker = m_kit.Tracker_Create();
        m_tracks = m_kit.DetectionArray_Create(20);
        m_kit.Configure(m_tracker, &p);
    }
    ~SceneRun()
    {
        m_kit.DetectionArray_Destroy(m_tracks);
        m_kit.Tracker_Destroy(m_tracker);
    }

    // The next frame, with the scene's objects or without them; returns what Process said.
    SBTrackerState Step(bool objects = true)
    {
        const double seconds = m_frame * kFrameS;
        (objects ? m_scene : m_empty).Render(m_fan, seconds, uint32_t(m_frame), m_picture);
        m_image.resize(m_picture.size());
        for (int line = 0; line < kLines; ++line)
            for (int beam = 0; beam < kBeams; ++beam)
                m_image[size_t(kLines - 1 - line) * kBeams + size_t(beam)] =
                    m_picture[size_t(line) * kBeams + size_t(beam)];
        ++m_frame;
        const SBTrackerState s =
            m_kit.Process(m_tracker, m_image.data(), kStartTime + seconds, uint64_t(m_frame), kLines, kBeams, 0.0f,
                          float(kLines * m_fan.lineMetres), float(-kApertureDeg / 2), float(kApertureDeg / 2));
        m_kit.GetTracks(m_tracker, m_tracks);
        return s;
    }
    void Steps(int n, bool objects = true)
    {
        for (int i = 0; i < n; ++i)
            Step(objects);
    }
    std::vector<SBDetection> Tracks() const
    {
        std::vector<SBDetection> all;
        for (unsigned short i = 0; i < m_tracks->getTotalDetections(); ++i)
            all.push_back((*m_tracks)[i]);
        return all;
    }
    // The truth of an object at the frame last processed.
    SceneTruth Truth(size_t object) const { return m_scene.Truth(object, m_fan, (m_frame - 1) * kFrameS); }
    // A track's centre in fractional lines and beams, as the truth gives them.
    static double LineOf(const SBDetection& d) { return d.Range / (kRangeM / kLines) - 0.5; }
    static double BeamOf(const SBDetection& d) { return (d.Bearing + kApertureDeg / 2) / kApertureDeg * kBeams - 0.5; }

    SBTrackerHandle Tracker() const { return m_tracker; }

private:
    static CSimScene::Options Options()
    {
        CSimScene::Options o;
        o.seabed = false; // the bed's first return is a region of its own; these tests follow blobs
        return o;
    }
    const CRezIdorFunctions& m_kit;
    SceneFan m_fan = Fan();
    CSimScene m_scene, m_empty;
    SBTrackerHandle m_tracker = nullptr;
    SBDetectionArray* m_tracks = nullptr;
    int m_frame = 0;
    std::vector<uint8_t> m_picture;
    std::vector<unsigned short> m_image;
};

class TrackerKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheKit().f.m_bAvailable) << "kit not loaded from " << LUMARO_TRACKER_KIT << ": " << dlerror();
    }
};

TEST_F(TrackerKit, ExportsTheTwelveEntryPointsAndNothingOfItsOwn)
{
    // The tracker class's members and the records' inline members stay inside the library.
    for (const char* inner :
         {"_ZN11CKitTracker7ProcessERKNS_5FrameE", "_ZN11CKitRegions4FindEPKtjjt", "_ZTV11CKitTracker"})
        EXPECT_FALSE(TheKit().Has(inner)) << inner;
}

TEST_F(TrackerKit, OneMovingBlobKeepsOneIdOnItsTruth)
{
    SceneRun run({Blob(1.0, 4.0, 0.5)});
    uint32_t id = 0;
    for (int f = 0; f < 30; ++f) {
        run.Step();
        const std::vector<SBDetection> tracks = run.Tracks();
        if (f == 0) {
            EXPECT_TRUE(tracks.empty()) << "reported before DetectionFrames (2) frames";
            continue;
        }
        ASSERT_EQ(tracks.size(), 1u) << "frame " << f;
        if (id == 0)
            id = tracks[0].ID;
        EXPECT_NE(id, 0u);
        EXPECT_EQ(tracks[0].ID, id) << "frame " << f;
        const SceneTruth truth = run.Truth(0);
        EXPECT_NEAR(SceneRun::LineOf(tracks[0]), truth.line, 1.0) << "frame " << f;
        EXPECT_NEAR(SceneRun::BeamOf(tracks[0]), truth.beam, 1.0) << "frame " << f;
        EXPECT_GT(tracks[0].Width, 0.0f);
        EXPECT_GT(tracks[0].Height, 0.0f);
    }
}

TEST_F(TrackerKit, TwoBlobsTwoIdsAndAtMostMaxDetections)
{
    struct Case {
        uint16_t maxDetections;
        size_t reported;
    };
    for (const Case c : {Case{5, 2}, Case{1, 1}, Case{0, 2}}) {
        ROVazuvizParameters p;
        p.MaxDetections = c.maxDetections;
        SceneRun run({Blob(-2.0, 5.0, 0.3), Blob(2.0, 6.0, -0.3)}, p);
        std::set<uint32_t> ids;
        run.Steps(3);
        for (int f = 0; f < 10; ++f) {
            run.Step();
            const std::vector<SBDetection> tracks = run.Tracks();
            ASSERT_EQ(tracks.size(), c.reported) << "MaxDetections " << c.maxDetections << ", frame " << f;
            for (const SBDetection& d : tracks)
                ids.insert(d.ID);
        }
        EXPECT_EQ(ids.size(), c.reported) << "MaxDetections " << c.maxDetections << ": ids changed";
        EXPECT_EQ(ids.count(0u), 0u);
    }
}

TEST_F(TrackerKit, ABlobShorterThanDetectionFramesIsNeverReported)
{
    struct Case {
        int shown;
        bool reported;
    };
    for (const Case c : {Case{4, false}, Case{5, true}}) {
        ROVazuvizParameters p;
        p.DetectionFrames = 5;
        SceneRun run({Blob(0.0, 5.0)}, p);
        bool seen = false;
        for (int f = 0; f < 12; ++f) {
            run.Step(f < c.shown);
            seen = seen || !run.Tracks().empty();
        }
        EXPECT_EQ(seen, c.reported) << "shown for " << c.shown << " frames";
    }
}

TEST_F(TrackerKit, CandidatesOutsideTheLimitsAreIgnored)
{
    // A still blob at 6 m, about 30 degrees to starboard.
    const SceneObject blob = Blob(3.0, 5.2);
    struct Case {
        const char* what;
        void (*set)(ROVazuvizParameters&);
        bool reported;
    };
    const Case cases[] = {
        {"defaults", [](ROVazuvizParameters&) {}, true},
        {"beyond MaxWorkRange", [](ROVazuvizParameters& p) { p.MaxWorkRange = 4.0f; }, false},
        {"short of MinWorkRange", [](ROVazuvizParameters& p) { p.MinWorkRange = 8.0f; }, false},
        {"beyond MaxBearing", [](ROVazuvizParameters& p) { p.MaxBearing = 10.0f; }, false},
        {"short of MinBearing", [](ROVazuvizParameters& p) { p.MinBearing = 50.0f; }, false},
        {"wider than MaxWidth", [](ROVazuvizParameters& p) { p.MaxWidth = 0.05f; }, false},
        {"higher than MaxHeight", [](ROVazuvizParameters& p) { p.MaxHeight = 0.02f; }, false},
        {"narrower than MinWidth", [](ROVazuvizParameters& p) { p.MinWidth = 1.0f; }, false},
        {"a speckle beside the target's size", [](ROVazuvizParameters& p) { p.TargetWidth = p.TargetHeight = 20.0f; },
         false},
        {"too insensitive", [](ROVazuvizParameters& p) { p.Sensitivity = 10.0f; }, false},
    };
    for (const Case& c : cases) {
        ROVazuvizParameters p;
        c.set(p);
        SceneRun run({blob}, p);
        run.Steps(5);
        EXPECT_EQ(!run.Tracks().empty(), c.reported) << c.what;
    }
}

// The demo's picture: the live scene of a seed over 1450 lines of 12 m and 256 beams, speckle and the seabed's
// return beyond the altitude included, handed over with the settings the engine starts from. Its large slow
// object is bright above the threshold, while the speckle of the seabed's first return lights cells there too:
// those must not take the reported places from it.
TEST_F(TrackerKit, OnASpeckledSeabedTheLargeObjectIsReportedFrameAfterFrame)
{
    constexpr int kDemoLines = 1450, kDemoBeams = 256;
    constexpr double kDemoRangeM = 12.0, kDemoFrameS = 0.2;
    const CRezIdorFunctions& kit = TheKit().f;
    CSimScene::Options options;
    options.extentM = kDemoRangeM;
    CSimScene scene = CSimScene::Live(11, options);
    SceneFan fan;
    fan.lines = kDemoLines;
    fan.beams = kDemoBeams;
    fan.lineMetres = kDemoRangeM / kDemoLines;
    // The engine's defaults: sizes up to 4 m, from 0.5 m out, a target size of 1 m, five tracks reported.
    ROVazuvizParameters p;
    p.MaxWidth = p.MaxHeight = 4.0f;
    p.MinWorkRange = 0.5f;
    p.MinBearing = -90.0f;
    p.MaxBearing = 90.0f;
    SBTrackerHandle t = kit.Tracker_Create();
    SBDetectionArray* tracks = kit.DetectionArray_Create(20);
    kit.Configure(t, &p);
    std::vector<uint8_t> picture;
    std::vector<unsigned short> image(size_t(kDemoLines) * kDemoBeams);
    int missed = 0;
    std::string where;
    for (int f = 0; f < 60; ++f) {
        const double seconds = f * kDemoFrameS;
        scene.Render(fan, seconds, uint32_t(f), picture);
        for (int line = 0; line < kDemoLines; ++line)
            for (int beam = 0; beam < kDemoBeams; ++beam)
                image[size_t(kDemoLines - 1 - line) * kDemoBeams + size_t(beam)] =
                    picture[size_t(line) * kDemoBeams + size_t(beam)];
        kit.Process(t, image.data(), kStartTime + seconds, uint64_t(f + 1), kDemoLines, kDemoBeams, 0.0f,
                    float(kDemoRangeM), float(-fan.apertureDeg / 2), float(fan.apertureDeg / 2));
        kit.GetTracks(t, tracks);
        if (f < 2)
            continue;
        // The seed's first object is the large one (0.5 m across): a track on it lies within about its radius.
        const SceneTruth large = scene.Truth(0, fan, seconds);
        bool seen = false;
        for (unsigned short i = 0; i < tracks->getTotalDetections(); ++i) {
            const SBDetection& d = (*tracks)[i];
            const double b = d.Bearing * kDegree;
            seen = seen || std::hypot(d.Range * std::sin(b) - large.x, d.Range * std::cos(b) - large.y) < 0.6;
        }
        if (!seen && missed++ == 0)
            where = "frame " + std::to_string(f) + ", the object at " + std::to_string(large.rangeM) + " m";
    }
    EXPECT_EQ(missed, 0) << "frames without a track on the large object, the first " << where;
    kit.DetectionArray_Destroy(tracks);
    kit.Tracker_Destroy(t);
}

TEST_F(TrackerKit, ActiveTrackingRefusesUnknownIdsAndReportsTheLossOfItsTrack)
{
    const CRezIdorFunctions& kit = TheKit().f;
    SceneRun run({Blob(0.0, 5.0)});
    run.Steps(5);
    ASSERT_EQ(run.Tracks().size(), 1u);
    const uint32_t id = run.Tracks()[0].ID;
    EXPECT_NE(kit.EnableActiveTracking(run.Tracker(), 0, 3.0, 10.0), 0);
    EXPECT_NE(kit.EnableActiveTracking(run.Tracker(), id + 1, 3.0, 10.0), 0);
    EXPECT_NE(kit.EnableActiveTracking(nullptr, id, 3.0, 10.0), 0);
    EXPECT_EQ(kit.EnableActiveTracking(run.Tracker(), id, 3.0, 10.0), 0);
    EXPECT_EQ(run.Step(), SBTrackerOk);

    // The blob goes: the track coasts a few frames, then its loss is said once.
    int lostAt = -1, losses = 0;
    for (int f = 0; f < 40; ++f) {
        if (run.Step(false) != SBTrackerOk) {
            ++losses;
            if (lostAt < 0)
                lostAt = f;
            EXPECT_TRUE(run.Tracks().empty());
        }
    }
    EXPECT_GT(lostAt, 0) << "the first miss alone loses an active track";
    EXPECT_EQ(losses, 1);
}

TEST_F(TrackerKit, ALostTrackThatIsNotActiveIsNoLoss)
{
    SceneRun run({Blob(0.0, 5.0)});
    run.Steps(5);
    ASSERT_EQ(run.Tracks().size(), 1u);
    bool gone = false;
    for (int f = 0; f < 40; ++f) {
        EXPECT_EQ(run.Step(false), SBTrackerOk);
        gone = gone || run.Tracks().empty();
    }
    EXPECT_TRUE(gone);
}

TEST_F(TrackerKit, ClearTracksEmptiesAndIdsAreNeverGivenAgain)
{
    const CRezIdorFunctions& kit = TheKit().f;
    SceneRun run({Blob(0.0, 5.0)});
    run.Steps(5);
    ASSERT_EQ(run.Tracks().size(), 1u);
    const uint32_t first = run.Tracks()[0].ID;
    EXPECT_EQ(kit.ClearTracks(run.Tracker()), 0);
    EXPECT_EQ(kit.GetTracks(run.Tracker(), nullptr), -1);
    SBDetectionArray* tracks = kit.DetectionArray_Create(20);
    kit.GetTracks(run.Tracker(), tracks);
    EXPECT_EQ(tracks->getTotalDetections(), 0);
    SBDetection one;
    EXPECT_NE(kit.GetTrack(run.Tracker(), first, &one), 0);
    kit.DetectionArray_Destroy(tracks);

    run.Steps(3);
    ASSERT_EQ(run.Tracks().size(), 1u);
    EXPECT_GT(run.Tracks()[0].ID, first);
    EXPECT_EQ(kit.GetTrack(run.Tracker(), run.Tracks()[0].ID, &one), 0);
    EXPECT_EQ(one.ID, run.Tracks()[0].ID);
}

TEST_F(TrackerKit, RegionsJoinEveryTouchingCellDiagonalsIncluded)
{
    // Shapes drawn on a quiet frame, one tracker each confirming on the first frame: the tracks counted
    // are the regions found. Rows are strings, '#' a lit cell.
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        size_t regions;
    };
    const Case cases[] = {
        {"a U joined only by its last row", {"#...#", "#...#", "#####"}, 1},
        {"an upside-down U joined by its first row", {"#####", "#...#", "#...#"}, 1},
        {"cells touching at a corner", {"#...", ".#..", "..#.", "...#"}, 1},
        {"a staircase rising to the right", {"...#", "..#.", ".#..", "#..."}, 1},
        {"blocks one column apart", {"##.##", "##.##"}, 2},
        {"blocks one row apart", {"###", "...", "###"}, 2},
        {"a comb whose teeth meet below two gaps", {"#.#.#", "#.#.#", "#####", ".....", "#...."}, 2},
    };
    const CRezIdorFunctions& kit = TheKit().f;
    constexpr uint64_t kRows = 40, kCols = 40;
    for (const Case& c : cases) {
        ROVazuvizParameters p;
        p.DetectionFrames = 1;
        p.TrackerError = 0.0f;
        p.MaxDetections = 0;
        p.MaxWidth = p.MaxHeight = 100.0f;
        p.MinBearing = -90.0f;
        p.MaxBearing = 90.0f;
        std::vector<unsigned short> image(kRows * kCols, 3);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t k = 0; k < c.rows[r].size(); ++k)
                if (c.rows[r][k] == '#')
                    image[(10 + r) * kCols + 30 + k] = 250;
        SBTrackerHandle t = kit.Tracker_Create();
        SBDetectionArray* tracks = kit.DetectionArray_Create(20);
        kit.Configure(t, &p);
        kit.Process(t, image.data(), kStartTime, 1, kRows, kCols, 0.0f, 20.0f, -60.0f, 60.0f);
        kit.GetTracks(t, tracks);
        EXPECT_EQ(tracks->getTotalDetections(), c.regions) << c.what;
        kit.DetectionArray_Destroy(tracks);
        kit.Tracker_Destroy(t);
    }
}

TEST_F(TrackerKit, NullAndEmptyArgumentsAreRefusedOrSkipped)
{
    const CRezIdorFunctions& kit = TheKit().f;
    ROVazuvizParameters p;
    EXPECT_NE(kit.Configure(nullptr, &p), 0);
    EXPECT_NE(kit.Process(nullptr, nullptr, 0.0, 1, 0, 0, 0.0f, 1.0f, -1.0f, 1.0f), SBTrackerOk);
    SBTrackerHandle t = kit.Tracker_Create();
    ASSERT_NE(t, nullptr);
    EXPECT_NE(kit.Configure(t, nullptr), 0);
    const unsigned short cells[4] = {255, 255, 255, 255};
    // No image, no cells, no range: the frame is skipped.
    EXPECT_EQ(kit.Process(t, nullptr, 0.0, 1, 2, 2, 0.0f, 1.0f, -1.0f, 1.0f), SBTrackerOk);
    EXPECT_EQ(kit.Process(t, cells, 0.0, 2, 0, 2, 0.0f, 1.0f, -1.0f, 1.0f), SBTrackerOk);
    EXPECT_EQ(kit.Process(t, cells, 0.0, 3, 2, 2, 1.0f, 1.0f, -1.0f, 1.0f), SBTrackerOk);
    EXPECT_EQ(kit.Process(t, cells, 0.0, 4, uint64_t(1) << 40, uint64_t(1) << 40, 0.0f, 1.0f, -1.0f, 1.0f),
              SBTrackerOk);
    EXPECT_EQ(kit.ClearTracks(nullptr), -1);
    kit.Tracker_Destroy(t);
    kit.Tracker_Destroy(nullptr);
    kit.DetectionArray_Destroy(nullptr);
}

} // namespace
