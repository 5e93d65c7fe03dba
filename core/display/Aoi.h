// CAoi: an axis-aligned rectangle in the horizontal plane (an area of interest) with its range and bearing extents.
#pragma once

#include "core/math/V3.h"

#include <string>

class CArchive;
class CESetObj;

// x across and y ahead of the sonar, in metres. The corner names follow two conventions that callers
// rely on: in TL, TR, BL, BR the T is the smaller y; in MT and MB the T is the larger y.
class CAoi {
public:
    CAoi() = default;
    CAoi(double ax1, double ay1, double ax2, double ay2);
    CAoi(const CAoi&) = default;
    CAoi& operator=(const CAoi&) = default;
    virtual ~CAoi() = default;

    int operator==(const CAoi& o) const;
    // Becomes the bounding rectangle of both.
    CAoi& operator+=(const CAoi& o);

    // Widens the corners to hold the point; width, height and centre follow only when derive is
    // non-zero (else call CalcCentre after a run of points).
    void AddPt(double x, double y, int derive);
    void AddPt(const CV3& v, int derive) { AddPt(v.x, v.y, derive); }
    void CalcCentre();
    void CalcExtents();
    void Reset();
    void Scale(double sx, double sy);
    void Offset(double dx, double dy);
    void Brdr(double b) { Brdr(b, b, b, b); }
    void Brdr(double bx, double by) { Brdr(bx, by, bx, by); }
    void Brdr(double left, double low, double right, double high);
    void SetWidth(double w, double h);
    void SetCentre(double x, double y);
    void SetCentre(const CV3& v) { SetCentre(v.x, v.y); }
    void SetTL(double x, double y);
    void SetTR(double x, double y);
    void SetBL(double x, double y);
    void SetBR(double x, double y);
    void SetTL(const CV3& v) { SetTL(v.x, v.y); }
    void SetTR(const CV3& v) { SetTR(v.x, v.y); }
    void SetBL(const CV3& v) { SetBL(v.x, v.y); }
    void SetBR(const CV3& v) { SetBR(v.x, v.y); }

    CV3 Centre() const { return CV3(cx, cy, 0); }
    CV3 TL() const { return CV3(x1, y1, 0); }
    CV3 TR() const { return CV3(x2, y1, 0); }
    CV3 BL() const { return CV3(x1, y2, 0); }
    CV3 BR() const { return CV3(x2, y2, 0); }
    CV3 ML() const { return CV3(x1, cy, 0); }
    CV3 MT() const { return CV3(cx, y2, 0); }
    CV3 MR() const { return CV3(x2, cy, 0); }
    CV3 MB() const { return CV3(cx, y1, 0); }

    void FlipX();
    void FlipY();
    void Rot180();
    void Rot90();  // counter-clockwise: (x, y) to (-y, x)
    void Rot270(); // clockwise: (x, y) to (y, -x)

    // Edges count as inside.
    int Inside(double x, double y) const;
    int Inside(const CV3& v) const { return Inside(v.x, v.y); }
    int OnBrdr(double x, double y) const;
    int OnBrdr(const CV3& v) const { return OnBrdr(v.x, v.y); }

    // Range extents seen from the origin; MinRng never exceeds 150.
    double MinRng() const;
    double MaxRng() const;
    // Bearing extents relative to a reference bearing (radians), kept within the half plane ahead of it.
    double MinBrg(double ref) const;
    double MaxBrg(double ref) const;

    // Archive order is x1, x2, y1, y2; the settings text is "x1, y1, x2, y2".
    void Serialize(CArchive& ar);
    void Settings(const std::string& key, CESetObj& obj);

    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double width = 0, height = 0, cx = 0, cy = 0;

private:
    // The four corners in the order the extents take them.
    void Corners(CV3 out[4]) const;
    // The largest or smallest corner bearing relative to ref, within the half plane ahead of it.
    double BrgExtent(double ref, int largest) const;
};
