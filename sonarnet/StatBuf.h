// CStatBuf: the library's own rolling window of numbers (mean, trend, line fit, spread) for its link statistics.
#pragma once

#include <vector>

class CStatBuf {
public:
    CStatBuf() = default;
    virtual ~CStatBuf() = default;
    CStatBuf(const CStatBuf&) = default;
    CStatBuf& operator=(const CStatBuf&) = default;

    // A different size empties the buffer; the same size keeps the values.
    void SetSize(unsigned int n);
    void SetValue(double v);
    // Mean of the stored values; the running sum itself while nothing is stored.
    double GetAvg() const;
    // (newest - oldest) / count; 0 with fewer than two values.
    double GetAvgD() const;
    // Least-squares line y = m x + c with x = 0 at the oldest value.
    void GetMC(double& m, double& c) const;
    // Minimum, maximum and sample standard deviation; 0 (arguments untouched) with fewer than two values.
    int GetStats(double& min, double& max, double& sd);

    unsigned int Size() const { return m_size; }
    unsigned int Count() const { return m_count; }

private:
    // The i-th stored value counted from the oldest.
    double At(unsigned int i) const;

    unsigned int m_size = 0;
    unsigned int m_index = 0;
    unsigned int m_count = 0;
    std::vector<double> m_values;
    double m_sum = 0.0;
    double m_sd = 0.0;
};
