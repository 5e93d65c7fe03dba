// The pose of a body as the vehicle model builds one, for the tests of the geometry that takes it.
#pragma once

#include "core/math/ML.h"
#include "core/math/Mat.h"
#include "core/math/V3.h"

namespace TestMath {

// Translate to org, then heading, pitch and roll (degrees).
inline CMat Pose(const CV3& org, double h, double p, double r)
{
    CMat m;
    m.Translate(org.x, org.y, org.z);
    m.RotateZ(-ML::D2R(h));
    m.RotateX(-ML::D2R(p));
    m.RotateY(-ML::D2R(r));
    return m;
}

} // namespace TestMath
