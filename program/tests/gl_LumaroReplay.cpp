// A recording of the demo's two heads, made by auto logging from the first image the task took live.
// Replayed from the command line, on the settings the recording session left and on the same settings
// made for one sonar with the question whether to follow the file's two answered yes: either way the plan
// view draws a fan per head, each with its picture, where its mount is (the configuration page makes a
// lone sonar the vessel's reference, at its origin). Replayed with "Replay All Frames", the task takes
// the live images again, in order, with their heads, ping numbers, times and pixels; and the replay
// pauses on a chosen image and steps on from it. A head off for ten seconds while recording is "No Data" on its
// fan while the replay is in that time, and its picture before and after. Started offline, a still and a video
// are made at the resolution the page shows.
#include "core/tests/GLFixture.h"
#include "core/tests/MsgBoxAnswer.h"

#include "app/application/AppLoop.h"
#include "app/record/LogStream.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/record/ToLoggerName.h"
#include "app/record/tests/VideoProbe.h"
#include "app/workspace/Wksp.h"
#include "core/base/Oru.h"
#include "core/base/PlayInf.h"
#include "core/controls/ECheck.h"
#include "core/controls/OruWnd.h"
#include "core/report/MsgBox.h"
#include "data/TgtImg.h"
#include "platform/gui/EventPump.h"
#include "platform/gui/GL.h"
#include "platform/gui/Image.h"
#include "platform/gui/Placement.h"
#include "platform/gui/Synth.h"
#include "platform/gui/TopWnd.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exec.h"
#include "platform/sys/SettingsStore.h"
#include "program/Lumaro.h"
#include "program/tests/ImageTrail.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/view/TskWnd.h"
#include "task/view/tests/FanProbe.h"
#include "tools/lumsim/LumSimClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::Close;
using progtest::FirstLog;
using progtest::LoopUntil;
using progtest::SaveArgs;

constexpr int kW = 900, kH = 600;
// Enough images for the replay to show both heads for a while.
constexpr int kRecordedImages = 40;
// The second head's image the replay pauses on; the recording goes on past it.
constexpr int kPausedImage = 10;

// A live scene drawn anew each ping, with speckle: every image's pixels differ from the one before.
std::vector<std::string> SceneArgs(const char* id)
{
    return {"--scene", "live", "--seed", id};
}

// Seconds since 1980 on the PC's clock, the base of image times. Images reach the task within moments
// of their ping; the slack allows for a machine too busy to draw.
double PcSeconds()
{
    return Sys::UnixTime() - Sys::kUnixTo1980;
}
constexpr double kClockSlack = 3.0;

// The answers given to the sonar-count question.
int s_answered = 0;

// Sets the number of sonars of every sonar task in a settings file.
void SetSonarCount(const fs::path& settings, int n)
{
    std::stringstream in;
    in << std::ifstream(settings).rdbuf();
    std::string text = in.str();
    const std::string item = "<NPings val=\"";
    for (size_t at = text.find(item); at != std::string::npos; at = text.find(item, at + 1)) {
        const size_t from = at + item.size();
        text.replace(from, text.find('"', from) - from, std::to_string(n));
    }
    std::ofstream(settings, std::ios::trunc) << text;
}

// The demo's recording, made once for every test here, and what the task took live while it was made.
struct Recording {
    fs::path dir;
    std::string log;
    double gap = 0.0;             // where the second fan lay from the first, live
    std::vector<TrailImage> live; // every image the task took, from going online to closing
    int recorded = 0;             // how many of them, from the first, the recording holds
    bool Made() const { return !log.empty() && recorded > 0 && recorded <= int(live.size()); }
    ~Recording()
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }
};

