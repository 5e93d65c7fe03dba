// Captures of the replay tool under Xvfb: stills rendered off-screen at a capture size larger than the
// screen, written in each format and read back by ffprobe; the caption's place by pixel probes; capture
// sizes; numbered names; no task; videos of a replay, begun at its start, part-way or while it plays.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/base/SharedBitmaps.h"
#include "app/record/LogStream.h"
#include "app/record/ToFileRdr.h"
#include "app/record/tests/VideoProbe.h"
#include "core/base/Oru.h"
#include "core/base/OruMsg.h"
#include "core/controls/ECheck.h"
#include "core/video/VideoRecorder.h"
#include "data/TgtImg.h"
#include "platform/gui/App.h"
#include "platform/gui/Image.h"
#include "platform/sys/Clock.h"
#include "task/framework/Task.h"
#include "task/view/TskWnd.h"

namespace {

class ViewTask : public CTask {
public:
    ViewTask()
    {
        COruWnd::m_name = "Capture Task";
        TaskID = 5;
        NPings = 1;
    }
    void Digitise(CTgtImg*) override {}
    void CalcTgts(CTgtRec*) override {}
};

// The recordings' first image time, seconds since 1980.
constexpr double kRecordStart = 1.4e9;

// "WxH" of the first video stream of a file as ffprobe reads it, or empty.
std::string Probe(const std::string& path)
{
    return ProbeVideo(path, "stream=width,height", "csv=s=x:p=0");
}

// One image of a recording: its offset (seconds) from a fixed start, the task slot of its head and the value of
// every pixel.
struct Shot {
    double offset;
    int slot;
    uint8_t pixel = 0;
};

// A recording for the capture task: the images in the order given, each over the whole fan.
std::string RecordShots(const std::string& file, const std::vector<Shot>& shots)
{
    CLogStream s;
    EXPECT_TRUE(s.Open(file, "Main Data"));
    CTgtImg img;
    constexpr int kBeams = 8;
    std::vector<double> bearings(kBeams);
    for (int b = 0; b < kBeams; ++b)
        bearings[size_t(b)] = (60.0 - 120.0 * b / (kBeams - 1)) * ML::d2r;
    img.Ping()->SetBearingTable(bearings.data(), kBeams);
    img.Alloc(16, kBeams);
    img.m_nEndRng = 16;
    img.m_nEndBrg = 8;
    img.m_tgtRec.m_taskId = 5;
    for (const Shot& shot : shots) {
        img.m_tgtRec.m_slot = shot.slot;
        std::fill_n(img.m_pData, img.m_nDataSize, shot.pixel);
        img.m_tgtRec.m_tm = kRecordStart + shot.offset;
        s.AddTgtImg(&img);
    }
    s.Close();
    return s.Path();
}

// A recording for the capture task: one image of its one head at each offset.
std::string Record(const std::string& file, const std::vector<double>& offsets)
{
    std::vector<Shot> shots;
    for (double o : offsets)
        shots.push_back({o, 1});
    return RecordShots(file, shots);
}

// A recording of n images 0.2 s apart for the capture task.
std::string RecordFor(const std::string& file, int n)
{
    std::vector<double> offsets;
    for (int i = 0; i < n; ++i)
        offsets.push_back(0.2 * i);
    return Record(file, offsets);
}

// Loads the file into the tool and takes its records, waiting for the loader to end.
void LoadAll(CToFileRdr& rdr, const std::string& file, size_t records)
{
    rdr.LoadFiles({file});
    for (int i = 0; i < 500 && (rdr.GetSize() < records || rdr.m_ldr.m_loading.Get()); ++i) {
        rdr.FlushPreBuffer();
        Sys::SleepMs(10);
    }
}

// The file with that extension in the images folder, or "".
std::string ImageFile(const std::string& extension)
{
    for (const auto& e : std::filesystem::directory_iterator(Oru::imgDir))
        if (e.path().extension() == extension)
            return e.path().string();
    return {};
}

} // namespace

TEST(CaptureGL, StillsLargerThanTheScreenAreWrittenInEachFormatAtTheCaptureSize)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    ASSERT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    ASSERT_LT(GetSystemMetrics(SM_CXSCREEN), 2560) << "the capture must be larger than the screen";
    rdr.SetCaptureResolution(2560, 1440);
    TestGL::ReportTap tap;
    for (const char* ext : {"jpg", "png", "bmp", "gif"}) {
        const std::string path = images.root + "/still." + ext;
        rdr.OnCaptureToFile(path);
        EXPECT_EQ(Probe(path), "2560x1440") << ext;
    }
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 121), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 120), 0);
    // An extension no encoder serves: the alarm names the file and nothing is written.
    const std::string odd = images.root + "/still.xyz";
    rdr.OnCaptureToFile(odd);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 120), 1);
    EXPECT_FALSE(std::filesystem::exists(odd));
}

