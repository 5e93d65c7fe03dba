// The operator's clicks around a replay, through the real widgets of the program's window: online on the
// demo's two heads, Record Video says why it records nothing; a recording made with the Record button, then
// offline and loaded, plays; a page tab, the Speed slider and Stop each take effect while it plays and again
// once it reached its end, and Record Video then makes a video of it, one frame per record.
#include "core/tests/GLFixture.h"

#include "app/application/AppLoop.h"
#include "app/record/ToFileRdr.h"
#include "app/record/ToLogger.h"
#include "app/record/tests/VideoProbe.h"
#include "app/workspace/Page.h"
#include "app/workspace/PgInd.h"
#include "app/workspace/Wksp.h"
#include "app/workspace/WkspDsp.h"
#include "core/base/Oru.h"
#include "core/controls/ECheck.h"
#include "core/controls/ESlider.h"
#include "core/controls/OruWnd.h"
#include "data/TgtImg.h"
#include "platform/gui/Synth.h"
#include "program/Lumaro.h"
#include "program/tests/PageRig.h"
#include "program/tests/ProgramSteps.h"
#include "task/view/TskWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using progtest::LoopUntil;

// Generous: software OpenGL under a sanitizer on a busy machine.
constexpr double kWait = 120.0;
// Enough images for a replay slowed down to last while the clicks are made.
constexpr int kRecordedImages = 60;
// A small capture keeps a video of every record quick to render.
constexpr int kCapW = 320, kCapH = 240;

std::vector<std::string> SceneArgs(const char* id)
{
    return {"--scene", "live", "--seed", id};
}

CECtrl* ByTip(const COruWnd& host, const std::string& tip)
{
    for (CECtrl* c : host.ctrls)
        if (c->m_tip == tip)
            return c;
    return nullptr;
}

// Videos in the images folder.
std::vector<fs::path> Videos()
{
    std::vector<fs::path> found;
    std::error_code ec;
    if (!fs::is_directory(Oru::imgDir, ec))
        return found;
    for (const auto& e : fs::directory_iterator(Oru::imgDir))
        if (e.path().extension() == ".wmv" || e.path().extension() == ".avi")
            found.push_back(e.path());
    return found;
}

