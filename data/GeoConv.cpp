// Geodetic records and conversions: transverse Mercator both ways, geographic and earth-centred, Helmert shift, convergence.
#include "data/GeoConv.h"

#include "core/math/ML.h"
#include "platform/sys/Archive.h"
#include "platform/sys/CpuClones.h"

#include <bit>
#include <cmath>
#include <cstdint>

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

// The two projection routines are built twice (LUMARO_CPU_CLONES): with fused multiply-add the
// polynomials below take a quarter less time. The two builds differ in the last bits of a result only
// (far below a micrometre).

namespace {

constexpr double k1_6 = 1.0 / 6, k1_24 = 1.0 / 24, k1_120 = 1.0 / 120, k1_720 = 1.0 / 720, k1_5040 = 1.0 / 5040;

// sin and cos of one angle, inline and without a library call, for the angles the projection meets
// (latitudes and rectifying latitudes). The angle is reduced by the nearest multiple of pi/2, held in
// two parts (some 86 bits, so even the cosine of the double nearest a pole keeps ten good digits),
// and the two classic minimax polynomials on [-pi/4, pi/4] follow; both results are good to about a
// unit in the last place. NaN, infinities and angles far outside any latitude go to the library.
inline void SinCos(double x, double& s, double& c)
{
    if (!(std::fabs(x) <= 8.0)) [[unlikely]] {
        s = std::sin(x);
        c = std::cos(x);
        return;
    }
    constexpr double kInvPio2 = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00;  // the first 33 bits of pi/2
    constexpr double kPio2_1t = 6.07710050650619224932e-11; // the rest
    constexpr double kRound = 6755399441055744.0;           // 1.5 * 2^52: adding it rounds to an integer
    const double q = (x * kInvPio2 + kRound) - kRound;
    // q * kPio2_1 has few enough bits to be exact, and x lies within pi/4 of it, so the first
    // subtraction is exact too.
    const double r = (x - q * kPio2_1) - q * kPio2_1t;
    const double z = r * r, z2 = z * z;
    const double ps = 8.33333333332248946124e-03 + z * (-1.98412698298579493134e-04 + z * 2.75573137070700676789e-06) +
                      z * z2 * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10);
    const double sr = r + r * z * (-1.66666666666666324348e-01 + z * ps);
    const double pc =
        z * (4.16666666666666019037e-02 + z * (-1.38888888888741095749e-03 + z * 2.48015872894767294178e-05)) +
        z2 * z2 * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11));
    const double hz = 0.5 * z, w = 1 - hz;
    const double cr = w + (((1 - w) - hz) + z * pc); // the bracket recovers what rounding 1 - z/2 lost
    const int quadrant = int(q) & 3;
    const double a = (quadrant & 1) ? cr : sr;
    const double b = (quadrant & 1) ? sr : cr;
    s = (quadrant & 2) ? -a : a;
    c = ((quadrant + 1) & 2) ? -b : b;
}

// What a spheroid and a projection give every conversion, worked out once per pair of records.
// The meridional arc sum_k sin(k(phi - phi0)) cos(k(phi + phi0)) is, term by term, half of
// sin(2k phi) - sin(2k phi0): an arc from the equator to phi less the same arc to phi0 (m0). The
// multiple angles of phi then come from one sine and cosine as a polynomial in cos(2 phi).
struct Tm {
    double a = 0, b = 0, e2 = 0, F0 = 0, phi0 = 0; // the key
    std::uint64_t unset = 1;                       // no key yet
    double n = 0, aF0 = 0, iaF0 = 0, i1me2 = 0, ibF0k0 = 0, m0 = 0;
    // The arc from the equator: g0 phi - sin phi cos phi (h0 + C (h1 + C h2)) with C = cos 2 phi.
    double g0 = 0, h0 = 0, h1 = 0, h2 = 0;
    double f0 = 0, f1 = 0, f2 = 0, f3 = 0; // the footpoint's latitude series
    bool scaled = false;                   // a F0 finite and not 0: the inverse divides by it

