// CStatBuf: a rolling window of the last N values with its mean, trend and simple statistics, shared by OruCore and LumaroComms.
#pragma once

#include <cstdint>
#include <vector>

// Not locked: a buffer belongs to one thread at a time (callers guard shared ones).
class CStatBuf {
public:
    // Largest size an archive may ask for (8 MB of values); a bigger one marks the archive failed.
    static constexpr uint32_t kMaxLoadSize = 1u << 20;

    CStatBuf() = default;
    CStatBuf(const CStatBuf&) = default;
    CStatBuf& operator=(const CStatBuf&) = default;
    virtual ~CStatBuf() = default;

    // The same size keeps the values; any other size empties the buffer (0 releases it).
    void SetSize(unsigned int n);
    // With size 0 the value is only remembered as the "average".
    void SetValue(double v);
    // Mean of the stored values; with none stored the last value set at size 0, otherwise 0. Inline: a port
    // asks it at every sentence set it completes.
    double GetAvg() const { return m_count == 0 ? m_sum : m_sum / m_count; }
    // (newest - oldest) / count; 0 with fewer than two values.
    double GetAvgD() const;
    // Least-squares line y = m*x + c with x = 0 at the oldest value: m per sample, c at the oldest.
    void GetMC(double& m, double& c) const;
    // Min, max and sample standard deviation; 0 (arguments untouched) with fewer than two values.
    int GetStats(double& min, double& max, double& sd);

    // Only the size travels (4 bytes); loading resizes as SetSize does, so a new size empties the
    // buffer. Ar is our archive class (platform/sys/Archive.h); taking it as a template keeps
    // this library free of the platform layer, which OruCore and LumaroComms each bring their own way.
    template <class Ar> void Serialize(Ar& ar)
    {
        if (ar.IsStoring()) {
            ar << m_size;
            return;
        }
        const uint32_t n = ar.ReadU32();
        if (ar.Failed())
            return;
        // The size comes from a file: never allocate from an unchecked count.
        if (n > kMaxLoadSize) {
            ar.SetError();
            return;
        }
        SetSize(n);
    }

    unsigned int GetSize() const { return m_size; }
    unsigned int GetCount() const { return m_count; }
    // The sum GetAvg divides: with the count, it tells whether the mean moved without the division.
    double GetSum() const { return m_sum; }
    double GetSD() const { return m_sd; }

private:
    double At(unsigned int k) const; // k-th stored value, 0 the oldest
    void Resum();

    uint32_t m_size = 0;
    uint32_t m_index = 0;
    uint32_t m_count = 0;
    std::vector<double> m_vals;
    double m_sum = 0.0;
    double m_sd = 0.0;
    uint32_t m_writes = 0; // writes since the sum was last recomputed from the values
};