// Auto logging on, as the operator sets it: going online starts the recording, before the task's first
// image. The logger's threshold 0 keeps the pixels unpacked: packing turns the faint ones below its
// threshold (3 by default) into zeros, which no replay could give back. The record button stops it.
void RecordTheDemo(CLoopIo& io, Recording& rec)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_TRUE(reader && logger && view && task);
    task->AutoLogging = 1;
    logger->m_imgA.m_rleThresh = 0;
    ImageTrail trail(*task);
    COruLoop loop(io);
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, 20))
        << "the heads did not answer";
    ASSERT_EQ(logger->m_logInf.m_logging, 1) << "going online did not start the recording";
    const auto enough = [&] {
        return logger->m_logInf.m_dataRecs >= kRecordedImages && trail.CountOf(2) > kPausedImage;
    };
    EXPECT_TRUE(LoopUntil(loop, enough, 60))
        << "recorded " << logger->m_logInf.m_dataRecs << " images, " << trail.CountOf(2) << " of the second head";
    // Each head dates its pings by its own clock, which the task maps to the PC's: a head's newest image
    // lies within moments of the PC's clock now, where a head clock running at a fraction of its speed
    // drifts further every second (report times, recording names and the replay's pace with it).
    const double pcNow = PcSeconds();
    for (int ping : {1, 2}) {
        double newest = 0.0;
        for (const TrailImage& t : trail.Images())
            if (t.ping == ping)
                newest = std::max(newest, t.time);
        EXPECT_NEAR(newest, pcNow, kClockSlack) << "the newest image of head " << ping << " against the PC's clock";
    }
    rec.gap = view->m_fans[1].x - view->m_fans[0].x;
    reader->m_recording = 0;
    reader->OnRec();
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return logger->m_logInf.m_logging == 0; }, 20))
        << "the recording did not end";
    rec.recorded = logger->m_logInf.m_dataRecs;
    rec.live = trail.Images();
    Close(app, loop);
}

// The first test to ask makes it, in a folder of its own that holds the data and the settings of every
// program started here.
const Recording& TheRecording(CLoopIo& io)
{
    static Recording rec;
    static bool tried = false;
    if (tried)
        return rec;
    tried = true;
    char tmpl[] = "/tmp/lumaro_replay_XXXXXX";
    rec.dir = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", (rec.dir / "config").c_str(), 1);
    setenv("LUMARO_DATA", (rec.dir / "data").c_str(), 1);
    Oru::dataDir = (rec.dir / "data").string() + "/";
    progtest::KeepModestFrame();
    const double started = PcSeconds();
    RecordTheDemo(io, rec);
    rec.log = FirstLog(rec.dir / "data");
    // The recording is named by its first image's time, in the PC's local time.
    bool namedByItsStart = false;
    for (double t = started - kClockSlack; t <= PcSeconds() && !namedByItsStart; t += 1.0)
        namedByItsStart = rec.log.find(LogFileStem(t, false)) != std::string::npos;
    EXPECT_TRUE(namedByItsStart) << rec.log << " is not named by a time of its session";
    return rec;
}

TEST(LumaroReplay, ARecordingOfBothHeadsReplaysAsTwoFansWhereTheyLayLive)
{
    SKIP_WITHOUT_GL();
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    const Recording& rec = TheRecording(*io);
    ASSERT_TRUE(rec.Made()) << "no recording of the demo under " << rec.dir;
    const double liveGap = rec.gap;
    ASSERT_GT(liveGap, 0.0) << "live, the fans did not lie side by side";

    // The settings as the recording session left them, and the same with one sonar, whose question
    // whether to follow the file is answered yes.
    for (const int sonars : {2, 1}) {
        SCOPED_TRACE(sonars);
        SetSonarCount(rec.dir / "data/Settings/Lumaro.xml", sonars);
        SaveArgs({"Lumaro", rec.log});
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        ASSERT_TRUE(view && task);
        EXPECT_EQ(task->NPings, sonars);
        COruLoop loop(*io);
        s_answered = 0;
        if (sonars != 2)
            TestGui::AnswerWhenShown(MB_ANSWER_YES, &s_answered);
        const auto both = [&] { return task->NPings == 2 && task->m_pings[0].m_pCurImg && task->m_pings[1].m_pCurImg; };
        EXPECT_TRUE(LoopUntil(loop, both, 60)) << task->NPings << " slots";
        EXPECT_EQ(s_answered, sonars != 2 ? 1 : 0);
        CImage img;
        view->InitBuffer(nullptr, kW, kH);
        Gui::DoneCurrent();
        ASSERT_TRUE(img.Create(kW, kH, 32) && view->CaptureBuffer(img));
        for (int slot : {0, 1}) {
            SCOPED_TRACE(slot);
            EXPECT_GE(FanProbe::Levels(*view, img, slot, kW, kH).size(), 3u) << "the fan's interior is uniform";
        }
        // Live the heads lay symmetric about the vessel's origin; set up for one sonar, the page moved the
        // first to the origin before the file added the second, which keeps its place.
        const double gap = sonars == 2 ? liveGap : liveGap / 2;
        EXPECT_NEAR(view->m_fans[1].x - view->m_fans[0].x, gap, 1e-6) << "the fans do not lie on their mounts";
        EXPECT_DOUBLE_EQ(view->m_fans[0].y, view->m_fans[1].y);
        Close(app, loop);
    }
}

