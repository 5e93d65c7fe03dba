// Sensor records: the one-line texts, the pressure conversions and the interpolation between two records.
#include "data/SnsrInf.h"

#include "core/base/OruReport.h"
#include "core/math/EUnits.h"
#include "core/math/ML.h"

#include <algorithm>
#include <cmath>

namespace {

// The interpolation factor, or a negative answer when a's values are to be copied.
bool Factor(double t, const CSnsrInf* a, const CSnsrInf* b, double& f)
{
    // A missing b or two equal times would leave nothing to divide by, so the answer is false and
    // f stays unset; callers must read f only after true. Each Interpolate still needs a to be
    // non-null.
    if (!b || b->time == a->time)
        return false;
    // The factor is not clamped. With a at 10 and b at 14, t = 11 gives 0.25, while t = 16 gives
    // 1.5 and carries the line on past b.
    f = (t - a->time) / (b->time - a->time);
    return true;
}

double Lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

// Interpolates on a circle of the given period the short way round; the result lies in [lo, lo + period).
double WrapLerp(double a, double b, double f, double period, double lo)
{
    // std::fmod keeps the sign of b - a, so both directions need folding into half a period. From
    // 350 to 10 the difference is -340, which becomes +20.
    double d = std::fmod(b - a, period);
    if (d > period / 2)
        d -= period;
    else if (d < -period / 2)
        d += period;
    // Working relative to lo lets one fmod serve both 0..360 and -180..180. From 179 to -179 at
    // 0.75 the sum is 180.5, which is 360.5 above lo, wraps to 0.5 and returns as -179.5.
    double v = std::fmod(a + d * f - lo, period);
    if (v < 0)
        v += period;
    return v + lo;
}

// The shared text of the records whose one float is a length.
std::string LengthText(double v)
{
    return EUnits::Get(EUnits::LENGTH, v, "%1.2lf", 1);
}

} // namespace

// ---- Texts -----------------------------------------------------------------------------------

std::string CSnsrInf::GetString(unsigned)
{
    return text;
}

std::string CSnsrAlt::GetString(unsigned)
{
    return LengthText(altitude);
}
std::string CSnsrMarker::GetString(unsigned)
{
    return LengthText(distance);
}

std::string CSnsrArt::GetString(unsigned)
{
    static const char* const kFmt[3] = {"RX:%6.2lf\u00B0 (%6.2lf\u00B0-%6.2lf\u00B0)",
                                        "RY:%6.2lf\u00B0 (%6.2lf\u00B0-%6.2lf\u00B0)",
                                        "RZ:%6.2lf\u00B0 (%6.2lf\u00B0-%6.2lf\u00B0)"};
    // The axis indexes kFmt, so it is checked first; any other axis gives an empty text.
    if (axis < 0 || axis > 2)
        return std::string();
    return Oru::Format(kFmt[axis], double(angle), double(minAngle), double(maxAngle));
}

std::string CSnsrClt::GetString(unsigned)
{
    std::string s;
    // The separator goes before each pair but the first, so an empty list gives an empty text. %lg
    // prints six significant digits, so 1234567 shows as 1.23457e+06.
    for (uint32_t i = 0; i < values.GetSize(); ++i) {
        if (i)
            s += ", ";
        s += Oru::Format("%s:%lg", values[i]->name.c_str(), values[i]->value);
    }
    return s;
}

std::string CSnsrZ::GetString(unsigned)
{
    // A plain record shows the bare number; any other goes through the length unit formatting of
    // EUnits.
    if (plain)
        return Oru::Format("%7.2lf", double(depth));
    return EUnits::Get(EUnits::LENGTH, depth, "%7.2lf", 1);
}

std::string CSnsrPos::GetString(unsigned)
{
    // A local position of all zeros counts as absent, and the geographic one is shown instead,
    // with latitude in geo.y and longitude in geo.x.
    if (local.Length() > 0)
        return Oru::Format("X:%1.2lf Y:%1.2lf Z:%1.2lf", local.x, local.y, local.z);
    return GetDegString(geo.y, "NS") + ", " + GetDegString(geo.x, "EW");
}

