// Our own bottom detector behind the interfaces the sequencer calls.
#include "kits/bottom/BottomDetector.h"

void CAutomaticBottomDetector::Detect(const ITargetImageProxy*, double*, double*, double, double*, double*,
                                      CPercentBasedToleranceAlgorithmParams)
{
    // No detection yet: the caller keeps its own values when either result stays 0.
}
