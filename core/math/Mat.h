// CMat: a rigid 3 x 4 transform (rotation and origin) mapping local to global, with a small matrix stack.
#pragma once

#include <cstdint>

#include "core/math/V3.h"

class CArchive;

// global = R * local + origin. Columns 0..2 of the rotation are the local x, y, z axes in the parent frame,
// column 3 the origin. Every modifying call multiplies on the right (M = M * Op), so it acts in the current
// local frame, as the fixed-function OpenGL matrix calls do. A pose with heading H, pitch P and roll R is
// Translate(origin), RotateZ(-H), RotateX(-P), RotateY(-R).
class CMat {
public:
    static constexpr uint32_t kMaxDepth = 31; // matrices the stack holds at most

    // Row by row: m[i][0..2] rotation, m[i][3] origin.
    double m[3][4];

    CMat();
    // Copies the matrix only: the copy starts with an empty stack.
    CMat(const CMat& o);
    virtual ~CMat();
    // Copies the matrix only and leaves this transform's stack alone.
    CMat& operator=(const CMat& o);

    void Zero();
    void Ident();
    void Scale(double a, double b, double c);
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    void Translate(double a, double b, double c);
    // M = M * other, with other expressed in the local frame of M.
    void Append(const CMat* other);
    // Push beyond kMaxDepth and Pop of an empty stack are ignored.
    void Push();
    void Pop();
    uint32_t Depth() const { return m_depth; }
    void SetMat(const CMat& o);

    void SetOrg(const CV3& o)
    {
        m[0][3] = o.x;
        m[1][3] = o.y;
        m[2][3] = o.z;
    }
    CV3 Org() const { return CV3(m[0][3], m[1][3], m[2][3]); }
    double X() const { return m[0][3]; }
    double Y() const { return m[1][3]; }
    double Z() const { return m[2][3]; }
    void Origin(double* x, double* y, double* z) const
    {
        *x = m[0][3];
        *y = m[1][3];
        *z = m[2][3];
    }
    CV3 XAxis() const { return CV3(m[0][0], m[1][0], m[2][0]); }
    CV3 YAxis() const { return CV3(m[0][1], m[1][1], m[2][1]); }
    CV3 ZAxis() const { return CV3(m[0][2], m[1][2], m[2][2]); }

    // One component of the global point of a local point.
    double XC(double x, double y, double z) const { return m[0][0] * x + m[0][1] * y + m[0][2] * z + m[0][3]; }
    double YC(double x, double y, double z) const { return m[1][0] * x + m[1][1] * y + m[1][2] * z + m[1][3]; }
    double ZC(double x, double y, double z) const { return m[2][0] * x + m[2][1] * y + m[2][2] * z + m[2][3]; }
    double GlobalX(const CV3& v) const { return XC(v.x, v.y, v.z); }
    double GlobalY(const CV3& v) const { return YC(v.x, v.y, v.z); }
    double GlobalZ(const CV3& v) const { return ZC(v.x, v.y, v.z); }
    CV3 LocalToGlobal(const CV3& v) const { return CV3(GlobalX(v), GlobalY(v), GlobalZ(v)); }

    // One component of the local point of a global point (transposed rotation: exact for orthonormal only).
    double XI(double x, double y, double z) const { return Col(0, x, y, z); }
    double YI(double x, double y, double z) const { return Col(1, x, y, z); }
    double ZI(double x, double y, double z) const { return Col(2, x, y, z); }
    double LocalX(const CV3& v) const { return XI(v.x, v.y, v.z); }
    double LocalY(const CV3& v) const { return YI(v.x, v.y, v.z); }
    double LocalZ(const CV3& v) const { return ZI(v.x, v.y, v.z); }
    CV3 GlobalToLocal(const CV3& v) const { return CV3(LocalX(v), LocalY(v), LocalZ(v)); }

    double Heading() const;
    double Pitch() const;
    double Roll() const;
    void Orientation(double* pitch, double* roll, double* heading) const;
    double InvHeading() const;
    double InvPitch() const;
    double InvRoll() const;
    // Mathematical angle of the local y axis.
    double Angle() const;
    int Finite() const;
    // The twelve elements as 8-byte doubles, row by row.
    void Serialize(CArchive& ar);

private:
    double Col(int c, double x, double y, double z) const
    {
        return m[0][c] * (x - m[0][3]) + m[1][c] * (y - m[1][3]) + m[2][c] * (z - m[2][3]);
    }

    double m_work[3][4]; // scratch while rotating and appending
    double** m_stack;    // saved matrices, twelve doubles each, owned
    uint32_t m_depth;
};
