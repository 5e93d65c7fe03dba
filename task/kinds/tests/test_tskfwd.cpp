// Tests of the forward-looking task: the correlation surface against its definition, the planted shift, refusals that publish nothing, and the reference handling of Digitise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/ESet.h"
#include "data/DataImg.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskFwd.h"

namespace {

using TaskRig::ReportTap;

// A window on the data list that keeps every correlation surface it saw.
class CorrTap : public COruWnd {
public:
    CorrTap() { COruWnd::s_dataRx.AddTail(this); }
    ~CorrTap() override { Unlink(); }
    void OnDataMsg(int id, void* p) override
    {
        if (id == ORUMSG_CORR_IMAGE)
            seen.push_back(*static_cast<const CDataImg*>(p));
    }
    std::vector<CDataImg> seen;
};

// An image of rows x beams 8-bit samples from fn(row, beam).
template <class F> void Paint(CTgtImg& img, unsigned rows, unsigned beams, F fn)
{
    img.Alloc(rows, beams);
    // fn is called in storage order, beam by beam within a row, so a generator with state, such as
    // the one in Noise, paints the same image for the same seed. The cast keeps the low 8 bits.
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned b = 0; b < beams; ++b)
            img.m_pData[r * beams + b] = uint8_t(fn(r, b));
}

void Noise(CTgtImg& img, unsigned rows, unsigned beams, unsigned seed)
{
    std::mt19937 rng(seed);
    Paint(img, rows, beams, [&](unsigned, unsigned) { return rng() & 0xFF; });
}

// The surface by its definition: fractions of full scale summed in double, scaled and truncated.
std::vector<int> Definition(const CTgtImg& ref, const CTgtImg& img, int nx, int ny)
{
    const int rows = int(img.m_nRngs), beams = int(img.m_nBrgs);
    // Integer halves: nx 11 gives hx 5 and offsets -5 to 5, while nx 10 gives hx 4 and offsets -4
    // to 4, so an even window yields one column fewer than its width.
    const int hx = (nx - 1) / 2, hy = (ny - 1) / 2;
    // The norm takes the window sizes as passed, not 2 * hx + 1. With 25 x 70 samples and a 10 x 4
    // window it is 0.05 x 21 x 60 = 63.
    const double norm = 0.05 * (rows - ny) * (beams - nx);
    std::vector<int> cells;
    for (int y = -hy; y <= hy; ++y)
        for (int x = -hx; x <= hx; ++x) {
            double s = 0.0;
            // A border of hy rows and hx beams is left out of the sum so that r + y and c + x stay
            // inside the image at each offset: the lowest row read is hy - hy = 0, the highest is
            // rows - 1.
            for (int r = hy; r < rows - hy; ++r)
                for (int c = hx; c < beams - hx; ++c)
                    s += std::fabs(ref.m_pData[r * beams + c] / 255.0 - img.m_pData[(r + y) * beams + c + x] / 255.0);
            // A mean difference of 5 percent of full scale already gives about 255, and
            // independent noise differs by about a third on average, so the cap is what keeps such
            // cells within 8 bits.
            cells.push_back(int(std::min(255.0, 255.0 * s / norm)));
        }
    return cells;
}

std::vector<int> Cells(const CDataImg& d, int nx, int ny)
{
    const int hx = (nx - 1) / 2, hy = (ny - 1) / 2;
    std::vector<int> cells;
    // The stride is the full nx, although only 2 * hx + 1 columns are read: with nx 10 each row
    // holds 10 cells and the last is skipped.
    for (int y = 0; y <= 2 * hy; ++y)
        for (int x = 0; x <= 2 * hx; ++x)
            cells.push_back(d.m_pData[y * nx + x]);
    return cells;
}

// Far enough from 0 that the task's codes (TaskID + 2030 ...) do not meet the surface rows 2070 to 2080.
constexpr int kTaskId = 100;

struct Fwd : testing::Test {
    void SetUp() override { task.TaskID = kTaskId; }
    CTskFwd task;
    ReportTap tap;
    CorrTap corr;
    double ox = 7.0, oy = 7.0;
};

