// Tests of Detect + Track: the hand-over to a stand-in kit on the processing thread, bearing conversion and configuration, tracker boxes, track selection and active tracking, and the one head the tracker follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruReport.h"
#include "core/display/ColTbl.h"
#include "core/math/ML.h"
#include "core/report/MsgBox.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/targets/LumMDTrackerContext.h"

namespace {

// An in-process kit whose tracks the test sets; Process records what it was given and may be held by the test.
struct StubKit {
    // Guards frames, rows, time and times, which StubProcess writes on the engine's thread while
    // the tests read them from their own.
    std::mutex mx;                   // Process runs on the engine's thread
    std::vector<SBDetection> tracks; // what GetTracks reports
    std::vector<uint64_t> frames;    // frame numbers Process received
    std::vector<uint16_t> rows;      // the last image Process received
    double time = 0.0;
    std::vector<double> times; // the time of every image Process received
    int result = 0;
    // When false, StubCreate still counts the attempt but returns null, as a kit that cannot make
    // a tracker.
    bool create = true;
    // When true, StubProcess signals entered and blocks on release before it records anything.
    bool hold = false;
    int creates = 0, destroys = 0, arrays = 0, arraysFreed = 0, getTracks = 0;
    ROVazuvizParameters configured;
    CEvent processed;     // auto-reset: one Process ended
    CEvent entered;       // auto-reset: Process started while held
    CEvent release{true}; // manual: a held Process may end
};
// The kit's functions carry no pointer to the test, so the stubs find the current fixture's kit
// here. SetUp sets it and TearDown clears it after the tracker has stopped, because the stubs
// dereference it without a check.
StubKit* g_kit = nullptr;
// Its address serves as a non-null tracker handle; the value is not read.
int g_tracker = 0;

// Counts attempts rather than successes, so creates also rises when create is false.
SBTrackerHandle StubCreate()
{
    ++g_kit->creates;
    return g_kit->create ? &g_tracker : nullptr;
}
void StubDestroy(SBTrackerHandle)
{
    ++g_kit->destroys;
}
// Allocates with new, to be paired with the delete in StubArrayDestroy; the two counters let a
// test check that the engine returned what it took.
SBDetectionArray* StubArrayCreate(unsigned short n)
{
    ++g_kit->arrays;
    return new SBDetectionArray(n);
}
void StubArrayDestroy(SBDetectionArray* a)
{
    ++g_kit->arraysFreed;
    delete a;
}
// Keeps a copy of the parameters, so a test can read them after the engine's call has ended.
int32_t StubConfigure(SBTrackerHandle, const ROVazuvizParameters* p)
{
    g_kit->configured = *p;
    return 0;
}
// The hold comes before the records, so a held image leaves no trace in frames or times until the
// test sets release.
SBTrackerState StubProcess(SBTrackerHandle, const unsigned short* image, double time, uint64_t frame, uint64_t rows,
                           uint64_t cols, float, float, float, float)
{
    if (g_kit->hold) {
        g_kit->entered.Set();
        g_kit->release.Wait();
    }
    {
        std::lock_guard<std::mutex> lock(g_kit->mx);
        g_kit->frames.push_back(frame);
        // Copies rows * cols samples, because the test looks at them after the call, when the
        // caller may have reused its buffer.
        g_kit->rows.assign(image, image + rows * cols);
        g_kit->time = time;
        g_kit->times.push_back(time);
    }
    // Set after the lock's scope has ended, so a test woken by it finds the records complete and
    // the mutex free.
    g_kit->processed.Set();
    return SBTrackerState(g_kit->result);
}
// Reports kit.tracks as they stand at the moment of collection, not as they stood when the image
// was processed. A test that changes the list therefore sees the change at the next collection.
int32_t StubGetTracks(SBTrackerHandle, SBDetectionArray* a)
{
    ++g_kit->getTracks;
    a->Reset();
    for (size_t i = 0; i < g_kit->tracks.size(); ++i)
        a->Set((unsigned short)i, g_kit->tracks[i]);
    return 0;
}
int32_t StubGetTrack(SBTrackerHandle, uint32_t, SBDetection*)
{
    return 0;
}
// Accepts an id found among the current tracks with 0 and refuses any other with 1; the two window
// values are ignored. The refusal case of SelectionTest relies on this with id 99.
int32_t StubEnable(SBTrackerHandle, uint32_t id, double, double)
{
    for (const SBDetection& d : g_kit->tracks)
        if (d.ID == id)
            return 0;
    return 1;
}
// This stub and the two below accept every call and record nothing, so the tests judge their
// effect by the engine's own state.
int32_t StubDisableAll(SBTrackerHandle)
{
    return 0;
}
int32_t StubDisableOne(SBTrackerHandle, uint32_t)
{
    return 0;
}
int32_t StubClear(SBTrackerHandle)
{
    return 0;
}

// Range, width and height are in metres and the bearing is in degrees; fields not set here keep
// what the constructor of SBDetection gives them.
SBDetection Track(uint32_t id, float range, float bearing, float width = 0.5f, float height = 0.5f)
{
    SBDetection d;
    d.ID = id;
    d.Range = range;
    d.Bearing = bearing;
    d.Width = width;
    d.Height = height;
    return d;
}

// These give the cell size that the worked numbers below rest on: 20 / 1000 = 0.02 m for a line
// and 120 / 64 = 1.875 degrees for a beam.
constexpr unsigned kLines = 1000, kBeams = 64;
constexpr double kFarRange = 20.0, kAperture = 120.0;

// An image of 1000 lines over 20 m and 64 beams over 120 degrees, bearings falling from beam 0.
void Shape(CTgtImg& img, bool falling = true)
{
    img.Alloc(kLines, kBeams);
    CPing& ping = *img.Ping();
    // With the sampling rate below, a line covers 1500 / (2 * 37500) = 0.02 m, counting the way
    // out and back, so 1000 lines reach the 20 m of kFarRange. The two values must change together
    // with it.
    ping.SosAtXd = 1500.0f;
    ping.ModFreq = 37500;
    ping.Aperture = float(kAperture);
    std::vector<double> table(kBeams);
    for (unsigned k = 0; k < kBeams; ++k) {
        // Takes the middle of the beam: beam 0 lies at 60 - 0.9375 = 59.0625 degrees and beam 63
        // at -59.0625. The table itself is in radians, hence the division by r2d.
        const double deg = kAperture / 2 - kAperture * (k + 0.5) / kBeams;
        table[k] = (falling ? deg : -deg) / ML::r2d;
    }
    ping.SetBearingTable(table.data(), int(kBeams));
}

// A track whose box is exactly lines l0..l1 and beams c0..c1 of a Shape image.
SBDetection TrackOnCells(uint32_t id, unsigned l0, unsigned l1, unsigned c0, unsigned c1)
{
    const double perLine = kFarRange / kLines, perBeam = kAperture / kBeams;
    const double r = (l0 + l1 + 1) / 2.0 * perLine;
    const double h = (l1 - l0 + 0.5) * perLine;
    const double b = (c0 + c1 + 1) / 2.0 * perBeam - kAperture / 2;
    // Half the box's angle, with the same quarter-cell margin: beams 10 to 14 give 4.21875 degrees
    // about -36.5625, so the edges fall at beams 10.25 and 14.75.
    const double d = (c1 - c0 + 0.5) / 2.0 * perBeam;
    return Track(id, float(r), float(b), float(d * 4.0 * ML::pi * r / 360.0), float(h));
}

// The engine on a task with the stand-in kit bound in place of the process's kit.
class TrackerTest : public ::testing::Test {
protected:
    explicit TrackerTest(int sonars = 1) : rig(sonars) {}
    void SetUp() override
    {
        g_kit = &kit;
        CRezIdorFunctions& t = CLumMD::TrackerKit();
        // The table belongs to the process, not to this fixture, so its entries are saved before
        // the first stub is written over them.
        savedTable = SaveTable(t);
        t.Tracker_Create = StubCreate;
        t.Tracker_Destroy = StubDestroy;
        t.DetectionArray_Create = StubArrayCreate;
        t.DetectionArray_Destroy = StubArrayDestroy;
        t.Configure = StubConfigure;
        t.Process = StubProcess;
        t.GetTracks = StubGetTracks;
        t.GetTrack = StubGetTrack;
        t.EnableActiveTracking = StubEnable;
        t.DisableActiveTracking = StubDisableAll;
        t.DisableActiveTrackingID = StubDisableOne;
        t.ClearTracks = StubClear;
        // Makes the engine take the kit as present; without it no tracker is created, as
        // NothingStartsWithoutTheKit shows.
        t.m_bAvailable = true;
        md = rig.md;
        ASSERT_NE(md, nullptr);
        Shape(img);
    }
    void TearDown() override
    {
        // A fatal failure in SetUp still leads here, so md may be null. Otherwise the tracker is
        // switched off first: stopping it calls the destroy stubs, which need both the bound table
        // and g_kit.
        if (md) {
            md->SB_Enabled = 0;
            md->OnBnEnableRezIdorMD();
        }
        RestoreTable(CLumMD::TrackerKit(), savedTable);
        g_kit = nullptr;
    }
    // The order of the entries is the contract with RestoreTable, which reads them back by index 0
    // to 12. The availability flag travels as a pointer, null for false. A new kit function needs
    // a place in both.
    static std::vector<void*> SaveTable(const CRezIdorFunctions& t)
    {
        return {(void*)t.Tracker_Create,
                (void*)t.Tracker_Destroy,
                (void*)t.DetectionArray_Create,
                (void*)t.DetectionArray_Destroy,
                (void*)t.Configure,
                (void*)t.Process,
                (void*)t.GetTracks,
                (void*)t.GetTrack,
                (void*)t.EnableActiveTracking,
                (void*)t.DisableActiveTracking,
                (void*)t.DisableActiveTrackingID,
                (void*)t.ClearTracks,
                (void*)uintptr_t(t.m_bAvailable)};
    }
    // Casts every entry back to the type of its own member, so an entry moved in SaveTable alone
    // would compile and bind the wrong function.
    static void RestoreTable(CRezIdorFunctions& t, const std::vector<void*>& v)
    {
        t.Tracker_Create = (decltype(t.Tracker_Create))v[0];
        t.Tracker_Destroy = (decltype(t.Tracker_Destroy))v[1];
        t.DetectionArray_Create = (decltype(t.DetectionArray_Create))v[2];
        t.DetectionArray_Destroy = (decltype(t.DetectionArray_Destroy))v[3];
        t.Configure = (decltype(t.Configure))v[4];
        t.Process = (decltype(t.Process))v[5];
        t.GetTracks = (decltype(t.GetTracks))v[6];
        t.GetTrack = (decltype(t.GetTrack))v[7];
        t.EnableActiveTracking = (decltype(t.EnableActiveTracking))v[8];
        t.DisableActiveTracking = (decltype(t.DisableActiveTracking))v[9];
        t.DisableActiveTrackingID = (decltype(t.DisableActiveTrackingID))v[10];
        t.ClearTracks = (decltype(t.ClearTracks))v[11];
        t.m_bAvailable = v[12] != nullptr;
    }

