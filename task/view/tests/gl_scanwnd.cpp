// The raw scan window under Xvfb: which images it takes, clicks on the picture, the zoom window and
// the control row, and what the picture shows, its overlay placed by the data offsets and gate decimation.
#include "core/tests/GLFixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/base/OruMsg.h"
#include "data/DataImg.h"
#include "data/TgtImg.h"
#include "platform/gui/Image.h"
#include "platform/gui/Synth.h"
#include "task/framework/tests/TaskRig.h"
#include "task/view/ScanWnd.h"

namespace {

constexpr int kW = 400, kH = 318; // a picture area of 400 x 300 under the control row

struct Window : CScanWnd {
    void Open(bool show = true)
    {
        CreateEx(0, Oru::wndClass.c_str(), "Scan", WS_OVERLAPPED | (show ? WS_VISIBLE : 0),
                 CRect(30, 30, 30 + kW, 30 + kH), nullptr, 0);
        TestGL::Pump();
    }
};

// An image of task 1, ping 1: 30 lines of 40 beams, each buffer filled with its own value; with rx2
// a second receiver whose buffers hold the value plus 100.
std::unique_ptr<CTgtImg> Image(int taskId, int pingId, bool rx2)
{
    auto img = std::make_unique<CTgtImg>();
    img->m_tgtRec.m_taskId = int16_t(taskId);
    img->Ping()->PingID = uint8_t(pingId);
    img->Ping()->RX2_ID = rx2 ? 2 : 0;
    img->Alloc(30, 40);
    img->AllocQI(30, 20);
    img->AllocPA(30, 10);
    std::memset(img->m_pData, 40, img->m_nDataSize);
    std::memset(img->m_pQI, 10, img->m_nQISize);
    std::memset(img->m_pPhase, 20, img->m_nPASize);
    std::memset(img->m_pAmp, 30, img->m_nPASize);
    if (rx2) {
        std::memset(img->m_pData2, 140, img->m_nDataSize);
        std::memset(img->m_pQI2, 110, img->m_nQISize);
        std::memset(img->m_pPhase2, 120, img->m_nPASize);
        std::memset(img->m_pAmp2, 130, img->m_nPASize);
    }
    return img;
}

bool Capture(Window& w, CImage& img)
{
    w.InitBuffer(nullptr, 200, 100);
    Gui::DoneCurrent();
    return img.Create(200, 100, 32) && w.CaptureBuffer(img);
}

} // namespace

TEST(ScanWndGL, TakesOnlyItsTaskPingAndReceiverAndTheChosenSource)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Open();
    w.nX = w.nY = 1;
    struct Case {
        int task, ping, beam, src;
        bool rx2;
        bool taken;
        int value, width;
    };
    const Case cases[] = {
        {1, 1, 0, CScanWnd::SRC_SCAN, false, true, 40, 40},  {1, 1, 0, CScanWnd::SRC_QI, false, true, 10, 20},
        {1, 1, 0, CScanWnd::SRC_PHASE, false, true, 20, 10}, {1, 1, 0, CScanWnd::SRC_AMP, false, true, 30, 10},
        {1, 1, 1, CScanWnd::SRC_SCAN, true, true, 140, 40},  {1, 1, 1, CScanWnd::SRC_QI, true, true, 110, 20},
        {1, 1, 1, CScanWnd::SRC_SCAN, false, false, 0, 0},   {2, 1, 0, CScanWnd::SRC_SCAN, false, false, 0, 0},
        {1, 2, 0, CScanWnd::SRC_SCAN, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "task " << c.task << " ping " << c.ping << " beam " << c.beam << " src "
                                          << c.src << " rx2 " << c.rx2);
        // Something else on show first, so a refused image visibly leaves it alone.
        const uint8_t before[2] = {7, 7};
        w.DWORD = 0;
        w.TakeBuffer(before, 2, 1);
        const int count = w.m_iScanCount;
        w.m_iBeam = c.beam;
        w.Src = c.src;
        auto img = Image(c.task, c.ping, c.rx2);
        w.OnDataMsg(ORUMSG_IMAGE, img.get());
        if (c.taken) {
            EXPECT_EQ(w.m_iScanCount, count + 1);
            EXPECT_EQ(w.m_iValue, c.value);
            EXPECT_EQ(w.Width(), c.width);
            EXPECT_EQ(w.Rows(), 30);
        } else {
            EXPECT_EQ(w.m_iScanCount, count);
            EXPECT_EQ(w.m_iValue, 7);
        }
    }
}

