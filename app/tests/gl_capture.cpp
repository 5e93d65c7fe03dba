// Captures of the replay tool under Xvfb: stills rendered off-screen at a capture size larger than the
// screen, written in each format and read back by ffprobe; capture sizes; numbered names; no task.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/ToFileRdr.h"
#include "core/base/Oru.h"
#include "platform/gui/App.h"
#include "task/Task.h"

namespace {

// A do-nothing task: both overrides are empty, so a still shows only what the drawing code makes
// by itself. Its name is the string the tests pass to SetOption("Task", ...), so the two must stay
// equal.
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

// "WxH" of the first video stream of a file as ffprobe reads it, or empty.
std::string Probe(const std::string& path)
{
    // The csv writer joins the fields with "x" and p=0 drops the section name, which gives
    // "2560x1440". Errors are discarded, so a missing or unreadable file yields an empty string.
    // The path stands in single quotes and so must not contain one.
    const std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
                            "-of csv=s=x:p=0 '" + path + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[128];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    // ffprobe ends its line with a newline, which would make the comparison with "2560x1440" fail.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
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
    for (const char* ext : {"jpg", "png", "bmp"}) {
        const std::string path = images.root + "/still." + ext;
        rdr.OnCaptureToFile(path);
        EXPECT_EQ(Probe(path), "2560x1440") << ext;
    }
    // Both counts must still be zero here, so that the single alarm 120 expected below can only
    // come from the unknown extension.
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 121), 0);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 120), 0);
    // An extension no encoder serves: the alarm names the file and nothing is written.
    const std::string odd = images.root + "/still.xyz";
    rdr.OnCaptureToFile(odd);
    EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, 120), 1);
    EXPECT_FALSE(std::filesystem::exists(odd));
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
    // Odd sizes round down (1279 to 1278), and a zero or negative side takes the screen's. Each
    // side is judged alone: -3 x 5 gives the screen width and a height of 4. One reader serves all
    // cases, so 0 x 0 also shows that the previous size is not kept.
    for (const SizeCase& c : {SizeCase{1279, 721, 1278, 720}, SizeCase{0, 0, sw, sh}, SizeCase{-3, 5, sw, 4}}) {
        rdr.SetCaptureResolution(c.w, c.h);
        EXPECT_EQ(rdr.m_capW, c.wantW) << c.w;
        EXPECT_EQ(rdr.m_capH, c.wantH) << c.h;
    }
}

TEST(CaptureGL, WithoutATaskTheCaptureFailsAndSaysWhy)
{
    SKIP_WITHOUT_GL();
    TestGL::TempImages images;
    CToFileRdr rdr;
    TestGL::ReportTap tap;
    const std::string path = images.root + "/none.png";
    // One failed capture raises two alarms, numbers 0 and 121, once each.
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
        // Stills left by an earlier attempt would break the count of two, so the whole folder goes
        // and the capture has to create it again.
        std::filesystem::remove_all(Oru::imgDir);
        rdr.OnCapture();
        rdr.OnCapture();
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Oru::imgDir))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, and the lines below rely on the positions.
        std::sort(names.begin(), names.end());
        ASSERT_EQ(names.size(), 2u);
        const std::string plain = names[1];  // "(" sorts before "."
        const std::string stem = plain.substr(0, plain.size() - 4);
        // If the second turned, the two stills have different stems and neither is numbered, so
        // the attempt proves nothing and is repeated. Within one second "X.png" is joined by
        // "X(1).png".
        if (names[0] != stem + "(1).png")
            continue;
        EXPECT_EQ(plain.rfind("Lumaro_", 0), 0u);
        // The name is appended directly, so imgDir has to end with a separator.
        EXPECT_EQ(Probe(Oru::imgDir + names[0]), "320x240");
        return;
    }
    FAIL() << "the second still of a second was not numbered";
}