    // Sets the flag and calls the handler, as the check box would. The assertion ends this helper
    // and not its caller, so a test that must not go on wraps the call in ASSERT_NO_FATAL_FAILURE.
    void Enable()
    {
        md->SB_Enabled = 1;
        md->OnBnEnableRezIdorMD();
        ASSERT_NE(md->m_tracker, nullptr);
    }
    // Hands the image over and waits until the kit has processed it. The hand-over gives up at once while
    // the processing thread still holds the context after the previous image (by design: the ping path never
    // waits on the kit), so the step first waits for the thread to let go, however slow the machine.
    void Step()
    {
        if (md->m_tracker) {
            // The lock is taken just to wait for the thread and is released at the end of this
            // block; holding it longer would make the hand-over below give up.
            CMutexLock idle(md->m_tracker->m_lock);
        }
        md->RezIdorTrack(&img);
        // The tracks found in this image are not collected yet; the next RezIdorTrack does that.
        // Tests that need the tracks in md therefore step twice.
        ASSERT_TRUE(kit.processed.Wait(10000)) << "the processing thread never ran Process";
    }
    // Returns a copy made under the lock, so the caller can compare it while the engine's thread
    // goes on.
    std::vector<uint64_t> Frames()
    {
        std::lock_guard<std::mutex> lock(kit.mx);
        return kit.frames;
    }

