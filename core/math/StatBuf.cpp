// CStatBuf: ring of the last N values with a running sum, mean, trend and simple statistics.
#include "core/math/StatBuf.h"

#include <cmath>
#include <cstring>

#include "core/base/EUtil.h"
#include "platform/sys/Archive.h"

CStatBuf::CStatBuf() : m_size(0), m_index(0), m_count(0), m_vals(nullptr), m_sum(0.0), m_sd(0.0), m_writes(0) {}

CStatBuf::CStatBuf(const CStatBuf& o) : CStatBuf()
{
    *this = o;
}

CStatBuf& CStatBuf::operator=(const CStatBuf& o)
{
    if (&o == this)
        return *this;
    if (o.m_size != m_size) {
        if (o.m_size == 0) {
            EUtil::FreeIt(m_vals);
            m_vals = nullptr;
        } else {
            m_vals = static_cast<double*>(EUtil::Realloc(m_vals, size_t(o.m_size) * sizeof(double)));
        }
    }
    if (o.m_size > 0)
        std::memcpy(m_vals, o.m_vals, size_t(o.m_size) * sizeof(double));
    m_size = o.m_size;
    m_index = o.m_index;
    m_count = o.m_count;
    m_sum = o.m_sum;
    m_sd = o.m_sd;
    m_writes = o.m_writes;
    return *this;
}

CStatBuf::~CStatBuf()
{
    EUtil::FreeIt(m_vals);
}

void CStatBuf::SetSize(unsigned int n)
{
    if (n == m_size)
        return;
    if (n == 0) {
        EUtil::FreeIt(m_vals);
        m_vals = nullptr;
    } else {
        m_vals = static_cast<double*>(EUtil::Realloc(m_vals, size_t(n) * sizeof(double)));
        std::memset(m_vals, 0, size_t(n) * sizeof(double));
    }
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
    m_index = (m_index + 1) % m_size;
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

double CStatBuf::GetAvg() const
{
    if (m_count == 0)
        return m_sum;
    return m_sum / m_count;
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
    double n = m_count, sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (uint32_t k = 0; k < m_count; ++k) {
        double x = k, y = At(k);
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
    }
    double d = n * sxx - sx * sx;
    m = d == 0.0 ? 0.0 : (n * sxy - sy * sx) / d;
    c = (sy - sx * m) / n;
}

int CStatBuf::GetStats(double& min, double& max, double& sd)
{
    if (m_count < 2)
        return 0;
    double mean = GetAvg();
    // Start from a stored value: fixed seeds such as +-1e9 are wrong for times of day and clock seconds.
    double lo = m_vals[0], hi = m_vals[0], ss = 0.0;
    for (uint32_t i = 0; i < m_count; ++i) {
        double v = m_vals[i];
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

void CStatBuf::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_size;
        return;
    }
    uint32_t n = ar.ReadU32();
    if (ar.Failed())
        return;
    // The size comes from a file: never allocate from an unchecked count.
    if (n > kMaxLoadSize) {
        ar.SetError();
        return;
    }
    SetSize(n);
}
