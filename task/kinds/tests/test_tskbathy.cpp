// Bathymetric digitising on synthetic images (gates, the automatic and split methods, the refinements and fits) and the placing of second-receiver targets into the depth-deviation profile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/base/OruMsg.h"
#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "data/SpdSnd.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskBathy.h"
#include "vehicle/NdSensor.h"

using namespace TaskRig;

namespace {

// A pooled image of lines x beams, black, with an identity pose and every beam looking straight ahead
// (a zero z component, so its gate is line 20 to the last line).
struct Img {
    Img(unsigned lines, unsigned beams)
    {
        p->Alloc(lines, beams);
        std::memset(p->m_pData, 0, size_t(lines) * beams);
        p->Ping()->SetNumBeams(int(beams));
        p->Ping()->SetBearingTable(static_cast<const double*>(nullptr), int(beams));
        p->m_tgtRec.m_pose = CMat();
        for (CV3& d : p->m_beamDirs)
            d = CV3(0.0, 1.0, 0.0);
        p->m_tgtRec.ClearTgts();
        p->ClearBnds();
    }
    ~Img() { CTgtImg::DelImg(p); }
    Img(const Img&) = delete;
    Img& operator=(const Img&) = delete;

    void Set(int line, int beam, int v) { p->m_pData[size_t(line) * p->m_nBrgs + size_t(beam)] = uint8_t(v); }
    // Targets by beam: (line x 1000, state).
    std::map<int, std::pair<int, int>> Tgts() const
    {
        std::map<int, std::pair<int, int>> out;
        for (COruPtr* pos = p->m_tgtRec.GetHeadPos(); pos;) {
            const CTgt* t = p->m_tgtRec.GetNext(pos);
            EXPECT_EQ(out.count(t->m_nBrg / 1000), 0u) << "two targets on beam " << t->m_nBrg / 1000;
            out[t->m_nBrg / 1000] = {t->m_nRng, t->m_state};
        }
        return out;
    }

    CTgtImg* p = CTgtImg::GetImg();
};

// A sloping seabed: beam b returns on line 150 + b, falling off along the beam and across the fan.
constexpr int kRidgeBase = 150;
void Ridge(Img& img)
{
    for (unsigned b = 0; b < img.p->m_nBrgs; ++b)
        for (unsigned l = 0; l < img.p->m_nRngs; ++l) {
            const double d = (double(l) - (kRidgeBase + double(b))) / 1.5;
            img.Set(int(l), int(b), int(200.0 * std::exp(-d * d)));
        }
}

struct Bathy : ::testing::Test {
    Bathy()
    {
        task.COruWnd::m_name = "Bathy";
        task.LClip = task.RClip = 0;
    }
    CTskBathy task;
    ReportTap tap;
};

} // namespace

TEST_F(Bathy, MethodOffClearsTheImageAndReportsNothing)
{
    Img img(100, 16);
    img.p->m_tgtRec.AddTail(new CTgt);
    img.p->m_bnds.AddTail(new CBnd);
    img.p->m_pBeamLine[3] = 42;
    task.DigType = CTskBathy::DIG_OFF;
    task.Digitise(img.p);
    EXPECT_EQ(img.p->m_tgtRec.GetCount(), 0);
    EXPECT_TRUE(img.p->m_bnds.IsEmpty());
    EXPECT_EQ(img.p->m_pBeamLine[3], 0);
    EXPECT_TRUE(tap.Texts(TaskStatus::kDigitised).empty());
}