class LumaroReplayClicks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_GL();
        Oru::dataDir = (run.Dir() / "data").string() + "/";
        progtest::KeepModestFrame();
    }

    // The operator's windows of the program.
    struct Windows {
        CToFileRdr* reader = nullptr;
        CToLogger* logger = nullptr;
        CTskWnd* view = nullptr;
        CWkspDsp* dsp = nullptr;
    };
    static Windows Find(CLumaro& app)
    {
        Windows w;
        w.reader = dynamic_cast<CToFileRdr*>(COruWnd::GetWnd("Reader"));
        w.logger = dynamic_cast<CToLogger*>(COruWnd::GetWnd("Logger"));
        w.view = dynamic_cast<CTskWnd*>(COruWnd::GetWnd("Plan View"));
        w.dsp = app.Wksp() ? &app.Wksp()->m_dsp : nullptr;
        return w;
    }

    // A bar control of the page "User"'s view, by its tip.
    template <class T = CECtrl> T* Bar(const Windows& w, const char* tip)
    {
        return dynamic_cast<T*>(ByTip(*w.view, tip));
    }

    // The Speed slider's thumb dragged to a speed, as the hand does it.
    static void DragSpeed(CESlider& speed, double to)
    {
        ASSERT_TRUE(speed.GetSafeHwnd() && speed.IsWindowVisible() && speed.IsWindowEnabled());
        CRect r;
        speed.GetSliderRect(r);
        // The part of the bar the mouse works on: one pixel in.
        const CRect bar(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        const int y = (bar.top + bar.bottom) / 2;
        const CPoint thumb(speed.GetSliderX(speed.GetVal(), bar), y), end(speed.GetSliderX(to, bar), y);
        Gui::Synth::MouseMove(&speed, thumb);
        Gui::Synth::MouseMove(&speed, thumb);
        Gui::Synth::ButtonDown(&speed, thumb);
        Gui::Synth::MouseMove(&speed, end);
        Gui::Synth::ButtonUp(&speed, end);
        PageRig::Pump();
    }

    // What one pixel of the Speed slider's bar is worth: a drag lands within it.
    static double SpeedStep(const CESlider& speed)
    {
        CRect r;
        speed.GetSliderRect(r);
        return (speed.Max() - speed.Min()) / std::max(1, int(r.Width()) - 2) + 1.0;
    }

    // A page tab there and back, the Speed slider and Stop, each waited for until it took effect. Stop
    // rewinds to the first record and stops the clock.
    void ClicksTakeEffect(COruLoop& loop, const Windows& w, double speedTo)
    {
        for (const char* page : {"Advanced", "User"}) {
            SCOPED_TRACE(page);
            ASSERT_NO_FATAL_FAILURE(progtest::ClickPageTab(*w.dsp, page));
            EXPECT_TRUE(LoopUntil(
                loop, [&] { return w.dsp->CurrentPage()->Name() == page; }, kWait))
                << "the page shown is still " << w.dsp->CurrentPage()->Name();
        }
        auto* speed = Bar<CESlider>(w, "Playback Speed");
        ASSERT_NE(speed, nullptr);
        ASSERT_NO_FATAL_FAILURE(DragSpeed(*speed, speedTo));
        EXPECT_TRUE(LoopUntil(
            loop, [&] { return std::abs(w.reader->m_playInf.m_speed - speedTo) <= SpeedStep(*speed); }, kWait))
            << "the speed is " << int(w.reader->m_playInf.m_speed) << ", not about " << speedTo;

        CECtrl* stop = Bar(w, "Stop");
        ASSERT_NE(stop, nullptr);
        ASSERT_TRUE(PageRig::Enabled(stop));
        ASSERT_NO_FATAL_FAILURE(PageRig::Click(stop));
        const auto stopped = [&] {
            return w.reader->State() == kPlayerStopped && w.reader->m_playInf.m_play == 0 && w.reader->Rec() == 1;
        };
        EXPECT_TRUE(LoopUntil(loop, stopped, kWait)) << "state " << w.reader->State() << ", record " << w.reader->Rec();
        // Stopped, it stays on its first record.
        int code = 0;
        for (int pass = 0; pass < 5; ++pass)
            loop.Pass(code);
        EXPECT_EQ(w.reader->Rec(), 1) << "the replay went on after Stop";
    }

    std::unique_ptr<CLoopIo> io = CLoopIo::Real();
    progtest::ScratchRun run;
};

