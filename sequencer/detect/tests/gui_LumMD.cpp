// The detect-and-track engine as an object: its defaults, resets, making by the sonar task's option, destruction, the colour chooser's hook, and its settings written, read back and read from hostile files.
#include "sequencer/detect/LumMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/settings/ESet.h"
#include "data/TgtImg.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumMDTrackerContext.h"
#include "sequencer/targets/LumTgt.h"
#include "task/framework/tests/TrackingFlag.h"
#include "tools/detectkit/InfoRecorder.h"
#include "tools/detectkit/SynthScene.h"

namespace {

// Feeds the items to the engine as if they came from a settings file. The set is made with 0 here
// and with 1 in Store, and that argument alone decides whether Settings reads from the object or
// writes to it. The collection, object name and class name match those Store uses, so a list from
// Store can be passed straight in.
void Load(CLumMD& md, const Items& items)
{
    CESet set(0);
    CESetObj* obj = set.AddCol("Windows")->AddObj(md.m_name, "CLumMD");
    for (const auto& [k, v] : items)
        obj->AddTail(new CESetItm(k, v));
    md.Settings(*obj);
}

// The first item with the key wins. An absent key gives a marker text instead of an empty string,
// so a key that was never written cannot be mistaken for one written with no value.
std::string Value(const Items& items, const std::string& key)
{
    for (const auto& [k, v] : items)
        if (k == key)
            return v;
    return "<missing>";
}

// Counts entries instead of stopping at the first, so a window that joined a list twice shows as
// 2. The window is only compared by address and never dereferenced, which lets a test ask about an
// engine that is already deleted.
int CountOn(const CRxList& list, const COruWnd* w)
{
    int n = 0;
    for (COruPtr* pos = list.GetHeadPos(); pos;)
        if (list.GetNext(pos) == w)
            ++n;
    return n;
}

// The log roots go to a folder of the test's own, so no line lands in the machine's data folder.
class Engine : public testing::Test {
protected:
    // Two pings make a task of two sonars. Tests that expect m_sonars[0] and m_sonars[1] to change
    // while m_sonars[2] stays as it was depend on this number.
    void SetUp() override
    {
        task = std::make_unique<CTskLumaro>();
        task->NPings = 2;
    }
    // The task goes first and takes its engine with it, so nothing is left to log when the writer
    // is flushed. The flush runs while the data member still points Oru::dataDir at the scratch
    // folder, because members are destroyed only after TearDown.
    void TearDown() override
    {
        task.reset();
        CLumMDLogWriter::Process().Flush(10000);
    }
    // Makes the engine on the first call through the same option the program uses. The task owns
    // it, so the reference is good only until the task is reset or its m_md is deleted.
    CLumMD& MakeEngine()
    {
        task->SetOption("MD", "LumMD");
        return *CLumMD::Of(*task);
    }

