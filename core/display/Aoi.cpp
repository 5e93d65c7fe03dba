// The area of interest: corners, derived size and centre, transforms, and range and bearing extents.
#include "core/display/Aoi.h"

#include "core/math/ML.h"
#include "core/settings/ESet.h"
#include "platform/sys/Archive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Bearing from +y towards +x; a point on the x axis counts as abeam, the origin as -90 degrees.
double Bearing(double x, double y)
{
    // atan2 alone would give 0 for the origin, so this branch is what puts it at -90 degrees.
    if (y == 0)
        return x > 0 ? ML::pi_2 : -ML::pi_2;
    // The arguments are swapped from the usual atan2(y, x) so that zero lies along +y: (1, 1)
    // gives pi/4 and (-1, 1) gives -pi/4.
    return std::atan2(x, y);
}

} // namespace

// The corners are taken as given and not sorted, so the caller passes the smaller x and y first.
CAoi::CAoi(double ax1, double ay1, double ax2, double ay2) : x1(ax1), y1(ay1), x2(ax2), y2(ay2)
{
    CalcCentre();
}

// Compares the corners exactly, without a tolerance, and leaves the derived size and centre out.
int CAoi::operator==(const CAoi& o) const
{
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
}

// A default rectangle is the point at the origin, not an empty one, so a union with it stretches
// to the origin.
CAoi& CAoi::operator+=(const CAoi& o)
{
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
    x2 = std::max(x2, o.x2);
    y2 = std::max(y2, o.y2);
    CalcCentre();
    return *this;
}

void CAoi::AddPt(double x, double y, int derive)
{
    x1 = std::min(x1, x);
    y1 = std::min(y1, y);
    x2 = std::max(x2, x);
    y2 = std::max(y2, y);
    if (derive)
        CalcCentre();
}

void CAoi::CalcCentre()
{
    width = x2 - x1;
    height = y2 - y1;
    cx = (x1 + x2) / 2;
    cy = (y1 + y2) / 2;
}

// The inverse of CalcCentre: it trusts size and centre and overwrites the corners. After AddPt
// with derive 0, call CalcCentre first, or the added points are lost here.
void CAoi::CalcExtents()
{
    x1 = cx - width / 2;
    x2 = cx + width / 2;
    y1 = cy - height / 2;
    y2 = cy + height / 2;
}

void CAoi::Reset()
{
    *this = CAoi();
}

// Scales about the centre: x from 2 to 6 with sx 0.5 has width 2 around 4, so it becomes 3 to 5.
void CAoi::Scale(double sx, double sy)
{
    width *= sx;
    height *= sy;
    CalcExtents();
}

// Moves corners and centre by the same amount, so the size needs no update.
void CAoi::Offset(double dx, double dy)
{
    x1 += dx;
    x2 += dx;
    cx += dx;
    y1 += dy;
    y2 += dy;
    cy += dy;
}

void CAoi::Brdr(double left, double low, double right, double high)
{
    x1 -= left;
    y1 -= low;
    x2 += right;
    y2 += high;
    CalcCentre();
}

void CAoi::SetWidth(double w, double h)
{
    width = w;
    height = h;
    CalcExtents();
}

void CAoi::SetCentre(double x, double y)
{
    cx = x;
    cy = y;
    CalcExtents();
}

// The corner setters leave the opposite corner in place, so size and centre both change.
void CAoi::SetTL(double x, double y)
{
    x1 = x;
    y1 = y;
    CalcCentre();
}
void CAoi::SetTR(double x, double y)
{
    x2 = x;
    y1 = y;
    CalcCentre();
}
void CAoi::SetBL(double x, double y)
{
    x1 = x;
    y2 = y;
    CalcCentre();
}
void CAoi::SetBR(double x, double y)
{
    x2 = x;
    y2 = y;
    CalcCentre();
}

// Negating swaps the order of the edges, so the new x1 comes from the old x2: 1 to 3 becomes -3 to
// -1. Both values are worked out before either is stored.
void CAoi::FlipX()
{
    const double nx1 = -x2, nx2 = -x1;
    x1 = nx1;
    x2 = nx2;
    CalcCentre();
}

