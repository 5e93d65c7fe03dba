// EUnits: unit texts of the two unit systems and the conversions between native and displayed values.
#include "core/math/EUnits.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/base/OruReport.h"
#include "core/math/ML.h"

int EUnits::system = 0;

namespace {

struct UnitRow {
    const char* metric;
    const char* imperial;
    double scale; // native -> displayed, imperial
    double add;   // added after scaling
    double back;  // displayed -> native: (value - add) * back
};

// The length factor (3.28083) differs from the speed factor (3.28084); each backward factor is
// the reciprocal of its forward factor, as operators' files and displays have always had them.
const UnitRow kRows[] = {
    {"m", "ft", EUnits::feetPerMetre, 0.0, EUnits::metresPerFoot},
    {"\u00B0C", "\u00B0F", 1.8, 32.0, 0.5555555555555556},
    {"m/s", "ft/s", 3.28084, 0.0, 0.3047999902464003},
    {"sq m", "sq ft", 10.76391, 0.0, 0.09290304359661128},
    {"cu m", "cu ft", 35.31467, 0.0, 0.028316843963146193},
    {"MPa", "psi", 145.0377, 0.0, 0.006894759086775369},
    {"\u00B0", "\u00B0", 1.0, 0.0, 1.0},
    {"%", "%", 1.0, 0.0, 1.0},
    {"kt", "kt", 1.0, 0.0, 1.0},
};

bool Converts(int type)
{
    return EUnits::system == EUnits::IMPERIAL && type >= 0 && type <= 5;
}

// Half up, then held inside the variable's range: a converted value the type cannot hold (a
// negative unsigned, say -18 for 0 degrees F) stores the nearest value it can, not a wrapped one.
template <typename T> T RoundBack(double v)
{
    const double r = std::floor(v + 0.5);
    if (!(r >= double(std::numeric_limits<T>::min())))
        return std::numeric_limits<T>::min();
    if (r > double(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    return T(int64_t(r));
}

} // namespace

std::string EUnits::Get(int type)
{
    if (type < 0 || type > 8)
        return {};
    switch (system) {
    case 0: return kRows[type].metric;
    case 1: return kRows[type].imperial;
    default: return {};
    }
}

void EUnits::N2D(int type, double& v)
{
    if (Converts(type))
        v = v * kRows[type].scale + kRows[type].add;
}

void EUnits::D2N(int type, double& v)
{
    if (Converts(type))
        v = (v - kRows[type].add) * kRows[type].back;
}

void EUnits::N2D(int type, int& v)
{
    double d = v;
    N2D(type, d);
    v = RoundBack<int>(d);
}

void EUnits::N2D(int type, unsigned int& v)
{
    double d = v;
    N2D(type, d);
    v = RoundBack<unsigned int>(d);
}

void EUnits::D2N(int type, int& v)
{
    double d = v;
    D2N(type, d);
    v = RoundBack<int>(d);
}

void EUnits::D2N(int type, unsigned int& v)
{
    double d = v;
    D2N(type, d);
    v = RoundBack<unsigned int>(d);
}

std::string EUnits::Get(int type, double value, const char* format, int withUnit)
{
    double d = value;
    N2D(type, d);
    std::string text = Oru::Format(format ? format : "%lg", d);
    if (!withUnit)
        return text;
    text += Get(type);
    if (system == 1 && type == LENGTH) {
        const double a = std::fabs(d);
        if (a >= 100.0)
            return Oru::Format("%0.0lfft", d);
        const int inches = int(ML::Rnd(a * 12.0));
        const int feet = inches / 12;
        const int rest = inches % 12;
        const char* sign = d < 0.0 ? "-" : "";
        if (rest == 0)
            return Oru::Format("%s%dft", sign, feet);
        if (feet == 0)
            return Oru::Format("%s%din", sign, rest);
        return Oru::Format("%s%dft %din", sign, feet, rest);
    }
    return text;
}