// The tenth image of the second head, and the image the task took after it live.
struct Chosen {
    TrailImage paused, next;
};

std::optional<Chosen> ChooseFrom(const std::vector<TrailImage>& recorded)
{
    const std::optional<TrailImage> paused = NthOf(recorded, 2, kPausedImage);
    if (!paused)
        return std::nullopt;
    const auto at = std::find(recorded.begin(), recorded.end(), *paused);
    if (at + 1 == recorded.end())
        return std::nullopt;
    return Chosen{*paused, *(at + 1)};
}

TrailImage Showing(CTask& task, int ping)
{
    const CTgtImg* cur = task.Slot(ping) ? task.Slot(ping)->m_pCurImg : nullptr;
    return cur ? TrailImage::Of(*cur) : TrailImage{};
}

TEST(LumaroReplay, AReplayGivesTheTaskTheLiveImagesInOrderAndPausesOnAChosenOne)
{
    SKIP_WITHOUT_GL();
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    const Recording& rec = TheRecording(*io);
    ASSERT_TRUE(rec.Made()) << "no recording of the demo under " << rec.dir;
    // Live images after the recording stopped are not in it.
    const std::vector<TrailImage> recorded(rec.live.begin(), rec.live.begin() + rec.recorded);
    const std::optional<Chosen> chosen = ChooseFrom(recorded);
    ASSERT_TRUE(chosen) << "the recording does not go on past the second head's image " << kPausedImage;

    SetSonarCount(rec.dir / "data/Settings/Lumaro.xml", 2);
    SaveArgs({"Lumaro", rec.log});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_TRUE(reader && task);
    // However slowly the machine draws, no image is passed over.
    task->m_bReplayAllFrames = 1;
    ImageTrail trail(*task);
    COruLoop loop(*io);
    const auto ended = [&] {
        return reader->m_playInf.m_flag == CPlayInf::kFileFault ||
               (trail.Count() > 0 && reader->State() == kPlayerStopped);
    };
    ASSERT_TRUE(LoopUntil(loop, ended, 180)) << "the replay did not end: " << trail.Count() << " images";
    EXPECT_EQ(TrailDifference(trail.Images(), recorded), "");

    ASSERT_EQ(PauseOn(*reader, *task, loop, chosen->paused), "");
    EXPECT_EQ(Showing(*task, 2), chosen->paused);
    EXPECT_EQ(reader->State(), kPlayerStopped);
    const int pausedAt = reader->Rec();
    int code = 0;
    for (int pass = 0; pass < 10; ++pass)
        loop.Pass(code);
    EXPECT_EQ(reader->Rec(), pausedAt) << "the replay went on";
    EXPECT_EQ(Showing(*task, 2), chosen->paused);

    reader->OnFwd();
    EXPECT_EQ(reader->Rec(), pausedAt + 1);
    EXPECT_EQ(trail.Images().back(), chosen->next);
    EXPECT_EQ(Showing(*task, chosen->next.ping), chosen->next);
    Close(app, loop);
}

// The live times of a head's last image before a gap in its images and of its first after it.
struct Gap {
    double lastBefore = 0.0, firstAfter = 0.0;
};

// Where an image time of a replay lies against a head's time away: before it went (its picture shows), long
// enough into the gap for a live head to count as lost (its fan says "No Data"), or back (its picture again).
enum class Phase { kBefore, kAway, kBack, kBetween };

Phase PhaseAt(double t, const Gap& gap)
{
    // Past the network's three seconds, with a second more for the view's poll, which marks the lost heads once
    // a second of play; back once the view has polled after its first image again.
    constexpr double kLostAfter = 3.0 + 1.5, kBackAfter = 1.5, kMargin = 0.3;
    if (t <= gap.lastBefore)
        return Phase::kBefore;
    if (t >= gap.lastBefore + kLostAfter && t <= gap.firstAfter - kMargin)
        return Phase::kAway;
    if (t >= gap.firstAfter + kBackAfter)
        return Phase::kBack;
    return Phase::kBetween;
}

