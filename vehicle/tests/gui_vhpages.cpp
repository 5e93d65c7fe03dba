// The vehicle pages made as the workspace makes them: by class name with a "Vehicle" option, attached to it or only pointing at it.
#include <gtest/gtest.h>

#include <string>

#include "VhPageRig.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhBuf.h"
#include "vehicle/VhCrp.h"
#include "vehicle/VhSnsrCfg.h"
#include "vehicle/VhStatus.h"

namespace {

template <class T> CVehicle* VehicleOf(COruWnd* w)
{
    return static_cast<T*>(w)->vehicle;
}

} // namespace

TEST(VhPages, MadeByClassNameFindTheirVehicleByOption)
{
    struct Case {
        const char* cls;
        CVehicle* (*vehicleOf)(COruWnd*);
        bool attached;
    };
    const Case cases[] = {
        {"CVhCrp", &VehicleOf<CVhCrp>, true},
        {"CVhSnsrCfg", &VehicleOf<CVhSnsrCfg>, true},
        {"CVhBuf", &VehicleOf<CVhBuf>, false},
        {"CVhStatus", &VehicleOf<CVhStatus>, false},
    };
    CVehicle ship;
    ship.COruWnd::m_name = "Ship";
    for (const Case& c : cases) {
        auto page = VhRig::Open<COruWnd>(c.cls, "Ship", 300, 300);
        ASSERT_NE(page, nullptr) << c.cls;
        EXPECT_TRUE(page->IsKindOf(CRuntimeClass::FromName(c.cls))) << c.cls;
        EXPECT_EQ(c.vehicleOf(page.get()), &ship) << c.cls;
        EXPECT_EQ(ship.m_attached.Find(page.get()) != nullptr, c.attached) << c.cls;
        page.reset();
        EXPECT_EQ(ship.m_attached.GetCount(), 0) << c.cls;

        // A name of no vehicle: no vehicle, no controls, attached to nothing.
        auto none = VhRig::Open<COruWnd>(c.cls, "Nobody", 300, 300);
        ASSERT_NE(none, nullptr) << c.cls;
        EXPECT_EQ(c.vehicleOf(none.get()), nullptr) << c.cls;
        EXPECT_TRUE(VhRig::Controls(*none).empty()) << c.cls;
        EXPECT_EQ(ship.m_attached.GetCount(), 0) << c.cls;
    }
}
