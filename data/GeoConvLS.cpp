// GeoConvLS: WGS84 to Clarke 1880, the Lo projection and the turned line-and-sample grid, both ways.
#include "data/GeoConvLS.h"

#include "core/math/ML.h"
#include "data/GeoConv.h"

#include <cmath>

namespace {

// The centred seven-parameter shift between WGS84 and Clarke 1880.
constexpr double kCx = 5284150.835, kCy = 1638194.835, kCz = -3162465.302;
constexpr double kTx = 133.449, kTy = 128.115, kTz = 299.308;
constexpr double kR1 = 1.211435e-5, kR2 = 1.108651e-5, kR3 = 2.57218e-5;
constexpr double kToClarke = 0.99997248686;
constexpr double kToWgs = 1.0000275138969938;

// WGS84.
constexpr double kWgsA = kWgs84SemiMajor;
constexpr double kWgsE2 = 0.006694380066764658;
constexpr double kWgsOneMinusE2 = 0.9933056199332353;
constexpr double kWgsR2 = 40544237133759.02; // square of the mean radius of the first height guess

// Clarke 1880 as the datum shift knows it.
constexpr double kClkA = 6378249.145326;
constexpr double kClkE2 = 0.006803481018641991;
constexpr double kClkOneMinusE2 = 0.993196518981358;
constexpr double kClkR2 = 40543436153740.15;

// Clarke 1880 as the forward projection knows it.
constexpr double kFwdA = 6378249.14533;
constexpr double kFwdE2 = 0.006803481020200487;
constexpr double kFwdEp2 = 0.006850085446522655;

// Clarke 1880 as the inverse projection knows it.
constexpr double kInvA = 6378249.145;
constexpr double kInvE2 = 0.006803481;
constexpr double kInvEp2 = 0.006850086;

constexpr double kTurn = 40.0; // degrees between the local grid and the Lo axes

void Origin(int concession, double& x0, double& y0)
{
    if (concession == 0) {
        x0 = 3143352.6;
        y0 = 33144.7;
    } else {
        x0 = 3424180.46;
        y0 = -241068.82;
    }
}

bool Finite(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b);
}

// Latitude phi and height h on a spheroid (semi-major axis a, squared eccentricity e2) of an
// earth-centred point, p its distance from the axis and z its height above the equator plane.
// The fixed-point iteration starts at latitude phi0 and at the height above a sphere of squared
// radius r2, and stops once settled(|change of phi|, |change of h|) holds for a pass; false when
// that has not happened within kMaxIter passes.
template <class Settled>
bool EcefToGeodetic(double p, double z, double a, double e2, double r2, double phi0, Settled settled, double& phi,
                    double& h)
{
    h = std::sqrt(p * p + z * z) - std::sqrt(r2);
    double N = a;
    double phiPrev = phi0, hPrev = h;
    phi = phi0;
    for (int it = 0; it < GeoConvLS::kMaxIter; ++it) {
        phi = std::atan((z / p) * 1 / (1 - e2 * N / (N + h)));
        const double sp = std::sin(phi);
        N = a / std::sqrt(1 - e2 * sp * sp);
        h = p / std::cos(phi) - N;
        const bool done = settled(std::fabs(phi - phiPrev), std::fabs(h - hPrev));
        phiPrev = phi;
        hPrev = h;
        if (done)
            return true;
    }
    return false;
}

} // namespace

