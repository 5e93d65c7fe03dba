// EUnits: the unit system of displayed values, unit texts and native/displayed conversions.
#pragma once

#include <string>

// Values are held in metric units; EUnits decides only how they are shown and read back.
// Unit types: 0 length, 1 temperature, 2 speed, 3 area, 4 volume, 5 pressure, 6 angle,
// 7 ratio, 8 speed over ground; any other type has no unit, and NONE is the one callers give.
class EUnits {
public:
    enum { NONE = -1, LENGTH = 0, TEMP, SPEED, AREA, VOLUME, PRESSURE, ANGLE, RATIO, SOG };

    // The values of system; they are stored in the settings as these numbers.
    enum UnitSystem { METRIC = 0, IMPERIAL = 1 };

    // A UnitSystem; any other value converts nothing and gives empty unit texts. A plain int, as the
    // settings file and the units broadcast hold it. Written by the interface thread, read anywhere; a
    // change counts from the next conversion.
    static int system;

    // A length's imperial factor and its reciprocal, as operators' files and displays have always had them
    // (not the exact 0.3048: a length typed in feet reads back as the metres it was shown from).
    static constexpr double feetPerMetre = 3.28083;
    static constexpr double metresPerFoot = 1.0 / feetPerMetre;

    // Unit text of type in the current system ("m", "ft", "\u00B0C", ...).
    static std::string Get(int type);
    // The native value converted and printed with format (a printf format for one double,
    // e.g. "%lg"); withUnit appends the unit text. Imperial lengths with a unit are shown in
    // feet and inches ("3ft 3in", "-4in", "131ft") whatever the format.
    static std::string Get(int type, double value, const char* format, int withUnit);

    // Native to displayed, in place. Whole numbers are rounded half up.
    static void N2D(int type, double& v);
    static void N2D(int type, int& v);
    static void N2D(int type, unsigned int& v);
    // Displayed to native, in place.
    static void D2N(int type, double& v);
    static void D2N(int type, int& v);
    static void D2N(int type, unsigned int& v);

    EUnits& operator=(const EUnits&) { return *this; }
};