// The demo's two heads recorded while the second is off for ten seconds; replayed, the second head's fan
// says "No Data" while the replay is in that time, with its picture neither before nor after, and the first
// head's fan shows its picture all along.
TEST(LumaroReplay, AHeadOffWhileRecordingIsNoDataOnItsFanWhileItWasAway)
{
    SKIP_WITHOUT_GL();
    constexpr double kAwaySeconds = 10.0, kWait = 120.0;
    progtest::ScratchRun run;
    Oru::dataDir = (run.Dir() / "data").string() + "/";
    progtest::KeepModestFrame();
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    Gap gap;
    {
        // Head 6 goes as a head whose power is cut: no status, no ping, no answer; it comes back as a head
        // started again.
        const auto headArgs = [](const char* id, const char* addr, const char* rate) {
            return progtest::DemoHeads::Args(id, addr, rate, &SceneArgs);
        };
        CLumSimClient five(headArgs("5", "127.0.0.2", "10"), LUMSIM_FILE);
        std::optional<CLumSimClient> six(std::in_place, headArgs("6", "127.0.0.3", "5"), LUMSIM_FILE);
        ASSERT_TRUE(five.Ready() && six->Ready()) << "lumsim did not start";
        SaveArgs({"Lumaro", "--demo"});
        CLumaro app;
        ASSERT_TRUE(app.InitInstance());
        auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        auto* logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
        ASSERT_TRUE(reader && logger && task);
        task->AutoLogging = 1;
        ImageTrail trail(*task);
        COruLoop loop(*io);
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return app.DemoOnline(); }, kWait))
            << "the heads did not answer";
        ASSERT_EQ(logger->m_logInf.m_logging, 1) << "going online did not start the recording";
        const auto newest = [&](int ping) {
            double t = 0.0;
            for (const TrailImage& i : trail.Images())
                if (i.ping == ping)
                    t = std::max(t, i.time);
            return t;
        };
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return trail.CountOf(2) >= 10; }, kWait))
            << "head 6 sent too few images";
        six.reset();
        // Away for ten seconds of the first head's images, which go on.
        const double stopped = newest(1);
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return newest(1) > stopped + kAwaySeconds; }, kWait));
        const int seen = trail.CountOf(2);
        six.emplace(headArgs("6", "127.0.0.3", "5"), LUMSIM_FILE);
        ASSERT_TRUE(six->Ready()) << "lumsim did not start again";
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return trail.CountOf(2) >= seen + 15; }, kWait))
            << "head 6 did not come back";
        reader->m_recording = 0;
        reader->OnRec();
        ASSERT_TRUE(LoopUntil(
            loop, [&] { return logger->m_logInf.m_logging == 0; }, kWait))
            << "the recording did not end";
        // The gap as the task took it: the longest between two images of head 6.
        double last = 0.0;
        for (const TrailImage& i : trail.Images()) {
            if (i.ping != 2)
                continue;
            if (last > 0.0 && i.time - last > gap.firstAfter - gap.lastBefore)
                gap = {last, i.time};
            last = i.time;
        }
        Close(app, loop);
    }
    ASSERT_GT(gap.firstAfter - gap.lastBefore, kAwaySeconds - 1.0) << "head 6 was not away while recording";
    // The head's loss ended the recording's file and began the next: the operator loads both.
    std::vector<std::string> logs;
    for (const auto& e : fs::recursive_directory_iterator(run.Dir() / "data"))
        if (e.is_regular_file() && e.path().extension() == ".ecd")
            logs.push_back(e.path().string());
    ASSERT_FALSE(logs.empty()) << "nothing was recorded";

    SaveArgs({"Lumaro"});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    auto* task = dynamic_cast<CTskLumaro*>(COruWnd::GetWnd("Lumaro"));
    ASSERT_TRUE(reader && view && task);
    reader->LoadFiles(logs);
    ASSERT_EQ(task->NPings, 2);
    COruLoop loop(*io);
    // The fans as drawn at the first moment of each phase, and the marks of every loop pass.
    std::map<Phase, std::set<int>> levels[2];
    std::map<Phase, int> passes, noData, shown;
    const auto look = [&] {
        const CTgtImg* first = task->m_pings[0].m_pCurImg;
        if (!first)
            return;
        const Phase phase = PhaseAt(view->m_lastImgTime, gap);
        ++passes[phase];
        noData[phase] += view->m_stale[1];
        shown[phase] += !view->m_stale[0];
        // Once both heads have had an image: a replay begins with one head's.
        if (phase == Phase::kBetween || !levels[1][phase].empty() || !task->m_pings[1].m_pCurImg)
            return;
        CImage img;
        view->InitBuffer(nullptr, kW, kH);
        Gui::DoneCurrent();
        if (!img.Create(kW, kH, 32) || !view->CaptureBuffer(img))
            return;
        for (int slot : {0, 1})
            levels[slot][phase] = FanProbe::Levels(*view, img, slot, kW, kH);
    };
    const auto ended = [&] {
        look();
        return reader->m_playInf.m_flag == CPlayInf::kFileFault ||
               (view->m_lastImgTime > gap.firstAfter && reader->State() == kPlayerStopped);
    };
    ASSERT_TRUE(LoopUntil(loop, ended, kWait))
        << "the replay did not end" << std::fixed << " at " << view->m_lastImgTime << " gap " << gap.lastBefore << " "
        << gap.firstAfter << " state " << reader->State() << " files " << logs.size();
    for (const Phase phase : {Phase::kBefore, Phase::kAway, Phase::kBack}) {
        const char* name = phase == Phase::kBefore ? "before" : phase == Phase::kAway ? "away" : "back";
        SCOPED_TRACE(name);
        ASSERT_GT(passes[phase], 0) << "the replay never showed this time";
        EXPECT_EQ(noData[phase], phase == Phase::kAway ? passes[phase] : 0)
            << "passes of " << passes[phase] << " with \"No Data\" on head 6's fan";
        EXPECT_EQ(shown[phase], passes[phase]) << "head 5's fan lost its picture";
        EXPECT_GE(levels[0][phase].size(), 3u) << "head 5's fan shows no picture";
        if (phase == Phase::kAway)
            EXPECT_LT(levels[1][phase].size(), 3u) << "head 6's last picture stays on its fan";
        else
            EXPECT_GE(levels[1][phase].size(), 3u) << "head 6's fan shows no picture";
    }
    Close(app, loop);
}

