/*
 * Implements 3x3 matrix arithmetic for column vectors, plus builders for rotations from an axis
 * and angle, from a pair of directions and from forward and up vectors. Most elements are reached
 * by row and column, while the vector product indexes m_Data directly and so depends on its
 * column-by-column layout. Inversion goes through the 4x4 code.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
    float m22)
{
    Get(0, 0) = m00;
    Get(0, 1) = m01;
    Get(0, 2) = m02;
    Get(1, 0) = m10;
    Get(1, 1) = m11;
    Get(1, 2) = m12;
    Get(2, 0) = m20;
    Get(2, 1) = m21;
    Get(2, 2) = m22;
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& inX, const Vector3f& inY, const Vector3f& inZ)
{
    SetColumn(0, inX);
    SetColumn(1, inY);
    SetColumn(2, inZ);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    Get(0, 0) = s.x;
    Get(1, 1) = s.y;
    Get(2, 2) = s.z;
    return *this;
}

// Scales column c by s[c], which is this matrix times a diagonal one: for column vectors the scale
// acts before the existing transform.
Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= s[c];
    return *this;
}

// Rodrigues' formula; the axis must have unit length and the angle is in radians. Axis (0, 0, 1)
// with a quarter turn gives c = 0, s = 1, k = 1 and column 0 = (0, 1, 0), so x turns to y.
Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& a, float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float k = 1.0f - c;
    SetColumn(0, Vector3f(c + k * a.x * a.x, k * a.x * a.y + s * a.z, k * a.x * a.z - s * a.y));
    SetColumn(1, Vector3f(k * a.x * a.y - s * a.z, c + k * a.y * a.y, k * a.y * a.z + s * a.x));
    SetColumn(2, Vector3f(k * a.x * a.z + s * a.y, k * a.y * a.z - s * a.x, c + k * a.z * a.z));
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
        m(0, 2) * m(1, 1) * m(2, 0) - m(0, 1) * m(1, 0) * m(2, 2) - m(0, 0) * m(1, 2) * m(2, 1);
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

bool Matrix3x3f::Invert()
{
    // The matrix is overwritten from m even when the result is false, so callers must check it
    // before using the contents.
    Matrix4x4f m(*this);
    bool ok = InvertMatrix4x4Full(m, m);
    *this = m;
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    bool ok = Invert();
    Transpose();
    return ok;
}

// Computes a * b into a temporary, so out may be the same object as a or b; operator*= relies on
// this.
void MultiplyMatrices3x3(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out)
{
    Matrix3x3f result;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            result.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
    out = result;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& m)
{
    MultiplyMatrices3x3(*this, m, *this);
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(float s)
{
    for (float& v : m_Data)
        v *= s;
    return *this;
}

Vector3f Matrix3x3f::MultiplyVector3(const Vector3f& v) const
{
    return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z, m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
}

Vector3f Matrix3x3f::MultiplyVector3Transpose(const Vector3f& v) const
{
    return Vector3f(Dot(GetColumn(0), v), Dot(GetColumn(1), v), Dot(GetColumn(2), v));
}

bool CompareApproximately(const Matrix3x3f& a, const Matrix3x3f& b, float epsilon)
{
    // Written as a negated <= so that a NaN element makes the comparison fail.
    for (int i = 0; i < 9; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

// Both vectors must have unit length, as e is then the cosine of the angle between them.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& out)
{
    float e = Dot(from, to);
    if (e > 0.999999f)
    {
        out.SetIdentity();
        return;
    }
    if (e < -0.999999f)
    {
        // Half-turn 2 * w * w^T - I about a unit axis w perpendicular to `from`.
        Vector3f w;
        // The branch avoids a near-zero w when from lies along x. For from = (1, 0, 0), w is (0,
        // 0, -1) and the result is diag(-1, -1, 1).
        if (from.y * from.y + from.z * from.z < 0.000001f)
            w = Vector3f(from.z, 0.0f, -from.x);
        else
            w = Vector3f(0.0f, from.z, -from.y);
        w = Normalize(w);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                out.Get(r, c) = 2.0f * w[r] * w[c] - (r == c ? 1.0f : 0.0f);
        return;
    }

    Vector3f v = Cross(from, to);
    // For unit vectors Dot(v, v) is 1 - e * e, so h equals 1 / (1 + e). The two early returns keep
    // the divisor away from zero.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x, hvz = h * v.z, hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    out.Get(0, 0) = e + hvx * v.x;
    out.Get(0, 1) = hvxy - v.z;
    out.Get(0, 2) = hvxz + v.y;
    out.Get(1, 0) = hvxy + v.z;
    out.Get(1, 1) = e + h * v.y * v.y;
    out.Get(1, 2) = hvyz - v.x;
    out.Get(2, 0) = hvxz - v.y;
    out.Get(2, 1) = hvyz + v.x;
    out.Get(2, 2) = e + hvz * v.z;
}

// Builds an orthonormal basis with z along forward. The up vector need be neither unit nor
// perpendicular to forward, since the cross product keeps only its perpendicular part; a zero or
// parallel one gives no x axis.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float forwardLength = Magnitude(forward);
    if (forwardLength < 0.00001f)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f z = forward / forwardLength;
    Vector3f x = Cross(up, z);
    float xLength = Magnitude(x);
    if (xLength < 0.00001f)
    {
        out->SetIdentity();
        return false;
    }
    x = x / xLength;
    Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 0.000001f)
        return false;
    out->SetBasis(x, y, z);
    return true;
}