int GeoConvLS::ConvertLatLon2LineSample(double lat, double lon, double* line, double* sample, int concession,
                                        int centralMeridian)
{
    const double phi = -std::fabs(lat) * ML::d2r;
    const double lam = std::fabs(lon) * ML::d2r;

    // WGS84 earth-centred, on the spheroid.
    double s = std::sin(phi);
    double nu = kWgsA / std::pow(1 - kWgsE2 * s * s, 0.5);
    const double X = nu * std::cos(phi) * std::cos(lam);
    const double Y = nu * std::cos(phi) * std::sin(lam);
    const double Z = nu * kWgsOneMinusE2 * s;

    // To Clarke 1880.
    const double dX = X + kTx - kCx, dY = Y + kTy - kCy, dZ = Z + kTz - kCz;
    const double Xc = kToClarke * dX - kR1 * dY - kR2 * dZ + kCx;
    const double Yc = kR1 * dX + kToClarke * dY + kR3 * dZ + kCy;
    const double Zc = kR2 * dX - kR3 * dY + kToClarke * dZ + kCz;

    // Clarke 1880 geographic. The tolerances are whole radians and whole metres: coarse, but the
    // height is what moves and it settles within a few passes. Integer parts stay in doubles.
    const double lamC = std::atan(Yc / Xc);
    double phiC = phi, hC = 0;
    if (!EcefToGeodetic(
            std::sqrt(Xc * Xc + Yc * Yc), Zc, kClkA, kClkE2, kClkR2, phi,
            [](double dPhi, double dH) { return std::trunc(dPhi) == 0 && std::trunc(dH) == 0; }, phiC, hC))
        return 0;
    const double latC = std::fabs(ML::r2d * phiC);

    // Lo projection.
    const double f = latC * ML::d2r;
    const double P = (ML::r2d * lamC - centralMeridian) * 0.36;
    const double s1 = std::sin(ML::d2r / 3600);
    const double c = std::cos(f), t = std::tan(f), sf = std::sin(f);
    nu = kFwdA / std::sqrt(1 - kFwdE2 * sf * sf);
    const double eta2 = kFwdEp2 * c * c;
    const double c2 = c * c, c3 = c2 * c, c4 = c2 * c2, c5 = c4 * c, t2 = t * t, t4 = t2 * t2;
    const double P2 = P * P, P3 = P2 * P, P4 = P2 * P2, P5 = P4 * P, P6 = P3 * P3;
    const double s1_2 = s1 * s1, s1_3 = s1_2 * s1, s1_4 = s1_2 * s1_2, s1_5 = s1_4 * s1, s1_6 = s1_3 * s1_3;

    double loY =
        -(nu * c * (s1 * 1e4) * P + (nu / 6) * c3 * (1 - t2 + eta2) * (s1_3 * 1e12) * P3 +
          (nu / 120) * c5 *
              (5 - 18 * t2 + t4 + 0.09590119625131717 * c2 - 0.397304955898314 * c2 * t2 + 0.0006100077181205993 * c4) *
              (s1_5 * 1e20) * P5);
    const double M = 6367386.692689269 * f - 16300.62802251925 * std::sin(2 * f) +
                     17.387475181385234 * std::sin(4 * f) - 0.023080451644827474 * std::sin(6 * f) +
                     3.3236060779623296e-5 * std::sin(8 * f);
    double loX =
        M + (nu / 2) * sf * c * (s1_2 * 1e8) * P2 +
        (nu / 24) * sf * c3 * (5 - t2 + 0.0616507690187039 * c2 + 0.00018769468249864595 * c4) * (s1_4 * 1e16) * P4 +
        (nu / 720) * sf * c5 *
            (61 - 58 * t2 + t4 + 1.849523070561117 * c2 - 2.2605281973524765 * c2 * t2 + 0.02088103342797436 * c4) *
            (s1_6 * 1e24) * P6;
    // Keeps the turn angle below defined on the axes.
    if (loY == 0)
        loY = 0.0001;
    if (loX == 0)
        loX = 0.0001;

    // Turned local grid.
    double x0, y0;
    Origin(concession, x0, y0);
    const double gx = x0 - loX, gy = loY - y0;
    const double rr = std::sqrt(gx * gx + gy * gy);
    double theta = kTurn - ML::r2d * std::atan(gx / gy);
    if (y0 > loY)
        theta += 180;
    *line = rr * std::cos(theta * ML::d2r);
    *sample = rr * std::sin(theta * ML::d2r);
    return Finite(*line, *sample);
}

