// TgtCalc: places a sonar return from the range and cone angle that two observers measure of it.
#pragma once

#include "core/math/Mat.h"
#include "core/math/V3.h"

// Each observer is a pose (CMat); it measures the angle between the direction to the return and its local
// x axis (a cone about x), and a range fixes the distance. A point is in front of an observer when its offset
// has a positive component along the observer's y axis. All functions return 0 when there is no solution and
// then leave out unchanged; the iterating ones (RT, RRT, TargetRT, TargetRRT) return the refinements made, 1..5.
class TgtCalc {
public:
    static constexpr int kMaxRefine = 5;
    static constexpr double kRefineTol = 0.01; // stop once the first range moves this little

    // Range r1 and cone angle a1 at observer 1; cone angle a2 and range r2 at observer 2.
    static int Conics(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, CV3& out);
    // Bistatic: 2r is the path from observer 2 to the return and on to observer 1.
    static int RT(const CMat* m1, double r, double a1, const CMat* m2, double a2, CV3& out);
    // A common transmitter at m3: 2r1 and 2r2 are the paths from it to the return and on to observers 1 and 2.
    static int RRT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat* m3,
                   CV3& out);
    // The Conics constraints in global terms (positions p, x axes ax); both solutions.
    static int Target(const CV3& p1, const CV3& ax1, double r1, double a1, const CV3& p2, const CV3& ax2, double r2,
                      double a2, CV3& out1, CV3& out2);
    static int TargetRT(const CMat* m1, double r, double a1, const CMat* m2, double a2, CV3& out);
    static int TargetRR(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, CV3& out);
    static int TargetRRT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat* m3,
                         CV3& out);
    // As TargetRR; m3 and m4 are not used.
    static int TargetRRTT(const CMat* m1, double r1, double a1, const CMat* m2, double r2, double a2, const CMat* m3,
                          const CMat* m4, CV3& out);
};
