// Geodetic records and conversions: transverse Mercator both ways, geographic and earth-centred, Helmert shift, convergence.
#include "data/GeoConv.h"

#include "core/ML.h"
#include "platform/sys/Archive.h"

#include <cmath>

// ---- Records ---------------------------------------------------------------------------------

int CSphd::operator==(const CSphd& o) const
{
    return Name == o.Name && Semi_Major == o.Semi_Major && Semi_Minor == o.Semi_Minor &&
           Eccentricity == o.Eccentricity && Flattening == o.Flattening;
}

void CSphd::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << Name << Semi_Major << Semi_Minor << Eccentricity << Flattening;
    else
        ar >> Name >> Semi_Major >> Semi_Minor >> Eccentricity >> Flattening;
}

int CProj::operator==(const CProj& o) const
{
    // Origins read from degrees in a text file differ from the radians in memory in the last digits.
    return Name == o.Name && std::fabs(Latitude_Origin - o.Latitude_Origin) < ML::threshold &&
           std::fabs(Longitude_Origin - o.Longitude_Origin) < ML::threshold && False_East == o.False_East &&
           False_North == o.False_North && Scale_Factor_on_CM == o.Scale_Factor_on_CM;
}

void CProj::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << Name << Latitude_Origin << Longitude_Origin << False_East << False_North << Scale_Factor_on_CM;
    else
        ar >> Name >> Latitude_Origin >> Longitude_Origin >> False_East >> False_North >> Scale_Factor_on_CM;
}

int CShft::operator==(const CShft& o) const
{
    return Name == o.Name && X == o.X && Y == o.Y && Z == o.Z && AX == o.AX && AY == o.AY && AZ == o.AZ &&
           Scale == o.Scale;
}

void CShft::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        ar << Name << X << Y << Z << AX << AY << AZ << Scale;
    else
        ar >> Name >> X >> Y >> Z >> AX >> AY >> AZ >> Scale;
}

// ---- Transverse Mercator ---------------------------------------------------------------------------

namespace {

// Out of line, so the compiler does not turn every sine below into a sine-and-cosine call.
__attribute__((noinline)) double CosOutside(double phi)
{
    return std::cos(phi);
}

// sin and cos of a latitude. Within +-90 degrees the cosine is never negative, so it comes from the
// sine by a square root, which is much cheaper than a second trigonometric call and good to a few
// units of the last place of the grid values (near the poles, where 1 - s*s loses digits, the
// cosine only scales terms that vanish there).
inline void SinCos(double phi, double& s, double& c)
{
    s = std::sin(phi);
    if (std::fabs(phi) <= ML::pi_2) {
        const double q = 1 - s * s;
        c = std::sqrt(q > 0 ? q : 0.0);
    } else {
        c = CosOutside(phi);
    }
}

// What a spheroid and a projection give every conversion, worked out once per pair of records:
// the meridional arc in the n-series form and the reciprocals the series divide by.
struct Tm {
    double a, b, e2, F0, phi0; // the key
    double n, bF0, aF0, iaF0, k0, k1, k2, k3, s0, c0, i1me2, m0, ibF0k0;

    void Set(const CSphd& sphd, const CProj& proj)
    {
        a = sphd.Semi_Major;
        b = sphd.Semi_Minor;
        e2 = sphd.Eccentricity;
        F0 = proj.Scale_Factor_on_CM;
        phi0 = proj.Latitude_Origin;
        n = (a - b) / (a + b);
        const double n2 = n * n, n3 = n2 * n;
        bF0 = b * F0;
        aF0 = a * F0;
        iaF0 = 1 / aF0;
        k0 = 1 + n + 1.25 * n2 + 1.25 * n3;
        k1 = 3 * n + 3 * n2 + 2.625 * n3;
        k2 = 1.875 * n2 + 1.875 * n3;
        k3 = 1.4583333333333333 * n3;
        s0 = 0.0;
        c0 = 1.0;
        m0 = 0.0;
        if (phi0 != 0.0) {
            SinCos(phi0, s0, c0);
            // Arc from the equator to the origin: the same series with its origin at 0.
            const double s2 = 2 * s0 * c0, c2 = c0 * c0 - s0 * s0;
            m0 = bF0 * (k0 * phi0 - 0.5 * k1 * s2 + k2 * s2 * c2 - 0.5 * k3 * s2 * (3 - 4 * s2 * s2));
        }
        i1me2 = 1 / (1 - e2);
        ibF0k0 = 1 / (bF0 * k0);
    }

