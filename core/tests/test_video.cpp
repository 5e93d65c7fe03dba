// The AVI and WMV recorders, with the files they write read back by ffprobe.
#include "core/tests/GuiFixture.h"
#include "core/video/EAvi.h"
#include "core/video/EWmv.h"
#include "platform/gui/Image.h"
#include "platform/sys/tests/Command.h"
#include "platform/sys/tests/TempDir.h"
#include "platform/video/FrameWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestGui::AlarmTap;

// "key=value" lines of ffprobe for the file's container and first video stream.
std::string Probe(const std::string& file)
{
    // The options print bare key=value lines without section headings, which lets the tests search
    // for plain text. The single quotes keep a path with spaces in one piece.
    return RunCommand("ffprobe -v error -select_streams v:0"
                      " -show_entries stream=codec_name,codec_tag_string,width,height"
                      " -show_entries format=format_name -of default=nw=1 '" +
                      file + "'")
        .out;
}

// Presentation times of the decoded frames, in seconds.
std::vector<double> FrameTimes(const std::string& file)
{
    // Reading the times of decoded frames, not of packets, also proves that each counted frame can
    // be decoded.
    std::istringstream in(
        RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '" + file + "'").out);
    std::vector<double> t;
    // Blank lines are skipped because atof would turn them into a frame at time 0.
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            t.push_back(std::atof(line.c_str()));
    return t;
}

// A frame whose content changes with n, so every frame is a real picture for the encoder.
std::unique_ptr<CImage> Frame(int w, int h, int n)
{
    auto img = std::make_unique<CImage>();
    img->Create(w, h, 32);
    // The masks keep each colour within 0 to 255. The frame number moves the red ramp by 7 pixels
    // and the blue level by 40, so neighbouring frames differ.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->SetPixel(x, y, RGB((x + n * 7) & 255, (y * 3) & 255, (n * 40) & 255));
    return img;
}

int Count(const AlarmTap& tap, uint32_t code)
{
    // Counts by code, since one tap can hold alarms of several kinds and from both recorders.
    int n = 0;
    for (const auto& r : tap.alarms)
        n += r.code == code;
    return n;
}

TEST(VideoAvi, TenFramesAtHundredMsPlayATenthOfASecondApart)
{
    // Declared before the recorder, so it is destroyed after it.
    TempDir dir;
    const std::string file = dir / "rec.avi";
    CEAvi avi;
    AlarmTap tap;
    ASSERT_EQ(avi.Open(file, 320, 240, 100), 1);
    EXPECT_EQ(avi.GetFilename(), file);
    EXPECT_EQ(avi.GetFormat(), "avi");
    for (int i = 0; i < 10; ++i)
        avi.AddDib(Frame(320, 240, i).get(), 100);
    // The file has to be closed before ffprobe reads it, because the container is completed at the
    // end.
    avi.Close();
    // The text after << is evaluated only if the check fails, so alarms[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(tap.alarms.empty()) << tap.alarms[0].text;

    const std::string info = Probe(file);
    EXPECT_NE(info.find("codec_name=mpeg4"), std::string::npos) << info;
    EXPECT_NE(info.find("codec_tag_string=XVID"), std::string::npos) << info;
    EXPECT_NE(info.find("width=320\nheight=240"), std::string::npos) << info;
    EXPECT_NE(info.find("format_name=avi"), std::string::npos) << info;
    const std::vector<double> t = FrameTimes(file);
    // The exact count matters as much as the spacing: a dropped or doubled frame would fail here.
    ASSERT_EQ(t.size(), 10u);
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_NEAR(t[i] - t[i - 1], 0.1, 1e-6) << ::testing::PrintToString(t);
}

TEST(VideoAvi, ShortTimesStillAdvanceOneTick)
{
    TempDir dir;
    const std::string file = dir / "short.avi";
    CEAvi avi;
    // With no size given, the first frame sets it.
    ASSERT_EQ(avi.Open(file, 0, 0, 0), 1);
    const unsigned times[] = {0, 5, 9, 10, 25};
    // A tick is 10 ms. Each time is cut down to whole ticks but counts as at least one: 0, 5, 9
    // and 10 ms advance by 1, and 25 ms by 2, from 4 to 6.
    const int64_t expectPos[] = {1, 2, 3, 4, 6};
    for (int i = 0; i < 5; ++i) {
        avi.AddDib(Frame(64, 48, i).get(), times[i]);
        EXPECT_EQ(avi.GetPos(), expectPos[i]) << "time " << times[i];
    }
    avi.Close();
    const std::vector<double> t = FrameTimes(file);
    ASSERT_EQ(t.size(), 5u);
    // A frame is stamped after its own time has been added, so the 25 ms given with the last frame
    // show as a gap of 0.02 s before it.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_NEAR(t[i] - t[i - 1], 0.01 * (expectPos[i] - expectPos[i - 1]), 1e-6) << ::testing::PrintToString(t);
}

TEST(VideoWmv, FramesLandAtTheRunningSumOfTheirTimes)
{
    TempDir dir;
    const std::string file = dir / "rec.wmv";
    CEWmv wmv;
    AlarmTap tap;
    ASSERT_EQ(wmv.Open(file, 320, 240, 100), 1);
    EXPECT_EQ(wmv.GetFormat(), "wmv");
    // The uneven times would expose a recorder that spaced its frames by the 100 ms given to Open.
    const unsigned times[] = {100, 40, 250, 100, 60, 100, 100, 33, 100, 100};
    for (int i = 0; i < 10; ++i)
        wmv.AddDib(Frame(320, 240, i).get(), times[i]);
    EXPECT_EQ(wmv.GetFrames(), 10);
    wmv.Close();
    EXPECT_TRUE(tap.alarms.empty()) << tap.alarms[0].text;

    const std::string info = Probe(file);
    EXPECT_NE(info.find("codec_name=wmv2"), std::string::npos) << info;
    EXPECT_NE(info.find("format_name=asf"), std::string::npos) << info;
    const std::vector<double> t = FrameTimes(file);
    ASSERT_EQ(t.size(), 10u);
    // ASF adds a fixed preroll to every time stamp; the spacing is what a player shows.
    unsigned sum = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        // The sum takes in the frame's own time before the check: frame 2 is due at 40 + 250 = 290
        // ms after frame 0. Taking off times[0] matches the subtraction of t[0], which removes the
        // preroll.
        sum += times[i];
        EXPECT_NEAR(t[i] - t[0], (sum - times[0]) / 1000.0, 1e-6) << "frame " << i;
    }
}

