// Tests of the Dolph-Chebyshev shading coefficients.
#include "data/ShadeCoeffs.h"

#include <gtest/gtest.h>

#include <vector>

// Compares the computed windows with known values for short arrays, then checks a 96-element array
// for its shape, its copying and its emptying by a zero count. The expectations rest on a peak of
// 1.0.
TEST(ShadeCoeffs, KnownWindows)
{
    struct Case {
        int level;
        std::vector<double> expect;
    };
    const Case cases[] = {
        {2, {0.579902, 0.660305, 0.875121, 1.0, 1.0, 0.875121, 0.660305, 0.579902}},
        {6, {0.146097, 0.417904, 0.759446, 1.0, 1.0, 0.759446, 0.417904, 0.146097}},
    };
    for (const Case& c : cases) {
        CShadeCoeffs s(c.level, 8);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(s.m_pCoeffs[i], c.expect[i], 5e-7) << c.level << " " << i;
    }
    CShadeCoeffs two(3, 2);
    EXPECT_EQ(two.m_pCoeffs[0], 1.0);
    EXPECT_EQ(two.m_pCoeffs[1], 1.0);
    CShadeCoeffs one(3, 1);
    EXPECT_EQ(one.m_pCoeffs[0], 1.0);
}

TEST(ShadeCoeffs, NinetySixElementsClampTheEnds)
{
    CShadeCoeffs s;
    s.Init(4, 96);
    EXPECT_EQ(s.m_pCoeffs[0], 1.0);
    EXPECT_EQ(s.m_pCoeffs[95], 1.0);
    EXPECT_NEAR(s.m_pCoeffs[1], 0.2034, 5e-4);
    EXPECT_NEAR(s.m_pCoeffs[47], 1.0, 1e-12);
    // Starts at 1 because the end element is 1.0, far above its neighbour of about 0.2034; the
    // rise holds only from there to the middle.
    for (int i = 1; i < 47; ++i)
        EXPECT_LE(s.m_pCoeffs[i], s.m_pCoeffs[i + 1] + 1e-12);

    CShadeCoeffs copy(s);
    // Different pointers with equal values: the copy has a buffer of its own.
    EXPECT_NE(copy.m_pCoeffs, s.m_pCoeffs);
    EXPECT_EQ(copy.m_pCoeffs[1], s.m_pCoeffs[1]);
    s.Init(4, 0);
    EXPECT_EQ(s.m_pCoeffs, nullptr);
    EXPECT_EQ(s.m_nElem, 0);
}