// The alarm the sonar views flag over the picture ("Proximity Alert") is on the still too, for as long as the
// task holds it.
TEST(CaptureGL, TheViewsAlarmIsOnTheStillWhileTheTaskHoldsIt)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    rdr.SetCaptureResolution(640, 480);
    const auto redPixels = [&](const std::string& name) {
        const std::string path = images.root + "/" + name;
        rdr.OnCaptureToFile(path);
        CImage img;
        EXPECT_TRUE(img.Load(path)) << path;
        size_t n = 0;
        for (int y = 0; y < img.GetHeight(); ++y)
            for (int x = 0; x < img.GetWidth(); ++x) {
                const COLORREF c = img.GetPixel(x, y);
                n += GetRValue(c) > 200 && GetGValue(c) < 40 && GetBValue(c) < 40;
            }
        return n;
    };
    EXPECT_EQ(redPixels("quiet.png"), 0u);
    task.m_sAlarmText = "Proximity Alert";
    EXPECT_GT(redPixels("alarm.png"), 1000u) << "the still lacks the alarm the views show";
    task.m_sAlarmText.clear();
    EXPECT_EQ(redPixels("over.png"), 0u);
}

TEST(CaptureGL, CaptureSizesAreEvenAndFallBackToTheScreen)
{
    SKIP_WITHOUT_GL();
    CToFileRdr rdr;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(rdr.m_capW, sw) << "the screen size at first";
    EXPECT_EQ(rdr.m_capH, sh);
    struct SizeCase {
        int w, h, wantW, wantH;
    };
    for (const SizeCase& c : {SizeCase{1279, 721, 1278, 720}, SizeCase{0, 0, sw, sh}, SizeCase{-3, 5, sw, 4}}) {
        rdr.SetCaptureResolution(c.w, c.h);
        EXPECT_EQ(rdr.m_capW, c.wantW) << c.w;
        EXPECT_EQ(rdr.m_capH, c.wantH) << c.h;
    }
    // The video format is compared exactly: only "avi" makes an AVI recorder, and the same format
    // keeps the recorder there is.
    rdr.SetVideoFormat("AVI");
    ASSERT_TRUE(rdr.m_recorder);
    EXPECT_EQ(rdr.m_recorder->GetFormat(), "wmv");
    const IVideoRecorder* kept = rdr.m_recorder.get();
    rdr.SetVideoFormat("wmv");
    EXPECT_EQ(rdr.m_recorder.get(), kept);
    rdr.SetVideoFormat("avi");
    EXPECT_EQ(rdr.m_recorder->GetFormat(), "avi");
}

TEST(CaptureGL, WithoutATaskTheCaptureFailsAndSaysWhy)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    CToFileRdr rdr;
    TestGL::ReportTap tap;
    const std::string path = images.root + "/none.png";
    rdr.OnCaptureToFile(path);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 0), 1);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 121), 1);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(CaptureGL, TwoStillsInOneSecondAreNumbered)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    rdr.SetCaptureResolution(320, 240);
    rdr.m_capFormat = "png";
    // Retried when the clock's second turns between the two.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::filesystem::remove_all(Oru::imgDir);
        rdr.OnCapture();
        rdr.OnCapture();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Oru::imgDir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 2u);
        const std::string plain = names[1]; // "(" sorts before "."
        const std::string stem = plain.substr(0, plain.size() - 4);
        if (names[0] != stem + "(1).png")
            continue;
        EXPECT_EQ(plain.rfind("Lumaro_", 0), 0u);
        EXPECT_EQ(Probe(Oru::imgDir + names[0]), "320x240");
        return;
    }
    FAIL() << "the second still of a second was not numbered";
}

TEST(CaptureGL, AVideoOfAReplayHasItsFramesAtTheRecordedTimes)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    // Records 0.2 s apart with a 3 s gap and a repeated time.
    const std::vector<double> offsets = {0.0, 0.2, 0.4, 3.4, 3.6, 3.6, 3.8};
    const std::string file = Record(images.root + "/video.ecd", offsets);
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    rdr.SetCaptureResolution(320, 240);
    LoadAll(rdr, file, offsets.size());
    ASSERT_EQ(rdr.GetSize(), offsets.size());
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    rdr.m_playInf.m_dataPos = static_cast<int>(offsets.size()); // started at the end of the file
    rdr.SetVideoFormat("avi");
    rdr.m_video = 1;
    rdr.OnAvi();
    EXPECT_EQ(rdr.State(), kPlayerVideo);
    for (int i = 0; i < 100 && rdr.m_video; ++i)
        rdr.OnTrigger(0.0, 0.0);
    EXPECT_EQ(rdr.m_video, 0) << "the end of the last file ends the video";
    EXPECT_EQ(rdr.State(), kPlayerStopped);
    const std::string avi = ImageFile(".avi");
    ASSERT_FALSE(avi.empty());
    EXPECT_EQ(Probe(avi), "320x240");
    // A frame per record from the first, each placed the recorded spacing after the one before, the pause
    // of 3 s too; the record at the same time as the one before has no frame of its own. The container
    // counts in 10 ms steps.
    const std::vector<std::string> pts = ProbeVideoLines(avi, "packet=pts_time");
    ASSERT_EQ(pts.size(), offsets.size() - 1);
    const std::vector<long> want = {200, 200, 3000, 200, 200};
    for (size_t i = 1; i < pts.size(); ++i) {
        const long step = std::lround((std::stod(pts[i]) - std::stod(pts[i - 1])) * 1000.0);
        EXPECT_NEAR(step, want[i - 1], 10) << "frame " << i;
    }
}

