// CStatBuf: a rolling window of the last N values with its mean, trend and simple statistics.
#include "statbuf/StatBuf.h"

#include <cmath>

void CStatBuf::SetSize(unsigned int n)
{
    if (n == m_size)
        return;
    m_vals.assign(n, 0.0);
    m_vals.shrink_to_fit();
    m_size = n;
    m_sum = 0.0;
    m_index = 0;
    m_count = 0;
    m_writes = 0;
}

void CStatBuf::SetValue(double v)
{
    if (m_size == 0) {
        m_sum = v;
        return;
    }
    m_sum -= m_vals[m_index];
    m_vals[m_index] = v;
    m_sum += v;
    if (m_count < m_size)
        ++m_count;
    // A compare rather than a division: this runs for every sentence set a port completes.
    if (++m_index == m_size)
        m_index = 0;
    // Subtracting and adding for days of per-ping samples lets rounding drift creep into the sum, and one
    // non-finite value would poison it for good: rebuild it from the values once per turn of the ring.
    if (++m_writes >= m_size)
        Resum();
}

void CStatBuf::Resum()
{
    double s = 0.0;
    for (uint32_t i = 0; i < m_count; ++i)
        s += m_vals[i];
    m_sum = s;
    m_writes = 0;
}

double CStatBuf::At(unsigned int k) const
{
    if (m_count < m_size)
        return m_vals[k];
    return m_vals[(m_index + k) % m_size];
}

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
    const double n = m_count;
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (uint32_t k = 0; k < m_count; ++k) {
        const double x = k, y = At(k);
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
    }
    const double d = n * sxx - sx * sx;
    m = d == 0.0 ? 0.0 : (n * sxy - sy * sx) / d;
    c = (sy - sx * m) / n;
}

int CStatBuf::GetStats(double& min, double& max, double& sd)
{
    if (m_count < 2)
        return 0;
    const double mean = GetAvg();
    // Start from a stored value: fixed seeds such as +-1e9 are wrong for times of day and clock seconds.
    double lo = m_vals[0], hi = m_vals[0], ss = 0.0;
    for (uint32_t i = 0; i < m_count; ++i) {
        const double v = m_vals[i];
        if (v <= lo)
            lo = v;
        if (v >= hi)
            hi = v;
        ss += (v - mean) * (v - mean);
    }
    min = lo;
    max = hi;
    m_sd = std::sqrt(ss / (m_count - 1));
    sd = m_sd;
    return 1;
}
