// The views' shared ruler without a window: what it measures, its read-out texts in both unit systems, and its lines.
#include "core/display/Mdl.h"
#include "core/math/EUnits.h"
#include "display/ViewParts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Checks the ruler from its two end points to its texts and lines. Measured reduces the points to
// a Measure, which the text functions format in the global EUnits::system; Units sets that system
// for one scope and restores the earlier one at its end. RulerLines returns points in pairs, one
// pair to a line.
struct Units {
    int saved = EUnits::system;
    explicit Units(int system) { EUnits::system = system; }
    ~Units() { EUnits::system = saved; }
};

TEST(ViewParts, MeasuresBearingAndSlopeWithTheirSignsWhereAtan2HasNone)
{
    struct Case {
        CV3 d;
        double range, horz, drop, bearing, slope;
    };
    // With no horizontal distance, the sign of dy picks a bearing of 90 or -90 and that of dz the
    // slope; zero counts as positive, so a ruler of no length reads 90 for both.
    const Case cases[] = {
        {{3, 4, 0}, 5, 5, 0, 53.130102, 0},
        {{0, 2, 0}, 2, 2, 0, 90, 0},
        {{0, -2, 0}, 2, 2, 0, -90, 0},
        {{-2, 0, 0}, 2, 2, 0, 180, 0},
        {{0, 0, 3}, 3, 0, -3, 90, 90},
        {{0, 0, -3}, 3, 0, 3, 90, -90},
        {{0, -1e-9, -3}, 3, 1e-9, 3, -90, -90},
        {{0, 0, 0}, 0, 0, 0, 90, 90},
        {{1, 1, -std::sqrt(2.0)}, 2, std::sqrt(2.0), std::sqrt(2.0), 45, -45},
    };
    const CV3 start(10, -20, -5);
    for (const Case& c : cases) {
        const ViewParts::Measure m = ViewParts::Measured(start, start + c.d);
        EXPECT_NEAR(m.range, c.range, 1e-6) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_NEAR(m.horz, c.horz, 1e-6) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_NEAR(m.drop, c.drop, 1e-6) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_NEAR(m.bearing, c.bearing, 1e-5) << c.d.x << "," << c.d.y << "," << c.d.z;
        EXPECT_NEAR(m.slope, c.slope, 1e-5) << c.d.x << "," << c.d.y << "," << c.d.z;
    }
}

TEST(ViewParts, ReadoutTextsInTheCurrentUnits)
{
    const ViewParts::Measure m = ViewParts::Measured(CV3(0, 0, 0), CV3(0, 5, -5));
    {
        const Units metric(0);
        EXPECT_EQ(ViewParts::RngBrg(m), "Rng:  7.07m Brg: 90.00\u00B0");
        EXPECT_EQ(ViewParts::RngSlp(m), "Rng:  7.07m Slp: -45.00\u00B0");
        EXPECT_EQ(ViewParts::HorzDrop(m), "Horz:  5.00m Drop:  5.00m");
        EXPECT_EQ(ViewParts::Slope(m), "Slope: -45.00\u00B0");
    }
    // The metric scope has closed by now, so this saves the system the test began with.
    const Units imperial(1);
    EXPECT_EQ(ViewParts::RngBrg(m), "Rng: " + EUnits::Get(EUnits::LENGTH, m.range, "%5.2lf", 1) + " Brg: 90.00\u00B0");
    EXPECT_NE(ViewParts::HorzDrop(m).find("ft"), std::string::npos);
}

TEST(ViewParts, RulerLinesAreTheRulerThenItsLegs)
{
    const CV3 a(1, 2, -3), b(4, 6, -8);
    EXPECT_EQ(ViewParts::RulerLines(a, b, ViewParts::Rim::Circle), (std::vector<CV3>{a, b}));
    // Below a's depth the legs meet here: b's x and y at a's z.
    const CV3 corner(4, 6, -3);
    EXPECT_EQ(ViewParts::RulerLines(a, b, ViewParts::Rim::Legs), (std::vector<CV3>{a, b, a, corner, b, corner}));
    // In these two cases z decides, whatever x and y hold.
    EXPECT_FALSE(ViewParts::HasPoint(CV3(1, 2, ORU_NO_DATA)));
    EXPECT_TRUE(ViewParts::HasPoint(CV3(ORU_NO_DATA, ORU_NO_DATA, 0)));
}

} // namespace