// A size and a format the settings tell while a video is written (a page made again says what it shows) leave
// that video as it was opened; the next capture takes them.
TEST(CaptureGL, ASizeAndFormatToldDuringAVideoWaitForItsEnd)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    const std::vector<double> offsets = {0.0, 0.2, 0.4, 0.6, 0.8};
    const std::string file = Record(images.root + "/told.ecd", offsets);
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    rdr.SetCaptureResolution(320, 240);
    LoadAll(rdr, file, offsets.size());
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    rdr.m_playInf.m_dataPos = static_cast<int>(offsets.size());
    rdr.SetVideoFormat("avi");
    rdr.m_video = 1;
    rdr.OnAvi();
    rdr.OnTrigger(0.0, 0.0);
    CRect told(0, 0, 640, 480);
    std::string wmv = "wmv";
    COruWnd::InfoMsg(ORUMSG_CAPTURE_SIZE, &told);
    COruWnd::InfoMsg(ORUMSG_VIDEO_FORMAT, &wmv);
    for (int i = 0; i < 100 && rdr.m_video; ++i)
        rdr.OnTrigger(0.0, 0.0);
    ASSERT_EQ(rdr.m_video, 0);
    const std::string avi = ImageFile(".avi");
    ASSERT_FALSE(avi.empty());
    EXPECT_EQ(Probe(avi), "320x240");
    EXPECT_EQ(ProbeVideoLines(avi, "packet=pts_time").size(), offsets.size()) << "a frame per record";
    EXPECT_EQ(rdr.m_capW, 640);
    EXPECT_EQ(rdr.m_capH, 480);
    EXPECT_EQ(rdr.m_recorder->GetFormat(), "wmv");
}

// 26 s of two heads at 15 records a second, each pair a few milliseconds apart as heads deliver them: the
// video lasts as long as the recording, in both formats.
TEST(CaptureGL, AVideoOfTwoHeadsLastsAsLongAsTheRecording)
{
    SKIP_WITHOUT_GL();
    std::vector<double> offsets;
    for (int i = 0; i < 26 * 15; ++i)
        offsets.push_back((i / 2) * (2.0 / 15.0) + (i % 2) * 0.004);
    const double recorded = offsets.back() - offsets.front();
    for (const char* format : {"avi", "wmv"}) {
        SCOPED_TRACE(format);
        TestGL::TempImages images;
        ViewTask task;
        const std::string file = Record(images.root + "/heads.ecd", offsets);
        CToFileRdr rdr;
        rdr.SetOption("Task", "Capture Task");
        rdr.SetCaptureResolution(160, 120);
        LoadAll(rdr, file, offsets.size());
        ASSERT_EQ(rdr.GetSize(), offsets.size());
        rdr.m_playInf.m_play = 0;
        rdr.OnPlay();
        rdr.SetVideoFormat(format);
        rdr.m_video = 1;
        rdr.OnAvi();
        for (int i = 0; i < 2000 && rdr.m_video; ++i)
            rdr.OnTrigger(0.0, 0.0);
        ASSERT_EQ(rdr.m_video, 0);
        const std::string video = ImageFile(std::string(".") + format);
        ASSERT_FALSE(video.empty());
        const std::vector<std::string> pts = ProbeVideoLines(video, "packet=pts_time");
        ASSERT_GT(pts.size(), 100u);
        const double lasted = std::stod(pts.back()) - std::stod(pts.front());
        EXPECT_NEAR(lasted, recorded, 0.05 * recorded);
        const std::string duration = ProbeVideo(video, "format=duration");
        ASSERT_FALSE(duration.empty());
        EXPECT_NEAR(std::stod(duration), recorded, 0.05 * recorded);
    }
}

namespace {

// Light grey pixels of a capture inside a rectangle.
int GreyPixels(const CImage& img, const CRect& r)
{
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(img.GetHeight(), int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(img.GetWidth(), int(r.right)); ++x) {
            const COLORREF c = img.GetPixel(x, y);
            const int red = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            n += red > 120 && std::abs(red - g) < 12 && std::abs(red - b) < 12;
        }
    return n;
}

} // namespace

