// The bottom detector's view of a profile image and the detection step that feeds the sonar task's bottom gates.
#include "sequencer/acq/TargetImageProxy.h"

#include "data/TgtImg.h"
#include "sequencer/sonartask/TskLumaro.h"
#include "task/framework/Task.h"

namespace {

// The range generator's sampling: at least this many usable beams, at most this many looked at.
constexpr int kMinBeams = 10;
constexpr int kMaxSamples = 256;

} // namespace

unsigned CTargetImageProxy::Count() const
{
    return m_ranges ? static_cast<unsigned>(m_ranges->size()) : 0u;
}

double CTargetImageProxy::Value(unsigned i) const
{
    return i < Count() ? (*m_ranges)[i] : -1.0;
}

double CTargetImageProxy::Time() const
{
    return m_img ? m_img->m_tgtRec.m_tm : 0.0;
}

float CTargetImageProxy::EndRange() const
{
    return m_img ? m_img->Ping()->EndRngM : 0.0f;
}

void DetectBottom(CAutomaticBottomDetector& detector, CTskLumaro* task, CTgtImg& img, std::vector<double>& ranges)
{
    if (task) {
        CPercentBasedToleranceAlgorithm tolerance(task->BottomParams);
        CAutomaticRangeDetectionEquiAngular generator(kMinBeams, kMaxSamples);
        CPercentileDmgTargetLimitDetection limits(&generator, task->StartGatePercentile, task->StopGatePercentile);
        detector.SetLimitDetection(&limits);
        detector.SetToleranceAlgorithm(&tolerance);

        // Without tracking every ping judges its bottom afresh from its own end range.
        const float endRng = img.Ping()->EndRngM;
        if (!task->AutoBottomTracking && endRng != 0.0f)
            task->DetectedEndRange = endRng;

        const CTargetImageProxy proxy(&img, &ranges);
        double far = 0.0, near = 0.0;
        detector.Detect(&proxy, &far, &near, CTask::s_maxRng, &task->DetectedEndRange, &task->DetectedState,
                        task->BottomParams);
        if (far != 0.0 && near != 0.0) {
            task->DetectedFar = far;
            task->DetectedNear = near;
        }
        if (task->DetectedEndRange == kBottomLost)
            task->ResetAutoBottomVars();

        // The strategies live on this stack only: the detector must not keep them past this call.
        detector.SetLimitDetection(nullptr);
        detector.SetToleranceAlgorithm(nullptr);
    }
    ranges.clear();
}
