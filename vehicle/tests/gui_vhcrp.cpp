// CRP options page on Qt's offscreen platform: creation by class name, selectors by node kind, tooltips, correction mode and periods reaching the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VhPageRig.h"
#include "core/base/OruMsg.h"
#include "core/base/OruReport.h"
#include "vehicle/NdSensor.h"
#include "vehicle/NdXd.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VehicleReportCodes.h"
#include "vehicle/VhCrp.h"

using VhRig::Add;
using VhRig::Texts;

namespace {

// A ship with two antennas, a gyro, a depth sensor and a head, but no motion sensor.
struct Ship {
    CVehicle v;
    CNdPos* gpsA;
    CNdPos* gpsB;
    CNdGyro* gyro;
    CNdZ* depth;
    Ship()
    {
        v.COruWnd::m_name = "Ship";
        gpsA = Add<CNdPos>(v.crp, "Bow GPS");
        gpsB = Add<CNdPos>(v.crp, "Stern GPS");
        gyro = Add<CNdGyro>(v.crp, "Gyro");
        depth = Add<CNdZ>(v.crp, "Depth");
        Add<CNdXd>(v.crp, "Head")->SetupChildArrays();
    }
};

std::unique_ptr<CVhCrp> OpenPage(const std::string& vehicle)
{
    return VhRig::Open<CVhCrp>("CVhCrp", vehicle, 320, 300);
}

// The edit right of a label text in the page's rows.
CECtrl* EditAfter(CVhCrp& page, const std::string& label)
{
    const auto all = VhRig::Controls(page);
    for (size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i]->m_ctlType == ECT_TEXT && all[i]->GetText() == label)
            return all[i + 1];
    return nullptr;
}

// The tooltip the pointer finds over the middle of a control.
std::string TipAt(CECtrl* c)
{
    CRect r;
    c->GetClientRect(&r);
    CPoint p(r.Width() / 2, r.Height() / 2);
    c->ClientToScreen(&p);
    std::string tip;
    CECtrl::GetTip(p, tip);
    return tip;
}

} // namespace

TEST(VhCrp, NameAndTopic)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_name, "CRP Manager");
    EXPECT_EQ(page->m_topic, "Vehicle CRP Options");
    // Without a vehicle the selectors stay unbound.
    auto none = OpenPage("Nobody");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->posSel.target, nullptr);
}

TEST(VhCrp, SelectorsListTheirOwnKindAndCarryTheirTips)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    struct Case {
        CECombo* combo;
        std::vector<std::string> texts;
        const char* tip;
    };
    const Case cases[] = {
        {&page->posSel, {"<none>", "Bow GPS", "Stern GPS"}, "Select the gps sensor to use for position corrections"},
        {&page->gyroSel, {"<none>", "Gyro"}, "Select the gyro to use for heading corrections"},
        {&page->mruSel, {"<none>"}, "Select the motion sensor to use pitch and roll corrections"},
        {&page->zSel, {"<none>", "Depth"}, "Select the depth sensor to use for depth corrections"},
        {&page->tideSel, {"<Select Here>"}, "Select the tide file to use for datum corrections"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Texts(c.combo), c.texts) << c.tip;
        EXPECT_EQ(TipAt(c.combo), c.tip);
    }
    CECtrl* corr = EditAfter(*page, "Correction");
    ASSERT_NE(corr, nullptr);
    EXPECT_EQ(TipAt(corr), "Select how the depth of the CRP is corrected");

    // A choice by mouse lands in the root's source field at once.
    VhRig::Pick(&page->posSel, 2);
    EXPECT_EQ(ship.v.crp.posNode, ship.gpsB);
    VhRig::Pick(&page->gyroSel, 1);
    EXPECT_EQ(ship.v.crp.gyroNode, ship.gyro);
    VhRig::Pick(&page->posSel, 0);
    EXPECT_EQ(ship.v.crp.posNode, nullptr);

    // Nodes inserted or renamed in the tree show at once; a removed one leaves the list.
    auto* mru = Add<CNdMru>(ship.v.crp, "Motion");
    ship.v.NotifyWnd(ORUNFY_NODE_INSERTED, mru);
    EXPECT_EQ(Texts(&page->mruSel), (std::vector<std::string>{"<none>", "Motion"}));
    ship.gyro->name = "North Gyro";
    ship.v.NotifyWnd(ORUNFY_NODE_RENAMED, ship.gyro);
    EXPECT_EQ(Texts(&page->gyroSel), (std::vector<std::string>{"<none>", "North Gyro"}));
    ship.v.DestroyNode(mru);
    EXPECT_EQ(Texts(&page->mruSel), (std::vector<std::string>{"<none>"}));
}

TEST(VhCrp, SensorAndDatumWithoutATideTableSaysSoAtTheNextPose)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    auto* corr = dynamic_cast<CECombo*>(EditAfter(*page, "Correction"));
    ASSERT_NE(corr, nullptr);
    EXPECT_EQ(Texts(corr), (std::vector<std::string>{"No Correction", "Datum Only", "Position Z", "Z Sensor",
                                                     "Z Sensor and Datum", "Position Z and Datum"}));
    VhRig::Pick(corr, 4);
    EXPECT_EQ(ship.v.crp.zType, CRPZ_SENSOR_DATUM);

    VhRig::ReportTap tap(Oru::ReportKind::Status, VehicleStatus::kTideSelection, false);
    CMat m;
    double heave;
    ship.v.crp.GetMatAtTime(100.0, m, heave, true);
    ASSERT_FALSE(tap.lines.empty());
    EXPECT_EQ(tap.lines.back(), "No tide selection");
}

TEST(VhCrp, TypedPeriodsAndSquatReachTheRoot)
{
    Ship ship;
    auto page = OpenPage("Ship");
    ASSERT_NE(page, nullptr);
    VhRig::TypeInto(EditAfter(*page, "Motion Period"), "30");
    EXPECT_EQ(ship.v.crp.avgPeriod, 30.0);
    VhRig::TypeInto(EditAfter(*page, "@"), "0.75");
    EXPECT_EQ(ship.v.crp.squatScale, 0.75);

    // Heading east at 2 m/s.
    for (int i = 0; i < 10; ++i) {
        auto* s = new CSnsrCrp;
        s->time = 100.0 + i;
        s->position = CV3(2.0 * i, 0.0, 0.0);
        ship.v.crp.crpBuf.Add(s);
    }
    double course = -1, speed = -1;
    ship.v.crp.CalcCSOG(course, speed);
    EXPECT_NEAR(course, 90.0, 1e-9);
    EXPECT_NEAR(speed, 2.0, 1e-9);
    // A CSMG period of 0 keeps only the newest two samples: too few for a course or a speed.
    VhRig::TypeInto(EditAfter(*page, "CSMG Period"), "0");
    EXPECT_EQ(ship.v.crp.csmgPeriod, 0.0);
    ship.v.crp.CalcCSOG(course, speed);
    EXPECT_EQ(course, 0.0);
    EXPECT_EQ(speed, 0.0);
}