// The operator's way: a replay played out, then the bar's Record Video ticked, with no format ever
// broadcast. The tool records the replay in the default format, one frame per record. Where the video
// file cannot be made, the tick clears, the replay keeps its pace and stills are still taken.
TEST(CaptureGL, RecordVideoOnTheBarRecordsTheReplayOrClearsItsTick)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    constexpr int kRecords = 6;
    const std::string file = RecordFor(images.root + "/bar.ecd", kRecords);
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "images folder writable" : "images folder under a file");
        // A task keeps the screen controls of the capture view made on it: one task per tool.
        ViewTask task;
        CToFileRdr rdr;
        rdr.SetOption("Task", "Capture Task");
        rdr.SetCaptureResolution(320, 240);
        COruWnd host;
        rdr.AddPlayerCtrls(&host);
        CECheck* video = nullptr;
        for (CECtrl* c : host.ctrls)
            if (c->m_tip == "Record Video")
                video = dynamic_cast<CECheck*>(c);
        ASSERT_NE(video, nullptr);
        LoadAll(rdr, file, kRecords);
        ASSERT_EQ(rdr.GetSize(), unsigned(kRecords));
        for (int i = 0; i < 1000 && rdr.m_playInf.m_play; ++i)
            rdr.OnTrigger(0.0, 0.05);
        ASSERT_EQ(rdr.State(), kPlayerStopped);
        if (!writable) {
            const std::string blocker = images.root + "/blocker";
            std::FILE* f = std::fopen(blocker.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            Oru::imgDir = blocker + "/Images/";
        }
        video->Toggle();
        if (writable) {
            EXPECT_EQ(rdr.State(), kPlayerVideo);
            for (int i = 0; i < 100 && rdr.m_video; ++i)
                rdr.OnTrigger(0.0, 0.0);
            EXPECT_EQ(rdr.m_video, 0);
            const std::string wmv = ImageFile(".wmv");
            ASSERT_FALSE(wmv.empty());
            EXPECT_EQ(Probe(wmv), "320x240");
            EXPECT_EQ(ProbeVideoLines(wmv, "packet=pts_time").size(), size_t(kRecords));
            continue;
        }
        EXPECT_EQ(rdr.m_video, 0) << "the tick clears";
        EXPECT_FALSE(video->IsChecked());
        EXPECT_EQ(rdr.State(), kPlayerStopped);
        // Play again from the start: a trigger of 50 ms stays on a record 200 ms long.
        rdr.m_playInf.m_play = 1;
        rdr.OnPlay();
        ASSERT_EQ(rdr.Rec(), 1);
        rdr.OnTrigger(0.0, 0.05);
        EXPECT_EQ(rdr.Rec(), 1) << "the replay steps by time, not one record per trigger";
        const std::string still = images.root + "/still.png";
        rdr.OnCaptureToFile(still);
        EXPECT_TRUE(std::filesystem::exists(still));
    }
}

namespace {

// Light grey caption pixels in the middle third of a strip of rows.
int CaptionPixels(const CImage& img, int top, int bottom)
{
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = img.GetWidth() / 3; x < 2 * img.GetWidth() / 3; ++x) {
            const COLORREF c = img.GetPixel(x, y);
            const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
            n += r > 120 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
        }
    return n;
}

// The view the operator looks at, whose orientation the capture takes over, and the replay tool that
// captures through it.
struct ShownView {
    CTskWnd shown;
    CToFileRdr rdr;
    ShownView()
    {
        shown.COruWnd::m_name = "Shown View";
        shown.ParseOptions("Task=Capture Task");
        shown.SetupCtrls();
        shown.CreateEx(0, Oru::wndClass.c_str(), "Shown", WS_OVERLAPPED, CRect(0, 0, 400, 300), nullptr, 0);
        rdr.SetOption("Task", "Capture Task");
        rdr.SetOption("AdvTabTskWnd", "Shown View");
    }
};

// A video of the replay from the record on show to its end, made as the operator makes it, with what the view on
// screen showed of the second head (seen) at each image time, in milliseconds from the recording's start.
struct VideoSeen {
    std::vector<std::string> frames;
    // Each frame's time, seconds from the recording's start, the first frame's as begun says once the video
    // is under way.
    std::vector<double> times;
    std::map<long, bool> shown;
};

void MakeVideo(ShownView& view, const std::string& root, const std::function<double()>& begun,
               const std::function<bool()>& seen, VideoSeen& out)
{
    CToFileRdr& rdr = view.rdr;
    rdr.SetVideoFormat("avi");
    const auto look = [&] { out.shown[std::lround((view.shown.m_lastImgTime - kRecordStart) * 1000.0)] = seen(); };
    rdr.m_video = 1;
    rdr.OnAvi();
    ASSERT_EQ(rdr.State(), kPlayerVideo);
    const double first = begun();
    look();
    for (int i = 0; i < 1000 && rdr.m_video; ++i) {
        rdr.OnTrigger(0.0, 0.0);
        look();
    }
    ASSERT_EQ(rdr.m_video, 0) << "the video did not end";
    const std::string avi = ImageFile(".avi");
    ASSERT_FALSE(avi.empty());
    const std::vector<std::string> pts = ProbeVideoLines(avi, "frame=pts_time");
    out.frames = ExtractFrames(avi, root + "/frames");
    ASSERT_EQ(pts.size(), out.frames.size());
    for (const std::string& at : pts)
        out.times.push_back(first + std::stod(at) - std::stod(pts[0]));
}

} // namespace