std::string CSnsrPos::GetDegString(double value, const std::string& letters)
{
    const char pos = letters.size() > 0 ? letters[0] : ' ';
    // The first letter is for zero and positive values, the second for negative ones. With one
    // letter both signs share it, and with none a space is printed.
    const char neg = letters.size() > 1 ? letters[1] : pos;
    const char letter = value >= 0 ? pos : neg;
    // Kept in doubles: degrees of an absurd value must not pass through an int.
    const double a = std::fabs(value);
    // The sign is already in the letter, so the split works on the magnitude: 12.5 gives 12
    // degrees, 30 minutes and 0 seconds.
    double deg = std::floor(a);
    double min = std::floor((a - deg) * 60.0);
    double sec = (a - (min / 60.0 + deg)) * 3600.0;
    // From 59.9995 on, three decimals would print as 60.000, so the seconds carry into the minutes
    // and those into the degrees. 1.9999999 splits into 1, 59 and 59.99964, and comes out as 2, 0
    // and 0.
    if (sec >= 59.9995) {
        sec = 0.0;
        min += 1.0;
    }
    if (min >= 60.0) {
        deg += std::floor(min / 60.0);
        min = std::fmod(min, 60.0);
    }
    return Oru::Format("%02.0f\u00B0%02.0f\"%06.3lf'%c", deg, min, sec, letter);
}

std::string CSnsrGyro::GetString(unsigned)
{
    return Oru::Format("%7.2lf\u00B0T", double(heading));
}

std::string CSnsrMru::GetString(unsigned)
{
    // The temporary string behind c_str() lives until the whole return expression is done, so
    // Format can still read it.
    return Oru::Format("%sH, %6.2lf\u00B0P, %6.2lf\u00B0R", EUnits::Get(EUnits::LENGTH, heave, "%6.2lf", 1).c_str(),
                       double(pitch), double(roll));
}

std::string CSnsrSOS::GetString(unsigned)
{
    return Oru::Format("%1.1f", double(sos));
}

std::string CSnsrVTG::GetString(unsigned)
{
    return Oru::Format("%1.1f\u00B0T %1.1fkts", double(courseTrue), double(speedKnots));
}

std::string CSnsrTime::GetString(unsigned)
{
    return Oru::Format("%s, %d-%d", utc.FormatGmt("%Y/%m/%d %H:%M:%S.......").c_str(), int(zoneHours),
                       int(zoneMinutes));
}

// The stream records only describe themselves; nothing of ours listens for their data messages,
// so none is sent.
std::string CSnsStreamSCADA::GetString(unsigned)
{
    // The first five values pass through float and show no more than its precision; a5 is printed
    // as it is held.
    return Oru::Format("%f, %f, %f, %f, %f, %f", double(float(b1)), double(float(b2)), double(float(b3)),
                       double(float(a3)), double(float(a4)), a5);
}

std::string CSnsStreamStallPing::GetString(unsigned)
{
    return Oru::Format("%d", int(stall));
}

std::string CSnsrTmp::GetString(unsigned)
{
    return EUnits::Get(EUnits::TEMP, temperature, "%3.2lf", 1);
}

std::string CSnsrPressure::GetString(unsigned)
{
    double depth = GetDepthInMetres();
    // The air pressure of the day makes a sensor at the surface read a hair below zero.
    if (depth > -0.01 && depth <= 0)
        depth = 0.0;
    std::string s = Oru::Format("%3.2lf%s (%3.2lfm)", double(pressure), pressureUnit.c_str(), depth);
    // The unit doubles as the presence flag: an empty one means no temperature is shown. Pressure
    // and temperature are printed in the record's own units, and only the depth is converted.
    if (!temperatureUnit.empty())
        s += Oru::Format(" %3.2lf%s", double(temperature), temperatureUnit.c_str());
    return s;
}

double CSnsrPressure::GetDepthInMetres() const
{
    // The pressure is taken as absolute, so each known unit is brought to bar and one bar of air
    // is taken off before scaling. 3 bar gives 2 * 10.1972, about 20.39 m. No water density enters
    // into it.
    constexpr double kWater = 10.1972; // metres of water in one bar
    const double p = pressure;
    const std::string& u = pressureUnit;
    // These units are metres of water already, so only the bar of air has to go, expressed in the
    // same metres.
    if (u == "mH2O" || u == "mWS" || u == "mWK" || u == "mWG" || u == "mWC")
        return p - kWater;
    if (u == "mbar" || u == "hPa")
        return (p * 0.001 - 1.0) * kWater;
    if (u == "bar")
        return (p - 1.0) * kWater;
    if (u == "Pa")
        return (p * 0.00001 - 1.0) * kWater;
    if (u == "kPa")
        return (p * 0.01 - 1.0) * kWater;
    if (u == "MPa")
        return (p * 10 - 1.0) * kWater;
    // The unit is compared exactly, case included. One that matches none of the above returns the
    // number unchanged, with no air pressure taken off.
    return p;
}