TEST_F(Fwd, SurfaceIsScaledByTheSearchAreaAndReportedRowByRow)
{
    // Every difference is 10 of 255: each cell is 10 x 490 x 246 over the norm 0.05 x 489 x 245 (201.2).
    CTgtImg ref, img;
    Paint(ref, 500, 256, [](unsigned, unsigned) { return 0; });
    Paint(img, 500, 256, [](unsigned, unsigned) { return 10; });
    img.m_tgtRec.m_taskId = kTaskId;
    img.m_tgtRec.m_slot = 1;
    ASSERT_EQ(task.CorrlImg(ref, img, 11, 11, ox, oy), 1);
    ASSERT_EQ(corr.seen.size(), 1u);
    const CDataImg& d = corr.seen[0];
    EXPECT_EQ(d.m_nWidth, 11u);
    EXPECT_EQ(d.m_nHeight, 11u);
    EXPECT_EQ((std::vector<int>{d.m_id1, d.m_id2, d.m_id3}), (std::vector<int>{kTaskId, 1, 1}));
    EXPECT_EQ(Cells(d, 11, 11), std::vector<int>(121, 201));
    std::string row;
    for (int i = 0; i < 11; ++i)
        row += "201 ";
    for (uint32_t code = 2070; code <= 2080; ++code)
        EXPECT_EQ(tap.Texts(code), std::vector<std::string>{row}) << code;
    EXPECT_TRUE(tap.Texts(2069).empty());
    EXPECT_TRUE(tap.Texts(2081).empty());
    // Ties go to the later cell: the last one, and the peak is 201 x 1000 / norm.
    const auto timing = tap.Texts(TaskStatus::kCorrelationTime + kTaskId);
    ASSERT_EQ(timing.size(), 1u);
    EXPECT_NE(timing[0].find("- peak 33.55 X:5.00 Y:5.00"), std::string::npos) << timing[0];
    // Offsets handed in are left as they were.
    EXPECT_EQ(ox, 7.0);
    EXPECT_EQ(oy, 7.0);
}

TEST_F(Fwd, SurfaceMatchesItsDefinitionAndIsLowestAtThePlantedShift)
{
    // Widths chosen around the 16- and 32-byte steps of the row sums, and windows odd, even and flat.
    struct Case {
        unsigned rows, beams;
        int nx, ny, dx, dy;
    } cases[] = {
        {60, 47, 11, 11, 3, -2}, {40, 33, 5, 3, -2, 1}, {31, 80, 1, 7, 0, 3},
        {25, 70, 10, 4, -4, -1}, {20, 16, 3, 1, 1, 0},
    };
    // The samples summed per row are beams - 2 * hx, here 37, 29, 80, 62 and 14, so full blocks,
    // remainders and a row shorter than one block all occur.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " x " << c.beams << " window " << c.nx << " x " << c.ny);
        CTgtImg ref, img;
        Noise(ref, c.rows, c.beams, 3);
        std::mt19937 rng(4);
        // image[r + dy][b + dx] = ref[r][b]: the match lies at offset (dx, dy).
        Paint(img, c.rows, c.beams, [&](unsigned r, unsigned b) {
            const int sr = int(r) - c.dy, sb = int(b) - c.dx;
            const bool inside = sr >= 0 && sr < int(c.rows) && sb >= 0 && sb < int(c.beams);
            // Samples without a source in ref get fresh noise. They cannot disturb the planted
            // cell, which compares image[r + dy][c + dx] with ref[r][c], a pair that has its
            // source by construction.
            return inside ? int(ref.m_pData[unsigned(sr) * c.beams + unsigned(sb)]) : int(rng() & 0xFF);
        });
        corr.seen.clear();
        ASSERT_EQ(task.CorrlImg(ref, img, c.nx, c.ny, ox, oy), 1);
        ASSERT_EQ(corr.seen.size(), 1u);
        const std::vector<int> cells = Cells(corr.seen[0], c.nx, c.ny);
        EXPECT_EQ(cells, Definition(ref, img, c.nx, c.ny));
        const int hx = (c.nx - 1) / 2, hy = (c.ny - 1) / 2;
        // Cells run row by row from offset (-hx, -hy). In the first case dx 3 and dy -2, with hx
        // and hy 5, give (-2 + 5) * 11 + 3 + 5 = 41.
        const size_t at = size_t((c.dy + hy) * (2 * hx + 1) + c.dx + hx);
        EXPECT_EQ(cells[at], 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i != at) {
                EXPECT_GT(cells[i], 0) << "cell " << i;
            }
        }
    }
}

