// The bottom detector of profiling heads: its interfaces, strategies and parameter block, as the sonar task and the sequencer hold them.
#pragma once

#include <cstdint>
#include <vector>

// The tolerance strategy's parameters: three (tolerance, count, minimum tolerance) triples. The sonar
// task keeps one block and hands it by value to every detection, so its layout and defaults are what
// the task's settings and engineering page rely on. Our tracker uses the first triple; the other two
// are carried for the task's settings and engineering page.
struct CPercentBasedToleranceAlgorithmParams {
    double tolerance = 5.0; // "BottomDetectionParamsTolerance", percent
    int16_t count = 50;
    double minTolerance = 1.0; // "BottomDetectionParamsMinTolerance"
    double secondTolerance = 5.0;
    int16_t secondCount = 25;
    double secondMinTolerance = 1.0;
    double thirdTolerance = 5.0;
    int16_t thirdCount = 25;
    double thirdMinTolerance = 1.0;
};

// What the detector reads of one image: its per-beam range values (metres, 0 or less for a beam
// without a return), time and end range.
class ITargetImageProxy {
public:
    virtual ~ITargetImageProxy() = default;
    virtual unsigned Count() const = 0;
    // Range value i, or -1.0 when i is not below Count().
    virtual double Value(unsigned i) const = 0;
    virtual double Time() const = 0;
    virtual float EndRange() const = 0;
};

// Picks the range values of an image that a limit detection examines.
class IAutomaticRangeGenerationAlgorithm {
public:
    virtual ~IAutomaticRangeGenerationAlgorithm() = default;
    // The usable ranges in beam order; empty when the image has too few to judge the bottom by.
    virtual std::vector<double> Generate(const ITargetImageProxy& image, double maxRange) const = 0;
};

// The bottom of one image and the limits that bracket it for the next ping's gates.
struct CTargetLimits {
    double bottom = 0.0;
    double nearLimit = 0.0;
    double farLimit = 0.0;
};

// Finds the limits of the target in an image's range values.
class ITargetLimitDetection {
public:
    virtual ~ITargetLimitDetection() = default;
    // False when the image shows no bottom.
    virtual bool Detect(const ITargetImageProxy& image, double maxRange, CTargetLimits& out) const = 0;
};

// Carries the tracked bottom from one ping to the next.
class IToleranceAlgorithm {
public:
    virtual ~IToleranceAlgorithm() = default;
    // Judges one ping's detection (found, with its bottom) against the tracked range and the count
    // of pings in a row that did not continue it (misses). True when the detection is taken: range
    // becomes its bottom and misses 0. A track missed too often is given up by setting range to 1.0,
    // which the sonar task answers by starting its gates again from their defaults.
    virtual bool Track(bool found, double bottom, double endRange, double* range, double* misses) const = 0;
};

// The range value that asks the sonar task to restart its bottom gates from their defaults.
constexpr double kBottomLost = 1.0;

// A detection continues the track when it lies within tolerance percent of the tracked range (never
// closer than the minimum tolerance in metres). A track is (re)acquired from any detection when
// there is none: range at or beyond the ping's end range, or at the lost value or below.
class CPercentBasedToleranceAlgorithm : public IToleranceAlgorithm {
public:
    explicit CPercentBasedToleranceAlgorithm(const CPercentBasedToleranceAlgorithmParams& params) : m_params(params) {}
    const CPercentBasedToleranceAlgorithmParams& Params() const { return m_params; }
    bool Track(bool found, double bottom, double endRange, double* range, double* misses) const override;

private:
    CPercentBasedToleranceAlgorithmParams m_params;
};

// Takes at most `second` range values spread evenly over the beams (the fan's beams are equi-angular,
// so this samples the swath evenly), keeps those above 0 and within the maximum range, and asks for
// at least `first` of them: fewer is noise, not a bottom.
class CAutomaticRangeDetectionEquiAngular : public IAutomaticRangeGenerationAlgorithm {
public:
    CAutomaticRangeDetectionEquiAngular(int first, int second) : m_first(first), m_second(second) {}
    int First() const { return m_first; }
    int Second() const { return m_second; }
    std::vector<double> Generate(const ITargetImageProxy& image, double maxRange) const override;

private:
    int m_first;
    int m_second;
};

// The bottom is the median of the generated ranges, so fish, clutter and beams that missed the bottom
// move it only once they are half of the swath. The gate starts the start percentage of that range in
// front of it and stops the stop percentage beyond it (never beyond the maximum range).
class CPercentileDmgTargetLimitDetection : public ITargetLimitDetection {
public:
    CPercentileDmgTargetLimitDetection(IAutomaticRangeGenerationAlgorithm* ranges, uint8_t startPercentile,
                                       uint8_t stopPercentile)
        : m_ranges(ranges), m_start(startPercentile), m_stop(stopPercentile)
    {}
    IAutomaticRangeGenerationAlgorithm* Ranges() const { return m_ranges; }
    uint8_t StartPercentile() const { return m_start; }
    uint8_t StopPercentile() const { return m_stop; }
    bool Detect(const ITargetImageProxy& image, double maxRange, CTargetLimits& out) const override;

private:
    IAutomaticRangeGenerationAlgorithm* m_ranges; // not owned
    uint8_t m_start;
    uint8_t m_stop;
};

class IAutomaticBottomDetector {
public:
    virtual ~IAutomaticBottomDetector() = default;
    // Detects the bottom in one image. resultA and resultB are set to 0 by the caller; both non-zero
    // is a detection. range and state carry the detector's own values from ping to ping.
    virtual void Detect(const ITargetImageProxy* image, double* resultA, double* resultB, double maxRange,
                        double* range, double* state, CPercentBasedToleranceAlgorithmParams params) = 0;
};

// One per sequencer. It holds the two strategies it was given (not owned). A taken detection gives
// the far limit in resultA and the near limit in resultB; range carries the tracked bottom and state
// the pings in a row that did not continue it.
class CAutomaticBottomDetector : public IAutomaticBottomDetector {
public:
    // Without a limit detection nothing is found. Without a tolerance strategy one is made from params.
    void Detect(const ITargetImageProxy* image, double* resultA, double* resultB, double maxRange, double* range,
                double* state, CPercentBasedToleranceAlgorithmParams params) override;

    void SetLimitDetection(ITargetLimitDetection* limits) { m_limits = limits; }
    void SetToleranceAlgorithm(IToleranceAlgorithm* tolerance) { m_tolerance = tolerance; }
    ITargetLimitDetection* LimitDetection() const { return m_limits; }
    IToleranceAlgorithm* ToleranceAlgorithm() const { return m_tolerance; }

private:
    ITargetLimitDetection* m_limits = nullptr;
    IToleranceAlgorithm* m_tolerance = nullptr;
};
