// Tests of the engine's event log, probable lists, target lists, counters, brushes and cross-references: a real task and engine, real files under scratch roots, the PC clock and the time zone pinned.
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/LumMDPanelView.h"

#include "core/base/Oru.h"
#include "core/controls/OruWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDDayRecord.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/SynthScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWait = 60000; // ms: generous, so a loaded machine never fails a test

// The engine's image time of a Unix time.
double Sonar(double unixTime)
{
    // PC and sonar moments in the tests are both written as Unix seconds, and only the sonar ones
    // pass through here, so a case's two times can be compared by eye.
    return unixTime - Sys::kUnixTo1980;
}

// Every file below a root with its bytes, by path relative to it.
std::map<std::string, std::string> FilesUnder(const TempDir& t)
{
    std::map<std::string, std::string> out;
    // The iterator below throws on a folder that does not exist, so a missing root is answered as
    // an empty map, which the tests read as nothing written.
    if (!fs::exists(t.Dir()))
        return out;
    for (const auto& e : fs::recursive_directory_iterator(t.Dir()))
        if (e.is_regular_file())
            out[fs::relative(e.path(), t.Dir()).string()] = t.Read(fs::relative(e.path(), t.Dir()).string());
    return out;
}

// A working engine on a real task, its construction's own lines kept out of the roots under test:
// they go to the data folder, which has a scratch folder of its own.
class LumMDEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The engine is built and its lines are flushed while its first root is still its own.
        // Setting the root before the flush could let construction lines into the folder whose
        // files the tests count.
        md = std::make_unique<CLumMD>(&task);
        Flush();
        md->m_sLogTo_loc0_MD = root.path();
    }
    void TearDown() override
    {
        // The order matters: the task drops its pointer before the engine goes, and the last flush
        // comes after the engine's destruction, so whatever that logged is written while the
        // scratch folders still exist.
        task.m_md = nullptr; // the fixture owns the engine, a test may lend it to the task
        md.reset();
        Flush();
    }
    // A failed ASSERT returns from this helper alone. The calling test is marked as failed but
    // runs on, so its later checks may fail as well when the writer was too slow.
    static void Flush() { ASSERT_TRUE(CLumMDLogWriter::Process().Flush(kWait)); }

    // Members are built in this order and destroyed in reverse: the data folder and the pinned
    // clock are in place before the task and engine exist, and the engine would go before the task
    // it was given.
    EngineDataDir m_data;
    PinnedPcClock m_clock{Utc(2026, 6, 1, 14, 3, 7)};
    TempDir root;
    TempDir root2;
    CTskLumaro task;
    std::unique_ptr<CLumMD> md;
};

// A sighting differs from the next in time and id alone. Its range of 20.5 is the value a test
// later looks for in the matched bearing and range of an impact entry.
CLumMDEventRec Sighting(double time, uint32_t id)
{
    CLumMDEventRec r;
    r.m_dTime = time;
    r.m_nID = id;
    r.m_sType = "Probable";
    r.m_vCentre = CV3(1.0, 20.0, 0.0);
    r.m_vBrgRng = CV3(3.0, 20.5, 0.0);
    return r;
}

// ---- event log ----

struct LineCase {
    const char* zone;
    double pc;    // Unix seconds
    double sonar; // Unix seconds; 0: no image yet
    const char* file;
    const char* line;
};