    // Declared before the task so that the scratch folder is set before SetUp makes the task, and
    // is put back only after the task is gone. An engine takes its log folders from Oru::dataDir
    // when it is made, so the order matters.
    EngineDataDir data;
    std::unique_ptr<CTskLumaro> task;
};

// ---- object and lifecycle ----

TEST_F(Engine, StartsFromTheDefaultsWithTheTaskAndJoinsThePollAndInfoLists)
{
    CLumMD& md = MakeEngine();
    EXPECT_EQ(md.m_name, "Lumaro Movement Detection");
    EXPECT_EQ(md.m_pTask, task.get());
    EXPECT_FALSE(md.GetSafeHwnd()) << "the engine never shows a window";
    EXPECT_EQ(md.MD_Enable, 0);
    EXPECT_EQ(md.MD_TrackingMode, 0);
    EXPECT_EQ(md.MD_ShowTgts, 1);
    EXPECT_DOUBLE_EQ(md.MD_AvgSpd, 0.1);
    EXPECT_DOUBLE_EQ(md.MD_AvgSub, 1.5);
    EXPECT_EQ(md.MD_DetThresh, 13);
    EXPECT_EQ(md.MD_FldThresh, 8);
    EXPECT_EQ(md.MD_LogTime, 120);
    EXPECT_EQ(md.m_iPersistFrames, 4);
    EXPECT_EQ(md.m_iPersistFramesCtrl, 10);
    EXPECT_DOUBLE_EQ(md.m_pipeMask.m_dDiameter, 325.0);
    EXPECT_EQ(md.m_iHealthCheckMinutes, 3);
    EXPECT_DOUBLE_EQ(md.m_vBuoyLatLong.x, -33.895);
    EXPECT_DOUBLE_EQ(md.m_vBuoyLatLong.y, 151.2805);
    EXPECT_EQ(md.MD_TgtCols[0], CLumMD::kOpenColour0);
    EXPECT_EQ(md.MD_TgtCols[1], 0x0000ffu);
    EXPECT_EQ(md.MD_TgtCols[11], CLumMD::kOpenColour11);
    EXPECT_EQ(md.m_sbParams.MaxWidth, 4.0f);
    EXPECT_EQ(md.m_sbParams.MinWorkRange, 0.5f);
    EXPECT_EQ(md.m_sbParams.MinBearing, -90.0f);
    EXPECT_EQ(md.m_reportLogger.m_loc0, Oru::dataDir);
    EXPECT_TRUE(md.m_reportLogger.m_loc1.empty());
    // The program announced its folders before it made the engine: the engine writes its files there.
    EXPECT_EQ(md.m_sLogTo_loc0_MD, Oru::dataDir);
    EXPECT_EQ(md.m_sLogTo_loc1_MD, Oru::dataDir2);
    EXPECT_EQ(task->m_iNumberOfPipeGateVertices, 4);
    EXPECT_EQ(task->m_pipeDrawn, 0);
    EXPECT_EQ(md.ClickTrack(), task->Tracking().clickTrack) << "the click-track preset is the task's";
    // Exactly one entry is expected on the poll and info lists. Zero would mean the engine never
    // joined, two that it would be called twice for each message. It does not join the trigger
    // list at all.
    EXPECT_EQ(CountOn(COruWnd::s_pollRx, &md), 1);
    EXPECT_EQ(CountOn(COruWnd::s_infoRx, &md), 1);
    EXPECT_EQ(CountOn(COruWnd::s_trigRx, &md), 0);
}

// Creating the object by its runtime class name runs the default constructor, so there is no task
// to take flags from and no list is joined. Store still works on such an engine, which is how the
// junk test below can read its defaults.
TEST_F(Engine, ADefaultConstructedEngineHasNoTaskAndIsOnNoList)
{
    std::unique_ptr<CObject> obj(CRuntimeClass::FromName("CLumMD")->CreateObject());
    auto* md = dynamic_cast<CLumMD*>(obj.get());
    ASSERT_NE(md, nullptr);
    EXPECT_EQ(md->m_pTask, nullptr);
    EXPECT_EQ(md->m_name, "Lumaro Movement Detection");
    EXPECT_EQ(CountOn(COruWnd::s_pollRx, md), 0);
    EXPECT_EQ(CountOn(COruWnd::s_infoRx, md), 0);
    // Its settings pass skips the task's zones and changes nothing outside it.
    const Items items = Store(*md);
    EXPECT_EQ(Value(items, "MD_GateNearLeftX"), "<missing>");
    EXPECT_NE(Value(items, "MD_Enable"), "<missing>");
}

// The settings table is the one place its members' defaults are written: an engine made where junk lay
// before, without a task as tests and benches make one, still writes each key of the table at the table's
// default: a row the making of an engine skipped would write the junk it found.
TEST_F(Engine, AnEngineMadeOnJunkHoldsEveryDefaultOfTheSettingsTable)
{
    void* raw = ::operator new(sizeof(CLumMD), std::align_val_t(alignof(CLumMD)));
    // The fill is a non-zero pattern, so a member the constructor skips cannot pass for a default
    // of 0. A skipped 32-bit int, for example, would read 0xA5A5A5A5, which is -1515870811.
    std::memset(raw, 0xA5, sizeof(CLumMD));
    auto* md = new (raw) CLumMD();
    std::vector<std::string> walked;
    for (const auto& [key, text] : Store(*md)) {
        // SettingDefault answers NaN for a key that has no row in the table. NaN compares unequal
        // to everything, itself included, so only isnan can detect it.
        const double def = CLumMD::SettingDefault(key);
        if (std::isnan(def))
            continue; // the task's zones and the colours by type are code, not rows of the table
        walked.push_back(key);
        // strtod reads hexadecimal as well as decimal text, so colours and plain numbers share one
        // comparison: "0xff00" becomes 65280 and "0.1" becomes the same double as the literal 0.1.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), def) << key << " is " << text;
    }
    EXPECT_EQ(md->m_iHealthCheckMinutes, int(CLumMD::SettingDefault("JSONHealthCheckFrequency") / 60.0))
        << "the panel's minutes follow the default period";
    // The object was built in place on raw storage, so its destructor has to be called by hand,
    // and the storage is then released with the same alignment it was requested with.
    md->~CLumMD();
    ::operator delete(raw, std::align_val_t(alignof(CLumMD)));
    // Guards against an empty pass: if SettingDefault gave NaN for every key, the loop would skip
    // them all and check nothing. Finding MD_Enable and SB_TrackedCol, the first and last keys of
    // the file, shows that the walk reached both ends.
    EXPECT_NE(std::find(walked.begin(), walked.end(), "MD_Enable"), walked.end());
    EXPECT_NE(std::find(walked.begin(), walked.end(), "SB_TrackedCol"), walked.end());
}

// The threshold of 42 is a marker: a rebuilt engine would be back at 13. The task's flags are
// changed between the two passes, so the new values can only have reached the engine through the
// second SetOption. The list counts staying at 1 show that the second pass does not join again.
TEST_F(Engine, ASecondOptionPassKeepsTheEngineAndTakesTheTaskFlagsAgain)
{
    CLumMD& md = MakeEngine();
    md.MD_DetThresh = 42; // a panel bound to the engine holds its members
    task->m_bTidoraMode = 1;
    SetTrackingFlag(*task, &TrackingFlags::clickTrack, false);
    task->SetOption("MD", "LumMD");
    ASSERT_EQ(CLumMD::Of(*task), &md);
    EXPECT_EQ(md.MD_DetThresh, 42);
    EXPECT_EQ(md.m_bTidoraMode, 1);
    EXPECT_FALSE(md.ClickTrack());
    EXPECT_EQ(md.m_bInclPotentials, 1) << "turbine reports include the potential targets";
    EXPECT_EQ(CountOn(COruWnd::s_pollRx, &md), 1);
    EXPECT_EQ(CountOn(COruWnd::s_infoRx, &md), 1);
}

// The address is converted to the base class while the engine is alive. After the reset it serves
// only as a value to look for in the lists, and the lookup by window name must find nothing
// either.
TEST_F(Engine, TheTaskDeletesItsEngineAndTheEngineLeavesEveryList)
{
    const COruWnd* engine = &MakeEngine();
    task.reset();
    EXPECT_EQ(CountOn(COruWnd::s_pollRx, engine), 0);
    EXPECT_EQ(CountOn(COruWnd::s_infoRx, engine), 0);
    EXPECT_EQ(COruWnd::GetWnd("Lumaro Movement Detection"), nullptr);
}

// The processing thread answers its stop late, past any wait a close might give it, and still uses the
// context then: the engine must wait for it before the context goes (the sanitizer sees any use after).
TEST_F(Engine, DestructionJoinsATrackerThreadThatAnswersLateBeforeItsContextGoes)
{
    static const CRezIdorFunctions kNoKit;
    CLumMD& md = MakeEngine();
    md.m_tracker = std::make_unique<CLumMDTrackerContext>(kNoKit);
    md.m_trackerThread = std::make_unique<CThread>();
    std::atomic<bool> started{false}, done{false};
    CLumMDTrackerContext* ctx = md.m_tracker.get();
    // The thread body stands in for a tracker that is slow to stop. It waits for the stop event,
    // sleeps 1200 ms, and only then takes the context's lock and writes to it. The context pointer
    // is captured by value, the two flags by reference, so the thread must end before this test
    // returns.
    ASSERT_TRUE(md.m_trackerThread->Start("LumMDTest", ThreadPriority::Normal, [&, ctx] {
        started = true;
        ctx->m_stopEvent.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        CMutexLock lock(ctx->m_lock);
        ctx->m_resultReady = false;
        done = true;
    }));
    // Without this wait the engine could be deleted before the thread body had begun, and the late
    // answer would not be exercised.
    while (!started)
        std::this_thread::yield();
    // The engine is deleted directly so that its destructor is what gets measured, and the task's
    // pointer is then cleared so the task does not delete it a second time in TearDown. The thread
    // sets done as its last step, so finding it true right after the delete means the destructor
    // waited out the 1200 ms.
    delete task->m_md;
    task->m_md = nullptr;
    EXPECT_TRUE(done) << "the engine went before its tracker thread ended";
}

// One tide and layout with the gate expected from it. The corners are named here by position,
// while the task's m_vGate keeps them as 0 near left, 1 far right, 2 near right and 3 far left,
// the order the test copies them into.
struct GateCase {
    const char* name;
    bool tidora;
    CV3 flow;
    CV3 nearLeft, farRight, nearRight, farLeft;
};

// With no turbine, or with a tide that is too weak or not straight along x, the reset writes only
// corners 0 and 1, and the marker values kept1 and kept2 must survive in corners 2 and 3. A full
// ebb or flood writes all four. An x flow of -1 gives a gate from x -1.5 to 0, a flow of 1 gives
// 2.5 to 4, both from y 28 to 40. A flow of 0.5, or of 1 with 0.1 across, falls back to the plain
// gate.
TEST_F(Engine, ResetToDefaultsLaysTheGateByTheTurbineLayoutAndTheTide)
{
    const CV3 kept1(7.0, 8.0, 0.0), kept2(9.0, 10.0, 0.0);
    const GateCase cases[] = {
        {"no turbine", false, CV3(-1, 0, 0), CV3(-1, 1, 0), CV3(1, 3, 0), kept1, kept2},
        {"ebb", true, CV3(-1, 0, 0), CV3(-1.5, 28, 0), CV3(0, 40, 0), CV3(0, 28, 0), CV3(-1.5, 40, 0)},
        {"flood", true, CV3(1, 0, 0), CV3(2.5, 28, 0), CV3(4, 40, 0), CV3(4, 28, 0), CV3(2.5, 40, 0)},
        {"slack", true, CV3(0.5, 0, 0), CV3(-1, 1, 0), CV3(1, 3, 0), kept1, kept2},
        {"across", true, CV3(1, 0.1, 0), CV3(-1, 1, 0), CV3(1, 3, 0), kept1, kept2},
    };
    CLumMD& md = MakeEngine();
    task->Override = 1;
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        task->m_bTidoraMode = c.tidora;
        // The engine keeps its own copy of the turbine flag, so a change in the task has to be
        // taken over before the reset. Otherwise the engine would still hold the mode of the row
        // before.
        md.TakeTaskFlags();
        task->TidalFlow = c.flow;
        CV3* g = task->m_vGate;
        // Corners 0 and 1 start at a place no row expects, so a reset that failed to write them
        // shows in every case.
        g[0] = g[1] = CV3(50, 50, 0);
        g[2] = kept1;
        g[3] = kept2;
        md.ResetToDefaults();
        const CV3 want[4] = {c.nearLeft, c.farRight, c.nearRight, c.farLeft};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(g[i].x, want[i].x) << "corner " << i;
            EXPECT_DOUBLE_EQ(g[i].y, want[i].y) << "corner " << i;
        }
    }
}

