// The range each quantity a decoder reads can take, as one table; a value outside it (or not a number) is no reading.
#pragma once

#include "data/SnsrInf.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

// Every quantity the decoders put into a record. The bounds are what the quantity can be anywhere a
// sonar works, wide enough for every instrument: a value beyond them comes from a damaged line.
enum class EField {
    Latitude,  // degrees, north positive
    Longitude, // degrees, east positive
    Height,    // metres above the geoid (a GGA's altitude plus separation)
    Minutes,   // the minutes of a ddmm.mmmm latitude or longitude
    Dilution,  // horizontal dilution of precision
    Satellites,
    Heading,     // degrees from north
    Attitude,    // pitch or roll in degrees
    Heave,       // heave, surge or sway in metres
    LinearSpeed, // m/s along one axis
    LocalMetres, // a local position coordinate in metres
    Depth,       // metres below the surface (or the transducer)
    SoundSpeed,  // m/s: what water has
    WaterSpeed,  // knots or km/h through the water
    Temperature, // degrees Celsius
    Hour,
    Minute,
    Second,
    Day,
    Month,
    ZoneHours,
    ZoneMinutes,
    Finite, // a value whose unit the line names: any number, but a number
};

struct SFieldRange {
    EField field;
    double low, high;
};

// Index = EField. Both bounds belong to the range.
inline constexpr SFieldRange kFieldRanges[] = {
    {EField::Latitude, -90.0, 90.0},
    {EField::Longitude, -180.0, 180.0},
    {EField::Height, -12000.0, 100000.0},
    {EField::Minutes, 0.0, 59.999999999},
    {EField::Dilution, 0.0, 100.0},
    {EField::Satellites, 0.0, 255.0},
    {EField::Heading, 0.0, 360.0},
    {EField::Attitude, -180.0, 180.0},
    {EField::Heave, -100.0, 100.0},
    {EField::LinearSpeed, -100.0, 100.0},
    {EField::LocalMetres, -1.0e7, 1.0e7},
    {EField::Depth, -100.0, 12000.0},
    {EField::SoundSpeed, CSnsrSOS::kLeastInWater, CSnsrSOS::kMostInWater},
    {EField::WaterSpeed, 0.0, 200.0},
    {EField::Temperature, -50.0, 100.0},
    {EField::Hour, 0.0, 23.0},
    {EField::Minute, 0.0, 59.0},
    {EField::Second, 0.0, 60.999999999},
    {EField::Day, 1.0, 31.0},
    {EField::Month, 1.0, 12.0},
    {EField::ZoneHours, -13.0, 14.0},
    {EField::ZoneMinutes, 0.0, 59.0},
    {EField::Finite, -1.0e300, 1.0e300},
};

static_assert([] {
    for (size_t i = 0; i < std::size(kFieldRanges); ++i)
        if (static_cast<size_t>(kFieldRanges[i].field) != i)
            return false;
    return std::size(kFieldRanges) == static_cast<size_t>(EField::Finite) + 1;
}());

namespace CommsRange {

// False for a value beyond its field's bounds and for NaN, which no comparison admits.
inline bool Holds(EField field, double v)
{
    const SFieldRange& r = kFieldRanges[static_cast<size_t>(field)];
    return v >= r.low && v <= r.high;
}

// Every value within its field's bounds. A reader checks a few values of known fields: inlined and unrolled,
// the check is two compares a value against constant bounds, where a loop over the list would first store
// the list and then look each bound up in the table.
[[gnu::always_inline]] inline bool Hold(std::initializer_list<std::pair<EField, double>> values)
{
#pragma GCC unroll 8
    for (const auto& [field, v] : values)
        if (!Holds(field, v))
            return false;
    return true;
}

} // namespace CommsRange