TEST_F(Bathy, PlanarGatesFollowTheDepthLimits)
{
    struct Case {
        unsigned lines;
        double z;
        int start, end;
    } cases[] = {
        {2000, 0.5, 100, 1000}, // 1 m and 10 m at 0.02 m a line along a beam half way down
        {600, 0.5, 100, 600},   // clamped to the image
        {600, 0.0, 20, 599},    // a level beam
        {600, -0.5, 0, 0},      // looking up: both limits clamp to 0
    };
    for (const Case& c : cases) {
        Img img(c.lines, 8);
        CPing& ping = *img.p->Ping();
        ping.SosAtXd = 1500.0f;
        ping.SamplePeriod = 0.02 / 750.0;
        for (CV3& d : img.p->m_beamDirs)
            d = CV3(0.0, std::sqrt(1.0 - c.z * c.z), c.z);
        task.MinZ = 1.0;
        task.MaxZ = 10.0;
        task.PlnrGates(img.p, 0.0);
        EXPECT_EQ(ping.GateStartL[4], c.start) << c.lines << " lines, z " << c.z;
        EXPECT_EQ(ping.GateEndL[4], c.end) << c.lines << " lines, z " << c.z;
    }
}

TEST_F(Bathy, BeamLineFallsBackToTheMeanInsideItsGate)
{
    // Beams 1 to 7 see the bottom on line 50; beam 0 sees nothing above 3, so it takes the mean line,
    // raised to the start of its gate.
    Img img(200, 8);
    CPing& ping = *img.p->Ping();
    for (int b = 0; b < 8; ++b) {
        ping.GateStartL[b] = 20;
        ping.GateEndL[b] = 150;
        img.Set(50, b, b == 0 ? 3 : 100);
    }
    ping.GateStartL[0] = 60;
    task.AutoGates(img.p);
    EXPECT_EQ(img.p->m_pBeamLine[0], 60);
    EXPECT_EQ(img.p->m_pBeamLine[4], 50);

    // A beam whose brightest line is brighter still in another beam within two thirds of the fan is a
    // side lobe: it takes the mean too, here of five beams on line 50 and one on 80.
    img.Set(80, 1, 120);
    img.Set(80, 5, 130);
    ping.GateStartL[0] = 20;
    task.AutoGates(img.p);
    EXPECT_EQ(img.p->m_pBeamLine[1], 55);
    EXPECT_EQ(img.p->m_pBeamLine[5], 80);
    // Only within two thirds of the fan (5 beams here): beam 7's brighter pixel leaves beam 1 alone.
    img.Set(80, 5, 0);
    img.Set(80, 7, 130);
    task.AutoGates(img.p);
    EXPECT_EQ(img.p->m_pBeamLine[1], 80);
}