TEST_F(Fwd, IdenticalImagesGiveZeroInTheCentreAndThePeakElsewhere)
{
    CTgtImg ref;
    Noise(ref, 50, 40, 8);
    CTgtImg img(ref);
    ASSERT_EQ(task.CorrlImg(ref, img, 11, 11, ox, oy), 1);
    const std::vector<int> cells = Cells(corr.seen.at(0), 11, 11);
    // Cell 60 is 5 * 11 + 5, the offset (0, 0) of the 11 x 11 surface.
    EXPECT_EQ(cells[60], 0);
    const auto timing = tap.Texts(TaskStatus::kCorrelationTime + kTaskId);
    ASSERT_EQ(timing.size(), 1u);
    // The reported peak is the highest cell, which is the worst match, so it cannot lie in the
    // centre, where the value is 0.
    EXPECT_EQ(timing[0].find("X:0.00 Y:0.00"), std::string::npos) << timing[0];
}

TEST_F(Fwd, RefusalsRaiseTheirAlarmZeroTheOffsetsAndPublishNothing)
{
    struct Case {
        const char* what;
        unsigned refRows, refBeams, rows, beams;
        int nx, ny;
        uint32_t alarm;
    } cases[] = {
        {"beam counts differ", 100, 64, 100, 65, 11, 11, TaskAlarm::kCorrelationSize},
        {"row counts differ", 99, 64, 100, 64, 11, 11, TaskAlarm::kCorrelationSize},
        {"window larger both ways", 5, 5, 5, 5, 11, 11, TaskAlarm::kCorrelationEmpty},
        {"window wider than the image", 500, 5, 500, 5, 11, 11, TaskAlarm::kCorrelationEmpty},
        {"window as tall as the image", 11, 300, 11, 300, 11, 11, TaskAlarm::kCorrelationEmpty},
        {"no window", 50, 50, 50, 50, 0, 11, TaskAlarm::kCorrelationEmpty},
        {"no samples", 0, 0, 0, 0, 11, 11, TaskAlarm::kCorrelationEmpty},
    };
    // The size cases use images that the window fits, so only the mismatch can refuse them. With
    // 11 rows and ny 11, rows - ny is 0 and so is the norm, so a window equal to the image has to
    // be refused like a larger one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTgtImg ref, img;
        if (c.refRows)
            Noise(ref, c.refRows, c.refBeams, 1);
        if (c.rows)
            Noise(img, c.rows, c.beams, 2);
        tap.Clear();
        ox = oy = 3.0;
        EXPECT_EQ(task.CorrlImg(ref, img, c.nx, c.ny, ox, oy), 0);
        EXPECT_EQ(tap.Count(Oru::ReportKind::Alarm, c.alarm + kTaskId), 1);
        EXPECT_EQ(tap.reports.size(), 1u) << "no surface rows or timing";
        EXPECT_EQ(ox, 0.0);
        EXPECT_EQ(oy, 0.0);
        EXPECT_TRUE(corr.seen.empty());
    }
}