TEST(CaptureGL, TheCaptionSitsAtTheTopOfAnUprightFanAndAtTheBottomOfOneTurnedUpsideDown)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    ShownView view;
    CTskWnd& shown = view.shown;
    CToFileRdr& rdr = view.rdr;
    ASSERT_EQ(rdr.m_advWnd, &shown);
    rdr.SetCaptureResolution(800, 600);
    for (int upsideDown : {0, 1}) {
        shown.RotateDisplay = upsideDown;
        const std::string path = images.root + "/layout" + std::to_string(upsideDown) + ".png";
        rdr.OnCaptureToFile(path);
        CImage img;
        ASSERT_TRUE(img.Load(path)) << upsideDown;
        const int top = CaptionPixels(img, 4, 24), bottom = CaptionPixels(img, 600 - 24, 600 - 4);
        if (upsideDown) {
            EXPECT_GT(bottom, 20);
            EXPECT_EQ(top, 0);
        } else {
            EXPECT_GT(top, 20);
            EXPECT_EQ(bottom, 0);
        }
    }
}

namespace {

// Share of sampled points where the capture shows the bitmap (scaled by 1/scale) at (x0, y0).
double Matches(const CImage& img, CDC& bmp, CSize size, int x0, int y0, int scale)
{
    int hits = 0, n = 0;
    for (int y = 2; y < size.cy / scale - 2; y += 3)
        for (int x = 2; x < size.cx / scale - 2; x += 3) {
            const COLORREF a = img.GetPixel(x0 + x, y0 + y), b = bmp.GetPixel(x * scale, y * scale);
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near && std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) <= (scale > 1 ? 60 : 2);
            hits += near;
            ++n;
        }
    return n ? double(hits) / n : 0.0;
}

} // namespace

TEST(CaptureGL, TitleAndLogoFollowTheLayoutAndTheLogoIsHalvedOnNarrowCaptures)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    CSharedBitmaps::LoadFramework(0);
    ASSERT_NE(CSharedBitmaps::s_tilAvi.GetCurrentBitmap(), nullptr);
    ASSERT_NE(CSharedBitmaps::s_logoAvi.GetCurrentBitmap(), nullptr);
    const CSize title = CSharedBitmaps::s_tilAvi.GetCurrentBitmap()->GetSize();
    const CSize logo = CSharedBitmaps::s_logoAvi.GetCurrentBitmap()->GetSize();
    ViewTask task;
    ShownView view;
    CTskWnd& shown = view.shown;
    CToFileRdr& rdr = view.rdr;
    struct LayoutCase {
        int upsideDown, w, h;
    };
    for (const LayoutCase& c : {LayoutCase{0, 800, 600}, LayoutCase{0, 1280, 720}, LayoutCase{1, 800, 600}}) {
        shown.RotateDisplay = c.upsideDown;
        rdr.SetCaptureResolution(c.w, c.h);
        const std::string path = images.root + "/logo.png";
        rdr.OnCaptureToFile(path);
        CImage img;
        ASSERT_TRUE(img.Load(path));
        if (c.upsideDown) {
            EXPECT_GT(Matches(img, CSharedBitmaps::s_tilAvi, title, 0, 0, 1), 0.95);
            EXPECT_GT(Matches(img, CSharedBitmaps::s_logoAvi, logo, c.w - logo.cx, 0, 1), 0.95);
        } else {
            EXPECT_GT(Matches(img, CSharedBitmaps::s_tilAvi, title, 10, c.h - title.cy - 10, 1), 0.95) << c.w;
            EXPECT_LT(Matches(img, CSharedBitmaps::s_tilAvi, title, 0, 0, 1), 0.5)
                << "not where the other layout has it";
            const int scale = c.w < 1024 ? 2 : 1;
            const int lw = logo.cx / scale, lh = logo.cy / scale;
            EXPECT_GT(Matches(img, CSharedBitmaps::s_logoAvi, logo, c.w - lw - 4, c.h - lh - 20, scale), 0.8) << c.w;
        }
    }
}

// A still of a view whose distance marker is set carries the marker read-out beside the logo; with the
// markers off that place holds no text.
TEST(CaptureGL, AStillOfAViewWithItsMarkerSetShowsTheMarkerReadout)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    CSharedBitmaps::LoadFramework(0);
    ASSERT_NE(CSharedBitmaps::s_logoAvi.GetCurrentBitmap(), nullptr);
    const CSize logo = CSharedBitmaps::s_logoAvi.GetCurrentBitmap()->GetSize();
    ViewTask task;
    ShownView view;
    CToFileRdr& rdr = view.rdr;
    constexpr int W = 800, H = 600;
    rdr.SetCaptureResolution(W, H);
    const int a = int(logo.cx / 1.3);
    const CRect readout(W - a - 5, 32, W - 10, 90);
    int grey[2] = {};
    for (int on : {0, 1}) {
        task.m_distMkrs = on;
        task.m_mkr1 = CV3(3.5, 12.25, 0.0);
        task.m_mkr2 = CV3(1.0, 2.0, 0.0);
        task.m_mkrDiff = task.m_mkr1 - task.m_mkr2;
        const std::string path = images.root + "/marker" + std::to_string(on) + ".png";
        rdr.OnCaptureToFile(path);
        CImage img;
        ASSERT_TRUE(img.Load(path)) << on;
        grey[on] = GreyPixels(img, readout);
    }
    EXPECT_GT(grey[1], grey[0] + 100) << "markers off " << grey[0] << ", on " << grey[1];
}

