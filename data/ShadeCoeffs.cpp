// Dolph-Chebyshev shading coefficients.
#include "data/ShadeCoeffs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/EUtil.h"
#include "core/math/ML.h"
#include "data/Ping.h"

// Computes a symmetric Dolph-Chebyshev weight for each element of a line array and keeps them in a
// heap block the object owns. Construction and Init store level and count, size the block, then
// call CalculateCheby, which reads those members. A count below 1 leaves the pointer null.
CShadeCoeffs::CShadeCoeffs(int level, int n) : m_nElem(n), m_nLevel(level)
{
    if (n >= 1) {
        m_pCoeffs = static_cast<double*>(EUtil::Malloc(size_t(n) * sizeof(double)));
        CalculateCheby();
    }
}

// The member initializers have already made m_pCoeffs null, so the assignment has no stale pointer
// to free.
CShadeCoeffs::CShadeCoeffs(const CShadeCoeffs& o)
{
    *this = o;
}

CShadeCoeffs& CShadeCoeffs::operator=(const CShadeCoeffs& o)
{
    // Self-assignment would otherwise free the coefficients before copying them.
    if (this == &o)
        return *this;
    m_nElem = o.m_nElem;
    m_nLevel = o.m_nLevel;
    EUtil::FreeIt(m_pCoeffs);
    m_pCoeffs = nullptr;
    if (o.m_pCoeffs && o.m_nElem > 0) {
        m_pCoeffs = static_cast<double*>(EUtil::Malloc(size_t(o.m_nElem) * sizeof(double)));
        std::memcpy(m_pCoeffs, o.m_pCoeffs, size_t(o.m_nElem) * sizeof(double));
    }
    return *this;
}

CShadeCoeffs::~CShadeCoeffs()
{
    EUtil::FreeIt(m_pCoeffs);
}

void CShadeCoeffs::Init(int level, int n)
{
    // The coefficients follow from the level and the count alone, and the Chebyshev sums cost
    // thousands of cosines: the acquisition loop asks for them for every ping.
    if (m_pCoeffs && level == m_nLevel && n == m_nElem)
        return;
    m_nLevel = level;
    m_nElem = n;
    if (n > 0) {
        m_pCoeffs = static_cast<double*>(EUtil::Realloc(m_pCoeffs, size_t(n) * sizeof(double)));
        CalculateCheby();
    } else {
        EUtil::FreeIt(m_pCoeffs);
        m_pCoeffs = nullptr;
    }
}

void CShadeCoeffs::CalculateCheby()
{
    const int n = m_nElem;
    if (!m_pCoeffs || n <= 0)
        return;
    // A level outside the table shades nothing rather than reading past it.
    const double db = m_nLevel >= 0 && m_nLevel < 7 ? CPing::s_shadeDB[m_nLevel] : 0.0;
    // Decibels to an amplitude ratio: -20 dB gives 0.1. WinDolphChebyshev needs a ratio of at most
    // 1, or its square root has no real value.
    const double r = std::pow(10.0, db / 20.0);
    WinDolphChebyshev(m_pCoeffs, r, n);
    // From three elements up, the inner peak is scaled to 1 and the ends are then capped: ends of
    // 1 with an inner peak of 0.8 become 1.25, then 1.
    if (n - 1 > 1) {
        double m = 0.0;
        for (int i = 1; i < n - 1; ++i)
            if (m_pCoeffs[i] > m)
                m = m_pCoeffs[i];
        if (m != 0.0)
            Mul(m_pCoeffs, 1.0 / m, n);
    }
    if (m_pCoeffs[0] > 1.0)
        m_pCoeffs[0] = 1.0;
    if (m_pCoeffs[n - 1] > 1.0)
        m_pCoeffs[n - 1] = 1.0;
}

void CShadeCoeffs::WinDolphChebyshev(double* w, double r, long n)
{
    if (n <= 0)
        return;
    const double ir = 1.0 / r;
    // Chosen so that the polynomial of order n - 1 equals 1/r at x0; scaled by r, the
    // zero-frequency term is then the 1.0 in the sum below.
    const double x0 = std::cosh(std::log(ir + std::sqrt(ir * ir - 1.0)) / double(n - 1));
    for (long i = 0; i < n; ++i) {
        // Angles are symmetric about the array's centre: n = 4 gives -3/4, -1/4, 1/4 and 3/4 of
        // pi.
        const double theta = double(2 * i + 1 - n) * ML::pi / double(n);
        double s = 0.0;
        for (long m = 1; m <= n / 2; ++m)
            s += ChebyshevPolynom(double(n - 1), x0 * std::cos(double(m) * ML::pi / double(n))) *
                 std::cos(double(m) * theta);
        w[i] = (1.0 + 2.0 * r * s) / double(n);
    }
    double lo, hi;
    MinMax(&lo, &hi, w, n);
    Mul(w, 1.0 / hi, n);
}

double CShadeCoeffs::ChebyshevPolynom(double order, double x)
{
    if (std::fabs(x) <= 1.0)
        return std::cos(order * std::acos(x));
    // The logarithm needs x above 1 here; the caller's cosines never go below zero, as m stops at
    // n / 2.
    return std::cosh(order * std::log(x + std::sqrt(x * x - 1.0)));
}

void CShadeCoeffs::MinMax(double* min, double* max, const double* v, long n)
{
    *min = 1.7976931348623157e308;
    *max = -1.7976931348623157e308;
    // With no elements, min stays above max.
    for (long i = 0; i < n; ++i) {
        if (v[i] < *min)
            *min = v[i];
        if (v[i] > *max)
            *max = v[i];
    }
}

void CShadeCoeffs::Mul(double* v, double f, long n)
{
    for (long i = 0; i < n; ++i)
        v[i] *= f;
}