TEST(VideoWmv, OddSizesAreCroppedToEven)
{
    TempDir dir;
    const std::string file = dir / "odd.wmv";
    CEWmv wmv;
    AlarmTap tap;
    // The frames keep arriving at 321 x 241 and must raise no alarm; the odd column and row are
    // dropped on the way into the file.
    ASSERT_EQ(wmv.Open(file, 321, 241, 40), 1);
    for (int i = 0; i < 3; ++i)
        wmv.AddDib(Frame(321, 241, i).get(), 40);
    wmv.Close();
    EXPECT_TRUE(tap.alarms.empty());
    EXPECT_NE(Probe(file).find("width=320\nheight=240"), std::string::npos) << Probe(file);
}

TEST(VideoRecorders, UnwritablePathFailsAtOpenAndEveryFrameRaisesItsAlarm)
{
    const std::string file = "/nonexistent-dir/rec";
    {
        CEAvi avi;
        AlarmTap tap;
        EXPECT_EQ(avi.Open(file + ".avi", 320, 240, 100), 0);
        ASSERT_EQ(Count(tap, 8710), 1);
        // A match at position 0 checks the start of the text alone, because the reason after the
        // dash comes from outside the test.
        EXPECT_EQ(tap.alarms[0].text.rfind("Cannot open avi file " + file + ".avi - ", 0), 0u) << tap.alarms[0].text;
        for (int i = 0; i < 10; ++i)
            avi.AddDib(Frame(32, 32, i).get(), 100);
        // Each frame raises its own alarm; the recorder does not fall silent after the first.
        EXPECT_EQ(Count(tap, 8713), 10);
        EXPECT_EQ(tap.alarms.back().text, "Cannot add bitmap - avi not open");
        avi.Close();
    }
    {
        CEWmv wmv;
        // A fresh tap in its own block, so the AVI alarms above are not counted here.
        AlarmTap tap;
        // The failed Open is reported by its result, and the alarms counted below come from the
        // frames.
        EXPECT_EQ(wmv.Open(file + ".wmv", 320, 240, 100), 0);
        for (int i = 0; i < 10; ++i)
            wmv.AddDib(Frame(32, 32, i).get(), 100);
        EXPECT_EQ(Count(tap, 8720), 10);
        EXPECT_EQ(tap.alarms.back().text.rfind("WMV Record: Cannot add bitmap, AppendNewFrame failed - ", 0), 0u);
        // A refused frame does not count as recorded.
        EXPECT_EQ(wmv.GetFrames(), 0);
        wmv.Close();
    }
}