namespace {

// Pixels of the "No Data" banner's red, over any background.
int BannerPixels(const CImage& img)
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const COLORREF c = img.GetPixel(x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            n += r > 90 && r > 2 * g + 40 && r > 2 * b + 40;
        }
    return n;
}

// A recording of two heads, the second away for six seconds of the first's images: its last image before it
// went, and its first once back (seconds from the start).
constexpr double kWentAfter = 1.1, kBackAt = 7.1;
std::vector<Shot> AwayShots()
{
    constexpr double kStep = 0.2, kEnd = 10.0;
    std::vector<Shot> shots;
    for (int i = 0; i * kStep <= kEnd + 1e-9; ++i) {
        const double t = i * kStep;
        shots.push_back({t, 1});
        const double second = t + kStep / 2;
        if (second <= kWentAfter + 1e-9 || second >= kBackAt - 1e-9)
            shots.push_back({second, 2});
    }
    return shots;
}

} // namespace

// Two heads, the second away for six seconds of the first's images: a video of the replay, read back frame by
// frame, says "No Data" on the second head's fan in the frames of the time the shown view says so, and only then.
TEST(CaptureGL, AVideoShowsNoDataForAHeadWhileTheRecordingHadLostIt)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    task.NPings = 2;
    const std::vector<Shot> shots = AwayShots();
    const std::string file = RecordShots(images.root + "/away.ecd", shots);
    ShownView view;
    CToFileRdr& rdr = view.rdr;
    rdr.SetCaptureResolution(320, 240);
    LoadAll(rdr, file, shots.size());
    ASSERT_EQ(rdr.GetSize(), shots.size());
    rdr.m_playInf.m_play = 0;
    rdr.OnPlay();
    // What the view on screen shows of the second head at each image time, from the video's first image on.
    VideoSeen video;
    ASSERT_NO_FATAL_FAILURE(MakeVideo(
        view, images.root, [] { return 0.0; }, [&] { return view.shown.m_stale[1]; }, video));
    const std::vector<std::string>& frames = video.frames;
    const std::map<long, bool>& shownLost = video.shown;
    ASSERT_EQ(frames.size(), shots.size()) << "a frame per image";
    int away = 0, here = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double t = video.times[i];
        SCOPED_TRACE(testing::Message() << "frame " << i << " at " << t << " s");
        // Clear of the edges, where the container's 10 ms steps could put a frame on either side.
        const double lag = t - kWentAfter;
        if (std::fabs(lag - CTskWnd::kReplayLostAfter) < 0.15 || std::fabs(t - kBackAt) < 0.15)
            continue;
        const bool lost = t > kWentAfter + CTskWnd::kReplayLostAfter && t < kBackAt;
        const auto screen = shownLost.find(std::lround(t * 1000.0));
        ASSERT_NE(screen, shownLost.end()) << "the view never showed this time";
        EXPECT_EQ(screen->second, lost) << "the view on screen";
        CImage img;
        ASSERT_TRUE(img.Load(frames[i]));
        const int red = BannerPixels(img);
        if (lost) {
            ++away;
            EXPECT_GT(red, 200) << "head 2's fan does not say \"No Data\"";
        } else {
            ++here;
            EXPECT_LT(red, 20) << "\"No Data\" while head 2 was there";
        }
    }
    EXPECT_GT(away, 10);
    EXPECT_GT(here, 10);
}