    __attribute__((noinline)) void Set(const CSphd& sphd, const CProj& proj)
    {
        a = sphd.Semi_Major;
        b = sphd.Semi_Minor;
        e2 = sphd.Eccentricity;
        F0 = proj.Scale_Factor_on_CM;
        phi0 = proj.Latitude_Origin;
        unset = 0;
        n = (a - b) / (a + b);
        const double n2 = n * n, n3 = n2 * n;
        const double bF0 = b * F0;
        aF0 = a * F0;
        iaF0 = 1 / aF0;
        scaled = std::isfinite(aF0) && aF0 != 0.0;
        const double k0 = 1 + n + 1.25 * n2 + 1.25 * n3;
        const double k1 = 3 * n + 3 * n2 + 2.625 * n3;
        const double k2 = 1.875 * n2 + 1.875 * n3;
        const double k3 = 1.4583333333333333 * n3;
        // k1/2 sin 2p - k2/2 sin 4p + k3/2 sin 6p with sin 4p = 2 sin 2p cos 2p and
        // sin 6p = sin 2p (4 cos^2 2p - 1), and sin 2p = 2 sin p cos p.
        g0 = bF0 * k0;
        h0 = bF0 * (k1 - k3);
        h1 = -2 * bF0 * k2;
        h2 = 4 * bF0 * k3;
        m0 = 0.0;
        if (phi0 != 0.0) {
            double s0, c0;
            SinCos(phi0, s0, c0);
            m0 = FromEquator(phi0, s0, c0);
        }
        i1me2 = 1 / (1 - e2);
        ibF0k0 = 1 / (bF0 * k0);
        // The latitude series in sin 2 mu ... sin 8 mu, as sin 2 mu times a cubic in cos 2 mu.
        const double n4 = n2 * n2;
        const double a2 = 1.5 * n - 27.0 / 32 * n3, a4 = 21.0 / 16 * n2 - 55.0 / 32 * n4;
        const double a6 = 151.0 / 96 * n3, a8 = 1097.0 / 512 * n4;
        f0 = a2 - a6;
        f1 = 2 * a4 - 4 * a8;
        f2 = 4 * a6;
        f3 = 8 * a8;
    }

    // Bit for bit, on the integer units: cheaper than five floating-point compares, and equal bits
    // give equal constants whatever they hold.
    bool Same(const CSphd& sphd, const CProj& proj) const
    {
        const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        return ((bits(a) ^ bits(sphd.Semi_Major)) | (bits(b) ^ bits(sphd.Semi_Minor)) |
                (bits(e2) ^ bits(sphd.Eccentricity)) | (bits(F0) ^ bits(proj.Scale_Factor_on_CM)) |
                (bits(phi0) ^ bits(proj.Latitude_Origin)) | unset) == 0;
    }

    double FromEquator(double phi, double s, double c) const
    {
        const double C = c * c - s * s;
        return g0 * phi - s * c * (h0 + C * (h1 + C * h2));
    }

    // The arc from the origin's latitude to phi, given phi's sine and cosine.
    double Arc(double phi, double s, double c) const { return FromEquator(phi, s, c) - m0; }

    // A latitude whose arc from the origin is close to D (to about n^4 of the axis), with its sine
    // and cosine: the rectifying latitude mu of the arc from the equator, turned into a geodetic
    // latitude mu + delta by the usual inverse series. One sine and cosine of mu give everything;
    // delta stays below 0.003 rad, so its own sine and cosine are short series exact to rounding.
    // It only starts the published iteration, which then needs one step.
    double Footpoint(double D, double& s, double& c) const
    {
        const double mu = (D + m0) * ibF0k0;
        double sm, cm;
        SinCos(mu, sm, cm);
        const double s2 = 2 * sm * cm, c2 = cm * cm - sm * sm;
        const double d = s2 * (f0 + c2 * (f1 + c2 * (f2 + c2 * f3)));
        const double d2 = d * d;
        const double sd = d - d * d2 * (k1_6 - d2 * k1_120);
        const double cd = 1 - d2 * (0.5 - d2 * (k1_24 - d2 * k1_720));
        s = sm * cd + cm * sd;
        c = cm * cd - sm * sd;
        return mu + d;
    }
};

// The sine and cosine of phi + d from those of phi, for a last step far below a microradian.
inline void Nudge(double d, double& s, double& c)
{
    const double s1 = s + c * d;
    c -= s * d;
    s = s1;
}

// The footpoint iteration after a first update that left the arc r short of D by a millimetre or
// more. On earth-like spheroids the start is far closer than that; strongly flattened ones need this.
__attribute__((noinline)) bool Settle(const Tm& k, double D, double r, double& phi, double& s, double& c)
{
    for (int it = 1;; ++it) {
        if (!std::isfinite(r) || it == GeoConv::kMaxIter)
            return false;
        SinCos(phi, s, c);
        r = D - k.Arc(phi, s, c);
        const double d = r * k.iaF0;
        phi += d;
        if (std::fabs(r) < 0.001) {
            Nudge(d, s, c);
            return true;
        }
    }
}

// One set per thread: callers convert many positions with the same records in a row. The
// initial-exec model makes the lookup a plain load instead of a call into the dynamic linker.
__attribute__((tls_model("initial-exec"))) thread_local Tm tlsTm;

inline const Tm& Consts(const CSphd& sphd, const CProj& proj)
{
    Tm& tm = tlsTm;
    if (!tm.Same(sphd, proj)) [[unlikely]]
        tm.Set(sphd, proj);
    return tm;
}

bool Finite2(const CV3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

} // namespace