TEST_F(LumMDEvents, EventLineCarriesPcAndSonarTimesInTheDayFileOfThePcClock)
{
    // The PC clock, read in the local zone, picks the file. In the fourth case 22:00:05 UTC on 30
    // June is 00:00:05 on 1 July in Berlin, so the line goes to July's folder, although its image
    // time reads 23:59:58 of the day before.
    const LineCase cases[] = {
        // An image two seconds older than the PC's clock, in summer.
        {"UTC", Utc(2026, 6, 1, 14, 3, 7), Utc(2026, 6, 1, 14, 3, 5), "Tidora/TidoraLog/2026/06/MD_20260601.txt",
         "14:03:07 R/Tx 14:03:05: MD: ENABLE:MD ON\r\n"},
        {"Europe/Berlin", Utc(2026, 6, 1, 14, 3, 7), Utc(2026, 6, 1, 14, 3, 5),
         "Tidora/TidoraLog/2026/06/MD_20260601.txt", "16:03:07 R/Tx 16:03:05: MD: ENABLE:MD ON\r\n"},
        // Before the first image the sonar time is the PC's.
        {"Europe/Berlin", Utc(2026, 1, 15, 9, 0, 1), 0.0, "Tidora/TidoraLog/2026/01/MD_20260115.txt",
         "10:00:01 R/Tx 10:00:01: MD: ENABLE:MD ON\r\n"},
        // Five seconds into the PC's new day and month: the new day's file, the image still of the old day.
        {"Europe/Berlin", Utc(2026, 6, 30, 22, 0, 5), Utc(2026, 6, 30, 21, 59, 58),
         "Tidora/TidoraLog/2026/07/MD_20260701.txt", "00:00:05 R/Tx 23:59:58: MD: ENABLE:MD ON\r\n"},
        {"UTC", Utc(2027, 1, 1, 0, 0, 5), Utc(2026, 12, 31, 23, 59, 59), "Tidora/TidoraLog/2027/01/MD_20270101.txt",
         "00:00:05 R/Tx 23:59:59: MD: ENABLE:MD ON\r\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.line);
        // Each case gets a fresh root, so finding exactly one file shows that this event went to
        // the expected day and nowhere else.
        TempDir r;
        md->m_sLogTo_loc0_MD = r.path();
        ScopedZone zone(c.zone);
        g_pcNow = c.pc;
        // Zero must reach the engine as it is. Put through Sonar() it would become a large
        // negative time and no longer mean that no image has come.
        md->m_dTime_MD = c.sonar == 0.0 ? 0.0 : Sonar(c.sonar);
        md->EventLog("MD: ENABLE:MD %s", "ON");
        Flush();
        const auto files = FilesUnder(r);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->first, c.file);
        EXPECT_EQ(files.begin()->second, c.line);
        // The last event is kept as formatted text without the time stamp.
        EXPECT_EQ(md->m_sLastEvent, "MD: ENABLE:MD ON");
    }
}

TEST_F(LumMDEvents, TextsAreNeverFormatsAndATrailingNewLineLeavesAnEmptyLine)
{
    ScopedZone zone("UTC");
    md->m_dTime_MD = Sonar(Utc(2026, 6, 1, 14, 3, 5));
    // EventLog fills in its format, while EventLogLine below writes its text as given, so the
    // stray % signs there must come out unchanged. The new line in this format is written as a
    // line end of its own before the usual one, hence the empty line in the file.
    md->EventLog("MD:Range Changed to (min, max): %f %f\n", 1.0, 20.0);
    md->EventLogLine("LOG:DELETE 100% of %s %d");
    Flush();
    EXPECT_EQ(root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt"),
              "14:03:07 R/Tx 14:03:05: MD:Range Changed to (min, max): 1.000000 20.000000\r\n\r\n"
              "14:03:07 R/Tx 14:03:05: LOG:DELETE 100% of %s %d\r\n");
}

TEST_F(LumMDEvents, PipeTrackingWritesNothingAndPelagrixKeepsNoProbableList)
{
    // Pipe tracking silences all three ways of logging and leaves the last event untouched. The
    // shark flag set further down stops the probable list alone: the day file is then the single
    // file, so the ordinary event still got through.
    ScopedZone zone("UTC");
    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, true);
    md->m_sLastEvent = "before";
    md->EventLog("MD: APP:CLOSE\n");
    md->EventLogProbableList("Prob : Pref child: %d,", 7);
    md->EventLogLine("LOGGER: Lumaro link lost");
    Flush();
    EXPECT_TRUE(FilesUnder(root).empty());
    EXPECT_EQ(md->m_sLastEvent, "before");

    SetTrackingFlag(*md->m_pTask, &TrackingFlags::pipeTracking, false);
    SetTrackingFlag(task, &TrackingFlags::sharkMode, true);
    md->EventLogProbableList("Prob : Pref child: %d,", 7);
    md->EventLog("MD: APP:CLOSE");
    Flush();
    const auto files = FilesUnder(root);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "Tidora/TidoraLog/2026/06/MD_20260601.txt");
}