// A replay moved by the frame slider into the second head's absence, on a file just loaded or on one played to
// its end (whose fans hold its last pictures): the view on screen says "No Data" on that head's fan at once, as
// a replay from the start does there, and a video begun there says it in every frame until the head is back.
TEST(CaptureGL, AReplayStartedPartWayInAHeadsAbsenceSaysNoDataOnScreenAndInTheVideo)
{
    SKIP_WITHOUT_GL();
    const std::vector<Shot> shots = AwayShots();
    // The first head's image at 5 s, inside the second's absence.
    const auto into = std::find_if(shots.begin(), shots.end(), [](const Shot& s) { return s.offset > 5.0 - 1e-9; });
    ASSERT_NE(into, shots.end());
    const int intoRec = int(into - shots.begin()) + 1;
    for (const bool playedOut : {false, true}) {
        SCOPED_TRACE(playedOut ? "played to its end first" : "just loaded");
        TestGL::TempImages images;
        ViewTask task;
        task.NPings = 2;
        const std::string file = RecordShots(images.root + "/away.ecd", shots);
        ShownView view;
        CToFileRdr& rdr = view.rdr;
        rdr.SetCaptureResolution(320, 240);
        LoadAll(rdr, file, shots.size());
        ASSERT_EQ(rdr.GetSize(), shots.size());
        if (playedOut) {
            for (int i = 0; i < 5000 && rdr.m_playInf.m_play; ++i)
                rdr.OnTrigger(0.0, 0.05);
            ASSERT_EQ(rdr.Rec(), int(shots.size()));
        } else {
            rdr.m_playInf.m_play = 0;
            rdr.OnPlay();
        }
        ASSERT_EQ(rdr.State(), kPlayerStopped);
        rdr.m_playInf.m_dataPos = intoRec;
        rdr.OnRecordChange();
        EXPECT_TRUE(view.shown.m_stale[1]) << "the view on screen shows no \"No Data\" for the head away";
        EXPECT_FALSE(view.shown.m_stale[0]);

        // The video's first frame is of the record on show once it is under way.
        const auto onShow = [&] { return rdr.GetAt(unsigned(rdr.Rec() - 1))->m_tgtRec.m_tm - kRecordStart; };
        VideoSeen video;
        ASSERT_NO_FATAL_FAILURE(MakeVideo(
            view, images.root, onShow, [&] { return view.shown.m_stale[1]; }, video));
        const std::vector<std::string>& frames = video.frames;
        const std::map<long, bool>& shownLost = video.shown;
        ASSERT_EQ(frames.size(), shots.size() - size_t(intoRec)) << "a frame per image after the one on show";
        int away = 0, here = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const double t = video.times[i];
            SCOPED_TRACE(testing::Message() << "frame " << i << " at " << t << " s");
            // Clear of the head's return, where the container's 10 ms steps could put a frame on either side.
            if (std::fabs(t - kBackAt) < 0.15)
                continue;
            const bool lost = t < kBackAt;
            const auto screen = shownLost.find(std::lround(t * 1000.0));
            ASSERT_NE(screen, shownLost.end()) << "the view never showed this time";
            EXPECT_EQ(screen->second, lost) << "the view on screen";
            CImage img;
            ASSERT_TRUE(img.Load(frames[i]));
            const int red = BannerPixels(img);
            if (lost) {
                ++away;
                EXPECT_GT(red, 200) << "head 2's fan does not say \"No Data\"";
            } else {
                ++here;
                EXPECT_LT(red, 20) << "\"No Data\" while head 2 was there";
            }
        }
        EXPECT_GT(away, 5);
        EXPECT_GT(here, 10);
    }
}

namespace {

// A recording of two heads, the second starting late: the first head's images 0.2 s apart for six seconds,
// dark, and from kLateAt on the second's between them, bright.
constexpr double kLateAt = 3.1;
constexpr uint8_t kBright = 200;
std::vector<Shot> LateShots()
{
    std::vector<Shot> shots;
    for (int i = 0; i <= 30; ++i) {
        const double t = i * 0.2;
        shots.push_back({t, 1});
        if (t + 0.1 >= kLateAt - 1e-9)
            shots.push_back({t + 0.1, 2, kBright});
    }
    return shots;
}

// Green pixels of a capture, where the task's table below draws the bright images.
int GreenPixels(const CImage& img)
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const COLORREF c = img.GetPixel(x, y);
            n += GetGValue(c) > 80 && GetRValue(c) < 40 && GetBValue(c) < 40;
        }
    return n;
}

} // namespace