TEST_F(Fwd, DigitiseHoldsTheFirstImageAndCorrelatesTheNext)
{
    CTgtImg a, b, c;
    Noise(a, 40, 40, 1);
    Noise(b, 40, 40, 2);
    Noise(c, 40, 40, 3);
    // Off by default: nothing held, nothing published.
    task.Digitise(&a);
    EXPECT_EQ(task.m_refHeld, 0);

    task.Correlate = 1;
    task.Digitise(&a);
    EXPECT_EQ(task.m_refHeld, 1);
    EXPECT_TRUE(corr.seen.empty());
    task.Digitise(&b);
    ASSERT_EQ(corr.seen.size(), 1u);
    EXPECT_EQ(Cells(corr.seen[0], 11, 11), Definition(a, b, 11, 11));

    // After ResetTrack the next image is the reference again.
    task.ResetTrack();
    task.Digitise(&c);
    EXPECT_EQ(corr.seen.size(), 1u);
    task.Digitise(&b);
    ASSERT_EQ(corr.seen.size(), 2u);
    EXPECT_EQ(Cells(corr.seen[1], 11, 11), Definition(c, b, 11, 11));

    // Hold sets the reference and clears the offsets.
    task.m_offsetX = task.m_offsetY = 2.0;
    task.Hold(a);
    EXPECT_EQ(task.m_offsetX, 0.0);
    EXPECT_EQ(task.m_offsetY, 0.0);
    // Hold has already supplied the reference, so the very next image gives a surface instead of
    // being used up to fill it.
    task.Digitise(&c);
    ASSERT_EQ(corr.seen.size(), 3u);
    EXPECT_EQ(Cells(corr.seen[2], 11, 11), Definition(a, c, 11, 11));
}

TEST_F(Fwd, BusyCorrelationLockSkipsTheImage)
{
    CTgtImg a;
    Noise(a, 30, 30, 1);
    task.Correlate = 1;
    std::thread holder([&] {
        // The lock lives to the end of the lambda, so the mutex is still owned while the inner
        // thread runs and is joined.
        CMutexLock lock(task.m_corrLock);
        task.Digitise(&a); // the owner may re-enter; another thread may not
        EXPECT_EQ(task.m_refHeld, 1);
        task.m_refHeld = 0;
        // Digitise has to return when another thread owns the lock: if it waited, join would wait
        // for a thread that waits for this one, and the test would hang.
        std::thread other([&] { task.Digitise(&a); });
        other.join();
    });
    holder.join();
    EXPECT_EQ(task.m_refHeld, 0);
}

TEST_F(Fwd, SettingsKeepTheSwitchesAndPlacedImagesStayUnangled)
{
    {
        CESet out(1);
        CESetObj* obj = out.AddCol("Tasks")->AddObj("Fwd", "CTskFwd");
        task.Correlate = 1;
        task.WideBeam = 1;
        task.Radius1 = 12.5;
        task.Quadrant = 2;
        task.Settings(*obj);
        // Settings resets Quadrant even while saving, so the 2 set above is gone from the task
        // itself.
        EXPECT_EQ(task.Quadrant, -1);
        CTskFwd back;
        EXPECT_EQ(back.Correlate, 0);
        EXPECT_EQ(back.Quadrant, -1);
        CESet in(0);
        CESetObj* copy = in.AddCol("Tasks")->AddObj("Fwd", "CTskFwd");
        // The items are copied as key and value into a set made for reading, which gives a save
        // and a load without a file.
        for (COruPtr* pos = obj->GetHeadPos(); pos;) {
            const CESetItm* itm = obj->GetNext(pos);
            copy->AddTail(new CESetItm(itm->key, itm->value));
        }
        back.Settings(*copy);
        EXPECT_EQ(back.Correlate, 1);
        EXPECT_EQ(back.WideBeam, 1);
        EXPECT_EQ(back.Radius1, 12.5);
        // Reading the mode does not change the transmitter.
        EXPECT_EQ(back.m_ping.TxRadius, 0.0f);
    }
    // SetWide is the step that carries the switch to the ping: 100 for on, 0 for off.
    task.WideBeam = 1;
    task.SetWide();
    EXPECT_EQ(task.m_ping.TxRadius, 100.0f);
    task.WideBeam = 0;
    task.SetWide();
    EXPECT_EQ(task.m_ping.TxRadius, 0.0f);
}

TEST(FwdRegistry, CreatedByClassName)
{
    CObject* o = CRuntimeClass::CreateObject("CTskFwd");
    ASSERT_NE(o, nullptr);
    EXPECT_NE(dynamic_cast<CTskFwd*>(o), nullptr);
    delete o;
}

} // namespace
