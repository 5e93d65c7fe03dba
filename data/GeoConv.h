// Geodetic records (spheroid CSphd, transverse Mercator projection CProj, datum shift CShft) and the conversions of GeoConv.
#pragma once

#include "core/math/V3.h"

#include <string>

class CArchive;

// WGS84's semi-major axis, metres.
inline constexpr double kWgs84SemiMajor = 6378137.0;
// Every UTM zone's scale on its central meridian and its false easting (metres).
inline constexpr double kUtmScaleFactor = 0.9996;
inline constexpr double kUtmFalseEasting = 500000.0;

// A reference spheroid.
class CSphd {
public:
    int operator==(const CSphd& o) const;
    int operator!=(const CSphd& o) const { return !(*this == o); }
    void Serialize(CArchive& ar);

    std::string Name = "WGS84";
    double Semi_Major = kWgs84SemiMajor;
    double Semi_Minor = 6356752.314;
    double Eccentricity = 0.006694380023; // e squared
    double Flattening = 298.2572;         // 1/f; kept and written, used by no conversion
};

// A transverse Mercator projection; angles in radians.
class CProj {
public:
    // The origins compare within ML::threshold, everything else exactly.
    int operator==(const CProj& o) const;
    int operator!=(const CProj& o) const { return !(*this == o); }
    void Serialize(CArchive& ar);

    std::string Name = "UTM_30";
    double Latitude_Origin = 0.0;
    double Longitude_Origin = -0.0523598775598; // 3 degrees west
    double False_East = kUtmFalseEasting;
    double False_North = 0.0;
    double Scale_Factor_on_CM = kUtmScaleFactor;
};

// A seven-parameter (Helmert) shift between two earth-centred frames.
class CShft {
public:
    int operator==(const CShft& o) const;
    int operator!=(const CShft& o) const { return !(*this == o); }
    void Serialize(CArchive& ar);

    std::string Name = "NO_SHIFT";
    double X = 0.0, Y = 0.0, Z = 0.0;    // metres
    double AX = 0.0, AY = 0.0, AZ = 0.0; // arc-seconds
    double Scale = 0.0;                  // parts per million
};

// Geographic positions are (longitude, latitude, height) in radians and metres; grid positions
// (easting, northing, height); earth-centred positions (x, y, z). The grid conversions never touch
// the output's z. Every routine returns 1 on success and 0 when its input or result is not finite
// or an iteration did not settle; the output may then hold anything.
class GeoConv {
public:
    GeoConv& operator=(const GeoConv&) { return *this; }

    static int llh2enz(const CSphd& sphd, const CProj& proj, CV3 llh, CV3& enz);
    static int enz2llh(const CSphd& sphd, const CProj& proj, CV3 enz, CV3& llh);
    static int llh2xyz(const CSphd& sphd, CV3 llh, CV3& xyz);
    static int xyz2llh(const CSphd& sphd, CV3 xyz, CV3& llh);
    static int DShift(const CShft& shft, CV3 in, CV3& out, int reverse);
    // Grid convergence (true north to grid north) in radians.
    static double GetConv(const CSphd& sphd, const CProj& proj, CV3 llh);

    // Iteration caps: far above what any finite input needs.
    static constexpr int kMaxIter = 100;
};
