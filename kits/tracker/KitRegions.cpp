// CKitRegions: runs above the threshold, their joining across rows, and the measurement of each region.
#include "kits/tracker/KitRegions.h"

#include <algorithm>
#include <limits>

namespace {

// Cells tested together for any lit cell: quiet stretches of a frame are skipped a block at a time,
// in a loop the compiler turns into vector compares.
constexpr uint32_t kBlock = 32;

bool AnyAbove(const unsigned short* cells, unsigned short threshold)
{
    unsigned lit = 0;
    for (uint32_t k = 0; k < kBlock; ++k)
        lit |= cells[k] > threshold;
    return lit != 0;
}

} // namespace

void CKitRegions::Find(const unsigned short* image, uint32_t rows, uint32_t cols, unsigned short threshold)
{
    FindRuns(image, rows, cols, threshold);
    JoinRows();
    Measure(image, cols, threshold);
}

void CKitRegions::FindRuns(const unsigned short* image, uint32_t rows, uint32_t cols, unsigned short threshold)
{
    m_runs.clear();
    m_rowStart.assign(size_t(rows) + 1, 0);
    for (uint32_t r = 0; r < rows; ++r) {
        m_rowStart[r] = uint32_t(m_runs.size());
        const unsigned short* line = image + size_t(r) * cols;
        uint32_t c = 0;
        while (c < cols) {
            if (c + kBlock <= cols && !AnyAbove(line + c, threshold)) {
                c += kBlock;
                continue;
            }
            if (line[c] <= threshold) {
                ++c;
                continue;
            }
            const uint32_t first = c;
            while (c < cols && line[c] > threshold)
                ++c;
            const uint32_t index = uint32_t(m_runs.size());
            m_runs.push_back(Run{r, first, c, index});
        }
    }
    m_rowStart[rows] = uint32_t(m_runs.size());
}

void CKitRegions::JoinRows()
{
    // Each run against the runs of the row above that touch it, diagonals included: two cursors
    // walking both rows left to right.
    for (size_t r = 1; r + 1 < m_rowStart.size(); ++r) {
        uint32_t above = m_rowStart[r - 1];
        const uint32_t aboveEnd = m_rowStart[r];
        for (uint32_t k = m_rowStart[r]; k < m_rowStart[r + 1]; ++k) {
            const Run& run = m_runs[k];
            while (above < aboveEnd && m_runs[above].end < run.first)
                ++above;
            for (uint32_t a = above; a < aboveEnd && m_runs[a].first <= run.end; ++a) {
                const uint32_t x = Root(a), y = Root(k);
                if (x != y)
                    m_runs[std::max(x, y)].parent = std::min(x, y);
            }
        }
    }
}

uint32_t CKitRegions::Root(uint32_t run)
{
    while (m_runs[run].parent != run) {
        m_runs[run].parent = m_runs[m_runs[run].parent].parent;
        run = m_runs[run].parent;
    }
    return run;
}

void CKitRegions::Measure(const unsigned short* image, uint32_t cols, unsigned short threshold)
{
    constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    m_regions.clear();
    m_regionOf.assign(m_runs.size(), kNone);
    for (uint32_t k = 0; k < m_runs.size(); ++k) {
        const Run& run = m_runs[k];
        const uint32_t root = Root(k);
        if (m_regionOf[root] == kNone) {
            m_regionOf[root] = uint32_t(m_regions.size());
            m_regions.push_back(SKitRegion{run.row, run.row, run.first, run.end - 1, 0, 0.0, 0.0, 0.0});
        }
        SKitRegion& region = m_regions[m_regionOf[root]];
        region.firstRow = std::min(region.firstRow, run.row);
        region.lastRow = std::max(region.lastRow, run.row);
        region.firstCol = std::min(region.firstCol, run.first);
        region.lastCol = std::max(region.lastCol, run.end - 1);
        region.cells += run.end - run.first;
        const unsigned short* line = image + size_t(run.row) * cols;
        double mass = 0.0, moment = 0.0;
        for (uint32_t c = run.first; c < run.end; ++c) {
            const double w = double(line[c] - threshold);
            mass += w;
            moment += w * c;
        }
        // The centre is kept as sums until every run is in: row and column moments over the mass.
        region.mass += mass;
        region.row += mass * run.row;
        region.col += moment;
    }
    for (SKitRegion& region : m_regions) {
        region.row /= region.mass;
        region.col /= region.mass;
    }
}
