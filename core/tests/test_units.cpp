// Tests of EUnits: unit texts, conversions and the feet-and-inches form.
#include "core/math/EUnits.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Sets the global unit system for one scope. The old value is read by the member initialiser,
// which runs before the constructor body changes it.
struct UnitSystem {
    int old = EUnits::system;
    explicit UnitSystem(int s) { EUnits::system = s; }
    ~UnitSystem() { EUnits::system = old; }
};

} // namespace

TEST(EUnits, FormattedValues)
{
    struct Case {
        int system, type;
        double value;
        const char* format;
        int withUnit;
        const char* text;
    };
    // In feet, 1 m is 3 ft 3.4 in, shown as 3ft 3in, and -0.1 m is -3.9 in, shown as -4in. At 40 m
    // the inches are left out. Without the unit a length stays a decimal number; an unknown type
    // or system gives the bare value.
    const Case cases[] = {
        {0, 0, 12.5, "%0.2lf", 1, "12.50m"},  {1, 0, 1.0, "%0.2lf", 1, "3ft 3in"}, {1, 0, 0.3048, "%0.2lf", 1, "1ft"},
        {1, 0, -0.1, "%0.2lf", 1, "-4in"},    {1, 0, 40.0, "%0.2lf", 1, "131ft"},  {1, 0, -40.0, "%0.2lf", 1, "-131ft"},
        {1, 0, 1.0, "%lg", 0, "3.28083"},     {1, 1, 20.0, "%lg", 1, "68\u00B0F"}, {0, 1, 20.0, "%lg", 1, "20\u00B0C"},
        {1, 2, 1.0, "%lg", 1, "3.28084ft/s"}, {1, 6, 45.0, "%lg", 1, "45\u00B0"},  {1, 7, 50.0, "%lg", 1, "50%"},
        {1, 8, 3.5, "%lg", 1, "3.5kt"},       {1, -1, 2.0, "%lg", 1, "2"},         {2, 0, 1.0, "%lg", 1, "1"},
    };
    for (const Case& c : cases) {
        UnitSystem us(c.system);
        EXPECT_EQ(EUnits::Get(c.type, c.value, c.format, c.withUnit), c.text)
            << "system " << c.system << " type " << c.type << " value " << c.value;
    }
}

TEST(EUnits, UnitTexts)
{
    {
        UnitSystem us(0);
        // The literal is split because C is a hex digit: written in one piece, the escape would
        // read on into it.
        EXPECT_EQ(EUnits::Get(1), "\xC2\xB0"
                                  "C"); // one U+00B0 in UTF-8
        EXPECT_EQ(EUnits::Get(3), "sq m");
        EXPECT_EQ(EUnits::Get(9), "");
    }
    {
        UnitSystem us(1);
        EXPECT_EQ(EUnits::Get(5), "psi");
        EXPECT_EQ(EUnits::Get(4), "cu ft");
    }
    UnitSystem us(2);
    for (int type = -1; type <= 9; ++type)
        EXPECT_EQ(EUnits::Get(type), "") << type;
}

TEST(EUnits, ConversionsRoundTripAndRoundWholeNumbersHalfUp)
{
    UnitSystem us(1);
    double t = 20.0;
    // 20 * 1.8 + 32 = 68.
    EUnits::N2D(1, t);
    EXPECT_DOUBLE_EQ(t, 68.0);
    EUnits::D2N(1, t);
    EXPECT_NEAR(t, 20.0, 1e-12);

    for (int type = 0; type <= 5; ++type) {
        double v = 7.25;
        EUnits::N2D(type, v);
        EUnits::D2N(type, v);
        // There and back may lose a little to rounding, hence the tolerance.
        EXPECT_NEAR(v, 7.25, 1e-6) << type;
    }
    double knots = 10.0;
    EUnits::N2D(8, knots);
    // Knots have no counterpart in the other system, so the value passes through unchanged.
    EXPECT_EQ(knots, 10.0);

    int i = 10;
    EUnits::N2D(0, i);
    // 10 m is 32.8 ft and rounds to 33; going back, 33 ft is 10.06 m and rounds to 10.
    EXPECT_EQ(i, 33);
    EUnits::D2N(0, i);
    EXPECT_EQ(i, 10);
    unsigned int u = 10;
    EUnits::N2D(0, u);
    EXPECT_EQ(u, 33u);

    // A value the variable cannot hold stores the nearest one it can, never a wrapped one.
    unsigned int zeroF = 0;
    EUnits::D2N(1, zeroF); // 0 degrees F is -17.8 C
    EXPECT_EQ(zeroF, 0u);
    int big = INT_MAX;
    EUnits::N2D(4, big);
    // A cubic metre is about 35 cubic feet, so the result is far above INT_MAX and stops there.
    EXPECT_EQ(big, INT_MAX);

    // This guard nests inside us. They unwind in reverse order: first back to system 1, then to
    // the one set before the test.
    UnitSystem metric(0);
    int m = 10;
    EUnits::N2D(0, m);
    EXPECT_EQ(m, 10);
}
