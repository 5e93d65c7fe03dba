// Absorption calculator: the three formulas against independently computed values, the two pure-water branches, and which results become a gain.
#include "task/framework/AbsCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

double AlphaOf(int method, double t)
{
    CAbsCalc c;
    c.Method = method;
    c.Temperature = t;
    return c.Alpha();
}

} // namespace

// Reference values from a separate evaluation of the published formulas (double precision).
TEST(Absorb, EachMethodAtTheInitialValues)
{
    struct Case {
        int method;
        double t;
        double alpha;
        int gain; // 0: refused
    } cases[] = {
        {CAbsCalc::FISHER_SIMMONS, 8.0, 177.08256006169097, 177},
        {CAbsCalc::FRANCOIS_GARRISON, 8.0, 169.8536164016433, 170},
        {CAbsCalc::AINSLIE_MCCOLM, 8.0, 180.40369641309002, 180},
        {7, 8.0, 180.40369641309002, 180}, // any other code is Ainslie and McColm
        {CAbsCalc::FISHER_SIMMONS, 0.0, 214.8999373491163, 0},
        {CAbsCalc::FRANCOIS_GARRISON, 0.0, 210.89917756206927, 0},
        {CAbsCalc::AINSLIE_MCCOLM, 0.0, 209.44532439733342, 0},
        {CAbsCalc::FISHER_SIMMONS, 30.0, 184.0546478858779, 184},
        {CAbsCalc::FRANCOIS_GARRISON, 30.0, 228.69286074799572, 0},
        {CAbsCalc::AINSLIE_MCCOLM, 30.0, 247.75630932365544, 0},
    };
    for (const Case& c : cases) {
        const double alpha = AlphaOf(c.method, c.t);
        EXPECT_NEAR(alpha, c.alpha, 1e-9 * c.alpha) << "method " << c.method << " at " << c.t;
        int16_t gain = -1;
        EXPECT_EQ(CAbsCalc::GainFromAlpha(alpha, gain), c.gain != 0) << "method " << c.method;
        EXPECT_EQ(gain, c.gain ? c.gain : -1) << "method " << c.method;
    }
}

// The two pure-water polynomials of Francois and Garrison differ by about 0.04 dB/km where they
// meet: 20 degrees itself belongs to the first, anything above to the second.
TEST(Absorb, FrancoisGarrisonSwitchesPolynomialAbove20Degrees)
{
    EXPECT_NEAR(AlphaOf(CAbsCalc::FRANCOIS_GARRISON, 20.0), 177.52520255512837, 1e-9);
    EXPECT_NEAR(AlphaOf(CAbsCalc::FRANCOIS_GARRISON, 20.0001), 177.48717774839474, 1e-9);
    // Below 20 the curve is smooth: the same step moves it by a hundredth of the jump.
    EXPECT_LT(std::fabs(AlphaOf(CAbsCalc::FRANCOIS_GARRISON, 19.9999) - AlphaOf(CAbsCalc::FRANCOIS_GARRISON, 20.0)),
              1e-3);
}

TEST(Absorb, OnlyFiniteRoundedResultsFrom70To200BecomeAGain)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double alpha;
        int gain; // 0: refused
    } cases[] = {
        {69.49, 0}, // rounds to 69
        {69.5, 70},    {70.0, 70},           {200.0, 200},
        {200.49, 200}, {200.5, 0}, // rounds to 201
        {-70.0, 0},    {std::nan(""), 0},    {inf, 0},
        {-inf, 0},     {65536.0 + 100.0, 0}, // would wrap into the range if narrowed before the check
        {1e300, 0},
    };
    for (const Case& c : cases) {
        int16_t gain = 50;
        EXPECT_EQ(CAbsCalc::GainFromAlpha(c.alpha, gain), c.gain != 0) << c.alpha;
        EXPECT_EQ(gain, c.gain ? c.gain : 50) << c.alpha;
    }
}

TEST(Absorb, FisherSimmonsFixesSalinityAndAcidity)
{
    CAbsCalc c;
    c.Salinity = 20.0;
    c.Acidity = 7.1;
    EXPECT_TRUE(c.ApplyMethod());
    EXPECT_EQ(c.Salinity, 20.0);
    EXPECT_EQ(c.Acidity, 7.1);

    // Fisher and Simmons ignores them, and its method resets them to what it assumes.
    const double before = c.Alpha();
    c.Method = CAbsCalc::FISHER_SIMMONS;
    const double fs = c.Alpha();
    EXPECT_FALSE(c.ApplyMethod());
    EXPECT_EQ(c.Salinity, 35.0);
    EXPECT_EQ(c.Acidity, 8.0);
    EXPECT_EQ(c.Alpha(), fs);
    EXPECT_NE(before, fs);
}
