// The least-squares parabola through a row of samples, and its vertex: how a peak is placed between
// two beams of a row.
#pragma once

struct SParabola {
    // A row without curvature answers 1.0 for its vertex: outside the half beam either side of the centre
    // any caller accepts, so a flat row is never taken as a vertex.
    static constexpr double kNoVertex = 1.0;

    double a = 0.0, b = 0.0, c = 0.0;
    bool flat = true; // no curvature: the divisor of c or c itself is 0

    // y = a + b x + c x^2 through values at x = i - k, k = (n - 1) / 2; the b term assumes the points are
    // symmetric about 0, as they are for odd widths. No values, or none at all, give a flat parabola.
    static SParabola Through(const double* values, int n);
    double Vertex() const { return flat ? kNoVertex : -b / (2.0 * c); }
};
