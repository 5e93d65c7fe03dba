// CMat: rotations, composition, orientation angles and the matrix stack of the rigid transform.
#include "core/math/Mat.h"

#include <cmath>
#include <cstring>

#include "core/base/EUtil.h"
#include "core/math/ML.h"
#include "platform/sys/Archive.h"

// Holds a transform as three rows of four numbers, the rotation in the first three columns and the
// offset in the fourth. Scaling, rotating, translating and appending all multiply on the right, so
// the step added last acts first on a point. Push and Pop save and restore m through heap blocks
// listed in m_stack, m_depth of them. The angle functions read the rotation back and treat looking
// straight up or down apart.
CMat::CMat() : m_stack(nullptr), m_depth(0)
{
    Ident();
    std::memset(m_work, 0, sizeof m_work);
}

// The copy starts with an empty stack; sharing the saved blocks would have both destructors free
// them.
CMat::CMat(const CMat& o) : m_stack(nullptr), m_depth(0)
{
    std::memcpy(m, o.m, sizeof m);
    std::memset(m_work, 0, sizeof m_work);
}

CMat::~CMat()
{
    for (uint32_t i = 0; i < m_depth; ++i)
        EUtil::FreeIt(m_stack[i]);
    EUtil::FreeIt(m_stack);
}

CMat& CMat::operator=(const CMat& o)
{
    SetMat(o);
    return *this;
}

void CMat::SetMat(const CMat& o)
{
    if (&o != this)
        std::memcpy(m, o.m, sizeof m);
}

void CMat::Zero()
{
    std::memset(m, 0, sizeof m);
}

void CMat::Ident()
{
    Zero();
    m[0][0] = m[1][1] = m[2][2] = 1.0;
}

void CMat::Scale(double a, double b, double c)
{
    // Only the rotation columns are scaled; the offset in r[3] stays.
    for (auto& r : m) {
        r[0] *= a;
        r[1] *= b;
        r[2] *= c;
    }
}

void CMat::RotateX(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& r : m) {
        // Both old values are read before either column is overwritten. A quarter turn of the
        // identity gives rows 1 and 2 as (0, 0, -1) and (0, 1, 0).
        double m1 = r[1], m2 = r[2];
        r[1] = c * m1 + s * m2;
        r[2] = c * m2 - s * m1;
    }
}

void CMat::RotateY(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& r : m) {
        double m0 = r[0], m2 = r[2];
        r[0] = c * m0 - s * m2;
        r[2] = s * m0 + c * m2;
    }
}

void CMat::RotateZ(double angle)
{
    double c = std::cos(angle), s = std::sin(angle);
    for (auto& r : m) {
        double m0 = r[0], m1 = r[1];
        r[0] = c * m0 + s * m1;
        r[1] = c * m1 - s * m0;
    }
}

void CMat::Translate(double a, double b, double c)
{
    // Moves along the axes as already turned: after a quarter turn about z, Translate(1, 0, 0)
    // adds (0, 1, 0) to the offset.
    for (auto& r : m)
        r[3] += a * r[0] + b * r[1] + c * r[2];
}

void CMat::Append(const CMat* other)
{
    // Into the working matrix first: other may be this transform itself.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            double v = m[i][0] * other->m[0][j] + m[i][1] * other->m[1][j] + m[i][2] * other->m[2][j];
            // The fourth row, not stored, counts as 0 0 0 1, so this transform's own offset enters
            // only in the last column.
            m_work[i][j] = j == 3 ? v + m[i][3] : v;
        }
    }
    std::memcpy(m, m_work, sizeof m);
}

void CMat::Push()
{
    if (m_depth >= kMaxDepth)
        return;
    m_stack = static_cast<double**>(EUtil::Realloc(m_stack, (m_depth + 1) * sizeof(double*)));
    double* block = static_cast<double*>(EUtil::Malloc(sizeof m));
    std::memcpy(block, m, sizeof m);
    m_stack[m_depth++] = block;
}

void CMat::Pop()
{
    if (m_depth == 0)
        return;
    double* block = m_stack[--m_depth];
    std::memcpy(m, block, sizeof m);
    EUtil::FreeIt(block);
    // With the last level gone the pointer array goes too, and the null m_stack lets the next Push
    // start afresh.
    if (m_depth == 0) {
        EUtil::FreeIt(m_stack);
        m_stack = nullptr;
    } else {
        m_stack = static_cast<double**>(EUtil::Realloc(m_stack, m_depth * sizeof(double*)));
    }
}

// Looking straight up or down the heading is taken from the x axis and the roll is 0.
double CMat::Heading() const
{
    if (m[2][1] == 1.0 || m[2][1] == -1.0)
        return ML::ATan2(-m[0][2], m[0][0]);
    // Headings run clockwise: RotateZ by +0.5 on the identity reads back as -0.5.
    return ML::ATan2(m[0][1], m[1][1]);
}

double CMat::Pitch() const
{
    if (m[2][1] == 1.0)
        return -ML::pi_2;
    if (m[2][1] == -1.0)
        return ML::pi_2;
    return std::asin(-m[2][1]);
}

double CMat::Roll() const
{
    if (m[2][1] == 1.0 || m[2][1] == -1.0)
        return 0.0;
    return -ML::ATan2(-m[2][0], m[2][2]);
}

void CMat::Orientation(double* pitch, double* roll, double* heading) const
{
    *pitch = Pitch();
    *roll = Roll();
    *heading = Heading();
}

// The inverse of a rotation is its transpose, so the three Inv functions use the formulas of
// Heading, Pitch and Roll with row and column exchanged.
double CMat::InvHeading() const
{
    if (m[1][2] == 1.0 || m[1][2] == -1.0)
        return ML::ATan2(-m[2][0], m[0][0]);
    return ML::ATan2(m[1][0], m[1][1]);
}

double CMat::InvPitch() const
{
    if (m[1][2] == 1.0)
        return -ML::pi_2;
    if (m[1][2] == -1.0)
        return ML::pi_2;
    return std::asin(-m[1][2]);
}

double CMat::InvRoll() const
{
    if (m[1][2] == 1.0 || m[1][2] == -1.0)
        return 0.0;
    return -ML::ATan2(-m[0][2], m[2][2]);
}

double CMat::Angle() const
{
    if (m[2][1] == 1.0 || m[2][1] == -1.0)
        return ML::ATan2(-m[0][2], m[0][0]);
    // Heading's arguments the other way round, which measures counterclockwise from x: the
    // identity has heading 0 and angle pi/2.
    return ML::ATan2(m[1][1], m[0][1]);
}

int CMat::Finite() const
{
    for (const auto& r : m)
        for (double v : r)
            if (!std::isfinite(v))
                return 0;
    return 1;
}

void CMat::Serialize(CArchive& ar)
{
    // Twelve doubles, row by row, in the same order both ways; the saved levels of the stack are
    // not written.
    if (ar.IsStoring()) {
        for (const auto& r : m)
            for (double v : r)
                ar << v;
        return;
    }
    double t[3][4];
    for (auto& r : t)
        for (double& v : r)
            ar >> v;
    // A short or broken archive gives zeros: keep the transform rather than take them.
    if (!ar.Failed())
        std::memcpy(m, t, sizeof m);
}