TEST_F(LumaroReplayClicks, ClicksTakeEffectWhileAReplayPlaysAndAfterItsEnd)
{
    progtest::DemoHeads heads(&SceneArgs, LUMSIM_FILE);
    ASSERT_TRUE(heads.Ready()) << "lumsim did not start";
    CLumaro app;
    ASSERT_TRUE(app.InitInstance());
    const Windows w = Find(app);
    ASSERT_TRUE(w.reader && w.logger && w.view && w.dsp);
    COruLoop loop(*io);
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return app.DemoOnline(); }, kWait))
        << "the heads did not answer";
    ASSERT_EQ(w.reader->State(), kPlayerOnline);

    // Online there is no replay to make a video of: the tick says so instead of staying on with nothing
    // written.
    auto* video = Bar<CECheck>(w, "Record Video");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(PageRig::Enabled(video)) << "online, Record Video takes no click and says nothing";
    PageRig::ClearBar();
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(video));
    EXPECT_TRUE(LoopUntil(
        loop, [] { return !PageRig::BarText().empty(); }, kWait))
        << "Record Video said nothing";
    EXPECT_EQ(PageRig::BarText(), "Unable to record video while online.\nVideos are recorded from a replay: go "
                                  "offline,\nload a recording and tick Record Video.");
    EXPECT_EQ(w.reader->m_video, 0);
    EXPECT_FALSE(video->IsChecked());
    EXPECT_EQ(w.reader->State(), kPlayerOnline);
    EXPECT_TRUE(Videos().empty()) << Videos().front();

    // The Record button records the live heads until it is clicked again.
    auto* record = Bar<CECheck>(w, "Record");
    ASSERT_NE(record, nullptr);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(record));
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.logger->m_logInf.m_logging == 1; }, kWait))
        << "Record did not start a recording: " << PageRig::BarText();
    EXPECT_TRUE(LoopUntil(
        loop, [&] { return w.logger->m_logInf.m_dataRecs >= kRecordedImages; }, kWait))
        << w.logger->m_logInf.m_dataRecs << " images recorded";
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(record));
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.logger->m_logInf.m_logging == 0; }, kWait))
        << "the recording did not end";

    CECtrl* online = Bar(w, "Online/Offline");
    ASSERT_NE(online, nullptr);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(online));
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.reader->m_online == 0 && w.reader->State() == kPlayerOffline; }, kWait))
        << "still online";
    // The offline page, made now, has told the reader the size it shows: the test's small size comes after it.
    w.reader->SetCaptureResolution(kCapW, kCapH);

    // What the Load button's file dialog hands on when the operator picks the recording.
    const std::string log = progtest::FirstLog(run.Dir() / "data");
    ASSERT_FALSE(log.empty()) << "no recording under " << run.Dir();
    w.reader->LoadFiles({log});
    const auto playing = [&] { return w.reader->State() == kPlayerPlaying && w.reader->Rec() > 2; };
    ASSERT_TRUE(LoopUntil(loop, playing, kWait)) << "the replay did not play: state " << w.reader->State();
    {
        SCOPED_TRACE("while the replay plays");
        // Slowed down first, so that it is still playing when Stop comes.
        ASSERT_NO_FATAL_FAILURE(ClicksTakeEffect(loop, w, 25));
    }

    auto* play = Bar<CECheck>(w, "Play/Pause");
    ASSERT_NE(play, nullptr);
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(play));
    ASSERT_TRUE(LoopUntil(
        loop, [&] { return w.reader->State() == kPlayerPlaying; }, kWait))
        << "Play did not play";
    auto* speed = Bar<CESlider>(w, "Playback Speed");
    ASSERT_NE(speed, nullptr);
    ASSERT_NO_FATAL_FAILURE(DragSpeed(*speed, speed->Max()));
    const auto atTheEnd = [&] {
        return w.reader->State() == kPlayerStopped && w.reader->m_playInf.m_play == 0 &&
               w.reader->Rec() == int(w.reader->GetSize());
    };
    ASSERT_TRUE(LoopUntil(loop, atTheEnd, kWait)) << "the replay did not reach its end: record " << w.reader->Rec()
                                                  << " of " << w.reader->GetSize() << ", state " << w.reader->State();
    const int n = int(w.reader->GetSize());

    // At the end, Record Video makes a video of the whole replay at its recorded pace, and unticks.
    ASSERT_TRUE(PageRig::Enabled(video));
    ASSERT_NO_FATAL_FAILURE(PageRig::Click(video));
    const auto videoDone = [&] { return w.reader->m_video == 0 && w.reader->State() == kPlayerStopped; };
    ASSERT_TRUE(LoopUntil(loop, videoDone, kWait)) << "the video did not end: state " << w.reader->State();
    const std::vector<fs::path> videos = Videos();
    ASSERT_EQ(videos.size(), 1u) << "videos in " << Oru::imgDir;
    EXPECT_EQ(ProbeVideo(videos[0].string(), "stream=width,height"),
              std::to_string(kCapW) + "," + std::to_string(kCapH));
    // A frame per record, but for records of the two heads on one tick of the video's clock; the video lasts
    // as long as the recording.
    const std::vector<std::string> pts = ProbeVideoLines(videos[0].string(), "packet=pts_time");
    EXPECT_LE(pts.size(), size_t(n));
    EXPECT_GT(pts.size(), size_t(n / 2));
    double first = w.reader->GetAt(0)->m_tgtRec.m_tm, last = first;
    for (unsigned i = 0; i < w.reader->GetSize(); ++i) {
        first = std::min(first, w.reader->GetAt(i)->m_tgtRec.m_tm);
        last = std::max(last, w.reader->GetAt(i)->m_tgtRec.m_tm);
    }
    ASSERT_FALSE(pts.empty());
    EXPECT_NEAR(std::stod(pts.back()) - std::stod(pts.front()), last - first, 0.05 * (last - first) + 0.2);

    {
        SCOPED_TRACE("after the replay reached its end");
        ASSERT_NO_FATAL_FAILURE(ClicksTakeEffect(loop, w, 100));
    }
    progtest::Close(app, loop);
}

} // namespace