// The reset divides the members in two. Detection on or off, the tracking mode, the first colour
// and the tracker's own parameters keep what the operator set, while thresholds, counts, the other
// colours and the report time go back. Every member is moved off its default first, so both halves
// can be told apart.
TEST_F(Engine, ResetToDefaultsLeavesTheOperatorsChoicesAndTheTrackerAlone)
{
    CLumMD& md = MakeEngine();
    md.MD_TgtCols[0] = 0x123456;
    md.MD_TgtCols[2] = 0x654321;
    md.MD_Enable = 1;
    md.MD_TrackingMode = 2;
    md.SB_Enabled = 1;
    md.m_sbParams.Sensitivity = 77.0f;
    md.m_sbParams.MaxDetections = 9;
    md.MD_DetThresh = 99;
    md.m_iTgtCounts[5] = 3;
    md.m_sReportHour = "07", md.m_sReportMinute = "30", md.m_sReportSecond = "15";
    md.m_iReportHour = 7, md.m_iReportMinute = 30, md.m_iReportSecond = 15;
    md.ResetToDefaults();
    EXPECT_EQ(md.m_sReportHour + md.m_sReportMinute + md.m_sReportSecond, "000000") << "the report is at midnight";
    EXPECT_EQ(md.m_iReportHour + md.m_iReportMinute + md.m_iReportSecond, 0);
    EXPECT_EQ(md.MD_TgtCols[0], 0x123456u);
    EXPECT_EQ(md.MD_TgtCols[2], 0xff0080u) << "the other colours are reset";
    EXPECT_EQ(md.MD_Enable, 1);
    EXPECT_EQ(md.MD_TrackingMode, 2);
    EXPECT_EQ(md.SB_Enabled, 1);
    EXPECT_EQ(md.m_sbParams.Sensitivity, 77.0f);
    EXPECT_EQ(md.m_sbParams.MaxDetections, 9);
    EXPECT_EQ(md.MD_DetThresh, 13);
    EXPECT_EQ(md.m_iTgtCounts[5], 0);
}

