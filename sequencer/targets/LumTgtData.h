// The flood-fill result of a target and its shape and intensity measurements.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/math/V3.h"

class CTgtImg;
struct CFloodFillData;

// Shape and intensity measurements of one flood fill. The flood fill and the step records of a
// target's history share one object, so the motion fields below are written into the same record the
// flood measured. Column names are those of the classifier files.
class CBiometricData {
public:
    // Measures the region of d's box in img: cells at or above thr, their neighbours below it, and
    // the intensity list the flood collected. An empty list measures nothing. Only cells inside the
    // image are read, so a box reaching past it measures the part that lies inside.
    void Compute(const CTgtImg* img, CFloodFillData& d, uint8_t thr, std::vector<uint32_t> intensities);

    // Shape, in cells.
    double area = 0.0;    // cells at or above the threshold
    double perim = 0.0;   // sides of those cells facing a cell below the threshold
    double diag = 0.0;    // diagonal of the box
    double length = 0.0;  // the longer extent times the diagonal
    double paRatio = 0.0; // perimeter / area
    double daRatio = 0.0; // diagonal / area
    double dpRatio = 0.0; // diagonal / perimeter
    double laRatio = 0.0; // length / area
    double lpRatio = 0.0; // length / perimeter

    // Intensities of the region.
    uint8_t pixmin = 255;
    uint8_t pixmax = 0;
    uint8_t pixmed = 0;
    uint8_t pixrng = 0;
    double pixave = 0.0; // mean of the listed intensities
    double pixms = 0.0;  // sum of squared region intensities over the listed count
    double pixsd = 0.0;  // its square root

    // Intensities of the edge cells (cells with at least one side in the perimeter).
    uint8_t pixpmin = 255;
    uint8_t pixpmax = 0;
    uint8_t pixpmed = 0;
    uint8_t pixpimean = 0; // integer mean
    uint8_t pixprng = 0;
    double pixpave = 0.0; // mean
    double pixpms = 0.0;  // squared differences from the integer mean over the listed count
    double pixpsd = 0.0;  // its square root

    // Motion of the track when the step that shares this record was taken.
    double dist = 0.0;  // speed of the mean velocity, m/s
    double radi = 0.0;  // heading of the mean velocity, radians (atan2 of y and x)
    double ddist = 0.0; // speed change against the previous step
    double dradi = 0.0; // heading change
    CV3 dvec;           // mean velocity less the previous step's

    // The target's corners when the step was taken.
    CV3 nl, nr, fr, fl;

    std::list<std::vector<uint8_t>> cellRows; // per range row, the cells at or above the threshold
    std::list<std::vector<uint8_t>> edgeRows; // per range row, the edge cells

private:
    void MeasureEdges(std::vector<uint8_t>& edges, double n);
};

// The result of one flood fill, copied whole into the target made from it. Copies share the
// measurements.
struct CFloodFillData {
    CFloodFillData();
    // A region of one seed cell.
    CFloodFillData(uint32_t line, uint32_t beam);
    // A seed cell without its measurement record yet: most seeds grow into no target, and the record is
    // made for the one that does.
    struct NoMeasures {};
    CFloodFillData(uint32_t line, uint32_t beam, NoMeasures);
    // An empty region without a measurement record.
    explicit CFloodFillData(NoMeasures) {}

    uint32_t rMin = 0, rMax = 0; // box of the filled cells
    uint32_t bMin = 0, bMax = 0;
    uint32_t maxInt = 0;               // peak intensity
    uint32_t maxIntR = 0, maxIntB = 0; // where it lies
    uint32_t nSpans = 0;               // runs grown from the seed run; 1 for a seed cell
    uint32_t nMed = 0;                 // intensities above a third of the peak and not above half
    uint32_t nHigh = 0;                // intensities above half of the peak
    uint32_t firstR = 0, firstB = 0;   // the seed cell
    uint32_t firstInt = 0;             // and its intensity
    uint32_t nhoodValid = 0;           // the flood's neighbourhood verdict; 0 until it runs
    std::shared_ptr<CBiometricData> pBio;
};

// The window of lines and beams a region may grow in, both ends included.
struct CRBMinMax {
    uint32_t rMin = 0, rMax = 0;
    uint32_t bMin = 0, bMax = 0;
};
