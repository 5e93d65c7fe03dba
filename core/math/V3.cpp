// CV3: lengths, angles, text and archive form of the 3-vector.
#include "core/math/V3.h"

#include <cmath>
#include <cstdio>

#include "core/math/ML.h"
#include "platform/sys/Archive.h"

double CV3::Length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

double CV3::Normalise()
{
    double len = Length();
    if (len == 0.0)
        return 0.0;
    x /= len;
    y /= len;
    z /= len;
    return len;
}

int CV3::Finite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

double CV3::Angle() const
{
    return ML::ATan2(y, x);
}

double CV3::Brg() const
{
    return ML::HeadAngleR(Angle());
}

double CV3::Slope() const
{
    if (z == 0.0)
        return 0.0;
    if (x == 0.0 && y == 0.0)
        return z > 0.0 ? ML::pi_2 : -ML::pi_2;
    return std::atan2(z, std::sqrt(x * x + y * y));
}

std::string CV3::Str() const
{
    char buf[1024]; // room for three values of any magnitude
    std::snprintf(buf, sizeof buf, "X:%1.2lf Y:%1.2lf Z:%1.2lf", x, y, z);
    return buf;
}

void CV3::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << x << y << z;
        return;
    }
    double v[3];
    ar >> v[0] >> v[1] >> v[2];
    // A short or broken archive gives zeros: keep the vector rather than take them.
    if (!ar.Failed()) {
        x = v[0];
        y = v[1];
        z = v[2];
    }
}
