// Tests of the detect-and-track engine's screenshots through the real replay tool under Xvfb: the picture of a JSON record under the data folder, read back by ffprobe as a JPEG, and its name's line after the record in the task's payload list.
#include "core/tests/GLFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "app/base/AppReportCodes.h"
#include "app/record/ToFileRdr.h"
#include "app/record/tests/VideoProbe.h"
#include "core/base/OruMsg.h"
#include "platform/sys/Clock.h"
#include "platform/sys/tests/TempDir.h"
#include "sequencer/detect/LumMD.h"
#include "sequencer/detect/tests/EngineRig.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sequencer/targets/LumTgt.h"
#include "sequencer/targets/TidoraParentTgt.h"
#include "task/framework/tests/TrackingFlag.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kChildId = 2147490001u; // past the largest signed id
constexpr const char* kTaskName = "Screenshot Task";
constexpr const char* kDate = "20260314";

// Codec, width and height of the first video stream of a file as ffprobe reads it, or empty.
std::string Probe(const std::string& path)
{
    return ProbeVideo(path, "stream=codec_name,width,height");
}

// The engine in Pelagrix mode on a task showing one image, with the real replay tool capturing that
// task's display at 320 x 240.
struct ScreenshotRig {
    ScopedZone zone{"UTC"};
    EngineRig rig;
    CLumMD& md;
    CToFileRdr rdr;
    ScreenshotRig() : md(*rig.md)
    {
        rig.task.COruWnd::m_name = kTaskName;
        rig.Feed(0);
        SetTrackingFlag(rig.task, &TrackingFlags::sharkMode, true);
        md.m_dTime_MD = Utc(2026, 3, 14, 9, 26, 53) - Sys::kUnixTo1980;
        rdr.SetOption("Task", kTaskName);
        rdr.SetCaptureResolution(320, 240);
    }
    ~ScreenshotRig() { CLumMDLogWriter::Process().Flush(); }

    // The task's JSON payloads as the serial ports would take them.
    std::list<std::string> Payloads() { return rig.task.m_outbox.Texts(ETaskOutput::kJSONPayloads); }
};

// A parent whose preferred child has the steps given.
std::shared_ptr<CTidoraParentTgt> Parent(size_t steps)
{
    auto child = std::make_shared<CLumTgt>(20, 10);
    child->m_nID = kChildId;
    child->m_nSonar = 1;
    child->m_hist.m_steps.resize(steps);
    auto parent = std::make_shared<CTidoraParentTgt>();
    parent->m_pPrefChild = child;
    return parent;
}

std::string Picture(size_t steps)
{
    return Oru::dataDir + "PelagrixLog/Screenshots/" + kDate + "/" + kDate + "_2147490001_" + std::to_string(steps) +
           ".jpg";
}

std::string ListLine(size_t steps)
{
    return std::string("C://LumaroData//PelagrixLog//Screenshots//") + kDate + "//" + kDate + "_2147490001_" +
           std::to_string(steps) + ".jpg\r\n";
}

} // namespace

// Each record's picture is named by the child's id and step count under the data folder whatever the
// folder, a JPEG of the capture size; its list line, with the receivers' fixed folder, doubled slashes and
// CR LF, reaches the payload list right after the record.
TEST(MDScreenshotGL, EachRecordsPictureIsAJpegUnderTheDataFolderAndItsLineFollowsTheRecord)
{
    SKIP_WITHOUT_GL();
    ScreenshotRig s;
    TestGL::ReportTap tap;
    const auto parent = Parent(3);
    s.md.JSONLogShark(parent, "MD: shark %u", kChildId);
    EXPECT_EQ(s.md.m_sScreenshotFile, Picture(3));
    EXPECT_EQ(Probe(Picture(3)), "mjpeg,320,240");
    for (uint32_t code : {AppAlarm::kGeneral, AppAlarm::kPictureSave, AppAlarm::kCaptureRender})
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, code), 0) << "capture alarm " << code;
    std::list<std::string> payloads = s.Payloads();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_EQ(payloads.front().rfind("{\"currentTime\"", 0), 0u) << payloads.front();
    EXPECT_NE(payloads.front().find("\"targetID\" : 2147490001,"), std::string::npos);
    EXPECT_EQ(payloads.back(), ListLine(3));

    // The next record, a second later and a step on: its own picture and line.
    parent->m_pPrefChild->m_hist.m_steps.resize(4);
    s.md.m_dTime_MD = s.md.m_dTime_MD + 1.0;
    s.md.JSONLogShark(parent, "MD: shark %u", kChildId);
    EXPECT_EQ(Probe(Picture(4)), "mjpeg,320,240");
    payloads = s.Payloads();
    ASSERT_EQ(payloads.size(), 2u);
    EXPECT_NE(payloads.front().find("\"targetID\" : 2147490001,"), std::string::npos);
    EXPECT_EQ(payloads.back(), ListLine(4));
    EXPECT_TRUE(s.md.m_screenshotList.empty()) << "handed over with its record";
}

// Two pictures of one step name one file: the second capture replaces the first and the list carries the
// name twice. Without a preferred child nothing is captured or listed.
TEST(MDScreenshotGL, TwoPicturesOfOneStepShareTheFileAndAParentWithoutAChildGetsNone)
{
    SKIP_WITHOUT_GL();
    ScreenshotRig s;
    const auto parent = Parent(5);
    s.md.UpdateScreenshotAndList(kDate, parent);
    ASSERT_EQ(Probe(Picture(5)), "mjpeg,320,240");
    if (FILE* f = std::fopen(Picture(5).c_str(), "w")) { // spoilt, so only a new picture reads again
        std::fputs("not a picture", f);
        std::fclose(f);
    }
    ASSERT_NE(Probe(Picture(5)), "mjpeg,320,240");
    s.md.UpdateScreenshotAndList(kDate, parent);
    EXPECT_EQ(Probe(Picture(5)), "mjpeg,320,240");
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(Oru::dataDir + "PelagrixLog/Screenshots/" + kDate)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(s.md.m_screenshotList, (std::list<std::string>{ListLine(5), ListLine(5)}));
    EXPECT_EQ(s.rig.rec.Count(ORUMSG_CAPTURE_TO_FILE), 2);
    EXPECT_EQ(s.rig.rec.Last(ORUMSG_CAPTURE_TO_FILE)->text, Picture(5));

    s.md.m_screenshotList.clear();
    s.rig.rec.Clear();
    s.md.UpdateScreenshotAndList(kDate, std::make_shared<CTidoraParentTgt>());
    s.md.UpdateScreenshotAndList(kDate, nullptr);
    EXPECT_TRUE(s.md.m_screenshotList.empty());
    EXPECT_EQ(s.rig.rec.Count(ORUMSG_CAPTURE_TO_FILE), 0);
}
