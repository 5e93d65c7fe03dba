// Least-squares parabolas across the beams of one line, whose vertex places a sounding between beams.
#include "core/math/Parabola.h"
#include "task/kinds/TskBathy.h"

double CTskBathy::LSBrgABC(const double* values, int n, double& a, double& b, double& c)
{
    const SParabola p = SParabola::Through(values, n);
    a = p.a;
    b = p.b;
    c = p.c;
    return p.Vertex();
}
