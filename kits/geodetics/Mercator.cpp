// CMercator: UTM eastings and northings and grid offsets on the transverse Mercator of the geodesy records.
#include "kits/geodetics/Mercator.h"

#include "core/math/ML.h"
#include "data/GeoConv.h"

#include <cmath>

namespace {

struct Ellipsoid {
    const char* name;
    double a;    // semi-major axis, metres
    double invF; // inverse flattening
};

// The index is the ellipsoid number callers pass, and kWgs84 points into this table too, so the
// rows must keep their order.
constexpr Ellipsoid kEllipsoids[] = {
    {"Airy 1830", 6377563.396, 299.3249646},    {"Modified Airy", 6377340.189, 299.3249646},
    {"Australian National", 6378160.0, 298.25}, {"Bessel 1841", 6377397.155, 299.1528128},
    {"Clarke 1866", 6378206.4, 294.9786982},    {"Clarke 1880", 6378249.145, 293.465},
    {"WGS84", kWgs84SemiMajor, 298.257223563},  {"GRS80", 6378137.0, 298.257222101},
    {"International 1924", 6378388.0, 297.0},   {"WGS72", 6378135.0, 298.26},
};
constexpr int kCount = int(sizeof kEllipsoids / sizeof kEllipsoids[0]);

bool Finite(const CLatLong& p)
{
    return std::isfinite(p.lat) && std::isfinite(p.lon);
}

} // namespace

CUTMZone::CUTMZone(int z, bool s) : zone(z >= 1 && z <= 60 ? z : 0), south(s) {}

CUTMZone CUTMZone::ForPoint(const CLatLong& p)
{
    // fmod keeps the sign of its first argument, so a longitude west of -180 needs a turn added
    // back: -190 gives -10, then 350, which is zone 59.
    double lon = std::fmod(p.lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    int z = int(std::floor(lon / 6.0)) + 1;
    // A tiny negative remainder plus 360 can round to 360.0 itself, which would give zone 61.
    if (z > 60)
        z = 60;
    return CUTMZone(z, p.lat < 0);
}

CMercator::CMercator(int ellipsoid, const CUTMZone& zone) : m_zone(zone)
{
    m_valid = ellipsoid >= 0 && ellipsoid < kCount;
    const Ellipsoid& e = kEllipsoids[m_valid ? ellipsoid : kWgs84];
    m_a = e.a;
    m_invF = e.invF;
}

int CMercator::EllipsoidCount()
{
    return kCount;
}

const char* CMercator::EllipsoidName(int ellipsoid)
{
    return ellipsoid >= 0 && ellipsoid < kCount ? kEllipsoids[ellipsoid].name : "";
}

// Fixes the hemisphere along with the zone number: a later point across the equator keeps the
// first point's false northing, so northings stay continuous.
void CMercator::Latch(const CLatLong& p)
{
    if (m_zone.IsAuto())
        m_zone = CUTMZone::ForPoint(p);
}

namespace {

void Records(double a, double invF, const CUTMZone& zone, CSphd& s, CProj& p)
{
    const double f = 1.0 / invF;
    s.Name = "";
    s.Semi_Major = a;
    s.Semi_Minor = a * (1 - f);
    // The record takes the squared eccentricity, f(2 - f), and on the next line the inverse
    // flattening, not f.
    s.Eccentricity = f * (2 - f);
    s.Flattening = invF;
    p.Name = "";
    p.Latitude_Origin = 0.0;
    p.Longitude_Origin = zone.CentralMeridian() * ML::d2r;
    p.False_East = kUtmFalseEasting;
    p.False_North = zone.south ? 10000000.0 : 0.0;
    p.Scale_Factor_on_CM = kUtmScaleFactor;
}

// The longitude of p brought within half a turn of the central meridian, so a zone near the
// antimeridian sees its neighbours' points on its own side.
double NearMeridian(double lon, double cm)
{
    // For longitude 179 and the zone 1 meridian -177 the difference 356 becomes -4, and the result
    // is -181, beside the meridian rather than a turn away.
    double d = std::fmod(lon - cm, 360.0);
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return cm + d;
}

} // namespace

bool CMercator::ToEN(const CLatLong& p, double& easting, double& northing)
{
    // Tested before Latch, or a NaN position would settle an automatic zone for good.
    if (!Finite(p))
        return false;
    Latch(p);
    CSphd s;
    CProj pr;
    Records(m_a, m_invF, m_zone, s, pr);
    CV3 enz;
    // Longitude goes in x and latitude in y, both in radians. The height is left out, so Offset
    // carries it separately.
    const CV3 llh(NearMeridian(p.lon, m_zone.CentralMeridian()) * ML::d2r, p.lat * ML::d2r, 0.0);
    if (!GeoConv::llh2enz(s, pr, llh, enz))
        return false;
    easting = enz.x;
    northing = enz.y;
    return true;
}

bool CMercator::ToLatLong(double easting, double northing, CLatLong& out)
{
    if (m_zone.IsAuto())
        return false; // a grid position means nothing before a zone is known
    CSphd s;
    CProj pr;
    Records(m_a, m_invF, m_zone, s, pr);
    CV3 llh;
    if (!GeoConv::enz2llh(s, pr, CV3(easting, northing, 0.0), llh))
        return false;
    double lon = llh.x / ML::d2r;
    // Brings the longitude into -180 up to, but not including, 180: -181 becomes 179, and 180
    // becomes -180.
    lon = std::fmod(lon + 540.0, 360.0) - 180.0;
    out = CLatLong(llh.y / ML::d2r, lon, 0.0);
    return true;
}

CLatLong CMercator::Offset(const CLatLong& ref, double east, double north, double up)
{
    double e, n;
    CLatLong out;
    // ToEN has to run first: it settles an automatic zone, without which ToLatLong refuses. If
    // either step fails, up is not applied either.
    if (!ToEN(ref, e, n) || !ToLatLong(e + east, n + north, out))
        return ref;
    out.alt = ref.alt + up;
    return out;
}
