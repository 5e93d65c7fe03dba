// CMercator, CLatLong, CUTMZone: UTM grid conversions and metre offsets from a latitude and longitude.
#pragma once

// A geographic position in degrees (north and east positive) with a height in metres.
class CLatLong {
public:
    CLatLong() = default;
    CLatLong(double latitude, double longitude, double height = 0.0) : lat(latitude), lon(longitude), alt(height) {}

    double lat = 0.0;
    double lon = 0.0;
    double alt = 0.0;
};

// A UTM zone. The default is automatic: a converter with it takes the zone of the first point it
// converts and keeps it, so that every later easting and northing of that converter share one grid.
class CUTMZone {
public:
    CUTMZone() = default;
    // zone 1..60; south selects the false northing of 10 000 km.
    CUTMZone(int zone, bool south);
    // The standard zone of a point (6-degree bands from 180 W; no regional exceptions).
    static CUTMZone ForPoint(const CLatLong& p);

    bool IsAuto() const { return zone == 0; }
    // Central meridian in degrees.
    double CentralMeridian() const { return zone * 6.0 - 183.0; }

    int zone = 0; // 0: automatic
    bool south = false;
};

// Transverse Mercator grid of a UTM zone on one of a fixed table of ellipsoids.
class CMercator {
public:
    // Ellipsoid numbers: 0 Airy 1830, 1 modified Airy, 2 Australian National, 3 Bessel 1841,
    // 4 Clarke 1866, 5 Clarke 1880, 6 WGS84, 7 GRS80, 8 International 1924, 9 WGS72.
    // Any other number falls back to WGS84 (IsValid tells).
    static constexpr int kWgs84 = 6;

    explicit CMercator(int ellipsoid = kWgs84, const CUTMZone& zone = CUTMZone());

    // Easting and northing of a point; false (outputs untouched) when it is not a finite position.
    bool ToEN(const CLatLong& p, double& easting, double& northing);
    // The point of an easting and northing of the converter's zone; false when it does not convert.
    bool ToLatLong(double easting, double northing, CLatLong& out);
    // The point east, north and up of ref by the given metres, on the grid: ToEN of the result is
    // ToEN(ref) moved by (east, north). A failed conversion gives ref unchanged.
    CLatLong Offset(const CLatLong& ref, double east, double north, double up);

    const CUTMZone& Zone() const { return m_zone; }
    bool IsValid() const { return m_valid; }
    static int EllipsoidCount();
    static const char* EllipsoidName(int ellipsoid);

private:
    void Latch(const CLatLong& p);

    double m_a;
    double m_invF;
    bool m_valid;
    CUTMZone m_zone;
};