// The shark flag changes what colours 1 and 10 default to, and the test calls ResetToDefaults
// after each switch of the flag before it looks at them. Switching the flag back and resetting
// again must restore the ordinary pair.
TEST_F(Engine, TargetColoursFollowThePelagrixMode)
{
    CLumMD& md = MakeEngine();
    SetTrackingFlag(*task, &TrackingFlags::sharkMode, true);
    md.ResetToDefaults();
    EXPECT_EQ(md.MD_TgtCols[1], 0x00ff00u);
    EXPECT_EQ(md.MD_TgtCols[10], 0x0000ffu);
    SetTrackingFlag(*task, &TrackingFlags::sharkMode, false);
    md.ResetToDefaults();
    EXPECT_EQ(md.MD_TgtCols[1], 0x0000ffu);
    EXPECT_EQ(md.MD_TgtCols[10], 0xffffffu);
}

// All sonars are given a geometry, but only the first NPings of them are cleared, so with two
// pings m_sonars[2] keeps its 100 ranges. The first reset leaves MD_Enable at 0. The second
// differs only in the pipe tracking flag, so that flag is what turns detection on.
TEST_F(Engine, ResetMDCountsForgetsEachSonarsGeometryAndInPipeTrackingSwitchesDetectionOn)
{
    CLumMD& md = MakeEngine();
    for (CLumMDSonar& s : md.m_sonars) {
        s.m_nSettle = 5;
        s.m_nRngs = 100;
        s.m_nBrgs = 64;
        s.m_fSpdSnd = 1500.0f;
    }
    md.m_dTime_MD = 1234.0;
    md.m_tgtList.push_back(std::make_shared<CLumTgt>());
    md.ResetMDCounts();
    EXPECT_EQ(md.MD_Enable, 0);
    EXPECT_EQ(md.m_sonars[0].m_nRngs, 0);
    EXPECT_EQ(md.m_sonars[1].m_fSpdSnd, 0.0f);
    EXPECT_EQ(md.m_sonars[2].m_nRngs, 100) << "only the task's configured sonars";
    EXPECT_EQ(md.m_dTime_MD, 0.0);
    EXPECT_TRUE(md.m_tgtList.empty());

    SetTrackingFlag(*md.m_pTask, &TrackingFlags::pipeTracking, true);
    md.ResetMDCounts();
    EXPECT_EQ(md.MD_Enable, 1);
}