void CAoi::FlipY()
{
    const double ny1 = -y2, ny2 = -y1;
    y1 = ny1;
    y2 = ny2;
    CalcCentre();
}

void CAoi::Rot180()
{
    FlipX();
    FlipY();
}

// With x 1 to 3 and y 4 to 6, the result is x -6 to -4 and y 1 to 3.
void CAoi::Rot90()
{
    const double nx1 = -y2, nx2 = -y1, ny1 = x1, ny2 = x2;
    x1 = nx1;
    x2 = nx2;
    y1 = ny1;
    y2 = ny2;
    CalcCentre();
}

void CAoi::Rot270()
{
    const double nx1 = y1, nx2 = y2, ny1 = -x2, ny2 = -x1;
    x1 = nx1;
    x2 = nx2;
    y1 = ny1;
    y2 = ny2;
    CalcCentre();
}

int CAoi::Inside(double x, double y) const
{
    return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

int CAoi::OnBrdr(double x, double y) const
{
    return ((x == x1 || x == x2) && y1 <= y && y <= y2) || ((y == y1 || y == y2) && x1 <= x && x <= x2);
}

void CAoi::Corners(CV3 out[4]) const
{
    out[0] = CV3(x1, y1, 0);
    out[1] = CV3(x1, y2, 0);
    out[2] = CV3(x2, y1, 0);
    out[3] = CV3(x2, y2, 0);
}

// The point of a rectangle farthest from the origin is at a corner, so checking the four corners
// is enough.
double CAoi::MaxRng() const
{
    CV3 c[4];
    Corners(c);
    double r = 0;
    for (const CV3& p : c)
        r = std::max(r, std::hypot(p.x, p.y));
    return r;
}

double CAoi::MinRng() const
{
    // Straddling the y axis, the nearest point lies on the near y edge (or the origin is inside).
    double r = 150;
    if (x1 < 0 && x2 > 0)
        r = y1 < 0 ? 0 : y1;
    CV3 c[4];
    Corners(c);
    for (const CV3& p : c)
        r = std::min(r, std::hypot(p.x, p.y));
    return r;
}

// For x -1 to 1, y 1 to 2 and ref 0, the corners (-1, 1) and (1, 1) give the extents -pi/4 and
// pi/4.
double CAoi::BrgExtent(double ref, int largest) const
{
    CV3 c[4];
    Corners(c);
    double m = Bearing(c[0].x, c[0].y);
    for (const CV3& p : c)
        m = largest ? std::max(m, Bearing(p.x, p.y)) : std::min(m, Bearing(p.x, p.y));
    // Outside the half plane ahead of the reference, the extent is that half plane's edge.
    const double d = m - ref;
    // The edge returned depends on largest, not on the side where d fell.
    if (d < -ML::pi_2 || d > ML::pi_2)
        return largest ? ML::pi_2 : -ML::pi_2;
    return d;
}

double CAoi::MaxBrg(double ref) const
{
    return BrgExtent(ref, 1);
}

double CAoi::MinBrg(double ref) const
{
    return BrgExtent(ref, 0);
}

void CAoi::Serialize(CArchive& ar)
{
    // One list serves both directions, so reading and writing keep the same order; changing it
    // makes stored archives unreadable.
    double* order[] = {&x1, &x2, &y1, &y2};
    for (double* v : order) {
        if (ar.IsStoring())
            ar.WriteDouble(*v);
        else
            *v = ar.ReadDouble();
    }
    // Size and centre are not archived, so they are derived again after loading.
    if (ar.IsLoading())
        CalcCentre();
}

void CAoi::Settings(const std::string& key, CESetObj& obj)
{
    if (obj.IsStoring()) {
        obj.Add(key, "%lg, %lg, %lg, %lg", x1, y1, x2, y2);
        return;
    }
    std::string text;
    double a, b, c, d;
    // Scans into locals, so a missing item or text with fewer than four numbers leaves the
    // rectangle unchanged.
    if (obj.GetItm(key, text) && std::sscanf(text.c_str(), "%lg, %lg, %lg, %lg", &a, &b, &c, &d) == 4) {
        x1 = a;
        y1 = b;
        x2 = c;
        y2 = d;
        CalcCentre();
    }
}