TEST_F(Bathy, DigitiseFindsOneSoundingPerBeamOnASlopingSeabed)
{
    Img img(400, 64);
    Ridge(img);
    img.p->m_tgtRec.m_sos = 1500.0;
    struct Case {
        int method, xover;
        const char* what;
    } cases[] = {{CTskBathy::DIG_AUTO, 75, "auto"}, {CTskBathy::DIG_SPLIT, 10, "split"}};
    for (const Case& c : cases) {
        task.DigType = c.method;
        task.XOver = c.xover;
        tap.Clear();
        task.Digitise(img.p);
        const auto tgts = img.Tgts();
        // Clips of 0 leave the two edge beams out at either end.
        ASSERT_EQ(tgts.size(), 60u) << c.what;
        EXPECT_EQ(tgts.begin()->first, 2) << c.what;
        EXPECT_EQ(tgts.rbegin()->first, 61) << c.what;
        for (const auto& [beam, t] : tgts) {
            EXPECT_EQ(t.first, (kRidgeBase + beam) * 1000) << c.what << " beam " << beam;
            const bool perp = c.method == CTskBathy::DIG_SPLIT && beam >= 22 && beam < 42;
            EXPECT_EQ(t.second, perp ? CTskBathy::TGT_REFINED_PERP : CTskBathy::TGT_OBLIQUE) << c.what << " " << beam;
        }
        // Placed along the beam at the range of the line.
        const CTgt& first = *img.p->m_tgtRec.GetHead();
        const double range = img.p->Ping()->GetTime(unsigned(first.m_nRng)) * 1500.0 * 0.5;
        EXPECT_DOUBLE_EQ(first.m_range, range);
        EXPECT_NEAR(first.m_pos.y, range, 1e-12);
        const auto lines = tap.Texts(TaskStatus::kDigitised);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("TaskSurface: Digitised 60 Targets in ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("ms MF:40000"), std::string::npos) << lines[0];
    }

    // Clips leave beams out at the ends; a clip wider than the fan leaves n - 2 as the end.
    task.DigType = CTskBathy::DIG_AUTO;
    task.LClip = 10;
    task.RClip = 20;
    task.Digitise(img.p);
    auto tgts = img.Tgts();
    ASSERT_FALSE(tgts.empty());
    EXPECT_EQ(tgts.begin()->first, 10);
    EXPECT_EQ(tgts.rbegin()->first, 43);
    task.LClip = 0;
    task.RClip = 1000;
    task.Digitise(img.p);
    tgts = img.Tgts();
    ASSERT_FALSE(tgts.empty());
    EXPECT_EQ(tgts.rbegin()->first, 61);
}

TEST_F(Bathy, BeamLineFilterReplacesAStrayReturnAndKeepsTheSlopeToTheEdges)
{
    // Beam 30's return stands 120 lines below the seabed its neighbours see.
    Img img(400, 64);
    Ridge(img);
    for (int l = 0; l < 400; ++l)
        img.Set(l, 30, 0);
    img.Set(300, 30, 200);
    task.DigType = CTskBathy::DIG_AUTO;
    task.Digitise(img.p);
    const int32_t* line = img.p->m_pBeamLine;
    EXPECT_NEAR(line[30], kRidgeBase + 30, 1) << "rejected and filled from its neighbours";
    // A straight slope stays straight up to both ends (the ends are reflected through the end sample).
    for (int b : {0, 1, 62, 63})
        EXPECT_NEAR(line[b], kRidgeBase + b, 1) << "beam " << b;
    EXPECT_EQ(img.Tgts().count(30), 0u) << "nothing bright near the smoothed line";
}

TEST(BathyPath, FlushedImagesCarryTheirSoundingsToTheBroadcast)
{
    // A receiver that keeps what the broadcast image holds when it passes.
    struct Soundings : COruWnd {
        Soundings() { COruWnd::s_dataRx.AddTail(this); }
        ~Soundings() override { Unlink(); }
        void OnDataMsg(int id, void* p) override
        {
            if (id != ORUMSG_IMAGE)
                return;
            const CTgtRec& rec = static_cast<CTgtImg*>(p)->m_tgtRec;
            for (COruPtr* pos = rec.GetHeadPos(); pos;)
                tgts.push_back(*rec.GetNext(pos));
            origin = rec.m_pose.Org();
        }
        std::vector<CTgt> tgts;
        CV3 origin;
    } rx;
    HeadVehicle head;
    CTskBathy task;
    task.TaskID = 6;
    task.DigType = CTskBathy::DIG_SPLIT;
    task.SetVehicle(&head.vh);
    BindSlot(task, head, 1);

    CTgtImg* img = task.GetImg(1);
    ASSERT_NE(img, nullptr);
    Img shape(400, 64);
    Ridge(shape);
    img->Alloc(400, 64);
    std::memcpy(img->m_pData, shape.p->m_pData, size_t(400) * 64);
    img->m_nStartRng = 0;
    img->m_nEndRng = 400;
    img->m_nStartBrg = 0;
    img->m_nEndBrg = 64;
    img->m_tgtRec.m_tm = 5.0;
    // Looking 30 degrees down, so the depth gates (1 m to 10 m) hold the seabed's lines.
    img->m_tgtRec.m_txAngle = 30.0;
    img->m_nState = IMG_DATA;
    ASSERT_EQ(CTask::PreBufferImgToAll(img), 1);
    task.OnTrigger(5.0, 0.1);

    // Soundings on the seabed's lines, placed down their beams from the head at their range.
    ASSERT_EQ(rx.tgts.size(), 60u);
    for (const CTgt& t : rx.tgts) {
        EXPECT_EQ(t.m_nRng, (kRidgeBase + t.m_nBrg / 1000) * 1000);
        EXPECT_NEAR((t.m_pos - rx.origin).Length(), t.m_range, 1e-9);
        EXPECT_NEAR(t.m_pos.z - rx.origin.z, 0.5 * t.m_range, 1e-6);
        EXPECT_GT(t.m_range, 0.0);
    }
    task.SetVehicle(nullptr);
}

TEST_F(Bathy, SplitBandsFollowTheCrossOver)
{
    // A flat image: no oblique fit finds a vertex, so only the perpendicular band keeps targets.
    Img img(300, 256);
    std::memset(img.p->m_pData, 100, size_t(300) * 256);
    std::vector<int> maxLine(256, 120), maxVal(256, 100);
    struct Case {
        int xover, first, last;
    } cases[] = {{75, 53, 202}, {126, 2, 253}, {200, 2, 253}, {0, -1, -1}, {-10, -1, -1}};
    for (const Case& c : cases) {
        img.p->m_tgtRec.ClearTgts();
        task.XOver = c.xover;
        task.DigSplit(img.p, maxLine.data(), maxVal.data());
        const auto tgts = img.Tgts();
        if (c.first < 0) {
            EXPECT_TRUE(tgts.empty()) << "XOver " << c.xover;
            continue;
        }
        ASSERT_EQ(int(tgts.size()), c.last - c.first + 1) << "XOver " << c.xover;
        EXPECT_EQ(tgts.begin()->first, c.first);
        EXPECT_EQ(tgts.rbegin()->first, c.last);
        for (const auto& [beam, t] : tgts)
            EXPECT_EQ(t.second, CTskBathy::TGT_REFINED_PERP) << beam;
    }
}

TEST_F(Bathy, AutomaticRulesPickTheirWindows)
{
    // Beam 5 of a 10-beam image, one bright pixel in the window each rule should choose.
    struct Case {
        const char* rule;
        int peak4, peak5, peak6; // peak lines (strong when non-zero)
        int line4, line6;        // beam lines either side
        int max5, maxVal5;
        int bright; // line of the one bright pixel
        int mode;   // 0: no target
    } cases[] = {
        {"strong peak", 0, 100, 0, 0, 0, 0, 0, 100, CTskBathy::AUTO_PEAK},
        {"strong neighbours", 104, 0, 100, 0, 0, 0, 0, 104, CTskBathy::AUTO_NEIGHBOURS},
        {"peak between the beam lines", 0, 100, 0, 120, 90, 0, 0, 99, CTskBathy::AUTO_BETWEEN},
        {"bright maximum", 0, 0, 0, 0, 0, 100, 60, 102, CTskBathy::AUTO_MAXIMUM},
        {"dim maximum", 0, 0, 0, 0, 0, 100, 50, 100, 0},
    };
    for (const Case& c : cases) {
        Img img(300, 10);
        img.Set(c.bright, 5, 90);
        std::vector<int> peakLine(10, 0), peakVal(10, 0), maxLine(10, 0), maxVal(10, 0);
        peakLine[4] = c.peak4;
        peakLine[6] = c.peak6;
        peakLine[5] = c.peak5;
        // Rule 1 needs beam 5's own peak strong; the between rule needs it weak.
        const bool between = c.mode == CTskBathy::AUTO_BETWEEN;
        for (int b : {4, 5, 6})
            peakVal[b] = peakLine[b] ? (between ? 10 : 90) : 0;
        maxVal[4] = maxVal[6] = between ? 90 : 0;
        maxVal[5] = c.maxVal5 ? c.maxVal5 : (between ? 90 : 0);
        maxLine[5] = c.max5;
        img.p->m_pBeamLine[4] = c.line4;
        img.p->m_pBeamLine[6] = c.line6;
        task.DigAuto(img.p, maxLine.data(), maxVal.data(), peakLine.data(), peakVal.data());
        const auto tgts = img.Tgts();
        if (!c.mode) {
            EXPECT_EQ(tgts.count(5), 0u) << c.rule;
            continue;
        }
        ASSERT_EQ(tgts.count(5), 1u) << c.rule;
        EXPECT_EQ(tgts.at(5).second, c.mode) << c.rule;
        EXPECT_EQ(tgts.at(5).first, c.bright * 1000) << c.rule;
    }
}

TEST_F(Bathy, RejectedObliqueFitDropsASplitTargetAndKeepsAnAutomaticOne)
{
    // Beam 5's line 100 rises to the right across the fit row: no vertex within half a beam.
    Img img(300, 10);
    const int row[] = {0, 0, 100, 99, 98};
    for (int k = 0; k < 5; ++k)
        img.Set(100, 3 + k, row[k]);
    double roots[5], a = 0, b = 0, c = 0;
    for (int k = 0; k < 5; ++k)
        roots[k] = std::sqrt(double(row[k]));
    ASSERT_GE(std::fabs(CTskBathy::LSBrgABC(roots, 5, a, b, c)), 0.5);

    std::vector<int> maxLine(10, 0), maxVal(10, 0), peakLine(10, 0), peakVal(10, 0);
    maxLine[5] = peakLine[5] = 100;
    maxVal[5] = peakVal[5] = 100;
    task.XOver = 0; // every beam oblique
    task.DigSplit(img.p, maxLine.data(), maxVal.data());
    EXPECT_EQ(img.p->m_tgtRec.GetCount(), 0);

    task.DigAuto(img.p, maxLine.data(), maxVal.data(), peakLine.data(), peakVal.data());
    ASSERT_EQ(img.p->m_tgtRec.GetCount(), 1);
    const CTgt& t = *img.p->m_tgtRec.GetHead();
    EXPECT_EQ(t.m_state, CTskBathy::AUTO_PEAK);
    EXPECT_EQ(t.m_nRng, 100000);
    EXPECT_EQ(t.m_nBrg, 5000);
    EXPECT_EQ(t.m_level, uint16_t(int(a * 100.0 * 255.0 / 100.0)));
}

TEST_F(Bathy, PerpendicularRefinementWeighsTheLinesAboutThePeak)
{
    Img img(100, 8);
    const int fall[] = {200, 150, 120, 100, 80, 60, 40, 30, 20, 10};
    for (int i = 0; i < 10; ++i) {
        img.Set(50 + i, 3, fall[i]);
        img.Set(50 - i, 3, fall[i]);
    }
    // Ten lines away the column is lopsided; the walk stops at nine.
    img.Set(60, 3, 5);
    img.Set(40, 3, 0);
    CTgt t;
    t.m_nRng = 50000;
    t.m_nBrg = 3000;
    t.m_level = 200;
    task.PerpTgt(img.p, &t);
    EXPECT_EQ(t.m_nRng, 50000);
    EXPECT_EQ(t.m_state, CTskBathy::TGT_REFINED_PERP);

    // Near the first line the walk stops at the image's edge.
    img.Set(0, 3, 150);
    img.Set(2, 3, 10);
    t.m_nRng = 1000;
    t.m_level = 200;
    task.PerpTgt(img.p, &t);
    EXPECT_EQ(t.m_nRng, int(1000.0 * (200 * 1 + 150 * 0 + 10 * 2) / 360.0));
}

TEST_F(Bathy, ObliqueRefinementFallsBackAtTheFanEdges)
{
    // A flat image: wherever the fit row fits inside the image the fit finds nothing (state 0); where it
    // would reach outside, the perpendicular refinement takes over.
    Img img(100, 8);
    std::memset(img.p->m_pData, 60, size_t(100) * 8);
    struct Case {
        int beam;
        int state;
    } cases[] = {{0, 3}, {1, 3}, {2, 0}, {5, 0}, {6, 3}, {7, 3}};
    for (const Case& c : cases) {
        CTgt t;
        t.m_nRng = 40000;
        t.m_nBrg = c.beam * 1000;
        t.m_level = 60;
        task.ObliqueTgt(img.p, &t, 5);
        EXPECT_EQ(t.m_state, c.state) << "beam " << c.beam;
    }
}

TEST(BathyFit, ParabolaVertexAcrossBeams)
{
    struct Case {
        double v[5];
        double vertex;
    } cases[] = {
        {{1, 2, 3, 2, 1}, 0.0},
        {{1, 2, 3, 4, 5}, 1.0}, // no curvature
        {{4, 4, 4, 4, 4}, 1.0},
        {{-0.0625, 3.4375, 4.9375, 4.4375, 1.9375}, 0.25}, // 5 - (x - 0.25)^2
    };
    for (const Case& c : cases) {
        double a, b, cc;
        EXPECT_NEAR(CTskBathy::LSBrgABC(c.v, 5, a, b, cc), c.vertex, 1e-12);
        EXPECT_NEAR(CTask::LSBrg(c.v, 5), c.vertex, 1e-12);
    }
    double a, b, c;
    const double v[] = {1, 2, 3, 2, 1};
    CTskBathy::LSBrgABC(v, 5, a, b, c);
    EXPECT_NEAR(c, -3.0 / 7.0, 1e-12);
    EXPECT_NEAR(a, (9.0 + 30.0 / 7.0) / 5.0, 1e-12);
    EXPECT_EQ(CTask::LSBrg(v, 0), 1.0);
}

TEST_F(Bathy, OddImagesAreSafe)
{
    // Wider than any fixed array, narrower than the filter's reach, and a window that starts late.
    for (unsigned beams : {2048u, 4u, 5u, 1u}) {
        Img img(300, beams);
        for (unsigned i = 0; i < 300 * beams; ++i)
            img.p->m_pData[i] = uint8_t((i * 2654435761u) >> 24);
        img.p->m_nStartRng = 100;
        img.p->m_nEndRng = 400;
        img.p->m_nStartBrg = 10;
        img.p->m_nEndBrg = 10 + beams;
        for (int method : {CTskBathy::DIG_AUTO, CTskBathy::DIG_SPLIT}) {
            task.DigType = method;
            task.Digitise(img.p);
            if (beams < CTskBathy::kMinBeams) {
                EXPECT_EQ(img.p->m_tgtRec.GetCount(), 0) << beams;
            }
            img.Tgts(); // at most one target per beam
        }
    }
}

// ---------------------------------------------------------------- second-receiver targets

namespace {

struct Placing : ::testing::Test {
    Placing()
    {
        task.COruWnd::m_name = "Bathy";
        task.SetVehicle(&head.vh);
        BindSlot(task, head, 1);
    }
    ~Placing() override { task.SetVehicle(nullptr); }

    // A record of slot 1 with one target per (beam, line); every bearing 0.
    CTgtRec& Record(std::initializer_list<std::pair<int, int>> tgts, int beams = 256)
    {
        rec.m_ping.PingID = 1;
        rec.m_ping.SetNumBeams(beams);
        rec.m_ping.SetBearingTable(static_cast<const double*>(nullptr), beams);
        rec.m_tm = 10.0;
        // Looking 30 degrees down, so soundings at different ranges lie at different depths.
        rec.m_txAngle = 30.0;
        rec.ClearTgts();
        for (const auto& [beam, line] : tgts) {
            CTgt* t = new CTgt;
            t->m_nBrg = beam * 1000;
            t->m_nRng = line * 1000;
            rec.AddTail(t);
        }
        return rec;
    }
    void Heading(float deg)
    {
        if (!gyro) {
            gyro = new CNdGyro;
            head.vh.crp.AddChild(gyro);
            head.vh.crp.CalcRelMat();
            head.vh.crp.gyroNode = gyro;
        }
        gyro->buffer.Clear();
        for (double t : {9.0, 11.0}) {
            CSnsrGyro g;
            g.time = t;
            g.heading = deg;
            gyro->buffer.Add(new CSnsrGyro(g));
        }
    }

    HeadVehicle head;
    CTskBathy task;
    CTgtRec rec;
    CNdGyro* gyro = nullptr;
    ReportTap tap;
};

} // namespace

TEST_F(Placing, TargetsLieAtTheirRangeWithTheHeadingQuadrant)
{
    struct Case {
        float heading;
        int quadrant;
    } cases[] = {{0.0f, 0}, {90.0f, 1}, {359.7f, 3}, {-10.0f, 3}, {200.0f, 2}};
    for (const Case& c : cases) {
        Heading(c.heading);
        CTgtRec& r = Record({{100, 400}});
        task.CalcTgts(&r);
        ASSERT_EQ(r.GetCount(), 1);
        const CTgt& t = *r.GetHead();
        EXPECT_EQ(t.m_state, 1);
        EXPECT_EQ(t.m_level, c.quadrant) << "heading " << c.heading;
    }
    // Without a source both speeds are 1500 m/s: the target lies at half the time of flight from the head.
    EXPECT_EQ(rec.m_ping.SosAtXd, 1500.0f);
    const CTgt& t = *rec.GetHead();
    CMat rx;
    double heave = 0.0;
    head.rx->GetMatAtTime(10.0, rx, heave, true);
    const double range = 0.5 * rec.m_ping.GetTime(400000) * 1500.0;
    EXPECT_NEAR((t.m_pos - rx.Org()).Length(), range, 0.05);
}

TEST_F(Placing, ProfileAveragesDeviationsPerBeam)
{
    // Two records of soundings on beams 10 (near) and 11 (far), and one on beam 300, which stays out of
    // the profile; the bearings tilt the beams so the two depths differ.
    std::vector<double> z10, z11;
    for (int i = 0; i < 2; ++i) {
        CTgtRec& r = Record({{10, 400}, {11, 800}, {300, 600}}, 512);
        for (int b = 0; b < 512; ++b)
            r.m_ping.m_pBrg[b] = 0.3;
        task.CalcTgts(&r);
        ASSERT_EQ(r.GetCount(), 3);
        for (COruPtr* pos = r.GetHeadPos(); pos;)
            ASSERT_EQ(r.GetNext(pos)->m_state, 1);
        const CTgt* t10 = r.GetHead();
        const CTgt* t11 = static_cast<const CTgt*>(r.GetHeadPos()->next->data);
        const double mean = (t10->m_pos.z + t11->m_pos.z + r.GetTail()->m_pos.z) / 3.0;
        z10.push_back(t10->m_pos.z - mean);
        z11.push_back(t11->m_pos.z - mean);
    }
    ASSERT_NE(z10[0], z11[0]);
    EXPECT_EQ(task.m_profilePings, 2);
    EXPECT_EQ(task.m_profile[10].x, 2.0);
    EXPECT_EQ(task.m_profile[11].x, 2.0);
    double counted = 0.0;
    for (const CV3& e : task.m_profile)
        counted += e.x;
    EXPECT_EQ(counted, 4.0) << "beam 300 is not in the profile";
    EXPECT_NEAR(task.m_profile[10].z, z10[0] + z10[1], 1e-9);
    EXPECT_NEAR(task.m_profile[11].z, z11[0] + z11[1], 1e-9);

    const auto lines = task.ProfileLines();
    ASSERT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "1,0.000,0.000,0.000");
    EXPECT_EQ(lines[255], "256,0.000,0.000,0.000");
    char want[64];
    std::snprintf(want, sizeof want, "11,%1.3lf,%1.3lf,1.000", task.m_profile[10].z / 2.0, task.m_profile[10].y / 2.0);
    EXPECT_EQ(lines[10], want);

    task.ResetProfile();
    EXPECT_EQ(task.m_profilePings, 0);
    EXPECT_EQ(task.m_profile[10].x, 0.0);
}