// MD_Enable is on throughout, so the task's m_dtEnable is the only switch that changes. m_dTime_MD
// is the witness: it stays 0 while images are withheld and takes the scene time of the first image
// that gets through.
TEST_F(Engine, TheTaskHandsImagesToItsEngineOnlyWhileDetectionIsSwitchedOn)
{
    CSynthScene scene(7, CSynthScene::Options{}, {SynthSonar{}});
    scene.Fit(*task);
    CLumMD& md = MakeEngine();
    md.MD_Enable = 1;
    task->m_dtEnable = 0;
    scene.Feed(*task, 0);
    EXPECT_EQ(md.m_dTime_MD, 0.0) << "switch off: the engine never sees the image";
    task->m_dtEnable = 1;
    scene.Feed(*task, 1);
    EXPECT_DOUBLE_EQ(md.m_dTime_MD, scene.Time(1));
}

// ---- settings ----

TEST_F(Engine, SettingsWrittenAndReadBackKeepEveryValueButNeverTakeTheTidalFlow)
{
    CLumMD& md = MakeEngine();
    md.MD_DetThresh = 77;
    md.MD_AvgSpd = 0.05;
    md.MD_TgtCols[0] = 0x010203;
    md.MD_TgtCols[10] = 0xa0b0c0;
    md.MD_LogTgtData = 0;
    md.NumTurbines = 1;
    md.JSONHealthCheckFrequency = 600.0;
    md.m_sbParams.MaxDetections = 12;
    md.m_sbParams.DetectProb = 0.25f;
    md.SB_TargetSize = 2.5f;
    md.SB_TrackedCol = 0x0f0f0f;
    task->m_vGate[3] = CV3(-4.25, 17.5, 0);
    task->m_vPipeGateUIValues[5] = CV3(1.5, -2.5, 0);
    task->m_iNumberOfPipeGateVertices = 6;
    task->m_vCollisionAlert[1] = CV3(3, 4, 0);
    task->MD_ColourGate2 = 0x445566;
    task->Override = 1;
    task->TidalFlow = CV3(0.5, -0.25, 0);
    const Items first = Store(md);
    EXPECT_EQ(first.front().first, "MD_Enable");
    EXPECT_EQ(first.back().first, "SB_TrackedCol");
    EXPECT_EQ(Value(first, "MD_TgtCols10"), "0xa0b0c0");
    EXPECT_EQ(Value(first, "TidalFlowX"), "0.5");

    // A second task and engine with a tide of their own, -1 against the 0.5 in the stored items,
    // so a tide taken from the file would show. Both are locals and are gone before the fixture's
    // TearDown flushes the log writer.
    auto other = std::make_unique<CTskLumaro>();
    other->NPings = 2;
    other->Override = 1;
    other->TidalFlow = CV3(-1, 0, 0);
    other->SetOption("MD", "LumMD");
    CLumMD& otherMd = *CLumMD::Of(*other);
    Load(otherMd, first);
    EXPECT_EQ(otherMd.MD_DetThresh, 77);
    // The panel's minutes are derived while reading: 600 seconds divided by 60 gives 10.
    EXPECT_EQ(otherMd.m_iHealthCheckMinutes, 10);
    EXPECT_EQ(other->m_vGate[3].x, -4.25);
    EXPECT_EQ(other->MD_ColourGate2, 0x445566u);
    EXPECT_EQ(other->TidalFlow.x, -1.0) << "the tidal flow stays the task's";
    Items second = Store(otherMd);
    // The two tide keys are the only ones allowed to differ, since the second engine writes its
    // own task's flow. They are overwritten with the first engine's text, and then the whole lists
    // must agree in keys, values and order.
    for (auto& item : second)
        if (item.first == "TidalFlowX" || item.first == "TidalFlowY")
            item.second = Value(first, item.first);
    EXPECT_EQ(second, first);
}

