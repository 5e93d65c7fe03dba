// CLumMask: the pipe mask, a half circle of the pipe laid over the image, and the search for it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CLumTgt;
class CTgtImg;

// One point of the mask, in cells from the mask's corner: beams to the right and lines toward the sonar.
struct CLumMaskPt {
    int32_t beam;
    int32_t line;
};

// The cross-section of a pipe as the sonar sees it: a half circle as many beams wide as the pipe's
// diameter spans at the range where it is laid, rebuilt at every match. The points run from one side of
// the half circle over its top to the other side.
class CLumMask {
public:
    // The widest mask built, in beams: a wider pipe keeps the mask of the last build.
    static constexpr int kMaxPoints = 256;
    // Match modes (the panel's "Mask Sensitivity"); any other value accepts a tenth of the points.
    enum MatchMode : int32_t { kHigh = 0, kMedium = 1, kLow = 2 };

    CLumMask() = default;
    virtual ~CLumMask() = default;

    // The share of the points that must be lit for a match.
    double MatchShare() const;

    double m_dDiameter = 325.0; // mm
    int32_t m_iMatchMode = kMedium;
    std::vector<CLumMaskPt> m_pts;
};

// Rebuilds the mask for a pipe at that range line and beam of the image. Nothing changes at range 0, on an
// image without two beams of bearings, or when the pipe would span more than kMaxPoints beams.
void BuildPipeMask(const CTgtImg* image, unsigned beam, CLumMask& mask, unsigned range);
// Whether the mask laid with its middle at the cell is lit: at least 3 points and the mode's share.
bool MatchPipeMaskAt(int range, int beam, CLumMask& mask, const CTgtImg* image, unsigned char threshold);
// Builds the mask at the cell and searches near it for the pipe; on a match the cell and the target's
// box move to the pipe found. False, with nothing changed, for a beam outside the ping or range 0.
bool FindPipeMaskMatch(const CTgtImg* image, CLumMask& mask, unsigned& range, int& beam, unsigned char threshold,
                       std::shared_ptr<CLumTgt> target);
// Moves a window to the brightest spot near the cell and tests the mask (as built) there; on a match
// the target's box and the cell take the pipe's place.
bool SearchPipeMask(CLumMask& mask, const CTgtImg* image, unsigned& range, int& beam, unsigned char threshold,
                    std::shared_ptr<CLumTgt> target);
