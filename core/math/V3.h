// CV3: the 3-vector of doubles used for every position, offset and direction.
#pragma once

#include <string>
#include <type_traits>

class CArchive;

class CV3 {
public:
    double x;
    double y;
    double z;

    CV3() : x(0.0), y(0.0), z(0.0) {}
    CV3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    CV3(const CV3&) = default;
    CV3& operator=(const CV3&) = default;

    CV3 operator+(const CV3& b) const { return CV3(x + b.x, y + b.y, z + b.z); }
    CV3 operator-(const CV3& b) const { return CV3(x - b.x, y - b.y, z - b.z); }
    CV3 operator*(const CV3& b) const { return CV3(x * b.x, y * b.y, z * b.z); }
    CV3 operator/(const CV3& b) const { return CV3(x / b.x, y / b.y, z / b.z); }
    CV3 operator*(const double& s) const { return CV3(x * s, y * s, z * s); }
    CV3 operator/(const double& s) const { return CV3(x / s, y / s, z / s); }
    CV3& operator+=(const CV3& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    CV3& operator-=(const CV3& b)
    {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    CV3& operator*=(const CV3& b)
    {
        x *= b.x;
        y *= b.y;
        z *= b.z;
        return *this;
    }
    CV3& operator/=(const CV3& b)
    {
        x /= b.x;
        y /= b.y;
        z /= b.z;
        return *this;
    }
    CV3& operator*=(const double& s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    CV3& operator/=(const double& s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }

    // Exact comparison of all three components.
    int operator==(const CV3& b) const { return x == b.x && y == b.y && z == b.z; }
    int operator!=(const CV3& b) const { return !(*this == b); }
    // Ordering compares lengths, not components.
    int operator<(const CV3& b) const { return Length() < b.Length(); }
    int operator>(const CV3& b) const { return Length() > b.Length(); }
    int operator<=(const CV3& b) const { return Length() <= b.Length(); }
    int operator>=(const CV3& b) const { return Length() >= b.Length(); }

    // Dot product.
    double operator|(const CV3& b) const { return x * b.x + y * b.y + z * b.z; }
    // Cross product.
    CV3 operator%(const CV3& b) const { return CV3(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x); }

    // No range check: 0 x, 1 y, 2 z. Any integer type: a fixed index type would tie with the built-in
    // subscript through the pointer conversion below.
    template <typename I> double& operator[](I i)
    {
        static_assert(std::is_integral_v<I>);
        return V()[i];
    }
    template <typename I> const double& operator[](I i) const
    {
        static_assert(std::is_integral_v<I>);
        return V()[i];
    }
    double* V() { return &x; }
    const double* V() const { return &x; }
    operator double*() { return &x; }
    operator const double*() const { return &x; }

    void Zero() { x = y = z = 0.0; }
    double Length() const;
    // Explicit: an implicit length would turn v * 2 into an ambiguity and v + 1.0 into a number.
    explicit operator double() const { return Length(); }
    // Returns the length; a zero vector stays zero and gives 0.
    double Normalise();
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    int Finite() const;
    // Mathematical angle in the x-y plane (ML::ATan2(y, x)).
    double Angle() const;
    // Bearing clockwise from north, 0 to 2*pi.
    double Brg() const;
    // Elevation above the x-y plane.
    double Slope() const;
    std::string Str() const;
    void Serialize(CArchive& ar);
};

// Scalar on the left: without this, 2.0 * v would quietly convert v to its length.
inline CV3 operator*(const double& s, const CV3& v)
{
    return v * s;
}

static_assert(sizeof(CV3) == 3 * sizeof(double), "CV3 is three packed doubles (V() relies on it)");