// The file a new engine writes, key by key in the order other installations read it, with the value each
// key starts from and whether "Reset to Defaults" brings it back. The engine's keys, their defaults and
// their resets come from one table, the task's zones and colours from code beside it: a row out of place,
// under another key, with another default or in another reset shows here.
TEST_F(Engine, ANewEngineWritesEveryKeyInFileOrderAndResetToDefaultsRestoresItsShare)
{
    struct Key {
        const char* key;
        const char* value;
        bool reset;
    };
    // Values are the exact text Store gives, so colours are lower-case hexadecimal without leading
    // zeros. In the gate only the near left and far right corners are marked as reset, which
    // matches the plain gate of a task without turbines. Adding, moving or renaming a setting
    // means changing this list at the same position.
    const Key kFile[] = {
        {"MD_Enable", "0", false},
        {"MD_LogTgtData", "1", false},
        {"MD_TrackingMode", "0", false},
        {"MD_ShowImg", "0", true},
        {"MD_ShowTgts", "1", true},
        {"MD_AvgSpd", "0.1", true},
        {"MD_AvgSub", "1.5", true},
        {"MD_DetThresh", "13", true},
        {"MD_FldThresh", "8", true},
        {"MD_PtsThresh", "0.01875", true},
        {"MD_TgtQuickSet", "1", true},
        {"MD_TgtSzMin0", "0.3", true},
        {"MD_TgtSzMin1", "0.35", true},
        {"MD_TgtSzMax0", "3", true},
        {"MD_TgtSzMax1", "3.5", true},
        {"MD_TgtRngMin0", "0", true},
        {"MD_TgtRngMax1", "120", true},
        {"MD_GateNearLeftX", "-1", true},
        {"MD_GateNearLeftY", "1", true},
        {"MD_GateNearRightX", "0", false},
        {"MD_GateNearRightY", "0", false},
        {"MD_GateFarRightX", "1", true},
        {"MD_GateFarRightY", "3", true},
        {"MD_GateFarLeftX", "0", false},
        {"MD_GateFarLeftY", "0", false},
        {"m_iNumberOfPipeGateVertices", "4", false},
        {"m_vPipeGateUIValuesX0", "0", false},
        {"m_vPipeGateUIValuesY0", "0", false},
        {"m_vPipeGateUIValuesX1", "0", false},
        {"m_vPipeGateUIValuesY1", "0", false},
        {"m_vPipeGateUIValuesX2", "0", false},
        {"m_vPipeGateUIValuesY2", "0", false},
        {"m_vPipeGateUIValuesX3", "0", false},
        {"m_vPipeGateUIValuesY3", "0", false},
        {"m_vPipeGateUIValuesX4", "0", false},
        {"m_vPipeGateUIValuesY4", "0", false},
        {"m_vPipeGateUIValuesX5", "0", false},
        {"m_vPipeGateUIValuesY5", "0", false},
        {"MD_ExcludeZone2_NearLeftX", "0", false},
        {"MD_ExcludeZone2_NearLeftY", "0", false},
        {"MD_ExcludeZone2_NearRightX", "0", false},
        {"MD_ExcludeZone2_NearRightY", "0", false},
        {"MD_ExcludeZone2_FarRightX", "0", false},
        {"MD_ExcludeZone2_FarRightY", "0", false},
        {"MD_ExcludeZone2_FarLeftX", "0", false},
        {"MD_ExcludeZone2_FarLeftY", "0", false},
        {"MD_CollisionAlert_NearLeftX", "0", false},
        {"MD_CollisionAlert_NearLeftY", "0", false},
        {"MD_CollisionAlert_NearRightX", "0", false},
        {"MD_CollisionAlert_NearRightY", "0", false},
        {"MD_CollisionAlert_FarRightX", "0", false},
        {"MD_CollisionAlert_FarRightY", "0", false},
        {"MD_CollisionAlert_FarLeftX", "0", false},
        {"MD_CollisionAlert_FarLeftY", "0", false},
        {"MD_TgtMaxSpeed", "2", true},
        {"MD_PipeDiameter", "325", false},
        {"MD_Action", "0", true},
        {"MD_LogTime", "120", true},
        {"MD_TgtCols0", "0x808080", false},
        {"MD_TgtCols1", "0xff", true},
        {"MD_TgtCols2", "0xff0080", true},
        {"MD_TgtCols3", "0xff4040", true},
        {"MD_TgtCols4", "0x408080", true},
        {"MD_TgtCols5", "0xff00", true},
        {"MD_TgtCols6", "0xffff", true},
        {"MD_TgtCols7", "0x787878", true},
        {"MD_TgtCols8", "0xffff", true},
        {"MD_TgtCols9", "0xffff", true},
        {"MD_TgtCols10", "0xffffff", true},
        {"MD_ColourGate", "0xffff", false},
        {"MD_ColourGate2", "0xff8000", false},
        {"MD_ColourProximityArea", "0xff", false},
        {"MD_ColourCollisionAlert", "0xa5ff", false},
        {"MD_EnableCSVSiles", "0", false},
        {"TidalFlowX", "0", false},
        {"TidalFlowY", "0", false},
        {"NumTurbines", "2", true},
        {"DistSonarTurbine", "2", true},
        {"ProximityDist", "5", true},
        {"EarlyWarningDist", "30", true},
        {"UseLocalTimeForReporting", "0", false},
        {"BuoyLatLongX", "-33.895", true},
        {"BuoyLatLongY", "151.2805", true},
        {"EnableHTTP_POSTs", "1", true},
        {"JSONPostingFrequency", "1", true},
        {"JSONHealthCheckFrequency", "180", true},
        {"SB_Enabled", "0", false},
        {"SB_ActiveRngWin", "3", false},
        {"SB_ActiveBrgWin", "10", false},
        {"SB_TargetHeight", "1", false},
        {"SB_TargetWidth", "1", false},
        {"SB_TargetSize", "1", false},
        {"SB_MinWidth", "0", false},
        {"SB_MinHeight", "0", false},
        {"SB_MaxWidth", "4", false},
        {"SB_MaxHeight", "4", false},
        {"SB_MinWorkRng", "0.5", false},
        {"SB_MaxWorkRng", "100", false},
        {"SB_TrackerError", "1", false},
        {"SB_MaxDetections", "5", false},
        {"SB_Sensitivity", "50", false},
        {"SB_DetectionFrames", "2", false},
        {"SB_MinBearing", "-90", false},
        {"SB_MaxBearing", "90", false},
        {"SB_DetectProb", "0.1", false},
        {"SB_DetectCol", "0xff00", true},
        {"SB_TrackedCol", "0xffff00", true},
    };
    CLumMD& md = MakeEngine();
    const Items fresh = Store(md);
    // This has to stop the test, because the loops below index kFile with positions from the
    // stored list, and a longer list would read past its end.
    ASSERT_EQ(fresh.size(), std::size(kFile));
    for (size_t i = 0; i < fresh.size(); ++i) {
        EXPECT_EQ(fresh[i].first, kFile[i].key) << "item " << i;
        EXPECT_EQ(fresh[i].second, kFile[i].value) << kFile[i].key;
    }

    // Every key moved off its default, then the reset: its share back at the defaults, the rest as it was.
    Items moved;
    // The rfind call with position 0 tests for a leading "0x". Colours get 0x123456 and everything
    // else 7, and neither is the default of any key in the list, so a value that returns to its
    // default can only have been reset.
    for (const Key& k : kFile)
        moved.emplace_back(k.key, std::string(k.value).rfind("0x", 0) == 0 ? "0x123456" : "7");
    Load(md, moved);
    // The state is read back instead of assumed to be 7, because reading adjusts some values: a
    // tracking mode above 2 becomes 0, the pipe gate's vertex count is held to 3 to 6, and the
    // tidal flow is not taken at all. Keys outside the reset are compared with this list.
    const Items before = Store(md);
    md.ResetToDefaults();
    const Items after = Store(md);
    ASSERT_EQ(after.size(), std::size(kFile));
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].second, kFile[i].reset ? kFile[i].value : before[i].second) << kFile[i].key;
}

