// Acoustic-zoom pings of a simulated head through the network library into the sequencer: the zoom image of the task's window, with the angles and scale of the head's zoom head, and a zoom head too short for its record refused before it reaches the sequencer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/PingTrigger.h"
#include "data/TgtImg.h"
#include "sequencer/acq/Kel4Seq.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "sonarnet/LumaroComms.h"
#include "sonarnet/LumaroRecords.h"
#include "task/framework/LumStatus.h"
#include "task/framework/Task.h"

#include "sequencer/acq/tests/Kel4NetRig.h"

using namespace Kel4Net;

namespace {

constexpr uint16_t kId = 5;
constexpr int kBeams = 64, kLines = 200;
// A head type of the second generation, whose slots the sequencer sends their zoom windows.
constexpr int kZoomHeadType = 30;

// The bearing (degrees) of beam i of the simulated head's table: equal sine steps over 120 degrees.
double SimBearing(int i)
{
    const double pi = std::acos(-1.0);
    return std::asin((2.0 * i + 1.0 - kBeams) / kBeams * std::sin(pi / 3.0)) * 180.0 / pi;
}

class SimulatedZoomPing : public ::testing::Test {
protected:
    void SetUp() override
    {
        OneHeadOnline(seq, task, kId);
        task.HeadType[0] = kZoomHeadType;
        // One ping, and its zoom ping, for each configuration the loop sends.
        task.m_ping.Trigger = PingTrigger::kRun;
        head =
            std::make_unique<Head>(kId, 2,
                                   std::vector<std::string>{"--type", std::to_string(kZoomHeadType), "--beams",
                                                            std::to_string(kBeams), "--lines", std::to_string(kLines),
                                                            "--bits", "8", "--burst", "16", "--period", "20"});
        ASSERT_TRUE(WaitForLinkUp(kId));
    }
    void TearDown() override
    {
        seq.OnInfoMsg(ORUMSG_CLOSING, nullptr);
        head.reset();
        ReleaseImages(task);
        task.ClearBuffer();
        CTask::ClearLumStatus();
    }
    std::vector<CTgtImg*> TakeImages() { return Kel4Net::TakeImages(task); }

    CKel4Seq seq;
    CTskLumaro task;
    std::unique_ptr<Head> head;
};

} // namespace

// The window the task asks for goes to the head with each ping; the head answers each ping with a
// zoom ping of the window, and the image that zoom ping reaches holds the window's rows and beams,
// the head's samples there, and the start and end angle and the scale the head put in its zoom head.
TEST_F(SimulatedZoomPing, AZoomPingBecomesTheWindowsZoomImageWithTheHeadsAnglesAndScale)
{
    // Within the lines of the head's own first ping and of those the sequencer configures after it, so
    // every zoom ping has the window's shape.
    constexpr int kStartRange = 10, kEndRange = 30, kStartBeam = 16, kEndBeam = 47;
    constexpr double kMagnification = 2.0;
    {
        CMutexLock hold(task.m_mainLock);
        CAcousticZoom& az = task.m_az[0];
        az.Active = true;
        az.StartRange = kStartRange;
        az.EndRange = kEndRange;
        az.StartBeam = kStartBeam;
        az.EndBeam = kEndBeam;
        az.RangeCompression = 1;
        az.Magnification = kMagnification;
    }
    constexpr int kWindowBeams = kEndBeam - kStartBeam + 1;
    // Row k holds the head's samples of range line start + k over the window's beams.
    auto misplaced = [&](const CTgtImg& img) {
        int wrong = 0;
        for (int k = 0; k < kEndRange - kStartRange; ++k)
            for (int j = 0; j < kWindowBeams; ++j)
                wrong += img.m_pAZ[size_t(k) * kWindowBeams + size_t(j)] != SimSample(kStartRange + k, kStartBeam + j);
        return wrong;
    };
    seq.SetActive(1);
    // A zoom line the road lost for good leaves its row, and the rows after it, out of the image; on a
    // loaded machine that can befall the first zoom ping, so the first whole one is looked at.
    CTgtImg* zoomed = nullptr;
    std::vector<CTgtImg*> seen;
    std::vector<int> wrongPerZoom;
    std::set<std::string> otherShapes;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (CTgtImg* img : TakeImages()) {
                seen.push_back(img);
                if (zoomed || !img->m_pAZ)
                    continue;
                if (img->m_nAZRngs != unsigned(kEndRange - kStartRange) || img->m_nAZBrgs != unsigned(kWindowBeams)) {
                    otherShapes.insert(std::to_string(img->m_nAZRngs) + "x" + std::to_string(img->m_nAZBrgs));
                    continue;
                }
                wrongPerZoom.push_back(misplaced(*img));
                if (wrongPerZoom.back() == 0)
                    zoomed = img;
            }
            return zoomed != nullptr;
        },
        60000))
        << seen.size() << " images, " << wrongPerZoom.size()
        << " with the window's zoom, none with every sample in place; zooms of other rows x beams: "
        << ::testing::PrintToString(otherShapes);
    seq.SetActive(0);

    const CAcousticZoom& zoom = zoomed->Ping()->AcousticZoom;
    EXPECT_EQ(zoom.StartBeam, kStartBeam);
    EXPECT_EQ(zoom.EndBeam, kEndBeam);
    EXPECT_EQ(zoomed->m_nAZStartBrg, unsigned(kStartBeam));
    EXPECT_EQ(zoomed->m_nAZBrgs, unsigned(kWindowBeams));
    EXPECT_EQ(zoomed->m_nAZStartRng, unsigned(kStartRange));
    // The head's end line is the first range line past the window, as in a ping head: the zoom
    // image has the rows the head sends and no row that never comes.
    EXPECT_EQ(zoomed->m_nAZRngs, unsigned(kEndRange - kStartRange));
    // The head gives its angles in 1/64 degree and the scale in 1/1638 (it echoes the
    // magnification asked for).
    const double scale = seq.GetXYScale();
    EXPECT_DOUBLE_EQ(zoom.MinRangeOrStartAngle, std::lround(SimBearing(kStartBeam) * 64.0) / scale);
    EXPECT_DOUBLE_EQ(zoom.MaxRangeOrEndAngle, std::lround(SimBearing(kEndBeam) * 64.0) / scale);
    EXPECT_LT(zoom.MinRangeOrStartAngle, zoom.MaxRangeOrEndAngle);
    EXPECT_NEAR(zoom.UpperBearingOrScale, kMagnification, 1.0 / CLumZoomPingHead::kScaleUnit);
    for (CTgtImg* img : seen)
        CTgtImg::DelImg(img);
}