    bool Same(const CSphd& sphd, const CProj& proj) const
    {
        return a == sphd.Semi_Major && b == sphd.Semi_Minor && e2 == sphd.Eccentricity &&
               F0 == proj.Scale_Factor_on_CM && phi0 == proj.Latitude_Origin;
    }

    // The published series: terms in sin(k(phi - phi0)) cos(k(phi + phi0)), the multiple angles
    // built from one sine and cosine by the angle-sum identities.
    double Arc(double phi, double s, double c) const
    {
        const double sd = s * c0 - c * s0; // sin(phi - phi0)
        const double cd = c * c0 + s * s0; // cos(phi - phi0)
        const double ss = s * c0 + c * s0; // sin(phi + phi0)
        const double cs = c * c0 - s * s0; // cos(phi + phi0)
        const double sin2d = 2 * sd * cd;
        const double cos2s = cs * cs - ss * ss;
        const double sin3d = sd * (3 - 4 * sd * sd);
        const double cos3s = cs * (4 * cs * cs - 3);
        return bF0 * (k0 * (phi - phi0) - k1 * sd * cs + k2 * sin2d * cos2s - k3 * sin3d * cos3s);
    }

    // A latitude whose arc from the origin is close to D (to about n^4 of the axis), with its sine
    // and cosine: the rectifying latitude mu of the arc from the equator, turned into a geodetic
    // latitude mu + delta by the usual inverse series. One sine and cosine of mu give everything;
    // delta stays below 0.003 rad, so its own sine and cosine are short series exact to rounding.
    // It only starts the published iteration, which then needs one step.
    double Footpoint(double D, double& s, double& c) const
    {
        const double mu = (D + m0) * ibF0k0;
        const double sm = std::sin(mu), cm = std::cos(mu);
        const double s2 = 2 * sm * cm, c2 = cm * cm - sm * sm;
        const double n2 = n * n, n3 = n2 * n, n4 = n2 * n2;
        const double s4 = 2 * s2 * c2, c4 = 1 - 2 * s2 * s2;
        const double s6 = s2 * (3 - 4 * s2 * s2);
        const double s8 = 2 * s4 * c4;
        const double d = (1.5 * n - 27.0 / 32 * n3) * s2 + (21.0 / 16 * n2 - 55.0 / 32 * n4) * s4 +
                         151.0 / 96 * n3 * s6 + 1097.0 / 512 * n4 * s8;
        const double d2 = d * d;
        const double sd = d * (1 - d2 / 6 * (1 - d2 / 20));
        const double cd = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30));
        s = sm * cd + cm * sd;
        c = cm * cd - sm * sd;
        return mu + d;
    }
};

// One set per thread: callers convert many positions with the same records in a row.
const Tm& Consts(const CSphd& sphd, const CProj& proj)
{
    thread_local Tm tm{};
    thread_local bool ready = false;
    if (!ready || !tm.Same(sphd, proj)) {
        tm.Set(sphd, proj);
        ready = true;
    }
    return tm;
}

bool Finite2(const CV3& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

constexpr double k1_6 = 1.0 / 6, k1_24 = 1.0 / 24, k1_120 = 1.0 / 120, k1_720 = 1.0 / 720, k1_5040 = 1.0 / 5040;

} // namespace