double CSnsrPressure::GetTemperatureInCelsius() const
{
    const double t = temperature;
    if (temperatureUnit == "\u00B0C")
        return t;
    // 50 degrees Fahrenheit gives 18 / 1.8, which is 10 Celsius.
    if (temperatureUnit == "\u00B0F")
        return (t - 32) / 1.8;
    if (temperatureUnit == "K")
        return t - 273.15;
    // An unknown or empty unit is read as Celsius already.
    return t;
}

// ---- Interpolation -------------------------------------------------------------------------------

namespace {

// The member pointer picks the one float to blend, so records with a single value share this body.
// The blend runs in double and is narrowed only at the end.
template <class T, class Member> void InterpolateFloat(double t, const T* a, const T* b, T* out, Member m)
{
    // The time is written before Factor reads a and b, so out must be neither of them: with out
    // equal to a, the factor would come out as 0. The other methods that set the time first need
    // the same.
    out->time = t;
    double f;
    out->*m = Factor(t, a, b, f) ? float(Lerp(a->*m, b->*m, f)) : a->*m;
}

} // namespace

void CSnsrAlt::Interpolate(double t, const CSnsrAlt* a, const CSnsrAlt* b, CSnsrAlt* out)
{
    InterpolateFloat(t, a, b, out, &CSnsrAlt::altitude);
}

void CSnsrSOS::Interpolate(double t, const CSnsrSOS* a, const CSnsrSOS* b, CSnsrSOS* out)
{
    InterpolateFloat(t, a, b, out, &CSnsrSOS::sos);
}

void CSnsrMarker::Interpolate(double t, const CSnsrMarker* a, const CSnsrMarker* b, CSnsrMarker* out)
{
    InterpolateFloat(t, a, b, out, &CSnsrMarker::distance);
}

void CSnsrArt::Interpolate(double t, const CSnsrArt* a, const CSnsrArt* b, CSnsrArt* out)
{
    out->time = t;
    // The axis is copied from a and not compared with b's, so both records must describe the same
    // axis for the blend to mean anything.
    out->axis = a->axis;
    double f;
    if (Factor(t, a, b, f)) {
        out->angle = float(Lerp(a->angle, b->angle, f));
        out->minAngle = float(Lerp(a->minAngle, b->minAngle, f));
        out->maxAngle = float(Lerp(a->maxAngle, b->maxAngle, f));
    } else {
        out->angle = a->angle;
        out->minAngle = a->minAngle;
        out->maxAngle = a->maxAngle;
    }
}

void CSnsrZ::Interpolate(double t, const CSnsrZ* a, const CSnsrZ* b, CSnsrZ* out)
{
    out->time = t;
    // Scale and the plain flag are not quantities to blend; taking them from a keeps the form of
    // the text steady between two records.
    out->scale = a->scale;
    out->plain = a->plain;
    double f;
    out->depth = Factor(t, a, b, f) ? float(Lerp(a->depth, b->depth, f)) : a->depth;
}

void CSnsrMru::Interpolate(double t, const CSnsrMru* a, const CSnsrMru* b, CSnsrMru* out)
{
    out->time = t;
    double f;
    if (Factor(t, a, b, f)) {
        out->pitch = float(Lerp(a->pitch, b->pitch, f));
        out->roll = float(Lerp(a->roll, b->roll, f));
        out->heave = float(Lerp(a->heave, b->heave, f));
        out->spare1 = float(Lerp(a->spare1, b->spare1, f));
        out->spare2 = float(Lerp(a->spare2, b->spare2, f));
    } else {
        out->pitch = a->pitch;
        out->roll = a->roll;
        out->heave = a->heave;
        out->spare1 = a->spare1;
        out->spare2 = a->spare2;
    }
}