// A recording whose second head starts late, played to its end (the fans holding its last pictures), then moved
// back before that head's first image by the frame slider or a step back: the head's fan shows no picture there
// (nor "No Data"), as in a replay from the start, on screen and in a video begun there until its first image.
TEST(CaptureGL, AReplayMovedBackBeforeAHeadsFirstImageShowsNoPictureOfItAsAReplayFromTheStart)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    ViewTask task;
    task.NPings = 2;
    for (unsigned i = 0; i < task.m_colTbl.entries.size(); ++i)
        task.m_colTbl.SetElement(i, i == 0 ? 0x000000 : 0x00C000);
    const std::vector<Shot> shots = LateShots();
    const auto recAt = [&](double offset) {
        return int(std::find_if(shots.begin(), shots.end(), [&](const Shot& s) { return s.offset > offset - 1e-9; }) -
                   shots.begin()) +
               1;
    };
    const int back = recAt(1.0), first = recAt(kLateAt);
    ASSERT_EQ(shots[size_t(first - 1)].slot, 2);
    const std::string file = RecordShots(images.root + "/late.ecd", shots);
    ShownView view;
    CToFileRdr& rdr = view.rdr;
    rdr.SetCaptureResolution(320, 240);
    LoadAll(rdr, file, shots.size());
    ASSERT_EQ(rdr.GetSize(), shots.size());
    // The second head's fan: whether the view shows a picture on it and "No Data", and the green of a still.
    struct Fan {
        bool picture, noData;
        int green;
    };
    int stills = 0;
    const auto fan = [&] {
        const std::string path = images.root + "/still" + std::to_string(stills++) + ".png";
        rdr.OnCaptureToFile(path);
        CImage img;
        EXPECT_TRUE(img.Load(path));
        return Fan{task.m_pings[1].m_pCurImg && !view.shown.m_stale[1], view.shown.m_stale[1], GreenPixels(img)};
    };
    // From the start: nothing of the second head until its first image.
    for (int i = 0; i < 5000 && rdr.Rec() < back; ++i)
        rdr.OnTrigger(0.0, 0.05);
    ASSERT_EQ(rdr.Rec(), back);
    const Fan fromStart = fan();
    EXPECT_FALSE(fromStart.picture);
    EXPECT_FALSE(fromStart.noData);
    EXPECT_EQ(fromStart.green, 0);
    for (int i = 0; i < 5000 && rdr.m_playInf.m_play; ++i)
        rdr.OnTrigger(0.0, 0.05);
    ASSERT_EQ(rdr.Rec(), int(shots.size()));
    const Fan atEnd = fan();
    ASSERT_TRUE(atEnd.picture);
    ASSERT_GT(atEnd.green, 1000);

    // A step back from the head's first image, and the frame slider from the end.
    rdr.m_playInf.m_dataPos = first;
    rdr.OnRecordChange();
    ASSERT_TRUE(fan().picture);
    rdr.OnRev();
    ASSERT_EQ(rdr.Rec(), first - 1);
    const Fan stepped = fan();
    EXPECT_FALSE(stepped.picture) << "a step back shows the head's first picture before it";
    EXPECT_FALSE(stepped.noData);
    EXPECT_EQ(stepped.green, 0);
    rdr.m_playInf.m_dataPos = int(shots.size());
    rdr.OnRecordChange();
    rdr.m_playInf.m_dataPos = back;
    rdr.OnRecordChange();
    const Fan moved = fan();
    EXPECT_FALSE(moved.picture) << "the frame slider shows the head's last picture before its first";
    EXPECT_FALSE(moved.noData);
    EXPECT_EQ(moved.green, 0);

    // A video begun there: no picture of the head in its frames until its first image, and from then on one.
    // Begun, the video shows the next image at once.
    VideoSeen video;
    ASSERT_NO_FATAL_FAILURE(MakeVideo(
        view, images.root, [&] { return shots[size_t(back)].offset; },
        [&] { return task.m_pings[1].m_pCurImg && !view.shown.m_stale[1]; }, video));
    const std::vector<std::string>& frames = video.frames;
    const std::map<long, bool>& shownPicture = video.shown;
    ASSERT_EQ(frames.size(), shots.size() - size_t(back)) << "a frame per image after the one on show";
    int without = 0, with = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double t = video.times[i];
        SCOPED_TRACE(testing::Message() << "frame " << i << " at " << t << " s");
        // Clear of the head's first image, where the container's 10 ms steps could put a frame on either side.
        if (std::fabs(t - kLateAt) < 0.15)
            continue;
        const bool pictured = t > kLateAt;
        const auto screen = shownPicture.find(std::lround(t * 1000.0));
        ASSERT_NE(screen, shownPicture.end()) << "the view never showed this time";
        EXPECT_EQ(screen->second, pictured) << "the view on screen";
        CImage img;
        ASSERT_TRUE(img.Load(frames[i]));
        if (pictured) {
            ++with;
            EXPECT_GT(GreenPixels(img), 1000) << "no picture of the head once it is there";
        } else {
            ++without;
            EXPECT_LT(GreenPixels(img), 20) << "a picture of the head before its first image";
        }
    }
    EXPECT_GT(without, 5);
    EXPECT_GT(with, 10);
}

// Record Video ticked on the bar while a replay plays makes the video from the record after the one on show to
// the end, a frame a record, and the tick clears at the end.
TEST(CaptureGL, RecordVideoTickedWhileAReplayPlaysMakesTheVideo)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    constexpr int kRecords = 30;
    const std::string file = RecordFor(images.root + "/playing.ecd", kRecords);
    ViewTask task;
    CToFileRdr rdr;
    rdr.SetOption("Task", "Capture Task");
    rdr.SetCaptureResolution(320, 240);
    COruWnd host;
    rdr.AddPlayerCtrls(&host);
    CECheck* video = nullptr;
    for (CECtrl* c : host.ctrls)
        if (c->m_tip == "Record Video")
            video = dynamic_cast<CECheck*>(c);
    ASSERT_NE(video, nullptr);
    LoadAll(rdr, file, kRecords);
    ASSERT_EQ(rdr.GetSize(), unsigned(kRecords));
    for (int i = 0; i < 1000 && rdr.Rec() < kRecords / 3; ++i)
        rdr.OnTrigger(0.0, 0.05);
    ASSERT_EQ(rdr.State(), kPlayerPlaying);
    const int from = rdr.Rec();
    ASSERT_LT(from, kRecords);
    ASSERT_TRUE(video->m_flags & ECF_ENABLED) << "Record Video takes no click while the replay plays";
    video->Toggle();
    ASSERT_EQ(rdr.State(), kPlayerVideo);
    for (int i = 0; i < 1000 && rdr.m_video; ++i)
        rdr.OnTrigger(0.0, 0.0);
    EXPECT_EQ(rdr.m_video, 0) << "the end of the file ends the video";
    EXPECT_FALSE(video->IsChecked());
    EXPECT_EQ(rdr.State(), kPlayerStopped);
    const std::string wmv = ImageFile(".wmv");
    ASSERT_FALSE(wmv.empty());
    EXPECT_EQ(Probe(wmv), "320x240");
    EXPECT_EQ(ProbeVideoLines(wmv, "packet=pts_time").size(), size_t(kRecords - from));
}
