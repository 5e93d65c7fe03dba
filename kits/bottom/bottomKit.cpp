// Our own bottom detector behind the interfaces the sequencer calls: range sampling, median bottom with its gate, and the tracker.
#include "kits/bottom/BottomDetector.h"

#include <algorithm>
#include <cmath>

std::vector<double> CAutomaticRangeDetectionEquiAngular::Generate(const ITargetImageProxy& image, double maxRange) const
{
    std::vector<double> out;
    const unsigned count = image.Count();
    if (count == 0 || m_second <= 0)
        return out;
    const unsigned samples = std::min(count, static_cast<unsigned>(m_second));
    out.reserve(samples);
    for (unsigned k = 0; k < samples; ++k) {
        // Spread over the whole fan, both edge beams included when there are more beams than samples.
        const unsigned i = samples > 1 ? static_cast<unsigned>((uint64_t(k) * (count - 1)) / (samples - 1)) : 0;
        const double v = image.Value(i);
        // NaN fails both tests and is dropped with the beams that saw nothing.
        if (v > 0.0 && (maxRange <= 0.0 || v <= maxRange))
            out.push_back(v);
    }
    if (static_cast<int>(out.size()) < std::max(m_first, 1))
        out.clear();
    return out;
}

bool CPercentileDmgTargetLimitDetection::Detect(const ITargetImageProxy& image, double maxRange,
                                                CTargetLimits& out) const
{
    if (!m_ranges)
        return false;
    std::vector<double> r = m_ranges->Generate(image, maxRange);
    if (r.empty())
        return false;
    // The lower median: a value that was measured, so a bottom seen by even beams is not blurred.
    const auto mid = r.begin() + static_cast<std::ptrdiff_t>((r.size() - 1) / 2);
    std::nth_element(r.begin(), mid, r.end());
    const double bottom = *mid;
    out.bottom = bottom;
    out.nearLimit = std::max(0.0, bottom * (1.0 - m_start / 100.0));
    out.farLimit = bottom * (1.0 + m_stop / 100.0);
    if (maxRange > 0.0)
        out.farLimit = std::min(out.farLimit, maxRange);
    return true;
}

bool CPercentBasedToleranceAlgorithm::Track(bool found, double bottom, double endRange, double* range,
                                            double* misses) const
{
    const double tracked = *range;
    const bool acquiring = tracked <= kBottomLost || (endRange > 0.0 && tracked >= endRange) || !std::isfinite(tracked);
    if (found) {
        const double band = std::max(std::fabs(tracked) * m_params.tolerance / 100.0, m_params.minTolerance);
        if (acquiring || std::fabs(bottom - tracked) <= band) {
            *range = bottom;
            *misses = 0.0;
            return true;
        }
    }
    *misses += 1.0;
    // A count of 0 or less gives a track up at its first miss.
    if (*misses >= m_params.count)
        *range = kBottomLost;
    return false;
}

void CAutomaticBottomDetector::Detect(const ITargetImageProxy* image, double* resultA, double* resultB, double maxRange,
                                      double* range, double* state, CPercentBasedToleranceAlgorithmParams params)
{
    if (!image || !resultA || !resultB || !range || !state || !m_limits)
        return;
    CTargetLimits limits;
    const bool found = m_limits->Detect(*image, maxRange, limits);
    const CPercentBasedToleranceAlgorithm own(params);
    const IToleranceAlgorithm& tracker = m_tolerance ? *m_tolerance : static_cast<const IToleranceAlgorithm&>(own);
    if (!tracker.Track(found, limits.bottom, image->EndRange(), range, state))
        return;
    *resultA = limits.farLimit;
    *resultB = limits.nearLimit;
}