TEST_F(LumMDEvents, ProbableListIsAFileAMinuteOfSonarTime)
{
    ScopedZone zone("Europe/Berlin");
    task.ReplayFile = "/data/replay/L_20260601.ecd";
    md->m_iReplayFrame = 42;
    // 22:07:59 UTC on 31 May is 00:07:59 on 1 June in Berlin, which gives the name 20260601_0007.
    // The pinned PC clock reads 16:03 there, so the minute can come only from the image time. One
    // second later the minute turns and a second file begins.
    md->m_dTime_MD = Sonar(Utc(2026, 5, 31, 22, 7, 59));
    md->EventLogProbableList("Prob : Pref child: %u,", 1407590001u);
    md->m_dTime_MD = Sonar(Utc(2026, 5, 31, 22, 8, 0));
    md->EventLogProbableList("Prob : Pref child: %u,", 1408000001u);
    Flush();
    // The two commas are expected: one ends the caller's text, the other is added by the list line
    // before the frame number and the replay path.
    EXPECT_EQ(root.Read("Tidora/TidoraLog/2026/06/20260601_0007_probs.txt"),
              "R/Tx: 0007, Prob : Pref child: 1407590001,, \tF: 42, \t\t /data/replay/L_20260601.ecd\r\n");
    EXPECT_EQ(root.Read("Tidora/TidoraLog/2026/06/20260601_0008_probs.txt"),
              "R/Tx: 0008, Prob : Pref child: 1408000001,, \tF: 42, \t\t /data/replay/L_20260601.ecd\r\n");
}

// Emptying the secondary folder (a drive taken away) ends its copies at once; the first root goes on.
TEST_F(LumMDEvents, AnEmptiedSecondaryFolderEndsTheSecondRoot)
{
    ScopedZone zone("UTC");
    const std::string file = "Tidora/TidoraLog/2026/06/MD_20260601.txt";
    md->EventLog("one");
    md->m_sLogTo_loc1_MD = root2.path();
    md->EventLog("two");
    md->m_sLogTo_loc1_MD.clear();
    md->EventLog("three");
    Flush();
    // No image time is set in this test, so both halves of the stamp show the PC's time.
    const std::string stamp = "14:03:07 R/Tx 14:03:07: ";
    EXPECT_EQ(root.Read(file), stamp + "one\r\n" + stamp + "two\r\n" + stamp + "three\r\n");
    EXPECT_EQ(root2.Read(file), stamp + "two\r\n");
}

TEST_F(LumMDEvents, TheTaskForwardsReachTheEngine)
{
    ScopedZone zone("UTC");
    md->m_bReplay = 1;
    EXPECT_TRUE(md->Replaying());
    md->m_bReplay = 0;
    EXPECT_FALSE(md->Replaying());
    md->EventLogLine("CTskLumaro:OnButtonOverrideTidalFlowChange(): x");
    Flush();
    EXPECT_EQ(root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt"),
              "14:03:07 R/Tx 14:03:07: CTskLumaro:OnButtonOverrideTidalFlowChange(): x\r\n");
}