// The files of a folder, by name.
std::vector<fs::path> ImagesIn(const std::string& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

// A recording of one head, made here: 30 small images 0.2 s apart.
std::string SmallRecording(const fs::path& path)
{
    CLogStream s;
    EXPECT_TRUE(s.Open(path.string(), "Main Data"));
    CTgtImg img;
    img.Ping()->SetNumBeams(8);
    img.Alloc(16, 8);
    img.m_nEndRng = 16;
    img.m_nEndBrg = 8;
    img.m_tgtRec.m_taskId = 1;
    img.m_tgtRec.m_slot = 1;
    for (int i = 0; i < 30; ++i) {
        img.m_tgtRec.m_tm = 1000.0 + 0.2 * i;
        std::fill_n(img.m_pData, img.m_nDataSize, uint8_t(40 + i));
        s.AddTgtImg(&img);
    }
    s.Close();
    return s.Path();
}

// Started offline on a recording, the program makes its pictures at the resolution its page shows ("1024x768"
// until another is chosen): a still and a video by Record Video, as ffprobe reads them.
TEST(LumaroReplay, RecordVideoAndStillsFollowTheResolutionThePageShows)
{
    SKIP_WITHOUT_GL();
    progtest::ScratchRun run;
    Oru::dataDir = (run.Dir() / "data").string() + "/";
    progtest::KeepModestFrame();
    const std::string log = SmallRecording(run.Dir() / "small.ecd");
    SaveArgs({"Lumaro", log});
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    auto* reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
    auto* view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
    ASSERT_TRUE(reader && view);
    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    COruLoop loop(*io);
    s_answered = 0;
    TestGui::AnswerWhenShown(MB_ANSWER_YES, &s_answered);
    const auto atTheEnd = [&] {
        return reader->GetSize() > 0 && reader->State() == kPlayerStopped && reader->Rec() == int(reader->GetSize());
    };
    ASSERT_TRUE(LoopUntil(loop, atTheEnd, 120)) << "the replay did not reach its end";

    const std::vector<fs::path> before = ImagesIn(Oru::imgDir);
    reader->OnCapture();
    const std::vector<fs::path> stills = ImagesIn(Oru::imgDir);
    ASSERT_EQ(stills.size(), before.size() + 1);
    EXPECT_EQ(ProbeVideo(stills.back().string(), "stream=width,height"), "1024,768") << "the still";

    CECheck* video = nullptr;
    for (CECtrl* c : view->ctrls)
        if (c->m_tip == "Record Video")
            video = dynamic_cast<CECheck*>(c);
    ASSERT_NE(video, nullptr);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(video));
    const auto videoDone = [&] { return reader->m_video == 0 && reader->State() == kPlayerStopped; };
    ASSERT_TRUE(LoopUntil(loop, videoDone, 120)) << "the video did not end";
    std::vector<fs::path> videos;
    for (const fs::path& p : ImagesIn(Oru::imgDir))
        if (p.extension() == ".wmv" || p.extension() == ".avi")
            videos.push_back(p);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(ProbeVideo(videos[0].string(), "stream=width,height"), "1024,768") << "the video";
    Close(app, loop);
}

} // namespace
