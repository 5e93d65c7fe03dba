// CTargetImageProxy: an assembled profile image as the bottom detector reads it, and the detection step of profiling mode.
#pragma once

#include <vector>

#include "kits/bottom/BottomDetector.h"

class CTgtImg;
class CTskLumaro;

// Built on the acquisition loop's stack for one detection. The profile's range values (metres, in
// beam order) are the list the profile assembly filled for this image.
class CTargetImageProxy : public ITargetImageProxy {
public:
    CTargetImageProxy(const CTgtImg* img, const std::vector<double>* ranges) : m_img(img), m_ranges(ranges) {}
    unsigned Count() const override;
    double Value(unsigned i) const override;
    double Time() const override;
    float EndRange() const override;

private:
    const CTgtImg* m_img;
    const std::vector<double>* m_ranges;
};

// Runs the bottom detector on one profile image and hands its results to the sonar task, whose gate
// generation uses them for the next ping. The range list is emptied afterwards. Runs on the
// acquisition thread, which is also the only thread that builds gates from these task values.
void DetectBottom(CAutomaticBottomDetector& detector, CTskLumaro* task, CTgtImg& img, std::vector<double>& ranges);