    std::vector<void*> savedTable;
    StubKit kit;
    EngineRig rig;
    CLumMD* md = nullptr;
    CTgtImg img;
};

} // namespace

// ---- processing ----

TEST_F(TrackerTest, FramesCountFromOneAfterEachStartAndSwitchingOffJoinsTheThread)
{
    Enable();
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_EQ(Frames(), (std::vector<uint64_t>{1, 2, 3}));
    // The flag alone does not stop the tracker; the handler call after it joins the thread and
    // destroys the tracker and its array.
    md->SB_Enabled = 0;
    md->OnBnEnableRezIdorMD();
    EXPECT_EQ(md->m_trackerThread, nullptr) << "switched off, the thread is joined";
    EXPECT_EQ(md->m_tracker, nullptr);
    EXPECT_EQ(kit.destroys, 1);
    EXPECT_EQ(kit.arraysFreed, kit.arrays);
    Enable();
    Step();
    // The kit's record is not cleared between the two runs, so the last 1 is the first frame of
    // the second start.
    EXPECT_EQ(Frames(), (std::vector<uint64_t>{1, 2, 3, 1}));
}

TEST_F(TrackerTest, AStartWhileRunningStopsFirstAndAMissingTrackerIsReportedOnce)
{
    Enable();
    md->StartRezIdorTracking();
    EXPECT_EQ(kit.creates, 2);
    EXPECT_EQ(kit.destroys, 1) << "the first tracker went before the second came";
    EXPECT_EQ(kit.arraysFreed, 1);

    std::vector<std::string> lines;
    // Keeps lines consistent should a report come from the processing thread.
    std::mutex linesMx;
    Oru::ReportHook prev = Oru::SetReportHook([&](const Oru::Report& r) {
        std::lock_guard<std::mutex> lock(linesMx);
        if (r.kind == Oru::ReportKind::Console)
            lines.push_back(r.text);
    });
    kit.create = false;
    // This start stops the running tracker, fails to create another and reports it; the next one
    // fails the same way without a second line.
    md->StartRezIdorTracking();
    md->StartRezIdorTracking();
    // The hook refers to local variables, so the previous one goes back before they leave scope.
    Oru::SetReportHook(prev);
    EXPECT_EQ(lines.size(), 1u);
    // Without a tracker nothing is handed over and the images pass untouched.
    md->RezIdorTrack(&img);
    // The context exists even though the kit gave no tracker; its row count of 0 shows that no
    // image was put into it.
    EXPECT_EQ(md->m_tracker->m_rows, 0u);
}

TEST_F(TrackerTest, NothingStartsWithoutTheKit)
{
    CLumMD::TrackerKit().m_bAvailable = false;
    // Does by hand what Enable does, because Enable asserts that a tracker exists and here there
    // must be none.
    md->SB_Enabled = 1;
    md->OnBnEnableRezIdorMD();
    EXPECT_EQ(md->m_tracker, nullptr);
    EXPECT_EQ(kit.creates, 0);
}

TEST_F(TrackerTest, SwitchedOffTheImageIsNotHandedOver)
{
    Enable();
    // The handler is deliberately not called: the tracker and its thread stay up, so it is the
    // flag alone that keeps the image back.
    md->SB_Enabled = 0;
    md->RezIdorTrack(&img);
    EXPECT_EQ(md->m_tracker->m_rows, 0u);
    EXPECT_FALSE(kit.processed.Wait(50));
    EXPECT_TRUE(Frames().empty());
}

TEST_F(TrackerTest, ABusyKitDropsTheImageWithoutWaiting)
{
    kit.tracks = {Track(7, 5.0f, 0.0f)};
    Enable();
    kit.hold = true;
    img.m_tgtRec.m_tm = 100.0;
    md->RezIdorTrack(&img);
    // Waiting for entered makes sure that the thread is inside Process before the second image
    // comes; otherwise that image might find the context free.
    ASSERT_TRUE(kit.entered.Wait(10000));
    // The thread sits inside Process with the lock: this image is neither collected nor handed over.
    img.m_tgtRec.m_tm = 200.0;
    md->RezIdorTrack(&img);
    // The call returned without collecting, although the kit had a track to report.
    EXPECT_EQ(kit.getTracks, 0);
    // The event is manual, so it stays set and a later held Process would pass straight through.
    kit.release.Set();
    ASSERT_TRUE(kit.processed.Wait(10000));
    EXPECT_FALSE(kit.processed.Wait(50)) << "the dropped image never reached the kit";
    {
        std::lock_guard<std::mutex> lock(kit.mx);
        EXPECT_EQ(kit.time, 100.0);
    }
    kit.hold = false;
    Step();
    // The first image found nothing processed before it and the second was dropped, so this third
    // hand-over is the first to collect.
    EXPECT_EQ(kit.getTracks, 1) << "the next image collects";
    EXPECT_EQ((*md->m_sbDetections)[0].ID, 7u);
}

// A replay hands the task each image twice, microseconds apart: the kit gets it once, and the next image of the
// head after it.
TEST_F(TrackerTest, AnImageHandedOverAgainReachesTheKitOnce)
{
    Enable();
    img.m_tgtRec.m_tm = 100.0;
    Step();
    // Two microseconds later is still the same image.
    img.m_tgtRec.m_tm = 100.000002;
    {
        // Without this wait the repeat could be dropped because the thread is busy, and the test
        // would pass without touching the comparison of times.
        CMutexLock idle(md->m_tracker->m_lock);
    }
    // Called directly rather than through Step, which would fail when the kit processes nothing.
    md->RezIdorTrack(&img);
    EXPECT_FALSE(kit.processed.Wait(200)) << "the same image reached the kit again";
    img.m_tgtRec.m_tm = 100.1;
    Step();
    // The repeat does not use up a frame number: the next new image is frame 2, not 3.
    EXPECT_EQ(Frames(), (std::vector<uint64_t>{1, 2}));
    std::lock_guard<std::mutex> lock(kit.mx);
    EXPECT_EQ(kit.time, 100.1);
}