// Events from another thread (the logger's clean-up worker) while images run and the data folders
// change on the main thread: under the thread checker every shared field is seen under its lock.
TEST_F(LumMDEvents, EventsFromAWorkerWhileImagesRun)
{
    ScopedZone zone("UTC");
    CSynthScene scene = CSynthScene::Busy(11, {}, {SynthSonar{}});
    scene.Fit(task);
    task.m_dtEnable = 1;
    // The task borrows the fixture's engine so that the images fed to the task reach it. The loan
    // must end before the engine is destroyed.
    task.m_md = md.get();
    md->MD_Enable = 1;
    constexpr int kImages = 20, kEvents = 200;
    std::thread worker([&] {
        for (int i = 0; i < kEvents; ++i)
            md->EventLogLine("LOG:DELETE " + std::to_string(i));
    });
    for (int i = 0; i < kImages; ++i) {
        // The second folder is switched at every image, empty on even ones and root2 on odd ones,
        // while the worker is logging. The first root never changes, so all 200 lines are looked
        // for there.
        md->SetDataFolder(1, i % 2 ? root2.path() : std::string());
        scene.Feed(task, i);
    }
    // The worker must have ended before the flush below; otherwise lines could still be queued
    // after it and the search would miss them.
    worker.join();
    task.m_md = nullptr;
    EXPECT_TRUE(md->m_bImgSeen);
    EXPECT_EQ(double(md->m_dTime_MD), scene.Time(kImages - 1));
    Flush();
    const std::string text = root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt");
    // The line end is part of the text searched for, since "LOG:DELETE 1" alone would also be
    // found inside "LOG:DELETE 10".
    for (int i = 0; i < kEvents; ++i)
        EXPECT_NE(text.find("LOG:DELETE " + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

// A damaged replay's image time stamps with the PC's clock instead and relates no sighting.
TEST_F(LumMDEvents, ImageTimesNoCalendarHoldsAreSafe)
{
    ScopedZone zone("UTC");
    // The values cover not-a-number, infinity, magnitudes far beyond any calendar and a small
    // negative time. For the first and the last, image time minus sighting time is not a number,
    // which compares false with any limit.
    const double times[] = {std::nan(""), 1e308, -1e308, -1.0, HUGE_VAL};
    for (double t : times) {
        md->m_dTime_MD = t;
        md->EventLog("MD: odd time");
        md->EventLogProbableList("Prob : Pref child: %d,", 1);
        md->m_dayRecord.m_exclZoneTargets = {Sighting(t, 3)};
        md->CrossReferenceImpactAlarmWithTargetsInExclusionZone();
    }
    Flush();
    // Each of the five alarms is counted, however odd its time.
    EXPECT_EQ(md->m_dayRecord.m_nImpacts, 5);
    EXPECT_FALSE(root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt").empty());
}

// ---- lists, counters and brushes ----

CLumTgtPtr Target(uint32_t id)
{
    auto t = std::make_shared<CLumTgt>(10, 10);
    t->m_nID = id;
    // A life of 5 is a marker: the deletion tests tell a target marked to go, whose life becomes
    // 1, from one left alone.
    t->m_iLife = 5;
    return t;
}

TEST_F(LumMDEvents, CleanListsBeforeTheFirstImageClearsQuietly)
{
    md->m_tgtList.push_back(Target(1));
    md->m_staticTgtList.push_back(Target(2));
    md->m_tidoraParentList.push_back(std::make_shared<CTidoraParentTgt>());
    md->m_iTgtCounts[3] = 4;
    // The flags are lowered first, so that finding them raised afterwards shows CleanLists() did
    // it.
    for (CLumMDSonar& sonar : md->m_sonars)
        sonar.m_bListsCleared = false;
    md->m_bTidoraMode = 1;
    md->CleanLists();
    Flush();
    EXPECT_TRUE(FilesUnder(root).empty());
    EXPECT_TRUE(md->m_tgtList.empty());
    EXPECT_TRUE(md->m_staticTgtList.empty());
    EXPECT_TRUE(md->m_tidoraParentList.empty());
    EXPECT_EQ(md->m_iTgtCounts[3], 0);
    for (const CLumMDSonar& sonar : md->m_sonars)
        EXPECT_TRUE(sonar.m_bListsCleared);
}

TEST_F(LumMDEvents, CleanListsAfterAnImageLogsItsSteps)
{
    ScopedZone zone("UTC");
    // This flag is what separates the test from the one before: once an image has been seen, the
    // same call logs its three steps in this order.
    md->m_bImgSeen = true;
    md->m_bTidoraMode = 1;
    md->m_bStatusReport = 0;
    md->CleanLists();
    Flush();
    const std::string stamp = "14:03:07 R/Tx 14:03:07: ";
    EXPECT_EQ(root.Read("Tidora/TidoraLog/2026/06/MD_20260601.txt"),
              stamp + "MD: CleanLists()\r\n" + stamp +
                  "MD: UpdateDailyReportsOnStatusChange() before clearing list\r\n" + stamp +
                  "MD: ClearTargetList()\r\n");
    EXPECT_EQ(md->m_bStatusReport, 0);
}

TEST_F(LumMDEvents, ClearTargetListRebuildsEveryBrushFromTheColoursKept)
{
    // Every slot gets a different colour, 0x010203, then 0x020406 and so on, so a brush built from
    // the wrong slot shows up. The four zone colours are 1 to 4 for the same reason, matching
    // brush index plus one.
    for (int i = 0; i < CLumMD::kTgtTypes; ++i)
        md->MD_TgtCols[i] = COLORREF(0x010203 * (i + 1));
    md->SB_DetectCol = 0x123456;
    md->SB_TrackedCol = 0x654321;
    task.MD_ColourGate = 0x000001, task.MD_ColourGate2 = 0x000002;
    task.MD_ColourProximityArea = 0x000003, task.MD_ColourCollisionAlert = 0x000004;
    md->ClearTargetList();
    for (int i = 0; i < CLumMD::kTgtTypes; ++i) {
        EXPECT_EQ(md->MD_TgtCols[i], COLORREF(0x010203 * (i + 1)));
        EXPECT_TRUE(md->m_tgtBrushes[i].IsCreated());
        EXPECT_EQ(md->m_tgtBrushes[i].Colour(), md->MD_TgtCols[i]) << i;
    }
    EXPECT_EQ(md->m_sbDetectBrush.Colour(), 0x123456u);
    EXPECT_EQ(md->m_sbTrackBrush.Colour(), 0x654321u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(task.m_zoneBrushes[i].Colour(), COLORREF(i + 1)) << i;
}

TEST_F(LumMDEvents, FindByIdFindsACopyDeleteByIdentityDoesNot)
{
    const CLumTgtPtr a = Target(1001), b = Target(1002);
    md->m_tgtList = {a, b};
    // The copy has the id 1002 of b but is another object. Finding goes by id and returns b
    // itself, while deleting compares the pointers, so the copy is refused and the list keeps both
    // targets.
    const auto copy = std::make_shared<CLumTgt>(*b);

    const auto found = md->FindTargetOnMainList(copy);
    ASSERT_NE(found, md->m_tgtList.end());
    EXPECT_EQ(*found, b);
    EXPECT_EQ(md->FindTargetOnMainList(Target(9)), md->m_tgtList.end());

    EXPECT_FALSE(md->DeleteTargetFromMainTargetList(copy));
    EXPECT_EQ(md->m_tgtList.size(), 2u);

    // A target with parents is marked to leave them; one without keeps its life.
    b->m_nParents = 1;
    EXPECT_TRUE(md->DeleteTargetFromMainTargetList(b));
    EXPECT_EQ(b->m_iLife, 1);
    EXPECT_TRUE(md->DeleteTargetFromMainTargetList(a));
    EXPECT_EQ(a->m_iLife, 5);
    EXPECT_TRUE(md->m_tgtList.empty());
    EXPECT_FALSE(md->DeleteTargetFromMainTargetList(a));
}

TEST_F(LumMDEvents, DeletingByPositionMarksAndMovesOn)
{
    const CLumTgtPtr a = Target(1), b = Target(2);
    md->m_tgtList = {a, b};
    // Deleting by position sets the life to 1 without the parents being set up here, unlike
    // deletion by identity above. The call removes the element, so a loop must go on from the
    // iterator returned. The end position is accepted and comes straight back.
    auto next = md->DeleteTarget(md->m_tgtList.begin());
    EXPECT_EQ(a->m_iLife, 1);
    ASSERT_NE(next, md->m_tgtList.end());
    EXPECT_EQ(*next, b);
    next = md->DeleteTarget(next);
    EXPECT_EQ(next, md->m_tgtList.end());
    EXPECT_EQ(md->DeleteTarget(md->m_tgtList.end()), md->m_tgtList.end());

    const auto p = std::make_shared<CTidoraParentTgt>(), q = std::make_shared<CTidoraParentTgt>();
    md->m_tidoraParentList = {p, q};
    // Parent targets are also deleted by identity: a copy of p is refused, p itself is removed,
    // and q is then the one element left for the deletion by position.
    EXPECT_FALSE(md->DeleteTargetFromTidoraParentTargetList(std::make_shared<CTidoraParentTgt>(*p)));
    EXPECT_TRUE(md->DeleteTargetFromTidoraParentTargetList(p));
    EXPECT_EQ(md->DeleteTidoraParentTarget(md->m_tidoraParentList.begin()), md->m_tidoraParentList.end());
    EXPECT_TRUE(md->m_tidoraParentList.empty());
}

// ---- cross-references ----

TEST_F(LumMDEvents, TwoImpactsAnHourApartKeepOneEntryPerTarget)
{
    ScopedZone zone("UTC");
    const double t0 = Sonar(Utc(2026, 6, 1, 14, 0, 0));
    task.m_comDetectValue = 7.5;
    // Target 77 was seen half a second before the first impact and is related to it; 78, five
    // seconds before, is too old.
    md->m_dayRecord.m_exclZoneTargets = {Sighting(t0 - 0.5, 77), Sighting(t0 - 5.0, 78)};
    md->m_dTime_MD = t0;
    md->CrossReferenceImpactAlarmWithTargetsInExclusionZone();
    // Target 77 is seen again 0.2 s before the second impact, so it would match once more. The
    // entry from the first impact stays, with its value 7.5 and not 9.0.
    md->m_dayRecord.m_exclZoneTargets.push_back(Sighting(t0 + 3600.0 - 0.2, 77));
    task.m_comDetectValue = 9.0;
    md->m_dTime_MD = t0 + 3600.0;
    md->CrossReferenceImpactAlarmWithTargetsInExclusionZone();

    EXPECT_EQ(md->m_dayRecord.m_nImpacts, 2);
    ASSERT_EQ(md->m_dayRecord.m_impactTargets.size(), 1u);
    const CLumMDEventRec& r = md->m_dayRecord.m_impactTargets.front();
    EXPECT_EQ(r.m_nID, 77u);
    // The entry carries the time of the impact, not that of the sighting half a second earlier.
    EXPECT_EQ(r.m_dTime, t0);
    EXPECT_EQ(r.m_dValue, 7.5);
    EXPECT_EQ(r.m_sType, "Probable");
    EXPECT_EQ(r.m_vMatchBrgRng.y, 20.5);
    EXPECT_EQ(r.m_tm.tm_hour, 14);
    EXPECT_EQ(md->m_bKeepCurFile, 1);
}

TEST_F(LumMDEvents, ImpactWithoutSightingsOnlyCounts)
{
    md->CrossReferenceImpactAlarmWithTargetsInExclusionZone();
    EXPECT_EQ(md->m_dayRecord.m_nImpacts, 1);
    EXPECT_TRUE(md->m_dayRecord.m_impactTargets.empty());
    // An impact is counted even with nothing to relate it to, but the request to keep the current
    // file is raised only by a match, as the test above shows.
    EXPECT_EQ(md->m_bKeepCurFile, 0);
}

// A target of the synthetic sonar's geometry whose front values the engine works out itself.
TEST_F(LumMDEvents, HydrophoneDetectionMatchesOnlyWithinTheTargetsBearingWindow)
{
    CSynthScene scene(5, {}, {SynthSonar{}});
    scene.Fit(task);
    task.m_ping = scene.Ping(1);
    // Without a log file of its own the task is pointed at the engine's current one.
    task.m_link = nullptr;
    // The task's link is null, so the match must point it at this string. The entry then lists the
    // file's bare name without its folders.
    md->m_sCurLogFile = "/data/Logs/2026/06/01/L_20260601_140000_000.ecd";
    const CLumTgtPtr t = Target(1403050001);
    t->m_nSonar = 1;
    t->SetRange(200, 206);
    t->SetBearing(60, 64);
    md->m_tgtList = {t};
    // The front bearing, range and widths are worked out from the ping here, and the window and
    // all offsets below build on them, so this call has to come first.
    t->GetCentreFrontMD(&task.m_ping);
    const double window = t->m_dBrgWidth * 3.5 / t->m_dFrontWidth;
    // A window of zero would collapse the bearing offsets of the cases to nothing, and they would
    // no longer test the bearing.
    ASSERT_GT(window, 0.0);

    struct Case {
        double brgOffset, rngOffset;
        bool matched;
    };
    // The range limit lies between 3.4, which still matches, and 3.6, which does not even with the
    // bearing exact. The number of entries goes 1, 1, 2, 2: unlike impacts, a second hydrophone
    // match of the same target adds a second entry.
    const Case cases[] = {
        {0.5 * window, 0.2, true},
        {1.5 * window, 0.2, false}, // the range alone matches
        {-0.5 * window, -3.4, true},
        {0.0, 3.6, false},
    };
    size_t expected = 0;
    for (const Case& c : cases) {
        md->m_vHydrophoneDetection = CV3(t->m_dFrontBrg + c.brgOffset, t->m_dFrontRange + c.rngOffset, 0.0);
        md->CrossReferenceHydrophoneTargetWithTidoraTarget();
        expected += c.matched;
        EXPECT_EQ(md->m_dayRecord.m_hydrophoneTargets.size(), expected) << c.brgOffset << " " << c.rngOffset;
    }
    // All four detections are counted, whether they matched or not.
    EXPECT_EQ(md->m_dayRecord.m_nHydrophoneDetections, 4);
    const CLumMDEventRec& r = md->m_dayRecord.m_hydrophoneTargets.front();
    EXPECT_EQ(r.m_nID, 1403050001u);
    EXPECT_EQ(task.m_link, &md->m_sCurLogFile);
    EXPECT_EQ(r.m_names, std::list<std::string>{"L_20260601_140000_000.ecd"});
    // The matched bearing is the target's own front bearing, not the one the hydrophone reported.
    EXPECT_DOUBLE_EQ(r.m_vMatchBrgRng.x, t->m_dFrontBrg);
    EXPECT_EQ(md->m_bKeepNextFile, 1);
    // The link points into the engine, which TearDown destroys before the task, so it is taken
    // back here.
    task.m_link = nullptr;
}

// A ping without bearings: the target keeps the front bearing and widths it was given, and
// half a degree lies outside its window of 0.1 rad x 3.5 / 1.2 m = 0.29 degrees although the range matches.
TEST_F(LumMDEvents, HydrophoneHalfADegreeOffLiesOutsideA0_29Window)
{
    task.m_ping.NumBeams = 0;
    const CLumTgtPtr t = Target(7);
    t->m_dFrontBrg = 10.5, t->m_dBrgWidth = 0.1, t->m_dFrontWidth = 1.2;
    md->m_tgtList = {t};
    t->GetCentreFrontMD(&task.m_ping);
    const double front = t->m_dFrontRange;
    // The range is 0.2 off in both detections, so the bearing alone decides: 10.0 is 0.5 from the
    // front bearing 10.5 and falls outside 0.29, while 10.25 is 0.25 away and falls inside.
    md->m_vHydrophoneDetection = CV3(10.0, front - 0.2, 0.0);
    md->CrossReferenceHydrophoneTargetWithTidoraTarget();
    EXPECT_TRUE(md->m_dayRecord.m_hydrophoneTargets.empty());
    md->m_vHydrophoneDetection = CV3(10.25, front - 0.2, 0.0);
    md->CrossReferenceHydrophoneTargetWithTidoraTarget();
    EXPECT_EQ(md->m_dayRecord.m_hydrophoneTargets.size(), 1u);
    EXPECT_EQ(md->m_dayRecord.m_nHydrophoneDetections, 2);
    task.m_link = nullptr;
}

// ---- detections taken from a COM port, through the task ----

// A panel host that only counts how often it is asked to refresh its labels.
class LabelCounter : public COruWnd {
public:
    void UpdateLabels() override { ++labels; }
    int labels = 0;
};

// The engine's panels as the engine sees them: a refresh of their labels reaches both hosts.
class TwoHostView : public ILumMDPanelView {
public:
    TwoHostView(COruWnd& std, COruWnd& adv) : m_std(std), m_adv(adv) {}
    void OnModeChanged() override {}
    void OnQuickSetChanged() override {}
    void OnTidalFlowChanged() override {}
    void OnGateVerticesChanged() override {}
    void OnTrackerLampsChanged() override {}
    void OnStatusLampsChanged() override {}
    // This is the one notice passed on; the others do nothing, so the counts in the panels are
    // label refreshes and nothing else.
    void RefreshLabels() override
    {
        m_std.UpdateLabels();
        m_adv.UpdateLabels();
    }
    void RefreshControls() override {}
    void OnEngineGoing() override {}

private:
    COruWnd& m_std;
    COruWnd& m_adv;
};

class LumMDComDetection : public LumMDEvents {
protected:
    void SetUp() override
    {
        // The base builds the engine, so it has to run before the engine is lent to the task.
        // Reporting and the task's mode flag are both switched on because the task takes no
        // detection without them.
        LumMDEvents::SetUp();
        task.m_md = md.get();
        md->MD_Enable = 1;
        task.m_bTidoraMode = 1;
        md->SetPanelView(&view);
    }
    void TearDown() override
    {
        // The view is taken off while the engine still exists. The base's TearDown destroys the
        // engine and therefore comes last.
        md->SetPanelView(nullptr);
        task.m_comDetectValue = 0.0;
        LumMDEvents::TearDown();
    }

    LabelCounter stdPanel;
    LabelCounter advPanel;
    // The view binds references to both panels, so it is declared after them.
    TwoHostView view{stdPanel, advPanel};
};

TEST_F(LumMDComDetection, ReportingOffOrNoTurbineLayoutTakesNothing)
{
    const double t0 = Sonar(Utc(2026, 6, 1, 14, 0, 0));
    md->m_dTime_MD = t0;
    // Everything needed for a match is present: a sighting half a second old, a bearing and range,
    // and an impact value. If nothing is counted or refreshed, the two switches alone held it
    // back.
    md->m_dayRecord.m_exclZoneTargets = {Sighting(t0 - 0.5, 77)};
    md->m_vHydrophoneDetection = CV3(10.0, 20.0, 0.0);
    task.m_comDetectValue = 7.5;
    struct Case {
        int enable;
        uint8_t tidora;
    };
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{0, 0}}) {
        md->MD_Enable = c.enable;
        task.m_bTidoraMode = c.tidora;
        task.UpdateDataFromCOMString();
        EXPECT_EQ(md->m_dayRecord.m_nImpacts, 0) << c.enable << " " << int(c.tidora);
        EXPECT_EQ(md->m_dayRecord.m_nHydrophoneDetections, 0);
        EXPECT_TRUE(md->m_dayRecord.m_impactTargets.empty());
        EXPECT_EQ(stdPanel.labels + advPanel.labels, 0);
    }
}

TEST_F(LumMDComDetection, AnImpactRelatesEachSightingOfTheLastSecondOnce)
{
    ScopedZone zone("UTC");
    const double t0 = Sonar(Utc(2026, 6, 1, 14, 0, 0));
    md->m_dTime_MD = t0;
    // Inside the second on either side, at its edge, and well outside.
    md->m_dayRecord.m_exclZoneTargets = {Sighting(t0 - 0.5, 77), Sighting(t0 + 0.9, 78), Sighting(t0 - 1.0, 79),
                                         Sighting(t0 - 5.0, 80)};
    task.m_comDetectValue = 7.5;
    task.UpdateDataFromCOMString();
    // The repeated call counts a second impact, yet targets 77 and 78 keep one entry each.
    task.UpdateDataFromCOMString();

    EXPECT_EQ(md->m_dayRecord.m_nImpacts, 2);
    ASSERT_EQ(md->m_dayRecord.m_impactTargets.size(), 2u);
    EXPECT_EQ(md->m_dayRecord.m_impactTargets.front().m_nID, 77u);
    EXPECT_EQ(md->m_dayRecord.m_impactTargets.back().m_nID, 78u);
    EXPECT_EQ(md->m_dayRecord.m_impactTargets.front().m_dValue, 7.5);
    // No hydrophone report came with it, and both panels refreshed each time.
    EXPECT_EQ(md->m_dayRecord.m_nHydrophoneDetections, 0);
    EXPECT_EQ(stdPanel.labels, 2);
    EXPECT_EQ(advPanel.labels, 2);
}

TEST_F(LumMDComDetection, OnlyAHydrophoneReportWithBearingAndRangeIsMatched)
{
    ScopedZone zone("UTC");
    task.m_ping.NumBeams = 0;
    const CLumTgtPtr t = Target(7);
    t->m_dFrontBrg = 10.5, t->m_dBrgWidth = 0.1, t->m_dFrontWidth = 1.2;
    md->m_tgtList = {t};
    t->GetCentreFrontMD(&task.m_ping);
    const double front = t->m_dFrontRange;
    // A front range of zero would turn the cases below into reports without a range.
    ASSERT_NE(front, 0.0);
    struct Case {
        CV3 detection;
        int counted; // hydrophone detections after this one
        size_t matched;
    };
    // A zero in bearing or range means that part was not reported, and such a detection is not
    // even counted. The window is again 0.29: 10.45 is 0.05 from the target and matches, 12.0 is
    // 1.5 away and is merely counted. Both expected numbers run on from case to case.
    const Case cases[] = {
        {CV3(0.0, front, 0.0), 0, 0}, // no bearing
        {CV3(10.5, 0.0, 0.0), 0, 0},  // no range
        {CV3(10.45, front, 0.0), 1, 1},
        {CV3(12.0, front, 0.0), 2, 1}, // reported, but off the target
    };
    for (const Case& c : cases) {
        md->m_vHydrophoneDetection = c.detection;
        task.UpdateDataFromCOMString();
        EXPECT_EQ(md->m_dayRecord.m_nHydrophoneDetections, c.counted) << c.detection.x << " " << c.detection.y;
        EXPECT_EQ(md->m_dayRecord.m_hydrophoneTargets.size(), c.matched);
    }
    EXPECT_EQ(md->m_dayRecord.m_hydrophoneTargets.front().m_nID, 7u);
    EXPECT_EQ(md->m_dayRecord.m_nImpacts, 0); // no impact value came with them
    // The labels are refreshed on all four calls, including the two whose detection was not taken.
    EXPECT_EQ(stdPanel.labels, 4);
    task.m_link = nullptr;
}

} // namespace
