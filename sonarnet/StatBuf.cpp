// CStatBuf: the library's own rolling statistics.
#include "sonarnet/StatBuf.h"

#include <cmath>

// Keeps the latest m_size values in a ring and a running sum beside it, so the mean needs no loop.
// SetValue replaces the oldest value once the ring is full. The trend, line fit and spread read
// through At, which turns age into a slot.
void CStatBuf::SetSize(unsigned int n)
{
    if (n == m_size)
        return;
    m_values.assign(n, 0.0);
    m_size = n;
    m_sum = 0.0;
    m_index = 0;
    m_count = 0;
}

void CStatBuf::SetValue(double v)
{
    // With size 0 the sum just holds the latest value, which GetAvg then returns.
    if (m_size == 0) {
        m_sum = v;
        return;
    }
    // Unfilled slots hold 0.0, so this subtraction changes nothing until the ring wraps.
    m_sum -= m_values[m_index];
    m_values[m_index] = v;
    m_sum += v;
    if (m_count < m_size)
        ++m_count;
    m_index = (m_index + 1) % m_size;
}

double CStatBuf::At(unsigned int i) const
{
    // In a full ring the next slot to overwrite is the oldest: size 3 fed 1, 2, 3, 4 holds 4, 2, 3
    // with m_index 1, so At(0) is 2.
    const unsigned int oldest = m_count < m_size ? 0 : m_index;
    return m_values[(oldest + i) % m_size];
}

double CStatBuf::GetAvg() const { return m_count ? m_sum / m_count : m_sum; }

double CStatBuf::GetAvgD() const
{
    if (m_count < 2)
        return 0.0;
    return (At(m_count - 1) - At(0)) / m_count;
}

void CStatBuf::GetMC(double& m, double& c) const
{
    if (m_count == 0) {
        m = c = 0.0;
        return;
    }
    double sx = 0, sxx = 0, sy = 0, sxy = 0;
    const double n = m_count;
    for (unsigned int i = 0; i < m_count; ++i) {
        const double x = i, y = At(i);
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
    }
    // Zero for a single value, which gives slope 0 and c equal to that value.
    const double d = n * sxx - sx * sx;
    m = d == 0.0 ? 0.0 : (n * sxy - sy * sx) / d;
    c = (sy - sx * m) / n;
}

int CStatBuf::GetStats(double& min, double& max, double& sd)
{
    if (m_count < 2)
        return 0;
    double lo = 1e9, hi = -1e9, sq = 0.0;
    const double mean = GetAvg();
    for (unsigned int i = 0; i < m_count; ++i) {
        const double v = At(i);
        if (v <= lo)
            lo = v;
        if (v >= hi)
            hi = v;
        sq += (v - mean) * (v - mean);
    }
    m_sd = std::sqrt(sq / (m_count - 1));
    min = lo;
    max = hi;
    sd = m_sd;
    return 1;
}