int GeoConvLS::CalcLoYX(double line, double sample, double* y, double* x, int concession)
{
    const double r = std::sqrt(line * line + sample * sample);
    double theta = ML::r2d * std::atan(line / sample) + kTurn;
    if (line > 0 && sample < 0)
        theta += 180;
    else if (line < 0) {
        if (sample < 0)
            theta += 180;
        else if (sample > 0)
            theta += 360;
    }
    double x0, y0;
    Origin(concession, x0, y0);
    // At the origin itself atan(0/0) is NaN while r is 0: the answer is the origin.
    if (r == 0) {
        *y = y0;
        *x = x0;
        return 1;
    }
    *y = r * std::sin(theta * ML::d2r) + y0;
    *x = r * std::cos(theta * ML::d2r) + x0;
    return Finite(*y, *x);
}

int GeoConvLS::CalcClarke1880LatLon(double y, double x, double* lat, double* lon, int centralMeridian)
{
    constexpr double K = 57.29577951307855;
    if (!Finite(y, x))
        return 0;
    // The footpoint latitude in degrees, to a millionth of a degree.
    double phi = 0.0;
    for (int it = 0;; ++it) {
        if (it == kMaxIter)
            return 0;
        const double M = 111131.8592 * phi - 16300.62807 * std::sin(2 * phi * ML::d2r) +
                         17.38747517 * std::sin(4 * phi * ML::d2r) - 0.023080452 * std::sin(6 * phi * ML::d2r) +
                         0.00033366 * std::sin(4 * phi * ML::d2r);
        const double s = std::sin(phi * ML::d2r);
        const double nu = kInvA / std::sqrt(1 - kInvE2 * s * s);
        const double d = (x - M) * K / nu;
        phi += d;
        if (std::trunc(d * 1e6 + 0.5) == 0)
            break;
    }
    const double f = phi * ML::d2r;
    const double s = std::sin(f), c = std::cos(f);
    const double nu = kInvA / std::sqrt(1 - kInvE2 * s * s);
    const double eta2 = kInvEp2 * c * c;
    const double t = std::tan(f), t2 = t * t;
    const double rho = nu / (1 + eta2);
    const double nu3 = nu * nu * nu, nu5 = nu3 * nu * nu;
    const double y2 = y * y, y3 = y2 * y, y4 = y2 * y2, y5 = y4 * y;

    *lat = phi - K * t * y2 / (2 * rho * nu) +
           K * t * y4 / (24 * rho * nu3) * (5 + 3 * t2 + eta2 - 9 * t2 * eta2 - 4 * eta2);
    *lon = std::fabs(K * y / (nu * c) - centralMeridian - K * (1 + 2 * t2 + eta2) * y3 / (6 * nu3 * c) +
                     K * (5 + 28 * t2 + 6 * eta2 + 8 * t2 * eta2) * y5 / (120 * nu5 * c));
    return Finite(*lat, *lon);
}

int GeoConvLS::CalcWGS84LatLon(double lat, double lon, double* outLat, double* outLon)
{
    const double phi = -lat * ML::d2r;
    const double lam = lon * ML::d2r;

    // Clarke 1880 earth-centred, on the spheroid.
    const double s = std::sin(phi);
    const double nu = kClkA / std::sqrt(1 - kClkE2 * s * s);
    const double X = nu * std::cos(phi) * std::cos(lam);
    const double Y = nu * std::cos(phi) * std::sin(lam);
    const double Z = nu * kClkOneMinusE2 * s;

    // To WGS84.
    const double dX = X - kCx, dY = Y - kCy, dZ = Z - kCz;
    const double Xw = kToWgs * dX + kR1 * dY + kR2 * dZ + kCx - kTx;
    const double Yw = -kR1 * dX + kToWgs * dY - kR3 * dZ + kCy - kTy;
    const double Zw = -kR2 * dX + kR3 * dY + kToWgs * dZ + kCz - kTz;

    // WGS84 geographic: until latitude and height both move by less than 1e-4.
    const double lamW = std::atan(Yw / Xw);
    double phiW = phi, hW = 0;
    if (!EcefToGeodetic(
            std::sqrt(Xw * Xw + Yw * Yw), Zw, kWgsA, kWgsE2, kWgsR2, phi,
            [](double dPhi, double dH) { return !(dPhi > 0.0001 || dH > 0.0001); }, phiW, hW))
        return 0;
    *outLat = std::fabs(ML::r2d * phiW);
    *outLon = ML::r2d * lamW;
    return Finite(*outLat, *outLon);
}
