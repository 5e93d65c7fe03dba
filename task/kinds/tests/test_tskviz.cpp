// Tests of the volume viewer: depth range and shared view from the loaded data, loading, reloading with the filter, and stepping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/display/MdlPos.h"
#include "core/settings/ESet.h"
#include "task/framework/TaskReportCodes.h"
#include "task/framework/tests/TaskRig.h"
#include "task/kinds/TskViz.h"
#include "task/kinds/TskWF.h"
#include "task/kinds/tests/VolRig.h"

namespace {

using TaskRig::ReportTap;

// The curtain is 20 m deep over 200 rows, so one row stands for 0.1 m.
constexpr unsigned kRows = 200, kBeams = 100;

// A vertical curtain of beams: beam b runs from (b, 0, 0) down to (b, farY, 20), so row r lies at depth
// 20 r / 200; rows first to last (inclusive) hold value, the rest 5.
std::unique_ptr<CTgtImg> Curtain(unsigned first, unsigned last, uint8_t value, double farY = 10.0)
{
    auto img = VolRig::Img(0.0, kRows, kBeams, 5);
    for (unsigned b = 0; b < kBeams; ++b) {
        img->m_nearPts[b] = CV3(b, 0.0, 0.0);
        img->m_farPts[b] = CV3(b, farY, 20.0);
    }
    // The second condition clips the range to the image, so a last beyond the final row is cut off
    // instead of written past the samples.
    for (unsigned r = first; r <= last && r < kRows; ++r)
        for (unsigned b = 0; b < kBeams; ++b)
            img->m_pData[r * kBeams + b] = value;
    return img;
}

// Saves images through a waterfall, as a viewer meets them.
void SaveImgs(const std::string& path, std::vector<std::unique_ptr<CTgtImg>> imgs)
{
    CTskWF wf;
    // The limit is set to the number of images before the first one goes in, so that the waterfall
    // keeps them all until Save.
    wf.MaxImgs = int(imgs.size());
    for (auto& img : imgs)
        wf.Digitise(img.get());
    ASSERT_EQ(wf.Save(path), 1);
}

struct Viz : testing::Test {
    // s_mdlPos is static and outlives a viewer, so an automatic view left in it would be met by
    // the next test.
    void TearDown() override { CMdlPos::s_mdlPos.RemoveAll(); }
    CTskViz viz;
    ReportTap tap;
    VolRig::TempDir dir;
};

TEST_F(Viz, StrongReturnsSetTheDepthRangeAndTheSharedView)
{
    std::vector<std::unique_ptr<CTgtImg>> imgs;
    imgs.push_back(Curtain(50, 120, 200)); // 5 m to 12 m
    SaveImgs(dir / "a.buf", std::move(imgs));
    ASSERT_EQ(viz.Load(dir / "a.buf"), 1);
    // Rows 50 to 120 at 0.1 m each span 5 m to 12 m; the half metre of tolerance is worth five
    // rows.
    EXPECT_NEAR(viz.Z0, 5.0, 0.5);
    EXPECT_NEAR(viz.Z1, 12.0, 0.5);
    ASSERT_NE(viz.m_mdlPos, nullptr);
    EXPECT_EQ(viz.m_mdlPos->m_name, "Auto Extents");
    // Beams 0 to 99 stand 1 m apart, so x spans 99 with its middle at 49.5, and y runs from 0 to
    // 10 with its middle at 5. The z of the centre is the negated middle depth, about -8.5.
    EXPECT_DOUBLE_EQ(viz.m_mdlPos->m_zoom, 99.0);
    EXPECT_DOUBLE_EQ(viz.m_mdlPos->m_centre.x, 49.5);
    EXPECT_DOUBLE_EQ(viz.m_mdlPos->m_centre.y, 5.0);
    EXPECT_DOUBLE_EQ(viz.m_mdlPos->m_centre.z, -(viz.Z0 + viz.Z1) / 2.0);
    EXPECT_EQ(tap.Texts(0), std::vector<std::string>{"Extents (0.00, 0.00, 0.00), (99.00, 10.00, 0.00)"});
}

TEST_F(Viz, WeakDataWideDataAndTheSwitchOff)
{
    struct Case {
        const char* what;
        uint8_t value;
        double farY;
        int32_t autoEx;
        double z0, z1;
    } cases[] = {
        {"nothing above 12", 12, 10.0, 1, 120.0, 120.0},
        {"wider than 1000 m", 200, 2000.0, 1, -1.0, 3.0},
        {"automatic extents off", 200, 10.0, 0, -1.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTskViz v;
        v.AutoEx = c.autoEx;
        // -1 and 3 are start values that show whether a load touched the range: they survive in
        // the last two cases, while weak data sets both ends to 120.
        v.Z0 = -1.0;
        v.Z1 = 3.0;
        std::vector<std::unique_ptr<CTgtImg>> imgs;
        imgs.push_back(Curtain(50, 120, c.value, c.farY));
        SaveImgs(dir / "w.buf", std::move(imgs));
        ASSERT_EQ(v.Load(dir / "w.buf"), 1);
        EXPECT_EQ(v.Z0, c.z0);
        EXPECT_EQ(v.Z1, c.z1);
        // Only the weak case, the one that ends at 120, makes a shared view; the other two leave
        // the pointer null.
        EXPECT_EQ(v.m_mdlPos != nullptr, c.z0 == 120.0);
        CMdlPos::s_mdlPos.RemoveAll();
    }
}

TEST_F(Viz, DamagedFileKeepsTheLoadedImagesAndSharpenReloads)
{
    std::vector<std::unique_ptr<CTgtImg>> imgs;
    auto img = Curtain(0, 0, 0);
    // Every seventh sample is bright on a dark ground, which gives the sharpening filter edges to
    // change; flat data could come through it unaltered.
    for (unsigned i = 0; i < img->m_nDataSize; ++i)
        img->m_pData[i] = uint8_t(i % 7 == 3 ? 220 : 30);
    const std::vector<uint8_t> original(img->m_pData, img->m_pData + img->m_nDataSize);
    imgs.push_back(std::move(img));
    SaveImgs(dir / "vol001.buf", std::move(imgs));
    viz.AutoEx = 0;
    viz.m_lastFile = dir / "vol001.buf";
    viz.Reload();
    ASSERT_EQ(viz.Imgs().GetCount(), 1);
    const CTgtImg* plain = viz.Imgs().GetHead();
    EXPECT_EQ(std::vector<uint8_t>(plain->m_pData, plain->m_pData + plain->m_nDataSize), original);

    viz.m_flt.m_bActive = 1;
    viz.Reload();
    const CTgtImg* sharp = viz.Imgs().GetHead();
    EXPECT_NE(std::vector<uint8_t>(sharp->m_pData, sharp->m_pData + sharp->m_nDataSize), original);

    std::vector<uint8_t> cut = VolRig::Bytes(dir / "vol001.buf");
    cut.resize(cut.size() / 2);
    VolRig::WriteBytes(dir / "vol002.buf", cut);
    // The name moves on even though the load fails, so a further Next would step past the damaged
    // file instead of meeting it again.
    viz.Next();
    EXPECT_EQ(viz.m_lastFile, dir / "vol002.buf");
    EXPECT_EQ(viz.Imgs().GetCount(), 1);
    EXPECT_EQ(tap.Texts(TaskAlarm::kBufferLoad),
              std::vector<std::string>{"Volume Viewer <Load>:File " + dir / "vol002.buf" + " is damaged"});
    viz.m_lastFile = dir / "vol000.buf";
    viz.Prev();
    // There is no number below 000, so Prev leaves the name as it is.
    EXPECT_EQ(viz.m_lastFile, dir / "vol000.buf");
}

TEST(VizSettings, KeysAndCreationByClassName)
{
    CTskViz v;
    EXPECT_EQ(v.AutoEx, 1);
    EXPECT_EQ(v.ImgQual, 3);
    v.Direction = 1;
    // 0 differs from the default of 1 checked above, so the value found in back must have come
    // from the set.
    v.AutoEx = 0;
    CESet out(1);
    CESetObj* obj = out.AddCol("Tasks")->AddObj("Viz", "CTskViz");
    v.Settings(*obj);
    CESet in(0);
    CESetObj* copy = in.AddCol("Tasks")->AddObj("Viz", "CTskViz");
    for (COruPtr* pos = obj->GetHeadPos(); pos;) {
        const CESetItm* itm = obj->GetNext(pos);
        copy->AddTail(new CESetItm(itm->key, itm->value));
    }
    CObject* o = CRuntimeClass::CreateObject("CTskViz");
    auto* back = dynamic_cast<CTskViz*>(o);
    ASSERT_NE(back, nullptr);
    back->Settings(*copy);
    EXPECT_EQ(back->Direction, 1);
    EXPECT_EQ(back->AutoEx, 0);
    delete o;
}

} // namespace
