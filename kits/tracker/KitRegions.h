// CKitRegions: the lit regions of one tracker frame, found as runs of cells above a threshold joined row to row, with each region's extent and weighted centre.
#pragma once

#include <cstdint>
#include <vector>

// One region: the cells above the threshold that touch each other, diagonals included.
struct SKitRegion {
    uint32_t firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    uint32_t cells = 0;
    double mass = 0.0;           // the cells' sum of (value - threshold)
    double row = 0.0, col = 0.0; // centre of the cells weighted by that excess
};

class CKitRegions {
public:
    // Labels a frame of rows x cols cells (row-major) and keeps its regions; cells above threshold are lit.
    void Find(const unsigned short* image, uint32_t rows, uint32_t cols, unsigned short threshold);
    const std::vector<SKitRegion>& Regions() const { return m_regions; }

private:
    struct Run {
        uint32_t row, first, end; // cells first to end - 1 of a row
        uint32_t parent;          // union-find link between runs; a root is its own parent
    };
    // Runs are the unit of work: a frame holds a few hundred of them where a per-cell label image would
    // hold a million, so labelling costs one pass over the cells to find them and little beyond.
    void FindRuns(const unsigned short* image, uint32_t rows, uint32_t cols, unsigned short threshold);
    void JoinRows();
    uint32_t Root(uint32_t run);
    void Measure(const unsigned short* image, uint32_t cols, unsigned short threshold);

    std::vector<Run> m_runs;
    std::vector<uint32_t> m_rowStart; // index of each row's first run; one more entry than rows
    std::vector<uint32_t> m_regionOf; // per root run, its region index
    std::vector<SKitRegion> m_regions;
};