void CSnsrVTG::Interpolate(double t, const CSnsrVTG* a, const CSnsrVTG* b, CSnsrVTG* out)
{
    out->time = t;
    double f;
    if (Factor(t, a, b, f)) {
        // Courses of 350 and 10 meet at north, not at south.
        out->courseTrue = float(WrapLerp(a->courseTrue, b->courseTrue, f, 360.0, 0.0));
        // The magnetic course wraps like the true one: 350 to 10 at 0.25 gives 355.
        out->courseMagnetic = float(WrapLerp(a->courseMagnetic, b->courseMagnetic, f, 360.0, 0.0));
        // Both speeds use the same factor, so a fixed ratio between knots and km/h in the two
        // records also holds in the result.
        out->speedKnots = float(Lerp(a->speedKnots, b->speedKnots, f));
        out->speedKmh = float(Lerp(a->speedKmh, b->speedKmh, f));
    } else {
        out->courseTrue = a->courseTrue;
        out->courseMagnetic = a->courseMagnetic;
        out->speedKnots = a->speedKnots;
        out->speedKmh = a->speedKmh;
    }
}

void CSnsrPos::Interpolate(double t, const CSnsrPos* a, const CSnsrPos* b, CSnsrPos* out)
{
    double f;
    if (Factor(t, a, b, f)) {
        // A vessel crossing the antimeridian must not sweep round the globe between two fixes.
        out->geo.x = WrapLerp(a->geo.x, b->geo.x, f, 360.0, -180.0);
        // Only longitude wraps; latitude and height have no seam and blend straight.
        out->geo.y = Lerp(a->geo.y, b->geo.y, f);
        out->geo.z = Lerp(a->geo.z, b->geo.z, f);
        // Two records without a local position blend to zeros again, so GetString still chooses
        // the geographic one.
        out->local.x = Lerp(a->local.x, b->local.x, f);
        out->local.y = Lerp(a->local.y, b->local.y, f);
        out->local.z = Lerp(a->local.z, b->local.z, f);
    } else {
        out->geo = a->geo;
        out->local = a->local;
    }
    // These describe the fix of a itself and are carried over whole, not blended.
    out->spare1 = a->spare1;
    out->spare2 = a->spare2;
    out->hdop = a->hdop;
    out->satellites = a->satellites;
}

void CSnsrTime::Interpolate(double t, const CSnsrTime* a, const CSnsrTime* b, CSnsrTime* out)
{
    out->time = t;
    double f;
    // The clock reading is blended by the record times, so an offset between the two clocks
    // carries over; the zone is a's.
    out->utc.m_tm = Factor(t, a, b, f) ? Lerp(a->utc.m_tm, b->utc.m_tm, f) : a->utc.m_tm;
    out->zoneHours = a->zoneHours;
    out->zoneMinutes = a->zoneMinutes;
}

void CSnsrGyro::Interpolate(double t, const CSnsrGyro* a, const CSnsrGyro* b, CSnsrGyro* out)
{
    out->time = t;
    // Through the unit circle, so 350 and 10 meet at north.
    const double ta = std::fmod(720.0 - a->heading + 90.0, 360.0) * ML::d2r;
    double c = std::cos(ta), s = std::sin(ta);
    double f;
    if (Factor(t, a, b, f)) {
        const double tb = std::fmod(720.0 - b->heading + 90.0, 360.0) * ML::d2r;
        // The blend follows the chord between the two points, not the arc, so the turn is not
        // quite even: 350 to 10 at 0.25 gives about 354.96, not 355.
        c = Lerp(c, std::cos(tb), f);
        s = Lerp(s, std::sin(tb), f);
    }
    double angle;
    // With both components zero there is no direction left; this branch then yields -90 degrees,
    // which is heading 180.
    if (c == 0.0)
        angle = s > 0 ? ML::pi_2 : -ML::pi_2;
    else
        angle = std::atan2(s, c);
    // Turns the counterclockwise angle back into a heading; the 720 keeps the fmod argument
    // positive. Without a usable b the heading still makes the round trip, so -10 comes out as
    // 350.
    out->heading = float(std::fmod(720.0 - angle * ML::r2d + 90.0, 360.0));
    // A hair below 360 rounds up to it as a float.
    if (out->heading >= 360.0f)
        out->heading = 0.0f;
}

void CSnsrClt::Interpolate(double t, const CSnsrClt* a, const CSnsrClt* b, CSnsrClt* out)
{
    out->time = t;
    // The result takes its number of pairs from a.
    out->values.SetSize(a->values.GetSize());
    double f;
    if (!Factor(t, a, b, f)) {
        out->values = a->values;
        return;
    }
    // Pairs are matched by position; names come from a.
    const uint32_t n = std::min(a->values.GetSize(), b->values.GetSize());
    for (uint32_t i = 0; i < n; ++i) {
        out->values[i]->name = a->values[i]->name;
        out->values[i]->value = Lerp(a->values[i]->value, b->values[i]->value, f);
    }
}