namespace {

// The records the library hands over, counted by code, passed on to the sequencer's handler.
std::atomic<int> g_zoomHeads{0};
std::atomic<int> g_lastZoomPingId{-1};
void CountingHandler(int code, int length, void* packet)
{
    if (code == AZ_PING_HEAD && packet) {
        g_lastZoomPingId = CLumZoomPingHead::Read(static_cast<const uint8_t*>(packet)).ping.pingId;
        ++g_zoomHeads;
    }
    CKel4Seq::PacketHandler(code, length, packet);
}

// A zoom head as a head sends it, cut to length bytes, as hexadecimal digits for the simulator.
std::string ZoomHeadHex(uint8_t pingId, int length)
{
    CLumZoomPingHead z;
    z.ping.header = CLumNetMsg{uint8_t(LumRecordType::ZoomPingHead), 2, kId};
    z.ping.pingId = pingId;
    z.ping.firstLine = 10;
    z.ping.endLine = 20;
    z.ping.beams = 8;
    z.lastBeam = 7;
    z.scale = 1638;
    uint8_t bytes[CLumZoomPingHead::kSize];
    z.Write(bytes);
    std::string hex;
    char digits[3];
    for (int i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

} // namespace

// The library hands a zoom head on with length -1, so only it can refuse one too short for the
// whole record; the sequencer never reads past what came. A head one byte short never reaches the
// handler; the whole head after it does, so the short one was not merely still on its way.
TEST_F(SimulatedZoomPing, AZoomHeadOneByteShortIsRefusedBeforeTheSequencer)
{
    g_zoomHeads = 0;
    LUM_SetHandlerFunction(&CountingHandler);
    struct Case {
        const char* what;
        uint8_t pingId;
        int length;
        bool handed;
    } cases[] = {
        {"one byte short", 201, CLumZoomPingHead::kSize - 1, false},
        {"whole", 202, CLumZoomPingHead::kSize, true},
    };
    int handed = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(head->Cmd("send " + ZoomHeadHex(c.pingId, c.length))) << c.what;
        handed += c.handed;
    }
    // The library takes datagrams in the order they came: once the last is handed over, the
    // short one has been dealt with.
    const bool got = WaitUntil([&] { return g_zoomHeads.load() >= handed; }, 30000);
    LUM_SetHandlerFunction(&CKel4Seq::PacketHandler);
    ASSERT_TRUE(got) << "the whole zoom head never came";
    EXPECT_EQ(g_zoomHeads.load(), handed) << "the short zoom head was handed on";
    EXPECT_EQ(g_lastZoomPingId.load(), cases[1].pingId);
}
