// The flood-fill result of a target and its shape and intensity measurements.
#include "sequencer/targets/LumTgtData.h"

#include <algorithm>
#include <cmath>

#include "data/TgtImg.h"

// Builds flood-fill records and measures the region a flood found. Compute needs the box and peak
// intensity already set in the flood data; it counts the bright and medium cells back into that
// data and writes everything else to its own record. It rescans the box through CellGrid,
// gathering edge intensities that MeasureEdges then summarises. Counts, extremes and row lists add
// to what is there, so each measurement expects a fresh record.
CFloodFillData::CFloodFillData() : pBio(std::make_shared<CBiometricData>()) {}

CFloodFillData::CFloodFillData(uint32_t line, uint32_t beam) : CFloodFillData(line, beam, NoMeasures{})
{
    pBio = std::make_shared<CBiometricData>();
}

// Leaves pBio null; whoever keeps the region must attach a record before measuring through it.
CFloodFillData::CFloodFillData(uint32_t line, uint32_t beam, NoMeasures)
    : rMin(line), rMax(line), bMin(beam), bMax(beam), nSpans(1)
{}

namespace {

// A ratio of shape values; a region without area or perimeter has ratios of 0, not infinities.
double Ratio(double num, double den)
{
    return den != 0.0 ? num / den : 0.0;
}

// The image's cells as the measurement reads them: only those inside its lines, beams and buffer.
struct CellGrid {
    const uint8_t* data = nullptr;
    int64_t lines = 0;
    int64_t beams = 0;

    explicit CellGrid(const CTgtImg* img)
    {
        if (!img || !img->m_pData || img->m_nBrgs == 0)
            return;
        data = img->m_pData;
        beams = img->m_nBrgs;
        // Only whole lines the buffer holds count: 1000 bytes at 256 beams give at most 3. Without
        // an image it stays 0 and the scan makes no pass.
        lines = std::min<int64_t>(img->m_nRngs, int64_t(img->m_nDataSize) / beams);
    }
    bool Inside(int64_t r, int64_t b) const { return r >= 0 && r < lines && b >= 0 && b < beams; }
    uint8_t At(int64_t r, int64_t b) const { return data[r * beams + b]; }
    // A neighbour counts in the perimeter when it lies in the image and is below the threshold.
    int BelowAround(int64_t r, int64_t b, uint8_t thr) const
    {
        static constexpr int64_t kSteps[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        int n = 0;
        // A side facing out of the image adds nothing, so a region at the border gets a shorter
        // perimeter.
        for (const auto& s : kSteps)
            if (Inside(r + s[0], b + s[1]) && At(r + s[0], b + s[1]) < thr)
                ++n;
        return n;
    }
};

} // namespace

void CBiometricData::Compute(const CTgtImg* img, CFloodFillData& d, uint8_t thr, std::vector<uint32_t> intensities)
{
    // Also keeps n above zero for the divisions below.
    if (intensities.empty())
        return;
    const double n = double(intensities.size());

    uint64_t sum = 0;
    for (const uint32_t v : intensities) {
        sum += v;
        // Integer limits: with a peak of 200, 101 and up is high, 67 to 100 medium.
        if (v > d.maxInt / 2)
            ++d.nHigh;
        else if (v > d.maxInt / 3)
            ++d.nMed;
    }
    pixave = double(sum) / n;
    std::sort(intensities.begin(), intensities.end());
    // An even count takes the upper middle value: 10, 20, 30, 40 gives 30.
    pixmed = uint8_t(intensities[intensities.size() / 2] & 0xFF);

    // Row 0 and beam 0 are never measured: the flood's frame.
    const CellGrid grid(img);
    const int64_t rFirst = std::max<int64_t>(d.rMin, 1), rLast = std::min<int64_t>(d.rMax, grid.lines - 1);
    const int64_t bFirst = std::max<int64_t>(d.bMin, 1), bLast = std::min<int64_t>(d.bMax, grid.beams - 1);
    area = perim = 0.0;
    double squares = 0.0;
    std::vector<uint8_t> edges;
    for (int64_t r = rFirst; r <= rLast; ++r) {
        std::vector<uint8_t> rowCells, rowEdges;
        for (int64_t b = bFirst; b <= bLast; ++b) {
            // Every box cell is tested, connected to the flood or not, so area can differ from n.
            const uint8_t v = grid.At(r, b);
            if (v < thr)
                continue;
            rowCells.push_back(v);
            squares += double(v) * v;
            pixmin = std::min(pixmin, v);
            pixmax = std::max(pixmax, v);
            const int below = grid.BelowAround(r, b, thr);
            area += 1.0;
            perim += below;
            if (below > 0) {
                pixpmin = std::min(pixpmin, v);
                pixpmax = std::max(pixpmax, v);
                rowEdges.push_back(v);
                edges.push_back(v);
            }
        }
        if (!rowCells.empty())
            cellRows.push_back(std::move(rowCells));
        if (!rowEdges.empty())
            edgeRows.push_back(std::move(rowEdges));
    }

    const double rExt = double(int64_t(d.rMax) - int64_t(d.rMin));
    const double bExt = double(int64_t(d.bMax) - int64_t(d.bMin));
    // Extents are maximum less minimum, so a single cell has 0. Extents 4 and 3 give diagonal 5
    // and length 20.
    diag = std::sqrt(rExt * rExt + bExt * bExt);
    length = std::max(rExt, bExt) * diag;

    // With no cell at the threshold the minimum is still 255 and the maximum 0; the test prevents
    // a wrapped difference.
    pixrng = pixmax >= pixmin ? uint8_t(pixmax - pixmin) : 0;
    paRatio = Ratio(perim, area);
    daRatio = Ratio(diag, area);
    dpRatio = Ratio(diag, perim);
    laRatio = Ratio(length, area);
    lpRatio = Ratio(length, perim);

    // Both spreads divide by the listed count, as the classifier's columns always have.
    pixms = squares / n;
    pixsd = std::sqrt(pixms);
    MeasureEdges(edges, n);
}

void CBiometricData::MeasureEdges(std::vector<uint8_t>& edges, double n)
{
    if (edges.empty())
        return;
    uint64_t sum = 0;
    for (const uint8_t v : edges)
        sum += v;
    // Truncated, and the spread below is taken around it: edges 10 and 11 give 10, and squares of
    // 1.
    pixpimean = uint8_t(sum / edges.size());
    pixpave = double(sum) / double(edges.size());
    std::sort(edges.begin(), edges.end());
    pixpmed = edges[edges.size() / 2];
    pixprng = uint8_t(pixpmax - pixpmin);
    double squares = 0.0;
    for (const uint8_t v : edges)
        squares += (double(v) - pixpimean) * (double(v) - pixpimean);
    pixpms = squares / n;
    pixpsd = std::sqrt(pixpms);
}