TEST(ScanWndGL, AnImageClaimingMoreLinesThanItsBufferHoldsShowsOnlyWhatIsThere)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Open();
    for (int src : {CScanWnd::SRC_QI, CScanWnd::SRC_PHASE, CScanWnd::SRC_SCAN}) {
        w.Src = src;
        auto img = Image(1, 1, false);
        // A log file's header can say anything about the line count.
        img->m_nRngs = 5000;
        w.OnDataMsg(ORUMSG_IMAGE, img.get());
        EXPECT_EQ(w.Rows(), 30) << "source " << src;
    }
}

TEST(ScanWndGL, CorrelationImagesNeedTheirSourceIndexAndAVisibleWindow)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Open(false);
    uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    CDataImg corr;
    corr.m_id1 = 1;
    corr.m_id2 = 1;
    corr.m_id3 = 1; // the forward-looking task marks its correlation images this way
    corr.m_pData = pixels;
    corr.m_nWidth = 3;
    corr.m_nHeight = 2;
    w.m_iBeam = 1;
    w.nX = 3;
    w.nY = 2;
    w.OnDataMsg(ORUMSG_CORR_IMAGE, &corr);
    EXPECT_EQ(w.m_iScanCount, 0) << "a hidden window takes nothing";
    w.ShowWindow(SW_SHOW);
    TestGL::Pump();
    w.m_iBeam = 0;
    w.OnDataMsg(ORUMSG_CORR_IMAGE, &corr);
    EXPECT_EQ(w.m_iScanCount, 0) << "receiver 1 does not show correlation images";
    w.m_iBeam = 1;
    w.OnDataMsg(ORUMSG_CORR_IMAGE, &corr);
    EXPECT_EQ(w.m_iScanCount, 1);
    EXPECT_EQ(w.m_iValue, 6);
    corr.m_nHeight = 0;
    w.OnDataMsg(ORUMSG_CORR_IMAGE, &corr);
    EXPECT_EQ(w.m_iScanCount, 1);
    corr.m_pData = nullptr; // keep the stack buffer ours
}

TEST(ScanWndGL, ClicksPickTheSampleUnderThePointerAndOutsideReadsNothing)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Zoom = 0;
    w.Open();
    // 40 columns by 30 rows, each sample its column plus 100 x its row's parity.
    std::vector<uint8_t> buf(40 * 30);
    for (int r = 0; r < 30; ++r)
        for (int c = 0; c < 40; ++c)
            buf[r * 40 + c] = uint8_t(c + 100 * (r % 2));
    w.TakeBuffer(buf.data(), 40, 30);
    // Each column is 10 pixels wide and each row 10 pixels high below the 18-pixel control row.
    Gui::Synth::Click(&w, CPoint(125, CScanWnd::kCtrlRowH + 15));
    TestGL::Pump();
    EXPECT_EQ(w.nX, 13);
    EXPECT_EQ(w.nY, 2);
    EXPECT_EQ(w.m_iValue, 112);
    EXPECT_EQ(w.ZX, 12);
    EXPECT_EQ(w.ZY, 1);
    Gui::Synth::Click(&w, CPoint(125, 5));
    TestGL::Pump();
    EXPECT_EQ(w.m_iValue, CScanWnd::kOutside) << "the control row is not the picture";

    // With zoom on, a click in the lower zoom window maps into the zoomed region, not the whole image.
    w.Zoom = 1;
    w.ZoomPCT = 10;
    w.ZX = 20;
    w.ZY = 15;
    w.nX = 1; // left half: the zoom windows sit at the right
    const CRect lower = w.LowerZoomRect(kW, kH);
    EXPECT_EQ(lower.right, kW - CScanWnd::kZoomMargin);
    Gui::Synth::Click(&w, CPoint(lower.left + 1, lower.top + 1));
    TestGL::Pump();
    EXPECT_EQ(w.nX, 16 + 1);
    EXPECT_EQ(w.nY, 12 + 1);
    EXPECT_EQ(w.ZX, 20) << "a pick inside the zoom keeps the zoom where it is";
}

TEST(ScanWndGL, PictureShowsThePaletteColoursOfTheSamples)
{
    SKIP_WITHOUT_GL();
    Window w;
    w.Zoom = 0;
    w.DrawRow = w.DrawCol = 0;
    w.Open();
    for (int i = 0; i < 256; ++i)
        w.m_palette[i] = CRgb(uint8_t(i), 0, uint8_t(255 - i));
    // Left half 250 (red), right half 5 (blue).
    std::vector<uint8_t> buf(20 * 10);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c)
            buf[r * 20 + c] = c < 10 ? 250 : 5;
    w.TakeBuffer(buf.data(), 20, 10);
    CImage img;
    ASSERT_TRUE(Capture(w, img));
    EXPECT_TRUE(TestGL::IsRed(img.GetPixel(30, 50))) << std::hex << img.GetPixel(30, 50);
    EXPECT_TRUE(TestGL::IsBlue(img.GetPixel(170, 50))) << std::hex << img.GetPixel(170, 50);

    // A flat 16-bit buffer has no range: the whole picture is palette entry 0.
    w.DWORD = 1;
    const std::vector<uint8_t> flat(8 * 4 * 2, 0x42);
    w.TakeBuffer(flat.data(), 16, 4);
    ASSERT_TRUE(Capture(w, img));
    for (int x : {10, 100, 190})
        EXPECT_TRUE(TestGL::IsBlue(img.GetPixel(x, 50))) << x;
}