int GeoConv::llh2enz(const CSphd& sphd, const CProj& proj, CV3 llh, CV3& enz)
{
    const Tm& k = Consts(sphd, proj);
    const double phi = llh.y;
    double s, c;
    SinCos(phi, s, c);
    const double M = k.Arc(phi, s, c);

    // One division serves tan^2 = s^2 / c^2 and nu = aF0 / sqrt(w).
    const double s2 = s * s, c2 = c * c;
    const double w = 1 - k.e2 * s2;
    double nu, t2;
    if (c == 0.0) {
        nu = k.aF0 / std::sqrt(w);
        t2 = 1e10; // tan taken as 100000 at the poles
    } else {
        const double inv = 1 / (c2 * w);
        nu = k.aF0 * std::sqrt(w) * c2 * inv;
        t2 = s2 * w * inv;
    }
    const double nuRho = w * k.i1me2; // nu / rho
    const double eta2 = nuRho - 1;
    const double t4 = t2 * t2;
    const double c3 = c2 * c, c5 = c3 * c2;
    const double P = llh.x - proj.Longitude_Origin;
    const double P2 = P * P;

    const double I = M + proj.False_North;
    const double II = 0.5 * nu * s * c;
    const double III = k1_24 * nu * s * c3 * (5 - t2 + 9 * eta2);
    const double IIIA = k1_720 * nu * s * c5 * (61 - 58 * t2 + t4);
    const double IV = nu * c;
    const double V = k1_6 * nu * c3 * (nuRho - t2);
    const double VI = k1_120 * nu * c5 * (5 - 18 * t2 + t4 + 14 * eta2 - 58 * t2 * eta2);

    const double N = I + P2 * (II + P2 * (III + P2 * IIIA));
    const double E = proj.False_East + P * (IV + P2 * (V + P2 * VI));
    enz.x = E;
    enz.y = N;
    return std::isfinite(E) && std::isfinite(N);
}

int GeoConv::enz2llh(const CSphd& sphd, const CProj& proj, CV3 enz, CV3& llh)
{
    const double D = enz.y - proj.False_North;
    const double aF0 = sphd.Semi_Major * proj.Scale_Factor_on_CM;
    if (!std::isfinite(D) || !std::isfinite(enz.x) || !std::isfinite(aF0) || aF0 == 0.0)
        return 0;
    const Tm& k = Consts(sphd, proj);
    double s = 0, c = 1;
    double phi = k.Footpoint(D, s, c);
    if (!std::isfinite(phi))
        return 0;
    // The footpoint latitude: at least one update, then until the arc is within a millimetre.
    for (int it = 0;; ++it) {
        if (it == kMaxIter)
            return 0;
        if (it > 0)
            SinCos(phi, s, c);
        const double r = D - k.Arc(phi, s, c);
        const double d = r * k.iaF0;
        phi += d;
        if (std::fabs(r) < 0.001) {
            // The last step is far below a microradian: its sine and cosine follow to first order.
            const double s1 = s + c * d;
            c -= s * d;
            s = s1;
            break;
        }
        if (!std::isfinite(r))
            return 0;
    }

    const double w = 1 - k.e2 * s * s;
    const double inu = std::sqrt(w) * k.iaF0; // 1 / nu
    const double nuRho = w * k.i1me2;          // nu / rho
    const double eta2 = nuRho - 1;
    const double sec = c == 0.0 ? 1e11 : 1 / c;
    const double t = c == 0.0 ? 100000.0 : s * sec;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double inu2 = inu * inu;
    const double tRhoNu = t * nuRho * inu2; // t / (rho nu)
    const double P = enz.x - proj.False_East;
    const double P2 = P * P;

    const double VII = 0.5 * tRhoNu;
    const double VIII = k1_24 * tRhoNu * inu2 * (5 + 3 * t2 + eta2 - 9 * t2 * eta2);
    const double IX = k1_720 * tRhoNu * inu2 * inu2 * (61 + 90 * t2 + 45 * t4);
    const double X = sec * inu;
    const double XI = k1_6 * X * inu2 * (nuRho + 2 * t2);
    const double XII = k1_120 * X * inu2 * inu2 * (5 + 28 * t2 + 24 * t4);
    const double XIIA = k1_5040 * X * inu2 * inu2 * inu2 * (61 + 662 * t2 + 1320 * t4 + 720 * t6);

    llh.y = phi - P2 * (VII - P2 * (VIII - P2 * IX));
    llh.x = proj.Longitude_Origin + P * (X - P2 * (XI - P2 * (XII - P2 * XIIA)));
    return Finite2(llh);
}

