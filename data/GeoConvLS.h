// GeoConvLS: the line-and-sample local grid on the Lo projection of Clarke 1880, tied to WGS84 by a fixed shift.
#pragma once

// Serves the south-east quadrant only: latitudes are taken as south and longitudes as east whatever
// their sign. Lo Y is a westing, Lo X a southing. Every routine returns 1 when its results are finite
// and its iterations settled, else 0 (the outputs may then hold anything).
class GeoConvLS {
public:
    // WGS84 latitude and longitude (degrees) to line and sample; centralMeridian in whole degrees.
    static int ConvertLatLon2LineSample(double lat, double lon, double* line, double* sample, int concession,
                                        int centralMeridian);
    // Line and sample to Lo Y and X.
    static int CalcLoYX(double line, double sample, double* y, double* x, int concession);
    // Lo Y and X to Clarke 1880 latitude (degrees, positive south) and longitude (degrees east).
    static int CalcClarke1880LatLon(double y, double x, double* lat, double* lon, int centralMeridian);
    // Clarke 1880 latitude (positive south) and longitude to WGS84 latitude (positive south) and longitude.
    static int CalcWGS84LatLon(double lat, double lon, double* outLat, double* outLon);

    static constexpr int kMaxIter = 100;
};