TEST_F(Placing, MissingNodesLeaveTheTargetsAndSayWhy)
{
    CTgtRec& r = Record({{10, 400}});
    r.GetHead()->m_state = 7;
    task.Slot(1)->node[CTskPing::TX1] = nullptr;
    task.CalcTgts(&r);
    EXPECT_EQ(r.GetHead()->m_state, 7);
    EXPECT_EQ(tap.Texts(0), std::vector<std::string>{"Bathy: Cannot calculate targets Ping:ON, RX:ON, TX:OFF"});
    EXPECT_EQ(task.m_profilePings, 0);
}

TEST_F(Placing, BeamsOutsideTheBearingTableAreNotPlaced)
{
    CTgtRec& r = Record({{10, 400}, {300, 400}}, 256);
    task.CalcTgts(&r);
    const CTgt& outside = *r.GetTail();
    EXPECT_EQ(outside.m_state, 0);
    EXPECT_EQ(task.m_profile[10].x, 1.0);
}

TEST(BathyRegistry, EveryKindIsCreatedByName)
{
    for (const char* name : {"CTskBathy", "CTskSingle", "CTskArea", "CTskCut", "CTskDual", "CTskFT"}) {
        CObject* o = CRuntimeClass::CreateObject(name);
        ASSERT_NE(o, nullptr) << name;
        auto* task = dynamic_cast<CTask*>(o);
        ASSERT_NE(task, nullptr) << name;
        EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, name);
        const std::string kind = name;
        EXPECT_EQ(task->NPings, kind == "CTskDual" ? 2 : kind == "CTskFT" ? 0 : 1) << name;
        if (auto* b = dynamic_cast<CTskBathy*>(task)) {
            EXPECT_EQ(b->DwFlags & 7u, 7u) << name;
        }
        delete o;
    }
}