TEST_F(TrackerTest, TheHandOverIsWidenedWithTheFarthestLineFirst)
{
    for (unsigned l = 0; l < kLines; ++l)
        for (unsigned b = 0; b < kBeams; ++b)
            img.m_pData[l * kBeams + b] = uint8_t((l * 7 + b * 3) & 0xFF);
    std::vector<uint16_t> out;
    CLumMD::WidenFlipped(img, out);
    ASSERT_EQ(out.size(), size_t(kLines) * kBeams);
    for (unsigned l : {0u, 1u, 500u, kLines - 1})
        for (unsigned b : {0u, 5u, kBeams - 1})
            EXPECT_EQ(out[(kLines - 1 - l) * kBeams + b], img.m_pData[l * kBeams + b]) << l << "," << b;
    Enable();
    Step();
    std::lock_guard<std::mutex> lock(kit.mx);
    EXPECT_EQ(kit.rows, out) << "the kit gets what WidenFlipped makes";
}

TEST_F(TrackerTest, BearingConversion)
{
    CTgtImg rising;
    Shape(rising, false);
    CTgtImg noAperture;
    Shape(noAperture);
    // Cleared after Shape, which sets the aperture.
    noAperture.Ping()->Aperture = 0.0f;
    const double beamWidth = kAperture / kBeams;
    struct Case {
        const char* what;
        CTgtImg* image;
        float bearing;
        double expected;
    };
    // The kit's bearing picks column (bearing + 60) / 1.875, and the answer is the bearing of that
    // beam, signed as the kit signs it. So -60 gives column 0 and -59.0625, and 0 gives column 32
    // and 0.9375. A bearing of 60 gives column 64, one past the last beam, and comes back
    // unchanged, as does any bearing when the aperture is 0.
    const Case cases[] = {
        {"left edge: beam 0, table falling", &img, -60.0f, -(kAperture / 2 - beamWidth / 2)},
        {"straight ahead: beam 32", &img, 0.0f, -(kAperture / 2 - 32.5 * beamWidth)},
        {"rising table: the sign turns", &rising, -60.0f, -(kAperture / 2 - beamWidth / 2)},
        {"outside the aperture", &img, -61.0f, -61.0},
        {"column at the beam count", &img, 60.0f, 60.0},
        {"aperture 0", &noAperture, 12.5f, 12.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(md->GetRealBearingFromRezIdorBearing(c.image, c.bearing), c.expected, 1e-4);
    }
}

TEST_F(TrackerTest, ConfigurationFollowsTheUserLevel)
{
    // The level is global to the process, so it is put back for the tests that follow.
    const int level = Oru::oruLevel;
    md->SB_TargetSize = 5.0f;
    md->m_sbParams.MaxWidth = 4.0f;
    md->m_sbParams.TargetWidth = 2.5f;
    // At level 3 the single target size of 5 sets both width and height, and the maximum width of
    // 4 is raised to 5 so that the target fits under it.
    Oru::oruLevel = 3;
    Enable();
    EXPECT_EQ(kit.configured.TargetWidth, 5.0f);
    EXPECT_EQ(kit.configured.TargetHeight, 5.0f);
    EXPECT_EQ(kit.configured.MaxWidth, 5.0f);
    // At level 4 the detailed parameters go to the kit as they are. The maximum width is 4 again,
    // so the raise at level 3 changed what was sent and not m_sbParams.
    Oru::oruLevel = 4;
    md->OnUpdateRezIdorSonarParameters();
    Oru::oruLevel = level;
    EXPECT_EQ(kit.configured.TargetWidth, 2.5f);
    EXPECT_EQ(kit.configured.MaxWidth, 4.0f);
    EXPECT_EQ(kit.configured.Reserved, 0);
}

TEST_F(TrackerTest, AMinimumAboveItsMaximumRaisesTheMaximum)
{
    // A reference to the engine's own parameters, so the correction made by the handler is visible
    // through it. No tracker runs here; the handler orders the pairs without one.
    ROVazuvizParameters& p = md->m_sbParams;
    p.MinBearing = 30.0f;
    p.MaxBearing = 20.0f;
    p.MinWidth = 1.0f;
    p.MaxWidth = 3.0f;
    md->OnUpdateRezIdorSonarParameters();
    EXPECT_EQ(p.MaxBearing, 30.0f);
    EXPECT_EQ(p.MaxWidth, 3.0f) << "an ordered pair stays";
}

TEST_F(TrackerTest, LosingTheOnlyActiveIdRecreatesTheTracker)
{
    kit.tracks = {Track(7, 5.0f, 0.0f), Track(8, 6.0f, 10.0f)};
    Enable();
    Step();
    Step();
    md->m_sbSelectedIds = {7};
    md->StartActiveTracking();
    ASSERT_EQ(md->m_sbActiveTracks.size(), 1u);
    EXPECT_EQ(md->m_sbShownId, 7u);
    // Track 8 is selected but not active, so losing 7 leaves no active id even though the kit
    // still reports a track.
    md->m_sbSelectedIds = {8};
    kit.tracks = {Track(8, 6.0f, 10.0f)};
    Step();
    Step();
    EXPECT_EQ(kit.creates, 2);
    EXPECT_TRUE(md->m_sbActiveTracks.empty());
    // The selection goes as well, because its ids belonged to the tracker that was replaced.
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
    EXPECT_EQ(md->m_sbShownId, 0u);
}

TEST_F(TrackerTest, ANonZeroProcessResultRecreatesOnlyWhileTracking)
{
    kit.tracks = {Track(7, 5.0f, 0.0f)};
    kit.result = 1;
    Enable();
    Step();
    Step();
    EXPECT_EQ(kit.creates, 1) << "nothing actively tracked: the result is ignored";
    md->m_sbSelectedIds = {7};
    md->StartActiveTracking();
    Step();
    Step();
    // Two and not three, although both images ended with result 1: the first recreation emptied
    // the active tracks, and from then on the result is ignored again.
    EXPECT_EQ(kit.creates, 2);
    EXPECT_TRUE(md->m_sbActiveTracks.empty());
}

// ---- boxes ----

TEST_F(TrackerTest, WithoutTracksThereIsNoPalette)
{
    EXPECT_EQ(md->CreateRezIdorPal(), nullptr) << "no array";
    Enable();
    EXPECT_EQ(md->CreateRezIdorPal(), nullptr) << "no track";
    kit.tracks = {Track(7, 5.0f, 0.0f)};
    Step();
    Step();
    // The caller owns the palette, so the pointer takes care of deleting it.
    std::unique_ptr<CColTbl> palette(md->CreateRezIdorPal());
    ASSERT_NE(palette, nullptr);
}

TEST_F(TrackerTest, BoxGeometry)
{
    struct Case {
        const char* what;
        SBDetection track;
        bool box;
        unsigned l0, l1, c0, c1;
    };
    const double perLine = kFarRange / kLines;
    const Case cases[] = {
        {"cells", TrackOnCells(1, 100, 120, 10, 14), true, 100, 120, 10, 14},
        {"beyond the far edge: cut at the last line", Track(2, float(kFarRange), 0.0f, 0.5f, 2.0f), true, 950,
         kLines - 1, 0, 0},
        {"below range 0: from line 0", Track(3, float(10 * perLine), 0.0f, 0.5f, 1.0f), true, 0, 35, 0, 0},
        {"range 0: no box", Track(4, 0.0f, 0.0f), false, 0, 0, 0, 0},
        {"negative range: no box", Track(5, -3.0f, 0.0f), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned l0 = 0, l1 = 0, c0 = 0, c1 = 0;
        EXPECT_EQ(md->GetRezIdorBoxCoordinates(&img, c.track, l0, l1, c0, c1), c.box);
        if (!c.box)
            continue;
        EXPECT_EQ(l0, c.l0);
        EXPECT_EQ(l1, c.l1);
        // A last beam of 0 in a case means that its beams are not checked; those cases are about
        // lines.
        if (c.c1) {
            EXPECT_EQ(c0, c.c0);
            EXPECT_EQ(c1, c.c1);
        }
    }
    // An image of range 0 places nothing.
    CTgtImg flat;
    Shape(flat);
    // With a speed of sound of 0 the image has no range, which the assertion below confirms before
    // the box is tried.
    flat.Ping()->SosAtXd = 0.0f;
    ASSERT_EQ(flat.Ping()->GetImgRLM(int(kLines)), 0.0);
    unsigned l0, l1, c0, c1;
    EXPECT_FALSE(md->GetRezIdorBoxCoordinates(&flat, TrackOnCells(1, 100, 120, 10, 14), l0, l1, c0, c1));
}

TEST_F(TrackerTest, BoxesAreDrawnWithCrossesForSelectedAndShownTracks)
{
    kit.tracks = {TrackOnCells(7, 100, 120, 10, 14), TrackOnCells(8, 300, 310, 40, 50),
                  TrackOnCells(9, 2000, 2100, 20, 22)};
    Enable();
    Step();
    Step();
    // Track 8 becomes active and so the shown one; the selection is then replaced by 7. This gives
    // one box of either kind, drawn with value 2 for the active track and 1 for the selected one.
    md->m_sbSelectedIds = {8};
    md->StartActiveTracking();
    md->m_sbSelectedIds = {7};
    // The active box's size is the mean of its recorded sizes: one sample, the kit's own.
    Step();
    Step();
    CTgtImg overlay;
    Shape(overlay);
    // Starts from an empty picture, so that every non-zero cell counted below comes from a box.
    overlay.ClearData();
    md->DrawRezIdorBoxes(&overlay);
    // Converts to int so that a failure prints a number rather than a character.
    auto at = [&](unsigned l, unsigned b) { return int(overlay.m_pData[l * kBeams + b]); };
    EXPECT_EQ(at(100, 10), 1);
    EXPECT_EQ(at(120, 14), 1);
    EXPECT_EQ(at(110, 12), 1) << "selected: the cross";
    EXPECT_EQ(at(111, 11), 0);
    EXPECT_EQ(at(300, 40), 2);
    EXPECT_EQ(at(305, 45), 2) << "the shown active track: the cross";
    // Box 7 is 21 lines by 5 beams: its rim has 2 * (21 + 5) - 4 = 48 cells, and the middle line
    // and beam add 19 + 3 - 1 = 21 inside it. Box 8 is 11 by 11, which gives 40 and 9 + 9 - 1 =
    // 17.
    size_t marked = 0;
    for (size_t i = 0; i < size_t(kLines) * kBeams; ++i)
        marked += overlay.m_pData[i] != 0;
    // Two rims (48 and 40 cells) and their crosses (21 and 17 more); the track beyond the buffer is skipped whole.
    EXPECT_EQ(marked, size_t(48 + 21 + 40 + 17));
}

// ---- selection and active tracking ----

class SelectionTest : public TrackerTest {
protected:
    // A right-click at (x, y) m, a double one when dbl, as the per-image overlay step sees it.
    void Click(double x, double y, bool dbl = false)
    {
        rig.task.m_vSelPt = CV3(x, y, 0.0);
        rig.task.m_bRDblClick = dbl ? 1 : 0;
        // Selection runs before active tracking. A double click at the point of the click before
        // it leaves the selection alone, since a repeated point is ignored, and then starts
        // tracking what that click selected.
        md->CheckForTargetSelection(&img);
        md->CheckForActiveTracking(&img);
    }
    // Uses the engine's own conversion, so boxes built from the result lie where a click at the
    // same point lands.
    void CellOf(double x, double y, unsigned& line, unsigned& beam) { md->CartesianToPolar(&img, x, y, line, beam); }
    // What the message bar shows, line by line, emptied for the next look.
    static std::string TakeBar()
    {
        std::string shown;
        if (!Oru::msgBox)
            return shown;
        for (std::string& line : Oru::msgBox->m_lines) {
            if (!line.empty())
                shown += line + "\n";
            line.clear();
        }
        return shown;
    }
    // The first step has the kit process an image and the second collects the tracks found in it.
    void Collect()
    {
        Step();
        Step();
    }
    // Track 7 of a box three lines and two beams round the cell at (x, y) m, collected from the kit.
    void OneTrackAt(double x, double y)
    {
        unsigned line = 0, beam = 0;
        CellOf(x, y, line, beam);
        // The subtractions are unsigned, so the point must lie at least three lines and two beams
        // inside the image.
        kit.tracks = {TrackOnCells(7, line - 3, line + 3, beam - 2, beam + 2)};
        ASSERT_NO_FATAL_FAILURE(Enable());
        Collect();
    }
};

TEST_F(SelectionTest, ARightClickNearABoxSelectsAndASecondDeselects)
{
    unsigned line = 0, beam = 0;
    CellOf(1.0, 8.0, line, beam);
    // These two guard the unsigned subtractions below, which take up to 14 from the line and 8
    // from the beam.
    ASSERT_GT(line, 20u);
    ASSERT_GT(beam, 10u);
    // The click lies 4 lines and 4 beams beyond the box's far corner.
    kit.tracks = {TrackOnCells(7, line - 14, line - 4, beam - 8, beam - 4)};
    Enable();
    Collect();
    Click(1.0, 8.0);
    EXPECT_EQ(md->m_sbSelectedIds, (std::vector<uint32_t>{7}));
    Click(1.0, 8.0);
    EXPECT_EQ(md->m_sbSelectedIds, (std::vector<uint32_t>{7})) << "the same point again is ignored";
    unsigned l2 = 0, b2 = 0;
    CellOf(0.99, 7.98, l2, b2);
    // About 2 cm from the last click, so it counts as a new point, yet it still falls within the
    // widened box.
    Click(0.99, 7.98);
    EXPECT_TRUE(md->m_sbSelectedIds.empty()) << "a second click on the box deselects";
    // Far outside the widened box: nothing.
    Click(-3.0, 15.0);
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
}

TEST_F(SelectionTest, DoubleClicksStartAndEndActiveTracking)
{
    ASSERT_NO_FATAL_FAILURE(OneTrackAt(1.0, 8.0));
    // Empties the bar of what starting the tracker may have written, so the text compared below
    // comes from the click alone.
    TakeBar();
    Click(5.0, 1.0, true);
    EXPECT_EQ(md->m_sbActiveTracking, 0) << "nothing selected: active tracking stays off";
    EXPECT_TRUE(md->m_sbActiveTracks.empty());
    EXPECT_EQ(TakeBar(), "Active tracking not started: no detected target's box was double-clicked.\n"
                         "Right double-click on a detected target's box to track it.\n")
        << "a double-click beside every box says nothing";
    Click(1.0, 8.0);
    // The same point again: the selection step ignores it, so 7 stays selected and becomes the
    // active track.
    Click(1.0, 8.0, true);
    EXPECT_EQ(md->m_sbActiveTracking, 1);
    ASSERT_EQ(md->m_sbActiveTracks.size(), 1u);
    EXPECT_EQ(md->m_sbShownId, 7u);
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
    // Taken as a base so that the check below counts just the recreation caused by the ending
    // double click.
    const int creates = kit.creates;
    Click(1.0, 8.0, true);
    EXPECT_EQ(md->m_sbActiveTracking, 0);
    EXPECT_EQ(kit.creates, creates + 1) << "ending active tracking recreates the tracker";
    EXPECT_TRUE(md->m_sbActiveTracks.empty());
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
}

// "Enable Active Tracking" ticked when nothing can be tracked goes off again, saying why on the message bar.
TEST_F(SelectionTest, EnablingActiveTrackingThatCannotStartSaysWhy)
{
    struct Case {
        const char* what;
        bool tracker;
        std::vector<uint32_t> selected;
        const char* says;
    };
    // The order matters: the first case needs a tracker that has not started yet, and the loop
    // starts it at the first case that wants one and leaves it running.
    const Case cases[] = {
        {"Detect + Track off", false, {7}, "Active tracking not started: Detect + Track is not running."},
        {"nothing selected", true, {}, "Active tracking not started: no detected target is selected."},
        {"the kit refuses the selection",
         true,
         {99},
         "Active tracking not started: the tracker refused the selected targets."},
    };
    kit.tracks = {Track(7, 5.0f, 0.0f)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.tracker && !md->m_tracker) {
            ASSERT_NO_FATAL_FAILURE(Enable());
            Collect();
        }
        TakeBar();
        md->m_sbSelectedIds = c.selected;
        // Sets the value the ticked box would have; the handler must turn it back to 0 when
        // tracking cannot start.
        md->m_sbActiveTracking = 1;
        md->OnBnEnableActiveTracking();
        EXPECT_EQ(md->m_sbActiveTracking, 0);
        EXPECT_TRUE(md->m_sbActiveTracks.empty());
        // Finding the text at position 0 tests for a beginning, so the bar may show more lines
        // after the reason.
        EXPECT_EQ(TakeBar().rfind(c.says, 0), 0u);
    }
    // One that starts says nothing.
    md->m_sbSelectedIds = {7};
    md->m_sbActiveTracking = 1;
    md->OnBnEnableActiveTracking();
    EXPECT_EQ(md->m_sbActiveTracking, 1);
    EXPECT_EQ(TakeBar(), "");
}

// "Number of Targets" counts the active tracks from the moment they start, not only from the next image
// collected, and follows the tracks the kit keeps.
TEST_F(SelectionTest, TheNumberOfTargetsCountsTheActiveTracksFromTheirStart)
{
    kit.tracks = {Track(7, 5.0f, 0.0f), Track(8, 6.0f, 10.0f)};
    Enable();
    Collect();
    md->m_sbSelectedIds = {7, 8};
    // A null return means that tracking started.
    ASSERT_EQ(md->StartActiveTracking(), nullptr);
    EXPECT_EQ(md->m_sbActiveCount, 2u);
    Collect();
    EXPECT_EQ(md->m_sbActiveCount, 2u);
    kit.tracks = {Track(8, 6.0f, 10.0f)};
    // The tracker is not recreated here, because track 8 is still active after 7 is gone.
    Collect();
    EXPECT_EQ(md->m_sbActiveCount, 1u) << "a track the kit lost is counted no more";
}

TEST_F(SelectionTest, AClickOnAnActiveBoxShowsIt)
{
    unsigned line = 0, beam = 0;
    CellOf(1.0, 8.0, line, beam);
    // Track 8 lies far from the click, near the outer edge, so the click can hit just the box of
    // 7.
    kit.tracks = {TrackOnCells(7, line - 3, line + 3, beam - 2, beam + 2), TrackOnCells(8, 900, 910, 2, 4)};
    Enable();
    Collect();
    md->m_sbSelectedIds = {7, 8};
    md->StartActiveTracking();
    // With several ids started together, the last one becomes the shown track.
    ASSERT_EQ(md->m_sbShownId, 8u);
    Click(1.0, 8.0);
    EXPECT_EQ(md->m_sbShownId, 7u);
    EXPECT_TRUE(md->m_sbSelectedIds.empty()) << "an active track is not selected again";
}

TEST_F(SelectionTest, AWindowChangeReEnablesBothAndKeepsTheShownOne)
{
    kit.tracks = {Track(7, 5.0f, 0.0f), Track(8, 6.0f, 10.0f)};
    Enable();
    Collect();
    md->m_sbSelectedIds = {7, 8};
    md->StartActiveTracking();
    // Track 7 is not the one a start would show by itself, so finding it again afterwards proves
    // that the choice was carried over.
    md->m_sbShownId = 7;
    Collect();
    const CLumMD::CSBActiveTrack* before = md->m_sbActiveTracks.front().get();
    // The two steps of Collect gave one sample each.
    EXPECT_EQ(before->m_widthStats.Get().GetCount(), 2u);
    md->SB_ActiveRngWin = 6.0;
    // Both tracks are enabled anew with the new window, in their old order but with empty
    // statistics, so the pointer taken above is not used past this call.
    md->OnUpdateActiveTrackingParameters();
    ASSERT_EQ(md->m_sbActiveTracks.size(), 2u);
    EXPECT_EQ(md->m_sbActiveTracks[0]->ID, 7u);
    EXPECT_EQ(md->m_sbActiveTracks[1]->ID, 8u);
    EXPECT_EQ(md->m_sbShownId, 7u);
    EXPECT_EQ(md->m_sbActiveTracks[0]->m_widthStats.Get().GetCount(), 0u) << "statistics start again";
}

TEST_F(SelectionTest, ResetKeepsActiveTracks)
{
    kit.tracks = {Track(7, 5.0f, 0.0f), Track(8, 6.0f, 10.0f)};
    Enable();
    Collect();
    md->m_sbSelectedIds = {7};
    md->StartActiveTracking();
    md->m_sbSelectedIds = {8};
    // Clears the selected 8 and leaves the active 7 as it was, still shown.
    md->OnBnResetRezIdorTracked();
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
    EXPECT_EQ(md->m_sbActiveTracks.size(), 1u);
    EXPECT_EQ(md->m_sbShownId, 7u);
}

TEST_F(SelectionTest, TrackSentencesOnlyWhileAnIdIsActive)
{
    kit.tracks = {Track(7, 5.0f, 0.0f), Track(8, 6.0f, 10.0f)};
    Enable();
    Collect();
    // Counts the target sentences with this prefix in the outbox. Looking does not empty it, so
    // the count is a running total and an unchanged one means that nothing was added.
    auto sentences = [&] {
        size_t n = 0;
        for (const std::string& s : rig.task.m_outbox.Texts(ETaskOutput::kTargetSentences))
            n += s.rfind("$PQVXTR1, ", 0) == 0;
        return n;
    };
    EXPECT_EQ(sentences(), 0u);
    md->m_sbSelectedIds = {7};
    md->StartActiveTracking();
    Step();
    EXPECT_EQ(sentences(), 2u) << "one per current track";
    // The default detection has id 0, which ends the list, so track 7 behind it is not seen and no
    // sentence goes out.
    kit.tracks = {SBDetection(), Track(7, 5.0f, 0.0f)};
    Step();
    Step();
    EXPECT_EQ(sentences(), 2u) << "a first id of 0 ends the tracks";
}

TEST_F(SelectionTest, AClickOnAnotherHeadsFanWaitsForThatHeadsImage)
{
    ASSERT_NO_FATAL_FAILURE(OneTrackAt(1.0, 8.0));
    // The same cells in both heads' pictures; the click and then a double click fell in the second head's fan.
    rig.task.m_selSonar = 2;
    Click(1.0, 8.0);
    EXPECT_TRUE(md->m_sbSelectedIds.empty()) << "the first head's image took the second head's click";
    EXPECT_NE(md->m_lastSbClick, rig.task.m_vSelPt) << "the click was spent on the wrong head";
    // Set directly rather than through Click, so that just the active-tracking step is tried on
    // the first head's image.
    rig.task.m_bRDblClick = 1;
    md->CheckForActiveTracking(&img);
    EXPECT_EQ(rig.task.m_bRDblClick, 1) << "the double click was spent on the wrong head";
    EXPECT_EQ(md->m_sbActiveTracking, 0);
    // Withdraws the double click, so that the second head's image has just the single click to
    // take.
    rig.task.m_bRDblClick = 0;
    // The same picture now counts as the second head's, and the click that was left waiting is
    // taken.
    img.Ping()->PingID = 2;
    Click(1.0, 8.0);
    EXPECT_EQ(md->m_sbSelectedIds, (std::vector<uint32_t>{7}));
    EXPECT_EQ(md->m_lastSbClick, rig.task.m_vSelPt);
    // A point the engine set itself (sonar 0) is any head's.
    img.Ping()->PingID = 1;
    rig.task.m_selSonar = 0;
    // Two centimetres from the last click, so it is a new point on the same box and deselects it.
    Click(1.02, 8.0);
    EXPECT_TRUE(md->m_sbSelectedIds.empty());
}

// ---- the one head the tracker follows ----

// Detect + Track on a task of two heads, fed the generated scene through the task, as acquisition feeds it.
class TwoHeadsTest : public TrackerTest {
protected:
    TwoHeadsTest() : TrackerTest(2) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TrackerTest::SetUp());
        // Starts the tracker through the tracking mode rather than Enable, so the assertions below
        // also check that the mode switches it on.
        md->MD_TrackingMode = CLumMD::kDetectAndTrack;
        md->OnTrackingModeChange();
        ASSERT_EQ(md->SB_Enabled, 1);
        ASSERT_NE(md->m_tracker, nullptr);
        // In the middle of either fan: 5 m ahead, 1 m across and along.
        kit.tracks = {Track(7, 5.0f, 0.0f, 1.0f, 1.0f)};
    }
    // A head's image of a frame through the task, once the kit is idle; its time tells the heads apart in what the
    // kit received. Waits for the kit to process it when it was handed over.
    void Feed(int sonar, int frame, bool handedOver)
    {
        CTgtImg image = rig.Image(frame, sonar);
        image.m_tgtRec.m_tm = TimeOf(sonar, frame);
        if (md->m_tracker) {
            CMutexLock idle(md->m_tracker->m_lock);
        }
        rig.Feed(image);
        // With handedOver false nothing is waited for or checked here; the tests find a wrong
        // hand-over later in Times().
        if (handedOver) {
            ASSERT_TRUE(kit.processed.Wait(10000)) << "head " << sonar << " was not handed over";
        }
    }
    // Adds 0.01 s for head 1 and 0.02 s for head 2, so two images of one frame never share a time.
    double TimeOf(int sonar, int frame) const { return rig.synth.Time(frame) + 0.01 * sonar; }
    std::vector<double> Times()
    {
        std::lock_guard<std::mutex> lock(kit.mx);
        return kit.times;
    }
    // Whether a head's fan shows more than its picture: the display's texture against the picture rendered alone.
    bool ShowsBoxes(int sonar)
    {
        const CTgtImg& shown = *rig.Display(sonar);
        CTgtImg picture(shown);
        // Renders the copy with the task's own colours and settings but without boxes, so any
        // difference from the displayed texture comes from what was drawn over it.
        picture.CreateImg(rig.task.m_colTbl, rig.task.ImgQual, rig.task.ZPal, rig.task.Z0, rig.task.Z1, true);
        const size_t bytes = size_t(shown.m_nBrgs) * shown.m_nTexRows * 4;
        return !std::equal(shown.m_pTex, shown.m_pTex + bytes, picture.m_pTex);
    }
};