// ---- Earth-centred ---------------------------------------------------------------------------------

int GeoConv::llh2xyz(const CSphd& sphd, CV3 llh, CV3& xyz)
{
    const double a = sphd.Semi_Major, b = sphd.Semi_Minor, e2 = sphd.Eccentricity;
    const double phi = llh.y, lam = llh.x, h = llh.z;
    const double s = std::sin(phi), c = std::cos(phi);
    const double nu = a / std::sqrt(1 - e2 * s * s);
    xyz.x = (nu + h) * c * std::cos(lam);
    xyz.y = (nu + h) * c * std::sin(lam);
    const double q = nu * c / a;
    // Rounding can take 1 - q*q a hair below zero on the equator.
    const double zs = b * std::sqrt(std::fmax(0.0, 1 - q * q));
    xyz.z = (phi >= 0 ? zs : -zs) + h * s;
    return xyz.Finite();
}

int GeoConv::xyz2llh(const CSphd& sphd, CV3 xyz, CV3& llh)
{
    const double a = sphd.Semi_Major, e2 = sphd.Eccentricity;
    const double lam = std::atan2(xyz.y, xyz.x);
    const double p = std::sqrt(xyz.x * xyz.x + xyz.y * xyz.y);
    double phi = 0.0, phiNew = 0.0;
    int it = 0;
    for (;; ++it) {
        if (it == kMaxIter)
            return 0;
        const double s = std::sin(phi);
        const double nu = a / std::sqrt(1 - e2 * s * s);
        phiNew = std::atan((xyz.z + e2 * nu * s) / p);
        if (std::fabs(phiNew - phi) <= 1e-7)
            break;
        if (!std::isfinite(phiNew))
            return 0;
        phi = phiNew;
    }
    // The height from the distance to the axis (not x / cos(lon), which is 0/0 at +-90 degrees of
    // longitude), and from z near the poles where cos(lat) vanishes.
    const double s = std::sin(phiNew), c = std::cos(phiNew);
    const double nu = a / std::sqrt(1 - e2 * s * s);
    const double h = std::fabs(c) > std::fabs(s) ? p / c - nu : xyz.z / s - nu * (1 - e2);
    llh.x = lam;
    llh.y = phiNew;
    llh.z = h;
    return llh.Finite();
}

int GeoConv::DShift(const CShft& shft, CV3 in, CV3& out, int reverse)
{
    const double k = ML::pi / 648000.0; // arc-seconds to radians
    double rx = shft.AX * k, ry = shft.AY * k, rz = shft.AZ * k, s = shft.Scale * 1e-6;
    double tx = shft.X, ty = shft.Y, tz = shft.Z;
    if (reverse) {
        // The first-order inverse: close to, not exactly, the forward shift undone.
        rx = -rx;
        ry = -ry;
        rz = -rz;
        s = -s;
        tx = -tx;
        ty = -ty;
        tz = -tz;
    }
    const double X = in.x, Y = in.y, Z = in.z;
    out.x = (X - rz * Y + ry * Z) * (1 + s) + tx;
    out.y = (rz * X + Y - rx * Z) * (1 + s) + ty;
    out.z = (-ry * X + rx * Y + Z) * (1 + s) + tz;
    return out.Finite();
}

double GeoConv::GetConv(const CSphd& sphd, const CProj& proj, CV3 llh)
{
    const double e2 = sphd.Eccentricity;
    const double phi = llh.y;
    const double c = std::cos(phi);
    const double x = c * (llh.x - proj.Longitude_Origin);
    const double eta2 = e2 * c * c / (1 - e2);
    return std::tan(phi) * (x + x * x * x / 3 * (1 + 3 * eta2));
}