TEST(BathySettings, KeysFollowTheTasksAndRoundTrip)
{
    const std::string path = std::string(testing::TempDir()) + "tskbathy_" + std::to_string(getpid()) + ".xml";
    {
        CTskBathy out;
        out.ZPlane = 12.5;
        out.GateRange = 33;
        out.DigType = CTskBathy::DIG_SPLIT;
        out.GateType = 3;
        out.XOver = 90;
        out.LClip = 7;
        out.RClip = 9;
        CESet set(1);
        CESetObj* obj = set.AddCol("Tasks")->AddObj("B", "CTskBathy");
        out.Settings(*obj);
        std::vector<std::string> keys;
        for (COruPtr* pos = obj->GetHeadPos(); pos;)
            keys.push_back(obj->GetNext(pos)->key);
        const std::vector<std::string> own = {"ZPlane", "GateRange", "DigType", "GateType", "XOver", "LClip", "RClip"};
        ASSERT_GE(keys.size(), own.size());
        EXPECT_EQ(std::vector<std::string>(keys.end() - long(own.size()), keys.end()), own);
        ASSERT_EQ(set.Save(path), 1);
    }
    CESet in(0);
    ASSERT_EQ(in.Load(path), 1);
    CESetObj* obj = in.GetCol("Tasks") ? in.GetCol("Tasks")->GetObj("B") : nullptr;
    ASSERT_NE(obj, nullptr);
    CTskBathy t;
    t.Settings(*obj);
    EXPECT_EQ(t.ZPlane, 12.5);
    EXPECT_EQ(t.GateRange, 33);
    EXPECT_EQ(t.DigType, CTskBathy::DIG_SPLIT);
    EXPECT_EQ(t.GateType, 3);
    EXPECT_EQ(t.XOver, 90);
    EXPECT_EQ(t.LClip, 7);
    EXPECT_EQ(t.RClip, 9);
    std::remove(path.c_str());
}
