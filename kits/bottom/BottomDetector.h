// The bottom detector's interfaces and parameter block, as the sonar task and the sequencer hold them;
// the detector behind them finds nothing yet (both results 0).
#pragma once

#include <cstdint>

// The tolerance strategy's parameters: three (tolerance, count, minimum tolerance) triples. The sonar
// task keeps one block and hands it by value to every detection, so its layout and defaults are what
// the task's settings and engineering page rely on.
struct CPercentBasedToleranceAlgorithmParams {
    double tolerance = 5.0;         // "BottomDetectionParamsTolerance", percent
    int16_t count = 50;
    double minTolerance = 1.0;      // "BottomDetectionParamsMinTolerance"
    double secondTolerance = 5.0;
    int16_t secondCount = 25;
    double secondMinTolerance = 1.0;
    double thirdTolerance = 5.0;
    int16_t thirdCount = 25;
    double thirdMinTolerance = 1.0;
};

// What the detector reads of one image: its per-beam range values, time and end range.
class ITargetImageProxy {
public:
    virtual ~ITargetImageProxy() = default;
    virtual unsigned Count() const = 0;
    // Range value i, or -1.0 when i is not below Count().
    virtual double Value(unsigned i) const = 0;
    virtual double Time() const = 0;
    virtual float EndRange() const = 0;
};

// Generates the ranges a limit detection examines.
class IAutomaticRangeGenerationAlgorithm {
public:
    virtual ~IAutomaticRangeGenerationAlgorithm() = default;
};

// Finds the limits of the target in an image's range values.
class ITargetLimitDetection {
public:
    virtual ~ITargetLimitDetection() = default;
};

// Narrows the limits from one ping to the next.
class IToleranceAlgorithm {
public:
    virtual ~IToleranceAlgorithm() = default;
};

// The strategies the acquisition loop builds for each detection. They keep what they were made with;
// the detection that will use it is not built yet.
class CPercentBasedToleranceAlgorithm : public IToleranceAlgorithm {
public:
    explicit CPercentBasedToleranceAlgorithm(const CPercentBasedToleranceAlgorithmParams& params) : m_params(params) {}
    const CPercentBasedToleranceAlgorithmParams& Params() const { return m_params; }

private:
    CPercentBasedToleranceAlgorithmParams m_params;
};

class CAutomaticRangeDetectionEquiAngular : public IAutomaticRangeGenerationAlgorithm {
public:
    CAutomaticRangeDetectionEquiAngular(int first, int second) : m_first(first), m_second(second) {}
    int First() const { return m_first; }
    int Second() const { return m_second; }

private:
    int m_first;
    int m_second;
};

class CPercentileDmgTargetLimitDetection : public ITargetLimitDetection {
public:
    CPercentileDmgTargetLimitDetection(IAutomaticRangeGenerationAlgorithm* ranges, uint8_t startPercentile,
                                       uint8_t stopPercentile)
        : m_ranges(ranges), m_start(startPercentile), m_stop(stopPercentile)
    {
    }
    IAutomaticRangeGenerationAlgorithm* Ranges() const { return m_ranges; }
    uint8_t StartPercentile() const { return m_start; }
    uint8_t StopPercentile() const { return m_stop; }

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

// One per sequencer. It holds the two strategies it was given (not owned); its detection finds
// nothing yet and leaves both results as they were.
class CAutomaticBottomDetector : public IAutomaticBottomDetector {
public:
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