TEST(VideoRecorders, EmptyImagesAndChangedSizesAreRefused)
{
    TempDir dir;
    CImage empty;
    CEAvi avi;
    CEWmv wmv;
    // One tap listens to both recorders, so the counts below are sums over the two.
    AlarmTap tap;
    ASSERT_EQ(avi.Open(dir / "a.avi", 0, 0, 0), 1);
    ASSERT_EQ(wmv.Open(dir / "a.wmv", 0, 0, 40), 1);
    // An image without pixels and a null pointer are refused alike, and neither may fix the frame
    // size of the recording.
    avi.AddDib(&empty, 100);
    avi.AddDib(nullptr, 100);
    wmv.AddDib(&empty, 100);
    wmv.AddDib(nullptr, 100);
    EXPECT_EQ(Count(tap, 8714), 2);
    EXPECT_EQ(Count(tap, 8719), 2);

    // The first accepted frames set both recordings to 64 x 48.
    avi.AddDib(Frame(64, 48, 0).get(), 100);
    wmv.AddDib(Frame(64, 48, 0).get(), 100);
    // One recorder gets another width and the other another height. Both refusals carry the same
    // code, which makes two.
    avi.AddDib(Frame(80, 48, 1).get(), 100);
    wmv.AddDib(Frame(64, 50, 1).get(), 100);
    EXPECT_EQ(Count(tap, 8715), 2);
    // A refused frame does not end the recording: one of the right size is taken again, so each
    // file ends up with two.
    avi.AddDib(Frame(64, 48, 2).get(), 100);
    wmv.AddDib(Frame(64, 48, 2).get(), 100);
    EXPECT_EQ(wmv.GetFrames(), 2);
    avi.Close();
    wmv.Close();
    EXPECT_EQ(FrameTimes(dir / "a.avi").size(), 2u);
    EXPECT_EQ(FrameTimes(dir / "a.wmv").size(), 2u);
}

TEST(VideoFrameWriter, UncompressedFallbackKeepsOddSizesAndUnknownCodecsAreRefused)
{
    TempDir dir;
    const std::string file = dir / "raw.avi";
    Video::CFrameWriter w;
    ASSERT_TRUE(w.Open(file, "avi"));
    // A refused codec leaves the writer open, and the next AddStream on it can still succeed.
    EXPECT_FALSE(w.AddStream("MSVC", 33, 21, 10));
    EXPECT_EQ(w.LastError(), "Unknown codec MSVC");
    // The blank belongs to the name, as a codec code has four characters.
    ASSERT_TRUE(w.AddStream("DIB ", 33, 21, 10)) << w.LastError();
    EXPECT_EQ(w.StreamWidth(), 33);
    EXPECT_EQ(w.StreamHeight(), 21);
    // Positions 0, 10 and 20 count ticks of 10 ms, which puts the third frame 0.2 s after the
    // first.
    for (int i = 0; i < 3; ++i) {
        auto img = Frame(33, 21, i);
        // The pitch goes along with the pixels because rows are found by it, not by the width.
        ASSERT_TRUE(w.WriteFrame(img->GetBits(), img->GetPitch(), 33, 21, i * 10));
    }
    w.Close();
    const std::string info = Probe(file);
    EXPECT_NE(info.find("codec_name=rawvideo"), std::string::npos) << info;
    EXPECT_NE(info.find("width=33\nheight=21"), std::string::npos) << info;
    const std::vector<double> t = FrameTimes(file);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_NEAR(t[2] - t[0], 0.2, 1e-6);
}

TEST(VideoAvi, ResultTextsAndTheOptionsRequestWithoutAStream)
{
    EXPECT_EQ(CEAvi::ErrStr(0), "Success");
    EXPECT_EQ(CEAvi::ErrStr(0x80044071), "AVIERR_NOCOMPRESSOR: a suitable compressor could not be found");
    EXPECT_EQ(CEAvi::ErrStr(0x800440C7), "AVIERR_ERROR");
    // A code without an entry gets a fixed text instead of an empty one.
    EXPECT_EQ(CEAvi::ErrStr(0x80044073), "unknown avi result code");
    CEAvi avi;
    AlarmTap tap;
    // Nothing has been opened, so the request has no stream to work on and must end in one alarm.
    avi.SelectCmp();
    ASSERT_EQ(Count(tap, 8718), 1);
    EXPECT_EQ(tap.alarms[0].text, "Cannot add bitmap - not a valid DIB");
}

} // namespace