// Modes 0 to 2 can be restored and anything else, negative or above, falls back to 0. The minutes
// are cut, not rounded: 119 seconds give 1 and 59 give 0.
TEST_F(Engine, ReadingRestoresOnlyTheFirstThreeTrackingModesAndTruncatesTheHealthCheckPeriod)
{
    struct Case {
        const char* mode;
        int wantMode;
        const char* healthSeconds;
        int wantMinutes;
    };
    const Case cases[] = {
        {"4", 0, "119", 1}, {"5", 0, "59", 0}, {"2", 2, "120", 2}, {"-1", 0, "0", 0}, {"1", 1, "3600", 60},
    };
    // Detect + Track stays only with the tracker kit at hand.
    const bool kit = std::exchange(CLumMD::TrackerKit().m_bAvailable, true);
    CLumMD& md = MakeEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Load(md, {{"MD_TrackingMode", c.mode}, {"JSONHealthCheckFrequency", c.healthSeconds}});
        EXPECT_EQ(md.MD_TrackingMode, c.wantMode);
        EXPECT_EQ(md.m_iHealthCheckMinutes, c.wantMinutes);
    }
    // The kit's flag is reached through a static call and outlives this test's engine, so the
    // value it had is put back. The loop uses only EXPECT checks, which do not return early and
    // skip this line.
    CLumMD::TrackerKit().m_bAvailable = kit;
}