TEST_F(TwoHeadsTest, TheTrackerIsFedTheFirstHeadOnlyAndOnlyItsFanShowsTheBoxes)
{
    std::vector<double> first;
    for (int frame = 0; frame < 4; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Feed(1, frame, true));
        first.push_back(TimeOf(1, frame));
        ASSERT_NO_FATAL_FAILURE(Feed(2, frame, false));
    }
    EXPECT_FALSE(kit.processed.Wait(50)) << "the second head's image reached the kit";
    EXPECT_EQ(Times(), first);
    EXPECT_EQ(kit.creates, 1);
    // ShowsBoxes reads the texture without a check, so it must exist first.
    ASSERT_NE(rig.Display(1)->m_pTex, nullptr);
    EXPECT_TRUE(ShowsBoxes(1));
    EXPECT_FALSE(ShowsBoxes(2)) << "the first head's tracks were drawn on the second head's fan";
}

TEST_F(TwoHeadsTest, AClickOnTheSecondHeadsFanMovesTheTrackerThereAndIsTakenOnItsImage)
{
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_NO_FATAL_FAILURE(Feed(1, frame, true));
        ASSERT_NO_FATAL_FAILURE(Feed(2, frame, false));
    }
    md->m_sbSelectedIds = {7};
    // A right click on the track's place in the second head's fan.
    rig.task.m_vSelPt = CV3(0.0, 5.0, 0.0);
    // The point lies 5 m straight ahead, where the kit's track is in either picture, so the head
    // number alone decides whose click it is.
    rig.task.m_selSonar = 2;
    // The move happens while this image of the first head passes, so it already goes no further
    // than the task.
    ASSERT_NO_FATAL_FAILURE(Feed(1, 2, false));
    EXPECT_EQ(md->m_sbSonar, 2);
    EXPECT_EQ(kit.creates, 2) << "the tracks of the first head's picture went with a new tracker";
    EXPECT_TRUE(md->m_sbSelectedIds.empty()) << "a selection of the first head's tracks outlived them";
    EXPECT_FALSE(ShowsBoxes(1));
    EXPECT_NE(md->m_lastSbClick, rig.task.m_vSelPt) << "the click was spent before its head's image";
    ASSERT_NO_FATAL_FAILURE(Feed(2, 2, true));
    ASSERT_NO_FATAL_FAILURE(Feed(1, 3, false));
    // The second head needs two images: the new tracker processes the first, and the second
    // collects the tracks that the click and the boxes need.
    ASSERT_NO_FATAL_FAILURE(Feed(2, 3, true));
    // The first head's frames 2 and 3 do not appear, which shows that the tracker left it at once
    // and did not go back.
    EXPECT_EQ(Times(), (std::vector<double>{TimeOf(1, 0), TimeOf(1, 1), TimeOf(2, 2), TimeOf(2, 3)}));
    EXPECT_EQ(md->m_sbSelectedIds, (std::vector<uint32_t>{7})) << "the click on the second head's box";
    EXPECT_EQ(md->m_lastSbClick, rig.task.m_vSelPt);
    EXPECT_TRUE(ShowsBoxes(2));
    EXPECT_FALSE(ShowsBoxes(1));
    EXPECT_EQ(kit.creates, 2) << "the followed head changes once";
}
