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