TEST_F(Engine, ReadingBroadcastsTheBuoyPositionAndWithDetectionOnSettlesEverySonarAndClearsTheList)
{
    CLumMD& md = MakeEngine();
    // The recorder has to exist before Load, since the buoy position is sent while the settings
    // are being read.
    CInfoRecorder heard;
    md.m_tgtList.push_back(std::make_shared<CLumTgt>());
    Load(md, {{"MD_Enable", "1"}, {"BuoyLatLongX", "51.5"}, {"BuoyLatLongY", "-0.125"}});
    const auto buoy = heard.Last(ORUMSG_BUOY_POS);
    ASSERT_TRUE(buoy.has_value());
    ASSERT_GE(buoy->values.size(), 2u);
    EXPECT_DOUBLE_EQ(buoy->values[0], 51.5);
    EXPECT_DOUBLE_EQ(buoy->values[1], -0.125);
    // Reading with detection on starts a settling count on each sonar the task has and drops the
    // target put in the list above. The third sonar stays at 0 because the fixture's task has two.
    EXPECT_GT(md.m_sonars[0].m_nSettle, 0);
    EXPECT_GT(md.m_sonars[1].m_nSettle, 0);
    EXPECT_EQ(md.m_sonars[2].m_nSettle, 0) << "the task has two sonars";
    EXPECT_TRUE(md.m_tgtList.empty());
}

// Every key of the file given a value that breaks arithmetic, then images: nothing may trap under the
// sanitizers, and what the engine counts or indexes with stays usable.
TEST_F(Engine, HostileValuesInEveryKeyLeaveAnEngineThatStillRunsImages)
{
    CSynthScene scene(11, CSynthScene::Options{}, {SynthSonar{}, SynthSonar{}});
    scene.Fit(*task);
    task->m_dtEnable = 1;
    CLumMD& md = MakeEngine();
    // The keys come from the engine itself, so a setting added later is covered without touching
    // this test.
    const Items keys = Store(md);
    // The frame number runs on across the values, giving images 0 to 23 for eight values of three
    // images each. The engine is not remade in between, so its state under one value carries over
    // into the next.
    int frame = 0;
    // The values cover zero, a negative, not-a-number, infinity, magnitudes near the limit of a
    // double that a float cannot hold, 4294967295, which does not fit a signed 32-bit int, and a
    // text that is no number.
    for (const char* hostile : {"0", "-1", "nan", "1e308", "-1e308", "inf", "4294967295", "x"}) {
        SCOPED_TRACE(hostile);
        Items items;
        for (const auto& kv : keys)
            items.emplace_back(kv.first, hostile);
        items.emplace_back("MD_Enable", "1");
        Load(md, items);
        EXPECT_TRUE(std::isfinite(md.MD_AvgSpd));
        EXPECT_TRUE(std::isfinite(md.JSONHealthCheckFrequency));
        EXPECT_GE(md.JSONHealthCheckFrequency, 0.0);
        EXPECT_GE(md.m_iHealthCheckMinutes, 0);
        EXPECT_TRUE(md.MD_TrackingMode >= 0 && md.MD_TrackingMode <= 2);
        // The file carries six pipe gate points, X0 to X5, so a count above 6 would index past
        // them, and fewer than 3 points enclose no area.
        EXPECT_GE(task->m_iNumberOfPipeGateVertices, 3);
        EXPECT_LE(task->m_iNumberOfPipeGateVertices, 6);
        EXPECT_GE(md.m_sbParams.MaxDetections, 1);
        EXPECT_LE(md.m_sbParams.MaxDetections, 20);
        for (int i = 0; i < 3; ++i)
            scene.Feed(*task, frame++);
    }
}

} // namespace