namespace {
// Pixels of column x that pass is.
int CountIn(const CImage& img, int x, bool (*is)(COLORREF))
{
    int n = 0;
    for (int y = 0; y < img.GetHeight(); ++y)
        n += is(img.GetPixel(x, y));
    return n;
}
// A task with red gates and blue targets, and a window on it drawing its data and gates over a
// black picture.
void OpenForOverlay(TaskRig::RecTask& task, Window& w)
{
    task.TaskID = 1;
    task.GateCols0 = 0x0000FF; // red
    task.TgtCols0 = 0xFF0000;  // blue
    w.Zoom = 0;
    w.DrawRow = w.DrawCol = 0;
    w.DrawData = w.DrawGates = 1;
    w.Open();
    for (CRgb& c : w.m_palette)
        c = CRgb(0, 0, 0);
}
} // namespace

TEST(ScanWndGL, OverlayDrawsGatesOnlyOverTheBeamsTheyHaveAndTargetsInTheTaskColours)
{
    SKIP_WITHOUT_GL();
    TaskRig::RecTask task;
    Window w;
    OpenForOverlay(task, w);
    auto img = Image(1, 1, false);
    // Gate tables of 10 beams on a 40-beam picture: the line stops at beam 10.
    img->Ping()->NumBeams = 10;
    ASSERT_NE(img->Ping()->GateStartL, nullptr);
    for (int i = 0; i < 10; ++i)
        img->Ping()->GateStartL[i] = 5;
    auto* tgt = new CTgt;
    tgt->m_nBrg = 30500;
    tgt->m_nRng = 20500;
    img->m_tgtRec.AddTail(tgt);
    w.OnDataMsg(ORUMSG_IMAGE, img.get());
    CImage pic;
    ASSERT_TRUE(Capture(w, pic));
    // 5 pixels a beam across the 200-pixel capture.
    EXPECT_GT(CountIn(pic, 12, TestGL::IsRed), 0);
    EXPECT_EQ(CountIn(pic, 100, TestGL::IsRed), 0);
    EXPECT_GT(CountIn(pic, 152, TestGL::IsBlue), 0);
    // Without the data switch nothing of it shows.
    w.DrawData = 0;
    ASSERT_TRUE(Capture(w, pic));
    EXPECT_EQ(CountIn(pic, 12, TestGL::IsRed), 0);
    EXPECT_EQ(CountIn(pic, 152, TestGL::IsBlue), 0);
}

TEST(ScanWndGL, OverlayFollowsTheDataOffsetsAndTheGateRowDecimation)
{
    SKIP_WITHOUT_GL();
    TaskRig::RecTask task;
    Window w;
    OpenForOverlay(task, w);
    auto img = Image(1, 1, false);
    // The data start at beam 10 and row 3; a gate row is 4 target lines.
    img->m_dataOffX = 10;
    img->m_dataOffY = 3;
    img->m_tgtRec.m_gateDecimation = 4;
    img->Ping()->SetNumBeams(40);
    for (int i = 0; i < 40; ++i)
        img->Ping()->GateStartL[i] = 40; // row 10, shown as row 7
    auto* tgt = new CTgt;
    tgt->m_nBrg = 30500; // column 20.5
    tgt->m_nRng = 20500; // row 2.1
    img->m_tgtRec.AddTail(tgt);
    w.OnDataMsg(ORUMSG_IMAGE, img.get());
    CImage pic;
    ASSERT_TRUE(Capture(w, pic));
    // 5 pixels a column and 10 / 3 a row: beams 10 to 39 make columns 0 to 29 (x 0 to 150), row 7.5 is y 25.
    auto redBetween = [&](int x, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            n += TestGL::IsRed(pic.GetPixel(x, y));
        return n;
    };
    EXPECT_GT(redBetween(100, 21, 29), 0);
    EXPECT_EQ(redBetween(100, 0, 20) + redBetween(100, 30, 99), 0);
    EXPECT_EQ(CountIn(pic, 175, TestGL::IsRed), 0);
    EXPECT_GT(CountIn(pic, 102, TestGL::IsBlue), 0);
    EXPECT_EQ(CountIn(pic, 152, TestGL::IsBlue), 0);
}