LUMARO_CPU_CLONES
int GeoConv::llh2enz(const CSphd& sphd, const CProj& proj, CV3 llh, CV3& enz)
{
    const Tm& k = Consts(sphd, proj);
    const double phi = llh.y;
    double s, c;
    SinCos(phi, s, c);
    const double M = k.Arc(phi, s, c);

    // The series' powers of tan multiply powers of cos at least as high, so they are written
    // through sin and cos and need no division by cos. At the poles (cos exactly 0) every term but
    // the arc vanishes, as it does with the fixed tangent substitute there.
    const double s2 = s * s, c2 = c * c, s4 = s2 * s2, c4 = c2 * c2, s2c2 = s2 * c2;
    const double w = 1 - k.e2 * s2;
    const double nc = k.aF0 * c / std::sqrt(w); // nu cos
    const double nuRho = w * k.i1me2;           // nu / rho
    const double eta2 = nuRho - 1;
    const double P = llh.x - proj.Longitude_Origin;
    const double P2 = P * P;

    // Northing: nu s c P^2 [1/2 + (c^2 (5 + 9 eta^2) - s^2)/24 P^2 + (61 c^4 - 58 s^2 c^2 + s^4)/720 P^4].
    const double III = k1_24 * (c2 * (5 + 9 * eta2) - s2);
    const double IIIA = k1_720 * (61 * c4 - 58 * s2c2 + s4);
    // Easting: nu c P [1 + (c^2 nu/rho - s^2)/6 P^2 + (c^4 (5 + 14 eta^2) - s^2 c^2 (18 + 58 eta^2) + s^4)/120 P^4].
    const double V = k1_6 * (c2 * nuRho - s2);
    const double VI = k1_120 * (c4 * (5 + 14 * eta2) - s2c2 * (18 + 58 * eta2) + s4);

    const double N = M + proj.False_North + P2 * nc * s * (0.5 + P2 * (III + P2 * IIIA));
    const double E = proj.False_East + P * nc * (1 + P2 * (V + P2 * VI));
    enz.x = E;
    enz.y = N;
    return std::isfinite(E) && std::isfinite(N);
}

LUMARO_CPU_CLONES
int GeoConv::enz2llh(const CSphd& sphd, const CProj& proj, CV3 enz, CV3& llh)
{
    const Tm& k = Consts(sphd, proj);
    const double D = enz.y - proj.False_North;
    if (!std::isfinite(D) || !std::isfinite(enz.x) || !k.scaled)
        return 0;
    double s = 0, c = 1;
    double phi = k.Footpoint(D, s, c);
    if (!std::isfinite(phi))
        return 0;
    // The footpoint latitude: at least one update, then until the arc is within a millimetre.
    const double r = D - k.Arc(phi, s, c);
    const double d = r * k.iaF0;
    phi += d;
    if (std::fabs(r) < 0.001)
        Nudge(d, s, c);
    else if (!Settle(k, D, r, phi, s, c)) [[unlikely]]
        return 0;

    const double w = 1 - k.e2 * s * s;
    const double inu = std::sqrt(w) * k.iaF0; // 1 / nu
    const double nuRho = w * k.i1me2;         // nu / rho
    const double eta2 = nuRho - 1;
    const double sec = c == 0.0 ? 1e11 : 1 / c;
    const double t = c == 0.0 ? 100000.0 : s * sec;
    const double t2 = t * t, t4 = t2 * t2, t6 = t4 * t2;
    const double inu2 = inu * inu;
    const double P = enz.x - proj.False_East;
    const double P2 = P * P;
    const double Q2 = P2 * inu2; // (P / nu)^2

    // Latitude: phi' - t nu/rho Q2 [1/2 - (5 + 3t^2 + eta^2 - 9t^2 eta^2)/24 Q2 + (61 + 90t^2 + 45t^4)/720 Q2^2].
    const double VIII = k1_24 * (5 + 3 * t2 + eta2 - 9 * t2 * eta2);
    const double IX = k1_720 * (61 + 90 * t2 + 45 * t4);
    // Longitude: lambda0 + sec P/nu [1 - (nu/rho + 2t^2)/6 Q2 + (5 + 28t^2 + 24t^4)/120 Q2^2 - ... /5040 Q2^3].
    const double XI = k1_6 * (nuRho + 2 * t2);
    const double XII = k1_120 * (5 + 28 * t2 + 24 * t4);
    const double XIIA = k1_5040 * (61 + 662 * t2 + 1320 * t4 + 720 * t6);

    llh.y = phi - t * nuRho * Q2 * (0.5 - Q2 * (VIII - Q2 * IX));
    llh.x = proj.Longitude_Origin + sec * P * inu * (1 - Q2 * (XI - Q2 * (XII - Q2 * XIIA)));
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
